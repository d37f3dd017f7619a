/*
 * Turns hop counts and raw path bytes into display text. The hop formatters first answer their
 * special values with a word and leave the rest to hopCount(); the path formatters first settle
 * whether a path is known and leave its bytes to formatPathBytes().
 */
#include "radio/utils/path_util.h"

#include "radio/utils/hex_util.h"

#include <QStringList>

namespace {

QString hopCount(qint64 hops)
{
    if (hops == 0)
        return QStringLiteral("Direct");
    if (hops == 1)
        return QStringLiteral("1 Hop");
    return QString::number(hops) + QLatin1String(" Hops");
}

} // namespace

QString PathUtil::formatHops(qint64 hops)
{
    if (hops == 255 || hops == -1)
        return QStringLiteral("Flood");
    return hopCount(hops);
}

QString PathUtil::formatOutPathHops(qint64 outPathLen)
{
    // Unlike in formatHops(), 255 is an ordinary length here and gives "255 Hops".
    if (outPathLen == -1)
        return QStringLiteral("Flood");
    return hopCount(outPathLen);
}

QString PathUtil::formatOutPath(const QByteArray &outPath, qint64 outPathLen)
{
    // QByteArray::left() of a negative length would give the whole buffer.
    if (outPathLen <= 0)
        return QString();
    return formatPathBytes(outPath.left(outPathLen));
}

QString PathUtil::formatAdvertPath(const std::optional<QByteArray> &advertPath)
{
    return advertPath ? formatPathBytes(*advertPath) : QString();
}

QString PathUtil::formatAdvertPathHops(const std::optional<QByteArray> &advertPath)
{
    // A path that is present but empty counts as zero hops and reads "Direct", not "Unknown".
    return advertPath ? hopCount(advertPath->size()) : QStringLiteral("Unknown");
}

QString PathUtil::formatPathBytes(const QByteArray &path)
{
    QStringList hops;
    hops.reserve(path.size());
    for (const char byte : path)
        hops << HexUtil::byteToHex(quint8(byte));
    return hops.join(QLatin1Char(','));
}
