/*
 * Sends path traces, path discoveries and control data, and matches the pushes that come back to
 * the request that caused them. A trace is recognised by a random tag, a discovery by the prefix
 * of the remote key. Both set up their handlers on an exchange turn before they send, and pass the
 * turn to onRemoteSent. Control data, which node discovery is built on, needs only an ok and goes
 * through runOkCommand.
 */
#include "radio/connection/connection.h"

#include "radio/connection/remote_request.h"
#include "radio/io/buffer_writer.h"
#include "radio/logging/app_logger.h"
#include "radio/utils/random_util.h"

using namespace std::chrono_literals;

namespace {
// The largest value a uint32_t holds, so a tag up to this bound survives the cast in tracePath
// unchanged.
constexpr qint64 traceTagBound = 4294967295;
constexpr int nodeDiscoverRequest = 0x80;

QByteArray controlDataFrame(const QByteArray &payload)
{
    return BufferWriter().writeByte(Constants::commandCodes.sendControlData).writeBytes(payload).toBytes();
}
} // namespace

QCoro::Task<> Connection::sendCommandSendTracePath(uint32_t tag, QByteArray path)
{
    BufferWriter w;
    // The path starts at offset 10, after the code byte, the four-byte tag, four zero bytes and
    // one more zero byte. It goes last because no length is written for it.
    w.writeByte(Constants::commandCodes.sendTracePath).writeUInt32LE(tag).writeUInt32LE(0).writeByte(0).writeBytes(path);
    const QByteArray frame = w.toBytes();
    co_await sendToRadioFrame(frame);
}

QCoro::Task<> Connection::sendCommandSendPathDiscoveryReq(QByteArray publicKey)
{
    const QByteArray frame =
        BufferWriter().writeByte(Constants::commandCodes.sendPathDiscoveryReq).writeByte(0).writeBytes(publicKey).toBytes();
    co_await sendToRadioFrame(frame);
}

QCoro::Task<> Connection::sendCommandSendControlData(QByteArray payload)
{
    const QByteArray frame = controlDataFrame(payload);
    co_await sendToRadioFrame(frame);
}

QCoro::Task<TraceDataPush> Connection::tracePath(QByteArray path, std::stop_token stop)
{
    const auto tag = uint32_t(RandomUtil::randomNumber(traceTagBound));
    ExchangeTurn turn = co_await m_exchanges.acquire(std::move(stop));
    Reply<TraceDataPush> reply(*this, &turn);
    onRemoteSent(reply, turn, 0ms);
    // Registered with on rather than once, since a push with another tag is only logged and the
    // wait must go on until the right one comes.
    reply.on<TraceDataPush>(Constants::pushCodes.traceData, [&reply, tag](const TraceDataPush &push) {
        if (push.tag == tag)
            reply.resolve(push);
        else
            AppLogger::logDebug(QStringLiteral("[Connection] onTraceDataPush trace data is not for this request, ignoring..."));
    });
    reply.failOnErrorText(Constants::responseCodes.err);
    co_await sendCommandSendTracePath(tag, path);
    co_return co_await reply.result();
}

// AnswerKept makes releaseToLink drop the stop callback. A stop therefore cancels the request
// while it is queued or holds the turn, but no longer once the turn has gone to the link; a link
// failure still ends it.
QCoro::Task<PathDiscoveryResponsePush> Connection::sendDiscoveryRequest(QByteArray publicKey, std::stop_token stop)
{
    const QByteArray prefix = remoteKeyPrefix(publicKey);
    ExchangeTurn turn = co_await m_exchanges.acquire(std::move(stop));
    Reply<PathDiscoveryResponsePush> reply(*this, &turn);
    // The path it finds is stored, whoever still looks.
    onRemoteSent(reply, turn, 2000ms, {}, OnceTaken::AnswerKept);
    reply.on<PathDiscoveryResponsePush>(Constants::pushCodes.pathDiscoveryResponse,
                                        [&reply, prefix](const PathDiscoveryResponsePush &push) {
                                            if (push.pubKeyPrefix == prefix)
                                                reply.resolve(push);
                                            else
                                                AppLogger::logDebug(QStringLiteral(
                                                    "[Connection] onPathDiscoveryResponse is not for this request, ignoring..."));
                                        });
    // Radio errors surface here as companion errors, while tracePath reports them as text, so
    // callers of the two must catch different kinds.
    reply.failOnCompanionError(Constants::responseCodes.err);
    co_await sendCommandSendPathDiscoveryReq(publicKey);
    co_return co_await reply.result();
}

QCoro::Task<> Connection::sendControlData(QByteArray payload, std::stop_token stop)
{
    const QByteArray frame = controlDataFrame(payload);
    co_await runOkCommand(frame, ErrorKind::Companion, std::move(stop));
}

QCoro::Task<> Connection::sendNodeDiscoverRequest(QList<int> advTypes, uint32_t tag, std::stop_token stop)
{
    // One bit is set for each type from 0 to 7. Types 1 and 3 give 2 | 8 = 10, a repeated type
    // changes nothing, values outside the range are dropped, and an empty list gives 0.
    int filter = 0;
    for (int type : advTypes)
        if (type >= 0 && type < 8)
            filter |= 1 << type;
    BufferWriter w;
    w.writeByte(nodeDiscoverRequest).writeByte(filter).writeUInt32LE(tag);
    // Completes on the radio's ok to the command; nodes that respond are not collected here, and
    // the caller's tag is there to match them.
    co_await sendControlData(w.toBytes(), std::move(stop));
}
