#include "map_test_util.h"
#include "radio_window_test.h"
#include "test_util.h"
#include "window_probe.h"

#include "radio/constants.h"
#include "radio/utils/clock.h"
#include "ui/map/map_view.h"
#include "ui/map/tile_fetcher.h"
#include "ui/qml_setup.h"
#include "ui/utils/clipboard_util.h"
#include "ui/screens/contacts/contact_screen_state.h"
#include "ui/screens/remote/remote_login_screen_state.h"
#include "ui/screens/settings/settings_screen_state.h"
#include "ui/screens/telemetry/contact_telemetry_screen_state.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>

Q_IMPORT_QML_PLUGIN(Quorvane_UiPlugin)

namespace {
// Longer than a radio's 31-byte name: the user's own name for the sensor.
const QString sensorName = QStringLiteral("\U0001F326\uFE0F Weather Station on the Ridge above Lake Pukaki \U0001F3D4\uFE0F");
} // namespace

/**
 * The telemetry screen in the application's window against the fake radio over loopback TCP and the
 * tile stand-in, reached as a user reaches it: the sensor's details, a repeater's login, the own
 * radio's settings. With QUORVANE_SCREENSHOT_DIR set it saves the screen with its values, map and
 * auto-update bar, the channel menu, and the own radio's and a remote node's empty states.
 */
class TelemetryViewTest : public RadioWindowTest
{
    Q_OBJECT

    MapTestUtil::StandInTiles m_tiles;

    FakeRadio::RemoteNode &sensor() { return radio().remoteNodes[1]; }
    QQuickItem *screen() const { return onlyVisible("contactTelemetryScreen"); }
    ContactTelemetryScreenState *telemetry() const
    {
        QQuickItem *page = screen();
        return page ? qvariant_cast<ContactTelemetryScreenState *>(page->property("state")) : nullptr;
    }
    QQuickItem *itemWith(const char *name, const char *property, const QString &value) const
    {
        for (QQuickItem *item : visibleItems(name))
            if (item->property(property).toString() == value)
                return item;
        return nullptr;
    }
    int commandsOf(int code) const
    {
        return int(std::count_if(m_server->radio.commands.cbegin(), m_server->radio.commands.cend(),
                                 [code](const QByteArray &c) { return uint8_t(c.at(0)) == code; }));
    }
    void connectAndNameTheSensor()
    {
        connectOverTcp(m_server->port());
        await(DatabaseManager::database()->renameContact(sensorName, sensor().publicKey));
    }
    /** Through the row's menu, as a tap on a repeater opens its login instead. */
    void openDetails(const QString &name)
    {
        QTRY_VERIFY(contactRow(name));
        chooseFromMenu(onlyVisible("contactMenu", contactRow(name)), QStringLiteral("Details"));
        waitForScreen(ContactScreen::routeName());
        // The menu slides out over the new screen and would take its first click.
        QTRY_VERIFY(visibleItems("menuEntry").isEmpty());
    }
    void pressCard(const QString &label)
    {
        QTRY_VERIFY(itemWith("contactCard", "label", label));
        click(itemWith("contactCard", "label", label));
    }
    void waitForTelemetryScreen()
    {
        waitForScreen(ContactTelemetryScreen::routeName());
        QTRY_VERIFY(telemetry());
        QTRY_VERIFY_WITH_TIMEOUT(!telemetry()->loading(), 15000);
    }

protected:
    void setUp() override
    {
        m_tiles.start();
        startRadio();
        radio().self.name = QStringLiteral("Base Camp");
        // A short radio time-out, so that a silent node's request ends soon at the real scale.
        radio().suggestedTimeoutMillis = 500;
        FakeRadio::RemoteNode repeater = FakeRadio::repeaterNode();
        FakeRadio::RemoteNode weather = FakeRadio::sensorNode();
        weather.lppData = FakeRadio::sensorTelemetry();
        radio().remoteNodes = {repeater, weather};
        radio().contacts = {FakeRadio::contactOf(repeater, repeater.name, 0, 0),
                            FakeRadio::contactOf(weather, weather.name, 51510000, -120000)};
        openWindow();
    }
    void tearDown() override
    {
        stopRadio();
        m_tiles.stop();
    }

private Q_SLOTS:
    void initTestCase() { QmlSetup::setStyle(); }

    void theHomeSubtitleStartsUnderTheTitleOnceTheLinkHasEnded()
    {
        const auto left = [this](const char *name) {
            QQuickItem *item = onlyVisible(name, onlyVisible("mainTitle"));
            return item ? item->mapToScene(QPointF()).x() : -1.0;
        };
        for (int round = 0; round < 2; ++round) {
            connectOverTcp(m_server->port());
            QTRY_VERIFY(onlyVisible("batteryIcon"));
            QTRY_VERIFY(left("appBarSubtitleText") > left("appBarTitleText"));
            // The radio goes away as a rebooting one does, while Settings covers the home screen.
            click(onlyVisible("settingsButton"));
            waitForScreen(SettingsScreen::routeName());
            RETURN_IF_FAILED();
            m_server->dropClient();
            QTRY_VERIFY(!home()->showBattery());
            if (NavigationHost::instance()->topRoute() != QLatin1String("/"))
                NavigationHost::instance()->goBack();
            waitForScreen(QStringLiteral("/"));
            RETURN_IF_FAILED();
            QTRY_VERIFY(visibleItems("batteryIcon").isEmpty());
            QTRY_VERIFY(left("appBarTitleText") >= 0 && left("appBarSubtitleText") == left("appBarTitleText"));
            saveScreenshot(QStringLiteral("home-link-lost.png"));
        }
    }

    void aNewUserReadsTheSensorAndSeesItOnTheMap()
    {
        connectAndNameTheSensor();
        // A tap on a sensor in the Contacts tab opens its details.
        QTRY_VERIFY(contactRow(sensorName));
        click(contactRow(sensorName));
        waitForScreen(ContactScreen::routeName());
        pressCard(QStringLiteral("Telemetry"));
        waitForTelemetryScreen();
        QCOMPARE(textOf(onlyVisible("appBarTitleText", screen())), QStringLiteral("Telemetry"));
        QTRY_COMPARE(onlyVisible("screenTitle", screen())->property("subtitle").toString(), sensorName);
        QCOMPARE(texts("lineLabel"), (QStringList{"Battery", "Temperature", "Position"}));
        QCOMPARE(texts("lineValue"), (QStringList{"87% / 4.05v", "21.5\u00B0C / 71\u00B0F", "51.5074, -0.1278\nAltitude: 35.0m"}));
        QCOMPARE(onlyVisible("lineBatteryIcon")->property("bars").toInt(), 6);

        // The map shows stand-in tiles around the marker at zoom 15.
        auto *map = qobject_cast<MapView *>(onlyVisible("positionMap"));
        QVERIFY(map);
        QCOMPARE(map->height(), 400.0);
        QCOMPARE(map->zoom(), 15.0);
        QCOMPARE(map->minZoom(), 5.0);
        QTRY_VERIFY_WITH_TIMEOUT(map->loadedTileCount() > 0 && map->pendingTileCount() == 0, 15000);
        QVERIFY(!m_tiles.server->paths().isEmpty());
        QQuickItem *marker = onlyVisible("positionMarker");
        QVERIFY(marker);
        const QPointF centre = marker->mapToItem(map, QPointF(marker->width() / 2, marker->height() / 2));
        QVERIFY(qAbs(centre.x() - map->width() / 2) < 1 && qAbs(centre.y() - map->height() / 2) < 1);

        // The radio is told the sensor's new place (command 9) and the stored contact follows.
        QTRY_COMPARE(commandsOf(Constants::commandCodes.addUpdateContact), 1);
        QTRY_COMPARE(radio().contacts[1].advLat, 51507400);
        QCOMPARE(radio().contacts[1].advLon, -127800);

        // The position's copy button, the refresh button and a pull each ask or copy once.
        click(onlyVisible("copyPositionButton"));
        QTRY_COMPARE(ClipboardUtil::readText(), std::optional<QString>(QStringLiteral("51.5074, -0.1278")));
        QTRY_COMPARE(DialogHost::instance()->messageText(), QStringLiteral("Copied to clipboard!"));
        dismissMessage();
        const int asked = commandsOf(Constants::commandCodes.sendTelemetryReq);
        click(onlyVisible("telemetryRefreshButton"));
        QTRY_COMPARE(commandsOf(Constants::commandCodes.sendTelemetryReq), asked + 1);
        QTRY_VERIFY(!telemetry()->loading());
        WindowProbe::pullDown(m_window, onlyVisible("telemetryList"));
        QTRY_COMPARE(commandsOf(Constants::commandCodes.sendTelemetryReq), asked + 2);
        QTRY_VERIFY(!telemetry()->loading());
        // Every answer with a position tells the radio again.
        QTRY_COMPARE(commandsOf(Constants::commandCodes.addUpdateContact), 3);

        // Auto update, from the menu: the bar under the list and the refresh button above it.
        chooseFromMenu(onlyVisible("telemetryMenu"), QStringLiteral("Start Auto Update"));
        QTRY_VERIFY(onlyVisible("autoUpdateBar"));
        QTRY_COMPARE(textOf(onlyVisible("autoUpdateTitle")), QStringLiteral("Updating every 10 seconds"));
        QVERIFY(textOf(onlyVisible("autoUpdateStatus")).startsWith(QStringLiteral("Updated: ")));
        QQuickItem *refresh = onlyVisible("telemetryRefreshButton");
        QQuickItem *bar = onlyVisible("autoUpdateBar");
        QVERIFY(refresh->mapToScene({0, refresh->height()}).y() <= bar->mapToScene({0, 0}).y());
        QTRY_VERIFY(!telemetry()->loading());
        QTRY_VERIFY(map->pendingTileCount() == 0);
        QTRY_VERIFY(visibleItems("menuEntry").isEmpty());
        saveScreenshot(QStringLiteral("telemetry-sensor.png"));

        // Minimising the window is sending the application to the background: auto update stops.
        m_window->showMinimized();
        QTRY_VERIFY(!telemetry()->autoUpdate());
        m_window->showNormal();
        QTRY_VERIFY(m_window->isExposed());
        QVERIFY(!telemetry()->autoUpdate());
        QTRY_VERIFY(!onlyVisible("autoUpdateBar"));

        // The channel menu: "Channel 1" first, then channel 2, whose voltage has no map.
        QQuickItem *box = onlyVisible("channelBox");
        click(box);
        QTRY_VERIFY(box->property("popup").value<QObject *>()->property("opened").toBool());
        saveScreenshot(QStringLiteral("telemetry-channel-menu.png"));
        box->setProperty("currentIndex", 1);
        QMetaObject::invokeMethod(box, "activated", Q_ARG(int, 1));
        QObject *popup = box->property("popup").value<QObject *>();
        QMetaObject::invokeMethod(popup, "close");
        QTRY_COMPARE(texts("lineLabel"), QStringList{"Voltage"});
        QCOMPARE(texts("lineValue"), QStringList{"3.30v"});
        QVERIFY(!onlyVisible("positionMap"));
    }

    void aRepeatersTelemetryOpensAfterItsLogin()
    {
        connectOverTcp(m_server->port());
        openDetails(FakeRadio::repeaterNode().name);
        pressCard(QStringLiteral("Telemetry"));
        waitForScreen(RemoteLoginScreen::routeName(RemoteNodeKind::Repeater));
        QCOMPARE(textOf(onlyVisible("loginPrompt")), QStringLiteral("Please log in to view repeater telemetry."));
        QCOMPARE(textOf(onlyVisible("loginHint")),
                 QStringLiteral("Admins have access to all telemetry, guests have access to basic telemetry."));
        logIn(QStringLiteral("guest"));
        waitForTelemetryScreen();
        QTRY_COMPARE(texts("lineLabel"), QStringList{"Battery"});
        QCOMPARE(texts("lineValue"), QStringList{"91% / 4.10v"});
        // The login closed itself: back returns to the details.
        NavigationHost::instance()->goBack();
        waitForScreen(ContactScreen::routeName());
    }

    void theOwnRadioWithoutTelemetryAsksForAFirmwareUpdate()
    {
        radio().failingCommands.insert(Constants::commandCodes.sendTelemetryReq, Constants::errorCodes.unsupportedCommand);
        connectOverTcp(m_server->port());
        click(onlyVisible("settingsButton"));
        waitForScreen(SettingsScreen::routeName());
        QQuickItem *flick = onlyVisible("settingsFlick");
        QTRY_VERIFY(onlyVisible("viewTelemetryRow"));
        QTRY_VERIFY(!visibleItems("deviceLine").isEmpty());
        flick->setProperty("contentY", qMax(0.0, flick->property("contentHeight").toReal() - flick->height()));
        QTRY_VERIFY(!flick->property("moving").toBool());
        WindowProbe::waitForFrame(m_window);
        click(onlyVisible("viewTelemetryRow"));
        waitForTelemetryScreen();
        QCOMPARE(textOf(onlyVisible("appBarTitleText", screen())), QStringLiteral("My Telemetry"));
        QCOMPARE(textOf(onlyVisible("emptyStateTitle", screen())), QStringLiteral("Firmware Update Required"));
        QVERIFY(!onlyVisible("telemetryRefreshButton"));
        QTRY_VERIFY(DialogHost::instance()->messageVisible());
        QCOMPARE(DialogHost::instance()->messageTitle(), QStringLiteral("Telemetry Request Failed"));
        QTRY_VERIFY(DialogHost::instance()->messageFullyShown());
        saveScreenshot(QStringLiteral("telemetry-own-radio-firmware.png"));

        // "Retry" once the radio answers: its battery on channel 1.
        radio().failingCommands.clear();
        click(onlyVisible("emptyStateButton", screen()));
        QTRY_COMPARE(texts("lineLabel"), QStringList{"Battery"});
        QVERIFY(onlyVisible("telemetryRefreshButton"));
    }

    void aSilentNodeShowsTheUnavailableState()
    {
        sensor().silent = true;
        connectAndNameTheSensor();
        openDetails(sensorName);
        pressCard(QStringLiteral("Telemetry"));
        waitForTelemetryScreen();
        QCOMPARE(textOf(onlyVisible("emptyStateTitle", screen())), QStringLiteral("Telemetry Unavailable"));
        QTRY_VERIFY(DialogHost::instance()->messageVisible());
        QCOMPARE(DialogHost::instance()->messageText(),
                 QStringLiteral("You might not have permission, or this contact may be unreachable."));
        QTRY_VERIFY(DialogHost::instance()->messageFullyShown());
        saveScreenshot(QStringLiteral("telemetry-unavailable.png"));
        QCOMPARE(commandsOf(Constants::commandCodes.addUpdateContact), 0);
    }
};

QTEST_MAIN(TelemetryViewTest)
#include "tst_telemetry_view.moc"
