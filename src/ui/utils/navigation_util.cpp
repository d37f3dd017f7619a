/*
 * Takes the user to the screen that fits a contact, through channel creation and out to external
 * links. Most screens are opened as detached tasks, so those calls return without waiting for the
 * screen to close. Channel creation is the exception: it waits for the form's result and then
 * decides on closing, messages and the next screen. Link failures are caught here and shown as a
 * dialog message, so callers need no handling of their own.
 */
#include "ui/utils/navigation_util.h"

#include "radio/logging/app_logger.h"
#include "radio/utils/task_util.h"
#include "ui/host/navigation_host.h"
#include "ui/screens/channels/share_channel_screen_state.h"
#include "ui/screens/contacts/contact_screen_state.h"
#include "ui/screens/screen_util.h"
#include "ui/screens/conversation/contact_messages_screen_state.h"
#include "ui/screens/remote/remote_login_screen_state.h"
#include "ui/screens/remote/remote_management_screen_state.h"
#include "radio/exceptions/errors.h"
#include "ui/utils/dialog_util.h"

#include <QDesktopServices>

// The contact's type picks the target: 1 a conversation, 2 a repeater login, 3 a room login, 4 the
// details. Another value, such as 0 or 5, opens no screen and shows an error message.
QCoro::Task<> NavigationUtil::navigateToContact(Contact contact)
{
    switch (contact.type) {
    case 1:
        detachTask(ContactMessagesScreen::open(contact.publicKey), QStringLiteral("a conversation"));
        break;
    case 2: {
        // This await ends at once, because the called function detaches the login screen itself.
        QCoro::Task<> opening = navigateToRepeaterAdmin(std::move(contact));
        co_await std::move(opening);
        break;
    }
    case 3:
        detachTask(RemoteLoginScreen::open({.kind = RemoteNodeKind::Room, .contact = std::move(contact)}),
                   QStringLiteral("a room login"));
        break;
    case 4:
        detachTask(ContactScreen::open(contact.publicKey), QStringLiteral("a contact's details"));
        break;
    default: {
        const QString text = QStringLiteral("Messaging this contact type is not supported.");
        const QString title = QStringLiteral("Not Supported");
        QCoro::Task<> shown = DialogUtil::showErrorMessage(text, title);
        co_await std::move(shown);
    }
    }
}

QCoro::Task<> NavigationUtil::navigateToRepeaterAdmin(Contact contact)
{
    detachTask(RemoteLoginScreen::open({.kind = RemoteNodeKind::Repeater, .contact = std::move(contact)}),
               QStringLiteral("a repeater login"));
    co_return;
}

// Needs only the key and goes to the management screen, where the repeater and sensor variants
// open a login with the whole contact.
QCoro::Task<> NavigationUtil::navigateToRoomServerAdmin(QByteArray publicKey, std::optional<int> firmwareVerLevel)
{
    detachTask(RemoteManagementScreen::openRoom(std::move(publicKey), firmwareVerLevel),
               QStringLiteral("a room's management"));
    co_return;
}

QCoro::Task<> NavigationUtil::navigateToSensorAdmin(Contact contact)
{
    detachTask(RemoteLoginScreen::open({.kind = RemoteNodeKind::Sensor, .contact = std::move(contact)}),
               QStringLiteral("a sensor login"));
    co_return;
}

QCoro::Task<> NavigationUtil::goToCreateChannelScreen(QString icon, QString title, CreateChannelFlowOptions options)
{
    CreateChannelOptions form = std::move(options.form);
    form.icon = std::move(icon);
    form.title = std::move(title);
    if (!form.showNameInput)
        form.showNameInput = true;
    // Must be read before the form opens; afterwards the form itself would be the top route.
    const QString opener = NavigationHost::instance()->topRoute();
    QCoro::Task<std::optional<Channel>> opening = CreateChannelScreen::open(std::move(form));
    const std::optional<Channel> channel = co_await std::move(opening);
    // Without a channel the opener stays, and neither message nor callback follows.
    if (!channel)
        co_return;
    if (options.autoDismissCurrentScreen.value_or(true))
        ScreenUtil::closeIfOnTop(opener);
    // No id yet: the radio has it, the file does not (it was held or refused the write).
    const bool waits = channel->id == 0;
    const QString added = QStringLiteral("Channel has been added!");
    const QString onRadio = QStringLiteral("It is on the radio, and the list shows it once the file takes writes.");
    // A waiting channel gets both sentences in one info message, a stored one the success message.
    // With the message turned off, a waiting channel still gets the second sentence, since the
    // list does not show it yet, and a stored one gets nothing.
    if (options.showChannelAddedMessage.value_or(true))
        detachTask(waits ? DialogUtil::showInfoMessage(added + QLatin1Char('\n') + onRadio) : DialogUtil::showSuccessMessage(added),
                   QStringLiteral("the channel added message"));
    else if (waits)
        detachTask(DialogUtil::showInfoMessage(onRadio), QStringLiteral("the channel added message"));
    // A callback replaces the share screen: the caller decides what comes next.
    if (options.onChannelCreated) {
        options.onChannelCreated(*channel);
        co_return;
    }
    QCoro::Task<> sharing = ShareChannelScreen::open(*channel, true);
    co_await std::move(sharing);
}

namespace {
// The opener lives in a function-local static, made on first use and empty until setUrlOpener
// fills it.
NavigationUtil::UrlOpener &installedUrlOpener()
{
    static NavigationUtil::UrlOpener opener;
    return opener;
}

// Qt gives no error of its own: false is the desktop saying that nothing could open the link.
void openOnDesktop(const QUrl &url)
{
    if (!QDesktopServices::openUrl(url))
        throw TextError(QStringLiteral("No application could open %1").arg(url.toDisplayString()));
}
} // namespace

// Installing an empty function brings back the desktop opener, because openUrl tests for one at
// each call.
void NavigationUtil::setUrlOpener(UrlOpener opener) { installedUrlOpener() = std::move(opener); }

QCoro::Task<> NavigationUtil::openUrl(QUrl url)
{
    // Works on a copy, so an opener that installs another while it runs does not destroy itself.
    const UrlOpener opener = installedUrlOpener() ? installedUrlOpener() : UrlOpener(openOnDesktop);
    // The exception is carried out of the handler because C++ does not allow co_await inside a
    // catch block.
    std::exception_ptr failure;
    try {
        opener(url);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    const QString title = QStringLiteral("Failed to open link!");
    auto shown = DialogUtil::showErrorException(failure, title);
    co_await std::move(shown);
}
