/*
 * Appends fields to one byte array; integers go through writeByte, lowest byte first, and each
 * writer returns the object for chaining.
 */
#include "radio/io/buffer_writer.h"

BufferWriter &BufferWriter::writeByte(int64_t value)
{
    m_bytes.append(static_cast<char>(value & 0xFF));
    return *this;
}

BufferWriter &BufferWriter::writeBytes(const QByteArray &bytes)
{
    m_bytes.append(bytes);
    return *this;
}

BufferWriter &BufferWriter::writeUInt16LE(int64_t value)
{
    writeByte(value);
    return writeByte(value >> 8);
}

BufferWriter &BufferWriter::writeUInt32LE(int64_t value)
{
    // 0x12345678 goes out as 78 56 34 12, and -1 as four FF bytes.
    for (int shift = 0; shift < 32; shift += 8)
        writeByte(value >> shift);
    return *this;
}

BufferWriter &BufferWriter::writeString(const QString &text) { return writeBytes(text.toUtf8()); }

BufferWriter &BufferWriter::writeCString(const QString &text)
{
    QByteArray field(nameFieldSize, '\0');
    const QByteArray utf8 = text.toUtf8();
    std::copy_n(utf8.constData(), std::min<qsizetype>(utf8.size(), nameFieldSize), field.data());
    // Set after the copy, as 32 or more bytes of text would have filled this place too.
    field[nameFieldSize - 1] = '\0';
    return writeBytes(field);
}
