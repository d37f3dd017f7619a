#pragma once

#include "test_certificate.h"
#include "test_util.h"
#include "tile_stand_in.h"

#include "store/preferences.h"
#include "ui/map/map_tile_layer.h"
#include "ui/map/tile_fetcher.h"

#include <QQuickItem>
#include <QTest>
#include <QWheelEvent>

#include <memory>

namespace MapTestUtil {
/**
 * Points the four tile hosts at the stand-in, rebuilds the built-in layers from them and installs a
 * fetcher that trusts the stand-in's certificate (the caller keeps it until it uninstalls it).
 */
inline std::unique_ptr<TileFetcher> serveTilesFrom(const TileStandIn &tiles, const TestCertificate &certificate)
{
    for (StringPreference *host : {&Preferences::mapTileHostEsriSatellite(), &Preferences::mapTileHostOpenStreetMap(),
                                   &Preferences::mapTileHostOpenTopoMap(), &Preferences::mapTileHostNzTopo50()})
        await(host->set(tiles.host()));
    MapConstants::reload();
    auto fetcher = std::make_unique<TileFetcher>(TileFetcher::Options{.extraCaCertificates = {certificate.certificate}});
    TileFetcher::setInstance(fetcher.get());
    return fetcher;
}

/** Tiles for a window test: the stand-in on a certificate of its own and a fetcher that trusts it. */
struct StandInTiles {
    TestCertificate certificate;
    std::unique_ptr<TileStandIn> server;
    std::unique_ptr<TileFetcher> fetcher;

    void start()
    {
        certificate = TestCertificate::generate();
        server = std::make_unique<TileStandIn>(certificate);
        QVERIFY(server->start());
        fetcher = serveTilesFrom(*server, certificate);
    }
    /** The fetcher uninstalled, the stand-in stopped and the built-in layers as the preferences now say. */
    void stop()
    {
        TileFetcher::setInstance(nullptr);
        fetcher.reset();
        server.reset();
        MapConstants::reload();
    }
};

/** Whether the two items' rectangles, in their window, do not meet. */
inline bool clearOf(const QQuickItem *item, const QQuickItem *other)
{
    const QRectF a = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    const QRectF b = other->mapRectToScene(QRectF(0, 0, other->width(), other->height()));
    return !a.intersects(b);
}

/** One notch of the mouse wheel at that point of the window, a second after the last (a hand's pace). */
inline void turnWheel(QWindow *window, QPointF at, ulong &time, int angle = -120)
{
    QWheelEvent wheel(at, window->mapToGlobal(at), {}, QPoint(0, angle), Qt::NoButton, {}, Qt::NoScrollPhase, false);
    wheel.setTimestamp(time += 1000);
    QCoreApplication::sendEvent(window, &wheel);
}
} // namespace MapTestUtil
