/*
 * Carries out contact and channel operations by changing the radio first and bringing the app's
 * database into line afterwards. The public operations forward to file-local coroutines; those
 * that sync get a shared pointer to the locks, so a running one does not depend on the manager's
 * lifetime. A single contact or slot is read back from the radio and stored through
 * MessageKeeper's ordered steps, which may have to wait for the file. Full syncs write in bulk and
 * then delete only rows that the radio explicitly says it does not have.
 */
#include "services/manager/request_manager.h"

#include "radio/constants.h"
#include "radio/exceptions/errors.h"
#include "radio/logging/app_logger.h"
#include "radio/utils/channel_util.h"
#include "radio/utils/clock.h"
#include "radio/utils/hex_util.h"
#include "radio/utils/json_util.h"
#include "services/manager/connection_manager.h"
#include "services/manager/firmware_version_manager.h"
#include "services/manager/message_keeper.h"
#include "services/utils/quorvane_url_util.h"
#include "services/ui/clipboard.h"
#include "services/ui/dialogs.h"
#include "services/ui/file_saver.h"
#include "store/manager/database_manager.h"
#include "store/preferences.h"
#include "store/utils/contact_rows.h"

#include <QSet>

using namespace std::chrono_literals;

// Held through a shared pointer: running coroutines and the accessors that give out a mutex share
// ownership, so a lock outlives the manager while somebody still holds or awaits it.
struct RequestManager::Locks {
    AsyncMutex contactsSync;
    AsyncMutex channelsSync;
    AsyncMutex messagesSync;
};

namespace {

// Null means that instance() falls back to the process-wide manager. The pointer does not own its
// target; whoever installs a manager keeps it alive.
RequestManager *installedRequestManager = nullptr;

using LocksPtr = std::shared_ptr<RequestManager::Locks>;

// Asked for at each use instead of being kept across an await, during which the current connection
// could change.
Connection &radio() { return ConnectionManager::instance().connection(); }


QString text(const char *utf8) { return QString::fromUtf8(utf8); }

// Rethrowing is how the type inside an exception_ptr becomes visible. An error of another type
// gives false, so callers act only on a code the radio itself sent. The pointer must not be null,
// since rethrowing an empty one is undefined; callers test the failure first.
bool isErrorCode(std::exception_ptr error, int code)
{
    try {
        std::rethrow_exception(error);
    } catch (const CompanionErrorException &e) {
        return e.errorCode() == code;
    } catch (...) {
        return false;
    }
}

/**
 * A full sync has ended: kept messages whose sender or channel the file did not know yet may find it
 * now; after a store failure the sync runs again once the file takes writes, after any other they wait.
 */
void tellKeeper(std::exception_ptr failure, bool contacts)
{
    const std::shared_ptr<Database> db = DatabaseManager::database();
    if (!failure)
        MessageKeeper::instance().listsSynced(db, contacts);
    else if (StoreError::isStoreFailure(failure))
        MessageKeeper::instance().listsSyncFailed(db, contacts);
}

/** The failure's text in the debug log, and once more on the console. */
void logException(const QString &component, std::exception_ptr error)
{
    const QString shown = errorText(error);
    AppLogger::logDebug(component + QStringLiteral(" exception: ") + shown);
    AppLogger::printToConsole(shown);
}

// The stored rows serve only to find the custom name; the other fields come from the contact
// response. A key without a stored row leaves customName unset. The scan is linear, so 100
// contacts against 200 rows can take up to 20000 key comparisons.
companion_config::Contact configContact(const ContactResponse &c, const QList<Contact> &stored)
{
    companion_config::Contact entry;
    entry.type = c.type;
    entry.name = c.advName;
    for (const Contact &row : stored) {
        if (row.publicKey == c.publicKey) {
            entry.customName = row.customName;
            break;
        }
    }
    entry.publicKey = HexUtil::bytesToHex(c.publicKey);
    entry.flags = c.flags;
    entry.latitude = CompanionConfig::positionText(c.advLat);
    entry.longitude = CompanionConfig::positionText(c.advLon);
    entry.lastAdvert = c.lastAdvert;
    entry.lastModified = c.lastMod;
    entry.outPath = companion_config::Contact::outPathText(c.outPath, c.outPathLen);
    return entry;
}

// Contacts ---------------------------------------------------------------------------------------

/** A store step whose count the caller does not need, as the ordered road takes it. */
template <typename T>
QCoro::Task<> storedRows(QCoro::Task<T> write)
{
    co_await std::move(write);
}

// The key names what a removal step deletes, so that dropDeferred with the same key can cancel it
// when the radio turns out to hold the thing again. Steps that store something pass no key.
// Callers read false as "not in the file yet", not as a failure.
QCoro::Task<bool> storeInOrder(std::shared_ptr<Database> db, std::function<QCoro::Task<>()> step, QString what,
                               QByteArray key = {})
{
    return MessageKeeper::instance().storeInOrder(std::move(db), std::move(step), std::move(what), std::move(key));
}

/** A later try of a contact's store: the radio is asked again, its earlier answer used when it cannot say. */
QCoro::Task<> storeContactAgain(LocksPtr locks, std::shared_ptr<Database> db, std::shared_ptr<ContactResponse> answer,
                                std::shared_ptr<bool> first)
{
    // The first try runs while syncContact still holds contactsSync, so locking here would wait
    // for a guard that is released only after this step. std::exchange clears the flag as it reads
    // it, which sends later tries down the longer way.
    if (std::exchange(*first, false)) {
        QCoro::Task<qint64> upsert = db->upsertContact(*answer);
        co_await std::move(upsert);
        co_return;
    }
    // A later try takes the lock itself, so that no other contact sync comes between the radio's
    // answer and the write.
    QCoro::Task<AsyncMutex::Guard> locking = locks->contactsSync.lock();
    const AsyncMutex::Guard guard = co_await std::move(locking);
    if (ConnectionManager::instance().isConnected()) {
        std::exception_ptr failure;
        try {
            // The fresh contact replaces the shared answer and so becomes the fallback for further
            // tries too.
            QCoro::Task<ContactResponse> fetch = radio().getContact(answer->publicKey);
            *answer = co_await std::move(fetch);
        } catch (...) {
            failure = std::current_exception();
        }
        // The radio no longer holds it: its removal's own step clears the row.
        if (failure && isErrorCode(failure, Constants::errorCodes.notFound))
            co_return;
        // Only a fresh answer shows that the radio holds the contact now. The earlier one says
        // nothing about a removal made since, so it must not cancel that removal.
        if (!failure)
            MessageKeeper::instance().dropDeferred(db, answer->publicKey);
    }
    // Reached with a fresh answer, or with the previous one when the link is down or the fetch
    // failed with something other than "Not Found".
    QCoro::Task<qint64> upsert = db->upsertContact(*answer);
    co_await std::move(upsert);
}

// Reads one contact from the radio and stores it, holding contactsSync from the read to the end of
// the first store. Failures are swallowed, so callers cannot tell from the result whether the row
// is up to date.
QCoro::Task<> syncContact(LocksPtr locks, QByteArray publicKey)
{
    try {
        AsyncMutex::Guard guard = co_await locks->contactsSync.lock();
        const ContactResponse contact = co_await radio().getContact(publicKey);
        const std::shared_ptr<Database> db = DatabaseManager::database();
        // The radio holds it: a removal still waiting for the file must not delete it.
        MessageKeeper::instance().dropDeferred(db, publicKey);
        if (db) {
            // On the heap because the step may run again after this coroutine has returned; its
            // runs share one answer and one flag.
            auto answer = std::make_shared<ContactResponse>(contact);
            auto first = std::make_shared<bool>(true);
            const auto step = [locks, db, answer, first] { return storeContactAgain(locks, db, answer, first); };
            QCoro::Task<bool> storing = storeInOrder(db, step, QStringLiteral("a contact's re-sync"));
            co_await std::move(storing);
        }
    } catch (...) {
        // A re-sync that fails leaves the stored row as it was; the caller has nothing to show.
    }
}

// Queues the row's deletion under the contact's public key, the same key a later sync uses to
// cancel it when the radio has the contact again. False means that the file has not taken the
// deletion yet.
QCoro::Task<bool> deleteContactRow(QByteArray publicKey)
{
    const std::shared_ptr<Database> db = DatabaseManager::database();
    const auto step = [db, publicKey] { return db->deleteContactByPublicKey(publicKey); };
    return storeInOrder(db, step, QStringLiteral("a removed contact's row"), publicKey);
}

/** Steps 2 to 5 of the full sync, under the lock; a failure ends them. */
QCoro::Task<> downloadAndPruneContacts(ContactsProgress onProgressUpdated)
{
    AppLogger::logDebug(QStringLiteral("[syncContacts] enter mutex"));
    const QList<ContactResponse> contacts = co_await radio().getContacts(std::move(onProgressUpdated));
    AppLogger::logDebug(QStringLiteral("[syncContacts] contacts.length=%1").arg(contacts.size()));

    const std::shared_ptr<Database> db = DatabaseManager::database();
    if (db) {
        for (const ContactResponse &contact : contacts)
            AppLogger::logDebug(QStringLiteral("[syncContacts] upsertContact: ") + contact.advName);
        // Written before the pruning, so a store failure ends the sync with no row deleted.
        co_await db->upsertContacts(contacts);
    }

    // The keys the radio has just listed. Their rows are exempt from the pruning below, and
    // removals still waiting for them are cancelled.
    QList<QByteArray> keys;
    for (const ContactResponse &contact : contacts) {
        keys.append(contact.publicKey);
        MessageKeeper::instance().dropDeferred(db, contact.publicKey);
    }
    AppLogger::logDebug(QStringLiteral("[syncContacts] keeping contacts: %1").arg(keys.size()));

    // Without a single-contact fetch there is no way to confirm that an unlisted contact is really
    // gone, so such firmware gets the upserts but no deletions.
    QCoro::Task<bool> asking = FirmwareVersionManager::isSingleContactFetchSupported();
    const bool singleFetch = co_await std::move(asking);
    if (!singleFetch)
        co_return;
    int deleted = 0;
    QList<Contact> missing;
    if (db)
        missing = co_await db->getContactsNotInList(keys);
    // An unlisted row is only a suspect and is asked for by its key. With A, B and C stored and
    // only A listed, a successful fetch keeps B, while "Not Found" for C deletes its row and
    // leaves deleted at 1.
    for (const Contact &row : missing) {
        // Tested for each row, because the link can drop between two fetches. Rows reached while
        // it is down are kept.
        if (!ConnectionManager::instance().isConnected())
            continue;
        std::exception_ptr failure;
        try {
            QCoro::Task<ContactResponse> fetch = radio().getContact(row.publicKey);
            co_await std::move(fetch);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure) {
            AppLogger::logDebug(
                QStringLiteral("[syncContacts] not deleting contact missing from getContacts() but returned by getContact(): ")
                + row.advName);
            continue;
        }
        // Only the radio's explicit "Not Found" removes a contact; a time-out or a lost link keeps it.
        if (!isErrorCode(failure, Constants::errorCodes.notFound))
            continue;
        AppLogger::logDebug(QStringLiteral("[syncContacts] deleting contact from app database: ") + row.advName);
        // Deleted at once instead of through the keeper's ordered steps; a store failure here ends
        // the sync and reaches tellKeeper.
        QCoro::Task<> removal = db->deleteContactByPublicKey(row.publicKey);
        co_await std::move(removal);
        ++deleted;
    }
    AppLogger::logDebug(QStringLiteral("[syncContacts] deleted contacts: %1").arg(deleted));
}

// Runs the full contact sync under contactsSync. A failure of the download or the store is logged
// and passed to the keeper instead of being thrown, so a caller cannot tell from the await whether
// the sync succeeded.
QCoro::Task<> syncContacts(LocksPtr locks, ContactsProgress onProgressUpdated)
{
    AppLogger::logDebug(QStringLiteral("[syncContacts] start"));
    {
        AsyncMutex::Guard guard = co_await locks->contactsSync.lock();
        std::exception_ptr failure;
        try {
            co_await downloadAndPruneContacts(std::move(onProgressUpdated));
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure)
            logException(QStringLiteral("[syncContacts]"), failure);
        // Called while the guard is still held, so the next contact sync cannot start before the
        // keeper knows how this one ended.
        tellKeeper(failure, true);
    }
    AppLogger::logDebug(QStringLiteral("[syncContacts] end"));
}

QCoro::Task<> addContact(LocksPtr locks, int type, QByteArray publicKey, QString advName, AddContactOptions options)
{
    const std::optional<SelfInfoResponse> &self = ConnectionManager::instance().currentSelfInfo();
    // The own key can be refused only while an identity is known; without one the request goes on
    // to the radio.
    if (self && self->publicKey == publicKey)
        throw CustomException(text(RequestManager::addSelfText));
    const QByteArray noPath(ContactResponse::outPathSize, '\0');
    // Both coordinates are converted before the radio is called, so a position that cannot be
    // converted stops the add with nothing changed.
    const int latitude = Connection::toMillionths(options.latitude);
    const int longitude = Connection::toMillionths(options.longitude);
    co_await radio().addOrUpdateContact(publicKey, type, options.flags, -1, noPath, advName, options.lastAdvert, latitude,
                                        longitude, options.lastModified);
    // syncContact swallows its errors: a contact the radio accepted counts as added even if its
    // row could not be stored. Errors from the add itself do reach the caller.
    if (options.shouldSyncContactsAfterAdd)
        co_await syncContact(locks, publicKey);
}

// Gives true when the radio has removed the contact and the row's deletion was stored or put off
// until the file takes it. A "no" from the user and a failure both give false, but only the
// failure shows a dialog.
QCoro::Task<bool> removeContact(QByteArray publicKey)
{
    const QString question = QStringLiteral("Are you sure you want to remove this contact?");
    const QString title = QStringLiteral("Remove Contact");
    const QString confirmText = QStringLiteral("Remove");
    const bool confirmed = co_await Dialogs::confirm(question, title, confirmText);
    if (!confirmed)
        co_return false;
    std::exception_ptr failure;
    bool stored = true;
    try {
        // The radio goes first: if it refuses, the exception skips the row's deletion and the
        // contact stays visible in the app.
        co_await radio().removeContact(publicKey);
        QCoro::Task<bool> deleting = deleteContactRow(publicKey);
        stored = co_await std::move(deleting);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        const std::optional<QString> failureTitle = QStringLiteral("Failed to remove contact!");
        co_await Dialogs::errorException(failure, failureTitle);
        co_return false;
    }
    const QString removed = QStringLiteral("Contact has been removed");
    const QString shown = RequestManager::waitingText(removed, !stored);
    co_await Dialogs::successMessage(shown);
    co_return true;
}

// The custom name is written to the database alone and the radio is not told. With no open
// database nothing happens, and a store error goes to the caller.
QCoro::Task<> renameContact(QByteArray publicKey, std::optional<QString> customName)
{
    if (std::shared_ptr<Database> db = DatabaseManager::database())
        co_await db->renameContact(std::move(customName), std::move(publicKey));
}

/** Runs one radio command; a failure is shown under the title. Gives whether it succeeded. */
template <typename F>
QCoro::Task<bool> commandShowingFailure(F command, QString failureTitle, bool showResult = true)
{
    std::exception_ptr failure;
    try {
        // The callers' commands are coroutine lambdas, some capturing locals by reference. The
        // copy of the lambda in this frame and the callers waiting for the result keep both alive
        // until the command has ended.
        co_await command();
    } catch (...) {
        failure = std::current_exception();
    }
    // With showResult false the returned value is the only sign of the failure.
    if (failure && showResult)
        co_await Dialogs::errorException(failure, failureTitle);
    co_return !failure;
}

QCoro::Task<> updateContactIsFavourite(LocksPtr locks, Contact contact, bool favourite)
{
    const auto command = [&contact, favourite]() -> QCoro::Task<> {
        const ContactResponse row = ContactRows::toContactResponse(contact);
        co_await radio().updateContactIsFavourite(row, favourite);
    };
    const QString failureTitle = QStringLiteral("Failed to update contact!");
    co_await commandShowingFailure(command, failureTitle);
    // Read back whether or not the command worked, so that the row takes the flag the radio holds
    // and not the one that was asked for.
    co_await syncContact(locks, contact.publicKey);
}

// With shouldShowResultDialog false neither success nor failure is shown. The contact is re-synced
// in either case.
QCoro::Task<> resetContactPath(LocksPtr locks, QByteArray publicKey, bool shouldShowResultDialog)
{
    const auto command = [&publicKey]() -> QCoro::Task<> { co_await radio().resetPath(publicKey); };
    const QString failureTitle = QStringLiteral("Failed to reset path!");
    const bool done = co_await commandShowingFailure(command, failureTitle, shouldShowResultDialog);
    const QString resetText = QStringLiteral("Path has been reset");
    if (done && shouldShowResultDialog)
        co_await Dialogs::successMessage(resetText);
    co_await syncContact(locks, publicKey);
}

QCoro::Task<> setDirectContactPath(LocksPtr locks, Contact contact)
{
    const auto command = [&contact]() -> QCoro::Task<> {
        const ContactResponse row = ContactRows::toContactResponse(contact);
        // The empty hop list is what makes the path direct.
        const QList<int> direct;
        co_await radio().setContactPath(row, direct);
    };
    const QString failureTitle = QStringLiteral("Failed to update path!");
    co_await commandShowingFailure(command, failureTitle);
    co_await syncContact(locks, contact.publicKey);
}

// Overwrites the position on the radio with 0, 0. The contact is read back only after success; a
// failed command leaves the stored row untouched.
QCoro::Task<> forgetContactPosition(LocksPtr locks, Contact contact)
{
    const auto command = [&contact]() -> QCoro::Task<> {
        const ContactResponse row = ContactRows::toContactResponse(contact);
        co_await radio().setContactPosition(row, 0, 0);
    };
    const QString failureTitle = QStringLiteral("Failed to update contact!");
    QCoro::Task<bool> running = commandShowingFailure(command, failureTitle);
    const bool done = co_await std::move(running);
    if (done)
        co_await syncContact(locks, contact.publicKey);
}

QCoro::Task<> shareContact(QByteArray publicKey)
{
    std::exception_ptr failure;
    try {
        co_await radio().shareContact(publicKey);
    } catch (...) {
        failure = std::current_exception();
    }
    const QString advertedText = QStringLiteral("Contact has been adverted");
    // A table-full error on sharing is shown as "no recent advert", with its own text and title.
    // exportContact gives the same text for "Not Found", so the two commands must keep their
    // different codes.
    const QString noAdvertText = text(RequestManager::noRecentAdvertText);
    const std::optional<QString> noAdvertTitle = QStringLiteral("Can't share contact!");
    const std::optional<QString> failureTitle = QStringLiteral("Failed to share contact!");
    if (!failure)
        co_await Dialogs::successMessage(advertedText);
    else if (isErrorCode(failure, Constants::errorCodes.tableFull))
        co_await Dialogs::errorMessage(noAdvertText, noAdvertTitle);
    else
        co_await Dialogs::errorException(failure, failureTitle);
}

// Without a key the radio exports its own contact. The link is built inside the try, so a failure
// there is shown as a failed export, whereas an error from the clipboard goes to the caller.
QCoro::Task<> exportContact(std::optional<QByteArray> publicKey)
{
    std::exception_ptr failure;
    QString link;
    try {
        const ExportContactResponse exported = co_await radio().exportContact(publicKey);
        link = QuorvaneUrlUtil::advert(exported.advert);
    } catch (...) {
        failure = std::current_exception();
    }
    const QString noAdvertText = text(RequestManager::noRecentAdvertText);
    const std::optional<QString> noAdvertTitle = QStringLiteral("Can't share contact!");
    const std::optional<QString> failureTitle = QStringLiteral("Failed to export contact!");
    if (!failure)
        co_await Clipboard::copyText(link);
    else if (isErrorCode(failure, Constants::errorCodes.notFound))
        co_await Dialogs::errorMessage(noAdvertText, noAdvertTitle);
    else
        co_await Dialogs::errorException(failure, failureTitle);
}

QCoro::Task<> exportContacts(QList<Contact> chosen)
{
    std::exception_ptr failure;
    std::optional<QString> savedTo;
    try {
        const std::shared_ptr<Database> db = DatabaseManager::database();
        // Needed for the custom names only. Without a database the list stays empty, and the
        // chosen contacts are exported without them.
        QList<Contact> stored;
        if (db)
            stored = co_await db->getContacts();
        QList<companion_config::Contact> entries;
        for (const Contact &row : chosen)
            entries.append(configContact(ContactRows::toContactResponse(row), stored));
        CompanionConfig config;
        config.contacts = entries;
        const QString fileName = QStringLiteral("quorvane_contacts.json");
        const QByteArray fileText = config.toFileText();
        savedTo = co_await FileSaver::save(fileName, fileText);
    } catch (...) {
        failure = std::current_exception();
    }
    const std::optional<QString> failureTitle = QStringLiteral("Failed to Export Contacts");
    const QString exportedText = QStringLiteral("Contacts Exported!");
    if (failure)
        co_await Dialogs::errorException(failure, failureTitle);
    else if (savedTo)
        co_await Dialogs::successMessage(exportedText);
    // A cancelled dialog saved nothing, so there is nothing to report.
}

// Traces the path to a node addressed by the first byte of its key, then shows the time taken and
// the signal quality both ways. Declining either question ends it silently. Exceptions from the
// checks, the questions and the trace meet in one "Ping Failed" dialog.
QCoro::Task<> pingContact(Contact contact)
{
    std::exception_ptr failure;
    try {
        if (contact.publicKey.isEmpty())
            throw RangeError(QStringLiteral("The contact has no public key"));
        // One byte has 256 values, so different nodes can share it: keys starting a14f and a190
        // both have the prefix a1 and cannot be told apart by the trace.
        const QByteArray firstByte = contact.publicKey.left(1);
        const QString prefix = HexUtil::bytesToHex(firstByte);
        const auto isRepeaterOrRoom = [](qint64 type) {
            return type == Constants::advTypes.repeater || type == Constants::advTypes.room;
        };

        int sameByte = 0;
        if (std::shared_ptr<Database> db = DatabaseManager::database()) {
            const QList<Contact> stored = co_await db->getContacts();
            for (const Contact &row : stored)
                if (row.publicKey.startsWith(firstByte) && isRepeaterOrRoom(row.type))
                    ++sameByte;
        }
        // The pinged contact's own stored row is counted as well, so a count of 1 can be just that
        // node and the warning starts at 2.
        if (sameByte > 1) {
            const QString warning = QStringLiteral("You know ") + QString::number(sameByte) + QStringLiteral(" ")
                                    + QStringLiteral("repeaters or room servers") + QStringLiteral(" with the same first byte <")
                                    + prefix + QStringLiteral(">. Unfortunately we won't know which of them replies to this ping request.");
            const QString warningTitle = QStringLiteral("Ping Warning");
            QCoro::Task<bool> asking = Dialogs::confirm(warning, warningTitle);
            const bool goOn = co_await std::move(asking);
            if (!goOn)
                co_return;
        }

        bool askAboutRepeat = false;
        if (contact.type == Constants::advTypes.room) {
            QCoro::Task<bool> reading = readOrDefault(Preferences::hasSeenPingRoomServerRequiresRepeatOn());
            askAboutRepeat = !co_await std::move(reading);
        }
        if (askAboutRepeat) {
            // Asked once per installation, whatever the answer.
            QCoro::Task<> remembering = Preferences::hasSeenPingRoomServerRequiresRepeatOn().set(true);
            // Awaited before the question appears, so the flag is already set when the user
            // declines; if saving throws, the ping ends without asking.
            co_await std::move(remembering);
            const QString question = QStringLiteral("Room servers must have repeat mode enabled to be able to ping them.");
            const QString questionTitle = QStringLiteral("Ping Room Server");
            QCoro::Task<bool> asking = Dialogs::confirm(question, questionTitle);
            const bool goOn = co_await std::move(asking);
            if (!goOn)
                co_return;
        }

        // The measured time spans the whole await, so it includes the exchange between app and
        // radio as well as the trace over the air.
        const qint64 startedAt = Clock::nowMs();
        const TraceDataPush trace = co_await radio().tracePath(firstByte);
        const qint64 elapsed = Clock::nowMs() - startedAt;
        // Checked before first() is used below, which must not be called on an empty list.
        if (trace.pathSnrs.isEmpty())
            throw RangeError(QStringLiteral("The trace came back without the hop's SNR"));

        // The raw SNR values are divided by 4.0 to get decibels with their fraction: 26 shows as
        // 6.5 and -10 as -2.5. The first path entry is the way there and lastSnr the way back. The
        // custom name is preferred over the advertised one.
        const QString shown = QStringLiteral("To: <") + prefix + QStringLiteral("> ") + contact.customName.value_or(contact.advName)
                              + QStringLiteral("\nDuration: ") + QString::number(elapsed) + QStringLiteral("ms\nSNR there: ")
                              + JsonUtil::decimalText(trace.pathSnrs.first() / 4.0) + QStringLiteral("dB\nSNR back: ")
                              + JsonUtil::decimalText(trace.lastSnr / 4.0) + QStringLiteral("dB");
        const std::optional<QString> title = QStringLiteral("Ping Success");
        co_await Dialogs::successMessage(shown, title, 10s);
    } catch (...) {
        failure = std::current_exception();
    }
    const std::optional<QString> failureTitle = QStringLiteral("Ping Failed");
    if (failure)
        co_await Dialogs::errorException(failure, failureTitle);
}

// Collects the radio's answers first and then the stored rows, which supply the contacts' custom
// names. Apart from the private key, a failed request throws to the caller, so a half-filled
// configuration is not returned.
QCoro::Task<CompanionConfig> getCompanionConfiguration()
{
    // Stays unset when the export fails for whatever reason, so an unset key does not prove that
    // the radio refused it.
    std::optional<QString> privateKey;
    try {
        const PrivateKeyResponse key = co_await radio().exportPrivateKey();
        privateKey = HexUtil::bytesToHex(key.privateKey);
    } catch (...) {
        // A radio that refuses the export still gives the rest of its configuration.
    }

    const SelfInfoResponse self = co_await radio().getSelfInfo();
    const QList<ContactResponse> contacts = co_await radio().getContacts();
    const QList<ChannelInfoResponse> channels = co_await radio().getChannels();
    const std::shared_ptr<Database> db = DatabaseManager::database();
    QList<Contact> stored;
    if (db)
        stored = co_await db->getContacts();

    CompanionConfig config;
    config.name = self.name;
    config.publicKey = HexUtil::bytesToHex(self.publicKey);
    config.privateKey = privateKey;
    config.radioSettings = RadioSettings{self.radioFreq, self.radioBw, self.radioSf, self.radioCr, self.txPower};
    config.positionSettings = PositionSettings{CompanionConfig::positionText(self.advLat),
                                               CompanionConfig::positionText(self.advLon)};
    config.otherSettings = OtherSettings{self.manualAddContacts, self.advertLocationPolicy};
    // Empty slots are left out and the entries carry no slot index. With slots 0 and 3 in use, the
    // configuration lists two channels next to each other and the gap is lost.
    QList<companion_config::Channel> channelEntries;
    for (const ChannelInfoResponse &slot : channels)
        if (!ChannelUtil::isChannelDetailsEmpty(slot.name, slot.secret))
            channelEntries.append({slot.name, HexUtil::bytesToHex(slot.secret)});
    config.channels = channelEntries;
    QList<companion_config::Contact> contactEntries;
    for (const ContactResponse &contact : contacts)
        contactEntries.append(configContact(contact, stored));
    config.contacts = contactEntries;
    co_return config;
}

QCoro::Task<> setAdvertLatLong(GeoPosition position)
{
    // Converted inside the command, so a position the radio cannot take shows as this save's failure.
    const auto command = [position]() -> QCoro::Task<> {
        const qint64 latitude = Connection::toMillionths(position.latitude);
        const qint64 longitude = Connection::toMillionths(position.longitude);
        co_await radio().setAdvertLatLon(latitude, longitude);
    };
    const QString failureTitle = QStringLiteral("Failed to save position!");
    QCoro::Task<bool> running = commandShowingFailure(command, failureTitle);
    const bool saved = co_await std::move(running);
    if (saved) {
        const QString savedText = QStringLiteral("Position has been saved");
        QCoro::Task<> telling = Dialogs::successMessage(savedText);
        co_await std::move(telling);
    }
    // Runs after a failed save too, so the app's self info follows the position the radio really
    // holds. A failure here is not shown, as the result of the save has already been reported.
    try {
        const SelfInfoResponse self = co_await radio().getSelfInfo();
        co_await ConnectionManager::instance().setCurrentSelfInfo(self);
    } catch (...) {
        // The saved position shows with the next self info.
    }
}

// Channels ---------------------------------------------------------------------------------------

ChannelInfoResponse publicChannel()
{
    // Used when the radio has no slot to give, so that the database still gets a channel at index
    // 0.
    ChannelInfoResponse channel;
    channel.channelIdx = 0;
    channel.name = QStringLiteral("Public");
    channel.secret = Constants::publicChannelSecret();
    return channel;
}

// Slot removals and contact removals are dropped through the same dropDeferred call; the text in
// front keeps a slot's key from looking like a public key. Slot 3 gives "channel slot 3". Queueing
// and dropping must both build the key here, or a removal would not be found again.
QByteArray slotKey(qint64 channelIdx) { return QByteArrayLiteral("channel slot ") + QByteArray::number(channelIdx); }

/** A later try of a slot's store: the slot is read again, its earlier answer used when the radio cannot say. */
QCoro::Task<> storeSlotAgain(LocksPtr locks, std::shared_ptr<Database> db, std::shared_ptr<ChannelInfoResponse> answer,
                             std::shared_ptr<bool> first)
{
    // As for contacts, the first try runs while syncSlot holds channelsSync, so it writes the
    // answer without locking or asking the radio again.
    if (std::exchange(*first, false)) {
        QCoro::Task<qint64> upsert = db->upsertChannel(*answer);
        co_await std::move(upsert);
        co_return;
    }
    QCoro::Task<AsyncMutex::Guard> locking = locks->channelsSync.lock();
    const AsyncMutex::Guard guard = co_await std::move(locking);
    // A failed fetch of whatever kind, "Not Found" included, falls back to the earlier answer. A
    // contact's later try differs: it stops at "Not Found" and writes nothing.
    if (ConnectionManager::instance().isConnected()) {
        try {
            QCoro::Task<ChannelInfoResponse> fetch = radio().getChannel(int(answer->channelIdx));
            *answer = co_await std::move(fetch);
        } catch (...) {
            // The radio cannot say now: what it said before is stored.
        }
    }
    AppLogger::logDebug(QStringLiteral("[syncChannel] upsertChannel: idx=%1, name=%2").arg(answer->channelIdx).arg(answer->name));
    // An empty slot leaves a waiting removal in place, since both say that the slot is unused.
    // This test uses the earlier answer when no fresh one came.
    if (!ChannelUtil::isChannelDetailsEmpty(answer->name, answer->secret))
        MessageKeeper::instance().dropDeferred(db, slotKey(answer->channelIdx));
    QCoro::Task<qint64> upsert = db->upsertChannel(*answer);
    co_await std::move(upsert);
}

/** What a slot's sync read, and whether its store waits for the file. */
struct SlotSync {
    // Set as soon as the radio has answered, even if the store fails afterwards. Empty means that
    // the slot could not be read.
    std::optional<ChannelInfoResponse> read;
    // True only when the store was put off. After an exception it stays false, so false alone does
    // not prove that the row was written.
    bool waits = false;
};

// Reads one slot and stores it under channelsSync. Like syncContact it swallows failures, but it
// returns what it had learned by then, which addChannel and renameChannel use to tell a waiting
// store from a finished one.
QCoro::Task<SlotSync> syncSlot(LocksPtr locks, int channelIdx)
{
    SlotSync synced;
    try {
        AsyncMutex::Guard guard = co_await locks->channelsSync.lock();
        const ChannelInfoResponse channel = co_await radio().getChannel(channelIdx);
        synced.read = channel;
        AppLogger::logDebug(QStringLiteral("[syncChannel] upsertChannel: idx=%1, name=%2").arg(channel.channelIdx).arg(channel.name));
        const std::shared_ptr<Database> db = DatabaseManager::database();
        // A slot in use again: a removal still waiting for the file must not clear it.
        if (!ChannelUtil::isChannelDetailsEmpty(channel.name, channel.secret))
            MessageKeeper::instance().dropDeferred(db, slotKey(channel.channelIdx));
        if (db) {
            auto answer = std::make_shared<ChannelInfoResponse>(channel);
            auto first = std::make_shared<bool>(true);
            const auto step = [locks, db, answer, first] { return storeSlotAgain(locks, db, answer, first); };
            QCoro::Task<bool> storing = storeInOrder(db, step, QStringLiteral("a channel slot's re-sync"));
            const bool stored = co_await std::move(storing);
            synced.waits = !stored;
        }
    } catch (...) {
        // The stored row stays as it was.
    }
    co_return synced;
}

// For callers that need the slot's row refreshed but not the outcome.
QCoro::Task<> syncChannel(LocksPtr locks, int channelIdx)
{
    QCoro::Task<SlotSync> syncing = syncSlot(std::move(locks), channelIdx);
    co_await std::move(syncing);
}

/** Steps 2 to 6 of the full channel sync, under the lock; a failure ends them. */
QCoro::Task<> readAndPruneChannels(std::function<void(int)> onProgressUpdated)
{
    AppLogger::logDebug(QStringLiteral("[syncChannels] enter mutex"));
    // The answer holds the slots together with how the reading ended and its failure, which lets
    // an empty list from a refusing radio be told apart from one caused by a lost link.
    ChannelSlots read = co_await radio().getChannelSlots(std::move(onProgressUpdated));
    // A list that broke off after some slots is still used: the rows it lacks are asked for one by
    // one below before they can be deleted.
    QList<ChannelInfoResponse> channels = read.channels;
    AppLogger::logDebug(QStringLiteral("[syncChannels] channels.length=%1").arg(channels.size()));
    if (channels.isEmpty()) {
        // Only a radio that refused slot 0 has no slots; a silent or lost one tells nothing to store or delete.
        if (read.end != ChannelSlotsEnd::refused && read.failure)
            std::rethrow_exception(read.failure);
        channels.append(publicChannel());
    }

    const std::shared_ptr<Database> db = DatabaseManager::database();
    if (db) {
        for (const ChannelInfoResponse &channel : channels)
            AppLogger::logDebug(
                QStringLiteral("[syncChannels] upsertChannel: idx=%1, name=%2").arg(channel.channelIdx).arg(channel.name));
        // As with contacts, a store failure here ends the sync before a row is deleted.
        co_await db->upsertChannels(channels);
    }

    // Slots that were read count as present even when empty, so their rows escape the pruning.
    // Only a slot in use cancels a removal that still waits.
    QList<qint64> indices;
    for (const ChannelInfoResponse &channel : channels) {
        indices.append(channel.channelIdx);
        if (!ChannelUtil::isChannelDetailsEmpty(channel.name, channel.secret))
            MessageKeeper::instance().dropDeferred(db, slotKey(channel.channelIdx));
    }
    AppLogger::logDebug(QStringLiteral("[syncChannels] keeping channels: %1").arg(indices.size()));

    int deleted = 0;
    QList<Channel> missing;
    if (db)
        missing = co_await db->getChannelsNotInList(indices);
    // Each missing row is checked with the radio, with no firmware question first. A stored slot 5
    // that was not listed is deleted only if getChannel(5) answers "Not Found"; a time-out keeps
    // it for a later sync.
    for (const Channel &row : missing) {
        if (!ConnectionManager::instance().isConnected())
            continue;
        std::exception_ptr failure;
        try {
            QCoro::Task<ChannelInfoResponse> fetch = radio().getChannel(int(row.channelIdx));
            co_await std::move(fetch);
        } catch (...) {
            failure = std::current_exception();
        }
        // An answer keeps the row whatever the slot contains. The fetched details are not stored
        // here; the fetch only proves that the slot exists.
        if (!failure) {
            AppLogger::logDebug(
                QStringLiteral("[syncChannels] not deleting channel missing from getChannels() but returned by getChannel(): ")
                + row.name);
            continue;
        }
        if (!isErrorCode(failure, Constants::errorCodes.notFound))
            continue;
        AppLogger::logDebug(QStringLiteral("[syncChannels] deleting channel from app database: ") + row.name);
        QCoro::Task<> removal = db->deleteChannelByIdx(row.channelIdx);
        co_await std::move(removal);
        ++deleted;
    }
    AppLogger::logDebug(QStringLiteral("[syncChannels] deleted channels: %1").arg(deleted));
}

// Like the contact sync, this logs a failure and hands it to the keeper instead of throwing it.
QCoro::Task<> syncChannels(LocksPtr locks, std::function<void(int)> onProgressUpdated)
{
    AppLogger::logDebug(QStringLiteral("[syncChannels] start"));
    {
        AsyncMutex::Guard guard = co_await locks->contactsSync.lock();
        std::exception_ptr failure;
        try {
            co_await readAndPruneChannels(std::move(onProgressUpdated));
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure)
            logException(QStringLiteral("[syncChannels]"), failure);
        // The second argument says which list was synced: false here for the channels, true in
        // syncContacts for the contacts.
        tellKeeper(failure, false);
    }
    AppLogger::logDebug(QStringLiteral("[syncChannels] end"));
}

QCoro::Task<Channel> addChannel(LocksPtr locks, QString name, QByteArray secret)
{
    // The radio is asked rather than the database, whose rows can lag behind while stores wait for
    // the file.
    const QList<ChannelInfoResponse> radioSlots = co_await radio().getChannels();
    // The first empty slot in the radio's order is taken: with 0 and 1 in use and 2 and 3 empty,
    // the channel goes to 2. If none is empty the function throws before anything is written.
    std::optional<int> free;
    for (const ChannelInfoResponse &slot : radioSlots) {
        if (ChannelUtil::isChannelDetailsEmpty(slot.name, slot.secret)) {
            free = slot.channelIdx;
            break;
        }
    }
    if (!free)
        throw CustomException(text(RequestManager::channelLimitText));
    co_await radio().setChannel(*free, name, secret);
    // The slot is read back instead of being stored from the arguments, so the row shows what the
    // radio reports.
    QCoro::Task<SlotSync> syncing = syncSlot(locks, *free);
    const SlotSync synced = co_await std::move(syncing);
    if (synced.waits && synced.read) {
        // On the radio, not yet in the file: the row as the slot holds it, with no id until the file takes it.
        Channel row;
        row.channelIdx = synced.read->channelIdx;
        row.name = synced.read->name;
        row.secret = synced.read->secret;
        co_return row;
    }
    const std::shared_ptr<Database> db = DatabaseManager::database();
    std::optional<Channel> stored;
    if (db)
        stored = co_await db->getChannel(*free);
    // The radio has already accepted the channel at this point. The exception says that the app
    // has no row for it, as can happen when the read-back failed or no database is open.
    if (!stored)
        throw CustomException(QStringLiteral("Failed to find channel after creating it..."));
    co_return *stored;
}

QCoro::Task<bool> renameChannel(LocksPtr locks, QString newName, QByteArray secret)
{
    const QList<ChannelInfoResponse> radioSlots = co_await radio().getChannels();
    // The secret identifies the channel, since the name is what changes. If two slots have the
    // same secret, the first one is renamed on the radio.
    std::optional<int> found;
    for (const ChannelInfoResponse &slot : radioSlots) {
        if (slot.secret == secret) {
            found = slot.channelIdx;
            break;
        }
    }
    if (!found)
        throw CustomException(QStringLiteral("Could not find channel to rename!"));
    co_await radio().setChannel(*found, newName, secret);
    const std::shared_ptr<Database> db = DatabaseManager::database();
    // The captures are copies because the step may run after this coroutine has ended.
    const auto step = [db, secret, newName] { return storedRows(db->renameChannel(secret, newName)); };
    QCoro::Task<bool> storing = storeInOrder(db, step, QStringLiteral("a channel's new name"));
    const bool stored = co_await std::move(storing);
    QCoro::Task<SlotSync> syncing = syncSlot(locks, *found);
    const SlotSync synced = co_await std::move(syncing);
    // False means that a write still waits for the file, although the radio already has the new
    // name. A failed read-back alone does not make it false, because waits is set only by a store
    // that was put off.
    co_return stored && !synced.waits;
}

QCoro::Task<> removeChannel(LocksPtr locks, int channelIdx)
{
    const QString question = QStringLiteral(
        "Are you sure you want to remove this channel? Please make sure to save a copy of the Secret Key if you still need it!");
    const QString title = QStringLiteral("Remove Channel");
    const QString confirmText = QStringLiteral("Remove");
    const bool confirmed = co_await Dialogs::confirm(question, title, confirmText);
    if (!confirmed)
        co_return;
    std::exception_ptr failure;
    bool stored = true;
    try {
        // If the radio refuses, the exception skips the step below and the row is not marked
        // unused.
        co_await radio().deleteChannel(channelIdx);
        const std::shared_ptr<Database> db = DatabaseManager::database();
        // The row is marked unused instead of being deleted. The step is queued under the slot's
        // key, so a sync that finds the slot in use again can cancel it before it clears the new
        // channel.
        const auto step = [db, channelIdx] { return storedRows(db->setChannelUnusedByIdx(channelIdx)); };
        QCoro::Task<bool> storing = storeInOrder(db, step, QStringLiteral("a removed channel's row"), slotKey(channelIdx));
        stored = co_await std::move(storing);
    } catch (...) {
        failure = std::current_exception();
    }
    const std::optional<QString> failureTitle = QStringLiteral("Failed to remove channel!");
    const QString removed = QStringLiteral("Channel has been removed");
    const QString shown = RequestManager::waitingText(removed, !stored);
    if (failure)
        co_await Dialogs::errorException(failure, failureTitle);
    else
        co_await Dialogs::successMessage(shown);
    // Re-read in either case, so that the row shows what the radio holds.
    co_await syncChannel(locks, channelIdx);
}

} // namespace

RequestManager::RequestManager() : m_locks(std::make_shared<Locks>()) {}

RequestManager::~RequestManager()
{
    // Only the installed manager resets the pointer; destroying another one leaves the installed
    // one in place.
    if (installedRequestManager == this)
        installedRequestManager = nullptr;
}

RequestManager &RequestManager::instance()
{
    // The fallback is built at first use and is not recorded as installed, so setInstance can
    // still put another manager in front of it, and setInstance(nullptr) leads back to it.
    if (!installedRequestManager) {
        static RequestManager processWide;
        return processWide;
    }
    return *installedRequestManager;
}

void RequestManager::setInstance(RequestManager *manager) { installedRequestManager = manager; }

// Callers pass !stored as waits. "Contact has been removed" stays as it is when waits is false,
// and gets the notice about the file on a second line when it is true.
QString RequestManager::waitingText(const QString &done, bool waits)
{
    return waits ? done + QLatin1Char('\n') + QString::fromUtf8(waitsForFileText) : done;
}

// These use shared_ptr's aliasing form: the result points at one mutex but shares ownership of the
// whole Locks, so it stays valid after the manager is gone.
std::shared_ptr<AsyncMutex> RequestManager::contactsSyncMutex() { return {m_locks, &m_locks->contactsSync}; }
std::shared_ptr<AsyncMutex> RequestManager::channelsSyncMutex() { return {m_locks, &m_locks->channelsSync}; }
std::shared_ptr<AsyncMutex> RequestManager::messagesSyncMutex() { return {m_locks, &m_locks->messagesSync}; }

// The leading :: is required here and in the forwards below. Without it the name would resolve to
// the member function itself and not to the file-local one.
QCoro::Task<> RequestManager::syncContact(QByteArray publicKey) { return ::syncContact(m_locks, std::move(publicKey)); }

QCoro::Task<> RequestManager::syncContacts(ContactsProgress onProgressUpdated)
{
    return ::syncContacts(m_locks, std::move(onProgressUpdated));
}

QCoro::Task<> RequestManager::addContact(int type, QByteArray publicKey, QString advName, AddContactOptions options)
{
    return ::addContact(m_locks, type, std::move(publicKey), std::move(advName), options);
}

// Takes no sync lock. A deletion that has to wait is settled with later syncs through its key
// instead.
QCoro::Task<bool> RequestManager::removeContact(QByteArray publicKey) { return ::removeContact(std::move(publicKey)); }

QCoro::Task<bool> RequestManager::deleteContactRow(QByteArray publicKey) { return ::deleteContactRow(std::move(publicKey)); }

QCoro::Task<> RequestManager::renameContact(QByteArray publicKey, std::optional<QString> customName)
{
    return ::renameContact(std::move(publicKey), std::move(customName));
}

QCoro::Task<> RequestManager::updateContactIsFavourite(Contact contact, bool favourite)
{
    return ::updateContactIsFavourite(m_locks, std::move(contact), favourite);
}

QCoro::Task<> RequestManager::resetContactPath(QByteArray publicKey, bool shouldShowResultDialog)
{
    return ::resetContactPath(m_locks, std::move(publicKey), shouldShowResultDialog);
}

QCoro::Task<> RequestManager::setDirectContactPath(Contact contact) { return ::setDirectContactPath(m_locks, std::move(contact)); }

QCoro::Task<> RequestManager::forgetContactPosition(Contact contact)
{
    return ::forgetContactPosition(m_locks, std::move(contact));
}

QCoro::Task<> RequestManager::shareContact(QByteArray publicKey) { return ::shareContact(std::move(publicKey)); }

QCoro::Task<> RequestManager::exportContact(std::optional<QByteArray> publicKey) { return ::exportContact(std::move(publicKey)); }

QCoro::Task<> RequestManager::exportSelfContact() { return ::exportContact(std::nullopt); }

QCoro::Task<> RequestManager::exportContacts(QList<Contact> contacts) { return ::exportContacts(std::move(contacts)); }

QCoro::Task<> RequestManager::pingContact(Contact contact) { return ::pingContact(std::move(contact)); }

QCoro::Task<CompanionConfig> RequestManager::getCompanionConfiguration() { return ::getCompanionConfiguration(); }

QCoro::Task<> RequestManager::setAdvertLatLong(GeoPosition position) { return ::setAdvertLatLong(position); }

QCoro::Task<> RequestManager::syncChannel(int channelIdx) { return ::syncChannel(m_locks, channelIdx); }

QCoro::Task<> RequestManager::syncChannels(std::function<void(int)> onProgressUpdated)
{
    return ::syncChannels(m_locks, std::move(onProgressUpdated));
}

// Failures, a radio without an empty slot included, reach the caller as exceptions; no dialog is
// shown. The same holds for renameChannel.
QCoro::Task<Channel> RequestManager::addChannel(QString name, QByteArray secret)
{
    return ::addChannel(m_locks, std::move(name), std::move(secret));
}

QCoro::Task<bool> RequestManager::renameChannel(QString newName, QByteArray secret)
{
    return ::renameChannel(m_locks, std::move(newName), std::move(secret));
}

// The locks are passed for the re-read of the slot that follows, not for the removal itself.
QCoro::Task<> RequestManager::removeChannel(int channelIdx) { return ::removeChannel(m_locks, channelIdx); }
