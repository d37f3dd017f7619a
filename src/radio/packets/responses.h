#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

class BufferReader;

// Records of the radio's responses (codes 2 to 23). Each read() starts at the byte after the code
// and throws the reader's RangeError when the frame ends before a field that is not optional.

/** Code 2: a contact download begins. */
struct ContactsStartResponse {
    uint32_t count = 0;

    static ContactsStartResponse read(BufferReader &reader);
    bool operator==(const ContactsStartResponse &) const = default;
};

/** Code 3 (and push 138, a newly heard node): one contact as the radio keeps it. */
struct ContactResponse {
    static constexpr int outPathSize = 64;
    static constexpr int advNameSize = 32;

    QByteArray publicKey{};
    int type = 0;
    int flags = 0;
    /** -1 when no path is known. */
    int outPathLen = 0;
    /** The whole path field as received, whatever outPathLen says. */
    QByteArray outPath{};
    QString advName{};
    uint32_t lastAdvert = 0;
    int32_t advLat = 0;
    int32_t advLon = 0;
    uint32_t lastMod = 0;

    bool hasPermissionTelemetryModeBase() const;
    bool hasPermissionTelemetryModeLocation() const;
    bool hasPermissionTelemetryModeEnvironment() const;

    /** A name field cut short by the end of the frame is logged and read as "<Unknown Name>". */
    static ContactResponse read(BufferReader &reader);
    bool operator==(const ContactResponse &) const = default;
};

/** Code 4: the contact download is complete. */
struct EndOfContactsResponse {
    static EndOfContactsResponse read(BufferReader &reader);
    bool operator==(const EndOfContactsResponse &) const = default;
};

/** Code 6: the radio took a command that is answered later (message, remote request). */
struct SentResponse {
    int sendResult = 0;
    /** The acknowledgement code to expect, or the tag of a remote request. */
    uint32_t expectedAckCrc = 0;
    uint32_t suggestedTimeoutMillis = 0;

    static SentResponse read(BufferReader &reader);
    bool operator==(const SentResponse &) const = default;
};

/** Codes 7 and 16: a direct message taken from the radio's queue. */
struct ContactMessageRecvResponse {
    QByteArray pubKeyPrefix{};
    int pathLen = 0;
    int txtType = 0;
    uint32_t senderTimestamp = 0;
    /** Only for room-server posts (text type 2). */
    std::optional<QByteArray> roomPostAuthorPubKeyPrefix{};
    QString text{};
    /** dB; only the newer form (code 16) carries it. */
    std::optional<double> snr{};

    /** withSnr for code 16: an SNR byte and two reserved bytes come first. */
    static ContactMessageRecvResponse read(BufferReader &reader, bool withSnr);
    bool operator==(const ContactMessageRecvResponse &) const = default;
};

/** Codes 8 and 17: a channel message taken from the radio's queue. */
struct ChannelMessageRecvResponse {
    int channelIdx = 0;
    int pathLen = 0;
    int txtType = 0;
    uint32_t senderTimestamp = 0;
    /** The sender's name, ": " and the message, as the radio gives it. */
    QString text{};
    /** dB; only the newer form (code 17) carries it. */
    std::optional<double> snr{};

    /** withSnr for code 17: an SNR byte and two reserved bytes come first. */
    static ChannelMessageRecvResponse read(BufferReader &reader, bool withSnr);
    bool operator==(const ChannelMessageRecvResponse &) const = default;
};

/** Code 9: the radio's clock; nobody uses the value. */
struct CurrentTimeResponse {
    static CurrentTimeResponse read(BufferReader &reader);
    bool operator==(const CurrentTimeResponse &) const = default;
};

/** Code 11: a contact exported as advert bytes. */
struct ExportContactResponse {
    QByteArray advert{};

    static ExportContactResponse read(BufferReader &reader);
    bool operator==(const ExportContactResponse &) const = default;
};

/** Code 12: battery voltage and, from newer firmware, storage use. */
struct BatteryAndStorageResponse {
    int batteryMilliVolts = 0;
    /** Both null unless the frame holds both. */
    std::optional<uint32_t> storageUsedKb{};
    std::optional<uint32_t> storageTotalKb{};

    static BatteryAndStorageResponse read(BufferReader &reader);
    bool operator==(const BatteryAndStorageResponse &) const = default;
};

/** Code 13: firmware protocol version, limits, PIN and build. */
struct DeviceInfoResponse {
    int firmwareProtocolVersion = 0;
    int maxContacts = 0;
    int maxChannels = 0;
    uint32_t blePin = 0;
    QString firmwareBuildDate{};
    QString model{};
    /** Null from protocol version 1, which has no version field. */
    std::optional<QString> version{};

    static DeviceInfoResponse read(BufferReader &reader);
    bool operator==(const DeviceInfoResponse &) const = default;
};

/** Code 14: the exported identity key. */
struct PrivateKeyResponse {
    QByteArray privateKey{};

    static PrivateKeyResponse read(BufferReader &reader);
    bool operator==(const PrivateKeyResponse &) const = default;
};

/** Code 18: one channel slot. */
struct ChannelInfoResponse {
    int channelIdx = 0;
    QString name{};
    QByteArray secret{};

    /** Nothing unless exactly 16 secret bytes follow the name field. */
    static std::optional<ChannelInfoResponse> read(BufferReader &reader);
    bool operator==(const ChannelInfoResponse &) const = default;
};

/** Code 19: signing may begin. */
struct SignStartResponse {
    uint32_t maxSignDataLength = 0;

    static SignStartResponse read(BufferReader &reader);
    bool operator==(const SignStartResponse &) const = default;
};

/** Code 20: the signature over the data sent. */
struct SignatureResponse {
    QByteArray signature{};

    static SignatureResponse read(BufferReader &reader);
    bool operator==(const SignatureResponse &) const = default;
};

/** Code 21: "name:value" pairs joined by commas. */
struct CustomVarsResponse {
    QString vars{};

    static CustomVarsResponse read(BufferReader &reader);
    bool operator==(const CustomVarsResponse &) const = default;
};

/** Code 22: the path of a node's last advert. */
struct AdvertPath {
    int pathLen = 0;
    QByteArray path{};

    QByteArray getPath() const { return path.left(pathLen); }

    static AdvertPath read(BufferReader &reader);
    bool operator==(const AdvertPath &) const = default;
};

/** Code 23: the radio's tuning values; nobody uses them. */
struct TuningParams {
    static TuningParams read(BufferReader &reader);
    bool operator==(const TuningParams &) const = default;
};
