#pragma once

#include "message_bubble.h"

#include "store/database/contact_message_tables.h"
#include "store/database/contact_tables.h"

#include <QList>
#include <QString>

#include <optional>

/** What a direct message's bubble shows, from its row: status, colours, the room post's author, times. */
namespace ContactMessageBubble {

constexpr quint32 failedColour = 0xFFDC2626;
using MessageBubble::greyText;
using MessageBubble::ownColour;
using MessageBubble::receivedColour;

/** "sending", "delivered", "failed" or empty: which status row and icon an own message shows. */
QString statusKind(const ContactMessage &message);
/** "Sending", "Sending (attempt 2/3)", "Delivered", "Failed" or empty. */
QString statusText(const ContactMessage &message);
quint32 statusColour(const ContactMessage &message);
quint32 backgroundColour(const ContactMessage &message, bool isOutgoing);

/** The first contact whose key begins with the room post's 4-byte author prefix. */
std::optional<Contact> findRoomPostAuthor(const ContactMessage &message, const QList<Contact> &contacts);
/** The author's display name, or "Unknown <prefix...>" ("Unknown <???...>" without a prefix). */
QString authorName(const ContactMessage &message, const std::optional<Contact> &author);

/** The time line: the message's time, or with details the "Sent", "Received" and "SNR" lines. */
QString bottomText(const ContactMessage &message, bool isOutgoing, bool showDetails);

using MessageBubble::dividerDate;

} // namespace ContactMessageBubble
