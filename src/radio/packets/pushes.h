#pragma once

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <optional>

class BufferReader;

// Records of the radio's pushes (codes 128 and up). Each read() starts at the byte after the code
// and throws the reader's RangeError when the frame ends before a field that is not optional.

/** Push 128: an advert of a known node was heard. */
struct AdvertPush {
    QByteArray publicKey{};

    static AdvertPush read(BufferReader &reader);
    bool operator==(const AdvertPush &) const = default;
};

/** Push 129: the radio changed a contact's path. */
struct PathUpdatedPush {
    QByteArray publicKey{};

    static PathUpdatedPush read(BufferReader &reader);
    bool operator==(const PathUpdatedPush &) const = default;
};

/** Push 130: a sent message was acknowledged. */
struct SendConfirmedPush {
    uint32_t ackCode = 0;

    static SendConfirmedPush read(BufferReader &reader);
    bool operator==(const SendConfirmedPush &) const = default;
};

/** Push 133: a remote login was accepted. Older firmware leaves out the trailing fields. */
struct LoginSuccessPush {
    int isAdmin = 0;
    QByteArray pubKeyPrefix{};
    std::optional<uint32_t> remoteTimestamp{};
    std::optional<int> permissions{};
    std::optional<int> firmwareVerLevel{};

    static LoginSuccessPush read(BufferReader &reader);
    bool operator==(const LoginSuccessPush &) const = default;
};

/** Push 135: a remote node's status block. */
struct StatusResponsePush {
    QByteArray pubKeyPrefix{};
    QByteArray statusData{};

    static StatusResponsePush read(BufferReader &reader);
    bool operator==(const StatusResponsePush &) const = default;
};

/** Push 136: one over-the-air packet as the radio heard it. */
struct LogRxDataPush {
    /** dB. */
    double snr = 0;
    QByteArray raw{};

    static LogRxDataPush read(BufferReader &reader);
    bool operator==(const LogRxDataPush &) const = default;
};

/** Push 137: the answer to a path trace. */
struct TraceDataPush {
    int pathLen = 0;
    uint32_t tag = 0;
    /** One byte per hop. */
    QByteArray pathHashes{};
    /** Quarter dB per hop, as received. */
    QList<int> pathSnrs{};
    /** Quarter dB, as received. */
    int lastSnr = 0;

    static TraceDataPush read(BufferReader &reader);
    bool operator==(const TraceDataPush &) const = default;
};

/** Push 139: CayenneLPP telemetry of a node (or of the radio itself). */
struct TelemetryResponsePush {
    QByteArray pubKeyPrefix{};
    QByteArray lppData{};

    static TelemetryResponsePush read(BufferReader &reader);
    bool operator==(const TelemetryResponsePush &) const = default;
};

/** Push 140: the answer to a binary request, matched by its tag. */
struct BinaryResponsePush {
    uint32_t tag = 0;
    QByteArray data{};

    static BinaryResponsePush read(BufferReader &reader);
    bool operator==(const BinaryResponsePush &) const = default;
};

/** Push 141: the paths to and from a node that answered a path discovery. */
struct PathDiscoveryResponsePush {
    QByteArray pubKeyPrefix{};
    int outPathLen = 0;
    QByteArray outPath{};
    int inPathLen = 0;
    QByteArray inPath{};

    QByteArray getOutPath() const { return outPath.left(outPathLen); }
    QByteArray getInPath() const { return inPath.left(inPathLen); }

    /** Nothing when the byte after the code is not 0. */
    static std::optional<PathDiscoveryResponsePush> read(BufferReader &reader);
    bool operator==(const PathDiscoveryResponsePush &) const = default;
};

/** Push 142: control data, such as node discovery answers. */
struct ControlDataPush {
    /** dB. */
    double snr = 0;
    QByteArray payload{};

    static ControlDataPush read(BufferReader &reader);
    bool operator==(const ControlDataPush &) const = default;
};
