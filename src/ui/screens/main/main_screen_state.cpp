/*
 * Holds the state of the home screen and runs what has to happen for each radio connection. A new
 * connection goes through startUp: it asks the radio who it is, opens that identity's database,
 * then afterDatabaseReady subscribes to the lists, registers the push handlers, syncs contacts and
 * channels and finally drains the waiting messages. The lists shown come from the database
 * watches; the syncs only write to the file. m_startUpMutex keeps start-ups apart, and
 * m_syncingConnection holds back drains until contacts and channels are stored. Most work is
 * coroutines that can outlive the object, hence the guarded pointers checked after waits.
 */
#include "ui/screens/main/main_screen_state.h"

#include "radio/connection/connection.h"
#include "radio/constants.h"
#include "radio/logging/app_logger.h"
#include "radio/logging/rx_memory_logger.h"
#include "radio/quorvane/packet.h"
#include "radio/utils/clock.h"
#include "radio/utils/hex_util.h"
#include "radio/utils/task_util.h"
#include "radio/utils/time_util.h"
#include "services/manager/connection_manager.h"
#include "services/manager/message_keeper.h"
#include "services/manager/notification_manager.h"
#include "services/manager/request_manager.h"
#include "services/utils/web_title_controller.h"
#include "store/database/store_errors.h"
#include "store/manager/database_manager.h"
#include "store/preferences.h"
#include "store/utils/channel_util_rows.h"
#include "store/utils/contact_rows.h"
#include "ui/screens/about/about_screen_state.h"
#include "ui/screens/about/developer_mode_screen_state.h"
#include "ui/screens/channels/add_channel_screen_state.h"
#include "ui/screens/connect/connect_screen_state.h"
#include "ui/screens/contacts/add_contact_screen_state.h"
#include "ui/screens/contacts/share_contact_screen_state.h"
#include "ui/screens/discover/discover_screen_state.h"
#include "ui/screens/map/internet_map_screen_state.h"
#include "ui/screens/main/unread_counts.h"
#include "ui/screens/settings/settings_screen_state.h"
#include "ui/screens/tools/tools_screen_state.h"
#include "ui/host/quit_guard.h"
#include "ui/utils/dialog_util.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>

using namespace std::chrono_literals;

namespace {
const QString appTitle = QStringLiteral("Quorvane");

std::shared_ptr<Database> currentDatabase() { return DatabaseManager::database(); }

/** Lets the messages-waiting pushes of a connection start drains again once its syncs end, whichever way. */
struct SyncsEnded {
    QPointer<MainScreenState> state;
    // Points at a member of the state, so it may be written only while the guarded pointer above
    // still finds the state.
    QPointer<Connection> *syncing;
    ~SyncsEnded()
    {
        if (state)
            *syncing = nullptr;
    }
};

/** "quorvane_<key>.sqlite in <folder>", as a person finds it in their file manager. */
QString fileAndFolder(const QString &path)
{
    const QFileInfo file(path);
    return QStringLiteral("%1 in %2").arg(file.fileName(), file.absolutePath());
}

// A push's work for the screen's state, skipped once the state is gone.
template <typename V>
typename RunCoalescer<V>::Work whileAlive(MainScreenState *state,
                                          std::function<QCoro::Task<>(MainScreenState &, QByteArray, V)> work)
{
    // The check covers the start of a run. Work that uses the state again after its own first wait
    // needs another guard of its own.
    return [self = QPointer<MainScreenState>(state), work](QByteArray key, V value) -> QCoro::Task<> {
        if (!self)
            co_return;
        QCoro::Task<> run = work(*self, std::move(key), std::move(value));
        co_await std::move(run);
    };
}

} // namespace

// The path update's runner takes its work directly, because that work goes wholly to the request
// manager; the other three need the state and are wrapped in whileAlive. The connections made
// below use this as their context, so Qt drops them when the state is destroyed.
MainScreenState::MainScreenState(QObject *parent)
    : QObject(parent),
      m_advertRuns(QStringLiteral("an advert"),
                   whileAlive<std::monostate>(this, [](MainScreenState &s, QByteArray key, std::monostate) {
                       return s.onAdvert(key);
                   })),
      m_newAdvertRuns(QStringLiteral("a new advert"),
                      whileAlive<ContactResponse>(this, [](MainScreenState &s, QByteArray, ContactResponse contact) {
                          return s.onNewAdvert(contact);
                      })),
      m_pathUpdateRuns(QStringLiteral("a path update"),
                       [](QByteArray key, std::monostate) { return RequestManager::instance().syncContact(key); }),
      m_drainRuns(QStringLiteral("the message drain"),
                  whileAlive<std::monostate>(this, [](MainScreenState &s, QByteArray, std::monostate) {
                      // With false, messages fetched by this drain raise notifications and the
                      // subtitle does not switch to syncing; the start-up's drain passes true.
                      return s.syncMessages(false);
                  }))
{
    m_unreadCounts = UnreadCounts::shared();
    connect(m_unreadCounts.get(), &UnreadCounts::contactCountsChanged, this, [this] {
        // Emits changed but not listsChanged: a new count alters dots and badges, while the tabs'
        // rows stay the same and need no rebuild.
        m_unreadByContactKey = m_unreadCounts->contactCounts();
        Q_EMIT changed();
    });
    connect(m_unreadCounts.get(), &UnreadCounts::channelCountsChanged, this, [this] {
        m_unreadByChannelSecret = m_unreadCounts->channelCounts();
        Q_EMIT changed();
    });
    connect(m_unreadCounts.get(), &UnreadCounts::countFailed, this,
            [this] { showLoadFailure(m_unreadCounts->failedDatabase(), m_unreadCounts->lastFailure()); });
    // A file opened before the window (the start-up's) is read at once, while the rest of the window is made.
    if (currentDatabase())
        initDatabaseSubscriptions();
    else
        markListsRead();
    detachTask(initCurrentDatabase(), QStringLiteral("opening the stored identity's database"));
    m_batteryTimer.setInterval(Clock::scaled(60s));
    connect(&m_batteryTimer, &QTimer::timeout, this,
            [this] { detachTask(updateBatteryPercentage(), QStringLiteral("the battery reading")); });
    // The timer runs for as long as the state lives; updateBatteryPercentage returns at once while
    // no radio is connected.
    m_batteryTimer.start();
    ConnectionManager &manager = ConnectionManager::instance();
    connect(&manager, &ConnectionManager::connectionStateStream, this, [this](bool connected) {
        if (!connected)
            WebTitleController::instance()->setTitle(appTitle);
        emitListsChanged();
    });
    connect(&manager, &ConnectionManager::connectionChangedStream, this, &MainScreenState::onConnectionChanged);
    // Whoever switches the identity's database (a start-up, a key import), the lists follow the new file.
    connect(&DatabaseManager::instance(), &DatabaseManager::databaseChangedStream, this,
            [this] { initDatabaseSubscriptions(); });
    IdentityRestart::setInstance(this);
    // A drain that stopped because nothing could keep a message goes on once something can.
    connect(&MessageKeeper::instance(), &MessageKeeper::takesMessagesAgain, this, [this] {
        // During a start-up nothing is requested here, since that start-up ends with a drain of
        // its own.
        if (isConnected() && !m_syncingConnection)
            m_drainRuns.request();
    });
    connect(&Preferences::isContactsPullToRefreshEnabled(), &BoolPreference::stream, this, [this](bool value) {
        m_isPullToRefreshEnabled = value;
        Q_EMIT changed();
    });
    // Also fills the cache that markDeliveredForIncompleteAckPath reads, so a changed setting
    // applies to the next acknowledgement without another read of the store.
    connect(&Preferences::shouldMarkDeliveredForIncompleteAckPath(), &BoolPreference::stream, this,
            [this](bool value) { m_markDeliveredForIncompleteAckPath = value; });
    connect(&Preferences::isContactsListShowPublicKeyEnabled(), &BoolPreference::stream, this, [this](bool value) {
        m_showPublicKeys = value;
        Q_EMIT changed();
    });
    detachTask(loadPreferences(), QStringLiteral("the home screen's preferences"));
}

MainScreenState::~MainScreenState() { IdentityRestart::clearInstance(this); }

// Opens the database of the identity stored last, so that its contacts and channels can be shown
// before any radio is connected. Without a stored identity it leaves everything as the constructor
// set it.
QCoro::Task<> MainScreenState::initCurrentDatabase()
{
    QPointer<MainScreenState> self(this);
    QCoro::Task<std::optional<SelfInfoResponse>> reading = readOrDefault(Preferences::currentSelfInfo());
    const std::optional<SelfInfoResponse> stored = co_await std::move(reading);
    if (!stored || !self)
        co_return;
    QCoro::Task<> opening = ConnectionManager::instance().setCurrentSelfInfo(*stored, true);
    co_await std::move(opening);
    if (!self)
        co_return;
    // A start-up may have set the key of a connected radio during the waits above. That key must
    // stay, because takeSelfInfo compares against it to decide whether a selection belongs to
    // another radio.
    if (self->m_identityKey.isEmpty())
        self->m_identityKey = stored->publicKey;
    self->initDatabaseSubscriptions();
}

// Moves the list watches, the failure signals and the unread counts over to the current database.
// It can be called repeatedly: with the same file and both watches active it changes no list.
// startUp cancels the watches beforehand, which makes that test fail and forces a new read of the
// same file.
void MainScreenState::initDatabaseSubscriptions()
{
    std::shared_ptr<Database> database = currentDatabase();
    // The start-up and the database's announcement both land here: the lists are read once per file.
    if (database && database == m_subscribedDatabase.lock() && m_contactsSubscription.isActive()
        && m_channelsSubscription.isActive()) {
        m_unreadCounts->follow();
        return;
    }
    // The old watches end before the new file is taken up; otherwise rows of the former identity
    // could still arrive and replace the new ones.
    m_contactsSubscription.cancel();
    m_channelsSubscription.cancel();
    m_unreadByContactKey.clear();
    m_unreadByChannelSecret.clear();
    m_subscribedDatabase = database;
    QObject::disconnect(m_inUseConnection);
    QObject::disconnect(m_writesStoppedConnection);
    if (!database) {
        // With no file there is nothing to wait for, so the lists count as read and the tabs can
        // show their empty state.
        markListsRead();
        return;
    }
    // Announced before the first rows arrive, so the tabs treat the lists as still loading and do
    // not claim that they are empty.
    if (m_contactsRead || m_channelsRead) {
        m_contactsRead = m_channelsRead = false;
        emitListsChanged();
    }
    QPointer<MainScreenState> self(this);
    // The callbacks below are held by the database's own watches and connections. A strong pointer
    // inside them could keep the file alive through itself.
    const std::weak_ptr<Database> weak = database;
    const auto failed = [self, weak](std::exception_ptr failure) {
        if (self)
            self->onListReadFailed(weak, failure);
    };
    m_contactsSubscription = database->watchContacts(
        [self](const QList<Contact> &rows) {
            if (!self)
                return;
            self->m_contacts = rows;
            self->m_contactsRead = true;
            self->emitListsChanged();
        },
        failed);
    m_channelsSubscription = database->watchChannels(
        [self](const QList<Channel> &rows) {
            if (!self)
                return;
            // Slots that are not in use are dropped here, so m_channels holds just the used
            // channels for the tab, the unread dot and the decryption of overheard packets.
            QList<Channel> used;
            for (const Channel &row : rows)
                if (!ChannelUtil::isUnusedDatabaseChannel(row))
                    used.append(row);
            self->m_channels = used;
            self->m_channelsRead = true;
            self->emitListsChanged();
        },
        failed);
    m_inUseConnection = connect(database.get(), &Database::inUseChanged, this, [this, weak](bool inUse) {
        if (inUse)
            showDatabaseInUse(weak.lock());
    });
    // The signal reports later changes only; a file that was already held when it was connected is
    // told by this direct check. The writability check below does the same for writesStopped.
    if (database->isInUse())
        showDatabaseInUse(database);
    m_writesStoppedConnection = connect(database.get(), &Database::writesStopped, this, [this, weak] {
        if (const std::shared_ptr<Database> stopped = weak.lock())
            showDatabaseFailure(stopped, std::make_exception_ptr(*stopped->writeFailure()));
    });
    if (!database->isWritable())
        showDatabaseFailure(database, std::make_exception_ptr(*database->writeFailure()));
    m_unreadCounts->follow();
}

// Told once per file and hold: while the hold number stays at 1, repeated calls are silent, and
// when the same file reports number 2 the message appears again. Without a database the number is
// 0 and the message is shown each time.
void MainScreenState::showDatabaseInUse(const std::shared_ptr<Database> &database)
{
    if (database && m_inUseShownFor.lock() == database && m_inUseShownHold == database->inUseHolds())
        return;
    m_inUseShownFor = database;
    m_inUseShownHold = database ? database->inUseHolds() : 0;
    const QString text = DatabaseInUseError().text();
    const std::optional<QString> title = QStringLiteral("Database in use");
    const std::optional<std::chrono::milliseconds> duration = 30s;
    detachTask(DialogUtil::showErrorMessage(text, title, duration), QStringLiteral("the database-in-use message"));
}

// Reports the failure, then decides what the tabs may show. For a file held by another program the
// rows set aside by resetPerConnectionFields come back, provided they were read from this same
// file. Listeners are told once at the end, and only if something changed.
void MainScreenState::onListReadFailed(const std::weak_ptr<Database> &database, std::exception_ptr failure)
{
    AppLogger::logDebug(QStringLiteral("[MainScreen] a list could not be read: ") + errorText(failure));
    const std::shared_ptr<Database> failedOn = database.lock();
    showLoadFailure(failedOn, failure);
    bool changed = false;
    // The file has not changed since those rows were read: nobody else could write it either.
    if (failedOn && DatabaseInUseError::isInUse(failure) && m_keptRowsDatabase.lock() == failedOn) {
        // Kept rows fill an empty list only, so rows that the watch has already delivered are not
        // replaced by older ones.
        if (m_contacts.isEmpty() && !m_keptContacts.isEmpty()) {
            m_contacts = m_keptContacts;
            changed = true;
        }
        if (m_channels.isEmpty() && !m_keptChannels.isEmpty()) {
            m_channels = m_keptChannels;
            changed = true;
        }
    }
    // A held file's read has ended too: the tabs show what there is rather than wait on. Any other
    // failure is said once, and no empty state claims a list that could not be read is empty.
    if (failedOn && DatabaseInUseError::isInUse(failure) && failedOn == m_subscribedDatabase.lock()
        && !(m_contactsRead && m_channelsRead)) {
        m_contactsRead = m_channelsRead = true;
        changed = true;
    }
    if (changed)
        emitListsChanged();
}

// Sorts out which failures deserve a message of their own. A file that cannot be written goes to
// showDatabaseFailure, a held file is left to showDatabaseInUse, and the rest is told once per
// database, so two failing lists give one message.
void MainScreenState::showLoadFailure(const std::shared_ptr<Database> &database, std::exception_ptr failure)
{
    // A file that cannot be written is told with its way on; its lists are only a part of it.
    if (DatabaseUnwritableError::from(failure)) {
        showDatabaseFailure(database, failure);
        return;
    }
    // The file's own failure, told when it was opened, says enough.
    if (!database || DatabaseInUseError::isInUse(failure) || m_loadFailureShownFor.lock() == database
        || m_databaseFailureShownFor.lock() == database)
        return;
    // Remembered before the message is shown: the contacts watch and the channels watch can fail
    // one after the other on the same file.
    m_loadFailureShownFor = database;
    const std::optional<QString> title = QStringLiteral("Failed to load messages!");
    detachTask(DialogUtil::showErrorException(failure, title), QStringLiteral("a failed list"));
}

// Picks one of three messages: a damaged file leads to the question about a new file, another
// unwritable file to the read-only text, and anything else to the text that it could not be
// opened. Each is told once per database, until startUp clears m_databaseFailureShownFor.
void MainScreenState::showDatabaseFailure(const std::shared_ptr<Database> &database, std::exception_ptr failure)
{
    if (!database || m_databaseFailureShownFor.lock() == database)
        return;
    // The file's own state first: damage a read finds in a read-only file asks no question that could write nothing.
    const std::optional<DatabaseUnwritableError> unwritable =
        database->writeFailure() ? database->writeFailure() : DatabaseUnwritableError::from(failure);
    if (unwritable && unwritable->isDamaged()) {
        // One question at a time: a start-up that meets the file while it is open asks nothing more.
        if (m_newFileAskedFor.lock() == database)
            return;
        m_databaseFailureShownFor = database;
        detachTask(offerNewFile(database), QStringLiteral("the new-file question"));
        return;
    }
    m_databaseFailureShownFor = database;
    const QString file = fileAndFolder(database->path());
    const std::optional<std::chrono::milliseconds> duration = 30s;
    if (unwritable) {
        // The keeper says nothing of its own here: one bottom message at a time, and this one stays.
        const QString text = QStringLiteral("Quorvane cannot write its database file %1 (%2). Make the file and its "
                                            "folder writable for your user, then start Quorvane again.\n\n")
                                 .arg(file, unwritable->cause())
                             + QString::fromUtf8(MessageKeeper::keptUntilRestartText);
        const std::optional<QString> title = QStringLiteral("Database Read-Only");
        detachTask(DialogUtil::showErrorMessage(text, title, duration), QStringLiteral("the read-only database message"));
        return;
    }
    const QString text = QStringLiteral("The database file %1 could not be opened.\n\n").arg(file) + errorText(failure);
    const std::optional<QString> title = QStringLiteral("Failed to open database!");
    detachTask(DialogUtil::showErrorMessage(text, title, duration), QStringLiteral("the database failure"));
}

// Asks whether to replace the damaged file and, after a yes, repeats the database part of the
// start-up on the present connection. It takes a weak pointer because the question can stay open
// for a long time, in which the file may be closed or replaced.
QCoro::Task<> MainScreenState::offerNewFile(std::weak_ptr<Database> damaged)
{
    QPointer<MainScreenState> self(this);
    std::shared_ptr<Database> database = damaged.lock();
    if (!database || !database->writeFailure())
        co_return;
    const QString copy = database->damagedCopyPath();
    QString text = QStringLiteral("The database file %1 is damaged (%2). Quorvane writes nothing more into it")
                       .arg(fileAndFolder(database->path()), database->writeFailure()->cause());
    text += copy.isEmpty() ? QStringLiteral(", and no copy of it could be kept.")
                           : QStringLiteral("; a copy of it is kept as %1.").arg(QFileInfo(copy).fileName());
    text += QStringLiteral(" Start a new file for this radio: its contacts and channels come back from the radio, "
                           "the messages kept meanwhile go into it, and the old history stays in the copy.");
    m_newFileAskedFor = database;
    // Given up before the dialog, so that an unanswered question does not hold the file open.
    database.reset();
    QCoro::Task<bool> asking = DialogUtil::showConfirmDialog(text, QStringLiteral("Database Damaged"),
                                                             QStringLiteral("Start New File"), QStringLiteral("Dismiss"));
    const bool confirmed = co_await std::move(asking);
    if (!self)
        co_return;
    // Cleared for either answer, so a later start-up that meets the same file may ask again.
    m_newFileAskedFor.reset();
    database = damaged.lock();
    if (!confirmed || !database)
        co_return;
    try {
        QCoro::Task<> replacing = DatabaseManager::replaceDamagedDatabase(database);
        // This coroutine's own reference goes before the replacement is awaited, so the damaged
        // file is not kept open from here while it is being exchanged.
        database.reset();
        co_await std::move(replacing);
    } catch (...) {
        // Nothing can be awaited inside a catch block, so the message runs as a detached task.
        const std::exception_ptr failure = std::current_exception();
        const std::optional<QString> title = QStringLiteral("Failed to start a new file!");
        detachTask(DialogUtil::showErrorException(failure, title), QStringLiteral("a failed new file"));
        co_return;
    }
    if (!self)
        co_return;
    QPointer<Connection> connection = ConnectionManager::instance().currentConnection();
    // Without a radio the next connection's start-up fills the new file.
    if (!connection || !ConnectionManager::instance().isConnected() || !m_selfInfo)
        co_return;
    // A shared copy keeps the mutex alive until the guard has released it, even if the state is
    // destroyed during one of the waits.
    std::shared_ptr<AsyncMutex> mutex = m_startUpMutex;
    QCoro::Task<AsyncMutex::Guard> locking = mutex->lock();
    AsyncMutex::Guard guard = co_await std::move(locking);
    // The wait for the lock can last through a whole start-up, after which both the state and the
    // connection may be gone.
    if (!self || !connection)
        co_return;
    // As in a start-up: no drain before the contacts and channels are in the new file.
    m_syncingConnection = connection;
    // Declared after the guard and therefore destroyed before it: the block on drains is lifted
    // while the mutex is still held, so it cannot clear the mark that the next start-up sets.
    const SyncsEnded syncsEnded{self, &m_syncingConnection};
    try {
        QCoro::Task<> ready = openCurrentDatabase();
        co_await std::move(ready);
    } catch (...) {
        if (self)
            showDatabaseFailure(currentDatabase(), std::current_exception());
        co_return;
    }
    if (!self || !connection)
        co_return;
    // A start-up that stopped before its handlers read no battery and set no clock on this link.
    const bool newConnection = !m_handlersOn.contains(connection);
    QCoro::Task<> rest = afterDatabaseReady(connection, newConnection);
    co_await std::move(rest);
}

// Reads all values into locals first and stores them together after a single check, so listeners
// do not see a half-loaded mixture and nothing is written to a destroyed state. Orders that were
// not stored become "heard-recently" for contacts and "a-z" for channels.
QCoro::Task<> MainScreenState::loadPreferences()
{
    QPointer<MainScreenState> self(this);
    const bool developer = co_await readOrDefault(Preferences::isDeveloper());
    const std::optional<QString> contactsOrder = co_await readOrDefault(Preferences::orderContactsBy());
    const std::optional<QString> channelsOrder = co_await readOrDefault(Preferences::orderChannelsBy());
    const QStringList filters = co_await readOrDefault(Preferences::filterContactsBy());
    const bool pull = co_await readOrDefault(Preferences::isContactsPullToRefreshEnabled());
    const bool keys = co_await readOrDefault(Preferences::isContactsListShowPublicKeyEnabled());
    if (!self)
        co_return;
    m_isDeveloperMode = developer;
    m_contactsOrder = contactsOrder.value_or(QStringLiteral("heard-recently"));
    m_channelsOrder = channelsOrder.value_or(QStringLiteral("a-z"));
    m_contactFilters = filters;
    m_isPullToRefreshEnabled = pull;
    m_showPublicKeys = keys;
    emitListsChanged();
}

// changed refreshes what is bound to this state; listsChanged also makes the tabs rebuild their
// rows. Changes that do not touch rows, such as the battery or sync progress, emit changed alone
// to spare that work.
void MainScreenState::emitListsChanged()
{
    Q_EMIT changed();
    Q_EMIT listsChanged();
}

void MainScreenState::markListsRead()
{
    if (m_contactsRead && m_channelsRead)
        return;
    m_contactsRead = m_channelsRead = true;
    emitListsChanged();
}

void MainScreenState::reloadPreferences() { detachTask(loadPreferences(), QStringLiteral("the home screen's preferences")); }

// Clears what belongs to the former connection before the radio has been asked anything.
// m_identityKey and the selection stay, because takeSelfInfo compares the old key with the new one
// and ends the selection only if the radio is another one.
void MainScreenState::resetPerConnectionFields()
{
    m_maxChannels = 0;
    m_selfInfo.reset();
    // The rows are set aside together with the file they came from; onListReadFailed uses them
    // only while that same file is the one that cannot be read.
    m_keptRowsDatabase = m_subscribedDatabase;
    m_keptContacts = std::exchange(m_contacts, {});
    m_keptChannels = std::exchange(m_channels, {});
    // The start-up reads them again (an empty list is no news till then); without a file there is nothing to read.
    m_contactsRead = m_channelsRead = !currentDatabase();
    m_batteryVolts.reset();
    m_batteryPercentage.reset();
    m_isSyncingContacts = m_isSyncingChannels = m_isSyncingMessages = false;
    m_showVolts = false;
    m_unreadByContactKey.clear();
    m_unreadByChannelSecret.clear();
    m_contactsSearchText.clear();
    m_channelsSearchText.clear();
    emitListsChanged();
}

bool MainScreenState::hasUnreadContactMessages() const
{
    // Bound to every change of the frame: the few unread keys are matched, not every contact's hex.
    QSet<QByteArray> unreadKeys;
    // The counts are keyed by hex text, while contacts carry raw bytes. Converting the few unread
    // keys once allows a direct set lookup per contact. Entries with a count of 0 are left out.
    for (auto it = m_unreadByContactKey.cbegin(); it != m_unreadByContactKey.cend(); ++it)
        if (it.value() > 0)
            unreadKeys.insert(HexUtil::hexToBytes(it.key()));
    if (unreadKeys.isEmpty())
        return false;
    // Repeaters and sensors answer requests; their replies never light the dot.
    return std::any_of(m_contacts.cbegin(), m_contacts.cend(), [&unreadKeys](const Contact &contact) {
        return (contact.type == Constants::advTypes.chat || contact.type == Constants::advTypes.room)
               && unreadKeys.contains(contact.publicKey);
    });
}

bool MainScreenState::hasUnreadChannelMessages() const
{
    // Only channels in the current list count: unread messages under a secret that no listed
    // channel has do not light the dot.
    return std::any_of(m_channels.cbegin(), m_channels.cend(),
                       [this](const Channel &channel) { return m_unreadByChannelSecret.value(channel.secret, 0) > 0; });
}

void MainScreenState::setContactsSearchText(const QString &text)
{
    if (text == m_contactsSearchText)
        return;
    m_contactsSearchText = text;
    emitListsChanged();
}

void MainScreenState::setChannelsSearchText(const QString &text)
{
    if (text == m_channelsSearchText)
        return;
    m_channelsSearchText = text;
    emitListsChanged();
}

// The new order applies in memory at once and is stored by a detached task, so the list does not
// wait for the write. Choosing the same value again stores it again.
void MainScreenState::setContactsOrder(const QString &order)
{
    m_contactsOrder = order;
    emitListsChanged();
    detachTask(Preferences::orderContactsBy().set(order), QStringLiteral("storing the contacts order"));
}

void MainScreenState::setChannelsOrder(const QString &order)
{
    m_channelsOrder = order;
    emitListsChanged();
    detachTask(Preferences::orderChannelsBy().set(order), QStringLiteral("storing the channels order"));
}

void MainScreenState::setContactFilters(const QStringList &filters)
{
    m_contactFilters = filters;
    emitListsChanged();
    detachTask(Preferences::filterContactsBy().set(filters), QStringLiteral("storing the contact filters"));
}

// A null connection means that it ended. Only the title is reset then; the lists stay, so the last
// radio's contacts can still be read while disconnected.
void MainScreenState::onConnectionChanged(Connection *connection)
{
    emitListsChanged();
    if (!connection) {
        WebTitleController::instance()->setTitle(appTitle);
        return;
    }
    detachTask(startUp(QPointer<Connection>(connection)), QStringLiteral("the per-connection start-up"));
}

// Takes the start-up mutex and releases it on return, so the call completes once a running
// start-up has finished. The shared copy keeps the mutex valid if the state goes away meanwhile.
QCoro::Task<> MainScreenState::waitForStartUps()
{
    std::shared_ptr<AsyncMutex> mutex = m_startUpMutex;
    AsyncMutex::Guard guard = co_await mutex->lock();
}

bool MainScreenState::isHandlingPushes() const
{
    return m_advertRuns.isBusy() || m_newAdvertRuns.isBusy() || m_pathUpdateRuns.isBusy() || m_drainRuns.isBusy();
}

// Runs the start-up again on the existing connection and turns its outcome into an exception.
// startUp shows its failures itself and does not throw them, so the caller gets them through the
// shared pointer. Without a connected radio it throws before anything is reset.
QCoro::Task<> MainScreenState::restartForNewIdentity()
{
    QPointer<Connection> connection = ConnectionManager::instance().currentConnection();
    if (!connection || !ConnectionManager::instance().isConnected())
        throw DeviceNotConnectedException();
    auto failure = std::make_shared<std::exception_ptr>();
    QCoro::Task<> starting = startUp(connection, failure);
    co_await std::move(starting);
    if (*failure)
        std::rethrow_exception(*failure);
}

// The path of each new connection. The order matters: the radio's self info names the identity,
// setting the identity selects its database, and only a ready database can take contacts, channels
// and messages. A failure of the radio ends the start-up, while a database that cannot be written
// lets it go on. failureOut is filled only for a caller that passed it.
QCoro::Task<> MainScreenState::startUp(QPointer<Connection> connection, std::shared_ptr<std::exception_ptr> failureOut)
{
    QPointer<MainScreenState> self(this);
    std::shared_ptr<AsyncMutex> mutex = m_startUpMutex;
    AsyncMutex::Guard guard = co_await mutex->lock();
    // Start-ups queue at the lock, so by its turn this one may belong to a connection that has
    // already gone. It then leaves without resetting the fields of a newer one.
    if (!self || !connection) {
        if (failureOut)
            *failureOut = std::make_exception_ptr(DeviceNotConnectedException());
        co_return;
    }
    resetPerConnectionFields();
    // Cancelled so that initDatabaseSubscriptions reads the lists again even if the file stays the
    // same; the reset above has just emptied them.
    m_contactsSubscription.cancel();
    m_channelsSubscription.cancel();
    // A connection attempt that meets a held or damaged file says so, even when it was told before.
    m_inUseShownFor.reset();
    m_databaseFailureShownFor.reset();
    // A drain before the contacts and channels are stored would drop every message it fetched; the
    // start-up's own drain (its last step) takes them instead; any way out of the start-up lifts this.
    m_syncingConnection = connection;
    // Destroyed before the mutex guard, so every return below frees the drains before another
    // start-up can enter.
    const SyncsEnded syncsEnded{self, &m_syncingConnection};

    std::exception_ptr failure;
    std::optional<DeviceInfoResponse> device;
    std::optional<SelfInfoResponse> selfInfo;
    try {
        ConnectionManager &manager = ConnectionManager::instance();
        QCoro::Task<DeviceInfoResponse> deviceQuery = manager.connection().getDeviceInfo();
        device = co_await std::move(deviceQuery);
        const std::optional<std::chrono::milliseconds> selfInfoTimeout = 15s;
        QCoro::Task<SelfInfoResponse> appStart = manager.connection().getSelfInfo(selfInfoTimeout);
        selfInfo = co_await std::move(appStart);
        const SelfInfoResponse identity = *selfInfo;
        QCoro::Task<> storing = manager.setCurrentSelfInfo(identity, true);
        co_await std::move(storing);
        // Setting the identity chooses the file; this waits until it can be used, including the
        // time another program holds it.
        QCoro::Task<> ready = openCurrentDatabase();
        co_await std::move(ready);
        if (!self)
            co_return;
        takeSelfInfo(*device, *selfInfo);
    } catch (...) {
        // Kept for after the block, since the error message below is awaited and a catch block
        // cannot do that.
        failure = std::current_exception();
    }
    if (failure) {
        if (failureOut)
            *failureOut = failure;
        if (!self)
            co_return;
        // The radio answered its self info: what failed is this computer's, no pairing problem, and the
        // message told here is the one to keep (a restart's caller adds none).
        const bool local = selfInfo.has_value();
        // Replaces the failure stored just above by a type of its own, so restartForNewIdentity
        // rethrows something its caller can tell apart from a failure that nobody has shown yet.
        if (local && failureOut)
            *failureOut = std::make_exception_ptr(ToldRestartFailure());
        // device can be read here without a check: it is assigned before selfInfo, so a present
        // self info implies a present device info.
        if (local && !DatabaseInUseError::isInUse(failure) && StoreError::isStoreFailure(failure)) {
            // Its lists show no empty state, since they could not be read, and the subtitle names the radio.
            takeSelfInfo(*device, *selfInfo);
            showDatabaseFailure(currentDatabase(), failure);
            // The rest goes on: the drain gives the keeper what the file does not take. Never into another identity's file.
            const std::shared_ptr<Database> database = currentDatabase();
            // A database is named after the hex of its identity's public key. If switching files
            // failed, the current one may still be the former radio's, and going on would write
            // this radio's contacts into it.
            if (!database || database->name() != HexUtil::bytesToHex(selfInfo->publicKey))
                co_return;
        } else {
            // The lists stay reset: nothing will read them on this connection.
            markListsRead();
            // The radio is fine and pairing again would not help: say what holds the file.
            if (DatabaseInUseError::isInUse(failure)) {
                showDatabaseInUse(currentDatabase());
                co_return;
            }
            // The advice about pairing is put in front only when the radio gave no self info. Once
            // it has answered, the link works and the text names the error alone.
            QString text = errorText(failure);
            if (!local)
                text.prepend(QStringLiteral(
                    "You may need to forget this device from your Bluetooth settings and try pairing again.\n\n"));
            const std::optional<QString> title = QStringLiteral("Failed to fetch device info!");
            const std::optional<std::chrono::milliseconds> duration = 30s;
            QCoro::Task<> shown = DialogUtil::showErrorMessage(text, title, duration);
            co_await std::move(shown);
            co_return;
        }
    }
    if (!self || !connection)
        co_return;
    QCoro::Task<> rest = afterDatabaseReady(connection, true);
    co_await std::move(rest);
}

// Makes the radio's answers visible and closes a selection made for another radio. With an empty
// m_identityKey no radio was known before, so there is nothing to compare and a selection stays.
// The channel total taken here is also the limit shown while channels sync.
void MainScreenState::takeSelfInfo(const DeviceInfoResponse &device, const SelfInfoResponse &selfInfo)
{
    // A selection of another radio's contacts names rows of another database: it ends here.
    if (!m_identityKey.isEmpty() && m_identityKey != selfInfo.publicKey)
        exitContactMultiSelectMode();
    m_identityKey = selfInfo.publicKey;
    m_maxChannels = device.maxChannels;
    m_selfInfo = selfInfo;
    emitListsChanged();
    WebTitleController::instance()->setTitle(appTitle + QStringLiteral(" - ") + selfInfo.name);
}

// The second half of a start-up, also used after a damaged file was replaced. Handlers are
// registered before the syncs, so adverts arriving meanwhile are not missed. Contacts and channels
// come before the messages, because a message needs the row it belongs to. newConnection is false
// when this link has already had its battery reading and clock setting.
QCoro::Task<> MainScreenState::afterDatabaseReady(QPointer<Connection> connection, bool newConnection)
{
    QPointer<MainScreenState> self(this);
    initDatabaseSubscriptions();
    registerHandlers(connection);
    if (newConnection) {
        co_await updateBatteryPercentage();
        if (!self || !connection)
            co_return;
        try {
            const qint64 now = TimeUtil::getCurrentTimestampSeconds();
            QCoro::Task<> clock = connection->setDeviceTime(now);
            co_await std::move(clock);
        } catch (const std::exception &) {
            // The clock is a convenience: a radio that refuses it still syncs.
        }
        if (!self)
            co_return;
    }
    co_await syncContacts();
    if (!self)
        co_return;
    co_await syncChannels();
    if (!self)
        co_return;
    // Cleared before the last drain, not after it: a message announced while that drain is running
    // then requests a further run instead of being ignored.
    m_syncingConnection = nullptr;
    co_await syncMessages(true);
}

// Must be called with a live connection. Forgotten entries are removed first; the list holds
// guarded pointers, which turn null when their connection is destroyed. The test for a listener
// makes sure that a connection whose handlers were taken off gets them again.
void MainScreenState::registerHandlers(Connection *connection)
{
    // Each connection object gets its handlers once, however often it is announced.
    m_handlersOn.removeAll(nullptr);
    if (m_handlersOn.contains(connection) && connection->listenerCount(Constants::pushCodes.msgWaiting) > 0)
        return;
    m_handlersOn.append(connection);
    QPointer<MainScreenState> self(this);
    connection->on<SelfInfoResponse>(Constants::responseCodes.selfInfo, [self](const SelfInfoResponse &info) {
        if (!self)
            return;
        // The lambda captures nothing and takes its data as parameters, because a coroutine keeps
        // copies of its parameters but not the captures of a temporary lambda, which is destroyed
        // at the end of this statement.
        detachTask([](QPointer<MainScreenState> state, SelfInfoResponse selfInfo) -> QCoro::Task<> {
            QCoro::Task<> stored = ConnectionManager::instance().setCurrentSelfInfo(selfInfo, false);
            co_await std::move(stored);
            WebTitleController::instance()->setTitle(appTitle + QStringLiteral(" - ") + selfInfo.name);
            if (state) {
                state->m_selfInfo = selfInfo;
                Q_EMIT state->changed();
            }
        }(self, info), QStringLiteral("a self-info response"));
    });
    connection->on<AdvertPush>(Constants::pushCodes.advert, [self](const AdvertPush &push) {
        if (self)
            self->m_advertRuns.request(push.publicKey);
    });
    connection->on<ContactResponse>(Constants::pushCodes.newAdvert, [self](const ContactResponse &contact) {
        if (self)
            self->m_newAdvertRuns.request(contact.publicKey, contact);
    });
    connection->on<PathUpdatedPush>(Constants::pushCodes.pathUpdated, [self](const PathUpdatedPush &push) {
        if (self)
            self->m_pathUpdateRuns.request(push.publicKey);
    });
    // A message handed over after its fetch gave up waits in the link for the drain's next fetch.
    for (const EventKey &waiting : {EventKey(Constants::pushCodes.msgWaiting), EventKey(Connection::lateMessageEvent)})
        connection->on(waiting, [self, from = QPointer<Connection>(connection)](const std::any &) {
            // Ignored only while this very connection is in its start-up. If the connection object
            // is gone, or another one is syncing, the drain is requested.
            if (self && !(from && self->m_syncingConnection == from))
                self->m_drainRuns.request();
        });
    connection->on<SendConfirmedPush>(Constants::pushCodes.sendConfirmed, [](const SendConfirmedPush &push) {
        // Needs the database but not the screen, so it captures no state. Without an open database
        // the confirmation is passed over.
        if (std::shared_ptr<Database> database = currentDatabase())
            detachTask(MessageKeeper::instance().confirmationHeard(database, push.ackCode), QStringLiteral("a delivery"));
    });
    connection->on<LogRxDataPush>(Constants::pushCodes.logRxData, [self](const LogRxDataPush &push) {
        if (self)
            detachTask(self->onReceiveLog(push), QStringLiteral("a received packet"));
    });
}

QCoro::Task<> MainScreenState::syncContacts()
{
    QPointer<MainScreenState> self(this);
    m_isSyncingContacts = true;
    // Zeroed so that the subtitle starts without numbers instead of showing those of the previous
    // sync.
    m_contactsTotal = m_contactsReceived = 0;
    Q_EMIT changed();
    // Progress can still arrive after the state has been destroyed, so the callback checks the
    // guarded pointer instead of using this.
    const auto progress = [self](int total, int received) {
        if (!self)
            return;
        self->m_contactsTotal = total;
        self->m_contactsReceived = received;
        Q_EMIT self->changed();
    };
    QCoro::Task<> sync = RequestManager::instance().syncContacts(progress);
    co_await std::move(sync);
    if (!self)
        co_return;
    m_isSyncingContacts = false;
    Q_EMIT changed();
}

QCoro::Task<> MainScreenState::syncChannels()
{
    QPointer<MainScreenState> self(this);
    m_isSyncingChannels = true;
    m_channelsReceived = 0;
    Q_EMIT changed();
    // Only the received number is reported here; the total in the subtitle is m_maxChannels from
    // the radio's device info.
    const std::function<void(int)> progress = [self](int received) {
        if (!self)
            return;
        self->m_channelsReceived = received;
        Q_EMIT self->changed();
    };
    QCoro::Task<> sync = RequestManager::instance().syncChannels(progress);
    co_await std::move(sync);
    if (!self)
        co_return;
    m_isSyncingChannels = false;
    Q_EMIT changed();
}

// An exception from the request, for example because the radio has gone, becomes nullopt. Both
// advert handlers then still store the contact, just without a path.
QCoro::Task<std::optional<QByteArray>> MainScreenState::advertPathFor(QByteArray publicKey)
{
    try {
        const AdvertPath path = co_await ConnectionManager::instance().connection().getAdvertPath(publicKey);
        co_return path.getPath();
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
}

// Handles an advert of which only the key is known, so the contact itself is fetched by
// syncContact. The row is read before and after that: present before means already known and no
// notification; missing after means that the sync brought no such contact and nothing is recorded
// as discovered.
QCoro::Task<> MainScreenState::onAdvert(QByteArray publicKey)
{
    const std::optional<QByteArray> path = co_await advertPathFor(publicKey);
    // One database is held for the whole run, so both reads and the write concern the same file
    // even if the identity changes during the waits.
    std::shared_ptr<Database> database = currentDatabase();
    if (!database)
        co_return;
    const std::optional<Contact> before = co_await database->getContact(publicKey);
    QCoro::Task<> sync = RequestManager::instance().syncContact(publicKey);
    co_await std::move(sync);
    const std::optional<Contact> after = co_await database->getContact(publicKey);
    if (!after)
        co_return;
    const ContactResponse record = ContactRows::toContactResponse(*after);
    QCoro::Task<qint64> upsert = database->upsertDiscoveredContact(path, record);
    co_await std::move(upsert);
    if (!before) {
        const QString name = after->advName;
        const int type = int(after->type);
        QCoro::Task<> notify = NotificationManager::instance().showNotificationForNewContactDiscovered(name, type);
        co_await std::move(notify);
    }
}

// Here the push carries the whole contact, so it is stored as discovered without asking the radio
// for it and without adding it to the contacts.
QCoro::Task<> MainScreenState::onNewAdvert(ContactResponse contact)
{
    std::shared_ptr<Database> database = currentDatabase();
    if (!database)
        co_return;
    const QByteArray key = contact.publicKey;
    // Read before the upsert; afterwards the contact would always be found and no notification
    // could follow.
    const std::optional<DiscoveredContact> known = co_await database->getDiscoveredContact(key);
    const std::optional<QByteArray> path = co_await advertPathFor(key);
    QCoro::Task<qint64> upsert = database->upsertDiscoveredContact(path, contact);
    co_await std::move(upsert);
    if (!known) {
        QCoro::Task<> notify = NotificationManager::instance().showNotificationForNewContactDiscovered(contact.advName, contact.type);
        co_await std::move(notify);
    }
}

// Answers from the cache once it is filled, since this is asked for each overheard
// acknowledgement. The first call reads the preference. If the state is destroyed during that
// read, the value just read is returned and nothing is cached.
QCoro::Task<bool> MainScreenState::markDeliveredForIncompleteAckPath()
{
    if (m_markDeliveredForIncompleteAckPath) {
        const bool cached = *m_markDeliveredForIncompleteAckPath;
        co_return cached;
    }
    QPointer<MainScreenState> self(this);
    QCoro::Task<bool> reading = readOrDefault(Preferences::shouldMarkDeliveredForIncompleteAckPath());
    const bool stored = co_await std::move(reading);
    if (!self)
        co_return stored;
    // A change published while the value was read is newer than what was read.
    if (!m_markDeliveredForIncompleteAckPath)
        m_markDeliveredForIncompleteAckPath = stored;
    const bool current = *m_markDeliveredForIncompleteAckPath;
    co_return current;
}

// Uses overheard packets in three ways. An acknowledgement may confirm a sent message, if the
// setting allows that. A channel message that one of our channels can decrypt is looked up as a
// received message after a delay, and at once as one of our own that a repeater sent on. Other
// packets are only logged.
QCoro::Task<> MainScreenState::onReceiveLog(LogRxDataPush push)
{
    QPointer<MainScreenState> self(this);
    try {
        const Packet packet = Packet::fromBytes(push.raw);
        RxMemoryLogger::instance().log(push, packet);
        if (packet.payloadType() == Packet::typeAck) {
            QCoro::Task<bool> asking = markDeliveredForIncompleteAckPath();
            const bool markDelivered = co_await std::move(asking);
            if (!markDelivered)
                co_return;
            const auto payload = packet.parsePayload();
            // Points into payload, which therefore has to stay alive until the code has been
            // copied out below.
            const Ack *ack = payload ? std::get_if<Ack>(&*payload) : nullptr;
            std::shared_ptr<Database> database = currentDatabase();
            if (!ack || !database)
                co_return;
            const qint64 code = ack->ackCode;
            QCoro::Task<> delivered = MessageKeeper::instance().confirmationHeard(database, code);
            co_await std::move(delivered);
            co_return;
        }
        // The state is checked here because m_channels is read next; the lookups after that use
        // only values copied from the packet and the database.
        if (packet.payloadType() != Packet::typeGroupText || !self)
            co_return;
        const auto decrypted = DecryptedGroupTextPayload<Channel>::fromPacket(m_channels, packet);
        if (!decrypted)
            co_return;
        // Detached because it waits for some seconds, which must not delay the check for our own
        // message below.
        detachTask(handleRxLogGroupTxt(decrypted->channel.secret, decrypted->senderTimestamp, decrypted->flags,
                                       decrypted->text, packet.path, push.snr),
                   QStringLiteral("the heard path of a channel message"));
        // The text on air starts with the sender's name, which the lookup of our own message
        // leaves out. "Ann: see you: 5" splits into three pieces; without the first, the rest
        // joins to "see you: 5". Text without a separator leaves an empty message. split gives at
        // least one piece, so removeFirst has something to remove.
        QStringList pieces = decrypted->text.split(QStringLiteral(": "));
        pieces.removeFirst();
        const QString message = pieces.join(QStringLiteral(": "));
        const auto own = ConnectionManager::instance().currentSelfInfo();
        std::shared_ptr<Database> database = currentDatabase();
        if (!own || !database)
            co_return;
        const QByteArray secret = decrypted->channel.secret;
        const QByteArray ownKey = own->publicKey;
        const qint64 senderTimestamp = decrypted->senderTimestamp;
        const qint64 flags = decrypted->flags;
        QCoro::Task<std::optional<ChannelMessage>> lookup =
            database->getChannelMessageByParams(secret, ownKey, senderTimestamp, message, flags);
        const std::optional<ChannelMessage> sent = co_await std::move(lookup);
        // No match means that somebody else sent the message; the detached task above deals with
        // that case.
        if (!sent)
            co_return;
        const QByteArray path = packet.path;
        QCoro::Task<> repeat = database->recordOwnChannelMessageRepeat(sent->id, path, push.snr);
        co_await std::move(repeat);
    } catch (const std::exception &) {
        // Overheard packets are best effort: a malformed one changes nothing.
    }
}

// Adds the path of an overheard packet to the received message it belongs to. The message reaches
// the database by way of the drain, which can be later than the packet, hence the wait before the
// lookup. The full text with the sender's name is compared here, unlike the lookup of our own
// messages. If no row exists after the wait, nothing is recorded.
QCoro::Task<> MainScreenState::handleRxLogGroupTxt(QByteArray secret, qint64 senderTimestamp, int flags, QString text,
                                                   QByteArray path, double snr)
{
    // Nothing completes it: the wait is its time-out.
    Completer<bool> never;
    const std::optional<std::chrono::milliseconds> delay = Clock::scaled(3s);
    co_await never.wait(delay);
    try {
        // Identity and database are fetched after the wait, so a change of radio in between is
        // respected. No member is used from here on, which is why the state needs no guard.
        const auto own = ConnectionManager::instance().currentSelfInfo();
        std::shared_ptr<Database> database = currentDatabase();
        if (!own || !database)
            co_return;
        const QByteArray ownKey = own->publicKey;
        QCoro::Task<std::optional<ChannelMessage>> lookup =
            database->getInboundChannelMessageByParams(secret, ownKey, senderTimestamp, text, flags);
        const std::optional<ChannelMessage> received = co_await std::move(lookup);
        if (received) {
            QCoro::Task<qint64> heard = database->upsertChannelMessageHeardRepeat(received->id, path, snr);
            co_await std::move(heard);
        }
    } catch (const std::exception &) {
    }
}

// Returns when the current database is ready or when there is none. A file held by another program
// is waited for and tried again; any other failure goes to the caller.
QCoro::Task<> MainScreenState::openCurrentDatabase()
{
    QPointer<MainScreenState> self(this);
    while (true) {
        // Fetched anew in each round, because the wait can also end when a different database has
        // become the current one.
        std::shared_ptr<Database> database = currentDatabase();
        if (!database)
            co_return;
        std::exception_ptr failure;
        try {
            QCoro::Task<> ready = database->waitUntilReady();
            co_await std::move(ready);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure)
            co_return;
        if (!self || !DatabaseInUseError::isInUse(failure))
            std::rethrow_exception(failure);
        showDatabaseInUse(database);
        database.reset();
        AppLogger::logDebug(QStringLiteral("[MainScreen] the start-up waits for the database file"));
        QCoro::Task<bool> waiting = waitForFile(currentDatabase(), true);
        const bool free = co_await std::move(waiting);
        // The wait ended without a free file, because the connection or the state is gone, so the
        // original failure is passed on.
        if (!self || !free)
            std::rethrow_exception(failure);
    }
}

// True means that trying again makes sense: the file was released, closed or replaced. False means
// that the one who waited has ended. Without untilConnectionEnds, losing the radio does not stop
// the wait.
QCoro::Task<bool> MainScreenState::waitForFile(std::shared_ptr<Database> database, bool untilConnectionEnds)
{
    if (!database || !database->isInUse())
        co_return true;
    ConnectionManager &manager = ConnectionManager::instance();
    if (untilConnectionEnds && !manager.isConnected())
        co_return false;
    // The lambdas below hold copies that complete the same result this coroutine waits for.
    Completer<bool> done;
    // The context of all connections below. It lives in this coroutine, so returning disconnects
    // them together and no signal reaches a wait that is over.
    QObject scope;
    connect(database.get(), &Database::inUseChanged, &scope, [done](bool inUse) mutable {
        if (!inUse)
            done.complete(true);
    });
    // A file that has been closed can no longer be held, so the caller may go on and look for the
    // current one.
    connect(database.get(), &QObject::destroyed, &scope, [done]() mutable { done.complete(true); });
    connect(&DatabaseManager::instance(), &DatabaseManager::databaseChangedStream, &scope,
            [done]() mutable { done.complete(true); });
    connect(this, &QObject::destroyed, &scope, [done]() mutable { done.complete(false); });
    if (untilConnectionEnds) {
        // A newly announced connection also ends the wait with false: it brings its own start-up,
        // and this one belonged to the former link.
        connect(&manager, &ConnectionManager::connectionChangedStream, &scope, [done]() mutable { done.complete(false); });
        connect(&manager, &ConnectionManager::connectionStateStream, &scope, [done](bool connected) mutable {
            if (!connected)
                done.complete(false);
        });
    }
    // Held only by the signals: a file closed meanwhile is not kept alive here.
    database.reset();
    const std::optional<bool> free = co_await done.wait();
    co_return free.value_or(false);
}

// Moves the radio's waiting messages one by one to the keeper until the radio has no more. The
// mutex allows one drain at a time, so two of them do not share out the radio's queue. Before each
// fetch it is made sure that someone can take the message, because fetching takes it off the
// radio. isInitialSync marks the start-up's drain, which shows its progress and raises no
// notifications.
QCoro::Task<> MainScreenState::syncMessages(bool isInitialSync)
{
    QPointer<MainScreenState> self(this);
    // Held to the end: the managers may be replaced (the window tests do) while a drain waits on the store.
    const std::shared_ptr<AsyncMutex> mutex = RequestManager::instance().messagesSyncMutex();
    QCoro::Task<AsyncMutex::Guard> locking = mutex->lock();
    AsyncMutex::Guard guard = co_await std::move(locking);
    if (!self)
        co_return;
    if (isInitialSync) {
        m_isSyncingMessages = true;
        Q_EMIT changed();
    }
    std::exception_ptr failure;
    try {
        while (true) {
            // While another program holds the file nothing is fetched: the radio keeps its messages.
            const bool held = currentDatabase() && currentDatabase()->isInUse();
            if (held) {
                AppLogger::logDebug(QStringLiteral("[MainScreen] the drain waits for the database file"));
                QCoro::Task<bool> waiting = waitForFile(currentDatabase(), true);
                const bool free = co_await std::move(waiting);
                if (!self)
                    co_return;
                // The connection ended, which is no error to report: the messages are still on the
                // radio and the next start-up drains them.
                if (!free)
                    break;
                // Back to the top instead of straight to the fetch, since the file may be held
                // again or another one may be current by now.
                continue;
            }
            // A message neither the file nor the journal would take stays on the radio.
            if (!MessageKeeper::instance().takesMessages()) {
                AppLogger::logDebug(QStringLiteral("[MainScreen] the drain stops: neither the file nor the journal takes a message"));
                break;
            }
            QCoro::Task<NextMessage> fetch = ConnectionManager::instance().connection().syncNextMessage();
            const NextMessage next = co_await std::move(fetch);
            if (!self)
                co_return;
            // The empty alternative is the radio's answer that nothing is waiting; it is the
            // normal end of the loop.
            if (std::holds_alternative<std::monostate>(next))
                break;
            KeptMessage fetched;
            if (const auto *direct = std::get_if<ContactMessageRecvResponse>(&next))
                fetched.message = KeptMessage::ReceivedDirect{*direct, std::nullopt};
            else
                fetched.message = KeptMessage::ReceivedChannel{std::get<ChannelMessageRecvResponse>(next), std::nullopt};
            fetched.shouldNotify = !isInitialSync;
            // Built anew for each message, so rows that arrived during the previous waits are
            // known to the intake.
            MessageIntake::KnownRows rows{m_contacts, m_channels};
            QCoro::Task<MessageKeeper::Taken> taking = MessageKeeper::instance().take(fetched, rows);
            const MessageKeeper::Taken taken = co_await std::move(taking);
            if (!self)
                co_return;
            // The message could be stored nowhere, so fetching more would only add to those at
            // risk. takesMessagesAgain requests a new drain once there is room.
            if (taken == MessageKeeper::Taken::notSaved) {
                AppLogger::logDebug(QStringLiteral("[MainScreen] the drain stops: neither the file nor the journal takes a message"));
                break;
            }
        }
    } catch (...) {
        // Stored for the dialog below, which has to be awaited outside the catch block. Messages
        // taken before the failure remain stored.
        failure = std::current_exception();
    }
    if (failure) {
        const std::optional<QString> title = QStringLiteral("Failed to sync messages!");
        QCoro::Task<> shown = DialogUtil::showErrorException(failure, title);
        co_await std::move(shown);
    }
    if (self) {
        m_isSyncingMessages = false;
        Q_EMIT changed();
    }
}

// Maps 3000 to 4200 millivolts linearly to 0 to 100 and clamps values outside. The multiplication
// comes before the division to keep the fraction: 3700 gives 700 * 100 / 1200 = 58, whereas 700 /
// 1200 alone would be 0 in integers.
int MainScreenState::batteryPercentageFor(int milliVolts)
{
    if (milliVolts <= 3000)
        return 0;
    if (milliVolts >= 4200)
        return 100;
    return (milliVolts - 3000) * 100 / 1200;
}

QCoro::Task<> MainScreenState::updateBatteryPercentage()
{
    QPointer<MainScreenState> self(this);
    if (!ConnectionManager::instance().isConnected())
        co_return;
    try {
        const BatteryAndStorageResponse battery = co_await ConnectionManager::instance().connection().getBatteryAndStorage();
        if (!self)
            co_return;
        // Divided by a floating-point value, so 3700 becomes 3.7 and not 3.
        m_batteryVolts = battery.batteryMilliVolts / 1000.0;
        m_batteryPercentage = batteryPercentageFor(battery.batteryMilliVolts);
        Q_EMIT changed();
    } catch (const std::exception &) {
        // The last reading stays.
    }
}

bool MainScreenState::isConnected() const { return ConnectionManager::instance().isConnected(); }

QString MainScreenState::formattedSubtitle() const
{
    if (!isConnected())
        return QStringLiteral("Disconnected");
    if (!m_selfInfo)
        return QStringLiteral("Connecting...");
    const QString &name = m_selfInfo->name;
    if (m_showVolts && m_batteryVolts)
        return QString::number(*m_batteryVolts, 'f', 2) + QStringLiteral("v \u2022 ") + name;
    if (!m_showVolts && m_batteryPercentage)
        return QString::number(*m_batteryPercentage) + QStringLiteral("% \u2022 ") + name;
    return name;
}

// A running sync takes precedence over the name and battery, in the order in which the start-up
// runs them. Numbers appear only when both are above zero, so there is no "0/0" before the first
// progress.
QString MainScreenState::subtitle() const
{
    if (m_isSyncingContacts) {
        if (m_contactsReceived <= 0 || m_contactsTotal <= 0)
            return QStringLiteral("Syncing Contacts...");
        return QStringLiteral("Syncing Contacts: %1/%2").arg(m_contactsReceived).arg(m_contactsTotal);
    }
    if (m_isSyncingChannels) {
        if (m_channelsReceived <= 0 || m_maxChannels <= 0)
            return QStringLiteral("Syncing Channels...");
        return QStringLiteral("Syncing Channels: %1/%2").arg(m_channelsReceived).arg(m_maxChannels);
    }
    if (m_isSyncingMessages)
        return QStringLiteral("Syncing Messages...");
    return formattedSubtitle();
}

// Without a reading the percentage counts as 0, which gives the icon without bars.
int MainScreenState::batteryIconBars() const { return batteryBarsFor(m_batteryPercentage.value_or(0)); }

// The first matching line wins, so the limits must stay in falling order. The steps are uneven: 58
// gives 4 bars, 60 gives 5, and everything below 15 gives none.
int MainScreenState::batteryBarsFor(int p)
{
    if (p >= 90) return 7;
    if (p >= 80) return 6;
    if (p >= 60) return 5;
    if (p >= 50) return 4;
    if (p >= 30) return 3;
    if (p >= 20) return 2;
    if (p >= 15) return 1;
    return 0;
}

void MainScreenState::toggleVolts()
{
    m_showVolts = !m_showVolts;
    Q_EMIT changed();
}

void MainScreenState::selectTab(int index)
{
    if (index == m_selectedTabIndex)
        return;
    m_selectedTabIndex = index;
    Q_EMIT changed();
}

// Errors, including that of a missing connection, are caught first and shown after the catch
// block, where awaiting is allowed. The success text depends on flood, because only that kind is
// passed on by repeaters.
QCoro::Task<> MainScreenState::sendAdvert(bool flood)
{
    std::exception_ptr failure;
    try {
        Connection &connection = ConnectionManager::instance().connection();
        if (flood)
            co_await connection.sendFloodAdvert();
        else
            co_await connection.sendZeroHopAdvert();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        const std::optional<QString> title = QStringLiteral("Failed to advert!");
        QCoro::Task<> shown = DialogUtil::showErrorException(failure, title);
        co_await std::move(shown);
        co_return;
    }
    const QString text = flood
        ? QStringLiteral("Your contact details have been broadcast to nearby devices. They will also be retransmitted "
                         "across the mesh by all repeaters that receive the advert.")
        : QStringLiteral("Your contact details have been broadcast to nearby devices. They won't be retransmitted by "
                         "any repeaters.");
    const std::optional<QString> title = flood ? QStringLiteral("Advert Sent \u2022 Flood Routed")
                                               : QStringLiteral("Advert Sent \u2022 Zero Hop");
    const std::optional<std::chrono::milliseconds> duration = 10s;
    QCoro::Task<> shown = DialogUtil::showSuccessMessage(text, title, duration);
    co_await std::move(shown);
}

void MainScreenState::sendZeroHopAdvert() { detachTask(sendAdvert(false), QStringLiteral("a zero-hop advert")); }

void MainScreenState::sendFloodAdvert() { detachTask(sendAdvert(true), QStringLiteral("a flood advert")); }

void MainScreenState::exportSelfContact()
{
    detachTask(RequestManager::instance().exportSelfContact(), QStringLiteral("copying the own advert"));
}

void MainScreenState::disconnectRadio()
{
    QPointer<MainScreenState> self(this);
    // The guarded pointer is a parameter, not a capture, so that it is still there when the
    // coroutine resumes. The final signal makes the view read the connection state again.
    detachTask([](QPointer<MainScreenState> state) -> QCoro::Task<> {
        QCoro::Task<> closing = ConnectionManager::instance().disconnect();
        co_await std::move(closing);
        if (state)
            Q_EMIT state->changed();
    }(self), QStringLiteral("disconnecting"));
}

void MainScreenState::openConnectScreen()
{
    QPointer<MainScreenState> self(this);
    detachTask([](QPointer<MainScreenState> state) -> QCoro::Task<> {
        QCoro::Task<std::optional<QVariant>> screen = ConnectScreen::open();
        co_await std::move(screen);
        if (state)
            Q_EMIT state->changed();
    }(self), QStringLiteral("the connect screen"));
}

void MainScreenState::openAddChannelScreen()
{
    detachTask(AddChannelScreen::open(), QStringLiteral("the add-channel screen"));
}

void MainScreenState::openDiscoverScreen()
{
    detachTask(DiscoverScreen::open(), QStringLiteral("the discover screen"));
}

void MainScreenState::openAddContactScreen()
{
    detachTask(AddContactScreen::open(), QStringLiteral("the add-contact screen"));
}

void MainScreenState::openSettingsScreen()
{
    detachTask(SettingsScreen::open(), QStringLiteral("the settings screen"));
}

// The preferences are read again when the screen's task has ended. The constructor follows no
// stream for the developer mode, so a change made meanwhile would otherwise not show here.
QCoro::Task<> MainScreenState::openAboutScreen()
{
    QPointer<MainScreenState> self(this);
    QCoro::Task<std::optional<QVariant>> opened = AboutScreen::open();
    co_await std::move(opened);
    if (!self)
        co_return;
    QCoro::Task<> reading = loadPreferences();
    co_await std::move(reading);
}

void MainScreenState::aboutPressed() { detachTask(openAboutScreen(), QStringLiteral("the about screen")); }

void MainScreenState::openDeveloperMenu()
{
    detachTask(DeveloperMenuScreen::open(), QStringLiteral("the developer menu"));
}

void MainScreenState::openMyContactCode()
{
    // Type, name and key all come from the radio's self info, so before it has arrived nothing is
    // opened.
    if (!m_selfInfo)
        return;
    detachTask(ShareContactScreen::open(m_selfInfo->type, m_selfInfo->name, m_selfInfo->publicKey),
               QStringLiteral("the own contact code"));
}

void MainScreenState::openInternetMapScreen()
{
    detachTask(InternetMapScreen::open(), QStringLiteral("the internet map"));
}

void MainScreenState::openToolsScreen() { detachTask(ToolsScreen::open(), QStringLiteral("the tools menu")); }

void MainScreenState::refreshContacts() { detachTask(syncContacts(), QStringLiteral("the contact sync")); }

void MainScreenState::refreshChannels() { detachTask(syncChannels(), QStringLiteral("the channel sync")); }

// Back first leaves the multi-select mode; only the next press asks to minimise. If minimising is
// not allowed, that press has no effect here.
void MainScreenState::handleBack(bool mayMinimise)
{
    if (m_isContactMultiSelectMode) {
        exitContactMultiSelectMode();
        return;
    }
    if (mayMinimise)
        Q_EMIT minimiseRequested();
}

bool MainScreenState::isContactSelected(qint64 contactId) const
{
    // Compared by id, because the selected rows are copies whose other fields may have changed in
    // the list since.
    return std::any_of(m_selectedContacts.cbegin(), m_selectedContacts.cend(),
                       [contactId](const Contact &row) { return row.id == contactId; });
}

void MainScreenState::startContactMultiSelect(const Contact &contact)
{
    // A second long press does not replace the selection that is already there.
    if (m_isContactMultiSelectMode)
        return;
    m_isContactMultiSelectMode = true;
    m_selectedContacts = {contact};
    emitListsChanged();
}

// Unticking the last contact ends the mode, so a tap opens contacts again.
void MainScreenState::toggleContactSelected(const Contact &contact)
{
    if (isContactSelected(contact.id))
        m_selectedContacts.removeIf([&contact](const Contact &row) { return row.id == contact.id; });
    else
        m_selectedContacts.append(contact);
    if (m_selectedContacts.isEmpty())
        m_isContactMultiSelectMode = false;
    emitListsChanged();
}

// Unlike toggleContactSelected this leaves the mode on when nothing remains. The deletion loop
// removes its contacts through here and ends the mode itself when all have succeeded.
void MainScreenState::deselectContact(qint64 contactId)
{
    m_selectedContacts.removeIf([contactId](const Contact &row) { return row.id == contactId; });
    emitListsChanged();
}

void MainScreenState::exitContactMultiSelectMode()
{
    m_isContactMultiSelectMode = false;
    m_selectedContacts.clear();
    emitListsChanged();
}

// Offers to exit when the window could not be minimised. The user's yes comes first, then the quit
// guard's, and either can stop the exit with the radio still connected. The lambda captures
// nothing, so it does not depend on the state staying alive.
void MainScreenState::minimiseFailed()
{
    detachTask([]() -> QCoro::Task<> {
        const QString question = QStringLiteral("Are you sure you want to exit? Your Quorvane device will be disconnected.");
        const QString title = QStringLiteral("Exit Quorvane");
        QCoro::Task<bool> asking = DialogUtil::showConfirmDialog(question, title);
        const bool exit = co_await std::move(asking);
        if (!exit)
            co_return;
        QCoro::Task<bool> losing = QuitGuard::mayQuit();
        const bool quit = co_await std::move(losing);
        if (!quit)
            co_return;
        // Awaited before quit, because quit ends the event loop that the closing of the connection
        // still needs.
        QCoro::Task<> closing = ConnectionManager::instance().disconnect();
        co_await std::move(closing);
        QCoreApplication::quit();
    }(), QStringLiteral("leaving the application"));
}
