/*
 * Passes the link-opening task to detachTask, so callers get no result.
 */
#include "ui/map/link_opener.h"

#include "radio/utils/task_util.h"
#include "ui/utils/navigation_util.h"

void LinkOpener::openUrl(const QUrl &url) { detachTask(NavigationUtil::openUrl(url), QStringLiteral("opening a link")); }
