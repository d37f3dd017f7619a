/*
 * Offers the channels to QML as a flat list whose rows are matched by channel index when
 * setChannels replaces the contents.
 */
#include "ui/screens/main/channel_list_model.h"

KeyedListModel::Update ChannelListModel::setChannels(const QList<Channel> &channels)
{
    // The first function gives the key that pairs old rows with new ones; the second tells whether
    // a paired row's content differs.
    return updateRows(
        m_channels, channels, [](const Channel &channel) { return channel.channelIdx; },
        [](const Channel &old, const Channel &channel) { return old == channel; });
}

int ChannelListModel::rowCount(const QModelIndex &parent) const
{
    // Rows have no children, so a valid parent must report 0.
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
