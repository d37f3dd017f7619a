#include "api_stand_in.h"
#include "map_test_util.h"
#include "radio_window_test.h"
#include "test_util.h"
#include "window_probe.h"

#include "radio/exceptions/errors.h"
#include "radio/logging/app_logger.h"
#include "radio/utils/task_util.h"
#include "services/api/api.h"
#include "store/objects/antenna_coverage_export.h"
#include "services/manager/connection_manager.h"
#include "services/services/file_picker_service.h"
#include "services/services/service_locator.h"
#include "services/ui/file_saver.h"
#include "ui/host/dialog_host.h"
#include "ui/host/navigation_host.h"
#include "ui/map/map_view.h"
#include "ui/map/tile_fetcher.h"
#include "ui/qml_setup.h"
#include "ui/screens/tools/coverage_map_tool_screen_state.h"
#include "ui/screens/tools/los_map_tool_screen_state.h"
#include "ui/screens/tools/tools_screen_state.h"

#include <QBuffer>
#include <QJsonDocument>
#include <QPainter>
#include <QJsonObject>
#include <QInputMethodEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QWheelEvent>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cmath>

// A statically linked QML plugin has to be imported by name in the executable, or its types are
// not registered when the QML loads.
Q_IMPORT_QML_PLUGIN(Quorvane_UiPlugin)

namespace {
// Keeps the saved bytes in memory and reports a path as if the save had succeeded, so the test can
// compare them or feed them back through KeptFile. The suggested name and the flag are ignored.
class KeptSaver : public FileSaver
{
public:
    QList<QByteArray> contents;
    QCoro::Task<std::optional<QString>> saveFile(QString, QByteArray bytes, bool) override
    {
        contents.append(bytes);
        co_return QStringLiteral("/tmp/coverage.json");
    }
};

// Stands for a user who picks the same file each time: pickFile hands out a copy of the bytes
// given at construction, and pickImage behaves as a cancelled pick.
class KeptFile : public FilePickerService
{
public:
    explicit KeptFile(QByteArray contents) : m_contents(std::move(contents)) {}
    QCoro::Task<std::optional<QString>> pickImage() override { co_return std::nullopt; }
    QCoro::Task<std::optional<PickedFile>> pickFile() override { co_return PickedFile{QStringLiteral("/tmp/coverage.json"), m_contents}; }

private:
    QByteArray m_contents;
};

// The buffer writes straight into the byte array, so the encoded PNG is complete in it once save
// returns.
QByteArray pngOf(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

/** An elevation profile as the service might draw one: sky, ground and the radio path. */
QByteArray profileImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(0x87, 0xCE, 0xEB));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPolygonF ground;
    // The outline starts and ends on the bottom edge, so the filled polygon covers everything
    // below the curve.
    ground << QPointF(0, height);
    // Steps of 8 need not land on the right edge: at width 420 the last sample is x = 416, and the
    // closing corner at 420 finishes the shape. At x = 0 the first sine is 0, so the ground begins
    // at 0.75 of the height, 214.5 of 286.
    for (int x = 0; x <= width; x += 8)
        ground << QPointF(x, height * (0.75 - 0.3 * std::sin(x / double(width) * 3.1) * std::sin(x / 37.0 + 1)));
    ground << QPointF(width, height);
    painter.setBrush(QColor(0x6B, 0x8E, 0x23));
    painter.setPen(Qt::NoPen);
    painter.drawPolygon(ground);
    painter.setPen(QPen(Qt::red, 2));
    // The ground rises at most to 0.75 - 0.3 = 0.45 of the height, so a line between 0.4 and 0.35
    // stays in the sky for its whole length.
    painter.drawLine(QPointF(8, height * 0.4), QPointF(width - 8, height * 0.35));
    painter.end();
    return pngOf(image);
}

/** A coverage tile as a service might draw one: translucent signal rings, so the map and other layers show through. */
QByteArray coverageTile(const QByteArray &layerId)
{
    // Just the id "south" gets its own colour; every other id, "north" and "retry" included,
    // shares the second one.
    const QColor colour = layerId == "south" ? QColor(0xFF, 0x8F, 0x00) : QColor(0x00, 0xA8, 0x6B);
    QImage image(256, 256, QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels, so the fill is what makes the area outside the
    // circle transparent.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Alpha falls from 150 at the centre to 20 at radius 128. The circle stops at radius 120,
    // where it is still about 28, so its rim stays visible against the transparent corners.
    QRadialGradient signal(QPointF(128, 128), 128);
    signal.setColorAt(0, QColor(colour.red(), colour.green(), colour.blue(), 150));
    signal.setColorAt(1, QColor(colour.red(), colour.green(), colour.blue(), 20));
    painter.setBrush(signal);
    painter.drawEllipse(QPointF(128, 128), 120, 120);
    painter.end();
    return pngOf(image);
}
} // namespace

/**
 * The antenna coverage and line-of-sight tools in the application's window, as a new user tries
 * them after connecting to a fake radio: long presses, the layer panel with export and import, the
 * settings screens, an image and the errors. Tiles come from the tile stand-in, the API's answers
 * from its stand-in. With QUORVANE_SCREENSHOT_DIR set it saves each state.
 */
class MapToolsViewTest : public RadioWindowTest
{
    Q_OBJECT

    MapTestUtil::StandInTiles m_tiles;
    ApiStandIn m_apiStandIn;
    // Borrowed from m_apiStandIn, which owns the server; valid between install in setUp and
    // uninstall in tearDown, and null outside that.
    HttpsStandIn *m_api = nullptr;
    KeptSaver m_saver;

    /** Holds the mouse on that point of the map until it reports a long press. */
    void longPress(MapView *map, QPointF at)
    {
        QSignalSpy pressed(map, &MapView::longPressed);
        const QPoint point = map->mapToScene(at).toPoint();
        QTest::mousePress(m_window, Qt::LeftButton, {}, point);
        QVERIFY(pressed.wait(5000));
        QTest::mouseRelease(m_window, Qt::LeftButton, {}, point);
    }
    // Answers through the dialog host instead of clicking a button. Waiting for the question to
    // appear first keeps the answer from coming too early, and waiting for it to go leaves the
    // window free for the next click.
    void confirm()
    {
        QTRY_VERIFY(DialogHost::instance()->confirmVisible());
        DialogHost::instance()->answerConfirm(true);
        QTRY_VERIFY(!DialogHost::instance()->confirmVisible());
    }
    // Waits for whichever message comes next to be fully shown, then compares its text once, so a
    // different message fails straight away. The message stays up; callers dismiss it when they
    // need the space.
    void waitForMessage(const QString &text)
    {
        QTRY_VERIFY(DialogHost::instance()->messageFullyShown());
        QCOMPARE(DialogHost::instance()->messageText(), text);
    }
    // Builds the API's answer for one layer. Just %1 and %2 are filled in, so for "north" the path
    // stays /coverage/north/{z}/{x}/{y}.png, with the braces left for the map. The id in second
    // place is what the tile fallback and coverageTiles read back.
    QString coverageLayer(const QString &id, int maxZoom) const
    {
        const QJsonObject layer{{"id", id},
                                {"min_zoom_level", 1},
                                {"max_zoom_level", maxZoom},
                                {"tile_server_url", QStringLiteral("https://%1/coverage/%2/{z}/{x}/{y}.png").arg(m_tiles.server->host(), id)}};
        return QString::fromUtf8(QJsonDocument(QJsonObject{{"coverage_layer", layer}}).toJson(QJsonDocument::Compact));
    }
    // The answer belongs to the request path, not to a point, so all points generated while it is
    // set get the same layer id and zoom limit. Call it before the action that triggers the
    // request.
    void serveCoverage(const QString &id, int maxZoom = 16)
    {
        m_api->setResponse("GET /api/v1/tools/generate-coverage-layer", {200, "application/json", coverageLayer(id, maxZoom).toUtf8(), {}});
    }
    /** The coverage tiles asked for, as layer id and zoom level. */
    QList<std::pair<QByteArray, int>> coverageTiles() const
    {
        QList<std::pair<QByteArray, int>> tiles;
        for (const QByteArray &path : m_tiles.server->paths())
            if (path.startsWith("/coverage/")) {
                // Splitting "/coverage/north/12/…" at the slashes gives an empty first part, then
                // "coverage", "north" and "12", hence the indexes 2 and 3. A missing part reads as
                // zoom 0, which the test's lower bound of 1 rejects.
                const QList<QByteArray> parts = path.split('/');
                tiles.append({parts.value(2), parts.value(3).toInt()});
            }
        return tiles;
    }
    /** Types the text into the focused field as an input method commits it (emoji included). */
    void commitText(QQuickItem *field, const QString &text)
    {
        click(field);
        QTRY_VERIFY(field->hasActiveFocus());
        QTest::keySequence(m_window, QKeySequence::SelectAll);
        QTest::keyClick(m_window, Qt::Key_Backspace);
        QInputMethodEvent event;
        event.setCommitString(text);
        QCoreApplication::sendEvent(field, &event);
        QCOMPARE(textOf(field), text);
    }
    /** From the main menu's "Tools", the tool's card. */
    void openTool(const QString &title, const QString &route)
    {
        chooseFromMenu(onlyVisible("mainMenu"), QStringLiteral("Tools"));
        waitForScreen(ToolsScreen::routeName());
        QQuickItem *card = nullptr;
        for (QQuickItem *candidate : visibleItems("toolCard"))
            if (candidate->property("title").toString() == title)
                card = candidate;
        QVERIFY2(card, qPrintable(title));
        click(card);
        waitForScreen(route);
    }

protected:
    void setUp() override
    {
        m_tiles.start();
        // The coverage layers' tiles come from the same stand-in, drawn as a service's would be.
        m_tiles.server->fallback = [base = m_tiles.server->fallback](const HttpsStandIn::Request &request) {
            // Everything outside /coverage/ goes to the fallback that was in place before,
            // captured by value, so the base map keeps its tiles.
            if (!request.target.startsWith("/coverage/"))
                return base(request);
            // The layer id is the third part of the split path, as in coverageTiles, so each tile
            // gets its layer's colour.
            return std::optional(HttpsStandIn::Response{200, "image/png", coverageTile(request.target.split('/').value(2)), {}});
        };
        QVERIFY(m_apiStandIn.install(m_tiles.certificate));
        m_api = m_apiStandIn.server.get();
        // Set for every test so that removing or clearing points gets a successful answer without
        // further setup.
        m_api->setResponse("POST /api/v1/tools/delete-coverage-layer", {200, "application/json", "{}", {}});
        // The fake radio's own data is filled in after the start and before any test connects, so
        // the application reads these values on connecting.
        startRadio();
        FakeRadio &radio = m_server->radio;
        radio.self.name = QStringLiteral("Base Camp");
        // Millionths of a degree: -41290000 is latitude -41.29, the same place around which the
        // wheel test sets its imported points.
        radio.self.advLat = -41290000;
        radio.self.advLon = 174780000;
        // In kilohertz: the line-of-sight settings show it as 869.525, and the image request
        // carries it as f=869.525.
        radio.self.radioFreq = 869525;
        openWindow();
        // One fixture object serves all test functions, so saves kept from an earlier test are
        // dropped here; otherwise the count of exports would be off.
        m_saver = {};
        FileSaver::setInstance(&m_saver);
    }

    // Undoes setUp roughly in reverse. The saver is detached because it points into this object,
    // and the picker factory is replaced by one that yields null, so a file registered by one test
    // does not reach the next. The borrowed API pointer is cleared before its server goes.
    void tearDown() override
    {
        FileSaver::setInstance(nullptr);
        ServiceLocator::registerFactory<FilePickerService>([] { return std::unique_ptr<FilePickerService>(); });
        stopRadio();
        m_api = nullptr;
        m_apiStandIn.uninstall();
        m_tiles.stop();
    }

private Q_SLOTS:
    // Qt Test runs this once before the first test function, and so before any window is opened: a
    // Qt Quick Controls style has to be chosen before QML using the controls is loaded.
    void initTestCase() { QmlSetup::setStyle(); }

    void coverageOverlaysTheLayersAndKeepsThemInAFile()
    {
        connectToRadio();
        // A failed check inside a helper returns from that helper alone, so the test has to ask
        // for itself whether connecting worked before going on.
        if (QTest::currentTestFailed())
            return;
        openTool(QStringLiteral("Antenna Coverage"), CoverageMapToolScreen::routeName());
        MapView *map = shownMap("coverageMap");
        waitForTiles(map);
        QCOMPARE(textOf(onlyVisible("coveragePanelTitle")), QStringLiteral("0 Coverage Layers"));
        QCOMPARE(textOf(onlyVisible("coverageBanner")), QStringLiteral("Long press a point or tap a repeater to check antenna coverage."));
        saveScreenshot(QStringLiteral("coverage-empty.png"));

        // While its answer is out the point says so and the panel's menu gives way to a spinner.
        serveCoverage(QStringLiteral("north"));
        // Holding the answers before the press keeps the loading state on screen for as long as
        // the checks and the screenshot need; otherwise it could pass between two polls.
        m_api->holdAnswers = true;
        longPress(map, {map->width() * 0.35, map->height() * 0.55});
        QTRY_COMPARE(textOf(onlyVisible("coveragePanelTitle")), QStringLiteral("1 Coverage Layer"));
        QTRY_VERIFY(onlyVisible("coveragePanelSpinner"));
        QVERIFY(!onlyVisible("coveragePanelMenu"));
        // The panel's row is made at the list's next layout.
        QTRY_COMPARE(textOf(onlyVisible("coveragePointSubtitle")), QStringLiteral("Loading coverage..."));
        QVERIFY(!onlyVisible("coveragePointVisible"));
        saveScreenshot(QStringLiteral("coverage-loading.png"));
        m_api->releaseHeldAnswers();
        QTRY_VERIFY(!onlyVisible("coveragePanelSpinner"));
        // The second layer's tiles end at zoom 10: at the map's 12 its level 10 is drawn enlarged.
        serveCoverage(QStringLiteral("south"), 10);
        longPress(map, {map->width() * 0.65, map->height() * 0.75});
        QTRY_COMPARE(textOf(onlyVisible("coveragePanelTitle")), QStringLiteral("2 Coverage Layers"));
        QTRY_VERIFY(onlyVisible("coveragePanelMenu"));
        QTRY_COMPARE(map->overlays().size(), 2);
        // No pending tiles is also true before any were requested, so at least one loaded tile is
        // demanded as well.
        QTRY_VERIFY(map->loadedOverlayTileCount() > 0 && map->pendingOverlayTileCount() == 0);
        QCOMPARE(visibleItems("coveragePointVisible").size(), 2);
        QCOMPARE(visibleItems("mapToolBadge").size(), 2);
        const QList<std::pair<QByteArray, int>> tiles = coverageTiles();
        QVERIFY(!tiles.isEmpty());
        for (const auto &[id, zoom] : tiles) {
            QVERIFY2(id == "north" || id == "south", id.constData());
            // Each layer's tiles must stay within the range its answer announced: 1 to 10 for
            // "south", 1 to 16 for "north".
            QVERIFY2(zoom >= 1 && zoom <= (id == "south" ? 10 : 16), qPrintable(QString::number(zoom)));
        }
        saveScreenshot(QStringLiteral("coverage-two-overlays.png"));

        // A long name with emoji is cut in its row, and the row keeps its check box and menu.
        const QString longName = QStringLiteral("Summit Repeater on the Long Ridge 🏔️📡 North Face");
        click(visibleItems("coveragePointMenu").first());
        QTRY_VERIFY(menuEntry(QStringLiteral("Rename Layer")));
        click(menuEntry(QStringLiteral("Rename Layer")));
        QTRY_COMPARE(DialogHost::instance()->dialogTitle(), QStringLiteral("Rename Layer"));
        QCOMPARE(DialogHost::instance()->dialogText(), QStringLiteral("Point A"));
        DialogHost::instance()->closeDialog(true, longName);
        QTRY_COMPARE(textOf(visibleItems("coveragePointName").first()), longName);
        // The menu's entries must be gone before the next click, or it could land on the closing
        // menu.
        QTRY_VERIFY(visibleItems("menuEntry").isEmpty());
        saveScreenshot(QStringLiteral("coverage-long-name.png"));
        // Folded, the panel keeps only its header.
        click(onlyVisible("coveragePanelToggle"));
        QTRY_VERIFY(!onlyVisible("coveragePointList"));
        saveScreenshot(QStringLiteral("coverage-panel-folded.png"));
        click(onlyVisible("coveragePanelToggle"));
        QTRY_COMPARE(visibleItems("coveragePointRow").size(), 2);

        // A point's menu opens where its marker was tapped (the left one, so the menu fits beside it).
        QList<QQuickItem *> badges = visibleItems("mapToolBadge");
        // Items come back in no order the test can rely on, so the markers are sorted by their
        // place in the window; the first is then the point pressed at 0.35 of the width.
        std::sort(badges.begin(), badges.end(), [](QQuickItem *a, QQuickItem *b) { return a->mapToScene({}).x() < b->mapToScene({}).x(); });
        const QPointF tapped = badges.first()->mapToScene(QPointF(badges.first()->width() / 2, badges.first()->height() / 2));
        click(badges.first());
        QTRY_COMPARE(menuEntryTitles(), (QStringList{"Hide", "Copy Coordinates", "Layer Settings", "Rename Layer", "Remove Point"}));
        // A popup is not an item in the visual tree, so it is looked up as a plain object by name,
        // and its position is read through properties.
        QObject *tapMenu = m_window->findChild<QObject *>(QStringLiteral("mapTapMenu"));
        QTRY_VERIFY(tapMenu->property("opened").toBool());
        // One pixel of tolerance on each axis, since a click lands on whole pixels while the
        // marker's centre may lie between them.
        QVERIFY2(std::abs(tapMenu->property("x").toReal() - tapped.x()) <= 1 && std::abs(tapMenu->property("y").toReal() - tapped.y()) <= 1,
                 qPrintable(QStringLiteral("menu at %1, %2; tapped at %3, %4")
                                .arg(tapMenu->property("x").toReal()).arg(tapMenu->property("y").toReal()).arg(tapped.x()).arg(tapped.y())));
        saveScreenshot(QStringLiteral("coverage-marker-menu.png"));
        click(menuEntry(QStringLiteral("Hide")));
        // Hiding takes the overlay off the map but keeps the point: the export that follows still
        // brings back two layers.
        QTRY_COMPARE(map->overlays().size(), 1);

        // Export, clear, import: the points come back and are generated again.
        chooseFromMenu(onlyVisible("coveragePanelMenu"), QStringLiteral("Export JSON"));
        waitForMessage(QStringLiteral("Layers Exported!"));
        dismissMessage();
        QCOMPARE(m_saver.contents.size(), 1);
        const QByteArray exported = m_saver.contents.first();
        // Captured by value because the factory stays registered until tearDown, after this
        // function's locals are gone.
        ServiceLocator::registerFactory<FilePickerService>([exported] { return std::make_unique<KeptFile>(exported); });
        click(onlyVisible("coverageClearButton"));
        confirm();
        QTRY_COMPARE(textOf(onlyVisible("coveragePanelTitle")), QStringLiteral("0 Coverage Layers"));
        chooseFromMenu(onlyVisible("coveragePanelMenu"), QStringLiteral("Import JSON"));
        // The count is right as soon as the file is read, before the layers are generated. The
        // menu's return in place of the spinner and the two check boxes then show that both
        // answers arrived.
        QTRY_COMPARE(textOf(onlyVisible("coveragePanelTitle")), QStringLiteral("2 Coverage Layers"));
        QTRY_VERIFY(onlyVisible("coveragePanelMenu"));
        QTRY_COMPARE(visibleItems("coveragePointVisible").size(), 2);

        // A failed generation says so in its row; a tap retries.
        m_api->setResponse("GET /api/v1/tools/generate-coverage-layer", {500, "application/json", "{\"message\":\"busy\"}", {}});
        longPress(map, {map->width() * 0.5, map->height() * 0.35});
        QTRY_VERIFY(onlyVisible("coveragePanelMenu"));
        QQuickItem *failedRow = nullptr;
        // The search runs again on every poll, because the row's text changes when the error
        // arrives, and its last result is kept in failedRow for the click below.
        QTRY_VERIFY((failedRow = [&]() -> QQuickItem * {
            for (QQuickItem *subtitle : visibleItems("coveragePointSubtitle"))
                if (textOf(subtitle) == QLatin1String("Failed. Tap to retry!"))
                    return subtitle;
            return nullptr;
        }()));
        saveScreenshot(QStringLiteral("coverage-failed-point.png"));
        // The good answer has to be in place before the tap, since the tap sends the request at
        // once.
        serveCoverage(QStringLiteral("retry"));
        click(failedRow);
        // The two imported points plus the one that succeeded on the second try.
        QTRY_COMPARE(visibleItems("coveragePointVisible").size(), 3);

        // The defaults' settings screen.
        click(onlyVisible("coverageSettingsButton"));
        waitForScreen(QStringLiteral("/CoverageMapToolSettingsScreen"));
        QQuickItem *pointField = onlyVisible("field", onlyVisible("pointAntennaHeightField"));
        QCOMPARE(textOf(pointField), QStringLiteral("5"));
        QCOMPARE(textOf(onlyVisible("field", onlyVisible("receivingAntennaHeightField"))), QStringLiteral("1"));
        saveScreenshot(QStringLiteral("coverage-settings.png"));
        replaceText(pointField, QStringLiteral("12"));
        click(onlyVisible("saveButton"));
        waitForScreen(CoverageMapToolScreen::routeName());
        // Reads the value from the screen's state after returning, which proves that saving
        // carried it over and did not just change the field.
        auto *state = onlyVisible("coverageMapToolScreen")->findChild<CoverageMapToolScreenState *>();
        QVERIFY(state);
        QCOMPARE(state->defaultPointAntennaHeight(), 12);
    }

    void lineOfSightShowsTheProfileAndItsSettings()
    {
        connectToRadio();
        if (QTest::currentTestFailed())
            return;
        m_api->setResponse("GET /api/v1/tools/generate-los-image", {200, "image/png", profileImage(420, 286), {}});
        openTool(QStringLiteral("Line of Sight"), LosMapToolScreen::routeName());
        MapView *map = shownMap("losMap");
        waitForTiles(map);
        QCOMPARE(textOf(onlyVisible("losBanner")), QStringLiteral("Long press two points or tap repeaters to check line of sight."));
        saveScreenshot(QStringLiteral("los-empty.png"));
        longPress(map, {map->width() * 0.3, map->height() * 0.7});
        QTRY_VERIFY(onlyVisible("losPointA"));
        // While the image is out the line is drawn and nothing else shows.
        m_api->holdAnswers = true;
        longPress(map, {map->width() * 0.7, map->height() * 0.8});
        auto *state = onlyVisible("losMapToolScreen")->findChild<LosMapToolScreenState *>();
        QVERIFY(state);
        QTRY_VERIFY(state->loading());
        QVERIFY(onlyVisible("losPointB"));
        QCOMPARE(map->polylines().size(), 1);
        QVERIFY(!onlyVisible("losImagePanel"));
        saveScreenshot(QStringLiteral("los-loading.png"));
        m_api->releaseHeldAnswers();
        QTRY_VERIFY(onlyVisible("losImagePanel"));
        QQuickItem *image = onlyVisible("losImage");
        QTRY_VERIFY(image->property("valid").toBool());
        QVERIFY(image->height() <= m_window->height() / 2.0);
        const QByteArray first = m_api->requests.last().target;
        // Proves that the connected radio's frequency is the default: 869525 in the fake radio
        // becomes 869.525 in the request.
        QVERIFY2(first.contains("?f=869.525&"), first.constData());
        // As wide as the window (420 by default; screenshots may take another width).
        QVERIFY2(first.contains("&w=" + QByteArray::number(m_window->width()) + "&h=286&print=0"), first.constData());
        saveScreenshot(QStringLiteral("los-image.png"));

        click(onlyVisible("losSettingsButton"));
        waitForScreen(QStringLiteral("/LosMapToolSettingsScreen"));
        QQuickItem *frequency = onlyVisible("field", onlyVisible("frequencyField"));
        QCOMPARE(textOf(frequency), QStringLiteral("869.525"));
        QCOMPARE(textOf(onlyVisible("field", onlyVisible("pointANameField"))), QStringLiteral("Point A"));
        saveScreenshot(QStringLiteral("los-settings.png"));
        // Remembered so that saving can be shown to cause exactly one new request, although three
        // fields are edited.
        const qsizetype asked = m_api->requests.size();
        click(frequency);
        QTRY_VERIFY(frequency->hasActiveFocus());
        QTest::keySequence(m_window, QKeySequence::SelectAll);
        QTest::keyClick(m_window, Qt::Key_Backspace);
        QCOMPARE(textOf(frequency), QString());
        // Names with emoji travel as UTF-8, percent-encoded; an emptied one as the bare key.
        commitText(onlyVisible("field", onlyVisible("pointANameField")), QStringLiteral("Summit of Long Ridge 🏔️📡"));
        QQuickItem *nameB = onlyVisible("field", onlyVisible("pointBNameField"));
        click(nameB);
        QTRY_VERIFY(nameB->hasActiveFocus());
        QTest::keySequence(m_window, QKeySequence::SelectAll);
        QTest::keyClick(m_window, Qt::Key_Backspace);
        QCOMPARE(textOf(nameB), QString());
        saveScreenshot(QStringLiteral("los-settings-edited.png"));
        click(onlyVisible("saveButton"));
        waitForScreen(LosMapToolScreen::routeName());
        QTRY_COMPARE(m_api->requests.size(), asked + 1);
        const QByteArray edited = m_api->requests.last().target;
        // The frequency field was saved empty, and the request then carries 915.0, not the radio's
        // 869.525.
        QVERIFY2(edited.contains("?f=915.0&"), edited.constData());
        // Spaces become plus signs. The mountain is two code points, %F0%9F%8F%94 and the
        // variation selector %EF%B8%8F, and the antenna follows as %F0%9F%93%A1; dropping the
        // selector would break the match.
        QVERIFY2(edited.contains("&name_a=Summit+of+Long+Ridge+%F0%9F%8F%94%EF%B8%8F%F0%9F%93%A1&"), edited.constData());
        QVERIFY2(edited.contains("&name_b&wood=0&"), edited.constData());

        // An error page with status 200 is no image: the earlier one stays.
        QTRY_VERIFY(!state->loading());
        // The status alone would pass as success, so this checks that the body is judged as an
        // image too.
        m_api->setResponse("GET /api/v1/tools/generate-los-image", {200, "text/html", "<html><body>Bad gateway</body></html>", {}});
        // With both points already set, a further long press still leads to a new request, as the
        // error that follows shows.
        longPress(map, {map->width() * 0.5, map->height() * 0.9});
        QTRY_VERIFY(DialogHost::instance()->messageFullyShown());
        QCOMPARE(DialogHost::instance()->messageKind(), QStringLiteral("error"));
        QVERIFY(onlyVisible("losImage")->property("valid").toBool());
        saveScreenshot(QStringLiteral("los-error.png"));
        dismissMessage();
        // A server failing with its own page reads as its status, in a line; the log keeps the rest,
        // but not the points' positions.
        QTRY_VERIFY(!state->loading());
        // Emptied first so that exactly one matching line can be expected; the earlier error in
        // this test may have been logged as well.
        MemoryLogger::clear();
        m_api->setResponse("GET /api/v1/tools/generate-los-image", {500, "text/html", "<html><body><h1>500</h1></body></html>", {}});
        longPress(map, {map->width() * 0.4, map->height() * 0.6});
        QTRY_VERIFY(DialogHost::instance()->messageFullyShown());
        QCOMPARE(DialogHost::instance()->messageText(), QStringLiteral("Internal Server Error (500)"));
        QVERIFY(onlyVisible("losImage")->property("valid").toBool());
        saveScreenshot(QStringLiteral("los-server-error.png"));
        const QStringList logged = MemoryLogger::lines().filter(QStringLiteral("[API] GET /api/v1/tools/generate-los-image failed"));
        QCOMPARE(logged.size(), 1);
        QVERIFY2(logged.first().endsWith(QStringLiteral("/api/v1/tools/generate-los-image - server replied: Internal Server Error")),
                 qPrintable(logged.first()));
        // The positions travel in the query, so a line without a question mark cannot contain
        // them. The check above pins the end of the line, where the path stops before the query.
        QVERIFY2(!logged.first().contains(QLatin1Char('?')), qPrintable(logged.first()));
        dismissMessage();

        click(onlyVisible("losCloseButton"));
        confirm();
        QTRY_VERIFY(!onlyVisible("losImagePanel"));
        QVERIFY(!onlyVisible("losPointA"));
    }

    // Covers an error that arrives while no image is shown, with the message card at the bottom
    // near the corner buttons. They must neither overlap the card nor dismiss it when used.
    void theCornerButtonsStayUsableWhileAnErrorShows()
    {
        connectToRadio();
        if (QTest::currentTestFailed())
            return;
        m_api->setResponse("GET /api/v1/tools/generate-los-image", {500, "text/html", "<html><body>down</body></html>", {}});
        openTool(QStringLiteral("Line of Sight"), LosMapToolScreen::routeName());
        MapView *map = shownMap("losMap");
        waitForTiles(map);
        longPress(map, {map->width() * 0.3, map->height() * 0.7});
        QTRY_VERIFY(onlyVisible("losPointA"));
        longPress(map, {map->width() * 0.7, map->height() * 0.8});
        waitForMessage(QStringLiteral("Internal Server Error (500)"));
        saveScreenshot(QStringLiteral("los-error-buttons.png"));
        // Clear of the message while it shows, and they work.
        for (const char *name : {"repeatersButton", "tileLayerButton"})
            QVERIFY2(MapTestUtil::clearOf(onlyVisible(name), onlyVisible("bottomMessageCard")), name);
        auto *state = onlyVisible("losMapToolScreen")->findChild<LosMapToolScreenState *>();
        QVERIFY(state);
        // The starting value is read rather than assumed, so the check holds whichever way the
        // default is set.
        const bool repeaters = state->showRepeaters();
        click(onlyVisible("repeatersButton"));
        QTRY_COMPARE(state->showRepeaters(), !repeaters);
        QCOMPARE(DialogHost::instance()->messageText(), QStringLiteral("Internal Server Error (500)"));
        QVERIFY(DialogHost::instance()->messageVisible());
        dismissMessage();
    }

    // Each row names the item under the wheel; names starting with "los" open the line-of-sight
    // tool, the rest open coverage. The empty row is the counter-check: there the map must zoom,
    // which shows that the simulated wheel reaches it at all.
    void aWheelOverAPanelOnTheMapMovesThePanelOnly_data()
    {
        QTest::addColumn<QString>("over");
        QTest::newRow("the coverage points' list") << QStringLiteral("coveragePointList");
        QTest::newRow("the coverage panel's header") << QStringLiteral("coveragePanelTitle");
        QTest::newRow("the line-of-sight image") << QStringLiteral("losImage");
        QTest::newRow("the line-of-sight bar") << QStringLiteral("losSettingsButton");
        QTest::newRow("the map beside them") << QString();
    }
    void aWheelOverAPanelOnTheMapMovesThePanelOnly()
    {
        QFETCH(QString, over);
        connectToRadio();
        if (QTest::currentTestFailed())
            return;
        MapView *map = nullptr;
        if (over.startsWith(QLatin1String("los"))) {
            m_api->setResponse("GET /api/v1/tools/generate-los-image", {200, "image/png", profileImage(420, 286), {}});
            openTool(QStringLiteral("Line of Sight"), LosMapToolScreen::routeName());
            map = shownMap("losMap");
            waitForTiles(map);
            longPress(map, {map->width() * 0.3, map->height() * 0.7});
            QTRY_VERIFY(onlyVisible("losPointA"));
            longPress(map, {map->width() * 0.7, map->height() * 0.8});
            // The image may not exist yet, so its presence is tested before its property is read.
            QTRY_VERIFY(onlyVisible("losImage") && onlyVisible("losImage")->property("valid").toBool());
        } else {
            // Six points: the list shows four and scrolls.
            AntennaCoverageExport file;
            // The list is optional in the file format and has to be given a value before anything
            // can be appended through it.
            file.layers = QList<ExportedLayer>{};
            // Points A to F, each 0.002 degrees further south and east, so F lies at -41.30,
            // 174.79. The last two numbers are the antenna heights, the same 5 and 1 that the
            // settings screen shows as defaults.
            for (int n = 0; n < 6; ++n)
                file.layers->append({QString(QChar(u'A' + n)), QStringLiteral("Point %1").arg(QChar(u'A' + n)), -41.29 - n * 0.002,
                                     174.78 + n * 0.002, 5, 1});
            ServiceLocator::registerFactory<FilePickerService>([bytes = file.toFileText()] { return std::make_unique<KeptFile>(bytes); });
            serveCoverage(QStringLiteral("north"));
            openTool(QStringLiteral("Antenna Coverage"), CoverageMapToolScreen::routeName());
            map = shownMap("coverageMap");
            waitForTiles(map);
            chooseFromMenu(onlyVisible("coveragePanelMenu"), QStringLiteral("Import JSON"));
            QTRY_COMPARE(textOf(onlyVisible("coveragePanelTitle")), QStringLiteral("6 Coverage Layers"));
            QTRY_VERIFY(onlyVisible("coveragePanelMenu"));
        }
        QVERIFY(map);
        // The zoom is compared exactly later, so any movement from placing points or importing
        // must have ended before it is noted.
        QTRY_VERIFY(!map->animating());
        QQuickItem *target = over.isEmpty() ? nullptr : onlyVisible(over.toLatin1().constData());
        // An empty name means that no target is meant; otherwise the item has to be found, since a
        // null target would silently move the wheel to the map.
        QVERIFY(over.isEmpty() || target);
        // Over the map: below the panels, left of the buttons.
        const QPointF at = target ? target->mapToScene(QPointF(target->width() / 2, target->height() / 2))
                                  : map->mapToScene(QPointF(map->width() * 0.3, map->height() * 0.9));
        const double zoom = map->zoom();
        // Notches a second apart, as a hand turns them, past the list's end.
        ulong time = 0;
        const auto turn = [&] { MapTestUtil::turnWheel(m_window, at, time); };
        if (over.isEmpty()) {
            turn();
            QTRY_VERIFY(map->zoom() < zoom);
            return;
        }
        const bool list = over == QLatin1String("coveragePointList");
        // The list gets four notches, enough to reach its end and push on, where a leftover turn
        // could pass through to the map. The other items have nothing to scroll, so one is enough.
        for (int notch = 0; notch < (list ? 4 : 1); ++notch) {
            turn();
            // Checked right after the turn, because a wheel that reached the map would set it
            // moving before its zoom changed noticeably.
            QVERIFY(!map->animating());
            QCOMPARE(map->zoom(), zoom);
            // Items without a "moving" property give an invalid value that reads as false, so this
            // waits for the list alone.
            QTRY_VERIFY(!target->property("moving").toBool());
        }
        if (list) {
            // The furthest the list can scroll is its content's height minus its own. It must be
            // above 0, or standing at the end would prove nothing about the wheel having moved it.
            const qreal end = target->property("contentHeight").toReal() - target->height();
            QVERIFY(end > 0);
            QCOMPARE(target->property("contentY").toReal(), end);
        }
        QCOMPARE(map->zoom(), zoom);
    }
};

// Supplies main with an application object and runs the private slots as tests. The moc file is
// included below because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_MAIN(MapToolsViewTest)
#include "tst_map_tools_view.moc"
