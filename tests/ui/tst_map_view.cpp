/*
 * Loads a QML fixture into a real window and checks the map's drawn geometry, its clustering and
 * its answers to mouse input. The tests steer the fixture through properties on its root object,
 * find items by objectName and compare them with positions projected by the map itself. Setup
 * builds the view that the tests and lookup helpers share, and teardown destroys it, so the
 * helpers work only between the two. Changes that settle later are awaited with the QTRY macros;
 * direct comparisons follow once the state they depend on has been reached.
 */
#include "test_base.h"
#include "window_probe.h"

#include "ui/map/custom_marker_cluster_layer_widget.h"
#include "ui/map/map_marker.h"
#include "ui/map/map_view.h"
#include "ui/qml_setup.h"

#include <QQmlEngine>
#include <QQuickView>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>

#include <cmath>

// In a static build nothing else refers to the plugin's registration code, so the linker could
// drop it and the QML import would then fail.
Q_IMPORT_QML_PLUGIN(Quorvane_UiPlugin)

/** The map item in a window: marker sizes as drawn, clusters and their taps, gestures, dashed lines. */
class MapViewTest : public TestBase
{
    Q_OBJECT

    std::unique_ptr<QQuickView> m_view;

    // Null until a source has loaded. The lookups below start from here on each call, so no item
    // pointer is kept from one view to the next.
    QQuickItem *root() const { return m_view->rootObject(); }
    MapView *map() const { return root()->findChild<MapView *>(QStringLiteral("fixtureMap")); }
    CustomMarkerClusterLayerWidget *layer() const { return root()->findChild<CustomMarkerClusterLayerWidget *>(QStringLiteral("clusterLayer")); }
    // Repeater's markers have no QObject parent: they are found among the layer's child items.
    QList<MapMarker *> clustered() const
    {
        QList<MapMarker *> markers;
        for (QQuickItem *child : layer()->childItems())
            if (child->objectName() == QLatin1String("clusteredMarker"))
                markers.append(qobject_cast<MapMarker *>(child));
        return markers;
    }
    int shownMarkers() const
    {
        // Each bool adds 0 or 1. isVisible() is the effective visibility, so a marker under a
        // hidden parent is not counted either.
        int shown = 0;
        for (MapMarker *marker : clustered())
            shown += marker->isVisible();
        return shown;
    }
    QPoint scenePoint(QQuickItem *item, QPointF local) const { return item->mapToScene(local).toPoint(); }
    // Where the position lies, in window pixels.
    QPointF onMap(double latitude, double longitude) const { return map()->mapToScene(map()->toView(latitude, longitude)); }

protected:
    void setUp() override
    {
        m_view = std::make_unique<QQuickView>();
        // The engine has to be configured before setSource(), because that call already uses it to
        // load the fixture and resolve its imports.
        QmlSetup::configureEngine(*m_view->engine());
        m_view->setSource(QUrl::fromLocalFile(QFINDTESTDATA("map_fixture.qml")));
        // A local file loads synchronously, so the status is final here. value(0) yields an empty
        // error instead of reading out of range when the list has no entries.
        QVERIFY2(m_view->status() == QQuickView::Ready, qPrintable(m_view->errors().value(0).toString()));
        m_view->show();
        // Rendering and mouse delivery need an exposed window; without this wait, grabs and clicks
        // could come too early.
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    }
    void tearDown() override { m_view.reset(); }

private Q_SLOTS:
    void contactMarkerSizeAsDrawn_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("trailing");
        QTest::addColumn<bool>("showLabel");
        QTest::addColumn<QString>("label");
        // The last column is the expected text, which is checked even when the label is hidden.
        // The bullet appears only with a trailing text, and each line break becomes one space,
        // with \r\n counting as a single break.
        QTest::newRow("no label") << "Hilltop Repeater" << "" << false << "Hilltop Repeater";
        QTest::newRow("narrow label") << "R1" << "" << true << "R1";
        QTest::newRow("trailing text") << "R1" << "5m" << true << "R1 \u2022 5m";
        QTest::newRow("wide label") << "Hilltop Repeater" << "2h" << true << "Hilltop Repeater \u2022 2h";
        QTest::newRow("emoji") << "Harbour \U0001F30A Lounge" << "" << true << "Harbour \U0001F30A Lounge";
        QTest::newRow("line breaks in the name") << "Hill\r\nTop\nRepeater" << "2h" << true << "Hill Top Repeater \u2022 2h";
    }
    void contactMarkerSizeAsDrawn()
    {
        QFETCH(QString, name);
        QFETCH(QString, trailing);
        QFETCH(bool, showLabel);
        QFETCH(QString, label);
        root()->setProperty("name", name);
        root()->setProperty("trailingText", trailing);
        root()->setProperty("showLabel", showLabel);
        auto *marker = root()->findChild<MapMarker *>(QStringLiteral("probeMarker"));
        QVERIFY(marker);
        QQuickItem *text = marker->findChild<QQuickItem *>(QStringLiteral("markerLabelText"));
        QVERIFY(text);
        QCOMPARE(text->property("text").toString(), label);
        if (showLabel) {
            QTRY_VERIFY(text->isVisible());
            // 20 pixels of padding in total, but never narrower than the 40 of the bare marker: a
            // text 15 wide gives 40, one 90 wide gives 110.
            QCOMPARE(marker->width(), std::max(40.0, text->implicitWidth() + 20));
            // The label adds its own height to a fixed 57 pixels, so a text 16 high makes the
            // marker 73 high.
            QCOMPARE(marker->height(), text->implicitHeight() + 57);
            // The label fits on its chip on one line.
            QVERIFY(text->implicitWidth() <= marker->width());
            QCOMPARE(text->property("lineCount").toInt(), 1);
        } else {
            QCOMPARE(marker->width(), 40.0);
            QCOMPARE(marker->height(), 40.0);
        }
        // The avatar's centre lies on the position.
        QQuickItem *avatar = marker->findChild<QQuickItem *>(QStringLiteral("markerAvatar"));
        // Measured on the avatar and not on the whole marker, because a label makes the marker
        // taller and moves its middle away from the position.
        const QPointF centre = avatar->mapToScene(QPointF(avatar->width() / 2, avatar->height() / 2));
        const QPointF position = onMap(-41.285, 174.765);
        QVERIFY2(std::abs(centre.x() - position.x()) < 0.01 && std::abs(centre.y() - position.y()) < 0.01,
                 qPrintable(QStringLiteral("%1,%2 vs %3,%4").arg(centre.x()).arg(centre.y()).arg(position.x()).arg(position.y())));
    }

    void snrChipIsMeasuredRegularAndDrawnBold()
    {
        auto *chip = root()->findChild<MapMarker *>(QStringLiteral("probeSnr"));
        QQuickItem *regular = root()->findChild<QQuickItem *>(QStringLiteral("regularSnrText"));
        QQuickItem *drawn = chip->findChild<QQuickItem *>(QStringLiteral("snrChipText"));
        // The expected width comes from a separate text item in the regular weight, so the bold
        // glyphs have to share the 20 pixels of padding. Measuring the drawn text instead would
        // give a different width.
        QCOMPARE(chip->width(), regular->implicitWidth() + 20);
        QCOMPARE(chip->height(), 24.0);
        QVERIFY(drawn->property("font").value<QFont>().bold());
        // Unlike a contact marker, which is anchored by its avatar, the chip is centred on its
        // position as a whole.
        const QPointF centre = chip->mapToScene(QPointF(chip->width() / 2, chip->height() / 2));
        const QPointF position = onMap(-41.275, 174.775);
        QVERIFY(std::abs(centre.x() - position.x()) < 0.01 && std::abs(centre.y() - position.y()) < 0.01);
    }

    void clusterBadgesCountAndColour_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QColor>("colour");
        // The rows sit on both sides of each colour change: 9 to 10 and 99 to 100. fromRgba()
        // reads alpha first, so 0xD2 makes the discs slightly transparent, 210 of 255.
        QTest::newRow("9 green") << 9 << QColor::fromRgba(0xD24CAF50);
        QTest::newRow("10 yellow") << 10 << QColor::fromRgba(0xD2FFEB3B);
        QTest::newRow("99 yellow") << 99 << QColor::fromRgba(0xD2FFEB3B);
        QTest::newRow("100 orange") << 100 << QColor::fromRgba(0xD2FF9800);
    }
    void clusterBadgesCountAndColour()
    {
        QFETCH(int, count);
        QFETCH(QColor, colour);
        root()->setProperty("markerCount", count);
        // Has to pass before badges().first() below, which needs a list that isn't empty.
        QTRY_COMPARE(layer()->clusterCount(), 1);
        QQuickItem *badge = layer()->badges().first();
        QCOMPARE(badge->findChild<QQuickItem *>(QStringLiteral("clusterCount"))->property("text").toString(), QString::number(count));
        QCOMPARE(badge->findChild<QQuickItem *>(QStringLiteral("clusterDisc"))->property("color").value<QColor>(), colour);
        // A merged marker is hidden but still exists, so visibility is counted here and not the
        // number of items.
        QCOMPARE(shownMarkers(), 0);
        // The point (20, 20) inside the badge has to lie on the position, not the badge's top left
        // corner.
        const QPointF centre = badge->mapToScene(QPointF(20, 20));
        const QPointF position = onMap(-41.28, 174.77);
        QVERIFY(std::abs(centre.x() - position.x()) < 0.01 && std::abs(centre.y() - position.y()) < 0.01);
    }

    void withoutClusteringNothingMerges_data()
    {
        QTest::addColumn<double>("zoom");
        QTest::newRow("street level") << 15.0;
        QTest::newRow("whole world") << 1.0;
    }
    void withoutClusteringNothingMerges()
    {
        QFETCH(double, zoom);
        root()->setProperty("clustering", false);
        root()->setProperty("markerCount", 2);
        map()->setZoom(zoom);
        // Wait for the markers to exist and then to show. A cluster count of 0 proves nothing
        // earlier, since it would also be 0 with no markers at all.
        QTRY_COMPARE(clustered().size(), 2);
        QTRY_COMPARE(shownMarkers(), 2);
        QCOMPARE(layer()->clusterCount(), 0);
        // Turning it on merges them; off again parts them.
        root()->setProperty("clustering", true);
        QTRY_COMPARE(layer()->clusterCount(), 1);
        root()->setProperty("clustering", false);
        QTRY_COMPARE(shownMarkers(), 2);
    }

    void aTapFitsADivisibleCluster()
    {
        // 0.0002 degrees apart: one cluster at zoom 15, apart from about zoom 18.
        root()->setProperty("spacing", 0.0002);
        root()->setProperty("markerCount", 3);
        QTRY_COMPARE(layer()->clusterCount(), 1);
        WindowProbe::click(m_view.get(), layer()->badges().first());
        // Both conditions are needed: the zoom passes 17 while the animation is still running, and
        // positions read then would not be the final ones.
        QTRY_VERIFY(map()->zoom() > 17 && !map()->animating());
        QVERIFY(map()->zoom() <= 22);
        QTRY_COMPARE(layer()->clusterCount(), 0);
        QCOMPARE(shownMarkers(), 3);
        // Every marker is inside the view less the 50-pixel margin.
        for (MapMarker *marker : clustered()) {
            // Projected afresh from latitude and longitude at the final zoom. The limit of 49.9
            // allows a tenth of a pixel for rounding.
            const QPointF p = map()->toView(marker->latitude(), marker->longitude());
            QVERIFY(p.x() >= 49.9 && p.x() <= map()->width() - 49.9 && p.y() >= 49.9 && p.y() <= map()->height() - 49.9);
        }
    }

    void anIndivisibleClusterSpreadsAndFolds_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("foldBy");
        // Counts up to 8 spread on a circle, and 12 takes the spiral. The second column names the
        // action that has to fold the cluster again.
        QTest::newRow("circle, folded by a tap") << 5 << "badge";
        QTest::newRow("spiral, folded by a map tap") << 12 << "map";
        QTest::newRow("circle, folded by zooming") << 3 << "zoom";
        QTest::newRow("circle, folded by a map tap") << 3 << "map";
    }
    void anIndivisibleClusterSpreadsAndFolds()
    {
        QFETCH(int, count);
        QFETCH(QString, foldBy);
        root()->setProperty("markerCount", count);
        QTRY_COMPARE(layer()->clusterCount(), 1);
        // Kept to show that the tap leaves the zoom alone, and later as the base for the zoom that
        // folds the cluster.
        const double zoom = map()->zoom();
        WindowProbe::click(m_view.get(), layer()->badges().first());
        QTRY_VERIFY(layer()->spread());
        QCOMPARE(map()->zoom(), zoom);   // no zoom divides markers at one place
        QCOMPARE(shownMarkers(), count);
        // They move out from the cluster's centre to their places around it, rather than jump there.
        const QList<MapMarker *> markers = clustered();
        // Places and markers are compared index by index, so the layer's child order has to match
        // the order of these offsets.
        const QList<QPointF> places = MarkerClustering::spreadOffsets(count);
        QCOMPARE(markers.size(), places.size());
        const auto distance = [](QPointF p) { return std::hypot(p.x(), p.y()); };
        QList<double> started;
        // Read at once, before the waits below let the animation run on. Each marker must still be
        // more than a pixel short of its final distance; sampled later, the offsets would already
        // match and the check would fail.
        for (MapMarker *marker : markers)
            started << distance(marker->offset());
        for (qsizetype i = 0; i < markers.size(); ++i) {
            // The markers' one place and the cluster's centre agree to rounding.
            QTRY_VERIFY(distance(markers.at(i)->offset() - places.at(i)) < 1e-3);
            QVERIFY(started.at(i) < distance(places.at(i)) - 1);
            if (count <= 8)
                QVERIFY(std::abs(distance(places.at(i)) - 45) < 1e-6);
        }
        // A spread marker keeps its own tap; the outermost lies clear of its neighbours.
        MapMarker *outermost = clustered().last();
        // The fixture counts marker taps in its "taps" property. The tap must reach the marker
        // without folding the cluster, which the next check confirms.
        WindowProbe::click(m_view.get(), outermost->findChild<QQuickItem *>(QStringLiteral("markerAvatar")));
        QTRY_COMPARE(root()->property("taps").toInt(), 1);
        QVERIFY(layer()->spread());
        // Three ways to fold: tapping the badge again, a zoom change as small as 0.3, or a tap at
        // (30, 650), which has to be bare map away from the spread markers.
        if (foldBy == QLatin1String("badge"))
            WindowProbe::click(m_view.get(), layer()->badges().first());
        else if (foldBy == QLatin1String("zoom"))
            map()->setZoom(zoom + 0.3);
        else
            QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, QPoint(30, 650));
        QTRY_VERIFY(!layer()->spread());
        // Folding restores the state before the tap: markers hidden and one cluster shown.
        QCOMPARE(shownMarkers(), 0);
        QCOMPARE(layer()->clusterCount(), 1);
    }

    void gestures()
    {
        // The spies live through the whole sequence, so the tap count stays at 1 from the first
        // click on. Both later checks for 1 mean that no further tap was reported.
        QSignalSpy taps(map(), &MapView::tapped);
        QSignalSpy longPresses(map(), &MapView::longPressed);
        const double latitude = map()->latitude(), longitude = map()->longitude();

        // A click reports the position under it.
        QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, QPoint(100, 120));
        QTRY_COMPARE(taps.size(), 1);
        // Taken after the click, so it also relies on a plain click not moving the map.
        const QVariantMap expected = map()->toPosition(100, 120);
        QCOMPARE(taps.first().at(0).toDouble(), expected.value("latitude").toDouble());
        QCOMPARE(taps.first().at(1).toDouble(), expected.value("longitude").toDouble());

        // A drag pans by what it moved and is never a tap.
        const QVariantMap grabbed = map()->toPosition(200, 300);
        QTest::mousePress(m_view.get(), Qt::LeftButton, {}, QPoint(200, 300));
        for (int step = 1; step <= 10; ++step)
            QTest::mouseMove(m_view.get(), QPoint(200 + 8 * step, 300 + 5 * step));
        QTest::mouseRelease(m_view.get(), Qt::LeftButton, {}, QPoint(280, 350));
        QCOMPARE(taps.size(), 1);
        QVERIFY(map()->latitude() != latitude && map()->longitude() != longitude);
        const QVariantMap under = map()->toPosition(280, 350);
        QVERIFY(std::abs(under.value("latitude").toDouble() - grabbed.value("latitude").toDouble()) < 1e-9);
        QVERIFY(std::abs(under.value("longitude").toDouble() - grabbed.value("longitude").toDouble()) < 1e-9);

        // The wheel zooms around the cursor.
        const QVariantMap cursor = map()->toPosition(60, 500);
        const double before = map()->zoom();
        // An angle delta of 120 is one notch of an ordinary wheel and has to zoom by 0.5.
        // sendEvent() delivers it before returning, so the zoom can be compared without waiting.
        QWheelEvent wheel(QPointF(60, 500), m_view->mapToGlobal(QPointF(60, 500)), {}, QPoint(0, 120), Qt::NoButton, {},
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(m_view.get(), &wheel);
        QCOMPARE(map()->zoom(), before + 0.5);
        const QVariantMap still = map()->toPosition(60, 500);
        QVERIFY(std::abs(still.value("latitude").toDouble() - cursor.value("latitude").toDouble()) < 1e-9);
        QVERIFY(std::abs(still.value("longitude").toDouble() - cursor.value("longitude").toDouble()) < 1e-9);

        // Holding still reports a long press and no tap.
        QTest::mousePress(m_view.get(), Qt::LeftButton, {}, QPoint(150, 150));
        // The button stays down while this wait runs the event loop, which gives the long press
        // time to fire. The release comes only afterwards and must not count as a tap.
        QTRY_COMPARE(longPresses.size(), 1);
        QTest::mouseRelease(m_view.get(), Qt::LeftButton, {}, QPoint(150, 150));
        QCOMPARE(taps.size(), 1);
    }

    void zoomStaysInsideItsLimits_data()
    {
        QTest::addColumn<double>("minZoom");
        QTest::addColumn<double>("maxZoom");
        QTest::addColumn<double>("asked");
        QTest::addColumn<double>("shown");
        // A zoom of 2 is raised to the minimum of 5. In the second row 25 lies below the requested
        // maximum of 30 but still ends at 22, so a higher maximum doesn't lift that cap. Fractions
        // such as 1.25 are kept, not rounded.
        QTest::newRow("telemetry floor") << 5.0 << 22.0 << 2.0 << 5.0;
        QTest::newRow("never above 22") << 1.0 << 30.0 << 25.0 << 22.0;
        QTest::newRow("inside") << 1.0 << 22.0 << 1.25 << 1.25;
    }
    void zoomStaysInsideItsLimits()
    {
        QFETCH(double, minZoom);
        QFETCH(double, maxZoom);
        QFETCH(double, asked);
        QFETCH(double, shown);
        // The limits go first, so that setZoom() is already bound by them.
        map()->setMinZoom(minZoom);
        map()->setMaxZoom(maxZoom);
        map()->setZoom(asked);
        QCOMPARE(map()->zoom(), shown);
    }

    void dashedLineWithWhiteBorder()
    {
        // A level line across the middle of the view: blue dashes, white beside them.
        const QVariantMap left = map()->toPosition(40, 350), right = map()->toPosition(380, 350);
        map()->setPolylines({QVariantMap{{"points", QVariantList{left, right}},
                                         {"color", QColor(0x21, 0x96, 0xF3)},
                                         {"width", 4},
                                         {"borderWidth", 2},
                                         {"dashed", true}}});
        QImage image;
        // The comma expression grabs a new frame on each try. With 8 pixels on and 8 off, two
        // points 8 apart are in opposite phases, so one of them meets a dash wherever the pattern
        // starts.
        QTRY_VERIFY((image = m_view->grabWindow(), image.pixelColor(100, 350).blue() > 200 || image.pixelColor(108, 350).blue() > 200));
        int changes = 0;
        bool wasBlue = false;
        for (int x = 60; x < 360; ++x) {
            const QColor c = image.pixelColor(x, 350);
            // White and the grey background are high in blue too; the limit on red is what tells a
            // dash from them.
            const bool blue = c.blue() > 200 && c.red() < 120;
            changes += blue != wasBlue;
            wasBlue = blue;
        }
        // 300 pixels of 8 on, 8 off: about 37 edges; a solid line would give 1 or 2.
        QVERIFY2(changes > 25 && changes < 50, qPrintable(QString::number(changes)));
        // The border shows white just outside a dash's edge (the background is 0xE0E0E0).
        int white = 0;
        for (int x = 60; x < 360; ++x) {
            const QColor c = image.pixelColor(x, 347);
            white += c.red() > 245 && c.green() > 245 && c.blue() > 245;
        }
        // Dashes cover about half of the 300 columns, or 150. Asking for more than 60 leaves room
        // for blended pixels at their ends.
        QVERIFY2(white > 60, qPrintable(QString::number(white)));
    }
};

// The class is declared in a .cpp file with Q_OBJECT, so its moc output has to be included below,
// after the class; without it the program would not link.
QTEST_MAIN(MapViewTest)
#include "tst_map_view.moc"
