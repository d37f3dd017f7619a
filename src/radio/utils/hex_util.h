#pragma once

#include <QByteArray>
#include <QString>

/** Bytes to lower-case hex text and back. */
class HexUtil
{
public:
    static QString bytesToHex(const QByteArray &bytes);
    static QString byteToHex(qint64 n);
    static QString uint16ToHex(qint64 n);
    /** Fails with FormatError on an odd length or a character that is not a hex digit. */
    static QByteArray hexToBytes(const QString &text);
    static QByteArray hexToUint8List(const QString &text);
};

/** Standard Base64 with padding. */
class Base64Util
{
public:
    /** Fails with FormatError on text that is not standard Base64. */
    static QByteArray toBytes(const QString &text);
};
