#include "trace_path_screen_state.h"

#include "ui/host/navigation_host.h"
#include "ui/screens/screen_util.h"

QString TracePathScreen::routeName() { return NavigationHost::routeFor(QStringLiteral("TracePathScreen")); }

QCoro::Task<std::optional<QVariant>> TracePathScreen::open()
{
    const QUrl view(ScreenUtil::viewUrl(QStringLiteral("TracePathScreen")));
    return NavigationHost::instance()->push(view, {}, routeName());
}
