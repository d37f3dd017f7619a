/*
 * Converts between degrees, world pixels and view points, and derives from that the camera that
 * fits a set of points and the tiles a camera shows. A world pixel has meaning only at the zoom it
 * was projected with, so values compared or subtracted must share one zoom.
 */
#include "ui/map/web_mercator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace WebMercator {

double worldSize(double zoom) { return tileSize * std::exp2(zoom); }

QPointF project(const GeoPoint &point, double zoom)
{
    const double size = worldSize(zoom);
    // At a pole the sine would be 1 or -1 and the logarithm below infinite. Longitude is not
    // limited: 190 degrees gives an x past the world's right edge.
    const double latitude = std::clamp(point.latitude, -maxLatitude, maxLatitude);
    const double sine = std::sin(latitude * std::numbers::pi / 180.0);
    const double x = (point.longitude + 180.0) / 360.0 * size;
    const double y = (0.5 - std::log((1 + sine) / (1 - sine)) / (4 * std::numbers::pi)) * size;
    return {x, y};
}

GeoPoint unproject(const QPointF &pixel, double zoom)
{
    const double size = worldSize(zoom);
    const double y = std::clamp(pixel.y(), 0.0, size);
    const double n = std::numbers::pi - 2 * std::numbers::pi * y / size;
    double longitude = pixel.x() / size * 360.0 - 180.0;
    // Brings a position beyond the edge back into range: 190 becomes -170, while exactly 180
    // stays.
    if (longitude < -180.0 || longitude > 180.0)
        longitude = std::remainder(longitude, 360.0);
    return {180.0 / std::numbers::pi * std::atan(std::sinh(n)), longitude};
}

// Takes no shorter way across the date line: with the centre at 179, a point at -179 lies almost a
// whole world to the left.
QPointF Camera::toView(const GeoPoint &point) const
{
    return project(point, zoom) - project(center, zoom) + QPointF(viewport.width() / 2, viewport.height() / 2);
}

GeoPoint Camera::toGeo(const QPointF &viewPoint) const
{
    return unproject(project(center, zoom) + viewPoint - QPointF(viewport.width() / 2, viewport.height() / 2), zoom);
}

// Measures the points at zoom 0, where the ratio of room to spread is 2^zoom. A 400-pixel width
// with padding 40 leaves 320; a spread of 10 gives 32, hence zoom 5. Without points the centre
// stays at 0, 0.
Camera fit(const QList<GeoPoint> &points, const QSizeF &viewport, double padding, double minZoom, double maxZoom)
{
    Camera camera{{}, maxZoom, viewport};
    if (points.isEmpty())
        return camera;
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (const GeoPoint &point : points) {
        const QPointF p = project(point, 0);
        minX = std::min(minX, p.x());
        maxX = std::max(maxX, p.x());
        minY = std::min(minY, p.y());
        maxY = std::max(maxY, p.y());
    }
    // The middle is taken in projected pixels, not degrees, so the margins above and below come
    // out equal.
    camera.center = unproject({(minX + maxX) / 2, (minY + maxY) / 2}, 0);
    const double width = std::max(1.0, viewport.width() - 2 * padding);
    const double height = std::max(1.0, viewport.height() - 2 * padding);
    double zoom = maxZoom;
    if (maxX > minX || maxY > minY) {
        // A direction without spread gives infinity, which leaves the choice to the other and
        // avoids dividing by zero.
        const double scale = std::min(maxX > minX ? width / (maxX - minX) : INFINITY,
                                      maxY > minY ? height / (maxY - minY) : INFINITY);
        zoom = std::log2(scale);
    }
    camera.zoom = std::clamp(zoom, minZoom, maxZoom);
    return camera;
}

TileRange visibleTiles(const Camera &camera, int tileZoom)
{
    TileRange range;
    range.zoom = tileZoom;
    // The default range ends before it starts, so loops over it do nothing.
    if (camera.viewport.isEmpty())
        return range;
    const double scale = std::exp2(camera.zoom - tileZoom);
    const QPointF centre = project(camera.center, tileZoom);
    // Half the view, converted from screen pixels to pixels of the tile level.
    const double halfWidth = camera.viewport.width() / 2 / scale;
    const double halfHeight = camera.viewport.height() / 2 / scale;
    const int count = 1 << tileZoom;
    // Floor, not truncation: a left edge at -100 belongs to column -1, not 0.
    range.minX = int(std::floor((centre.x() - halfWidth) / tileSize));
    range.maxX = int(std::floor((centre.x() + halfWidth) / tileSize));
    range.minY = std::max(0, int(std::floor((centre.y() - halfHeight) / tileSize)));
    range.maxY = std::min(count - 1, int(std::floor((centre.y() + halfHeight) / tileSize)));
    // Never more columns than the world has, however far out the view is.
    if (range.maxX - range.minX + 1 > count) {
        range.minX = 0;
        range.maxX = count - 1;
    }
    return range;
}

} // namespace WebMercator
