#include "ui/screens/screen_util.h"

#include "ui/host/dialog_host.h"
#include "ui/host/navigation_host.h"
#include "ui/utils/dialog_util.h"

QString ScreenUtil::viewUrl(const QString &screenClass)
{
    return QStringLiteral("qrc:/qt/qml/Quorvane/Ui/qml/screens/") + screenClass + QStringLiteral(".qml");
}

bool ScreenUtil::closeIfOnTop(const QString &routeName, const QVariant &result)
{
    NavigationHost *navigation = NavigationHost::instance();
    if (navigation->topRoute() != routeName)
        return false;
    DialogHost::instance()->closeMessage();
    navigation->goBack(result);
    return true;
}

QCoro::Task<> ScreenUtil::reportSave(std::optional<QString> refusal, std::exception_ptr failure, QString routeName,
                                     QString successText)
{
    if (refusal) {
        QCoro::Task<> shown = DialogUtil::showErrorMessage(*refusal);
        co_await std::move(shown);
    } else if (failure) {
        QCoro::Task<> shown = DialogUtil::showErrorException(failure);
        co_await std::move(shown);
    } else {
        // Closed first: closing a screen also closes the bottom message.
        closeIfOnTop(routeName);
        QCoro::Task<> shown = DialogUtil::showSuccessMessage(successText);
        co_await std::move(shown);
    }
}
