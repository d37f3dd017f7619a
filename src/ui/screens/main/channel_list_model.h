#pragma once

#include "store/database/channel_tables.h"

#include "ui/utils/keyed_list_model.h"

#include <QQmlEngine>

/**
 * The channels a list shows, keyed by channel index: an update that keeps most rows moves, inserts
 * and removes them, so the row of a channel that stays keeps its delegate.
 */
class ChannelListModel : public KeyedListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the channels tab.")

public:
    enum Role { ChannelRole = Qt::UserRole + 1, ChannelIndexRole, RowIdRole };

    explicit ChannelListModel(QObject *parent = nullptr) : KeyedListModel(parent) {}

    Update setChannels(const QList<Channel> &channels);
    const QList<Channel> &channels() const { return m_channels; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<Channel> m_channels;
};
