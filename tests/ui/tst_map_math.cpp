/*
 * Checks plain calculations against known figures: map projection and camera, marker clusters, and
 * the texts and levels shown for signals and positions. Qt Test runs each slot ending in _data
 * first and then calls the slot of the same name once per row, which fetches its columns by name.
 * Slots without such a table run once with values of their own. The class has no fields, so the
 * tests hand nothing to one another through it. The pixel figures rest on a world 256 * 2^zoom
 * pixels wide, with its origin in the north-west corner and y growing southwards.
 */
#include "test_base.h"

#include "ui/map/marker_clustering.h"
#include "ui/map/snr_signal_bar_state.h"
#include "ui/map/web_mercator.h"
#include "ui/screens/map/position_selector_screen_state.h"

#include <cmath>

// Declared before the first data table uses them: a Release build instantiates the ids earlier.
Q_DECLARE_METATYPE(GeoPoint)
Q_DECLARE_METATYPE(std::optional<GeoPoint>)

/** The map's arithmetic without a window: Mercator, fitting, tile ranges, clusters, SNR levels. */
class MapMathTest : public TestBase
{
    Q_OBJECT

private Q_SLOTS:
    void projection_data()
    {
        // A streamed value must have exactly its column's type, so whole numbers are written 0.0
        // here: a plain 0 would be an int and stop the test.
        QTest::addColumn<double>("latitude");
        QTest::addColumn<double>("longitude");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<QPointF>("pixel");
        QTest::newRow("origin at zoom 0") << 0.0 << 0.0 << 0.0 << QPointF(128, 128);
        QTest::newRow("north-west corner") << WebMercator::maxLatitude << -180.0 << 3.0 << QPointF(0, 0);
        // The world is 256 * 2^2 = 1024 pixels wide at zoom 2, so longitude 180 lands on its far
        // edge and does not wrap to 0.
        QTest::newRow("south-east corner") << -WebMercator::maxLatitude << 180.0 << 2.0 << QPointF(1024, 1024);
        // Latitude 89.9 lies beyond maxLatitude. Without the clamp y would be negative; x is still
        // the middle of the 512-pixel world.
        QTest::newRow("beyond the pole is clamped") << 89.9 << 0.0 << 1.0 << QPointF(256, 0);
        // Longitude 90 is (90 + 180) / 360 = 0.75 of the width: 384 of 512 pixels at zoom 1, then
        // times 2^0.5 for the remaining half level.
        QTest::newRow("fractional zoom scales by 2^z") << 0.0 << 90.0 << 1.5 << QPointF(384 * std::exp2(0.5), 256 * std::exp2(0.5));
        QTest::newRow("london at zoom 10") << 51.5 << -0.12 << 10.0 << QPointF(130984.6186667, 87178.2273497);
    }
    void projection()
    {
        QFETCH(double, latitude);
        QFETCH(double, longitude);
        QFETCH(double, zoom);
        QFETCH(QPointF, pixel);
        const QPointF projected = WebMercator::project({latitude, longitude}, zoom);
        // Each axis may be off by a thousandth of a pixel. The message prints seven decimals, as
        // many as the london row holds, so a failure shows how far off the result is.
        QVERIFY2(std::abs(projected.x() - pixel.x()) < 1e-3 && std::abs(projected.y() - pixel.y()) < 1e-3,
                 qPrintable(QStringLiteral("%1, %2").arg(projected.x(), 0, 'f', 7).arg(projected.y(), 0, 'f', 7)));
    }

    void roundTrips_data()
    {
        QTest::addColumn<double>("latitude");
        QTest::addColumn<double>("longitude");
        QTest::addColumn<double>("zoom");
        QTest::newRow("selector start") << -1.369798 << -158.313752 << 1.25;
        QTest::newRow("deep zoom") << 51.5 << -0.12 << 22.0;
        // The test compares plain differences, so 180 has to come back as 180. The equivalent -180
        // would fail.
        QTest::newRow("date line") << -41.3 << 180.0 << 5.0;
        QTest::newRow("far south") << -85.0 << -179.999 << 7.0;
    }
    void roundTrips()
    {
        QFETCH(double, latitude);
        QFETCH(double, longitude);
        QFETCH(double, zoom);
        // Both directions must use the same zoom. At zoom 22 the world is 2^30 pixels wide, so the
        // 1e-9 degrees allowed below are about 0.003 pixels.
        const GeoPoint back = WebMercator::unproject(WebMercator::project({latitude, longitude}, zoom), zoom);
        QVERIFY(std::abs(back.latitude - latitude) < 1e-9);
        QVERIFY(std::abs(back.longitude - longitude) < 1e-9);
    }

    void cameraMapsViewPointsBothWays()
    {
        const WebMercator::Camera camera{{51.5, -0.12}, 13, {420, 700}};
        const QPointF centre = camera.toView(camera.center);
        // The camera's centre maps to the middle of the 420 x 700 view, whatever the zoom.
        QCOMPARE(centre, QPointF(210, 350));
        const GeoPoint corner = camera.toGeo({0, 0});
        QVERIFY(corner.latitude > 51.5 && corner.longitude < -0.12);
        const QPointF back = camera.toView(corner);
        QVERIFY(std::abs(back.x()) < 1e-6 && std::abs(back.y()) < 1e-6);
        // Past the world's east edge the longitude goes on from -180.
        const WebMercator::Camera dateLine{{0, 179.99}, 10, {420, 700}};
        // View x 400 is 190 pixels right of the centre. At zoom 10 that is 190 / 262144 * 360,
        // about 0.26 degrees, so 179.99 becomes 180.25 and wraps to about -179.75.
        QVERIFY(dateLine.toGeo({400, 350}).longitude < -179);
    }

    void fitting_data()
    {
        QTest::addColumn<QList<GeoPoint>>("points");
        QTest::addColumn<double>("maxZoom");
        QTest::addColumn<double>("expectedZoom");   // below 0: only "inside the padding" is checked
        // A single point has no extent to derive a zoom from, so the upper limit decides. The next
        // row shows that a repeated point counts the same.
        QTest::newRow("one point takes the most zoom") << QList<GeoPoint>{{10, 10}} << 17.0 << 17.0;
        QTest::newRow("one place twice too") << QList<GeoPoint>{{10, 10}, {10, 10}} << 22.0 << 22.0;
        QTest::newRow("two far points fit inside") << QList<GeoPoint>{{51.5, -0.12}, {48.85, 2.35}} << 22.0 << -1.0;
        // 340 degrees of longitude take about 484 pixels even at zoom 1, more than the 320 left
        // between the paddings. The lower limit wins and the points do not fit inside.
        QTest::newRow("a wide spread stops at the least zoom") << QList<GeoPoint>{{70, -170}, {-70, 170}} << 22.0 << 1.0;
    }
    void fitting()
    {
        QFETCH(QList<GeoPoint>, points);
        QFETCH(double, maxZoom);
        QFETCH(double, expectedZoom);
        const QSizeF viewport(420, 700);
        // The arguments after the viewport are the padding of 50 pixels on each side, the least
        // zoom and the most zoom.
        const WebMercator::Camera camera = WebMercator::fit(points, viewport, 50, 1, maxZoom);
        if (expectedZoom >= 0)
            QCOMPARE(camera.zoom, expectedZoom);
        else {
            // The extremes start reversed, so the first point replaces all four of them.
            double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
            for (const GeoPoint &point : points) {
                const QPointF p = camera.toView(point);
                left = std::min(left, p.x());
                right = std::max(right, p.x());
                top = std::min(top, p.y());
                bottom = std::max(bottom, p.y());
            }
            // 370 and 650 are the view's 420 and 700 less the padding of 50. The 1e-6 absorbs
            // rounding, as a tight fit puts points right on these limits.
            QVERIFY(left >= 50 - 1e-6 && right <= 370 + 1e-6 && top >= 50 - 1e-6 && bottom <= 650 + 1e-6);
            // Tight on the narrower side: either width or height is used up.
            QVERIFY(std::abs(left - 50) < 1e-6 || std::abs(top - 50) < 1e-6);
        }
    }

    void visibleTilesCoverTheView_data()
    {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<int>("tileZoom");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        // 256 wide at the tile's own zoom: a tile centred in view fills it exactly.
        QTest::newRow("one tile exactly") << 3.0 << 3 << 1 << 1;
        // At zoom 20 the zoom-17 tiles are 8 times as large: 31 of their pixels around a corner of four.
        QTest::newRow("enlarged tiles") << 20.0 << 17 << 2 << 2;
        // At zoom 4 the same centre is pixel (2304, 2816), the corner where tiles 8 and 9 meet 10
        // and 11. The view spans 500 of that level's pixels, 250 to each side, which stays within
        // the 256 of one tile.
        QTest::newRow("shrunk tiles") << 3.0 << 4 << 2 << 2;
    }
    void visibleTilesCoverTheView()
    {
        QFETCH(double, zoom);
        QFETCH(int, tileZoom);
        QFETCH(int, columns);
        QFETCH(int, rows);
        // The centre of tile (4, 5) at zoom 3, in a 250-pixel view.
        const GeoPoint centre = WebMercator::unproject({4.5 * 256, 5.5 * 256}, 3);
        // At zoom 3 the tile runs from x 1024 to 1280 and the view from 1027 to 1277. The 3 spare
        // pixels on each side keep rounding from drawing in a neighbour.
        const WebMercator::TileRange range = WebMercator::visibleTiles({centre, zoom, {250, 250}}, tileZoom);
        // Both ends of the range are inclusive, hence the + 1.
        QCOMPARE(range.maxX - range.minX + 1, columns);
        QCOMPARE(range.maxY - range.minY + 1, rows);
    }

    void clusters_data()
    {
        QTest::addColumn<QList<GeoPoint>>("points");
        QTest::addColumn<int>("zoom");
        // Each inner list holds the indexes of one cluster's points in the input list.
        QTest::addColumn<QList<QList<int>>>("expected");
        const GeoPoint spot{-36.85, 174.76};
        QTest::newRow("one spot") << QList<GeoPoint>{spot, spot, spot} << 10 << QList<QList<int>>{{0, 1, 2}};
        // 0.0003 degrees of longitude is about 57 pixels at zoom 18 and 28 at zoom 17.
        const GeoPoint east{spot.latitude, spot.longitude + 0.0003};
        QTest::newRow("apart at 18") << QList<GeoPoint>{spot, east} << 18 << QList<QList<int>>{{0}, {1}};
        QTest::newRow("together at 17") << QList<GeoPoint>{spot, east} << 17 << QList<QList<int>>{{0, 1}};
        // A chain: each within 50 of its neighbour but the third far from the first cluster's seed.
        const GeoPoint east2{spot.latitude, spot.longitude + 0.0006};
        QTest::newRow("seeds, not chains") << QList<GeoPoint>{spot, east, east2} << 17 << QList<QList<int>>{{0, 1}, {2}};
    }
    void clusters()
    {
        QFETCH(QList<GeoPoint>, points);
        QFETCH(int, zoom);
        QFETCH(QList<QList<int>>, expected);
        QList<QList<int>> found;
        for (const MarkerClustering::Cluster &cluster : MarkerClustering::cluster(points, zoom))
            found.append(cluster.members);
        // The lists are compared unsorted, so the order of the clusters and of the members within
        // them counts as part of the result.
        QCOMPARE(found, expected);
    }

    void clusterStandsAtTheMeanOfItsMarkers()
    {
        const QList<GeoPoint> points{{0, 0}, {0, 0.0002}};
        const auto clusters = MarkerClustering::cluster(points, 17);
        QCOMPARE(clusters.size(), 1);
        // The markers are about 19 pixels apart at zoom 17 and form one cluster. Its longitude is
        // (0 + 0.0002) / 2; a cluster left at its first marker would give 0 and fail.
        QVERIFY(std::abs(clusters.first().position.longitude - 0.0001) < 1e-9);
    }

    void levels_data()
    {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<double>("minZoom");
        QTest::addColumn<double>("maxZoom");
        QTest::addColumn<int>("level");
        QTest::newRow("floor") << 12.7 << 1.0 << 22.0 << 12;
        // 5.2 rounds down to 5, which lies below the minimum of 5.5, so the first whole level
        // within the limits, 6, is taken.
        QTest::newRow("not below ceil(min)") << 5.2 << 5.5 << 22.0 << 6;
        QTest::newRow("not above floor(max)") << 22.0 << 1.0 << 21.5 << 21;
    }
    void levels()
    {
        QFETCH(double, zoom);
        QFETCH(double, minZoom);
        QFETCH(double, maxZoom);
        QFETCH(int, level);
        QCOMPARE(MarkerClustering::levelFor(zoom, minZoom, maxZoom), level);
    }

    void spreadPlacesMarkersApart_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("two on the circle") << 2;
        QTest::newRow("eight on the circle") << 8;
        // Nine is the first count to leave the circle, so this row and the one before it hold the
        // boundary between the two layouts.
        QTest::newRow("nine on a spiral") << 9;
        QTest::newRow("thirty on a spiral") << 30;
    }
    void spreadPlacesMarkersApart()
    {
        QFETCH(int, count);
        const QList<QPointF> offsets = MarkerClustering::spreadOffsets(count);
        QCOMPARE(offsets.size(), count);
        double nearest = 1e9;
        for (int i = 0; i < count; ++i) {
            const double radius = std::hypot(offsets[i].x(), offsets[i].y());
            // Only the circle has one fixed radius, 45. On the spiral just the distance between
            // markers is checked.
            if (count <= 8)
                QVERIFY(std::abs(radius - 45) < 1e-9);
            // Comparing with earlier markers only visits each pair once. Eight on the circle are 2
            // * 45 * sin(22.5°), about 34, apart, clear of the limit of 20.
            for (int j = 0; j < i; ++j)
                nearest = std::min(nearest, std::hypot(offsets[i].x() - offsets[j].x(), offsets[i].y() - offsets[j].y()));
        }
        // No two spread markers land on one another.
        QVERIFY2(nearest > 20, qPrintable(QString::number(nearest)));
    }

    void signalLevels_data()
    {
        QTest::addColumn<int>("spreadingFactor");
        QTest::addColumn<double>("snr");
        QTest::addColumn<int>("level");
        const int strong = int(SnrSignalBarUtil::SignalLevel::strong), okay = int(SnrSignalBarUtil::SignalLevel::okay),
                  weak = int(SnrSignalBarUtil::SignalLevel::weak);
        // The limits depend on the spreading factor. For 11, a value of -2.0 is still strong and
        // -8.0 still okay, while a quarter dB less drops one level in both cases.
        QTest::newRow("sf11 -2.0 strong") << 11 << -2.0 << strong;
        QTest::newRow("sf11 -2.25 okay") << 11 << -2.25 << okay;
        QTest::newRow("sf11 -8.0 okay") << 11 << -8.0 << okay;
        QTest::newRow("sf11 -8.25 weak") << 11 << -8.25 << weak;
        QTest::newRow("sf7 6.0 strong") << 7 << 6.0 << strong;
        QTest::newRow("sf7 0.0 okay") << 7 << 0.0 << okay;
        QTest::newRow("sf7 -0.25 weak") << 7 << -0.25 << weak;
        QTest::newRow("sf12 -10.0 okay") << 12 << -10.0 << okay;
        // Spreading factors 5, 6 and 13 have no limits of their own and come out weak, even at an
        // SNR of 20.
        QTest::newRow("sf5 20 weak") << 5 << 20.0 << weak;
        QTest::newRow("sf6 0 weak") << 6 << 0.0 << weak;
        QTest::newRow("sf13 10 weak") << 13 << 10.0 << weak;
    }
    void signalLevels()
    {
        QFETCH(int, spreadingFactor);
        QFETCH(double, snr);
        QFETCH(int, level);
        QCOMPARE(int(SnrSignalBarUtil::determineSignalLevel(spreadingFactor, snr)), level);
    }

    void numberTexts_data()
    {
        QTest::addColumn<double>("snr");
        QTest::addColumn<QString>("text");
        // A whole number keeps one decimal, while the rows below show that further decimals appear
        // only as needed. The literals are streamed as QString, which matches the column.
        QTest::newRow("whole") << 10.0 << "10.0dB";
        QTest::newRow("quarter") << -2.25 << "-2.25dB";
        QTest::newRow("no exponent") << 0.0001 << "0.0001dB";
    }
    void numberTexts()
    {
        QFETCH(double, snr);
        QFETCH(QString, text);
        QCOMPARE(SnrSignalBarUtil::snrText(snr), text);
    }

    void selectorSubtitle_data()
    {
        QTest::addColumn<std::optional<GeoPoint>>("point");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("none") << std::optional<GeoPoint>() << "No position selected...";
        QTest::newRow("london") << std::optional<GeoPoint>(GeoPoint{51.5, -0.12}) << "51.500000, -0.120000";
        // Six decimals are always written: -36.8484597 rounds to -36.848460 with its last zero
        // kept, and 174.7633338 to 174.763334.
        QTest::newRow("rounded") << std::optional<GeoPoint>(GeoPoint{-36.8484597, 174.7633338}) << "-36.848460, 174.763334";
    }
    void selectorSubtitle()
    {
        QFETCH(std::optional<GeoPoint>, point);
        QFETCH(QString, subtitle);
        QCOMPARE(PositionSelectorScreenState::getSubtitle(point), subtitle);
    }
};

// The guiless main creates only a QCoreApplication, so the test needs no display. The moc file is
// included after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(MapMathTest)
#include "tst_map_math.moc"
