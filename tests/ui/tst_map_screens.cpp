#include "app_fixture.h"
#include "fake_radio_server.h"
#include "task_probe.h"
#include "test_base.h"
#include "test_certificate.h"
#include "test_util.h"
#include "tile_stand_in.h"
#include "window_probe.h"
#include "map_test_util.h"

#include "services/manager/connection_manager.h"
#include "services/manager/request_manager.h"
#include "store/manager/database_manager.h"
#include "store/preferences.h"
#include "ui/host/app_state.h"
#include "ui/host/dialog_host.h"
#include "ui/host/navigation_host.h"
#include "ui/host/ui_prompts.h"
#include "ui/map/custom_marker_cluster_layer_widget.h"
#include "ui/map/map_tile_layer.h"
#include "ui/map/map_view.h"
#include "ui/map/tile_fetcher.h"
#include "ui/qml_setup.h"
#include "ui/screens/connect/connect_tcp_screen_state.h"
#include "ui/screens/map/position_selector_screen_state.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <cmath>

// A statically linked QML module has to be imported by name in the executable; otherwise the
// linker may drop its plugin and the engine cannot find its types.
Q_IMPORT_QML_PLUGIN(Quorvane_UiPlugin)

/**
 * The map screens in the application's window on stand-in tiles: the position selector pushed
 * through NavigationHost, and a test map with markers, a cluster, a dashed path, its SNR chip and a
 * signal bar, after connecting over TCP to a fake radio as a user would. With QUORVANE_SCREENSHOT_DIR
 * set it saves both screens (run under xvfb-run to look at them).
 */
class MapScreensTest : public AppWindowTest
{
    Q_OBJECT

    TestCertificate m_certificate;
    // The fetcher talks to this service, so the service is declared first and released last.
    std::unique_ptr<TileStandIn> m_tiles;
    std::unique_ptr<TileFetcher> m_fetcher;
    InstalledManagers m_managers;

    // Gives an empty string while the selector's title is not shown, so a comparison fails with a
    // readable message instead of dereferencing null.
    QString subtitle() const
    {
        QQuickItem *title = onlyVisible("positionSelectorTitle");
        return title ? title->property("subtitle").toString() : QString();
    }
    // Null when no such item is visible or when it is not a MapView; waitForMap checks for that.
    MapView *shownMap(const char *name) const { return qobject_cast<MapView *>(onlyVisible(name)); }
    // The screen has finished sliding in and its map shows its first tiles.
    void waitForMap(MapView *map)
    {
        QVERIFY(map);
        QTRY_VERIFY(stackIdle());
        // No pending tiles is also true of a map that has not asked for any yet, so at least one
        // loaded tile is required as well.
        QTRY_VERIFY(map->loadedTileCount() > 0 && map->pendingTileCount() == 0);
    }
    // Rounds to a whole window pixel because mouse events are sent at integer points; the result
    // can be half a pixel off on each axis.
    QPoint pixelOf(MapView *map, double latitude, double longitude) const
    {
        return map->mapToScene(map->toView(latitude, longitude)).toPoint();
    }

    void saveScreenshot(const QString &file)
    {
        // Grabbing the window renders a frame and reads it back, so it is skipped when no
        // directory is set.
        if (!WindowProbe::screenshotDir().isEmpty())
            WindowProbe::saveScreenshot(m_window->grabWindow(), file);
    }

protected:
    void setUp() override
    {
        m_certificate = TestCertificate::generate();
        m_tiles = std::make_unique<TileStandIn>(m_certificate);
        QVERIFY(m_tiles->start());
        m_fetcher = MapTestUtil::serveTilesFrom(*m_tiles, m_certificate);

        DialogHost::setInstance(new DialogHost(this));
        NavigationHost::setInstance(new NavigationHost(this));
        AppState::setInstance(new AppState(this));
        UiPrompts::install();
        m_managers.install();
        openWindow();
    }

    void tearDown() override
    {
        // The window goes first, while the hosts, managers and fetcher its screens use are still
        // installed.
        closeApp(m_managers);
        m_managers.uninstall();
        DialogHost::setInstance(nullptr);
        NavigationHost::setInstance(nullptr);
        AppState::setInstance(nullptr);
        // The global pointer is cleared before the fetcher it points to is destroyed, and the
        // fetcher is destroyed before the service it asks.
        TileFetcher::setInstance(nullptr);
        m_fetcher.reset();
        m_tiles.reset();
        MapConstants::reload();
    }

private Q_SLOTS:
    // Runs once before the first test: Qt Quick Controls takes its style when its types are first
    // loaded, so it has to be chosen before a window opens.
    void initTestCase() { QmlSetup::setStyle(); }

    void withoutAPositionTheSelectorStartsOverThePacific()
    {
        auto opened = probe(PositionSelectorScreen::open());
        QTRY_COMPARE(NavigationHost::instance()->topRoute(), PositionSelectorScreen::routeName());
        MapView *map = shownMap("positionMap");
        waitForMap(map);
        QCOMPARE(map->latitude(), -1.369798);
        QCOMPARE(map->longitude(), -158.313752);
        QCOMPARE(map->zoom(), 1.25);
        QCOMPARE(map->minZoom(), 1.0);
        QCOMPARE(map->maxZoom(), 22.0);
        QCOMPARE(subtitle(), QStringLiteral("No position selected..."));
        QCOMPARE(onlyVisible("positionSelectorBanner")->property("text").toString(), QStringLiteral("Tap the map to select a position."));
        QVERIFY(!onlyVisible("selectedPositionDot"));
        QCOMPARE(onlyVisible("attributionText")->property("text").toString(), QStringLiteral("Map Tiles \u00A9 OpenStreetMap"));
        // A drag moves the map and selects nothing.
        const QPoint start = map->mapToScene(QPointF(200, 300)).toPoint();
        QTest::mousePress(m_window, Qt::LeftButton, {}, start);
        // Eight steps of (10, 6) end at (80, 48), exactly where the button is released, so the map
        // sees a gradual drag and not one jump.
        for (int step = 1; step <= 8; ++step)
            QTest::mouseMove(m_window, start + QPoint(10 * step, 6 * step));
        QTest::mouseRelease(m_window, Qt::LeftButton, {}, start + QPoint(80, 48));
        QVERIFY(map->longitude() != -158.313752);
        QCOMPARE(subtitle(), QStringLiteral("No position selected..."));
        click(onlyVisible("confirmPositionButton"));
        QTRY_VERIFY(opened->done);
        // The value is an optional inside an optional: the outer one is set once the screen has
        // delivered a result, and the inner one is empty when that result is "no position".
        QVERIFY(opened->value && !*opened->value);
        QCOMPARE(NavigationHost::instance()->topRoute(), QStringLiteral("/"));
    }

    void aClickSelectsThePointUnderIt()
    {
        auto opened = probe(PositionSelectorScreen::open());
        QTRY_COMPARE(NavigationHost::instance()->topRoute(), PositionSelectorScreen::routeName());
        MapView *map = shownMap("positionMap");
        waitForMap(map);
        // Close in, where one pixel is far below the sixth decimal.
        map->moveTo(51.50002, -0.12003, 21.2);
        QTRY_VERIFY(map->tileZoom() == 19 && map->loadedTileCount() > 0 && map->pendingTileCount() == 0);
        // The camera is noted before the click. The target lies about 50 pixels from the centre on
        // each axis (0.00003 degrees of longitude at roughly 0.00000058 a pixel), so a map that
        // recentred on the click would show in the comparison below.
        const double latitude = map->latitude(), longitude = map->longitude();
        QTest::mouseClick(m_window, Qt::LeftButton, {}, pixelOf(map, 51.5, -0.12));
        QTRY_COMPARE(subtitle(), QStringLiteral("51.500000, -0.120000"));
        // The camera stays; the dot stands on the point.
        QCOMPARE(map->latitude(), latitude);
        QCOMPARE(map->longitude(), longitude);
        QQuickItem *dot = onlyVisible("selectedPositionDot");
        QVERIFY(dot);
        QCOMPARE(dot->size(), QSizeF(15, 15));
        const QPointF centre = dot->mapToScene(QPointF(7.5, 7.5));
        // Both axes may be off by half a pixel from rounding, together 1.0 in Manhattan length, so
        // 1.5 accepts that and little more.
        QVERIFY((centre - QPointF(pixelOf(map, 51.5, -0.12))).manhattanLength() < 1.5);
        QCOMPARE(map->tileLayer().value("name").toString(), QStringLiteral("Open Street Map"));
        // Open Street Map has no tiles past 19: those are shown enlarged.
        for (const QByteArray &path : m_tiles->paths())
            QVERIFY2(path.split('/').value(1).toInt() <= 19, path.constData());
        saveScreenshot(QStringLiteral("position-selector.png"));

        // Another layer from the layer button; the ticked one again changes nothing.
        click(onlyVisible("tileLayerMenu"));
        // One checkbox for each of the four built-in layers, in list order, which makes the first
        // one Esri Satellite.
        QTRY_COMPARE(WindowProbe::visibleItems(m_window->contentItem(), "filterEntry_checkbox").size(), 4);
        click(WindowProbe::visibleItems(m_window->contentItem(), "filterEntry_checkbox").at(0));
        QTRY_COMPARE(map->tileLayer().value("name").toString(), QStringLiteral("Esri Satellite"));
        QCOMPARE(onlyVisible("attributionText")->property("text").toString(), QStringLiteral("Map Tiles \u00A9 Esri"));
        QTRY_VERIFY(map->loadedTileCount() > 0 && map->pendingTileCount() == 0);
        // The zoom is still 21.2, which rounds to 21. This layer has tiles that deep, so the tile
        // zoom rises from the 19 of the layer before.
        QCOMPARE(map->tileZoom(), 21);
        QVERIFY(m_tiles->paths().last().startsWith("/ArcGIS/rest/services/World_Imagery/MapServer/tile/21/"));
        // Counted only once nothing is pending, so a later difference can come only from choosing
        // the same layer again.
        const qsizetype asked = m_tiles->requests.size();
        // The menu has closed (its exit transition too) before it is opened again.
        QObject *menu = onlyVisible("tileLayerMenu")->findChild<QObject *>(QStringLiteral("filterMenu"));
        QVERIFY(menu);
        QTRY_VERIFY(!menu->property("visible").toBool());
        click(onlyVisible("tileLayerMenu"));
        QTRY_COMPARE(WindowProbe::visibleItems(m_window->contentItem(), "filterEntry_checkbox").size(), 4);
        click(WindowProbe::visibleItems(m_window->contentItem(), "filterEntry_checkbox").at(0));
        // The menu closing shows that the second choice has been handled; checking earlier would
        // pass simply because nothing had happened yet.
        QTRY_VERIFY(WindowProbe::visibleItems(m_window->contentItem(), "filterEntry_checkbox").isEmpty());
        QCOMPARE(map->tileLayer().value("name").toString(), QStringLiteral("Esri Satellite"));
        QCOMPARE(m_tiles->requests.size(), asked);

        click(onlyVisible("confirmPositionButton"));
        QTRY_VERIFY(opened->done);
        QVERIFY(opened->value && *opened->value);
        // Half a unit of the sixth decimal. The position comes from a whole pixel, about
        // 0.00000058 degrees of longitude wide here, so rounding to the pixel costs at most about
        // 0.0000003.
        QVERIFY(std::abs((*opened->value)->latitude - 51.5) < 5e-7);
        QVERIFY(std::abs((*opened->value)->longitude + 0.12) < 5e-7);
    }

    void withAPositionTheSelectorStartsOnIt()
    {
        const GeoPoint start{-36.8484597, 174.7633338};
        auto opened = probe(PositionSelectorScreen::open(start));
        QTRY_COMPARE(NavigationHost::instance()->topRoute(), PositionSelectorScreen::routeName());
        MapView *map = shownMap("positionMap");
        waitForMap(map);
        QCOMPARE(map->zoom(), 13.0);
        QCOMPARE(map->latitude(), start.latitude);
        QCOMPARE(map->longitude(), start.longitude);
        // The subtitle rounds to six decimals: -36.8484597 shows as -36.848460 and 174.7633338 as
        // 174.763334.
        QCOMPARE(subtitle(), QStringLiteral("-36.848460, 174.763334"));
        QQuickItem *dot = onlyVisible("selectedPositionDot");
        QVERIFY(dot);
        const QPointF centre = dot->mapToScene(QPointF(7.5, 7.5));
        // Compared with the unrounded point, since no mouse pixel is involved, so the tolerance
        // can be far tighter than after a click.
        QVERIFY((centre - map->mapToScene(map->toView(start.latitude, start.longitude))).manhattanLength() < 0.01);
        click(onlyVisible("confirmPositionButton"));
        QTRY_VERIFY(opened->done);
        QVERIFY(opened->value && *opened->value);
        // The confirmed position is the one passed in, not the rounded text: losing the seventh
        // decimal would be well outside what QCOMPARE tolerates for doubles.
        QCOMPARE((*opened->value)->latitude, start.latitude);
        QCOMPARE((*opened->value)->longitude, start.longitude);
    }

    void leavingByBackGivesNoPosition()
    {
        // Opened with a position, so an empty result shows that going back does not hand the
        // starting point back.
        auto opened = probe(PositionSelectorScreen::open(GeoPoint{10, 20}));
        QTRY_COMPARE(NavigationHost::instance()->topRoute(), PositionSelectorScreen::routeName());
        // The button slides in with the screen, so a click sent earlier could land beside it.
        QTRY_VERIFY(stackIdle());
        click(onlyVisible("backButton"));
        QTRY_VERIFY(opened->done);
        QVERIFY(opened->value && !*opened->value);
    }

    void theTestMapAfterConnectingOverTcp()
    {
        FakeRadioServer server;
        server.radio.self.name = QStringLiteral("Base Camp");
        server.radio.self.radioSf = 7;
        // The TCP screen as a user fills it in.
        auto connectScreen = probe(ConnectTcpScreen::open());
        QTRY_VERIFY(onlyVisible("hostField"));
        QTRY_VERIFY(stackIdle());
        replaceText(onlyVisible("hostField"), QStringLiteral("127.0.0.1"));
        replaceText(onlyVisible("portField"), QString::number(server.port()));
        click(onlyVisible("connectButton"));
        QTRY_VERIFY_WITH_TIMEOUT(connectScreen->done, 10000);
        // The spreading factor set on the fake radio has to have arrived before the map screen
        // opens, because its signal bar depends on it.
        QTRY_VERIFY(m_managers.connections->currentSelfInfo() && m_managers.connections->currentSelfInfo()->radioSf == 7);

        auto opened = probe(NavigationHost::instance()->push(QUrl::fromLocalFile(QFINDTESTDATA("map_test_screen.qml")), {},
                                                             QStringLiteral("/MapTestScreen")));
        MapView *map = nullptr;
        // The assignment inside the condition is repeated at each try, so map holds the item as
        // soon as the pushed screen shows it.
        QTRY_VERIFY((map = shownMap("testMap")));
        waitForMap(map);
        auto *layer = map->findChild<CustomMarkerClusterLayerWidget *>(QStringLiteral("clusterLayer"));
        QTRY_COMPARE(layer->clusterCount(), 1);
        QCOMPARE(WindowProbe::visibleItems(m_window->contentItem(), "contactMarker").size(), 2);
        QVERIFY(onlyVisible("pathSnr"));

        // The signal bar reads the connected radio's spreading factor.
        QQuickItem *bar = onlyVisible("headerSignalBar");
        QVERIFY(bar);
        QCOMPARE(bar->property("level").toString(), QStringLiteral("strong"));
        QCOMPARE(WindowProbe::onlyVisible(bar, "snrLabel")->property("text").toString(), QStringLiteral("10.0dB"));
        saveScreenshot(QStringLiteral("map-test-screen.png"));
        click(bar);
        auto *dialogs = DialogHost::instance();
        QTRY_VERIFY(dialogs->messageVisible());
        QCOMPARE(dialogs->messageText(), QStringLiteral("SNR: 10.0dB"));
        QCOMPARE(dialogs->messageTitle(), QStringLiteral("Strong Signal"));
        // Closed before the next tap, so that the click is meant for the map and not for the
        // message.
        dialogs->closeMessage();

        // A tap on a labelled node reaches its own handler through the cluster layer.
        QQuickItem *page = onlyVisible("mapTestScreen");
        const QList<QQuickItem *> nodes = WindowProbe::visibleItems(m_window->contentItem(), "markerAvatar");
        QVERIFY(!nodes.isEmpty());
        click(nodes.first());
        QTRY_COMPARE(page->property("tappedMarkers").toInt(), 1);
        // Nothing on this screen confirms a result, so going back is what completes the push and
        // sets done.
        NavigationHost::instance()->goBack();
        QTRY_VERIFY(opened->done);
    }
};

// Supplies main, which creates the application object and runs the private slots as tests. The
// class is declared in a .cpp file, so the moc output has to be included after it.
QTEST_MAIN(MapScreensTest)
#include "tst_map_screens.moc"
