/*
 * Drives the connect screens and the first connection to a radio through the real window, with a
 * Bluetooth service on a private D-Bus and a radio server inside the test standing in for
 * hardware. Hosts, managers and the Bluetooth client are installed before the window opens and
 * taken down after it closes. Smaller tests open a screen directly and keep a probe on its result,
 * which stays pending until the screen closes. The long TCP test is one chain: connecting,
 * syncing, selecting, deleting, exporting and pulling each build on the state left by the step
 * before, so its steps cannot be reordered freely.
 */
#include "app_fixture.h"
#include "fake_bluez.h"
#include "fake_radio_server.h"
#include "task_probe.h"
#include "test_base.h"
#include "test_util.h"
#include "window_probe.h"

#include "radio/constants.h"
#include "radio/utils/clock.h"
#include "services/manager/connection_manager.h"
#include "services/manager/request_manager.h"
#include "services/utils/web_title_controller.h"
#include "store/manager/database_manager.h"
#include "store/preferences.h"
#include "ui/host/dialog_host.h"
#include "ui/host/file_picker_host.h"
#include "ui/host/ui_prompts.h"
#include "ui/host/navigation_host.h"
#include "ui/qml_setup.h"
#include "ui/screens/main/main_screen_state.h"
#include "ui/screens/connect/connect_screen_state.h"
#include "ui/screens/connect/connect_tcp_screen_state.h"

#include <QFile>
#include <QPainter>
#include <QSignalSpy>
#include <QQuickItem>
#include <QDBusConnectionInterface>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

// A statically linked QML plugin has to be named in the executable, or the linker may drop it and
// the module's import fails at run time.
Q_IMPORT_QML_PLUGIN(Quorvane_UiPlugin)

/**
 * The connect screens in the application's window, over the BlueZ stand-in. With
 * QUORVANE_SCREENSHOT_DIR set, each test also saves the window there (run under xvfb-run to look
 * at them).
 */
class ConnectViewsTest : public AppWindowTest
{
    Q_OBJECT
    std::unique_ptr<FakeBluez> m_bluez;
    // Owned here, while BluezClient keeps only the pointer given to setInstance, so that pointer
    // has to be cleared before this is reset.
    std::unique_ptr<BluezClient> m_client;
    InstalledManagers m_managers;

    void saveScreenshot(const QString &file) { saveScreenshot(m_window, file); }
    // The waits below run only when a screenshot directory is set, so a test must do its own
    // waiting before it goes on. A failed QTRY_VERIFY leaves this helper, not the test that called
    // it.
    void saveScreenshot(QQuickWindow *window, const QString &file)
    {
        if (WindowProbe::screenshotDir().isEmpty())
            return;
        QTRY_VERIFY(stackIdle());   // the push transition has ended
        WindowProbe::waitForFrame(window);
        WindowProbe::saveScreenshot(window->grabWindow(), file);
    }
    // The main window with another top-level window drawn where it stands over it.
    void saveScreenshotWith(QQuickWindow *over, const QString &file)
    {
        if (WindowProbe::screenshotDir().isEmpty())
            return;
        WindowProbe::waitForFrame(m_window);
        WindowProbe::waitForFrame(over);
        QImage image = m_window->grabWindow();
        QPainter painter(&image);
        // Black at alpha 60 of 255 darkens the main window by about a quarter, so the window drawn
        // over it stands out.
        painter.fillRect(image.rect(), QColor(0, 0, 0, 60));
        // Both positions are on the screen, so their difference is the place inside the main
        // window's image: with the main window at (100, 50) and the other at (300, 200), the grab
        // is drawn at (200, 150).
        painter.drawImage(over->position() - m_window->position(), over->grabWindow());
        // Painting ends before the image is passed on, since an image should not be read or copied
        // while a painter is active on it.
        painter.end();
        WindowProbe::saveScreenshot(image, file);
    }

    void setUp() override
    {
        // A failed check returns from setUp, so nothing below is created when the run is not on a
        // private bus.
        QVERIFY2(FakeBluez::onPrivateBus(), "run through tests/support/bluez/with-private-bus.sh");
        Clock::setTimeoutScale(1.0);
        // This host and the next are children of the test object, so Qt deletes them with it at
        // the latest.
        DialogHost::setInstance(new DialogHost(this));
        NavigationHost::setInstance(new NavigationHost(this));
        m_bluez = std::make_unique<FakeBluez>();
        QVERIFY(m_bluez->start());
        m_managers.install();
        m_client = std::make_unique<BluezClient>(FakeBluez::bus());
        BluezClient::setInstance(m_client.get());
        UiPrompts::install();
        // Comes last because the screens reach the hosts, managers and client through the
        // instances set above.
        openWindow();
    }
    // Undoes setUp from the window downwards. The application closes while everything it uses
    // still exists, the client's instance is cleared before the client is destroyed, and the
    // client goes before the service it talks to.
    void tearDown() override
    {
        closeApp(m_managers);
        m_managers.uninstall();
        BluezClient::setInstance(nullptr);
        m_client.reset();
        m_bluez.reset();
        NavigationHost::setInstance(nullptr);
        DialogHost::setInstance(nullptr);
    }

private Q_SLOTS:
    // Qt Quick Controls fixes its style when it is first loaded, so this runs once ahead of the
    // first window and not for each test.
    void initTestCase() { QmlSetup::setStyle(); }

    void theBluetoothScreenListsTheScannedRadios()
    {
        // Stored and awaited before the screen opens, so the banner has its text from the start.
        await(Preferences::configConnectScreenInfoMessage().set(QStringLiteral("<b>Server</b> note")));
        auto opened = probe(ConnectScreen::open());
        QTRY_COMPARE(visibleItems("deviceCard").size(), 2);
        QStringList titles;
        for (QQuickItem *card : visibleItems("deviceCard"))
            titles << card->property("title").toString();
        // The order is part of the check: 0002 stands above 0001, so a list sorted by ascending
        // name would fail.
        QCOMPARE(titles, (QStringList{QStringLiteral("Quorvane-0002"), QStringLiteral("Quorvane-0001")}));
        QList<QQuickItem *> banner = visibleItems("connectInfoBanner");
        QCOMPARE(banner.size(), 1);
        QCOMPARE(banner.first()->property("text").toString(), QStringLiteral("<b>Server</b> note"));
        saveScreenshot(QStringLiteral("connect-screen.png"));
        NavigationHost::instance()->goBack();
        QTRY_VERIFY(opened->done);
        // Going back has to finish the call with a result, and that result has to be false; an
        // empty value fails as well.
        QVERIFY(opened->value && !*opened->value);
    }

    void withoutBlueZTheBluetoothScreenSaysSoAndKeepsTcp()
    {
        m_bluez->stop();
        // Waits until the bus itself no longer lists the name; otherwise the screen could open
        // while the service still looks present.
        QTRY_VERIFY(!FakeBluez::bus().interface()->isServiceRegistered(QStringLiteral("org.bluez")));
        auto opened = probe(ConnectScreen::open());
        QQuickItem *title = nullptr;
        // The item is looked up again on each retry, and the null check comes first because the
        // title is missing until the empty state appears.
        QTRY_VERIFY((title = onlyVisible("emptyStateTitle"))
                    && title->property("text").toString() == QStringLiteral("Bluetooth Unavailable"));
        QCOMPARE(onlyVisible("emptyStateMessage")->property("text").toString(),
                 QStringLiteral("Your device doesn't have Bluetooth, or the app doesn't support it on this platform yet."));
        // Neither the refresh button nor a button in the empty state may show; the menu is what
        // still leads on, to TCP.
        QVERIFY(visibleItems("refreshButton").isEmpty());
        QVERIFY(visibleItems("emptyStateButton").isEmpty());
        saveScreenshot(QStringLiteral("connect-screen-no-bluetooth.png"));
        click(onlyVisible("connectMenu"));
        QTRY_VERIFY(onlyVisible("menuEntry"));
        QCOMPARE(onlyVisible("menuEntry")->property("entryTitle").toString(), QStringLiteral("Connect via WiFi (Experimental)"));
        click(onlyVisible("menuEntry"));
        QTRY_COMPARE(NavigationHost::instance()->topRoute(), QStringLiteral("/ConnectTcpScreen"));
        NavigationHost::instance()->goBack();
        QTRY_COMPARE(NavigationHost::instance()->topRoute(), QStringLiteral("/ConnectScreen"));
        // The first step back left the TCP screen; this one closes the Bluetooth screen and so
        // ends the probed call.
        NavigationHost::instance()->goBack();
        QTRY_VERIFY(opened->done);
    }

    void theTcpScreenListsItsHistoryOverTheBluetoothScreen()
    {
        await(Preferences::tcpConnectionHistory().set({
            TcpConnectionHistoryEntry{QStringLiteral("roof-radio"), QStringLiteral("192.168.1.40"), QStringLiteral("5000")},
            TcpConnectionHistoryEntry{QStringLiteral("Base Station"), QStringLiteral("10.0.0.12"), QStringLiteral("4403")},
        }));
        // Both screens are opened directly, one on top of the other, so two results are pending at
        // the same time.
        auto bluetooth = probe(ConnectScreen::open());
        auto tcp = probe(ConnectTcpScreen::open());
        QCOMPARE(NavigationHost::instance()->topRoute(), QStringLiteral("/ConnectTcpScreen"));
        QTRY_COMPARE(visibleItems("historyCard").size(), 2);
        // Base Station is stored second but has to be shown first, so the screen does not simply
        // repeat the stored order.
        QCOMPARE(visibleItems("historyCard").first()->property("title").toString(), QStringLiteral("Base Station"));
        QCOMPARE(visibleItems("historyCard").first()->property("subtitle").toString(), QStringLiteral("10.0.0.12:4403"));
        QCOMPARE(visibleItems("historyHeader").size(), 1);
        saveScreenshot(QStringLiteral("connect-tcp-screen.png"));
        NavigationHost::instance()->goBack();
        QTRY_VERIFY(tcp->done);
        QCOMPARE(NavigationHost::instance()->topRoute(), QStringLiteral("/ConnectScreen"));
        // Closing the upper screen must finish its own call alone; the one beneath stays pending
        // until it is left too.
        QVERIFY(!bluetooth->done);
        NavigationHost::instance()->goBack();
        QTRY_VERIFY(bluetooth->done);
    }

    void aNewUserConnectsOverTcpAndTheHomeScreenFillsUp()
    {
        FakeRadioServer server;
        ContactResponse alice;
        alice.publicKey = QByteArray(32, '\x21');
        alice.type = 1;
        alice.outPathLen = 0;
        alice.outPath = QByteArray(ContactResponse::outPathSize, '\0');
        alice.advName = QStringLiteral("Alice");
        // Ten minutes ago is the latest of the five adverts. The others lie 1800, 3600, 7200 and
        // 90000 seconds back, which gives the row order expected further down.
        alice.lastAdvert = uint32_t(Clock::nowSeconds()) - 600;
        alice.lastMod = alice.lastAdvert;
        // Builds a contact whose key is one byte repeated 32 times, so a different byte is enough
        // to keep contacts distinct. The path always has its full fixed size, whatever the hop
        // count.
        const auto heard = [](char keyByte, int type, const QString &name, int hops, int flags, uint32_t secondsAgo) {
            ContactResponse c;
            c.publicKey = QByteArray(32, keyByte);
            c.type = type;
            c.flags = flags;
            c.outPathLen = hops;
            c.outPath = QByteArray(ContactResponse::outPathSize, '\0');
            c.advName = name;
            c.lastAdvert = c.lastMod = uint32_t(Clock::nowSeconds()) - secondsAgo;
            return c;
        };
        server.radio.contacts = {alice,
                                 heard('\x42', 2, QStringLiteral("Hilltop Repeater"), 2, 0, 1800),
                                 heard('\x63', 3, QStringLiteral("Harbour Lounge"), 1, 1, 3600),
                                 heard('\x84', 1, QStringLiteral("\U0001F680 Rocket Rob"), -1, 0, 7200),
                                 heard('\xa5', 4, QStringLiteral("Weather Station"), 3, 0, 90000)};
        server.radio.self.name = QStringLiteral("Home Base \U0001F3E0");
        server.radio.channels = {{.channelIdx = 0, .name = QStringLiteral("Public"), .secret = QByteArray(16, '\x5a')}};
        // Queued before any client connects, so it can only reach the application by being
        // fetched. The first six bytes of Alice's key are what tie it to her.
        server.radio.queueContactMessage({.pubKeyPrefix = alice.publicKey.left(6), .pathLen = 0, .txtType = 0,
                                          .senderTimestamp = uint32_t(Clock::nowSeconds()) - 60,
                                          .text = QStringLiteral("waiting for you")});

        // The clicks a user makes: Connect, the menu's TCP entry, address and port, Connect.
        QTRY_VERIFY(onlyVisible("mainScreen"));
        click(onlyVisible("connectButton"));
        waitForScreen(QStringLiteral("/ConnectScreen"));
        click(onlyVisible("connectMenu"));
        QTRY_VERIFY(onlyVisible("menuEntry"));
        // An entry is visible while the menu is still animating; `opened` turns true once that
        // ends, so the click meets a menu at rest.
        QTRY_VERIFY(onlyVisible("menuEntry")->property("menu").value<QObject *>()->property("opened").toBool());
        QCOMPARE(onlyVisible("menuEntryTitle")->property("truncated").toBool(), false);
        saveScreenshot(QStringLiteral("connect-menu.png"));
        click(onlyVisible("menuEntry"));
        waitForScreen(QStringLiteral("/ConnectTcpScreen"));
        submitTcpAddress(server.port());

        // Both connect screens close and the home screen ends its start-up on the battery and name.
        QTRY_COMPARE_WITH_TIMEOUT(NavigationHost::instance()->topRoute(), QStringLiteral("/"), 10000);
        QTRY_VERIFY(onlyVisible("mainTitle"));
        // Only the end of the subtitle is compared, the bullet and the radio's name, so the text
        // in front of it may vary.
        const QString ready = QStringLiteral(" \u2022 ") + server.radio.self.name;
        QTRY_VERIFY_WITH_TIMEOUT(onlyVisible("mainTitle")->property("subtitle").toString().endsWith(ready), 10000);
        QVERIFY(onlyVisible("batteryIcon"));
        // The name shows before the syncs start: the start-up is waited for to its end.
        auto *home = qobject_cast<MainScreenState *>(onlyVisible("mainScreen")->property("state").value<QObject *>());
        QVERIFY(home);
        // The database is read once below, without retries, so the syncs must have finished by
        // then.
        await(home->waitForStartUps());
        QCOMPARE(m_window->title(), QStringLiteral("Quorvane - ") + server.radio.self.name);
        QCOMPARE(WebTitleController::instance()->title(), m_window->title());
        const auto database = DatabaseManager::database();
        QVERIFY(database);
        QCOMPARE(await(database->getContacts()).size(), 5);
        QCOMPARE(await(database->getChannels()).size(), 1);
        const auto messages = await(database->select(database->contactMessages()));
        // Exactly one row: the waiting message was neither missed nor stored twice.
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.first().text_, QStringLiteral("waiting for you"));
        // The Contacts tab lists them, heard most recently first; Alice's waiting message shows as unread.
        QTRY_COMPARE(visibleItems("contactRow").size(), 5);
        QStringList shown;
        for (QQuickItem *row : visibleItems("contactRow"))
            shown << row->property("displayName").toString();
        QCOMPARE(shown, (QStringList{"Alice", "Hilltop Repeater", "Harbour Lounge", "\U0001F680 Rocket Rob", "Weather Station"}));
        QTRY_COMPARE(visibleItems("unreadBadge").size(), 1);
        QCOMPARE(visibleItems("badgeText").first()->property("text").toString(), QStringLiteral("1"));
        QCOMPARE(onlyVisible("contactsSearchBar")->property("label").toString(), QStringLiteral("Search 5 Contacts..."));
        // Alice's message lights the Contacts item's dot; nothing is unread on the channels.
        QTRY_COMPARE(visibleItems("unreadDot").size(), 1);
        QCOMPARE(visibleItems("unreadDot").first()->parentItem()->objectName(), QStringLiteral("contactsTabButton"));
        saveScreenshot(QStringLiteral("home-connected.png"));

        // Selecting: the app bar counts the selection, rows show check boxes and no badge, the tabs hide.
        QObject *tabState = onlyVisible("contactsTab")->property("tabState").value<QObject *>();
        QVERIFY(tabState);
        // Read as a double because invokeMethod matches argument types by name; with another type
        // in Q_ARG the call would not be made and would return false.
        const double aliceId = visibleItems("contactRow").first()->property("contactId").toDouble();
        QVERIFY(QMetaObject::invokeMethod(tabState, "longPressContact", Q_ARG(double, aliceId)));
        QTRY_VERIFY(onlyVisible("contactsSelectionBar"));
        QCOMPARE(onlyVisible("selectionTitle")->property("text").toString(), QStringLiteral("1 Selected"));
        QVERIFY(!onlyVisible("mainTabs"));
        QVERIFY(!onlyVisible("mainTitle"));
        QCOMPARE(visibleItems("contactSelectBox").size(), 5);
        QVERIFY(visibleItems("unreadBadge").isEmpty());
        // Index 1 is Hilltop Repeater, which joins Alice and takes the count from 1 to 2.
        click(visibleItems("contactSelectBox").at(1));
        QTRY_COMPARE(onlyVisible("selectionTitle")->property("text").toString(), QStringLiteral("2 Selected"));
        saveScreenshot(QStringLiteral("home-selecting.png"));

        // Deleting asks first, in a window centred over this one; dismissed, nothing goes.
        auto *dialogs = DialogHost::instance();
        click(onlyVisible("selectionDeleteButton"));
        QTRY_VERIFY(dialogs->confirmVisible());
        QCOMPARE(dialogs->confirmTitle(), QStringLiteral("Delete 2 Contacts"));
        auto *question = qobject_cast<QQuickWindow *>(m_engine->rootObjects().first()->findChild<QObject *>(QStringLiteral("confirmWindow")));
        QVERIFY(question);
        QVERIFY(QTest::qWaitForWindowExposed(question));
        saveScreenshotWith(question, QStringLiteral("home-delete-question.png"));
        // Answering no keeps the selection, which the export below still needs.
        dialogs->answerConfirm(false);
        QTRY_VERIFY(!question->isVisible());

        // Exporting opens Qt's save dialog in a window of its own, in Documents with the file's name.
        auto *files = FilePickerHost::instance();
        click(onlyVisible("selectionMenu"));
        QTRY_VERIFY(onlyVisible("menuEntry")
                    && onlyVisible("menuEntry")->property("menu").value<QObject *>()->property("opened").toBool());
        click(onlyVisible("menuEntry"));
        QTRY_VERIFY(files->saving() && files->inWindow());
        auto *chooser = qobject_cast<QQuickWindow *>(m_engine->rootObjects().first()->findChild<QObject *>(QStringLiteral("fileDialogWindow")));
        QVERIFY(chooser);
        QVERIFY(QTest::qWaitForWindowExposed(chooser));
        QCOMPARE(files->startFolder(), QUrl::fromLocalFile(homePath() + QStringLiteral("/Documents")));
        QCOMPARE(files->suggestedFile().fileName(), files->suggestedName());
        QVERIFY(!files->suggestedName().isEmpty());
        // The dialog is a window of its own, so the search starts from its content and not from
        // the main window.
        QTRY_VERIFY(WindowProbe::onlyVisible(chooser->contentItem(), "fileNameTextField"));
        QCOMPARE(WindowProbe::onlyVisible(chooser->contentItem(), "fileNameTextField")->property("text").toString(),
                 files->suggestedName());
        saveScreenshot(chooser, QStringLiteral("export-contacts-dialog.png"));
        // Kept before the dialog is finished, so the check for a file does not depend on what the
        // host remembers afterwards.
        const QString suggested = files->suggestedFile().toLocalFile();
        // An empty URL stands for a dismissed dialog, after which no file may exist at the
        // suggested path.
        files->finishSave(QUrl());
        QTRY_VERIFY(!chooser->isVisible());
        QVERIFY(!QFile::exists(suggested));
        click(onlyVisible("selectionCloseButton"));
        QTRY_VERIFY(onlyVisible("mainTabs"));
        // The badge is back with the message still unread, and five rows remain, so selecting and
        // both dismissed dialogs changed nothing.
        QCOMPARE(visibleItems("unreadBadge").size(), 1);
        QCOMPARE(visibleItems("contactMenu").size(), 5);

        // Pulling the list, or its empty state, runs the contact sync; turned off, it does not.
        const auto downloads = [&server] {
            int count = 0;
            for (const QByteArray &command : std::as_const(server.radio.commands))
                count += command.at(0) == char(Constants::commandCodes.getContacts);
            return count;
        };
        // A pull while a sync runs asks for nothing, so each pull starts from a finished one.
        QSignalSpy pulls(onlyVisible("contactsPullToRefresh"), SIGNAL(refresh()));
        QTRY_VERIFY(!home->isSyncingContacts());
        int before = downloads();
        WindowProbe::pullDown(m_window, onlyVisible("contactsList"));
        QCOMPARE(pulls.count(), 1);
        QTRY_COMPARE(downloads(), before + 1);
        // The next pull would be ignored while this sync is still running.
        QTRY_VERIFY(!home->isSyncingContacts());
        home->setContactsSearchText(QStringLiteral("nobody by this name"));
        QTRY_VERIFY(onlyVisible("contactsEmptyState"));
        before = downloads();
        WindowProbe::pullDown(m_window, onlyVisible("contactsEmptyState"));
        // The spy keeps adding up, so 2 means one signal from the list and one from the empty
        // state.
        QCOMPARE(pulls.count(), 2);
        QTRY_COMPARE(downloads(), before + 1);
        QTRY_VERIFY(!home->isSyncingContacts());
        await(Preferences::isContactsPullToRefreshEnabled().set(false));
        // The screen follows the preference with a delay, so the pull waits until the change has
        // arrived.
        QTRY_VERIFY(!home->isPullToRefreshEnabled());
        before = downloads();
        WindowProbe::pullDown(m_window, onlyVisible("contactsEmptyState"));
        QCOMPARE(pulls.count(), 2);
        QCOMPARE(downloads(), before);
    }
};

// The test class is declared in a .cpp file, so its generated moc code has to be included below
// for the program to link.
QTEST_MAIN(ConnectViewsTest)
#include "tst_connect_views.moc"
