/*
 * Formats message details and dates, and compares local calendar days to place the date dividers.
 */
#include "message_bubble.h"

#include "radio/utils/time_util.h"

#include <QDateTime>
#include <QLocale>
#include <QStringList>

namespace MessageBubble {

namespace {
// The day is cut in the device's time zone: 23:59 and 00:01 are two minutes apart yet fall on
// different days.
QDate localDay(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms).date(); }
} // namespace

QString detailText(qint64 sentMs, qint64 receivedMs, std::optional<double> snr, std::optional<qint64> pathLen)
{
    QStringList lines{QStringLiteral("Sent: ") + TimeUtil::formatTimestamp(sentMs),
                      QStringLiteral("Received: ") + TimeUtil::formatTimestamp(receivedMs)};
    // Tests presence, not value, so an SNR of 0 still gets its line, as does a hop count of 0.
    if (snr)
        lines << QStringLiteral("SNR: ") + QString::number(*snr) + QStringLiteral(" dB");
    if (pathLen)
        lines << QStringLiteral("Hops: ") + QString::number(*pathLen);
    return lines.join(QLatin1Char('\n'));
}

QString dividerDate(qint64 localMs)
{
    return QLocale(QLocale::English).toString(localDay(localMs), QStringLiteral("dd MMMM yyyy"));
}

bool needsDateDivider(qint64 localMs, std::optional<qint64> olderNeighbourLocalMs)
{
    return !olderNeighbourLocalMs || localDay(*olderNeighbourLocalMs) != localDay(localMs);
}

} // namespace MessageBubble
