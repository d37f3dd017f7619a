#include "ui/screens/map/discover_map_widget_state.h"

#include "radio/utils/hex_util.h"
#include "radio/utils/task_util.h"
#include "services/utils/contact_util.h"
#include "store/manager/database_manager.h"
#include "ui/host/navigation_host.h"
#include "ui/screens/discover/discovered_contact_screen_state.h"
#include "ui/screens/map/map_rows.h"
#include "ui/screens/screen_util.h"

#include <QPointer>

#include <algorithm>

QString DiscoverMapScreen::routeName() { return NavigationHost::routeFor(QStringLiteral("DiscoverMapScreen")); }

QCoro::Task<> DiscoverMapScreen::open(GeoPosition position, double zoom)
{
    return NodeMapState::openCentredOn(QStringLiteral("DiscoverMapScreen"), position, zoom);
}

DiscoverMapWidgetState::DiscoverMapWidgetState(QObject *parent) : NodeMapState(parent) {}

QList<DiscoveredContact> DiscoverMapWidgetState::filterContacts(const QList<DiscoveredContact> &nodes, const QString &filter)
{
    QList<DiscoveredContact> passed;
    for (const DiscoveredContact &node : nodes)
        if (passesTypeFilter(node.type, filter))
            passed.append(node);
    return passed;
}

QList<DiscoveredContact> DiscoverMapWidgetState::searchedContacts(const QList<DiscoveredContact> &filtered,
                                                                  const QString &searchText)
{
    return searched(
        filtered, searchText, [](const DiscoveredContact &node) { return node.advName; },
        [](const DiscoveredContact &a, const DiscoveredContact &b) { return a.advName.toLower() < b.advName.toLower(); });
}

void DiscoverMapWidgetState::componentComplete()
{
    // Only the database open now: this map neither follows a later one nor subscribes again.
    if (const std::shared_ptr<Database> database = DatabaseManager::database()) {
        QPointer<DiscoverMapWidgetState> self(this);
        m_subscription = database->watchDiscoveredContacts([self](const QList<DiscoveredContact> &rows) {
            if (!self)
                return;
            self->m_nodes = rows;
            self->onDelivered();
        });
    }
    startRedrawTimer();
    detachTask(loadPreferences(), QStringLiteral("the heard-nodes map"));
}

QCoro::Task<> DiscoverMapWidgetState::loadPreferences()
{
    QCoro::Task<> loading = loadShowLastHeard();
    co_await std::move(loading);
}

void DiscoverMapWidgetState::setFilter(const QString &value)
{
    m_filter = value;
    redraw();
}

QList<GeoPosition> DiscoverMapWidgetState::fitPositions() const { return MapRows::positionsOf(filterContacts(m_nodes, m_filter)); }

void DiscoverMapWidgetState::redraw()
{
    const QList<DiscoveredContact> filtered = filterContacts(m_nodes, m_filter);
    QList<QVariantMap> markerRows;
    for (const auto &[node, position] : MapRows::placed(filtered))
        markerRows.append(MapRows::markerRow(HexUtil::bytesToHex(node.publicKey), node.advName, node.type, position,
                                             lastHeardText(node.lastMod)));
    QList<QVariantMap> resultRows;
    if (!searchText().isEmpty())
        for (const DiscoveredContact &node : searchedContacts(filtered, searchText()))
            resultRows.append(MapRows::resultRow(HexUtil::bytesToHex(node.publicKey), node.advName, node.type,
                                                 node.publicKey, ContactUtil::getPosition(node).has_value()));
    setRows(markerRows, resultRows, searchLabelFor(markerRows.size(), m_filter));
}

const DiscoveredContact *DiscoverMapWidgetState::nodeOf(const QString &key) const
{
    for (const DiscoveredContact &node : m_nodes)
        if (HexUtil::bytesToHex(node.publicKey) == key)
            return &node;
    return nullptr;
}

void DiscoverMapWidgetState::markerTapped(const QString &key)
{
    if (const DiscoveredContact *node = nodeOf(key))
        detachTask(DiscoveredContactScreen::open(node->publicKey), QStringLiteral("a heard node from the map"));
}

std::optional<std::optional<GeoPosition>> DiscoverMapWidgetState::resultPosition(const QString &key) const
{
    const DiscoveredContact *node = nodeOf(key);
    if (!node)
        return std::nullopt;
    return ContactUtil::getPosition(*node);
}

QString DiscoverMapWidgetState::noPositionText() const { return QStringLiteral("Node doesn't have a valid position."); }
