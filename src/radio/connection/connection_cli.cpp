/*
 * Runs one text command on a remote node and returns the text it answers with. The command travels
 * as a text message behind a short hex number, and the answer is known by its sender and by the
 * same number at its start.
 */
#include "radio/connection/connection.h"

#include "radio/connection/remote_request.h"
#include "radio/logging/app_logger.h"
#include "radio/utils/clock.h"
#include "radio/utils/hex_util.h"

namespace {
// "ff" is never used: the number runs 1 to 254, then 0.
constexpr int cliSequenceModulus = 255;
} // namespace

QCoro::Task<QString> Connection::runCliCommand(QByteArray publicKey, QString command, int extraTimeoutMillis, std::stop_token stop,
                                               OnceTaken onceTaken)
{
    // Advanced before the first suspension, so calls queued behind a running one already carry
    // different numbers. After 254 comes (254 + 1) % 255 = 0.
    cliSequence = (cliSequence + 1) % cliSequenceModulus;
    const QString digits = HexUtil::byteToHex(cliSequence) + QLatin1Char('|');
    const QByteArray text = (digits + command).toUtf8();
    // Measured in UTF-8 bytes with the number included, and ahead of the turn, so a refused text
    // never occupies the queue.
    checkTextLength(text, maxDirectTextBytes);
    const QByteArray prefix = remoteKeyPrefix(publicKey);

    // The same frame and failures as sendTextMessage, inside one exchange, so that the sent response
    // this command takes is its own.
    ExchangeTurn turn = co_await m_exchanges.acquire(std::move(stop));
    Reply<QString> reply(*this, &turn);
    onRemoteSent(reply, turn, std::chrono::milliseconds(extraTimeoutMillis), {}, onceTaken);
    reply.on<ContactMessageRecvResponse>(
        Constants::responseCodes.contactMsgRecv, [&reply, prefix, digits](const ContactMessageRecvResponse &message) {
            // Other messages may arrive during the wait; they leave the reply open and the
            // listener in place.
            if (message.pubKeyPrefix != prefix || !message.text.startsWith(digits)) {
                AppLogger::logDebug(
                    QStringLiteral("[Connection] commandResponseListener message is not for this command request, ignoring..."));
                return;
            }
            // Cuts the number, then the first "> " wherever it stands: "05|> ok" becomes "> ok"
            // and then "ok". Later ones stay.
            QString answer = message.text.mid(digits.size());
            const qsizetype prompt = answer.indexOf(QStringLiteral("> "));
            if (prompt >= 0)
                answer.remove(prompt, 2);
            reply.resolve(answer);
        });
    reply.failOnErrorText(Constants::responseCodes.err);
    co_await sendCommandSendTxtMsg(publicKey, text, 0, Clock::nowSeconds(), Constants::txtTypes.cliData);
    co_return co_await reply.result();
}
