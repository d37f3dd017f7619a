/*
 * Lists the tools in one static table and opens the screen of the one chosen. entries() gives the
 * view each row's icon, title and subtitle but not its opener; the view hands back a position, and
 * openEntry() looks it up in the same table, so the row order ties the two together. Each opener
 * is an instance of opens<>, which starts the screen's coroutine detached, so nothing here waits
 * for a screen.
 */
#include "tools_screen_state.h"

#include "ui/host/navigation_host.h"
#include "ui/screens/screen_util.h"
#include "ui/screens/tools/coverage_map_tool_screen_state.h"
#include "ui/screens/tools/discover_nodes_screen_state.h"
#include "ui/screens/tools/los_map_tool_screen_state.h"
#include "ui/screens/tools/rx_log_screen_state.h"
#include "ui/screens/tools/trace_path_map_screen_state.h"
#include "ui/screens/tools/trace_path_screen_state.h"

#include <QVariantMap>

QString ToolsScreen::routeName() { return NavigationHost::routeFor(QStringLiteral("ToolsScreen")); }

QCoro::Task<std::optional<QVariant>> ToolsScreen::open()
{
    const QUrl view(ScreenUtil::viewUrl(QStringLiteral("ToolsScreen")));
    return NavigationHost::instance()->push(view, {}, routeName());
}

// The span points into a function-local static, built on the first call and kept until the program
// ends, so it stays valid for callers that hold on to it.
std::span<const ToolEntry> ToolsScreenState::tools()
{
    // The menu's order; a tool adds its one line here.
    static const ToolEntry table[] = {
        {QStringLiteral("route"), QStringLiteral("Trace Path \u2022 Manual"),
         QStringLiteral("Trace a path by entering it, or selecting repeaters from a list."), &opens<&TracePathScreen::open>},
        {QStringLiteral("map"), QStringLiteral("Trace Path \u2022 Using Map"),
         QStringLiteral("Trace a path by selecting repeaters on a map."), &opens<&TracePathMapScreen::open>},
        {QStringLiteral("cell_tower"), QStringLiteral("Antenna Coverage"), QStringLiteral("Check coverage on a map."),
         &opens<&CoverageMapToolScreen::open>},
        {QStringLiteral("visibility"), QStringLiteral("Line of Sight"), QStringLiteral("Check line of sight on a map."),
         &opens<&LosMapToolScreen::open>},
        {QStringLiteral("sensors"), QStringLiteral("Rx Log"), QStringLiteral("Watch live log of received packets."),
         &opens<&RxLogScreen::open>},
        {QStringLiteral("radar"), QStringLiteral("Discover Nearby Nodes"), QStringLiteral("Scan the network for nearby nodes."),
         &opens<&DiscoverNodesScreen::open>},
    };
    return table;
}

QVariantList ToolsScreenState::entries() const
{
    QVariantList shown;
    for (const ToolEntry &tool : tools())
        shown.append(QVariantMap{{QStringLiteral("iconName"), tool.iconName},
                                 {QStringLiteral("title"), tool.title},
                                 {QStringLiteral("subtitle"), tool.subtitle}});
    return shown;
}

void ToolsScreenState::openEntry(int index)
{
    // A position outside the table does nothing. The sign is tested before the cast to the
    // unsigned size type; with the six rows here, 0 to 5 open a screen.
    const std::span<const ToolEntry> all = tools();
    if (index >= 0 && std::size_t(index) < all.size())
        all[std::size_t(index)].open();
}
