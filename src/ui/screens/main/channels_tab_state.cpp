/*
 * Derives the Channels tab's list and its placeholder from MainScreenState. setHome ties the
 * home's listsChanged signal to update, which sorts and filters the channels, passes them to
 * m_shown and picks an EmptyState. The placeholder's title, message and action label are read from
 * that state, so changed is emitted only once list and state are both in place. Without a home the
 * tab is empty and counts as not connected.
 */
#include "ui/screens/main/channels_tab_state.h"

#include "radio/utils/task_util.h"
#include "store/utils/channel_util_rows.h"
#include "ui/screens/channels/add_channel_screen_state.h"
#include "ui/screens/conversation/channel_messages_screen_state.h"

#include <algorithm>

ChannelsTabState::ChannelsTabState(QObject *parent) : QObject(parent) {}

void ChannelsTabState::setHome(MainScreenState *home)
{
    if (home == m_home)
        return;
    // The former home must be cut off first, or its changes would keep triggering update. On the
    // first call the handle is empty and this has no effect.
    disconnect(m_homeChanged);
    m_home = home;
    if (home)
        m_homeChanged = connect(home, &MainScreenState::listsChanged, this, &ChannelsTabState::update);
    // Runs for a null home too, which clears the channels of the former one.
    update();
    Q_EMIT homeChanged();
}

QList<Channel> ChannelsTabState::searchChannels(QList<Channel> channels, const QString &order, const QString &searchText)
{
    // Any other order leaves the channels as they came. Both sorts are stable, so channels that
    // compare equal, such as "Ops" and "ops", keep their incoming order.
    if (order == QLatin1String("a-z")) {
        std::stable_sort(channels.begin(), channels.end(), [](const Channel &a, const Channel &b) {
            return a.name.toLower() < b.name.toLower();
        });
    } else if (order == QLatin1String("latest-messages")) {
        std::stable_sort(channels.begin(), channels.end(), [](const Channel &a, const Channel &b) {
            // Newest first, with a missing time taken as 0: times 50, none, 90 come out as 90, 50,
            // none.
            return a.lastMessageSentOrReceivedAt.value_or(0) > b.lastMessageSentOrReceivedAt.value_or(0);
        });
    }
    // Done after sorting, so the public channel leads in any order. The rotation shifts only the
    // channels before it: A, B, Public, C becomes Public, A, B, C.
    const auto publicChannel = std::find_if(channels.begin(), channels.end(),
                                            [](const Channel &channel) { return ChannelUtil::isPublicChannel(channel); });
    if (publicChannel != channels.end())
        std::rotate(channels.begin(), publicChannel, publicChannel + 1);
    if (searchText.isEmpty())
        return channels;
    // The filter keeps the order built above and ignores case. The public channel gets no
    // exception and must match as well.
    const QString needle = searchText.toLower();
    QList<Channel> found;
    for (const Channel &channel : std::as_const(channels))
        if (channel.name.toLower().contains(needle))
            found.append(channel);
    return found;
}

QString ChannelsTabState::searchLabelFor(int channelCount)
{
    // Only 1 takes the singular: 0 gives "Search 0 Channels...", 1 gives "Search 1 Channel...".
    return QStringLiteral("Search %1 %2...")
        .arg(channelCount)
        .arg(channelCount == 1 ? QStringLiteral("Channel") : QStringLiteral("Channels"));
}

// Looks at the home's full list, not the filtered one, so a search without hits keeps the bar that
// is needed to change it.
bool ChannelsTabState::showSearchBar() const { return m_home && !m_home->channels().isEmpty(); }

QString ChannelsTabState::searchLabel() const { return searchLabelFor(m_home ? m_home->channelCount() : 0); }

void ChannelsTabState::update()
{
    const bool connected = m_home && m_home->isConnected();
    const QList<Channel> all = m_home ? m_home->channels() : QList<Channel>();
    const QString searchText = m_home ? m_home->channelsSearchText() : QString();
    const QList<Channel> shown = searchChannels(all, m_home ? m_home->channelsOrder() : QString(), searchText);
    m_shown.setChannels(shown);
    // Set before the choice below, which reads it back through loaded().
    m_shown.setLoaded(m_home && m_home->channelsRead());
    // The order of the tests matters. Shown channels rule out a placeholder even when
    // disconnected, a missing connection outranks a search without hits, and an unfinished read
    // shows nothing yet. Once connected and loaded, two channels and a search matching neither
    // give noResults; an empty list with no search text gives noChannels.
    if (!shown.isEmpty())
        m_emptyState = EmptyState::none;
    else if (!connected)
        m_emptyState = EmptyState::notConnected;
    else if (!m_shown.loaded())
        m_emptyState = EmptyState::none;
    else if (!searchText.isEmpty())
        m_emptyState = EmptyState::noResults;
    else
        m_emptyState = EmptyState::noChannels;
    Q_EMIT changed();
}

QString ChannelsTabState::emptyTitle() const
{
    switch (m_emptyState) {
    case EmptyState::notConnected:
        return QStringLiteral("Not Connected");
    case EmptyState::noResults:
        return QStringLiteral("No Results");
    case EmptyState::noChannels:
        return QStringLiteral("No Channels");
    case EmptyState::none:
        break;
    }
    return QString();
}

QString ChannelsTabState::emptyMessage() const
{
    switch (m_emptyState) {
    case EmptyState::notConnected:
        return QStringLiteral("Connect a Quorvane device to continue.");
    case EmptyState::noResults:
        return QStringLiteral("No channels match your search.");
    case EmptyState::noChannels:
        return QStringLiteral("Add a channel to send broadcast messages.");
    case EmptyState::none:
        break;
    }
    return QString();
}

QString ChannelsTabState::emptyActionLabel() const
{
    switch (m_emptyState) {
    case EmptyState::noResults:
        return QStringLiteral("Clear Search");
    case EmptyState::noChannels:
        return QStringLiteral("Add a Channel");
    default:
        return QString();
    }
}

void ChannelsTabState::openAddChannelScreen()
{
    detachTask(AddChannelScreen::open(), QStringLiteral("the add-channel screen"));
}

void ChannelsTabState::openChannel(int channelIndex)
{
    // Matches the channel's slot, not its row position, which sorting and searching change. A slot
    // that is not among the shown channels opens nothing.
    for (const Channel &channel : m_shown.channels())
        if (channel.channelIdx == channelIndex) {
            detachTask(ChannelMessagesScreen::open(channel), QStringLiteral("opening a channel conversation"));
            return;
        }
}
