#include "ui/utils/navigation_util.h"

#include "radio/exceptions/errors.h"
#include "ui/utils/dialog_util.h"

#include <QDesktopServices>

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
