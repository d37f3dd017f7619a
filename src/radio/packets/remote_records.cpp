/*
 * Decodes the byte blocks that remote nodes send back: status, access list, neighbour page and
 * discovery answer. Each read function puts its own reader over the given bytes and takes the
 * fields in wire order. The two status records have no common base, so a template fills the fields
 * they share. Neighbour items are then converted to the form that can also hold an advert time.
 */
#include "radio/packets/remote_records.h"

#include "radio/constants.h"
#include "radio/io/buffer_reader.h"
#include "radio/utils/time_util.h"

namespace {

// The six prefix bytes and one permissions byte.
constexpr int accessEntrySize = 7;
constexpr int accessPrefixSize = 6;
constexpr int neighbourPrefixSize = 4;

// The sixteen fields both status blocks share, in their order.
template <typename Stats>
void readCommonStats(BufferReader &r, Stats &s)
{
    // The order of these reads is the layout, 48 bytes in all, so a moved or resized read shifts
    // every field after it.
    s.batteryMilliVolts = r.readUInt16LE();
    s.txQueueLength = r.readUInt16LE();
    s.noiseFloor = r.readInt16LE();
    s.lastRssi = r.readInt16LE();
    s.packetsReceived = r.readUInt32LE();
    s.packetsSent = r.readUInt32LE();
    s.txAirTimeSecs = r.readUInt32LE();
    s.uptimeSecs = r.readUInt32LE();
    s.sentFlood = r.readUInt32LE();
    s.sentDirect = r.readUInt32LE();
    s.receivedFlood = r.readUInt32LE();
    s.receivedDirect = r.readUInt32LE();
    s.debugFlags = r.readUInt16LE();
    s.lastSnr = r.readInt16LE();
    s.directDuplicates = r.readUInt16LE();
    s.floodDuplicates = r.readUInt16LE();
}

} // namespace

RepeaterStats RepeaterStats::read(const QByteArray &statusData)
{
    BufferReader reader(statusData);
    RepeaterStats stats;
    readCommonStats(reader, stats);
    // A 48-byte block ends here and leaves the air time null; a 52-byte block fills it.
    if (reader.remaining() >= 4)
        stats.rxAirTimeSecs = reader.readUInt32LE();
    return stats;
}

RoomStats RoomStats::read(const QByteArray &statusData)
{
    BufferReader reader(statusData);
    RoomStats stats;
    readCommonStats(reader, stats);
    // Not optional: a room block shorter than 52 bytes throws.
    stats.messagesPosted = reader.readUInt16LE();
    stats.messagesPushed = reader.readUInt16LE();
    return stats;
}

AclPermissions AclPermissions::fromValues(int role, bool recvAlertsHi, bool recvAlertsLo)
{
    // The mask keeps the role from reaching the alert bits; a role of 5 would be stored as 1.
    return {.value = (role & 3) | (recvAlertsHi ? Constants::aclPermissions.recvAlertsHi : 0)
                     | (recvAlertsLo ? Constants::aclPermissions.recvAlertsLo : 0)};
}

QString AclPermissions::getAccessLevelString() const
{
    switch (role()) {
    case Constants::AclPermissions::readOnly: return QStringLiteral("Read Only");
    case Constants::AclPermissions::readWrite: return QStringLiteral("Read/Write");
    case Constants::AclPermissions::admin: return QStringLiteral("Admin");
    default: return QStringLiteral("Unknown");
    }
}

AccessListResponse AccessListResponse::read(const QByteArray &data)
{
    AccessListResponse response;
    BufferReader reader(data);
    // 20 bytes hold two entries, and the 6 left over end the loop without an error.
    while (reader.remaining() >= accessEntrySize) {
        const QByteArray prefix = reader.readBytes(accessPrefixSize);
        const int permissions = reader.readUInt8();
        // Both tests are needed: an entry with a real prefix but permissions 0 is kept.
        if (permissions == 0 && prefix.count('\0') == accessPrefixSize)
            continue;
        response.items.append({.pubKeyPrefix = prefix, .permissions = {.value = permissions}});
    }
    return response;
}

RepeaterNeighboursResponse RepeaterNeighboursResponse::read(const QByteArray &data)
{
    BufferReader reader(data);
    RepeaterNeighboursResponse response;
    response.totalNeighboursCount = reader.readUInt16LE();
    // The number of entries in this page, unlike the total before it. Each takes 9 bytes, and a
    // count larger than the data makes the reader throw, so no partial page is returned.
    const int count = reader.readUInt16LE();
    for (int i = 0; i < count; ++i) {
        RepeaterNeighbourItem item;
        item.pubKeyPrefix = reader.readBytes(neighbourPrefixSize);
        item.heardSecondsAgo = reader.readUInt32LE();
        item.snr = reader.readInt8() / Constants::snrQuartersPerDb;
        response.neighbours.append(item);
    }
    return response;
}

NeighbourInfo NeighbourInfo::fromItem(const RepeaterNeighbourItem &item)
{
    // With no advert time set, getAdvertTimestampSeconds() works from the age instead.
    return {.pubKeyPrefix = item.pubKeyPrefix, .advertTimestamp = std::nullopt,
            .heardSecondsAgo = qint64(item.heardSecondsAgo), .snr = item.snr};
}

qint64 NeighbourInfo::getAdvertTimestampSeconds() const
{
    // A stored time wins over an age. The age is taken from the clock at the moment of the call:
    // 30 seconds at time 1000 gives 970.
    if (advertTimestamp)
        return *advertTimestamp;
    if (heardSecondsAgo)
        return TimeUtil::getCurrentTimestampSeconds() - *heardSecondsAgo;
    return 0;
}

std::optional<NodeDiscoverResponse> NodeDiscoverResponse::read(const QByteArray &payload)
{
    BufferReader reader(payload);
    const int kind = reader.readUInt8();
    // The high four bits hold the control type and the low four the advert type: 0x92 splits into
    // 0x90 and 2. An empty payload throws one line earlier.
    if ((kind & 0xF0) != Constants::controlTypes.nodeDiscoverResp)
        return std::nullopt;
    NodeDiscoverResponse response;
    response.advType = kind & 0x0F;
    response.snr = reader.readInt8() / Constants::snrQuartersPerDb;
    response.tag = reader.readUInt32LE();
    // Takes whatever is left, so the length of the key is not checked here.
    response.publicKey = reader.readRemainingBytes();
    return response;
}
