#include "trace_path_map_screen_state.h"

#include "ui/host/navigation_host.h"
#include "ui/screens/screen_util.h"

QString TracePathMapScreen::routeName() { return NavigationHost::routeFor(QStringLiteral("TracePathMapScreen")); }

QCoro::Task<std::optional<QVariant>> TracePathMapScreen::open()
{
    const QUrl view(ScreenUtil::viewUrl(QStringLiteral("TracePathMapScreen")));
    return NavigationHost::instance()->push(view, {}, routeName());
}
