#include "ui/utils/navigation_util.h"

#include "radio/logging/app_logger.h"

#include <QDesktopServices>

QCoro::Task<> NavigationUtil::openUrl(QUrl url)
{
    // Qt reports only whether the link was opened, never an error of its own.
    if (!QDesktopServices::openUrl(url))
        AppLogger::logDebug(QStringLiteral("[NavigationUtil] the platform did not open the link"));
    co_return;
}
