/*
 * Groups positions by their pixel distance at one integer zoom level and lays out the members of a
 * group around its centre. levelFor turns a fractional zoom into a level that cluster can take.
 * The functions share no state.
 */
#include "ui/map/marker_clustering.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace MarkerClustering {

QList<Cluster> cluster(const QList<GeoPoint> &points, int zoom, double clusterRadius)
{
    QList<Cluster> clusters;
    // Distance is measured to this fixed first pixel, not the running mean, so a cluster's reach
    // does not drift as it grows: at radius 50, markers at x 0, 40 and 80 on one row give {0, 40}
    // and {80}.
    QList<QPointF> seeds;
    QList<QPointF> sums;
    for (qsizetype i = 0; i < points.size(); ++i) {
        const QPointF pixel = WebMercator::project(points.at(i), zoom);
        qsizetype joined = -1;
        for (qsizetype c = 0; c < seeds.size(); ++c) {
            const QPointF d = pixel - seeds.at(c);
            if (std::hypot(d.x(), d.y()) <= clusterRadius) {
                joined = c;
                break;
            }
        }
        if (joined < 0) {
            clusters.append(Cluster{{int(i)}, {}});
            seeds.append(pixel);
            sums.append(pixel);
        } else {
            clusters[joined].members.append(int(i));
            sums[joined] += pixel;
        }
    }
    for (qsizetype c = 0; c < clusters.size(); ++c)
        clusters[c].position = WebMercator::unproject(sums.at(c) / double(clusters.at(c).members.size()), zoom);
    return clusters;
}

int levelFor(double zoom, double minZoom, double maxZoom)
{
    const int low = int(std::ceil(minZoom));
    // Limits of 1.5 and 1.9 hold no whole level: low is 2 and the floor is 1, so high is raised to
    // 2, because std::clamp needs low <= high.
    const int high = std::max(low, int(std::floor(maxZoom)));
    return std::clamp(int(std::floor(zoom)), low, high);
}

QList<QPointF> spreadOffsets(int count)
{
    QList<QPointF> offsets;
    if (count <= spreadCircleMost) {
        for (int i = 0; i < count; ++i) {
            const double angle = 2 * std::numbers::pi * i / count - std::numbers::pi / 2;
            offsets.append({spreadCircleRadius * std::cos(angle), spreadCircleRadius * std::sin(angle)});
        }
        return offsets;
    }
    // The spiral of the common marker-cluster libraries: legs start at 11 px, feet 28 px apart.
    constexpr double distanceFactor = 1, lengthStart = 11, footSeparation = 28, lengthFactor = 5;
    double legLength = distanceFactor * lengthStart;
    double angle = 0;
    for (int i = 0; i < count; ++i) {
        // The angle grows before it is used as a divisor below, so it is never zero there; the
        // first leg is 11 long at 28 / 11, about 2.55 radians.
        angle += distanceFactor * footSeparation / legLength + i * 0.0005;
        offsets.append({legLength * std::cos(angle), legLength * std::sin(angle)});
        legLength += distanceFactor * 2 * std::numbers::pi * lengthFactor / angle;
    }
    return offsets;
}

} // namespace MarkerClustering
