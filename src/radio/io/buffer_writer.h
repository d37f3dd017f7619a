#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

/** Append-only builder of command frames; integers little-endian, wider values cut to their low bits. */
class BufferWriter
{
public:
    static constexpr int nameFieldSize = 32;

    BufferWriter &writeByte(int64_t value);
    BufferWriter &writeBytes(const QByteArray &bytes);
    BufferWriter &writeUInt16LE(int64_t value);
    BufferWriter &writeUInt32LE(int64_t value);
    BufferWriter &writeString(const QString &text);
    /** The 32-byte name field: at most 31 bytes of UTF-8, cut even inside a character, zero-filled. */
    BufferWriter &writeCString(const QString &text);
    QByteArray toBytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};
