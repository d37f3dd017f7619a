/*
 * Turns one stored direct message into the plain values its bubble paints: status words, ARGB
 * colours, an author name and a time line. The functions work from their arguments alone, so the
 * model can call them afresh for each role. For a room post, the result of findRoomPostAuthor is
 * what authorName takes.
 */
#include "contact_message_bubble.h"

#include "radio/utils/hex_util.h"
#include "radio/utils/time_util.h"


namespace ContactMessageBubble {

namespace {
const QString sending = QStringLiteral("sending");
const QString delivered = QStringLiteral("delivered");
const QString failed = QStringLiteral("failed");

} // namespace

QString statusKind(const ContactMessage &message)
{
    // Any other stored status gives an empty string, so the view has just three kinds to tell
    // apart.
    if (message.status == sending || message.status == delivered || message.status == failed)
        return message.status;
    return {};
}

QString statusText(const ContactMessage &message)
{
    if (message.status == sending) {
        // The stored attempt counts from 0: attempt 1 with maxAttempts 3 reads "attempt 2/3",
        // while 0 or none shows plain "Sending".
        if (message.attempt && *message.attempt > 0)
            return QStringLiteral("Sending (attempt %1/%2)").arg(*message.attempt + 1).arg(message.maxAttempts.value_or(3));
        return QStringLiteral("Sending");
    }
    if (message.status == delivered)
        return QStringLiteral("Delivered");
    if (message.status == failed)
        return QStringLiteral("Failed");
    return {};
}

quint32 statusColour(const ContactMessage &message) { return message.status == failed ? failedColour : greyText; }

quint32 backgroundColour(const ContactMessage &message, bool isOutgoing)
{
    if (message.status == failed)
        return failedColour;
    return isOutgoing ? ownColour : receivedColour;
}

std::optional<Contact> findRoomPostAuthor(const ContactMessage &message, const QList<Contact> &contacts)
{
    if (!message.roomPostAuthorPubKeyPrefix)
        return std::nullopt;
    const QByteArray prefix = HexUtil::hexToBytes(*message.roomPostAuthorPubKeyPrefix);
    // Every key starts with an empty prefix, so without this check the first contact would pass as
    // the author.
    if (prefix.isEmpty())
        return std::nullopt;
    for (const Contact &contact : contacts)
        if (contact.publicKey.startsWith(prefix))
            return contact;
    return std::nullopt;
}

QString authorName(const ContactMessage &message, const std::optional<Contact> &author)
{
    if (author)
        return author->customName.value_or(author->advName);
    return QStringLiteral("Unknown <") + message.roomPostAuthorPubKeyPrefix.value_or(QStringLiteral("???"))
           + QStringLiteral("...>");
}

QString bottomText(const ContactMessage &message, bool isOutgoing, bool showDetails)
{
    // senderTimestamp is scaled to the milliseconds of timestamp: 1700000000 becomes
    // 1700000000000.
    const qint64 sent = isOutgoing ? message.timestamp : message.senderTimestamp * 1000;
    if (!showDetails)
        return TimeUtil::formatTimestamp(sent);
    return MessageBubble::detailText(sent, message.timestamp, message.snr);
}

} // namespace ContactMessageBubble
