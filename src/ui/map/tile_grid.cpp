/*
 * Keeps the tiles of one map layer in step with a camera and paints them. update() works out the
 * tiles in view, drops requests for those that left and asks TileFetcher for the rest; each answer
 * goes through tileFinished(), which files the tile as loaded, stale, missing or due for a retry.
 * A single timer wakes the grid for the earliest retry by running update() again with the last
 * camera. paint() only reads loaded tiles, at the level the last update() chose, so update() has
 * to run first for a new camera.
 */
#include "ui/map/tile_grid.h"

#include "radio/utils/clock.h"
#include "ui/map/map_view.h"
#include "ui/map/tile_fetcher.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace {
// Decoded tiles kept per layer; about 64 MB of 256-pixel images at most.
constexpr int keptTiles = 256;
} // namespace

TileGrid::TileGrid(QObject *owner, std::function<void()> changed) : m_owner(owner), m_changed(std::move(changed)), m_tiles(keptTiles)
{
    m_retryTimer.setSingleShot(true);
    QObject::connect(&m_retryTimer, &QTimer::timeout, m_owner, [this] {
        if (update(m_camera))
            m_changed();
    });
}

// The requests belong to m_owner and their handlers hold a pointer to this grid, so they must be
// deleted here or a late answer would reach a destroyed grid.
TileGrid::~TileGrid() { drop(); }

// A change of address or zoom limits under the same name keeps the loaded tiles. Nothing is asked
// for here; the new values count from the next update().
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

// Packs level, column and row into one number: y in bits 0 to 28, x from bit 29, z from bit 58.
// Both x and y must lie in 0..2^z-1, so callers wrap columns first; a negative x would spill into
// the bits of z.
quint64 TileGrid::tileKey(int z, int x, int y) { return (quint64(z) << 58) | (quint64(uint32_t(x)) << 29) | quint64(uint32_t(y)); }

// QCache::object() is not const because it marks the entry as recently used, so painting a tile
// also protects it from eviction. The cache owns the image, and a later insert may delete it, so
// the pointer must not be kept.
const QImage *TileGrid::tileImage(int z, int x, int y) const
{
    return const_cast<QCache<quint64, QImage> &>(m_tiles).object(tileKey(z, x, y));
}

int TileGrid::tileZoomFor(double zoom) const
{
    // The lower bound is cut to the upper one because std::clamp needs them in order. With a
    // highest level of 12, zoom 11.6 gives 12 and zoom 15 gives 12 as well.
    const int highest = std::min(m_layer.maxNativeZoom, int(MapView::absoluteMaxZoom));
    return std::clamp(int(std::lround(zoom)), std::min(m_minZoom, highest), highest);
}

bool TileGrid::tooFarOut(const WebMercator::Camera &camera, int tileZoom) const
{
    // With tiles of level 5, a camera at zoom 3 is still served and one at 2.9 is not.
    return camera.zoom < tileZoom - maxShrinkLevels;
}

void TileGrid::drop()
{
    // The map is emptied before the requests are deleted, so it never holds a pointer to a deleted
    // one.
    const auto requests = m_requests;
    m_requests.clear();
    qDeleteAll(requests);
    m_tiles.clear();
    m_missing.clear();
    m_stale.clear();
    m_retries.clear();
    m_wanted.clear();
    m_retryTimer.stop();
}

bool TileGrid::update(const WebMercator::Camera &camera)
{
    const int previousZoom = m_tileZoom;
    m_tileZoom = tileZoomFor(camera.zoom);
    QList<std::pair<double, quint64>> wanted;
    QHash<quint64, std::array<int, 3>> coordinates;
    // When this fails, no tile counts as in view, so the loops below cancel every request and
    // forget every retry.
    if (!m_layer.urlTemplate.isEmpty() && !camera.viewport.isEmpty() && !tooFarOut(camera, m_tileZoom)) {
        const WebMercator::TileRange range = WebMercator::visibleTiles(camera, m_tileZoom);
        const int count = 1 << m_tileZoom;
        const QPointF centre = WebMercator::project(camera.center, m_tileZoom) / WebMercator::tileSize;
        for (int y = range.minY; y <= range.maxY; ++y)
            for (int column = range.minX; column <= range.maxX; ++column) {
                // The remainder of a negative number is negative in C++, hence the added count:
                // with 4 columns, column -1 becomes 3.
                const int x = ((column % count) + count) % count;
                const quint64 key = tileKey(m_tileZoom, x, y);
                if (coordinates.contains(key))
                    continue;
                coordinates.insert(key, {m_tileZoom, x, y});
                // Measured from the middle of the tile with the unwrapped column, so a tile across
                // the date line counts by where it is seen. The square of the distance is enough
                // for sorting.
                const double dx = column + 0.5 - centre.x(), dy = y + 0.5 - centre.y();
                wanted.append({dx * dx + dy * dy, key});
            }
    }
    // Tiles that left the view are not fetched any more, nor waited for.
    for (auto it = m_requests.begin(); it != m_requests.end();) {
        if (coordinates.contains(it.key())) {
            ++it;
            continue;
        }
        delete it.value();
        it = m_requests.erase(it);
    }
    // Forgetting the retry also resets its failure count: a tile that comes back into view starts
    // again from the shortest pause.
    m_retries.removeIf([&coordinates](QHash<quint64, Retry>::iterator it) { return !coordinates.contains(it.key()); });
    m_camera = camera;
    QSet<quint64> keys(coordinates.keyBegin(), coordinates.keyEnd());
    // Another set of tiles in view is the user looking again: what could not be had is asked at once.
    const bool viewChanged = keys != m_wanted;
    m_wanted = std::move(keys);
    const auto now = std::chrono::steady_clock::now();
    std::sort(wanted.begin(), wanted.end());
    for (const auto &[distance, key] : std::as_const(wanted)) {
        // A stale tile is asked for again although it is drawn, and so is one the cache has
        // evicted.
        if (m_requests.contains(key) || m_missing.contains(key) || (m_tiles.contains(key) && !m_stale.contains(key)))
            continue;
        if (const auto retry = m_retries.constFind(key); retry != m_retries.cend() && !viewChanged && now < retry->due)
            continue;
        const auto [z, x, y] = coordinates.value(key);
        const QString name = QStringLiteral("%1 %2/%3/%4").arg(m_layer.name).arg(z).arg(x).arg(y);
        TileRequest *request = TileFetcher::instance()->fetch(m_layer.tileUrl(z, x, y), name, m_owner);
        m_requests.insert(key, request);
        QObject::connect(request, &TileRequest::finished, m_owner,
                         [this, key, request](const QImage &image, TileResult result) {
                             // Only the request still registered for this key may report.
                             if (m_requests.value(key) != request)
                                 return;
                             m_requests.remove(key);
                             // The request is still emitting its signal, so it cannot be deleted
                             // directly here.
                             request->deleteLater();
                             tileFinished(key, image, result);
                             m_changed();
                         });
    }
    // Runs after the requests are registered, since tiles being asked for need no timer.
    armRetryTimer();
    return previousZoom != m_tileZoom || !wanted.isEmpty();
}

void TileGrid::tileFinished(quint64 key, const QImage &image, TileResult result)
{
    switch (result) {
    case TileResult::Fresh:
        // The cache takes ownership of the image. Each costs the default 1, so the limit counts
        // tiles, not bytes.
        m_tiles.insert(key, new QImage(image));
        m_stale.remove(key);
        m_retries.remove(key);
        break;
    case TileResult::Stale:
        m_tiles.insert(key, new QImage(image));
        m_stale.insert(key);
        scheduleRetry(key);
        break;
    case TileResult::Missing:
        // Holds until drop(); an image already loaded for the key stays drawn.
        m_missing.insert(key);
        m_retries.remove(key);
        break;
    case TileResult::Unreachable:
        scheduleRetry(key);   // a stale copy already drawn stays
        break;
    }
    armRetryTimer();
}

// The pauses run 2, 4, 8, 16 and 32 seconds, then stay at 60, because the sixth would be 64.
void TileGrid::scheduleRetry(quint64 key)
{
    Retry &retry = m_retries[key];
    // Bounds the shift, however often the tile has failed.
    const int doublings = std::min(retry.failures, 16);
    ++retry.failures;
    const std::chrono::milliseconds doubled = firstRetryPause * (1L << doublings);
    const std::chrono::milliseconds pause = std::min(doubled, std::chrono::milliseconds(longestRetryPause));
    // Scaling comes after the cap, so the longest pause is scaled too.
    retry.due = std::chrono::steady_clock::now()
                + std::chrono::duration_cast<std::chrono::steady_clock::duration>(Clock::scaled(pause));
}

void TileGrid::armRetryTimer()
{
    std::optional<std::chrono::steady_clock::time_point> next;
    for (auto it = m_retries.cbegin(); it != m_retries.cend(); ++it)
        if (!m_requests.contains(it.key()) && (!next || it->due < *next))
            next = it->due;
    if (!next) {
        m_retryTimer.stop();
        return;
    }
    // Rounded up, so the timer is not set to end just before the tile is due. If it does fire
    // early, update() skips the tile and arms the timer again.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - std::chrono::steady_clock::now());
    m_retryTimer.start(std::max(wait, std::chrono::milliseconds(0)));
}

void TileGrid::paint(QPainter *painter, const WebMercator::Camera &camera) const
{
    if (m_layer.urlTemplate.isEmpty() || camera.viewport.isEmpty() || tooFarOut(camera, m_tileZoom))
        return;
    // A camera at 13.6 over tiles of level 14 gives about 0.76, so a tile is drawn some 194 pixels
    // wide.
    const double scale = std::exp2(camera.zoom - m_tileZoom);
    const WebMercator::TileRange range = WebMercator::visibleTiles(camera, m_tileZoom);
    // Where the top left corner of the world falls in the view; it is often far outside it.
    const QPointF origin = QPointF(camera.viewport.width() / 2, camera.viewport.height() / 2)
                           - WebMercator::project(camera.center, m_tileZoom) * scale;
    const int count = 1 << m_tileZoom;
    const double size = WebMercator::tileSize * scale;
    for (int y = range.minY; y <= range.maxY; ++y)
        for (int column = range.minX; column <= range.maxX; ++column) {
            // The wrapped x finds the image, while the unwrapped column places it.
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
                // The part of the parent that covers this tile, in pixels of a 256-pixel image.
                // For x = 13 and two levels up, the parent is column 3, each part is 64 wide and
                // 13 & 3 = 1, so the source starts at 64.
                const double part = WebMercator::tileSize / double(1 << up);
                const QRectF source((x & ((1 << up) - 1)) * part, (y & ((1 << up) - 1)) * part, part, part);
                painter->drawImage(target, *parent, source);
                break;
            }
        }
}
