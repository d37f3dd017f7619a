// Any byte sequence handed over as a frame either decodes or fails with the reader's RangeError;
// nothing else may escape, crash, hang or trip a sanitizer.
#include "radio/connection/connection.h"
#include "radio/exceptions/errors.h"
#include "radio/io/buffer_reader.h"
#include "radio/packets/records.h"

#include <QCoreApplication>

#include <cstdint>
#include <cstdlib>

namespace {
// A Connection whose abstract parts do nothing: writes complete at once and go nowhere, so frames
// are handled without a device.
class SinkConnection : public Connection
{
public:
    QCoro::Task<> disconnect() override { co_return; }
    bool isConnected() const override { return true; }

protected:
    QCoro::Task<> writeFrame(QByteArray) override { co_return; }
};

// Each decoder alone, selected by the first byte, so every layout is reached with arbitrary tails.
void decodeDirectly(const QByteArray &bytes)
{
    // An empty input has no selector byte, and bytes[0] would be out of range.
    if (bytes.isEmpty())
        return;
    const QByteArray body = bytes.mid(1);
    BufferReader r(body);
    // Remainders 0 to 28 each pick one reader and 29 falls to the default. A first byte of 31, for
    // example, gives 1 and runs SelfInfoResponse::read on the remaining bytes. Results are
    // dropped: only how the call ends matters.
    switch (uint8_t(bytes[0]) % 30) {
    case 0: ContactResponse::read(r); break;
    case 1: SelfInfoResponse::read(r); break;
    case 2: SentResponse::read(r); break;
    // The parity of the input's length sets the second argument, so one selector byte reaches both
    // variants: 3 bytes pass 1, 4 bytes pass 0.
    case 3: ContactMessageRecvResponse::read(r, bytes.size() % 2); break;
    case 4: ChannelMessageRecvResponse::read(r, bytes.size() % 2); break;
    case 5: BatteryAndStorageResponse::read(r); break;
    case 6: DeviceInfoResponse::read(r); break;
    case 7: ChannelInfoResponse::read(r); break;
    case 8: AdvertPath::read(r); break;
    case 9: LoginSuccessPush::read(r); break;
    case 10: StatusResponsePush::read(r); break;
    case 11: LogRxDataPush::read(r); break;
    case 12: TraceDataPush::read(r); break;
    case 13: TelemetryResponsePush::read(r); break;
    case 14: BinaryResponsePush::read(r); break;
    case 15: PathDiscoveryResponsePush::read(r); break;
    case 16: ControlDataPush::read(r); break;
    case 17: AdvertPush::read(r); break;
    case 18: PathUpdatedPush::read(r); break;
    case 19: SendConfirmedPush::read(r); break;
    case 20: ContactsStartResponse::read(r); break;
    case 21: EndOfContactsResponse::read(r); break;
    case 22: ExportContactResponse::read(r); break;
    case 23: PrivateKeyResponse::read(r); break;
    case 24: SignStartResponse::read(r); break;
    case 25: SignatureResponse::read(r); break;
    case 26: CustomVarsResponse::read(r); break;
    case 27: CurrentTimeResponse::read(r); break;
    case 28: TuningParams::read(r); break;
    default: SelfInfoResponse::fromJson(body); break;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // This function runs many times in one process, while only one application object may exist.
    // QCoreApplication keeps references to argc and argv, so these must live as long as it does.
    static int argc = 1;
    static char name[] = "fuzz_frames";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    // Shared by all inputs: whatever state a frame leaves in it is there for the next one.
    static SinkConnection connection;

    const QByteArray frame(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        connection.onFrameReceived(frame);
    } catch (const RangeError &) {
    }
    try {
        // In its own try block, so a RangeError from the frame handling above does not skip it.
        // FormatError is accepted only here.
        decodeDirectly(frame);
    } catch (const RangeError &) {
    } catch (const FormatError &) {
    }
    return 0;
}
