/*
 * Converts bytes and numbers to hex text, and decodes hex and Base64 text. Decoding is all or
 * nothing: hexToBytes checks the length, then hexDigit throws at the first bad character, so no
 * partial result gets out.
 */
#include "radio/utils/hex_util.h"

#include "radio/exceptions/errors.h"

QString HexUtil::bytesToHex(const QByteArray &bytes) { return QString::fromLatin1(bytes.toHex()); }

// Two digits is a minimum width, not a limit: 10 gives "0a" and 300 gives "12c".
QString HexUtil::byteToHex(qint64 n) { return QStringLiteral("%1").arg(n, 2, 16, QLatin1Char('0')); }

QString HexUtil::uint16ToHex(qint64 n) { return QStringLiteral("%1").arg(n, 4, 16, QLatin1Char('0')); }

static int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    throw FormatError(QStringLiteral("Invalid hexadecimal code unit U+%1.").arg(int(u), 4, 16, QLatin1Char('0')));
}

QByteArray HexUtil::hexToBytes(const QString &text)
{
    if (text.size() % 2 != 0)
        throw FormatError(QStringLiteral("Invalid input length, must be even."));
    QByteArray bytes(text.size() / 2, '\0');
    // The first digit of a pair is the high half: "4f" gives 4 * 16 + 15 = 79.
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((hexDigit(text[2 * i]) << 4) | hexDigit(text[2 * i + 1]));
    return bytes;
}

QByteArray HexUtil::hexToUint8List(const QString &text) { return hexToBytes(text); }

QByteArray Base64Util::toBytes(const QString &text)
{
    auto result = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // The decoder alone accepts text without its padding, so the length test is what refuses "QQ".
    if (!result || text.size() % 4 != 0)
        throw FormatError(QStringLiteral("Invalid Base64 text."));
    return *result;
}
