/*
 * Keeps one contact row's unread count in step with the shared counts. The lookup uses the hex
 * form of the contact's key, so the key and its hex are stored together. It is repeated when the
 * key changes, when the shared counts change and once at the start in initState. Before initState
 * has run there are no counts to read, so the setters store their values and the count stays at 0.
 */
#include "ui/screens/main/contact_list_item_state.h"

#include "radio/constants.h"
#include "radio/utils/hex_util.h"
#include "radio/utils/time_util.h"
#include "services/utils/contact_util.h"
#include "ui/screens/main/unread_counts.h"

ContactListItemState::ContactListItemState(QObject *parent) : QObject(parent) {}

ContactListItemState::~ContactListItemState() = default;

void ContactListItemState::setContact(const Contact &contact)
{
    m_contactId = contact.id;
    m_contactType = int(contact.type);
    // Returns early for an unchanged key, so the two signals below still announce a new id or
    // type.
    setPublicKey(contact.publicKey);
    Q_EMIT contactChanged();
    Q_EMIT unreadCountChanged();
}

void ContactListItemState::setOnUnreadCountChanged(std::function<void(int)> report) { m_report = std::move(report); }

void ContactListItemState::setContactIdValue(double id)
{
    // Compared after the cut to an integer: 7.0 on a stored 7 emits nothing.
    if (qint64(id) == m_contactId)
        return;
    m_contactId = qint64(id);
    Q_EMIT contactChanged();
}

QString ContactListItemState::publicKeyHex() const { return m_publicKeyHex; }

void ContactListItemState::setPublicKeyHex(const QString &hex) { setPublicKey(HexUtil::hexToBytes(hex)); }

void ContactListItemState::setPublicKey(const QByteArray &publicKey)
{
    if (publicKey == m_publicKey)
        return;
    m_publicKey = publicKey;
    m_publicKeyHex = HexUtil::bytesToHex(publicKey);
    Q_EMIT contactChanged();
    updateUnreadMessagesCount();
}

void ContactListItemState::setContactType(int type)
{
    if (type == m_contactType)
        return;
    m_contactType = type;
    Q_EMIT contactChanged();
    Q_EMIT unreadCountChanged();
}

void ContactListItemState::setShowUnreadCount(bool show)
{
    if (show == m_showUnreadCount)
        return;
    m_showUnreadCount = show;
    Q_EMIT contactChanged();
    Q_EMIT unreadCountChanged();
}

bool ContactListItemState::shouldShowUnreadIndicator() const
{
    return m_showUnreadCount
           && (m_contactType == Constants::advTypes.chat || m_contactType == Constants::advTypes.room);
}

QString ContactListItemState::getPublicKeyAsString(const QByteArray &publicKey)
{
    return ContactUtil::formatPublicKeyShort(publicKey);
}

QString ContactListItemState::getLastModAsString(qint64 lastMod) { return TimeUtil::formatTimestamp(lastMod * 1000); }

void ContactListItemState::componentComplete() { initState(); }

void ContactListItemState::initState()
{
    // The held counts mark a started row; a second call would connect the slot twice.
    if (m_counts)
        return;
    m_counts = UnreadCounts::shared();
    connect(m_counts.get(), &UnreadCounts::contactCountsChanged, this, &ContactListItemState::updateUnreadMessagesCount);
    updateUnreadMessagesCount();
}

void ContactListItemState::updateUnreadMessagesCount()
{
    // Until the current database has counted, the row keeps the count it shows.
    if (!m_counts || !m_counts->hasContactCounts() || m_publicKey.isEmpty())
        return;
    const int count = m_counts->contactCounts().value(m_publicKeyHex, 0);
    if (count == m_unreadCount)
        return;
    // A callback that reads unreadCount() here still sees the old value: going from 2 to 5 it is
    // passed 5 and reads 2.
    if (m_report)
        m_report(count);
    m_unreadCount = count;
    Q_EMIT unreadCountChanged();
}
