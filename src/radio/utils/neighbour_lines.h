#pragma once

#include "radio/packets/remote_records.h"

#include <QList>
#include <QString>

/** A repeater's answer to the "neighbors" text command, one neighbour per line. */
namespace NeighbourLines {
/** Seconds values from here on are advert times in Unix seconds, below it seconds since heard. */
inline constexpr qint64 advertTimeFrom = 1000000000;

/**
 * "prefix:seconds:snr" lines (hex key prefix, seconds, SNR in quarter dB), in their order; a line with
 * fewer than three parts, an empty or bad prefix, or numbers that do not parse is dropped. Parts after
 * the third are ignored.
 */
QList<NeighbourInfo> parse(const QString &reply);
} // namespace NeighbourLines
