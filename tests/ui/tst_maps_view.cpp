/*
 * Runs three user scenarios through the whole window: items are found by object name and clicked,
 * and the outcome is read from the items, the fake radio, the preferences or the dialog host.
 * setUp starts the tile and node list servers and fills the radio before the window opens; a test
 * then connects, navigates and works on the map. Clicks set off animations, commands and requests,
 * so most results are polled for, and a step waits for the last popup to settle before it clicks
 * again.
 */
#include "api_stand_in.h"
#include "map_test_util.h"
#include "radio_window_test.h"
#include "task_probe.h"
#include "test_util.h"
#include "window_probe.h"

#include "radio/constants.h"
#include "radio/io/buffer_reader.h"
#include "services/api/api.h"
#include "services/manager/connection_manager.h"
#include "store/manager/database_manager.h"
#include "store/preferences.h"
#include "ui/host/bottom_sheet_host.h"
#include "ui/host/dialog_host.h"
#include "ui/host/navigation_host.h"
#include "ui/map/custom_marker_cluster_layer_widget.h"
#include "ui/map/map_view.h"
#include "ui/map/tile_fetcher.h"
#include "ui/qml_setup.h"
#include "ui/screens/contacts/contact_screen_state.h"
#include "ui/screens/map/internet_map_screen_state.h"
#include "ui/screens/map/map_widget_state.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <cmath>

// The QML module is linked in as a static plugin. Nothing else here refers to its plugin class, so
// without this line the linker could drop it and the module's types would not load.
Q_IMPORT_QML_PLUGIN(Quorvane_UiPlugin)

namespace {
// The first key byte tells the contacts apart; the other 31 are the same. Degrees are rounded to
// whole millionths before the cast. The last advert is two hours before the real time, which gives
// the 2h in the marker labels.
ContactResponse stored(char keyByte, int type, const QString &name, double latitude, double longitude)
{
    ContactResponse c;
    c.publicKey = QByteArray(1, keyByte) + QByteArray(31, '\x42');
    c.type = type;
    c.advName = name;
    c.advLat = int32_t(std::lround(latitude * 1e6));
    c.advLon = int32_t(std::lround(longitude * 1e6));
    c.lastAdvert = c.lastMod = uint32_t(QDateTime::currentSecsSinceEpoch() - 7200);
    return c;
}

// One entry as the node list serves it: the 32-byte key as 64 hex digits and the position in plain
// degrees, so a latitude of 200 can be given to a node off the earth.
QJsonObject uploaded(int first, int type, const QString &name, double latitude, double longitude)
{
    const QString key = QString::fromLatin1((QByteArray(1, char(first)) + QByteArray(31, '\x5a')).toHex());
    return QJsonObject{{"public_key", key}, {"type", type}, {"name", name}, {"latitude", latitude}, {"longitude", longitude}};
}
} // namespace

/**
 * The Map tab, the contact map screen and the internet map in the application's window, driven as a
 * user would after connecting to a fake radio over TCP, on stand-in tiles and a stand-in node list.
 * With QUORVANE_SCREENSHOT_DIR set it saves each state (run under xvfb-run to look at them).
 */
class MapsViewTest : public RadioWindowTest
{
    Q_OBJECT

    MapTestUtil::StandInTiles m_tiles;
    ApiStandIn m_apiStandIn;
    // Borrowed from m_apiStandIn, which holds the server; valid between install and uninstall.
    HttpsStandIn *m_api = nullptr;

    // Looks for the field inside the named bar, as more than one bar has a searchField. Gives an
    // empty text while no field is found, so callers can poll it.
    QString searchLabel(const char *bar) const
    {
        QQuickItem *field = onlyVisible("searchField", onlyVisible(bar));
        return field ? field->property("placeholderText").toString() : QString();
    }
    QQuickItem *markerNamed(const QString &name) const
    {
        for (QQuickItem *marker : visibleItems("contactMarker"))
            if (marker->property("name").toString() == name)
                return marker;
        return nullptr;
    }
    /** The filter menu's entry of that label, once the menu is open. */
    QQuickItem *filterEntry(const QString &label) const
    {
        // An entry is drawn as a checkbox or as a radio button, so both object names are tried.
        // Null until the entry is visible, which lets callers poll.
        for (const char *kind : {"filterEntry_checkbox", "filterEntry_radio"})
            for (QQuickItem *entry : visibleItems(kind))
                if (textOf(onlyVisible("filterLabel", entry)) == label)
                    return entry;
        return nullptr;
    }
    /** The bottom sheet has slid all the way in. */
    void waitForSheet()
    {
        // The position property reaches 1 when the sheet is fully in. Before that its rows are
        // still moving, and a click worked out from their place could miss them.
        QObject *sheet = m_window->findChild<QObject *>(QStringLiteral("bottomSheet"));
        QVERIFY(sheet);
        QTRY_COMPARE(sheet->property("position").toReal(), 1.0);
    }
    // The order matters: the map has to be shown before its state can be asked, and the first fit
    // moves the camera, so tiles awaited before it would be the wrong ones.
    void openMapTab()
    {
        click(onlyVisible("mapTabButton"));
        MapView *map = nullptr;
        QTRY_VERIFY((map = shownMap("contactsMap")));
        QTRY_VERIFY(onlyVisible("mapTab")->property("mapState").value<MapWidgetState *>()->fitted());
        waitForTiles(map);
    }

protected:
    // The tiles start first because the node list server is installed with their certificate, and
    // the radio is filled before the window can connect to it. Aroha and Tane lie 0.0001 degrees
    // apart, close enough to share a cluster badge. Nomad at 0, 0 has no position, so five of the
    // six nodes, the own one included, can be drawn.
    void setUp() override
    {
        m_tiles.start();
        QVERIFY(m_apiStandIn.install(m_tiles.certificate));
        m_api = m_apiStandIn.server.get();

        startRadio();
        FakeRadio &radio = m_server->radio;
        radio.self.name = QStringLiteral("Base Camp");
        radio.self.type = 1;
        radio.self.advLat = -41290000;
        radio.self.advLon = 174780000;
        radio.contacts = {stored('\x21', 1, QStringLiteral("Aroha \U0001F33F"), -41.2865, 174.7762),
                          stored('\x22', 1, QStringLiteral("Tane"), -41.2866, 174.7763),
                          stored('\xab', 2, QStringLiteral("Zed Hill Repeater"), -41.2500, 174.7000),
                          stored('\x5e', 4, QStringLiteral("Soil Sensor"), -41.3200, 174.8200),
                          stored('\x33', 1, QStringLiteral("Nomad"), 0, 0)};
        openWindow();
    }

    // Takes things down in the reverse order of setUp. m_api is cleared before the server it
    // points to is uninstalled.
    void tearDown() override
    {
        stopRadio();
        m_api = nullptr;
        m_apiStandIn.uninstall();
        m_tiles.stop();
    }

private Q_SLOTS:
    // Runs once before the first test, so the style is chosen before a window loads its controls.
    void initTestCase() { QmlSetup::setStyle(); }

    void theMapTabFiltersSearchesAndSetsTheOwnPosition()
    {
        connectToRadio();
        // A failed check inside a helper returns from that helper only. Without this test the
        // scenario would go on with no connection and fail again in places that hide the cause,
        // hence the same guard after the other helpers.
        if (QTest::currentTestFailed())
            return;
        openMapTab();
        if (QTest::currentTestFailed())
            return;
        MapView *map = shownMap("contactsMap");
        QCOMPARE(searchLabel("mapSearchBar"), QStringLiteral("Search 5 Nodes..."));
        auto *layer = map->findChild<CustomMarkerClusterLayerWidget *>(QStringLiteral("mapClusterLayer"));
        QVERIFY(layer);
        // The two neighbours share a badge; the others stand alone with their labels.
        QTRY_COMPARE(layer->clusterCount(), 1);
        QVERIFY(markerNamed(QStringLiteral("Zed Hill Repeater")));
        QVERIFY(!markerNamed(QStringLiteral("Nomad")));
        QCOMPARE(onlyVisible("markerLabelText", markerNamed(QStringLiteral("Zed Hill Repeater")))->property("text").toString(),
                 QStringLiteral("Zed Hill Repeater \u2022 2h"));
        saveScreenshot(QStringLiteral("map-tab.png"));

        // The filter: one choice, stored.
        click(onlyVisible("mapFilterMenu"));
        QObject *filterMenu = onlyVisible("mapFilterMenu")->findChild<QObject *>(QStringLiteral("filterMenu"));
        QVERIFY(filterMenu);
        // Both conditions are needed: an entry can be visible while the menu is still opening, and
        // opened turns true once it has come to rest.
        QTRY_VERIFY(filterMenu->property("opened").toBool() && filterEntry(QStringLiteral("Repeaters")));
        saveScreenshot(QStringLiteral("map-tab-filter.png"));
        click(filterEntry(QStringLiteral("Repeaters")));
        QTRY_COMPARE(searchLabel("mapSearchBar"), QStringLiteral("Search 1 Repeater..."));
        QVERIFY(onlyVisible("filterBadge", onlyVisible("mapFilterMenu")));
        QTRY_COMPARE(visibleItems("contactMarker").size(), 1);
        QTRY_COMPARE(await(PreferenceReads::strict(Preferences::filterMapContactsBy())), QStringList{"repeater"});
        // The menu has to be gone before the button is clicked again, or the click could land on
        // the closing menu.
        QTRY_VERIFY(visibleItems("filterEntry_checkbox").isEmpty());
        click(onlyVisible("mapFilterMenu"));
        QTRY_VERIFY(filterEntry(QStringLiteral("All")));
        click(filterEntry(QStringLiteral("All")));
        QTRY_COMPARE(searchLabel("mapSearchBar"), QStringLiteral("Search 5 Nodes..."));
        QTRY_VERIFY(visibleItems("filterEntry_checkbox").isEmpty());

        // The search lists every key with "<", the one without a position in red.
        replaceText(onlyVisible("searchField", onlyVisible("mapSearchBar")), QStringLiteral("<"));
        QTRY_COMPARE(visibleItems("mapSearchResult").size(), 6);
        QStringList names;
        QString nomadColour;
        for (QQuickItem *row : visibleItems("mapSearchResultName")) {
            names << row->property("text").toString();
            if (row->property("text").toString() == QLatin1String("Nomad"))
                nomadColour = row->property("color").value<QColor>().name();
        }
        // The extra parentheses keep the preprocessor from splitting the braced list at its
        // commas. The order is by code unit, and Nomad is listed although the map does not draw
        // it.
        QCOMPARE(names, (QStringList{"Aroha \U0001F33F", "Base Camp", "Nomad", "Soil Sensor", "Tane", "Zed Hill Repeater"}));
        QCOMPARE(nomadColour, QStringLiteral("#f44336"));
        saveScreenshot(QStringLiteral("map-tab-search.png"));
        // A result: the search clears and the camera goes to it.
        click(visibleItems("mapSearchResult").last());
        QTRY_VERIFY(visibleItems("mapSearchResult").isEmpty());
        QCOMPARE(onlyVisible("searchField", onlyVisible("mapSearchBar"))->property("text").toString(), QString());
        QTRY_COMPARE(map->zoom(), 16.0);
        // The last of the sorted results is Zed Hill Repeater, stored at latitude -41.25.
        QVERIFY(std::abs(map->latitude() + 41.25) < 1e-6);
        waitForTiles(map);

        // A long press on an empty point opens its sheet.
        const QPoint point = map->mapToScene(QPointF(map->width() / 2 + 60, map->height() / 2 + 120)).toPoint();
        // The point was rounded to a whole window pixel, so the expected position is worked out
        // from that pixel and not from the exact offset. Being 60 pixels right of the centre and
        // 120 below it keeps the press off the repeater's marker, which the camera has just been
        // centred on.
        const QPointF pressed = map->mapFromScene(QPointF(point));
        const QVariantMap at = map->toPosition(pressed.x(), pressed.y());
        // The button stays down until the sheet opens, which is what makes this a long press; a
        // release sent straight away would be a click.
        QTest::mousePress(m_window, Qt::LeftButton, {}, point);
        QTRY_VERIFY(BottomSheetHost::instance()->isOpen());
        QTest::mouseRelease(m_window, Qt::LeftButton, {}, point);
        QTRY_VERIFY(onlyVisible("mapPositionSheet"));
        const QString text = QString::number(at.value("latitude").toDouble(), 'f', 6) + ","
            + QString::number(at.value("longitude").toDouble(), 'f', 6);
        QTRY_COMPARE(onlyVisible("positionSheetTitle")->property("subtitle").toString(), text);
        waitForSheet();
        saveScreenshot(QStringLiteral("map-position-sheet.png"));
        const double zoom = map->zoom();
        QTRY_COMPARE(visibleItems("positionSheetAction").size(), 2);
        click(visibleItems("positionSheetAction").at(1));
        QTRY_COMPARE(DialogHost::instance()->messageText(), QStringLiteral("Position has been saved"));
        // Uses the application's own conversion to millionths, so the radio's value can be
        // compared exactly, with no tolerance for rounding.
        const qint64 latitude = Connection::toMillionths(at.value("latitude").toDouble());
        QTRY_COMPARE(qint64(m_server->radio.self.advLat), latitude);
        // The own marker moves there; the camera stays.
        QTRY_VERIFY(markerNamed(QStringLiteral("Base Camp"))
                    && std::abs(markerNamed(QStringLiteral("Base Camp"))->property("latitude").toDouble() - latitude / 1e6) < 1e-9);
        QCOMPARE(map->zoom(), zoom);
    }

    void viewOnMapOpensTheMapScreenOnTheContact()
    {
        connectToRadio();
        if (QTest::currentTestFailed())
            return;
        // The row shows that the contacts have arrived from the radio, so the contact screen
        // opened next has its data. Index 2 is the same repeater.
        QTRY_VERIFY(contactRow(QStringLiteral("Zed Hill Repeater")));
        auto details = probe(ContactScreen::open(m_server->radio.contacts.at(2).publicKey));
        waitForScreen(ContactScreen::routeName());
        if (QTest::currentTestFailed())
            return;
        QQuickItem *row = nullptr;
        for (QQuickItem *item : visibleItems("contactToolRow"))
            if (item->property("title").toString() == QLatin1String("View on Map"))
                row = item;
        QVERIFY(row);
        // Scrolled to, as a user would.
        QQuickItem *flickable = row->parentItem();
        while (flickable && !flickable->inherits("QQuickFlickable"))
            flickable = flickable->parentItem();
        QVERIFY(flickable);
        // Measured against the content item, the row's place does not depend on the current
        // scroll. Half the view's height is taken off to bring the row to the middle: at 900 in a
        // view 600 high, contentY becomes 600. The lower bound of 0 keeps a row near the top from
        // scrolling past the start.
        const QPointF inContent = row->mapToItem(flickable->property("contentItem").value<QQuickItem *>(), QPointF(0, 0));
        flickable->setProperty("contentY", std::max(0.0, inContent.y() - flickable->height() / 2));
        QTRY_VERIFY(row->mapToScene(QPointF(0, row->height())).y() < m_window->height());
        click(row);
        waitForScreen(MapScreen::routeName());
        if (QTest::currentTestFailed())
            return;
        MapView *map = shownMap("contactsMap");
        QVERIFY(map);
        QTRY_COMPARE(map->zoom(), 16.0);
        QVERIFY(std::abs(map->latitude() + 41.25) < 1e-9);
        QVERIFY(std::abs(map->longitude() - 174.7) < 1e-9);
        waitForTiles(map);
        QVERIFY(markerNamed(QStringLiteral("Zed Hill Repeater")));
        saveScreenshot(QStringLiteral("contact-map-screen.png"));
        click(onlyVisible("backButton", onlyVisible("mapScreen")));
        waitForScreen(ContactScreen::routeName());
    }

    void theInternetMapFromTheMenu()
    {
        QJsonObject ridge = uploaded(0x10, 2, QStringLiteral("Ridge Repeater \u26F0\uFE0F"), -41.28, 174.77);
        ridge.insert("params", QJsonObject{{"freq", 915.8}, {"bw", 250}, {"sf", 11}, {"cr", 5}});
        ridge.insert("updated_at", QDateTime::currentMSecsSinceEpoch() - 3 * 3600 * 1000);
        ridge.insert("uploaded_by", "xyz");
        QJsonObject kea = uploaded(0x11, 1, QStringLiteral("Kea"), -41.29, 174.78);
        // Uploaded by a node off the earth whose name holds a line break.
        const QJsonObject hut = uploaded(0x16, 1, QStringLiteral("Hut\nTeam"), 200, 10);
        // Links Kea to Hut by Hut's public key, while Ridge's uploader xyz is no key at all. The
        // two node sheets opened later thus cover both outcomes, a name that is found and the text
        // Unknown.
        kea.insert("uploaded_by", hut.value("public_key"));
        QJsonArray nodes{ridge, kea, hut,
                         uploaded(0x12, 3, QStringLiteral("Lodge"), -36.85, 174.76),
                         uploaded(0x13, 4, QStringLiteral("Probe"), -43.53, 172.63),
                         uploaded(0x14, 2, QStringLiteral("Far North"), 200, 10)};
        // 40 hex digits instead of 64. Of the seven entries this one is left out for its key, and
        // Hut and Far North for their latitude, which leaves the 4 in the search label.
        QJsonObject shortKey = uploaded(0x15, 2, QStringLiteral("Short Key"), -40, 175);
        shortKey.insert("public_key", QString(40, 'a'));
        nodes.append(shortKey);
        m_api->setResponse("GET /api/v1/map/nodes", {200, "application/json", QJsonDocument(QJsonObject{{"nodes", nodes}}).toJson(), {}});

        connectToRadio();
        if (QTest::currentTestFailed())
            return;
        chooseFromMenu(onlyVisible("mainMenu"), QStringLiteral("Internet Map"));
        if (QTest::currentTestFailed())
            return;
        waitForScreen(InternetMapScreen::routeName());
        if (QTest::currentTestFailed())
            return;
        MapView *map = shownMap("internetMap");
        QVERIFY(map);
        QTRY_COMPARE(searchLabel("internetMapSearchBar"), QStringLiteral("Search 4 Nodes..."));
        QCOMPARE(map->zoom(), 2.0);
        QCOMPARE(map->longitude(), 145.0);
        waitForTiles(map);
        QVERIFY(!markerNamed(QStringLiteral("Far North")) && !markerNamed(QStringLiteral("Short Key")));
        saveScreenshot(QStringLiteral("internet-map.png"));

        // Labels on, then the own position at zoom 19.
        click(onlyVisible("labelsButton"));
        QTRY_COMPARE(onlyVisible("labelsButton")->property("color").value<QColor>(), QColor::fromRgba(0xFF4CAF50));
        click(onlyVisible("ownPositionButton"));
        QTRY_COMPARE(map->zoom(), 19.0);
        // Halfway between Ridge and Kea, so both are in view for the label and for the clicks on
        // their markers.
        map->moveTo(-41.285, 174.775, 13);
        waitForTiles(map);
        QTRY_VERIFY(onlyVisible("markerLabelText", markerNamed(QStringLiteral("Kea"))));
        saveScreenshot(QStringLiteral("internet-map-labels.png"));

        // The search: the node off the earth in red.
        replaceText(onlyVisible("searchField", onlyVisible("internetMapSearchBar")), QStringLiteral("r"));
        // Ridge Repeater, Probe and Far North hold an r. Far North is not drawn but can still be
        // searched for, whereas Short Key, which holds an r too, does not turn up: a node with a
        // short key is dropped altogether.
        QTRY_COMPARE(visibleItems("mapSearchResult").size(), 3);
        saveScreenshot(QStringLiteral("internet-map-search.png"));
        click(onlyVisible("searchClearButton", onlyVisible("internetMapSearchBar")));
        QTRY_VERIFY(visibleItems("mapSearchResult").isEmpty());

        // The node's sheet; its uploader does not read as hex.
        QQuickItem *marker = markerNamed(QStringLiteral("Ridge Repeater \u26F0\uFE0F"));
        QVERIFY(marker);
        click(onlyVisible("markerAvatar", marker));
        QTRY_VERIFY(onlyVisible("internetMapNodeSheet"));
        waitForSheet();
        QCOMPARE(onlyVisible("nodeSheetTitle")->property("title").toString(), QStringLiteral("Repeater"));
        QCOMPARE(textOf(onlyVisible("nodeUploaderName")), QStringLiteral("Unknown"));
        QVERIFY(onlyVisible("nodeUseRadioSettings")->property("subtitle").toString().contains("Bandwidth: 250.0 kHz"));
        saveScreenshot(QStringLiteral("internet-map-node-sheet.png"));
        click(onlyVisible("nodeUseRadioSettings"));
        QTRY_VERIFY(DialogHost::instance()->confirmVisible());
        QCOMPARE(DialogHost::instance()->confirmTitle(), QStringLiteral("Use Radio Settings"));
        DialogHost::instance()->answerConfirm(true);
        QTRY_COMPARE(DialogHost::instance()->messageText(), QStringLiteral("Radio Settings Saved!"));
        // The radio holds both values a thousand times larger than the list does: 915.8 becomes
        // 915800 and 250 becomes 250000.
        QCOMPARE(m_server->radio.self.radioFreq, 915800u);
        QCOMPARE(m_server->radio.self.radioBw, 250000u);

        // Busy while the answer is held back, then a failed fetch that keeps the markers.
        QTRY_VERIFY_WITH_TIMEOUT(DialogHost::instance()->messageGone(), 15000);
        m_api->setResponse("GET /api/v1/map/nodes", {503, "text/plain", "down", {}});
        // Without the delay the answer could be back before the busy state is looked at. The body
        // says down, so the message checked below must come from the status line.
        m_api->answerDelayMs = 1500;
        const qsizetype markers = visibleItems("contactMarker").size();
        click(onlyVisible("internetMapRefreshButton"));
        QTRY_VERIFY(onlyVisible("internetMapRefreshButton")->property("busy").toBool());
        saveScreenshot(QStringLiteral("internet-map-busy.png"));
        QTRY_COMPARE_WITH_TIMEOUT(DialogHost::instance()->messageText(), QStringLiteral("503 Service Unavailable"), 10000);
        QTRY_VERIFY(!onlyVisible("internetMapRefreshButton")->property("busy").toBool());
        QTRY_VERIFY(DialogHost::instance()->messageFullyShown());
        QCOMPARE(visibleItems("contactMarker").size(), markers);
        saveScreenshot(QStringLiteral("internet-map-error.png"));
        // The corner's buttons lie clear of the message and work while it shows.
        for (const char *name : {"ownPositionButton", "labelsButton", "tileLayerButton"})
            QVERIFY2(MapTestUtil::clearOf(onlyVisible(name), onlyVisible("bottomMessageCard")), name);
        // Switches the labels off again, which the button shows by going back to its other colour.
        // The message must outlast the click, so its text and visibility are checked once more.
        click(onlyVisible("labelsButton"));
        QTRY_COMPARE(onlyVisible("labelsButton")->property("color").value<QColor>(), QColor::fromRgba(0xFF1F2937));
        QCOMPARE(DialogHost::instance()->messageText(), QStringLiteral("503 Service Unavailable"));
        QVERIFY(DialogHost::instance()->messageVisible());

        // An uploader's name drawn on one line.
        click(onlyVisible("markerAvatar", markerNamed(QStringLiteral("Kea"))));
        QTRY_VERIFY(onlyVisible("internetMapNodeSheet"));
        waitForSheet();
        QQuickItem *uploader = onlyVisible("nodeUploaderName");
        // Hut is not on the map, yet its name is found by key, and the line break in it is shown
        // as a space. The nodes still come from the first answer, as the failed refresh did not
        // discard them.
        QCOMPARE(textOf(uploader), QStringLiteral("Hut Team"));
        QCOMPARE(uploader->property("lineCount").toInt(), 1);
        saveScreenshot(QStringLiteral("internet-map-node-sheet-uploader.png"));
    }
};

QTEST_MAIN(MapsViewTest)
#include "tst_maps_view.moc"
