#pragma once

#include "message_bubble.h"

#include "radio/packets/self_info_response.h"
#include "store/database/channel_tables.h"

#include <optional>

/** What a channel message's bubble shows, from its row: sender, text, mention, repeats, time line. */
namespace ChannelMessageBubble {

constexpr quint32 amber700 = 0xFFFFA000;

/** The stored text of an own message; a received one's after its first ": " (empty without one). */
QString text(const ChannelMessage &message, bool isOutgoing);
/** Empty for an own message; a received one's text before the first ": ", or all of it. */
QString senderName(const ChannelMessage &message, bool isOutgoing);
/** A received message whose whole text holds "@[" + the own advert name + "]". */
bool mentionsSelf(const ChannelMessage &message, bool isOutgoing, const std::optional<SelfInfoResponse> &self);
/** The mention row's tint and its left bar: amber 700 at 40 and 200 of 255 on light, 25 and 150 on dark. */
quint32 mentionTint(bool darkTheme);
quint32 mentionBar(bool darkTheme);
/** "Sent" before any repeat was heard, then "Heard 1 repeat", "Heard n repeats". */
QString repeatText(qint64 repeatsHeardCount);
/** Only an own message that no repeater was heard passing on. */
bool canSendAgain(const ChannelMessage &message, bool isOutgoing);
/**
 * The time line: the message's time, with " • " and the hop count for a received message with hops
 * shown; with details a received message's "Sent", "Received", "SNR" and "Hops" lines and nothing
 * for an own one.
 */
QString bottomText(const ChannelMessage &message, bool isOutgoing, bool showHops, bool showDetails);

} // namespace ChannelMessageBubble
