/*
 * Derives the texts and colours of a channel message's bubble from its stored row. A received row
 * holds sender and text in one string, split at the first ": ", while an own row holds the text
 * alone, so the callers pass isOutgoing to choose the reading. The functions keep no state.
 */
#include "channel_message_bubble.h"

#include "radio/utils/channel_util.h"
#include "radio/utils/path_util.h"
#include "radio/utils/time_util.h"
#include "services/utils/message_util.h"

namespace ChannelMessageBubble {

namespace {
const QString separator = QStringLiteral(": ");

// Swaps the top byte and keeps the colour: 0xFFFFA000 with alpha 40 (0x28) gives 0x28FFA000. The
// alpha must lie in 0 to 255.
quint32 withAlpha(quint32 colour, int alpha) { return (colour & 0x00FFFFFFu) | (quint32(alpha) << 24); }
} // namespace

QString text(const ChannelMessage &message, bool isOutgoing)
{
    if (isOutgoing)
        return message.text_;
    const qsizetype at = message.text_.indexOf(separator);
    // Only the first separator splits: "Bob: note: hi" gives "note: hi".
    return at < 0 ? QString() : message.text_.mid(at + separator.size());
}

QString senderName(const ChannelMessage &message, bool isOutgoing)
{
    return isOutgoing ? QString() : ChannelUtil::getChannelMessageSenderName(message.text_);
}

bool mentionsSelf(const ChannelMessage &message, bool isOutgoing, const std::optional<SelfInfoResponse> &self)
{
    return !isOutgoing && MessageUtil::isMentioningSelf(message.text_, self);
}

quint32 mentionTint(bool darkTheme) { return withAlpha(amber700, darkTheme ? 25 : 40); }
quint32 mentionBar(bool darkTheme) { return withAlpha(amber700, darkTheme ? 150 : 200); }

QString repeatText(qint64 repeatsHeardCount)
{
    if (repeatsHeardCount < 1)
        return QStringLiteral("Sent");
    return QStringLiteral("Heard ") + QString::number(repeatsHeardCount)
           + (repeatsHeardCount == 1 ? QStringLiteral(" repeat") : QStringLiteral(" repeats"));
}

bool canSendAgain(const ChannelMessage &message, bool isOutgoing) { return isOutgoing && message.repeatsHeardCount == 0; }

QString bottomText(const ChannelMessage &message, bool isOutgoing, bool showHops, bool showDetails)
{
    // An own row's timestamp is used as it is; the sender's is scaled by 1000 to the same unit, so
    // 1700000000 becomes 1700000000000.
    const qint64 sent = isOutgoing ? message.timestamp : message.senderTimestamp * 1000;
    if (showDetails)
        return isOutgoing ? QString() : MessageBubble::detailText(sent, message.timestamp, message.snr, message.pathLen);
    const QString time = TimeUtil::formatTimestamp(sent);
    if (!isOutgoing && showHops && message.pathLen)
        return time + QStringLiteral(" \u2022 ") + PathUtil::formatHops(*message.pathLen);
    return time;
}

} // namespace ChannelMessageBubble
