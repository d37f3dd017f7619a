/*
 * Sets the radio's clock, reads its battery and storage state, and makes it advertise itself. One
 * builder per command makes the frame for two kinds of method: the sendCommand ones write it and
 * await no answer, while the others pass it to a runner that waits for the radio's reply or
 * refusal.
 */
#include "radio/connection/connection.h"

#include "radio/connection/command_replies.h"
#include "radio/constants.h"
#include "radio/io/buffer_writer.h"

namespace {
// The time has four unsigned bytes in the frame, so it must lie within 0 to 4294967295.
QByteArray setDeviceTimeFrame(qint64 time)
{
    return BufferWriter().writeByte(Constants::commandCodes.setDeviceTime).writeUInt32LE(time).toBytes();
}

QByteArray getBatteryVoltageFrame() { return BufferWriter().writeByte(Constants::commandCodes.getBatteryVoltage).toBytes(); }

QByteArray sendSelfAdvertFrame(int kind)
{
    return BufferWriter().writeByte(Constants::commandCodes.sendSelfAdvert).writeByte(kind).toBytes();
}
} // namespace

QCoro::Task<> Connection::sendCommandSetDeviceTime(qint64 time)
{
    const QByteArray frame = setDeviceTimeFrame(time);
    co_await sendToRadioFrame(frame);
}

QCoro::Task<> Connection::sendCommandGetBatteryVoltage()
{
    const QByteArray frame = getBatteryVoltageFrame();
    co_await sendToRadioFrame(frame);
}

QCoro::Task<> Connection::sendCommandSendSelfAdvert(int kind)
{
    const QByteArray frame = sendSelfAdvertFrame(kind);
    co_await sendToRadioFrame(frame);
}

QCoro::Task<> Connection::setDeviceTime(qint64 time)
{
    QCoro::Task<> setting = runOkCommand(setDeviceTimeFrame(time), ErrorKind::Text);
    co_await std::move(setting);
}

QCoro::Task<BatteryAndStorageResponse> Connection::getBatteryAndStorage(std::stop_token stop)
{
    // The nullopt stands where getChannel passes its 3 seconds, so this read sets no time of its
    // own; the stop token is the caller's means to end it.
    QCoro::Task<BatteryAndStorageResponse> reading = runRecordCommand<BatteryAndStorageResponse>(
        getBatteryVoltageFrame(), Constants::responseCodes.battAndStorage, ErrorKind::Text, std::nullopt, {},
        std::move(stop));
    co_return co_await std::move(reading);
}

// Flood and zero-hop adverts both come through here and differ only in the kind byte.
QCoro::Task<> Connection::sendAdvert(int kind)
{
    QCoro::Task<> sending = runOkCommand(sendSelfAdvertFrame(kind), ErrorKind::Text);
    co_await std::move(sending);
}

QCoro::Task<> Connection::sendFloodAdvert() { co_await sendAdvert(Constants::selfAdvertTypes.flood); }

QCoro::Task<> Connection::sendZeroHopAdvert() { co_await sendAdvert(Constants::selfAdvertTypes.zeroHop); }
