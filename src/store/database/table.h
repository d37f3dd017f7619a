#pragma once

#include "store/database/sql_value.h"
#include "store/database/store_errors.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include <optional>
#include <tuple>
#include <type_traits>
#include <variant>

enum class SqlType { Integer, Text, Blob, Real };

/** Where a column's value may be shown: remembered passwords nowhere, channel secrets not in text. */
enum class Shown { Everywhere, NotInText, Nowhere };

/** One column as the schema declares it. */
struct ColumnDef {
    QString name;
    QString field;
    SqlType type = SqlType::Integer;
    bool nullable = false;
    bool boolean = false;
    QString defaultSql;   // the database default's literal, empty when the column has none
    QString constraint;   // "PRIMARY KEY AUTOINCREMENT", "UNIQUE", a CHECK, or empty
    Shown shown = Shown::Everywhere;
    bool sealed = false;

    bool isPrimaryKey() const { return constraint.startsWith(QLatin1String("PRIMARY KEY")); }
    /** Required in an insert: not null, no database default, not the id the database assigns. */
    bool requiredOnInsert() const { return !nullable && defaultSql.isEmpty() && !isPrimaryKey(); }
    /** The quoted name, type, " NULL" or " NOT NULL", the default and the constraint. */
    QString definitionSql() const;
};

/** A table as the schema declares it, with its statements of creation and change. */
struct TableDef {
    QString name;
    QList<ColumnDef> columns;
    QList<QStringList> uniqueKeys;   // table-level unique keys, each over several columns

    const ColumnDef *column(const QString &columnName) const;
    QString createSql() const;
    QString addColumnSql(const QString &columnName) const;
    QString dropSql() const;
    /**
     * Fails with InvalidDataError listing every failing field: a null in a column that is not
     * nullable, and on insert every required column that is absent.
     */
    void validateIntegrity(const ColumnMap &columns, bool isInserting) const;
};

/** A member of a partial row: absent, or present with a value (or with an expression of our own). */
template <typename T>
class Value
{
public:
    Value() = default;
    template <typename U>
        requires std::is_constructible_v<T, U &&> && (!std::is_same_v<std::remove_cvref_t<U>, Value>)
    Value(U &&value) : m_state(std::in_place_index<1>, std::forward<U>(value)) {}

    static Value absent() { return {}; }
    static Value expression(QString sql)
    {
        Value v;
        v.m_state.template emplace<2>(SqlExpression{std::move(sql)});
        return v;
    }

    bool isPresent() const { return m_state.index() != 0; }
    bool isExpression() const { return m_state.index() == 2; }
    /** The present value; only for a member that holds a value. */
    const T &value() const { return std::get<1>(m_state); }
    const SqlExpression &sqlExpression() const { return std::get<2>(m_state); }

    bool operator==(const Value &) const = default;

private:
    std::variant<std::monostate, T, SqlExpression> m_state;
};

template <typename Row, typename Part, typename T>
struct Column {
    using Type = T;
    const char *name;
    const char *field;
    T Row::*row;
    Value<T> Part::*part;
    const char *defaultSql = nullptr;
    const char *constraint = nullptr;
    Shown shown = Shown::Everywhere;
    bool sealed = false;
};

struct ColumnOptions {
    const char *defaultSql = nullptr;
    const char *constraint = nullptr;
    Shown shown = Shown::Everywhere;
    /** A remembered password: written to the file only in its sealed form. */
    bool sealed = false;
};

template <typename Row, typename Part, typename T>
constexpr Column<Row, Part, T> column(const char *name, const char *field, T Row::*row, Value<T> Part::*part,
                                      ColumnOptions options = {})
{
    return {name, field, row, part, options.defaultSql, options.constraint, options.shown, options.sealed};
}

namespace StoreRows {

template <typename T> struct Traits;
template <> struct Traits<qint64> { static constexpr SqlType type = SqlType::Integer; };
template <> struct Traits<bool> { static constexpr SqlType type = SqlType::Integer; };
template <> struct Traits<double> { static constexpr SqlType type = SqlType::Real; };
template <> struct Traits<QString> { static constexpr SqlType type = SqlType::Text; };
template <> struct Traits<QByteArray> { static constexpr SqlType type = SqlType::Blob; };

template <typename T> struct Nullable { using Inner = T; static constexpr bool value = false; };
template <typename T> struct Nullable<std::optional<T>> { using Inner = T; static constexpr bool value = true; };

// Text forms of field values.
inline QString fieldText(qint64 v) { return QString::number(v); }
inline QString fieldText(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }
QString fieldText(double v);
inline QString fieldText(const QString &v) { return v; }
QString fieldText(const QByteArray &v);
template <typename T>
QString fieldText(const std::optional<T> &v) { return v ? fieldText(*v) : QStringLiteral("null"); }

// JSON forms.
inline QJsonValue fieldJson(qint64 v) { return QJsonValue(v); }
inline QJsonValue fieldJson(bool v) { return QJsonValue(v); }
inline QJsonValue fieldJson(double v) { return QJsonValue(v); }
inline QJsonValue fieldJson(const QString &v) { return QJsonValue(v); }
QJsonValue fieldJson(const QByteArray &v);
template <typename T>
QJsonValue fieldJson(const std::optional<T> &v) { return v ? fieldJson(*v) : QJsonValue(QJsonValue::Null); }

// Bound values.
inline SqlValue toSql(qint64 v) { return v; }
inline SqlValue toSql(bool v) { return qint64(v ? 1 : 0); }
inline SqlValue toSql(double v) { return v; }
inline SqlValue toSql(const QString &v) { return v; }
inline SqlValue toSql(const QByteArray &v) { return v; }
template <typename T>
SqlValue toSql(const std::optional<T> &v) { return v ? toSql(*v) : SqlValue{}; }

/** The stored form of a sealed column's value (NULL stays NULL); throws StoreError without a key. */
SqlValue sealed(const SqlValue &plain);
/**
 * The password of a sealed column's stored value; a plain value from an older file as it is. A
 * value no key opens reads as null and is logged without the value, so one lost key never fails
 * the whole query.
 */
std::optional<QString> unsealed(const QString &stored, const char *table, const char *column, qint64 rowId);

// Read values: empty for NULL or a value that cannot be taken as T.
template <typename T> std::optional<T> fromSql(const SqlValue &v);
template <> std::optional<qint64> fromSql<qint64>(const SqlValue &v);
template <> std::optional<bool> fromSql<bool>(const SqlValue &v);
template <> std::optional<double> fromSql<double>(const SqlValue &v);
template <> std::optional<QString> fromSql<QString>(const SqlValue &v);
template <> std::optional<QByteArray> fromSql<QByteArray>(const SqlValue &v);

inline size_t combine(size_t seed, size_t h) { return seed ^ (h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2)); }
template <typename T>
size_t fieldHash(const T &v) { return qHash(v, 0); }
template <typename T>
size_t fieldHash(const std::optional<T> &v) { return v ? combine(1, fieldHash(*v)) : 0; }

template <typename Spec, typename F>
void forEachColumn(F &&f)
{
    std::apply([&](const auto &...columns) { (f(columns), ...); }, Spec::columns());
}

template <typename Spec>
const TableDef &tableDef()
{
    static const TableDef def = [] {
        TableDef d;
        d.name = QString::fromLatin1(Spec::tableName);
        forEachColumn<Spec>([&](const auto &c) {
            using T = typename std::decay_t<decltype(c)>::Type;
            using Inner = typename Nullable<T>::Inner;
            ColumnDef col;
            col.name = QString::fromLatin1(c.name);
            col.field = QString::fromLatin1(c.field);
            col.type = Traits<Inner>::type;
            col.nullable = Nullable<T>::value;
            col.boolean = std::is_same_v<Inner, bool>;
            col.defaultSql = QString::fromLatin1(c.defaultSql ? c.defaultSql : "");
            col.constraint = QString::fromLatin1(c.constraint ? c.constraint : "");
            if (col.boolean)
                col.constraint = QStringLiteral("CHECK (%1 IN (0, 1))").arg(quoteIdentifier(col.name));
            col.shown = c.shown;
            col.sealed = c.sealed;
            d.columns << col;
        });
        d.uniqueKeys = Spec::uniqueKeys();
        return d;
    }();
    return def;
}

/** "Class(field: value, ...)" over the fields that text forms show. */
template <typename Row>
QString rowText(const Row &row)
{
    using Spec = typename Row::Spec;
    QStringList parts;
    forEachColumn<Spec>([&](const auto &c) {
        if (c.shown == Shown::Everywhere)
            parts << QString::fromLatin1(c.field) + QStringLiteral(": ") + fieldText(row.*c.row);
    });
    return QString::fromLatin1(Spec::rowName) + QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

template <typename Row>
QJsonObject rowJson(const Row &row)
{
    QJsonObject json;
    forEachColumn<typename Row::Spec>([&](const auto &c) {
        if (c.shown != Shown::Nowhere)
            json.insert(QString::fromLatin1(c.field), fieldJson(row.*c.row));
    });
    return json;
}

/** Whether a column map goes into a statement (sealed columns sealed) or is only checked. */
enum class ForStatement { Yes, CheckOnly };

/** Every field under its column name; a nullable field that holds null is left out. */
template <typename Row>
ColumnMap rowColumns(const Row &row, ForStatement use = ForStatement::Yes)
{
    ColumnMap map;
    forEachColumn<typename Row::Spec>([&](const auto &c) {
        SqlValue value = toSql(row.*c.row);
        if (c.sealed && use == ForStatement::Yes)
            value = sealed(value);
        if (!isNull(value))
            map.append({QString::fromLatin1(c.name), std::move(value)});
    });
    return map;
}

template <typename Row>
size_t rowHash(const Row &row, size_t seed)
{
    forEachColumn<typename Row::Spec>([&](const auto &c) { seed = combine(seed, fieldHash(row.*c.row)); });
    return seed;
}

template <typename T>
QString memberText(const Value<T> &v)
{
    if (!v.isPresent())
        return QStringLiteral("Value.absent()");
    if (v.isExpression())
        return QStringLiteral("Value(") + v.sqlExpression().sql + QLatin1Char(')');
    return QStringLiteral("Value(") + fieldText(v.value()) + QLatin1Char(')');
}

template <typename Part>
QString companionText(const Part &part)
{
    using Spec = typename Part::Spec;
    QStringList parts;
    forEachColumn<Spec>([&](const auto &c) {
        if (c.shown == Shown::Everywhere)
            parts << QString::fromLatin1(c.field) + QStringLiteral(": ") + memberText(part.*c.part);
    });
    return QString::fromLatin1(Spec::companionName) + QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

/** Each present member under its column name, in column order; a present null writes NULL. */
template <typename Part>
ColumnMap companionColumns(const Part &part, ForStatement use = ForStatement::Yes)
{
    ColumnMap map;
    forEachColumn<typename Part::Spec>([&](const auto &c) {
        const auto &member = part.*c.part;
        if (!member.isPresent())
            return;
        if (member.isExpression())
            map.append({QString::fromLatin1(c.name), member.sqlExpression()});
        else if (c.sealed && use == ForStatement::Yes)
            map.append({QString::fromLatin1(c.name), sealed(toSql(member.value()))});
        else
            map.append({QString::fromLatin1(c.name), toSql(member.value())});
    });
    return map;
}

/** Where each of the table's columns stands in a result with these column names (-1: absent). */
template <typename Spec>
QList<qsizetype> columnPositions(const QStringList &names, const QString &prefix)
{
    QList<qsizetype> positions;
    forEachColumn<Spec>([&](const auto &c) {
        const QString name = QString::fromLatin1(c.name);
        positions << names.indexOf(prefix.isEmpty() ? name : prefix + QLatin1Char('.') + name);
    });
    return positions;
}

/** A row from a result whose column positions were resolved once for its statement. */
template <typename Spec>
typename Spec::Row readRow(const SqlRow &sqlRow, const QList<qsizetype> &positions)
{
    typename Spec::Row row{};
    qsizetype column = 0;
    forEachColumn<Spec>([&](const auto &c) {
        using T = typename std::decay_t<decltype(c)>::Type;
        using Inner = typename Nullable<T>::Inner;
        const qsizetype at = positions.at(column++);
        std::optional<Inner> read = at >= 0 ? fromSql<Inner>(sqlRow.at(at)) : std::nullopt;
        if constexpr (std::is_same_v<T, std::optional<QString>>) {
            row.*c.row = c.sealed && read ? unsealed(*read, Spec::tableName, c.name, row.id) : read;
        } else if constexpr (Nullable<T>::value) {
            row.*c.row = read;
        } else {
            if (!read)
                throw StoreError(QStringLiteral("Row of %1 has no value in column %2")
                                     .arg(QString::fromLatin1(Spec::tableName), QString::fromLatin1(c.name)));
            row.*c.row = std::move(*read);
        }
    });
    return row;
}

template <typename Spec>
typename Spec::Row readRow(const SqlRow &sqlRow, const QString &prefix)
{
    return readRow<Spec>(sqlRow, columnPositions<Spec>(sqlRow.names(), prefix));
}

} // namespace StoreRows

/**
 * The description of one table in one database, optionally under an alias ("excluded" names the
 * proposed row in a conflict update).
 */
template <typename TableSpec>
class Table
{
public:
    using Spec = TableSpec;
    using Row = typename Spec::Row;
    using Companion = typename Spec::Companion;

    Table() = default;
    explicit Table(QString alias) : m_alias(std::move(alias)) {}

    static const TableDef &definition() { return StoreRows::tableDef<Spec>(); }
    QString actualTableName() const { return definition().name; }
    QString aliasedName() const { return m_alias.isEmpty() ? actualTableName() : m_alias; }
    Table createAlias(const QString &alias) const { return Table(alias); }

    Row map(const SqlRow &row, const QString &tablePrefix = {}) const { return StoreRows::readRow<Spec>(row, tablePrefix); }
    /** Every row of one statement's result; the columns are looked up once, by the first row's names. */
    QList<Row> mapAll(const QList<SqlRow> &rows, const QString &tablePrefix = {}) const
    {
        QList<Row> mapped;
        mapped.reserve(rows.size());
        if (rows.isEmpty())
            return mapped;
        const QList<qsizetype> positions = StoreRows::columnPositions<Spec>(rows.first().names(), tablePrefix);
        for (const SqlRow &row : rows)
            mapped.append(StoreRows::readRow<Spec>(row, positions));
        return mapped;
    }
    void validateIntegrity(const Companion &part, bool isInserting) const
    {
        definition().validateIntegrity(StoreRows::companionColumns(part, StoreRows::ForStatement::CheckOnly), isInserting);
    }
    void validateIntegrity(const Row &row, bool isInserting) const
    {
        definition().validateIntegrity(StoreRows::rowColumns(row, StoreRows::ForStatement::CheckOnly), isInserting);
    }

private:
    QString m_alias;
};

/** Declares the members every row class has; they are defined with STORE_DEFINE_ROW. */
#define STORE_ROW_MEMBERS(Class)                                                                    \
    bool operator==(const Class &) const = default;                                                 \
    QString toString() const;                                                                       \
    QJsonObject toJson() const;                                                                     \
    ColumnMap toColumns() const;

/** Declares the hash of a row class, after the class. */
// A row holds Qt's implicitly shared values, plain numbers and optionals of them, none pointing into
// itself: lists of rows move them by memory copy (a new message at the top of 2,000 loaded rows
// would otherwise construct all 2,000 anew).
#define STORE_ROW_HASH(Class)                                                                       \
    size_t qHash(const Class &row, size_t seed = 0);                                                \
    Q_DECLARE_TYPEINFO(Class, Q_RELOCATABLE_TYPE);

#define STORE_COMPANION_MEMBERS(Class)                                                              \
    bool operator==(const Class &) const = default;                                                 \
    QString toString() const;                                                                       \
    ColumnMap toColumns() const;

#define STORE_DEFINE_ROW(Class)                                                                     \
    QString Class::toString() const { return StoreRows::rowText(*this); }                           \
    QJsonObject Class::toJson() const { return StoreRows::rowJson(*this); }                         \
    ColumnMap Class::toColumns() const { return StoreRows::rowColumns(*this); }                     \
    size_t qHash(const Class &row, size_t seed) { return StoreRows::rowHash(row, seed); }

#define STORE_DEFINE_COMPANION(Class)                                                               \
    QString Class::toString() const { return StoreRows::companionText(*this); }                     \
    ColumnMap Class::toColumns() const { return StoreRows::companionColumns(*this); }
