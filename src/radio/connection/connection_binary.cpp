/*
 * Sends binary requests to a remote node through the radio and pairs each answer with its request.
 * The two typed queries build a request body and hand it to sendBinaryRequest, which holds one
 * exchange turn from before the send until the reply settles. The sent response supplies a tag,
 * and a later push resolves the reply when it carries that tag. The raw bytes then go back to the
 * query, which parses them into its record.
 */
#include "radio/connection/connection.h"

#include "radio/connection/remote_request.h"
#include "radio/io/buffer_writer.h"
#include "radio/logging/app_logger.h"
#include "radio/utils/random_util.h"

#include <memory>

using namespace std::chrono_literals;

namespace {
// Makes each request unique; the answer is matched by the radio's tag, not by this.
constexpr qint64 requestNonceBound = 4294967295;
// Goes out as a single byte of the getNeighbours request, so it must stay within 0 to 255.
constexpr int neighbourPrefixLength = 4;
} // namespace

QCoro::Task<> Connection::sendCommandSendBinaryReq(QByteArray publicKey, QByteArray request)
{
    BufferWriter w;
    w.writeByte(Constants::commandCodes.sendBinaryReq).writeBytes(publicKey).writeBytes(request);
    const QByteArray frame = w.toBytes();
    co_await sendToRadioFrame(frame);
}

QCoro::Task<QByteArray> Connection::sendBinaryRequest(QByteArray publicKey, QByteArray request, std::stop_token stop)
{
    // Taken before any listener is set up and held until the reply settles, so exchanges that wait
    // in the same queue cannot mix with this one.
    ExchangeTurn turn = co_await m_exchanges.acquire(std::move(stop));
    Reply<QByteArray> reply(*this, &turn);
    // No tag until the sent response: an answer before it cannot be told apart and is not taken.
    auto tag = std::make_shared<std::optional<uint32_t>>();
    onRemoteSent(reply, turn, 5000ms, [tag](const SentResponse &sent) { *tag = sent.expectedAckCrc; });
    reply.on<BinaryResponsePush>(Constants::pushCodes.binaryResponse, [&reply, tag](const BinaryResponsePush &push) {
        // An empty tag fails the first test, so the dereference is reached only once the sent
        // response has come. With tag 7 stored, a push tagged 9 is logged and skipped, and the
        // wait goes on.
        if (*tag && push.tag == **tag)
            reply.resolve(push.data);
        else
            AppLogger::logDebug(QStringLiteral("[Connection] onBinaryResponse is not for this request tag, ignoring..."));
    });
    reply.failOnCompanionError(Constants::responseCodes.err);
    // The listeners stand before the send, so a quick answer finds them in place.
    co_await sendCommandSendBinaryReq(publicKey, request);
    co_return co_await reply.result();
}

QCoro::Task<AccessListResponse> Connection::getAccessList(QByteArray publicKey, std::stop_token stop)
{
    BufferWriter w;
    w.writeByte(Constants::binaryRequestTypes.getAccessList).writeByte(0).writeByte(0);
    w.writeUInt32LE(RandomUtil::randomNumber(requestNonceBound));
    const QByteArray data = co_await sendBinaryRequest(std::move(publicKey), w.toBytes(), std::move(stop));
    co_return AccessListResponse::read(data);
}

QCoro::Task<RepeaterNeighboursResponse> Connection::getNeighbours(QByteArray publicKey, int offset, int order, std::stop_token stop)
{
    BufferWriter w;
    w.writeByte(Constants::binaryRequestTypes.getNeighbours).writeByte(0).writeByte(neighboursPageSize);
    // The offset has two bytes in the request, so a page cannot start beyond 65535.
    w.writeUInt16LE(offset).writeByte(order).writeByte(neighbourPrefixLength);
    w.writeUInt32LE(RandomUtil::randomNumber(requestNonceBound));
    const QByteArray data = co_await sendBinaryRequest(std::move(publicKey), w.toBytes(), std::move(stop));
    co_return RepeaterNeighboursResponse::read(data);
}
