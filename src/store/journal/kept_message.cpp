/*
 * Turns a kept message into a JSON object and back. Writing puts down the fields common to all
 * messages, then a kind string and the fields of the variant alternative held; reading uses that
 * kind string to choose which alternative to build. The two directions share the kind strings and
 * the small helpers, but each spells the keys itself, so a key has to be changed in both. Byte
 * arrays travel as hex text. A missing required value ends the reading with an exception, so no
 * half-filled message is returned.
 */
#include "store/journal/kept_message.h"

#include "radio/exceptions/errors.h"
#include "radio/utils/hex_util.h"
#include "radio/utils/json_util.h"

#include <QJsonArray>

namespace {
namespace kept_json {

// These strings end up in journal files. With a changed one, entries already on disk would be
// refused as an unknown kind.
const QString receivedDirectKind = QStringLiteral("received-direct");
const QString receivedChannelKind = QStringLiteral("received-channel");
const QString sentDirectKind = QStringLiteral("sent-direct");
const QString sentChannelKind = QStringLiteral("sent-channel");

// An empty optional becomes JSON null, so its key is still written. The separate qint64 overload
// keeps whole numbers whole; a double is exact only up to 2^53.
QJsonValue optionalNumber(const std::optional<double> &value) { return value ? QJsonValue(*value) : QJsonValue(); }
QJsonValue optionalNumber(const std::optional<qint64> &value) { return value ? QJsonValue(*value) : QJsonValue(); }

// Makes the optional reader strict: without a value it throws and names the key, as in: A kept
// message lacks "pathLen". A stored 0 passes, because the optional is tested and not the number.
qint64 integer(const QJsonObject &object, const QString &key)
{
    const std::optional<qint64> value = JsonUtil::optionalInteger(object, key);
    if (!value)
        throw FormatError(QStringLiteral("A kept message lacks \"%1\"").arg(key));
    return *value;
}

bool flag(const QJsonObject &object, const QString &key)
{
    // An absent key and null both mean false. Anything else that is no boolean, such as 1 or
    // "true", is refused, where toBool() alone would quietly give false.
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return false;
    if (!value.isBool())
        throw FormatError(QStringLiteral("\"%1\" of a kept message is no boolean").arg(key));
    return value.toBool();
}

// Reads back what bytesToHex wrote, for keys that must be there. Optional byte fields are decoded
// in fromJson itself, after a check that they are present.
QByteArray bytes(const QJsonObject &object, const QString &key) { return HexUtil::hexToBytes(JsonUtil::requiredString(object, key)); }

QJsonObject channelJson(const KeptChannel &channel)
{
    return {{QStringLiteral("idx"), channel.channelIdx},
            {QStringLiteral("secret"), HexUtil::bytesToHex(channel.secret)},
            {QStringLiteral("name"), channel.name}};
}

KeptChannel channelFrom(const QJsonObject &object)
{
    KeptChannel channel;
    channel.channelIdx = integer(object, QStringLiteral("idx"));
    channel.secret = bytes(object, QStringLiteral("secret"));
    // Only the name may be missing and is then empty; the slot and the secret are required.
    channel.name = JsonUtil::optionalString(object, QStringLiteral("name")).value_or(QString());
    return channel;
}

} // namespace kept_json
} // namespace

QJsonObject KeptMessage::toJson() const
{
    using namespace kept_json;
    // Written for every kind. inserted and touched record the steps already done, so they have to
    // be in each state for a replay to go on from the right one.
    QJsonObject object{{QStringLiteral("identity"), identity},
                       {QStringLiteral("notify"), shouldNotify},
                       {QStringLiteral("inserted"), inserted},
                       {QStringLiteral("touched"), touched}};
    // get_if gives null unless that alternative is held, so exactly one branch runs. The last
    // branch takes whatever is left with std::get, which would throw for a fifth alternative: a
    // new one needs its own branch here and in fromJson.
    if (const auto *direct = std::get_if<ReceivedDirect>(&message)) {
        const ContactMessageRecvResponse &m = direct->message;
        object.insert(QStringLiteral("kind"), receivedDirectKind);
        // For received messages, what the radio sent is nested under "message", and what the
        // intake matched it to stands beside it. Sent messages have their fields at the top level.
        object.insert(QStringLiteral("message"),
                      QJsonObject{{QStringLiteral("prefix"), HexUtil::bytesToHex(m.pubKeyPrefix)},
                                  {QStringLiteral("pathLen"), m.pathLen},
                                  {QStringLiteral("txtType"), m.txtType},
                                  {QStringLiteral("senderTimestamp"), qint64(m.senderTimestamp)},
                                  {QStringLiteral("text"), m.text},
                                  {QStringLiteral("author"), m.roomPostAuthorPubKeyPrefix
                                                                 ? QJsonValue(HexUtil::bytesToHex(*m.roomPostAuthorPubKeyPrefix))
                                                                 : QJsonValue()},
                                  {QStringLiteral("snr"), optionalNumber(m.snr)}});
        // Without a matched contact the key is left out, not written as null, and contactKey is
        // empty again after reading.
        if (direct->contactKey)
            object.insert(QStringLiteral("contact"), HexUtil::bytesToHex(*direct->contactKey));
    } else if (const auto *channel = std::get_if<ReceivedChannel>(&message)) {
        const ChannelMessageRecvResponse &m = channel->message;
        object.insert(QStringLiteral("kind"), receivedChannelKind);
        object.insert(QStringLiteral("message"), QJsonObject{{QStringLiteral("channelIdx"), m.channelIdx},
                                                             {QStringLiteral("pathLen"), m.pathLen},
                                                             {QStringLiteral("txtType"), m.txtType},
                                                             {QStringLiteral("senderTimestamp"), qint64(m.senderTimestamp)},
                                                             {QStringLiteral("text"), m.text},
                                                             {QStringLiteral("snr"), optionalNumber(m.snr)}});
        if (channel->channel)
            object.insert(QStringLiteral("channel"), channelJson(*channel->channel));
    } else if (const auto *sent = std::get_if<SentDirect>(&message)) {
        // The codes keep their order, oldest first. No codes give an empty array, which reads back
        // as an empty vector.
        QJsonArray codes;
        for (qint64 code : sent->expectedAckCodes)
            codes.append(code);
        object.insert(QStringLiteral("kind"), sentDirectKind);
        object.insert(QStringLiteral("contact"), HexUtil::bytesToHex(sent->contactKey));
        object.insert(QStringLiteral("senderTimestamp"), sent->senderTimestamp);
        object.insert(QStringLiteral("text"), sent->text);
        object.insert(QStringLiteral("txtType"), sent->txtType);
        object.insert(QStringLiteral("attempt"), sent->attempt);
        object.insert(QStringLiteral("maxAttempts"), optionalNumber(sent->maxAttempts));
        object.insert(QStringLiteral("ackCodes"), codes);
        object.insert(QStringLiteral("sendResult"), sent->sendResult);
        object.insert(QStringLiteral("confirmed"), sent->confirmed);
        object.insert(QStringLiteral("sending"), sent->sending);
        // A time of 0 means none, so it is left out; fromJson puts 0 back for the missing key.
        if (sent->acceptedAt)
            object.insert(QStringLiteral("acceptedAt"), sent->acceptedAt);
    } else {
        // The three other alternatives are ruled out by now, so std::get finds this one.
        const auto &own = std::get<SentChannel>(message);
        object.insert(QStringLiteral("kind"), sentChannelKind);
        object.insert(QStringLiteral("channel"), channelJson(own.channel));
        object.insert(QStringLiteral("senderTimestamp"), own.senderTimestamp);
        object.insert(QStringLiteral("text"), own.text);
        if (own.acceptedAt)
            object.insert(QStringLiteral("acceptedAt"), own.acceptedAt);
    }
    return object;
}

KeptMessage KeptMessage::fromJson(const QJsonObject &object)
{
    using namespace kept_json;
    // The variant starts out as an empty ReceivedDirect. That default cannot leave this function,
    // since each kind assigns its own message and an unknown kind throws.
    KeptMessage kept;
    kept.identity = JsonUtil::requiredString(object, QStringLiteral("identity"));
    kept.shouldNotify = flag(object, QStringLiteral("notify"));
    kept.inserted = flag(object, QStringLiteral("inserted"));
    kept.touched = flag(object, QStringLiteral("touched"));
    const QString kind = JsonUtil::requiredString(object, QStringLiteral("kind"));
    if (kind == receivedDirectKind) {
        const QJsonObject m = JsonUtil::optionalObject(object, QStringLiteral("message")).value_or(QJsonObject());
        ReceivedDirect direct;
        direct.message.pubKeyPrefix = bytes(m, QStringLiteral("prefix"));
        direct.message.pathLen = int(integer(m, QStringLiteral("pathLen")));
        direct.message.txtType = int(integer(m, QStringLiteral("txtType")));
        // toJson widened the number to 64 bits, and the cast brings it back to 32 unsigned ones:
        // 4000000000, too large for a signed 32-bit int, returns unchanged.
        direct.message.senderTimestamp = uint32_t(integer(m, QStringLiteral("senderTimestamp")));
        direct.message.text = JsonUtil::requiredString(m, QStringLiteral("text"));
        // toJson writes null when there is no author, and the field then stays unset.
        if (const auto author = JsonUtil::optionalString(m, QStringLiteral("author")))
            direct.message.roomPostAuthorPubKeyPrefix = HexUtil::hexToBytes(*author);
        direct.message.snr = JsonUtil::optionalReal(m, QStringLiteral("snr"));
        if (const auto contact = JsonUtil::optionalString(object, QStringLiteral("contact")))
            direct.contactKey = HexUtil::hexToBytes(*contact);
        kept.message = direct;
    } else if (kind == receivedChannelKind) {
        // A missing "message" is treated as an empty object, so the error comes from its first
        // required field, here "channelIdx".
        const QJsonObject m = JsonUtil::optionalObject(object, QStringLiteral("message")).value_or(QJsonObject());
        ReceivedChannel channel;
        channel.message.channelIdx = int(integer(m, QStringLiteral("channelIdx")));
        channel.message.pathLen = int(integer(m, QStringLiteral("pathLen")));
        channel.message.txtType = int(integer(m, QStringLiteral("txtType")));
        channel.message.senderTimestamp = uint32_t(integer(m, QStringLiteral("senderTimestamp")));
        channel.message.text = JsonUtil::requiredString(m, QStringLiteral("text"));
        channel.message.snr = JsonUtil::optionalReal(m, QStringLiteral("snr"));
        // The channel may be missing, as the intake may have found none for the slot. Once it is
        // there, it has to be complete.
        if (const auto slot = JsonUtil::optionalObject(object, QStringLiteral("channel")))
            channel.channel = channelFrom(*slot);
        kept.message = channel;
    } else if (kind == sentDirectKind) {
        SentDirect sent;
        sent.contactKey = bytes(object, QStringLiteral("contact"));
        sent.senderTimestamp = integer(object, QStringLiteral("senderTimestamp"));
        sent.text = JsonUtil::requiredString(object, QStringLiteral("text"));
        sent.txtType = integer(object, QStringLiteral("txtType"));
        sent.attempt = integer(object, QStringLiteral("attempt"));
        // Kept as an optional, so no limit given stays distinct from a limit of 0. For sendResult
        // below, a missing value simply becomes 0.
        sent.maxAttempts = JsonUtil::optionalInteger(object, QStringLiteral("maxAttempts"));
        const QJsonArray codes = JsonUtil::optionalArray(object, QStringLiteral("ackCodes")).value_or(QJsonArray());
        for (const QJsonValue &code : codes)
            sent.expectedAckCodes.push_back(JsonUtil::integerPart(code, QStringLiteral("ackCodes")));
        sent.sendResult = JsonUtil::optionalInteger(object, QStringLiteral("sendResult")).value_or(0);
        sent.confirmed = flag(object, QStringLiteral("confirmed"));
        // An absent key gives false here, not the struct's initial true; toJson writes the key in
        // both cases.
        sent.sending = flag(object, QStringLiteral("sending"));
        sent.acceptedAt = JsonUtil::optionalInteger(object, QStringLiteral("acceptedAt")).value_or(0);
        kept.message = sent;
    } else if (kind == sentChannelKind) {
        SentChannel sent;
        // A text sent to a channel cannot do without it, unlike a received one, so its absence is
        // an error.
        const std::optional<QJsonObject> slot = JsonUtil::optionalObject(object, QStringLiteral("channel"));
        if (!slot)
            throw FormatError(QStringLiteral("A kept channel text lacks its channel"));
        sent.channel = channelFrom(*slot);
        sent.senderTimestamp = integer(object, QStringLiteral("senderTimestamp"));
        sent.text = JsonUtil::requiredString(object, QStringLiteral("text"));
        sent.acceptedAt = JsonUtil::optionalInteger(object, QStringLiteral("acceptedAt")).value_or(0);
        kept.message = sent;
    } else {
        // MessageJournal::read catches this and leaves out only the line concerned.
        throw FormatError(QStringLiteral("Unknown kind of kept message: ") + kind);
    }
    return kept;
}
