#include "map_test_util.h"
#include "test_base.h"
#include "test_certificate.h"
#include "tile_stand_in.h"

#include "ui/map/bytes_image.h"
#include "ui/map/map_view.h"
#include "ui/map/tile_fetcher.h"
#include "ui/map/web_mercator.h"
#include "ui/map/window_size.h"

#include <QImage>
#include <QPainter>

#include <memory>

namespace {
GeoPoint tileCentre(int z, int x, int y) { return WebMercator::unproject({(x + 0.5) * 256, (y + 0.5) * 256}, z); }
} // namespace

/**
 * The map's additions for the tools: raster overlays from a URL template with their own zoom range
 * (tiles asked only within it, scaled beyond, kept while the overlay stays, dropped with it), an
 * image from bytes and the injectable window size.
 */
class MapOverlaysTest : public TestBase
{
    Q_OBJECT

    TestCertificate m_certificate;
    std::unique_ptr<TileStandIn> m_tiles;
    std::unique_ptr<TileFetcher> m_fetcher;

    QString overlayTemplate(const QString &name) const
    {
        return QStringLiteral("https://%1/%2/{z}/{x}/{y}.png").arg(m_tiles->host(), name);
    }
    static QVariantMap overlay(const QString &urlTemplate, int minZoom, int maxZoom)
    {
        return {{"urlTemplate", urlTemplate}, {"minZoom", minZoom}, {"maxZoom", maxZoom}};
    }
    /** A map without a base layer, so every request is an overlay's. */
    static std::unique_ptr<MapView> mapAt(GeoPoint centre, double zoom, QSizeF size = {200, 200})
    {
        auto map = std::make_unique<MapView>();
        map->setSize(size);
        map->moveTo(centre.latitude, centre.longitude, zoom);
        return map;
    }
    QList<QByteArray> pathsUnder(const QString &name) const
    {
        QList<QByteArray> found;
        for (const QByteArray &path : m_tiles->paths())
            if (path.startsWith('/' + name.toLatin1() + '/'))
                found.append(path);
        return found;
    }

protected:
    void setUp() override
    {
        m_certificate = TestCertificate::generate();
        m_tiles = std::make_unique<TileStandIn>(m_certificate);
        QVERIFY(m_tiles->start());
        m_fetcher = MapTestUtil::serveTilesFrom(*m_tiles, m_certificate);
    }
    void tearDown() override
    {
        TileFetcher::setInstance(nullptr);
        m_fetcher.reset();
        m_tiles.reset();
        MapConstants::reload();
        WindowSize::setOverride(std::nullopt);
    }

private Q_SLOTS:
    void overlayTilesComeFromTheirRangeOnly_data()
    {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<int>("tileZoom");
        QTest::newRow("inside the range") << 6.0 << 6;
        QTest::newRow("above: the highest level enlarged") << 13.0 << 10;
        QTest::newRow("below: the lowest level shrunk") << 3.0 << 4;
        QTest::newRow("two levels below, still drawn") << 2.0 << 4;
    }
    void overlayTilesComeFromTheirRangeOnly()
    {
        QFETCH(double, zoom);
        QFETCH(int, tileZoom);
        auto map = mapAt({-41.29, 174.78}, zoom);
        map->setOverlays({overlay(overlayTemplate("cov"), 4, 10)});
        QTRY_VERIFY(map->loadedOverlayTileCount() > 0 && map->pendingOverlayTileCount() == 0);
        const QList<QByteArray> paths = pathsUnder("cov");
        QVERIFY(!paths.isEmpty());
        for (const QByteArray &path : paths)
            QVERIFY2(path.startsWith("/cov/" + QByteArray::number(tileZoom) + '/'), path.constData());
        // Overlay tiles carry the base map's User-Agent.
        for (const HttpsStandIn::Request &request : m_tiles->requests)
            QCOMPARE(request.headers.value("user-agent"), MapConstants::userAgent().toUtf8());
    }

    void farBelowItsRangeAnOverlayAsksForNothing()
    {
        // Three levels below its lowest one the view would need 64 tiles for each it shows.
        auto map = mapAt({-41.29, 174.78}, 5, {420, 700});
        map->setOverlays({overlay(overlayTemplate("deep"), 8, 12)});
        // A second overlay within range is the barrier: once its tiles came, the first had its turn too.
        map->setOverlays({overlay(overlayTemplate("deep"), 8, 12), overlay(overlayTemplate("near"), 1, 10)});
        QTRY_VERIFY(map->loadedOverlayTileCount() > 0 && map->pendingOverlayTileCount() == 0);
        QVERIFY(pathsUnder("deep").isEmpty());
        QVERIFY(!pathsUnder("near").isEmpty());
    }

    void overlaysAreKeptByTemplateAndDroppedWithIt()
    {
        auto map = mapAt(tileCentre(6, 60, 40), 6, {100, 100});
        const QVariantMap first = overlay(overlayTemplate("one"), 1, 10);
        map->setOverlays({first});
        QTRY_COMPARE(map->loadedOverlayTileCount(), 1);
        // Adding a second leaves the first's tile in place: it is not asked for again.
        map->setOverlays({first, overlay(overlayTemplate("two"), 1, 10)});
        QTRY_COMPARE(map->loadedOverlayTileCount(), 2);
        QCOMPARE(pathsUnder("one").size(), 1);
        map->setOverlays({});
        QCOMPARE(map->loadedOverlayTileCount(), 0);
        QCOMPARE(map->overlays(), QVariantList());
    }

    void anOverlayIsPaintedOverTheBaseMap()
    {
        MapTileLayer base = MapConstants::map().openStreetMap;
        auto map = mapAt(tileCentre(6, 60, 40), 6, {64, 64});
        map->setTileLayer(base.toVariant());
        QTRY_COMPARE(map->loadedTileCount(), 1);
        QImage without(64, 64, QImage::Format_ARGB32);
        {
            QPainter painter(&without);
            map->paint(&painter);
        }
        // Its highest level lies below the view's: the stand-in colours tiles by their numbers, so the
        // enlarged z5 tile differs from the z6 base tile under it.
        map->setOverlays({overlay(overlayTemplate("over"), 1, 5)});
        QTRY_COMPARE(map->loadedOverlayTileCount(), 1);
        QCOMPARE(pathsUnder("over"), QList<QByteArray>{"/over/5/30/20.png"});
        QImage with(64, 64, QImage::Format_ARGB32);
        {
            QPainter painter(&with);
            map->paint(&painter);
        }
        QVERIFY(with.pixel(32, 32) != without.pixel(32, 32));
    }

    void bytesImageDecodesOnlyImages_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("valid");
        QTest::newRow("png") << TileStandIn::png(8, 0x336699) << true;
        QTest::newRow("html error page") << QByteArray("<html><body>502 Bad Gateway</body></html>") << false;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("cut png") << TileStandIn::png(8, 0x336699).left(20) << false;
    }
    void bytesImageDecodesOnlyImages()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, valid);
        QCOMPARE(BytesImage::decode(bytes).has_value(), valid);
        BytesImage item;
        item.setSource(bytes);
        QCOMPARE(item.valid(), valid);
        QCOMPARE(item.implicitWidth(), valid ? 8.0 : 0.0);
    }

    void windowSizeTakesTheOverride()
    {
        QCOMPARE(WindowSize::of(nullptr), QSizeF());
        WindowSize::setOverride(QSizeF(1280, 720));
        QCOMPARE(WindowSize::of(nullptr), QSizeF(1280, 720));
        WindowSize::setOverride(std::nullopt);
        QCOMPARE(WindowSize::of(nullptr), QSizeF());
    }
};

QTEST_MAIN(MapOverlaysTest)
#include "tst_map_overlays.moc"
