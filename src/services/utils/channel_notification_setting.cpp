/*
 * Maps a channel's two stored switches to one of three choices and names each choice.
 */
#include "services/utils/channel_notification_setting.h"

QList<ChannelNotificationSetting> ChannelNotificationSetting::values() { return {allMessages, mentionsOnly, none}; }

ChannelNotificationSetting ChannelNotificationSetting::fromChannel(const Channel &channel)
{
    if (channel.isNewMessageNotificationEnabled)
        return allMessages;
    // Reached only with new-message notifications off, so the mention switch alone decides between
    // the last two choices.
    return channel.isSelfMentionNotificationEnabled ? mentionsOnly : none;
}

QString ChannelNotificationSetting::toString() const
{
    switch (m_value) {
    case allMessages:
        return QStringLiteral("All Messages");
    case mentionsOnly:
        return QStringLiteral("Mentions Only");
    case none:
        break;
    }
    return QStringLiteral("None");
}
