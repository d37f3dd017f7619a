#include "radio/connection/connection.h"

#include "radio/connection/reply.h"
#include "radio/constants.h"
#include "radio/io/buffer_writer.h"
#include "radio/utils/clock.h"

using namespace std::chrono_literals;

void Connection::checkTextLength(const QByteArray &utf8, int limit)
{
    if (utf8.size() > limit)
        throw PlainException(QStringLiteral("Message too long. %1/%2").arg(utf8.size()).arg(limit));
}

QCoro::Task<> Connection::sendCommandSendTxtMsg(QByteArray publicKey, QByteArray text, int attempt,
                                                qint64 senderTimestamp, int txtType)
{
    BufferWriter w;
    w.writeByte(Constants::commandCodes.sendTxtMsg).writeByte(txtType).writeByte(attempt);
    w.writeUInt32LE(senderTimestamp).writeBytes(publicKey.left(6)).writeBytes(text);
    co_await sendToRadioFrame(w.toBytes());
}

QCoro::Task<> Connection::sendCommandSendChannelTxtMsg(int channelIdx, qint64 senderTimestamp, QByteArray text)
{
    BufferWriter w;
    w.writeByte(Constants::commandCodes.sendChannelTxtMsg).writeByte(Constants::txtTypes.plain).writeByte(channelIdx);
    w.writeUInt32LE(senderTimestamp).writeBytes(text);
    co_await sendToRadioFrame(w.toBytes());
}

QCoro::Task<> Connection::sendCommandSyncNextMessage()
{
    co_await sendToRadioFrame(BufferWriter().writeByte(Constants::commandCodes.syncNextMessage).toBytes());
}

QCoro::Task<SentResponse> Connection::sendTextMessage(QByteArray publicKey, QString text, int attempt,
                                                      std::optional<qint64> senderTimestamp, int txtType)
{
    const QByteArray utf8 = text.toUtf8();
    checkTextLength(utf8, maxDirectTextBytes);
    ExchangeTurn turn = co_await m_exchanges.acquire();
    Reply<SentResponse> reply(*this, &turn);
    reply.once<SentResponse>(Constants::responseCodes.sent, [&reply](const SentResponse &r) { reply.resolve(r); });
    reply.failOnErrorText(Constants::responseCodes.err);
    co_await sendCommandSendTxtMsg(publicKey, utf8, attempt, senderTimestamp.value_or(Clock::nowSeconds()), txtType);
    co_return co_await reply.result();
}

QCoro::Task<> Connection::sendChannelTextMessage(int channelIdx, qint64 senderTimestamp, QString text)
{
    const QByteArray utf8 = text.toUtf8();
    checkTextLength(utf8, maxChannelTextBytes);
    ExchangeTurn turn = co_await m_exchanges.acquire();
    Reply<> reply(*this, &turn);
    reply.onceEmpty(Constants::responseCodes.ok, [&reply] { reply.resolve(); });
    reply.failOnErrorText(Constants::responseCodes.err);
    co_await sendCommandSendChannelTxtMsg(channelIdx, senderTimestamp, utf8);
    co_await reply.result();
}

QCoro::Task<NextMessage> Connection::syncNextMessage()
{
    ExchangeTurn turn = co_await m_exchanges.acquire();
    Reply<NextMessage> reply(*this, &turn);
    reply.once<ContactMessageRecvResponse>(Constants::responseCodes.contactMsgRecv,
                                           [&reply](const ContactMessageRecvResponse &m) { reply.resolve(m); });
    reply.once<ChannelMessageRecvResponse>(Constants::responseCodes.channelMsgRecv,
                                           [&reply](const ChannelMessageRecvResponse &m) { reply.resolve(m); });
    reply.onceEmpty(Constants::responseCodes.noMoreMessages, [&reply] { reply.resolve(std::monostate{}); });
    reply.startTimeout(15s, QStringLiteral("[Connection] syncNextMessage timeout"));
    co_await sendCommandSyncNextMessage();
    co_return co_await reply.result();
}
