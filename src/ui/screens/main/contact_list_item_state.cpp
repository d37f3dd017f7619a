#include "ui/screens/main/contact_list_item_state.h"

#include "radio/constants.h"
#include "radio/exceptions/errors.h"
#include "radio/logging/app_logger.h"
#include "radio/utils/hex_util.h"
#include "radio/utils/task_util.h"
#include "radio/utils/time_util.h"
#include "services/manager/connection_manager.h"
#include "services/utils/contact_util.h"
#include "store/manager/database_manager.h"

// What a count query still needs when it finishes after the row is gone.
struct ContactListItemState::Shared {
    /** The row's count: what it shows and what a new result is compared with. */
    int count = 0;
    /** Count queries begun; a result whose number is not the last is stale. */
    quint64 started = 0;
    std::function<void(int)> report;

    void tell(int newCount) const
    {
        if (report)
            report(newCount);
    }
};

ContactListItemState::ContactListItemState(QObject *parent) : QObject(parent), m_shared(std::make_shared<Shared>()) {}

ContactListItemState::~ContactListItemState() = default;

void ContactListItemState::setContact(const Contact &contact)
{
    m_contactId = contact.id;
    m_contactType = int(contact.type);
    setPublicKey(contact.publicKey);
    Q_EMIT contactChanged();
    Q_EMIT unreadCountChanged();
}

void ContactListItemState::setOnUnreadCountChanged(std::function<void(int)> report) { m_shared->report = std::move(report); }

void ContactListItemState::setContactIdValue(double id)
{
    if (qint64(id) == m_contactId)
        return;
    m_contactId = qint64(id);
    Q_EMIT contactChanged();
}

QString ContactListItemState::publicKeyHex() const { return HexUtil::bytesToHex(m_publicKey); }

void ContactListItemState::setPublicKeyHex(const QString &hex) { setPublicKey(HexUtil::hexToBytes(hex)); }

void ContactListItemState::setPublicKey(const QByteArray &publicKey)
{
    if (publicKey == m_publicKey)
        return;
    m_publicKey = publicKey;
    Q_EMIT contactChanged();
    if (m_started)
        initDatabaseSubscriptions();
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

int ContactListItemState::unreadCount() const { return m_shared->count; }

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
    if (m_started)
        return;
    m_started = true;
    m_databaseChanges = connect(&DatabaseManager::instance(), &DatabaseManager::databaseChangedStream, this,
                                [this] { initDatabaseSubscriptions(); });
    initDatabaseSubscriptions();
}

void ContactListItemState::initDatabaseSubscriptions()
{
    m_messagesSubscription.cancel();
    m_readStateSubscription.cancel();
    std::shared_ptr<Database> database = DatabaseManager::database();
    const std::optional<SelfInfoResponse> &own = ConnectionManager::instance().currentSelfInfo();
    // Without the own key no message can be told apart as the user's own: nothing is counted.
    if (!database || !own || m_publicKey.isEmpty())
        return;
    m_ownKey = own->publicKey;
    QPointer<ContactListItemState> self(this);
    m_messagesSubscription = database->watchContactMessages(m_publicKey, m_ownKey, [self](const QList<ContactMessage> &) {
        if (self)
            self->onMessagesUpdated();
    });
    m_readStateSubscription = database->watchContactMessagesReadState(
        m_publicKey, [self](const std::optional<ContactMessagesReadStateData> &readState) {
            // A contact without a read-state row is counted from the messages' side.
            if (self && readState)
                self->onContactMessagesReadStateChange(readState);
        });
}

void ContactListItemState::onMessagesUpdated()
{
    detachTask(readStateThenCount(m_shared, QPointer<ContactListItemState>(this), m_publicKey, m_ownKey),
               QStringLiteral("a contact's unread count"));
}

void ContactListItemState::onContactMessagesReadStateChange(std::optional<ContactMessagesReadStateData> readState)
{
    const qint64 lastRead = readState ? readState->lastReadTimestamp : 0;
    detachTask(updateUnreadMessagesCount(m_shared, QPointer<ContactListItemState>(this), m_publicKey, m_ownKey, lastRead),
               QStringLiteral("a contact's unread count"));
}

QCoro::Task<> ContactListItemState::readStateThenCount(std::shared_ptr<Shared> shared, QPointer<ContactListItemState> self,
                                                       QByteArray contactKey, QByteArray ownKey)
{
    std::optional<ContactMessagesReadStateData> readState;
    std::shared_ptr<Database> database = DatabaseManager::database();
    if (database) {
        try {
            QCoro::Task<std::optional<ContactMessagesReadStateData>> reading =
                database->getContactMessagesReadState(contactKey);
            readState = co_await std::move(reading);
        } catch (const std::exception &e) {
            AppLogger::logDebug(QStringLiteral("[ContactListItem] read state not read: ") + errorText(e));
            co_return;
        }
    }
    const qint64 lastRead = readState ? readState->lastReadTimestamp : 0;
    QCoro::Task<> counting = updateUnreadMessagesCount(shared, self, contactKey, ownKey, lastRead);
    co_await std::move(counting);
}

QCoro::Task<> ContactListItemState::updateUnreadMessagesCount(std::shared_ptr<Shared> shared,
                                                              QPointer<ContactListItemState> self, QByteArray contactKey,
                                                              QByteArray ownKey, qint64 lastReadTimestamp)
{
    std::shared_ptr<Database> database = DatabaseManager::database();
    if (!database)
        co_return;
    const quint64 query = ++shared->started;
    int count = 0;
    try {
        QCoro::Task<int> counting = database->getUnreadContactMessagesCount(contactKey, lastReadTimestamp, ownKey);
        count = co_await std::move(counting);
    } catch (const std::exception &e) {
        AppLogger::logDebug(QStringLiteral("[ContactListItem] unread count not read: ") + errorText(e));
        co_return;
    }
    // Count queries overlap: only the one begun last may speak.
    if (query != shared->started)
        co_return;
    if (count != shared->count)
        shared->tell(count);
    if (!self)
        co_return;
    shared->count = count;
    Q_EMIT self->unreadCountChanged();
}
