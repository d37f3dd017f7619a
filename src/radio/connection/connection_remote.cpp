/*
 * Logs in to a remote node and reads its status, which arrives as a push after the command. Both
 * requests compute the key prefix, take an exchange turn, register their handlers and only then
 * send. The repeater and room variants share getStatus and differ only in how they parse the
 * status bytes.
 */
#include "radio/connection/connection.h"

#include "radio/connection/remote_request.h"
#include "radio/io/buffer_writer.h"
#include "radio/logging/app_logger.h"

using namespace std::chrono_literals;

QCoro::Task<> Connection::sendCommandSendLogin(QByteArray publicKey, QString password)
{
    BufferWriter w;
    // The password goes last as UTF-8 with no length field, so it is whatever follows the key; an
    // empty one adds no bytes.
    w.writeByte(Constants::commandCodes.sendLogin).writeBytes(publicKey).writeBytes(password.toUtf8());
    const QByteArray frame = w.toBytes();
    co_await sendToRadioFrame(frame);
}

QCoro::Task<> Connection::sendCommandSendStatusReq(QByteArray publicKey)
{
    const QByteArray frame =
        BufferWriter().writeByte(Constants::commandCodes.sendStatusReq).writeBytes(publicKey).toBytes();
    co_await sendToRadioFrame(frame);
}

QCoro::Task<LoginSuccessPush> Connection::login(QByteArray publicKey, QString password, std::stop_token stop)
{
    const QByteArray prefix = remoteKeyPrefix(publicKey);
    ExchangeTurn turn = co_await m_exchanges.acquire(std::move(stop));
    Reply<LoginSuccessPush> reply(*this, &turn);
    onRemoteSent(reply, turn, 5000ms);
    reply.on<LoginSuccessPush>(Constants::pushCodes.loginSuccess, [&reply, prefix](const LoginSuccessPush &push) {
        // A turn can go back to the queue while its holder still waits on the link, so a push for
        // another node may arrive during this wait. The prefix tells them apart, and a push that
        // doesn't match leaves the request open.
        if (push.pubKeyPrefix == prefix)
            reply.resolve(push);
        else
            AppLogger::logDebug(QStringLiteral("[Connection] loginResponseListener is not for this login request, ignoring..."));
    });
    reply.failOnErrorText(Constants::responseCodes.err);
    co_await sendCommandSendLogin(publicKey, password);
    co_return co_await reply.result();
}

QCoro::Task<StatusResponsePush> Connection::getStatus(QByteArray publicKey, std::stop_token stop)
{
    const QByteArray prefix = remoteKeyPrefix(publicKey);
    ExchangeTurn turn = co_await m_exchanges.acquire(std::move(stop));
    Reply<StatusResponsePush> reply(*this, &turn);
    // Hooked up before the command is sent, as are the push and error handlers, so that an early
    // answer finds them in place.
    onRemoteSent(reply, turn, 3000ms);
    reply.on<StatusResponsePush>(Constants::pushCodes.statusResponse, [&reply, prefix](const StatusResponsePush &push) {
        if (push.pubKeyPrefix == prefix)
            reply.resolve(push);
        else
            AppLogger::logDebug(QStringLiteral("[Connection] statusResponseListener is not for this request, ignoring..."));
    });
    reply.failOnErrorText(Constants::responseCodes.err);
    co_await sendCommandSendStatusReq(publicKey);
    co_return co_await reply.result();
}

QCoro::Task<RepeaterStats> Connection::getRepeaterStatus(QByteArray publicKey, std::stop_token stop)
{
    // There is no catch here, so a timeout, a cancel or a radio error from getStatus reaches the
    // caller unchanged and nothing is parsed.
    const StatusResponsePush status = co_await getStatus(std::move(publicKey), std::move(stop));
    co_return RepeaterStats::read(status.statusData);
}

QCoro::Task<RoomStats> Connection::getRoomStatus(QByteArray publicKey, std::stop_token stop)
{
    const StatusResponsePush status = co_await getStatus(std::move(publicKey), std::move(stop));
    co_return RoomStats::read(status.statusData);
}
