/*
 * Draws a tile map with overlays and polylines, and turns mouse, wheel and touch input into camera
 * moves, taps and long presses. Moves of the centre or zoom end in setCamera(), which brings them
 * into range, emits cameraChanged and asks for tiles and a repaint; a resize changes just the
 * viewport. Tile requests are merged into one queued updateTiles() call. An animation feeds
 * setCamera() step by step, so a press, a pinch or a direct moveTo() stops it first.
 */
#include "ui/map/map_view.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStyleHints>

#include <algorithm>
#include <cmath>

namespace {
constexpr double wheelStep = 0.5;   // zoom levels per wheel notch
} // namespace

MapView::MapView(QQuickItem *parent) : QQuickPaintedItem(parent), m_base(this, [this] { tileArrived(); })
{
    setAcceptedMouseButtons(Qt::LeftButton);
    setAcceptTouchEvents(true);
    setFillColor(QColor::fromRgba(backgroundColour));
    setClip(true);
    // The animation runs from 0 to 1 and serves only as the fraction of the way between the stored
    // start and target.
    m_animation.setDuration(animationMs);
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    m_animation.setEasingCurve(QEasingCurve::OutCubic);
    QObject::connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        const double t = value.toDouble();
        const QPointF world = m_animationFrom + (m_animationTo - m_animationFrom) * t;
        setCamera(WebMercator::unproject(world, 0), m_zoomFrom + (m_zoomTo - m_zoomFrom) * t);
    });
    QObject::connect(&m_animation, &QVariantAnimation::stateChanged, this, &MapView::animatingChanged);
    m_longPressTimer.setSingleShot(true);
    m_longPressTimer.setInterval(QGuiApplication::styleHints()->mousePressAndHoldInterval());
    QObject::connect(&m_longPressTimer, &QTimer::timeout, this, [this] {
        // Setting m_longPressed below makes releaseAt() leave out the tap, so one press never
        // reports both.
        if (!m_pressed || m_dragging || m_pinching)
            return;
        m_longPressed = true;
        const GeoPoint at = m_camera.toGeo(m_pressPoint);
        Q_EMIT longPressed(at.latitude, at.longitude);
    });
}

MapView::~MapView()
{
    // The grids' requests are children of the view: drop them while the grids still know them.
    m_overlays.clear();
    m_base.drop();
}

void MapView::setLatitude(double latitude) { setCamera({latitude, m_camera.center.longitude}, m_camera.zoom); }
void MapView::setLongitude(double longitude) { setCamera({m_camera.center.latitude, longitude}, m_camera.zoom); }
void MapView::setZoom(double zoom) { setCamera(m_camera.center, zoom); }

void MapView::setMinZoom(double zoom)
{
    if (zoom == m_minZoom)
        return;
    m_minZoom = std::clamp(zoom, 0.0, absoluteMaxZoom);
    Q_EMIT zoomLimitsChanged();
    // Passing the current camera again applies the new limit: at zoom 3, a new minimum of 5 moves
    // the camera to 5. A zoom still within the limits changes nothing.
    setCamera(m_camera.center, m_camera.zoom);
}

void MapView::setMaxZoom(double zoom)
{
    if (zoom == m_maxZoom)
        return;
    m_maxZoom = std::clamp(zoom, 0.0, absoluteMaxZoom);
    Q_EMIT zoomLimitsChanged();
    setCamera(m_camera.center, m_camera.zoom);
}

void MapView::setTileLayer(const QVariantMap &layer)
{
    if (!m_base.setLayer(MapTileLayer::fromVariant(layer), 0))
        return;
    Q_EMIT tileLayerChanged();
    update();
    scheduleTiles();
}

void MapView::setOverlays(const QVariantList &overlays)
{
    if (overlays == m_overlayValues)
        return;
    m_overlayValues = overlays;
    // Grids are kept by their template, so an overlay that stays keeps its tiles.
    std::vector<std::unique_ptr<TileGrid>> previous = std::move(m_overlays);
    m_overlays.clear();
    for (const QVariant &value : overlays) {
        const QVariantMap map = value.toMap();
        MapTileLayer layer;
        layer.urlTemplate = map.value(QStringLiteral("urlTemplate")).toString();
        // The search below compares layer names, so the template has to stand in as the name.
        layer.name = layer.urlTemplate;
        layer.maxNativeZoom = map.value(QStringLiteral("maxZoom"), int(absoluteMaxZoom)).toInt();
        const int minZoom = map.value(QStringLiteral("minZoom"), 0).toInt();
        // Grids already taken over are null in the old list, so two overlays with the same
        // template get a grid each.
        auto kept = std::find_if(previous.begin(), previous.end(),
                                 [&](const std::unique_ptr<TileGrid> &grid) { return grid && grid->layer().name == layer.name; });
        std::unique_ptr<TileGrid> grid;
        if (kept != previous.end())
            grid = std::move(*kept);
        else
            grid = std::make_unique<TileGrid>(this, [this] { tileArrived(); });
        // A kept grid needs this too, since its zoom limits may have changed while its template
        // did not.
        grid->setLayer(layer, minZoom);
        m_overlays.push_back(std::move(grid));
    }
    // Destroys the grids that no overlay took over, before any handler hears of the change.
    previous.clear();
    Q_EMIT overlaysChanged();
    // The tile counts are sums over the current grids, so replacing grids can change them without
    // a tile arriving.
    Q_EMIT tilesChanged();
    update();
    scheduleTiles();
}

int MapView::loadedOverlayTileCount() const
{
    int count = 0;
    for (const auto &grid : m_overlays)
        count += grid->loadedCount();
    return count;
}

int MapView::pendingOverlayTileCount() const
{
    int count = 0;
    for (const auto &grid : m_overlays)
        count += grid->pendingCount();
    return count;
}

void MapView::setPolylines(const QVariantList &lines)
{
    m_polylines = lines;
    Q_EMIT polylinesChanged();
    update();
}

// A missing latitude or longitude reads as 0.
GeoPoint MapView::positionOf(const QVariant &value)
{
    const QVariantMap map = value.toMap();
    return {map.value(QStringLiteral("latitude")).toDouble(), map.value(QStringLiteral("longitude")).toDouble()};
}

// Picks the copy of the point nearest the view's centre, at most half a world away. In a world 512
// pixels wide and a view 400 wide, x = 500 lies 300 from the centre and becomes -12.
QPointF MapView::toView(double latitude, double longitude) const
{
    QPointF point = m_camera.toView({latitude, longitude});
    const double world = WebMercator::worldSize(m_camera.zoom);
    const double centreX = m_camera.viewport.width() / 2;
    while (point.x() - centreX > world / 2)
        point.rx() -= world;
    while (centreX - point.x() > world / 2)
        point.rx() += world;
    return point;
}

QVariantMap MapView::toPosition(double x, double y) const
{
    const GeoPoint at = m_camera.toGeo({x, y});
    return {{QStringLiteral("latitude"), at.latitude}, {QStringLiteral("longitude"), at.longitude}};
}

void MapView::moveTo(double latitude, double longitude, double zoom, bool animated)
{
    // A negative zoom means keeping the current one.
    const double target = zoom < 0 ? m_camera.zoom : zoom;
    if (animated)
        animateTo({latitude, longitude}, target);
    else {
        // A running animation would overwrite the new camera at its next step.
        stopAnimation();
        setCamera({latitude, longitude}, target);
    }
}

void MapView::fitPositions(const QVariantList &positions, double padding, double maxZoom, bool animated)
{
    QList<GeoPoint> points;
    for (const QVariant &position : positions)
        points.append(positionOf(position));
    // Without positions there is nothing to fit, and the camera stays where it is.
    if (points.isEmpty())
        return;
    const WebMercator::Camera fitted =
        WebMercator::fit(points, m_camera.viewport, padding, m_minZoom, std::min(maxZoom, m_maxZoom));
    moveTo(fitted.center.latitude, fitted.center.longitude, fitted.zoom, animated);
}

void MapView::zoomAround(double delta, double x, double y, bool animated)
{
    // Notches that come while an animation runs add to where it is going.
    const double base = animating() ? m_zoomTo : m_camera.zoom;
    const double target = std::clamp(base + delta, m_minZoom, m_maxZoom);
    const QPointF focal(x, y);
    // Keeps the place under the focal point fixed: its position is projected at the target zoom
    // and the focal point's distance from the view's centre is taken off. For a focal point 100
    // pixels right of the centre, the new centre lies 100 pixels left of that place.
    const GeoPoint anchor = m_camera.toGeo(focal);
    const QPointF offset = focal - QPointF(m_camera.viewport.width() / 2, m_camera.viewport.height() / 2);
    const GeoPoint centre = WebMercator::unproject(WebMercator::project(anchor, target) - offset, target);
    moveTo(centre.latitude, centre.longitude, target, animated);
}

void MapView::setCamera(GeoPoint center, double zoom)
{
    // The Mercator projection runs to infinity at the poles, so the latitude has to stay within
    // its limit.
    center.latitude = std::clamp(center.latitude, -WebMercator::maxLatitude, WebMercator::maxLatitude);
    // A longitude of 190 becomes -170, while exactly -180 or 180 is left as it is.
    if (center.longitude < -180 || center.longitude > 180)
        center.longitude = std::remainder(center.longitude, 360.0);
    // std::clamp requires m_minZoom to be no greater than m_maxZoom.
    zoom = std::clamp(zoom, m_minZoom, m_maxZoom);
    // Compared after clamping, so pushing against a limit emits no signal and requests no tiles.
    if (center == m_camera.center && zoom == m_camera.zoom)
        return;
    m_camera.center = center;
    m_camera.zoom = zoom;
    Q_EMIT cameraChanged();
    scheduleTiles();
    update();
}

void MapView::animateTo(GeoPoint center, double zoom)
{
    // start() has no effect on a running animation, so it must be stopped to begin again from the
    // present camera.
    m_animation.stop();
    // At zoom 0 the world is one tile wide, so a gap over half a tile is shorter the other way.
    // From longitude 170 to -170 the target shifts one world to the right, and the view travels 20
    // degrees instead of 340.
    m_animationFrom = WebMercator::project(m_camera.center, 0);
    m_animationTo = WebMercator::project(center, 0);
    // The short way round the world.
    if (m_animationTo.x() - m_animationFrom.x() > WebMercator::tileSize / 2)
        m_animationTo.rx() -= WebMercator::tileSize;
    else if (m_animationFrom.x() - m_animationTo.x() > WebMercator::tileSize / 2)
        m_animationTo.rx() += WebMercator::tileSize;
    m_zoomFrom = m_camera.zoom;
    m_zoomTo = std::clamp(zoom, m_minZoom, m_maxZoom);
    m_animation.start();
}

void MapView::stopAnimation() { m_animation.stop(); }

void MapView::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() == oldGeometry.size())
        return;
    m_camera.viewport = newGeometry.size();
    // Screen positions depend on the viewport as well, so markers must be placed again although
    // centre and zoom are unchanged.
    Q_EMIT cameraChanged();
    scheduleTiles();
}

// Tiles --------------------------------------------------------------------------------------------

void MapView::scheduleTiles()
{
    // Many camera changes in one event loop pass share a single queued update.
    if (m_tilesScheduled)
        return;
    m_tilesScheduled = true;
    QMetaObject::invokeMethod(this, &MapView::updateTiles, Qt::QueuedConnection);
}

void MapView::tileArrived()
{
    Q_EMIT tilesChanged();
    update();
}

void MapView::updateTiles()
{
    // Cleared first, so a request made by a handler during this update queues another one.
    m_tilesScheduled = false;
    bool changed = m_base.update(m_camera);
    // The grid's update stands before the || on purpose: the other way round, one changed grid
    // would keep the later ones from updating.
    for (const auto &grid : m_overlays)
        changed = grid->update(m_camera) || changed;
    if (changed)
        Q_EMIT tilesChanged();
    update();
}

// Painting -----------------------------------------------------------------------------------------

void MapView::paint(QPainter *painter)
{
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    // Later drawing covers earlier drawing: the base lies lowest, then the overlays in list order,
    // then the lines.
    m_base.paint(painter, m_camera);
    for (const auto &grid : m_overlays)
        grid->paint(painter, m_camera);

    painter->setRenderHint(QPainter::Antialiasing, true);
    for (const QVariant &value : std::as_const(m_polylines)) {
        const QVariantMap line = value.toMap();
        const QVariantList points = line.value(QStringLiteral("points")).toList();
        if (points.size() < 2)
            continue;
        QPainterPath path;
        for (qsizetype i = 0; i < points.size(); ++i) {
            const GeoPoint at = positionOf(points.at(i));
            const QPointF p = toView(at.latitude, at.longitude);
            if (i == 0)
                path.moveTo(p);
            else
                path.lineTo(p);
        }
        const double width = line.value(QStringLiteral("width"), 3.0).toDouble();
        const double border = line.value(QStringLiteral("borderWidth"), 0.0).toDouble();
        const bool dashed = line.value(QStringLiteral("dashed")).toBool();
        const auto strokeWith = [&](const QColor &colour, double strokeWidth) {
            QPen pen(colour, strokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            if (dashed) {
                // 8 on and 8 off as seen: round caps add half the width to each end of a dash, and the
                // offset starts every pen's first dash at the line's start, so border and line agree.
                const double on = std::max(0.0, 8.0 - strokeWidth) / strokeWidth;
                // Dash lengths count in pen widths. A pen of 3 gets a dash of 5 / 3 and a period
                // of 16 / 3, so 5 pixels plus two caps of 1.5 show as 8.
                const double period = 16.0 / strokeWidth;
                const double shown = std::max(on, 0.05);   // a dash of no length is not drawn at all
                pen.setDashPattern({shown, period - shown});
                // The first dash begins half a pen width along the line, and its round cap reaches
                // back to the line's first point.
                pen.setDashOffset(period - 0.5);
            }
            painter->strokePath(path, pen);
        };
        // Drawn first and wider, so it shows on both sides: width 3 with border 1 puts a white
        // stroke of 5 beneath the line.
        if (border > 0)
            strokeWith(Qt::white, width + 2 * border);
        strokeWith(line.value(QStringLiteral("color"), QColor(Qt::blue)).value<QColor>(), width);
    }
}

// Gestures -----------------------------------------------------------------------------------------

void MapView::pressAt(QPointF point)
{
    stopAnimation();
    m_pressed = true;
    m_dragging = false;
    m_longPressed = false;
    m_pressPoint = m_lastPoint = point;
    m_longPressTimer.start();
}

void MapView::dragTo(QPointF point)
{
    if (!m_pressed)
        return;
    // Small movements still count as a tap until the drag distance is reached; after that, even
    // the smallest one pans. m_lastPoint stays at the press until then, so the first pan catches
    // up with the pointer.
    if (!m_dragging && (point - m_pressPoint).manhattanLength() < QGuiApplication::styleHints()->startDragDistance())
        return;
    m_dragging = true;
    m_longPressTimer.stop();
    const QPointF delta = point - m_lastPoint;
    m_lastPoint = point;
    // The centre moves against the pointer, which makes the map follow it.
    const QPointF centre = WebMercator::project(m_camera.center, m_camera.zoom) - delta;
    setCamera(WebMercator::unproject(centre, m_camera.zoom), m_camera.zoom);
}

void MapView::releaseAt(QPointF point)
{
    if (!m_pressed)
        return;
    m_pressed = false;
    m_longPressTimer.stop();
    // A drag, a long press and a pinch have each had their effect already, so their release is no
    // tap.
    if (m_dragging || m_longPressed || m_pinching)
        return;
    const GeoPoint at = m_camera.toGeo(point);
    Q_EMIT tapped(at.latitude, at.longitude);
}

void MapView::mousePressEvent(QMouseEvent *event)
{
    pressAt(event->position());
    event->accept();
}

void MapView::mouseMoveEvent(QMouseEvent *event)
{
    dragTo(event->position());
    event->accept();
}

void MapView::mouseReleaseEvent(QMouseEvent *event)
{
    releaseAt(event->position());
    event->accept();
}

void MapView::mouseDoubleClickEvent(QMouseEvent *event)
{
    zoomAround(1, event->position().x(), event->position().y(), true);
    event->accept();
}

void MapView::mouseUngrabEvent()
{
    // Another item has taken the mouse, so the gesture ends here without a tap.
    m_pressed = false;
    m_dragging = false;
    m_longPressTimer.stop();
}

void MapView::wheelEvent(QWheelEvent *event)
{
    const QPoint angle = event->angleDelta();
    // A purely horizontal scroll is left for other items to handle.
    if (angle.y() == 0) {
        event->ignore();
        return;
    }
    // A notch is 120 units, or half a level; finer devices send fractions of it and zoom
    // proportionally.
    zoomAround(angle.y() / 120.0 * wheelStep, event->position().x(), event->position().y());
    event->accept();
}

void MapView::touchEvent(QTouchEvent *event)
{
    const QList<QEventPoint> &points = event->points();
    if (points.size() >= 2) {
        const QPointF a = points.at(0).position(), b = points.at(1).position();
        // The minimum of 1 keeps the ratio and its logarithm finite when the fingers meet.
        const double distance = std::max(1.0, std::hypot(a.x() - b.x(), a.y() - b.y()));
        const QPointF centre = (a + b) / 2;
        // The first event with two fingers just records their distance and midpoint, because there
        // is nothing yet to compare them with.
        if (!m_pinching) {
            stopAnimation();
            m_pinching = true;
            m_longPressTimer.stop();
        } else {
            // Pan with the fingers' midpoint, then zoom around it.
            const QPointF world = WebMercator::project(m_camera.center, m_camera.zoom) - (centre - m_pinchCentre);
            setCamera(WebMercator::unproject(world, m_camera.zoom), m_camera.zoom);
            // Fingers moving from 100 to 200 pixels apart add log2(2), one level.
            zoomAround(std::log2(distance / m_pinchDistance), centre.x(), centre.y());
        }
        // Stored on each event, so every step measures only the change since the previous one.
        m_pinchDistance = distance;
        m_pinchCentre = centre;
        event->accept();
        return;
    }
    if (points.isEmpty())
        return;
    const QEventPoint &point = points.first();
    switch (point.state()) {
    case QEventPoint::Pressed:
        if (!m_pinching)
            pressAt(point.position());
        break;
    case QEventPoint::Updated:
        // A finger left over from a pinch does not pan, as m_lastPoint still dates from before the
        // pinch and the map would jump.
        if (!m_pinching)
            dragTo(point.position());
        break;
    case QEventPoint::Released:
        // Must come before m_pinching is cleared, or lifting the last finger of a pinch would
        // count as a tap.
        releaseAt(point.position());
        m_pinching = false;
        break;
    default:
        break;
    }
    event->accept();
}
