/*
 * Reads and writes the radio's channel slots. Reading walks the slots from index 0, one getChannel
 * call per slot, until the radio refuses an index, a read fails or the index range runs out; the
 * result carries the channels found so far and how the walk ended. Writing sends name and secret
 * in one frame and waits for the radio's OK, and deleting is such a write with blank contents. The
 * sendCommand methods put the same frames on the link without waiting for an answer.
 */
#include "radio/connection/connection.h"

#include "radio/connection/command_replies.h"
#include "radio/constants.h"
#include "radio/exceptions/errors.h"
#include "radio/io/buffer_writer.h"

#include <QPointer>

using namespace std::chrono_literals;

namespace {
// The slot index is one byte: beyond it the radio would be asked for slot 0 again, without end.
constexpr int slotCount = 256;

QByteArray getChannelFrame(int channelIdx)
{
    return BufferWriter().writeByte(Constants::commandCodes.getChannel).writeByte(channelIdx).toBytes();
}

// No length is written for the secret, so its size decides where the frame ends.
QByteArray setChannelFrame(int channelIdx, const QString &name, const QByteArray &secret)
{
    BufferWriter w;
    w.writeByte(Constants::commandCodes.setChannel).writeByte(channelIdx).writeCString(name).writeBytes(secret);
    return w.toBytes();
}
} // namespace

QCoro::Task<> Connection::sendCommandGetChannel(int channelIdx)
{
    const QByteArray frame = getChannelFrame(channelIdx);
    co_await sendToRadioFrame(frame);
}

QCoro::Task<> Connection::sendCommandSetChannel(int channelIdx, QString name, QByteArray secret)
{
    const QByteArray frame = setChannelFrame(channelIdx, name, secret);
    co_await sendToRadioFrame(frame);
}

QCoro::Task<ChannelInfoResponse> Connection::getChannel(int channelIdx)
{
    // The error kind matters to getChannelSlots, which knows the end of the list by a
    // CompanionErrorException; another kind here would turn the normal end into a failure.
    QCoro::Task<ChannelInfoResponse> reading = runRecordCommand<ChannelInfoResponse>(
        getChannelFrame(channelIdx), Constants::responseCodes.channelInfo, ErrorKind::Companion, 3s);
    co_return co_await std::move(reading);
}

// Drops how the walk ended, so a list cut short looks like a complete one. A caller that has to
// tell them apart needs getChannelSlots.
QCoro::Task<QList<ChannelInfoResponse>> Connection::getChannels(std::function<void(int read)> onProgressUpdated)
{
    ChannelSlots result = co_await getChannelSlots(std::move(onProgressUpdated));
    co_return std::move(result.channels);
}

QCoro::Task<ChannelSlots> Connection::getChannelSlots(std::function<void(int read)> onProgressUpdated)
{
    // Turns null if the Connection is destroyed while this coroutine is suspended, which is why
    // the loop calls through it and not through this.
    QPointer<Connection> self(this);
    ChannelSlots result;
    for (int index = 0; index < slotCount; ++index) {
        try {
            // The link may have gone while the previous slot was read.
            if (!self)
                throw DeviceNotConnectedException();
            QCoro::Task<ChannelInfoResponse> reading = self->getChannel(index);
            ChannelInfoResponse slot = co_await std::move(reading);
            result.channels.append(std::move(slot));
        } catch (const CompanionErrorException &) {
            // The radio has no such slot: the list is complete.
            result.end = ChannelSlotsEnd::refused;
            // Kept for a refusal too, so a stored exception does not by itself mean a broken read;
            // end tells the two apart.
            result.failure = std::current_exception();
            break;
        } catch (const std::exception &) {
            // Unanswered or cut off: the caller cannot tell whether more slots exist.
            result.end = ChannelSlotsEnd::failed;
            result.failure = std::current_exception();
            break;
        }
        // Reached only after a slot was appended. If the radio refuses index 8, the last count
        // reported is 8 and the list holds slots 0 to 7.
        if (onProgressUpdated)
            onProgressUpdated(int(result.channels.size()));
    }
    // When all 256 slots answer, the loop runs out and neither end nor failure has been set here.
    co_return result;
}

QCoro::Task<> Connection::setChannel(int channelIdx, QString name, QByteArray secret)
{
    QCoro::Task<> writing = runOkCommand(setChannelFrame(channelIdx, name, secret), ErrorKind::Text);
    co_await std::move(writing);
}

QCoro::Task<> Connection::deleteChannel(int channelIdx)
{
    const QString noName;
    // Filled to the full secret size, since an empty array would make the frame shorter than that
    // of a normal write.
    const QByteArray noSecret(channelSecretSize, '\0');
    co_await setChannel(channelIdx, noName, noSecret);
}
