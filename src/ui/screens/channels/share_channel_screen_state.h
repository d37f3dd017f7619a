#pragma once

#include "store/database/channel_tables.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariantMap>

/** Opens the screen that shows a channel as the QR code of its link and its secret as hex. */
class ShareChannelScreen
{
public:
    ShareChannelScreen() = delete;
    static QString routeName();
    /** Completes when the screen closes. */
    static QCoro::Task<> open(Channel channel, bool showContinueButton = false);
};

/** The name and secret the share screen took as it opened, the link they make and its two actions. */
class ShareChannelScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /** The channel row as ChannelMessagesScreen::channelToMap makes it; read once. */
    Q_PROPERTY(QVariantMap channel READ channelMap WRITE setChannelMap NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString secretHex READ secretHex NOTIFY changed)
    Q_PROPERTY(QString link READ link NOTIFY changed)

public:
    explicit ShareChannelScreenState(QObject *parent = nullptr) : QObject(parent) {}

    QVariantMap channelMap() const;
    void setChannelMap(const QVariantMap &map);
    void setChannel(const Channel &channel);
    QString name() const { return m_name; }
    QString secretHex() const { return m_secretHex; }
    /** quorvane://channel/add with the name and the secret's lower-case hex. */
    QString link() const;

    Q_INVOKABLE void copySecretPressed();
    /** Closes the share screen, with any sheet or message over it, and opens the conversation. */
    Q_INVOKABLE void continuePressed();

Q_SIGNALS:
    void changed();

private:
    Channel m_channel;
    QString m_name;
    QString m_secretHex;
};
