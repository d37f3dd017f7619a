#include "radio/connection/connection.h"

#include "radio/connection/reply.h"
#include "radio/constants.h"
#include "radio/io/buffer_reader.h"
#include "radio/io/buffer_writer.h"

#include <functional>
#include <type_traits>

namespace {
QByteArray codeFrame(int code) { return BufferWriter().writeByte(code).toBytes(); }

/** The ok response, which carries no record. */
struct Acknowledged {};

/** One step of a signing, inside the signing's exchange: listeners first, then the frame. */
template <typename R>
QCoro::Task<R> signStep(Connection &connection, ExchangeTurn &turn, int code, std::function<QCoro::Task<>()> send)
{
    // The bound may pass between two steps; the next step must not then wait without an exchange.
    if (!turn.isHeld())
        throw TextError(QStringLiteral("timeout"));
    Reply<R> reply(connection, &turn);
    if constexpr (std::is_same_v<R, Acknowledged>)
        reply.onceEmpty(code, [&reply] { reply.resolve(); });
    else
        reply.template once<R>(code, [&reply](const R &r) { reply.resolve(r); });
    reply.failOnErrorText(Constants::responseCodes.err);
    co_await send();
    R result = co_await reply.result();
    turn.touch();
    co_return result;
}
} // namespace

QCoro::Task<> Connection::sendCommandExportPrivateKey()
{
    co_await sendToRadioFrame(codeFrame(Constants::commandCodes.exportPrivateKey));
}

QCoro::Task<> Connection::sendCommandImportPrivateKey(QByteArray privateKey)
{
    co_await sendToRadioFrame(BufferWriter().writeByte(Constants::commandCodes.importPrivateKey).writeBytes(privateKey).toBytes());
}

QCoro::Task<> Connection::sendCommandSignStart() { co_await sendToRadioFrame(codeFrame(Constants::commandCodes.signStart)); }

QCoro::Task<> Connection::sendCommandSignData(QByteArray chunk)
{
    co_await sendToRadioFrame(BufferWriter().writeByte(Constants::commandCodes.signData).writeBytes(chunk).toBytes());
}

QCoro::Task<> Connection::sendCommandSignFinish() { co_await sendToRadioFrame(codeFrame(Constants::commandCodes.signFinish)); }

QCoro::Task<PrivateKeyResponse> Connection::exportPrivateKey()
{
    ExchangeTurn turn = co_await m_exchanges.acquire();
    Reply<PrivateKeyResponse> reply(*this, &turn);
    reply.once<PrivateKeyResponse>(Constants::responseCodes.privateKey,
                                   [&reply](const PrivateKeyResponse &r) { reply.resolve(r); });
    reply.onceEmpty(Constants::responseCodes.disabled, [&reply] { reply.fail(TextError(QStringLiteral("disabled"))); });
    reply.failOnErrorText(Constants::responseCodes.err);
    co_await sendCommandExportPrivateKey();
    co_return co_await reply.result();
}

QCoro::Task<> Connection::importPrivateKey(QByteArray privateKey)
{
    ExchangeTurn turn = co_await m_exchanges.acquire();
    Reply<> reply(*this, &turn);
    reply.onceEmpty(Constants::responseCodes.ok, [&reply] { reply.resolve(); });
    reply.onceEmpty(Constants::responseCodes.disabled, [&reply] { reply.fail(TextError(QStringLiteral("disabled"))); });
    reply.failOnErrorText(Constants::responseCodes.err);
    co_await sendCommandImportPrivateKey(std::move(privateKey));
    co_await reply.result();
}

QCoro::Task<QByteArray> Connection::sign(QByteArray data)
{
    // One exchange from sign start to the signature: the radio's oks carry nothing that tells
    // whose chunk they answer.
    ExchangeTurn turn = co_await m_exchanges.acquire();
    // Named senders: temporaries inside a co_await in a loop are destroyed twice by GCC 12.
    const std::function<QCoro::Task<>()> sendStart = [this] { return sendCommandSignStart(); };
    const SignStartResponse start =
        co_await signStep<SignStartResponse>(*this, turn, Constants::responseCodes.signStart, sendStart);
    if (start.maxSignDataLength < quint64(data.size()))
        throw TextError(QStringLiteral("data_too_long"));
    BufferReader reader(data);
    do {
        const QByteArray chunk = reader.readBytes(std::min<qsizetype>(signChunkSize, reader.remaining()));
        const std::function<QCoro::Task<>()> sendChunk = [this, chunk] { return sendCommandSignData(chunk); };
        co_await signStep<Acknowledged>(*this, turn, Constants::responseCodes.ok, sendChunk);
    } while (reader.remaining() > 0);
    const std::function<QCoro::Task<>()> sendFinish = [this] { return sendCommandSignFinish(); };
    const SignatureResponse signature =
        co_await signStep<SignatureResponse>(*this, turn, Constants::responseCodes.signature, sendFinish);
    co_return signature.signature;
}
