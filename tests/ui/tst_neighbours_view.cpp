/*
 * Drives the application window with mouse input and checks what appears on screen and which
 * commands reach the fake nodes. Setup fills the fake radio with a repeater, a sensor and six
 * contacts, and the expected texts and counts depend on those exact keys, positions and permission
 * bytes. A test adjusts that data where it needs to, connects, logs in with a password that
 * decides the role, opens a tool and waits for its screen. The nodes are changed in place, so
 * silencing one in mid-test affects the next request. Replies and animations arrive later, which
 * is why waiting checks stand before most clicks and screenshots.
 */
#include "map_test_util.h"
#include "radio_window_test.h"
#include "test_util.h"
#include "window_probe.h"

#include "radio/utils/clock.h"
#include "radio/utils/hex_util.h"
#include "services/manager/connection_manager.h"
#include "store/manager/database_manager.h"
#include "ui/host/dialog_host.h"
#include "ui/host/navigation_host.h"
#include "ui/map/map_tile_layer.h"
#include "ui/map/map_view.h"
#include "ui/map/tile_fetcher.h"
#include "ui/qml_setup.h"
#include "ui/utils/navigation_util.h"
#include "ui/screens/remote/access_control_screen_state.h"
#include "ui/screens/remote/repeater_neighbours_map_screen_state.h"
#include "ui/screens/telemetry/contact_telemetry_screen_state.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

// A statically linked QML plugin has to be referenced by name, or the linker can drop it and the
// QML import fails at run time.
Q_IMPORT_QML_PLUGIN(Quorvane_UiPlugin)

namespace {
// Builds a contact as the fake radio hands it out, heard 600 seconds ago. The path is zero-filled
// to its full fixed size although its length says 1.
ContactResponse stored(const QByteArray &key, int type, const QString &name, double lat, double lon)
{
    ContactResponse c;
    c.publicKey = key;
    c.type = type;
    c.outPathLen = 1;
    c.outPath = QByteArray(ContactResponse::outPathSize, '\0');
    c.advName = name;
    // Positions are held as whole millionths of a degree, so -41.2 becomes -41200000. Rounding
    // matters because a plain cast would cut a product that falls just short of the whole number.
    // 175.25 gives 175250000, well inside 32 bits.
    c.advLat = int32_t(qRound(lat * 1e6));
    c.advLon = int32_t(qRound(lon * 1e6));
    c.lastAdvert = c.lastMod = uint32_t(Clock::nowSeconds()) - 600;
    return c;
}

// Pads a prefix to a 32-byte key, so a 4-byte prefix gets 28 fill bytes. The prefix must not be
// longer than 32 bytes.
QByteArray keyOf(const QByteArray &prefix, char fill) { return prefix + QByteArray(32 - prefix.size(), fill); }

const QString repeaterName = QStringLiteral("Hilltop Repeater \U0001F5FC");
// As long as an advert name may be: 31 bytes.
const QString longName = QStringLiteral("Kaitoke Ridge Line \U0001F4E1\U0001F332 Nth");
} // namespace

/**
 * The neighbours, access control and guest tools screens in the application's window, against the
 * fake radio over loopback TCP and stand-in tiles, as an administrator and a guest reach them. With
 * QUORVANE_SCREENSHOT_DIR set it saves the list and map tabs, the access list, the add-user screen,
 * the guest tools tab and the empty and failed states.
 */
class NeighboursViewTest : public RadioWindowTest
{
    Q_OBJECT

    MapTestUtil::StandInTiles m_tiles;

    // Relies on setUp() putting the repeater first in the list. It returns a reference so that a
    // test's changes reach the node the server is using; a copy would change nothing.
    FakeRadio::RemoteNode &repeater() { return radio().remoteNodes[0]; }
    QStringList sent() { return sentCommands(repeater()); }
    // The password picks the role: the tests pass "password" for an administrator and "guest" for
    // a guest. Either way the login ends on the management screen, whose tabs then differ.
    void logInAs(const QString &password)
    {
        tapContact(repeaterName, QStringLiteral("/RepeaterLoginScreen"));
        logIn(password);
        waitForScreen(QStringLiteral("/RepeaterManagementScreen"));
    }
    // Scrolls the Settings tab to its end before looking for the row, so the row has to be visible
    // from there.
    void chooseSettingsTool(const char *row)
    {
        chooseTab(QStringLiteral("Settings"), "remoteSettingsFlick");
        QQuickItem *view = onlyVisible("remoteSettingsFlick");
        // The largest scroll offset is the content height less the view height: 900 in a view of
        // 600 gives 300. Content shorter than the view would give a negative offset, so it is held
        // at 0.
        view->setProperty("contentY", qMax(0.0, view->property("contentHeight").toReal() - view->height()));
        // A click goes to a position on screen, so the list must be at rest before the row is
        // looked up.
        QTRY_VERIFY(!view->property("moving").toBool());
        QTRY_VERIFY(onlyVisible(row));
        click(onlyVisible(row));
    }
    // Gives null while the screen is not visible, so callers wait for a non-null result before
    // they use it.
    RepeaterNeighboursMapScreenState *neighbours() const
    {
        QQuickItem *screen = onlyVisible("repeaterNeighboursMapScreen");
        return screen ? qvariant_cast<RepeaterNeighboursMapScreenState *>(screen->property("state")) : nullptr;
    }
    /** Logged in to the repeater as admin, with its neighbours screen open. */
    void openNeighboursAsAdmin()
    {
        connectOverTcp(m_server->port());
        logInAs(QStringLiteral("password"));
        chooseSettingsTool("toolRow_neighbours");
        waitForScreen(RepeaterNeighboursMapScreen::routeName());
        QTRY_VERIFY(neighbours());
    }
    /** A long press on the neighbour's row, then its menu's one entry. */
    void removeRow(int index)
    {
        // The index counts rows in reading order. An index past the end yields null, which the
        // next check reports as a failure instead of a crash.
        QQuickItem *row = inReadingOrder("neighbourRow").value(index);
        QVERIFY(row);
        const QPoint centre = row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint();
        // The button stays down until the menu entry shows, because the menu opens from the hold
        // itself. Releasing sooner would make this an ordinary click.
        QTest::mousePress(m_window, Qt::LeftButton, {}, centre);
        QTRY_VERIFY(onlyVisible("removeNeighbourEntry"));
        QTest::mouseRelease(m_window, Qt::LeftButton, {}, centre);
        QObject *menu = m_window->findChild<QObject *>(QStringLiteral("removeNeighbourMenu"));
        // The entry is already visible while the menu is still opening, so the click waits until
        // the menu reports that it has fully opened.
        QTRY_VERIFY(menu && menu->property("opened").toBool());
        click(onlyVisible("removeNeighbourEntry"));
        QTRY_VERIFY(!menu->property("visible").toBool());
    }

protected:
    // The server must be started first, since the data is written into the radio it owns.
    // Connecting is left to the tests, which lets them alter the nodes beforehand.
    void setUp() override
    {
        m_tiles.start();
        startRadio();
        FakeRadio &radio = m_server->radio;
        radio.self.name = QStringLiteral("Base Camp");
        FakeRadio::RemoteNode node = FakeRadio::repeaterNode();
        node.name = repeaterName;
        // More than one page of ten, so the banner has a total that differs from the number shown.
        node.neighbours = FakeRadio::manyNeighbours(23);
        const QByteArray alice = keyOf(QByteArray::fromHex("a1a2a3a4a5a6"), '\x0a');
        // An entry is seven bytes: the first six of a public key, then one permission byte. The
        // three here are Alice with 2, the radio's own key with 3, and a key that matches no
        // contact with 1.
        node.accessList = alice.left(6) + char(2) + radio.self.publicKey.left(6) + char(3) + QByteArray::fromHex("0102030405ff01");
        FakeRadio::RemoteNode sensor = FakeRadio::sensorNode();
        // Left empty so that the sensor test starts from the empty access list.
        sensor.accessList.clear();
        // The order matters: the tests find the repeater at index 0 and the sensor at index 1.
        radio.remoteNodes = {node, sensor};
        // The keys starting 50, 51 and 52 match the first three generated neighbours, which is how
        // those rows get names; the fourth, 53535353, has no contact. Valley is at 0, 0, which
        // counts as having no position, so it is listed but not drawn on the map.
        radio.contacts = {stored(node.publicKey, node.type, repeaterName, -41.2, 175.0),
                          stored(keyOf(QByteArray::fromHex("50505050"), '\x01'), 2, QStringLiteral("Rimutaka Summit"), -41.1, 175.25),
                          stored(keyOf(QByteArray::fromHex("51515151"), '\x01'), 2, longName, -40.95, 174.9),
                          stored(keyOf(QByteArray::fromHex("52525252"), '\x01'), 2, QStringLiteral("Valley"), 0, 0),
                          stored(alice, 1, QStringLiteral("Alice \U0001F98A"), 0, 0),
                          stored(sensor.publicKey, sensor.type, sensor.name, 0, 0)};
        openWindow();
    }

    void tearDown() override
    {
        stopRadio();
        m_tiles.stop();
    }

private Q_SLOTS:
    // Qt Test calls this once before the first test function, so the style is set before a window
    // loads any controls.
    void initTestCase() { QmlSetup::setStyle(); }

    void anAdminSeesTheNeighboursOnAListAndAMap()
    {
        openNeighboursAsAdmin();
        // A failed check inside a helper returns from that helper alone, so the test has to stop
        // here itself or it would go on without the screen.
        RETURN_IF_FAILED();
        QTRY_COMPARE(textOf(onlyVisible("neighboursBanner")), QStringLiteral("Showing 10 of 23 neighbours"));

        // The map first: a line to each of the two placed repeaters, their SNRs half way.
        MapView *map = qobject_cast<MapView *>(onlyVisible("neighboursMap"));
        // Ten neighbours are loaded, but just Rimutaka Summit and the long-named repeater have
        // both a contact and a position.
        QTRY_COMPARE(map->polylines().size(), 2);
        QTRY_COMPARE(texts("snrChipText").size(), 2);
        QVERIFY(onlyVisible("repeaterMarker"));
        QTRY_COMPARE(visibleItems("neighbourMarker").size(), 2);
        waitForTiles(map);
        QVERIFY(m_tiles.server->paths().size() > 0);
        saveScreenshot(QStringLiteral("neighbours-map.png"));
        click(onlyVisible("snrLabelsButton"));
        QTRY_VERIFY(visibleItems("neighbourSnrLabel").isEmpty());
        click(onlyVisible("nameLabelsButton"));
        QTRY_VERIFY(!neighbours()->showNameLabels());
        saveScreenshot(QStringLiteral("neighbours-map-no-labels.png"));

        click(onlyVisible("neighboursListTabButton"));
        // Asks for five rows, not ten, because how many are visible at once depends on the
        // window's height.
        QTRY_VERIFY(visibleItems("neighbourRow").size() >= 5);
        QVERIFY(visibleItems("snrSignalBar").size() >= 5);
        const QStringList titles = texts("rowTitle", onlyVisible("neighboursList"));
        QCOMPARE(titles.mid(0, 3), (QStringList{"Rimutaka Summit", longName, "Valley"}));
        QCOMPARE(titles.at(3), QStringLiteral("<Unknown Repeater>"));
        saveScreenshot(QStringLiteral("neighbours-list.png"));

        // Removal at once, from the row's long press.
        removeRow(3);
        QTRY_COMPARE(textOf(onlyVisible("neighboursBanner")), QStringLiteral("Showing 9 of 22 neighbours"));
        QCOMPARE(sent().last(), QStringLiteral("neighbor.remove 53535353"));
        QTRY_COMPARE(DialogHost::instance()->messageText(), QStringLiteral("Neighbour has been removed"));
        DialogHost::instance()->closeMessage();
        // Waits until this message is gone, so the timeout error checked further down cannot be
        // confused with it.
        QTRY_VERIFY(DialogHost::instance()->messageGone());

        // A new order empties the list while it asks; a repeater that stays silent leaves it empty.
        repeater().silent = true;
        // The short timeout goes with the silence, so the request gives up well inside the 30
        // seconds allowed below.
        m_server->radio.suggestedTimeoutMillis = 200;
        QQuickItem *orderButton = onlyVisible("neighboursOrderMenu");
        QVERIFY(orderButton);
        click(orderButton);
        QObject *orderMenu = orderButton->findChild<QObject *>(QStringLiteral("filterMenu"));
        QTRY_VERIFY(orderMenu && orderMenu->property("opened").toBool());
        // The menu's heading is among these labels but is not a radio entry. Strongest to Weakest
        // is therefore fourth in this list and index 2 among the entries clicked below.
        QCOMPARE(texts("filterLabel"), (QStringList{"Order", "Newest to Oldest", "Oldest to Newest", "Strongest to Weakest",
                                                    "Weakest to Strongest"}));
        saveScreenshot(QStringLiteral("neighbours-order-menu.png"));
        click(visibleItems("filterEntry_radio").at(2));
        QTRY_VERIFY(!orderMenu->property("visible").toBool());
        QTRY_VERIFY(onlyVisible("neighboursSpinner"));
        QVERIFY(!onlyVisible("neighboursBanner"));
        saveScreenshot(QStringLiteral("neighbours-loading.png"));
        QTRY_VERIFY_WITH_TIMEOUT(onlyVisible("neighboursEmpty"), 30000);
        QTRY_COMPARE(message(), QStringLiteral("error|timeout"));
        QTRY_VERIFY(DialogHost::instance()->messageFullyShown());
        saveScreenshot(QStringLiteral("neighbours-failed.png"));
        // The node must answer again before the retry is clicked. The reload brings a full page,
        // hence 10 of 22 and not 9, and keeps the chosen order, so the first SNR is at least the
        // last.
        repeater().silent = false;
        click(onlyVisible("emptyStateButton", onlyVisible("neighboursEmpty")));
        QTRY_COMPARE(textOf(onlyVisible("neighboursBanner")), QStringLiteral("Showing 10 of 22 neighbours"));
        QVERIFY(neighbours()->neighbours().first().snr >= neighbours()->neighbours().last().snr);
    }

    void firmwareWithoutTheLevelListsByText()
    {
        // Has to be set before the login, whose reply it shapes. The node still holds 23
        // neighbours, but this way of listing gives 8 and offers no choice of order.
        repeater().loginTrailingFields = 2;
        openNeighboursAsAdmin();
        RETURN_IF_FAILED();
        QCOMPARE(textOf(onlyVisible("neighboursBanner")), QStringLiteral("Only 8 recently heard neighbours can be shown."));
        QVERIFY(!onlyVisible("neighboursOrderMenu"));
        QCOMPARE(neighbours()->count(), 8);
        click(onlyVisible("neighboursListTabButton"));
        QTRY_VERIFY(visibleItems("neighbourRow").size() >= 5);
        QCOMPARE(texts("rowTitle", onlyVisible("neighboursList")).mid(0, 2), (QStringList{"Rimutaka Summit", longName}));
        saveScreenshot(QStringLiteral("neighbours-text.png"));
    }

    void anAdminSeesTheAccessList()
    {
        connectOverTcp(m_server->port());
        // The second row is the radio itself, which is not among the contacts. Its name comes from
        // the radio's own information, so that must have arrived first.
        QTRY_VERIFY(m_managers.connections->currentSelfInfo());
        logInAs(QStringLiteral("password"));
        chooseSettingsTool("toolRow_accessControl");
        waitForScreen(AccessControlScreen::routeName());
        QTRY_COMPARE(visibleItems("accessRow").size(), 3);
        QCOMPARE(texts("rowTitle", onlyVisible("accessList")), (QStringList{"Alice \U0001F98A", "Base Camp", "Unknown Contact"}));
        QVERIFY(onlyVisible("accessBanner"));
        saveScreenshot(QStringLiteral("access-list.png"));

        // Clicking an existing row opens the add-user screen already filled in for that key, here
        // the radio's own.
        click(visibleItems("accessRow").at(1));
        waitForScreen(AccessControlAddUserScreen::routeName());
        QTRY_COMPARE(textOf(onlyVisible("userName")), QStringLiteral("Base Camp"));
        QVERIFY(!onlyVisible("alertsCard"));
        saveScreenshot(QStringLiteral("access-add-user.png"));
        click(visibleItems("roleChoice").at(1));
        click(onlyVisible("saveUserButton"));
        waitForScreen(AccessControlScreen::routeName());
        // The command carries the full key in hex, not the six-byte prefix the list holds, then
        // the permission number. The second role choice sends 2, Read/Write.
        QTRY_COMPARE(sent().last(), QStringLiteral("setperm ") + HexUtil::bytesToHex(m_server->radio.self.publicKey) + QStringLiteral(" 2"));
        QTRY_VERIFY(texts("rowSecondLine", onlyVisible("accessList")).contains(QStringLiteral("Access: Read/Write")));
    }

    void theEmptyAndFailedStates()
    {
        // With a single neighbour, one removal is enough to empty the list.
        repeater().neighbours = FakeRadio::manyNeighbours(1);
        repeater().accessList.clear();
        connectOverTcp(m_server->port());
        logInAs(QStringLiteral("password"));
        chooseSettingsTool("toolRow_accessControl");
        waitForScreen(AccessControlScreen::routeName());
        QTRY_VERIFY(onlyVisible("accessEmpty"));
        saveScreenshot(QStringLiteral("access-empty.png"));
        // The button is searched for inside its own screen, because other screens use the same
        // object name.
        click(onlyVisible("backButton", onlyVisible("accessControlScreen")));
        waitForScreen(QStringLiteral("/RepeaterManagementScreen"));

        // The last neighbour removed leaves the empty list with its reload.
        chooseSettingsTool("toolRow_neighbours");
        waitForScreen(RepeaterNeighboursMapScreen::routeName());
        click(onlyVisible("neighboursListTabButton"));
        QTRY_COMPARE(visibleItems("neighbourRow").size(), 1);
        removeRow(0);
        QTRY_VERIFY(onlyVisible("neighboursEmpty"));
        QVERIFY(!onlyVisible("neighboursBanner"));
        // Nothing closes the removal message here; the test waits for it to go away by itself
        // before taking the picture.
        QTRY_VERIFY_WITH_TIMEOUT(DialogHost::instance()->messageGone(), 15000);
        saveScreenshot(QStringLiteral("neighbours-empty.png"));
        click(onlyVisible("backButton", onlyVisible("repeaterNeighboursMapScreen")));
        waitForScreen(QStringLiteral("/RepeaterManagementScreen"));

        // A node that stops answering: the spinner, then the failed state with its retry.
        repeater().silent = true;
        m_server->radio.suggestedTimeoutMillis = 200;
        chooseSettingsTool("toolRow_accessControl");
        waitForScreen(AccessControlScreen::routeName());
        QTRY_VERIFY(onlyVisible("accessLoading"));
        saveScreenshot(QStringLiteral("access-loading.png"));
        QTRY_VERIFY_WITH_TIMEOUT(onlyVisible("accessFailed"), 30000);
        QTRY_VERIFY(DialogHost::instance()->messageFullyShown());
        saveScreenshot(QStringLiteral("access-failed.png"));
        repeater().silent = false;
        // One entry, the radio's own prefix with permission 1, so a successful retry shows a row
        // and cannot be mistaken for the empty state.
        repeater().accessList = m_server->radio.self.publicKey.left(6) + char(1);
        click(onlyVisible("emptyStateButton", onlyVisible("accessFailed")));
        QTRY_COMPARE(visibleItems("accessRow").size(), 1);
    }

    void aSensorUserIsAddedWithAlerts()
    {
        connectOverTcp(m_server->port());
        QTRY_VERIFY(m_managers.connections->currentSelfInfo());
        const QByteArray sensorKey = m_server->radio.remoteNodes[1].publicKey;
        Contact sensor = *await(DatabaseManager::database()->getContact(sensorKey));
        // Goes to the sensor's login through the navigation helper with the stored contact, where
        // the repeater tests tap a row in the contact list.
        await(NavigationUtil::navigateToSensorAdmin(sensor));
        waitForScreen(QStringLiteral("/SensorLoginScreen"));
        logIn(QStringLiteral("password"));
        waitForScreen(QStringLiteral("/SensorManagementScreen"));
        chooseSettingsTool("toolRow_accessControl");
        waitForScreen(AccessControlScreen::routeName());
        QTRY_VERIFY(onlyVisible("accessEmpty"));

        // The picker offers the chat contacts only.
        click(onlyVisible("addUserButton"));
        waitForScreen(QStringLiteral("/ContactSelectorBottomSheet"));
        // Alice is the one contact stored with type 1; the named repeaters have type 2 and the
        // sensor has its node's type.
        QTRY_COMPARE(texts("selectorRowName"), QStringList{QStringLiteral("Alice \U0001F98A")});
        click(visibleItems("selectorRow").first());
        waitForScreen(AccessControlAddUserScreen::routeName());
        QTRY_VERIFY(onlyVisible("alertsCard"));
        click(visibleItems("roleChoice").at(2));
        click(onlyVisible("alertsLoBox"));
        click(onlyVisible("alertsHiBox"));
        // Waits for the second box to reach the screen's state, so that saving does not send the
        // permissions without it.
        QTRY_VERIFY(qvariant_cast<QObject *>(onlyVisible("accessControlAddUserScreen")->property("state"))->property("alertsHi").toBool());
        saveScreenshot(QStringLiteral("access-add-sensor-user.png"));
        click(onlyVisible("saveUserButton"));
        waitForScreen(AccessControlScreen::routeName());
        const FakeRadio::RemoteNode &node = m_server->radio.remoteNodes[1];
        QTRY_VERIFY(!node.cliCommands.isEmpty());
        // The recorded command has a part before the first bar, which is cut off here. The number
        // is 195 = 128 + 64 + 3: the Admin role is 3, and the two ticked alert boxes add the two
        // high bits.
        QCOMPARE(node.cliCommands.last().section(QLatin1Char('|'), 1),
                 QStringLiteral("setperm ") + HexUtil::bytesToHex(keyOf(QByteArray::fromHex("a1a2a3a4a5a6"), '\x0a')) + QStringLiteral(" 195"));
        QTRY_COMPARE(texts("rowSecondLine", onlyVisible("accessList")), QStringList{QStringLiteral("Access: Admin")});
    }

    void aGuestOnOlderFirmwareIsTold()
    {
        // Set before the login, so that the session starts with the lower level.
        repeater().firmwareVerLevel = 0;
        connectOverTcp(m_server->port());
        logInAs(QStringLiteral("guest"));
        chooseTab(QStringLiteral("Guest Tools"));
        QTRY_VERIFY(onlyVisible("guestToolRow_neighbours"));
        click(onlyVisible("guestToolRow_neighbours"));
        QTRY_COMPARE(message(), QStringLiteral("error|This repeater requires a firmware update to enable guest access to neighbours."));
        QCOMPARE(DialogHost::instance()->messageTitle(), QStringLiteral("Not Supported"));
        dismissMessage(QStringLiteral("guest-tools-not-supported.png"));
        // The refusal leaves the guest where they were: the neighbours screen must not have been
        // opened.
        QCOMPARE(NavigationHost::instance()->topRoute(), QStringLiteral("/RepeaterManagementScreen"));
    }

    void aGuestHasTheNeighboursAndTelemetry()
    {
        connectOverTcp(m_server->port());
        logInAs(QStringLiteral("guest"));
        chooseTab(QStringLiteral("Guest Tools"));
        QTRY_VERIFY(onlyVisible("guestToolRow_neighbours"));
        QVERIFY(onlyVisible("guestToolRow_telemetry"));
        saveScreenshot(QStringLiteral("guest-tools.png"));
        click(onlyVisible("guestToolRow_neighbours"));
        waitForScreen(RepeaterNeighboursMapScreen::routeName());
        QTRY_COMPARE(textOf(onlyVisible("neighboursBanner")), QStringLiteral("Showing 10 of 23 neighbours"));
        click(onlyVisible("backButton", onlyVisible("repeaterNeighboursMapScreen")));
        waitForScreen(QStringLiteral("/RepeaterManagementScreen"));

        // The repeater's own telemetry, not the radio's.
        click(onlyVisible("guestToolRow_telemetry"));
        waitForScreen(ContactTelemetryScreen::routeName());
        QQuickItem *telemetry = onlyVisible("contactTelemetryScreen");
        QVERIFY(telemetry);
        QObject *telemetryState = qvariant_cast<QObject *>(telemetry->property("state"));
        // The key shows whose telemetry is open, since the same screen can also serve the
        // connected radio.
        QCOMPARE(telemetryState->property("publicKeyHex").toString(), HexUtil::bytesToHex(repeater().publicKey));
        QVERIFY(!telemetryState->property("isSelf").toBool());
        QTRY_VERIFY_WITH_TIMEOUT(!visibleItems("telemetryLine").isEmpty(), 15000);
        saveScreenshot(QStringLiteral("guest-telemetry.png"));
    }
};

// Supplies main() and runs the private slots as tests. The class is declared in a .cpp file, so
// its generated moc code has to be included after it.
QTEST_MAIN(NeighboursViewTest)
#include "tst_neighbours_view.moc"
