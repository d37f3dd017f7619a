#include "ui/utils/navigation_util.h"

#include "radio/logging/app_logger.h"
#include "radio/utils/task_util.h"
#include "ui/screens/contacts/contact_screen_state.h"
#include "ui/screens/conversation/contact_messages_screen_state.h"
#include "radio/exceptions/errors.h"
#include "ui/utils/dialog_util.h"

#include <QDesktopServices>

QCoro::Task<> NavigationUtil::navigateToContact(Contact contact)
{
    switch (contact.type) {
    case 1:
        detachTask(ContactMessagesScreen::open(contact.publicKey), QStringLiteral("a conversation"));
        break;
    case 4:
        detachTask(ContactScreen::open(contact.publicKey), QStringLiteral("a contact's details"));
        break;
    case 2:
    case 3:
        // The login screens these types open are not part of this build.
        AppLogger::logDebug(QStringLiteral("[NavigationUtil] no screen for contact type ") + QString::number(contact.type));
        break;
    default: {
        const QString text = QStringLiteral("Messaging this contact type is not supported.");
        const QString title = QStringLiteral("Not Supported");
        QCoro::Task<> shown = DialogUtil::showErrorMessage(text, title);
        co_await std::move(shown);
    }
    }
}

namespace {
NavigationUtil::UrlOpener &installedOpener()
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

void NavigationUtil::setUrlOpener(UrlOpener opener) { installedOpener() = std::move(opener); }

QCoro::Task<> NavigationUtil::openUrl(QUrl url)
{
    const UrlOpener opener = installedOpener() ? installedOpener() : UrlOpener(openOnDesktop);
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
