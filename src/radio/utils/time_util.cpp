/*
 * Turns timestamps and durations into English text, with the current time taken from Clock. The
 * age texts clamp future times to zero and then choose a unit by size. The date texts share
 * pattern(), which joins an optional date part to a 12- or 24-hour time, and the overloads without
 * a clock flag ask uses24HourClock(). Units differ between methods: getTimeAgoShort() and
 * formatUptimeSeconds() take seconds, the other texts are built from Unix milliseconds.
 */
#include "radio/utils/time_util.h"

#include "radio/utils/clock.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace {

// Dates are written in the application's own locale whatever the desktop's language.
const QLocale &appLocale()
{
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

QString rounded(double value, const char *unit)
{
    return QString::number(qint64(std::round(value))) + QLatin1Char(' ') + QLatin1String(unit);
}

// The tests run from short to long, so each relies on the earlier ones having failed. 5400 s is 90
// minutes, just past "about an hour", and 1.5 hours rounds to "2 hours"; the single-unit phrases
// thus keep "1 minutes" or "1 hours" from appearing.
QString relativePhrase(double s)
{
    const double m = s / 60;
    const double h = m / 60;
    const double d = h / 24;
    if (s < 45)
        return rounded(s, "seconds");
    if (s < 90)
        return QStringLiteral("a minute");
    if (m < 45)
        return rounded(m, "minutes");
    if (m < 90)
        return QStringLiteral("about an hour");
    if (h < 24)
        return rounded(h, "hours");
    if (h < 48)
        return QStringLiteral("a day");
    if (d < 30)
        return rounded(d, "days");
    if (d < 60)
        return QStringLiteral("about a month");
    if (d < 365)
        return rounded(d / 30, "months");
    if (d / 365 < 2)
        return QStringLiteral("about a year");
    return rounded(d / 365, "years");
}

// C++ division cuts toward zero, so -1 / 60 is 0; this gives -1, and floorMod(-1, 60) is then 59
// instead of -1.
qint64 floorDiv(qint64 a, qint64 b)
{
    const qint64 q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

qint64 floorMod(qint64 a, qint64 b) { return a - floorDiv(a, b) * b; }

// Qt writes an upper-case AM/PM for "AP"; a lone "a" would give "am".
QString pattern(const char *date, bool use24HourClock)
{
    const QLatin1String time = use24HourClock ? QLatin1String("H:mm") : QLatin1String("h:mmAP");
    // An empty date part leaves the time alone, with no space in front.
    return date[0] ? QLatin1String(date) + QLatin1Char(' ') + time : QString(time);
}

} // namespace

qint64 TimeUtil::getCurrentTimestampMilliseconds() { return Clock::nowMs(); }

qint64 TimeUtil::getCurrentTimestampSeconds() { return getCurrentTimestampMilliseconds() / 1000; }

QString TimeUtil::getTimeAgo(qint64 unixMs)
{
    // A sender whose clock runs ahead must not read "-5 seconds ago".
    const qint64 elapsedMs = std::max<qint64>(0, getCurrentTimestampMilliseconds() - unixMs);
    return relativePhrase(double(elapsedMs) / 1000) + QLatin1String(" ago");
}

QString TimeUtil::getTimeAgoFromDateTime(const QDateTime &dateTime) { return getTimeAgo(dateTime.toMSecsSinceEpoch()); }

std::optional<QString> TimeUtil::getTimeAgoShort(qint64 unixSeconds)
{
    if (unixSeconds == 0)
        return std::nullopt;
    // Clock skew: without the clamp a time 5 s ahead would wrap round to "23h".
    const qint64 s = std::max<qint64>(0, getCurrentTimestampSeconds() - unixSeconds);
    // Shows the largest unit that is not zero, cut down and not rounded: 90000 s is a day and an
    // hour and reads "1d".
    if (const qint64 days = s / 86400; days > 0)
        return QString::number(days) + QLatin1Char('d');
    if (const qint64 hours = (s % 86400) / 3600; hours > 0)
        return QString::number(hours) + QLatin1Char('h');
    const qint64 minutes = (s % 3600) / 60;
    if (minutes < 1)
        return QStringLiteral("now");
    return QString::number(minutes) + QLatin1Char('m');
}

QString TimeUtil::formatTimestamp(qint64 unixMs) { return formatTimestamp(unixMs, uses24HourClock()); }

QString TimeUtil::formatTimestamp(qint64 unixMs, bool use24HourClock)
{
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(unixMs);
    const QDateTime now = Clock::nowLocal();
    // Calendar days are compared, not spans of 24 hours: at 00:05 a message from 23:50 already
    // shows its date. The year appears only when it is not the current one.
    const char *date = at.date() == now.date() ? "" : isSameYear(at, now) ? "dd/MMM" : "dd/MMM/yy";
    return appLocale().toString(at, pattern(date, use24HourClock));
}

QString TimeUtil::formatTimestampToDateTimeString(qint64 unixMs)
{
    return formatTimestampToDateTimeString(unixMs, uses24HourClock());
}

QString TimeUtil::formatTimestampToDateTimeString(qint64 unixMs, bool use24HourClock)
{
    return appLocale().toString(QDateTime::fromMSecsSinceEpoch(unixMs), pattern("dd/MMMM/yyyy", use24HourClock));
}

QString TimeUtil::formatUptimeSeconds(qint64 seconds)
{
    // Each unit is what the larger ones leave over: 90061 s gives "1 day 1h 1m 1s". With floor
    // division a negative input lowers only the day count, so -1 gives "-1 days 23h 59m 59s".
    const qint64 days = floorDiv(seconds, 86400);
    const qint64 hours = floorMod(seconds, 86400) / 3600;
    const qint64 minutes = floorMod(seconds, 3600) / 60;
    const qint64 secs = floorMod(seconds, 60);
    return QStringLiteral("%1 %2 %3h %4m %5s")
        .arg(days)
        .arg(days == 1 ? QStringLiteral("day") : QStringLiteral("days"))
        .arg(hours)
        .arg(minutes)
        .arg(secs);
}

bool TimeUtil::isSameYear(const QDateTime &a, const QDateTime &b) { return a.date().year() == b.date().year(); }

bool TimeUtil::uses24HourClock()
{
    // Quoted literals such as 'h' in "HH 'h' mm" are not pattern letters.
    QString format = QLocale::system().timeFormat(QLocale::ShortFormat);
    format.remove(QRegularExpression(QStringLiteral("'[^']*'")));
    // With the literals gone, an "a" in either case can only belong to the AM/PM marker.
    return !format.contains(QLatin1Char('a'), Qt::CaseInsensitive);
}
