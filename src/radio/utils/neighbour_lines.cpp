/*
 * Turns a reply of colon-separated lines into neighbour records. lineOf reads a hex key prefix, a
 * time and a signal value from each line, and parse keeps the accepted ones in reply order. A line
 * that does not fit is skipped without failing the rest, so an empty reply gives an empty list.
 */
#include "radio/utils/neighbour_lines.h"

#include "radio/exceptions/errors.h"
#include "radio/utils/hex_util.h"

#include <QStringList>

namespace {
std::optional<qint64> integerOf(const QString &text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

std::optional<NeighbourInfo> lineOf(const QString &line)
{
    const QStringList parts = line.split(QLatin1Char(':'));
    // Fields after the third are ignored.
    if (parts.size() < 3)
        return std::nullopt;
    NeighbourInfo info;
    try {
        info.pubKeyPrefix = HexUtil::hexToUint8List(parts.at(0).trimmed());
    } catch (const FormatError &) {
        return std::nullopt;
    }
    const std::optional<qint64> seconds = integerOf(parts.at(1));
    const std::optional<qint64> snrQuarters = integerOf(parts.at(2));
    // A negative age is no time the node could have heard it.
    if (info.pubKeyPrefix.isEmpty() || !seconds || *seconds < 0 || !snrQuarters)
        return std::nullopt;
    // The second field is either a time or an age; a value equal to the limit counts as a time.
    if (*seconds >= NeighbourLines::advertTimeFrom)
        info.advertTimestamp = *seconds;
    else
        info.heardSecondsAgo = *seconds;
    // The reply counts in quarters: -5 becomes -1.25.
    info.snr = double(*snrQuarters) / 4.0;
    return info;
}
} // namespace

QList<NeighbourInfo> NeighbourLines::parse(const QString &reply)
{
    QList<NeighbourInfo> neighbours;
    for (const QString &line : reply.split(QLatin1Char('\n')))
        if (const std::optional<NeighbourInfo> info = lineOf(line))
            neighbours.append(*info);
    return neighbours;
}
