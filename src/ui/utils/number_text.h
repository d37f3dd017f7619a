#pragma once

#include <QString>

#include <optional>

/** Numbers typed or read as text: blanks around them are ignored, anything else fails to parse. */
namespace NumberText {
inline std::optional<double> parseDecimal(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

/** A single decimal value as typed: a "," is its decimal mark, in every locale, and becomes ".". */
inline QString withDecimalPoint(QString text) { return text.replace(QLatin1Char(','), QLatin1Char('.')); }

inline std::optional<qint64> parseInteger(const QString &text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}
} // namespace NumberText
