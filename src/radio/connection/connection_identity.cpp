/*
 * Exports and imports a private key, and has the radio sign data in several steps. Each awaitable
 * call takes an exchange turn, registers the replies it can get, sends its command and then awaits
 * the result, so no answer can arrive before its handler exists. Signing keeps one turn across
 * start, data chunks and finish, with a new Reply for each step and the bound restarted after each
 * answer up to the last chunk's.
 */
#include "radio/connection/connection.h"

#include "radio/connection/reply.h"
#include "radio/constants.h"
#include "radio/io/buffer_reader.h"
#include "radio/io/buffer_writer.h"

namespace {
QByteArray codeFrame(int code) { return BufferWriter().writeByte(code).toBytes(); }

// The bound may pass between two steps of a signing; the next step must not then wait without an exchange.
void requireHeld(const ExchangeTurn &turn)
{
    if (!turn.isHeld())
        throw TextError(QStringLiteral("timeout"));
}
} // namespace

QCoro::Task<> Connection::sendCommandExportPrivateKey()
{
    const QByteArray frame = codeFrame(Constants::commandCodes.exportPrivateKey);
    co_await sendToRadioFrame(frame);
}

// The key is written as given, with neither a length field nor a size check here.
QCoro::Task<> Connection::sendCommandImportPrivateKey(QByteArray privateKey)
{
    const QByteArray frame =
        BufferWriter().writeByte(Constants::commandCodes.importPrivateKey).writeBytes(privateKey).toBytes();
    co_await sendToRadioFrame(frame);
}

QCoro::Task<> Connection::sendCommandSignStart()
{
    const QByteArray frame = codeFrame(Constants::commandCodes.signStart);
    co_await sendToRadioFrame(frame);
}

QCoro::Task<> Connection::sendCommandSignData(QByteArray chunk)
{
    const QByteArray frame = BufferWriter().writeByte(Constants::commandCodes.signData).writeBytes(chunk).toBytes();
    co_await sendToRadioFrame(frame);
}

QCoro::Task<> Connection::sendCommandSignFinish()
{
    const QByteArray frame = codeFrame(Constants::commandCodes.signFinish);
    co_await sendToRadioFrame(frame);
}

QCoro::Task<PrivateKeyResponse> Connection::exportPrivateKey(std::stop_token stop)
{
    ExchangeTurn turn = co_await m_exchanges.acquire(std::move(stop));
    Reply<PrivateKeyResponse> reply(*this, &turn);
    reply.once<PrivateKeyResponse>(Constants::responseCodes.privateKey,
                                   [&reply](const PrivateKeyResponse &r) { reply.resolve(r); });
    // The radio can refuse with a disabled reply, which carries no data; it has its own handler so
    // that the caller gets the text "disabled" rather than waiting for the bound.
    reply.onceEmpty(Constants::responseCodes.disabled, [&reply] { reply.fail(TextError(QStringLiteral("disabled"))); });
    reply.failOnErrorText(Constants::responseCodes.err);
    co_await sendCommandExportPrivateKey();
    co_return co_await reply.result();
}

QCoro::Task<> Connection::importPrivateKey(QByteArray privateKey)
{
    // Acquired without a stop token, so once queued an import can't be cancelled by its caller. A
    // link failure still ends it, as does the exchange bound.
    ExchangeTurn turn = co_await m_exchanges.acquire();
    Reply<> reply(*this, &turn);
    reply.onceEmpty(Constants::responseCodes.ok, [&reply] { reply.resolve(); });
    reply.onceEmpty(Constants::responseCodes.disabled, [&reply] { reply.fail(TextError(QStringLiteral("disabled"))); });
    reply.failOnErrorText(Constants::responseCodes.err);
    co_await sendCommandImportPrivateKey(std::move(privateKey));
    co_await reply.result();
}

// The data is taken by value, so the coroutine's own copy outlives every suspension while the
// chunks are read from it.
QCoro::Task<QByteArray> Connection::sign(QByteArray data)
{
    // One exchange from sign start to the signature: the radio's oks carry nothing that tells
    // whose chunk they answer.
    ExchangeTurn turn = co_await m_exchanges.acquire();
    SignStartResponse start;
    {
        // The inner scope destroys this Reply before the next one is made on the same turn; only
        // the start answer is carried out of it.
        Reply<SignStartResponse> reply(*this, &turn);
        reply.once<SignStartResponse>(Constants::responseCodes.signStart,
                                      [&reply](const SignStartResponse &r) { reply.resolve(r); });
        reply.failOnErrorText(Constants::responseCodes.err);
        co_await sendCommandSignStart();
        start = co_await reply.result();
        // Restarts the bound, so it limits the wait for each step and not the whole signing.
        // Without it, long data could run out of time though the radio answers every chunk.
        turn.touch();
    }
    // The limit comes from the radio's start answer and is checked before any chunk goes out. Data
    // of exactly the maximum length passes.
    if (start.maxSignDataLength < quint64(data.size()))
        throw TextError(QStringLiteral("data_too_long"));
    BufferReader reader(data);
    // The body runs before the test, so empty data still sends one empty chunk. Data of two and a
    // half chunks takes three rounds, the last with the half that remains.
    do {
        requireHeld(turn);
        const QByteArray chunk = reader.readBytes(std::min<qsizetype>(signChunkSize, reader.remaining()));
        Reply<> reply(*this, &turn);
        reply.onceEmpty(Constants::responseCodes.ok, [&reply] { reply.resolve(); });
        reply.failOnErrorText(Constants::responseCodes.err);
        co_await sendCommandSignData(chunk);
        co_await reply.result();
        turn.touch();
    } while (reader.remaining() > 0);
    // The loop checks only before a chunk, so the finish step needs its own check after the last
    // ok.
    requireHeld(turn);
    Reply<SignatureResponse> reply(*this, &turn);
    reply.once<SignatureResponse>(Constants::responseCodes.signature,
                                  [&reply](const SignatureResponse &r) { reply.resolve(r); });
    reply.failOnErrorText(Constants::responseCodes.err);
    co_await sendCommandSignFinish();
    const SignatureResponse signature = co_await reply.result();
    co_return signature.signature;
}
