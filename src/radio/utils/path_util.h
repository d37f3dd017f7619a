#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

/**
 * Hop and path texts. A path is a list of hop bytes, each the first byte of a repeater's key. The
 * members take plain values so that the contact and heard-node rows can use them as they are.
 */
class PathUtil
{
public:
    /** A message's hop count: "Direct", "1 Hop", "n Hops", and "Flood" for 255 or -1. */
    static QString formatHops(qint64 hops);

    /** A contact's hop count by its out-path length: -1 (no known path) reads "Flood". */
    static QString formatOutPathHops(qint64 outPathLen);

    /** The first outPathLen bytes of the out path as "0a,ff"; empty when no path is known. */
    static QString formatOutPath(const QByteArray &outPath, qint64 outPathLen);

    /** A heard node's advert path as "0a,ff"; empty when unknown. */
    static QString formatAdvertPath(const std::optional<QByteArray> &advertPath);

    /** A heard node's hop count by its advert path; "Unknown" when the path is unknown. */
    static QString formatAdvertPathHops(const std::optional<QByteArray> &advertPath);

    /** Every byte as two lower-case hex digits, joined by ",". */
    static QString formatPathBytes(const QByteArray &path);
};
