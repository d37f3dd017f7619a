/*
 * Turns each way of adding a channel into options for one shared create form. A menu entry picks a
 * fixed option set, while a scan goes through the scanner's result and the link parser before it
 * yields one. Both paths end in the same helper, which starts the create flow. A scan that was
 * cancelled or refused, or whose link does not parse, stops before that helper, so no form opens
 * for it.
 */
#include "ui/screens/channels/add_channel_screen_state.h"

#include "radio/constants.h"
#include "radio/utils/task_util.h"
#include "services/utils/quorvane_url_util.h"
#include "ui/host/navigation_host.h"
#include "ui/screens/conversation/channel_messages_screen_state.h"
#include "ui/screens/qr/qr_code_scanner_screen_state.h"
#include "ui/screens/screen_util.h"
#include "ui/utils/dialog_util.h"

#include <QPointer>

namespace {

const QString existingDetails = QStringLiteral("Please enter existing channel details.");
const QString anyName = QStringLiteral("Channel name can be anything you like. Only the secret key must match.");
const QString joinChannel = QStringLiteral("Join Channel");

void openConversation(const Channel &channel)
{
    // Detached so that the form's callback returns at once instead of waiting for the conversation
    // screen.
    detachTask(ChannelMessagesScreen::open(channel), QStringLiteral("opening a channel conversation"));
}

// The text is taken by value because a coroutine keeps its parameters in its own frame; a
// reference to a caller's temporary could dangle after the first suspension.
QCoro::Task<> showInvalidCode(QString text)
{
    const std::optional<QString> title = QStringLiteral("Invalid QR Code");
    QCoro::Task<> shown = DialogUtil::showErrorMessage(std::move(text), title);
    co_await std::move(shown);
}

// Taking the set by value keeps the icon and title alive in this frame while the flow runs. Just
// the options are moved out.
QCoro::Task<> run(AddChannelScreenState::OptionSet set)
{
    QCoro::Task<> flow = NavigationUtil::goToCreateChannelScreen(set.icon, set.title, std::move(set.options));
    co_await std::move(flow);
}

} // namespace

QString AddChannelScreen::routeName() { return NavigationHost::routeFor(QStringLiteral("AddChannelScreen")); }

QCoro::Task<std::optional<QVariant>> AddChannelScreen::open()
{
    const QUrl view(ScreenUtil::viewUrl(QStringLiteral("AddChannelScreen")));
    const QVariantMap properties;
    // The push itself is the task: no temporary lives inside a co_await.
    return NavigationHost::instance()->push(view, properties, routeName());
}

AddChannelScreenState::OptionSet AddChannelScreenState::optionsFor(Entry entry)
{
    OptionSet set;
    // A reference into the set, so what is written to the form is part of what is returned.
    CreateChannelOptions &form = set.options.form;
    switch (entry) {
    case Entry::createPrivate:
        set.icon = QStringLiteral("lock");
        set.title = QStringLiteral("Create a Private Channel");
        // The key is generated, so the secret field is not switched on here, unlike when joining a
        // private channel.
        form.generateSecretKey = true;
        break;
    case Entry::joinPrivate:
        set.icon = QStringLiteral("lock");
        set.title = QStringLiteral("Join a Private Channel");
        form.showSecretInput = true;
        form.subtitle = existingDetails;
        form.helpText = anyName;
        form.buttonText = joinChannel;
        break;
    case Entry::joinPublic:
        set.icon = QStringLiteral("public");
        set.title = QStringLiteral("Join the Public Channel");
        form.name = QStringLiteral("Public");
        // Name and secret are both filled in, so the user has nothing to look up.
        form.channelSecret = Constants::publicChannelSecret();
        form.helpText = QStringLiteral("The public channel uses a static secret key. Anyone can join this channel.");
        form.buttonText = joinChannel;
        // Of the four entries, this one alone sets the callback that goes on to the conversation;
        // the others leave it at its default.
        set.options.onChannelCreated = openConversation;
        break;
    case Entry::joinHashtag:
        set.icon = QStringLiteral("tag");
        set.title = QStringLiteral("Join a HashTag Channel");
        // The field starts with the sign, so the user types the rest of the name after it.
        form.name = QStringLiteral("#");
        form.isHashtagChannel = true;
        form.subtitle = QStringLiteral("Enter channel name. e.g: #quorvane");
        form.helpText = QStringLiteral("Hashtag channels are public. Anyone can join by entering the same name. Only a-z, 0-9 and hyphens allowed.");
        form.buttonText = joinChannel;
        break;
    }
    // Set after the switch because all four entries show the name, even where it is already filled
    // in.
    form.showNameInput = true;
    return set;
}

AddChannelScreenState::OptionSet AddChannelScreenState::scannedLinkOptions(std::optional<QString> name,
                                                                           std::optional<QByteArray> secret)
{
    OptionSet set;
    set.icon = QStringLiteral("add");
    set.title = QStringLiteral("Add an Existing Channel");
    CreateChannelOptions &form = set.options.form;
    // Either value may be absent. Both fields are shown all the same, so the user can see what the
    // link held and what it lacked.
    form.name = std::move(name);
    form.channelSecret = std::move(secret);
    form.showNameInput = true;
    form.showSecretInput = true;
    form.autoCreateChannel = true;
    form.subtitle = existingDetails;
    form.helpText = anyName;
    set.options.onChannelCreated = openConversation;
    return set;
}

// Not a coroutine itself: it hands back the helper's task, which holds its own copy of the options
// and does not need this object.
QCoro::Task<> AddChannelScreenState::openEntry(Entry entry) { return run(optionsFor(entry)); }

QCoro::Task<> AddChannelScreenState::scanQrCode()
{
    QPointer<AddChannelScreenState> self(this);
    QCoro::Task<std::optional<QVariant>> scanning = QrCodeScannerScreen::open();
    std::optional<QVariant> result = co_await std::move(scanning);
    // The scanner can stay open for long, and the next step is a member call, so the object must
    // still exist.
    if (!self)
        co_return;
    QCoro::Task<> handling = handleScanResult(std::move(result));
    co_await std::move(handling);
}

QCoro::Task<> AddChannelScreenState::handleScanResult(std::optional<QVariant> result)
{
    // Going back from the scanner is no error, so no message appears.
    if (!result)
        co_return;
    const QrCodeScannerScreen::ScannedText scanned = QrCodeScannerScreen::textOf(*result);
    // Without text, the scanner's own refusal is shown, which keeps its reason apart from the
    // general format error used for links below.
    if (!scanned.text) {
        QCoro::Task<> shown = showInvalidCode(scanned.refusal);
        co_await std::move(shown);
        co_return;
    }
    // Another kind of link, one that does not parse, and a secret that is not hex all create nothing.
    const QuorvaneUrlUtil::ChannelLinkResult parsed = QuorvaneUrlUtil::parseChannelLink(*scanned.text);
    if (!parsed.link) {
        QCoro::Task<> shown = showInvalidCode(QString::fromUtf8(QrCodeScannerScreen::invalidFormatText));
        co_await std::move(shown);
        co_return;
    }
    QCoro::Task<> flow = run(scannedLinkOptions(parsed.link->name, parsed.link->secret));
    co_await std::move(flow);
}

void AddChannelScreenState::entryPressed(Entry entry) { detachTask(openEntry(entry), QStringLiteral("adding a channel")); }

void AddChannelScreenState::scanPressed() { detachTask(scanQrCode(), QStringLiteral("the channel QR scan")); }
