#include "radio/connection/connection.h"

#include "radio/connection/command_replies.h"
#include "radio/constants.h"
#include "radio/io/buffer_writer.h"
#include "radio/utils/clock.h"

#include <QPointer>

using namespace std::chrono_literals;

void Connection::checkTextLength(const QByteArray &utf8, int limit)
{
    if (utf8.size() > limit)
        throw PlainException(QStringLiteral("Message too long. %1/%2").arg(utf8.size()).arg(limit));
}

namespace {
QByteArray sendTxtMsgFrame(const QByteArray &publicKey, const QByteArray &text, int attempt, qint64 senderTimestamp,
                           int txtType)
{
    BufferWriter w;
    w.writeByte(Constants::commandCodes.sendTxtMsg).writeByte(txtType).writeByte(attempt);
    w.writeUInt32LE(senderTimestamp).writeBytes(publicKey.left(6)).writeBytes(text);
    return w.toBytes();
}

QByteArray sendChannelTxtMsgFrame(int channelIdx, qint64 senderTimestamp, const QByteArray &text)
{
    BufferWriter w;
    w.writeByte(Constants::commandCodes.sendChannelTxtMsg).writeByte(Constants::txtTypes.plain).writeByte(channelIdx);
    w.writeUInt32LE(senderTimestamp).writeBytes(text);
    return w.toBytes();
}

/** A text send that the exchange bound ended: the radio had the text and may have sent it. */
TextError unansweredSend()
{
    return TextError(QStringLiteral("timeout: the radio did not answer, but it may have sent the message"));
}
} // namespace

QCoro::Task<> Connection::sendCommandSendTxtMsg(QByteArray publicKey, QByteArray text, int attempt,
                                                qint64 senderTimestamp, int txtType)
{
    const QByteArray frame = sendTxtMsgFrame(publicKey, text, attempt, senderTimestamp, txtType);
    co_await sendToRadioFrame(frame);
}

QCoro::Task<> Connection::sendCommandSendChannelTxtMsg(int channelIdx, qint64 senderTimestamp, QByteArray text)
{
    const QByteArray frame = sendChannelTxtMsgFrame(channelIdx, senderTimestamp, text);
    co_await sendToRadioFrame(frame);
}

QCoro::Task<> Connection::sendCommandSyncNextMessage()
{
    const QByteArray frame = BufferWriter().writeByte(Constants::commandCodes.syncNextMessage).toBytes();
    co_await sendToRadioFrame(frame);
}

QCoro::Task<SentResponse> Connection::sendTextMessage(QByteArray publicKey, QString text, int attempt,
                                                      std::optional<qint64> senderTimestamp, int txtType)
{
    const QByteArray utf8 = text.toUtf8();
    checkTextLength(utf8, maxDirectTextBytes);
    // The time is the moment the text is handed over, not when it takes its turn.
    const qint64 timestamp = senderTimestamp.value_or(Clock::nowSeconds());
    QCoro::Task<SentResponse> sending = runRecordCommand<SentResponse>(
        sendTxtMsgFrame(publicKey, utf8, attempt, timestamp, txtType), Constants::responseCodes.sent, ErrorKind::Text);
    try {
        const SentResponse sent = co_await std::move(sending);
        co_return sent;
    } catch (const ExchangeBoundTimeout &) {
    }
    throw unansweredSend();
}

QCoro::Task<> Connection::sendChannelTextMessage(int channelIdx, qint64 senderTimestamp, QString text)
{
    const QByteArray utf8 = text.toUtf8();
    checkTextLength(utf8, maxChannelTextBytes);
    QCoro::Task<> sending = runOkCommand(sendChannelTxtMsgFrame(channelIdx, senderTimestamp, utf8), ErrorKind::Text);
    try {
        co_await std::move(sending);
        co_return;
    } catch (const ExchangeBoundTimeout &) {
    }
    throw unansweredSend();
}

QCoro::Task<NextMessage> Connection::syncNextMessage()
{
    ExchangeTurn turn = co_await m_exchanges.acquire();
    // One that came after its fetch gave up is older than what the radio holds. It reaches the message
    // listeners now, as a live fetch's does (a remote command waits there for its answer): the turn
    // is this fetch's, so no other fetch takes it.
    if (!m_lateMessages.isEmpty()) {
        const NextMessage late = m_lateMessages.takeFirst();
        if (const auto *direct = std::get_if<ContactMessageRecvResponse>(&late))
            emit(Constants::responseCodes.contactMsgRecv, *direct);
        else if (const auto *channel = std::get_if<ChannelMessageRecvResponse>(&late))
            emit(Constants::responseCodes.channelMsgRecv, *channel);
        co_return late;
    }
    Reply<NextMessage> reply(*this, &turn);
    // Waiting until its answer comes or it ends in any other way; the link may be gone by then.
    struct Waiting {
        QPointer<Connection> link;
        int id;
        explicit Waiting(Connection *c) : link(c), id(++c->m_lastFetch) { c->m_fetchWaiting = id; }
        ~Waiting()
        {
            if (link && link->m_fetchWaiting == id)
                link->m_fetchWaiting = 0;
        }
        Waiting(const Waiting &) = delete;
        Waiting &operator=(const Waiting &) = delete;
    };
    const Waiting waiting(this);
    reply.once<ContactMessageRecvResponse>(Constants::responseCodes.contactMsgRecv,
                                           [&reply](const ContactMessageRecvResponse &m) { reply.resolve(m); });
    reply.once<ChannelMessageRecvResponse>(Constants::responseCodes.channelMsgRecv,
                                           [&reply](const ChannelMessageRecvResponse &m) { reply.resolve(m); });
    reply.onceEmpty(Constants::responseCodes.noMoreMessages, [&reply] { reply.resolve(std::monostate{}); });
    reply.startTimeout(15s, QStringLiteral("[Connection] syncNextMessage timeout"));
    co_await sendCommandSyncNextMessage();
    co_return co_await reply.result();
}
