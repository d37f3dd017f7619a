#include "radio/connection/connection.h"

#include "radio/connection/reply.h"
#include "radio/constants.h"
#include "radio/io/buffer_writer.h"

QCoro::Task<> Connection::sendCommandSetDeviceTime(qint64 time)
{
    co_await sendToRadioFrame(BufferWriter().writeByte(Constants::commandCodes.setDeviceTime).writeUInt32LE(time).toBytes());
}

QCoro::Task<> Connection::sendCommandGetBatteryVoltage()
{
    co_await sendToRadioFrame(BufferWriter().writeByte(Constants::commandCodes.getBatteryVoltage).toBytes());
}

QCoro::Task<> Connection::sendCommandSendSelfAdvert(int kind)
{
    co_await sendToRadioFrame(BufferWriter().writeByte(Constants::commandCodes.sendSelfAdvert).writeByte(kind).toBytes());
}

QCoro::Task<> Connection::setDeviceTime(qint64 time)
{
    ExchangeTurn turn = co_await m_exchanges.acquire();
    Reply<> reply(*this, &turn);
    reply.onceEmpty(Constants::responseCodes.ok, [&reply] { reply.resolve(); });
    reply.failOnErrorText(Constants::responseCodes.err);
    co_await sendCommandSetDeviceTime(time);
    co_await reply.result();
}

QCoro::Task<BatteryAndStorageResponse> Connection::getBatteryAndStorage()
{
    ExchangeTurn turn = co_await m_exchanges.acquire();
    Reply<BatteryAndStorageResponse> reply(*this, &turn);
    reply.once<BatteryAndStorageResponse>(Constants::responseCodes.battAndStorage,
                                          [&reply](const BatteryAndStorageResponse &r) { reply.resolve(r); });
    reply.failOnErrorText(Constants::responseCodes.err);
    co_await sendCommandGetBatteryVoltage();
    co_return co_await reply.result();
}

QCoro::Task<> Connection::sendAdvert(int kind)
{
    ExchangeTurn turn = co_await m_exchanges.acquire();
    Reply<> reply(*this, &turn);
    reply.onceEmpty(Constants::responseCodes.ok, [&reply] { reply.resolve(); });
    reply.failOnErrorText(Constants::responseCodes.err);
    co_await sendCommandSendSelfAdvert(kind);
    co_await reply.result();
}

QCoro::Task<> Connection::sendFloodAdvert() { co_await sendAdvert(Constants::selfAdvertTypes.flood); }

QCoro::Task<> Connection::sendZeroHopAdvert() { co_await sendAdvert(Constants::selfAdvertTypes.zeroHop); }
