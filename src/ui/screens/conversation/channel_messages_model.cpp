/*
 * Serves a channel conversation's rows to the view, turning each stored message into display
 * values through the bubble functions. Roles it does not know go to the shared base, which also
 * holds the rows and tells own messages from received ones. The own identity and the hops setting
 * come from outside, and changing either announces just the role that depends on it.
 */
#include "channel_messages_model.h"

#include "channel_message_bubble.h"

#include "services/utils/contact_util.h"

#include <QColor>
#include <QSet>

#include <algorithm>

namespace Bubble = ChannelMessageBubble;

ChannelMessagesModel::ChannelMessagesModel(QObject *parent) : MessageListModel(parent) {}

QHash<int, QByteArray> ChannelMessagesModel::roleNames() const
{
    // Starts from the base's names, matching the default branch of data, which hands those roles
    // back to the base.
    QHash<int, QByteArray> names = sharedRoleNames();
    names.insert(TextRole, "messageText");
    names.insert(SenderNameRole, "senderName");
    names.insert(SenderColourRole, "senderColour");
    names.insert(BubbleColourRole, "bubbleColour");
    names.insert(MentionsSelfRole, "mentionsSelf");
    names.insert(RepeatTextRole, "repeatText");
    names.insert(RepeatHeardRole, "repeatHeard");
    names.insert(BottomTextRole, "bottomText");
    names.insert(DetailTextRole, "detailText");
    names.insert(CanSendAgainRole, "canSendAgain");
    return names;
}

QVariant ChannelMessagesModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rows().size())
        return {};
    const ChannelMessage &m = rows().at(index.row());
    const bool own = isOutgoing(m);
    switch (role) {
    case TextRole: return Bubble::text(m, own);
    case SenderNameRole: return Bubble::senderName(m, own);
    case SenderColourRole: return QColor::fromRgba(ContactUtil::getColourForName(Bubble::senderName(m, own)));
    case BubbleColourRole: return QColor::fromRgba(own ? MessageBubble::ownColour : MessageBubble::receivedColour);
    case MentionsSelfRole: return Bubble::mentionsSelf(m, own, m_self);
    // A kept row says "Sending" whatever its repeat count; a received row has no repeat text.
    case RepeatTextRole: return !own ? QString() : isKeptId(m.id) ? QStringLiteral("Sending") : Bubble::repeatText(m.repeatsHeardCount);
    case RepeatHeardRole: return m.repeatsHeardCount > 0;
    case BottomTextRole: return Bubble::bottomText(m, own, m_showHops, false);
    case DetailTextRole: return Bubble::bottomText(m, own, false, true);
    // Kept rows and rows whose replacement is under way are held back, so one message is not sent
    // twice.
    case CanSendAgainRole: return Bubble::canSendAgain(m, own) && !isKeptId(m.id) && !isBeingReplaced(m.id);
    default: return sharedData(index.row(), role);
    }
}

void ChannelMessagesModel::setSelfInfo(std::optional<SelfInfoResponse> self)
{
    m_self = std::move(self);
    // With no rows the last index would be -1.
    if (!rows().isEmpty())
        announce(0, int(rows().size()) - 1, {MentionsSelfRole});
}

void ChannelMessagesModel::setShowHops(bool showHops)
{
    if (showHops == m_showHops)
        return;
    m_showHops = showHops;
    if (!rows().isEmpty())
        announce(0, int(rows().size()) - 1, {BottomTextRole});
}

QStringList ChannelMessagesModel::uniqueSenderNames(const QStringList &more) const
{
    QStringList names;
    QSet<QString> seen;
    const auto add = [&](const QString &name) {
        // Compared exactly, so "Bob" and "bob" both stay in the list.
        if (!seen.contains(name)) {
            seen.insert(name);
            names << name;
        }
    };
    for (const ChannelMessage &m : rows())
        if (!isOutgoing(m))
            add(Bubble::senderName(m, false));
    for (const QString &name : more)
        add(name);
    // Stable, so names that differ only in case keep their order of arrival: loaded rows first,
    // then `more`.
    std::stable_sort(names.begin(), names.end(),
                     [](const QString &a, const QString &b) { return a.toLower() < b.toLower(); });
    return names;
}
