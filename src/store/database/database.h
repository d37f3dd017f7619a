#pragma once

#include "radio/logging/app_logger.h"
#include "radio/packets/responses.h"
#include "radio/utils/completer.h"
#include "store/database/database_worker.h"
#include "store/database/sql_statements.h"
#include "store/database/store_errors.h"
#include "store/database/tables.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <chrono>
#include <memory>
#include <type_traits>

class Database;
class PagedSubscription;
struct SchemaHooks;
template <typename Row>
struct PageUpdate;

/** A watched query's registration; the database only keeps a weak reference to it. */
class WatchEntry : public std::enable_shared_from_this<WatchEntry>
{
public:
    virtual ~WatchEntry() = default;
    virtual void rerun() = 0;
    /**
     * The job of this number committed writes to one of `tables`; a watch that can use the changed
     * rows reads only those, and one whose read was posted after that job has already seen them.
     */
    virtual void changed(const TableChanges &, quint64 /*jobNumber*/) { rerun(); }
    QSet<QString> tables;
    bool active = true;
};

/** Holds a watched query alive; cancelled when destroyed or cancelled. */
class Subscription
{
public:
    Subscription() = default;
    explicit Subscription(std::shared_ptr<WatchEntry> entry) : m_entry(std::move(entry)) {}
    Subscription(Subscription &&) noexcept = default;
    Subscription &operator=(Subscription &&other) noexcept
    {
        if (this != &other) {
            cancel();
            m_entry = std::move(other.m_entry);
        }
        return *this;
    }
    ~Subscription() { cancel(); }

    void cancel()
    {
        if (m_entry) {
            m_entry->active = false;
            m_entry.reset();
        }
    }
    bool isActive() const { return m_entry != nullptr; }

private:
    std::shared_ptr<WatchEntry> m_entry;
};

/**
 * The database of one radio identity: its file, its worker thread and its tables. Every statement
 * runs on the worker and comes back as a task; the file is opened (created, upgraded or reset)
 * before the first statement, which waits for it. A failed opening fails every statement.
 */
class Database : public QObject
{
    Q_OBJECT
public:
    static constexpr int schemaVersion = 21;
    /** How long a statement waits for a file that another program holds (before the time-out scale). */
    static constexpr std::chrono::milliseconds busyTimeout{5000};
    /** How often a held file is tried again by itself (before the time-out scale). */
    static constexpr std::chrono::milliseconds holdProbeInterval{2000};

    /** The database named by the identity's public key in hex, in the documents directory. */
    explicit Database(QString name, QObject *parent = nullptr);
    ~Database() override;

    const QString &name() const { return m_name; }
    /** A name is an identity's public key as 64 lower-case hex digits, nothing else. */
    static bool isValidName(const QString &name);
    /** The folder every identity's file lives in (the documents directory); empty without one. */
    static QString directory();
    /** "quorvane_" + name + ".sqlite". */
    static QString fileName(const QString &name);
    /**
     * The file in the documents directory; empty when the platform has no documents directory or
     * the name is not valid (the name becomes part of a path).
     */
    static QString filePath(const QString &name);

    const ContactsTable &contacts() const { return m_contacts; }
    const DiscoveredContactsTable &discoveredContacts() const { return m_discoveredContacts; }
    const ContactMessagesTable &contactMessages() const { return m_contactMessages; }
    const ContactMessagesReadStateTable &contactMessagesReadState() const { return m_contactMessagesReadState; }
    const ChannelsTable &channels() const { return m_channels; }
    const ChannelMessagesTable &channelMessages() const { return m_channelMessages; }
    const ChannelMessageHeardRepeatsTable &channelMessageHeardRepeats() const { return m_channelMessageHeardRepeats; }
    const ChannelMessagesReadStateTable &channelMessagesReadState() const { return m_channelMessagesReadState; }
    const BlockedChannelMessageSendersTable &blockedChannelMessageSenders() const { return m_blockedChannelMessageSenders; }

    /** Completes once the file is open and its schema step has run; fails with the opening's failure. */
    QCoro::Task<> waitUntilReady();
    /** Lets queued statements finish, then closes the file; later statements fail as closed. */
    QCoro::Task<> close();
    bool isClosing() const { return m_closing; }
    /** Watched queries still subscribed: each re-runs on every committed change of its tables. */
    qsizetype activeWatchCount() const;

    /**
     * Another program holds the file: a statement or the opening found it busy past the busy
     * time-out, and no write lock was free since. The worker tries the file again every
     * holdProbeInterval, and so does the next statement.
     */
    bool isInUse() const { return m_inUse; }
    /** How many holds this object has seen begin: a number that tells one hold from the next. */
    int inUseHolds() const { return m_inUseHolds; }

    /** The file ("" when the name is not valid or there is no documents directory). */
    const QString &path() const { return m_path; }
    /**
     * Whether statements may write the file: false for good once it was found damaged (a copy of its
     * bytes kept) or read-only. Statements that would write then fail with writeFailure().
     */
    bool isWritable() const { return !m_writeFailure; }
    const std::optional<DatabaseUnwritableError> &writeFailure() const { return m_writeFailure; }
    /** The copy kept of the damaged file; empty when it is not damaged or no copy could be made. */
    const QString &damagedCopyPath() const { return m_damagedCopy; }
    /** Openings from now on open their file for reading only, as a read-only file opens (root may write any). */
    static void setReadOnlyOpenings(bool readOnly);

Q_SIGNALS:
    /** A hold begins (true) or ends (false); at its end every watched query runs again. */
    void inUseChanged(bool inUse);
    /** Writes of the file stopped: it was found damaged or read-only. */
    void writesStopped();

public:

    /** Runs work(SqliteConnection &) on the worker and gives its result. */
    template <typename F>
    auto run(F work) -> QCoro::Task<std::invoke_result_t<F &, SqliteConnection &>>;

    /** Runs work on the worker inside one transaction (SqliteConnection::transaction). */
    template <typename F>
    auto transaction(F work) -> QCoro::Task<std::invoke_result_t<F &, SqliteConnection &>>
    {
        return run([work = std::move(work)](SqliteConnection &c) mutable { return c.transaction(work); });
    }

    template <typename Spec>
    QCoro::Task<QList<typename Spec::Row>> select(Table<Spec> table, SelectQuery query = {})
    {
        return run([table, query](SqliteConnection &c) { return Sql::select(c, table, query); });
    }
    template <typename Spec>
    QCoro::Task<std::optional<typename Spec::Row>> selectSingleOrNull(Table<Spec> table, SelectQuery query = {})
    {
        return run([table, query](SqliteConnection &c) { return Sql::selectSingleOrNull(c, table, query); });
    }
    template <typename Spec>
    QCoro::Task<qint64> insert(Table<Spec> table, typename Spec::Companion part)
    {
        return run([table, part](SqliteConnection &c) { return Sql::insert(c, table, part); });
    }
    template <typename Spec>
    QCoro::Task<qint64> insertOnConflictUpdate(Table<Spec> table, typename Spec::Companion part, QStringList target,
                                               std::optional<typename Spec::Companion> onConflict = std::nullopt)
    {
        return run([table, part, target, onConflict](SqliteConnection &c) {
            return Sql::insertOnConflictUpdate(c, table, part, target, onConflict);
        });
    }
    template <typename Spec>
    QCoro::Task<int> update(Table<Spec> table, typename Spec::Companion part, std::optional<Where> where)
    {
        return run([table, part, where](SqliteConnection &c) { return Sql::update(c, table, part, where); });
    }
    template <typename Spec>
    QCoro::Task<int> remove(Table<Spec> table, std::optional<Where> where)
    {
        return run([table, where](SqliteConnection &c) { return Sql::remove(c, table, where); });
    }

    /**
     * Delivers the query's current result, then a new result after each committed write to one of
     * the tables, only when it differs from the last one delivered. Callbacks run on the main loop.
     */
    template <typename T>
    Subscription watch(QStringList tables, std::function<T(SqliteConnection &)> query,
                       std::function<void(const T &)> onData, std::function<void(std::exception_ptr)> onError = {});

    template <typename Spec>
    Subscription watchSelect(Table<Spec> table, SelectQuery query,
                             std::function<void(const QList<typename Spec::Row> &)> onData,
                             std::function<void(std::exception_ptr)> onError = {})
    {
        return watch<QList<typename Spec::Row>>(
            {table.actualTableName()}, [table, query](SqliteConnection &c) { return Sql::select(c, table, query); },
            std::move(onData), std::move(onError));
    }

    /** Gives the job's number in the order of posting (DatabaseWorker::post). */
    quint64 post(DatabaseWorker::Job job) { return m_worker->post(std::move(job)); }
    /** Lets a watch of its own kind hear of commits (held weakly, as every watch). */
    void registerWatch(const std::shared_ptr<WatchEntry> &entry) { m_watchers.append(entry); }

    /** Calls f on the main loop later. */
    template <typename F>
    static void toMainLoop(F f)
    {
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(f), Qt::QueuedConnection);
    }

    // The store operations; keys are raw bytes (public keys 32, secrets 16), hex is lower case.
    using ErrorHandler = std::function<void(std::exception_ptr)>;
    template <typename Row>
    using RowsHandler = std::function<void(const QList<Row> &)>;
    template <typename Row>
    using RowHandler = std::function<void(const std::optional<Row> &)>;

    /** Like watchSelect, for a query of at most one row (null while none matches). */
    template <typename Spec>
    Subscription watchSingleOrNull(Table<Spec> table, SelectQuery query, RowHandler<typename Spec::Row> onData,
                                   ErrorHandler onError = {})
    {
        return watch<std::optional<typename Spec::Row>>(
            {table.actualTableName()},
            [table, query](SqliteConnection &c) { return Sql::selectSingleOrNull(c, table, query); },
            std::move(onData), std::move(onError));
    }

    // Contacts and discovered contacts (contact_store.cpp).
    /** Writes the radio's ten columns; the values only the application keeps stay. Gives the engine's row id. */
    QCoro::Task<qint64> upsertContact(ContactResponse contact);
    /** Each as upsertContact, in the given order, all in one transaction. */
    QCoro::Task<> upsertContacts(QList<ContactResponse> contacts);
    QCoro::Task<std::optional<Contact>> getContact(QByteArray publicKey);
    QCoro::Task<QList<Contact>> getContacts();
    Subscription watchContacts(RowsHandler<Contact> onData, ErrorHandler onError = {});
    Subscription watchContact(QByteArray publicKey, RowHandler<Contact> onData, ErrorHandler onError = {});
    /** The first contact in table order whose key starts with the prefix; RangeError for a prefix longer than a key. */
    QCoro::Task<std::optional<Contact>> getContactByPubKeyPrefix(QByteArray prefix);
    /** Every contact whose key is not listed (all of them for an empty list). */
    QCoro::Task<QList<Contact>> getContactsNotInList(QList<QByteArray> publicKeys);
    QCoro::Task<> deleteContactByPublicKey(QByteArray publicKey);
    /** Name first; null removes the local name. */
    QCoro::Task<int> renameContact(std::optional<QString> customName, QByteArray publicKey);
    QCoro::Task<int> setRepeaterAdminPassword(QByteArray publicKey, std::optional<QString> password);
    QCoro::Task<int> setRoomPassword(QByteArray publicKey, std::optional<QString> password);
    /** Writes all eleven columns; a null path replaces a stored one. */
    QCoro::Task<qint64> upsertDiscoveredContact(std::optional<QByteArray> advertPath, ContactResponse contact);
    QCoro::Task<std::optional<DiscoveredContact>> getDiscoveredContact(QByteArray publicKey);
    Subscription watchDiscoveredContacts(RowsHandler<DiscoveredContact> onData, ErrorHandler onError = {});
    Subscription watchDiscoveredContact(QByteArray publicKey, RowHandler<DiscoveredContact> onData,
                                        ErrorHandler onError = {});
    QCoro::Task<> deleteAllDiscoveredContacts();
    QCoro::Task<> deleteDiscoveredContactById(qint64 id);

    // Direct messages, their read states and the contacts' message columns (message_store.cpp).
    QCoro::Task<qint64> insertOutgoingContactMessage(qint64 attempt, QByteArray contactKey, QByteArray ownKey,
                                                     qint64 senderTimestamp, SentResponse sent, QString text,
                                                     qint64 txtType, std::optional<qint64> maxAttempts = std::nullopt);
    /**
     * An own text whose row was kept while its file could not take it, with the status its send came
     * to: "sending", "delivered", or "failed" (with the error "timeout"); its time is when the radio took
     * it (`acceptedAt`, local Unix ms), or now without one.
     */
    QCoro::Task<qint64> insertKeptOutgoingContactMessage(qint64 attempt, QByteArray contactKey, QByteArray ownKey,
                                                         qint64 senderTimestamp, SentResponse sent, QString text,
                                                         qint64 txtType, std::optional<qint64> maxAttempts,
                                                         QString status, std::optional<qint64> acceptedAt = std::nullopt);
    /** Whether an own text to the contact with this sender time and text is stored (any status). */
    QCoro::Task<bool> hasOutgoingContactMessage(QByteArray contactKey, QByteArray ownKey, qint64 senderTimestamp,
                                                QString text);
    /** Stores the radio's path byte signed (255 as -1). */
    QCoro::Task<qint64> insertIncomingContactMessage(QByteArray ownKey, Contact contact, ContactMessageRecvResponse message);
    QCoro::Task<bool> hasAlreadyReceivedIncomingContactMessage(QByteArray ownKey, Contact contact,
                                                                ContactMessageRecvResponse message);
    QCoro::Task<> updateContactMessage(qint64 attempt, qint64 expectedAckCode, qint64 id);
    /** Only a message still "sending" becomes "failed". */
    QCoro::Task<> setMessageFailedById(qint64 id);
    /**
     * Takes the code remembered for this database's identity; an unknown code changes nothing. From
     * then on the row's delivery is pending until it is written: a write that fails leaves it pending
     * for writePendingDeliveries.
     */
    QCoro::Task<> setMessageDeliveredByAckCode(qint64 ackCode);
    /** A confirmation of this row was heard and its "delivered" is not written yet. Main loop only. */
    bool isDeliveryPending(qint64 id) const { return m_pendingDeliveries->contains(id); }
    bool hasPendingDeliveries() const { return !m_pendingDeliveries->isEmpty(); }
    /** Writes every pending delivery in one transaction; those written are no longer pending. */
    QCoro::Task<> writePendingDeliveries();
    QCoro::Task<std::optional<ContactMessage>> getContactMessageById(qint64 id);
    QCoro::Task<> deleteContactMessageById(qint64 id);
    /** Newest first, every text type. */
    Subscription watchContactMessages(QByteArray contactKey, QByteArray ownKey, RowsHandler<ContactMessage> onData,
                                      ErrorHandler onError = {});
    /** The conversation's rows in either direction; not run. */
    static SelectQuery getContactMessagesQuery(const QByteArray &contactKey, const QByteArray &ownKey);
    /**
     * The conversation's shown rows (text types 0 and 2) as the screen pages them (paged_watch.h): the
     * newest `pageSize` rows with the oldest unread id at opening, read by a walk from the newest row
     * that ends with the page; older pages on request; then only the rows later commits wrote. Every written row of the
     * conversation counts as touched, also one of a text type not shown.
     */
    PagedSubscription watchContactConversation(QByteArray contactKey, QByteArray ownKey, qint64 pageSize,
                                               std::function<void(const PageUpdate<ContactMessage> &)> onUpdate,
                                               ErrorHandler onError = {});
    QCoro::Task<> deleteContactMessageHistory(QByteArray contactKey, QByteArray ownKey);
    QCoro::Task<> updateContactMessagesReadState(QByteArray contactKey);
    QCoro::Task<std::optional<ContactMessagesReadStateData>> getContactMessagesReadState(QByteArray contactKey);
    Subscription watchContactMessagesReadState(QByteArray contactKey, RowHandler<ContactMessagesReadStateData> onData,
                                               ErrorHandler onError = {});
    QCoro::Task<std::optional<ContactMessage>> getOldestUnreadContactMessage(QByteArray contactKey, qint64 lastReadTimestamp,
                                                                             QByteArray ownKey);
    QCoro::Task<int> getUnreadContactMessagesCount(QByteArray contactKey, qint64 lastReadTimestamp, QByteArray ownKey);
    /**
     * Every contact's unread count in one query (lower-case hex key to count; contacts without unread
     * messages are absent), by the same rule as getUnreadContactMessagesCount with each read state.
     */
    Subscription watchUnreadContactMessageCounts(QByteArray ownKey, std::function<void(const QHash<QString, int> &)> onData,
                                                 ErrorHandler onError = {});
    QCoro::Task<int> updateContactLastMessageSentOrReceivedAt(QByteArray contactKey);
    /** Text first. */
    QCoro::Task<int> saveContactDraftMessageText(std::optional<QString> draft, QByteArray contactKey);
    QCoro::Task<int> clearAllContactDraftMessages();

    // Channels, channel messages and their read states (channel_store.cpp).
    /** Writes index, name and secret; switches, draft and last-message time stay with the slot. */
    QCoro::Task<qint64> upsertChannel(ChannelInfoResponse channel);
    /** Each as upsertChannel, in the given order, all in one transaction. */
    QCoro::Task<> upsertChannels(QList<ChannelInfoResponse> channels);
    QCoro::Task<std::optional<Channel>> getChannel(qint64 channelIdx);
    /** The slot with the lowest index when the same secret stands in several. */
    QCoro::Task<std::optional<Channel>> getChannelBySecret(QByteArray secret);
    /** Ordered by slot index. */
    QCoro::Task<QList<Channel>> getChannels();
    QCoro::Task<QList<Channel>> getChannelsNotInList(QList<qint64> channelIdxs);
    Subscription watchChannels(RowsHandler<Channel> onData, ErrorHandler onError = {});
    /** The slot with the lowest index when the same secret stands in several. */
    Subscription watchChannel(QByteArray secret, RowHandler<Channel> onData, ErrorHandler onError = {});
    /** The channel named exactly so whose secret is the hashtag key of the name. */
    QCoro::Task<std::optional<Channel>> getHashtagChannel(QString name);
    QCoro::Task<int> renameChannel(QByteArray secret, QString name);
    QCoro::Task<int> updateChannelNotifications(QByteArray secret, bool newMessages, bool selfMentions);
    /** Secret first. */
    QCoro::Task<int> saveChannelDraftMessageText(QByteArray secret, std::optional<QString> draft);
    QCoro::Task<int> clearAllChannelDraftMessages();
    QCoro::Task<int> updateChannelLastMessageSentOrReceivedAt(QByteArray secret);
    QCoro::Task<> deleteChannelByIdx(qint64 channelIdx);
    /** Name "" and a zero secret; the row and its local values stay. */
    QCoro::Task<int> setChannelUnusedByIdx(qint64 channelIdx);
    /** Its time is when the radio took it (`acceptedAt`, local Unix ms), or now without one. */
    QCoro::Task<qint64> insertOutgoingChannelMessage(QByteArray ownKey, QByteArray secret, qint64 senderTimestamp,
                                                     QString text, std::optional<qint64> acceptedAt = std::nullopt);
    /** Keeps the radio's path byte unsigned (255 reads as a flood). */
    QCoro::Task<qint64> insertIncomingChannelMessage(Channel channel, ChannelMessageRecvResponse message);
    /** The channel's messages; not run. */
    static SelectQuery getChannelMessagesQuery(const QByteArray &secret);
    /** Newest first. */
    Subscription watchChannelMessages(QByteArray secret, RowsHandler<ChannelMessage> onData, ErrorHandler onError = {});
    /** The channel's rows as its screen pages them, as watchContactConversation (every text type shown). */
    PagedSubscription watchChannelConversation(QByteArray secret, qint64 pageSize,
                                               std::function<void(const PageUpdate<ChannelMessage> &)> onUpdate,
                                               ErrorHandler onError = {});
    /** The sender names of the channel's whole history, once each, unordered; rows from `ownKey` name nobody. */
    QCoro::Task<QStringList> getChannelSenderNames(QByteArray secret, QByteArray ownKey);
    QCoro::Task<> deleteChannelMessageById(qint64 id);
    /** Deletes the messages and clears the channels' last-message time, as one transaction. */
    QCoro::Task<> deleteChannelMessageHistory(QByteArray secret);
    QCoro::Task<> updateChannelMessagesReadState(QByteArray secret);
    QCoro::Task<std::optional<ChannelMessagesReadStateData>> getChannelMessagesReadState(QByteArray secret);
    Subscription watchChannelMessagesReadState(QByteArray secret, RowHandler<ChannelMessagesReadStateData> onData,
                                               ErrorHandler onError = {});
    QCoro::Task<std::optional<ChannelMessage>> getOldestUnreadChannelMessage(QByteArray secret, qint64 lastReadTimestamp);
    QCoro::Task<int> getUnreadChannelMessagesCount(QByteArray secret, qint64 lastReadTimestamp, QByteArray ownKey);
    /** Every channel's unread count in one query (secret to count; none unread: absent). */
    Subscription watchUnreadChannelMessageCounts(QByteArray ownKey, std::function<void(const QHash<QByteArray, int> &)> onData,
                                                 ErrorHandler onError = {});

    // Heard repeats and blocked senders (repeat_and_block_store.cpp).
    /** The oldest of equal stored messages. */
    QCoro::Task<std::optional<ChannelMessage>> getChannelMessageByParams(QByteArray secret, QByteArray senderKey,
                                                                         qint64 senderTimestamp, QString text,
                                                                         qint64 txtType);
    /** A message not sent by the own key; the oldest of equal ones. */
    QCoro::Task<std::optional<ChannelMessage>> getInboundChannelMessageByParams(QByteArray secret, QByteArray ownKey,
                                                                                qint64 senderTimestamp, QString text,
                                                                                qint64 txtType);
    QCoro::Task<int> incrementChannelMessageRepeatsHeardCount(qint64 id);
    /** Heard now over the path; a known path gets the new SNR and time. */
    QCoro::Task<qint64> upsertChannelMessageHeardRepeat(qint64 channelMessageId, QByteArray path, double snr);
    /** An own message heard again: the count raise and the heard-repeat upsert as one transaction. */
    QCoro::Task<> recordOwnChannelMessageRepeat(qint64 channelMessageId, QByteArray path, double snr);
    Subscription watchChannelMessageHeardRepeats(qint64 channelMessageId, RowsHandler<ChannelMessageHeardRepeat> onData,
                                                 ErrorHandler onError = {});
    /** Blocking again sets the count back to 0 and the block time to now. */
    QCoro::Task<qint64> blockChannelMessageSender(QByteArray secret, QString senderName);
    QCoro::Task<> unblockChannelMessageSender(QByteArray secret, QString senderName);
    QCoro::Task<std::optional<BlockedChannelMessageSender>> getBlockedChannelMessageSender(QByteArray secret,
                                                                                          QString senderName);
    QCoro::Task<int> incrementBlockedChannelMessagesCount(QByteArray secret, QString senderName);
    Subscription watchBlockedChannelMessageSenders(QByteArray secret, RowsHandler<BlockedChannelMessageSender> onData,
                                                   ErrorHandler onError = {});

private:
    std::unique_ptr<SqliteConnection> openFile();
    /** A file that cannot be written, opened for reading when it needs no write first; else the read-only failure. */
    std::unique_ptr<SqliteConnection> openReadOnly(std::unique_ptr<SqliteConnection> connection, const QString &cause,
                                                   const SchemaHooks &hooks);
    void followClocks(SqliteConnection &connection) const;
    /** On the worker, before the first statement: marks failed the direct texts an earlier run left sending. */
    void failInterruptedSends(SqliteConnection &connection);
    void onTablesCommitted(const TableChanges &changes, quint64 jobNumber);
    void onHoldChanged(bool held);
    /** On the worker: keeps the bytes of a file found damaged, once. */
    void keepDamagedCopy();
    /** On the worker: keeps the copy when damaged, then tells the main loop, once. */
    void reportUnwritable(const DatabaseUnwritableError &failure);

    QString m_name;
    QString m_path;
    std::chrono::milliseconds m_busyTimeout;
    ContactsTable m_contacts;
    DiscoveredContactsTable m_discoveredContacts;
    ContactMessagesTable m_contactMessages;
    ContactMessagesReadStateTable m_contactMessagesReadState;
    ChannelsTable m_channels;
    ChannelMessagesTable m_channelMessages;
    ChannelMessageHeardRepeatsTable m_channelMessageHeardRepeats;
    ChannelMessagesReadStateTable m_channelMessagesReadState;
    BlockedChannelMessageSendersTable m_blockedChannelMessageSenders;
    QList<std::weak_ptr<WatchEntry>> m_watchers;
    void finishClose();
    bool m_closing = false;
    bool m_inUse = false;
    int m_inUseHolds = 0;
    bool m_closed = false;
    std::optional<DatabaseUnwritableError> m_writeFailure;
    QString m_damagedCopy;
    // The worker's own: whether the copy was tried and the main loop told.
    bool m_copyTried = false;
    QString m_copyOnWorker;
    bool m_unwritableReported = false;
    QList<Completer<bool>> m_closeWaiters;
    // Rows whose confirmation was heard and whose "delivered" is not written yet (main loop only); shared
    // with the writes in flight, which may end after this object.
    std::shared_ptr<QSet<qint64>> m_pendingDeliveries = std::make_shared<QSet<qint64>>();
    std::unique_ptr<DatabaseWorker> m_worker;
};

template <typename F>
auto Database::run(F work) -> QCoro::Task<std::invoke_result_t<F &, SqliteConnection &>>
{
    using R = std::invoke_result_t<F &, SqliteConnection &>;
    using Stored = std::conditional_t<std::is_void_v<R>, bool, R>;
    Completer<Stored> done;
    post({[work = std::move(work), done](SqliteConnection &c) mutable {
              if constexpr (std::is_void_v<R>) {
                  work(c);
                  toMainLoop([done]() mutable { done.complete(true); });
              } else {
                  toMainLoop([done, result = work(c)]() mutable { done.complete(std::move(result)); });
              }
          },
          [done](std::exception_ptr error) { toMainLoop([done, error]() mutable { done.fail(error); }); }});
    auto result = co_await done.wait();
    if constexpr (!std::is_void_v<R>)
        co_return std::move(*result);
}

namespace DatabaseDetail {

template <typename T>
class WatchState : public WatchEntry
{
public:
    QPointer<Database> database;
    std::function<T(SqliteConnection &)> query;
    std::function<void(const T &)> onData;
    std::function<void(std::exception_ptr)> onError;
    std::optional<T> last;
    bool running = false;
    bool again = false;

    void rerun() override
    {
        if (!active || !database)
            return;
        if (running) {
            again = true;   // one more run after the current one covers every write so far
            return;
        }
        running = true;
        auto self = std::static_pointer_cast<WatchState>(shared_from_this());
        database->post({[self](SqliteConnection &c) {
                            Database::toMainLoop([self, result = self->query(c)] { self->deliver(result); });
                        },
                        [self](std::exception_ptr error) { Database::toMainLoop([self, error] { self->failed(error); }); }});
    }

private:
    void deliver(const T &result)
    {
        running = false;
        if (!active)
            return;
        if (!last || !(*last == result)) {
            last = result;
            onData(result);
        }
        next();
    }
    void failed(std::exception_ptr error)
    {
        running = false;
        if (!active)
            return;
        if (onError)
            onError(error);
        else
            AppLogger::logDebug(QStringLiteral("[Database] watched query failed: ") + errorText(error));
        next();
    }
    void next()
    {
        if (again && active) {
            again = false;
            rerun();
        }
    }
};

} // namespace DatabaseDetail

template <typename T>
Subscription Database::watch(QStringList tables, std::function<T(SqliteConnection &)> query,
                             std::function<void(const T &)> onData, std::function<void(std::exception_ptr)> onError)
{
    auto state = std::make_shared<DatabaseDetail::WatchState<T>>();
    state->tables = QSet<QString>(tables.cbegin(), tables.cend());
    state->database = this;
    state->query = std::move(query);
    state->onData = std::move(onData);
    state->onError = std::move(onError);
    m_watchers.append(state);
    state->rerun();
    return Subscription(state);
}
