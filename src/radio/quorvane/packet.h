#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <variant>

// Payload records of an over-the-air packet. A "hash" is one byte: the first byte of a node's public key.

struct EncryptedRequest {
    int destinationHash = 0;
    int sourceHash = 0;
    bool operator==(const EncryptedRequest &) const = default;
};

struct EncryptedResponse {
    int destinationHash = 0;
    int sourceHash = 0;
    bool operator==(const EncryptedResponse &) const = default;
};

struct TxtMsg {
    int destinationHash = 0;
    int sourceHash = 0;
    bool operator==(const TxtMsg &) const = default;
};

struct PathResponse {
    int destinationHash = 0;
    int sourceHash = 0;
    bool operator==(const PathResponse &) const = default;
};

struct Ack {
    uint32_t ackCode = 0;
    bool operator==(const Ack &) const = default;
};

/** Only the channel hash; the encrypted rest is read by DecryptedGroupTextPayload. */
struct GrpTxt {
    int channelHash = 0;
    bool operator==(const GrpTxt &) const = default;
};

struct AnonReq {
    int destinationHash = 0;
    QByteArray senderPublicKey{};
    bool operator==(const AnonReq &) const = default;
};

struct Trace {
    uint32_t tag = 0;
    bool operator==(const Trace &) const = default;
};

struct Multipart {
    int remaining = 0;
    int innerType = 0;
    /** Present only for an inner ACK followed by its 4-byte code. */
    std::optional<Ack> ack{};
    bool operator==(const Multipart &) const = default;
};

/** What an advert's app data says, each field absent unless its flag is set. */
struct AppData {
    std::optional<double> latitude{};
    std::optional<double> longitude{};
    std::optional<QString> name{};
    bool operator==(const AppData &) const = default;
};

struct Advert {
    static constexpr int flagHasPosition = 0x10;
    static constexpr int flagHasName = 0x80;

    QByteArray publicKey{};
    /** Everything after the signature: flags byte first; may be empty. */
    QByteArray appData{};

    /** Public key (32), timestamp (4) and signature (64) must be there; RangeError otherwise. */
    static Advert fromBytes(const QByteArray &payload);

    /** Low nibble of the flags byte; RangeError when the app data is empty. */
    int getType() const;
    /** "NONE", "CHAT", "REPEATER", "ROOM", "SENSOR" or "0x.."; "NONE" for empty app data, so a list never fails on it. */
    QString getTypeString() const;
    static QString typeString(int type);
    /** RangeError when the app data is empty or ends inside the position. */
    AppData parseAppData() const;

    bool operator==(const Advert &) const = default;
};

using PacketPayload =
    std::variant<EncryptedRequest, EncryptedResponse, TxtMsg, Ack, Advert, GrpTxt, AnonReq, PathResponse, Trace, Multipart>;

/** One over-the-air packet as the radio heard it: header, transport codes, path and payload. */
struct Packet {
    enum RouteType { routeTransportFlood = 0, routeFlood = 1, routeDirect = 2, routeTransportDirect = 3 };
    enum PayloadType {
        typeRequest = 0,
        typeResponse = 1,
        typeTextMessage = 2,
        typeAck = 3,
        typeAdvert = 4,
        typeGroupText = 5,
        typeGroupData = 6,
        typeAnonRequest = 7,
        typePath = 8,
        typeTrace = 9,
        typeMultipart = 10,
        typeControl = 11,
        typeRawCustom = 15,
    };

    QByteArray raw{};
    int header = 0;
    QByteArray path{};
    QByteArray payload{};
    std::optional<int> transportCode1{};
    std::optional<int> transportCode2{};

    /**
     * RangeError when the bytes end inside the header fields or the path, or the path-length byte is
     * 128 or more (a negative count); no partial packet is ever made.
     */
    static Packet fromBytes(const QByteArray &bytes);

    int routeType() const { return header & 0x03; }
    int payloadType() const { return (header >> 2) & 0x0F; }
    bool hasTransportCodes() const;
    QString getRouteTypeString() const;
    QString getPayloadTypeString() const;
    static QString getPayloadTypeAsString(qint64 type);

    /** First 8 bytes of SHA-256 over the payload type, the path length (TRACE only) and the payload. */
    QByteArray calculatePacketHash() const;

    /** The record for the payload type; absent for types without one and for a payload too short. */
    std::optional<PacketPayload> parsePayload() const;

    // Each reads its layout from the start of the payload and throws RangeError when it is too short.
    EncryptedRequest parsePayloadTypeReq() const;
    EncryptedResponse parsePayloadTypeResponse() const;
    TxtMsg parsePayloadTypeTxtMsg() const;
    Ack parsePayloadTypeAck() const;
    Advert parsePayloadTypeAdvert() const;
    GrpTxt parsePayloadTypeGrpTxt() const;
    AnonReq parsePayloadTypeAnonReq() const;
    PathResponse parsePayloadTypePath() const;
    Trace parsePayloadTypeTrace() const;
    Multipart parsePayloadTypeMultipart() const;

    bool operator==(const Packet &) const = default;
};
