#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <utility>

/**
 * Cursor reader of little-endian integers, byte runs and UTF-8 text over a frame. It holds its own
 * shared copy of the bytes (no deep copy), so a reader made from a temporary cannot dangle.
 */
class BufferReader
{
public:
    explicit BufferReader(QByteArray bytes) : m_bytes(std::move(bytes)) {}

    qsizetype position() const { return m_position; }
    qsizetype remaining() const { return m_bytes.size() - m_position; }

    QByteArray readBytes(qsizetype n);
    int readByte() { return readUInt8(); }
    int readUInt8();
    int readInt8();
    int readUInt16LE();
    int readInt16LE();
    uint32_t readUInt32LE();
    int32_t readInt32LE();
    QList<int> readInt8List(qsizetype n);
    QByteArray readRemainingBytes();
    QString readString();
    /** Always consumes n bytes; the text ends at the first zero byte among them. */
    QString readCString(qsizetype n);

private:
    const uint8_t *take(qsizetype n);

    QByteArray m_bytes;
    qsizetype m_position = 0;
};
