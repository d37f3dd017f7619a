/*
 * Backs one row of the channels list. setChannel stores the channel, emits changed for the name,
 * icon, subtitle and notification text, and then looks up the unread count by the channel's
 * secret. The same lookup runs whenever the shared UnreadCounts object reports new channel counts.
 * close, which the destructor also calls, cuts that link, after which the last count stays. The
 * menu actions do nothing until a channel is set.
 */
#include "ui/screens/main/channel_list_item_state.h"

#include "radio/utils/task_util.h"
#include "radio/utils/time_util.h"
#include "services/manager/request_manager.h"
#include "services/utils/channel_notification_setting.h"
#include "store/utils/channel_util_rows.h"
#include "ui/screens/channels/rename_channel_screen_state.h"
#include "ui/screens/channels/share_channel_screen_state.h"
#include "ui/screens/channels/channel_notification_settings_screen_state.h"
#include "ui/screens/main/unread_counts.h"

ChannelListItemState::ChannelListItemState(QObject *parent) : QObject(parent), m_counts(UnreadCounts::shared())
{
    connect(m_counts.get(), &UnreadCounts::channelCountsChanged, this, &ChannelListItemState::updateUnreadMessagesCount);
}

ChannelListItemState::~ChannelListItemState() { close(); }

void ChannelListItemState::setChannel(const Channel &channel)
{
    // An equal channel is dropped here, so refreshing the list with unchanged rows causes neither
    // a changed signal nor a new lookup.
    if (m_channel && *m_channel == channel)
        return;
    m_channel = channel;
    Q_EMIT changed();
    updateUnreadMessagesCount();
}

QVariant ChannelListItemState::channelValue() const
{
    return m_channel ? QVariant::fromValue(*m_channel) : QVariant();
}

void ChannelListItemState::setChannelValue(const QVariant &value)
{
    // A value that holds no Channel, such as an invalid QVariant, is ignored and the row keeps its
    // current channel.
    if (value.canConvert<Channel>())
        setChannel(value.value<Channel>());
}

QString ChannelListItemState::name() const { return m_channel ? m_channel->name : QString(); }

QString ChannelListItemState::iconName() const { return m_channel ? iconNameFor(*m_channel) : QString(); }

QString ChannelListItemState::iconNameFor(const Channel &channel)
{
    // There is no default case, so compilers that check enum switches can point out a new icon
    // kind; until it is handled, it falls to "lock" below.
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
    // Only an absent time means no messages; a stored 0 would be formatted as a time.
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
    // The counts object is shared and can outlive this row, so the connection is cut before the
    // pointer is released. After a first close the pointer is null, which makes the destructor's
    // call harmless.
    if (m_counts)
        disconnect(m_counts.get(), nullptr, this, nullptr);
    m_counts.reset();
}

void ChannelListItemState::updateUnreadMessagesCount()
{
    // Until the current database has counted, the row keeps the count it shows.
    if (!m_counts || !m_channel || !m_counts->hasChannelCounts())
        return;
    // A secret missing from the counts means 0 unread. With 3 shown and the secret gone, count is
    // 0, differs from 3, and unreadCountChanged(0) goes out.
    const int count = m_counts->channelCounts().value(m_channel->secret, 0);
    if (count == m_unreadCount)
        return;
    // Stored before the signal, so a handler that reads unreadCount sees the new value.
    m_unreadCount = count;
    Q_EMIT unreadCountChanged(count);
}
