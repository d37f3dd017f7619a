/*
 * Helpers with which the screens' states find their view, close themselves and report how a save
 * went. The coroutines build each Task in a local and then await it, and a failure travels as an
 * exception_ptr, because C++ allows no co_await inside a catch handler. Closing depends on the
 * navigation host's top route, so a save that ends late does not close a screen opened since.
 */
#include "ui/screens/screen_util.h"

#include "services/ui/file_saver.h"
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
    // A refusal wins when both are given; a form with neither counts as saved.
    if (refusal) {
        QCoro::Task<> shown = DialogUtil::showErrorMessage(*refusal);
        co_await std::move(shown);
    } else if (failure) {
        QCoro::Task<> shown = DialogUtil::showErrorException(failure);
        co_await std::move(shown);
    } else {
        // Closed first: closing a screen also closes the bottom message.
        closeIfOnTop(routeName);
        // Shown even when closeIfOnTop found another screen on top and closed nothing.
        QCoro::Task<> shown = DialogUtil::showSuccessMessage(successText);
        co_await std::move(shown);
    }
}

QCoro::Task<> ScreenUtil::saveLogFile(QString suggestedName, QByteArray bytes)
{
    using namespace std::chrono_literals;
    std::optional<QString> path;
    std::exception_ptr failure;
    try {
        QCoro::Task<std::optional<QString>> saving = FileSaver::save(suggestedName, bytes);
        path = co_await std::move(saving);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        QCoro::Task<> shown = DialogUtil::showErrorException(failure, QStringLiteral("Failed to Save Log"));
        co_await std::move(shown);
        co_return;
    }
    // No path and no exception means the dialog was cancelled.
    if (!path)
        co_return;
    const std::optional<QString> title = QStringLiteral("Success");
    const std::optional<std::chrono::milliseconds> duration = 5s;
    QCoro::Task<> shown = DialogUtil::showSuccessMessage(QStringLiteral("Log Saved!"), title, duration);
    co_await std::move(shown);
}
