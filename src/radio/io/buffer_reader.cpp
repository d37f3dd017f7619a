/*
 * Moves a cursor through a frame, with take as the one place that checks bounds and advances. Each
 * read requests its full width before using a byte, so a short frame throws RangeError and leaves
 * the position unchanged.
 */
#include "radio/io/buffer_reader.h"

#include "radio/exceptions/errors.h"

const uint8_t *BufferReader::take(qsizetype n)
{
    // A negative n would move the cursor backwards. Zero is accepted even at the end, so reading
    // what remains of a used-up frame gives an empty result.
    if (n < 0 || n > remaining())
        throw RangeError(QStringLiteral("read of %1 bytes at %2 of %3").arg(n).arg(m_position).arg(m_bytes.size()));
    const auto *start = reinterpret_cast<const uint8_t *>(m_bytes.constData()) + m_position;
    m_position += n;
    return start;
}

QByteArray BufferReader::readBytes(qsizetype n)
{
    const auto *p = take(n);
    return QByteArray(reinterpret_cast<const char *>(p), n);
}

int BufferReader::readUInt8() { return *take(1); }

int BufferReader::readInt8() { return static_cast<int8_t>(*take(1)); }

int BufferReader::readUInt16LE()
{
    const auto *p = take(2);
    return p[0] | (p[1] << 8);
}

// The bytes FE FF read as 65534 and become -2.
int BufferReader::readInt16LE() { return static_cast<int16_t>(readUInt16LE()); }

uint32_t BufferReader::readUInt32LE()
{
    const auto *p = take(4);
    // Widened before shifting, because as int a top byte of 0x80 or more would reach the sign bit.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

int32_t BufferReader::readInt32LE() { return static_cast<int32_t>(readUInt32LE()); }

QList<int> BufferReader::readInt8List(qsizetype n)
{
    const auto *p = take(n);
    QList<int> values;
    values.reserve(n);
    for (qsizetype i = 0; i < n; ++i)
        values.append(static_cast<int8_t>(p[i]));
    return values;
}

QByteArray BufferReader::readRemainingBytes() { return readBytes(remaining()); }

// QString::fromUtf8 replaces malformed sequences with U+FFFD and goes on.
QString BufferReader::readString()
{
    const qsizetype n = remaining();
    return QString::fromUtf8(reinterpret_cast<const char *>(take(n)), n);
}

QString BufferReader::readCString(qsizetype n)
{
    const auto *p = reinterpret_cast<const char *>(take(n));
    qsizetype length = 0;
    // The bound comes first, so a field without a zero byte is not overrun.
    while (length < n && p[length] != 0)
        ++length;
    return QString::fromUtf8(p, length);
}
