#include "radio/connection/connection.h"

#include "radio/connection/reply.h"
#include "radio/constants.h"
#include "radio/exceptions/errors.h"
#include "radio/io/buffer_writer.h"

#include <QPointer>

using namespace std::chrono_literals;

namespace {
// The slot index is one byte: beyond it the radio would be asked for slot 0 again, without end.
constexpr int slotCount = 256;
} // namespace

QCoro::Task<> Connection::sendCommandGetChannel(int channelIdx)
{
    co_await sendToRadioFrame(BufferWriter().writeByte(Constants::commandCodes.getChannel).writeByte(channelIdx).toBytes());
}

QCoro::Task<> Connection::sendCommandSetChannel(int channelIdx, QString name, QByteArray secret)
{
    BufferWriter w;
    w.writeByte(Constants::commandCodes.setChannel).writeByte(channelIdx).writeCString(name).writeBytes(secret);
    co_await sendToRadioFrame(w.toBytes());
}

QCoro::Task<ChannelInfoResponse> Connection::getChannel(int channelIdx)
{
    ExchangeTurn turn = co_await m_exchanges.acquire();
    Reply<ChannelInfoResponse> reply(*this, &turn);
    reply.once<ChannelInfoResponse>(Constants::responseCodes.channelInfo,
                                    [&reply](const ChannelInfoResponse &r) { reply.resolve(r); });
    reply.failOnCompanionError(Constants::responseCodes.err);
    reply.startTimeout(3s);
    co_await sendCommandGetChannel(channelIdx);
    co_return co_await reply.result();
}

QCoro::Task<QList<ChannelInfoResponse>> Connection::getChannels(std::function<void(int read)> onProgressUpdated)
{
    ChannelSlots result = co_await getChannelSlots(std::move(onProgressUpdated));
    co_return std::move(result.channels);
}

QCoro::Task<ChannelSlots> Connection::getChannelSlots(std::function<void(int read)> onProgressUpdated)
{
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
            result.failure = std::current_exception();
            break;
        } catch (const std::exception &) {
            // Unanswered or cut off: the caller cannot tell whether more slots exist.
            result.end = ChannelSlotsEnd::failed;
            result.failure = std::current_exception();
            break;
        }
        if (onProgressUpdated)
            onProgressUpdated(int(result.channels.size()));
    }
    co_return result;
}

QCoro::Task<> Connection::setChannel(int channelIdx, QString name, QByteArray secret)
{
    ExchangeTurn turn = co_await m_exchanges.acquire();
    Reply<> reply(*this, &turn);
    reply.onceEmpty(Constants::responseCodes.ok, [&reply] { reply.resolve(); });
    reply.failOnErrorText(Constants::responseCodes.err);
    co_await sendCommandSetChannel(channelIdx, name, secret);
    co_await reply.result();
}

QCoro::Task<> Connection::deleteChannel(int channelIdx)
{
    co_await setChannel(channelIdx, QString(), QByteArray(channelSecretSize, '\0'));
}
