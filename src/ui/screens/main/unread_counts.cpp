#include "ui/screens/main/unread_counts.h"

#include "services/manager/connection_manager.h"
#include "store/manager/database_manager.h"

#include <QPointer>

std::shared_ptr<UnreadCounts> UnreadCounts::shared()
{
    static std::weak_ptr<UnreadCounts> current;
    std::shared_ptr<UnreadCounts> counts = current.lock();
    if (!counts) {
        counts = std::shared_ptr<UnreadCounts>(new UnreadCounts());
        current = counts;
        counts->follow();
    }
    return counts;
}

UnreadCounts::UnreadCounts()
{
    // Queued: the home screen's lists, announced the same file, subscribe first, so the worker reads the
    // rows a new file shows before it counts their badges.
    connect(&DatabaseManager::instance(), &DatabaseManager::databaseChangedStream, this, [this] { follow(); },
            Qt::QueuedConnection);
}

UnreadCounts::~UnreadCounts() = default;

void UnreadCounts::follow()
{
    std::shared_ptr<Database> database = DatabaseManager::database();
    const std::optional<SelfInfoResponse> &own = ConnectionManager::instance().currentSelfInfo();
    // Without the own key no message can be told apart as the user's own: nothing is counted.
    const QByteArray ownKey = database && own ? own->publicKey : QByteArray();
    if (database == m_database.lock() && ownKey == m_ownKey && (ownKey.isEmpty() || m_contactsSubscription.isActive())) {
        Q_EMIT contactCountsChanged();
        Q_EMIT channelCountsChanged();
        return;
    }
    m_contactsSubscription.cancel();
    m_channelsSubscription.cancel();
    m_database = database;
    m_ownKey = ownKey;
    m_contacts.reset();
    m_channels.reset();
    Q_EMIT contactCountsChanged();
    Q_EMIT channelCountsChanged();
    if (ownKey.isEmpty())
        return;
    QPointer<UnreadCounts> self(this);
    const auto failed = [self](std::exception_ptr failure) {
        if (!self)
            return;
        self->m_lastFailure = failure;
        Q_EMIT self->countFailed();
    };
    m_contactsSubscription = database->watchUnreadContactMessageCounts(ownKey, [self](const QHash<QString, int> &counts) {
        if (!self)
            return;
        self->m_contacts = counts;
        Q_EMIT self->contactCountsChanged();
    }, failed);
    m_channelsSubscription = database->watchUnreadChannelMessageCounts(ownKey, [self](const QHash<QByteArray, int> &counts) {
        if (!self)
            return;
        self->m_channels = counts;
        Q_EMIT self->channelCountsChanged();
    }, failed);
}
