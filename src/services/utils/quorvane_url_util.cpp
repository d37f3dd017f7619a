#include "services/utils/quorvane_url_util.h"

#include "radio/constants.h"
#include "radio/exceptions/errors.h"
#include "radio/utils/hex_util.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>

namespace {

const QString scheme = QStringLiteral("quorvane://");
const QString contactPrefix = QStringLiteral("quorvane://contact/add");
const QString channelPrefix = QStringLiteral("quorvane://channel/add");

// Gives -1 for anything but a hex digit, so decodeComponent can tell a bad escape from the digit
// 0.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Form decoding: "+" is a blank, "%XX" a byte, the bytes UTF-8. A stray "%" or bytes that are not
// UTF-8 make the whole link unreadable rather than a name with replacement characters.
std::optional<QString> decodeComponent(const QString &component)
{
    const QByteArray raw = component.toUtf8();
    QByteArray bytes;
    bytes.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '+') {
            bytes.append(' ');
        } else if (c == '%') {
            // Both digits must lie inside the text: "%4" has size 2 and is refused at i = 0, while
            // "%41" has size 3 and goes on to be read.
            if (i + 2 >= raw.size())
                return std::nullopt;
            const int high = hexValue(raw[i + 1]);
            const int low = hexValue(raw[i + 2]);
            if (high < 0 || low < 0)
                return std::nullopt;
            // For "%41" high is 4 and low is 1, which gives the byte 0x41, "A". Bytes are
            // collected first and decoded together, because one character may span several
            // escapes.
            bytes.append(char((high << 4) | low));
            i += 2;
        } else {
            bytes.append(c);
        }
    }
    // Stateless makes a UTF-8 sequence cut off at the end an error instead of something kept for a
    // later call. The error flag means something only after the conversion to QString on the next
    // line has run.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

using Query = QHash<QString, QString>;

// The query of a link that begins with `prefix` (scheme and host in any case) and has nothing after
// the path but a query or a fragment. A parameter given twice is refused: which one counts would be a guess.
std::optional<Query> readQuery(const QString &text, const QString &prefix)
{
    if (!text.startsWith(prefix, Qt::CaseInsensitive))
        return std::nullopt;
    // The fragment is cut before anything is decoded, so a "#" that belongs to a value has to
    // arrive as "%23".
    QString rest = text.mid(prefix.size());
    const qsizetype fragment = rest.indexOf(QLatin1Char('#'));
    if (fragment >= 0)
        rest.truncate(fragment);
    if (!rest.isEmpty() && !rest.startsWith(QLatin1Char('?')))
        return std::nullopt;
    Query query;
    // Splitting comes before decoding, so an encoded "%26" or "%3D" stays part of its value. Empty
    // pieces, as in "a=1&&b=2", are skipped.
    const QStringList pieces = rest.mid(1).split(QLatin1Char('&'), Qt::SkipEmptyParts);
    for (const QString &piece : pieces) {
        // Only the first "=" separates: "a=b=c" gives the value "b=c", and a piece without "=" is
        // a key with an empty value.
        const qsizetype equals = piece.indexOf(QLatin1Char('='));
        const auto key = decodeComponent(equals < 0 ? piece : piece.left(equals));
        const auto value = decodeComponent(equals < 0 ? QString() : piece.mid(equals + 1));
        // Keys are compared after decoding, so "n%61me" and "name" count as the same parameter
        // given twice.
        if (!key || !value || query.contains(*key))
            return std::nullopt;
        query.insert(*key, *value);
    }
    return query;
}

std::optional<QByteArray> hexOfLength(const QString &text, qsizetype length)
{
    // The length is checked in characters before decoding: a length of 32 bytes asks for exactly
    // 64.
    if (text.size() != 2 * length)
        return std::nullopt;
    try {
        return HexUtil::hexToBytes(text);
    } catch (const FormatError &) {
        return std::nullopt;
    }
}

using Problem = QuorvaneUrlUtil::Problem;

QuorvaneUrlUtil::ContactLinkResult contactFailure(Problem problem, qint64 type = 0)
{
    QuorvaneUrlUtil::ContactLinkResult result;
    result.problem = problem;
    result.type = type;
    return result;
}

QuorvaneUrlUtil::ChannelLinkResult channelFailure(Problem problem)
{
    QuorvaneUrlUtil::ChannelLinkResult result;
    result.problem = problem;
    return result;
}

} // namespace

std::optional<QByteArray> QuorvaneUrlUtil::parsePublicKey(const QString &hex) { return hexOfLength(hex, publicKeyLength); }

QString QuorvaneUrlUtil::encodeQueryValue(const QString &value)
{
    static const char digits[] = "0123456789ABCDEF";
    QString out;
    for (const char c : value.toUtf8()) {
        // Where char is signed, a UTF-8 byte above 0x7F would be negative, and the shift below
        // would index outside digits. As unsigned, "é" becomes 0xC3 0xA9 and is written "%C3%A9".
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' || u == '.' ||
            u == '_' || u == '~') {
            out.append(QLatin1Char(c));
        } else if (u == ' ') {
            out.append(QLatin1Char('+'));
        } else {
            out.append(QLatin1Char('%'));
            out.append(QLatin1Char(digits[u >> 4]));
            out.append(QLatin1Char(digits[u & 0x0F]));
        }
    }
    return out;
}

QString QuorvaneUrlUtil::addContact(const QString &name, const QString &publicKeyHex, qint64 type)
{
    return contactPrefix + QStringLiteral("?name=") + encodeQueryValue(name) + QStringLiteral("&public_key=") +
           encodeQueryValue(publicKeyHex) + QStringLiteral("&type=") + QString::number(type);
}

QString QuorvaneUrlUtil::addChannel(const QString &name, const QString &secretHex)
{
    return channelPrefix + QStringLiteral("?name=") + encodeQueryValue(name) + QStringLiteral("&secret=") +
           encodeQueryValue(secretHex);
}

QString QuorvaneUrlUtil::advert(const QByteArray &advertBytes) { return scheme + HexUtil::bytesToHex(advertBytes); }

QuorvaneUrlUtil::ContactLinkResult QuorvaneUrlUtil::parseContactLink(const QString &text)
{
    const auto query = readQuery(text, contactPrefix);
    if (!query)
        return contactFailure(Problem::invalidLink);
    // The three iterators point into the hash held by query, which must stay alive and unchanged
    // while they are used.
    const auto type = query->constFind(QStringLiteral("type"));
    const auto name = query->constFind(QStringLiteral("name"));
    const auto key = query->constFind(QStringLiteral("public_key"));
    if (type == query->cend() || name == query->cend() || key == query->cend())
        return contactFailure(Problem::missingValue);

    // A "+" in the link has already been decoded to a blank, so "type=+1" fails this pattern; a
    // plus sign has to be written "%2B".
    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
    bool ok = false;
    // ok stays false when the pattern does not match, and toLongLong clears it for a number beyond
    // qint64, so both cases end as invalidType.
    const qint64 number = decimal.match(*type).hasMatch() ? type->toLongLong(&ok) : 0;
    if (!ok)
        return contactFailure(Problem::invalidType);
    if (number < Constants::AdvTypes::chat || number > Constants::AdvTypes::sensor)
        return contactFailure(Problem::unsupportedType, number);

    // The key is checked last, so a result with invalidPublicKey carries a type already known to
    // be supported.
    const auto publicKey = hexOfLength(*key, publicKeyLength);
    if (!publicKey) {
        ContactLinkResult failure = contactFailure(Problem::invalidPublicKey, number);
        failure.name = *name;
        failure.publicKeyText = *key;
        return failure;
    }
    ContactLinkResult result;
    result.link = ContactLink{*name, *publicKey, int(number)};
    return result;
}

QuorvaneUrlUtil::ChannelLinkResult QuorvaneUrlUtil::parseChannelLink(const QString &text)
{
    const auto query = readQuery(text, channelPrefix);
    if (!query)
        return channelFailure(Problem::invalidLink);
    ChannelLink link;
    // "name=" gives a present but empty name, whereas a link without the parameter leaves the name
    // absent.
    if (const auto name = query->constFind(QStringLiteral("name")); name != query->cend())
        link.name = *name;
    // An empty secret is no secret given: the form then asks for one.
    if (const auto secret = query->constFind(QStringLiteral("secret")); secret != query->cend() && !secret->isEmpty()) {
        link.secret = hexOfLength(*secret, secretLength);
        if (!link.secret)
            return channelFailure(Problem::invalidSecret);
    }
    ChannelLinkResult result;
    result.link = link;
    return result;
}

std::optional<QByteArray> QuorvaneUrlUtil::parseAdvertLink(const QString &text)
{
    // Lower-casing the whole text lets the scheme match in any case and does not change the value
    // of the hex digits.
    QString lower = text.toLower();
    if (!lower.startsWith(scheme))
        return std::nullopt;
    lower.remove(scheme);
    if (lower.isEmpty())
        return std::nullopt;
    try {
        return HexUtil::hexToBytes(lower);
    } catch (const FormatError &) {
        return std::nullopt;
    }
}
