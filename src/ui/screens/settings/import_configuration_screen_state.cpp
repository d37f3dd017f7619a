/*
 * Loads a configuration file the user picks and writes its ticked sections to the connected radio.
 * importConfiguration copies the configuration and the flags into a shared ImportRun, checks the
 * ticked sections, then awaits the steps one after another. The helpers that convert a section's
 * values also refuse bad ones, so the first check and the steps follow the same rules. The run and
 * not the screen carries the state, so an import goes on after the screen closes. The first
 * exception ends it and is shown; what was written before stays written.
 */
#include "ui/screens/settings/import_configuration_screen_state.h"

#include "radio/connection/connection.h"
#include "radio/logging/app_logger.h"
#include "radio/utils/hex_util.h"
#include "radio/utils/task_util.h"
#include "services/manager/connection_manager.h"
#include "services/manager/identity_restart.h"
#include "services/manager/request_manager.h"
#include "services/services/file_picker_service.h"
#include "services/services/service_locator.h"
#include "store/manager/database_manager.h"
#include "ui/host/navigation_host.h"
#include "ui/screens/screen_util.h"
#include "ui/utils/dialog_util.h"
#include "ui/utils/number_text.h"

#include <QPointer>

#include <cmath>
#include <limits>
#include <memory>

using namespace std::chrono_literals;

namespace {
// Held as qint64 so that the range tests compare signed 64-bit numbers and a negative value does
// not wrap.
constexpr qint64 uint32Max = std::numeric_limits<uint32_t>::max();
constexpr std::chrono::milliseconds resultDuration = 24h;

QString field(const QString &section, const QString &key) { return section + QLatin1Char('.') + key; }
// Counts from zero: contacts[2].type belongs to the third entry, which the status line calls 3.
QString entryField(const QString &list, qsizetype index, const QString &key)
{
    return QStringLiteral("%1[%2].%3").arg(list).arg(index).arg(key);
}

// What a command's field cannot carry is refused, so the radio never gets a cut value.
void requireRange(const std::optional<qint64> &value, qint64 low, qint64 high, const QString &name)
{
    // A missing value passes, and both bounds are allowed: with 0 to 255, 255 goes through and 256
    // throws.
    if (value && (*value < low || *value > high))
        throw CustomException(QStringLiteral("The file's %1 (%2) is outside %3 to %4.").arg(name).arg(*value).arg(low).arg(high));
}

QByteArray requireBytes(const QString &hex, qsizetype length, const QString &name)
{
    // Decodes and then compares the byte count, so a 16-byte secret needs 32 hex digits. Both
    // messages name the field and leave its text out, since the private key comes through here as
    // well.
    QByteArray bytes;
    try {
        bytes = HexUtil::hexToBytes(hex);
    } catch (const std::exception &) {
        throw CustomException(QStringLiteral("The file's %1 is not hex.").arg(name));
    }
    if (bytes.size() != length)
        throw CustomException(QStringLiteral("The file's %1 is %2 bytes long, not %3.").arg(name).arg(bytes.size()).arg(length));
    return bytes;
}

// A coordinate that parses is checked here; one that does not parse is the step's own business.
void requireCoordinate(const std::optional<QString> &text, const QString &name)
{
    if (!text)
        return;
    // Text that is no number passes: positionOf then gives none, and contactCoordinate throws when
    // its entry's turn comes.
    const std::optional<double> degrees = NumberText::parseDecimal(*text);
    if (!degrees)
        return;
    try {
        // The converted value is not used; the call is made for the exception it throws on a value
        // out of range.
        Connection::toMillionths(*degrees);
    } catch (const std::exception &) {
        throw CustomException(QStringLiteral("The file's %1 (%2) is outside what the radio can take.").arg(name, *text));
    }
}

double contactCoordinate(const QString &text)
{
    const std::optional<double> degrees = NumberText::parseDecimal(text);
    if (!degrees)
        throw FormatError(QStringLiteral("Invalid double: ") + text);
    return *degrees;
}

/** A refused contact write, told with how many of the file's contacts the radio took before it. */
std::exception_ptr writtenSoFar(std::exception_ptr refused, qsizetype written, qsizetype total)
{
    // A cancellation goes on unchanged, so that a caller can still recognise it as one.
    if (isCancellation(refused))
        return refused;
    // The full stop keeps two sentences apart: "Table full" with 3 and 10 gives "Table full. 3 of
    // 10 contacts were written."
    QString text = errorText(refused);
    if (!text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    return std::make_exception_ptr(
        CustomException(QStringLiteral("%1 %2 of %3 contacts were written.").arg(text).arg(written).arg(total)));
}

bool isComplete(const companion_config::Contact &entry)
{
    // Tests presence and not value: a type of 0 or an empty name counts. customName and
    // lastModified are optional, so they are not asked for.
    return entry.type && entry.name && entry.publicKey && entry.flags && entry.latitude && entry.longitude
        && entry.lastAdvert;
}

// Each section's values as its commands take them. The same reading refuses, naming it, a value a
// command cannot carry: the import reads every ticked section so before its first frame, and each
// step reads its own again when it begins, for a box ticked meanwhile.

/** The key to send; none when the step sends nothing. */
std::optional<QByteArray> identityKeyOf(const CompanionConfig &config)
{
    // Only a file whose key row was shown, with its warning, may replace the identity.
    if (!config.privateKey || config.privateKey->isEmpty() || !config.publicKey)
        return std::nullopt;
    // 64 bytes are 128 hex digits. The public key has to be present but is not decoded or compared
    // here.
    return requireBytes(*config.privateKey, 64, QStringLiteral("private_key"));
}

// Checks alone and returns nothing; importRadioSettings afterwards casts the last three to int,
// which these limits keep exact.
void checkRadioSettings(const RadioSettings &radio)
{
    const QString section = QStringLiteral("radio_settings");
    requireRange(radio.frequency, 0, uint32Max, field(section, QStringLiteral("frequency")));
    requireRange(radio.bandwidth, 0, uint32Max, field(section, QStringLiteral("bandwidth")));
    requireRange(radio.spreadingFactor, 0, 255, field(section, QStringLiteral("spreading_factor")));
    requireRange(radio.codingRate, 0, 255, field(section, QStringLiteral("coding_rate")));
    // The range spans a signed and an unsigned byte, so -9 and 200 both pass while -129 and 256 do
    // not.
    requireRange(radio.txPower, -128, 255, field(section, QStringLiteral("tx_power")));
}

/** Latitude and longitude in millionths; none when either is missing or is no number. */
std::optional<std::pair<qint64, qint64>> positionOf(const PositionSettings &position)
{
    if (!position.latitude || !position.longitude)
        return std::nullopt;
    // Parsed before the range check, so text that is no number yields none while a number out of
    // range throws. 51.5 degrees becomes 51500000.
    const std::optional<double> latitude = NumberText::parseDecimal(*position.latitude);
    const std::optional<double> longitude = NumberText::parseDecimal(*position.longitude);
    if (!latitude || !longitude)
        return std::nullopt;
    requireCoordinate(position.latitude, field(QStringLiteral("position_settings"), QStringLiteral("latitude")));
    requireCoordinate(position.longitude, field(QStringLiteral("position_settings"), QStringLiteral("longitude")));
    return std::pair(Connection::toMillionths(*latitude), Connection::toMillionths(*longitude));
}

OtherParams otherParamsOf(const OtherSettings &other)
{
    const QString section = QStringLiteral("other_settings");
    requireRange(other.manualAddContacts, 0, 255, field(section, QStringLiteral("manual_add_contacts")));
    requireRange(other.advertLocationPolicy, 0, 255, field(section, QStringLiteral("advert_location_policy")));
    // A value the file lacks leaves its member of params as constructed; the int casts follow the
    // range checks, so nothing is cut.
    OtherParams params;
    if (other.manualAddContacts)
        params.manualAddContacts = int(*other.manualAddContacts);
    if (other.advertLocationPolicy)
        params.advertLocationPolicy = int(*other.advertLocationPolicy);
    return params;
}

/** Each entry's secret; none for an entry the step skips. */
QList<std::optional<QByteArray>> channelSecretsOf(const QList<companion_config::Channel> &entries)
{
    // Runs parallel to entries: each entry appends exactly one item, so secrets[i] belongs to
    // entries[i] in importChannels.
    QList<std::optional<QByteArray>> secrets;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const companion_config::Channel &entry = entries[i];
        // A secret is kept only together with a name, which lets importChannels dereference the
        // name once it has the secret.
        secrets.append(entry.name && entry.secret
                           ? std::optional<QByteArray>(requireBytes(*entry.secret, 16, entryField(QStringLiteral("channels"), i, QStringLiteral("secret"))))
                           : std::nullopt);
    }
    return secrets;
}

/**
 * Each entry's key; none for an entry without one. A coordinate that is no number is the step's own
 * failure, after the entries before it.
 */
QList<std::optional<QByteArray>> contactKeysOf(const QList<companion_config::Contact> &entries)
{
    const QString list = QStringLiteral("contacts");
    QList<std::optional<QByteArray>> keys;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const companion_config::Contact &entry = entries[i];
        // The key is decoded before the completeness test, because an incomplete entry keeps its
        // place in the list and its key still serves to set a custom name.
        keys.append(entry.publicKey ? std::optional<QByteArray>(requireBytes(*entry.publicKey, 32, entryField(list, i, QStringLiteral("public_key"))))
                                    : std::nullopt);
        // importContacts does not write an incomplete entry, so its numbers are not checked and
        // cannot refuse the file.
        if (!isComplete(entry))
            continue;
        requireRange(entry.type, 0, 255, entryField(list, i, QStringLiteral("type")));
        requireRange(entry.flags, 0, 255, entryField(list, i, QStringLiteral("flags")));
        requireRange(entry.lastAdvert, 0, uint32Max, entryField(list, i, QStringLiteral("last_advert")));
        requireRange(entry.lastModified, 0, uint32Max, entryField(list, i, QStringLiteral("last_modified")));
        requireCoordinate(entry.latitude, entryField(list, i, QStringLiteral("latitude")));
        requireCoordinate(entry.longitude, entryField(list, i, QStringLiteral("longitude")));
    }
    return keys;
}

// Calls the same readers as the steps and drops their results; what counts is whether they throw.
// An absent section has nothing to check.
void checkSection(const CompanionConfig &config, ConfigSection section)
{
    switch (section) {
    case ConfigSection::name:
        break;
    case ConfigSection::identityKey:
        identityKeyOf(config);
        break;
    case ConfigSection::radioSettings:
        if (config.radioSettings)
            checkRadioSettings(*config.radioSettings);
        break;
    case ConfigSection::positionSettings:
        if (config.positionSettings)
            positionOf(*config.positionSettings);
        break;
    case ConfigSection::otherSettings:
        if (config.otherSettings)
            otherParamsOf(*config.otherSettings);
        break;
    case ConfigSection::channels:
        if (config.channels)
            channelSecretsOf(*config.channels);
        break;
    case ConfigSection::contacts:
        if (config.contacts)
            contactKeysOf(*config.contacts);
        break;
    }
}
} // namespace

/**
 * One import: the file as loaded when it began, and the screen while it is open. The flags are read
 * from the screen whenever a box changes, so each step sees them as they are when it begins; once the
 * screen is gone the ones it last showed stay, and no status is set.
 */
struct ImportRun {
    // Cleared by Qt when the screen is destroyed, hence the tests in readFlags and status.
    QPointer<ImportConfigurationScreenState> screen;
    CompanionConfig config;
    std::array<bool, ConfigSectionsState::sectionCount> flags{};

    bool ticked(ConfigSection section) const { return flags[size_t(section)]; }
    void readFlags()
    {
        if (!screen)
            return;
        for (int section = 0; section < ConfigSectionsState::sectionCount; ++section)
            flags[size_t(section)] = screen->isChecked(ConfigSection(section));
    }
    void status(const QString &text)
    {
        if (screen)
            screen->setStatus(text);
    }
};

namespace {
// The steps take the shared_ptr by value: a coroutine keeps its parameters in its frame, so the
// run stays alive while a step is suspended.
QCoro::Task<> importName(std::shared_ptr<ImportRun> run)
{
    if (!run->ticked(ConfigSection::name))
        co_return;
    run->status(QStringLiteral("Importing: name"));
    if (!run->config.name || run->config.name->isEmpty())
        co_return;
    QCoro::Task<> sending = ConnectionManager::instance().connection().setAdvertName(*run->config.name);
    co_await std::move(sending);
}

QCoro::Task<> importIdentityKey(std::shared_ptr<ImportRun> run)
{
    if (!run->ticked(ConfigSection::identityKey))
        co_return;
    run->status(QStringLiteral("Importing: identity key"));
    const CompanionConfig &config = run->config;
    // identityKeyOf returns none without saying why, so the case of a lone private key is logged
    // here, without the key itself.
    if (config.privateKey && !config.privateKey->isEmpty() && !config.publicKey)
        AppLogger::logDebug(QStringLiteral("[ImportConfiguration] the file has no public key; its private key is not imported"));
    const std::optional<QByteArray> key = identityKeyOf(config);
    if (!key)
        co_return;
    QCoro::Task<> sending = ConnectionManager::instance().connection().importPrivateKey(*key);
    co_await std::move(sending);
    // The later steps belong to the new identity: they wait until its database is the current one.
    QCoro::Task<> restarting = IdentityRestart::run();
    co_await std::move(restarting);
}

QCoro::Task<> importRadioSettings(std::shared_ptr<ImportRun> run)
{
    if (!run->ticked(ConfigSection::radioSettings) || !run->config.radioSettings)
        co_return;
    run->status(QStringLiteral("Importing: radio settings"));
    const RadioSettings radio = *run->config.radioSettings;
    checkRadioSettings(radio);
    // One command carries all four, so a file that lacks one, say the coding rate, changes none of
    // them.
    if (radio.frequency && radio.bandwidth && radio.spreadingFactor && radio.codingRate) {
        QCoro::Task<> sending = ConnectionManager::instance().connection().setRadioParams(
            *radio.frequency, *radio.bandwidth, int(*radio.spreadingFactor), int(*radio.codingRate));
        co_await std::move(sending);
    }
    // Sent by a command of its own, so it goes out even when the four above were incomplete.
    if (radio.txPower) {
        QCoro::Task<> sending = ConnectionManager::instance().connection().setTxPower(int(*radio.txPower));
        co_await std::move(sending);
    }
}

QCoro::Task<> importPosition(std::shared_ptr<ImportRun> run)
{
    if (!run->ticked(ConfigSection::positionSettings) || !run->config.positionSettings)
        co_return;
    run->status(QStringLiteral("Importing: position settings"));
    const std::optional<std::pair<qint64, qint64>> position = positionOf(*run->config.positionSettings);
    if (!position)
        co_return;
    QCoro::Task<> sending = ConnectionManager::instance().connection().setAdvertLatLon(position->first, position->second);
    co_await std::move(sending);
}

QCoro::Task<> importOtherSettings(std::shared_ptr<ImportRun> run)
{
    if (!run->ticked(ConfigSection::otherSettings) || !run->config.otherSettings)
        co_return;
    run->status(QStringLiteral("Importing: other settings"));
    const OtherParams params = otherParamsOf(*run->config.otherSettings);
    QCoro::Task<> sending = ConnectionManager::instance().connection().setOtherParams(params);
    co_await std::move(sending);
}

QCoro::Task<> importChannels(std::shared_ptr<ImportRun> run)
{
    if (!run->ticked(ConfigSection::channels) || !run->config.channels)
        co_return;
    const QList<companion_config::Channel> entries = *run->config.channels;
    // Decodes the whole list before the first channel is added, so a bad secret in the last entry
    // leaves the radio's channels untouched.
    const QList<std::optional<QByteArray>> secrets = channelSecretsOf(entries);
    const qsizetype n = entries.size();
    for (qsizetype i = 0; i < n; ++i) {
        // Counts the entries looked at, skipped ones included, so a full pass ends at n/n.
        run->status(QStringLiteral("Importing: channels (%1/%2)").arg(i + 1).arg(n));
        if (!secrets[i])
            continue;
        const QByteArray secret = *secrets[i];
        std::optional<Channel> stored;
        // Asked for anew at each entry, and the shared_ptr keeps the database alive across the
        // await. With none open, stored stays empty and the channel is added.
        if (std::shared_ptr<Database> db = DatabaseManager::database()) {
            QCoro::Task<std::optional<Channel>> finding = db->getChannelBySecret(secret);
            stored = co_await std::move(finding);
        }
        // A stored channel stays as it is, its name included.
        if (stored)
            continue;
        QCoro::Task<Channel> adding = RequestManager::instance().addChannel(*entries[i].name, secret);
        co_await std::move(adding);
    }
    run->status(QStringLiteral("Importing: syncing channels"));
    QCoro::Task<> syncing = RequestManager::instance().syncChannels();
    co_await std::move(syncing);
}

QCoro::Task<> importContacts(std::shared_ptr<ImportRun> run)
{
    if (!run->ticked(ConfigSection::contacts) || !run->config.contacts)
        co_return;
    const QList<companion_config::Contact> entries = *run->config.contacts;
    const QList<std::optional<QByteArray>> keys = contactKeysOf(entries);

    const qsizetype n = entries.size();
    // Counts the contacts the radio accepted, while the total told with it is the whole list: of 5
    // entries, with 1 skipped and the last one refused, the message says 3 of 5.
    qsizetype written = 0;
    std::exception_ptr failure;
    try {
        for (qsizetype i = 0; i < n; ++i) {
            run->status(QStringLiteral("Importing: contacts (%1/%2)").arg(i + 1).arg(n));
            const companion_config::Contact &entry = entries[i];
            // Must come before the dereferences below: a complete entry has a public key, so
            // keys[i] is set, and the optionals read without a test hold values.
            if (!isComplete(entry))
                continue;
            const QByteArray key = *keys[i];
            // Looked up in each round and not kept across an await. An entry with the radio's own
            // key is skipped, so the radio does not become its own contact.
            const std::optional<SelfInfoResponse> &self = ConnectionManager::instance().currentSelfInfo();
            if (self && self->publicKey == key)
                continue;
            AddContactOptions options;
            options.flags = int(*entry.flags);
            // Throws outside the inner try, so this message reaches the user without the count of
            // written contacts.
            options.latitude = contactCoordinate(*entry.latitude);
            options.longitude = contactCoordinate(*entry.longitude);
            options.lastAdvert = *entry.lastAdvert;
            options.lastModified = entry.lastModified;
            // A single sync follows the loop, so the list is not read again after each contact.
            options.shouldSyncContactsAfterAdd = false;
            std::exception_ptr refused;
            try {
                QCoro::Task<> adding = RequestManager::instance().addContact(int(*entry.type), key, *entry.name, options);
                co_await std::move(adding);
            } catch (...) {
                refused = std::current_exception();
            }
            // Ends the loop at the first refusal; the entries after it are not tried.
            if (refused)
                std::rethrow_exception(writtenSoFar(refused, written, n));
            ++written;
        }
    } catch (...) {
        failure = std::current_exception();
    }

    // What reached the radio before a failure is listed too: the list holds what the radio holds.
    // The first failure is the one told; a sync that fails after it (the link gone) adds nothing.
    run->status(QStringLiteral("Importing: syncing contacts"));
    std::exception_ptr syncFailure;
    try {
        QCoro::Task<> syncing = RequestManager::instance().syncContacts();
        co_await std::move(syncing);
    } catch (...) {
        syncFailure = std::current_exception();
    }
    if (failure)
        std::rethrow_exception(failure);
    if (syncFailure)
        std::rethrow_exception(syncFailure);

    // Counts just the entries with a custom name, against the whole list: with 2 such entries
    // among 10, the status ends at 2/10.
    int named = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const companion_config::Contact &entry = entries[i];
        if (!entry.customName || entry.customName->isEmpty())
            continue;
        run->status(QStringLiteral("Importing: set custom name (%1/%2)").arg(++named).arg(n));
        if (!keys[i])
            continue;
        // The name goes to the database and not through the connection; without an open database
        // it is passed over.
        if (std::shared_ptr<Database> db = DatabaseManager::database()) {
            QCoro::Task<int> renaming = db->renameContact(*entry.customName, *keys[i]);
            co_await std::move(renaming);
        }
    }
}
} // namespace

QString ImportConfigurationScreen::routeName()
{
    return NavigationHost::routeFor(QStringLiteral("ImportConfigurationScreen"));
}

QCoro::Task<std::optional<QVariant>> ImportConfigurationScreen::open()
{
    const QUrl view(ScreenUtil::viewUrl(QStringLiteral("ImportConfigurationScreen")));
    return NavigationHost::instance()->push(view, {}, routeName());
}

ImportConfigurationScreenState::ImportConfigurationScreenState(QObject *parent)
    : ConfigSectionsState(Purpose::importing, parent)
{
}

QString ImportConfigurationScreenState::infoText() const
{
    return m_importing ? m_status : QStringLiteral("Please select data to import.");
}

void ImportConfigurationScreenState::setStatus(const QString &status)
{
    m_status = status;
    Q_EMIT statusShown(status);
    Q_EMIT changed();
}

void ImportConfigurationScreenState::setImporting(bool importing)
{
    m_importing = importing;
    Q_EMIT changed();
}

QCoro::Task<> ImportConfigurationScreenState::loadFile(QByteArray contents)
{
    // Tested again here because two pickers may have been open at once: the first file to load
    // wins.
    if (isLoaded())
        co_return;
    std::exception_ptr failure;
    try {
        // A parse error throws before setConfig runs, so the screen stays without a configuration
        // and another file can be picked.
        setConfig(CompanionConfig::fromFileText(contents));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        QCoro::Task<> shown = DialogUtil::showErrorException(failure, QStringLiteral("Failed to Load Config"));
        co_await std::move(shown);
    }
}

QCoro::Task<> ImportConfigurationScreenState::selectConfigurationFile()
{
    // One file per visit: the user leaves the screen to pick another.
    if (isLoaded())
        co_return;
    QPointer<ImportConfigurationScreenState> alive(this);
    const std::shared_ptr<FilePickerService> picker = ServiceLocator::get<FilePickerService>();
    QCoro::Task<std::optional<PickedFile>> picking = picker->pickFile();
    const std::optional<PickedFile> picked = co_await std::move(picking);
    // Checked before loadFile, which is a member and must not start on a destroyed screen.
    if (!alive || !picked)
        co_return;
    QCoro::Task<> loading = loadFile(picked->contents);
    co_await std::move(loading);
}

QCoro::Task<> ImportConfigurationScreenState::importConfiguration()
{
    if (m_importing || !config())
        co_return;
    auto run = std::make_shared<ImportRun>();
    // The screen has to be set before readFlags, which does nothing without it.
    run->screen = this;
    run->config = *config();
    run->readFlags();
    // A box changed while the screen is open counts for the steps that have not begun, even once it closed.
    const QMetaObject::Connection following = connect(this, &ConfigSectionsState::sectionsChanged, this, [run] { run->readFlags(); });
    setImporting(true);

    std::exception_ptr failure;
    try {
        // A value the commands cannot carry refuses the whole file before anything reaches the radio.
        for (int section = 0; section < sectionCount; ++section)
            if (run->ticked(ConfigSection(section)))
                checkSection(run->config, ConfigSection(section));
        using Step = QCoro::Task<> (*)(std::shared_ptr<ImportRun>);
        // Same order as ConfigSection. The identity key comes before the settings, channels and
        // contacts, so those go to the new identity.
        const Step steps[] = {importName, importIdentityKey, importRadioSettings, importPosition,
                              importOtherSettings, importChannels, importContacts};
        // A step tests its own tick when it begins, so the loop has no test. An exception skips
        // the remaining steps and does not undo the earlier ones.
        for (const Step step : steps) {
            QCoro::Task<> running = step(run);
            co_await std::move(running);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // The message is awaited before the flag is cleared, so m_importing holds off a new import
    // until the message's task ends.
    if (failure) {
        QCoro::Task<> shown = DialogUtil::showErrorException(failure, QStringLiteral("Failed to Import Config"), resultDuration);
        co_await std::move(shown);
    } else {
        QCoro::Task<> shown = DialogUtil::showSuccessMessage(QStringLiteral("Config Imported!"), std::nullopt, resultDuration);
        co_await std::move(shown);
    }
    // The connection's lambda holds the run, so this lets go of it; if the screen is already gone,
    // Qt has dropped the connection and the call does nothing.
    QObject::disconnect(following);
    // Goes through the run's QPointer and not this, which may have been destroyed during the
    // awaits.
    if (run->screen)
        run->screen->setImporting(false);
}

void ImportConfigurationScreenState::selectFilePressed()
{
    detachTask(selectConfigurationFile(), QStringLiteral("the configuration file"));
}

void ImportConfigurationScreenState::importPressed()
{
    // Detached, as QML does not wait for it; the import goes on when the screen closes.
    detachTask(importConfiguration(), QStringLiteral("the configuration import"));
}
