/*
 * Tests the map's state object without a window: a bare MapView serves as its camera, and a fake
 * radio's database and self info supply its nodes. A test first writes the contacts, self info or
 * view size it needs, then calls openMap, which returns after the first contactsDelivered signal.
 * It then reads rows from the markers and results models and pixel positions from the view. Later
 * changes go through waitForList, so rows are read after the next delivery. The clock, the sheet
 * host and the connection manager are global instances, so a test that swaps one must put it back.
 */
#include "in_process_radio.h"
#include "test_base.h"
#include "test_util.h"

#include "radio/constants.h"
#include "radio/io/buffer_reader.h"
#include "radio/utils/clock.h"
#include "services/manager/connection_manager.h"
#include "store/preferences.h"
#include "ui/host/bottom_sheet_host.h"
#include "ui/map/map_marker_util.h"
#include "ui/map/map_view.h"
#include "ui/screens/contacts/contact_screen_state.h"
#include "ui/screens/map/map_position_sheet.h"
#include "ui/screens/map/map_widget_state.h"
#include "ui/screens/rows_model.h"

#include <QGuiApplication>
#include <QClipboard>
#include <QSignalSpy>

#include <memory>

namespace {
// All keys are 32 bytes long. The byte ab opens the repeater's key and closes the sensor's, so one
// search text can be tried at the start, at the end and anywhere; the chat key holds no ab.
const QByteArray chatKey = QByteArray::fromHex("c1") + QByteArray(31, '\x01');
const QByteArray repeaterKey = QByteArray::fromHex("ab") + QByteArray(31, '\x02');
const QByteArray sensorKey = QByteArray::fromHex("5e") + QByteArray(30, '\x03') + QByteArray::fromHex("ab");
// In seconds. The clock source multiplies it by 1000 for milliseconds, which needs the 64-bit
// type.
constexpr qint64 now = 1767225600;

// Takes degrees and stores whole millionths, so -41.2 becomes -41200000. Rounding comes before the
// cast, since a product that falls just short of a whole number would otherwise be cut to its
// neighbour. The last advert lies 7200 seconds before the fixed clock, which the labels show as
// 2h.
ContactResponse node(const QByteArray &key, int type, const QString &name, double latitude, double longitude)
{
    ContactResponse c;
    c.publicKey = key;
    c.type = type;
    c.advName = name;
    c.advLat = int32_t(std::lround(latitude * 1e6));
    c.advLon = int32_t(std::lround(longitude * 1e6));
    c.lastAdvert = c.lastMod = uint32_t(now - 7200);
    return c;
}

QStringList namesOf(const RowsModel *model)
{
    QStringList names;
    for (const QVariantMap &row : model->rows())
        names << row.value("name").toString();
    return names;
}

// The first row of that name, or an empty map if there is none. A lookup in the empty map gives an
// empty text, so a test that expects an empty text must also prove that the row exists.
QVariantMap rowNamed(const RowsModel *model, const QString &name)
{
    for (const QVariantMap &row : model->rows())
        if (row.value("name").toString() == name)
            return row;
    return {};
}
} // namespace

/**
 * The contacts map's state against an in-process fake radio and its database: the filter and its
 * stored choice, the search label and results, the first fit of a sized map, the own node, the
 * last-heard ages and the long-press actions.
 */
class MapWidgetTest : public TestBase
{
    Q_OBJECT

    std::unique_ptr<InProcessRadio> m_fake;
    // Owned here; the state gets a plain pointer through setMap, so the view has to outlive it.
    // Tests keep their states in locals, which are gone before tearDown resets the view.
    std::unique_ptr<MapView> m_view;

    // The clock is fixed first, so nothing made later sees real time. The own node at -41.1, 174.2
    // lies inside the box around the three contacts and does not widen the first fit. Starting
    // from the default camera lets a test tell an untouched view from a fitted one.
    void setUp() override
    {
        Clock::setSource([] { return now * 1000; });
        BottomSheetHost::setInstance(new BottomSheetHost(this));
        m_fake = std::make_unique<InProcessRadio>();
        m_fake->radio->self.name = QStringLiteral("Base");
        m_fake->radio->self.advLat = -41100000;
        m_fake->radio->self.advLon = 174200000;
        m_fake->radio->contacts = {node(chatKey, 1, QStringLiteral("alpha"), -41.0, 174.0),
                                   node(repeaterKey, 2, QStringLiteral("Zed Hill"), -41.2, 174.5),
                                   node(sensorKey, 4, QStringLiteral("sensor 9"), -41.3, 174.7)};
        m_fake->install(this);
        m_view = std::make_unique<MapView>();
        m_view->setSize(QSizeF(420, 600));
        m_view->moveTo(MapWidgetState::defaultLatitude, MapWidgetState::defaultLongitude, MapWidgetState::defaultZoom);
    }

    void tearDown() override
    {
        m_view.reset();
        m_fake->uninstall();
        m_fake.reset();
        BottomSheetHost::setInstance(nullptr);
        Clock::setSource({});
    }

    /** Opened as the view opens it; returns once the first list is drawn. */
    std::unique_ptr<MapWidgetState> openMap(std::optional<GeoPosition> centre = std::nullopt, double zoom = -1)
    {
        // The spy is connected before componentComplete, so a list delivered inside that call
        // counts too. A timeout only warns, because the QTest check macros return without a value
        // and do not fit a function that returns one; the test's own checks then meet a state
        // without its list.
        auto state = std::make_unique<MapWidgetState>();
        if (centre)
            state->setInitialCentre(QVariantMap{{"latitude", centre->latitude}, {"longitude", centre->longitude}});
        state->setInitialZoom(zoom);
        state->setMap(m_view.get());
        QSignalSpy delivered(state.get(), &MapWidgetState::contactsDelivered);
        state->componentComplete();
        if (!QTest::qWaitFor([&] { return !delivered.isEmpty(); }, 20000))
            qWarning("no contact list was delivered");
        return state;
    }
    /** A later list, after a write to the contacts (a loaded machine can take seconds over it). The write's
        own wait runs the event loop, so the list may already have come when it returns. */
    static void waitForList(MapWidgetState &state, const std::function<void()> &change)
    {
        // The spy must exist before change() runs, or a list that arrives during the call would be
        // missed and the wait would time out. One delivery ends the wait.
        QSignalSpy delivered(&state, &MapWidgetState::contactsDelivered);
        change();
        QTRY_VERIFY_WITH_TIMEOUT(!delivered.isEmpty(), 20000);
    }
    /** Stores the fixture's contact with a new position. */
    void placeContact(const QByteArray &key, qint64 lat, qint64 lon)
    {
        // Changes a local copy and writes it to the database, so the other fields keep the
        // fixture's values. Positions are in millionths: -40000000 is latitude -40.
        ContactResponse c = m_fake->onRadio(key);
        c.advLat = int32_t(lat);
        c.advLon = int32_t(lon);
        await(InProcessRadio::db().upsertContact(c));
    }
    bool inView(double latitude, double longitude) const
    {
        const QPointF p = m_view->toView(latitude, longitude);
        return p.x() >= 0 && p.y() >= 0 && p.x() <= m_view->width() && p.y() <= m_view->height();
    }

private Q_SLOTS:
    // The filter

    void theFilterIsOneStoredChoice_data()
    {
        // Markers come in list order, contacts first and the own node last. The own node counts as
        // a user, so chat shows two nodes, but it is neither a repeater nor a favourite. The
        // label's noun is singular for 1 and plural for 0 and 2.
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QStringList>("markers");
        QTest::newRow("all") << "all" << "Search 4 Nodes..." << QStringList{"alpha", "Zed Hill", "sensor 9", "Base"};
        QTest::newRow("repeater") << "repeater" << "Search 1 Repeater..." << QStringList{"Zed Hill"};
        QTest::newRow("chat, with the own node") << "chat" << "Search 2 Users..." << QStringList{"alpha", "Base"};
        QTest::newRow("room") << "room" << "Search 0 Room Servers..." << QStringList{};
        QTest::newRow("favourite sensor") << "favourite" << "Search 1 Favourite..." << QStringList{"sensor 9"};
    }
    void theFilterIsOneStoredChoice()
    {
        QFETCH(QString, value);
        QFETCH(QString, label);
        QFETCH(QStringList, markers);
        ContactResponse favourite = m_fake->onRadio(sensorKey);
        favourite.flags = 1;
        await(InProcessRadio::db().upsertContact(favourite));
        auto map = openMap();
        QCOMPARE(map->searchLabel(), QStringLiteral("Search 4 Nodes..."));
        QVERIFY(!map->isFiltered());
        // Chat is chosen first so that the next toggle has something to replace: the filter must
        // end with one value, not two. In the chat row the same value is toggled twice and stays
        // chosen.
        await(map->toggleMapContactsFilter(QStringLiteral("chat")));
        await(map->toggleMapContactsFilter(value));
        QCOMPARE(map->filter(), QStringList{value});
        QCOMPARE(map->searchLabel(), label);
        QCOMPARE(namesOf(map->markers()), markers);
        QCOMPARE(map->isFiltered(), value != "all");
        QCOMPARE(await(PreferenceReads::strict(Preferences::filterMapContactsBy())), QStringList{value});
        // A later opening (a restart) starts with it.
        map.reset();
        auto again = openMap();
        QCOMPARE(again->filter(), QStringList{value});
        QCOMPARE(again->searchLabel(), label);
    }

    // Positions

    void nodesOffTheMapAreListedInRed_data()
    {
        // Latitude 0 counts as no position, even though the own radio's longitude of 174.2 is
        // valid. The other rows lie past a pole, at 95 and -90.5 degrees in millionths.
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("lat");
        QTest::newRow("own radio at latitude 0") << "Base" << qint64(0);
        QTest::newRow("contact at latitude 95") << "alpha" << qint64(95000000);
        QTest::newRow("contact at latitude -90.5") << "alpha" << qint64(-90500000);
    }
    void nodesOffTheMapAreListedInRed()
    {
        QFETCH(QString, name);
        QFETCH(qint64, lat);
        if (name == "Base")
            await(m_fake->managers.connections->setCurrentSelfInfo([&] {
                SelfInfoResponse self = m_fake->radio->self;
                self.advLat = int32_t(lat);
                return self;
            }()));
        else
            placeContact(chatKey, lat, 174000000);
        auto map = openMap();
        QCOMPARE(map->searchLabel(), QStringLiteral("Search 3 Nodes..."));
        QVERIFY(!namesOf(map->markers()).contains(name));
        // The fit leaves it out too: everything drawn is in view.
        for (const QVariantMap &row : map->markers()->rows())
            QVERIFY(inView(row.value("latitude").toDouble(), row.value("longitude").toDouble()));
        map->setSearchText(name);
        // The search still finds the node that the map leaves out. If the row were absent,
        // hasPosition would be an invalid variant and not false, so the comparison also proves the
        // row is there.
        const QVariantMap result = rowNamed(map->results(), name);
        QCOMPARE(result.value("hasPosition"), QVariant(false));
        map->resultTapped(result.value("key").toString());
        QCOMPARE(DialogHost::instance()->messageText(), QStringLiteral("Contact doesn't have a valid position."));
        QCOMPARE(DialogHost::instance()->messageTitle(), QStringLiteral("Can't Navigate Map"));
    }

    // The search

    void searchMatchesNamesAndKeyEnds_data()
    {
        // A leading < ties the text to the start of the hex key and a trailing > to its end;
        // without them it may match anywhere in the key or the name. So ab finds the repeater, the
        // sensor, or both plus the own node. A lone < matches all four nodes, an empty text none.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("results");
        // Code-unit order: capitals first.
        QTest::newRow("every key") << "<" << QStringList{"Base", "Zed Hill", "alpha", "sensor 9"};
        QTest::newRow("first key byte") << "<ab" << QStringList{"Zed Hill"};
        QTest::newRow("last key byte") << "ab>" << QStringList{"sensor 9"};
        // The own key (a0 a1 ... bf) holds ab too.
        QTest::newRow("anywhere in a key") << "ab" << QStringList{"Base", "Zed Hill", "sensor 9"};
        QTest::newRow("name, any case") << "ZED" << QStringList{"Zed Hill"};
        QTest::newRow("nothing") << "qq" << QStringList{};
        QTest::newRow("no search, no panel") << "" << QStringList{};
    }
    void searchMatchesNamesAndKeyEnds()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, results);
        auto map = openMap();
        map->setSearchText(text);
        QCOMPARE(namesOf(map->results()), results);
        // The markers stay whatever the search.
        QCOMPARE(map->markers()->count(), 4);
        QCOMPARE(map->searchLabel(), QStringLiteral("Search 4 Nodes..."));
    }

    void aResultMovesTheCameraToIt()
    {
        auto map = openMap();
        map->setSearchText(QStringLiteral("zed"));
        map->resultTapped(map->results()->valueAt(0, "key").toString());
        QCOMPARE(m_view->zoom(), MapWidgetState::resultZoom);
        QVERIFY(std::abs(m_view->latitude() + 41.2) < 1e-9);
        QVERIFY(std::abs(m_view->longitude() - 174.5) < 1e-9);
    }

    // The camera

    void theFirstListFitsTheMapOnce()
    {
        auto map = openMap();
        QVERIFY(map->fitted());
        QCOMPARE_LE(m_view->zoom(), 19.0);
        QVERIFY(m_view->zoom() > MapWidgetState::defaultZoom);
        for (const QVariantMap &row : map->markers()->rows())
            QVERIFY(inView(row.value("latitude").toDouble(), row.value("longitude").toDouble()));
        // One level out from the tightest fit: the 16-pixel margin is far from the nodes.
        const QPointF west = m_view->toView(-41.0, 174.0), east = m_view->toView(-41.3, 174.7);
        // alpha at 174.0 and the sensor at 174.7 are the outermost nodes, and their distance
        // limits the fit. The tightest fit would put them at x 16 and 404 of 420. At least one
        // must lie 60 pixels further in, past 76 or short of 344.
        QVERIFY(west.x() > 16 + 60 || east.x() < m_view->width() - 16 - 60);

        // Later lists leave the camera where the user put it.
        m_view->moveTo(10, 10, 3);
        waitForList(*map, [this] { placeContact(chatKey, -40000000, 175000000); });
        QCOMPARE(m_view->latitude(), 10.0);
        QCOMPARE(m_view->zoom(), 3.0);
        // So does a new self info, though the own node follows it.
        SelfInfoResponse moved = m_fake->radio->self;
        moved.advLat = -42000000;
        // A new self info ends in contactsDelivered just as a contact write does, so the same wait
        // serves for the own node.
        waitForList(*map, [&] { await(m_fake->managers.connections->setCurrentSelfInfo(moved)); });
        QCOMPARE(m_view->zoom(), 3.0);
        QCOMPARE(rowNamed(map->markers(), "Base").value("latitude").toDouble(), -42.0);
        // The refresh button fits again.
        waitForList(*map, [&] { map->refresh(); });
        QVERIFY(m_view->zoom() > 3.0);
        QVERIFY(inView(-40.0, 175.0) && inView(-42.0, 174.2));
    }

    void aLoneNodeShowsAtZoom19()
    {
        // Leaves the own node at -41.1 alone. A single point has no extent to fit, so the zoom
        // stops at its upper limit.
        for (const QByteArray &key : {chatKey, repeaterKey, sensorKey})
            await(InProcessRadio::db().deleteContactByPublicKey(key));
        auto map = openMap();
        QCOMPARE(m_view->zoom(), 19.0);
        QVERIFY(std::abs(m_view->latitude() + 41.1) < 1e-9);
    }

    void nothingToShowCountsAsFitted()
    {
        await(m_fake->managers.connections->setCurrentSelfInfo([&] {
            SelfInfoResponse self = m_fake->radio->self;
            self.advLat = 0;
            return self;
        }()));
        for (const QByteArray &key : {chatKey, repeaterKey, sensorKey})
            placeContact(key, 0, 0);
        auto map = openMap();
        // The fit counts as done although the camera stayed at its default. If it were still owed,
        // the next list with a position would pull the map away from the user.
        QVERIFY(map->fitted());
        QCOMPARE(m_view->latitude(), MapWidgetState::defaultLatitude);
        QCOMPARE(m_view->zoom(), MapWidgetState::defaultZoom);
        // A node that then gets a position does not move it.
        waitForList(*map, [this] { placeContact(chatKey, -40000000, 175000000); });
        QCOMPARE(m_view->zoom(), MapWidgetState::defaultZoom);
    }

    // A tab not shown has no size: it is placed when it gets one, or by a later list.
    void aMapWithoutSizeIsPlacedOnceItHasOne_data()
    {
        QTest::addColumn<bool>("byList");
        QTest::newRow("the size comes") << false;
        QTest::newRow("a list comes after the size") << true;
    }
    void aMapWithoutSizeIsPlacedOnceItHasOne()
    {
        QFETCH(bool, byList);
        m_view->setSize(QSizeF(0, 0));
        auto map = openMap();
        QVERIFY(!map->fitted());
        QCOMPARE(m_view->zoom(), MapWidgetState::defaultZoom);
        m_view->setWidth(420);
        QVERIFY(!map->fitted());
        if (byList) {
            // With the map detached, the state cannot react to the height. Attaching a view that
            // already has a size does not fit it either; the next list does, with alpha already at
            // its new place.
            map->setMap(nullptr);
            m_view->setHeight(600);
            map->setMap(m_view.get());
            QVERIFY(!map->fitted());
            waitForList(*map, [this] { placeContact(chatKey, -40000000, 175000000); });
        } else {
            // The fit happens within this call, as the check below does not wait.
            m_view->setHeight(600);
        }
        QVERIFY(map->fitted());
        QVERIFY(inView(byList ? -40.0 : -41.0, byList ? 175.0 : 174.0) && inView(-41.3, 174.7));
    }

    void anInitialCentreIsWhereTheMapOpens_data()
    {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<double>("shown");
        QTest::newRow("from the contact screen") << 16.0 << 16.0;
        QTest::newRow("no zoom given") << -1.0 << 14.0;
    }
    void anInitialCentreIsWhereTheMapOpens()
    {
        QFETCH(double, zoom);
        QFETCH(double, shown);
        // The centre lies well north of all the nodes, so a fit to them could not leave the camera
        // here. A given centre takes the place of the first fit.
        auto map = openMap(GeoPosition{-36.5, 174.25}, zoom);
        QVERIFY(map->fitted());
        QCOMPARE(m_view->zoom(), shown);
        QCOMPARE(m_view->latitude(), -36.5);
        QCOMPARE(m_view->longitude(), 174.25);
    }

    void aNewDatabaseFitsAgain()
    {
        auto map = openMap();
        // Zoom 3 marks a camera moved by hand. A plain new self info leaves such a camera alone,
        // as theFirstListFitsTheMapOnce shows; here the database is shut down and opened again,
        // and the map starts over with a new fit.
        m_view->moveTo(10, 10, 3);
        // The same identity opened again is announced as a new database.
        waitForList(*map, [&] { await(DatabaseManager::shutdown()); await(m_fake->managers.connections->setCurrentSelfInfo(m_fake->radio->self, true)); });
        QVERIFY(map->fitted());
        QVERIFY(m_view->zoom() > 3.0);
    }

    // Labels and the own node

    void lastHeardAgesFollowTheStoredFlag()
    {
        auto map = openMap();
        QVERIFY(map->showLastHeard());
        const QVariantMap repeater = rowNamed(map->markers(), "Zed Hill");
        QCOMPARE(repeater.value("trailingText").toString(), QStringLiteral("2h"));
        QCOMPARE(MapMarkerUtil::labelText("Zed Hill", repeater.value("trailingText").toString()), QStringLiteral("Zed Hill \u2022 2h"));
        // The own node has no time of its own.
        QCOMPARE(rowNamed(map->markers(), "Base").value("trailingText").toString(), QString());
        // Also proves that the Base row was found, without which the empty text above would mean
        // nothing.
        QCOMPARE(rowNamed(map->markers(), "Base").value("isSelf"), QVariant(true));

        await(map->toggleShowLastHeard());
        QVERIFY(!map->showLastHeard());
        QCOMPARE(await(PreferenceReads::strict(Preferences::isMapLastHeardEnabled())), false);
        QCOMPARE(rowNamed(map->markers(), "Zed Hill").value("trailingText").toString(), QString());
        await(map->toggleShowLastHeard());
        QCOMPARE(await(PreferenceReads::strict(Preferences::isMapLastHeardEnabled())), true);
        QCOMPARE(rowNamed(map->markers(), "Zed Hill").value("trailingText").toString(), QStringLiteral("2h"));
    }

    void withoutSelfInfoTheOwnNodeIsLeftOut()
    {
        auto map = openMap();
        m_fake->managers.connections->setCurrentConnection(nullptr);
        // A manager that was given no self info becomes the global instance, so the refreshed list
        // holds the three contacts alone. The installed one must be put back before this one is
        // deleted, or the instance would point at freed memory.
        auto *fresh = new ConnectionManager;
        ConnectionManager *installed = m_fake->managers.connections.get();
        ConnectionManager::setInstance(fresh);
        map->refresh();
        QTRY_COMPARE(map->markers()->count(), 3);
        QVERIFY(!namesOf(map->markers()).contains("Base"));
        ConnectionManager::setInstance(installed);
        delete fresh;
    }

    void markerTapsOpenTheContactOrTellOfTheOwnRadio()
    {
        auto map = openMap();
        map->markerTapped(rowNamed(map->markers(), "Base").value("key").toString());
        QCOMPARE(DialogHost::instance()->messageText(), QStringLiteral("This is your companion radio position."));
        QCOMPARE(DialogHost::instance()->messageTitle(), QStringLiteral("Base"));
        map->markerTapped(rowNamed(map->markers(), "Zed Hill").value("key").toString());
        QTRY_COMPARE(NavigationHost::instance()->topRoute(), ContactScreen::routeName());
    }

    // The long-press sheet

    void setAsMyPositionSendsThePointAndMovesTheOwnNode()
    {
        auto map = openMap();
        const double zoom = m_view->zoom(), latitude = m_view->latitude();
        map->longPressed(-41.5, 172.25);
        QTRY_VERIFY(BottomSheetHost::instance()->isOpen());
        auto *sheet = qobject_cast<MapPositionSheetState *>(BottomSheetHost::instance()->sheetState());
        QVERIFY(sheet);
        QCOMPARE(sheet->title(), QStringLiteral("Position"));
        QCOMPARE(sheet->subtitle(), QStringLiteral("-41.500000,172.250000"));
        QCOMPARE(sheet->actions().size(), 2);
        QCOMPARE(sheet->actions().at(1).toMap().value("title").toString(), QStringLiteral("Set as My Position"));
        // Counted first, so commands sent earlier do not matter. The sheet closes at once, while
        // the command reaches the radio later and has to be waited for.
        const int sent = m_fake->commandsOf(Constants::commandCodes.setAdvertLatLon);
        sheet->activate(1);
        QVERIFY(!BottomSheetHost::instance()->isOpen());
        QTRY_COMPARE(m_fake->commandsOf(Constants::commandCodes.setAdvertLatLon), sent + 1);
        QByteArray setCommand;
        // Keeps the last command with that code, the one just sent. Byte 0 is the code, so reading
        // starts at byte 1: latitude, then longitude, as little-endian 32-bit millionths, with
        // -41.5 as -41500000.
        for (const QByteArray &c : std::as_const(m_fake->radio->commands))
            if (c.at(0) == char(Constants::commandCodes.setAdvertLatLon))
                setCommand = c;
        BufferReader reader(setCommand.mid(1));
        QCOMPARE(reader.readInt32LE(), -41500000);
        QCOMPARE(reader.readInt32LE(), 172250000);
        QTRY_COMPARE(DialogHost::instance()->messageText(), QStringLiteral("Position has been saved"));
        QTRY_COMPARE(rowNamed(map->markers(), "Base").value("latitude").toDouble(), -41.5);
        QCOMPARE(rowNamed(map->markers(), "Base").value("longitude").toDouble(), 172.25);
        QCOMPARE(m_view->zoom(), zoom);
        QCOMPARE(m_view->latitude(), latitude);
    }

    void copyToClipboardCopiesTheText()
    {
        auto map = openMap();
        map->longPressed(-41.5, 172.25);
        QTRY_VERIFY(BottomSheetHost::instance()->isOpen());
        auto *sheet = qobject_cast<MapPositionSheetState *>(BottomSheetHost::instance()->sheetState());
        QVERIFY(sheet);
        // Action 0 copies the sheet's text, six decimals and a comma without a space, and must
        // send no position to the radio.
        sheet->activate(0);
        QTRY_COMPARE(DialogHost::instance()->messageTitle(), QStringLiteral("Copied to Clipboard"));
        QCOMPARE(DialogHost::instance()->messageText(), QStringLiteral("-41.500000,172.250000"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("-41.500000,172.250000"));
        QCOMPARE(m_fake->commandsOf(Constants::commandCodes.setAdvertLatLon), 0);
    }

    // Closing

    void aClosedMapFollowsNothing()
    {
        auto map = openMap();
        QVERIFY(map->isSubscribed());
        map.reset();
        // What the closed map subscribed to goes on without it.
        placeContact(chatKey, -40000000, 175000000);
        await(m_fake->managers.connections->setCurrentSelfInfo(m_fake->radio->self));
        await(DatabaseManager::shutdown());
        await(m_fake->managers.connections->setCurrentSelfInfo(m_fake->radio->self, true));
        // There is no value to compare. Each step above changes something an open map follows, and
        // a callback still bound to the destroyed state would touch freed memory; this lets events
        // that are still queued run before the test ends.
        QTest::qWait(0);
    }
};

QTEST_MAIN(MapWidgetTest)
#include "tst_map_widget.moc"
