#include "ui/utils/navigation_util.h"

#include "radio/logging/app_logger.h"
#include "radio/utils/task_util.h"
#include "ui/screens/conversation/contact_messages_screen_state.h"
#include "ui/utils/dialog_util.h"

#include <QDesktopServices>

QCoro::Task<> NavigationUtil::navigateToContact(Contact contact)
{
    switch (contact.type) {
    case 1:
        detachTask(ContactMessagesScreen::open(contact.publicKey), QStringLiteral("a conversation"));
        break;
    case 2:
    case 3:
    case 4:
        // The login and details screens these types open are not part of this build.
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

QCoro::Task<> NavigationUtil::openUrl(QUrl url)
{
    // Qt reports only whether the link was opened, never an error of its own.
    if (!QDesktopServices::openUrl(url))
        AppLogger::logDebug(QStringLiteral("[NavigationUtil] the platform did not open the link"));
    co_return;
}
