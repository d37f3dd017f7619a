#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

/**
 * A channel text's one attempt: the radio, then the own row. It holds nothing of the screen that
 * started it, so it runs to its end however that screen goes.
 */
namespace ChannelMessageSender {

struct Request {
    qint64 channelIdx = 0;
    QByteArray secret;
    /** The channel's name, for the lines that tell of a kept text. */
    QString name;
    QString text;
    /** An own row this send replaces: deleted only once the radio took the new send. */
    std::optional<qint64> replacesMessageId;
};

/**
 * Sends the text and has the MessageKeeper store it as an own row (without the sender name) in the
 * database that was open when the send started; without one it only sends. Gives whether the radio
 * took it, as soon as it did: the store follows by itself. A failure before that is shown ("Failed
 * to send message!"), never passed on.
 */
QCoro::Task<bool> send(Request request);

} // namespace ChannelMessageSender
