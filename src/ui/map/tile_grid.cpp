#include "ui/map/tile_grid.h"

#include "ui/map/map_view.h"
#include "ui/map/tile_fetcher.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>

namespace {
// Decoded tiles kept per layer; about 64 MB of 256-pixel images at most.
constexpr int keptTiles = 256;
} // namespace

TileGrid::TileGrid(QObject *owner, std::function<void()> changed) : m_owner(owner), m_changed(std::move(changed)), m_tiles(keptTiles) {}

TileGrid::~TileGrid() { drop(); }

bool TileGrid::setLayer(const MapTileLayer &layer, int minZoom)
{
    if (layer == m_layer && minZoom == m_minZoom)
        return false;
    const bool sameLayer = layer.name == m_layer.name;
    m_layer = layer;
    m_minZoom = minZoom;
    // The name is the layer's identity: another one starts from nothing.
    if (!sameLayer)
        drop();
    return true;
}

quint64 TileGrid::tileKey(int z, int x, int y) { return (quint64(z) << 58) | (quint64(uint32_t(x)) << 29) | quint64(uint32_t(y)); }

const QImage *TileGrid::tileImage(int z, int x, int y) const
{
    return const_cast<QCache<quint64, QImage> &>(m_tiles).object(tileKey(z, x, y));
}

int TileGrid::tileZoomFor(double zoom) const
{
    const int highest = std::min(m_layer.maxNativeZoom, int(MapView::absoluteMaxZoom));
    return std::clamp(int(std::lround(zoom)), std::min(m_minZoom, highest), highest);
}

bool TileGrid::tooFarOut(const WebMercator::Camera &camera, int tileZoom) const
{
    return camera.zoom < tileZoom - maxShrinkLevels;
}

void TileGrid::drop()
{
    const auto requests = m_requests;
    m_requests.clear();
    qDeleteAll(requests);
    m_tiles.clear();
    m_failed.clear();
}

bool TileGrid::update(const WebMercator::Camera &camera)
{
    const int previousZoom = m_tileZoom;
    m_tileZoom = tileZoomFor(camera.zoom);
    QList<std::pair<double, quint64>> wanted;
    QHash<quint64, std::array<int, 3>> coordinates;
    if (!m_layer.urlTemplate.isEmpty() && !camera.viewport.isEmpty() && !tooFarOut(camera, m_tileZoom)) {
        const WebMercator::TileRange range = WebMercator::visibleTiles(camera, m_tileZoom);
        const int count = 1 << m_tileZoom;
        const QPointF centre = WebMercator::project(camera.center, m_tileZoom) / WebMercator::tileSize;
        for (int y = range.minY; y <= range.maxY; ++y)
            for (int column = range.minX; column <= range.maxX; ++column) {
                const int x = ((column % count) + count) % count;
                const quint64 key = tileKey(m_tileZoom, x, y);
                if (coordinates.contains(key))
                    continue;
                coordinates.insert(key, {m_tileZoom, x, y});
                const double dx = column + 0.5 - centre.x(), dy = y + 0.5 - centre.y();
                wanted.append({dx * dx + dy * dy, key});
            }
    }
    // Tiles that left the view are not fetched any more.
    for (auto it = m_requests.begin(); it != m_requests.end();) {
        if (coordinates.contains(it.key())) {
            ++it;
            continue;
        }
        delete it.value();
        it = m_requests.erase(it);
    }
    std::sort(wanted.begin(), wanted.end());
    for (const auto &[distance, key] : std::as_const(wanted)) {
        if (m_tiles.contains(key) || m_failed.contains(key) || m_requests.contains(key))
            continue;
        const auto [z, x, y] = coordinates.value(key);
        const QString name = QStringLiteral("%1 %2/%3/%4").arg(m_layer.name).arg(z).arg(x).arg(y);
        TileRequest *request = TileFetcher::instance()->fetch(m_layer.tileUrl(z, x, y), name, m_owner);
        m_requests.insert(key, request);
        QObject::connect(request, &TileRequest::finished, m_owner, [this, key, request](const QImage &image) {
            if (m_requests.value(key) != request)
                return;
            m_requests.remove(key);
            request->deleteLater();
            if (image.isNull())
                m_failed.insert(key);
            else
                m_tiles.insert(key, new QImage(image));
            m_changed();
        });
    }
    return previousZoom != m_tileZoom || !wanted.isEmpty();
}

void TileGrid::paint(QPainter *painter, const WebMercator::Camera &camera) const
{
    if (m_layer.urlTemplate.isEmpty() || camera.viewport.isEmpty() || tooFarOut(camera, m_tileZoom))
        return;
    const double scale = std::exp2(camera.zoom - m_tileZoom);
    const WebMercator::TileRange range = WebMercator::visibleTiles(camera, m_tileZoom);
    const QPointF origin = QPointF(camera.viewport.width() / 2, camera.viewport.height() / 2)
                           - WebMercator::project(camera.center, m_tileZoom) * scale;
    const int count = 1 << m_tileZoom;
    const double size = WebMercator::tileSize * scale;
    for (int y = range.minY; y <= range.maxY; ++y)
        for (int column = range.minX; column <= range.maxX; ++column) {
            const int x = ((column % count) + count) % count;
            // Whole-pixel edges, so neighbouring tiles leave no seam between them.
            const QPointF topLeft = origin + QPointF(column * size, y * size);
            const QRectF target(QPointF(std::floor(topLeft.x()), std::floor(topLeft.y())),
                                QPointF(std::floor(topLeft.x() + size), std::floor(topLeft.y() + size)));
            if (const QImage *image = tileImage(m_tileZoom, x, y)) {
                painter->drawImage(target, *image);
                continue;
            }
            // Until the tile comes, a loaded tile of a lower level stands in, enlarged.
            for (int up = 1; up <= 4 && m_tileZoom - up >= 0; ++up) {
                const QImage *parent = tileImage(m_tileZoom - up, x >> up, y >> up);
                if (!parent)
                    continue;
                const double part = WebMercator::tileSize / double(1 << up);
                const QRectF source((x & ((1 << up) - 1)) * part, (y & ((1 << up) - 1)) * part, part, part);
                painter->drawImage(target, *parent, source);
                break;
            }
        }
}
