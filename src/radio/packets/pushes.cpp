/*
 * Turns the bytes of a push frame into plain records, one read function per push. The reader keeps
 * the position, so the order of the calls is the wire layout, and a value that no record keeps
 * must still be read to reach the next field. Variable-length data either takes the rest of the
 * frame or follows its own length byte.
 */
#include "radio/packets/pushes.h"

#include "radio/constants.h"
#include "radio/io/buffer_reader.h"

namespace {

constexpr int keyPrefixSize = 6;

} // namespace

AdvertPush AdvertPush::read(BufferReader &reader)
{
    return {.publicKey = reader.readBytes(32)};
}

PathUpdatedPush PathUpdatedPush::read(BufferReader &reader)
{
    return {.publicKey = reader.readBytes(32)};
}

SendConfirmedPush SendConfirmedPush::read(BufferReader &reader)
{
    SendConfirmedPush confirmed{.ackCode = reader.readUInt32LE()};
    // Four more bytes belong to the frame and are dropped; a frame that ends inside them still
    // throws.
    reader.readUInt32LE();
    return confirmed;
}

LoginSuccessPush LoginSuccessPush::read(BufferReader &reader)
{
    LoginSuccessPush login;
    login.isAdmin = reader.readUInt8();
    login.pubKeyPrefix = reader.readBytes(keyPrefixSize);
    // The length of the frame tells which trailing fields exist: 6 bytes left fill all three, 4
    // fill the timestamp alone, and 0 leave all three null.
    if (reader.remaining() >= 4)
        login.remoteTimestamp = reader.readUInt32LE();
    if (reader.remaining() >= 1)
        login.permissions = reader.readUInt8();
    if (reader.remaining() >= 1)
        login.firmwareVerLevel = reader.readUInt8();
    return login;
}

StatusResponsePush StatusResponsePush::read(BufferReader &reader)
{
    reader.readUInt8();
    StatusResponsePush status;
    status.pubKeyPrefix = reader.readBytes(keyPrefixSize);
    status.statusData = reader.readRemainingBytes();
    return status;
}

LogRxDataPush LogRxDataPush::read(BufferReader &reader)
{
    LogRxDataPush log;
    log.snr = reader.readInt8() / Constants::snrQuartersPerDb;
    // The byte between the SNR and the packet is not kept; without this read, raw would start one
    // byte early.
    reader.readInt8();
    log.raw = reader.readRemainingBytes();
    return log;
}

TraceDataPush TraceDataPush::read(BufferReader &reader)
{
    TraceDataPush trace;
    reader.readUInt8();
    trace.pathLen = reader.readUInt8();
    reader.readUInt8();
    trace.tag = reader.readUInt32LE();
    reader.readUInt32LE();
    // One length byte sizes both lists. With pathLen 3, three hash bytes come first, then three
    // SNR bytes, then lastSnr, 18 bytes in all after the code.
    trace.pathHashes = reader.readBytes(trace.pathLen);
    trace.pathSnrs = reader.readInt8List(trace.pathLen);
    trace.lastSnr = reader.readInt8();
    return trace;
}

TelemetryResponsePush TelemetryResponsePush::read(BufferReader &reader)
{
    reader.readUInt8();
    TelemetryResponsePush telemetry;
    telemetry.pubKeyPrefix = reader.readBytes(keyPrefixSize);
    telemetry.lppData = reader.readRemainingBytes();
    return telemetry;
}

BinaryResponsePush BinaryResponsePush::read(BufferReader &reader)
{
    reader.readUInt8();
    BinaryResponsePush response;
    response.tag = reader.readUInt32LE();
    response.data = reader.readRemainingBytes();
    return response;
}

std::optional<PathDiscoveryResponsePush> PathDiscoveryResponsePush::read(BufferReader &reader)
{
    // Checked before anything else is read, so a rejected frame leaves the reader just one byte
    // further.
    if (reader.readUInt8() != 0)
        return std::nullopt;
    PathDiscoveryResponsePush discovery;
    discovery.pubKeyPrefix = reader.readBytes(keyPrefixSize);
    discovery.outPathLen = reader.readUInt8();
    discovery.outPath = reader.readBytes(discovery.outPathLen);
    // The place of this length depends on the path before it: an outPathLen of 2 puts it 10 bytes
    // after the start. A length of 0 gives an empty path.
    discovery.inPathLen = reader.readUInt8();
    discovery.inPath = reader.readBytes(discovery.inPathLen);
    return discovery;
}

ControlDataPush ControlDataPush::read(BufferReader &reader)
{
    ControlDataPush control;
    control.snr = reader.readInt8() / Constants::snrQuartersPerDb;
    reader.readInt8();
    reader.readUInt8();
    control.payload = reader.readRemainingBytes();
    return control;
}
