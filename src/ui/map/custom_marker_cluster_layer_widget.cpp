/*
 * Groups the map markers that are its child items and shows a badge in place of each group of two
 * or more. Changes to markers, map, delegate or zoom level call schedule(), which queues one
 * recompute() that rebuilds the groups from scratch. A tap on a badge reaches tapCluster(), which
 * zooms in on a group that zooming can part and otherwise spreads its markers in a ring of offsets
 * until fold() hides them again. Cluster members are indexes into m_clustered, so clusters, badges
 * and that list are replaced together.
 */
#include "ui/map/custom_marker_cluster_layer_widget.h"

#include "radio/logging/app_logger.h"
#include "ui/map/map_marker.h"
#include "ui/map/map_view.h"

#include <QQmlContext>

namespace {
// Dynamic property that marks the layer's own badges, so that itemChange() and markers() do not
// take them for markers.
constexpr const char *badgeProperty = "_clusterBadge";
} // namespace

CustomMarkerClusterLayerWidget::CustomMarkerClusterLayerWidget(QQuickItem *parent) : QQuickItem(parent)
{
    // One animation from 0 to 1 drives all markers of a spread. The easing starts fast: after half
    // the time the value is 0.875, so a marker going from (0, 0) to (40, 0) is already at (35, 0).
    // At 1 the exact end offset is used, free of rounding.
    m_spreadAnimation.setDuration(spreadMs);
    m_spreadAnimation.setStartValue(0.0);
    m_spreadAnimation.setEndValue(1.0);
    m_spreadAnimation.setEasingCurve(QEasingCurve::OutCubic);
    QObject::connect(&m_spreadAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        const double t = value.toDouble();
        for (const SpreadMove &move : std::as_const(m_spreadMoves))
            if (move.marker)
                move.marker->setOffset(t >= 1 ? move.to : move.from + (move.to - move.from) * t);
    });
}

// The old map's connections are cut before m_map changes, because their handlers read m_map and
// would otherwise answer the old map's signals with the new map's values. A null map is allowed:
// the queued recompute() then shows the markers ungrouped.
void CustomMarkerClusterLayerWidget::setMap(MapView *map)
{
    if (map == m_map)
        return;
    for (const auto &connection : std::as_const(m_connections))
        QObject::disconnect(connection);
    m_connections.clear();
    m_map = map;
    if (map) {
        // A new level needs new groups. Within the same level the groups hold, but a spread was
        // laid out in view coordinates for one zoom, so a change of zoom folds it. Panning at the
        // same zoom leaves it open.
        m_connections.append(QObject::connect(map, &MapView::cameraChanged, this, [this] {
            const int level = MarkerClustering::levelFor(m_map->zoom(), m_map->minZoom(), m_map->maxZoom());
            if (level != m_level)
                schedule();
            else if (m_spreadCluster >= 0 && m_map->zoom() != m_spreadZoom)
                fold();
        }));
        m_connections.append(QObject::connect(map, &MapView::zoomLimitsChanged, this, &CustomMarkerClusterLayerWidget::schedule));
        // A tap elsewhere on the map folds a spread cluster back.
        m_connections.append(QObject::connect(map, &MapView::tapped, this, [this] {
            if (m_spreadCluster >= 0)
                fold();
        }));
    }
    Q_EMIT mapChanged();
    schedule();
}

void CustomMarkerClusterLayerWidget::setClusteringEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    Q_EMIT clusteringEnabledChanged();
    schedule();
}

void CustomMarkerClusterLayerWidget::setClusterDelegate(QQmlComponent *delegate)
{
    if (delegate == m_delegate)
        return;
    m_delegate = delegate;
    Q_EMIT clusterDelegateChanged();
    schedule();
}

QList<QQuickItem *> CustomMarkerClusterLayerWidget::badges() const
{
    QList<QQuickItem *> items;
    for (const auto &badge : m_badges)
        items.append(badge.data());
    return items;
}

void CustomMarkerClusterLayerWidget::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    if (change != ItemChildAddedChange && change != ItemChildRemovedChange)
        return;
    // The layer's own badges come and go with every clustering; only markers count.
    if (auto *marker = qobject_cast<MapMarker *>(value.item); marker && !marker->property(badgeProperty).toBool()) {
        if (change == ItemChildAddedChange) {
            // The unique connection keeps a marker that is removed and added again from scheduling
            // twice for each move.
            QObject::connect(marker, &MapMarker::positionChanged, this, &CustomMarkerClusterLayerWidget::schedule,
                             Qt::UniqueConnection);
            // A marker that already has a map keeps it for now; recompute() later gives every
            // marker the layer's map.
            if (!marker->map() && m_map)
                marker->setMap(m_map);
        }
        schedule();
    }
}

void CustomMarkerClusterLayerWidget::componentComplete()
{
    QQuickItem::componentComplete();
    // Runs once the QML properties are set, so a delegate given in QML is already here and the
    // default badge is not made. Without an engine there is no default either, and the markers
    // stay ungrouped.
    if (!m_delegate) {
        if (QQmlEngine *engine = qmlEngine(this)) {
            // Made while the window's own view is still loading, the badge may load later: cluster then.
            auto *badge = new QQmlComponent(engine, QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/Ui/qml/map/ClusterBadge.qml")),
                                            QQmlComponent::PreferSynchronous, this);
            connect(badge, &QQmlComponent::statusChanged, this, &CustomMarkerClusterLayerWidget::schedule);
            setClusterDelegate(badge);
        }
    }
    schedule();
}

// Merges a burst of changes into one run: twenty markers added in a row queue a single
// recompute(). The flag also tells tapCluster() that the present clusters are out of date.
void CustomMarkerClusterLayerWidget::schedule()
{
    if (m_scheduled)
        return;
    m_scheduled = true;
    QMetaObject::invokeMethod(this, &CustomMarkerClusterLayerWidget::recompute, Qt::QueuedConnection);
}

QList<MapMarker *> CustomMarkerClusterLayerWidget::markers() const
{
    QList<MapMarker *> found;
    for (QQuickItem *child : childItems())
        if (auto *marker = qobject_cast<MapMarker *>(child); marker && !marker->property(badgeProperty).toBool())
            found.append(marker);
    return found;
}

// Tells whether zooming in can no longer part the cluster. It clusters the members alone at the
// level of the map's highest zoom; if one group comes out, they stay together at every zoom the
// map allows. The caller must make sure that m_map is set and no member is null.
bool CustomMarkerClusterLayerWidget::indivisible(const MarkerClustering::Cluster &cluster, const QList<MapMarker *> &markers) const
{
    if (m_map->zoom() >= MapView::absoluteMaxZoom)
        return true;
    QList<GeoPoint> points;
    for (int member : cluster.members)
        points.append({markers.at(member)->latitude(), markers.at(member)->longitude()});
    const int top = MarkerClustering::levelFor(m_map->maxZoom(), m_map->minZoom(), m_map->maxZoom());
    return MarkerClustering::cluster(points, top).size() == 1;
}

void CustomMarkerClusterLayerWidget::recompute()
{
    // Cleared first, so a change caused by the work below can queue another run.
    m_scheduled = false;
    m_spreadCluster = -1;
    m_spreadAnimation.stop();
    m_spreadMoves.clear();
    // Old badges remain child items until the event loop deletes them; their mark keeps markers()
    // from counting them meanwhile.
    for (const auto &badge : std::as_const(m_badges))
        if (badge)
            badge->deleteLater();
    m_badges.clear();
    m_clusters.clear();
    const QList<MapMarker *> all = markers();
    // Fixes the order that member indexes refer to until the next run. The pointers are guarded,
    // so a marker destroyed in between reads as null instead of dangling.
    m_clustered.clear();
    for (MapMarker *marker : all)
        m_clustered.append(marker);
    // Starts from every marker shown in its own place, and the grouping below then hides members.
    // Offset, visibility and z therefore belong to the layer: values set elsewhere are overwritten
    // here.
    for (MapMarker *marker : all) {
        marker->setOffset({});
        marker->setVisible(true);
        marker->setZ(0);
        if (m_map && marker->map() != m_map)
            marker->setMap(m_map);
    }
    if (!m_map) {
        Q_EMIT clustersChanged();
        return;
    }
    // Worked out even when clustering is off, since the camera handler compares against it to
    // decide whether to schedule.
    m_level = MarkerClustering::levelFor(m_map->zoom(), m_map->minZoom(), m_map->maxZoom());
    // Without clustering nothing merges, whatever the level.
    if (m_enabled && m_delegate && m_delegate->isReady()) {
        QList<GeoPoint> points;
        for (MapMarker *marker : all)
            points.append({marker->latitude(), marker->longitude()});
        for (const MarkerClustering::Cluster &cluster : MarkerClustering::cluster(points, m_level)) {
            // A group of one keeps its plain marker. Of five markers grouped as {0, 1, 3}, {2} and
            // {4}, the first group gets a badge with count 3 and markers 2 and 4 stay visible.
            if (cluster.members.size() < 2)
                continue;
            for (int member : cluster.members)
                all.at(member)->setVisible(false);
            const int index = int(m_clusters.size());
            m_clusters.append(cluster);
            QObject *object = m_delegate->createWithInitialProperties(
                {{QStringLiteral("map"), QVariant::fromValue(m_map.data())},
                 {QStringLiteral("latitude"), cluster.position.latitude},
                 {QStringLiteral("longitude"), cluster.position.longitude},
                 {QStringLiteral("count"), int(cluster.members.size())},
                 {QStringLiteral("clusterLayer"), QVariant::fromValue(this)},
                 {QStringLiteral("clusterIndex"), index}},
                qmlContext(this));
            auto *badge = qobject_cast<QQuickItem *>(object);
            if (!badge) {
                AppLogger::logDebug(QStringLiteral("[CustomMarkerClusterLayerWidget] no cluster badge: ") + m_delegate->errorString());
                delete object;
                continue;
            }
            // Marked before it becomes a child item: itemChange() runs on that step, and an
            // unmarked badge that is a MapMarker would schedule a recompute() after each
            // recompute().
            badge->setProperty(badgeProperty, true);
            m_badges.append(badge);
            badge->setParent(this);   // owned, so the last badges go with the layer
            badge->setParentItem(this);
        }
    }
    Q_EMIT clustersChanged();
}

void CustomMarkerClusterLayerWidget::tapCluster(int index)
{
    // A badge can outlive its cluster for a moment, so the index is checked against the present
    // list.
    if (!m_map || index < 0 || index >= m_clusters.size())
        return;
    if (m_spreadCluster >= 0) {
        // Compared before fold(), which resets m_spreadCluster. A second tap on the spread cluster
        // just closes it; a tap on another one folds the first and goes on.
        const bool same = m_spreadCluster == index;
        fold();
        if (same)
            return;
    }
    // Markers that changed since the clustering are clustered anew first.
    if (m_scheduled)
        return;
    QList<MapMarker *> all;
    for (const QPointer<MapMarker> &marker : std::as_const(m_clustered))
        all.append(marker.data());
    const MarkerClustering::Cluster &cluster = m_clusters.at(index);
    // A marker destroyed since the clustering is null here, and the tap is dropped, as the code
    // below uses every member.
    for (int member : cluster.members)
        if (!all.value(member))
            return;
    if (!indivisible(cluster, all)) {
        QVariantList positions;
        for (int member : cluster.members)
            positions.append(QVariantMap{{QStringLiteral("latitude"), all.at(member)->latitude()},
                                         {QStringLiteral("longitude"), all.at(member)->longitude()}});
        m_map->fitPositions(positions, fitMargin, fitMaxZoom, true);
        return;
    }
    // Markers at one place: spread them around the cluster's centre.
    const QList<QPointF> offsets = MarkerClustering::spreadOffsets(int(cluster.members.size()));
    const QPointF centre = m_map->toView(cluster.position.latitude, cluster.position.longitude);
    m_spreadMoves.clear();
    for (qsizetype i = 0; i < cluster.members.size(); ++i) {
        MapMarker *marker = all.at(cluster.members.at(i));
        // The shift that brings a marker from its own place to the centre. With the centre at
        // (100, 100) and the marker at (98, 101) it is (2, -1); adding a spread offset of (30, 0)
        // gives (32, -1), so the marker ends at (130, 100).
        const QPointF atCentre = centre - m_map->toView(marker->latitude(), marker->longitude());
        m_spreadMoves.append({marker, atCentre, atCentre + offsets.at(i)});
        marker->setOffset(atCentre);
        marker->setVisible(true);
        marker->setZ(1);   // above the badges while spread
    }
    // Started after the moves are filled in, since each animation value is applied to what
    // m_spreadMoves holds.
    m_spreadAnimation.start();
    if (QQuickItem *badge = m_badges.value(index))
        badge->setOpacity(0.4);
    m_spreadCluster = index;
    // Kept so the camera handler can tell a zoom from a pan.
    m_spreadZoom = m_map->zoom();
    Q_EMIT clustersChanged();
}

// Puts a spread cluster back behind its badge at once, without animation or new clustering, as the
// groups are unchanged. The index is still valid here because recompute() resets it whenever it
// empties m_clusters.
void CustomMarkerClusterLayerWidget::fold()
{
    if (m_spreadCluster < 0)
        return;
    // Stopped and emptied first, so no late animation value moves a marker after its offset is
    // reset.
    m_spreadAnimation.stop();
    m_spreadMoves.clear();
    for (int member : m_clusters.at(m_spreadCluster).members) {
        MapMarker *marker = m_clustered.value(member);
        if (!marker)
            continue;
        marker->setOffset({});
        marker->setVisible(false);
        marker->setZ(0);
    }
    if (QQuickItem *badge = m_badges.value(m_spreadCluster))
        badge->setOpacity(1);
    m_spreadCluster = -1;
    Q_EMIT clustersChanged();
}
