/*
 * Turns typed text into finite numbers, whole numbers and positions, and positions back into text.
 * Failure is reported as an empty optional, and number parsing and formatting do not depend on the
 * user's locale.
 */
#include "ui/screens/tools/map_tool_input.h"

#include <QLocale>
#include <QStringList>

#include <cmath>
#include <limits>

namespace MapToolInput {

std::optional<double> finiteNumber(const QString &text)
{
    QLocale locale = QLocale::c();
    // "1,000" is no number here: a comma never groups digits in these fields.
    locale.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = locale.toDouble(text.trimmed(), &ok);
    // The locale also reads words such as "inf" and "nan" as numbers, so success alone is not
    // enough.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<GeoPosition> parseLatLon(const QString &text)
{
    QString compact;
    for (const QChar c : text)
        if (!c.isSpace())
            compact.append(c);
    const QStringList pieces = compact.split(QLatin1Char(','));
    // split() returns at least one piece even for empty text, so first() and last() are valid.
    // Middle pieces are ignored: "1,5,7" gives latitude 1 and longitude 7.
    const std::optional<double> latitude = finiteNumber(pieces.first());
    const std::optional<double> longitude = finiteNumber(pieces.last());
    if (!latitude || !longitude || *latitude == 0 || *longitude == 0)
        return std::nullopt;
    return GeoPosition::checked(*latitude, *longitude);
}

std::optional<int> wholeNumber(const QString &text)
{
    const QString trimmed = text.trimmed();
    qsizetype start = 0;
    if (trimmed.startsWith(QLatin1Char('+')) || trimmed.startsWith(QLatin1Char('-')))
        start = 1;
    // Catches empty text and a lone sign alike: "+" has size 1 and start 1.
    if (trimmed.size() == start)
        return std::nullopt;
    for (qsizetype i = start; i < trimmed.size(); ++i)
        if (trimmed.at(i) < QLatin1Char('0') || trimmed.at(i) > QLatin1Char('9'))
            return std::nullopt;
    bool ok = false;
    // toInt takes a leading "+" and "-" and fails beyond the int range.
    const int value = trimmed.toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

QString coordinatesText(const GeoPosition &position)
{
    return QString::number(position.latitude, 'f', 6) + QLatin1Char(',') + QString::number(position.longitude, 'f', 6);
}

} // namespace MapToolInput
