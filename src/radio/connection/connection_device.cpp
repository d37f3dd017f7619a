/*
 * Asks the radio for its own info and its device info. Each command has a bare sender that only
 * writes the frame, and an awaitable call that pairs the command with its answer. getSelfInfo
 * takes an exchange turn and registers its handler before sending; getDeviceInfo leaves those
 * steps to runRecordCommand and hands it the same frame the bare sender writes.
 */
#include "radio/connection/connection.h"

#include "radio/connection/command_replies.h"
#include "radio/constants.h"
#include "radio/io/buffer_writer.h"

using namespace std::chrono_literals;

QCoro::Task<> Connection::sendCommandAppStart()
{
    BufferWriter w;
    // The name starts at offset 8, after the code byte, a 1 and six zero bytes.
    w.writeByte(Constants::commandCodes.appStart).writeByte(1).writeBytes(QByteArray(6, '\0'));
    w.writeString(QString::fromLatin1(clientName));
    const QByteArray frame = w.toBytes();
    co_await sendToRadioFrame(frame);
}

namespace {
QByteArray deviceQueryFrame() { return BufferWriter().writeByte(Constants::commandCodes.deviceQuery).writeByte(3).toBytes(); }
} // namespace

QCoro::Task<> Connection::sendCommandDeviceQuery()
{
    const QByteArray frame = deviceQueryFrame();
    co_await sendToRadioFrame(frame);
}

QCoro::Task<SelfInfoResponse> Connection::getSelfInfo(std::optional<std::chrono::milliseconds> timeout,
                                                      std::stop_token stop)
{
    ExchangeTurn turn = co_await m_exchanges.acquire(std::move(stop));
    Reply<SelfInfoResponse> reply(*this, &turn);
    reply.once<SelfInfoResponse>(Constants::responseCodes.selfInfo, [&reply](const SelfInfoResponse &r) { reply.resolve(r); });
    // The exchange's bound runs from the moment the turn is acquired, so this timeout comes on top
    // of it and leaves out the time spent queueing.
    if (timeout)
        reply.startTimeout(*timeout);
    co_await sendCommandAppStart();
    co_return co_await reply.result();
}

QCoro::Task<DeviceInfoResponse> Connection::getDeviceInfo(std::stop_token stop)
{
    QCoro::Task<DeviceInfoResponse> query = runRecordCommand<DeviceInfoResponse>(
        deviceQueryFrame(), Constants::responseCodes.deviceInfo, ErrorKind::Text, 5s,
        QStringLiteral("[Connection] getDeviceInfo timeout"), std::move(stop));
    co_return co_await std::move(query);
}
