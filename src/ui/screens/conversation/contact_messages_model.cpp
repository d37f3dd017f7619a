#include "contact_messages_model.h"

#include "contact_message_bubble.h"

#include "radio/utils/hex_util.h"
#include "services/utils/contact_util.h"

#include <QColor>

namespace Bubble = ContactMessageBubble;

ContactMessagesModel::ContactMessagesModel(QObject *parent) : QAbstractListModel(parent) {}

int ContactMessagesModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QHash<int, QByteArray> ContactMessagesModel::roleNames() const
{
    return {{MessageIdRole, "messageId"},
            {IsOutgoingRole, "isOutgoing"},
            {TextRole, "messageText"},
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
            {ShowDateDividerRole, "showDateDivider"},
            {DateTextRole, "dateText"},
            {ShowNewMessagesDividerRole, "showNewMessagesDivider"},
            {CanRetryRole, "canRetry"}};
}

QVariant ContactMessagesModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const ContactMessage &m = m_rows.at(index.row());
    const bool own = isOutgoing(m);
    // Only room posts that others wrote name an author.
    const bool roomPost = !own && m.txtType == 2;
    switch (role) {
    case MessageIdRole: return double(m.id);
    case IsOutgoingRole: return own;
    case TextRole: return m.text_;
    case StatusKindRole: return own ? Bubble::statusKind(m) : QString();
    case StatusTextRole: return own ? Bubble::statusText(m) : QString();
    case StatusColourRole: return QColor::fromRgba(Bubble::statusColour(m));
    case BubbleColourRole: return QColor::fromRgba(Bubble::backgroundColour(m, own));
    case IsRoomPostRole: return roomPost;
    case AuthorKnownRole: return roomPost && Bubble::findRoomPostAuthor(m, m_contacts).has_value();
    case AuthorNameRole: return roomPost ? Bubble::authorName(m, Bubble::findRoomPostAuthor(m, m_contacts)) : QString();
    case AuthorColourRole: {
        const std::optional<Contact> author = roomPost ? Bubble::findRoomPostAuthor(m, m_contacts) : std::nullopt;
        return QColor::fromRgba(author ? ContactUtil::getColourForName(Bubble::authorName(m, author)) : Bubble::greyText);
    }
    case AuthorKeyHexRole: {
        const std::optional<Contact> author = roomPost ? Bubble::findRoomPostAuthor(m, m_contacts) : std::nullopt;
        return author ? HexUtil::bytesToHex(author->publicKey) : QString();
    }
    case BottomTextRole: return Bubble::bottomText(m, own, false);
    case DetailTextRole: return Bubble::bottomText(m, own, true);
    case ShowDateDividerRole: return m_dateDividers.value(index.row());
    case DateTextRole: return Bubble::dividerDate(m.timestamp);
    case ShowNewMessagesDividerRole: return m_oldestUnreadId && *m_oldestUnreadId == m.id;
    case CanRetryRole: return m.status == QStringLiteral("failed");
    default: return {};
    }
}

std::optional<ContactMessage> ContactMessagesModel::messageById(qint64 id) const
{
    for (const ContactMessage &m : m_rows)
        if (m.id == id)
            return m;
    return std::nullopt;
}

void ContactMessagesModel::announce(int first, int last, const QList<int> &roles)
{
    Q_EMIT dataChanged(index(first), index(last), roles);
}

void ContactMessagesModel::setOldestUnreadMessageId(std::optional<qint64> id)
{
    m_oldestUnreadId = id;
    if (!m_rows.isEmpty())
        announce(0, int(m_rows.size()) - 1, {ShowNewMessagesDividerRole});
}

void ContactMessagesModel::setContacts(const QList<Contact> &contacts)
{
    m_contacts = contacts;
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows.at(i).txtType == 2)
            announce(i, i, {AuthorKnownRole, AuthorNameRole, AuthorColourRole, AuthorKeyHexRole});
}

bool ContactMessagesModel::dateDividerAt(int row) const
{
    const ContactMessage *older = row + 1 < m_rows.size() ? &m_rows.at(row + 1) : nullptr;
    return Bubble::needsDateDivider(m_rows.at(row), older);
}

void ContactMessagesModel::setRows(const QList<ContactMessage> &rows)
{
    // Both lists run newest id first, so one pass merges them: ids only in the old list go, ids only
    // in the new one come in at their place, and the same id with other values is announced.
    int p = 0;
    qsizetype j = 0;
    while (p < m_rows.size() || j < rows.size()) {
        if (p < m_rows.size() && (j >= rows.size() || m_rows.at(p).id > rows.at(j).id)) {
            int end = p;
            while (end + 1 < m_rows.size() && (j >= rows.size() || m_rows.at(end + 1).id > rows.at(j).id))
                ++end;
            beginRemoveRows({}, p, end);
            m_rows.remove(p, end - p + 1);
            m_dateDividers.remove(p, end - p + 1);
            endRemoveRows();
            continue;
        }
        if (p >= m_rows.size() || rows.at(j).id > m_rows.at(p).id) {
            qsizetype end = j;
            while (end + 1 < rows.size() && (p >= m_rows.size() || rows.at(end + 1).id > m_rows.at(p).id))
                ++end;
            const int count = int(end - j + 1);
            beginInsertRows({}, p, p + count - 1);
            for (int k = 0; k < count; ++k) {
                m_rows.insert(p + k, rows.at(j + k));
                m_dateDividers.insert(p + k, false);
            }
            endInsertRows();
            p += count;
            j = end + 1;
            continue;
        }
        if (!(m_rows.at(p) == rows.at(j))) {
            m_rows[p] = rows.at(j);
            announce(p, p);
        }
        ++p;
        ++j;
    }
    for (int i = 0; i < m_rows.size(); ++i) {
        const bool divider = dateDividerAt(i);
        if (divider != m_dateDividers.at(i)) {
            m_dateDividers[i] = divider;
            announce(i, i, {ShowDateDividerRole});
        }
    }
}
