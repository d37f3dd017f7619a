/*
 * Serves a direct conversation's rows to QML, working out each bubble value on request from the
 * row and the contact list. data answers the roles named here and hands the rest to sharedData,
 * just as roleNames adds to the shared names. Author values are not stored in the rows, so
 * setContacts has to announce them again when the contacts change.
 */
#include "contact_messages_model.h"

#include "contact_message_bubble.h"

#include "radio/utils/hex_util.h"
#include "services/utils/contact_util.h"

#include <QColor>

namespace Bubble = ContactMessageBubble;

ContactMessagesModel::ContactMessagesModel(QObject *parent) : MessageListModel(parent) {}

QHash<int, QByteArray> ContactMessagesModel::roleNames() const
{
    QHash<int, QByteArray> names = sharedRoleNames();
    names.insert({{TextRole, "messageText"},
            {StatusKindRole, "statusKind"},
            {StatusTextRole, "statusText"},
            {StatusColourRole, "statusColour"},
            {BubbleColourRole, "bubbleColour"},
            {IsRoomPostRole, "isRoomPost"},
            {AuthorKnownRole, "authorKnown"},
            {AuthorNameRole, "authorName"},
            {AuthorColourRole, "authorColour"},
            {AuthorKeyHexRole, "authorKeyHex"},
            {BottomTextRole, "bottomText"},
            {DetailTextRole, "detailText"},
            {CanRetryRole, "canRetry"}});
    return names;
}

QVariant ContactMessagesModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rows().size())
        return {};
    const ContactMessage &m = rows().at(index.row());
    const bool own = isOutgoing(m);
    // Only room posts that others wrote name an author.
    const bool roomPost = !own && m.txtType == 2;
    switch (role) {
    case TextRole: return m.text_;
    // A received row gives an empty kind and text, whatever status it holds.
    case StatusKindRole: return own ? Bubble::statusKind(m) : QString();
    case StatusTextRole: return own ? Bubble::statusText(m) : QString();
    case StatusColourRole: return QColor::fromRgba(Bubble::statusColour(m));
    case BubbleColourRole: return QColor::fromRgba(Bubble::backgroundColour(m, own));
    case IsRoomPostRole: return roomPost;
    case AuthorKnownRole: return roomPost && Bubble::findRoomPostAuthor(m, m_contacts).has_value();
    case AuthorNameRole: return roomPost ? Bubble::authorName(m, Bubble::findRoomPostAuthor(m, m_contacts)) : QString();
    case AuthorColourRole: {
        const std::optional<Contact> author = roomPost ? Bubble::findRoomPostAuthor(m, m_contacts) : std::nullopt;
        // The colour follows the displayed name, so a new custom name can change it. Without a
        // known author it is grey, even though AuthorNameRole still gives an "Unknown" name.
        return QColor::fromRgba(author ? ContactUtil::getColourForName(Bubble::authorName(m, author)) : Bubble::greyText);
    }
    case AuthorKeyHexRole: {
        const std::optional<Contact> author = roomPost ? Bubble::findRoomPostAuthor(m, m_contacts) : std::nullopt;
        // Empty for an unknown author; authorPressed on the screen's state then opens nothing.
        return author ? HexUtil::bytesToHex(author->publicKey) : QString();
    }
    case BottomTextRole: return Bubble::bottomText(m, own, false);
    case DetailTextRole: return Bubble::bottomText(m, own, true);
    // The mark is set and cleared by retryMessage, so a failed row offers no retry while its text
    // is being sent again.
    case CanRetryRole: return m.status == QStringLiteral("failed") && !isBeingReplaced(m.id);
    default: return sharedData(index.row(), role);
    }
}

void ContactMessagesModel::setContacts(const QList<Contact> &contacts)
{
    m_contacts = contacts;
    // Other rows do not depend on the contacts. For a room post a changed list can alter all four
    // author roles, so they are announced together.
    for (int i = 0; i < rows().size(); ++i)
        if (rows().at(i).txtType == 2)
            announce(i, i, {AuthorKnownRole, AuthorNameRole, AuthorColourRole, AuthorKeyHexRole});
}

