#pragma once

#include "ui/map/map_tile_layer.h"
#include "ui/map/web_mercator.h"

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <chrono>
#include <functional>

class QPainter;
class TileRequest;
enum class TileResult;

/**
 * The tiles of one layer over a camera: which to fetch (nearest the centre first), the decoded ones
 * kept, and painting them (a loaded lower level enlarged until a tile comes). Tiles are asked at
 * round(zoom) held within [minZoom, maxZoom] and scaled beyond it. A tile the service says it has
 * not is not asked again; any other that did not come (and a stale cached copy, which is drawn
 * meanwhile) is asked again when the set of tiles in view changes, and after a pause that doubles
 * with each failure, so a map left open heals once the network or the service is back.
 */
class TileGrid
{
public:
    /** `owner` parents the requests; `changed` runs after every tile that arrives or fails. */
    TileGrid(QObject *owner, std::function<void()> changed);
    ~TileGrid();
    TileGrid(const TileGrid &) = delete;
    TileGrid &operator=(const TileGrid &) = delete;

    /** Another layer name drops every tile; true when anything changed. */
    bool setLayer(const MapTileLayer &layer, int minZoom);
    const MapTileLayer &layer() const { return m_layer; }
    int minZoom() const { return m_minZoom; }

    /** Asks for the tiles the camera shows; false when the zoom level and the wanted set stayed as they were. */
    bool update(const WebMercator::Camera &camera);
    void paint(QPainter *painter, const WebMercator::Camera &camera) const;
    void drop();

    /** The first pause before an unreachable tile is asked again, and the longest. */
    static constexpr std::chrono::milliseconds firstRetryPause{2000};
    static constexpr std::chrono::milliseconds longestRetryPause{60000};

    int tileZoom() const { return m_tileZoom; }
    int loadedCount() const { return int(m_tiles.size()); }
    int pendingCount() const { return int(m_requests.size()); }

    /**
     * Below its lowest level a layer is drawn shrunk down to this many levels (16 tiles in the place of
     * one); further out it is not drawn, rather than fetching thousands of tiles.
     */
    static constexpr int maxShrinkLevels = 2;

private:
    struct Retry {
        int failures = 0;
        std::chrono::steady_clock::time_point due;
    };

    static quint64 tileKey(int z, int x, int y);
    void tileFinished(quint64 key, const QImage &image, TileResult result);
    void scheduleRetry(quint64 key);
    void armRetryTimer();
    const QImage *tileImage(int z, int x, int y) const;
    int tileZoomFor(double zoom) const;
    bool tooFarOut(const WebMercator::Camera &camera, int tileZoom) const;

    QObject *m_owner;
    std::function<void()> m_changed;
    MapTileLayer m_layer;
    int m_minZoom = 0;
    int m_tileZoom = 1;
    QCache<quint64, QImage> m_tiles;
    QHash<quint64, TileRequest *> m_requests;
    /** The service has no such tile: not asked again while the layer stays. */
    QSet<quint64> m_missing;
    /** Drawn from a cached copy past its lifetime until a fresh one comes. */
    QSet<quint64> m_stale;
    /** In view and not had fresh for want of a network: when to ask again. */
    QHash<quint64, Retry> m_retries;
    QSet<quint64> m_wanted;
    WebMercator::Camera m_camera;
    QTimer m_retryTimer;
};
