/*
 * Requests telemetry from a remote node or from the connected radio itself. Both use the same
 * command code and wait for the same push; the request for the own radio just leaves out the key.
 * The remote call passes its turn to onRemoteSent, while the own one keeps it until the answer, so
 * other exchanges queue behind it.
 */
#include "radio/connection/connection.h"

#include "radio/connection/remote_request.h"
#include "radio/io/buffer_writer.h"
#include "radio/logging/app_logger.h"

using namespace std::chrono_literals;

QCoro::Task<> Connection::sendCommandSendTelemetryReq(QByteArray publicKey)
{
    BufferWriter w;
    // The key starts at offset 4, after the code byte and three zero bytes. The self request is
    // those first four bytes alone.
    w.writeByte(Constants::commandCodes.sendTelemetryReq).writeBytes(QByteArray(3, '\0')).writeBytes(publicKey);
    const QByteArray frame = w.toBytes();
    co_await sendToRadioFrame(frame);
}

QCoro::Task<> Connection::sendCommandSendTelemetryReqSelf()
{
    const QByteArray reserved(3, '\0');
    const QByteArray frame = BufferWriter().writeByte(Constants::commandCodes.sendTelemetryReq).writeBytes(reserved).toBytes();
    co_await sendToRadioFrame(frame);
}

QCoro::Task<TelemetryResponsePush> Connection::getTelemetry(QByteArray publicKey, std::stop_token stop)
{
    const QByteArray prefix = remoteKeyPrefix(publicKey);
    ExchangeTurn turn = co_await m_exchanges.acquire(std::move(stop));
    Reply<TelemetryResponsePush> reply(*this, &turn);
    onRemoteSent(reply, turn, 3000ms);
    reply.on<TelemetryResponsePush>(Constants::pushCodes.telemetryResponse, [&reply, prefix](const TelemetryResponsePush &push) {
        // Own and remote telemetry arrive under the same push code, so the sender's prefix must
        // match before the push is taken as the answer.
        if (push.pubKeyPrefix == prefix)
            reply.resolve(push);
        else
            AppLogger::logDebug(QStringLiteral("[Connection] telemetryResponseListener is not for this request, ignoring..."));
    });
    reply.failOnErrorText(Constants::responseCodes.err);
    co_await sendCommandSendTelemetryReq(publicKey);
    co_return co_await reply.result();
}

QCoro::Task<TelemetryResponsePush> Connection::getSelfTelemetry(QByteArray ownPublicKey, std::stop_token stop)
{
    // The own radio answers with the push itself, so the exchange lasts until it (or the bound).
    ExchangeTurn turn = co_await m_exchanges.acquire(std::move(stop));
    Reply<TelemetryResponsePush> reply(*this, &turn);
    reply.on<TelemetryResponsePush>(Constants::pushCodes.telemetryResponse, [&reply, ownPublicKey](const TelemetryResponsePush &push) {
        // The push sets how many bytes are compared: with a six-byte prefix, the first six bytes
        // of the own key must equal it. A key shorter than the prefix can't match.
        if (ownPublicKey.left(push.pubKeyPrefix.size()) == push.pubKeyPrefix)
            reply.resolve(push);
        else
            AppLogger::logDebug(QStringLiteral("[Connection] telemetryResponseListener is not for self, ignoring..."));
    });
    reply.failOnCompanionError(Constants::responseCodes.err);
    co_await sendCommandSendTelemetryReqSelf();
    co_return co_await reply.result();
}
