/*
 * Drives the application's real window with clicks and key presses, and checks what the screens
 * show and what is stored in the preferences. setUp prepares the hosts, the services, the links
 * About shows, a fake radio server and the window for each test; tearDown takes them down again.
 * Several helpers wait or assert inside themselves, and a failed assertion leaves just the
 * function it stands in, so tests follow such helpers with RETURN_IF_FAILED. One test walks from
 * About through developer mode to the change log, the other connects over TCP and works through
 * the debug log.
 */
#include "app_fixture.h"
#include "fake_radio_server.h"
#include "task_probe.h"
#include "test_base.h"
#include "test_util.h"
#include "window_probe.h"

#include "radio/developer_mode.h"
#include "radio/logging/app_logger.h"
#include "services/services/service_locator.h"
#include "store/preferences.h"
#include "ui/qml_setup.h"
#include "ui/screens/about/about_screen_state.h"
#include "ui/screens/about/change_log_screen_state.h"
#include "ui/screens/about/debug_logs_screen_state.h"
#include "ui/screens/about/developer_mode_screen_state.h"
#include "ui/screens/settings/settings_screen_state.h"
#include "ui/utils/navigation_util.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

// A static plugin's class has to be referenced from the executable; without this import its QML
// types may be missing at run time.
Q_IMPORT_QML_PLUGIN(Quorvane_UiPlugin)

#define RETURN_IF_FAILED()                                                                                             \
    do {                                                                                                               \
        if (QTest::currentTestFailed())                                                                                \
            return;                                                                                                    \
    } while (false)

/**
 * About, developer mode, the change log and the debug log in the application's window, as a user
 * clicks through them. With QUORVANE_SCREENSHOT_DIR set it saves About at its top and bottom, the
 * code screen, the developer menu, the change log and the debug log with long lines, its menu and
 * empty.
 */
class AboutViewTest : public AppWindowTest
{
    Q_OBJECT

    InstalledManagers m_managers;
    // Made in setUp and dropped in tearDown after the connection and the app are closed, so a
    // client never outlives its server.
    std::unique_ptr<FakeRadioServer> m_server;

    // Returns at once when no screenshot directory is set, so ordinary runs skip the wait for a
    // frame and the grab.
    void saveScreenshot(const QString &file)
    {
        if (WindowProbe::screenshotDir().isEmpty())
            return;
        WindowProbe::waitForFrame(m_window);
        WindowProbe::saveScreenshot(m_window->grabWindow(), file);
    }
    static DialogHost *dialogs() { return DialogHost::instance(); }
    // Sets contentY to the content's height less the view's: content of 1400 in a view of 600
    // gives 800. Content shorter than the view would give a negative offset, which qMax turns into
    // 0. A missing view ends just this helper, so callers check with RETURN_IF_FAILED.
    void scrollToEnd(const char *flickName)
    {
        QQuickItem *view = onlyVisible(flickName);
        QVERIFY(view);
        view->setProperty("contentY", qMax(0.0, view->property("contentHeight").toReal() - view->height()));
        QTRY_VERIFY(!view->property("moving").toBool());
    }
    // The bottom message, once it has gone, so the next one is its own.
    void dismissMessage()
    {
        if (dialogs()->messageVisible())
            dialogs()->closeMessage();
        QTRY_VERIFY(!dialogs()->messageVisible());
    }
    // Goes through the main menu, so the home screen has to be showing when this is called.
    void openAbout()
    {
        chooseFromMenu(onlyVisible("mainMenu"), QStringLiteral("About Quorvane"));
        RETURN_IF_FAILED();
        waitForScreen(AboutScreen::routeName());
    }
    // Clears the bottom message first, so one from the screen being left is not taken for one from
    // the next. It does not wait for the new screen; callers do that with waitForScreen.
    void goBack()
    {
        dismissMessage();
        click(onlyVisible("backButton"));
    }

protected:
    // The window is opened last, so the version, the services and the links are in place before
    // any screen can read them.
    void setUp() override
    {
        QCoreApplication::setApplicationVersion(QStringLiteral("0.1.0"));
        installHosts(m_managers);
        ServiceLocator::registerServices();
        await(Preferences::linkProductWebsite().set(QStringLiteral("https://quorvane.example")));
        await(Preferences::linkVideoChannel().set(QStringLiteral("https://video.example/@quorvane")));
        await(Preferences::linkVideoChannelHandle().set(QStringLiteral("@quorvane")));
        await(Preferences::linkFirmwareDonation().set(QStringLiteral("ftp://example.org")));
        m_server = std::make_unique<FakeRadioServer>();
        openWindow();
    }

    void tearDown() override
    {
        // A test that never connected has no current connection. A live one is closed first, while
        // the window and the server still exist.
        if (Connection *connection = m_managers.connections->currentConnection())
            await(connection->disconnect());
        closeApp(m_managers);
        m_server.reset();
        ServiceLocator::clear();
        // The opener set by the first test holds a reference to a list local to that test, which
        // is gone by now, so it must not stay installed.
        NavigationUtil::setUrlOpener({});
        uninstallHosts(m_managers);
        // The log is shared by the whole process, so its lines would otherwise carry over into the
        // next test.
        MemoryLogger::clear();
    }

private Q_SLOTS:
    // Runs once, before the first window loads any QML, so the style is set by the time controls
    // are created.
    void initTestCase() { QmlSetup::setStyle(); }

    // One long walk, because each stage needs what the one before it left: the taps open the code
    // screen, the right code stores the preference, and the home menu then offers the developer
    // entry.
    void aboutLeadsToDeveloperModeAndTheChangeLog()
    {
        QList<QUrl> opened;
        // Collects the addresses instead of handing them to a browser.
        NavigationUtil::setUrlOpener([&](const QUrl &url) { opened << url; });
        openAbout();
        RETURN_IF_FAILED();
        QTRY_COMPARE(textOf(onlyVisible("versionLine")), QStringLiteral("Quorvane v0.1.0"));
        // The cast is needed because QCOMPARE wants one type on both sides and size() returns
        // qsizetype.
        QCOMPARE(int(visibleItems("aboutCard").size() + visibleItems("aboutHeading").size()), 10);
        saveScreenshot(QStringLiteral("about-top.png"));
        click(visibleItems("aboutCard").first());
        QTRY_COMPARE(opened, QList<QUrl>{QUrl(QStringLiteral("https://quorvane.example"))});
        scrollToEnd("aboutFlick");
        RETURN_IF_FAILED();
        saveScreenshot(QStringLiteral("about-bottom.png"));
        QCOMPARE(visibleItems("aboutCard").last()->property("subtitle").toString(), QStringLiteral("Not configured"));

        // Ten taps on the icon open the code screen.
        for (int tap = 0; tap < 10; ++tap)
            click(onlyVisible("aboutIcon"));
        waitForScreen(DeveloperModePasswordScreen::routeName());
        RETURN_IF_FAILED();
        const QString code = QString::fromLatin1(Constants::developerMode.code);
        // The right code with a space after it must be refused, which shows that the field's text
        // is compared untrimmed.
        replaceText(onlyVisible("developerPasswordField"), code + QLatin1Char(' '));
        saveScreenshot(QStringLiteral("developer-password.png"));
        click(onlyVisible("enableDeveloperModeButton"));
        QTRY_COMPARE(dialogs()->messageText(), QStringLiteral("Incorrect password"));
        dismissMessage();
        // Submitting from the keyboard only takes the focus away.
        replaceText(onlyVisible("developerPasswordField"), code);
        QTest::keyClick(m_window, Qt::Key_Return);
        // Once the focus has gone, the checks below show that the key did nothing more: same
        // screen, preference still off, no message.
        QTRY_VERIFY(!onlyVisible("developerPasswordField")->hasActiveFocus());
        QCOMPARE(NavigationHost::instance()->topRoute(), DeveloperModePasswordScreen::routeName());
        QVERIFY(!await(PreferenceReads::strict(Preferences::isDeveloper())));
        QVERIFY(!dialogs()->messageVisible());
        click(onlyVisible("enableDeveloperModeButton"));
        QTRY_COMPARE(dialogs()->messageText(), QStringLiteral("You have enabled developer mode :)"));
        waitForScreen(AboutScreen::routeName());
        RETURN_IF_FAILED();
        QVERIFY(await(PreferenceReads::strict(Preferences::isDeveloper())));

        // Back home, the menu has the developer menu.
        goBack();
        waitForScreen(QStringLiteral("/"));
        RETURN_IF_FAILED();
        // Polls until the home screen has the new state, before the menu is opened and searched
        // for its entry.
        QTRY_VERIFY(home()->isDeveloperMode());
        chooseFromMenu(onlyVisible("mainMenu"), QStringLiteral("Developer Menu"));
        RETURN_IF_FAILED();
        waitForScreen(DeveloperMenuScreen::routeName());
        RETURN_IF_FAILED();
        QQuickItem *box = onlyVisible("launchNotificationCheckBox");
        // The box must start unchecked, or the click would turn it off and prove nothing. The null
        // check comes first, so a missing box fails the test instead of crashing it.
        QVERIFY(box && !box->property("checked").toBool());
        click(box);
        QTRY_VERIFY(box->property("checked").toBool());
        QVERIFY(await(PreferenceReads::strict(Preferences::isDeveloperNotificationForLaunchEnabled())));
        saveScreenshot(QStringLiteral("developer-menu.png"));
        goBack();
        waitForScreen(QStringLiteral("/"));
        RETURN_IF_FAILED();

        openAbout();
        RETURN_IF_FAILED();
        click(onlyVisible("viewChangeLogButton"));
        waitForScreen(ChangeLogScreen::routeName());
        RETURN_IF_FAILED();
        QTRY_VERIFY(textOf(onlyVisible("changeLogText")).contains(QLatin1String("Conversations")));
        saveScreenshot(QStringLiteral("change-log.png"));
    }

    void theDebugLogIsReachedFromTheSettings()
    {
        // Starts from an empty log, so the lines found later come from this test's own connection.
        MemoryLogger::clear();
        connectOverTcp(m_server->port());
        RETURN_IF_FAILED();
        click(onlyVisible("settingsButton"));
        waitForScreen(SettingsScreen::routeName());
        RETURN_IF_FAILED();
        QQuickItem *row = onlyVisible("debugLogsRow");
        QVERIFY(row);
        QQuickItem *settings = onlyVisible("settingsFlick");
        // Positions inside a Flickable are measured against its contentItem, so the row's y there
        // does not depend on how far the view is already scrolled.
        QQuickItem *content = settings->property("contentItem").value<QQuickItem *>();
        // Puts the row a third of the way down the view, where it can be clicked: a row at 900 in
        // a view 600 high gives contentY 700, so it shows at 200. Rows near the top would give a
        // negative offset, hence the qMax.
        settings->setProperty("contentY", qMax(0.0, row->mapToItem(content, QPointF(0, 0)).y() - settings->height() / 3));
        QTRY_VERIFY(!settings->property("moving").toBool());
        click(row);
        waitForScreen(DebugLogsScreen::routeName());
        RETURN_IF_FAILED();
        QVERIFY(!visibleItems("debugLogLine").isEmpty());

        // The 160 letters without a space give no place to wrap, and the emoji after them needs a
        // surrogate pair in UTF-16.
        const QString longLine = QStringLiteral("[Test] a long line that runs far past the window's edge: ") + QString(160, QLatin1Char('x'))
                                 + QStringLiteral(" \U0001F4E1 end");
        AppLogger::logDebug(longLine);
        QQuickItem *list = onlyVisible("debugLogList");
        // The line shows up without anything done.
        QTRY_COMPARE(list->property("count").toInt(), int(MemoryLogger::lines().size()));
        // Lines do not wrap: the list scrolls sideways to the end of the longest one.
        QTRY_VERIFY(list->property("contentWidth").toReal() > list->width() * 2);
        saveScreenshot(QStringLiteral("debug-log.png"));
        // The content's width less the view's is the furthest scroll to the right, where the
        // line's end shows.
        list->setProperty("contentX", list->property("contentWidth").toReal() - list->width());
        QTRY_VERIFY(!list->property("moving").toBool());
        saveScreenshot(QStringLiteral("debug-log-scrolled.png"));
        list->setProperty("contentX", 0);

        chooseFromMenu(onlyVisible("debugLogMenu"), QStringLiteral("Copy Log"));
        RETURN_IF_FAILED();
        QTRY_COMPARE(dialogs()->messageText(), QStringLiteral("Copied to clipboard!"));
        dismissMessage();
        QQuickItem *menu = onlyVisible("debugLogMenu");
        // Entries of the menu used for Copy Log must be gone before the click, so that it opens
        // the menu afresh.
        QTRY_VERIFY(visibleItems("menuEntry").isEmpty());
        click(menu);
        QObject *popup = menu->findChild<QObject *>(QStringLiteral("popupMenu"));
        QTRY_VERIFY(popup && popup->property("opened").toBool());
        // Save Log is looked for but not chosen; Escape closes the menu again.
        QVERIFY(menuEntry(QStringLiteral("Save Log")));
        saveScreenshot(QStringLiteral("debug-log-menu.png"));
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(visibleItems("menuEntry").isEmpty());

        click(onlyVisible("clearLogButton"));
        QTRY_VERIFY(dialogs()->confirmVisible());
        QCOMPARE(dialogs()->confirmTitle(), QStringLiteral("Clear Log?"));
        // Answers through the host instead of clicking a button in the dialog.
        dialogs()->answerConfirm(true);
        QTRY_VERIFY(onlyVisible("debugLogEmpty"));
        saveScreenshot(QStringLiteral("debug-log-empty.png"));
    }
};

QTEST_MAIN(AboutViewTest)
#include "tst_about_view.moc"
