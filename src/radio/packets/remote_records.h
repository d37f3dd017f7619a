#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

// Records that remote requests build from a push: status blocks, access lists and neighbour pages.
// Every read() throws the reader's RangeError when the bytes end before a field that is not optional.

/** A repeater's status block; little-endian, signed where the radio measures below zero. */
struct RepeaterStats {
    int batteryMilliVolts = 0;
    int txQueueLength = 0;
    int noiseFloor = 0;
    int lastRssi = 0;
    uint32_t packetsReceived = 0;
    uint32_t packetsSent = 0;
    uint32_t txAirTimeSecs = 0;
    uint32_t uptimeSecs = 0;
    uint32_t sentFlood = 0;
    uint32_t sentDirect = 0;
    uint32_t receivedFlood = 0;
    uint32_t receivedDirect = 0;
    int debugFlags = 0;
    /** Quarter dB. */
    int lastSnr = 0;
    int directDuplicates = 0;
    int floodDuplicates = 0;
    /** Older firmware sends no receive air time. */
    std::optional<uint32_t> rxAirTimeSecs{};

    static RepeaterStats read(const QByteArray &statusData);
    bool operator==(const RepeaterStats &) const = default;
};

/** A room server's status block: the repeater's first sixteen fields, then its message counts. */
struct RoomStats {
    int batteryMilliVolts = 0;
    int txQueueLength = 0;
    int noiseFloor = 0;
    int lastRssi = 0;
    uint32_t packetsReceived = 0;
    uint32_t packetsSent = 0;
    uint32_t txAirTimeSecs = 0;
    uint32_t uptimeSecs = 0;
    uint32_t sentFlood = 0;
    uint32_t sentDirect = 0;
    uint32_t receivedFlood = 0;
    uint32_t receivedDirect = 0;
    int debugFlags = 0;
    /** Quarter dB. */
    int lastSnr = 0;
    int directDuplicates = 0;
    int floodDuplicates = 0;
    int messagesPosted = 0;
    int messagesPushed = 0;

    static RoomStats read(const QByteArray &statusData);
    bool operator==(const RoomStats &) const = default;
};

/** A user's permissions on a remote node: the role in bits 0-1, the two alert flags in bits 6 and 7. */
struct AclPermissions {
    int value = 0;

    static AclPermissions fromValues(int role, bool recvAlertsHi, bool recvAlertsLo);
    int role() const { return value & 3; }
    /** "Unknown", "Read Only", "Read/Write" or "Admin". */
    QString getAccessLevelString() const;
    bool isRecvAlertsHiEnabled() const { return value & 128; }
    bool isRecvAlertsLoEnabled() const { return value & 64; }
    bool operator==(const AclPermissions &) const = default;
};

struct AccessListItem {
    /** The leading 6 bytes of the user's public key. */
    QByteArray pubKeyPrefix{};
    AclPermissions permissions{};
    bool operator==(const AccessListItem &) const = default;
};

struct AccessListResponse {
    QList<AccessListItem> items{};

    /** 7-byte entries; an all-zero entry is padding and an incomplete last entry is dropped. */
    static AccessListResponse read(const QByteArray &data);
    bool operator==(const AccessListResponse &) const = default;
};

struct RepeaterNeighbourItem {
    /** 4 bytes. */
    QByteArray pubKeyPrefix{};
    uint32_t heardSecondsAgo = 0;
    /** dB. */
    double snr = 0;
    bool operator==(const RepeaterNeighbourItem &) const = default;
};

/** One page of a repeater's neighbours and how many it knows in all. */
struct RepeaterNeighboursResponse {
    int totalNeighboursCount = 0;
    QList<RepeaterNeighbourItem> neighbours{};

    static RepeaterNeighboursResponse read(const QByteArray &data);
    bool operator==(const RepeaterNeighboursResponse &) const = default;
};

/** A neighbour as the neighbour screens show it, from a binary page or from the text command. */
struct NeighbourInfo {
    QByteArray pubKeyPrefix{};
    std::optional<qint64> advertTimestamp{};
    std::optional<qint64> heardSecondsAgo{};
    /** dB. */
    double snr = 0;

    static NeighbourInfo fromItem(const RepeaterNeighbourItem &item);
    /** When it was heard, in Unix seconds; 0 when nothing tells. */
    qint64 getAdvertTimestampSeconds() const;
    bool operator==(const NeighbourInfo &) const = default;
};

/** An answer to a node discovery request, carried in a control-data payload. */
struct NodeDiscoverResponse {
    int advType = 0;
    /** dB, as the answering node heard the request. */
    double snr = 0;
    uint32_t tag = 0;
    QByteArray publicKey{};

    /** Nothing when the payload is of another control type; RangeError when an answer is cut short. */
    static std::optional<NodeDiscoverResponse> read(const QByteArray &payload);
    bool operator==(const NodeDiscoverResponse &) const = default;
};
