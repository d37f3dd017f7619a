/*
 * Runs SQL text through one SQLite handle and turns failing result codes into exceptions. Text is
 * compiled, its values are bound, and the rows are stepped either into a callback or into copied
 * SqlRow lists. While a write steps, SQLite calls back into the hooks, which gather row ids and
 * clock values as pending; the commit hook moves them to the committed side and the rollback hook
 * drops them. Once fail has met a damaged or read-only file, compile refuses statements that would
 * write.
 */
#include "store/database/sqlite_connection.h"

#include "store/database/store_errors.h"

#include <sqlite3.h>

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

void SqliteConnection::Finalizer::operator()(sqlite3_stmt *statement) const { sqlite3_finalize(statement); }

SqliteConnection::SqliteConnection(const QString &path, std::chrono::milliseconds busyTimeout, Access access)
    : m_busyTimeout(busyTimeout)
{
    const QByteArray file = path.toUtf8();
    const bool readWrite = access == Access::ReadWrite;
    // SQLite would make a new file readable by everyone; made here first, it is the owner's alone.
    if (readWrite) {
        // O_EXCL makes this fail when the file exists, so an existing database keeps its mode and
        // content. A failure is not reported here: sqlite3_open_v2 then tries the same path and
        // gives the error.
        const int made = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (made >= 0)
            ::close(made);
    }
    // NOMUTEX turns off SQLite's own locking of the handle, so two threads must never use this
    // connection at the same time.
    const int flags = (readWrite ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(file.constData(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still leaves a handle that holds the message, so it is read before
        // the close. The close has to happen here, because the destructor does not run when a
        // constructor throws.
        const QString message = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        throw SqliteError(rc, message);
    }
    // Codes now carry detail above the low byte: SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xff gives
    // 5, SQLITE_BUSY. Code that asks for the kind of an error must mask first.
    sqlite3_extended_result_codes(m_db, 1);
    // SQLite keeps `this` as the context of each callback, so the object has to stay at one
    // address while the handle is open.
    sqlite3_busy_handler(m_db, &SqliteConnection::onBusy, this);
    sqlite3_update_hook(m_db, &SqliteConnection::onUpdate, this);
    sqlite3_commit_hook(m_db, &SqliteConnection::onCommit, this);
    sqlite3_rollback_hook(m_db, &SqliteConnection::onRollback, this);
}

SqliteConnection::~SqliteConnection()
{
    // With statements still unfinalized, close_v2 puts off the real close until they are gone. A
    // Prepared destroyed later can thus still finalize its statement, but it must not be run any
    // more.
    sqlite3_close_v2(m_db);
}

void SqliteConnection::fail(int code)
{
    // Read first, since the next call on the handle may replace the message.
    const QString message = QString::fromUtf8(sqlite3_errmsg(m_db));
    switch (code & 0xff) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        // Remembered before the throw, so that compile refuses later writes even when the caller
        // swallows this exception.
        markUnwritable(DatabaseUnwritableError(DatabaseUnwritableError::Reason::Damaged, message));
        throw DatabaseUnwritableError(DatabaseUnwritableError::Reason::Damaged, message);
    case SQLITE_READONLY:
        markUnwritable(DatabaseUnwritableError(DatabaseUnwritableError::Reason::ReadOnly, message));
        throw DatabaseUnwritableError(DatabaseUnwritableError::Reason::ReadOnly, message);
    default:
        throw SqliteError(code, message);
    }
}

void SqliteConnection::markUnwritable(const DatabaseUnwritableError &error)
{
    // Damage is noted even when another reason came first: after ReadOnly and then Damaged,
    // m_unwritable still says ReadOnly while m_damageFound is true.
    m_damageFound = m_damageFound || error.isDamaged();
    if (!m_unwritable)
        m_unwritable = error;
}

bool SqliteConnection::isReadOnly() const { return sqlite3_db_readonly(m_db, "main") == 1; }

SqliteConnection::Statement SqliteConnection::compile(const QString &sql)
{
    sqlite3_stmt *prepared = nullptr;
    const QByteArray text = sql.toUtf8();
    // Only the first statement of the text is compiled; anything after it is ignored, as no tail
    // pointer is passed.
    if (const int rc = sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &prepared, nullptr); rc != SQLITE_OK)
        fail(rc);
    // Owned before the check below, so a refused statement is finalized when the exception leaves.
    Statement statement(prepared);
    // Nothing more goes into a file found damaged: its bytes stay as they were found.
    if (m_unwritable && statement && !sqlite3_stmt_readonly(statement.get()))
        throw *m_unwritable;
    return statement;
}

void SqliteConnection::bind(sqlite3_stmt *statement, const QList<SqlValue> &args)
{
    // SQLite would silently treat an unbound parameter as NULL, so the counts must match exactly.
    if (sqlite3_bind_parameter_count(statement) != args.size())
        throw StoreError(QStringLiteral("Statement takes %1 values, %2 given").arg(sqlite3_bind_parameter_count(statement)).arg(args.size()));
    static const char empty = 0;
    for (int i = 0; i < args.size(); ++i) {
        const SqlValue &v = args[i];
        int rc = SQLITE_OK;
        if (const auto *n = std::get_if<qint64>(&v)) {
            // SQLite numbers parameters from 1, the list from 0.
            rc = sqlite3_bind_int64(statement, i + 1, *n);
        } else if (const auto *d = std::get_if<double>(&v)) {
            rc = sqlite3_bind_double(statement, i + 1, *d);
        } else if (const auto *t = std::get_if<QString>(&v)) {
            // An empty text stays text, never NULL.
            const QByteArray utf8 = t->toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the bytes at once; `utf8` is gone at the end of
            // this branch, before the statement runs.
            rc = sqlite3_bind_text64(statement, i + 1, utf8.isEmpty() ? &empty : utf8.constData(), utf8.size(),
                                     SQLITE_TRANSIENT, SQLITE_UTF8);
        } else if (const auto *b = std::get_if<QByteArray>(&v)) {
            // A null pointer would bind NULL; a valid address with length 0 binds a blob of no
            // bytes.
            rc = sqlite3_bind_blob64(statement, i + 1, b->isEmpty() ? &empty : b->constData(), b->size(), SQLITE_TRANSIENT);
        } else if (std::holds_alternative<SqlExpression>(v)) {
            throw StoreError(QStringLiteral("An SQL expression cannot be bound as a value"));
        } else {
            rc = sqlite3_bind_null(statement, i + 1);
        }
        if (rc != SQLITE_OK)
            fail(rc);
    }
}

SqliteConnection::Statement SqliteConnection::prepare(const QString &sql, const QList<SqlValue> &args)
{
    Statement s = compile(sql);
    if (s)   // else only a comment or white space
        bind(s.get(), args);
    return s;
}

SqliteConnection::Prepared SqliteConnection::prepared(const QString &sql)
{
    Statement s = compile(sql);
    if (!s)
        throw StoreError(QStringLiteral("A prepared statement needs a statement"));
    return Prepared(*this, std::move(s));
}

void SqliteConnection::Prepared::forEachRowWhile(const QList<SqlValue> &args, const std::function<bool(sqlite3_stmt *)> &onRow)
{
    sqlite3_stmt *s = m_statement.get();
    // Resets on every way out, also when onRow stops early or throws. SQLite refuses to bind to a
    // statement that is still under way, so the next run depends on this, and onRow must not run
    // the same Prepared again.
    struct Reset {
        sqlite3_stmt *statement;
        ~Reset() { sqlite3_reset(statement); }
    } reset{s};
    m_connection.bind(s, args);
    while (m_connection.step(s))
        if (!onRow(s))
            return;
}

bool SqliteConnection::step(sqlite3_stmt *statement)
{
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_DONE)
        return false;
    if (rc != SQLITE_ROW)
        fail(rc);
    return true;
}

void SqliteConnection::forEachRow(const QString &sql, const QList<SqlValue> &args,
                                  const std::function<void(sqlite3_stmt *)> &onRow)
{
    const Statement s = prepare(sql, args);
    // The row is valid only until the next step, so onRow must copy what it wants to keep.
    while (s && step(s.get()))
        onRow(s.get());
}

void SqliteConnection::forEachRowWhile(const QString &sql, const QList<SqlValue> &args,
                                       const std::function<bool(sqlite3_stmt *)> &onRow)
{
    const Statement s = prepare(sql, args);
    while (s && step(s.get()))
        if (!onRow(s.get()))
            return;
}

QList<SqlRow> SqliteConnection::query(const QString &sql, const QList<SqlValue> &args)
{
    const Statement s = prepare(sql, args);
    if (!s)
        return {};
    QList<SqlRow> rows;
    std::shared_ptr<const QStringList> names;
    const int columns = sqlite3_column_count(s.get());
    while (step(s.get())) {
        // The names are built once, at the first row, and shared by all rows of the result.
        if (!names) {
            QStringList list;
            for (int c = 0; c < columns; ++c)
                list << QString::fromUtf8(sqlite3_column_name(s.get(), c));
            names = std::make_shared<const QStringList>(std::move(list));
        }
        QList<SqlValue> values;
        values.reserve(columns);
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(s.get(), c)) {
            case SQLITE_INTEGER: values << SqlValue(qint64(sqlite3_column_int64(s.get(), c))); break;
            case SQLITE_FLOAT: values << SqlValue(sqlite3_column_double(s.get(), c)); break;
            case SQLITE_TEXT: {
                // The text is fetched before its length: the fetch may convert the value to UTF-8,
                // and the byte count then refers to that form. Passing the length keeps embedded
                // zero characters.
                const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(s.get(), c));
                values << SqlValue(QString::fromUtf8(p, sqlite3_column_bytes(s.get(), c)));
                break;
            }
            case SQLITE_BLOB: {
                const auto *p = static_cast<const char *>(sqlite3_column_blob(s.get(), c));
                const int size = sqlite3_column_bytes(s.get(), c);
                // SQLite gives a null pointer for a blob of no bytes; this makes an empty array
                // that is not null.
                values << SqlValue(size > 0 ? QByteArray(p, size) : QByteArray(""));
                break;
            }
            default: values << SqlValue(); break;
            }
        }
        rows.append(SqlRow(names, std::move(values)));
    }
    return rows;
}

void SqliteConnection::execute(const QString &sql, const QList<SqlValue> &args)
{
    // Steps the statement to its end; rows it returns are read and dropped.
    query(sql, args);
}

qint64 SqliteConnection::lastInsertRowId() const { return sqlite3_last_insert_rowid(m_db); }
int SqliteConnection::changes() const { return sqlite3_changes(m_db); }
bool SqliteConnection::inTransaction() const { return sqlite3_get_autocommit(m_db) == 0; }

int SqliteConnection::userVersion()
{
    const QList<SqlRow> rows = query(QStringLiteral("PRAGMA user_version"));
    return rows.isEmpty() ? 0 : int(std::get<qint64>(rows.first().at(0)));
}

void SqliteConnection::setUserVersion(int version)
{
    // A pragma takes no bound values; the number is ours.
    execute(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

QStringList SqliteConnection::columnNames(const QString &table)
{
    QStringList names;
    for (const SqlRow &row : query(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table}))
        names << std::get<QString>(row.at(0));
    return names;
}

namespace {
void uniteChanges(TableChanges &into, TableChanges &&from)
{
    // Uniting keeps the id limit: 200 ids joined with 100 different ones pass 256, so the table
    // becomes wholly changed and its ids are dropped.
    for (auto it = from.begin(); it != from.end(); ++it)
        into[it.key()].unite(it.value());
    from.clear();
}
} // namespace

TableChanges SqliteConnection::takeCommittedChanges()
{
    // Inside a transaction the pending changes stay behind, as they may yet be rolled back; only
    // earlier commits are handed out.
    if (!inTransaction()) {
        // Writes outside a transaction that no hook reported commit with the statement.
        uniteChanges(m_committed, std::move(m_pending));
        commitClocks();
    }
    return std::exchange(m_committed, {});
}

void SqliteConnection::onUpdate(void *self, int, const char *, const char *table, long long rowId)
{
    // Runs inside sqlite3_step and must not use the connection. The database name is ignored, so a
    // table of the same name in an attached database is recorded under the same key.
    static_cast<SqliteConnection *>(self)->m_pending[QString::fromUtf8(table)].add(rowId);
}

int SqliteConnection::onCommit(void *self)
{
    auto *c = static_cast<SqliteConnection *>(self);
    uniteChanges(c->m_committed, std::move(c->m_pending));
    c->commitClocks();
    // Zero lets the commit go on; any other value would turn it into a rollback.
    return 0;
}

void SqliteConnection::followClocks(const QString &table, const QString &column)
{
    FollowedClock followed;
    followed.table = table;
    followed.column = column;
    // The pre-update hook addresses columns by position, so the name is resolved once here.
    followed.columnIndex = int(columnNames(table).indexOf(column));
    if (followed.columnIndex < 0)
        throw StoreError(QStringLiteral("No column %1 in %2").arg(column, table));
    if (query(QStringLiteral("SELECT 1 FROM \"%1\" LIMIT 1").arg(table)).isEmpty())
        followed.runs.start();
    m_clocks.insert(table.toUtf8(), std::move(followed));
    // A connection has one pre-update hook, which serves all followed tables and is set with the
    // first of them.
    if (m_clocks.size() == 1)
        sqlite3_preupdate_hook(m_db, &SqliteConnection::onPreUpdate, this);
}

const ClockRuns &SqliteConnection::clockRuns(const QString &table)
{
    const auto it = m_clocks.find(table.toUtf8());
    if (it == m_clocks.end())
        throw StoreError(QStringLiteral("The clocks of %1 are not followed").arg(table));
    FollowedClock &followed = *it;
    QString sql = QStringLiteral("SELECT \"id\", \"%1\" FROM \"%2\"").arg(followed.column, followed.table);
    QList<SqlValue> args;
    ClockRuns runs = followed.runs;
    if (runs.isKnown()) {
        // Known runs need only the newer rows: if they end at id 40 and another program added 41
        // and 42, just those two are read.
        sql += QStringLiteral(" WHERE \"id\" > ?");
        args << runs.lastId();
    } else {
        runs.start();
    }
    sql += QStringLiteral(" ORDER BY \"id\"");
    // Read into a copy: a read that fails half-way leaves the runs as they were.
    forEachRow(sql, args, [&runs](sqlite3_stmt *row) { runs.add(sqlite3_column_int64(row, 0), sqlite3_column_int64(row, 1)); });
    followed.runs = std::move(runs);
    return followed.runs;
}

void SqliteConnection::commitClocks()
{
    for (FollowedClock &followed : m_clocks) {
        // Each exchange empties the pending state as it is taken, so the next transaction starts
        // with none.
        if (std::exchange(followed.pendingForget, false))
            followed.runs.forget();
        for (const auto &[id, timestamp] : std::exchange(followed.pending, {}))
            followed.runs.add(id, timestamp);
    }
}

void SqliteConnection::onPreUpdate(void *self, sqlite3 *db, int op, const char *database, const char *table,
                                   long long oldRowId, long long newRowId)
{
    auto *c = static_cast<SqliteConnection *>(self);
    if (op == SQLITE_DELETE || std::strcmp(database, "main") != 0)
        return;
    // The key borrows SQLite's string without a copy, which is enough for a lookup and spares an
    // allocation per written row.
    const auto it = c->m_clocks.find(QByteArray::fromRawData(table, qsizetype(std::strlen(table))));
    if (it == c->m_clocks.end())
        return;
    FollowedClock &followed = *it;
    sqlite3_value *now = nullptr;
    // When the new value cannot be read the runs can no longer be trusted to match, so the commit
    // makes them unknown.
    if (sqlite3_preupdate_new(db, followed.columnIndex, &now) != SQLITE_OK) {
        followed.pendingForget = true;
        return;
    }
    if (op == SQLITE_INSERT) {
        followed.pending.append({newRowId, sqlite3_value_int64(now)});
        return;
    }
    sqlite3_value *before = nullptr;
    // An update that keeps row id and clock leaves the runs alone; 100 changed to 101 makes them
    // unknown. Types are compared too, because read as integers NULL and 0, or text '5' and 5,
    // look equal.
    if (oldRowId != newRowId || sqlite3_preupdate_old(db, followed.columnIndex, &before) != SQLITE_OK
        || sqlite3_value_type(before) != sqlite3_value_type(now) || sqlite3_value_int64(before) != sqlite3_value_int64(now))
        followed.pendingForget = true;
}

bool SqliteConnection::writeLockFree()
{
    // BEGIN cannot nest, so the probe below would fail inside an open transaction.
    if (inTransaction())
        return true;
    // Makes onBusy give up at once, so a held lock shows as SQLITE_BUSY without the time-out.
    m_noBusyWait = true;
    bool free = true;
    try {
        execute(QStringLiteral("BEGIN IMMEDIATE"));
        execute(QStringLiteral("ROLLBACK"));
    } catch (const SqliteError &e) {
        if (!e.isBusy()) {
            m_noBusyWait = false;
            throw;
        }
        free = false;
    }
    m_noBusyWait = false;
    return free;
}

int SqliteConnection::onBusy(void *self, int attempts)
{
    auto *c = static_cast<SqliteConnection *>(self);
    if (c->m_noBusyWait)
        return 0;
    const auto now = std::chrono::steady_clock::now();
    // SQLite counts attempts from 0 for each wait, so 0 marks its start. The observer runs in the
    // middle of a statement and must not use the connection.
    if (attempts == 0) {
        c->m_busySince = now;
        if (c->m_busyObserver)
            c->m_busyObserver();
    }
    const auto left = c->m_busyTimeout - std::chrono::duration_cast<std::chrono::milliseconds>(now - c->m_busySince);
    if (left.count() <= 0)
        return 0;
    // Sleeps 10 ms at most, and never past the deadline: with a 5000 ms time-out and 4996 ms gone
    // it sleeps 4 ms. At 5000 ms the handler returns 0 and the statement fails as busy.
    sqlite3_sleep(int(std::min<qint64>(left.count(), 10)));
    return 1;
}

void SqliteConnection::onRollback(void *self)
{
    auto *c = static_cast<SqliteConnection *>(self);
    // Only the open transaction's changes go; m_committed keeps those of earlier commits not yet
    // taken.
    c->m_pending.clear();
    for (FollowedClock &followed : c->m_clocks) {
        followed.pending.clear();
        followed.pendingForget = false;
    }
}
