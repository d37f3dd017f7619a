#pragma once

#include "store/database/channel_tables.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariant>

#include <optional>

/** Opens the choice of which of a channel's messages notify. */
class ChannelNotificationSettingsScreen
{
public:
    ChannelNotificationSettingsScreen() = delete;
    static QString routeName();
    static QCoro::Task<std::optional<QVariant>> open(Channel channel);
};

/**
 * The current choice (0 all messages, 1 mentions only, 2 none), read from the channel's switches at
 * opening; saving stores the choice's switches and closes the screen.
 */
class ChannelNotificationSettingsScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString channelSecretHex READ channelSecretHex WRITE setChannelSecretHex NOTIFY changed)
    Q_PROPERTY(QString channelName MEMBER m_channelName NOTIFY changed)
    Q_PROPERTY(int choice READ choice WRITE setChoice NOTIFY changed)
    Q_PROPERTY(bool isSaving READ isSaving NOTIFY changed)

public:
    explicit ChannelNotificationSettingsScreenState(QObject *parent = nullptr);

    QString channelSecretHex() const { return QString::fromLatin1(m_secret.toHex()); }
    void setChannelSecretHex(const QString &hex);
    int choice() const { return m_choice; }
    void setChoice(int choice);
    bool isSaving() const { return m_isSaving; }

    /** Stores the choice, closes and says "Settings Saved!"; a failure or no open database keeps the screen. */
    QCoro::Task<> save();
    Q_INVOKABLE void savePressed();

Q_SIGNALS:
    void changed();

private:
    QByteArray m_secret;
    QString m_channelName;
    int m_choice = 0;
    bool m_isSaving = false;
};
