#pragma once

#include "store/database/channel_tables.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

/** Opens the screen that renames a channel on the radio and in the database. */
class RenameChannelScreen
{
public:
    RenameChannelScreen() = delete;
    static QString routeName();
    static QCoro::Task<std::optional<QVariant>> open(Channel channel);
};

/** The typed name, prefilled with the channel's; the save checks it and renames the radio's slot. */
class RenameChannelScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /** The channel row as ChannelMessagesScreen::channelToMap makes it; its name is taken once. */
    Q_PROPERTY(QVariantMap channel READ channelMap WRITE setChannelMap NOTIFY changed)
    Q_PROPERTY(QString originalName READ originalName NOTIFY changed)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(bool isSaving READ isSaving NOTIFY changed)
    Q_PROPERTY(int maxNameLength READ maxNameLength CONSTANT)

public:
    explicit RenameChannelScreenState(QObject *parent = nullptr) : QObject(parent) {}

    QVariantMap channelMap() const;
    void setChannelMap(const QVariantMap &map);
    void setChannel(const Channel &channel);
    QString originalName() const { return m_channel.name; }
    QString name() const { return m_name; }
    void setName(const QString &name);
    bool isSaving() const { return m_isSaving; }
    static int maxNameLength();

    /** Checks the trimmed name and renames; one save at a time. */
    QCoro::Task<> save();
    Q_INVOKABLE void savePressed();

Q_SIGNALS:
    void changed();

private:
    Channel m_channel;
    QString m_name;
    bool m_isSaving = false;
};
