#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

/** The current Unix time, and the age, date and uptime texts shown across the screens. */
class TimeUtil
{
public:
    static qint64 getCurrentTimestampMilliseconds();
    static qint64 getCurrentTimestampSeconds();

    /** "45 seconds ago", "a minute ago", ... "2 years ago"; a time in the future reads as now. */
    static QString getTimeAgo(qint64 unixMs);
    static QString getTimeAgoFromDateTime(const QDateTime &dateTime);
    /** "1d", "1h", "1m" or "now"; nothing for 0, an unset time. */
    static std::optional<QString> getTimeAgoShort(qint64 unixSeconds);

    /** A message time in local time, shorter the closer it is to today. */
    static QString formatTimestamp(qint64 unixMs);
    static QString formatTimestamp(qint64 unixMs, bool use24HourClock);
    static QString formatTimestampToDateTimeString(qint64 unixMs);
    static QString formatTimestampToDateTimeString(qint64 unixMs, bool use24HourClock);

    /** "1 day 1h 1m 1s". */
    static QString formatUptimeSeconds(qint64 seconds);

    static bool isSameYear(const QDateTime &a, const QDateTime &b);

    /** Whether the desktop's locale writes times without AM/PM. */
    static bool uses24HourClock();
};
