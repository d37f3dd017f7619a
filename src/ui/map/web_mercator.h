#pragma once

#include <QList>
#include <QPointF>
#include <QSizeF>

/** A position in degrees. */
struct GeoPoint {
    double latitude = 0;
    double longitude = 0;
    bool operator==(const GeoPoint &) const = default;
};

/**
 * Web Mercator (EPSG:3857) on 256-pixel tiles at fractional zoom: at zoom z the world is 256 * 2^z
 * pixels square, x growing east from longitude -180 and y growing south from latitude 85.0511.
 */
namespace WebMercator {
inline constexpr double tileSize = 256;
/** The latitude where the square world ends; beyond it positions are clamped. */
inline constexpr double maxLatitude = 85.05112877980659;

double worldSize(double zoom);
/** The world pixel of a position at that zoom. */
QPointF project(const GeoPoint &point, double zoom);
/** The position of a world pixel; x wraps around the world, y is clamped to it. */
GeoPoint unproject(const QPointF &pixel, double zoom);

/** Where a map of that size shows its centre, zoom and position under a point of the view. */
struct Camera {
    GeoPoint center;
    double zoom = 0;
    QSizeF viewport;

    /** The view point (0,0 top left) where the position lies. */
    QPointF toView(const GeoPoint &point) const;
    GeoPoint toGeo(const QPointF &viewPoint) const;
};

/**
 * The centre and zoom that show every point inside the viewport less `padding` on each side, at most
 * `maxZoom` (and at least `minZoom`). One point, or points all at one place, give `maxZoom`.
 */
Camera fit(const QList<GeoPoint> &points, const QSizeF &viewport, double padding, double minZoom, double maxZoom);

struct TileRange {
    int zoom = 0;
    int minX = 0, maxX = -1, minY = 0, maxY = -1;
};
/** The tiles of integer zoom `tileZoom` that cover the camera's viewport; columns may leave 0..2^z-1 (wrapped by the caller). */
TileRange visibleTiles(const Camera &camera, int tileZoom);
} // namespace WebMercator
