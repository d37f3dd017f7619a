/*
 * Drives the application's window with synthetic clicks and keys while a fake radio on the other
 * end of a TCP connection supplies the data, then reads the result back from visible QML items
 * found by object name. The helpers find items, or perform one gesture and wait until its effect
 * shows. A failed check leaves only the function it stands in, so the slots follow helpers that
 * verify with RETURN_IF_FAILED. The long slot is one continuous session: each step starts from the
 * list, radio contacts and search text the previous steps left, so moving a step changes what
 * later ones expect.
 */
#include "map_test_util.h"
#include "radio_window_test.h"
#include "test_util.h"
#include "window_probe.h"

#include "radio/constants.h"
#include "radio/utils/task_util.h"
#include "services/manager/connection_manager.h"
#include "store/manager/database_manager.h"
#include "ui/host/dialog_host.h"
#include "ui/host/navigation_host.h"
#include "ui/map/map_view.h"
#include "ui/map/tile_fetcher.h"
#include "ui/qml_setup.h"
#include "ui/screens/discover/discover_screen_state.h"
#include "ui/screens/discover/discovered_contact_screen_state.h"
#include "ui/screens/map/discover_map_widget_state.h"
#include "ui/screens/paths/view_path_screen_state.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

// A statically linked QML module has to be referenced from the executable, at file scope, or its
// types are not registered when the window loads.
Q_IMPORT_QML_PLUGIN(Quorvane_UiPlugin)

namespace {
// Coordinates are whole millionths of a degree: -41500000 is latitude -41.5. The age is counted
// back from now, so a larger ageSeconds means heard longer ago and a lower place in the list's
// default order.
ContactResponse advert(char keyByte, int type, const QString &name, int32_t lat, int32_t lon, qint64 ageSeconds)
{
    ContactResponse c;
    // Keys are 32 bytes and differ only in the first, so each node in a test needs its own keyByte
    // to count as a separate node.
    c.publicKey = QByteArray(1, keyByte) + QByteArray(31, '\x6b');
    c.type = type;
    c.outPathLen = -1;
    c.advName = name;
    c.advLat = lat;
    c.advLon = lon;
    c.lastAdvert = c.lastMod = uint32_t(QDateTime::currentSecsSinceEpoch() - ageSeconds);
    return c;
}

// As long as an advert's name field holds (31 bytes of UTF-8).
const QString longName = QStringLiteral("\U0001F332\U0001F332 Wandering Walker Taupo");
} // namespace

/**
 * The heard-nodes screens in the application's window against a fake radio over TCP that reports
 * adverts, on stand-in tiles: the menu entry, the empty list, the order, the search, selection and
 * removal, adding, a node's details and advert path, and the map view. With QUORVANE_SCREENSHOT_DIR
 * set it saves each state (run under xvfb-run to look at them).
 */
class DiscoverViewTest : public RadioWindowTest
{
    Q_OBJECT

    MapTestUtil::StandInTiles m_tiles;
    // Looks the state up through the visible screen at each call, so it follows whichever instance
    // is shown, and is null while another screen is on top. Call it only after waiting for the
    // discover screen.
    DiscoverScreenState *discover() const
    {
        QQuickItem *screen = onlyVisible("discoverScreen");
        return screen ? screen->property("state").value<DiscoverScreenState *>() : nullptr;
    }
    // Comparing this list with an expected one checks the order of the rows as well as which are
    // there.
    QStringList rowNames() const { return texts("discoverRow", nullptr, "name"); }
    // Matches the whole name and returns the first hit, or null when no visible row has it. Names
    // in a test must therefore differ. Callers look the row up again at each step instead of
    // keeping the pointer, as the list may rebuild its rows.
    QQuickItem *row(const QString &name) const
    {
        for (QQuickItem *row : visibleItems("discoverRow"))
            if (row->property("name").toString() == name)
                return row;
        return nullptr;
    }
    QString heardTextOf(const QString &name) const { return textOf(onlyVisible("discoverRowHeard", row(name))); }
    // The node count is shown in the search field's placeholder. Without a visible field this is
    // an empty string, so a comparison fails instead of dereferencing null.
    QString searchLabel() const
    {
        QQuickItem *field = onlyVisible("searchField", onlyVisible("discoverSearchBar"));
        return field ? field->property("placeholderText").toString() : QString();
    }
    // The entries share one object name, so the label inside each is what tells them apart.
    QQuickItem *orderEntry(const QString &label) const
    {
        for (QQuickItem *entry : visibleItems("filterEntry_radio"))
            if (textOf(onlyVisible("filterLabel", entry)) == label)
                return entry;
        return nullptr;
    }
    void chooseOrder(const QString &label)
    {
        // After an earlier choice the old entries may still be fading; finding one of those would
        // send the click to a closing menu.
        QTRY_VERIFY(visibleItems("filterEntry_radio").isEmpty());
        QQuickItem *button = onlyVisible("discoverOrderMenu");
        QVERIFY(button);
        click(button);
        // Its entries are visible while the menu still grows in: a tap then lands where they are not yet.
        const QObject *menu = button->findChild<QObject *>(QStringLiteral("filterMenu"));
        QVERIFY(menu);
        QTRY_VERIFY(menu->property("opened").toBool());
        QVERIFY(orderEntry(label));
        click(orderEntry(label));
        // Returning only once the menu is gone keeps the caller's next click from landing on it.
        QTRY_VERIFY(visibleItems("filterEntry_radio").isEmpty());
    }
    // Holds the button down until the screen reports selection mode, so no hold time is written
    // here and the test follows whatever threshold the screen uses.
    void longPress(QQuickItem *item)
    {
        QVERIFY(item);
        // Mouse events are sent to the window, so the item's own centre has to be converted to
        // scene coordinates.
        const QPoint centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
        QTest::mousePress(m_window, Qt::LeftButton, {}, centre);
        // Releasing before the mode is on would make this a plain tap, which opens the node's
        // details instead.
        QTRY_VERIFY(discover()->isSelectionMode());
        QTest::mouseRelease(m_window, Qt::LeftButton, {}, centre);
    }
    QQuickItem *toolRow(const QString &title) const
    {
        for (QQuickItem *row : visibleItems("nodeToolRow"))
            if (row->property("title").toString() == title)
                return row;
        return nullptr;
    }
    /** A node's details scrolled to their end, where the tools are. */
    void scrollToTheTools()
    {
        auto *scroll = qobject_cast<QQuickItem *>(onlyVisible("discoveredContactScroll"));
        QVERIFY(scroll);
        // The largest scroll offset is the content height less the visible height: 1400 of content
        // in a view of 800 scrolls to 600.
        scroll->setProperty("contentY", scroll->property("contentHeight").toReal() - scroll->height());
        QTRY_VERIFY(toolRow(QStringLiteral("View Advert Path")));
    }
    /** From a screen a node's details opened back to the list. */
    void backToTheList()
    {
        // Two steps back, each waited for: the first returns to the details, the second to the
        // list. The second must not be asked for while the first screen is still changing.
        NavigationHost::instance()->goBack();
        waitForScreen(DiscoveredContactScreen::routeName());
        NavigationHost::instance()->goBack();
        waitForScreen(DiscoverScreen::routeName());
    }
    void answer(const QString &title)
    {
        QTRY_VERIFY(DialogHost::instance()->confirmVisible());
        // The title is checked before the answer, so an unexpected dialog fails the test instead
        // of being accepted.
        QCOMPARE(DialogHost::instance()->confirmTitle(), title);
        DialogHost::instance()->answerConfirm(true);
    }

protected:
    void setUp() override
    {
        m_tiles.start();
        // The radio's own data below is filled in before any test connects, so it is what the
        // application reads on connecting.
        startRadio();
        FakeRadio &radio = m_server->radio;
        radio.self.name = QStringLiteral("Base Camp");
        radio.self.advLat = -41290000;
        radio.self.advLon = 174780000;
        // With 1 here the auto-add banner stays hidden; the banner test sets it to 0 before it
        // connects.
        radio.self.manualAddContacts = 1;
        openWindow();
    }

    void tearDown() override
    {
        stopRadio();
        m_tiles.stop();
    }

private Q_SLOTS:
    // The controls style has to be chosen before the first control is loaded, and this slot runs
    // once ahead of the tests.
    void initTestCase() { QmlSetup::setStyle(); }

    void aUserWalksTheHeardNodes()
    {
        connectOverTcp(m_server->port());
        RETURN_IF_FAILED();
        chooseFromMenu(onlyVisible("mainMenu"), QStringLiteral("Discover Contacts"));
        RETURN_IF_FAILED();
        waitForScreen(DiscoverScreen::routeName());
        QTRY_VERIFY(onlyVisible("discoverNoAdverts"));
        QCOMPARE(textOf(onlyVisible("emptyStateTitle", onlyVisible("discoverNoAdverts"))), QStringLiteral("No Adverts Received"));
        QVERIFY(!onlyVisible("autoAddBanner"));
        saveScreenshot(QStringLiteral("discover-empty.png"));

        // The radio hears four adverts: over three hops, directly, by an unknown path, and a long name.
        FakeRadio &radio = m_server->radio;
        // Each byte of the path is one hop, so 0a0b0c gives "3 Hops".
        radio.hearAdvert({advert('\x31', 2, QStringLiteral("Summit Repeater"), -41250000, 174700000, 600), QByteArray::fromHex("0a0b0c")});
        // An empty path means heard directly, which is different from the missing path (nullopt)
        // of the next advert.
        radio.hearAdvert({advert('\x32', 1, QStringLiteral("Kiri \U0001F33F"), -41500000, 174250000, 300), QByteArray()});
        radio.hearAdvert({advert('\x33', 3, QStringLiteral("Hall"), 0, 0, 900), std::nullopt});
        radio.hearAdvert({advert('\x34', 1, longName, -41300000, 174800000, 60), QByteArray::fromHex("0a")});
        QTRY_COMPARE(visibleItems("discoverRow").size(), 4);
        QCOMPARE(searchLabel(), QStringLiteral("Search 4 Nodes..."));
        // The default order is most recently heard first: ages of 60, 300, 600 and 900 seconds,
        // although the adverts arrived in another order.
        QCOMPARE(rowNames(), (QStringList{longName, "Kiri \U0001F33F", "Summit Repeater", "Hall"}));
        QVERIFY(heardTextOf("Summit Repeater").endsWith(QStringLiteral(" \u2022 3 Hops")));
        QVERIFY(heardTextOf("Kiri \U0001F33F").endsWith(QStringLiteral(" \u2022 Direct")));
        // The bullet introduces the hop text, so its absence shows that an unknown path is not
        // passed off as "Direct".
        QVERIFY(!heardTextOf("Hall").contains(QStringLiteral("\u2022")));
        saveScreenshot(QStringLiteral("discover-list.png"));

        // The order, with its badge.
        chooseOrder(QStringLiteral("Least Hops"));
        RETURN_IF_FAILED();
        // Zero hops, one, three, and the node with an unknown path last.
        QTRY_COMPARE(rowNames(), (QStringList{"Kiri \U0001F33F", longName, "Summit Repeater", "Hall"}));
        QVERIFY(onlyVisible("filterBadge", onlyVisible("discoverOrderMenu")));
        chooseOrder(QStringLiteral("Most Hops"));
        RETURN_IF_FAILED();
        // Only the first row is checked, so this leaves open where an unknown path goes in this
        // order.
        QTRY_COMPARE(rowNames().first(), QStringLiteral("Summit Repeater"));
        chooseOrder(QStringLiteral("Heard Recently"));
        RETURN_IF_FAILED();
        // Heard Recently is the default, so choosing it takes the badge away again.
        QTRY_VERIFY(!onlyVisible("filterBadge", onlyVisible("discoverOrderMenu")));

        // A search without a match, and back.
        replaceText(onlyVisible("searchField", onlyVisible("discoverSearchBar")), QStringLiteral("zzz"));
        QTRY_VERIFY(onlyVisible("discoverNoResults"));
        saveScreenshot(QStringLiteral("discover-no-results.png"));
        // The button of the empty state clears the search, which brings all four rows back.
        click(onlyVisible("emptyStateButton", onlyVisible("discoverNoResults")));
        QTRY_COMPARE(visibleItems("discoverRow").size(), 4);

        // Selection: a long press, a tap, the back action leaves the mode only.
        longPress(row(QStringLiteral("Hall")));
        RETURN_IF_FAILED();
        QTRY_VERIFY(onlyVisible("discoverSelectionBar"));
        // In selection mode a tap adds the row to the selection instead of opening its details:
        // Hall and this one make two.
        click(row(QStringLiteral("Summit Repeater")));
        QTRY_COMPARE(textOf(onlyVisible("selectionTitle", onlyVisible("discoverSelectionBar"))), QStringLiteral("2 Selected"));
        // Every row shows a box, selected or not, hence four boxes for two selected nodes.
        QCOMPARE(visibleItems("discoverSelectBox").size(), 4);
        saveScreenshot(QStringLiteral("discover-selecting.png"));
        QTest::keyClick(m_window, Qt::Key_Back);
        QTRY_VERIFY(!discover()->isSelectionMode());
        // The route is still the list's, so the back key was used up by leaving the mode and did
        // not also close the screen.
        QCOMPARE(NavigationHost::instance()->topRoute(), DiscoverScreen::routeName());
        longPress(row(QStringLiteral("Hall")));
        RETURN_IF_FAILED();
        click(row(QStringLiteral("Summit Repeater")));
        // The confirmation's title carries the count, so both rows must be selected before delete
        // is pressed.
        QTRY_COMPARE(discover()->selection().size(), 2);
        click(onlyVisible("selectionDeleteButton"));
        answer(QStringLiteral("Remove 2 Nodes"));
        RETURN_IF_FAILED();
        QTRY_COMPARE(DialogHost::instance()->messageText(), QStringLiteral("Removed 2 Nodes"));
        DialogHost::instance()->closeMessage();
        QTRY_COMPARE(rowNames(), (QStringList{longName, "Kiri \U0001F33F"}));
        QVERIFY(!onlyVisible("discoverSelectionBar"));

        // Adding: a refusal frees the button again; a slow radio keeps it spinning; then the radio takes
        // the node with its position, and the row shows the check mark.
        radio.failingCommands.insert(Constants::commandCodes.addUpdateContact, Constants::errorCodes.tableFull);
        click(onlyVisible("discoverAddButton", row("Kiri \U0001F33F")));
        QTRY_COMPARE(DialogHost::instance()->messageTitle(), QStringLiteral("Failed to add contact!"));
        QTRY_VERIFY(!onlyVisible("discoverAddButton", row("Kiri \U0001F33F"))->property("busy").toBool());
        saveScreenshot(QStringLiteral("discover-add-failed.png"));
        DialogHost::instance()->closeMessage();
        QTRY_VERIFY(!DialogHost::instance()->messageVisible());
        radio.failingCommands.clear();
        // Slow answers hold the busy state long enough to be observed and saved; setting the gap
        // back to 0 lets the add finish.
        m_server->answerGapMs = 3000;
        click(onlyVisible("discoverAddButton", row("Kiri \U0001F33F")));
        QTRY_VERIFY(onlyVisible("discoverAddButton", row("Kiri \U0001F33F"))->property("busy").toBool());
        saveScreenshot(QStringLiteral("discover-adding.png"));
        m_server->answerGapMs = 0;
        QTRY_VERIFY(onlyVisible("discoverAddedButton", row("Kiri \U0001F33F")));
        QTRY_COMPARE(DialogHost::instance()->messageText(), QStringLiteral("Contact has been added!"));
        // Looks in the fake radio's own contacts, not at the window, to prove that the command
        // arrived with the advert's name and exact coordinates.
        QVERIFY(std::any_of(radio.contacts.cbegin(), radio.contacts.cend(), [](const ContactResponse &c) {
            return c.advName == QStringLiteral("Kiri \U0001F33F") && c.advLat == -41500000 && c.advLon == 174250000;
        }));
        DialogHost::instance()->closeMessage();
        QTRY_VERIFY(!DialogHost::instance()->messageVisible());

        // A node's details and its advert path.
        click(row(longName));
        waitForScreen(DiscoveredContactScreen::routeName());
        QTRY_COMPARE(textOf(onlyVisible("nodeName")), longName);
        QCOMPARE(textOf(onlyVisible("fieldText", onlyVisible("hopsField"))), QStringLiteral("1 Hop"));
        QCOMPARE(textOf(onlyVisible("fieldText", onlyVisible("advertPathField"))), QStringLiteral("0a"));
        saveScreenshot(QStringLiteral("discover-details.png"));
        scrollToTheTools();
        RETURN_IF_FAILED();
        saveScreenshot(QStringLiteral("discover-details-tools.png"));
        click(toolRow(QStringLiteral("View Advert Path")));
        waitForScreen(ViewPathScreen::routeName());
        // The one-byte path 0a gives exactly one hop row. The rows can appear after the screen
        // does, hence the retrying comparison.
        QTRY_COMPARE(texts("pathHopRow", nullptr, "subtitle"), QStringList{QStringLiteral("Hop 1 \u2022 Repeated the advert")});
        QCOMPARE(textOf(onlyVisible("appBarTitleText", onlyVisible("viewPathScreen"))), QStringLiteral("View Advert Path"));
        saveScreenshot(QStringLiteral("discover-advert-path.png"));
        backToTheList();
        RETURN_IF_FAILED();

        // The node just added, heard directly: its path view has no hop rows, and its map opens on it.
        click(row("Kiri \U0001F33F"));
        waitForScreen(DiscoveredContactScreen::routeName());
        // The first card reads "Added" because the radio accepted this node earlier in the
        // session.
        QTRY_COMPARE(texts("nodeCard", nullptr, "label"), (QStringList{"Added", "View", "Share"}));
        QCOMPARE(textOf(onlyVisible("fieldText", onlyVisible("hopsField"))), QStringLiteral("Direct"));
        // The path field shows the path's bytes in hex, so a direct advert leaves it empty while
        // the hops field says "Direct".
        QCOMPARE(textOf(onlyVisible("fieldText", onlyVisible("advertPathField"))), QString());
        saveScreenshot(QStringLiteral("discover-details-added.png"));
        click(visibleItems("nodeCard").last());
        QTRY_VERIFY(onlyVisible("shareContactSheet"));
        // At position 1.0 the sheet is fully open. Before that its close button is still moving,
        // and the click below could miss it.
        QTRY_VERIFY(m_window->findChild<QObject *>(QStringLiteral("bottomSheet"))->property("position").toReal() == 1.0);
        QCOMPARE(onlyVisible("shareContactSheet")->property("sheetState").value<QObject *>()->property("title").toString(),
                 QStringLiteral("Share Discovered Contact"));
        saveScreenshot(QStringLiteral("discover-share.png"));
        click(onlyVisible("sheetCloseButton", onlyVisible("shareContactSheet")));
        QTRY_VERIFY(!onlyVisible("shareContactSheet"));
        scrollToTheTools();
        RETURN_IF_FAILED();
        click(toolRow(QStringLiteral("View Advert Path")));
        waitForScreen(ViewPathScreen::routeName());
        QTRY_VERIFY(onlyVisible("pathReceiverRow"));
        QCOMPARE(onlyVisible("viewPathBanner")->property("text").toString(),
                 QStringLiteral("Your companion radio received this advert via the following path."));
        // An empty path leaves only the two ends, the sender and the receiver, with nothing
        // between them.
        QCOMPARE(visibleItems("pathHopRow").size(), 0);
        QCOMPARE(onlyVisible("pathSenderRow")->property("subtitle").toString(), QStringLiteral("Sent the advert"));
        QCOMPARE(onlyVisible("pathReceiverRow")->property("subtitle").toString(), QStringLiteral("You received the advert"));
        saveScreenshot(QStringLiteral("discover-advert-path-direct.png"));
        NavigationHost::instance()->goBack();
        waitForScreen(DiscoveredContactScreen::routeName());
        // No second scroll is needed: the details screen comes back at the position it was left
        // in.
        QTRY_VERIFY(toolRow(QStringLiteral("View on Discover Map")));
        click(toolRow(QStringLiteral("View on Discover Map")));
        waitForScreen(DiscoverMapScreen::routeName());
        MapView *centred = nullptr;
        // The assignment sits inside the retried condition, so the lookup repeats until the map
        // exists and leaves the pointer in the variable. The extra parentheses make it one macro
        // argument that is meant as an assignment.
        QTRY_VERIFY((centred = qobject_cast<MapView *>(onlyVisible("contactsMap", onlyVisible("discoverMapScreen")))));
        // While the map animates, its zoom and centre are values on the way, so the exact checks
        // wait until it rests and its tiles are in.
        QTRY_VERIFY(!centred->animating() && centred->loadedTileCount() > 0 && centred->pendingTileCount() == 0);
        QCOMPARE(centred->zoom(), 16.0);
        // The advert's 174250000 becomes 174.25 degrees. The tolerance of 1e-6 is one unit of the
        // advert's coordinates and absorbs floating-point rounding.
        QVERIFY(qAbs(centred->latitude() + 41.5) < 1e-6 && qAbs(centred->longitude() - 174.25) < 1e-6);
        QCOMPARE(textOf(onlyVisible("appBarTitleText", onlyVisible("discoverMapScreen"))), QStringLiteral("Discover Map"));
        saveScreenshot(QStringLiteral("discover-map-screen.png"));
        backToTheList();
        RETURN_IF_FAILED();

        // The map view on the stand-in tiles; the list keeps its search meanwhile.
        replaceText(onlyVisible("searchField", onlyVisible("discoverSearchBar")), QStringLiteral("kiri"));
        // Lower-case "kiri" finds "Kiri", so the search ignores case.
        QTRY_COMPARE(rowNames(), QStringList{"Kiri \U0001F33F"});
        click(onlyVisible("mapViewTabButton"));
        MapView *map = nullptr;
        QTRY_VERIFY((map = qobject_cast<MapView *>(onlyVisible("contactsMap", onlyVisible("discoverMapTab")))));
        auto *mapState = onlyVisible("discoverMapTab")->property("mapState").value<DiscoverMapWidgetState *>();
        // The map's first fit is awaited before its rest is checked, since a map that has not
        // begun to fit is not animating either.
        QTRY_VERIFY(mapState && mapState->fitted());
        QTRY_VERIFY(!map->animating() && map->loadedTileCount() > 0 && map->pendingTileCount() == 0);
        // Two markers while the list shows one row: the list's search does not filter the map, and
        // two of the four nodes were removed earlier.
        QTRY_COMPARE(mapState->markers()->count(), 2);
        QCOMPARE(textOf(onlyVisible("searchField", onlyVisible("mapSearchBar"))), QString());
        QCOMPARE(onlyVisible("searchField", onlyVisible("mapSearchBar"))->property("placeholderText").toString(),
                 QStringLiteral("Search 2 Nodes..."));
        saveScreenshot(QStringLiteral("discover-map.png"));

        // Back on the list, the menu clears it after asking.
        click(onlyVisible("listViewTabButton"));
        QTRY_COMPARE(rowNames(), QStringList{"Kiri \U0001F33F"});
        QCOMPARE(textOf(onlyVisible("searchField", onlyVisible("discoverSearchBar"))), QStringLiteral("kiri"));
        click(onlyVisible("searchClearButton", onlyVisible("discoverSearchBar")));
        // Two rows, not four, for the same reason: Hall and Summit Repeater are gone.
        QTRY_COMPARE(visibleItems("discoverRow").size(), 2);
        chooseFromMenu(onlyVisible("discoverMenu"), QStringLiteral("Clear Discover List"));
        RETURN_IF_FAILED();
        answer(QStringLiteral("Clear Discover List"));
        RETURN_IF_FAILED();
        QTRY_VERIFY(onlyVisible("discoverNoAdverts"));

        // Details opened on a node whose row is gone wait for it.
        detachTask(DiscoveredContactScreen::open(QByteArray(32, '\x31')), QStringLiteral("test"));
        waitForScreen(DiscoveredContactScreen::routeName());
        QTRY_COMPARE(textOf(onlyVisible("nodeName")), QStringLiteral("???"));
        QCOMPARE(textOf(onlyVisible("nodeShortKey")), QStringLiteral("<...>"));
        QVERIFY(onlyVisible("noNodeAvatar"));
        saveScreenshot(QStringLiteral("discover-details-waiting.png"));
    }

    void theBannerShowsWhileTheRadioAddsByItself()
    {
        // Replaces the value from setUp, and must come before the connection because the
        // application learns it from the radio then.
        m_server->radio.self.manualAddContacts = 0;
        connectOverTcp(m_server->port());
        RETURN_IF_FAILED();
        chooseFromMenu(onlyVisible("mainMenu"), QStringLiteral("Discover Contacts"));
        RETURN_IF_FAILED();
        waitForScreen(DiscoverScreen::routeName());
        QTRY_VERIFY(onlyVisible("autoAddBanner"));
        saveScreenshot(QStringLiteral("discover-auto-add.png"));
    }
};

// Runs the private slots in the order they are declared. The moc output is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(DiscoverViewTest)
#include "tst_discover_view.moc"
