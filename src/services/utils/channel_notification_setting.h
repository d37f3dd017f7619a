#pragma once

#include "store/database/channel_tables.h"

#include <QList>
#include <QString>

/**
 * The three notification choices of a channel, standing for its two stored switches: new-message
 * and self-mention notifications.
 */
class ChannelNotificationSetting
{
public:
    enum Value { allMessages, mentionsOnly, none };

    constexpr ChannelNotificationSetting(Value value) : m_value(value) {}

    /** In the order they are offered. */
    static QList<ChannelNotificationSetting> values();
    /** New-message notifications on means all messages, whatever the mention switch says. */
    static ChannelNotificationSetting fromChannel(const Channel &channel);

    constexpr Value value() const { return m_value; }
    QString toString() const;
    /** The switches to store for this choice. */
    bool isNewMessageNotificationEnabled() const { return m_value == allMessages; }
    bool isSelfMentionNotificationEnabled() const { return m_value != none; }

    constexpr bool operator==(const ChannelNotificationSetting &) const = default;

private:
    Value m_value;
};
