#pragma once

#include "ui/map/map_tile_layer.h"
#include "ui/map/tile_grid.h"
#include "ui/map/web_mercator.h"

#include <QPointF>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QSet>
#include <QTimer>
#include <QVariantAnimation>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <vector>

/**
 * A tiled Web Mercator map: the background, the tiles of one layer, raster overlays and the polylines, painted; markers
 * and overlays are child items above them (MapMarker places itself). Drag pans, the wheel, pinch and
 * double click zoom; there is no rotation. A tap or long press that did not drag reports its position.
 */
class MapView : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double latitude READ latitude WRITE setLatitude NOTIFY cameraChanged)
    Q_PROPERTY(double longitude READ longitude WRITE setLongitude NOTIFY cameraChanged)
    Q_PROPERTY(double zoom READ zoom WRITE setZoom NOTIFY cameraChanged)
    Q_PROPERTY(double minZoom READ minZoom WRITE setMinZoom NOTIFY zoomLimitsChanged)
    /** Never above 22. */
    Q_PROPERTY(double maxZoom READ maxZoom WRITE setMaxZoom NOTIFY zoomLimitsChanged)
    /** The MapTileLayer fields as a map (MapConstants.allTileLayers entries); another name drops every tile. */
    Q_PROPERTY(QVariant tileLayer READ tileLayerValue WRITE setTileLayerValue NOTIFY tileLayerChanged)
    /**
     * Each a map: "points" (a list of {latitude, longitude}), "color", "width", "borderWidth" (white,
     * 0 for none) and "dashed" (8 on, 8 off). Caps are round.
     */
    Q_PROPERTY(QVariantList polylines READ polylines WRITE setPolylines NOTIFY polylinesChanged)
    /**
     * Tile layers drawn over the base map in list order, each a map: "urlTemplate" (its identity, with
     * {z}, {x}, {y}), "minZoom" and "maxZoom" (the levels fetched; the view scales them beyond).
     * Their tiles go through the same fetcher and User-Agent as the base map's.
     */
    Q_PROPERTY(QVariantList overlays READ overlays WRITE setOverlays NOTIFY overlaysChanged)
    /** The overlay tiles decoded and in flight, over all overlays. */
    Q_PROPERTY(int loadedOverlayTileCount READ loadedOverlayTileCount NOTIFY tilesChanged)
    Q_PROPERTY(int pendingOverlayTileCount READ pendingOverlayTileCount NOTIFY tilesChanged)
    /** The zoom level of the tiles asked for. */
    Q_PROPERTY(int tileZoom READ tileZoom NOTIFY tilesChanged)
    Q_PROPERTY(int loadedTileCount READ loadedTileCount NOTIFY tilesChanged)
    Q_PROPERTY(int pendingTileCount READ pendingTileCount NOTIFY tilesChanged)
    Q_PROPERTY(bool animating READ animating NOTIFY animatingChanged)

public:
    static constexpr double absoluteMaxZoom = 22;
    static constexpr int animationMs = 200;
    static constexpr QRgb backgroundColour = 0xFFE0E0E0;

    explicit MapView(QQuickItem *parent = nullptr);
    ~MapView() override;

    double latitude() const { return m_camera.center.latitude; }
    double longitude() const { return m_camera.center.longitude; }
    double zoom() const { return m_camera.zoom; }
    void setLatitude(double latitude);
    void setLongitude(double longitude);
    void setZoom(double zoom);
    double minZoom() const { return m_minZoom; }
    double maxZoom() const { return m_maxZoom; }
    void setMinZoom(double zoom);
    void setMaxZoom(double zoom);
    QVariantMap tileLayer() const { return m_base.layer().toVariant(); }
    void setTileLayer(const QVariantMap &layer);
    QVariant tileLayerValue() const { return tileLayer(); }
    void setTileLayerValue(const QVariant &layer) { setTileLayer(layer.toMap()); }
    QVariantList polylines() const { return m_polylines; }
    void setPolylines(const QVariantList &lines);
    QVariantList overlays() const { return m_overlayValues; }
    void setOverlays(const QVariantList &overlays);
    int tileZoom() const { return m_base.tileZoom(); }
    int loadedTileCount() const { return m_base.loadedCount(); }
    int pendingTileCount() const { return m_base.pendingCount(); }
    int loadedOverlayTileCount() const;
    int pendingOverlayTileCount() const;
    bool animating() const { return m_animation.state() == QAbstractAnimation::Running; }
    const WebMercator::Camera &camera() const { return m_camera; }

    /** Where the position lies in the item, taking the copy of the world nearest the centre. */
    Q_INVOKABLE QPointF toView(double latitude, double longitude) const;
    /** The position under a point of the item, as {latitude, longitude}. */
    Q_INVOKABLE QVariantMap toPosition(double x, double y) const;
    /** Moves the camera; zoom below 0 keeps the current one. */
    Q_INVOKABLE void moveTo(double latitude, double longitude, double zoom = -1, bool animated = false);
    /** Shows every position (each {latitude, longitude}) inside the item less `padding`, at most `maxZoom`. */
    Q_INVOKABLE void fitPositions(const QVariantList &positions, double padding, double maxZoom, bool animated = true);
    /** Zooms by `delta` keeping the point (x, y) of the item where it is. */
    Q_INVOKABLE void zoomAround(double delta, double x, double y, bool animated = false);

    void paint(QPainter *painter) override;

    static GeoPoint positionOf(const QVariant &value);

Q_SIGNALS:
    void cameraChanged();
    void zoomLimitsChanged();
    void tileLayerChanged();
    void polylinesChanged();
    void overlaysChanged();
    void tilesChanged();
    void animatingChanged();
    void tapped(double latitude, double longitude);
    void longPressed(double latitude, double longitude);

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseUngrabEvent() override;
    void wheelEvent(QWheelEvent *event) override;
    void touchEvent(QTouchEvent *event) override;

private:
    void setCamera(GeoPoint center, double zoom);
    void animateTo(GeoPoint center, double zoom);
    void stopAnimation();
    void scheduleTiles();
    void updateTiles();
    void tileArrived();
    void pressAt(QPointF point);
    void dragTo(QPointF point);
    void releaseAt(QPointF point);

    WebMercator::Camera m_camera{{0, 0}, 1, {}};
    double m_minZoom = 1;
    double m_maxZoom = absoluteMaxZoom;
    QVariantList m_polylines;
    bool m_tilesScheduled = false;
    TileGrid m_base;
    QVariantList m_overlayValues;
    std::vector<std::unique_ptr<TileGrid>> m_overlays;

    QVariantAnimation m_animation;
    QPointF m_animationFrom, m_animationTo;   // world pixels at zoom 0
    double m_zoomFrom = 0, m_zoomTo = 0;

    bool m_pressed = false;
    bool m_dragging = false;
    bool m_longPressed = false;
    QPointF m_pressPoint, m_lastPoint;
    QTimer m_longPressTimer;
    bool m_pinching = false;
    double m_pinchDistance = 0;
    QPointF m_pinchCentre;
};
