#pragma once

#include "store/database/sqlite_connection.h"
#include "store/database/table.h"

#include <QHash>

/**
 * A condition: SQL text of our own with "?" placeholders and the values bound to them. Column names
 * are quoted by the helpers; text from outside only ever travels as a bound value.
 */
struct Where {
    QString sql;
    QList<SqlValue> args;

    static Where eq(const QString &column, SqlValue value)
    {
        return {quoteIdentifier(column) + QStringLiteral(" = ?"), {std::move(value)}};
    }
    static Where isNull(const QString &column) { return {quoteIdentifier(column) + QStringLiteral(" IS NULL"), {}}; }
    /** A condition written by our own code; every outside value goes into args. */
    static Where raw(QString sql, QList<SqlValue> args = {}) { return {std::move(sql), std::move(args)}; }

    Where operator&&(const Where &other) const
    {
        return {QLatin1Char('(') + sql + QStringLiteral(") AND (") + other.sql + QLatin1Char(')'), args + other.args};
    }
    Where operator||(const Where &other) const
    {
        return {QLatin1Char('(') + sql + QStringLiteral(") OR (") + other.sql + QLatin1Char(')'), args + other.args};
    }
};

struct OrderBy {
    QString column = {};
    bool descending = false;
};

struct SelectQuery {
    std::optional<Where> where = {};
    QList<OrderBy> orderBy = {};
    std::optional<qint64> limit = {};
    std::optional<qint64> offset = {};
};

/** The typed statements, run on the worker's connection (directly, or inside a transaction). */
namespace Sql {

namespace detail {

inline QString placeholder(const SqlValue &value, QList<SqlValue> &args)
{
    if (const auto *e = std::get_if<SqlExpression>(&value))
        return e->sql;
    args << value;
    return QStringLiteral("?");
}

inline QString assignments(const ColumnMap &columns, QList<SqlValue> &args)
{
    QStringList parts;
    for (const auto &[name, value] : columns)
        parts << quoteIdentifier(name) + QStringLiteral(" = ") + placeholder(value, args);
    return parts.join(QStringLiteral(", "));
}

inline QString insertSql(const TableDef &def, const ColumnMap &columns, QList<SqlValue> &args)
{
    if (columns.isEmpty())
        return QStringLiteral("INSERT INTO ") + quoteIdentifier(def.name) + QStringLiteral(" DEFAULT VALUES");
    QStringList names, values;
    for (const auto &[name, value] : columns) {
        names << quoteIdentifier(name);
        values << placeholder(value, args);
    }
    return QStringLiteral("INSERT INTO ") + quoteIdentifier(def.name) + QStringLiteral(" (") + names.join(QStringLiteral(", "))
           + QStringLiteral(") VALUES (") + values.join(QStringLiteral(", ")) + QLatin1Char(')');
}

inline void requireColumn(const TableDef &def, const QString &column)
{
    if (!def.column(column))
        throw StoreError(QStringLiteral("%1 has no column %2").arg(def.name, column));
}

} // namespace detail

template <typename Spec>
QList<typename Spec::Row> select(SqliteConnection &c, const Table<Spec> &table, const SelectQuery &q = {})
{
    const TableDef &def = table.definition();
    QList<SqlValue> args;
    QString sql = QStringLiteral("SELECT * FROM ") + quoteIdentifier(def.name);
    if (q.where) {
        sql += QStringLiteral(" WHERE ") + q.where->sql;
        args += q.where->args;
    }
    if (!q.orderBy.isEmpty()) {
        QStringList terms;
        for (const OrderBy &o : q.orderBy) {
            detail::requireColumn(def, o.column);
            terms << quoteIdentifier(o.column) + (o.descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC"));
        }
        sql += QStringLiteral(" ORDER BY ") + terms.join(QStringLiteral(", "));
    }
    if (q.limit || q.offset) {
        sql += QStringLiteral(" LIMIT ?");
        args << SqlValue(q.limit.value_or(-1));
        if (q.offset) {
            sql += QStringLiteral(" OFFSET ?");
            args << SqlValue(*q.offset);
        }
    }
    return table.mapAll(c.query(sql, args));
}

/** The one row that matches, or none; more than one is a failure. */
template <typename Spec>
std::optional<typename Spec::Row> selectSingleOrNull(SqliteConnection &c, const Table<Spec> &table, const SelectQuery &q = {})
{
    const auto rows = select(c, table, q);
    if (rows.size() > 1)
        throw StoreError(QStringLiteral("Expected at most one row of %1, found %2").arg(table.actualTableName()).arg(rows.size()));
    return rows.isEmpty() ? std::nullopt : std::optional(rows.first());
}

/** The number of rows the query's condition matches (its order and limit do not apply). */
template <typename Spec>
int count(SqliteConnection &c, const Table<Spec> &table, const SelectQuery &q = {})
{
    QList<SqlValue> args;
    QString sql = QStringLiteral("SELECT COUNT(*) FROM ") + quoteIdentifier(table.definition().name);
    if (q.where) {
        sql += QStringLiteral(" WHERE ") + q.where->sql;
        args += q.where->args;
    }
    const QList<SqlRow> rows = c.query(sql, args);
    return rows.isEmpty() ? 0 : int(std::get<qint64>(rows.first().at(0)));
}

template <typename Spec>
typename Spec::Row selectSingle(SqliteConnection &c, const Table<Spec> &table, const SelectQuery &q = {})
{
    auto row = selectSingleOrNull(c, table, q);
    if (!row)
        throw StoreError(QStringLiteral("Expected one row of %1, found none").arg(table.actualTableName()));
    return *row;
}

/** Inserts exactly the present members; returns the new row id. */
template <typename Spec>
qint64 insert(SqliteConnection &c, const Table<Spec> &table, const typename Spec::Companion &part)
{
    table.validateIntegrity(part, true);
    QList<SqlValue> args;
    c.execute(detail::insertSql(table.definition(), StoreRows::companionColumns(part), args), args);
    return c.lastInsertRowId();
}

/**
 * Inserts the present members; on a conflict on the target columns writes the present members of
 * onConflict (by default the same partial row) to the existing row instead.
 */
template <typename Spec>
qint64 insertOnConflictUpdate(SqliteConnection &c, const Table<Spec> &table, const typename Spec::Companion &part,
                              const QStringList &target,
                              const std::optional<typename Spec::Companion> &onConflict = std::nullopt)
{
    const TableDef &def = table.definition();
    table.validateIntegrity(part, true);
    const auto &update = onConflict ? *onConflict : part;
    if (onConflict)
        table.validateIntegrity(update, false);
    QStringList quoted;
    for (const QString &column : target) {
        detail::requireColumn(def, column);
        quoted << quoteIdentifier(column);
    }
    QList<SqlValue> args;
    QString sql = detail::insertSql(def, StoreRows::companionColumns(part), args) + QStringLiteral(" ON CONFLICT (")
                  + quoted.join(QStringLiteral(", ")) + QLatin1Char(')');
    const ColumnMap updateColumns = StoreRows::companionColumns(update);
    sql += updateColumns.isEmpty() ? QStringLiteral(" DO NOTHING")
                                   : QStringLiteral(" DO UPDATE SET ") + detail::assignments(updateColumns, args);
    c.execute(sql, args);
    return c.lastInsertRowId();
}

namespace detail {
/** A value as a hash key: its kind and its bytes. */
inline QByteArray keyOf(const SqlValue &value)
{
    if (const auto *n = std::get_if<qint64>(&value))
        return "i" + QByteArray::number(*n);
    if (const auto *d = std::get_if<double>(&value))
        return "d" + QByteArray::number(*d, 'g', 17);
    if (const auto *t = std::get_if<QString>(&value))
        return "t" + t->toUtf8();
    if (const auto *b = std::get_if<QByteArray>(&value))
        return "b" + *b;
    return "n";
}
} // namespace detail

/**
 * Each part as insertOnConflictUpdate on the one `target` column, leaving out every part whose present
 * columns already hold those values in the stored row of the same key: a list written again unchanged
 * (a sync of a radio's contacts) writes nothing, so it waits for no commit to reach the disk and sets
 * off no watch of the table. A part with an SQL expression is always written.
 */
template <typename Spec>
void upsertChanged(SqliteConnection &c, const Table<Spec> &table, const QList<typename Spec::Companion> &parts,
                   const QString &target)
{
    QHash<QByteArray, ColumnMap> stored;
    for (const typename Spec::Row &row : select(c, table)) {
        const ColumnMap columns = StoreRows::rowColumns(row, StoreRows::ForStatement::CheckOnly);
        for (const auto &[name, value] : columns)
            if (name == target)
                stored.insert(detail::keyOf(value), columns);
    }
    const auto keyOfPart = [&](const ColumnMap &part) {
        for (const auto &[name, value] : part)
            if (name == target)
                return detail::keyOf(value);
        return QByteArray();
    };
    const auto unchanged = [&](const ColumnMap &part) {
        const auto it = stored.constFind(keyOfPart(part));
        if (it == stored.constEnd())
            return false;
        const ColumnMap *row = &*it;
        for (const auto &[name, value] : part) {
            // A stored null is left out of the row's columns.
            const SqlValue *held = nullptr;
            for (const auto &[storedName, storedValue] : *row)
                if (storedName == name)
                    held = &storedValue;
            if (std::holds_alternative<SqlExpression>(value) || !(held ? *held == value : isNull(value)))
                return false;
        }
        return true;
    };
    for (const typename Spec::Companion &part : parts) {
        const ColumnMap columns = StoreRows::companionColumns(part, StoreRows::ForStatement::CheckOnly);
        if (unchanged(columns))
            continue;
        insertOnConflictUpdate(c, table, part, {target});
        // A later part of the same key compares with nothing: the last one written wins, as before.
        stored.remove(keyOfPart(columns));
    }
}

/** Writes the present members to every row that matches; returns how many rows changed. */
template <typename Spec>
int update(SqliteConnection &c, const Table<Spec> &table, const typename Spec::Companion &part,
           const std::optional<Where> &where)
{
    table.validateIntegrity(part, false);
    const ColumnMap columns = StoreRows::companionColumns(part);
    if (columns.isEmpty())
        return 0;
    QList<SqlValue> args;
    QString sql = QStringLiteral("UPDATE ") + quoteIdentifier(table.actualTableName()) + QStringLiteral(" SET ")
                  + detail::assignments(columns, args);
    if (where) {
        sql += QStringLiteral(" WHERE ") + where->sql;
        args += where->args;
    }
    c.execute(sql, args);
    return c.changes();
}

/** Deletes every row that matches (all rows without a condition); returns how many. */
template <typename Spec>
int remove(SqliteConnection &c, const Table<Spec> &table, const std::optional<Where> &where)
{
    // "WHERE 1" keeps SQLite from truncating the table without telling the update hook.
    QList<SqlValue> args;
    QString sql = QStringLiteral("DELETE FROM ") + quoteIdentifier(table.actualTableName()) + QStringLiteral(" WHERE ");
    if (where) {
        sql += where->sql;
        args = where->args;
    } else {
        sql += QStringLiteral("1");
    }
    c.execute(sql, args);
    return c.changes();
}

} // namespace Sql
