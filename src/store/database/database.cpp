/*
 * Opens a database file on a worker thread, keeps track of its condition and tells the main loop
 * about commits, holds by other programs and the end of writing. Jobs and the opening itself run
 * on the worker, while the watches, signals and closing state belong to the main loop, and results
 * cross over through toMainLoop. An opening either yields a connection with its schema ready,
 * yields one for reading only, or throws. A damaged file is copied at most once, and failed
 * writing is reported once. Closing stops the worker first and then wakes everyone who waits for
 * it.
 */
#include "store/database/database.h"

#include "radio/logging/app_logger.h"
#include "store/confirm_prompt.h"
#include "store/database/database_files.h"
#include "store/database/database_schema.h"
#include "radio/utils/clock.h"
#include "radio/utils/task_util.h"
#include "store/secrets/password_key_store.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include <unistd.h>

namespace {

// SQLite's temporary files go where the platform keeps them; set once, before the first connection.
void setTemporaryDirectoryOnce()
{
    // The directory is a global of SQLite that must not change while a connection is in use.
    // Several databases can open on their own workers, so call_once lets one of them set it and
    // makes the others wait.
    static std::once_flag once;
    std::call_once(once, [] {
        // An unset and an empty variable both come back as an empty array and lead to the
        // fallback.
        QByteArray dir = qgetenv("TMPDIR");
        if (dir.isEmpty())
            dir = QByteArrayLiteral("/tmp");
        // SQLite may free this string itself, so it has to come from SQLite's allocator. The "%s"
        // keeps a percent sign in the path from being read as a format.
        sqlite3_temp_directory = sqlite3_mprintf("%s", dir.constData());
    });
}

// Atomic because workers read it while opening, whatever thread sets it. A connection that is
// already open keeps its access.
std::atomic<bool> s_readOnlyOpenings{false};

} // namespace

void Database::setReadOnlyOpenings(bool readOnly) { s_readOnlyOpenings = readOnly; }

// The path is built from m_name, as the parameter has been moved from by then. A bad name does not
// fail here: it gives an empty path, and openFile throws on the worker.
Database::Database(QString name, QObject *parent)
    : QObject(parent), m_name(std::move(name)), m_path(filePath(m_name)), m_busyTimeout(Clock::scaled(busyTimeout))
{
    // A posted call may run after this object is gone. The pointer is therefore tested inside the
    // posted function, on the main loop, and not when the worker posts it.
    QPointer<Database> self(this);
    m_worker = std::make_unique<DatabaseWorker>([this] { return openFile(); },
                                                [self](const TableChanges &changes, quint64 jobNumber) {
                                                    toMainLoop([self, changes, jobNumber] {
                                                        if (self)
                                                            self->onTablesCommitted(changes, jobNumber);
                                                    });
                                                },
                                                [self](bool held) {
                                                    toMainLoop([self, held] {
                                                        if (self)
                                                            self->onHoldChanged(held);
                                                    });
                                                },
                                                [path = m_path] {
                                                    // A connection of its own with no waiting time, so a
                                                    // held lock is reported at once and does not block
                                                    // the probe.
                                                    SqliteConnection probe(path, std::chrono::milliseconds(0));
                                                    return probe.writeLockFree();
                                                },
                                                Clock::scaled(holdProbeInterval),
                                                [this](SqliteConnection &connection) {
                                                    // A read-only file's damage, found by a read, is kept too.
                                                    if (connection.damageFound())
                                                        keepDamagedCopy();
                                                    // Comes after the copy, because the report takes
                                                    // m_copyOnWorker along as it is at this moment.
                                                    reportUnwritable(*connection.unwritable());
                                                });
}

Database::~Database()
{
    // Goes first, as the worker's functions use this object's members. Only then are callers still
    // waiting in close() released, since finishClose can no longer reach them.
    m_worker.reset();
    for (Completer<bool> &waiter : std::exchange(m_closeWaiters, {}))
        waiter.complete(true);
}

bool Database::isValidName(const QString &name)
{
    // Exactly 64 characters from 0-9 and a-f: 63 digits or an upper-case A are refused. As the
    // name becomes part of a file name, this also keeps out separators and dots.
    if (name.size() != 64)
        return false;
    return std::all_of(name.cbegin(), name.cend(), [](QChar ch) {
        return (ch >= QLatin1Char('0') && ch <= QLatin1Char('9')) || (ch >= QLatin1Char('a') && ch <= QLatin1Char('f'));
    });
}

QString Database::fileName(const QString &name)
{
    return QStringLiteral("quorvane_") + name + QStringLiteral(".sqlite");
}

QString Database::directory() { return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation); }

QString Database::filePath(const QString &name)
{
    // An empty path stands for a bad name as well as for a missing documents directory. openFile
    // tests the name first and can so tell the two apart.
    if (!isValidName(name))
        return {};
    const QString documents = directory();
    if (documents.isEmpty())
        return {};
    return QDir(documents).filePath(fileName(name));
}

std::unique_ptr<SqliteConnection> Database::openFile()
{
    // Runs on the worker: everything it needs from the main loop is posted there.
    if (!isValidName(m_name))
        throw StoreError(QStringLiteral("A database name must be 64 lower-case hex digits"));
    if (m_path.isEmpty())
        throw StoreError(QStringLiteral("No documents directory for the database"));
    const QString dir = QFileInfo(m_path).absolutePath();
    if (!QDir().mkpath(dir))
        throw StoreError(QStringLiteral("Cannot create the documents directory ") + dir);
    setTemporaryDirectoryOnce();
    const auto log = [](const QString &line) { AppLogger::logDebug(line); };
    // SQLite would find out only at the first write, which needs a journal beside the file.
    const bool folderReadOnly = ::access(QFile::encodeName(dir).constData(), W_OK) != 0;
    const QString folderCause = QStringLiteral("the folder %1 is read-only").arg(dir);
    if (folderReadOnly && !QFileInfo::exists(m_path)) {
        // Nothing to read, and a new file cannot be made.
        const DatabaseUnwritableError readOnly(DatabaseUnwritableError::Reason::ReadOnly, folderCause);
        // The report reaches the main loop as writesStopped, while the exception ends the opening.
        // Both are needed, as they have different receivers.
        reportUnwritable(readOnly);
        throw readOnly;
    }
    DatabaseFiles::makeOwnerOnly(m_path);
    // Used for the first opening and again after a damaged file has been reset, so both
    // connections get the same timeout and observer.
    const auto connect = [this, log](bool readOnly) {
        const auto access = readOnly ? SqliteConnection::Access::ReadOnly : SqliteConnection::Access::ReadWrite;
        auto made = std::make_unique<SqliteConnection>(m_path, m_busyTimeout, access);
        made->setBusyObserver([log] { log(QStringLiteral("[Database] the file is held by another connection; waiting")); });
        return made;
    };
    // Read once, so a change of the setting during the opening cannot make its steps disagree.
    const bool readOnlyOpening = folderReadOnly || s_readOnlyOpenings;
    auto connection = connect(readOnlyOpening);
    DatabaseWorker *worker = m_worker.get();
    SchemaHooks hooks{
        log,
        [worker] {
            return worker->waitForAnswer([](std::function<void(bool)> answer) {
                // The answer goes in as a parameter, which the coroutine keeps in its own frame. A
                // capture would be lost with the temporary lambda at the first suspension.
                detachTask(
                    [](std::function<void(bool)> reply) -> QCoro::Task<> {
                        bool yes = false;
                        try {
                            const QString question = QStringLiteral("The local database upgrade failed and needs to be reset. "
                                                                    "Unfortunately you will lose all message history.");
                            const QString title = QStringLiteral("Database Error");
                            yes = co_await ConfirmPrompt::ask(question, title);
                        } catch (...) {
                            // A question that could not be asked counts as no, so the history is
                            // not erased without consent. The reply below is still sent, as the
                            // worker is waiting for it.
                            yes = false;
                        }
                        reply(yes);
                    }(std::move(answer)),
                    QStringLiteral("database reset question"));
            });
        },
        [](const QString &password) { return PasswordKeyStore::forCurrentUser().seal(password); },
        [this] { keepDamagedCopy(); },
        [this](int version) { DatabaseFiles::keepVersionCopy(m_path, version); },
    };
    // The connection is asked too, because SQLite falls back to reading when a file cannot be
    // opened for writing, even if its folder is writable.
    if (readOnlyOpening || connection->isReadOnly())
        return openReadOnly(std::move(connection), folderReadOnly ? folderCause : QStringLiteral("the file is read-only"),
                            hooks);
    try {
        try {
            DatabaseSchema::open(*connection, hooks);
        } catch (const DamagedFileReset &) {
            // The reset of a damaged file: its bytes stay in their copy and a new file takes its name.
            connection.reset();
            // The connection was closed just before, so SQLite has no handle on the file while it
            // is moved.
            DatabaseFiles::setDamagedFileAside(m_path);
            // The new file's own damage, if it ever comes, gets a copy of its own.
            m_copyTried = false;
            m_copyOnWorker.clear();
            log(QStringLiteral("[Database] the damaged file is reset as a new file"));
            connection = connect(false);
            // A second DamagedFileReset is not caught by this handler and goes to the outer one,
            // so an opening resets the file at most once.
            DatabaseSchema::open(*connection, hooks);
        }
        failInterruptedSends(*connection);
        followClocks(*connection);
    } catch (...) {
        // The connection is null if setting the file aside or connecting anew failed, hence the
        // first test.
        if (connection && connection->unwritable())
            reportUnwritable(*connection->unwritable());
        throw;
    }
    connection->takeCommittedChanges();   // the schema step's own writes are no change to watch
    return connection;
}

std::unique_ptr<SqliteConnection> Database::openReadOnly(std::unique_ptr<SqliteConnection> connection, const QString &cause,
                                                        const SchemaHooks &hooks)
{
    // Every write fails at once, and stays the read-only file's whatever a read finds later.
    const DatabaseUnwritableError readOnly(DatabaseUnwritableError::Reason::ReadOnly, cause);
    connection->markUnwritable(readOnly);
    // Always throws, so the code after its calls is reached only with a usable file. The copy
    // precedes the report, which carries the copy's place.
    const auto refuse = [&] {
        // No reset question, which could write nothing: the bytes of a damaged file are kept where its folder takes them.
        if (connection->damageFound())
            keepDamagedCopy();
        reportUnwritable(readOnly);
        throw readOnly;
    };
    // Stays false when a journal is waiting, so that case ends in refuse() just like a schema that
    // cannot be read.
    bool usable = false;
    try {
        // Its rollback would write the file: until then it counts as needing a repair.
        if (DatabaseFiles::hasHotJournal(m_path))
            hooks.log(QStringLiteral("[Database] the journal beside the file waits for a writable opening to roll it back"));
        else
            usable = DatabaseSchema::openReadOnly(*connection, hooks);
    } catch (const DatabaseUnwritableError &) {
        // The caller gets the read-only cause in place of the error that was caught. Exceptions of
        // other types pass through unchanged.
        refuse();
    }
    if (!usable)
        refuse();
    // Read as it is: the upgrade, the repair and the interrupted sends' mark wait for a writable opening.
    followClocks(*connection);
    // Sent on success too: reading works, but the main loop has to know that writing does not.
    reportUnwritable(readOnly);
    return connection;
}

void Database::followClocks(SqliteConnection &connection) const
{
    // The conversations' openings find their oldest unread row by these clocks (paged_watch.h).
    connection.followClocks(contactMessages().actualTableName(), QStringLiteral("timestamp"));
    connection.followClocks(channelMessages().actualTableName(), QStringLiteral("timestamp"));
}

void Database::keepDamagedCopy()
{
    if (m_copyTried)
        return;
    // Set before the attempt, so a copy that fails is not tried again at the next sign of damage.
    // The failure is logged and does not replace the error being handled.
    m_copyTried = true;
    try {
        m_copyOnWorker = DatabaseFiles::keepDamagedCopy(m_path);
    } catch (const std::exception &e) {
        AppLogger::logDebug(QStringLiteral("[Database] no copy of the damaged file could be kept: ") + errorText(e));
    }
}

void Database::reportUnwritable(const DatabaseUnwritableError &failure)
{
    // The first cause wins, and later failures on the worker are neither logged nor posted.
    if (m_unwritableReported)
        return;
    m_unwritableReported = true;
    if (failure.isDamaged())
        keepDamagedCopy();
    AppLogger::logDebug(QStringLiteral("[Database] writes of %1 stop: %2").arg(m_path, failure.text()));
    QPointer<Database> self(this);
    // The copy's place travels by value, so the main loop does not read a member that the worker
    // writes.
    toMainLoop([self, failure, copy = m_copyOnWorker] {
        if (!self || self->m_writeFailure)
            return;
        // Both members are set before the signal, so its receivers can already read the cause and
        // the copy.
        self->m_writeFailure = failure;
        self->m_damagedCopy = copy;
        Q_EMIT self->writesStopped();
    });
}

QCoro::Task<> Database::waitUntilReady()
{
    // An empty job is enough: it needs an open connection, so it can finish only after the opening
    // has succeeded.
    const auto nothing = [](SqliteConnection &) {};
    co_await run(nothing);
    AppLogger::logDebug(QStringLiteral("[Database] database is ready"));
}

QCoro::Task<> Database::close()
{
    if (m_closed)
        co_return;
    Completer<bool> closed;
    // Joins the list before the worker is told to stop, so finishClose finds it. Further callers
    // during the closing add their own entry and do not stop the worker again.
    m_closeWaiters << closed;
    if (!m_closing) {
        m_closing = true;
        QPointer<Database> self(this);
        // Posted to the main loop because finishClose joins the worker, which a thread cannot do
        // to itself.
        m_worker->stop([self] {
            toMainLoop([self] {
                if (self)
                    self->finishClose();
            });
        });
    }
    co_await closed.wait();
}

void Database::finishClose()
{
    // The worker has run its last job; joining it does not wait.
    m_worker->join();
    // Set before the waiters resume, so one that calls close() again returns at once. The exchange
    // empties the list first, so resumed code cannot disturb the loop.
    m_closed = true;
    for (Completer<bool> &waiter : std::exchange(m_closeWaiters, {}))
        waiter.complete(true);
}

qsizetype Database::activeWatchCount() const
{
    // Counts without tidying up: ended watches stay in the list until the next commit removes
    // them.
    return std::count_if(m_watchers.cbegin(), m_watchers.cend(), [](const std::weak_ptr<WatchEntry> &weak) {
        const std::shared_ptr<WatchEntry> entry = weak.lock();
        return entry && entry->active;
    });
}

void Database::onHoldChanged(bool held)
{
    // Repeated reports of the same state are dropped. Held, held, free counts as one hold and
    // gives two signals.
    if (held == m_inUse)
        return;
    m_inUse = held;
    if (held) {
        ++m_inUseHolds;
        AppLogger::logDebug(QStringLiteral("[Database] the file is in use by another program"));
    } else {
        AppLogger::logDebug(QStringLiteral("[Database] the file is free again"));
    }
    Q_EMIT inUseChanged(held);
    if (held)
        return;
    // Reads that failed during the hold come back (the next commit drops the watches that ended).
    const QList<std::weak_ptr<WatchEntry>> watchers = m_watchers;
    // Runs over a copy, so a rerun that changes m_watchers does not upset the loop.
    for (const std::weak_ptr<WatchEntry> &weak : watchers)
        if (auto entry = weak.lock(); entry && entry->active)
            entry->rerun();
}

void Database::onTablesCommitted(const TableChanges &changes, quint64 jobNumber)
{
    // Watches are collected first and called after the list has been tidied, so their reactions
    // may change m_watchers. The shared pointers keep the entries alive until then.
    QList<std::shared_ptr<WatchEntry>> due;
    m_watchers.removeIf([&](const std::weak_ptr<WatchEntry> &weak) {
        auto entry = weak.lock();
        if (!entry || !entry->active)
            return true;
        for (const QString &table : entry->tables)
            if (changes.contains(table)) {
                due << entry;
                // One match is enough, so a watch on two changed tables is told once per commit.
                break;
            }
        return false;
    });
    for (const auto &entry : due)
        entry->changed(changes, jobNumber);
}
