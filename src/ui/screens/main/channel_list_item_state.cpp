#include "ui/screens/main/channel_list_item_state.h"

#include "radio/utils/task_util.h"
#include "radio/utils/time_util.h"
#include "services/manager/connection_manager.h"
#include "services/manager/request_manager.h"
#include "services/utils/channel_notification_setting.h"
#include "store/manager/database_manager.h"
#include "store/utils/channel_util_rows.h"
#include "ui/screens/channels/rename_channel_screen_state.h"
#include "ui/screens/channels/share_channel_screen_state.h"
#include "ui/screens/channels/channel_notification_settings_screen_state.h"

#include <QPointer>

ChannelListItemState::ChannelListItemState(QObject *parent) : QObject(parent)
{
    m_databaseChanged = connect(&DatabaseManager::instance(), &DatabaseManager::databaseChangedStream, this,
                                [this](const std::shared_ptr<Database> &) { initDatabaseSubscriptions(); });
}

ChannelListItemState::~ChannelListItemState() { close(); }

void ChannelListItemState::setChannel(const Channel &channel)
{
    const bool first = !m_channel.has_value();
    if (!first && *m_channel == channel)
        return;
    // A slot rewritten with another secret is another channel: its messages are other rows.
    const bool otherSecret = !first && m_channel->secret != channel.secret;
    m_channel = channel;
    Q_EMIT changed();
    if (first || otherSecret)
        initDatabaseSubscriptions();
}

QVariant ChannelListItemState::channelValue() const
{
    return m_channel ? QVariant::fromValue(*m_channel) : QVariant();
}

void ChannelListItemState::setChannelValue(const QVariant &value)
{
    if (value.canConvert<Channel>())
        setChannel(value.value<Channel>());
}

QString ChannelListItemState::name() const { return m_channel ? m_channel->name : QString(); }

QString ChannelListItemState::iconName() const { return m_channel ? iconNameFor(*m_channel) : QString(); }

QString ChannelListItemState::iconNameFor(const Channel &channel)
{
    switch (ChannelUtil::getChannelIcon(channel)) {
    case ChannelUtil::ChannelIcon::sensors:
        return QStringLiteral("sensors");
    case ChannelUtil::ChannelIcon::tag:
        return QStringLiteral("tag");
    case ChannelUtil::ChannelIcon::lock:
        break;
    }
    return QStringLiteral("lock");
}

QString ChannelListItemState::subtitle() const
{
    if (!m_channel || !m_channel->lastMessageSentOrReceivedAt)
        return QStringLiteral("No messages received");
    return TimeUtil::formatTimestamp(*m_channel->lastMessageSentOrReceivedAt);
}

QString ChannelListItemState::notificationsText() const
{
    return m_channel ? ChannelNotificationSetting::fromChannel(*m_channel).toString() : QString();
}

void ChannelListItemState::openNotifications()
{
    if (m_channel)
        detachTask(ChannelNotificationSettingsScreen::open(*m_channel), QStringLiteral("the channel's notifications"));
}

bool ChannelListItemState::isHashtagChannel() const
{
    return m_channel && ChannelUtil::isHashtagChannel(m_channel->name, m_channel->secret);
}

void ChannelListItemState::openShare()
{
    if (m_channel)
        detachTask(ShareChannelScreen::open(*m_channel), QStringLiteral("sharing a channel"));
}

void ChannelListItemState::openRename()
{
    if (m_channel)
        detachTask(RenameChannelScreen::open(*m_channel), QStringLiteral("renaming a channel"));
}

void ChannelListItemState::removeChannel()
{
    if (m_channel)
        detachTask(RequestManager::instance().removeChannel(int(m_channel->channelIdx)),
                   QStringLiteral("removing a channel"));
}

void ChannelListItemState::close()
{
    m_closed = true;
    disconnect(m_databaseChanged);
    m_messagesSubscription.cancel();
    m_readStateSubscription.cancel();
}

void ChannelListItemState::initDatabaseSubscriptions()
{
    m_messagesSubscription.cancel();
    m_readStateSubscription.cancel();
    std::shared_ptr<Database> database = DatabaseManager::database();
    if (m_closed || !m_channel || !database)
        return;
    QPointer<ChannelListItemState> self(this);
    m_messagesSubscription = database->watchChannelMessages(m_channel->secret, [self](const QList<ChannelMessage> &) {
        if (self && !self->m_closed)
            detachTask(self->onMessagesUpdated(), QStringLiteral("a channel row's unread count"));
    });
    m_readStateSubscription = database->watchChannelMessagesReadState(
        m_channel->secret, [self](const std::optional<ChannelMessagesReadStateData> &readState) {
            // A channel that was never read has no row; its count comes from the messages watch.
            if (self && !self->m_closed && readState)
                detachTask(self->updateUnreadMessagesCount(readState->lastReadTimestamp),
                           QStringLiteral("a channel row's unread count"));
        });
}

QCoro::Task<> ChannelListItemState::onMessagesUpdated()
{
    QPointer<ChannelListItemState> self(this);
    std::shared_ptr<Database> database = DatabaseManager::database();
    if (!database || !m_channel)
        co_return;
    const QByteArray secret = m_channel->secret;
    QCoro::Task<std::optional<ChannelMessagesReadStateData>> reading = database->getChannelMessagesReadState(secret);
    const std::optional<ChannelMessagesReadStateData> readState = co_await std::move(reading);
    if (!self || self->m_closed)
        co_return;
    const qint64 lastRead = readState ? readState->lastReadTimestamp : 0;
    QCoro::Task<> counting = self->updateUnreadMessagesCount(lastRead);
    co_await std::move(counting);
}

QCoro::Task<> ChannelListItemState::updateUnreadMessagesCount(qint64 lastReadTimestamp)
{
    QPointer<ChannelListItemState> self(this);
    std::shared_ptr<Database> database = DatabaseManager::database();
    if (!database || !m_channel)
        co_return;
    const std::optional<SelfInfoResponse> &selfInfo = ConnectionManager::instance().currentSelfInfo();
    const QByteArray ownKey = selfInfo ? selfInfo->publicKey : QByteArray();
    const QByteArray secret = m_channel->secret;
    QCoro::Task<int> counting = database->getUnreadChannelMessagesCount(secret, lastReadTimestamp, ownKey);
    const int count = co_await std::move(counting);
    if (!self || self->m_closed || count == self->m_unreadCount)
        co_return;
    self->m_unreadCount = count;
    Q_EMIT self->unreadCountChanged(count);
}
