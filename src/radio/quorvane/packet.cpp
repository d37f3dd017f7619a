/*
 * Splits an over-the-air packet into its header fields, path and payload, and turns the payload
 * into a typed record. Packet::fromBytes() fills the fields that the other steps work on; route
 * and payload type are not stored but worked out from the header byte at each call. parsePayload()
 * chooses the parser by payload type and makes a too-short payload an absent result, whereas a
 * direct call of a single parser lets the exception out. Adverts are read in two stages:
 * Advert::fromBytes() keeps the app data raw, and parseAppData() decodes it on request.
 */
#include "radio/quorvane/packet.h"

#include "radio/exceptions/errors.h"
#include "radio/io/buffer_reader.h"
#include "radio/utils/hex_util.h"

#include <QCryptographicHash>

namespace {
constexpr qsizetype publicKeySize = 32;
constexpr qsizetype signatureSize = 64;

QString hexName(qint64 n) { return QStringLiteral("0x") + HexUtil::byteToHex(n); }

// Four payload types start with this same pair, destination first. Each has its own record type so
// that the PacketPayload variant can tell them apart; the bytes after the pair are left unread.
template <typename Record>
Record readHashPair(const QByteArray &payload)
{
    BufferReader reader(payload);
    Record record;
    record.destinationHash = reader.readUInt8();
    record.sourceHash = reader.readUInt8();
    return record;
}

// The record of one payload type, or absent; any read past the payload's end is absent too.
template <typename Record>
std::optional<PacketPayload> attempt(const Packet &packet, Record (Packet::*parse)() const)
{
    // Only RangeError means "too short"; any other exception passes through to the caller.
    try {
        return PacketPayload((packet.*parse)());
    } catch (const RangeError &) {
        return std::nullopt;
    }
}
} // namespace

Advert Advert::fromBytes(const QByteArray &payload)
{
    BufferReader reader(payload);
    Advert advert;
    advert.publicKey = reader.readBytes(publicKeySize);
    // The timestamp and the signature are read only to step over them and to make a short payload
    // throw. The app data therefore starts at byte 32 + 4 + 64 = 100.
    reader.readUInt32LE();
    reader.readBytes(signatureSize);
    advert.appData = reader.readRemainingBytes();
    return advert;
}

int Advert::getType() const
{
    BufferReader reader(appData);
    // The mask drops the flag bits in the upper nibble: 0x92, with position and name flags set,
    // gives type 2.
    return reader.readUInt8() & 0x0F;
}

QString Advert::getTypeString() const
{
    return appData.isEmpty() ? typeString(0) : typeString(getType());
}

QString Advert::typeString(int type)
{
    switch (type) {
    case 0: return QStringLiteral("NONE");
    case 1: return QStringLiteral("CHAT");
    case 2: return QStringLiteral("REPEATER");
    case 3: return QStringLiteral("ROOM");
    case 4: return QStringLiteral("SENSOR");
    default: return hexName(type);
    }
}

AppData Advert::parseAppData() const
{
    BufferReader reader(appData);
    const int flags = reader.readUInt8();
    AppData data;
    // The position comes before the name in the data, so it must be read first or its eight bytes
    // would be taken for the name.
    if (flags & flagHasPosition) {
        const int32_t latitude = reader.readInt32LE();
        const int32_t longitude = reader.readInt32LE();
        // The stored integer counts millionths of a degree, so 52520000 becomes 52.52; the real
        // divisor keeps the fraction.
        data.latitude = latitude / 1000000.0;
        data.longitude = longitude / 1000000.0;
    }
    if (flags & flagHasName)
        data.name = reader.readString();
    return data;
}

Packet Packet::fromBytes(const QByteArray &bytes)
{
    BufferReader reader(bytes);
    Packet packet;
    packet.raw = bytes;
    packet.header = reader.readUInt8();
    // The header must be set before this call, which reads the route type from it. Header 0x15
    // gives route 1 (FLOOD) and payload type 5 (GROUP_TEXT), so no transport codes follow and the
    // next byte is the path length.
    if (packet.hasTransportCodes()) {
        packet.transportCode1 = reader.readUInt16LE();
        packet.transportCode2 = reader.readUInt16LE();
    }
    // The byte is read as signed, so 0x80 becomes -128 and is refused before it can be used as a
    // length; the longest path is 127 bytes.
    const int pathLength = reader.readInt8();
    if (pathLength < 0)
        throw RangeError(QStringLiteral("negative path length %1").arg(pathLength));
    packet.path = reader.readBytes(pathLength);
    packet.payload = reader.readRemainingBytes();
    return packet;
}

bool Packet::hasTransportCodes() const
{
    return routeType() == routeTransportFlood || routeType() == routeTransportDirect;
}

QString Packet::getRouteTypeString() const
{
    switch (routeType()) {
    case routeTransportFlood: return QStringLiteral("TRANSPORT_FLOOD");
    case routeFlood: return QStringLiteral("FLOOD");
    case routeDirect: return QStringLiteral("DIRECT");
    // routeType() is masked to 0-3, so only routeTransportDirect ends up here.
    default: return QStringLiteral("TRANSPORT_DIRECT");
    }
}

QString Packet::getPayloadTypeString() const { return getPayloadTypeAsString(payloadType()); }

QString Packet::getPayloadTypeAsString(qint64 type)
{
    switch (type) {
    case typeRequest: return QStringLiteral("REQUEST");
    case typeResponse: return QStringLiteral("RESPONSE");
    case typeTextMessage: return QStringLiteral("TEXT_MESSAGE");
    case typeAck: return QStringLiteral("ACK");
    case typeAdvert: return QStringLiteral("ADVERT");
    case typeGroupText: return QStringLiteral("GROUP_TEXT");
    case typeGroupData: return QStringLiteral("GROUP_DATA");
    case typeAnonRequest: return QStringLiteral("ANON_REQUEST");
    case typePath: return QStringLiteral("PATH");
    case typeTrace: return QStringLiteral("TRACE");
    case typeMultipart: return QStringLiteral("MULTIPART");
    case typeControl: return QStringLiteral("CONTROL");
    case typeRawCustom: return QStringLiteral("RAW_CUSTOM");
    // The payload types 12, 13 and 14 have no name and are shown as hex, as is any number outside
    // the nibble, which the wide parameter allows.
    default: return hexName(type);
    }
}

QByteArray Packet::calculatePacketHash() const
{
    QByteArray input;
    input.reserve(payload.size() + 2);
    // Only the payload type goes in, not the whole header, and the path stays out, so copies of
    // one payload that came by different routes hash the same.
    input.append(char(payloadType()));
    // For a trace the path length counts too, so copies of it with paths of different length get
    // different hashes.
    if (payloadType() == typeTrace)
        input.append(char(path.size()));
    input.append(payload);
    return QCryptographicHash::hash(input, QCryptographicHash::Sha256).left(8);
}

std::optional<PacketPayload> Packet::parsePayload() const
{
    switch (payloadType()) {
    case typeRequest: return attempt(*this, &Packet::parsePayloadTypeReq);
    case typeResponse: return attempt(*this, &Packet::parsePayloadTypeResponse);
    case typeTextMessage: return attempt(*this, &Packet::parsePayloadTypeTxtMsg);
    case typeAck: return attempt(*this, &Packet::parsePayloadTypeAck);
    case typeAdvert: return attempt(*this, &Packet::parsePayloadTypeAdvert);
    case typeGroupText: return attempt(*this, &Packet::parsePayloadTypeGrpTxt);
    case typeAnonRequest: return attempt(*this, &Packet::parsePayloadTypeAnonReq);
    case typePath: return attempt(*this, &Packet::parsePayloadTypePath);
    case typeTrace: return attempt(*this, &Packet::parsePayloadTypeTrace);
    case typeMultipart: return attempt(*this, &Packet::parsePayloadTypeMultipart);
    // Named types such as GROUP_DATA and CONTROL end here as well. A new record needs a case above
    // and a place in the PacketPayload variant.
    default: return std::nullopt;
    }
}

EncryptedRequest Packet::parsePayloadTypeReq() const { return readHashPair<EncryptedRequest>(payload); }

EncryptedResponse Packet::parsePayloadTypeResponse() const { return readHashPair<EncryptedResponse>(payload); }

TxtMsg Packet::parsePayloadTypeTxtMsg() const { return readHashPair<TxtMsg>(payload); }

PathResponse Packet::parsePayloadTypePath() const { return readHashPair<PathResponse>(payload); }

Ack Packet::parsePayloadTypeAck() const
{
    BufferReader reader(payload);
    return Ack{reader.readUInt32LE()};
}

Advert Packet::parsePayloadTypeAdvert() const { return Advert::fromBytes(payload); }

GrpTxt Packet::parsePayloadTypeGrpTxt() const
{
    BufferReader reader(payload);
    return GrpTxt{reader.readUInt8()};
}

AnonReq Packet::parsePayloadTypeAnonReq() const
{
    BufferReader reader(payload);
    AnonReq request;
    request.destinationHash = reader.readUInt8();
    // An anonymous request carries the sender's full key where the other requests have a one-byte
    // hash.
    request.senderPublicKey = reader.readBytes(publicKeySize);
    return request;
}

Trace Packet::parsePayloadTypeTrace() const
{
    BufferReader reader(payload);
    Trace trace{reader.readUInt32LE()};
    reader.readUInt32LE(); // authentication code: must be there, not kept
    return trace;
}

Multipart Packet::parsePayloadTypeMultipart() const
{
    BufferReader reader(payload);
    const int first = reader.readUInt8();
    Multipart multipart;
    // The byte holds two numbers: 0x23 means remaining 2 and inner type 3, an ACK.
    multipart.remaining = first >> 4;
    multipart.innerType = first & 0x0F;
    // The size is tested first so that an ACK with a cut-off code still gives a record, only
    // without ack, instead of throwing. An empty payload has already thrown at the first read.
    if (multipart.innerType == typeAck && reader.remaining() >= 4)
        multipart.ack = Ack{reader.readUInt32LE()};
    return multipart;
}
