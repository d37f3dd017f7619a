#pragma once

#include "radio/logging/app_logger.h"
#include "radio/utils/completer.h"
#include "store/database/database_worker.h"
#include "store/database/sql_statements.h"
#include "store/database/tables.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <memory>
#include <type_traits>

class Database;

/** A watched query's registration; the database only keeps a weak reference to it. */
class WatchEntry : public std::enable_shared_from_this<WatchEntry>
{
public:
    virtual ~WatchEntry() = default;
    virtual void rerun() = 0;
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

    /** The database named by the identity's public key in hex, in the documents directory. */
    explicit Database(QString name, QObject *parent = nullptr);
    ~Database() override;

    const QString &name() const { return m_name; }
    /** A name is an identity's public key as 64 lower-case hex digits, nothing else. */
    static bool isValidName(const QString &name);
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

    /** Runs work(SqliteConnection &) on the worker and gives its result. */
    template <typename F>
    auto run(F work) -> QCoro::Task<std::invoke_result_t<F &, SqliteConnection &>>;

    /** Runs work on the worker inside BEGIN and COMMIT; a failure rolls everything back. */
    template <typename F>
    auto transaction(F work) -> QCoro::Task<std::invoke_result_t<F &, SqliteConnection &>>
    {
        return run([work = std::move(work)](SqliteConnection &c) mutable {
            c.execute(QStringLiteral("BEGIN"));
            try {
                if constexpr (std::is_void_v<std::invoke_result_t<F &, SqliteConnection &>>) {
                    work(c);
                    c.execute(QStringLiteral("COMMIT"));
                } else {
                    auto result = work(c);
                    c.execute(QStringLiteral("COMMIT"));
                    return result;
                }
            } catch (...) {
                if (c.inTransaction())
                    c.execute(QStringLiteral("ROLLBACK"));
                throw;
            }
        });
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

    void post(DatabaseWorker::Job job) { m_worker->post(std::move(job)); }

    /** Calls f on the main loop later. */
    template <typename F>
    static void toMainLoop(F f)
    {
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(f), Qt::QueuedConnection);
    }

private:
    std::unique_ptr<SqliteConnection> openFile();
    void onTablesCommitted(const QSet<QString> &tables);

    QString m_name;
    QString m_path;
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
    bool m_closed = false;
    QList<Completer<bool>> m_closeWaiters;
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
