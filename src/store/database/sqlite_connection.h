#pragma once

#include "store/database/sql_value.h"

#include <QSet>

struct sqlite3;

/**
 * One SQLite connection, used only on its database's worker thread. Statements bind their
 * values; the text of a statement is always our own. The update, commit and rollback hooks collect
 * the tables that committed writes touched, for the watched queries.
 */
class SqliteConnection
{
public:
    /** Opens the file, creating it when missing; fails with SqliteError. */
    explicit SqliteConnection(const QString &path);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection &) = delete;
    SqliteConnection &operator=(const SqliteConnection &) = delete;

    void execute(const QString &sql, const QList<SqlValue> &args = {});
    QList<SqlRow> query(const QString &sql, const QList<SqlValue> &args = {});

    qint64 lastInsertRowId() const;
    /** Rows changed by the latest INSERT, UPDATE or DELETE. */
    int changes() const;
    bool inTransaction() const;

    int userVersion();
    void setUserVersion(int version);
    QStringList columnNames(const QString &table);

    /** Marks a table as written, for writes the update hook does not see. */
    void markWritten(const QString &table) { m_pending.insert(table); }
    /** The tables touched by writes committed since the last call. */
    QSet<QString> takeCommittedTables();

    sqlite3 *handle() const { return m_db; }

private:
    [[noreturn]] void fail(int code) const;
    static void onUpdate(void *self, int op, const char *database, const char *table, long long rowId);
    static int onCommit(void *self);
    static void onRollback(void *self);

    sqlite3 *m_db = nullptr;
    QSet<QString> m_pending;
    QSet<QString> m_committed;
};
