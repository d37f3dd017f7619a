/*
 * Answers tile requests with PNG images built in memory. The fallback handler turns the request's
 * path into a colour, and the image is put together from length-prefixed, checksummed chunks
 * around a zlib stream made by Qt.
 */
#include "tile_stand_in.h"

#include <QRegularExpression>
#include <QtEndian>

#include <array>

namespace {

quint32 crc32(const QByteArray &data)
{
    // Built once, on the first call: each entry is the checksum step for one byte value, so the
    // loop below handles a byte at a time instead of a bit.
    static const auto table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 c = 0xFFFFFFFFu;
    for (char byte : data)
        c = table[(c ^ quint8(byte)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

QByteArray be32(quint32 value)
{
    QByteArray out(4, '\0');
    qToBigEndian(value, out.data());
    return out;
}

QByteArray chunk(const char *type, const QByteArray &data)
{
    const QByteArray typed = QByteArray(type) + data;
    // The length counts the data alone, while the checksum also covers the type; an empty IEND
    // thus has length 0 but still a checksum over its four letters.
    return be32(quint32(data.size())) + typed + be32(crc32(typed));
}

} // namespace

QByteArray TileStandIn::png(int size, quint32 rgb)
{
    const char r = char(rgb >> 16), g = char(rgb >> 8), b = char(rgb);
    const char dr = char(quint8(r) * 3 / 4), dg = char(quint8(g) * 3 / 4), db = char(quint8(b) * 3 / 4);
    QByteArray raw;
    // Each row has one filter byte before its pixels: at size 256 that is 769 bytes a row, 196864
    // in all.
    raw.reserve((size * 3 + 1) * size);
    for (int y = 0; y < size; ++y) {
        raw.append('\0');   // no filter
        for (int x = 0; x < size; ++x) {
            // Only the top and left edges are darkened, so adjoining tiles share a line one pixel
            // wide.
            const bool edge = x == 0 || y == 0;
            raw.append(edge ? dr : r).append(edge ? dg : g).append(edge ? db : b);
        }
    }
    // qCompress puts a 4-byte length before the zlib stream that PNG wants.
    const QByteArray zlib = qCompress(raw).mid(4);
    QByteArray header = be32(quint32(size)) + be32(quint32(size));
    header += QByteArray::fromHex("0802000000");   // 8-bit RGB, no interlace
    return QByteArray::fromHex("89504e470d0a1a0a") + chunk("IHDR", header) + chunk("IDAT", zlib) + chunk("IEND", {});
}

TileStandIn::TileStandIn(TestCertificate certificate, QObject *parent) : HttpsStandIn(std::move(certificate), parent)
{
    fallback = [this](const Request &request) -> std::optional<Response> {
        if (request.method != "GET" || missing.contains(request.target))
            return std::nullopt;
        // Neighbouring tiles in soft land colours, so the grid shows.
        static const QRegularExpression numbers(QStringLiteral("(\\d+)\\D+(\\d+)\\D*$"));
        // Takes the last two numbers: "/5/17/11.png" gives 17 and 11, and (17 + 22) % 4 picks
        // colour 3. One step in either number changes the colour; a path without two numbers gets
        // colour 0.
        const auto match = numbers.match(QString::fromLatin1(request.target));
        const int a = match.hasMatch() ? match.captured(1).toInt() : 0;
        const int b = match.hasMatch() ? match.captured(2).toInt() : 0;
        static constexpr std::array<quint32, 4> colours{0xE8F0D8, 0xDCEBD0, 0xE4EEE6, 0xD6E6EE};
        return Response{200, "image/png", png(256, colours[size_t((a + 2 * b) % 4)]), cacheHeaders};
    };
}

QList<QByteArray> TileStandIn::paths() const
{
    QList<QByteArray> found;
    // Nothing is filtered or merged, so a target recorded twice appears twice.
    for (const Request &request : requests)
        found.append(request.target);
    return found;
}
