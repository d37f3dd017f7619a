/*
 * Drives the settings screens for remote nodes through real clicks, keys and pastes, and checks
 * both ends: what the window shows and what the fake radio's nodes received or stored. The set-up
 * gives the radio a repeater as node 0 and a room as node 1, then opens the window and connects
 * it. A test then walks to a tool's screen through the open helpers, acts there, and reads the
 * pop-up as a "kind|text" string. Node state is shared with the radio, so setting a flag such as
 * silent in mid-test changes how the next command is answered. Helpers that can fail are followed
 * by a check of the test's state, because a failed macro only leaves the function it stands in.
 */
#include "map_test_util.h"
#include "radio_window_test.h"
#include "test_util.h"
#include "window_probe.h"

#include "radio/logging/app_logger.h"
#include "radio/utils/clock.h"
#include "radio/utils/json_util.h"
#include "services/manager/connection_manager.h"
#include "store/manager/database_manager.h"
#include "ui/host/dialog_host.h"
#include "ui/host/navigation_host.h"
#include "ui/map/map_view.h"
#include "ui/map/tile_fetcher.h"
#include "ui/qml_setup.h"
#include "ui/screens/map/position_selector_screen_state.h"
#include "ui/screens/remote/change_advert_intervals_screen_state.h"
#include "ui/screens/remote/change_password_screen_state.h"
#include "ui/screens/remote/change_position_screen_state.h"
#include "ui/screens/remote/remote_switch_screen_state.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

// The QML module's plugin is linked statically, and this reference keeps its registration in the
// test binary; without it the engine could not find the module's types.
Q_IMPORT_QML_PLUGIN(Quorvane_UiPlugin)

namespace {
// In UTF-8 this takes 29 bytes, as each emoji counts for four, so it fits in an advert. The longer
// local name below takes 50.
const QString advertisedName = QStringLiteral("Hilltop 🗼 Ridge North 📡");
// A local name may be longer than an advert's 32 bytes: the screens' subtitles show it.
const QString longRepeaterName = QStringLiteral("Hilltop 🗼 Ridge North Summit Relay Station 📡");
} // namespace

/**
 * The remote password, advert interval, position and on/off screens in the application's window,
 * reached from a management screen's settings tab against the fake radio over loopback TCP, the
 * picker on stand-in tiles. With QUORVANE_SCREENSHOT_DIR set it saves each screen with values, busy
 * and with an error, and the picker.
 */
class RemoteSettingScreensViewTest : public RadioWindowTest
{
    Q_OBJECT

    MapTestUtil::StandInTiles m_tiles;

    // Returns a reference into the radio's own list, so a write through it changes the running
    // node. It needs the list filled by setUp, and a reference must not be kept across a new
    // assignment of that list.
    FakeRadio::RemoteNode &node(int i) { return radio().remoteNodes[i]; }
    // The commands node i has received, oldest first, which lets tests compare their order as well
    // as their text.
    QStringList sent(int i) { return sentCommands(node(i)); }
    /** A spinner's arc grows from nothing as it starts turning: the picture waits for it to be drawn turning. */
    void saveBusyScreenshot(const QString &file)
    {
        // Without a screenshot folder there is no picture to wait for, so ordinary runs skip the
        // thirty frames.
        if (WindowProbe::screenshotDir().isEmpty())
            return;
        for (int frame = 0; frame < 30; ++frame)
            WindowProbe::waitForFrame(m_window);
        saveScreenshot(file);
    }
    QQuickItem *screen(const char *name) const { return onlyVisible(name); }
    // The lookup goes through the visible title bar first, so a text item of the same name
    // elsewhere in the window cannot be taken for it.
    QString title() const { return textOf(onlyVisible("appBarTitleText", onlyVisible("screenTitle"))); }
    QString subtitle() const { return textOf(onlyVisible("appBarSubtitleText", onlyVisible("screenTitle"))); }
    void openRepeaterSettings()
    {
        // The contact is looked up under its local name, since setUp has renamed it; the
        // advertised name would no longer match the list.
        tapContact(longRepeaterName, QStringLiteral("/RepeaterLoginScreen"));
        logIn(QStringLiteral("password"));
        waitForScreen(QStringLiteral("/RepeaterManagementScreen"));
        chooseTab(QStringLiteral("Settings"), "remoteSettingsTab");
    }
    void openRoomSettings()
    {
        // A room's login opens its conversation, whose menu opens the management screen.
        tapContact(node(1).name, QStringLiteral("/RoomLoginScreen"));
        logIn(QStringLiteral("password"));
        QTRY_VERIFY(onlyVisible("contactMessagesScreen"));
        // The menu is opened only once the screen stack has come to rest, since a click during the
        // transition could miss its target.
        QTRY_VERIFY(stackIdle());
        chooseFromMenu(onlyVisible("conversationMenu"), QStringLiteral("Remote Management"));
        waitForScreen(QStringLiteral("/RoomManagementScreen"));
        chooseTab(QStringLiteral("Settings"), "remoteSettingsTab");
    }
    /** Scrolls the settings tab until the tool row is on screen, taps it and waits for its screen. */
    void openTool(const char *row, const QString &route)
    {
        // The row is searched for inside the flickable, and it may lie outside the viewport at
        // this point: only its position in the content is needed to scroll to it.
        QQuickItem *flick = onlyVisible("remoteSettingsFlick");
        QQuickItem *item = onlyVisible(row, flick);
        QVERIFY(item);
        QQuickItem *content = qvariant_cast<QQuickItem *>(flick->property("contentItem"));
        // Mapping to the content item rather than to the window gives a position that does not
        // depend on how far the tab is already scrolled.
        const qreal top = item->mapToItem(content, QPointF(0, 0)).y();
        // The furthest valid scroll offset; the lower bound of zero covers content that is shorter
        // than the viewport.
        const qreal most = qMax(0.0, flick->property("contentHeight").toReal() - flick->height());
        // Aims to put the row's top at mid-height, within the valid range. With a viewport of 600
        // and content of 1000 the limit is 400: a row at 900 asks for 600 and gets 400, one at 100
        // asks for -200 and gets 0.
        flick->setProperty("contentY", qMin(most, qMax(0.0, top - flick->height() / 2)));
        QTRY_VERIFY(!flick->property("moving").toBool());
        click(item);
        waitForScreen(route);
    }
    /** Logs in to the repeater as admin and opens the tool row's screen, titled with the repeater's name. */
    void openRepeaterTool(const char *row, const QString &route, const QString &screenTitle)
    {
        openRepeaterSettings();
        // A failed check inside the helper returns only from that helper, so the failure has to be
        // looked for here before going on with a screen that never opened.
        if (QTest::currentTestFailed())
            return;
        openTool(row, route);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(title(), screenTitle);
        QCOMPARE(subtitle(), longRepeaterName);
    }
    void goBack()
    {
        // The button is searched for beside the current screen's title, because other screens in
        // the stack have a back button of the same name.
        click(onlyVisible("backButton", onlyVisible("screenTitle")->parentItem()));
        QTRY_VERIFY(stackIdle());
    }
    QQuickItem *field(const char *name) const { return onlyVisible(name); }
    /** Clicks the field and pastes the text over what it held (also what keys cannot type). */
    void pasteInto(QQuickItem *into, const QString &text)
    {
        click(into);
        QTRY_VERIFY(into->hasActiveFocus());
        // This overwrites the clipboard of the session the test runs in. Selecting everything
        // first makes the paste replace the old text instead of adding to it.
        QGuiApplication::clipboard()->setText(text);
        QTest::keySequence(m_window, QKeySequence::SelectAll);
        QTest::keySequence(m_window, QKeySequence::Paste);
    }
    void clearField(QQuickItem *from)
    {
        click(from);
        QTRY_VERIFY(from->hasActiveFocus());
        QTest::keySequence(m_window, QKeySequence::SelectAll);
        QTest::keyClick(m_window, Qt::Key_Backspace);
        // Confirms the field is empty before the caller saves, so a lost key press shows up here
        // and not as a puzzling reply later.
        QCOMPARE(textOf(from), QString());
    }

protected:
    void setUp() override
    {
        // The tiles and the radio are started before the window opens, so both are there when the
        // application first asks for them.
        m_tiles.start();
        startRadio();
        FakeRadio::RemoteNode repeater = FakeRadio::repeaterNode();
        repeater.name = advertisedName;
        FakeRadio::RemoteNode room = FakeRadio::roomServerNode();
        // The nodes go in first because the contacts on the next line are built from node(0) and
        // node(1). The order here also fixes the indices used by the tests.
        radio().remoteNodes = {repeater, room};
        radio().contacts = {remoteContact(node(0)), remoteContact(node(1))};
        // A time-out is the radio's suggestion plus the wait: a short suggestion keeps failures quick.
        m_server->radio.suggestedTimeoutMillis = 200;
        openWindow();
        connectOverTcp(m_server->port());
        // The expected 1 is the number of contacts renamed. The contact must already be in the
        // database for that, so this step comes after the connection.
        QCOMPARE(await(DatabaseManager::database()->renameContact(longRepeaterName, node(0).publicKey)), 1);
    }

    void tearDown() override
    {
        // Stops things in the reverse order of setUp, the tiles last.
        stopRadio();
        m_tiles.stop();
    }

private Q_SLOTS:
    // Qt Quick Controls takes its style before the first QML that uses the controls is loaded, so
    // it is set once ahead of the tests.
    void initTestCase() { QmlSetup::setStyle(); }

    // Follows one position round the whole loop: picked on the map, shown in the fields, saved to
    // the node, used to centre the picker again, and fetched back. The texts read after the first
    // pick are the reference for the later steps.
    void anAdminPicksTheRepeatersPositionOnTheMap()
    {
        openRepeaterTool("toolRow_position", ChangePositionScreen::routeName(), QStringLiteral("Change Position"));
        if (QTest::currentTestFailed())
            return;
        QVERIFY(textOf(onlyVisible("explanationText")).contains(QLatin1String("when the repeater sends an advert")));
        QCOMPARE(textOf(onlyVisible("progressButtonLabel", onlyVisible("getPositionButton"))), QStringLiteral("Get from Repeater"));
        QVERIFY(sent(0).isEmpty());   // nothing is asked at opening
        saveScreenshot(QStringLiteral("remote-position.png"));

        // The picker opens without a point while the fields are empty.
        click(onlyVisible("mapButton"));
        waitForScreen(PositionSelectorScreen::routeName());
        MapView *map = qobject_cast<MapView *>(onlyVisible("positionMap"));
        QVERIFY(map);
        // Both conditions are needed: nothing is pending before the first request either, so a
        // count of zero alone could pass on an empty map.
        QTRY_VERIFY(map->loadedTileCount() > 0 && map->pendingTileCount() == 0);
        QCOMPARE(map->zoom(), PositionSelectorScreenState::defaultZoom);
        // The point lies 40 to the right of the centre and 30 above it, so the pick cannot be
        // confused with the map's centre. The mouse event needs window coordinates, hence the
        // mapping to the scene.
        const QPoint point = map->mapToScene(QPointF(map->width() / 2 + 40, map->height() / 2 - 30)).toPoint();
        QTest::mouseClick(m_window, Qt::LeftButton, {}, point);
        QTRY_VERIFY(onlyVisible("selectedPositionDot"));
        saveScreenshot(QStringLiteral("remote-position-picker.png"));
        click(onlyVisible("confirmPositionButton"));
        waitForScreen(ChangePositionScreen::routeName());

        // Accepts exactly six decimals: "-41.286500" matches while "-41.2865" does not.
        const QRegularExpression sixDecimals(QStringLiteral("^-?\\d+\\.\\d{6}$"));
        QTRY_VERIFY(sixDecimals.match(textOf(field("latitudeField"))).hasMatch());
        const QString latitude = textOf(field("latitudeField"));
        const QString longitude = textOf(field("longitudeField"));
        QVERIFY2(sixDecimals.match(longitude).hasMatch(), qPrintable(longitude));
        saveScreenshot(QStringLiteral("remote-position-picked.png"));
        click(onlyVisible("saveButton", onlyVisible("screenTitle")->parentItem()));
        // Waits for both commands before comparing them, as the list is still growing after the
        // click. Latitude has to come first.
        QTRY_COMPARE(sent(0).size(), 2);
        // The fields show six decimals but the commands carry the number's shortest text, so the
        // expected strings go through the same conversion, by which "-41.286500" becomes
        // "-41.2865".
        QCOMPARE(sent(0), (QStringList{QStringLiteral("set lat ") + JsonUtil::decimalText(latitude.toDouble()),
                                       QStringLiteral("set lon ") + JsonUtil::decimalText(longitude.toDouble())}));
        QTRY_COMPARE(message(), QStringLiteral("success|OK"));
        dismissMessage();

        // Again with a point: the picker starts on it.
        click(onlyVisible("mapButton"));
        waitForScreen(PositionSelectorScreen::routeName());
        map = qobject_cast<MapView *>(onlyVisible("positionMap"));
        QTRY_VERIFY(map && map->loadedTileCount() > 0);
        QCOMPARE(map->zoom(), PositionSelectorScreenState::positionZoom);
        // The tolerance leaves room for floating-point rounding in the map, yet is far below
        // 0.000001, the smallest step the field's text can show.
        QVERIFY(std::abs(map->latitude() - latitude.toDouble()) < 1e-9);
        click(onlyVisible("backButton", onlyVisible("positionSelectorTitle")->parentItem()));
        waitForScreen(ChangePositionScreen::routeName());
        QCOMPARE(textOf(field("latitudeField")), latitude);   // back picks nothing

        // The fetch reads the node's values back in their shortest form, then a silent node.
        replaceText(field("latitudeField"), QStringLiteral("1"));
        click(onlyVisible("getPositionButton"));
        QTRY_COMPARE(textOf(field("latitudeField")), JsonUtil::decimalText(latitude.toDouble()));
        QCOMPARE(textOf(field("longitudeField")), JsonUtil::decimalText(longitude.toDouble()));
        // From here the node gives no reply, so the fetch can end only by timing out.
        node(0).silent = true;
        click(onlyVisible("getPositionButton"));
        QTRY_VERIFY(onlyVisible("progressButtonSpinner", onlyVisible("getPositionButton")));
        saveBusyScreenshot(QStringLiteral("remote-position-busy.png"));
        // The time-out includes the application's own wait on top of the radio's suggestion, which
        // can exceed the default limit of the waiting macros, so a longer one is given.
        QTRY_VERIFY_WITH_TIMEOUT(message() == QStringLiteral("error|timeout"), 20000);
        dismissMessage(QStringLiteral("remote-position-error.png"));
    }

    void thePastedPositionFillsBothFields()
    {
        openRepeaterTool("toolRow_position", ChangePositionScreen::routeName(), QStringLiteral("Change Position"));
        if (QTest::currentTestFailed())
            return;
        // One pasted text holds both coordinates: the part before the comma stays in the latitude,
        // the rest goes to the longitude, and the trailing letter is dropped.
        pasteInto(field("latitudeField"), QStringLiteral("-41.2865, 174.7762x"));
        QTRY_COMPARE(textOf(field("latitudeField")), QStringLiteral("-41.2865"));
        QCOMPARE(textOf(field("longitudeField")), QStringLiteral("174.7762"));
        QTRY_COMPARE(message(), QStringLiteral("info|Both latitude and longitude have been updated."));
        // The paste also takes the focus away from the field, which is why the field is clicked
        // again further down.
        QTRY_VERIFY(!field("latitudeField")->hasActiveFocus());
        dismissMessage(QStringLiteral("remote-position-pasted.png"));
        // The latitude's next action goes on to the longitude.
        click(field("latitudeField"));
        QTRY_VERIFY(field("latitudeField")->hasActiveFocus());
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_VERIFY(field("longitudeField")->hasActiveFocus());
    }

    void theAdvertIntervals()
    {
        openRepeaterTool("toolRow_advertIntervals", ChangeAdvertIntervalsScreen::routeName(), QStringLiteral("Advert Intervals"));
        if (QTest::currentTestFailed())
            return;
        // Both sections contain items with the same names, such as the field and the two buttons,
        // so every later lookup is limited to one section.
        QQuickItem *zeroHop = onlyVisible("zeroHopSection");
        QQuickItem *flood = onlyVisible("floodSection");
        QVERIFY(sent(0).isEmpty());   // nothing is asked at opening
        saveScreenshot(QStringLiteral("remote-advert-intervals-empty.png"));
        // The second fetch is clicked without waiting for the first. Both must be answered, each
        // in its own field, and the commands must reach the node in the order of the clicks.
        click(onlyVisible("fetchButton", zeroHop));
        click(onlyVisible("fetchButton", flood));
        QTRY_COMPARE(textOf(onlyVisible("intervalField", zeroHop)), QStringLiteral("120"));
        QTRY_COMPARE(textOf(onlyVisible("intervalField", flood)), QStringLiteral("12"));
        QCOMPARE(sent(0), (QStringList{"get advert.interval", "get flood.advert.interval"}));
        saveScreenshot(QStringLiteral("remote-advert-intervals.png"));

        replaceText(onlyVisible("intervalField", flood), QStringLiteral("24"));
        click(onlyVisible("saveButton", flood));
        QTRY_COMPARE(message(), QStringLiteral("success|OK"));
        // Looks at the node itself, since the message alone would not show which value was stored.
        QCOMPARE(node(0).settings.value(QStringLiteral("flood.advert.interval")), QStringLiteral("24"));
        dismissMessage();

        clearField(onlyVisible("intervalField", zeroHop));
        click(onlyVisible("saveButton", zeroHop));
        QTRY_COMPARE(message(), QStringLiteral("error|Interval is required!"));
        dismissMessage(QStringLiteral("remote-advert-intervals-error.png"));

        // The flood field holds 24 from the save above, which lets the end of the test show that a
        // failed fetch leaves the text as it was.
        node(0).silent = true;
        click(onlyVisible("fetchButton", flood));
        QTRY_VERIFY(onlyVisible("actionSpinner", onlyVisible("fetchButton", flood)));
        // Busy state belongs to a section: the spinner of one must not appear in the other.
        QVERIFY(!onlyVisible("actionSpinner", zeroHop));
        saveBusyScreenshot(QStringLiteral("remote-advert-intervals-busy.png"));
        QTRY_VERIFY_WITH_TIMEOUT(message() == QStringLiteral("error|timeout"), 20000);
        QCOMPARE(textOf(onlyVisible("intervalField", flood)), QStringLiteral("24"));
    }

    void thePasswordScreens()
    {
        openRepeaterTool("toolRow_adminPassword", ChangeAdminPasswordScreen::routeName(), QStringLiteral("Change Password"));
        if (QTest::currentTestFailed())
            return;
        QQuickItem *password = field("passwordField");
        QCOMPARE(password->property("placeholderText").toString(), QStringLiteral("New Admin Password"));
        replaceText(password, QStringLiteral("ridge-top-2026"));
        // In Qt's echo modes 2 is Password and 0 is Normal, so the text starts hidden and the
        // button reveals it.
        QCOMPARE(password->property("echoMode").toInt(), 2);
        click(onlyVisible("showPasswordButton"));
        QTRY_COMPARE(password->property("echoMode").toInt(), 0);
        QCOMPARE(textOf(onlyVisible("passwordCounter")), QStringLiteral("14/15"));
        saveScreenshot(QStringLiteral("remote-admin-password.png"));
        click(onlyVisible("saveButton", onlyVisible("screenTitle")->parentItem()));
        QTRY_COMPARE(message(), QStringLiteral("success|password now changed"));
        // The new password is checked on the node as well, in the field that holds its admin
        // password.
        QCOMPARE(node(0).adminPassword, QStringLiteral("ridge-top-2026"));
        dismissMessage();

        // The fifteenth character goes in whole, an emoji too; a sixteenth does not fit.
        pasteInto(password, QStringLiteral("ridge-top-2026\U0001F511!"));
        QCOMPARE(textOf(password), QStringLiteral("ridge-top-2026\U0001F511"));
        // The accented letter is one character but two bytes in UTF-8. The field therefore accepts
        // all 15 characters, and only saving finds 14 + 2 = 16 bytes and refuses.
        pasteInto(password, QStringLiteral("ridge-top-2026\u00e9"));
        QCOMPARE(textOf(password).size(), 15);
        click(onlyVisible("saveButton", onlyVisible("screenTitle")->parentItem()));
        QTRY_COMPARE(message(), QStringLiteral("error|Password too long. 16/15 bytes used."));
        dismissMessage(QStringLiteral("remote-admin-password-error.png"));

        node(0).silent = true;
        replaceText(password, QStringLiteral("next"));
        click(onlyVisible("saveButton", onlyVisible("screenTitle")->parentItem()));
        QTRY_VERIFY(onlyVisible("actionSpinner", onlyVisible("screenTitle")->parentItem()));
        saveBusyScreenshot(QStringLiteral("remote-admin-password-busy.png"));
        QTRY_VERIFY_WITH_TIMEOUT(message() == QStringLiteral("error|timeout"), 20000);
    }

    void theRoomsGuestPasswordAndReadOnlyMode()
    {
        openRoomSettings();
        if (QTest::currentTestFailed())
            return;
        openTool("toolRow_guestPassword", ChangeGuestPasswordScreen::routeName());
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(field("passwordField")->property("placeholderText").toString(), QStringLiteral("New Guest Password"));
        // The explanation consists of three paragraphs separated by blank lines.
        QCOMPARE(textOf(onlyVisible("explanationText")).split(QStringLiteral("\n\n")).size(), 3);
        saveScreenshot(QStringLiteral("remote-guest-password.png"));
        replaceText(field("passwordField"), QStringLiteral("Lantern-Fox-7"));
        click(onlyVisible("saveButton", onlyVisible("screenTitle")->parentItem()));
        QTRY_COMPARE(message(), QStringLiteral("success|OK"));
        QCOMPARE(node(1).settings.value(QStringLiteral("guest.password")), QStringLiteral("Lantern-Fox-7"));
        // The whole application's log, the home screen's drain of the node's reply included.
        QVERIFY(!MemoryLogger::lines().isEmpty());
        // Searches for the first word of the password only, so a line that holds just that part of
        // it is caught too.
        for (const QString &line : MemoryLogger::lines())
            QVERIFY2(!line.contains(QLatin1String("Lantern")) && !line.contains(QLatin1String("4c616e7465726e"), Qt::CaseInsensitive),
                     qPrintable(line));
        // The next save gives the same "success|OK", so this message has to go first or the later
        // wait could be met by the old one.
        dismissMessage();
        // Left empty: anyone may enter.
        clearField(field("passwordField"));
        click(onlyVisible("saveButton", onlyVisible("screenTitle")->parentItem()));
        // The space after the key stays even though the value is empty. The wait is needed because
        // the last entry is still the earlier password command until the new one arrives.
        QTRY_COMPARE(sent(1).last(), QStringLiteral("set guest.password "));
        QTRY_COMPARE(message(), QStringLiteral("success|OK"));
        dismissMessage();
        // Returns to the settings tab, where openTool looks for its next row.
        goBack();

        openTool("toolRow_readOnlySettings", RoomServerReadOnlySettingsScreen::routeName());
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(title(), QStringLiteral("Read Only Settings"));
        QQuickItem *header = onlyVisible("switchHeader");
        QCOMPARE(header->property("title").toString(), QStringLiteral("Read Only Mode"));
        // The mode is not known until it has been fetched, and the header says so instead of
        // assuming a value.
        QCOMPARE(header->property("subtitle").toString(), QStringLiteral("Unknown"));
        click(onlyVisible("fetchButton"));
        QTRY_COMPARE(header->property("subtitle").toString(), QStringLiteral("Disabled"));
        QCOMPARE(header->property("subtitleColour").value<QColor>().name(), QStringLiteral("#f44336"));
        saveScreenshot(QStringLiteral("remote-read-only.png"));
        click(onlyVisible("enableButton"));
        // The header changes without another fetch: a successful reply to the set command is
        // enough.
        QTRY_COMPARE(header->property("subtitle").toString(), QStringLiteral("Enabled"));
        QTRY_COMPARE(message(), QStringLiteral("success|OK"));
        QCOMPARE(node(1).settings.value(QStringLiteral("allow.read.only")), QStringLiteral("on"));
        dismissMessage(QStringLiteral("remote-read-only-enabled.png"));
    }

    void theRepeatMode()
    {
        openRepeaterTool("toolRow_repeatSettings", RepeatSettingsScreen::routeName(), QStringLiteral("Repeat Settings"));
        if (QTest::currentTestFailed())
            return;
        QQuickItem *header = onlyVisible("switchHeader");
        QCOMPARE(header->property("subtitle").toString(), QStringLiteral("Unknown"));
        saveScreenshot(QStringLiteral("remote-repeat-unknown.png"));
        click(onlyVisible("fetchButton"));
        QTRY_COMPARE(header->property("subtitle").toString(), QStringLiteral("Enabled"));
        QCOMPARE(header->property("subtitleColour").value<QColor>().name(), QStringLiteral("#4caf50"));
        saveScreenshot(QStringLiteral("remote-repeat.png"));

        // Replaces the node's command handler so that one command is refused and all others still
        // get the stock answers. The reply's text is then expected in the error message, with the
        // header left at the last known state.
        node(0).cli = [](FakeRadio::RemoteNode &n, const QString &command) {
            return command == QLatin1String("set repeat off") ? QStringLiteral("Error: permission denied")
                                                               : FakeRadio::stockRemoteCli(n, command);
        };
        click(onlyVisible("disableButton"));
        QTRY_COMPARE(message(), QStringLiteral("error|Error: permission denied"));
        QCOMPARE(header->property("subtitle").toString(), QStringLiteral("Enabled"));
        dismissMessage(QStringLiteral("remote-repeat-error.png"));

        node(0).silent = true;
        // The second click comes while the first command is still unanswered; the spinner is
        // expected on the button that was clicked first.
        click(onlyVisible("enableButton"));
        click(onlyVisible("disableButton"));
        QTRY_VERIFY(onlyVisible("progressButtonSpinner", onlyVisible("enableButton")));
        saveBusyScreenshot(QStringLiteral("remote-repeat-busy.png"));
        QTRY_VERIFY_WITH_TIMEOUT(message() == QStringLiteral("error|timeout"), 20000);
        // A time-out tells nothing about the node's mode, so the header keeps what was last
        // confirmed.
        QCOMPARE(header->property("subtitle").toString(), QStringLiteral("Enabled"));
    }
};

// Supplies main with a GUI application and runs the private slots as tests. The class is declared
// in a source file, so its generated meta-object code has to be included after it.
QTEST_MAIN(RemoteSettingScreensViewTest)
#include "tst_remote_setting_screens_view.moc"
