#pragma once

#include "store/database/channel_tables.h"

#include <QObject>
#include <QQmlEngine>
#include <QVariant>

#include <memory>
#include <optional>

/**
 * One row of the channels tab: the channel's icon, name and last-message time, and its count of
 * unread messages, read by secret from the list's shared counts and announced on unreadCountChanged
 * whenever it differs from the one shown.
 */
class UnreadCounts;

class ChannelListItemState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /** The `Channel` row shown, as the channels model hands it over. */
    Q_PROPERTY(QVariant channel READ channelValue WRITE setChannelValue NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    /** The AppIcon of the channel's kind: "sensors", "tag" or "lock". */
    Q_PROPERTY(QString iconName READ iconName NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(int unreadCount READ unreadCount NOTIFY unreadCountChanged)
    /** The subtitle of the menu's "Notifications": "All Messages", "Mentions Only" or "None". */
    Q_PROPERTY(QString notificationsText READ notificationsText NOTIFY changed)
    /** A hashtag channel's name follows from its key, so its menu offers no "Rename". */
    Q_PROPERTY(bool isHashtagChannel READ isHashtagChannel NOTIFY changed)

public:
    explicit ChannelListItemState(QObject *parent = nullptr);
    ~ChannelListItemState() override;

    /** A slot rewritten with another secret is counted as that channel. */
    void setChannel(const Channel &channel);
    const std::optional<Channel> &channel() const { return m_channel; }
    QVariant channelValue() const;
    void setChannelValue(const QVariant &value);

    QString name() const;
    QString iconName() const;
    /** The AppIcon of a channel's kind. */
    static QString iconNameFor(const Channel &channel);
    /** The formatted last-message time, or "No messages received". */
    QString subtitle() const;
    int unreadCount() const { return m_unreadCount; }

    QString notificationsText() const;
    bool isHashtagChannel() const;

    /** Asks, then removes the channel from the radio and the database. */
    Q_INVOKABLE void removeChannel();
    Q_INVOKABLE void openNotifications();
    Q_INVOKABLE void openShare();
    Q_INVOKABLE void openRename();
    /** The row has left the list: later counts change nothing. */
    Q_INVOKABLE void close();

Q_SIGNALS:
    void changed();
    void unreadCountChanged(int count);

private:
    void updateUnreadMessagesCount();

    std::optional<Channel> m_channel;
    int m_unreadCount = 0;
    std::shared_ptr<UnreadCounts> m_counts;
};
