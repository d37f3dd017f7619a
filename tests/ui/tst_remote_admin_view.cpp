/*
 * Drives the application's real window with simulated taps and key presses while a fake radio
 * answers on the other end of the link. setUp fills the radio with a repeater, a room server and a
 * sensor, in that order, and opens the window; each test then connects, reaches a login screen,
 * logs in and reads what the next screen draws. Visible items are looked up by object name,
 * usually inside a given screen, so that a page elsewhere in the stack is not matched. What really
 * left the application is checked on the radio's side, in its list of received commands and in the
 * commands each node was given.
 */
#include "radio_window_test.h"
#include "task_probe.h"
#include "test_util.h"
#include "window_probe.h"

#include "radio/connection/tcp_connection.h"
#include "radio/io/buffer_writer.h"
#include "radio/utils/clock.h"
#include "radio/utils/hex_util.h"
#include "services/manager/connection_manager.h"
#include "services/manager/request_manager.h"
#include "store/manager/database_manager.h"
#include "store/preferences.h"
#include "ui/host/app_state.h"
#include "ui/host/dialog_host.h"
#include "ui/host/navigation_host.h"
#include "ui/host/ui_prompts.h"
#include "ui/qml_setup.h"
#include "ui/screens/connect/connection_handover.h"
#include "ui/screens/main/main_screen_state.h"
#include "ui/screens/remote/remote_login_screen_state.h"
#include "ui/utils/navigation_util.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>

// A statically linked QML module must be referenced like this, or the linker may drop its plugin
// and the engine then can't find the module when the window loads.
Q_IMPORT_QML_PLUGIN(Quorvane_UiPlugin)

namespace {
/** A status block of plausible figures: 4.13 V, three days up, the receive air time at the end. */
QByteArray plausibleStatus()
{
    // The fields carry no tags, so their order and widths are the format: four 16-bit values,
    // eight 32-bit, four 16-bit and one 32-bit, 52 bytes in all. Negative figures go through
    // int16_t first to keep their two's complement bits: -112 becomes 0xFF90 and is written as the
    // bytes 90 FF.
    BufferWriter w;
    w.writeUInt16LE(4125).writeUInt16LE(2).writeUInt16LE(uint16_t(int16_t(-112))).writeUInt16LE(uint16_t(int16_t(-87)));
    w.writeUInt32LE(15234).writeUInt32LE(4321).writeUInt32LE(6220).writeUInt32LE(3 * 86400 + 5 * 3600 + 7 * 60);
    w.writeUInt32LE(3000).writeUInt32LE(1321).writeUInt32LE(12000).writeUInt32LE(3234);
    w.writeUInt16LE(0).writeUInt16LE(uint16_t(int16_t(-13))).writeUInt16LE(12).writeUInt16LE(345);
    w.writeUInt32LE(21000);
    return w.toBytes();
}
} // namespace

/**
 * Remote administration in the application's window against the fake radio over loopback TCP, as
 * a user reaches it: a tap on a repeater or room server in the Contacts tab, the login, the
 * management frame, its status tab, the command line and its help. With QUORVANE_SCREENSHOT_DIR set
 * it saves the login screens, both repeater frames, the room and sensor frames, the status tab's
 * states, the terminal and the help list.
 */
class RemoteAdminViewTest : public RadioWindowTest
{
    Q_OBJECT

    FakeRadio::RemoteNode &node(int i) { return radio().remoteNodes[i]; }
    /** The remote node as stored, its path of that length made of the hops 0x50, 0x51, ... */
    static ContactResponse contactOf(const FakeRadio::RemoteNode &node, int outPathLen)
    {
        ContactResponse c = remoteContact(node, outPathLen);
        // A length of -1, used for the sensor, means no known path. The max turns it into 0, so
        // the loop writes nothing and the contact keeps the path bytes remoteContact gave it.
        for (int i = 0; i < std::max(0, outPathLen); ++i)
            c.outPath[i] = char(0x50 + i);
        return c;
    }
    // Hides the base class's function of the same name, so a plain call in this class gets the
    // wait for the menu first. If that wait fails, QTRY_VERIFY returns from this helper only: the
    // test is marked as failed and the image is not saved, but the calling test runs on.
    void saveScreenshot(const QString &file)
    {
        // Leaving before the wait keeps ordinary runs, which save nothing, from spending time on
        // it.
        if (WindowProbe::screenshotDir().isEmpty())
            return;
        // An open menu is drawn only when it has opened all the way or closed.
        const auto settled = [this] {
            // No menu in the window, or one that is not visible, counts as settled; a visible menu
            // must also report that it has opened.
            QObject *menu = m_window->findChild<QObject *>(QStringLiteral("popupMenu"));
            return !menu || !menu->property("visible").toBool() || menu->property("opened").toBool();
        };
        QTRY_VERIFY(settled());
        RadioWindowTest::saveScreenshot(file);
    }
    QQuickItem *screen(const char *name) const { return onlyVisible(name); }
    // Narrows the search in three steps, from the screen to its title item to the text inside it.
    // The title's object name differs between the login and the management screens, hence the
    // second argument.
    QString titleOf(const char *screenName, const char *titleName) const
    {
        return textOf(onlyVisible("appBarTitleText", onlyVisible(titleName, screen(screenName))));
    }
    void goBack(const char *screenName)
    {
        // The button is looked up inside the named screen, because other pages of the stack have a
        // back button too.
        click(onlyVisible("backButton", screen(screenName)));
        // Until the transition ends, the page that leaves and the page below it can both be on
        // show, and a lookup right after the click could find the wrong one.
        QTRY_VERIFY(stackIdle());
    }
    QObject *managementState() const
    {
        return qvariant_cast<QObject *>(screen("remoteManagementScreen")->property("state"));
    }

protected:
    void setUp() override
    {
        // Must come first, since the lines below write into m_server. The nodes and contacts are
        // then complete before the window exists, so a later connectToRadio finds them whole.
        startRadio();
        m_server->radio.self.name = QStringLiteral("Base Camp");
        FakeRadio::RemoteNode repeater = FakeRadio::repeaterNode();
        // The emoji lies outside the 16-bit range and takes two UTF-16 units. It makes the name's
        // way through the contact list, the tap and the command reply a test of Unicode handling
        // as well.
        repeater.name = QStringLiteral("Hilltop Repeater \U0001F5FC");
        repeater.statusData = plausibleStatus();
        FakeRadio::RemoteNode room = FakeRadio::roomServerNode();
        FakeRadio::RemoteNode sensor = FakeRadio::sensorNode();
        // This order is relied on elsewhere: node(0) is the repeater, node(1) the room and node(2)
        // the sensor, and the data rows of the icon test use the same numbers.
        m_server->radio.remoteNodes = {repeater, room, sensor};
        // The path lengths show up in the login button: 2 gives the repeater's "2 Hops" and -1
        // gives the sensor's "Flood".
        m_server->radio.contacts = {contactOf(repeater, 2), contactOf(room, 1), contactOf(sensor, -1)};
        openWindow();
    }

    void tearDown() override
    {
        stopRadio();
    }

private Q_SLOTS:
    // Runs once before the first test. Qt Quick Controls takes its style only before the first
    // Controls QML is loaded, so setting it in a later window would be too late.
    void initTestCase() { QmlSetup::setStyle(); }

    // One long walk instead of several tests, because each stage builds on the last: the status
    // counts add up, the terminal's lines accumulate, and the final step depends on the password
    // remembered by the first login.
    void aNewUserManagesTheRepeaterAsAdmin()
    {
        connectToRadio();
        const QString name = QStringLiteral("Hilltop Repeater \U0001F5FC");
        tapContact(name, QStringLiteral("/RepeaterLoginScreen"));
        QCOMPARE(titleOf("remoteLoginScreen", "loginTitle"), QStringLiteral("Repeater Login"));
        QCOMPARE(textOf(onlyVisible("progressButtonLabel", screen("remoteLoginScreen"))), QStringLiteral("Log In • 2 Hops"));
        logIn(QStringLiteral("password"), true);

        waitForScreen(QStringLiteral("/RepeaterManagementScreen"));
        QCOMPARE(titleOf("remoteManagementScreen", "managementTitle"), QStringLiteral("Repeater Admin"));
        QCOMPARE(texts("managementTabButton"), (QStringList{"Status", "Command Line", "Settings"}));
        QVERIFY(onlyVisible("adminBanner"));
        QVERIFY(visibleItems("guestBanner").isEmpty());
        QCOMPARE(textOf(onlyVisible("emptyStateTitle", screen("remoteManagementScreen"))), QStringLiteral("Repeater Status"));
        saveScreenshot(QStringLiteral("repeater-admin.png"));

        // Nothing was asked of the node before the user asked.
        const auto statusRequests = [this] {
            // Looks at the first byte of each recorded frame, which holds the command code. The
            // record only grows during the walk, so the expected counts are running totals: 0,
            // then 1, 2 and 3.
            return std::count_if(m_server->radio.commands.cbegin(), m_server->radio.commands.cend(),
                                 [](const QByteArray &c) { return uint8_t(c.at(0)) == Constants::commandCodes.sendStatusReq; });
        };
        QCOMPARE(statusRequests(), 0);
        click(onlyVisible("emptyStateButton", screen("remoteManagementScreen")));
        QTRY_VERIFY(visibleItems("statusRow").size() >= 6);
        QCOMPARE(statusRequests(), 1);
        click(onlyVisible("statusRefreshButton"));
        // The count rises once the request has reached the radio, which is before the answer is on
        // screen. The spinner check that follows is what makes sure the refresh has ended before
        // the next one is started.
        QTRY_COMPARE(statusRequests(), 2);
        QTRY_VERIFY(!onlyVisible("statusRefreshSpinner"));
        // Pulling the list down is a second way to refresh and must cost exactly one more request,
        // just like the button.
        WindowProbe::pullDown(m_window, onlyVisible("statusList"));
        QTRY_COMPARE(statusRequests(), 3);
        QTRY_VERIFY(!onlyVisible("statusRefreshSpinner"));
        saveScreenshot(QStringLiteral("repeater-status.png"));

        chooseTab(QStringLiteral("Command Line"));
        QTRY_VERIFY(onlyVisible("commandInput"));
        chooseFromMenu(onlyVisible("managementMenu"), QStringLiteral("Command Help"));
        waitForScreen(QStringLiteral("/RepeaterCommandHelpScreen"));
        QTRY_VERIFY(visibleItems("helpRow").size() > 5);
        saveScreenshot(QStringLiteral("command-help.png"));
        QQuickItem *field = onlyVisible("searchField", screen("repeaterCommandHelpScreen"));
        QVERIFY(field);
        // The search has to narrow more than five rows down to the single command that matches
        // "get n".
        replaceText(field, QStringLiteral("get n"));
        QTRY_COMPARE(texts("helpCommand"), QStringList{QStringLiteral("get name")});
        saveScreenshot(QStringLiteral("command-help-search.png"));
        // Choosing a row closes the help and puts the command into the terminal's input, where the
        // user can still change it before sending.
        click(visibleItems("helpRow").first());
        waitForScreen(QStringLiteral("/RepeaterManagementScreen"));
        QTRY_COMPARE(onlyVisible("commandInput")->property("text").toString(), QStringLiteral("get name"));
        QCOMPARE(node(0).cliCommands.size(), 0);   // chosen, not sent

        click(onlyVisible("commandSendButton"));
        // Each command adds two lines, the echo and the node's reply. The reply to "get name"
        // itself begins with "> ", which is why both lines look alike.
        QTRY_COMPARE(texts("commandLine"), (QStringList{QStringLiteral("> get name"), QStringLiteral("> ") + name}));
        QCOMPARE(node(0).cliCommands, QStringList{QStringLiteral("get name")});
        QCOMPARE(onlyVisible("commandInput")->property("text").toString(), QString());
        // Enter sends too, and the input keeps the focus for the next command.
        QQuickItem *input = onlyVisible("commandInput");
        // Key events sent to the window go to the item that has the focus, so the input must hold
        // it before the letters are typed.
        click(input);
        QTRY_VERIFY(input->hasActiveFocus());
        for (const QChar c : QStringLiteral("ver"))
            QTest::keyClick(m_window, c.toLatin1());
        QTest::keyClick(m_window, Qt::Key_Return);
        // First the node receives the command, then its reply adds the second line of the pair:
        // two commands make four lines, and the echo of "ver" sits at index 2.
        QTRY_COMPARE(node(0).cliCommands.size(), 2);
        QTRY_COMPARE(texts("commandLine").size(), 4);
        QCOMPARE(texts("commandLine").at(2), QStringLiteral("> ver"));
        QVERIFY(input->hasActiveFocus());
        // A message still fading out would otherwise be part of the picture.
        QTRY_VERIFY(DialogHost::instance()->messageGone());
        saveScreenshot(QStringLiteral("command-line.png"));

        // While the radio has not answered, what is typed joins nothing and Enter runs nothing again.
        m_server->radio.lateAnswers.insert(Constants::commandCodes.sendTxtMsg, {.held = true});
        for (const QChar c : QStringLiteral("clock"))
            QTest::keyClick(m_window, c.toLatin1());
        QTest::keyClick(m_window, Qt::Key_Return);
        // The node already has the command here; what is held back is the radio's answer to the
        // application, so the send counts as unfinished.
        QTRY_COMPARE(node(0).cliCommands.size(), 3);
        // While the send is unfinished the input is read-only but keeps the focus. The keys below
        // therefore still reach it and are dropped, instead of landing in some other item.
        QVERIFY(input->property("readOnly").toBool());
        for (const QChar c : QStringLiteral("password h0ldPw77"))
            QTest::keyClick(m_window, c.toLatin1());
        QTest::keyClick(m_window, Qt::Key_Return);
        QCOMPARE(input->property("text").toString(), QStringLiteral("clock"));
        QVERIFY(input->hasActiveFocus());
        saveScreenshot(QStringLiteral("command-line-waits.png"));
        // With the answer released, the send completes: the field is emptied, accepts text again
        // and never lost the focus.
        m_server->radio.releaseLateAnswers();
        QTRY_COMPARE(input->property("text").toString(), QString());
        QVERIFY(!input->property("readOnly").toBool());
        QVERIFY(input->hasActiveFocus());
        QTRY_COMPARE(texts("commandLine").size(), 6);
        // The exact list proves both halves of the rule: "clock" went out once despite the second
        // Enter, and the text typed during the wait was not sent.
        QCOMPARE(node(0).cliCommands, (QStringList{QStringLiteral("get name"), QStringLiteral("ver"), QStringLiteral("clock")}));

        // Back on the contacts tab, the login remembers the password.
        goBack("remoteManagementScreen");
        // One step back leads straight to the root, because the login screen was closed when the
        // login succeeded.
        QTRY_COMPARE(NavigationHost::instance()->topRoute(), QStringLiteral("/"));
        tapContact(name, QStringLiteral("/RepeaterLoginScreen"));
        QCOMPARE(onlyVisible("passwordField", screen("remoteLoginScreen"))->property("text").toString(), QStringLiteral("password"));
        QVERIFY(onlyVisible("rememberBox", screen("remoteLoginScreen"))->property("checked").toBool());
        saveScreenshot(QStringLiteral("repeater-login-remembered.png"));
    }

    // Same node and same route as for the admin. Only the password differs, and the node's answer
    // to it decides the title, the banner and the tabs.
    void aGuestSeesTheStatusFrame()
    {
        connectToRadio();
        tapContact(QStringLiteral("Hilltop Repeater \U0001F5FC"), QStringLiteral("/RepeaterLoginScreen"));
        logIn(QStringLiteral("guest"), false);
        waitForScreen(QStringLiteral("/RepeaterManagementScreen"));
        QCOMPARE(titleOf("remoteManagementScreen", "managementTitle"), QStringLiteral("Repeater Status"));
        QCOMPARE(texts("managementTabButton"), (QStringList{"Status", "Guest Tools"}));
        QVERIFY(onlyVisible("guestBanner"));
        saveScreenshot(QStringLiteral("repeater-guest.png"));
        chooseTab(QStringLiteral("Guest Tools"));
        QTRY_VERIFY(onlyVisible("guestToolRow_neighbours"));
        QVERIFY(onlyVisible("guestToolRow_telemetry"));
        QVERIFY(onlyVisible("guestBanner"));
        QVERIFY(!onlyVisible("managementMenu"));   // no entry applies to the guest tools
    }

    void autoFetchAgainstAnExpiredSession()
    {
        // Has to be stored before the login, because the management screen acts on it as soon as
        // it opens.
        await(Preferences::isRemoteManagementAutoFetchStatusEnabled().set(true));
        connectToRadio();
        // The node accepts the login but leaves status requests unanswered, which is how a session
        // it no longer knows looks from outside. The short suggested time-out keeps the repeated
        // waits brief.
        node(0).silentStatus = true;
        m_server->radio.suggestedTimeoutMillis = 200;
        tapContact(QStringLiteral("Hilltop Repeater \U0001F5FC"), QStringLiteral("/RepeaterLoginScreen"));
        logIn(QStringLiteral("password"), false);
        waitForScreen(QStringLiteral("/RepeaterManagementScreen"));
        // The request started with the screen, before any tap on the status tab.
        QTRY_VERIFY(onlyVisible("statusSpinner"));
        saveScreenshot(QStringLiteral("status-loading.png"));
        // Several attempts have to time out before the message appears, so the usual five seconds
        // of a QTRY check may not be enough.
        QTRY_VERIFY_WITH_TIMEOUT(DialogHost::instance()->messageFullyShown(), 30000);
        QCOMPARE(DialogHost::instance()->messageTitle(), QStringLiteral("Failed to load repeater stats!"));
        const auto statusRequests = [this] {
            return std::count_if(m_server->radio.commands.cbegin(), m_server->radio.commands.cend(),
                                 [](const QByteArray &c) { return uint8_t(c.at(0)) == Constants::commandCodes.sendStatusReq; });
        };
        // The one failure the user sees stands for three requests that went unanswered.
        QCOMPARE(statusRequests(), 3);
        QTRY_COMPARE(textOf(onlyVisible("emptyStateTitle", screen("remoteManagementScreen"))),
                     QStringLiteral("Repeater Status Unavailable"));
        QCOMPARE(textOf(onlyVisible("emptyStateButton", screen("remoteManagementScreen"))), QStringLiteral("Retry"));
        saveScreenshot(QStringLiteral("status-failed.png"));
    }

    // Writes its lines straight into the database, not through the radio. The terminal draws what
    // is stored, so sixty rows fill it quickly without sixty exchanges.
    void theTerminalFollowsItsNewestLine()
    {
        connectToRadio();
        tapContact(QStringLiteral("Hilltop Repeater \U0001F5FC"), QStringLiteral("/RepeaterLoginScreen"));
        logIn(QStringLiteral("password"), false);
        waitForScreen(QStringLiteral("/RepeaterManagementScreen"));
        chooseTab(QStringLiteral("Command Line"));
        QQuickItem *history = onlyVisible("commandHistory");
        QTRY_VERIFY(history);
        Database &db = *DatabaseManager::database();
        const QString nodeHex = HexUtil::bytesToHex(node(0).publicKey);
        const QString own = HexUtil::bytesToHex(m_server->radio.self.publicKey);
        for (int i = 0; i < 60; ++i) {
            // Adding i to both times gives each row a later stamp than the one before it, so the
            // order of the lines does not depend on ties.
            auto part = ContactMessagesCompanion::insert(QStringLiteral("received"), own, nodeHex, 1, 1767225600 + i,
                                                         QStringLiteral("line %1").arg(i), 1767225600000 + i);
            await(db.insert(db.contactMessages(), part));
        }
        QTRY_COMPARE(history->property("count").toInt(), 60);
        // This check gives the next one its meaning: a list shorter than its view is at its end
        // anyway, whether or not it follows new lines.
        QTRY_VERIFY(history->property("contentHeight").toReal() > history->height());
        QTRY_VERIFY(history->property("atYEnd").toBool());
    }

    void aFailedLoginSaysWhy()
    {
        connectToRadio();
        // A silent node gives no reason for the failure, which is why the expected text names both
        // a wrong password and an unreachable repeater.
        node(0).silent = true;
        // The login's time-out is the radio's suggestion plus 5 s; a short suggestion keeps the wait short.
        m_server->radio.suggestedTimeoutMillis = 200;
        tapContact(QStringLiteral("Hilltop Repeater \U0001F5FC"), QStringLiteral("/RepeaterLoginScreen"));
        QQuickItem *field = onlyVisible("passwordField", screen("remoteLoginScreen"));
        click(onlyVisible("showPasswordButton", screen("remoteLoginScreen")));
        QTRY_COMPARE(field->property("echoMode").toInt(), 0 /* TextInput.Normal */);
        click(onlyVisible("showPasswordButton", screen("remoteLoginScreen")));
        QTRY_COMPARE(field->property("echoMode").toInt(), 2 /* TextInput.Password */);
        click(onlyVisible("rememberRow", screen("remoteLoginScreen")));   // the row flips the box too
        QTRY_VERIFY(onlyVisible("rememberBox", screen("remoteLoginScreen"))->property("checked").toBool());
        logIn(QStringLiteral("not it"), false);
        // The login takes at least 5.2 s to give up, 0.2 s from the radio plus the 5 s on top,
        // which is already longer than the default limit of a QTRY check.
        QTRY_VERIFY_WITH_TIMEOUT(DialogHost::instance()->messageFullyShown(), 15000);
        QCOMPARE(DialogHost::instance()->messageTitle(), QStringLiteral("Failed to log in!"));
        QCOMPARE(DialogHost::instance()->messageText(),
                 QStringLiteral("The password you entered may be incorrect, or this repeater may be unreachable."));
        // The spinner has to go as well, or the button would still look busy after the login has
        // ended.
        QTRY_VERIFY(!onlyVisible("progressButtonSpinner", screen("remoteLoginScreen")));
        saveScreenshot(QStringLiteral("repeater-login-error.png"));
    }

    // Unlike a repeater or a sensor, a room opens its conversation after the login, and the
    // management frame is reached from that conversation's menu.
    void theRoomLogsInToItsConversation()
    {
        connectToRadio();
        tapContact(QStringLiteral("Town Room"), QStringLiteral("/RoomLoginScreen"));
        QCOMPARE(titleOf("remoteLoginScreen", "loginTitle"), QStringLiteral("Room Login"));
        QCOMPARE(textOf(onlyVisible("loginHeading")), QStringLiteral("Town Room"));
        saveScreenshot(QStringLiteral("room-login.png"));
        logIn(QStringLiteral("password"), true);
        QTRY_VERIFY(onlyVisible("contactMessagesScreen"));
        QTRY_VERIFY(stackIdle());
        chooseFromMenu(onlyVisible("conversationMenu"), QStringLiteral("Remote Management"));
        waitForScreen(QStringLiteral("/RoomManagementScreen"));
        QCOMPARE(titleOf("remoteManagementScreen", "managementTitle"), QStringLiteral("Room Admin"));
        // The room's frame comes up on its settings, so the status tab has to be chosen before its
        // request button can be seen.
        QTRY_VERIFY(onlyVisible("remoteSettingsTab"));
        saveScreenshot(QStringLiteral("room-admin.png"));
        chooseTab(QStringLiteral("Status"));
        QTRY_COMPARE(textOf(onlyVisible("emptyStateTitle", screen("remoteManagementScreen"))), QStringLiteral("Request Room Status"));
        saveScreenshot(QStringLiteral("room-status-request.png"));
        // Back from the management screen returns to the conversation, whose login screen is gone.
        goBack("remoteManagementScreen");
        QTRY_COMPARE(NavigationHost::instance()->topRoute(),
                     QStringLiteral("/contacts/") + HexUtil::bytesToHex(node(1).publicKey) + QStringLiteral("/messages"));
        goBack("contactMessagesScreen");
        QTRY_COMPARE(NavigationHost::instance()->topRoute(), QStringLiteral("/"));
    }

    void theLoginMenuAndTheBottomBarCarryTheirIcons_data()
    {
        QTest::addColumn<int>("node");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("managementRoute");
        QTest::addColumn<QStringList>("menuIcons");
        QTest::addColumn<QStringList>("tabIcons");
        // These three entries are the same for the three kinds of node. Each string pairs a title
        // with its icon's name, so a single list comparison covers texts, icons and order.
        const QStringList menu{"Details=person", "Set Path=route", "Reset Path=close"};
        QTest::newRow("repeater, admin") << 0 << "password" << "/RepeaterManagementScreen" << menu
                                         << QStringList{"Status=info", "Command Line=terminal", "Settings=settings"};
        QTest::newRow("repeater, guest") << 0 << "guest" << "/RepeaterManagementScreen" << menu
                                         << QStringList{"Status=info", "Guest Tools=construction"};
        // The list is copied before the offline entry is added, since menu is const and also
        // serves the sensor's row.
        QTest::newRow("room") << 1 << "password" << "/RoomManagementScreen"
                              << (QStringList(menu) << "View Messages Offline=cloud_off")
                              << QStringList{"Status=info", "Command Line=terminal", "Settings=settings"};
        // The sensor has no status tab, so its bar has two buttons where the other admin rows have
        // three.
        QTest::newRow("sensor") << 2 << "password" << "/SensorManagementScreen" << menu
                                << QStringList{"Command Line=terminal", "Settings=settings"};
    }
    void theLoginMenuAndTheBottomBarCarryTheirIcons()
    {
        QFETCH(int, node);
        QFETCH(QString, password);
        QFETCH(QString, managementRoute);
        QFETCH(QStringList, menuIcons);
        QFETCH(QStringList, tabIcons);
        connectToRadio();
        // The column named node hides the member function of that name, hence the this->. The
        // lookup is dereferenced unchecked, so the connection must have stored the contact by now.
        Contact contact = *await(DatabaseManager::database()->getContact(this->node(node).publicKey));
        const RemoteNodeKind kind = node == 0 ? RemoteNodeKind::Repeater : node == 1 ? RemoteNodeKind::Room : RemoteNodeKind::Sensor;
        // probe starts the opening without blocking, so the test can go on and work the screen
        // that it puts up.
        auto opened = probe(RemoteLoginScreen::open({.kind = kind, .contact = contact}));
        QTRY_VERIFY(onlyVisible("remoteLoginScreen"));
        QTRY_VERIFY(stackIdle());

        QQuickItem *menu = onlyVisible("loginMenu", screen("remoteLoginScreen"));
        QVERIFY(menu);
        click(menu);
        // Waits for the menu to be fully open, not merely visible, so its entries are complete
        // when they are read. The null check is repeated in each poll because the popup may not
        // exist yet.
        QTRY_VERIFY(menu->findChild<QObject *>(QStringLiteral("popupMenu"))
                    && menu->findChild<QObject *>(QStringLiteral("popupMenu"))->property("opened").toBool());
        QStringList drawn;
        for (const QString &title : menuEntryTitles()) {
            QQuickItem *icon = onlyVisible("menuEntryIcon", menuEntry(title));
            // A missing icon leaves the part after the equals sign empty, as in "Details=", so the
            // failed comparison shows which entry lacks one.
            drawn << title + QLatin1Char('=') + (icon ? icon->property("name").toString() : QString());
        }
        QCOMPARE(drawn, menuIcons);
        // The row's name becomes part of the file name: "repeater, admin" gives
        // login-menu-repeater-admin.png.
        saveScreenshot(QStringLiteral("login-menu-%1.png").arg(QString::fromLatin1(QTest::currentDataTag()).replace(QStringLiteral(", "), QStringLiteral("-"))));
        QTest::keyClick(m_window, Qt::Key_Escape);
        // The entries must be gone before the login goes on, or they could be mixed up with those
        // of the conversation's menu in the room's row.
        QTRY_VERIFY(visibleItems("menuEntry").isEmpty());

        logIn(password, false);
        if (kind == RemoteNodeKind::Room) {
            // A room's login opens its conversation; its admin frame is one menu entry away.
            QTRY_VERIFY(onlyVisible("contactMessagesScreen"));
            QTRY_VERIFY(stackIdle());
            chooseFromMenu(onlyVisible("conversationMenu"), QStringLiteral("Remote Management"));
        }
        waitForScreen(managementRoute);
        drawn.clear();
        for (QQuickItem *button : inReadingOrder("managementTabButton")) {
            QQuickItem *icon = onlyVisible("tabIcon", button);
            drawn << button->property("text").toString() + QLatin1Char('=') + (icon ? icon->property("name").toString() : QString());
        }
        QCOMPARE(drawn, tabIcons);
        saveScreenshot(QStringLiteral("management-bar-%1.png").arg(QString::fromLatin1(QTest::currentDataTag()).replace(QStringLiteral(", "), QStringLiteral("-"))));
    }

    void theSensorsLoginAndFrame()
    {
        connectToRadio();
        Contact sensor = *await(DatabaseManager::database()->getContact(node(2).publicKey));
        // Opens the login through the navigation helper instead of a tap. The await returns with
        // the login still on screen, so the helper does not wait for the user to log in.
        await(NavigationUtil::navigateToSensorAdmin(sensor));
        waitForScreen(QStringLiteral("/SensorLoginScreen"));
        // The sensor's stored path length is -1, and without a path the login goes out as a flood.
        QCOMPARE(textOf(onlyVisible("progressButtonLabel", screen("remoteLoginScreen"))), QStringLiteral("Log In • Flood"));
        saveScreenshot(QStringLiteral("sensor-login.png"));
        logIn(QStringLiteral("password"), false);
        waitForScreen(QStringLiteral("/SensorManagementScreen"));
        QCOMPARE(titleOf("remoteManagementScreen", "managementTitle"), QStringLiteral("Sensor Admin"));
        // Like the room's, this frame opens on its settings tab.
        QTRY_VERIFY(onlyVisible("remoteSettingsTab"));
        saveScreenshot(QStringLiteral("sensor-admin.png"));
        chooseTab(QStringLiteral("Command Line"));
        QTRY_VERIFY(onlyVisible("adminBanner"));
        QTRY_VERIFY(onlyVisible("commandInput"));
    }
};

// Supplies main, which creates the application object and runs the private slots in the order they
// are declared. The .moc file is included below because a class with Q_OBJECT that is defined in a
// .cpp needs its generated code in the same file.
QTEST_MAIN(RemoteAdminViewTest)
#include "tst_remote_admin_view.moc"
