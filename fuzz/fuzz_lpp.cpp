// Any byte sequence handed to the telemetry decoders either decodes or fails with the reader's
// RangeError; nothing else may escape, crash, hang or trip a sanitizer.
#include "radio/exceptions/errors.h"
#include "radio/packets/remote_records.h"
#include "radio/telemetry/cayenne_lpp.h"

#include <QCoreApplication>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_lpp";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);

    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        const CayenneLppTelemetry telemetry = CayenneLpp::parse(bytes);
        for (int channel : telemetry.getChannels()) {
            (void)telemetry.getGps(channel);
            (void)telemetry.getTemperature(channel);
            (void)telemetry.getUnixTime(channel);
        }
    } catch (const RangeError &) {
    }
    // The other remote payloads the application decodes from pushes.
    try {
        RepeaterStats::read(bytes);
    } catch (const RangeError &) {
    }
    try {
        RoomStats::read(bytes);
    } catch (const RangeError &) {
    }
    try {
        RepeaterNeighboursResponse::read(bytes);
    } catch (const RangeError &) {
    }
    try {
        NodeDiscoverResponse::read(bytes);
    } catch (const RangeError &) {
    }
    AccessListResponse::read(bytes);
    return 0;
}
