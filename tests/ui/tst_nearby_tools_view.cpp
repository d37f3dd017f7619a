/*
 * Drives the application's window against a fake radio over TCP and checks the receive log and
 * node discovery by what is visible on screen. Each test starts with a new server and window,
 * which setUp prepares and tearDown takes down once the connection has closed. The helpers act as
 * a user would, with clicks, wheel turns, drags and keys, then wait for the visible result before
 * returning. A failed check inside a helper leaves only that helper, so callers follow many of
 * these calls with RETURN_IF_FAILED. Packets are pushed by the server, and tests wait for the row
 * count before they judge the scroll position.
 */
#include "app_fixture.h"
#include "fake_radio_server.h"
#include "recording_saver.h"
#include "test_base.h"
#include "test_util.h"
#include "window_probe.h"

#include "radio/logging/rx_memory_logger.h"
#include "services/ui/file_saver.h"
#include "ui/qml_setup.h"
#include "ui/screens/contacts/contact_screen_state.h"
#include "ui/screens/tools/discover_nodes_screen_state.h"
#include "ui/screens/tools/rx_log_screen_state.h"
#include "ui/screens/tools/tools_screen_state.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QWheelEvent>
#include <QtQml/qqmlextensionplugin.h>

// A QML module linked in statically is registered only if its plugin is imported by name; without
// this the linker may drop it and the window's QML would not find its types.
Q_IMPORT_QML_PLUGIN(Quorvane_UiPlugin)

#define RETURN_IF_FAILED()                                                                                             \
    do {                                                                                                               \
        if (QTest::currentTestFailed())                                                                                \
            return;                                                                                                    \
    } while (false)

namespace {
// The same key goes into the radio's stored channel in setUp and into the scripted packets. The
// two must match, or the channel text in the log could not be read as "Bob: anyone on the hill?".
const QByteArray publicSecret = QByteArray::fromHex("00112233445566778899aabbccddeeff");
}

/**
 * The receive log and node discovery in the application's window, against the fake radio over TCP:
 * packets arriving while the log is open, a row expanded, the list followed and left; a discovery
 * with answers. With QUORVANE_SCREENSHOT_DIR set it saves the log with an expanded row, the empty
 * and disconnected log, a discovery with results and its empty and unsupported states.
 */
class NearbyToolsViewTest : public AppWindowTest
{
    Q_OBJECT

    InstalledManagers m_managers;
    // Owned for one test: made in setUp before the window opens, and reset in tearDown after the
    // app has closed, so the connection never outlives its other end.
    std::unique_ptr<FakeRadioServer> m_server;
    // Stands in for the file saver in every test. It keeps the names it was asked to save, and its
    // `fails` flag makes the next save fail. It is registered by address, so it must stay
    // registered no longer than this object lives.
    RecordingSaver m_saver;
    // The time stamped on wheel events, in milliseconds. It only grows, even across tests, so a
    // later turn is never dated before an earlier one.
    ulong m_wheelTime = 0;

    void saveScreenshot(const QString &file)
    {
        // Leaves before waiting for a frame, so a run without a picture directory does not pay for
        // that wait. No test may rely on this call to let the window settle.
        if (WindowProbe::screenshotDir().isEmpty())
            return;
        WindowProbe::waitForFrame(m_window);
        WindowProbe::saveScreenshot(m_window->grabWindow(), file);
    }
    static DialogHost *dialogs() { return DialogHost::instance(); }
    /** Once the bottom message has slid all the way in (saved as that picture when asked), lets it go. */
    void dismissMessage(const QString &screenshot = QString())
    {
        // The wait for the full slide-in keeps a picture from catching the message halfway. The
        // wait for it to be gone matters as much: the next check of a message's text must not meet
        // this one.
        QTRY_VERIFY(dialogs()->messageFullyShown());
        if (!screenshot.isEmpty())
            saveScreenshot(screenshot);
        dialogs()->closeMessage();
        QTRY_VERIFY(dialogs()->messageGone());
    }
    /** The button's question, of that title, saved as that picture and answered. */
    void answerQuestion(QQuickItem *button, const QString &title, const QString &screenshot, bool confirmed)
    {
        // Returns only when the question has closed again, so the caller can check the effect of
        // the answer at once. A wrong title stops it before the picture and before anything is
        // confirmed.
        click(button);
        QTRY_VERIFY(dialogs()->confirmVisible());
        QCOMPARE(dialogs()->confirmTitle(), title);
        saveScreenshot(screenshot);
        dialogs()->answerConfirm(confirmed);
        QTRY_VERIFY(!dialogs()->confirmVisible());
    }
    /** As a user gets there: the main menu's "Tools", then the tool's card. */
    void openTool(const QString &title, const QString &route)
    {
        // Starts from a screen that shows the main menu. Each step depends on the one before, so a
        // failure stops here instead of clicking on the wrong screen.
        chooseFromMenu(onlyVisible("mainMenu"), QStringLiteral("Tools"));
        RETURN_IF_FAILED();
        waitForScreen(ToolsScreen::routeName());
        RETURN_IF_FAILED();
        openCard(title, route);
    }
    /** On the tools menu, the tool's card. */
    void openCard(const QString &title, const QString &route)
    {
        QQuickItem *card = nullptr;
        // Cards share one object name and are told apart by title. Without a match the pointer
        // stays null and the check below fails before the click.
        for (QQuickItem *each : visibleItems("toolCard"))
            if (each->property("title").toString() == title)
                card = each;
        QVERIFY(card);
        click(card);
        waitForScreen(route);
    }
    void openRxLog() { openTool(QStringLiteral("Rx Log"), RxLogScreen::routeName()); }
    void openDiscovery() { openTool(QStringLiteral("Discover Nearby Nodes"), DiscoverNodesScreen::routeName()); }
    /** Back past the tool and the tools menu to the home screen. */
    void goHome()
    {
        // One level at a time: the next step back waits until the stack's transition has ended. If
        // that wait fails, the macro returns from here and so also ends the loop.
        while (NavigationHost::instance()->topRoute() != QStringLiteral("/")) {
            NavigationHost::instance()->goBack();
            QTRY_VERIFY(stackIdle());
        }
    }
    QQuickItem *rowTitled(const char *rowName, const char *titleName, const QString &title) const
    {
        // Gives the first visible row whose own label has that title, or null. The label is looked
        // up inside the row, since each row has one of the same name; rows without a visible label
        // are passed over.
        for (QQuickItem *row : visibleItems(rowName))
            if (QQuickItem *label = onlyVisible(titleName, row); label && textOf(label) == title)
                return row;
        return nullptr;
    }

    /** The row at the list's top edge. */
    static int rowAtTop(QQuickItem *list)
    {
        // indexAt takes content coordinates, so the scroll offset is part of y. One pixel is added
        // to land inside the top row rather than on its edge. The result is -1 where no row lies,
        // such as in an empty list.
        int row = -1;
        QMetaObject::invokeMethod(list, "indexAt", Q_RETURN_ARG(int, row), Q_ARG(qreal, 10),
                                  Q_ARG(qreal, list->property("contentY").toReal() + 1));
        return row;
    }
    static bool atEnd(QQuickItem *list) { return list->property("atYEnd").toBool(); }
    static qreal contentY(QQuickItem *list) { return list->property("contentY").toReal(); }
    /** The row at the list's bottom edge. */
    static int rowAtBottom(QQuickItem *list)
    {
        // Two pixels above the lower edge, to stay inside the last visible row. With contentY 900
        // and a height of 600 it asks for the row at y 1498.
        int row = -1;
        QMetaObject::invokeMethod(list, "indexAt", Q_RETURN_ARG(int, row), Q_ARG(qreal, 10),
                                  Q_ARG(qreal, contentY(list) + list->height() - 2));
        return row;
    }
    /** The list shows its last row at its bottom edge and stays there once its rows have settled. */
    void waitUntilItShowsItsEnd(QObject *screen, QQuickItem *list)
    {
        // Read once on entry, so callers must first wait until the expected packets are in the
        // list; a row added later would make this index stale.
        const int last = list->property("count").toInt() - 1;
        QTRY_VERIFY(!screen->property("scrolling").toBool() && atEnd(list) && rowAtBottom(list) == last);
        // The conditions can hold for a moment before rows just brought into view get their real
        // heights and move the end. After one more frame they are therefore checked again, this
        // time without retrying.
        WindowProbe::waitForFrame(m_window);
        QTRY_VERIFY(!screen->property("scrolling").toBool());
        QVERIFY(atEnd(list));
        QCOMPARE(rowAtBottom(list), last);
        QVERIFY(screen->property("pinnedToEnd").toBool());
    }
    /** One more heard packet: an advert whose long name wraps. */
    void hearLongAdvert()
    {
        // Relies on the script's tenth entry being the long advert; reordering the script changes
        // what is heard here.
        const FakeRadio::HeardPacket advert = FakeRadio::rxLogScript(publicSecret).at(9);
        m_server->radio.push(FakeRadio::logRxDataFrame(advert.snrQuarters, advert.packet));
    }
    void pressKey(Qt::Key key)
    {
        // The frame after the key lets the view take its new position, so callers can read
        // contentY straight away.
        QTest::keyClick(m_window, key);
        WindowProbe::waitForFrame(m_window);
    }

    /** Presses the scroll bar's handle and drags it so that its middle lands at that share of the bar. */
    void dragScrollBar(QQuickItem *bar, qreal share)
    {
        // Position and size are shares of the bar's length. With position 0.7, size 0.3 and a bar
        // 400 pixels high, the handle's middle is at (0.7 + 0.15) * 400 = 340.
        const qreal position = bar->property("position").toReal();
        const qreal size = bar->property("size").toReal();
        const QPoint from = bar->mapToScene(QPointF(bar->width() / 2, (position + size / 2) * bar->height())).toPoint();
        // A share of 1.0 would fall just outside the bar, so the target is held one pixel above
        // its lower end.
        const QPoint to = bar->mapToScene(QPointF(bar->width() / 2, std::min(share * bar->height(), bar->height() - 1))).toPoint();
        QTest::mousePress(m_window, Qt::LeftButton, {}, from);
        QTRY_VERIFY(bar->property("pressed").toBool());
        const int steps = 20;
        // Small steps, so that the bar sees a drag and not one leap. The offset is multiplied
        // before it is divided, so the last step lands exactly on the target.
        for (int step = 1; step <= steps; ++step)
            QTest::mouseMove(m_window, from + (to - from) * step / steps, 8);
        QTest::mouseRelease(m_window, Qt::LeftButton, {}, to, 8);
        QTRY_VERIFY(!bar->property("pressed").toBool());
    }
    void turnWheel(QQuickItem *list, int angle)
    {
        // Sent to the window at the list's middle, so that it is routed like a real wheel event. A
        // positive angle scrolls towards the top, and 120 units are one notch of a common wheel:
        // 240 is two notches.
        const QPointF over = list->mapToScene(QPointF(list->width() / 2, list->height() / 2));
        QWheelEvent wheel(over, m_window->mapToGlobal(over), {}, QPoint(0, angle), Qt::NoButton, {}, Qt::NoScrollPhase, false);
        // A turn a second after the last, as a hand makes them.
        m_wheelTime += 1000;
        wheel.setTimestamp(m_wheelTime);
        QCoreApplication::sendEvent(m_window, &wheel);
        QTRY_VERIFY(!list->property("moving").toBool());
    }
    /** Drags the rows that far down (positive: towards the top of the log). */
    void dragRows(QQuickItem *list, int distance)
    {
        QTRY_VERIFY(!list->property("moving").toBool());
        // The path is centred on the list's middle to keep both ends within it. For a distance of
        // 150 it runs from 75 pixels above the middle to 75 below; for -300 from 150 below to 150
        // above.
        const QPoint start = list->mapToScene(QPointF(list->width() / 2, list->height() / 2 - distance / 2)).toPoint();
        QTest::mousePress(m_window, Qt::LeftButton, {}, start);
        for (int step = 1; step <= 20; ++step)
            QTest::mouseMove(m_window, start + QPoint(0, distance * step / 20), 16);
        // The 200 ms pause before the release lets the pointer come to rest, so that the drag does
        // not end as a fling. Any movement left over is waited for below.
        QTest::mouseRelease(m_window, Qt::LeftButton, {}, start + QPoint(0, distance), 200);
        QTRY_VERIFY(!list->property("moving").toBool());
    }
    /** Moves the list away from its end, or back to it, as the user does that way. */
    void moveList(const QString &way, QQuickItem *list, bool towardsEnd)
    {
        // Away from the end, the handle's middle goes to 40% of the bar. A way not named in these
        // branches does nothing, and the caller's check of the position then fails.
        if (way == QLatin1String("scroll bar")) {
            dragScrollBar(onlyVisible("rxLogScrollBar"), towardsEnd ? 1.0 : 0.4);
        } else if (way == QLatin1String("wheel")) {
            // Away from the end is exactly one turn, as the condition holds only for turn 0. Back
            // takes as many turns as needed, at most 20, so that a list which never reaches its
            // end fails the test instead of hanging it.
            for (int turn = 0; turn < 20 && (towardsEnd ? !atEnd(list) : turn == 0); ++turn)
                turnWheel(list, towardsEnd ? -480 : 240);
        } else if (way == QLatin1String("drag")) {
            for (int turn = 0; turn < 20 && (towardsEnd ? !atEnd(list) : turn == 0); ++turn)
                dragRows(list, towardsEnd ? -300 : 150);
        } else if (way == QLatin1String("keys")) {
            // Keys go to the item with focus, so the list must have it first. Nothing here clicks
            // the list to give it focus.
            QTRY_VERIFY(list->hasActiveFocus());
            QTest::keyClick(m_window, towardsEnd ? Qt::Key_End : Qt::Key_PageUp);
            // The rows brought into view settle their heights a frame later.
            if (towardsEnd)
                QTRY_VERIFY(atEnd(list));
        }
    }

    // The visible titles joined into one line, used as the failure text when an expected row is
    // not found.
    QString shownTitles(const char *name = "discoveredTitle") const
    {
        QStringList titles;
        for (QQuickItem *title : visibleItems(name))
            titles << textOf(title);
        return titles.join(QStringLiteral(" | "));
    }

protected:
    void setUp() override
    {
        // The hosts, the saver and the server are in place before the window opens, since its
        // screens may use them from the start.
        installHosts(m_managers);
        FileSaver::setInstance(&m_saver);
        // One test object serves all tests, so names and a `fails` flag left by the previous test
        // are cleared here.
        m_saver = {};
        // The memory log is static and outlives a window; packets left in it would spoil the exact
        // row counts.
        RxMemoryLogger::clear();
        m_server = std::make_unique<FakeRadioServer>();
        // The version that discovery accepts in these tests. The firmware test lowers it to 7
        // before it connects.
        m_server->radio.device.firmwareProtocolVersion = 8;
        m_server->radio.channels = {{.channelIdx = 0, .name = QStringLiteral("Public"), .secret = publicSecret}};
        openWindow();
    }
    void tearDown() override
    {
        // The disconnect is awaited while the server still runs, and only then do the app, the
        // server and the hosts go. A test that never connected has no current connection and skips
        // this.
        if (Connection *connection = m_managers.connections->currentConnection())
            await(connection->disconnect());
        closeApp(m_managers);
        m_server.reset();
        FileSaver::setInstance(nullptr);
        uninstallHosts(m_managers);
        RxMemoryLogger::clear();
    }

private Q_SLOTS:
    // Runs once before the first test, because a Qt Quick Controls style must be chosen before any
    // QML that imports the controls is loaded.
    void initTestCase() { QmlSetup::setStyle(); }

    void theLogFillsWhileOpenAndFollowsItsEnd()
    {
        openRxLog();
        RETURN_IF_FAILED();
        QVERIFY(onlyVisible("rxLogEmpty"));
        QVERIFY(onlyVisible("rxLogDisconnected"));
        saveScreenshot(QStringLiteral("rx-log-empty-disconnected.png"));
        goHome();
        RETURN_IF_FAILED();

        connectOverTcp(m_server->port());
        RETURN_IF_FAILED();
        openRxLog();
        RETURN_IF_FAILED();
        QVERIFY(!onlyVisible("rxLogDisconnected"));
        saveScreenshot(QStringLiteral("rx-log-empty.png"));

        // Taken from the script so that the counts follow it when it changes. A script of 11
        // entries would show 10 rows a round, or 30 after the three rounds below.
        const int scripted = int(FakeRadio::rxLogScript(publicSecret).size());
        // The last scripted bytes are no packet: the home screen drops them.
        const int shown = scripted - 1;
        for (int round = 0; round < 3; ++round)
            m_server->radio.pushRxLogScript(publicSecret, 20);
        QQuickItem *list = nullptr;
        QTRY_VERIFY((list = onlyVisible("rxLogList")));
        QTRY_COMPARE(list->property("count").toInt(), 3 * shown);
        QTRY_COMPARE(onlyVisible("screenTitle")->property("subtitle").toString(), QStringLiteral("Showing %1 Packets").arg(3 * shown));
        auto *screen = m_window->findChild<QObject *>(QStringLiteral("rxLogScreen"));
        QVERIFY(screen);
        // At the end while packets came, the list followed them.
        QTRY_VERIFY(!screen->property("scrolling").toBool() && list->property("atYEnd").toBool());
        saveScreenshot(QStringLiteral("rx-log-end.png"));
        // A channel text, brought to the middle.
        RxLogModel *model = qvariant_cast<RxLogScreenState *>(screen->property("state"))->model();
        // The loop does not stop at a match, so it ends with the last such row. If the script
        // loses its channel text this stays -1 and the check below fails.
        int channelText = -1;
        for (int i = 0; i < model->rowCount(); ++i)
            if (model->data(model->index(i), RxLogModel::TitleRole).toString() == QStringLiteral("FLOOD GROUP_TEXT"))
                channelText = i;
        QVERIFY(channelText >= 0);
        // The user scrolls up with the wheel, and on to that row.
        const QPointF overList = list->mapToScene(QPointF(list->width() / 2, list->height() / 2));
        QWheelEvent wheel(overList, m_window->mapToGlobal(overList), {}, QPoint(0, 240), Qt::NoButton, {}, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(m_window, &wheel);
        QTRY_VERIFY(!list->property("moving").toBool());
        // The list must have let go of its end before the code moves it to the row; one still
        // following could be pulled away again.
        QVERIFY(!screen->property("pinnedToEnd").toBool());
        // The 1 is ListView's Center mode.
        QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, channelText), Q_ARG(int, 1));
        // A channel text, opened with the stored channel, expanded to its raw bytes.
        QQuickItem *channelRow = nullptr;
        // A list view makes its rows as they come into view, so the row may not exist right after
        // the jump and is looked for until it does.
        QTRY_VERIFY2((channelRow = rowTitled("rxLogRow", "rxLogRowTitle", QStringLiteral("FLOOD GROUP_TEXT"))),
                     qPrintable(shownTitles("rxLogRowTitle")));
        QTRY_VERIFY(textOf(onlyVisible("rxLogRowSubtitle", channelRow)).contains(QStringLiteral("Bob: anyone on the hill?")));
        click(channelRow);
        QTRY_VERIFY(onlyVisible("rxLogRawHex", channelRow));
        QVERIFY(textOf(onlyVisible("rxLogRawHex", channelRow)).startsWith(QStringLiteral("15")));
        saveScreenshot(QStringLiteral("rx-log.png"));
        click(onlyVisible("rxLogCopyHex", channelRow));
        QTRY_COMPARE(dialogs()->messageText(), QStringLiteral("Copied to clipboard!"));
        dismissMessage();

        // Scrolled away from the end, new packets leave the view where it is.
        const int shownAtTop = rowAtTop(list);
        QVERIFY(!list->property("atYEnd").toBool());
        m_server->radio.pushRxLogScript(publicSecret, 20);
        QTRY_COMPARE(list->property("count").toInt(), 4 * shown);
        // Compared only after the count has grown: before that, an unmoved view would prove
        // nothing.
        QCOMPARE(rowAtTop(list), shownAtTop);
        QVERIFY(!list->property("atYEnd").toBool());

        QQuickItem *menu = onlyVisible("rxLogMenu");
        QVERIFY(menu);
        click(menu);
        QObject *popup = nullptr;
        // The popup object can exist while closed, so being found is not enough; its entries are
        // read once it reports being opened.
        QTRY_VERIFY((popup = menu->findChild<QObject *>(QStringLiteral("popupMenu"))) && popup->property("opened").toBool());
        QCOMPARE(menuEntryTitles(), (QStringList{QStringLiteral("Copy Log"), QStringLiteral("Save Log")}));
        saveScreenshot(QStringLiteral("rx-log-menu.png"));
        // Closed again because chooseFromMenu begins by opening the menu itself.
        QMetaObject::invokeMethod(popup, "close");
        chooseFromMenu(onlyVisible("rxLogMenu"), QStringLiteral("Save Log"));
        RETURN_IF_FAILED();
        QTRY_COMPARE(dialogs()->messageText(), QStringLiteral("Log Saved!"));
        QCOMPARE(m_saver.names.size(), 1);
        // Only the start of the name is compared; the rest is left open.
        QVERIFY(m_saver.names.first().startsWith(QStringLiteral("quorvane_rxlog_")));
        dismissMessage();
        m_saver.fails = true;
        chooseFromMenu(onlyVisible("rxLogMenu"), QStringLiteral("Save Log"));
        RETURN_IF_FAILED();
        QTRY_COMPARE(dialogs()->messageTitle(), QStringLiteral("Failed to Save Log"));
        dismissMessage(QStringLiteral("rx-log-save-failed.png"));
        RETURN_IF_FAILED();

        answerQuestion(onlyVisible("clearRxLogButton"), QStringLiteral("Clear RX Log?"), QStringLiteral("rx-log-clear.png"), true);
        RETURN_IF_FAILED();
        QTRY_VERIFY(onlyVisible("rxLogEmpty"));
        QCOMPARE(onlyVisible("screenTitle")->property("subtitle").toString(), QStringLiteral("Showing 0 Packets"));
    }

    void aMoveAwayFromTheEndStopsTheFollowUntilTheEndIsReachedAgain_data()
    {
        // These strings are also the names moveList compares with, so a new way needs a row here
        // and a branch there.
        QTest::addColumn<QString>("way");
        QTest::newRow("scroll bar") << "scroll bar";
        QTest::newRow("wheel") << "wheel";
        QTest::newRow("drag") << "drag";
        QTest::newRow("keys") << "keys";
    }
    void aMoveAwayFromTheEndStopsTheFollowUntilTheEndIsReachedAgain()
    {
        QFETCH(QString, way);
        connectOverTcp(m_server->port());
        RETURN_IF_FAILED();
        openRxLog();
        RETURN_IF_FAILED();
        const int shown = int(FakeRadio::rxLogScript(publicSecret).size()) - 1;
        for (int round = 0; round < 3; ++round)
            m_server->radio.pushRxLogScript(publicSecret, 20);
        QQuickItem *list = nullptr;
        QTRY_VERIFY((list = onlyVisible("rxLogList")));
        QTRY_COMPARE(list->property("count").toInt(), 3 * shown);
        auto *screen = m_window->findChild<QObject *>(QStringLiteral("rxLogScreen"));
        QVERIFY(screen);
        // The move must start from a settled list at its end, or the lost pin could not be put
        // down to the user's move.
        QTRY_VERIFY(!screen->property("scrolling").toBool() && atEnd(list));

        moveList(way, list, false);
        RETURN_IF_FAILED();
        QTRY_VERIFY(!list->property("moving").toBool());
        WindowProbe::waitForFrame(m_window);
        QVERIFY(!atEnd(list));
        QVERIFY(!screen->property("pinnedToEnd").toBool());
        const int shownAtTop = rowAtTop(list);
        // New packets, rows made and settled: the view stays where the user left it.
        m_server->radio.pushRxLogScript(publicSecret, 20);
        // The order matters: packets counted, scrolling ended, a frame drawn, and only then the
        // top row compared. An earlier look could pass before the new rows had a chance to shift
        // the view.
        QTRY_COMPARE(list->property("count").toInt(), 4 * shown);
        QTRY_VERIFY(!screen->property("scrolling").toBool());
        WindowProbe::waitForFrame(m_window);
        QCOMPARE(rowAtTop(list), shownAtTop);
        QVERIFY(!atEnd(list));

        // Back at the end, the list follows again.
        moveList(way, list, true);
        RETURN_IF_FAILED();
        QTRY_VERIFY(!list->property("moving").toBool());
        QVERIFY(atEnd(list));
        QVERIFY(screen->property("pinnedToEnd").toBool());
        m_server->radio.pushRxLogScript(publicSecret, 20);
        QTRY_COMPARE(list->property("count").toInt(), 5 * shown);
        QTRY_VERIFY(!screen->property("scrolling").toBool() && atEnd(list));
        // Being at the end is confirmed by the row itself. With 10 rows a round, five rounds make
        // 50 rows and the bottom one must be index 49.
        int bottomRow = -1;
        QMetaObject::invokeMethod(list, "indexAt", Q_RETURN_ARG(int, bottomRow), Q_ARG(qreal, 10),
                                  Q_ARG(qreal, list->property("contentY").toReal() + list->height() - 2));
        QCOMPARE(bottomRow, 5 * shown - 1);
    }

    void aLogFilledBeforeTheOpeningIsFollowedFromItsEnd_data()
    {
        QTest::addColumn<int>("rounds");
        QTest::addColumn<QString>("theme");
        for (const char *theme : {"light", "dark"}) {
            // The packet numbers are only labels and fit a script that shows 10 rows a round; the
            // checks calculate their counts from the script.
            QTest::addRow("10 packets, %s", theme) << 1 << QString::fromLatin1(theme);
            QTest::addRow("100 packets, %s", theme) << 10 << QString::fromLatin1(theme);
        }
    }
    void aLogFilledBeforeTheOpeningIsFollowedFromItsEnd()
    {
        QFETCH(int, rounds);
        QFETCH(QString, theme);
        AppState::instance()->setAppTheme(theme);
        connectOverTcp(m_server->port());
        RETURN_IF_FAILED();
        const int shown = int(FakeRadio::rxLogScript(publicSecret).size()) - 1;
        for (int round = 0; round < rounds; ++round)
            m_server->radio.pushRxLogScript(publicSecret, 2);
        // The whole log must be in memory before the screen opens; otherwise packets still
        // arriving would test the following, not the opening.
        QTRY_COMPARE(RxMemoryLogger::memoryLogs().size(), rounds * shown);
        // Only an active window gives its items active focus, which the key presses below depend
        // on.
        m_window->requestActivate();
        QTRY_VERIFY(m_window->isActive());

        openRxLog();
        RETURN_IF_FAILED();
        QQuickItem *list = onlyVisible("rxLogList");
        QVERIFY(list);
        auto *screen = m_window->findChild<QObject *>(QStringLiteral("rxLogScreen"));
        QVERIFY(screen);
        // With no input: the end after the opening and after each later packet.
        waitUntilItShowsItsEnd(screen, list);
        RETURN_IF_FAILED();
        QVERIFY(list->hasActiveFocus());
        saveScreenshot(QStringLiteral("rx-log-opened-%1-%2.png").arg(rounds * shown).arg(theme));
        for (int later = 1; later <= 2; ++later) {
            hearLongAdvert();
            QTRY_COMPARE(list->property("count").toInt(), rounds * shown + later);
            waitUntilItShowsItsEnd(screen, list);
            RETURN_IF_FAILED();
        }
        // The two adverts heard above are included; each later one raises this before the list's
        // count is compared.
        int count = rounds * shown + 2;
        QVERIFY2(list->property("contentHeight").toReal() > list->height(), "the log must be longer than its view");

        // Page Up: one page up (or to the top), and the following stops.
        const qreal atTheEnd = contentY(list);
        // Page Up stops at the top, so a short way up counts as the page. With a height of 600,
        // 900 pixels above give a page of 600 and 400 give 400. The top is originY, which in a
        // ListView need not be 0.
        const qreal page = std::min(list->height(), atTheEnd - list->property("originY").toReal());
        pressKey(Qt::Key_PageUp);
        QCOMPARE(contentY(list), atTheEnd - page);
        QVERIFY(!atEnd(list));
        QVERIFY(!screen->property("pinnedToEnd").toBool());
        const int topAfterPageUp = rowAtTop(list);
        hearLongAdvert();
        ++count;
        QTRY_COMPARE(list->property("count").toInt(), count);
        WindowProbe::waitForFrame(m_window);
        QCOMPARE(rowAtTop(list), topAfterPageUp);
        QVERIFY(!atEnd(list));

        // Down: one step down from there, not a jump to a current row.
        const qreal beforeDown = contentY(list);
        pressKey(Qt::Key_Down);
        // An exact step from where Page Up left the view. A list that moved its current row
        // instead would land elsewhere.
        QCOMPARE(contentY(list), beforeDown + screen->property("keyStep").toReal());
        QVERIFY(rowAtTop(list) >= topAfterPageUp);
        QVERIFY(!screen->property("pinnedToEnd").toBool());

        // End: the end again, and the next packet is followed.
        pressKey(Qt::Key_End);
        // The pin is back as soon as the key is handled, while reaching the end may take longer
        // and is retried.
        QVERIFY(screen->property("pinnedToEnd").toBool());
        QTRY_VERIFY(atEnd(list));
        hearLongAdvert();
        ++count;
        QTRY_COMPARE(list->property("count").toInt(), count);
        waitUntilItShowsItsEnd(screen, list);
    }

    void aDiscoveryListsTheNodesThatAnswer()
    {
        openDiscovery();
        RETURN_IF_FAILED();
        QTRY_COMPARE(textOf(onlyVisible("emptyStateTitle")), QStringLiteral("No Nodes Discovered"));
        QVERIFY(onlyVisible("discoverRepeatersButton"));
        QVERIFY(onlyVisible("discoverSensorsButton"));
        saveScreenshot(QStringLiteral("discover-nodes-empty.png"));
        // Without a radio the buttons are offered and a press says why nothing was sent.
        click(onlyVisible("discoverRepeatersButton"));
        QTRY_COMPARE(dialogs()->messageText(), QStringLiteral("Device is not connected"));
        QCOMPARE(dialogs()->messageTitle(), QStringLiteral("Error"));
        dismissMessage(QStringLiteral("discover-nodes-error.png"));
        RETURN_IF_FAILED();
        QVERIFY(onlyVisible("discoverRepeatersButton"));
        goHome();
        RETURN_IF_FAILED();

        FakeRadio::RemoteNode near = FakeRadio::repeaterNode();
        near.name = QStringLiteral("Hilltop Repeater \U0001F4E1 Ridge");
        // SNR values are in quarter decibels: -20 is shown as -5.0dB for the request, and the 29
        // below as 7.25dB for the reply.
        near.snrQuarters = -20;
        near.discoverHeardSnrQuarters = 29;
        FakeRadio::RemoteNode prefixOnly = FakeRadio::repeaterNode();
        prefixOnly.publicKey[0] = char(0x5e);
        // Taken after the first byte was changed, so that the short answer belongs to this node.
        // The changed byte also keeps its key apart from the other two, which start from the same
        // node, and is the "5e" in the title "Repeater 5e12".
        prefixOnly.answerAs = prefixOnly.publicKey.left(8);
        prefixOnly.snrQuarters = -41;
        prefixOnly.discoverHeardSnrQuarters = -9;
        // One that answers a while later.
        FakeRadio::RemoteNode slow = FakeRadio::repeaterNode();
        slow.publicKey[0] = char(0x7a);
        slow.discoverDelayMs = 800;
        m_server->radio.remoteNodes = {near, prefixOnly, slow};
        // Only this node is stored as a contact, which gives its row the contact's name and the
        // added mark. Both lists are filled before the connection is made.
        m_server->radio.contacts = {FakeRadio::contactOf(near, near.name, 0, 0)};
        connectOverTcp(m_server->port());
        RETURN_IF_FAILED();
        openDiscovery();
        RETURN_IF_FAILED();
        // No sensor is near: the request stays busy with nothing to list.
        QTRY_VERIFY(onlyVisible("discoverSensorsButton"));
        // All three nodes are repeaters, so none of them answers a request for sensors.
        click(onlyVisible("discoverSensorsButton"));
        QTRY_COMPARE(textOf(onlyVisible("emptyStateTitle")), QStringLiteral("Discovering Sensors"));
        QCOMPARE(textOf(onlyVisible("discoverBanner")), QStringLiteral("0 Sensors Discovered"));
        QVERIFY(onlyVisible("discoverBanner")->property("busy").toBool());
        QVERIFY(!onlyVisible("discoverRepeatersButton"));
        saveScreenshot(QStringLiteral("discover-nodes-discovering.png"));
        // The request ends with its screen: opened again, the tool is idle.
        NavigationHost::instance()->goBack();
        waitForScreen(ToolsScreen::routeName());
        RETURN_IF_FAILED();
        // Going back led to the tools menu, so the card is opened directly and not by way of the
        // main menu.
        openCard(QStringLiteral("Discover Nearby Nodes"), DiscoverNodesScreen::routeName());
        RETURN_IF_FAILED();
        QTRY_VERIFY(onlyVisible("discoverRepeatersButton"));
        click(onlyVisible("discoverRepeatersButton"));
        // Retried until the third node has answered, which it does 800 ms late; the list grows
        // while the request is running.
        QTRY_COMPARE(visibleItems("discoveredRow").size(), 3);
        QVERIFY(onlyVisible("discoverBanner"));
        QQuickItem *nearRow = nullptr;
        QTRY_VERIFY2((nearRow = rowTitled("discoveredRow", "discoveredTitle", near.name)), qPrintable(shownTitles()));
        QCOMPARE(textOf(onlyVisible("discoveredRequestSnr", nearRow)), QStringLiteral("↑ -5.0dB"));
        QCOMPARE(textOf(onlyVisible("discoveredReplySnr", nearRow)), QStringLiteral("↓ 7.25dB"));
        QTRY_VERIFY(onlyVisible("discoveredAdded", nearRow));
        QVERIFY(rowTitled("discoveredRow", "discoveredTitle", QStringLiteral("Repeater 5e12")));
        saveScreenshot(QStringLiteral("discover-nodes.png"));

        // The 8-byte answer cannot be added, and is no contact to open.
        QQuickItem *prefixRow = rowTitled("discoveredRow", "discoveredTitle", QStringLiteral("Repeater 5e12"));
        click(onlyVisible("discoveredAdd", prefixRow));
        QTRY_COMPARE(dialogs()->messageTitle(), QStringLiteral("Can't add contact"));
        dismissMessage();
        click(prefixRow);
        QTRY_COMPARE(dialogs()->messageText(), QStringLiteral("You haven't added this node as a contact yet"));
        dismissMessage();
        click(onlyVisible("discoveredAdded", nearRow));
        QTRY_COMPARE(dialogs()->messageText(), QStringLiteral("This node is already in your contacts"));
        dismissMessage();

        // Answered with no, so the three rows must still be there.
        answerQuestion(onlyVisible("clearResultsButton"), QStringLiteral("Clear Results"),
                       QStringLiteral("discover-nodes-clear.png"), false);
        RETURN_IF_FAILED();
        QCOMPARE(visibleItems("discoveredRow").size(), 3);

        // A stored node's row opens its contact.
        click(nearRow);
        waitForScreen(ContactScreen::routeName());
    }

    void anOldFirmwareGetsTheUpdateMessage()
    {
        // One below the version set in setUp, and changed before connecting so that the app meets
        // the old firmware from the start.
        m_server->radio.device.firmwareProtocolVersion = 7;
        connectOverTcp(m_server->port());
        RETURN_IF_FAILED();
        openDiscovery();
        RETURN_IF_FAILED();
        QTRY_COMPARE(textOf(onlyVisible("emptyStateTitle")), QStringLiteral("Firmware Update Required"));
        QVERIFY(!onlyVisible("discoverRepeatersButton"));
        saveScreenshot(QStringLiteral("discover-nodes-firmware.png"));
    }
};

// A window needs a GUI application object, which this main creates; the guiless variant would not
// do.
QTEST_MAIN(NearbyToolsViewTest)
#include "tst_nearby_tools_view.moc"
