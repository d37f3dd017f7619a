// Any byte sequence either parses as a packet or fails with RangeError; a parsed packet splits into
// exactly the bytes it came from, and parsePayload never throws. The same bytes are also read as an
// advert payload and as advert app data.
#include "radio/exceptions/errors.h"
#include "radio/quorvane/packet.h"

#include <cstdint>
#include <cstdlib>

namespace {
// Aborts instead of throwing, so the RangeError handlers around some checks cannot swallow a
// failed one.
void check(bool condition)
{
    if (!condition)
        std::abort();
}

// The type string is asked for outside the try block: it must be non-empty for any app data, and
// an exception from it ends the run. The type and the parsing may fail with RangeError.
void readAppData(const Advert &advert)
{
    check(!advert.getTypeString().isEmpty());
    try {
        check(advert.getType() >= 0 && advert.getType() < 16);
        advert.parseAppData();
    } catch (const RangeError &) {
    }
}

void readPacket(const QByteArray &bytes)
{
    Packet packet;
    try {
        packet = Packet::fromBytes(bytes);
    } catch (const RangeError &) {
        return;
    }
    // Reading bytes[0] relies on fromBytes having refused an empty input.
    check(packet.raw == bytes && packet.header == uint8_t(bytes[0]));
    check(packet.hasTransportCodes() == packet.transportCode1.has_value());
    // One header byte, four bytes of transport codes if present, one more byte, the path and the
    // payload. With codes, a 3-byte path and a 10-byte payload that is 1 + 4 + 1 + 3 + 10 = 19.
    const qsizetype split = 1 + (packet.hasTransportCodes() ? 4 : 0) + 1 + packet.path.size() + packet.payload.size();
    check(split == bytes.size() && bytes.endsWith(packet.payload));
    check(packet.calculatePacketHash().size() == 8);
    check(!packet.getRouteTypeString().isEmpty() && !packet.getPayloadTypeString().isEmpty());

    const std::optional<PacketPayload> payload = packet.parsePayload(); // must not throw
    if (payload)
        if (const Advert *advert = std::get_if<Advert>(&*payload))
            readAppData(*advert);
    // Each typed parser runs whatever type the packet has, and in its own try block, so one that
    // fails does not skip the rest.
    try { packet.parsePayloadTypeReq(); } catch (const RangeError &) {}
    try { packet.parsePayloadTypeResponse(); } catch (const RangeError &) {}
    try { packet.parsePayloadTypeTxtMsg(); } catch (const RangeError &) {}
    try { packet.parsePayloadTypeAck(); } catch (const RangeError &) {}
    try { packet.parsePayloadTypeAdvert(); } catch (const RangeError &) {}
    try { packet.parsePayloadTypeGrpTxt(); } catch (const RangeError &) {}
    try { packet.parsePayloadTypeAnonReq(); } catch (const RangeError &) {}
    try { packet.parsePayloadTypePath(); } catch (const RangeError &) {}
    try { packet.parsePayloadTypeTrace(); } catch (const RangeError &) {}
    try { packet.parsePayloadTypeMultipart(); } catch (const RangeError &) {}
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    readPacket(bytes);
    try {
        readAppData(Advert::fromBytes(bytes));
    } catch (const RangeError &) {
    }
    // Here the whole input is the app data, behind 32 fixed bytes, so even inputs that
    // Advert::fromBytes refuses reach the app data parser.
    readAppData(Advert{QByteArray(32, '\0'), bytes});
    return 0;
}
