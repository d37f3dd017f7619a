#include "ui/screens/main/channel_list_model.h"

#include <QSet>

namespace {
int indexOfSlot(const QList<Channel> &channels, qint64 channelIdx, int from)
{
    for (int i = from; i < channels.size(); ++i)
        if (channels.at(i).channelIdx == channelIdx)
            return i;
    return -1;
}
} // namespace

void ChannelListModel::setChannels(const QList<Channel> &channels)
{
    QSet<qint64> wanted;
    for (const Channel &channel : channels)
        wanted.insert(channel.channelIdx);
    for (int i = int(m_channels.size()) - 1; i >= 0; --i) {
        if (wanted.contains(m_channels.at(i).channelIdx))
            continue;
        beginRemoveRows({}, i, i);
        m_channels.removeAt(i);
        endRemoveRows();
    }
    for (int i = 0; i < channels.size(); ++i) {
        const Channel &channel = channels.at(i);
        const int at = indexOfSlot(m_channels, channel.channelIdx, i);
        if (at < 0) {
            beginInsertRows({}, i, i);
            m_channels.insert(i, channel);
            endInsertRows();
            continue;
        }
        if (at != i) {
            beginMoveRows({}, at, at, {}, i);
            m_channels.move(at, i);
            endMoveRows();
        }
        if (!(m_channels.at(i) == channel)) {
            m_channels[i] = channel;
            Q_EMIT dataChanged(index(i), index(i));
        }
    }
}

int ChannelListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_channels.size());
}

QVariant ChannelListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_channels.size())
        return {};
    const Channel &channel = m_channels.at(index.row());
    switch (role) {
    case ChannelRole:
        return QVariant::fromValue(channel);
    case ChannelIndexRole:
        return int(channel.channelIdx);
    case RowIdRole:
        return channel.id;
    default:
        return {};
    }
}

QHash<int, QByteArray> ChannelListModel::roleNames() const
{
    return {{ChannelRole, "channel"}, {ChannelIndexRole, "channelIndex"}, {RowIdRole, "rowId"}};
}
