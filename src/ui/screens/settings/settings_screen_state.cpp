/*
 * Runs the settings form: it loads the radio's own info, device info, counts and storage, holds
 * the edits as text and writes them back in checked steps. start() subscribes to the theme and
 * launches the loads once; after that, applySelfInfo() refills the inputs from each successful
 * read, replacing unsaved edits. save() converts everything before sending anything, sends five
 * commands in order and usually ends with a new read. The press handlers detach coroutines, which
 * may outlive the screen, so a QPointer is asked before members are used after a wait.
 */
#include "ui/screens/settings/settings_screen_state.h"

#include "radio/constants.h"
#include "radio/exceptions/errors.h"
#include "radio/logging/app_logger.h"
#include "radio/utils/channel_util.h"
#include "radio/utils/hex_util.h"
#include "radio/utils/json_util.h"
#include "radio/utils/task_util.h"
#include "services/manager/connection_manager.h"
#include "services/utils/contact_util.h"
#include "services/utils/validation_util.h"
#include "store/manager/database_manager.h"
#include "store/preferences.h"
#include "ui/host/navigation_host.h"
#include "ui/screens/contacts/share_contact_screen_state.h"
#include "ui/screens/map/position_selector_screen_state.h"
#include "ui/screens/screen_util.h"
#include "ui/screens/about/debug_logs_screen_state.h"
#include "ui/screens/settings/export_configuration_screen_state.h"
#include "ui/screens/settings/factory_reset_screen_state.h"
#include "ui/screens/settings/import_configuration_screen_state.h"
#include "ui/screens/settings/manage_identity_key_screen_state.h"
#include "ui/screens/settings/option_settings_screen_states.h"
#include "ui/screens/settings/purge_data_screen_state.h"
#include "ui/screens/settings/suggested_radio_settings_selector_bottom_sheet.h"
#include "ui/screens/telemetry/contact_telemetry_screen_state.h"
#include "ui/utils/clipboard_util.h"
#include "ui/utils/dialog_util.h"
#include "ui/utils/number_text.h"

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <variant>

using namespace std::chrono_literals;

namespace {
// What save sends, converted and checked.
struct SaveValues {
    QString name;
    // In millionths of a degree, as the radio reports them: 51.5 degrees is 51500000.
    qint64 latitude = 0;
    qint64 longitude = 0;
    int advertLocationPolicy = 0;
    // The form holds MHz and the command takes kHz, so "869.5" becomes 869500.
    qint64 frequencyKhz = 0;
    // The form holds kHz and the command takes Hz, so 62.5 becomes 62500.
    qint64 bandwidthHz = 0;
    int spreadingFactor = 0;
    int codingRate = 0;
    int txPower = 0;
};

// An empty field is no position (0); anything else must be a position the command can carry.
std::optional<qint64> coordinateMillionths(const QString &text)
{
    if (text.trimmed().isEmpty())
        return 0;
    const std::optional<double> degrees = NumberText::parseDecimal(text);
    if (!degrees)
        return std::nullopt;
    // A number outside the range the command can carry throws RangeError, which becomes the same
    // "invalid" answer as text that is no number. Other exceptions pass through.
    try {
        return Connection::toMillionths(*degrees);
    } catch (const RangeError &) {
        return std::nullopt;
    }
}

// Sends one of the five commands of a save. The values are taken by copy, so the coroutine owns
// them while it waits. Numbers 1 to 4 have a case of their own and 5 falls to the default;
// keptEditsPrefix() uses the same numbering, so a reordering has to change both.
QCoro::Task<> sendStep(int step, SaveValues values)
{
    Connection &connection = ConnectionManager::instance().connection();
    switch (step) {
    case 1:
        co_await connection.setAdvertName(values.name);
        break;
    case 2:
        co_await connection.setAdvertLatLon(values.latitude, values.longitude);
        break;
    case 3: {
        // Only the location policy is filled in; the other fields go out with the defaults of
        // OtherParams.
        OtherParams params;
        params.advertLocationPolicy = values.advertLocationPolicy;
        co_await connection.setOtherParams(params);
        break;
    }
    case 4:
        co_await connection.setRadioParams(values.frequencyKhz, values.bandwidthHz, values.spreadingFactor, values.codingRate);
        break;
    default:
        co_await connection.setTxPower(values.txPower);
        break;
    }
}

// The prefix of a step whose failure keeps the user's edits; none for the steps that reload.
std::optional<QString> keptEditsPrefix(int step)
{
    switch (step) {
    case 2:
        return QStringLiteral("Latitude/Longitude: ");
    case 4:
        return QStringLiteral("Radio Settings: ");
    case 5:
        return QStringLiteral("Transmit Power: ");
    // Steps 1 and 3, the name and the location policy: after their failure save() reads the radio
    // again, which replaces the edits.
    default:
        return std::nullopt;
    }
}
} // namespace

QString SettingsScreen::routeName() { return NavigationHost::routeFor(QStringLiteral("SettingsScreen")); }

QCoro::Task<std::optional<QVariant>> SettingsScreen::open()
{
    const QUrl view(ScreenUtil::viewUrl(QStringLiteral("SettingsScreen")));
    return NavigationHost::instance()->push(view, {}, routeName());
}

SettingsScreenState::SettingsScreenState(QObject *parent) : QObject(parent) {}

// Cut by hand before the members are destroyed: the subscribed lambda writes m_themeValue, and
// QObject's own destructor, which would drop the connection as well, runs only after they are
// gone.
SettingsScreenState::~SettingsScreenState() { QObject::disconnect(m_themeSubscription); }

void SettingsScreenState::setNameInput(const QString &text)
{
    // Equal text emits nothing, so a view that writes back the text it was just given does not set
    // off another round of updates.
    if (text == m_nameInput)
        return;
    m_nameInput = text;
    Q_EMIT changed();
}

QString SettingsScreenState::shortKey() const
{
    return m_selfInfo ? ContactUtil::formatPublicKeyShort(m_selfInfo->publicKey) : QStringLiteral("<...>");
}

// Keeps the ASCII digits and the allowed marks in their order, wherever they stand: "-1a2.5" with
// ".,-" gives "-12.5". Whether the result is a number is left to the parser.
QString SettingsScreenState::keepOnly(const QString &text, const QString &allowed)
{
    QString kept;
    for (const QChar c : text)
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || allowed.contains(c))
            kept.append(c);
    return kept;
}

// Splits a copied "latitude,longitude" text: "51.5,-0.12" gives "51.5" and "-0.12". Both ends must
// parse as numbers, or the text is left whole. With more than one comma the first and last pieces
// count, so "1,2,3" gives 1 and 3.
std::optional<std::pair<QString, QString>> SettingsScreenState::pastedPosition(const QString &text)
{
    if (!text.contains(QLatin1Char(',')))
        return std::nullopt;
    const QStringList pieces = text.split(QLatin1Char(','));
    const QString first = pieces.first();
    const QString last = pieces.last();
    if (!NumberText::parseDecimal(first) || !NumberText::parseDecimal(last))
        return std::nullopt;
    return std::make_pair(first, last);
}

// Works out what a latitude edit does without touching any state. Pasting "51.5, -0.12" loses the
// space, differs from the current text and is then split, so the result carries both coordinates.
SettingsScreenState::LatitudeEdit SettingsScreenState::editLatitude(const QString &current, const QString &typed,
                                                                    const QString &allowedMarks)
{
    LatitudeEdit edit{.latitude = keepOnly(typed, allowedMarks)};
    const bool same = edit.latitude == current;
    // Also true when refused characters were dropped and the value stayed the same: the input
    // still shows them and has to be set back.
    edit.changed = !same || edit.latitude != typed;
    // Text equal to the current value is not split again, so a mere echo cannot overwrite the
    // longitude.
    if (same)
        return edit;
    if (const std::optional<std::pair<QString, QString>> pasted = pastedPosition(edit.latitude)) {
        edit.latitude = pasted->first;
        edit.longitude = pasted->second;
    }
    return edit;
}

void SettingsScreenState::announcePastedPosition()
{
    detachTask(DialogUtil::showInfoMessage(QStringLiteral("Both latitude and longitude have been updated.")),
               QStringLiteral("the pasted position"));
}

void SettingsScreenState::setLatitudeInput(const QString &text)
{
    // Both members are set before the one signal, so the view redraws with a matching pair. The
    // keyboard and the message follow only when a longitude came along.
    const LatitudeEdit edit = editLatitude(m_latitudeInput, text, QStringLiteral(".,-"));
    m_latitudeInput = edit.latitude;
    if (edit.longitude)
        m_longitudeInput = *edit.longitude;
    if (edit.changed)
        Q_EMIT changed();
    if (!edit.longitude)
        return;
    Q_EMIT keyboardDismissRequested();
    announcePastedPosition();
}

void SettingsScreenState::setLongitudeInput(const QString &text)
{
    // The longitude never splits a pasted position: a comma there is the decimal mark, read at the save.
    const QString kept = keepOnly(text, QStringLiteral(".,-"));
    // Nothing to do only if the value is the same and no character was refused; otherwise the
    // signal makes the input show the kept text.
    if (kept == m_longitudeInput && kept == text)
        return;
    m_longitudeInput = kept;
    Q_EMIT changed();
}

void SettingsScreenState::setFrequencyInput(const QString &text)
{
    if (m_radio.setFrequency(text))
        Q_EMIT changed();
}

// Taken as typed, without filtering; save() parses it as a whole number and checks its range.
void SettingsScreenState::setTxPowerInput(const QString &text)
{
    if (text == m_txPowerInput)
        return;
    m_txPowerInput = text;
    Q_EMIT changed();
}

int SettingsScreenState::bandwidthIndex() const { return m_radio.bandwidthIndex(); }

void SettingsScreenState::setBandwidthIndex(int index)
{
    if (m_radio.setBandwidthIndex(index))
        Q_EMIT changed();
}

int SettingsScreenState::spreadingFactorIndex() const { return m_radio.spreadingFactorIndex(); }

void SettingsScreenState::setSpreadingFactorIndex(int index)
{
    if (m_radio.setSpreadingFactorIndex(index))
        Q_EMIT changed();
}

int SettingsScreenState::codingRateIndex() const { return m_radio.codingRateIndex(); }

void SettingsScreenState::setCodingRateIndex(int index)
{
    if (m_radio.setCodingRateIndex(index))
        Q_EMIT changed();
}

QString SettingsScreenState::themeLabel() const
{
    if (m_themeValue == QLatin1String("light"))
        return QStringLiteral("Light");
    if (m_themeValue == QLatin1String("dark"))
        return QStringLiteral("Dark");
    // Any other stored value reads as "Auto" too, and nextTheme() leads from such a value to
    // "auto".
    return QStringLiteral("Auto");
}

// The cycle is auto, light, dark and back to auto.
QString SettingsScreenState::nextTheme(const QString &theme)
{
    if (theme == QLatin1String("auto"))
        return QStringLiteral("light");
    if (theme == QLatin1String("light"))
        return QStringLiteral("dark");
    return QStringLiteral("auto");
}

// Empty until device info was read, because the maximum comes from there while the count comes
// from the database.
QString SettingsScreenState::channelsLine() const
{
    return m_deviceInfo ? QStringLiteral("Channels: %1/%2").arg(m_channelCount).arg(m_deviceInfo->maxChannels) : QString();
}

QString SettingsScreenState::contactsLine() const
{
    return m_deviceInfo ? QStringLiteral("Contacts: %1/%2").arg(m_contactCount).arg(m_deviceInfo->maxContacts) : QString();
}

// A total of 0 counts as no storage, which also keeps the divisions of the two methods below from
// dividing by zero.
bool SettingsScreenState::showsStorage() const { return m_storageUsed && m_storageTotal && *m_storageTotal != 0; }

QString SettingsScreenState::storageUsageInfo() const
{
    if (!showsStorage())
        return QString();
    // Rounded to the nearest whole number: 250 of 1000 gives "25% used". The text is not limited,
    // so 12 of 10 reads 120%, while storageFraction() stops at 1.0 for the bar.
    const long percent = std::lround(double(*m_storageUsed) / double(*m_storageTotal) * 100.0);
    return QStringLiteral("%1% used \u2022 %2kb / %3kb").arg(percent).arg(*m_storageUsed).arg(*m_storageTotal);
}

double SettingsScreenState::storageFraction() const
{
    return showsStorage() ? std::clamp(double(*m_storageUsed) / double(*m_storageTotal), 0.0, 1.0) : 0.0;
}

QString SettingsScreenState::deviceModel() const
{
    return m_deviceInfo ? QStringLiteral("Device Model: ") + m_deviceInfo->model : QString();
}

QString SettingsScreenState::firmwareDate() const
{
    return m_deviceInfo ? QStringLiteral("Firmware Date: ") + m_deviceInfo->firmwareBuildDate : QString();
}

QString SettingsScreenState::firmwareVersion() const
{
    // The version is optional within the device info, so both have to be there.
    return m_deviceInfo && m_deviceInfo->version ? QStringLiteral("Firmware Version: ") + *m_deviceInfo->version : QString();
}

// Same order as the list that bandwidthIndex() searches, so a label's position is the index to
// pass to setBandwidthIndex(). The two label lists below match their indexes in the same way.
QStringList SettingsScreenState::bandwidthLabels()
{
    QStringList labels;
    for (const double bandwidth : Constants::loraSettings.bandwidths)
        labels.append(JsonUtil::decimalText(bandwidth) + QStringLiteral(" kHz"));
    return labels;
}

QStringList SettingsScreenState::spreadingFactorLabels()
{
    QStringList labels;
    for (const int value : Constants::loraSettings.spreadingFactors)
        labels.append(QString::number(value));
    return labels;
}

QStringList SettingsScreenState::codingRateLabels()
{
    QStringList labels;
    for (const int value : Constants::loraSettings.codingRates)
        labels.append(QString::number(value));
    return labels;
}

int SettingsScreenState::maxNameLength() { return ValidationUtil::maxNameBytes; }

void SettingsScreenState::start()
{
    // A second call would subscribe to the theme again and load everything twice.
    if (m_started)
        return;
    m_started = true;
    // Subscribed before the stored theme is read, so a change made during that read is not missed.
    // An empty value leaves the current theme as it is.
    m_themeSubscription = connect(&Preferences::appTheme(), &StringPreference::stream, this,
                                  [this](const std::optional<QString> &value) {
                                      if (!value)
                                          return;
                                      m_themeValue = *value;
                                      Q_EMIT changed();
                                  });
    // Detached separately, so the theme does not wait for the radio's answers.
    detachTask(loadAppTheme(), QStringLiteral("the settings theme"));
    detachTask(reload(), QStringLiteral("the settings load"));
}

// Reads in turn, so the radio gets one of these requests at a time. Failed radio reads are caught
// inside each step, so a missing self info does not keep the device lines, counts or storage from
// loading.
QCoro::Task<> SettingsScreenState::reload()
{
    QPointer<SettingsScreenState> self(this);
    QCoro::Task<> selfInfo = getSelfInfo();
    co_await std::move(selfInfo);
    if (!self)
        co_return;
    QCoro::Task<> deviceInfo = getDeviceInfo();
    co_await std::move(deviceInfo);
    if (!self)
        co_return;
    QCoro::Task<> counts = getContactsAndChannelsCount();
    co_await std::move(counts);
    if (!self)
        co_return;
    QCoro::Task<> storage = updateStorage();
    co_await std::move(storage);
}

void SettingsScreenState::applySelfInfo(const SelfInfoResponse &self)
{
    // Three fixed decimals show every kHz: 869500 becomes "869.500". QString::number() writes a
    // "." in any locale, which is the mark the frequency input keeps.
    m_radio.frequency = QString::number(self.radioFreq / 1000.0, 'f', 3);
    m_selfInfo = self;
    m_nameInput = self.name;
    m_publicKeyInput = HexUtil::bytesToHex(self.publicKey);
    // Turns millionths back into degrees: 51500000 shows as 51.5.
    m_latitudeInput = JsonUtil::decimalText(self.advLat / 1000000.0);
    m_longitudeInput = JsonUtil::decimalText(self.advLon / 1000000.0);
    m_advertLocationPolicy = self.advertLocationPolicy;
    // From Hz to the kHz of the bandwidth list: 62500 becomes 62.5. A value that is not in the
    // list is kept and can be saved again unchanged.
    m_radio.bandwidth = self.radioBw / 1000.0;
    m_radio.spreadingFactor = self.radioSf;
    m_radio.codingRate = self.radioCr;
    m_txPowerInput = QString::number(self.txPower);
}

// Reads the radio's own info into the form. After a failure the inputs stay as they were and the
// error is shown; after a success they are all replaced.
QCoro::Task<> SettingsScreenState::getSelfInfo()
{
    QPointer<SettingsScreenState> alive(this);
    std::optional<SelfInfoResponse> read;
    std::exception_ptr failure;
    try {
        QCoro::Task<SelfInfoResponse> reading = ConnectionManager::instance().connection().getSelfInfo(std::nullopt, m_closing.token());
        read = co_await std::move(reading);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        co_return;
    // The loading state ends with either outcome, before the error dialog is awaited.
    m_isLoading = false;
    if (failure) {
        Q_EMIT changed();
        QCoro::Task<> shown = DialogUtil::showErrorException(failure, QStringLiteral("Failed to fetch device info!"));
        co_await std::move(shown);
        co_return;
    }
    applySelfInfo(*read);
    Q_EMIT changed();
    // The home screen shows the radio's name: a saved rename reaches it with this read.
    const std::optional<SelfInfoResponse> &current = ConnectionManager::instance().currentSelfInfo();
    // Stored only for the same identity and only when something differs, compared through the JSON
    // text, so an unchanged read causes no further update. The reference is not used after the
    // wait below.
    if (current && current->publicKey == read->publicKey && !(current->toJsonText() == read->toJsonText())) {
        QCoro::Task<> storing = ConnectionManager::instance().setCurrentSelfInfo(*read);
        co_await std::move(storing);
    }
}

QCoro::Task<> SettingsScreenState::getDeviceInfo()
{
    QPointer<SettingsScreenState> alive(this);
    try {
        QCoro::Task<DeviceInfoResponse> reading = ConnectionManager::instance().connection().getDeviceInfo(m_closing.token());
        const DeviceInfoResponse device = co_await std::move(reading);
        if (!alive)
            co_return;
        m_deviceInfo = device;
        // Version 5 leaves the share location option off, version 6 and later turn it on.
        m_isShareLocationSupported = device.firmwareProtocolVersion >= 6;
        Q_EMIT changed();
    } catch (...) {
        // The device lines stay hidden.
    }
}

// Counts what the database holds, not what the radio reports. Without an open database both counts
// become 0; after a failed read the earlier ones stay.
QCoro::Task<> SettingsScreenState::getContactsAndChannelsCount()
{
    QPointer<SettingsScreenState> alive(this);
    int channels = 0;
    int contacts = 0;
    try {
        // The shared pointer keeps the database object alive through both reads, even if the
        // manager lets go of it meanwhile.
        if (const std::shared_ptr<Database> database = DatabaseManager::database()) {
            QCoro::Task<QList<Channel>> readingChannels = database->getChannels();
            const QList<Channel> rows = co_await std::move(readingChannels);
            // Channels whose name and secret count as empty are stored rows too, but are not
            // channels in use.
            for (const Channel &channel : rows)
                channels += ChannelUtil::isChannelDetailsEmpty(channel.name, channel.secret) ? 0 : 1;
            QCoro::Task<QList<Contact>> readingContacts = database->getContacts();
            const QList<Contact> contactRows = co_await std::move(readingContacts);
            contacts = int(contactRows.size());
        }
    } catch (...) {
        co_return;
    }
    if (!alive)
        co_return;
    m_channelCount = channels;
    m_contactCount = contacts;
    Q_EMIT changed();
}

QCoro::Task<> SettingsScreenState::updateStorage()
{
    QPointer<SettingsScreenState> alive(this);
    try {
        QCoro::Task<BatteryAndStorageResponse> reading =
            ConnectionManager::instance().connection().getBatteryAndStorage(m_closing.token());
        const BatteryAndStorageResponse storage = co_await std::move(reading);
        if (!alive)
            co_return;
        m_storageUsed = storage.storageUsedKb;
        m_storageTotal = storage.storageTotalKb;
        Q_EMIT changed();
    } catch (...) {
        // The storage card stays as it was.
    }
}

QCoro::Task<> SettingsScreenState::loadAppTheme()
{
    QPointer<SettingsScreenState> alive(this);
    QCoro::Task<std::optional<QString>> reading = readOrDefault(Preferences::appTheme());
    const std::optional<QString> theme = co_await std::move(reading);
    if (!alive)
        co_return;
    // Nothing stored means "auto", the start of the theme cycle.
    m_themeValue = theme.value_or(QStringLiteral("auto"));
    Q_EMIT changed();
}

// Checks the whole form, then sends it. A complaint ends the save before the first command, so an
// invalid field cannot leave the radio half changed. Once sending has begun, a failure stops the
// remaining steps but does not undo the earlier ones.
QCoro::Task<> SettingsScreenState::save()
{
    Q_EMIT keyboardDismissRequested();
    // The flag is raised further down, but a valid form reaches that point without waiting, so a
    // second press cannot slip in between.
    if (m_isSaving)
        co_return;
    QPointer<SettingsScreenState> alive(this);
    SaveValues values;
    values.name = m_nameInput.trimmed();
    const std::optional<double> frequency = NumberText::parseDecimal(m_radio.frequency);
    const std::optional<qint64> txPower = NumberText::parseInteger(m_txPowerInput);
    // Holds the first complaint found: the chain stops there, so the user is told one thing at a
    // time, with the name first.
    std::optional<QString> complaint;
    if (values.name.isEmpty())
        complaint = QStringLiteral("Name is required!");
    else if (const std::optional<QString> nameComplaint = ValidationUtil::validateName(values.name))
        complaint = nameComplaint;
    else if (!frequency)
        complaint = QStringLiteral("Frequency is required!");
    else if (!m_radio.bandwidth)
        complaint = QStringLiteral("Bandwidth is required!");
    else if (!m_radio.spreadingFactor)
        complaint = QStringLiteral("Spreading Factor is required!");
    else if (!m_radio.codingRate)
        complaint = QStringLiteral("Coding Rate is required!");
    else if (!txPower)
        complaint = QStringLiteral("Transmit Power is required!");
    // What the commands' fields cannot carry would reach the radio as another value.
    const std::optional<qint64> latitude = coordinateMillionths(m_latitudeInput);
    // A comma is the decimal mark here, so "7,25" is read as 7.25. The latitude goes in as it is.
    const std::optional<qint64> longitude = coordinateMillionths(NumberText::withDecimalPoint(m_longitudeInput));
    // Kept as a double until its range is checked, because converting a value that is not finite
    // or too large to an integer is undefined in C++. The limit below is 2 to the power of 32, so
    // the kHz value must fit an unsigned 32-bit field.
    const double frequencyKhz = frequency ? std::floor(*frequency * 1000.0) : 0;
    // An earlier complaint keeps its text and skips these checks. That also protects the read of
    // *txPower below, which is reached only when the power was parsed.
    if (complaint) {
    } else if (!latitude) {
        complaint = QStringLiteral("Latitude is invalid!");
    } else if (!longitude) {
        complaint = QStringLiteral("Longitude is invalid!");
    } else if (!std::isfinite(frequencyKhz) || frequencyKhz < 0 || frequencyKhz >= 4294967296.0) {
        complaint = QStringLiteral("Frequency is invalid!");
    } else if (*txPower < -128 || *txPower > 255) {
        // Allowed are -128 to 255, the lowest signed and the highest unsigned value of one byte;
        // 256 is refused.
        complaint = QStringLiteral("Transmit Power is invalid!");
    }
    if (complaint) {
        QCoro::Task<> shown = DialogUtil::showErrorMessage(*complaint);
        co_await std::move(shown);
        co_return;
    }
    // All values are fixed before the first command, so typing during the save does not mix into
    // it.
    values.latitude = *latitude;
    values.longitude = *longitude;
    values.advertLocationPolicy = m_advertLocationPolicy;
    values.frequencyKhz = qint64(frequencyKhz);
    values.bandwidthHz = qint64(std::floor(*m_radio.bandwidth * 1000.0));
    values.spreadingFactor = *m_radio.spreadingFactor;
    values.codingRate = *m_radio.codingRate;
    values.txPower = int(*txPower);
    m_isSaving = true;
    Q_EMIT changed();

    // Remembers which command failed, since that decides below whether the edits survive.
    int failedStep = 0;
    std::exception_ptr failure;
    // The order is name, position, location policy, radio parameters, transmit power. If step 4
    // fails, the first three are already on the radio and the power is not sent.
    for (int step = 1; step <= 5 && !failure; ++step) {
        try {
            QCoro::Task<> sending = sendStep(step, values);
            co_await std::move(sending);
        } catch (...) {
            failure = std::current_exception();
            failedStep = step;
        }
    }
    if (!failure) {
        QCoro::Task<> shown = DialogUtil::showSuccessMessage(QStringLiteral("Settings Saved!"));
        co_await std::move(shown);
    } else if (const std::optional<QString> prefix = keptEditsPrefix(failedStep)) {
        // This path ends without a new read, so the user can correct the rejected input and save
        // again. The flag is lowered before the message, since the code below is not reached.
        if (alive) {
            m_isSaving = false;
            Q_EMIT changed();
        }
        QCoro::Task<> shown = DialogUtil::showErrorMessage(*prefix + errorText(failure), QStringLiteral("Failed to Save"));
        co_await std::move(shown);
        co_return;
    } else {
        // After this message the save goes on to the read below, as it does after a success.
        QCoro::Task<> shown = DialogUtil::showErrorException(failure);
        co_await std::move(shown);
    }
    if (!alive)
        co_return;
    m_isSaving = false;
    Q_EMIT changed();
    // Shows what the radio really holds now, which can differ from what was typed.
    QCoro::Task<> rereading = getSelfInfo();
    co_await std::move(rereading);
}

// Switches position sharing at once, apart from the save button. Turning it on asks first, turning
// it off does not.
QCoro::Task<> SettingsScreenState::toggleAdvertLocationPolicy()
{
    QPointer<SettingsScreenState> alive(this);
    // Only 1 counts as sharing: any other value takes the other branch and becomes 1 once
    // confirmed.
    if (m_advertLocationPolicy == 1) {
        m_advertLocationPolicy = 0;
    } else {
        QCoro::Task<bool> asking = DialogUtil::showConfirmDialog(
            QStringLiteral("Are you sure you want to share your exact latitude and longitude in your adverts?\n\n"
                           "Your position will be broadcast publicly when you press the advert button.\n\n"
                           "Anyone that receives your advert could share your position with external parties, "
                           "including to the internet."),
            QStringLiteral("Share Position in Advert?"));
        const bool confirmed = co_await std::move(asking);
        if (!confirmed || !alive)
            co_return;
        m_advertLocationPolicy = 1;
    }
    Q_EMIT changed();
    // From here on the values are local, so the command and its message finish without the screen.
    OtherParams params;
    params.advertLocationPolicy = m_advertLocationPolicy;
    std::exception_ptr failure;
    try {
        QCoro::Task<> saving = ConnectionManager::instance().connection().setOtherParams(params);
        co_await std::move(saving);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        QCoro::Task<> shown = DialogUtil::showErrorException(failure, QStringLiteral("Failed to save setting"));
        co_await std::move(shown);
    } else {
        QCoro::Task<> shown = DialogUtil::showSuccessMessage(QStringLiteral("Setting saved!"));
        co_await std::move(shown);
    }
}

// Touches no member, so it needs no check that the screen still exists. The connection is closed
// only after the reboot command went through; a failure of either shows the same title.
QCoro::Task<> SettingsScreenState::reboot()
{
    QCoro::Task<bool> asking = DialogUtil::showConfirmDialog(QStringLiteral("Are you sure you want to reboot this device?"),
                                                             QStringLiteral("Confirm Reboot"), QStringLiteral("Reboot"));
    const bool confirmed = co_await std::move(asking);
    if (!confirmed)
        co_return;
    std::exception_ptr failure;
    try {
        QCoro::Task<> rebooting = ConnectionManager::instance().connection().reboot();
        co_await std::move(rebooting);
        QCoro::Task<> disconnecting = ConnectionManager::instance().disconnect();
        co_await std::move(disconnecting);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        QCoro::Task<> shown = DialogUtil::showErrorException(failure, QStringLiteral("Failed to reboot!"));
        co_await std::move(shown);
        co_return;
    }
    // Closed first: closing a screen also closes the bottom message.
    ScreenUtil::closeIfOnTop(SettingsScreen::routeName());
    QCoro::Task<> shown = DialogUtil::showSuccessMessage(QStringLiteral("Device is rebooting. You will need to reconnect!"));
    co_await std::move(shown);
}

// Sends position 0, 0 at once, without the save button and without the other edits.
QCoro::Task<> SettingsScreenState::clearPosition()
{
    QPointer<SettingsScreenState> alive(this);
    QCoro::Task<bool> asking = DialogUtil::showConfirmDialog(
        QStringLiteral("Are you sure you want to clear your position? Your latitude and longitude will be set to zero."),
        QStringLiteral("Clear Position"));
    const bool confirmed = co_await std::move(asking);
    if (!confirmed)
        co_return;
    std::exception_ptr failure;
    try {
        QCoro::Task<> clearing = ConnectionManager::instance().connection().setAdvertLatLon(0, 0);
        co_await std::move(clearing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        QCoro::Task<> shown = DialogUtil::showErrorException(failure);
        co_await std::move(shown);
        co_return;
    }
    // Detached, so the message does not wait for the radio's answer. This read refills the whole
    // form, not just the two coordinates.
    if (alive)
        detachTask(getSelfInfo(), QStringLiteral("the settings re-read"));
    QCoro::Task<> shown = DialogUtil::showSuccessMessage(QStringLiteral("Position Cleared"));
    co_await std::move(shown);
}

// Writes the preference and leaves m_themeValue alone: the subscription made in start() sets it,
// so the label follows the stored theme. A failed write is logged and the label stays.
QCoro::Task<> SettingsScreenState::cycleTheme()
{
    try {
        QCoro::Task<> writing = Preferences::appTheme().set(nextTheme(m_themeValue));
        co_await std::move(writing);
    } catch (...) {
        AppLogger::logDebug(QStringLiteral("[SettingsScreen] theme not saved: ") + errorText(std::current_exception()));
    }
}

// The map starts at the position in the inputs, saved or not. A chosen point goes into the inputs
// and reaches the radio with the next save; leaving without one keeps them.
QCoro::Task<> SettingsScreenState::selectPosition()
{
    QPointer<SettingsScreenState> alive(this);
    const std::optional<GeoPoint> initial = PositionSelectorScreen::initialPositionOf(m_latitudeInput, m_longitudeInput);
    QCoro::Task<std::optional<GeoPoint>> selecting = PositionSelectorScreen::open(initial);
    const std::optional<GeoPoint> chosen = co_await std::move(selecting);
    if (!alive)
        co_return;
    if (chosen) {
        m_latitudeInput = PositionSelectorScreen::coordinateText(chosen->latitude);
        m_longitudeInput = PositionSelectorScreen::coordinateText(chosen->longitude);
        Q_EMIT changed();
    }
    Q_EMIT keyboardDismissRequested();
}

QCoro::Task<> SettingsScreenState::openFactoryReset()
{
    QCoro::Task<std::optional<QVariant>> opened = FactoryResetScreen::open();
    const std::optional<QVariant> result = co_await std::move(opened);
    // Only a real boolean true means the reset was started. The type is checked first because
    // QVariant would convert other values, such as a non-zero number, to true.
    if (!result || result->typeId() != QMetaType::Bool || !result->toBool())
        co_return;
    ScreenUtil::closeIfOnTop(SettingsScreen::routeName());
    QCoro::Task<> shown = DialogUtil::showSuccessMessage(QStringLiteral("Device is factory resetting."), std::nullopt, 10s);
    co_await std::move(shown);
}

// The result of the import screen is not looked at: everything is read again however it was left,
// since an import may have changed any of it.
QCoro::Task<> SettingsScreenState::openImportConfiguration()
{
    QPointer<SettingsScreenState> alive(this);
    QCoro::Task<std::optional<QVariant>> opened = ImportConfigurationScreen::open();
    co_await std::move(opened);
    if (!alive)
        co_return;
    QCoro::Task<> reloading = reload();
    co_await std::move(reloading);
}

QCoro::Task<> SettingsScreenState::choosePreset() { return SuggestedRadioSettingsSelectorBottomSheet::openFor(this); }

// Puts a checked preset into the form without sending it, hence the hint about saving at the end.
// An entry that fails the check leaves the inputs as they were.
QCoro::Task<> SettingsScreenState::applyPreset(SuggestedRadioSetting entry)
{
    QPointer<SettingsScreenState> alive(this);
    QCoro::Task<std::optional<CheckedRadioPreset>> checking = SuggestedRadioSettingsSelectorBottomSheet::checkOrComplain(entry);
    const std::optional<CheckedRadioPreset> preset = co_await std::move(checking);
    if (!preset || !alive)
        co_return;
    m_radio.take(*preset);
    Q_EMIT changed();
    Q_EMIT keyboardDismissRequested();
    QCoro::Task<> shown = SuggestedRadioSettingsSelectorBottomSheet::showSaveHint();
    co_await std::move(shown);
}

void SettingsScreenState::savePressed() { detachTask(save(), QStringLiteral("the settings save")); }

void SettingsScreenState::toggleAdvertLocationPolicyPressed()
{
    detachTask(toggleAdvertLocationPolicy(), QStringLiteral("the advert location policy"));
}

void SettingsScreenState::rebootPressed() { detachTask(reboot(), QStringLiteral("the reboot")); }

void SettingsScreenState::clearPositionPressed() { detachTask(clearPosition(), QStringLiteral("the position clearing")); }

void SettingsScreenState::shareViaQrCode()
{
    // The code is made from the name and key of the last read, not from the edited name; before
    // the first successful read there is nothing to share.
    if (!m_selfInfo)
        return;
    detachTask(ShareContactScreen::open(Constants::advTypes.chat, m_selfInfo->name, m_selfInfo->publicKey),
               QStringLiteral("the own contact code"));
}

void SettingsScreenState::themePressed() { detachTask(cycleTheme(), QStringLiteral("the theme")); }

void SettingsScreenState::mapPressed() { detachTask(selectPosition(), QStringLiteral("the position selection")); }

void SettingsScreenState::factoryResetPressed() { detachTask(openFactoryReset(), QStringLiteral("the factory reset")); }

void SettingsScreenState::telemetryPressed()
{
    // The public key is needed to open the screen, so a press before the first successful read
    // does nothing.
    if (m_selfInfo)
        detachTask(ContactTelemetryScreen::open(true, m_selfInfo->publicKey), QStringLiteral("the own radio's telemetry"));
}

void SettingsScreenState::debugLogsPressed() { detachTask(DebugLogsScreen::open(), QStringLiteral("the debug log")); }

void SettingsScreenState::manageIdentityKeyPressed()
{
    detachTask(ManageIdentityKeyScreen::open(), QStringLiteral("the identity key screen"));
}

void SettingsScreenState::importConfigPressed()
{
    // Goes through openImportConfiguration() and not straight to the screen, unlike the export,
    // because the form is read again afterwards.
    detachTask(openImportConfiguration(), QStringLiteral("the configuration import screen"));
}

void SettingsScreenState::exportConfigPressed()
{
    detachTask(ExportConfigurationScreen::open(), QStringLiteral("the configuration export screen"));
}

void SettingsScreenState::purgeDataPressed() { detachTask(PurgeDataScreen::open(), QStringLiteral("the purge screen")); }

void SettingsScreenState::choosePresetPressed() { detachTask(choosePreset(), QStringLiteral("the presets")); }

void SettingsScreenState::avatarTapped()
{
    detachTask(DialogUtil::showInfoMessage(
                   QStringLiteral("Your user icon colour is generated from your name. Try adding emojis to personalise it.")),
               QStringLiteral("the avatar hint"));
}

void SettingsScreenState::shareInfoPressed()
{
    detachTask(DialogUtil::showInfoDialog(
                   QStringLiteral("Share Position in Advert"),
                   QStringLiteral("When enabled, your exact latitude and longitude will be broadcast publicly in your "
                                  "adverts.\n\nAnyone that receives your advert could share your position with external "
                                  "parties, including to the internet.\n\nThis must be enabled if you want to upload "
                                  "your node to the internet map.")),
               QStringLiteral("the share position hint"));
}

// Copies the full key in hex, not the shortened form that shortKey() gives for display.
void SettingsScreenState::copyPublicKey() { detachTask(ClipboardUtil::copy(m_publicKeyInput), QStringLiteral("the key copy")); }

// One handler serves all option screens: the class name given by the view selects both the view
// file and the route.
void SettingsScreenState::optionScreenPressed(const QString &screenClass)
{
    detachTask(OptionScreens::open(screenClass), QStringLiteral("the option screen"));
}
