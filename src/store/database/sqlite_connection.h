#pragma once

#include "store/database/clock_runs.h"
#include "store/database/sql_value.h"
#include "store/database/store_errors.h"

#include <QHash>
#include <QSet>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

struct sqlite3;
struct sqlite3_stmt;

/** The rows of one table that committed writes touched: their ids, or every row when unknown or too many. */
struct ChangedRows {
    /** Past this many ids a table counts as wholly changed: a bulk write is re-read, not looked up. */
    static constexpr qsizetype maxIds = 256;
    QSet<qint64> ids;
    bool all = false;

    void add(qint64 id)
    {
        if (all)
            return;
        ids.insert(id);
        if (ids.size() > maxIds)
            setAll();
    }
    void setAll()
    {
        all = true;
        ids.clear();
    }
    void unite(const ChangedRows &other)
    {
        if (other.all)
            setAll();
        else
            for (qint64 id : other.ids)
                add(id);
    }
};

/** Each written table's changed rows, by table name. */
using TableChanges = QHash<QString, ChangedRows>;

/**
 * One SQLite connection, used only on its database's worker thread. Statements bind their
 * values; the text of a statement is always our own. The update, commit and rollback hooks collect
 * the tables and row ids that committed writes touched, for the watched queries. Once SQLite finds
 * the file damaged or read-only, every later statement that would write fails before it runs.
 */
class SqliteConnection
{
public:
    enum class Access { ReadWrite, ReadOnly };
    /**
     * Opens the file, creating it owner-only when missing (SQLite gives its journal the file's
     * mode); fails with SqliteError. A statement that finds the file held by another connection
     * retries until the busy time-out has passed.
     */
    explicit SqliteConnection(const QString &path, std::chrono::milliseconds busyTimeout = std::chrono::milliseconds(5000),
                              Access access = Access::ReadWrite);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection &) = delete;
    SqliteConnection &operator=(const SqliteConnection &) = delete;

    void execute(const QString &sql, const QList<SqlValue> &args = {});
    QList<SqlRow> query(const QString &sql, const QList<SqlValue> &args = {});
    /**
     * Runs a query and hands each row to `onRow` while it is the statement's current row, to be read
     * with sqlite3_column_*: a long result is taken in without a copy of every value.
     */
    void forEachRow(const QString &sql, const QList<SqlValue> &args, const std::function<void(sqlite3_stmt *)> &onRow);
    /** As forEachRow, stopping at the first row for which `onRow` gives false: a scan ends once it has its answer. */
    void forEachRowWhile(const QString &sql, const QList<SqlValue> &args, const std::function<bool(sqlite3_stmt *)> &onRow);

    qint64 lastInsertRowId() const;
    /** Rows changed by the latest INSERT, UPDATE or DELETE. */
    int changes() const;
    bool inTransaction() const;

    /**
     * Runs work between BEGIN IMMEDIATE and COMMIT and gives its result; a failure rolls it back.
     * Taking the write lock up front lets the busy time-out apply: a deferred transaction that reads
     * first fails at once when another connection writes.
     */
    template <typename F>
    auto transaction(F &&work) -> std::invoke_result_t<F &, SqliteConnection &>
    {
        execute(QStringLiteral("BEGIN IMMEDIATE"));
        try {
            if constexpr (std::is_void_v<std::invoke_result_t<F &, SqliteConnection &>>) {
                work(*this);
                execute(QStringLiteral("COMMIT"));
            } else {
                auto result = work(*this);
                execute(QStringLiteral("COMMIT"));
                return result;
            }
        } catch (...) {
            if (inTransaction()) {
                try {
                    execute(QStringLiteral("ROLLBACK"));
                } catch (...) {
                    // The work's own failure is the one to report.
                }
            }
            throw;
        }
    }

    int userVersion();
    void setUserVersion(int version);
    QStringList columnNames(const QString &table);

    /**
     * Whether the write lock is free now: takes it and lets go at once, without the busy wait and
     * without touching the file. False while another connection holds it.
     */
    bool writeLockFree();

    /** Whether SQLite opened the file for reading only (a read-only file, or a read-only opening). */
    bool isReadOnly() const;
    /** None while writes may go; else the failure every statement that would write fails with. */
    const std::optional<DatabaseUnwritableError> &unwritable() const { return m_unwritable; }
    /** From now on every statement that would write fails with this (the first reason stays). */
    void markUnwritable(const DatabaseUnwritableError &error);
    /** Whether a statement or a check found the file damaged (also after another reason stopped the writes). */
    bool damageFound() const { return m_damageFound; }

    /** Called on this connection's thread when a statement starts waiting for another connection. */
    void setBusyObserver(std::function<void()> observer) { m_busyObserver = std::move(observer); }

    /** Marks a table as wholly written, for writes the update hook does not see. */
    void markWritten(const QString &table) { m_pending[table].setAll(); }
    /** The tables and rows touched by writes committed since the last call. */
    TableChanges takeCommittedChanges();

    /**
     * Follows the clock that `table`'s rows are stamped with in the integer `column`, for clockRuns:
     * known at once while the table is empty, otherwise read by one scan when first wanted; from then
     * on each committed insert adds its row, and a changed clock makes them unknown again.
     */
    void followClocks(const QString &table, const QString &column);
    /** A followed table's clock runs, up to date: read whole when unknown, rows another program added appended. */
    const ClockRuns &clockRuns(const QString &table);

    sqlite3 *handle() const { return m_db; }

private:
    struct Finalizer {
        void operator()(sqlite3_stmt *statement) const;
    };
    using Statement = std::unique_ptr<sqlite3_stmt, Finalizer>;

public:
    /** A statement compiled once and run again with other values: a lookup repeated in a loop pays its compilation once. */
    class Prepared
    {
    public:
        /** As SqliteConnection::forEachRowWhile; the statement is reset once it ends, so it holds no read lock. */
        void forEachRowWhile(const QList<SqlValue> &args, const std::function<bool(sqlite3_stmt *)> &onRow);

    private:
        friend class SqliteConnection;
        Prepared(SqliteConnection &connection, Statement statement)
            : m_connection(connection), m_statement(std::move(statement))
        {
        }
        SqliteConnection &m_connection;
        Statement m_statement;
    };
    Prepared prepared(const QString &sql);

private:

    [[noreturn]] void fail(int code);
    /** The statement with its values bound; null for a text of only comments or white space. */
    Statement prepare(const QString &sql, const QList<SqlValue> &args);
    Statement compile(const QString &sql);
    void bind(sqlite3_stmt *statement, const QList<SqlValue> &args);
    /** Steps to the next row: false once done. */
    bool step(sqlite3_stmt *statement);
    static void onUpdate(void *self, int op, const char *database, const char *table, long long rowId);
    static int onCommit(void *self);
    static void onRollback(void *self);
    static int onBusy(void *self, int attempts);
    static void onPreUpdate(void *self, sqlite3 *db, int op, const char *database, const char *table, long long oldRowId,
                            long long newRowId);
    /** Hands the followed clocks of the writes being committed to their runs. */
    void commitClocks();

    sqlite3 *m_db = nullptr;
    std::chrono::milliseconds m_busyTimeout;
    std::chrono::steady_clock::time_point m_busySince;
    std::function<void()> m_busyObserver;
    bool m_noBusyWait = false;
    std::optional<DatabaseUnwritableError> m_unwritable;
    bool m_damageFound = false;
    TableChanges m_pending;
    TableChanges m_committed;

    struct FollowedClock {
        QString table;
        QString column;
        int columnIndex = 0;
        ClockRuns runs;
        /** Rows inserted by the open transaction: id and clock. */
        QList<std::pair<qint64, qint64>> pending;
        bool pendingForget = false;
    };
    /** By the table's name as SQLite gives it to the hooks. */
    QHash<QByteArray, FollowedClock> m_clocks;
};
