/*
 * Drives the option screens the way a user would: the tests connect to the fake radio, open the
 * settings, click a row, and compare what is shown with what the radio holds. The state they share
 * is m_server->radio: setUp fills it before the window opens, and some tests change it to imitate
 * refusals or changes made elsewhere. openFromSettings needs the settings screen in front, which
 * connectAndOpenSettings and goBack leave there. A failed QVERIFY or QTRY_ macro returns just from
 * the helper it stands in, so the tests follow the navigation helpers with RETURN_IF_FAILED.
 */
#include "app_fixture.h"
#include "fake_radio_server.h"
#include "task_probe.h"
#include "test_base.h"
#include "test_util.h"
#include "window_probe.h"

#include "radio/constants.h"
#include "services/manager/connection_manager.h"
#include "ui/host/app_state.h"
#include "ui/host/bottom_sheet_host.h"
#include "ui/host/dialog_host.h"
#include "ui/host/navigation_host.h"
#include "ui/host/ui_prompts.h"
#include "ui/qml_setup.h"
#include "ui/screens/connect/connect_tcp_screen_state.h"
#include "ui/screens/settings/bluetooth_settings_screen_state.h"
#include "ui/screens/settings/option_settings_screen_states.h"
#include "ui/screens/settings/settings_screen_state.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

// A statically linked QML plugin has to be imported by name in the executable; otherwise its
// module's types are not registered and the window's QML cannot load them.
Q_IMPORT_QML_PLUGIN(Quorvane_UiPlugin)

#define RETURN_IF_FAILED()                                                                                             \
    do {                                                                                                               \
        if (QTest::currentTestFailed())                                                                                \
            return;                                                                                                    \
    } while (false)

/**
 * The option screens in the application's window, opened from their settings rows, against the fake
 * radio over loopback TCP. With QUORVANE_SCREENSHOT_DIR set it saves each screen loaded, the firmware
 * messages, the PIN's error and reboot banner.
 */
class OptionScreensViewTest : public AppWindowTest
{
    Q_OBJECT

    InstalledManagers m_managers;
    // Lives from setUp to tearDown. The tests read and write its radio member directly, without
    // going through the connection.
    std::unique_ptr<FakeRadioServer> m_server;

    void saveScreenshot(const QString &file)
    {
        // Without a screenshot directory the helper returns before waiting or grabbing, so
        // ordinary runs spend no time on it.
        if (WindowProbe::screenshotDir().isEmpty())
            return;
        // Property changes reach the screen with the next rendered frame, so a grab without this
        // wait could show the state before them.
        WindowProbe::waitForFrame(m_window);
        WindowProbe::saveScreenshot(m_window->grabWindow(), file);
    }
    QString messageText() const { return DialogHost::instance()->messageText(); }
    void closeMessage()
    {
        // The message may take a while to disappear, hence the polling: whatever follows can rely
        // on nothing lying over the screen.
        DialogHost::instance()->closeMessage();
        QTRY_VERIFY(DialogHost::instance()->messageGone());
    }
    // Connects over TCP and ends on the settings screen with its state loaded. The steps wait on
    // each other: the connect screen must be done and the main screen back in front before the
    // settings button is there to click.
    void connectAndOpenSettings()
    {
        auto tcp = probe(ConnectTcpScreen::open());
        waitForScreen(QStringLiteral("/ConnectTcpScreen"));
        submitTcpAddress(m_server->port());
        QTRY_VERIFY_WITH_TIMEOUT(tcp->done, 10000);
        waitForScreen(QStringLiteral("/"));
        // The subtitle ends with the radio's own name once the app has learned it from the radio,
        // so this waits for the connection's data and not just for the socket.
        QTRY_VERIFY_WITH_TIMEOUT(onlyVisible("mainTitle")->property("subtitle").toString().endsWith(m_server->radio.self.name), 10000);
        click(onlyVisible("settingsButton"));
        waitForScreen(SettingsScreen::routeName());
        QObject *screen = m_window->findChild<QObject *>(QStringLiteral("settingsScreen"));
        QTRY_VERIFY(screen && !screen->findChild<SettingsScreenState *>()->isLoading());
    }
    // Finds a row by its title, or gives null. The bug reporting row carries an object name of its
    // own, so the loop cannot meet it and it is looked up separately.
    QQuickItem *settingsRow(const QString &title) const
    {
        for (QQuickItem *row : visibleItems("optionScreenRow"))
            if (row->property("title").toString() == title)
                return row;
        return title == QLatin1String("Bug Reporting") ? onlyVisible("bugReportingRow") : nullptr;
    }
    void scrollToRow(const QString &title)
    {
        QQuickItem *row = settingsRow(title);
        QVERIFY2(row, qPrintable(title));
        QQuickItem *view = onlyVisible("settingsFlick");
        // The position is taken relative to the Flickable's content item, which itself moves when
        // scrolling, so the result does not depend on the current contentY.
        QQuickItem *content = view->property("contentItem").value<QQuickItem *>();
        const qreal top = row->mapToItem(content, QPointF(0, 0)).y();
        const qreal most = qMax(0.0, view->property("contentHeight").toReal() - view->height());
        // Puts the row a third of the way down the view, held within the scrollable range. With a
        // view 600 high and content of 1500, a row at 1000 gives 1000 - 200 = 800, below the limit
        // of 900; a row at 100 gives -100, which becomes 0.
        view->setProperty("contentY", qBound(0.0, top - view->height() / 3, most));
        // A click is aimed at the row's position, so the view has to be at rest first.
        QTRY_VERIFY(!view->property("moving").toBool());
    }
    // Scrolls the settings column to the row and opens its screen.
    void openFromSettings(const QString &title, const QString &screenClass)
    {
        // A missing row fails inside scrollToRow; the check after it keeps the click from being
        // given a null item.
        scrollToRow(title);
        RETURN_IF_FAILED();
        click(settingsRow(title));
        waitForScreen(OptionScreens::routeName(screenClass));
        RETURN_IF_FAILED();
        // The route changes before the values have been read. Waiting for the loading indicator to
        // go lets callers check values straight away.
        QTRY_VERIFY(!onlyVisible("optionsLoading"));
    }
    void goBack()
    {
        // A message such as "Settings Saved!" can still be open here; it is closed first so that
        // the click goes to the back button.
        if (!DialogHost::instance()->messageGone())
            closeMessage();
        click(onlyVisible("backButton"));
        waitForScreen(SettingsScreen::routeName());
    }
    // Gives the first visible row with this title, or null. Passing a group as under narrows the
    // search, which matters for a title as general as "No".
    QQuickItem *rowTitled(const char *name, const QString &title, QQuickItem *under = nullptr) const
    {
        for (QQuickItem *row : visibleItems(name, under))
            if (row->property("title").toString() == title)
                return row;
        return nullptr;
    }

protected:
    void setUp() override
    {
        // The hosts are installed first and the window is opened last, after the radio has been
        // filled, so the app cannot connect to a half-prepared radio.
        installHosts(m_managers);
        m_server = std::make_unique<FakeRadioServer>();
        // Version 8 is enough for the telemetry screen to show its groups; the firmware test
        // lowers it to 4 to get the message instead.
        m_server->radio.device.firmwareProtocolVersion = 8;
        // In binary 100110. Bit 2 is the one that the telemetry test sees cleared when location
        // goes from "For Specific Contacts" to "No".
        m_server->radio.self.telemetryModes = 0x26;
        // The screen shows the total, one more than the stored value: 1 here appears as "2".
        m_server->radio.self.multiAcks = 1;
        // Makes the position screen open with its GPS row selected.
        m_server->radio.customVars = {{QStringLiteral("gps"), QStringLiteral("1")}};
        ContactResponse withPermission = FakeRadio::numberedContact(1);
        // This flag is what the telemetry screen counts as the location permission. One of the two
        // contacts has it, hence the expected "1 contact" text.
        withPermission.flags = 4;
        m_server->radio.contacts = {withPermission, FakeRadio::numberedContact(2)};
        openWindow();
    }

    void tearDown() override
    {
        // The connection is closed while the server still exists, and the server goes after the
        // app that talks to it. There may be no connection, for instance when a test failed before
        // connecting.
        if (Connection *connection = m_managers.connections->currentConnection())
            await(connection->disconnect());
        closeApp(m_managers);
        m_server.reset();
        uninstallHosts(m_managers);
    }

private Q_SLOTS:
    // Qt Test runs this once, ahead of the first test function; a Qt Quick Controls style has to
    // be chosen before the controls are first loaded.
    void initTestCase() { QmlSetup::setStyle(); }

    void aNewPinIsTypedCheckedSavedAndTheRebootBannerShows()
    {
        connectAndOpenSettings();
        RETURN_IF_FAILED();
        openFromSettings(QStringLiteral("Bluetooth Settings"), QStringLiteral("BluetoothSettingsScreen"));
        RETURN_IF_FAILED();
        // setUp does not touch the PIN, so the type and the 123456 come from the fake radio's own
        // defaults.
        QCOMPARE(onlyVisible("pinTypeBox")->property("displayText").toString(), QStringLiteral("Custom"));
        QCOMPARE(textOf(onlyVisible("pinField")), QStringLiteral("123456"));
        // onlyVisible gives null when no such item is visible, so the negation checks that the
        // banner is not shown.
        QVERIFY(!onlyVisible("rebootBanner"));
        QVERIFY(textOf(onlyVisible("pinHelp")).contains(QStringLiteral("the project's web application")));
        saveScreenshot(QStringLiteral("bluetooth-settings.png"));

        // A letter typed in between is dropped.
        click(onlyVisible("pinField"));
        QTRY_VERIFY(onlyVisible("pinField")->hasActiveFocus());
        // Selecting everything makes the first typed digit replace the old PIN instead of adding
        // to it.
        QTest::keySequence(m_window, QKeySequence::SelectAll);
        // Sent as single key presses so that they pass through the field's own input filter, which
        // is what drops the letter.
        for (const char c : QByteArray("12a345"))
            QTest::keyClick(m_window, c);
        QTRY_COMPARE(textOf(onlyVisible("pinField")), QStringLiteral("12345"));
        // Five digits remain, one short of the required six, so saving ends in the error message
        // and not in a write.
        click(onlyVisible("saveButton"));
        QTRY_COMPARE(messageText(), QStringLiteral("Bluetooth Pin must be exactly 6 digits."));
        // The text is set before the dialog has finished appearing; the picture waits for the
        // finished state.
        QTRY_VERIFY(DialogHost::instance()->messageFullyShown());
        saveScreenshot(QStringLiteral("bluetooth-settings-error.png"));
        closeMessage();

        replaceText(onlyVisible("pinField"), QStringLiteral("654321"));
        click(onlyVisible("saveButton"));
        QTRY_VERIFY(onlyVisible("rebootBanner"));
        // Compared once, without polling: the banner waited for above appears after the radio has
        // taken the PIN.
        QCOMPARE(m_server->radio.device.blePin, 654321u);
        QTRY_COMPARE(messageText(), QStringLiteral("Settings Saved!"));
        // The banner leads the list, above the help.
        QTRY_VERIFY(onlyVisible("rebootBanner")->y() < onlyVisible("pinHelp")->y());
        closeMessage();
        saveScreenshot(QStringLiteral("bluetooth-settings-saved.png"));

        // Set on the state directly, not through the box, and not saved: what is checked is that
        // the field disappears and the box follows the state.
        m_window->findChild<BluetoothSettingsScreenState *>()->setPinType(BluetoothSettingsScreenState::random);
        QTRY_VERIFY(!onlyVisible("pinField"));
        QCOMPARE(onlyVisible("pinTypeBox")->property("displayText").toString(), QStringLiteral("Random (screen required)"));
        saveScreenshot(QStringLiteral("bluetooth-settings-random.png"));
    }

    void theTelemetryModesAreChosenSavedAndReadAgain()
    {
        connectAndOpenSettings();
        RETURN_IF_FAILED();
        openFromSettings(QStringLiteral("Telemetry Settings"), QStringLiteral("TelemetrySettingsScreen"));
        RETURN_IF_FAILED();
        QQuickItem *location = onlyVisible("locationGroup");
        QVERIFY(location);
        // Kept for the check after the click, where this same row must have lost its selection.
        QQuickItem *specific = rowTitled("modeRow", QStringLiteral("For Specific Contacts"), location);
        QVERIFY(specific);
        QVERIFY(specific->property("selected").toBool());
        QVERIFY(specific->property("subtitle").toString().startsWith(
            QStringLiteral("1 contact has the telemetry location permission.\n")));
        saveScreenshot(QStringLiteral("telemetry-settings.png"));
        QQuickItem *view = onlyVisible("optionsFlick");
        view->setProperty("contentY", qMax(0.0, view->property("contentHeight").toReal() - view->height()));
        QTRY_VERIFY(!view->property("moving").toBool());
        saveScreenshot(QStringLiteral("telemetry-settings-bottom.png"));
        // Back to the top after the second picture, so that the location rows are in view for the
        // click below.
        view->setProperty("contentY", 0.0);
        QTRY_VERIFY(!view->property("moving").toBool());

        click(rowTitled("modeRow", QStringLiteral("No"), location));
        QTRY_VERIFY(!specific->property("selected").toBool());
        QCOMPARE(m_server->radio.self.telemetryModes, 0x26);   // nothing before the check mark
        click(onlyVisible("saveButton"));
        QTRY_COMPARE(messageText(), QStringLiteral("Settings Saved!"));
        // Bit 2 is cleared and the rest stays: 100110 becomes 100010, which is 0x22. A save that
        // disturbed the other modes would give another number.
        QTRY_COMPARE(m_server->radio.self.telemetryModes, 0x22);
        goBack();
        RETURN_IF_FAILED();
        openFromSettings(QStringLiteral("Telemetry Settings"), QStringLiteral("TelemetrySettingsScreen"));
        RETURN_IF_FAILED();
        // The reopened screen reads from the radio again, so the selection shows that the saved
        // value makes the round trip.
        QVERIFY(rowTitled("modeRow", QStringLiteral("No"), onlyVisible("locationGroup"))->property("selected").toBool());
    }

    void aPickedAcknowledgementCountReachesTheRadioAndIsReadOnReopening()
    {
        connectAndOpenSettings();
        RETURN_IF_FAILED();
        openFromSettings(QStringLiteral("Message Settings"), QStringLiteral("MessageSettingsScreen"));
        RETURN_IF_FAILED();
        QQuickItem *box = onlyVisible("acksBox");
        QCOMPARE(box->property("displayText").toString(), QStringLiteral("2"));
        click(box);
        QObject *popup = box->property("popup").value<QObject *>();
        QTRY_VERIFY(popup && popup->property("opened").toBool());
        // One step up from "2" is a total of 1, stored as 0. There is no save button to press
        // here: the choice itself sends the value.
        QTest::keyClick(m_window, Qt::Key_Up);
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_COMPARE(m_server->radio.self.multiAcks, 0);
        QTRY_VERIFY(!popup->property("visible").toBool());
        goBack();
        RETURN_IF_FAILED();
        m_server->radio.self.multiAcks = 3;   // set elsewhere meanwhile: shown as its total, 4
        openFromSettings(QStringLiteral("Message Settings"), QStringLiteral("MessageSettingsScreen"));
        RETURN_IF_FAILED();
        QTRY_COMPARE(onlyVisible("acksBox")->property("displayText").toString(), QStringLiteral("4"));
    }

    void oldFirmwareAndRefusedReadsShowTheFirmwareMessage()
    {
        // Set before connecting, because the version is asked for during the connection.
        m_server->radio.device.firmwareProtocolVersion = 4;
        // Two different causes lead to the same notice: telemetry shows it because of the version,
        // position because the radio refuses this read, which also brings up a message.
        m_server->radio.failingCommands.insert(Constants::commandCodes.getCustomVars, Constants::errorCodes.unsupportedCommand);
        connectAndOpenSettings();
        RETURN_IF_FAILED();
        openFromSettings(QStringLiteral("Telemetry Settings"), QStringLiteral("TelemetrySettingsScreen"));
        RETURN_IF_FAILED();
        QVERIFY(onlyVisible("firmwareRequired"));
        QVERIFY(!onlyVisible("locationGroup"));
        saveScreenshot(QStringLiteral("telemetry-settings-firmware.png"));
        goBack();
        RETURN_IF_FAILED();
        openFromSettings(QStringLiteral("Position Settings"), QStringLiteral("PositionSettingsScreen"));
        RETURN_IF_FAILED();
        QVERIFY(onlyVisible("firmwareRequired"));
        QTRY_COMPARE(messageText(), QStringLiteral("Unsupported Command - Please update your companion firmware."));
        QTRY_VERIFY(DialogHost::instance()->messageFullyShown());
        saveScreenshot(QStringLiteral("position-settings-error.png"));
    }

    void aFailedTelemetryReadLeavesNothingToSave()
    {
        connectAndOpenSettings();
        RETURN_IF_FAILED();
        // Refused from here on: connecting asks for it too.
        m_server->radio.failingCommands.insert(Constants::commandCodes.deviceQuery, Constants::errorCodes.unsupportedCommand);
        scrollToRow(QStringLiteral("Telemetry Settings"));
        RETURN_IF_FAILED();
        saveScreenshot(QStringLiteral("settings-option-rows.png"));
        openFromSettings(QStringLiteral("Telemetry Settings"), QStringLiteral("TelemetrySettingsScreen"));
        RETURN_IF_FAILED();
        QVERIFY(onlyVisible("firmwareRequired"));
        // The modes were never read, so a save could only write made-up ones; the disabled button
        // and the unchanged 0x26 below rule that out.
        QVERIFY(!onlyVisible("saveButton")->isEnabled());
        QTRY_COMPARE(messageText(), QStringLiteral("error"));
        QTRY_VERIFY(DialogHost::instance()->messageFullyShown());
        saveScreenshot(QStringLiteral("telemetry-settings-failed.png"));
        QCOMPARE(m_server->radio.self.telemetryModes, 0x26);
    }

    // The columns are the settings row's title, the screen class that gives the route, the object
    // name of a row expected once loaded, and the picture's file name.
    void theOtherOptionScreensOpenLoaded_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("firstRow");
        QTest::addColumn<QString>("screenshot");
        QTest::newRow("contact") << "Contact Settings" << "ContactSettingsScreen" << "autoAddRow" << "contact-settings.png";
        QTest::newRow("message") << "Message Settings" << "MessageSettingsScreen" << "autoRetryRow" << "message-settings.png";
        QTest::newRow("notification") << "Notification Settings" << "NotificationSettingsScreen" << "contactMessagesRow"
                                      << "notification-settings.png";
        QTest::newRow("position") << "Position Settings" << "PositionSettingsScreen" << "gpsEnabledRow" << "position-settings.png";
        QTest::newRow("bug reporting") << "Bug Reporting" << "BugReportingSettingsScreen" << "autoReportRow"
                                       << "bug-reporting-settings.png";
    }

    void theOtherOptionScreensOpenLoaded()
    {
        QFETCH(QString, row);
        QFETCH(QString, screen);
        QFETCH(QString, firstRow);
        connectAndOpenSettings();
        RETURN_IF_FAILED();
        openFromSettings(row, screen);
        RETURN_IF_FAILED();
        // The temporary byte array lives until the end of the full expression, so the pointer
        // stays valid during the lookup.
        QTRY_VERIFY(onlyVisible(firstRow.toLatin1().constData()));
        // No message open means that no read was reported as failed while loading.
        QVERIFY(DialogHost::instance()->messageGone());
        // Both checks trace back to setUp: multiAcks of 1 is shown as a total of 2, and the custom
        // variable gps of 1 selects the GPS row.
        if (screen == QLatin1String("MessageSettingsScreen"))
            QCOMPARE(onlyVisible("acksBox")->property("displayText").toString(), QStringLiteral("2"));
        if (screen == QLatin1String("PositionSettingsScreen"))
            QVERIFY(onlyVisible("gpsEnabledRow")->property("selected").toBool());
        QFETCH(QString, screenshot);
        saveScreenshot(screenshot);
    }
};

QTEST_MAIN(OptionScreensViewTest)
#include "tst_option_screens_view.moc"
