#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <variant>

/**
 * An SQL expression written by our own code, placed into a statement as it is (such as
 * "repeats_heard_count + 1"). Never built from outside text: values from outside are always bound.
 */
struct SqlExpression {
    QString sql;
    bool operator==(const SqlExpression &) const = default;
};

/** One value bound to or read from a statement; monostate is NULL. */
using SqlValue = std::variant<std::monostate, qint64, double, QString, QByteArray, SqlExpression>;

inline bool isNull(const SqlValue &value) { return std::holds_alternative<std::monostate>(value); }

/** Column name and value pairs in column order, as a statement writes them. */
using ColumnMap = QList<std::pair<QString, SqlValue>>;

/** One result row; its values are looked up by the names SQLite reports for the result columns. */
class SqlRow
{
public:
    SqlRow(std::shared_ptr<const QStringList> names, QList<SqlValue> values)
        : m_names(std::move(names)), m_values(std::move(values)) {}

    /** The value of a result column, or nullptr when the result has no such column. */
    const SqlValue *value(const QString &name) const
    {
        const qsizetype index = m_names->indexOf(name);
        return index < 0 ? nullptr : &m_values[index];
    }
    const SqlValue &at(qsizetype index) const { return m_values[index]; }
    qsizetype size() const { return m_values.size(); }
    const QStringList &names() const { return *m_names; }

private:
    std::shared_ptr<const QStringList> m_names;
    QList<SqlValue> m_values;
};

/** An identifier in double quotes, inner quotes doubled. */
inline QString quoteIdentifier(const QString &name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}
