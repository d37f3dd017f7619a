/*
 * Moves the radio's identity and settings between three forms: the binary layout it arrives in, a
 * QJsonObject and a compact JSON text. Binary data only comes in, through read(), while both JSON
 * forms go both ways. Writer and reader take their keys by index from jsonKeys, so that one array
 * ties the two sides together. The text writer builds on toJson(), and the text reader parses and
 * then hands over to the object overload of fromJson(), which checks each value before it reaches
 * a field.
 */
#include "radio/packets/self_info_response.h"

#include "radio/exceptions/errors.h"
#include "radio/io/buffer_reader.h"
#include "radio/utils/hex_util.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <array>
#include <cmath>
#include <limits>

namespace {

// The stored order of the keys; toJsonText() writes them so.
constexpr std::array<QLatin1StringView, 15> jsonKeys{
    QLatin1StringView("type"),
    QLatin1StringView("tx_power"),
    QLatin1StringView("max_tx_power"),
    QLatin1StringView("public_key"),
    QLatin1StringView("adv_lat"),
    QLatin1StringView("adv_lon"),
    QLatin1StringView("multi_acks"),
    QLatin1StringView("advert_location_policy"),
    QLatin1StringView("telemetry_modes"),
    QLatin1StringView("manual_add_contacts"),
    QLatin1StringView("radio_freq"),
    QLatin1StringView("radio_bw"),
    QLatin1StringView("radio_sf"),
    QLatin1StringView("radio_cr"),
    QLatin1StringView("name"),
};

QJsonValue requiredValue(const QJsonObject &object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    // An absent key comes back as Undefined and an explicit null as Null, so both tests are needed
    // to refuse the two alike.
    if (value.isUndefined() || value.isNull())
        throw FormatError(QStringLiteral("self info: missing key \"%1\"").arg(key));
    return value;
}

// T is the type of the target field, so its limits are the accepted range. For uint32_t, 12.9 is
// cut to 12 and -0.5 to zero, both accepted, while -1 is refused.
template <typename T>
T readInteger(const QJsonObject &object, QLatin1StringView key)
{
    const QJsonValue value = requiredValue(object, key);
    if (!value.isDouble())
        throw FormatError(QStringLiteral("self info: \"%1\" is not a number").arg(key));
    // Cut toward zero first; casting a number the field cannot hold would be undefined.
    const double whole = std::trunc(value.toDouble());
    // The test is phrased as "not inside" so that a NaN, which fails every comparison, is refused
    // too. Both limits of a 32-bit type are exact in a double; the maximum of a 64-bit T would
    // round up and let a value through that the cast cannot hold.
    if (!(whole >= double(std::numeric_limits<T>::min()) && whole <= double(std::numeric_limits<T>::max())))
        throw FormatError(QStringLiteral("self info: \"%1\" is out of range").arg(key));
    return static_cast<T>(whole);
}

QString readText(const QJsonObject &object, QLatin1StringView key)
{
    const QJsonValue value = requiredValue(object, key);
    if (!value.isString())
        throw FormatError(QStringLiteral("self info: \"%1\" is not a text").arg(key));
    return value.toString();
}

// One value in JSON's text form, escaped as QJsonDocument escapes it.
QByteArray jsonValueText(const QJsonValue &value)
{
    // A QJsonDocument holds an array or an object, not a lone value, so the value is wrapped in a
    // one-element array. Compact form adds no spaces or line end, so cutting one byte at each end
    // is enough: [12] becomes 12.
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

} // namespace

SelfInfoResponse SelfInfoResponse::read(BufferReader &reader)
{
    // The order of the reads is the layout, since each one moves the reader on. The fixed fields
    // take 57 bytes from where the reader stands, and the name follows them.
    SelfInfoResponse info;
    info.type = reader.readUInt8();
    info.txPower = reader.readUInt8();
    info.maxTxPower = reader.readUInt8();
    info.publicKey = reader.readBytes(32);
    info.advLat = reader.readInt32LE();
    info.advLon = reader.readInt32LE();
    info.multiAcks = reader.readUInt8();
    info.advertLocationPolicy = reader.readUInt8();
    info.telemetryModes = reader.readUInt8();
    info.manualAddContacts = reader.readUInt8();
    info.radioFreq = reader.readUInt32LE();
    info.radioBw = reader.readUInt32LE();
    info.radioSf = reader.readUInt8();
    info.radioCr = reader.readUInt8();
    info.name = reader.readString();
    return info;
}

QJsonObject SelfInfoResponse::toJson() const
{
    // The two unsigned fields are widened to qint64 because QJsonValue has no unsigned
    // constructor; a cast to int would turn 3000000000 negative.
    return QJsonObject{
        {jsonKeys[0], type},
        {jsonKeys[1], txPower},
        {jsonKeys[2], maxTxPower},
        {jsonKeys[3], HexUtil::bytesToHex(publicKey)},
        {jsonKeys[4], advLat},
        {jsonKeys[5], advLon},
        {jsonKeys[6], multiAcks},
        {jsonKeys[7], advertLocationPolicy},
        {jsonKeys[8], telemetryModes},
        {jsonKeys[9], manualAddContacts},
        {jsonKeys[10], qint64(radioFreq)},
        {jsonKeys[11], qint64(radioBw)},
        {jsonKeys[12], radioSf},
        {jsonKeys[13], radioCr},
        {jsonKeys[14], name},
    };
}

QByteArray SelfInfoResponse::toJsonText() const
{
    const QJsonObject object = toJson();
    QByteArray text = "{";
    for (const QLatin1StringView key : jsonKeys) {
        // A length of 1 means that only the opening brace is there, so the first key gets no comma
        // before it.
        if (text.size() > 1)
            text += ',';
        text += jsonValueText(QString(key)) + ':' + jsonValueText(object.value(key));
    }
    return text + '}';
}

SelfInfoResponse SelfInfoResponse::fromJson(const QJsonObject &object)
{
    // The indexes must match those in toJson(): a key inserted in the middle of jsonKeys shifts
    // all later ones in both methods.
    SelfInfoResponse info;
    info.type = readInteger<int>(object, jsonKeys[0]);
    info.txPower = readInteger<int>(object, jsonKeys[1]);
    info.maxTxPower = readInteger<int>(object, jsonKeys[2]);
    info.publicKey = HexUtil::hexToUint8List(readText(object, jsonKeys[3]));
    info.advLat = readInteger<int32_t>(object, jsonKeys[4]);
    info.advLon = readInteger<int32_t>(object, jsonKeys[5]);
    info.multiAcks = readInteger<int>(object, jsonKeys[6]);
    info.advertLocationPolicy = readInteger<int>(object, jsonKeys[7]);
    info.telemetryModes = readInteger<int>(object, jsonKeys[8]);
    info.manualAddContacts = readInteger<int>(object, jsonKeys[9]);
    info.radioFreq = readInteger<uint32_t>(object, jsonKeys[10]);
    info.radioBw = readInteger<uint32_t>(object, jsonKeys[11]);
    info.radioSf = readInteger<int>(object, jsonKeys[12]);
    info.radioCr = readInteger<int>(object, jsonKeys[13]);
    info.name = readText(object, jsonKeys[14]);
    return info;
}

SelfInfoResponse SelfInfoResponse::fromJson(const QByteArray &jsonText)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(jsonText, &error);
    // This test comes first because a failed parse leaves a document that is not an object either,
    // and the parser's own message would be lost.
    if (error.error != QJsonParseError::NoError)
        throw FormatError(QStringLiteral("self info: ") + error.errorString());
    // Valid JSON can still be the wrong shape: [1] parses without an error and is refused here.
    if (!document.isObject())
        throw FormatError(QStringLiteral("self info: the JSON text is not an object"));
    return fromJson(document.object());
}
