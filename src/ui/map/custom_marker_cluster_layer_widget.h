#pragma once

#include "ui/map/map_marker.h"
#include "ui/map/map_view.h"
#include "ui/map/marker_clustering.h"

#include <QList>
#include <QPointer>
#include <QQmlComponent>
#include <QQuickItem>
#include <QVariantAnimation>

/**
 * The marker layer that merges markers near each other on screen into counted clusters, per integer
 * zoom level (MarkerClustering). Its markers are its MapMarker children; a clustered marker is hidden
 * and a badge made from `clusterDelegate` stands for it (a MapMarker given `count`, `clusterLayer`
 * and `clusterIndex`, which calls clusterLayer.tapCluster(clusterIndex) when tapped). A tap on a badge fits its markers (margin 50, at most zoom 22); a cluster no zoom can divide
 * spreads its markers around it instead (moving out from its centre over `spreadMs`), and folds back on
 * the next tap or zoom change.
 */
class CustomMarkerClusterLayerWidget : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(MapView *map READ map WRITE setMap NOTIFY mapChanged)
    Q_PROPERTY(bool clusteringEnabled READ clusteringEnabled WRITE setClusteringEnabled NOTIFY clusteringEnabledChanged)
    Q_PROPERTY(QQmlComponent *clusterDelegate READ clusterDelegate WRITE setClusterDelegate NOTIFY clusterDelegateChanged)
    Q_PROPERTY(int clusterCount READ clusterCount NOTIFY clustersChanged)
    Q_PROPERTY(bool spread READ spread NOTIFY clustersChanged)

public:
    static constexpr double fitMargin = 50;
    static constexpr double fitMaxZoom = 22;
    static constexpr int spreadMs = 200;

    explicit CustomMarkerClusterLayerWidget(QQuickItem *parent = nullptr);

    MapView *map() const { return m_map; }
    void setMap(MapView *map);
    bool clusteringEnabled() const { return m_enabled; }
    void setClusteringEnabled(bool enabled);
    QQmlComponent *clusterDelegate() const { return m_delegate; }
    void setClusterDelegate(QQmlComponent *delegate);
    /** Clusters of two or more markers now shown. */
    int clusterCount() const { return int(m_badges.size()); }
    bool spread() const { return m_spreadCluster >= 0; }
    /** The badges, in cluster order (for tests and screenshots). */
    QList<QQuickItem *> badges() const;

    /** What a tap on the badge of that cluster does. */
    Q_INVOKABLE void tapCluster(int index);

Q_SIGNALS:
    void mapChanged();
    void clusteringEnabledChanged();
    void clusterDelegateChanged();
    void clustersChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    void componentComplete() override;

private:
    void schedule();
    void recompute();
    void fold();
    QList<MapMarker *> markers() const;
    bool indivisible(const MarkerClustering::Cluster &cluster, const QList<MapMarker *> &markers) const;

    QPointer<MapView> m_map;
    bool m_enabled = true;
    QPointer<QQmlComponent> m_delegate;
    bool m_scheduled = false;
    int m_level = -1;
    QList<MarkerClustering::Cluster> m_clusters;   // only those of two or more
    // The markers the clusters' member numbers count, as they were when clustered.
    QList<QPointer<MapMarker>> m_clustered;
    QList<QPointer<QQuickItem>> m_badges;
    int m_spreadCluster = -1;
    double m_spreadZoom = 0;
    // Each spread marker with its offset at the cluster's centre and the one it moves out to.
    struct SpreadMove {
        QPointer<MapMarker> marker;
        QPointF from, to;
    };
    QList<SpreadMove> m_spreadMoves;
    QVariantAnimation m_spreadAnimation;
    QList<QMetaObject::Connection> m_connections;
};
