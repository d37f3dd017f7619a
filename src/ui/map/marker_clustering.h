#pragma once

#include "ui/map/web_mercator.h"

#include <QList>
#include <QPointF>

/**
 * Clusters of markers at one integer zoom level. The rule: markers are taken in their order; each
 * joins the first cluster whose first marker lies within `radius` pixels of it at that level, or
 * starts a cluster of its own. A cluster stands at the mean of its markers' pixels.
 */
namespace MarkerClustering {
inline constexpr double radius = 50;
inline constexpr double spreadCircleRadius = 45;
inline constexpr int spreadCircleMost = 8;

struct Cluster {
    /** Indexes into the markers given, in their order. */
    QList<int> members;
    GeoPoint position;
};

QList<Cluster> cluster(const QList<GeoPoint> &points, int zoom, double clusterRadius = radius);

/** The integer level at which a map at `zoom` clusters: floor(zoom), inside ceil(minZoom)..floor(maxZoom). */
int levelFor(double zoom, double minZoom, double maxZoom);

/**
 * Where `count` markers of a spread cluster go, in pixels from its centre: up to 8 evenly on a circle
 * of 45 pixels, more on a spiral (distance factor 1) whose legs grow outward.
 */
QList<QPointF> spreadOffsets(int count);
} // namespace MarkerClustering
