#include "test_base.h"
#include "test_certificate.h"
#include "test_util.h"
#include "unreadable_preferences.h"
#include "tile_stand_in.h"
#include "map_test_util.h"

#include "radio/logging/app_logger.h"
#include "radio/utils/clock.h"
#include "store/preferences.h"
#include "ui/map/map_tile_layer.h"
#include "ui/map/map_view.h"
#include "ui/map/tile_fetcher.h"

#include <QDateTime>
#include <QDir>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QPainter>
#include <QSet>
#include <QStandardPaths>

#include <optional>
#include <utility>

namespace {
// The centre of tile (x, y) at zoom z.
GeoPoint tileCentre(int z, int x, int y) { return WebMercator::unproject({(x + 0.5) * 256, (y + 0.5) * 256}, z); }
constexpr auto key = "0123456789abcdef0123456789abcdef";

/** The colour the map paints at a point. */
quint32 colourAt(MapView &map, GeoPoint point)
{
    QImage frame(map.size().toSize(), QImage::Format_ARGB32);
    frame.fill(Qt::black);
    QPainter painter(&frame);
    map.paint(&painter);
    painter.end();
    return frame.pixel(map.toView(point.latitude, point.longitude).toPoint()) & 0xFFFFFF;
}
} // namespace

/**
 * Tiles as the map asks for them, against a tile service on 127.0.0.1: the built-in layers' paths,
 * the User-Agent, the key that never reaches a log, enlarged tiles, failed tiles, the disk cache and
 * cancellation.
 */
class MapTilesTest : public TestBase
{
    Q_OBJECT

    TestCertificate m_certificate;
    std::unique_ptr<TileStandIn> m_tiles;
    std::unique_ptr<TileFetcher> m_fetcher;

    std::unique_ptr<MapView> mapOn(const MapTileLayer &layer, GeoPoint centre, double zoom, QSizeF size = {200, 200})
    {
        auto map = std::make_unique<MapView>();
        map->setSize(size);
        map->setTileLayer(layer.toVariant());
        map->moveTo(centre.latitude, centre.longitude, zoom);
        return map;
    }
    // Every tile in view has come or failed.
    static bool settled(const MapView &map) { return map.pendingTileCount() == 0 && map.tileZoom() >= 0; }
    void useFetcher(TileFetcher::Options options)
    {
        TileFetcher::setInstance(nullptr);
        m_fetcher = std::make_unique<TileFetcher>(std::move(options));
        TileFetcher::setInstance(m_fetcher.get());
    }

    /** Hands each tile's first ask the cached copy without asking the service, past its lifetime or not. */
    class OfflineFirst : public QNetworkAccessManager
    {
        QSet<QUrl> m_asked;

    public:
        using QNetworkAccessManager::QNetworkAccessManager;

    protected:
        QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *data) override
        {
            QNetworkRequest asked(request);
            if (!m_asked.contains(request.url()))
                asked.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysCache);
            m_asked.insert(request.url());
            return QNetworkAccessManager::createRequest(op, asked, data);
        }
    };

    /** A fetcher whose every network manager, a renewed one too, is a new `OfflineFirst`. */
    void useOfflineFirst()
    {
        useFetcher({.extraCaCertificates = {m_certificate.certificate},
                    .network = [](QObject *parent) -> QNetworkAccessManager * { return new OfflineFirst(parent); }});
    }
    /** One tile through the current fetcher: its centre colour and how it ended. */
    std::pair<quint32, TileResult> fetched(const QUrl &url)
    {
        std::optional<std::pair<quint32, TileResult>> outcome;
        const std::unique_ptr<TileRequest> request(m_fetcher->fetch(url, QStringLiteral("osm tile"), nullptr));
        connect(request.get(), &TileRequest::finished, this,
                [&](const QImage &image, TileResult result) { outcome = {image.pixel(128, 128) & 0xFFFFFF, result}; });
        QTest::qWaitFor([&] { return outcome.has_value(); }, 20000);
        return outcome.value_or(std::pair(quint32(0), TileResult::Unreachable));
    }
    static QByteArray httpDate(const QDateTime &at)
    {
        return QLocale::c().toString(at.toUTC(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'")).toLatin1();
    }

protected:
    void setUp() override
    {
        m_certificate = TestCertificate::generate();
        m_tiles = std::make_unique<TileStandIn>(m_certificate);
        QVERIFY(m_tiles->start());
        await(Preferences::mapNzTopo50ApiKey().set(QString::fromLatin1(key)));
        m_fetcher = MapTestUtil::serveTilesFrom(*m_tiles, m_certificate);
        MemoryLogger::clear();
    }
    void tearDown() override
    {
        TileFetcher::setInstance(nullptr);
        m_fetcher.reset();
        m_tiles.reset();
        MapConstants::reload();
    }

private Q_SLOTS:
    void builtInLayersAskForTheirPaths_data()
    {
        QTest::addColumn<int>("layer");
        QTest::addColumn<QByteArray>("path");
        QTest::newRow("Esri Satellite, row before column") << 0 << QByteArray("/ArcGIS/rest/services/World_Imagery/MapServer/tile/3/5/4");
        QTest::newRow("Open Street Map") << 1 << QByteArray("/3/4/5.png");
        QTest::newRow("Open Topo Map") << 2 << QByteArray("/3/4/5.png");
        QTest::newRow("NZ Topo50, key in the path") << 3
            << QByteArray("/services;key=") + key + "/tiles/v4/layer=50767/EPSG:3857/3/4/5.png";
    }
    void builtInLayersAskForTheirPaths()
    {
        QFETCH(int, layer);
        QFETCH(QByteArray, path);
        const MapTileLayer &chosen = MapConstants::map().allTileLayers.at(layer);
        // A view smaller than one tile, centred on tile (4, 5) at its own zoom, needs that tile alone.
        auto map = mapOn(chosen, tileCentre(3, 4, 5), 3);
        QTRY_COMPARE(map->loadedTileCount(), 1);
        QCOMPARE(m_tiles->paths(), QList<QByteArray>{path});
        const QByteArray agent = m_tiles->requests.first().headers.value("user-agent");
        QVERIFY2(agent.endsWith(" (Quorvane)") && agent.size() > 11, agent.constData());
        // The key travels only in the path: no log line holds it.
        QCOMPARE(MemoryLogger::lines().filter(QString::fromLatin1(key)).size(), 0);
    }

    void theBuiltInSetIsAsListed()
    {
        const MapConstants &map = MapConstants::map();
        QStringList names;
        for (const MapTileLayer &layer : map.allTileLayers)
            names << layer.name;
        QCOMPARE(names, (QStringList{"Esri Satellite", "Open Street Map", "Open Topo Map", "NZ Topo50"}));
        QCOMPARE(map.esriSatellite.maxNativeZoom, 21);
        QCOMPARE(map.openStreetMap.maxNativeZoom, 19);
        QCOMPARE(map.nzTopo50.maxNativeZoom, 17);
        QCOMPARE(map.openStreetMap.attributionText, QStringLiteral("Map Tiles \u00A9 OpenStreetMap"));
        QCOMPARE(map.openTopoMap.attributionUrl, map.openStreetMap.attributionUrl);
        QVERIFY(map.openTopoMap.attributionText != map.openStreetMap.attributionText);
    }

    void defaultsAreThePublicHosts()
    {
        for (StringPreference *preference : {&Preferences::mapTileHostOpenStreetMap(), &Preferences::mapNzTopo50ApiKey()})
            await(preference->clear());
        MapConstants::reload();
        QCOMPARE(MapConstants::map().openStreetMap.tileUrl(3, 4, 5).toString(), QStringLiteral("https://tile.openstreetmap.org/3/4/5.png"));
        QVERIFY(MapConstants::map().nzTopo50.tileUrl(1, 0, 0).path().contains(QStringLiteral("/services;key=5e0c92a7d4b1f8360ac3e9b27d51f4a8/")));
    }

    void aHostThatCannotBeReadIsThePublicOne()
    {
        UnreadablePreferences::store(Preferences::mapTileHostOpenStreetMap());
        MemoryLogger::clear();
        MapConstants::reload();
        QCOMPARE(MapConstants::map().openStreetMap.tileUrl(3, 4, 5).toString(), QStringLiteral("https://tile.openstreetmap.org/3/4/5.png"));
        QCOMPARE(UnreadablePreferences::logged(Preferences::mapTileHostOpenStreetMap().key()), 1);
    }

    void aboveTheNativeZoomTheTilesAreEnlarged_data()
    {
        QTest::addColumn<int>("layer");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<int>("tileZoom");
        QTest::newRow("Open Topo Map at 20") << 2 << 20.0 << 17;
        QTest::newRow("NZ Topo50 at 22") << 3 << 22.0 << 17;
        QTest::newRow("Esri Satellite at 22") << 0 << 22.0 << 21;
        QTest::newRow("Open Street Map at 18.6") << 1 << 18.6 << 19;
    }
    void aboveTheNativeZoomTheTilesAreEnlarged()
    {
        QFETCH(int, layer);
        QFETCH(double, zoom);
        QFETCH(int, tileZoom);
        auto map = mapOn(MapConstants::map().allTileLayers.at(layer), {-41.29, 174.78}, zoom, {420, 700});
        QTRY_VERIFY(map->loadedTileCount() > 0 && settled(*map));
        QCOMPARE(map->tileZoom(), tileZoom);
        const QByteArray zoomPart = '/' + QByteArray::number(tileZoom) + '/';
        for (const QByteArray &path : m_tiles->paths())
            QVERIFY2(path.contains(zoomPart), path.constData());
    }

    void aFailedTileStaysBlankAndIsAskedForOnce_data()
    {
        QTest::addColumn<bool>("notFound");
        QTest::newRow("404") << true;
        QTest::newRow("not an image") << false;
    }
    void aFailedTileStaysBlankAndIsAskedForOnce()
    {
        QFETCH(bool, notFound);
        if (notFound)
            m_tiles->missing.insert("/3/4/5.png");
        else
            m_tiles->setResponse("GET /3/4/5.png", {200, "image/png", "not a png", {}});
        auto map = mapOn(MapConstants::map().openStreetMap, tileCentre(3, 4, 5), 3);
        QTRY_COMPARE(m_tiles->requests.size(), 1);
        QTRY_VERIFY(settled(*map));
        QCOMPARE(map->loadedTileCount(), 0);
        // Moving about inside the same tile asks for nothing again.
        map->moveTo(tileCentre(3, 4, 5).latitude + 0.5, tileCentre(3, 4, 5).longitude + 0.5, 3);
        map->moveTo(tileCentre(3, 4, 5).latitude, tileCentre(3, 4, 5).longitude, 3.1);
        // A neighbour tile that does come shows the map has gone on asking for the others.
        map->setSize({600, 200});
        QTRY_VERIFY(map->loadedTileCount() >= 2 && settled(*map));
        QCOMPARE(m_tiles->paths().count("/3/4/5.png"), 1);
        QCOMPARE(MemoryLogger::lines().filter(QStringLiteral("[TileFetcher] tile Open Street Map 3/4/5")).size(), 1);
    }

    void theSameAreaComesFromTheDiskCacheWithoutTheService()
    {
        const GeoPoint centre{-41.29, 174.78};
        int loaded = 0;
        {
            auto map = mapOn(MapConstants::map().openStreetMap, centre, 12, {420, 700});
            QTRY_VERIFY(map->loadedTileCount() > 0 && settled(*map));
            loaded = map->loadedTileCount();
        }
        const qsizetype asked = m_tiles->requests.size();
        QCOMPARE(asked, qsizetype(loaded));
        m_tiles->close();   // nobody listens any more
        auto again = mapOn(MapConstants::map().openStreetMap, centre, 12, {420, 700});
        QTRY_COMPARE(again->loadedTileCount(), loaded);
        QCOMPARE(m_tiles->requests.size(), asked);
        const QDir cache(QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/map_tiles"));
        QVERIFY(cache.exists());
    }

    void tilesAskedWhileTheServiceIsDownComeOnceItIsBack_data()
    {
        QTest::addColumn<bool>("viewChanges");
        QTest::newRow("a map left alone, after its pause") << false;
        QTest::newRow("the view changes, long before the pause ends") << true;
    }
    void tilesAskedWhileTheServiceIsDownComeOnceItIsBack()
    {
        QFETCH(bool, viewChanges);
        // A pause of 100 ms for the map left alone; one of minutes where only the view change can help.
        Clock::setTimeoutScale(viewChanges ? 100 : 0.05);
        const quint16 port = m_tiles->serverPort();
        m_tiles->close();   // offline: every connection is refused
        auto map = mapOn(MapConstants::map().openStreetMap, {-41.29, 174.78}, 12, {420, 700});
        QTRY_VERIFY(MemoryLogger::lines().filter(QStringLiteral("[TileFetcher] tile Open Street Map 12/")).size() >= 6);
        QTRY_VERIFY(settled(*map));
        QCOMPARE(map->loadedTileCount(), 0);

        QVERIFY(m_tiles->start(port));
        const QSizeF size = viewChanges ? QSizeF(900, 1000) : QSizeF(420, 700);
        map->setSize(size);   // for a view change, a larger view: more tiles, the failed ones among them
        // Every tile in view comes: none of the first ones stays grey. The same view opened afresh
        // (from the disk cache) says how many that is.
        QTRY_VERIFY_WITH_TIMEOUT(settled(*map) && map->loadedTileCount() > 0
                                     && map->loadedTileCount() == int(m_tiles->requests.size()),
                                 15000);
        auto fresh = mapOn(MapConstants::map().openStreetMap, {-41.29, 174.78}, 12, size);
        QTRY_VERIFY(settled(*fresh) && fresh->loadedTileCount() > 0);
        QCOMPARE(map->loadedTileCount(), fresh->loadedTileCount());
    }

    void aStaleCachedTileIsDrawnUntilAFreshOneComes()
    {
        Clock::setTimeoutScale(0.05);   // the first pause before asking again: 100 ms
        // Cached, and stale at once.
        m_tiles->cacheHeaders = {"Date: " + QDateTime::currentDateTimeUtc().toString(Qt::RFC2822Date).toLatin1(),
                                 "Expires: Thu, 01 Jan 1970 00:00:00 GMT"};
        const GeoPoint centre = tileCentre(3, 4, 5);
        const auto centreColour = [](MapView &map) {
            QImage frame(200, 200, QImage::Format_ARGB32);
            frame.fill(Qt::black);
            QPainter painter(&frame);
            map.paint(&painter);
            painter.end();
            return frame.pixel(100, 100) & 0xFFFFFF;
        };
        const quint32 served = 0xE4EEE6;   // the stand-in's colour for 3/4/5
        {
            auto map = mapOn(MapConstants::map().openStreetMap, centre, 3);
            QTRY_COMPARE(map->loadedTileCount(), 1);
            QCOMPARE(centreColour(*map), served);
        }
        const quint16 port = m_tiles->serverPort();
        m_tiles->close();
        auto map = mapOn(MapConstants::map().openStreetMap, centre, 3);
        QTRY_COMPARE(map->loadedTileCount(), 1);   // the cached copy, though past its lifetime
        QCOMPARE(centreColour(*map), served);
        QCOMPARE(m_tiles->requests.size(), 1);

        // Back online with a new tile: the map takes it without being moved.
        m_tiles->setResponse("GET /3/4/5.png", {200, "image/png", TileStandIn::png(256, 0xC04020), {}});
        QVERIFY(m_tiles->start(port));
        QTRY_COMPARE(centreColour(*map), quint32(0xC04020));
        QCOMPARE(map->loadedTileCount(), 1);
    }

    void aCachedTileOutlivesAnAnswerWithoutOne_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("handedBackUnasked");
        QTest::newRow("503") << 503 << QByteArray("busy") << false;
        QTest::newRow("200, empty") << 200 << QByteArray() << false;
        QTest::newRow("200, not an image") << 200 << QByteArray("<html>busy</html>") << false;
        QTest::newRow("404: no such tile") << 404 << QByteArray("no such tile") << false;
        // As Qt does for a copy up to a second past its lifetime: no error, the cached bytes, no ask.
        QTest::newRow("the copy handed back without asking") << 503 << QByteArray("busy") << true;
    }
    void aCachedTileOutlivesAnAnswerWithoutOne()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, handedBackUnasked);
        Clock::setTimeoutScale(0.05);   // the first pause before asking again: 100 ms
        m_tiles->cacheHeaders = {"Date: " + QDateTime::currentDateTimeUtc().toString(Qt::RFC2822Date).toLatin1(),
                                 "Expires: Thu, 01 Jan 1970 00:00:00 GMT"};
        const GeoPoint centre = tileCentre(3, 4, 5);
        {
            auto map = mapOn(MapConstants::map().openStreetMap, centre, 3);
            QTRY_COMPARE(map->loadedTileCount(), 1);
        }
        if (handedBackUnasked) {
            useOfflineFirst();
        }
        const QByteArray route = "GET /3/4/5.png";
        m_tiles->setResponse(route, {status, status == 200 ? "image/png" : "text/plain", body, {}});
        auto map = mapOn(MapConstants::map().openStreetMap, centre, 3);
        if (status == 404) {
            QTRY_VERIFY(settled(*map) && m_tiles->requests.size() == 2);
            m_tiles->setResponse(route, {200, "image/png", TileStandIn::png(256, 0xC04020), {}});
            map->moveTo(centre.latitude + 0.5, centre.longitude + 0.5, 3);
            map->setSize({600, 200});
            QTRY_VERIFY(map->loadedTileCount() >= 2 && settled(*map));
            QCOMPARE(m_tiles->paths().count("/3/4/5.png"), 2);
            return;
        }
        // The copy is drawn while the service still gives no tile, and the fresh one replaces it unasked.
        QTRY_COMPARE(colourAt(*map, centre), quint32(0xE4EEE6));
        // Nor did the answer take the copy's place on disk: a map opened now draws it too.
        auto another = mapOn(MapConstants::map().openStreetMap, centre, 3);
        QTRY_COMPARE(colourAt(*another, centre), quint32(0xE4EEE6));
        m_tiles->setResponse(route, {200, "image/png", TileStandIn::png(256, 0xC04020), {}});
        QTRY_COMPARE(colourAt(*map, centre), quint32(0xC04020));
        QCOMPARE(map->loadedTileCount(), 1);
    }

    void aRevalidatedCopyIsFresh()
    {
        m_tiles->cacheHeaders = {"Date: " + QDateTime::currentDateTimeUtc().toString(Qt::RFC2822Date).toLatin1(),
                                 "Expires: Thu, 01 Jan 1970 00:00:00 GMT"};
        const QUrl url(QStringLiteral("https://%1/3/4/5.png").arg(m_tiles->host()));
        QCOMPARE(fetched(url), std::pair(quint32(0xE4EEE6), TileResult::Fresh));
        m_tiles->setResponse("GET /3/4/5.png", {304, "image/png", {}, {"Cache-Control: max-age=3600"}});
        // The service says the copy still holds, for an hour more: nothing to ask again.
        QCOMPARE(fetched(url), std::pair(quint32(0xE4EEE6), TileResult::Fresh));
        QCOMPARE(m_tiles->requests.size(), 2);
        QCOMPARE(fetched(url), std::pair(quint32(0xE4EEE6), TileResult::Fresh));
        QCOMPARE(m_tiles->requests.size(), 2);
    }

    void aCopyWithoutALifetimeHoldsForATenthOfItsAge_data()
    {
        QTest::addColumn<QList<QByteArray>>("headers");
        QTest::addColumn<bool>("fresh");
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QByteArray sentNow = "Date: " + httpDate(now);
        QTest::newRow("no Last-Modified") << QList<QByteArray>{sentNow} << false;
        QTest::newRow("unchanged ten days, sent now") << QList<QByteArray>{sentNow, "Last-Modified: " + httpDate(now.addDays(-10))} << true;
        QTest::newRow("unchanged ten days, sent two days ago")
            << QList<QByteArray>{"Date: " + httpDate(now.addDays(-2)), "Last-Modified: " + httpDate(now.addDays(-12))} << false;
        QTest::newRow("unchanged ten days, two days old on arrival")
            << QList<QByteArray>{sentNow, "Last-Modified: " + httpDate(now.addDays(-10)), "Age: 172800"} << false;
        QTest::newRow("a lifetime given") << QList<QByteArray>{sentNow, "Cache-Control: max-age=3600"} << true;
    }
    void aCopyWithoutALifetimeHoldsForATenthOfItsAge()
    {
        QFETCH(QList<QByteArray>, headers);
        QFETCH(bool, fresh);
        m_tiles->cacheHeaders = headers;
        const QUrl url(QStringLiteral("https://%1/3/4/5.png").arg(m_tiles->host()));
        QCOMPARE(fetched(url), std::pair(quint32(0xE4EEE6), TileResult::Fresh));
        // The copy handed back without asking is judged by its headers alone.
        useOfflineFirst();
        QCOMPARE(fetched(url), std::pair(quint32(0xE4EEE6), fresh ? TileResult::Fresh : TileResult::Stale));
        QCOMPARE(m_tiles->requests.size(), 1);
    }

    void tilesThatLeaveTheViewAreCancelled()
    {
        m_tiles->answerDelayMs = -1;   // nothing ever comes
        auto map = mapOn(MapConstants::map().openStreetMap, {-41.29, 174.78}, 12, {420, 700});
        QTRY_VERIFY(map->pendingTileCount() > 0);
        const int wanted = map->pendingTileCount();
        QCOMPARE(m_fetcher->runningCount() + m_fetcher->queuedCount(), wanted);
        QTRY_COMPARE(m_fetcher->runningCount(), 4);   // a few at once, the rest wait
        // Far away: the first area's tiles are dropped, in flight or waiting.
        map->moveTo(51.5, -0.12, 12);
        QTRY_COMPARE(m_fetcher->runningCount() + m_fetcher->queuedCount(), map->pendingTileCount());
        QVERIFY(map->pendingTileCount() > 0);
        // Panning and zooming go on at once while nothing answers.
        map->zoomAround(1, 10, 10);
        QCOMPARE(map->zoom(), 13.0);
    }

    void aStalledHandshakeGoesWithTheTileThatGaveUpOnIt()
    {
        m_tiles->unansweredHandshakes = 1;   // the first connection stalls for the rest of the test
        const QUrl base(QStringLiteral("https://") + m_tiles->host());
        QObject owner;
        QList<TileResult> results;
        const auto fetch = [&](const QString &path) {
            TileRequest *request = m_fetcher->fetch(base.resolved(QUrl(path)), path, &owner);
            connect(request, &TileRequest::finished, &owner, [&results](const QImage &, TileResult result) { results << result; });
        };
        // Only the stalled tile's bound is short: its timer runs once its request has started.
        Clock::setTimeoutScale(0.01);
        fetch(QStringLiteral("/1/0/0.png"));
        QTRY_COMPARE(m_tiles->connectionCount, 1);
        QTRY_COMPARE(m_fetcher->runningCount(), 1);
        Clock::setTimeoutScale(1.0);
        // A tile asked beside it waits behind the stuck connection, and starts again when the stalled one gives up.
        m_tiles->holdAnswers = true;
        fetch(QStringLiteral("/1/1/1.png"));
        QTRY_COMPARE(results, QList<TileResult>{TileResult::Unreachable});
        QTRY_VERIFY(m_tiles->unanswered.first().isNull());   // the client closed it
        QTRY_COMPARE(m_tiles->paths().count("/1/1/1.png"), 1);
        m_tiles->releaseHeldAnswers();
        m_tiles->holdAnswers = false;
        // The service answers the next tiles on connections of their own.
        fetch(QStringLiteral("/1/1/0.png"));
        fetch(QStringLiteral("/1/0/1.png"));
        QTRY_COMPARE(results.size(), 4);
        QCOMPARE(results.mid(1), (QList<TileResult>{TileResult::Fresh, TileResult::Fresh, TileResult::Fresh}));
    }

    void anotherLayerDropsTheOldTiles()
    {
        auto map = mapOn(MapConstants::map().openStreetMap, tileCentre(3, 4, 5), 3);
        QTRY_COMPARE(map->loadedTileCount(), 1);
        map->setTileLayer(MapConstants::map().esriSatellite.toVariant());
        QCOMPARE(map->loadedTileCount(), 0);
        QTRY_COMPARE(map->loadedTileCount(), 1);
        QCOMPARE(m_tiles->paths().last(), QByteArray("/ArcGIS/rest/services/World_Imagery/MapServer/tile/3/5/4"));
        // The same layer again changes nothing and asks for nothing.
        map->setTileLayer(MapConstants::map().esriSatellite.toVariant());
        QCOMPARE(map->loadedTileCount(), 1);
        QCOMPARE(m_tiles->requests.size(), 2);
    }

    void anUntrustedCertificateGivesNoTile()
    {
        TileFetcher strict;   // trusts only the system's authorities
        TileFetcher::setInstance(&strict);
        auto map = mapOn(MapConstants::map().openStreetMap, tileCentre(3, 4, 5), 3);
        QTRY_VERIFY(MemoryLogger::lines().filter(QStringLiteral("[TileFetcher] tile Open Street Map 3/4/5 failed")).size() == 1);
        QCOMPARE(map->loadedTileCount(), 0);
        QCOMPARE(m_tiles->requests.size(), 0);
        map.reset();
        TileFetcher::setInstance(m_fetcher.get());
    }
};

QTEST_MAIN(MapTilesTest)
#include "tst_map_tiles.moc"
