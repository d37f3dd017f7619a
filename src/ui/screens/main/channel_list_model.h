#pragma once

#include "store/database/channel_tables.h"

#include <QAbstractListModel>
#include <QQmlEngine>

/**
 * The channels a list shows, keyed by channel index: a new list moves, inserts and removes rows so
 * that the row of a channel that stays keeps its delegate (and the delegate's unread count).
 */
class ChannelListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the channels tab.")

public:
    enum Role { ChannelRole = Qt::UserRole + 1, ChannelIndexRole, RowIdRole };

    explicit ChannelListModel(QObject *parent = nullptr) : QAbstractListModel(parent) {}

    void setChannels(const QList<Channel> &channels);
    const QList<Channel> &channels() const { return m_channels; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<Channel> m_channels;
};
