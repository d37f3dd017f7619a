#include "store/database/table.h"

#include "radio/logging/app_logger.h"
#include "store/secrets/password_key_store.h"

#include <QLocale>

namespace {

QString typeName(SqlType type)
{
    switch (type) {
    case SqlType::Integer: return QStringLiteral("INTEGER");
    case SqlType::Text: return QStringLiteral("TEXT");
    case SqlType::Blob: return QStringLiteral("BLOB");
    case SqlType::Real: return QStringLiteral("REAL");
    }
    return {};
}

} // namespace

QString ColumnDef::definitionSql() const
{
    QString sql = quoteIdentifier(name) + QLatin1Char(' ') + typeName(type)
                  + (nullable ? QStringLiteral(" NULL") : QStringLiteral(" NOT NULL"));
    if (!defaultSql.isEmpty())
        sql += QStringLiteral(" DEFAULT ") + defaultSql;
    if (!constraint.isEmpty())
        sql += QLatin1Char(' ') + constraint;
    return sql;
}

const ColumnDef *TableDef::column(const QString &columnName) const
{
    for (const ColumnDef &c : columns) {
        if (c.name == columnName)
            return &c;
    }
    return nullptr;
}

QString TableDef::createSql() const
{
    QStringList parts;
    for (const ColumnDef &c : columns)
        parts << c.definitionSql();
    QString sql = QStringLiteral("CREATE TABLE IF NOT EXISTS ") + quoteIdentifier(name) + QStringLiteral(" (")
                  + parts.join(QStringLiteral(", "));
    for (const QStringList &key : uniqueKeys) {
        QStringList quoted;
        for (const QString &k : key)
            quoted << quoteIdentifier(k);
        sql += QStringLiteral(", UNIQUE (") + quoted.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    return sql + QLatin1Char(')');
}

QString TableDef::addColumnSql(const QString &columnName) const
{
    const ColumnDef *c = column(columnName);
    Q_ASSERT(c);
    return QStringLiteral("ALTER TABLE ") + quoteIdentifier(name) + QStringLiteral(" ADD COLUMN ") + c->definitionSql();
}

QString TableDef::dropSql() const
{
    return QStringLiteral("DROP TABLE IF EXISTS ") + quoteIdentifier(name);
}

void TableDef::validateIntegrity(const ColumnMap &map, bool isInserting) const
{
    QStringList failures;
    for (const ColumnDef &c : columns) {
        const auto it = std::find_if(map.cbegin(), map.cend(), [&](const auto &entry) { return entry.first == c.name; });
        if (it == map.cend()) {
            if (isInserting && c.requiredOnInsert())
                failures << c.field + QStringLiteral(": is required but absent");
        } else if (isNull(it->second) && !c.nullable) {
            failures << c.field + QStringLiteral(": must not be null");
        }
    }
    for (const auto &entry : map) {
        if (!column(entry.first))
            failures << entry.first + QStringLiteral(": is not a column of ") + name;
    }
    if (!failures.isEmpty())
        throw InvalidDataError(failures);
}

namespace StoreRows {

SqlValue sealed(const SqlValue &plain)
{
    if (const auto *text = std::get_if<QString>(&plain))
        return PasswordKeyStore::forCurrentUser().seal(*text);
    return plain;
}

std::optional<QString> unsealed(const QString &stored, const char *table, const char *column, qint64 rowId)
{
    std::optional<QString> plain = PasswordKeyStore::forCurrentUser().open(stored);
    if (!plain) {
        const QString line = QStringLiteral("[Database] %1.%2 of row %3 cannot be decrypted (its key is gone); it reads as null")
                                 .arg(QString::fromLatin1(table), QString::fromLatin1(column))
                                 .arg(rowId);
        AppLogger::logDebug(line);
    }
    return plain;
}

QString fieldText(double v)
{
    QString text = QString::number(v, 'g', QLocale::FloatingPointShortest);
    // Whole numbers keep one digit after the point, as 7.0 rather than 7.
    const bool plain = !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e'))
                       && !text.contains(QLatin1String("inf")) && !text.contains(QLatin1String("nan"));
    return plain ? text + QStringLiteral(".0") : text;
}

QString fieldText(const QByteArray &v)
{
    QStringList bytes;
    bytes.reserve(v.size());
    for (char b : v)
        bytes << QString::number(quint8(b));
    return QLatin1Char('[') + bytes.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QJsonValue fieldJson(const QByteArray &v)
{
    QJsonArray array;
    for (char b : v)
        array.append(int(quint8(b)));
    return array;
}

template <>
std::optional<qint64> fromSql<qint64>(const SqlValue &v)
{
    if (const auto *i = std::get_if<qint64>(&v))
        return *i;
    if (const auto *d = std::get_if<double>(&v))
        return qint64(*d);
    return std::nullopt;
}

template <>
std::optional<bool> fromSql<bool>(const SqlValue &v)
{
    const auto i = fromSql<qint64>(v);
    return i ? std::optional<bool>(*i != 0) : std::nullopt;
}

template <>
std::optional<double> fromSql<double>(const SqlValue &v)
{
    if (const auto *d = std::get_if<double>(&v))
        return *d;
    if (const auto *i = std::get_if<qint64>(&v))
        return double(*i);
    return std::nullopt;
}

template <>
std::optional<QString> fromSql<QString>(const SqlValue &v)
{
    if (const auto *s = std::get_if<QString>(&v))
        return *s;
    if (const auto *b = std::get_if<QByteArray>(&v))
        return QString::fromUtf8(*b);
    return std::nullopt;
}

template <>
std::optional<QByteArray> fromSql<QByteArray>(const SqlValue &v)
{
    if (const auto *b = std::get_if<QByteArray>(&v))
        return *b;
    if (const auto *s = std::get_if<QString>(&v))
        return s->toUtf8();
    return std::nullopt;
}

} // namespace StoreRows
