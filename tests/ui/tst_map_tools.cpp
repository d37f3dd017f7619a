/*
 * Scripts the outside world, drives a map tool state the way its screen would, and checks both
 * what the state shows and what it sent. A test first sets the answer for a route, then places
 * points or runs menu entries, and waits on the event loop until the request has ended. After that
 * it compares the recorded requests, the model rows and the dialog host. The dialog host, the
 * navigation host, the saver, the clock and the window size are process-wide, so setUp puts known
 * values in place and tearDown takes the overrides out again. The answer must be set before the
 * action that asks for it, and a new answer for the same route takes the place of the earlier one.
 */
#include "api_stand_in.h"
#include "in_process_radio.h"
#include "recording_saver.h"
#include "task_probe.h"
#include "test_base.h"
#include "test_certificate.h"
#include "test_util.h"
#include "unreadable_preferences.h"
#include "tile_stand_in.h"

#include "radio/exceptions/errors.h"
#include "radio/logging/app_logger.h"
#include "radio/utils/clock.h"
#include "services/manager/connection_manager.h"
#include "services/services/file_picker_service.h"
#include "services/services/service_locator.h"
#include "services/ui/file_saver.h"
#include "store/objects/antenna_coverage_export.h"
#include "ui/host/dialog_host.h"
#include "ui/host/navigation_host.h"
#include "ui/map/window_size.h"
#include "ui/screens/tools/coverage_map_tool_screen_state.h"
#include "ui/screens/tools/los_map_tool_screen_state.h"
#include "ui/screens/tools/map_tool_input.h"
#include "ui/screens/tools/map_tool_settings_screen_state.h"
#include "ui/utils/clipboard_util.h"
#include "ui/utils/navigation_util.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QUrlQuery>

#include <memory>

// The data tables below stream these optionals into columns, and addColumn and QFETCH go through
// Qt's meta-type system. The macro specialises a template in the global namespace, so these lines
// stay outside the anonymous namespace.
Q_DECLARE_METATYPE(std::optional<GeoPosition>)
Q_DECLARE_METATYPE(std::optional<int>)
Q_DECLARE_METATYPE(std::optional<double>)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {
// The routes are written as method, one space, and path without a query. setResponse takes them in
// this form, and requestsTo splits them at the space, so a second space or a query string in here
// would break the matching.
const QByteArray coverageRoute = "GET /api/v1/tools/generate-coverage-layer";
const QByteArray deleteRoute = "POST /api/v1/tools/delete-coverage-layer";
const QByteArray losRoute = "GET /api/v1/tools/generate-los-image";

QByteArray json(const QJsonObject &object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

// An empty optional leaves its key out of the object instead of writing null. The "no range" row
// relies on this to get the fallback range of 1 to 10, while a call with two arguments gives 3 to
// 12.
QJsonObject layerJson(const QString &id, const QString &tiles, std::optional<int> minZoom = 3, std::optional<int> maxZoom = 12)
{
    QJsonObject layer{{"id", id}, {"tile_server_url", tiles}};
    if (minZoom)
        layer.insert("min_zoom_level", *minZoom);
    if (maxZoom)
        layer.insert("max_zoom_level", *maxZoom);
    return layer;
}


/** Gives one file's contents, or a cancel; counts how often it was asked. */
class ChosenFile : public FilePickerService
{
public:
    // The counter belongs to the test and must outlive the picker. The registered factories build
    // a new picker on each call, so a count kept inside the picker would not add up over two
    // imports.
    ChosenFile(std::optional<QByteArray> contents, int *asked) : m_contents(std::move(contents)), m_asked(asked) {}
    QCoro::Task<std::optional<QString>> pickImage() override { co_return std::nullopt; }
    QCoro::Task<std::optional<PickedFile>> pickFile() override
    {
        // Counted before the cancel check, so a cancelled pick counts as asked too. The
        // "cancelled" row of importOutcomes expects 1 here.
        ++*m_asked;
        if (!m_contents)
            co_return std::nullopt;
        co_return PickedFile{QStringLiteral("/chosen/layers.json"), *m_contents};
    }

private:
    std::optional<QByteArray> m_contents;
    int *m_asked;
};
} // namespace

/**
 * The coverage and line-of-sight tools' states against the HTTPS stand-in and an in-process radio:
 * the typed values, placing and lettering points, what a coverage answer may draw, failures and
 * retries, removal and its delete requests, late answers, export and import, the settings results,
 * the line-of-sight points, its image address and image answers.
 */
class MapToolsTest : public TestBase
{
    Q_OBJECT

    TestCertificate m_certificate;
    ApiStandIn m_api;
    // Borrowed from m_api, which owns the server. It is valid between setUp and tearDown and is
    // set back to null before m_api is uninstalled.
    HttpsStandIn *m_server = nullptr;
    std::unique_ptr<InProcessRadio> m_fake;
    RecordingSaver m_saver;
    // Written through a pointer by ChosenFile, so a test can tell a refused import, which asks for
    // no file, from one that was cancelled.
    int m_picked = 0;

    static DialogHost *dialogs() { return DialogHost::instance(); }

    void setUp() override
    {
        m_certificate = TestCertificate::generate();
        QVERIFY(m_api.install(m_certificate));
        m_server = m_api.server.get();
        m_fake = std::make_unique<InProcessRadio>();
        // This number shows up as 433.775 in the line-of-sight tests, both as f= in the image
        // address and from frequency(), so a change here has to be carried into those
        // expectations.
        m_fake->radio->self.radioFreq = 433775;
        m_fake->install(this);
        dialogs()->setWindowAvailable(true);
        // Assigned in place rather than replaced, since FileSaver is handed the address of this
        // member on the next line.
        m_saver = {};
        FileSaver::setInstance(&m_saver);
        m_picked = 0;
        MemoryLogger::clear();
        // A fixed window size keeps the results independent of the machine's display. Tests that
        // compare the w and h of an image address set or pass their own size.
        WindowSize::setOverride(QSizeF(420, 860));
    }

    void tearDown() override
    {
        WindowSize::setOverride(std::nullopt);
        NavigationUtil::setUrlOpener({});
        FileSaver::setInstance(nullptr);
        // The import tests register factories that capture this and hand out a pointer to
        // m_picked. A factory giving a null picker replaces them, so no later lookup runs a lambda
        // tied to this test object.
        ServiceLocator::registerFactory<FilePickerService>([] { return std::unique_ptr<FilePickerService>(); });
        // The radio is uninstalled while the object still exists; resetting the pointer first
        // would leave nothing to call uninstall on.
        m_fake->uninstall();
        m_fake.reset();
        m_server = nullptr;
        m_api.uninstall();
        Clock::setSource({});
    }

    // The layer goes under the coverage_layer key, the wrapper the state reads. The "{}" row of
    // theAnswerDecidesTheOverlay shows what an answer without that key leads to: no overlay and no
    // failure.
    void serveLayer(const QJsonObject &layer) { m_server->setResponse(coverageRoute, {200, "application/json", json({{"coverage_layer", layer}}), {}}); }
    void serveTiles(const QString &id = QStringLiteral("layer-1"))
    {
        // The id is used twice, as the layer's id and as the first path segment of the tile
        // address. arg fills in %1 and leaves {z}, {x} and {y} alone, so they reach the state as
        // the template it checks for.
        serveLayer(layerJson(id, QStringLiteral("https://tiles.example.org/%1/{z}/{x}/{y}.png").arg(id)));
    }
    // Compares the method and the path up to the question mark, so generations with different
    // points all match the same route. The result is a copy in recorded order: at(1) is the second
    // request, and requests arriving later do not show up in a list already taken.
    QList<HttpsStandIn::Request> requestsTo(const QByteArray &route) const
    {
        QList<HttpsStandIn::Request> found;
        const QList<QByteArray> parts = route.split(' ');
        for (const HttpsStandIn::Request &request : m_server->requests)
            if (request.method == parts.at(0) && request.target.split('?').first() == parts.at(1))
                found.append(request);
        return found;
    }
    // Gives the raw bytes after the question mark, still encoded, so tests can compare key order,
    // plus signs and percent escapes exactly. Without a question mark indexOf gives -1, mid starts
    // at 0, and the whole target comes back.
    static QByteArray queryOf(const HttpsStandIn::Request &request) { return request.target.mid(request.target.indexOf('?') + 1); }
    /** Waits until no point of the state is loading. */
    static bool settled(const CoverageMapToolScreenState &state)
    {
        // qWaitFor runs the event loop, which the network answer needs in order to arrive. After
        // ten seconds it gives false instead of failing by itself, so callers wrap it in QVERIFY
        // and the failure is reported at their own line. With nothing loading it returns true at
        // once.
        return QTest::qWaitFor([&] { return !state.anyLoading(); }, 10000);
    }
    // Keeps the order of the state's own list and does not sort, so the tests can tell that new
    // points are sorted in while imported ones stay in file order.
    static QStringList letters(const CoverageMapToolScreenState &state)
    {
        QStringList list;
        for (const auto &point : state.layers())
            list << point->letter;
        return list;
    }
    // Reads through the list model by role name, so it checks what a view bound to the model would
    // get, not just the fields of the layer object.
    static QVariant row(CoverageMapToolScreenState &state, int index, const char *role) { return state.points()->valueAt(index, QString::fromLatin1(role)); }
    // A failed check in here returns from this helper and not from the test calling it, so the
    // test runs on after the failure is recorded. The code waiting for the answer may continue
    // later on the event loop, which is why callers follow up with QTRY checks.
    static void answerConfirm(const QString &title, bool yes = true)
    {
        QVERIFY(QTest::qWaitFor([] { return dialogs()->confirmVisible(); }, 5000));
        QCOMPARE(dialogs()->confirmTitle(), title);
        dialogs()->answerConfirm(yes);
    }
    // An empty optional closes the dialog as cancelled, while an optional holding an empty string
    // closes it as accepted with empty text. The rename rows depend on this difference.
    static void answerDialog(const QString &title, const std::optional<QString> &text)
    {
        QVERIFY(QTest::qWaitFor([] { return !dialogs()->dialogKind().isEmpty(); }, 5000));
        QCOMPARE(dialogs()->dialogTitle(), title);
        dialogs()->closeDialog(text.has_value(), text.value_or(QString()));
    }
    static void expectMessage(const QString &title, const QString &text)
    {
        QVERIFY(QTest::qWaitFor([] { return dialogs()->messageVisible(); }, 5000));
        QCOMPARE(dialogs()->messageTitle(), title);
        QCOMPARE(dialogs()->messageText(), text);
    }
    /**
     * A request of our own after the stand-in answered the earlier one: its own handshake outlasts
     * the earlier answer's delivery, so it serves as the barrier behind it.
     */
    void answeredBehind()
    {
        m_server->setResponse("GET /api/v1/barrier", {200, "application/json", "{}", {}});
        const HttpResponse response = await(API::instance().get(QStringLiteral("/v1/barrier")));
        QCOMPARE(response.statusCode, 200);
    }
    /** Closes the pushed settings screen of that route with a result, as its save does. */
    static void closeSettings(const QString &route, const QVariant &result)
    {
        // Waits for the settings screen to be on top before going back; going back too early would
        // close whatever screen was there instead. An empty QVariant as the result stands for
        // leaving by back, without saving.
        QVERIFY(QTest::qWaitFor([&] { return NavigationHost::instance()->topRoute() == route; }, 5000));
        NavigationHost::instance()->goBack(result);
    }

private Q_SLOTS:
    // Typed values ---------------------------------------------------------------------------------

    void typedCoordinates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<GeoPosition>>("position");
        // A typed empty optional is needed because the stream operator stores the type it is
        // given. A bare std::nullopt would not match the column's type.
        const std::optional<GeoPosition> none;
        QTest::newRow("pair with spaces") << " -38.123 , 178.456 " << std::optional(GeoPosition{-38.123, 178.456});
        QTest::newRow("no comma: one number for both") << "12.5" << std::optional(GeoPosition{12.5, 12.5});
        QTest::newRow("first and last of three") << "1,2,3" << std::optional(GeoPosition{1, 3});
        QTest::newRow("tab inside") << "10\t, 20" << std::optional(GeoPosition{10, 20});
        QTest::newRow("latitude 0") << "0, 170" << none;
        QTest::newRow("latitude beyond 90") << "95, 10" << none;
        QTest::newRow("longitude beyond 180") << "10, 190" << none;
        QTest::newRow("a word") << "harbour" << none;
        QTest::newRow("infinity") << "inf, 5" << none;
        QTest::newRow("not a number") << "nan, 5" << none;
        // The comma makes a second, empty part. That part is the longitude and is no number, so
        // the text is refused instead of being read like "12.5".
        QTest::newRow("trailing comma") << "12.5," << none;
    }
    void typedCoordinates()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<GeoPosition>, position);
        QCOMPARE(MapToolInput::parseLatLon(text), position);
    }

    // One text goes through three parsers with different rules. The whole number takes no decimals
    // or exponents, the menu height takes a finite number and drops its fraction, and the
    // frequency takes a finite number as it is. "7.5" thus gives nothing, 7 and 7.5.
    void typedNumbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<int>>("whole");
        QTest::addColumn<std::optional<int>>("menuHeight");
        QTest::addColumn<std::optional<double>>("frequency");
        const std::optional<int> noInt;
        const std::optional<double> noDouble;
        QTest::newRow("plain") << "5" << std::optional(5) << std::optional(5) << std::optional(5.0);
        QTest::newRow("spaces and sign") << " -3 " << std::optional(-3) << std::optional(-3) << std::optional(-3.0);
        QTest::newRow("plus sign") << "+7" << std::optional(7) << std::optional(7) << std::optional(7.0);
        QTest::newRow("decimal: toward zero in the menu") << "7.5" << noInt << std::optional(7) << std::optional(7.5);
        // Dropping the fraction goes toward zero: -7.9 becomes -7, where rounding down would give
        // -8.
        QTest::newRow("negative decimal") << "-7.9" << noInt << std::optional(-7) << std::optional(-7.9);
        QTest::newRow("empty") << "" << noInt << noInt << noDouble;
        // The value is beyond 2147483647, the largest 32-bit int. Both integer parsers give
        // nothing instead of a wrapped or clamped number, while the double holds it.
        QTest::newRow("beyond int") << "99999999999" << noInt << noInt << std::optional(99999999999.0);
        QTest::newRow("exponent") << "1e3" << noInt << std::optional(1000) << std::optional(1000.0);
        QTest::newRow("infinity") << "inf" << noInt << noInt << noDouble;
        QTest::newRow("not a number") << "NaN" << noInt << noInt << noDouble;
        QTest::newRow("grouped digits") << "1,000" << noInt << noInt << noDouble;
        QTest::newRow("sign apart") << "- 3" << noInt << noInt << noDouble;
    }
    void typedNumbers()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<int>, whole);
        QFETCH(std::optional<int>, menuHeight);
        QFETCH(std::optional<double>, frequency);
        QCOMPARE(MapToolInput::wholeNumber(text), whole);
        QCOMPARE(LosMapToolScreenState::heightFrom(text), menuHeight);
        QCOMPARE(MapToolInput::finiteNumber(text), frequency);
    }

    // Settings screens -----------------------------------------------------------------------------

    void coverageSettingsStartFromTheHeightsAndReturnNones()
    {
        CoverageMapToolSettingsScreenState state;
        state.setUp(5, 1);
        QCOMPARE(state.property("pointAntennaHeightText").toString(), QStringLiteral("5"));
        QCOMPARE(state.property("receivingAntennaHeightText").toString(), QStringLiteral("1"));
        state.setProperty("pointAntennaHeightText", QString());
        state.setProperty("receivingAntennaHeightText", QStringLiteral("2.5"));
        const CoverageMapToolSettings result = state.result();
        QVERIFY(!(result.pointAntennaHeight).has_value());
        QVERIFY(!(result.receivingAntennaHeight).has_value());
        // A result of nones is still a saved result; only back gives none at all.
        const std::optional<CoverageMapToolSettings> travelled =
            CoverageMapToolSettingsScreenState::fromVariant(CoverageMapToolSettingsScreenState::toVariant(result));
        QVERIFY(travelled);
        QVERIFY(!(travelled->pointAntennaHeight).has_value());
        QCOMPARE(CoverageMapToolSettingsScreenState::fromVariant(QVariant()).has_value(), false);
    }

    // Numbers and names are treated differently on the way out: text that is no usable number
    // becomes none, while a name is returned exactly as typed, with its outer spaces and even when
    // empty. The result goes through toVariant and fromVariant because that is the form in which a
    // closed screen hands it back.
    void losSettingsStartFromTheValuesAndKeepNamesAsTyped()
    {
        LosMapToolSettingsScreenState state;
        state.setUp(915.0, QStringLiteral("Point A"), 5, QStringLiteral("Point B"), 5);
        QCOMPARE(state.property("frequencyText").toString(), QStringLiteral("915.0"));
        QCOMPARE(state.property("pointANameText").toString(), QStringLiteral("Point A"));
        QCOMPARE(state.property("pointBAntennaHeightText").toString(), QStringLiteral("5"));
        state.setProperty("frequencyText", QStringLiteral("Infinity"));
        state.setProperty("pointANameText", QString());
        state.setProperty("pointBNameText", QStringLiteral("  Hill \U0001F3D4  "));
        state.setProperty("pointAAntennaHeightText", QStringLiteral("7.5"));
        const std::optional<LosMapToolSettings> result = LosMapToolSettingsScreenState::fromVariant(LosMapToolSettingsScreenState::toVariant(state.result()));
        QVERIFY(result);
        QVERIFY(!(result->frequency).has_value());
        QCOMPARE(result->pointAName, QString());
        QCOMPARE(result->pointBName, QStringLiteral("  Hill \U0001F3D4  "));
        // "7.5" gives none here, as the settings take whole numbers. The antenna height dialog of
        // the marker menu reads the same text as 7.
        QVERIFY(!(result->pointAAntennaHeight).has_value());
        QCOMPARE(result->pointBAntennaHeight, std::optional(5));
    }

    void leavingSettingsByBackReturnsNothing()
    {
        // The probe lets the task run on the event loop while the test goes on to close the
        // screen. Awaiting the task directly would wait for a result that the next line has yet to
        // give.
        auto coverage = probe(CoverageMapToolSettingsScreen::open(5, 1));
        closeSettings(CoverageMapToolSettingsScreen::routeName(), QVariant());
        QTRY_VERIFY(coverage->done);
        QCOMPARE(coverage->error, QString());
        // Two optionals are nested here: the outer one says that the task ended with a value, the
        // inner one whether settings were saved. After back, the task has ended and the inner one
        // is empty.
        QCOMPARE(coverage->value->has_value(), false);
    }

    // The radio gives its position in millionths of a degree, so -41290000 reads as -41.29. A zero
    // in either coordinate counts as no position, which is why 51500000 with longitude 0 starts at
    // the fallback and not on the meridian.
    void bothToolsStartOnTheOwnRadio_data()
    {
        QTest::addColumn<int>("advLat");
        QTest::addColumn<int>("advLon");
        QTest::addColumn<double>("latitude");
        QTest::addColumn<double>("longitude");
        QTest::addColumn<double>("zoom");
        QTest::newRow("placed radio: there at 12") << -41290000 << 174780000 << -41.29 << 174.78 << 12.0;
        QTest::newRow("no position: the fallback at 5") << 0 << 0 << -41.383724 << 172.350966 << 5.0;
        QTest::newRow("one coordinate 0 is no position") << 51500000 << 0 << -41.383724 << 172.350966 << 5.0;
    }
    void bothToolsStartOnTheOwnRadio()
    {
        QFETCH(int, advLat);
        QFETCH(int, advLon);
        QFETCH(double, latitude);
        QFETCH(double, longitude);
        QFETCH(double, zoom);
        SelfInfoResponse self = m_fake->radio->self;
        self.advLat = advLat;
        self.advLon = advLon;
        // The radio's position is in place before the two states are built, as the comparisons
        // read their starting view without waiting for an update.
        await(ConnectionManager::instance().setCurrentSelfInfo(self));
        const CoverageMapToolScreenState coverage;
        const LosMapToolScreenState los;
        // The casts give both list elements the same pointer type, without which the braced list
        // has no common type to loop over.
        for (const MapToolScreenState *state : {static_cast<const MapToolScreenState *>(&coverage), static_cast<const MapToolScreenState *>(&los)}) {
            QCOMPARE(state->initialLatitude(), latitude);
            QCOMPARE(state->initialLongitude(), longitude);
            QCOMPARE(state->initialZoom(), zoom);
        }
    }

    // Placing coverage points ----------------------------------------------------------------------

    void aLongPressAsksForThePointsCoverage_data()
    {
        QTest::addColumn<double>("latitude");
        QTest::addColumn<double>("longitude");
        QTest::addColumn<QByteArray>("query");
        QTest::newRow("decimals") << 10.5 << 20.25 << QByteArray("lat_a=10.5&lon_a=20.25&ant_a=5&ant_b=1&previous_coverage_layer_id");
        QTest::newRow("whole numbers keep .0") << -38.0 << 175.0 << QByteArray("lat_a=-38.0&lon_a=175.0&ant_a=5&ant_b=1&previous_coverage_layer_id");
    }
    void aLongPressAsksForThePointsCoverage()
    {
        QFETCH(double, latitude);
        QFETCH(double, longitude);
        QFETCH(QByteArray, query);
        serveTiles();
        CoverageMapToolScreenState state;
        state.onPointSelected(latitude, longitude);
        QCOMPARE(state.layers().size(), 1);
        // Checked with no wait after the press: the row has to be there and say it is loading
        // before any answer can have arrived.
        QCOMPARE(row(state, 0, "subtitle").toString(), QStringLiteral("Loading coverage..."));
        QVERIFY(state.anyLoading());
        QVERIFY(settled(state));
        const auto requests = requestsTo(coverageRoute);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(queryOf(requests.first()), query);
        QCOMPARE(row(state, 0, "name").toString(), QStringLiteral("Point A"));
        QCOMPARE(row(state, 0, "subtitle").toString(),
                 QString::number(latitude, 'f', 6) + QStringLiteral(", ") + QString::number(longitude, 'f', 6));
        QVERIFY(row(state, 0, "hasLayer").toBool());
    }

    // After B is removed from A, B and C, the next point takes B and not D. It is sorted between
    // the other two although it was added last, so the index of a layer can change when a point is
    // added, while its letter stays.
    void newPointsTakeTheFirstFreeLetterAndSort()
    {
        serveTiles();
        CoverageMapToolScreenState state;
        QCOMPARE(state.panelTitle(), QStringLiteral("0 Coverage Layers"));
        state.onPointSelected(1, 1);
        QCOMPARE(state.panelTitle(), QStringLiteral("1 Coverage Layer"));
        state.onPointSelected(2, 2);
        state.onPointSelected(3, 3);
        QVERIFY(settled(state));
        QCOMPARE(state.panelTitle(), QStringLiteral("3 Coverage Layers"));
        state.removeLayer(state.layers().at(1));
        QCOMPARE(letters(state), (QStringList{"A", "C"}));
        state.onPointSelected(4, 4, QStringLiteral("Ridge \U0001F4E1"));
        QCOMPARE(letters(state), (QStringList{"A", "B", "C"}));
        QCOMPARE(state.layers().at(1)->name, QStringLiteral("Ridge \U0001F4E1"));
        QCOMPARE(state.layers().at(1)->position, (GeoPosition{4, 4}));
    }

    void theTwentySeventhPointIsRefused()
    {
        // Stalled answers: the points stay loading, which changes nothing for the limit.
        m_server->answerDelayMs = -1;
        CoverageMapToolScreenState state;
        // The positions all differ, and so does 30, 30 below. A repeated position would open the
        // question about clearing the point instead of reaching the limit.
        for (int i = 1; i <= 26; ++i)
            state.onPointSelected(i, i);
        QCOMPARE(state.layers().size(), 26);
        QCOMPARE(letters(state).join(QString()), QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ"));
        state.onPointSelected(30, 30);
        expectMessage(QStringLiteral("Error"), QStringLiteral("Layer limit reached. Remove an existing layer first."));
        QCOMPARE(state.layers().size(), 26);
    }

    // A press on a position that already has a point is read as a wish to clear it. Clearing takes
    // the point off the list without a delete request, unlike the menu's "Remove Layer", which
    // deletes the generated layer on the server too.
    void theSamePositionAsksToClearWithoutDeleting()
    {
        serveTiles();
        m_server->setResponse(deleteRoute, {200, "application/json", "{}", {}});
        CoverageMapToolScreenState state;
        state.onPointSelected(-41.1, 174.2, QStringLiteral("Hilltop"));
        QVERIFY(settled(state));
        // Declined: the point stays.
        state.onPointSelected(-41.1, 174.2);
        answerConfirm(QStringLiteral("Clear Point"), false);
        // The first question has to be gone before the press is repeated, or the next checks could
        // look at the old dialog.
        QTRY_VERIFY(!dialogs()->confirmVisible());
        QCOMPARE(state.layers().size(), 1);
        state.onPointSelected(-41.1, 174.2);
        QCOMPARE(dialogs()->confirmText(), QStringLiteral("Are you sure you want to clear the coverage layer for this point?"));
        answerConfirm(QStringLiteral("Clear Point"));
        // The count covers requests on all routes, so it would show a second generation as well as
        // a delete.
        QTRY_COMPARE(state.layers().size(), 0);
        // One generation, no delete.
        QCOMPARE(m_server->requests.size(), 1);
    }

    // Three contacts cover the marker rules: one of type 2 with a position, one of type 1 with a
    // position, and one of type 2 at 0, 0. Of these, the first gets a marker. Its stored -41100000
    // and 174200000 become the point at -41.1, 174.2, named after the contact.
    void repeatersAreMarkedAndTheirTapPlacesANamedPoint()
    {
        ContactResponse repeater = FakeRadio::numberedContact(1);
        repeater.type = 2;
        repeater.advName = QStringLiteral("Summit");
        repeater.advLat = -41100000;
        repeater.advLon = 174200000;
        ContactResponse chat = FakeRadio::numberedContact(2);
        chat.type = 1;
        chat.advLat = -41000000;
        chat.advLon = 174000000;
        ContactResponse unplaced = FakeRadio::numberedContact(3);
        unplaced.type = 2;
        unplaced.advLat = 0;
        unplaced.advLon = 0;
        await(InProcessRadio::db().upsertContacts({repeater, chat, unplaced}));
        serveTiles();
        CoverageMapToolScreenState state;
        QSignalSpy delivered(&state, &MapToolScreenState::contactsDelivered);
        // Contacts reach the state after its construction, through the event loop. Without this
        // wait the count of 0 below would prove nothing about the switch, as the contacts might
        // simply not have arrived.
        QVERIFY(delivered.wait(5000));
        QCOMPARE(state.repeaterMarkers()->count(), 0);
        state.setShowRepeaters(true);
        QStringList names;
        for (const QVariantMap &marker : state.repeaterMarkers()->rows())
            names << marker.value("name").toString();
        // Chat contacts and repeaters without a position are left out.
        QVERIFY2(names.contains("Summit") && !names.contains(chat.advName) && !names.contains(unplaced.advName), qPrintable(names.join(", ")));
        // repeaterTapped takes a row of the marker model. The row is looked up by name, so the
        // test does not depend on the order in which the contacts arrive.
        const int summit = int(names.indexOf("Summit"));
        state.repeaterTapped(summit);
        QTRY_COMPARE(state.layers().size(), 1);
        QCOMPARE(state.layers().first()->name, QStringLiteral("Summit"));
        QCOMPARE(state.layers().first()->position, (GeoPosition{-41.1, 174.2}));
        // The second tap gives the position that now has a point, so it ends in the same question
        // as a repeated press on the map.
        state.repeaterTapped(summit);
        answerConfirm(QStringLiteral("Clear Point"));
        QTRY_COMPARE(state.layers().size(), 0);
    }

    void typedPointsArePlacedOrRefused_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("placed");
        QTest::newRow("no comma") << "12.5" << true;
        QTest::newRow("zero latitude") << "0, 170" << false;
        QTest::newRow("beyond the pole") << "95, 10" << false;
    }
    // A typed point does one thing more than a pressed one: it asks the map to move there. A
    // refused text gives an error message and leaves both the list and the map as they were.
    void typedPointsArePlacedOrRefused()
    {
        QFETCH(QString, typed);
        QFETCH(bool, placed);
        serveTiles();
        CoverageMapToolScreenState state;
        QSignalSpy moved(&state, &MapToolScreenState::moveRequested);
        state.addPointByLatLon();
        QVERIFY(QTest::qWaitFor([] { return !dialogs()->dialogKind().isEmpty(); }, 5000));
        // The hint is read before answerDialog closes the dialog.
        QCOMPARE(dialogs()->dialogHint(), QStringLiteral("e.g: -38.123, 178.456"));
        answerDialog(QStringLiteral("Add Point"), typed);
        if (placed) {
            QTRY_COMPARE(moved.size(), 1);
            QCOMPARE(state.layers().size(), 1);
            QCOMPARE(state.layers().first()->position, (GeoPosition{12.5, 12.5}));
        } else {
            expectMessage(QStringLiteral("Error"), QStringLiteral("Failed to parse Lat/Lon"));
            QCOMPARE(state.layers().size(), 0);
            QCOMPARE(moved.size(), 0);
        }
        // Lets a started generation finish before the state is destroyed. For the refused rows
        // nothing is loading and this returns at once.
        QVERIFY(settled(state));
    }

    // What an answer may draw ----------------------------------------------------------------------

    void theAnswerDecidesTheOverlay_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("overlay");
        QTest::addColumn<int>("minZoom");
        QTest::addColumn<int>("maxZoom");
        QTest::addColumn<QString>("logged");
        const auto with = [](const QJsonObject &layer) { return json({{"coverage_layer", layer}}); };
        const QString good = QStringLiteral("https://tiles.example.org/c/{z}/{x}/{y}.png");
        QTest::newRow("template and range") << with(layerJson("a", good, 4, 11)) << true << 4 << 11 << "";
        QTest::newRow("no range: 1 to 10") << with(layerJson("a", good, std::nullopt, std::nullopt)) << true << 1 << 10 << "";
        QTest::newRow("plain http") << with(layerJson("a", "http://tiles.example.org/{z}/{x}/{y}.png")) << false << 0 << 0
                                    << "no https address";
        QTest::newRow("no {x}") << with(layerJson("a", "https://tiles.example.org/{z}/{y}.png")) << false << 0 << 0 << "lacks {x}";
        QTest::newRow("no host") << with(layerJson("a", "https:///{z}/{x}/{y}.png")) << false << 0 << 0 << "no https address";
        // A maximum of 22 is the last one accepted, so 23 refuses the whole layer; the range is
        // not cut down to fit. The same goes for a minimum above the maximum and for a negative
        // minimum.
        QTest::newRow("zoom beyond 22") << with(layerJson("a", good, 3, 23)) << false << 0 << 0 << "zoom range";
        QTest::newRow("minimum above maximum") << with(layerJson("a", good, 9, 4)) << false << 0 << 0 << "zoom range";
        QTest::newRow("negative minimum") << with(layerJson("a", good, -1, 4)) << false << 0 << 0 << "zoom range";
        QTest::newRow("no coverage layer") << QByteArray("{}") << false << 0 << 0 << "";
    }
    void theAnswerDecidesTheOverlay()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, overlay);
        QFETCH(int, minZoom);
        QFETCH(int, maxZoom);
        QFETCH(QString, logged);
        m_server->setResponse(coverageRoute, {200, "application/json", answer, {}});
        CoverageMapToolScreenState state;
        state.onPointSelected(-41.2, 174.7);
        QVERIFY(settled(state));
        QCOMPARE(row(state, 0, "hasLayer").toBool(), overlay);
        QCOMPARE(row(state, 0, "subtitle").toString(), QStringLiteral("-41.200000, 174.700000"));
        QCOMPARE(state.overlays().size(), overlay ? 1 : 0);
        if (overlay) {
            const QVariantMap drawn = state.overlays().first().toMap();
            QCOMPARE(drawn.value("minZoom").toInt(), minZoom);
            QCOMPARE(drawn.value("maxZoom").toInt(), maxZoom);
        }
        // setUp empties the log, so the matching lines come from this test alone and their number
        // can be compared exactly.
        const QStringList lines = MemoryLogger::lines().filter(QStringLiteral("gets no overlay"));
        QCOMPARE(lines.size(), logged.isEmpty() ? 0 : 1);
        if (!logged.isEmpty())
            QVERIFY2(lines.first().contains(logged), qPrintable(lines.first()));
    }

    // A tap on a loaded row hides or shows its layer. Hiding takes the overlay away but keeps the
    // point in the list, where the badge turns grey and the menu's first entry changes from "Hide"
    // to "Show".
    void hiddenLayersDrawNoOverlay()
    {
        serveTiles();
        CoverageMapToolScreenState state;
        state.onPointSelected(1, 1);
        QVERIFY(settled(state));
        QCOMPARE(state.overlays().size(), 1);
        state.rowTapped(0);
        QCOMPARE(state.overlays().size(), 0);
        QCOMPARE(row(state, 0, "badgeColour").toString(), QColor::fromRgba(CoverageMapToolScreenState::badgeGrey).name());
        QCOMPARE(state.markerMenuEntries(0).first(), QStringLiteral("Show"));
        state.runMenuEntry(0, QStringLiteral("Show"));
        QTRY_COMPARE(state.overlays().size(), 1);
    }

    // What a tap on a row does depends on the point's state: a failed one asks again, a loaded one
    // switches its visibility, and a loading one does nothing. The retry reuses the same point, so
    // it keeps its letter and adds no second row.
    void aFailedGenerationIsRetriedByATap()
    {
        m_server->setResponse(coverageRoute, {500, "application/json", "{\"message\":\"busy\"}", {}});
        CoverageMapToolScreenState state;
        state.onPointSelected(5, 6);
        QVERIFY(settled(state));
        QCOMPARE(row(state, 0, "subtitle").toString(), QStringLiteral("Failed. Tap to retry!"));
        QVERIFY(row(state, 0, "failed").toBool());
        QVERIFY(!row(state, 0, "hasLayer").toBool());
        QCOMPARE(MemoryLogger::lines().filter(QStringLiteral("Failed to load coverage layer: ")).size(), 1);
        // Only logged: no message.
        QVERIFY(!dialogs()->messageVisible());
        serveTiles();
        state.rowTapped(0);
        QVERIFY(state.anyLoading());
        QVERIFY(settled(state));
        QCOMPARE(requestsTo(coverageRoute).size(), 2);
        QVERIFY(row(state, 0, "hasLayer").toBool());
        QCOMPARE(state.layers().first()->letter, QStringLiteral("A"));
    }

    // The answer is held back for good, so the point stays loading throughout the test. The
    // entries are checked twice: they are missing from the menus, and running them by name is
    // refused too, since a menu may have been opened before the loading began.
    void menusLeaveOutSettingsAndRemovalWhileLoading()
    {
        m_server->answerDelayMs = -1;
        CoverageMapToolScreenState state;
        state.onPointSelected(1, 1);
        QCOMPARE(state.rowMenuEntries(0), (QStringList{"Go to Point", "Copy Coordinates", "Rename Layer"}));
        QCOMPARE(state.markerMenuEntries(0), (QStringList{"Hide", "Copy Coordinates", "Rename Layer"}));
        // Chosen from a menu opened earlier, a left-out entry does nothing.
        state.runMenuEntry(0, QStringLiteral("Remove Layer"));
        state.runMenuEntry(0, QStringLiteral("Layer Settings"));
        QVERIFY(!dialogs()->confirmVisible());
        QVERIFY(NavigationHost::instance()->topRoute() != CoverageMapToolSettingsScreen::routeName());
        // A tap on a loading row does nothing either.
        state.rowTapped(0);
        // Had the tap been taken for a loaded row, it would have switched the layer to hidden.
        QCOMPARE(state.layers().first()->visible, true);
    }

    // "typed" is read by the rename rows alone, and an empty "clipboard" means that the clipboard
    // is not looked at. Copying rounds to six decimals, so -41.1234567 becomes -41.123457, while
    // the map move carries the position unrounded.
    void menuEntriesActOnTheirPoint_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<std::optional<QString>>("typed");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<bool>("moved");
        const std::optional<QString> cancelled;
        QTest::newRow("go to point") << "Go to Point" << cancelled << "Point A" << "" << true;
        QTest::newRow("copy: six decimals, no space") << "Copy Coordinates" << cancelled << "Point A" << "-41.123457,174.500000" << false;
        QTest::newRow("rename") << "Rename Layer" << std::optional<QString>("Ridge \U0001F4E1") << "Ridge \U0001F4E1" << "" << false;
        QTest::newRow("rename to nothing keeps the name") << "Rename Layer" << std::optional<QString>("") << "Point A" << "" << false;
        QTest::newRow("rename cancelled") << "Rename Layer" << cancelled << "Point A" << "" << false;
    }
    void menuEntriesActOnTheirPoint()
    {
        QFETCH(QString, entry);
        QFETCH(std::optional<QString>, typed);
        QFETCH(QString, name);
        QFETCH(QString, clipboard);
        QFETCH(bool, moved);
        serveTiles();
        CoverageMapToolScreenState state;
        QSignalSpy moves(&state, &MapToolScreenState::moveRequested);
        state.onPointSelected(-41.1234567, 174.5);
        QVERIFY(settled(state));
        state.runMenuEntry(0, entry);
        if (entry == QLatin1String("Rename Layer")) {
            QVERIFY(QTest::qWaitFor([] { return !dialogs()->dialogKind().isEmpty(); }, 5000));
            QCOMPARE(dialogs()->dialogText(), QStringLiteral("Point A"));
            answerDialog(QStringLiteral("Rename Layer"), typed);
            // The dialog has to be closed before the name is compared, or the rows that keep
            // "Point A" would pass without the answer having been handled.
            QTRY_VERIFY(dialogs()->dialogKind().isEmpty());
        }
        if (!clipboard.isEmpty())
            QTRY_COMPARE(ClipboardUtil::readText(), std::optional(clipboard));
        QTRY_COMPARE(moves.size(), moved ? 1 : 0);
        if (moved)
            QCOMPARE(moves.first(), (QVariantList{-41.1234567, 174.5}));
        QTRY_COMPARE(row(state, 0, "name").toString(), name);
        QCOMPARE(state.layers().first()->name, name);
    }

    // Removal --------------------------------------------------------------------------------------

    void removalDeletesTheGeneratedLayer()
    {
        serveTiles(QStringLiteral("cov-17"));
        m_server->setResponse(deleteRoute, {200, "application/json", "{}", {}});
        CoverageMapToolScreenState state;
        state.onPointSelected(1, 1);
        QVERIFY(settled(state));
        QCOMPARE(state.rowMenuEntries(0), (QStringList{"Go to Point", "Copy Coordinates", "Layer Settings", "Rename Layer", "Remove Layer"}));
        state.runMenuEntry(0, QStringLiteral("Remove Layer"));
        QVERIFY(QTest::qWaitFor([] { return dialogs()->confirmVisible(); }, 5000));
        QCOMPARE(dialogs()->confirmText(), QStringLiteral("Are you sure you want to remove this coverage layer?"));
        answerConfirm(QStringLiteral("Remove Layer"));
        QTRY_COMPARE(state.layers().size(), 0);
        QTRY_COMPARE(requestsTo(deleteRoute).size(), 1);
        QCOMPARE(QJsonDocument::fromJson(requestsTo(deleteRoute).first().body).object(), (QJsonObject{{"coverage_layer_id", "cov-17"}}));
    }

    // Both deletes are answered with status 500, and still the second one is sent, the list ends
    // empty and no message appears. A failed delete therefore neither stops the loop nor brings a
    // point back.
    void clearAllDeletesEachLayerDespiteFailures()
    {
        CoverageMapToolScreenState state;
        serveTiles(QStringLiteral("first"));
        state.onPointSelected(1, 1);
        // The first point must have its answer before the route is changed, or both layers could
        // end up with the id "second" and the order of the deletes could not be told.
        QVERIFY(settled(state));
        serveTiles(QStringLiteral("second"));
        state.onPointSelected(2, 2);
        QVERIFY(settled(state));
        m_server->setResponse(deleteRoute, {500, "application/json", "{}", {}});
        state.clear();
        answerConfirm(QStringLiteral("Clear All"));
        QTRY_COMPARE(requestsTo(deleteRoute).size(), 2);
        QCOMPARE(state.layers().size(), 0);
        QCOMPARE(QJsonDocument::fromJson(requestsTo(deleteRoute).at(0).body).object().value("coverage_layer_id").toString(), QStringLiteral("first"));
        QCOMPARE(QJsonDocument::fromJson(requestsTo(deleteRoute).at(1).body).object().value("coverage_layer_id").toString(), QStringLiteral("second"));
        QVERIFY(!dialogs()->messageVisible());
    }

    void anAnswerAfterRemovalOrClosingTouchesNothing()
    {
        serveTiles();
        // The delay leaves time to clear the point while its generation is still under way.
        m_server->answerDelayMs = 300;
        auto state = std::make_unique<CoverageMapToolScreenState>();
        QSignalSpy ended(state.get(), &CoverageMapToolScreenState::generationEnded);
        state->onPointSelected(1, 1);
        // The same position again opens the clear question, which works for a loading point too.
        state->onPointSelected(1, 1);
        answerConfirm(QStringLiteral("Clear Point"));
        QTRY_COMPARE(state->layers().size(), 0);
        // The signal is also given for a point that has left the list. It marks the moment after
        // which a wrongly handled answer would have shown up in the layers, the rows or the
        // overlays.
        QVERIFY(ended.wait(10000));
        QCOMPARE(state->layers().size(), 0);
        QCOMPARE(state->points()->count(), 0);
        QCOMPARE(state->overlays().size(), 0);
        // Closed while the next answer is on its way: it lands on no screen.
        m_server->answerDelayMs = 0;
        state->onPointSelected(2, 2);
        // No event loop has run since the point was placed, so its request is not counted yet. The
        // count must rise by one after the state is gone, which shows that an answer really was on
        // its way to a closed screen.
        const qsizetype before = m_server->requests.size();
        state.reset();
        QTRY_COMPARE(m_server->requests.size(), before + 1);
        answeredBehind();
        QVERIFY(dialogs()->messageGone());
    }

    // Settings -------------------------------------------------------------------------------------

    void layerSettingsRegenerateEvenUnchanged()
    {
        serveTiles();
        CoverageMapToolScreenState state;
        state.onPointSelected(1, 1);
        QVERIFY(settled(state));
        state.runMenuEntry(0, QStringLiteral("Layer Settings"));
        closeSettings(CoverageMapToolSettingsScreen::routeName(), CoverageMapToolSettingsScreenState::toVariant({std::nullopt, std::nullopt}));
        QTRY_COMPARE(requestsTo(coverageRoute).size(), 2);
        // The point must be settled before the next step, because "Layer Settings" does nothing on
        // a loading point and closeSettings would then wait for a screen that never opens.
        QVERIFY(settled(state));
        QCOMPARE(queryOf(requestsTo(coverageRoute).at(1)), QByteArray("lat_a=1.0&lon_a=1.0&ant_a=5&ant_b=1&previous_coverage_layer_id"));
        state.runMenuEntry(0, QStringLiteral("Layer Settings"));
        closeSettings(CoverageMapToolSettingsScreen::routeName(), CoverageMapToolSettingsScreenState::toVariant({12, std::nullopt}));
        QTRY_COMPARE(requestsTo(coverageRoute).size(), 3);
        QCOMPARE(queryOf(requestsTo(coverageRoute).at(2)), QByteArray("lat_a=1.0&lon_a=1.0&ant_a=12&ant_b=1&previous_coverage_layer_id"));
        QVERIFY(settled(state));
        // Back changes nothing and asks nothing.
        state.runMenuEntry(0, QStringLiteral("Layer Settings"));
        closeSettings(CoverageMapToolSettingsScreen::routeName(), QVariant());
        QTRY_VERIFY(NavigationHost::instance()->topRoute() != CoverageMapToolSettingsScreen::routeName());
        QCOMPARE(requestsTo(coverageRoute).size(), 3);
    }

    // The tool's own settings are the starting heights for points placed later. The existing point
    // keeps its 5 and is not asked for again, while the next one is sent with 9.
    void defaultHeightsServeNewPointsOnly()
    {
        serveTiles();
        CoverageMapToolScreenState state;
        state.onPointSelected(1, 1);
        QVERIFY(settled(state));
        state.openSettings();
        closeSettings(CoverageMapToolSettingsScreen::routeName(), CoverageMapToolSettingsScreenState::toVariant({9, std::nullopt}));
        QTRY_COMPARE(state.defaultPointAntennaHeight(), 9);
        QCOMPARE(state.defaultReceivingAntennaHeight(), 1);
        QCOMPARE(requestsTo(coverageRoute).size(), 1);
        QCOMPARE(state.layers().first()->pointAntennaHeight, 5);
        state.onPointSelected(2, 2);
        QVERIFY(settled(state));
        QCOMPARE(queryOf(requestsTo(coverageRoute).at(1)), QByteArray("lat_a=2.0&lon_a=2.0&ant_a=9&ant_b=1&previous_coverage_layer_id"));
        // Nones put the fixed defaults back.
        state.openSettings();
        closeSettings(CoverageMapToolSettingsScreen::routeName(), CoverageMapToolSettingsScreenState::toVariant({std::nullopt, std::nullopt}));
        QTRY_COMPARE(state.defaultPointAntennaHeight(), 5);
    }

    // Export and import ----------------------------------------------------------------------------

    void exportWritesThePointsUnderTheLocalTime()
    {
        serveTiles();
        // The time is built from local date parts and turned into milliseconds, so the local file
        // name comes out as 2025-03-03-140509 in whatever time zone the test runs.
        Clock::setSource([] { return QDateTime(QDate(2025, 3, 3), QTime(14, 5, 9)).toMSecsSinceEpoch(); });
        CoverageMapToolScreenState state;
        // The quotes in the name have to survive the way into JSON text and back.
        state.onPointSelected(-41.5, 174.25, QStringLiteral("Quay \"East\""));
        QVERIFY(settled(state));
        await(state.exportTask());
        QCOMPARE(m_saver.names, QStringList{"coverage_layers_2025-03-03-140509.json"});
        const QByteArray text = m_saver.contents.first();
        // Looks for a line break and two spaces before the key, which holds for indented JSON and
        // not for the compact form.
        QVERIFY2(text.contains("\n  \"layers\""), text.constData());
        const AntennaCoverageExport file = AntennaCoverageExport::fromFileText(text);
        QCOMPARE(file.layers->size(), 1);
        const ExportedLayer &layer = file.layers->first();
        QCOMPARE(layer.letter, std::optional<QString>("A"));
        QCOMPARE(layer.name, std::optional<QString>("Quay \"East\""));
        QCOMPARE(layer.latitude, std::optional(-41.5));
        QCOMPARE(layer.antennaHeightA, std::optional<qint64>(5));
        QCOMPARE(layer.antennaHeightB, std::optional<qint64>(1));
        expectMessage(QStringLiteral("Success"), QStringLiteral("Layers Exported!"));
    }

    // Cancelling the save is no error and stays silent, whereas a failed write shows the saver's
    // own text under "Export Failed".
    void exportOutcomes_data()
    {
        QTest::addColumn<bool>("cancelled");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("cancelled: no message") << true << false << "" << "";
        QTest::newRow("failed write") << false << true << "Export Failed" << "Disk full";
    }
    void exportOutcomes()
    {
        QFETCH(bool, cancelled);
        QFETCH(bool, fails);
        QFETCH(QString, title);
        QFETCH(QString, text);
        if (cancelled)
            m_saver.answer = std::nullopt;
        m_saver.fails = fails;
        CoverageMapToolScreenState state;
        await(state.exportTask());
        // An empty list is offered too.
        QCOMPARE(AntennaCoverageExport::fromFileText(m_saver.contents.first()).layers, std::optional(QList<ExportedLayer>()));
        // The save has ended, so any message it would show is queued by now.
        if (title.isEmpty())
            QVERIFY(dialogs()->messageGone());
        else
            expectMessage(title, text);
    }

    // Four entries go in and two come out. L lacks its second antenna height and M lies at
    // latitude 95, so both are skipped without a message, while K and A are kept with their own
    // letters and heights.
    void importSkipsIncompleteAndOffTheEarthEntries()
    {
        serveTiles();
        const QJsonArray layers{
            QJsonObject{{"letter", "K"}, {"name", "Kept"}, {"latitude", -41.0}, {"longitude", 174.0}, {"antenna_height_a", 8}, {"antenna_height_b", 2}},
            QJsonObject{{"letter", "L"}, {"name", "No receiver"}, {"latitude", -41.0}, {"longitude", 175.0}, {"antenna_height_a", 8}},
            QJsonObject{{"letter", "M"}, {"name", "North of the pole"}, {"latitude", 95.0}, {"longitude", 10.0}, {"antenna_height_a", 8}, {"antenna_height_b", 2}},
            QJsonObject{{"letter", "A"}, {"name", "Second"}, {"latitude", -40.0}, {"longitude", 176.0}, {"antenna_height_a", 3}, {"antenna_height_b", 1}},
        };
        const QByteArray file = json({{"layers", layers}});
        // The lambda holds its own copy of the file because the factory may be called after this
        // scope has moved on, and it builds a new picker per call. The pointer to m_picked ties it
        // to this test until tearDown replaces it.
        ServiceLocator::registerFactory<FilePickerService>([this, file] { return std::make_unique<ChosenFile>(file, &m_picked); });
        CoverageMapToolScreenState state;
        await(state.importTask());
        // File order, unsorted, letters as in the file.
        QCOMPARE(letters(state), (QStringList{"K", "A"}));
        QVERIFY(settled(state));
        // Both layers are asked for at once: each request is found by its point.
        const auto requests = requestsTo(coverageRoute);
        QCOMPARE(requests.size(), 2);
        const auto askedOnce = [&requests](const QByteArray &point) {
            return std::count_if(requests.begin(), requests.end(), [&](const auto &r) { return queryOf(r).startsWith(point); }) == 1;
        };
        // The closing ampersand makes the match exact: without it, ant_b=2 would also match a
        // height of 20.
        QVERIFY(askedOnce("lat_a=-41.0&lon_a=174.0&ant_a=8&ant_b=2&"));
        QVERIFY(askedOnce("lat_a=-40.0&lon_a=176.0&ant_a=3&ant_b=1&"));
        // With points present the file is refused before any dialog.
        await(state.importTask());
        // The count stays at the 1 of the first import, which shows that the second one was
        // refused before a file was asked for.
        QCOMPARE(m_picked, 1);
        expectMessage(QStringLiteral("Import Error"), QStringLiteral("Please remove all existing layers first."));
    }

    // A cancelled pick and a file without a layer list end silently with no points. Text that is
    // no JSON, or a value of the wrong kind, fails the import as a whole, whereas an entry that
    // merely lacks a value is skipped as in the test above.
    void importOutcomes_data()
    {
        QTest::addColumn<std::optional<QByteArray>>("file");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<QString>("refusal");   // empty: not looked at
        QTest::newRow("cancelled") << std::optional<QByteArray>() << false << QString();
        QTest::newRow("no layer list") << std::optional<QByteArray>("{}") << false << QString();
        QTest::newRow("not JSON") << std::optional<QByteArray>("layers: none") << true << QString();
        QTest::newRow("not an object") << std::optional<QByteArray>("[1, 2]") << true << QString();
        QTest::newRow("a layer of the wrong kind") << std::optional<QByteArray>("{\"layers\": [7]}") << true
                                                   << "The file's layers[0] must be an object, not a number.";
        // The index in the message counts from 0, so the second entry is layers[1]. The first
        // entry has just a letter and raises no complaint, since a missing value is not a wrong
        // kind. No point is added from a file that fails.
        QTest::newRow("a latitude of the wrong kind")
            << std::optional<QByteArray>(R"({"layers": [{"letter": "A"}, {"letter": "B", "latitude": "-36.8"}]})") << true
            << "The file's layers[1].latitude must be a number, not a string.";
    }
    void importOutcomes()
    {
        QFETCH(std::optional<QByteArray>, file);
        QFETCH(bool, failed);
        QFETCH(QString, refusal);
        ServiceLocator::registerFactory<FilePickerService>([this, file] { return std::make_unique<ChosenFile>(file, &m_picked); });
        CoverageMapToolScreenState state;
        await(state.importTask());
        // Holds for the cancelled row as well, because ChosenFile counts before it looks at its
        // contents.
        QCOMPARE(m_picked, 1);
        QCOMPARE(state.layers().size(), 0);
        if (failed)
            QCOMPARE(dialogs()->messageTitle(), QStringLiteral("Import Failed"));
        else
            QVERIFY(dialogs()->messageGone());
        if (!refusal.isEmpty())
            QCOMPARE(dialogs()->messageText(), refusal);
    }

    // Line of sight --------------------------------------------------------------------------------

    void theImageAddressCarriesTheFourteenKeys_data()
    {
        QTest::addColumn<QString>("nameA");
        QTest::addColumn<QString>("nameB");
        QTest::addColumn<QString>("expected");
        QTest::newRow("defaults") << "Point A" << "Point B"
            << "f=433.775&lat_a=-41.5&lon_a=174.0&ant_a=5&name_a=Point+A&lat_b=-41.25&lon_b=174.5&ant_b=5&name_b=Point+B&wood=0&font=6&w=1280&h=240&print=0";
        QTest::newRow("ampersand, empty, unicode") << "A&B" << "" << "f=433.775&lat_a=-41.5&lon_a=174.0&ant_a=5&name_a=A%26B&lat_b=-41.25&lon_b=174.5&ant_b=5&name_b&wood=0&font=6&w=1280&h=240&print=0";
        QTest::newRow("unreserved kept, others upper hex") << "a-b.c_d~e" << "Ridge \u00E9/1" << "f=433.775&lat_a=-41.5&lon_a=174.0&ant_a=5&name_a=a-b.c_d~e&lat_b=-41.25&lon_b=174.5&ant_b=5&name_b=Ridge+%C3%A9%2F1&wood=0&font=6&w=1280&h=240&print=0";
    }
    void theImageAddressCarriesTheFourteenKeys()
    {
        QFETCH(QString, nameA);
        QFETCH(QString, nameB);
        QFETCH(QString, expected);
        LosMapToolScreenState state;
        // Placing the second point starts an image request. It is left without an answer, as this
        // test looks at the built address alone.
        m_server->answerDelayMs = -1;
        state.onPointSelected(-41.5, 174.0);
        state.onPointSelected(-41.25, 174.5);
        // The names travel as the settings give them.
        state.openSettings();
        LosMapToolSettings settings{433.775, nameA, 5, nameB, 5};
        closeSettings(LosMapToolSettingsScreen::routeName(), LosMapToolSettingsScreenState::toVariant(settings));
        QTRY_COMPARE(state.pointAName(), nameA);
        // The host and the window size are passed in here, so the address is built without a
        // request. The fractions of the size do not reach it: a width of 1280.7 gives w=1280, and
        // a height of 720.9 gives h=240, the same as 720 gives in the next test.
        QCOMPARE(state.getLosProfileImageUrl(QStringLiteral("api.example.org"), QSizeF(1280.7, 720.9)),
                 QStringLiteral("https://api.example.org/api/v1/tools/generate-los-image?") + expected);
    }

    // The first point becomes A and the second B, which draws the line and asks for the image. A
    // further point moves B, and once A has been removed the next point fills A again while B
    // stays where it was.
    void pointsFollowTheAAndBRules()
    {
        m_server->setResponse(losRoute, {200, "image/png", TileStandIn::png(16, 0x224466), {}});
        // Set before the points are placed, since the window size goes into the address of the
        // request they start.
        WindowSize::setOverride(QSizeF(1280, 720));
        LosMapToolScreenState state;
        QSignalSpy ended(&state, &LosMapToolScreenState::requestEnded);
        state.onPointSelected(-41.5, 174.0);
        QVERIFY(state.hasPointA() && !state.hasPointB());
        QCOMPARE(state.pathLines().size(), 0);
        state.onPointSelected(-41.25, 174.5);
        QCOMPARE(state.pathLines().size(), 1);
        // wait looks for a signal given after it was called. The answer needs the event loop to
        // get through, and none runs between placing the point and this line, so the signal cannot
        // be missed.
        QVERIFY(ended.wait(10000));
        QVERIFY(state.hasImage());
        QCOMPARE(queryOf(requestsTo(losRoute).first()),
                 QByteArray("f=433.775&lat_a=-41.5&lon_a=174.0&ant_a=5&name_a=Point+A&lat_b=-41.25&lon_b=174.5&ant_b=5&name_b=Point+B&wood=0&font=6&w=1280&h=240&print=0"));
        // The stored address is exactly the one that was requested, host and encoded query
        // included.
        QCOMPARE(state.imageUrl(), QStringLiteral("https://") + m_server->host() + QString::fromLatin1(requestsTo(losRoute).first().target));
        // A's or B's own position changes nothing.
        state.onPointSelected(-41.5, 174.0);
        state.onPointSelected(-41.25, 174.5);
        QCOMPARE(state.pointB(), (std::optional(GeoPosition{-41.25, 174.5})));
        // A third point moves B and asks again.
        state.onPointSelected(-41.0, 175.0);
        QVERIFY(ended.wait(10000));
        QCOMPARE(state.pointB(), (std::optional(GeoPosition{-41.0, 175.0})));
        // Two requests in all also prove that the repeated positions of A and B asked for nothing.
        QCOMPARE(requestsTo(losRoute).size(), 2);
        // A removed: the line goes, the image stays; the next point is A and the image comes back.
        state.runMarkerMenuEntry(QStringLiteral("A"), QStringLiteral("Remove Point"));
        QVERIFY(QTest::qWaitFor([] { return dialogs()->confirmVisible(); }, 5000));
        QCOMPARE(dialogs()->confirmText(), QStringLiteral("Are you sure you want to remove this point?"));
        answerConfirm(QStringLiteral("Remove Point A"));
        QTRY_VERIFY(!state.hasPointA());
        QCOMPARE(state.pathLines().size(), 0);
        QVERIFY(state.hasImage());
        state.onPointSelected(-40.0, 176.0);
        // The free place is filled first: with B still set, the point becomes A and does not move
        // B.
        QCOMPARE(state.pointA(), (std::optional(GeoPosition{-40.0, 176.0})));
        QCOMPARE(state.pathLines().size(), 1);
        QVERIFY(ended.wait(10000));
        QCOMPARE(requestsTo(losRoute).size(), 3);
    }

    void aHostThatCannotBeReadAsksNothingAndSaysNoHostIsSet()
    {
        m_server->setResponse(losRoute, {200, "image/png", TileStandIn::png(16, 0x224466), {}});
        // The installed client reads the host at its first request, this one.
        UnreadablePreferences::store(Preferences::apiHost());
        LosMapToolScreenState state;
        QSignalSpy ended(&state, &LosMapToolScreenState::requestEnded);
        state.onPointSelected(1, 1);
        state.onPointSelected(2, 2);
        // Nothing waits on the network here: the request may have ended before the spy waits.
        QVERIFY(!ended.isEmpty() || ended.wait(10000));
        QVERIFY(QTest::qWaitFor([] { return dialogs()->messageVisible(); }, 5000));
        QCOMPARE(dialogs()->messageText(), QStringLiteral("No API host is set."));
        QVERIFY(requestsTo(losRoute).isEmpty());
        QVERIFY(!state.hasImage());
        QVERIFY(UnreadablePreferences::logged(Preferences::apiHost().key()) >= 1);
    }

    // One request and one end signal come from the two calls. The dropped refresh is not queued
    // for later and does not announce an end of its own.
    void aRefreshWhileLoadingIsDropped()
    {
        m_server->setResponse(losRoute, {200, "image/png", TileStandIn::png(16, 0x224466), {}});
        // Keeps the first request under way long enough for the refresh to fall into its loading
        // time.
        m_server->answerDelayMs = 300;
        LosMapToolScreenState state;
        QSignalSpy ended(&state, &LosMapToolScreenState::requestEnded);
        state.onPointSelected(1, 1);
        state.onPointSelected(2, 2);
        QVERIFY(state.loading());
        state.updateLosImage();
        QVERIFY(ended.wait(10000));
        QVERIFY(!state.loading());
        QCOMPARE(requestsTo(losRoute).size(), 1);
        QCOMPARE(ended.size(), 1);
    }

    // The content decides as well as the status: a page of HTML or an empty body is a failure even
    // with status 200. A failure shows an error but leaves the earlier image and its address in
    // place, so the two still belong together.
    void anAnswerThatIsNoImageIsAFailure_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("HTML with status 200") << 200 << QByteArray("<html><body>Service unavailable</body></html>");
        QTest::newRow("empty body") << 200 << QByteArray();
        QTest::newRow("status 500") << 500 << QByteArray("{\"message\":\"failed\"}");
    }
    void anAnswerThatIsNoImageIsAFailure()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        const QByteArray earlier = TileStandIn::png(16, 0x224466);
        m_server->setResponse(losRoute, {200, "image/png", earlier, {}});
        LosMapToolScreenState state;
        QSignalSpy ended(&state, &LosMapToolScreenState::requestEnded);
        state.onPointSelected(1, 1);
        state.onPointSelected(2, 2);
        QVERIFY(ended.wait(10000));
        const QString earlierUrl = state.imageUrl();
        // Changed after the first image has arrived. The third point below then moves B, which
        // starts the request that gets this answer.
        m_server->setResponse(losRoute, {status, "text/html", body, {}});
        state.onPointSelected(3, 3);
        QVERIFY(ended.wait(10000));
        QVERIFY(QTest::qWaitFor([] { return dialogs()->messageVisible(); }, 5000));
        QCOMPARE(dialogs()->messageKind(), QStringLiteral("error"));
        QVERIFY(!dialogs()->messageText().isEmpty());
        QCOMPARE(state.image(), earlier);
        QCOMPARE(state.imageUrl(), earlierUrl);
    }

    // Saved settings and a height from the marker menu each start a new request, even if the value
    // stays the same. The loop relies on that, since it waits for an end signal after each answer.
    void settingsAndHeightsRefreshTheImage()
    {
        m_server->setResponse(losRoute, {200, "image/png", TileStandIn::png(16, 0x224466), {}});
        LosMapToolScreenState state;
        QSignalSpy ended(&state, &LosMapToolScreenState::requestEnded);
        state.onPointSelected(1, 1);
        state.onPointSelected(2, 2);
        QVERIFY(ended.wait(10000));
        // Empty frequency and heights: the fixed fallbacks, not the radio's frequency.
        state.openSettings();
        closeSettings(LosMapToolSettingsScreen::routeName(),
                      LosMapToolSettingsScreenState::toVariant({std::nullopt, QString(), std::nullopt, QStringLiteral("Far"), 9}));
        QVERIFY(ended.wait(10000));
        QByteArray query = queryOf(requestsTo(losRoute).last());
        QVERIFY2(query.startsWith("f=915.0&"), query.constData());
        QVERIFY2(query.contains("&ant_a=5&name_a&lat_b"), query.constData());
        QVERIFY2(query.contains("&ant_b=9&name_b=Far&"), query.constData());
        // A height from the marker menu: its integer part; a non-number keeps the height; both refresh.
        const QList<std::pair<QString, QByteArray>> answers{{"7.9", "&ant_a=7&"}, {"tall", "&ant_a=7&"}, {"3e10", "&ant_a=7&"}};
        for (const auto &[typed, expected] : answers) {
            state.runMarkerMenuEntry(QStringLiteral("A"), QStringLiteral("Set Antenna Height"));
            QVERIFY(QTest::qWaitFor([] { return !dialogs()->dialogKind().isEmpty(); }, 5000));
            QVERIFY(dialogs()->dialogNumberKeyboard());
            answerDialog(QStringLiteral("Antenna Height (meters)"), typed);
            QVERIFY(ended.wait(10000));
            query = queryOf(requestsTo(losRoute).last());
            QVERIFY2(query.contains(expected), qPrintable(typed + QStringLiteral(": ") + QString::fromLatin1(query)));
        }
        // Back from the settings changes nothing and asks nothing.
        const qsizetype asked = requestsTo(losRoute).size();
        state.openSettings();
        closeSettings(LosMapToolSettingsScreen::routeName(), QVariant());
        QTRY_VERIFY(NavigationHost::instance()->topRoute() != LosMapToolSettingsScreen::routeName());
        QCOMPARE(requestsTo(losRoute).size(), asked);
        QCOMPARE(state.frequency(), 915.0);
    }

    void saveOpensTheImageAndCloseClearsEverything()
    {
        m_server->setResponse(losRoute, {200, "image/png", TileStandIn::png(16, 0x224466), {}});
        QList<QUrl> opened;
        // The opener stands in for the system's browser and holds a reference to a local list.
        // tearDown removes it, so it is not called after the list is gone.
        NavigationUtil::setUrlOpener([&opened](const QUrl &url) { opened.append(url); });
        LosMapToolScreenState state;
        QSignalSpy ended(&state, &LosMapToolScreenState::requestEnded);
        state.onPointSelected(1, 1);
        state.onPointSelected(2, 2);
        QVERIFY(ended.wait(10000));
        state.saveImage();
        QTRY_COMPARE(opened.size(), 1);
        // Compared in fully encoded form, because QUrl's default text may show some percent
        // escapes decoded and then differ from the stored address.
        QCOMPARE(opened.first().toString(QUrl::FullyEncoded), state.imageUrl());
        // Clearing asks first, then drops the points, the line, the image and its address
        // together.
        state.clear();
        answerConfirm(QStringLiteral("Clear Everything"));
        QTRY_VERIFY(!state.hasImage());
        QVERIFY(!state.hasPointA() && !state.hasPointB());
        QCOMPARE(state.pathLines().size(), 0);
        QCOMPARE(state.imageUrl(), QString());
        QCOMPARE(state.frequency(), 433.775);
    }

    // Clearing does not take the request back; its answer still arrives and still gives the end
    // signal, but no longer sets an image. The loading mark goes at the moment of clearing, as new
    // points would otherwise have their request dropped like a refresh during loading.
    void anImageAskedBeforeClearingStaysOff()
    {
        m_server->setResponse(losRoute, {200, "image/png", TileStandIn::png(16, 0x224466), {}});
        m_server->holdAnswers = true;
        LosMapToolScreenState state;
        QSignalSpy ended(&state, &LosMapToolScreenState::requestEnded);
        state.onPointSelected(1, 1);
        state.onPointSelected(2, 2);
        // The request has to have reached the server before the clearing, or there would be no
        // late answer to test.
        QTRY_COMPARE(requestsTo(losRoute).size(), 1);
        state.clear();
        answerConfirm(QStringLiteral("Clear Everything"));
        QTRY_VERIFY(!state.hasPointA());
        // Not loading any more: new points ask for their own image at once.
        QVERIFY(!state.loading());
        m_server->releaseHeldAnswers();
        QVERIFY(ended.wait(10000));
        QVERIFY(!state.hasImage());
        QCOMPARE(state.imageUrl(), QString());
        QVERIFY(!state.loading());
        state.onPointSelected(3, 3);
        state.onPointSelected(4, 4);
        QVERIFY(ended.wait(10000));
        QVERIFY(state.hasImage());
        // The new point A is at 3, so this tells the new image's address from that of the cleared
        // points, which had lat_a=1.0.
        QVERIFY2(state.imageUrl().contains(QLatin1String("lat_a=3.0&")), qPrintable(state.imageUrl()));
    }

    // The counterpart of the coverage tool's closing test. The state, and with it its signals, is
    // gone before the answer is released, so no spy can mark the end and the barrier request takes
    // that part.
    void anImageAfterClosingLandsNowhere()
    {
        m_server->setResponse(losRoute, {200, "image/png", TileStandIn::png(16, 0x224466), {}});
        m_server->holdAnswers = true;
        auto state = std::make_unique<LosMapToolScreenState>();
        state->onPointSelected(1, 1);
        state->onPointSelected(2, 2);
        // Closing before the request has been recorded would leave no held answer to release, and
        // the test would pass without testing anything.
        QTRY_COMPARE(requestsTo(losRoute).size(), 1);
        state.reset();
        // The answer comes and goes without a screen: nothing may crash or report.
        m_server->releaseHeldAnswers();
        answeredBehind();
        QVERIFY(dialogs()->messageGone());
    }
};

// The class with Q_OBJECT is declared in a .cpp file, so its moc output is included here, after
// the full declaration. Qt Test runs the private slots as tests and uses those ending in _data as
// the tables for the slot of the same name.
QTEST_MAIN(MapToolsTest)
#include "tst_map_tools.moc"
