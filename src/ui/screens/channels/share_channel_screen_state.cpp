/*
 * Opens the share screen and holds what it displays. The channel arrives as a map, and setChannel
 * derives the name and the hex secret from it once, so the link and the copied text are both made
 * from the same stored strings. Continuing runs in a fixed order: an open sheet goes first, then
 * the share screen, and only then does the conversation open.
 */
#include "ui/screens/channels/share_channel_screen_state.h"

#include "radio/utils/hex_util.h"
#include "radio/utils/task_util.h"
#include "services/utils/quorvane_url_util.h"
#include "ui/host/bottom_sheet_host.h"
#include "ui/host/navigation_host.h"
#include "ui/screens/conversation/channel_messages_screen_state.h"
#include "ui/screens/screen_util.h"
#include "ui/utils/clipboard_util.h"

QString ShareChannelScreen::routeName() { return NavigationHost::routeFor(QStringLiteral("ShareChannelScreen")); }

QCoro::Task<> ShareChannelScreen::open(Channel channel, bool showContinueButton)
{
    const QUrl view(ScreenUtil::viewUrl(QStringLiteral("ShareChannelScreen")));
    const QVariantMap properties{{QStringLiteral("channel"), ChannelMessagesScreen::channelToMap(channel)},
                                 {QStringLiteral("showContinueButton"), showContinueButton}};
    // The pushed route's result is awaited only for its timing and then dropped, as this task
    // returns nothing.
    QCoro::Task<std::optional<QVariant>> pushed = NavigationHost::instance()->push(view, properties, routeName());
    co_await std::move(pushed);
}

QVariantMap ShareChannelScreenState::channelMap() const { return ChannelMessagesScreen::channelToMap(m_channel); }

void ShareChannelScreenState::setChannelMap(const QVariantMap &map)
{
    setChannel(ChannelMessagesScreen::channelFromMap(map));
}

void ShareChannelScreenState::setChannel(const Channel &channel)
{
    m_channel = channel;
    m_name = channel.name;
    // The hex form has two digits per byte, so a 16-byte secret gives 32 characters.
    m_secretHex = HexUtil::bytesToHex(channel.secret);
    Q_EMIT changed();
}

QString ShareChannelScreenState::link() const { return QuorvaneUrlUtil::addChannel(m_name, m_secretHex); }

void ShareChannelScreenState::copySecretPressed()
{
    detachTask(ClipboardUtil::copy(m_secretHex), QStringLiteral("copying the channel secret"));
}

void ShareChannelScreenState::continuePressed()
{
    // The sheet has to go before the check below, which closes the share screen only if that is
    // the route on top.
    if (BottomSheetHost::instance()->isOpen())
        BottomSheetHost::instance()->close();
    // When the share screen was not closed, for instance on a second press after it has gone, no
    // conversation is opened.
    if (!ScreenUtil::closeIfOnTop(ShareChannelScreen::routeName()))
        return;
    detachTask(ChannelMessagesScreen::open(m_channel), QStringLiteral("opening a channel conversation"));
}
