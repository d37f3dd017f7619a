/*
 * Presses real keys and clicks in the application's window and checks where the focus goes, what
 * opens and how things are drawn. A test first sets the contents of m_radio, then calls
 * connectRadio() and waits until the lists show them, because the rows come from what the radio
 * hands over. tabTo() brings the focus to an item the way a user would, and the helpers around it
 * find rows, scrolling views and colours in the item tree. Helpers that check something can fail
 * without ending the test, so callers ask QTest::currentTestFailed() afterwards.
 */
#include "app_fixture.h"
#include "colour_contrast.h"
#include "fake_connection.h"
#include "fake_radio.h"
#include "test_base.h"
#include "task_probe.h"
#include "test_util.h"
#include "window_probe.h"

#include "radio/constants.h"
#include "radio/utils/clock.h"
#include "radio/utils/hex_util.h"
#include "services/manager/connection_manager.h"
#include "store/manager/database_manager.h"
#include "store/preferences.h"
#include "ui/host/app_state.h"
#include "ui/host/dialog_host.h"
#include "ui/host/navigation_host.h"
#include "ui/screens/about/debug_logs_screen_state.h"
#include "ui/screens/connect/connect_tcp_screen_state.h"
#include "ui/screens/main/main_screen_state.h"
#include "ui/screens/qr/qr_code_scanner_screen_state.h"
#include "ui/screens/conversation/contact_messages_screen_state.h"
#include "ui/screens/settings/settings_screen_state.h"
#include "ui/screens/tools/tools_screen_state.h"
#include "ui/screens/tools/trace_path_screen_state.h"
#include "ui/host/file_picker_host.h"
#include "ui/utils/dialog_util.h"

#include <QColor>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QPixmap>
#include <QScreen>
#include <QTcpServer>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>

Q_IMPORT_QML_PLUGIN(Quorvane_UiPlugin)

/**
 * What a desktop user meets in the application's window, against an in-process fake radio: every row
 * and card that a click opens is reached with Tab and opened with Return or Space, Return presses the
 * focused button, what Tab reaches scrolls into sight and shows that it has the focus, and a name
 * holding a line break is drawn on one line in rows and title bars.
 */
class DesktopViewTest : public AppWindowTest
{
    Q_OBJECT

    InstalledManagers m_managers;
    // Made anew in setUp for each test. Names, contacts and channels have to be changed before
    // connectRadio().
    std::unique_ptr<FakeRadio> m_radio;
    std::unique_ptr<FakeConnection> m_link;

    void connectRadio() { connectInProcess(*m_radio, *m_link, m_managers); }
    // Switches the tab by its index, not with a click, and returns once the named tab is visible.
    // Index 1 is the channels tab.
    void showTab(int index, const char *tab)
    {
        QObject *tabs = m_window->findChild<QObject *>(QStringLiteral("mainTabs"));
        QVERIFY(tabs);
        tabs->setProperty("currentIndex", index);
        QTRY_VERIFY(onlyVisible(tab));
    }
    QQuickItem *focused() const { return m_window->activeFocusItem(); }
    /** Presses Tab until the item has the focus; fails when a round of the whole window never reaches it. */
    void tabTo(QQuickItem *item, QWindow *window = nullptr)
    {
        // A failing QVERIFY leaves this helper but not its caller, so each caller looks at
        // QTest::currentTestFailed() before it goes on.
        QVERIFY(item);
        QWindow *in = window ? window : m_window;
        // No key is pressed when the item already has the focus. The limit of 120 ends the loop
        // when Tab runs in circles without meeting the item.
        for (int presses = 0; presses < 120 && !item->hasActiveFocus(); ++presses)
            QTest::keyClick(in, Qt::Key_Tab);
        QVERIFY2(item->hasActiveFocus(), "Tab never reached it");
    }
    // Compares the text of the label inside each row, not a property of the row, so it works for
    // any row whose label is visible. Null when no row shows that text.
    static QQuickItem *rowNamed(const QList<QQuickItem *> &rows, const char *label, const QString &text)
    {
        for (QQuickItem *row : rows)
            if (const QQuickItem *shown = WindowProbe::onlyVisible(row, label); shown && textOf(const_cast<QQuickItem *>(shown)) == text)
                return row;
        return nullptr;
    }
    // Climbs from the item's parent to the nearest Flickable, which list views are as well. The
    // item itself is not considered, and null comes back when nothing above it scrolls.
    static QQuickItem *scrollingView(QQuickItem *item)
    {
        for (QQuickItem *up = item ? item->parentItem() : nullptr; up; up = up->parentItem())
            if (up->inherits("QQuickFlickable"))
                return up;
        return nullptr;
    }
    /** The item lies whole within what the view shows. */
    static bool shownIn(QQuickItem *view, QQuickItem *item)
    {
        // Looks at the vertical extent only and allows half a pixel for rounding. In a view 400
        // high, an item from 360 to 400 is shown, while one from 361 to 401 is not.
        const QRectF rect = item->mapRectToItem(view, QRectF(QPointF(), item->size()));
        return rect.top() >= -0.5 && rect.bottom() <= view->height() + 0.5;
    }
    /** The first opaque fill under the item: a Rectangle or a control's background, else the window. */
    QColor backdropOf(QQuickItem *item) const
    {
        for (QQuickItem *up = item; up; up = up->parentItem()) {
            // At each level the control's background is tried before the item itself, then the
            // search moves on to the parent.
            for (QQuickItem *fill : {up->property("background").value<QQuickItem *>(), up}) {
                // The focus ring is a Rectangle too, but it is drawn around the item and not under
                // it, so it must not be taken for the backdrop.
                if (!fill || !fill->isVisible() || !fill->inherits("QQuickRectangle") || fill->objectName() == QLatin1String("focusRing"))
                    continue;
                const QColor colour = fill->property("color").value<QColor>();
                // A translucent fill lets what lies below show through, so the search goes on
                // until a fully opaque one is found.
                if (colour.alphaF() == 1.0)
                    return colour;
            }
        }
        return m_window->color();
    }
    /** The row's shown name: a contact's, or a channel's. */
    static QString nameOf(QQuickItem *item)
    {
        // The item may be something inside a row, such as its menu button, so this climbs to the
        // enclosing row first. Outside any row the name is empty.
        while (item && item->objectName() != QLatin1String("contactRow") && item->objectName() != QLatin1String("channelRow"))
            item = item->parentItem();
        if (!item)
            return QString();
        if (item->objectName() == QLatin1String("contactRow"))
            return item->property("displayName").toString();
        return textOf(WindowProbe::onlyVisible(item, "channelName"));
    }
    /** Where Tab goes on leaving the list's rows, forwards or backwards: the same from any row. */
    static QQuickItem *pastTheList(QQuickItem *list, bool forward)
    {
        // Starts from a row inside the list and follows the focus chain until it leaves the list.
        // A list without any items is returned itself, as an item does not count as its own
        // ancestor.
        auto *content = list->property("contentItem").value<QQuickItem *>();
        QQuickItem *item = content->childItems().isEmpty() ? list : content->childItems().first();
        while (item && list->isAncestorOf(item))
            item = item->nextItemInFocusChain(forward);
        return item;
    }
    // The name under test goes to channel 1, beside the public channel at 0. Returns once both
    // rows are visible, with up to 20 seconds for a slow machine.
    void openChannelsWith(const QString &name)
    {
        m_radio->channels = {{.channelIdx = 0, .name = QStringLiteral("Public"), .secret = Constants::publicChannelSecret()},
                             {.channelIdx = 1, .name = name, .secret = QByteArray(16, '\x31')}};
        connectRadio();
        showTab(1, "channelsTab");
        QTRY_COMPARE_WITH_TIMEOUT(visibleItems("channelRow").size(), 2, 20000);
    }
    /** With QUORVANE_SCREENSHOT_DIR set: the window as drawn now, or the whole screen (the question window over it). */
    void saveScreenshot(const QString &name, bool wholeScreen = false)
    {
        if (WindowProbe::screenshotDir().isEmpty())
            return;
        // Waits for a frame so that the picture shows the state the test has just reached. The
        // theme and the width go into the file name, as in "focus-contact-dark-1000.png", so runs
        // with other settings do not overwrite each other.
        WindowProbe::waitForFrame(m_window);
        const QString theme = AppState::instance()->dark() ? QStringLiteral("dark") : QStringLiteral("light");
        const QString file = QStringLiteral("%1-%2-%3.png").arg(name, theme).arg(m_window->width());
        if (!wholeScreen) {
            WindowProbe::saveScreenshot(m_window->grabWindow(), file);
            return;
        }
        // No window manager under Xvfb: what the X server shows there is all there is.
        const QRect shown = m_window->geometry();
        // Grabbing window 0 takes the screen's contents, cut to where the main window lies. A
        // question is a window of its own and would be absent from a picture of the main window.
        WindowProbe::saveScreenshot(m_window->screen()->grabWindow(0, shown.x(), shown.y(), shown.width(), shown.height()).toImage(), file);
    }
    /** A loopback port nobody listens on: a connect there is refused at once. */
    static quint16 refusedPort()
    {
        // The system picks a free port for the listener, and the port is closed again when the
        // server goes at the end of the function. A result of 0 means that listening failed, which
        // the caller checks.
        QTcpServer server;
        if (!server.listen(QHostAddress::LocalHost))
            return 0;
        return server.serverPort();
    }

protected:
    void setUp() override
    {
        // Real radio time-outs: on a loaded machine a scaled one turns a slow answer into a failure.
        Clock::setTimeoutScale(1.0);
        installHosts(m_managers);
        m_radio = std::make_unique<FakeRadio>();
        m_radio->self.name = QStringLiteral("Base Camp");
        m_radio->contacts = {FakeRadio::chatContact('\x21', QStringLiteral("Alice")),
                             FakeRadio::chatContact('\x22', QStringLiteral("Bob"))};
        m_link = std::make_unique<FakeConnection>();
        openWindow();
    }
    void tearDown() override
    {
        // The application is closed while the link still exists, since it may be using it until
        // then. The hosts are taken away last.
        closeApp(m_managers);
        m_link.reset();
        uninstallHosts(m_managers);
    }

private Q_SLOTS:
    void initTestCase() { QmlSetup::setStyle(); }

    void aRowOrCardOpensFromTheKeyboard_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("contact row, Return") << "contact" << int(Qt::Key_Return) << int(Qt::NoModifier);
        QTest::newRow("contact row, Space") << "contact" << int(Qt::Key_Space) << int(Qt::NoModifier);
        QTest::newRow("channel row, keypad Enter") << "channel" << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
        QTest::newRow("settings row, Return") << "settings" << int(Qt::Key_Return) << int(Qt::NoModifier);
        QTest::newRow("tools card, Return") << "tools" << int(Qt::Key_Return) << int(Qt::NoModifier);
        QTest::newRow("TCP history card, Return") << "history" << int(Qt::Key_Return) << int(Qt::NoModifier);
    }
    // Each branch brings up one kind of row and notes the route it should open. The common part
    // below then reaches the row with Tab, presses the key and waits for that route, or for a
    // refused connection in the history case.
    void aRowOrCardOpensFromTheKeyboard()
    {
        QFETCH(QString, where);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QQuickItem *row = nullptr;
        QString opens;
        const quint16 port = refusedPort();
        QVERIFY(port);
        if (where == QLatin1String("contact")) {
            connectRadio();
            QTRY_COMPARE_WITH_TIMEOUT(visibleItems("contactRow").size(), 2, 20000);
            row = contactRow(QStringLiteral("Bob"));
            // The route is built from the contact's public key, and these 32 equal bytes are the
            // key belonging to Bob's 0x22.
            opens = ContactMessagesScreen::routeName(QByteArray(32, '\x22'));
        } else if (where == QLatin1String("channel")) {
            openChannelsWith(QStringLiteral("Club"));
            row = rowNamed(visibleItems("channelRow"), "channelName", QStringLiteral("Club"));
            opens = QStringLiteral("/channels/1");
        } else if (where == QLatin1String("settings")) {
            connectRadio();
            // The task is started without waiting for its result, as the test has to go on working
            // in the screen it opens.
            auto screen = probe(SettingsScreen::open());
            waitForScreen(SettingsScreen::routeName());
            // The search is repeated inside the condition until the row shows, and the row found
            // last stays in the variable.
            QTRY_VERIFY((row = onlyVisible("debugLogsRow")));
            opens = DebugLogsScreen::routeName();
        } else if (where == QLatin1String("tools")) {
            auto screen = probe(ToolsScreen::open());
            waitForScreen(ToolsScreen::routeName());
            QTRY_VERIFY(!visibleItems("toolCard").isEmpty());
            row = visibleItems("toolCard").first();
            opens = TracePathScreen::routeName();
        } else {
            // Stored before the screen opens, so the card is there when it loads. The port in it
            // refuses connections.
            await(Preferences::tcpConnectionHistory().set(
                {{QStringLiteral("Hut"), QStringLiteral("127.0.0.1"), QString::number(port)}}));
            auto screen = probe(ConnectTcpScreen::open());
            waitForScreen(ConnectTcpScreen::routeName());
            QTRY_VERIFY((row = onlyVisible("historyCard")));
            replaceText(onlyVisible("hostField"), QStringLiteral("10.1.1.1"));
        }
        tabTo(row);
        if (QTest::currentTestFailed())
            return;
        saveScreenshot(QStringLiteral("focus-") + where);
        QTest::keyClick(m_window, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        if (where == QLatin1String("history")) {
            // The card fills the fields and connects: refused, as nobody listens there.
            QTRY_COMPARE(DialogHost::instance()->messageTitle(), QStringLiteral("Failed to connect"));
            QCOMPARE(textOf(onlyVisible("hostField")), QStringLiteral("127.0.0.1"));
            QCOMPARE(textOf(onlyVisible("portField")), QString::number(port));
        } else {
            waitForScreen(opens);
        }
    }

    void returnPressesTheFocusedButton_data()
    {
        QTest::addColumn<bool>("question");
        QTest::newRow("the question window's confirm button") << true;
        QTest::newRow("the in-window dialog's Cancel") << false;
    }
    // In both cases another reaction to Return would give a different answer: the question has to
    // yield true, and the text dialog has to yield nothing although its field holds "5".
    void returnPressesTheFocusedButton()
    {
        QFETCH(bool, question);
        if (question) {
            // Over the contacts list, as "Remove Channel" comes over the channels.
            connectRadio();
            QTRY_COMPARE_WITH_TIMEOUT(visibleItems("contactRow").size(), 2, 20000);
            auto answer = probe(DialogUtil::showConfirmDialog(QStringLiteral("Remove this channel?"), QStringLiteral("Remove Channel")));
            QQuickWindow *window = nullptr;
            QTRY_VERIFY((window = m_window->findChild<QQuickWindow *>(QStringLiteral("confirmWindow"))) && window->isVisible());
            // The question is a separate window and must be the active one, or its button cannot
            // take the keyboard focus.
            window->requestActivate();
            QVERIFY(QTest::qWaitForWindowActive(window));
            QQuickItem *confirm = WindowProbe::onlyVisible(window->contentItem(), "confirmButton");
            tabTo(confirm, window);
            if (QTest::currentTestFailed())
                return;
            saveScreenshot(QStringLiteral("question-over-list"), true);
            QTest::keyClick(window, Qt::Key_Return);
            QTRY_VERIFY(answer->done);
            QCOMPARE(answer->value, std::optional<bool>(true));
            return;
        }
        auto answer = probe(DialogUtil::showTextInputDialog(QStringLiteral("5"), QStringLiteral("Antenna Height (meters)")));
        QQuickItem *field = nullptr;
        // The dialog opens with the focus in its field. Waiting for that makes sure Tab sets out
        // from inside the dialog.
        QTRY_VERIFY((field = onlyVisible("textInputField")) && field->hasActiveFocus());
        QQuickItem *cancel = onlyVisible("dialogCancelButton");
        tabTo(cancel);
        if (QTest::currentTestFailed())
            return;
        QTest::keyClick(m_window, Qt::Key_Return);
        // The outer optional says that the task gave a value; the inner one is the dialog's
        // answer, which is empty for Cancel.
        QTRY_VERIFY(answer->done);
        // Cancel, not the field's own Return (which answers with its text).
        QCOMPARE(*answer->value, std::optional<QString>());
    }

    void tabFollowsTheShownOrder_data()
    {
        QTest::addColumn<bool>("channels");
        QTest::addColumn<bool>("added");   // a row added on top, else a search cleared
        QTest::addColumn<bool>("forward");
        // Two lists, two kinds of change and two directions make eight rows.
        for (const bool channels : {false, true})
            for (const bool added : {false, true})
                for (const bool forward : {true, false})
                    QTest::addRow("%s, after %s, %s", channels ? "channels" : "contacts",
                                  added ? "a row is added on top" : "a search is cleared",
                                  forward ? "Tab top to bottom" : "Shift+Tab bottom to top")
                        << channels << added << forward;
    }
    // Rows made since the list first showed (again after a search, or a new top row) come in the
    // order the list shows them, entered from either end.
    void tabFollowsTheShownOrder()
    {
        QFETCH(bool, channels);
        QFETCH(bool, added);
        QFETCH(bool, forward);
        // Already in alphabetical order, so this list is also the order expected on screen.
        QStringList names{QStringLiteral("Alice"), QStringLiteral("Cedar"), QStringLiteral("Hilltop"), QStringLiteral("Ridge"),
                          QStringLiteral("Valley Repeater")};
        m_radio->contacts.clear();
        m_radio->channels.clear();
        for (int i = 0; i < names.size(); ++i) {
            if (channels)
                m_radio->channels.append({.channelIdx = i, .name = names[i], .secret = QByteArray(16, char(0x31 + i))});
            else
                m_radio->contacts.append(FakeRadio::chatContact(char(0x21 + i), names[i]));
        }
        connectRadio();
        home()->setContactsOrder(QStringLiteral("a-z"));
        if (channels)
            showTab(1, "channelsTab");
        QQuickItem *tab = onlyVisible(channels ? "channelsTab" : "contactsTab");
        const char *rowName = channels ? "channelRow" : "contactRow";
        // The order of items in the tree need not be the order on screen, so the rows are sorted
        // by their height in the scene before their names are read.
        const auto shownNames = [&] {
            QList<QQuickItem *> rows = visibleItems(rowName, tab);
            std::sort(rows.begin(), rows.end(), [](QQuickItem *a, QQuickItem *b) { return a->mapToScene({0, 0}).y() < b->mapToScene({0, 0}).y(); });
            QStringList out;
            for (QQuickItem *row : rows)
                out << nameOf(row);
            return out;
        };
        QTRY_COMPARE_WITH_TIMEOUT(shownNames(), names, 20000);
        if (added) {
            // Written straight into the database while the list is showing, which must pick it up
            // by itself. The new channel gets index 5, the highest, and is still expected on top
            // because of its name.
            if (channels)
                await(DatabaseManager::database()->upsertChannel(
                    {.channelIdx = int(names.size()), .name = QStringLiteral("Aardvark"), .secret = QByteArray(16, '\x41')}));
            else
                await(DatabaseManager::database()->upsertContact(FakeRadio::chatContact('\x41', QStringLiteral("Aardvark"))));
            names.prepend(QStringLiteral("Aardvark"));
        } else {
            QQuickItem *field = onlyVisible("searchField", tab);
            // "Cedar" and "Ridge" hold no "l" and drop out. Clearing the search brings them back
            // between rows that stayed.
            field->setProperty("text", QStringLiteral("l"));
            QTRY_COMPARE(shownNames(), (QStringList{QStringLiteral("Alice"), QStringLiteral("Hilltop"), QStringLiteral("Valley Repeater")}));
            field->setProperty("text", QString());
        }
        QTRY_COMPARE(shownNames(), names);
        QQuickItem *list = onlyVisible(channels ? "channelsList" : "contactsList");
        // Looks for the item just outside the list on the side where the walk begins, so it goes
        // against the walk's direction.
        QQuickItem *start = pastTheList(list, !forward);
        QVERIFY(start);
        start->forceActiveFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        QVERIFY(start->hasActiveFocus());
        QStringList visited;
        // Allows two stops for each row, the row and its menu button, and two more presses: 12 for
        // five names. The loop normally ends earlier, when the focus leaves the list.
        for (int presses = 0; presses <= 2 * names.size() + 1; ++presses) {
            QTest::keyClick(m_window, forward ? Qt::Key_Tab : Qt::Key_Backtab, forward ? Qt::NoModifier : Qt::ShiftModifier);
            if (!focused() || !list->isAncestorOf(focused()))
                break;
            // A row's own menu button is visited next to the row: the row counts once.
            if (visited.isEmpty() || visited.last() != nameOf(focused()))
                visited << nameOf(focused());
        }
        // A walk from the bottom is turned round, so both directions are compared with the same
        // list.
        if (!forward)
            std::reverse(visited.begin(), visited.end());
        QCOMPARE(visited, names);
    }

    // The list makes rows a little below its end before they show: Tab reaches those first.
    void tabBringsWhatItReachesIntoSight()
    {
        QList<ContactResponse> many;
        // Keys run from 0x21 to 0x3e, which gives numbers 01 to 30 once 0x20 is taken off. The
        // leading zero keeps the names equally long.
        for (char key = 0x21; key < 0x21 + 30; ++key) {
            many.append(FakeRadio::chatContact(key, QStringLiteral("Contact %1").arg(int(key - 0x20), 2, 10, QLatin1Char('0'))));
            // Heard most recently first: Contact 01 at the top, Contact 30 at the end.
            many.last().lastMod -= uint32_t(key);
        }
        m_radio->contacts = many;
        connectRadio();
        QQuickItem *list = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((list = onlyVisible("contactsList")) && !visibleItems("contactRow").isEmpty(), 20000);
        // The content must be more than twice as high as the view, or the walk would not need to
        // scroll and would prove nothing.
        QTRY_VERIFY(list->property("contentHeight").toReal() > 2 * list->height());
        // Rows are made and dropped as the list moves: they are told apart by their names.
        const auto rowOf = [](QQuickItem *item) {
            while (item && item->objectName() != QLatin1String("contactRow"))
                item = item->parentItem();
            return item ? item->property("displayName").toString() : QString();
        };
        // Makes sure of the starting point: Contact 01 is in sight and Contact 30 is not.
        QStringList shownAtFirst;
        for (QQuickItem *row : visibleItems("contactRow"))
            if (shownIn(list, row))
                shownAtFirst << rowOf(row);
        QVERIFY(shownAtFirst.contains(QStringLiteral("Contact 01")));
        QVERIFY(!shownAtFirst.contains(QStringLiteral("Contact 30")));
        // Presses one key and gives the name of the row that now has the focus. The result is
        // empty when the focus is outside this list, so stops in the title bar or search field are
        // not counted as rows.
        const auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers) {
            QTest::keyClick(m_window, key, modifiers);
            QQuickItem *now = focused();
            if (!now || scrollingView(now) != list)
                return QString();
            // QVERIFY2 returns without a value when it fails, which does not fit a lambda
            // returning a QString, so it sits in an inner one. The loops below notice the failure
            // through currentTestFailed().
            [&] { QVERIFY2(shownIn(list, now), qPrintable(rowOf(now) + u' ' + now->objectName() + QStringLiteral(" is out of sight"))); }();
            return rowOf(now);
        };
        // Each Tab in the list moves to the next row, the one below the last in sight too; a row's own
        // menu button comes next to its row, which counts once.
        QStringList all;
        for (int n = 1; n <= 30; ++n)
            all << QStringLiteral("Contact %1").arg(n, 2, 10, QLatin1Char('0'));
        QStringList visited;
        QString reached;
        QString last;
        const auto visit = [&](Qt::Key key, Qt::KeyboardModifiers modifiers) {
            reached = press(key, modifiers);
            if (!reached.isEmpty() && reached != last)
                visited << reached;
            last = reached;
        };
        // Thirty rows with up to two stops each take about 60 presses, which leaves some for the
        // items ahead of the list.
        for (int presses = 0; presses < 80 && reached != QLatin1String("Contact 30") && !QTest::currentTestFailed(); ++presses)
            visit(Qt::Key_Tab, Qt::NoModifier);
        QCOMPARE(visited, all);
        // And back up with Backtab, to the rows above the view by then.
        visited.clear();
        // The walk back starts on Contact 30, which "last" still holds, so that name is not added
        // again.
        for (int presses = 0; presses < 80 && reached != QLatin1String("Contact 01") && !QTest::currentTestFailed(); ++presses)
            visit(Qt::Key_Backtab, Qt::ShiftModifier);
        std::reverse(all.begin(), all.end());
        // What is left to expect is Contact 29 down to Contact 01.
        all.removeFirst();
        QCOMPARE(visited, all);
    }

    void theKeyboardComesBackWhenAWindowCloses_data()
    {
        QTest::addColumn<bool>("chooser");
        QTest::newRow("the question window") << false;
        QTest::newRow("the QR scanner's image chooser") << true;
    }
    // Once a window over the main one goes, its screen has the keyboard again without a click.
    void theKeyboardComesBackWhenAWindowCloses()
    {
        QFETCH(bool, chooser);
        QQuickItem *screen = nullptr;
        QQuickWindow *window = nullptr;
        // Kept for the whole function, so the checks at the end can still read them. Only the one
        // belonging to the row is set; the other stays null.
        std::shared_ptr<TaskProbe<std::optional<QVariant>>> scanner;
        std::shared_ptr<TaskProbe<bool>> answer;
        if (chooser) {
            scanner = probe(QrCodeScannerScreen::open());
            waitForScreen(QrCodeScannerScreen::routeName());
            screen = onlyVisible("qrCodeScannerScreen");
            tabTo(onlyVisible("photoButton", screen));
            if (QTest::currentTestFailed())
                return;
            QTest::keyClick(m_window, Qt::Key_Return);
            QTRY_VERIFY((window = m_window->findChild<QQuickWindow *>(QStringLiteral("fileDialogWindow"))) && window->isVisible());
        } else {
            connectRadio();
            QTRY_COMPARE_WITH_TIMEOUT(visibleItems("contactRow").size(), 2, 20000);
            screen = onlyVisible("mainScreen");
            tabTo(contactRow(QStringLiteral("Alice")));
            if (QTest::currentTestFailed())
                return;
            answer = probe(DialogUtil::showConfirmDialog(QStringLiteral("Remove this contact?"), QStringLiteral("Remove Contact")));
            QTRY_VERIFY((window = m_window->findChild<QQuickWindow *>(QStringLiteral("confirmWindow"))) && window->isVisible());
        }
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!window->isVisible());
        // The window system hands the focus back some time after the window has closed, so this is
        // waited for before the focused item is checked.
        QTRY_COMPARE(QGuiApplication::focusWindow(), m_window);
        QTRY_VERIFY(focused() && screen->isAncestorOf(focused()));
        // Escape counts as a refusal, not as a question left open.
        if (answer)
            QTRY_COMPARE(answer->value, std::optional<bool>(false));
        if (scanner) {
            QTRY_VERIFY(!FilePickerHost::instance()->picking());
            // Closing the chooser ends the picking but not the scanner, whose screen is still
            // open.
            QVERIFY(!scanner->done);
        }
    }

    void theFocusShowsInEitherTheme_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<bool>("titleBar");
        QTest::newRow("light, a contact row") << "light" << false;
        QTest::newRow("dark, a contact row") << "dark" << false;
        QTest::newRow("light, a title bar button") << "light" << true;
        QTest::newRow("dark, a title bar button") << "dark" << true;
    }
    void theFocusShowsInEitherTheme()
    {
        QFETCH(QString, theme);
        QFETCH(bool, titleBar);
        // Set before connecting, so the rows are drawn in the wanted theme from the start.
        AppState::instance()->setAppTheme(theme);
        connectRadio();
        QTRY_COMPARE_WITH_TIMEOUT(visibleItems("contactRow").size(), 2, 20000);
        QQuickItem *target = titleBar ? onlyVisible("mainMenu") : contactRow(QStringLiteral("Alice"));
        tabTo(target);
        if (QTest::currentTestFailed())
            return;
        QQuickItem *ring = onlyVisible("focusRing");
        QVERIFY(ring);
        // The ring has to belong to the focused item and cover exactly its size. One that hung on
        // a neighbour or on the row's label would fail here.
        QCOMPARE(ring->parentItem(), target);
        QCOMPARE(ring->size(), target->size());
        saveScreenshot(titleBar ? QStringLiteral("focus-title-bar") : QStringLiteral("focus-contact-row"));
        const QColor under = backdropOf(target);
        const QColor outer = ring->property("border").value<QObject *>()->property("color").value<QColor>();
        // The ring is drawn as two lines: its own border is the outer one, and its first child's
        // border the inner one.
        const auto lines = ring->childItems();
        QVERIFY(!lines.isEmpty());
        const QColor inner = lines.first()->property("border").value<QObject *>()->property("color").value<QColor>();
        // One of its two lines stands off what lies under it, 3:1 at least.
        const double best = std::max(ColourContrast::ratio(outer, under), ColourContrast::ratio(inner, under));
        QVERIFY2(best >= 3.0, qPrintable(QStringLiteral("%1 / %2 on %3: %4").arg(outer.name(), inner.name(), under.name()).arg(best)));
        // The focus taken with the mouse shows no ring.
        click(onlyVisible("searchField"));
        QTRY_VERIFY(onlyVisible("searchField")->hasActiveFocus());
        QVERIFY(!onlyVisible("focusRing"));
    }

    void aNameWithALineBreakShowsOnOneLine_data()
    {
        QTest::addColumn<bool>("channel");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        QTest::newRow("contact, LF") << false << "Alice\nSmith" << "Alice Smith";
        QTest::newRow("contact, CR LF and a line separator") << false << QStringLiteral("Alice\r\nSmith\u2028Jr") << "Alice Smith Jr";
        QTest::newRow("channel, LF") << true << "Club\nNews" << "Club News";
    }
    // Opens the list with the odd name in it, checks the row's label, then opens the conversation
    // and checks its title in the same way. Each break becomes a single space, with CR LF counting
    // as one.
    void aNameWithALineBreakShowsOnOneLine()
    {
        QFETCH(bool, channel);
        QFETCH(QString, name);
        QFETCH(QString, shown);
        QQuickItem *row = nullptr;
        QQuickItem *label = nullptr;
        if (channel) {
            openChannelsWith(name);
            for (QQuickItem *each : visibleItems("channelRow"))
                if (each->property("channelIndex").toInt() == 1)
                    row = each;
            QVERIFY(row);
            label = onlyVisible("channelName", row);
        } else {
            m_radio->contacts = {FakeRadio::chatContact('\x21', name)};
            connectRadio();
            QTRY_VERIFY_WITH_TIMEOUT((row = onlyVisible("contactRow")), 20000);
            label = onlyVisible("contactName", row);
        }
        QVERIFY(label);
        QCOMPARE(textOf(label), shown);
        // The text alone would not show a label that wraps, so the number of drawn lines is
        // checked as well.
        QCOMPARE(label->property("lineCount").toInt(), 1);
        saveScreenshot(channel ? QStringLiteral("line-break-channel-row") : QStringLiteral("line-break-contact-row"));
        // The conversation's title bar too.
        click(row);
        QQuickItem *title = nullptr;
        // Searched inside the conversation's own title, since other screens may have a title text
        // of the same name.
        QTRY_VERIFY((title = onlyVisible("appBarTitleText", onlyVisible("conversationTitle"))));
        QCOMPARE(textOf(title), shown);
        QCOMPARE(title->property("lineCount").toInt(), 1);
        // Waits until the change of screens is over, so the picture shows the conversation alone.
        QTRY_VERIFY(stackIdle());
        saveScreenshot(channel ? QStringLiteral("line-break-channel-title") : QStringLiteral("line-break-contact-title"));
    }
};

QTEST_MAIN(DesktopViewTest)
#include "tst_desktop_view.moc"
