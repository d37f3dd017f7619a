/*
 * Turns the bytes of a response frame into plain records, reading fields in wire order from a
 * reader that the caller has placed after the code. Values that no record keeps are still read, so
 * that later fields line up and a short frame still throws. Newer and older layouts are told apart
 * by a caller's flag, by a version field or by the bytes left. A failed read passes to the caller,
 * except for a contact's name, which gets a placeholder.
 */
#include "radio/packets/responses.h"

#include "radio/constants.h"
#include "radio/exceptions/errors.h"
#include "radio/io/buffer_reader.h"
#include "radio/logging/app_logger.h"

namespace {

// Codes 16 and 17 put the SNR and two reserved bytes in front of the older layout.
std::optional<double> readLeadingSnr(BufferReader &reader, bool withSnr)
{
    // Nothing is read for the older layout, so its first field is still next.
    if (!withSnr)
        return std::nullopt;
    const double snr = reader.readInt8() / Constants::snrQuartersPerDb;
    reader.readBytes(2);
    return snr;
}

} // namespace

ContactsStartResponse ContactsStartResponse::read(BufferReader &reader)
{
    return {.count = reader.readUInt32LE()};
}

bool ContactResponse::hasPermissionTelemetryModeBase() const
{
    // The telemetry bits start at bit 1 of flags, so the shift drops bit 0: flags of 6 become 3
    // before the mask.
    return ((flags >> 1) & Constants::telemetryPermissions.base) != 0;
}

bool ContactResponse::hasPermissionTelemetryModeLocation() const
{
    return ((flags >> 1) & Constants::telemetryPermissions.location) != 0;
}

bool ContactResponse::hasPermissionTelemetryModeEnvironment() const
{
    return ((flags >> 1) & Constants::telemetryPermissions.environment) != 0;
}

ContactResponse ContactResponse::read(BufferReader &reader)
{
    ContactResponse contact;
    contact.publicKey = reader.readBytes(32);
    contact.type = reader.readUInt8();
    contact.flags = reader.readUInt8();
    // Read as signed, so the byte 0xFF becomes -1.
    contact.outPathLen = reader.readInt8();
    // The field has a fixed width. Reading only outPathLen bytes would put the name and all later
    // fields out of place.
    contact.outPath = reader.readBytes(outPathSize);
    try {
        contact.advName = reader.readCString(advNameSize);
    } catch (const RangeError &e) {
        // The reader has not moved, so the fields behind the name are read from here.
        AppLogger::logDebug(QStringLiteral("[Connection] failed to parse advName: ") + errorText(e));
        contact.advName = QStringLiteral("<Unknown Name>");
    }
    // These four fields need 16 bytes even after a placeholder name; with fewer left, the read
    // throws and no contact is returned.
    contact.lastAdvert = reader.readUInt32LE();
    contact.advLat = reader.readInt32LE();
    contact.advLon = reader.readInt32LE();
    contact.lastMod = reader.readUInt32LE();
    return contact;
}

EndOfContactsResponse EndOfContactsResponse::read(BufferReader &reader)
{
    // The value is dropped, but a frame without these four bytes throws.
    reader.readUInt32LE();
    return {};
}

SentResponse SentResponse::read(BufferReader &reader)
{
    SentResponse sent;
    sent.sendResult = reader.readInt8();
    sent.expectedAckCrc = reader.readUInt32LE();
    sent.suggestedTimeoutMillis = reader.readUInt32LE();
    return sent;
}

ContactMessageRecvResponse ContactMessageRecvResponse::read(BufferReader &reader, bool withSnr)
{
    ContactMessageRecvResponse message;
    message.snr = readLeadingSnr(reader, withSnr);
    message.pubKeyPrefix = reader.readBytes(6);
    message.pathLen = reader.readInt8();
    message.txtType = reader.readInt8();
    message.senderTimestamp = reader.readUInt32LE();
    // Only this text type has four author bytes before the text; left unread, they would become
    // the start of the message.
    if (message.txtType == Constants::txtTypes.signedPlain)
        message.roomPostAuthorPubKeyPrefix = reader.readBytes(4);
    message.text = reader.readString();
    return message;
}

ChannelMessageRecvResponse ChannelMessageRecvResponse::read(BufferReader &reader, bool withSnr)
{
    ChannelMessageRecvResponse message;
    message.snr = readLeadingSnr(reader, withSnr);
    message.channelIdx = reader.readInt8();
    // Unsigned here but signed in a contact message: the byte 0xFF gives 255 here and -1 there.
    message.pathLen = reader.readUInt8();
    message.txtType = reader.readUInt8();
    message.senderTimestamp = reader.readUInt32LE();
    message.text = reader.readString();
    return message;
}

CurrentTimeResponse CurrentTimeResponse::read(BufferReader &reader)
{
    reader.readUInt32LE();
    return {};
}

ExportContactResponse ExportContactResponse::read(BufferReader &reader)
{
    return {.advert = reader.readRemainingBytes()};
}

BatteryAndStorageResponse BatteryAndStorageResponse::read(BufferReader &reader)
{
    BatteryAndStorageResponse battery;
    battery.batteryMilliVolts = reader.readUInt16LE();
    // Tests for both 4-byte values at once, so that a frame with 4 to 7 bytes left sets neither.
    if (reader.remaining() >= 8) {
        battery.storageUsedKb = reader.readUInt32LE();
        battery.storageTotalKb = reader.readUInt32LE();
    }
    return battery;
}

DeviceInfoResponse DeviceInfoResponse::read(BufferReader &reader)
{
    DeviceInfoResponse info;
    info.firmwareProtocolVersion = reader.readUInt8();
    // The byte counts contacts in pairs: 50 means 100, and the highest possible limit is 510.
    info.maxContacts = reader.readUInt8() * 2;
    info.maxChannels = reader.readUInt8();
    info.blePin = reader.readUInt32LE();
    info.firmwareBuildDate = reader.readCString(12);
    // Above version 1 the model and version are fixed fields of 40 and 20 bytes. Otherwise the
    // model is simply the rest of the frame and version stays null.
    if (info.firmwareProtocolVersion > 1) {
        info.model = reader.readCString(40);
        info.version = reader.readCString(20);
    } else {
        info.model = reader.readString();
    }
    return info;
}

PrivateKeyResponse PrivateKeyResponse::read(BufferReader &reader)
{
    return {.privateKey = reader.readBytes(64)};
}

std::optional<ChannelInfoResponse> ChannelInfoResponse::read(BufferReader &reader)
{
    ChannelInfoResponse channel;
    channel.channelIdx = reader.readUInt8();
    channel.name = reader.readCString(32);
    // Must come after the name is read. A longer remainder is refused as well as a shorter one,
    // and both give nothing, not an exception.
    if (reader.remaining() != 16)
        return std::nullopt;
    channel.secret = reader.readBytes(16);
    return channel;
}

SignStartResponse SignStartResponse::read(BufferReader &reader)
{
    // Skips the byte before the limit; without this the four length bytes would be read one place
    // early.
    reader.readUInt8();
    return {.maxSignDataLength = reader.readUInt32LE()};
}

SignatureResponse SignatureResponse::read(BufferReader &reader)
{
    return {.signature = reader.readBytes(64)};
}

CustomVarsResponse CustomVarsResponse::read(BufferReader &reader)
{
    return {.vars = reader.readString()};
}

AdvertPath AdvertPath::read(BufferReader &reader)
{
    reader.readUInt32LE();
    AdvertPath advert;
    // The path has no fixed width: this byte says how many bytes follow, and 0 gives an empty
    // path.
    advert.pathLen = reader.readUInt8();
    advert.path = reader.readBytes(advert.pathLen);
    return advert;
}

TuningParams TuningParams::read(BufferReader &reader)
{
    // Both values are read and dropped, so a frame with fewer than 8 bytes throws although the
    // record is empty.
    reader.readUInt32LE();
    reader.readUInt32LE();
    return {};
}
