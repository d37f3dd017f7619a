/*
 * Drives the tools part of the user interface through the real window with mouse and key events
 * and checks what is drawn. Each test gets a fresh fake radio and window from setUp(). It opens a
 * screen, acts on it, and then waits with QTRY checks, because screens, tiles and radio answers
 * arrive through the event loop. To observe a busy state, a test makes the radio hold its answers,
 * looks for the spinner, then releases them. The helpers contain Qt Test checks that return only
 * from the helper itself, so callers follow them with RETURN_IF_FAILED before relying on the
 * result.
 */
#include "map_test_util.h"
#include "radio_window_test.h"
#include "test_util.h"
#include "window_probe.h"

#include "radio/constants.h"
#include "radio/utils/task_util.h"
#include "ui/map/map_view.h"
#include "ui/map/tile_fetcher.h"
#include "ui/qml_setup.h"
#include "ui/screens/contacts/contact_screen_state.h"
#include "ui/screens/contacts/contact_selector_state.h"
#include "ui/screens/paths/known_repeaters_bottom_sheet.h"
#include "ui/screens/tools/coverage_map_tool_screen_state.h"
#include "ui/screens/tools/find_path_screen_state.h"
#include "ui/screens/tools/los_map_tool_screen_state.h"
#include "ui/screens/tools/tools_screen_state.h"
#include "ui/screens/tools/trace_path_map_screen_state.h"
#include "ui/screens/tools/trace_path_screen_state.h"

#include <QColor>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <cmath>

// A statically linked QML plugin has to be named in the program that uses it, otherwise its types
// are not registered and the window's QML cannot load them.
Q_IMPORT_QML_PLUGIN(Quorvane_UiPlugin)

namespace {
// Builds a contact record as the radio holds it. The key is 32 bytes, the given first byte and
// then 31 equal ones, so contacts differ only in that first byte, which is also how a trace path
// names a hop. Two contacts with the same keyByte would have the same key.
ContactResponse stored(char keyByte, int type, const QString &name, double latitude, double longitude)
{
    ContactResponse c;
    c.publicKey = QByteArray(1, keyByte) + QByteArray(31, '\x42');
    c.type = type;
    c.outPathLen = -1;
    c.outPath = QByteArray(ContactResponse::outPathSize, '\0');
    c.advName = name;
    // Positions are whole millionths of a degree: -41.2500 becomes -41250000. Rounding matters
    // because the product may land just beside the whole number, and a plain cast would cut it to
    // the neighbouring value.
    c.advLat = int32_t(std::lround(latitude * 1e6));
    c.advLon = int32_t(std::lround(longitude * 1e6));
    // Two hours before now, so the contact's age is the same whenever the test runs.
    c.lastAdvert = c.lastMod = uint32_t(QDateTime::currentSecsSinceEpoch() - 7200);
    return c;
}

// Makes the remote node that replies for a stored contact. Key, type and name are copied from the
// contact so that both sides describe the same device; the rest keeps the defaults of
// repeaterNode().
FakeRadio::RemoteNode answering(const ContactResponse &contact)
{
    FakeRadio::RemoteNode node = FakeRadio::repeaterNode();
    node.publicKey = contact.publicKey;
    node.type = int(contact.type);
    node.name = contact.advName;
    return node;
}
} // namespace

/**
 * The tools menu and the tools it opens, in the application's window as a user clicks through them,
 * against a fake radio over TCP with two answering repeaters, on stand-in tiles. With
 * QUORVANE_SCREENSHOT_DIR set it saves the menu, both traces with their results, a refused path,
 * the known repeaters of a hop and path finding.
 */
class ToolsViewTest : public RadioWindowTest
{
    Q_OBJECT

    MapTestUtil::StandInTiles m_tiles;
    // Near the 31 bytes a radio name may hold, with an emoji.
    const QString harbour = QStringLiteral("Harbour Entrance Lights \U0001F30A");

    // Reading order makes a card's index match its position in the tools table, which openTool()
    // and the menu test depend on.
    QList<QQuickItem *> toolCards() const { return inReadingOrder("toolCard"); }
    // Gives nullptr when no visible marker has the name, so it can be polled inside QTRY_VERIFY
    // and also used to prove that a contact is not drawn.
    QQuickItem *markerNamed(const QString &name) const
    {
        for (QQuickItem *marker : visibleItems("contactMarker"))
            if (marker->property("name").toString() == name)
                return marker;
        return nullptr;
    }
    // Waits for the flag and then for the bar's final position. The bar is at rest when its lower
    // edge meets the window's lower edge, so a screenshot taken afterwards does not catch it
    // halfway.
    void waitForMessageShown()
    {
        QTRY_VERIFY(DialogHost::instance()->messageVisible());
        QQuickItem *bar = m_window->findChild<QQuickItem *>(QStringLiteral("bottomMessage"));
        QVERIFY(bar);
        QTRY_COMPARE(bar->y() + bar->height(), qreal(m_window->height()));   // slid all the way in
    }
    // Title and text are compared once, without retrying, so a message left over from an earlier
    // step would be taken for the new one. Let the old one go first with letMessageGo().
    void waitForMessage(const QString &title, const QString &text)
    {
        waitForMessageShown();
        QCOMPARE(DialogHost::instance()->messageTitle(), title);
        QCOMPARE(DialogHost::instance()->messageText(), text);
    }
    /** Closes the message if one still shows. */
    void letMessageGo()
    {
        if (DialogHost::instance()->messageVisible())
            DialogHost::instance()->closeMessage();
        QTRY_VERIFY(!DialogHost::instance()->messageVisible());
    }
    // The card index counts from 0 in the order of the menu. The cards appear some time after the
    // screen does, so their number is awaited before one is clicked. A failure in the last wait
    // still has to be checked by the caller.
    void openTool(int card, const QString &route)
    {
        openTools();
        RETURN_IF_FAILED();
        QTRY_VERIFY(toolCards().size() > card);
        click(toolCards().at(card));
        waitForScreen(route);
    }
    void openTools()
    {
        chooseFromMenu(onlyVisible("mainMenu"), QStringLiteral("Tools"));
        RETURN_IF_FAILED();
        waitForScreen(ToolsScreen::routeName());
    }

protected:
    // Fills the fake radio before the window opens; a test that needs the radio connects later on
    // its own, so it can still change these values first. The order of the contacts counts: the
    // nodes below and the path finding test pick them by index, 2 being the chat contact.
    void setUp() override
    {
        m_tiles.start();
        startRadio();
        FakeRadio &radio = m_server->radio;
        radio.self.name = QStringLiteral("Base Camp");
        radio.self.advLat = -41290000;
        radio.self.advLon = 174780000;
        radio.contacts = {stored('\xf2', 2, QStringLiteral("Summit Repeater \U0001F3D4\uFE0F"), -41.2500, 174.7000),
                          stored('\xd2', 2, harbour, -41.2300, 174.8300),
                          stored('\x21', 1, QStringLiteral("Aroha \U0001F33F"), -41.2865, 174.7762)};
        // The way out and the way back differ on purpose: one hop through f2 there, two hops
        // through d2 and f2 back. A screen that showed one path for both directions would fail the
        // path finding test.
        FakeRadio::RemoteNode aroha = answering(radio.contacts.at(2));
        aroha.outPath = QByteArray::fromHex("f2");
        aroha.inPath = QByteArray::fromHex("d2f2");
        radio.remoteNodes = {answering(radio.contacts.at(0)), answering(radio.contacts.at(1)), aroha};
        // Signal values are in quarters of a decibel, one for each link in travel order, with the
        // link home kept apart. 24, -4 and 16 read as 6.00, -1.00 and 4.00 dB, and the final 10 as
        // 2.50 dB. A two-hop trace uses only the first two and the final one.
        radio.traceHopSnrQuarters = {24, -4, 16};
        radio.traceLastSnrQuarters = 10;
        openWindow();
    }
    void tearDown() override
    {
        stopRadio();
        m_tiles.stop();
    }

private Q_SLOTS:
    // Qt Test calls this once before the test functions, so the style is chosen ahead of the
    // windows they use.
    void initTestCase() { QmlSetup::setStyle(); }

    void withoutARadioTheMenuListsEveryToolAndEachOpensItsScreen()
    {
        QTRY_VERIFY(onlyVisible("mainMenu"));
        click(onlyVisible("mainMenu"));
        QTRY_VERIFY(menuEntry(QStringLiteral("Tools")));
        QCOMPARE(menuEntryTitles(), (QStringList{"Internet Map", "Tools", "About Quorvane"}));
        // The menu must be closed again before openTools() goes through it from the start, hence
        // the wait for its entries to vanish.
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(visibleItems("menuEntry").isEmpty());

        openTools();
        RETURN_IF_FAILED();
        const std::span<const ToolEntry> table = ToolsScreenState::tools();
        QTRY_COMPARE(toolCards().size(), qsizetype(table.size()));
        // The first two titles are spelled out because the loop below compares the cards with the
        // very table they come from, and would accept a wrong title that stands in both.
        QCOMPARE(toolCards().first()->property("title").toString(), QStringLiteral("Trace Path \u2022 Manual"));
        QCOMPARE(toolCards().at(1)->property("title").toString(), QStringLiteral("Trace Path \u2022 Using Map"));
        for (qsizetype i = 0; i < toolCards().size(); ++i) {
            QCOMPARE(toolCards().at(i)->property("title").toString(), table[std::size_t(i)].title);
            QCOMPARE(toolCards().at(i)->property("subtitle").toString(), table[std::size_t(i)].subtitle);
        }
        saveScreenshot(QStringLiteral("tools.png"));

        // Each card opens its own tool, and back returns to the menu as it was.
        const QStringList routes{TracePathScreen::routeName(), TracePathMapScreen::routeName(),
                                 CoverageMapToolScreen::routeName(), LosMapToolScreen::routeName()};
        // Card i must lead to route i, so the list of routes follows the order of the table. The
        // card count is checked after each return to catch a menu that comes back incomplete.
        for (qsizetype i = 0; i < routes.size(); ++i) {
            click(toolCards().at(i));
            waitForScreen(routes.at(i));
            RETURN_IF_FAILED();
            click(onlyVisible("backButton"));
            waitForScreen(ToolsScreen::routeName());
            RETURN_IF_FAILED();
            QCOMPARE(toolCards().size(), qsizetype(table.size()));
        }
    }

    void theManualTracePicksRunsAndNamesItsHops()
    {
        connectOverTcp(m_server->port());
        openTool(0, TracePathScreen::routeName());
        RETURN_IF_FAILED();
        QVERIFY(!onlyVisible("traceResultList"));
        saveScreenshot(QStringLiteral("trace-path-empty.png"));
        click(onlyVisible("addTraceRepeatersButton"));
        waitForScreen(ContactSelectorBottomSheet::routeName());
        RETURN_IF_FAILED();
        // The list holds only the two repeaters, not the chat contact, and its order is not that
        // of the radio, where Summit comes first.
        QTRY_COMPARE(texts("selectorRowName"), (QStringList{harbour, "Summit Repeater \U0001F3D4\uFE0F"}));
        // The lower row is picked first. The path then reads f2,d2, which shows that hops follow
        // the order of picking and not the order of the list.
        click(visibleItems("selectorRow").at(1));
        QTRY_COMPARE(texts("selectorRowCheckBox", nullptr, "checked"), (QStringList{"false", "true"}));
        click(visibleItems("selectorRow").at(0));
        QTRY_COMPARE(texts("selectorRowCheckBox", nullptr, "checked"), (QStringList{"true", "true"}));
        click(onlyVisible("selectorConfirmButton"));
        waitForScreen(TracePathScreen::routeName());
        RETURN_IF_FAILED();
        QTRY_COMPARE(textOf(onlyVisible("tracePathField")), QStringLiteral("f2,d2"));

        // With the answer held, the trace stays unfinished for as long as the spinner check and
        // the screenshot need. The flag is cleared before the release so that later answers go out
        // at once.
        radio().holdRemoteAnswers = true;
        click(onlyVisible("runTraceButton"));
        QTRY_VERIFY(!radio().heldAnswers.isEmpty());
        QTRY_VERIFY(onlyVisible("progressButtonSpinner", onlyVisible("runTraceButton")));
        saveScreenshot(QStringLiteral("trace-path-busy.png"));
        radio().holdRemoteAnswers = false;
        radio().releaseHeldAnswers();
        QTRY_COMPARE(visibleItems("traceHopRow").size(), 2);
        QTRY_VERIFY(!onlyVisible("progressButtonSpinner", onlyVisible("runTraceButton")));
        // The own radio stands at both ends, so two hops give four rows, yet only three links.
        // Each row shows the link that leaves it: 24/4 = 6.00, -4/4 = -1.00 and the final 10/4 =
        // 2.50 dB. The last row has no link to show, which is why only three texts are compared
        // and three bars expected.
        QCOMPARE(texts("rowTitle"), (QStringList{"Base Camp", "Summit Repeater \U0001F3D4\uFE0F", harbour, "Base Camp"}));
        QCOMPARE(texts("rowSecondLine").mid(0, 3),
                 (QStringList{"\u2193 SNR: 6.00dB", "\u2193 SNR: -1.00dB", "\u2193 SNR: 2.50dB"}));
        QCOMPARE(visibleItems("snrSignalBar").size(), 3);
        saveScreenshot(QStringLiteral("trace-path-manual.png"));

        click(visibleItems("traceHopRow").at(0));
        waitForScreen(KnownRepeatersBottomSheet::routeName());
        RETURN_IF_FAILED();
        saveScreenshot(QStringLiteral("trace-path-known-repeaters.png"));
        // The search is limited to the sheet because the trace screen has a back button of the
        // same name.
        click(onlyVisible("backButton", onlyVisible("knownRepeatersSheet")));
        waitForScreen(TracePathScreen::routeName());
        RETURN_IF_FAILED();

        replaceText(onlyVisible("tracePathField"), QStringLiteral("f2,zz"));
        click(onlyVisible("runTraceButton"));
        waitForMessage(QStringLiteral("Error"), QStringLiteral("Invalid hexadecimal code unit U+007a."));
        RETURN_IF_FAILED();
        saveScreenshot(QStringLiteral("trace-path-error.png"));
        letMessageGo();
        // The earlier result stays.
        QCOMPARE(visibleItems("traceHopRow").size(), 2);
        click(onlyVisible("clearTracePathButton"));
        QTRY_VERIFY(!onlyVisible("traceResultList"));
        QCOMPARE(textOf(onlyVisible("tracePathField")), QString());
    }

    void theMapTracePicksOnTheMapAndDrawsTheSegments()
    {
        connectOverTcp(m_server->port());
        openTool(1, TracePathMapScreen::routeName());
        RETURN_IF_FAILED();
        auto *map = qobject_cast<MapView *>(onlyVisible("tracePathMap"));
        QVERIFY(map);
        // The screen's state object tells what the picture does not: whether the map has been
        // fitted, which repeaters are picked and whether a trace is running.
        auto *state = onlyVisible("tracePathMapScreen")->property("state").value<TracePathMapScreenState *>();
        QVERIFY(state);
        // Markers move while the map is being fitted, so nothing is clicked before that is over.
        QTRY_VERIFY(state->fitted());
        QCOMPARE(map->minZoom(), 1.0);
        waitForTiles(map);
        RETURN_IF_FAILED();
        // Repeaters and the own radio; the chat contact is filtered out.
        QTRY_VERIFY(markerNamed(harbour) && markerNamed(QStringLiteral("Base Camp")));
        QVERIFY(!markerNamed(QStringLiteral("Aroha \U0001F33F")));
        QVERIFY(!onlyVisible("traceButtons"));
        saveScreenshot(QStringLiteral("trace-path-map-empty.png"));

        const QString summit = QStringLiteral("Summit Repeater \U0001F3D4\uFE0F");
        // Summit is picked twice, since a path may pass the same repeater again. Its marker then
        // reads 1|3 and that of the harbour 2. Each click waits for its pick to be counted, so the
        // next one cannot overtake it.
        for (const QString &name : {summit, harbour, summit}) {
            const qsizetype picks = state->picks().size();
            click(onlyVisible("markerAvatar", markerNamed(name)));
            QTRY_COMPARE(state->picks().size(), picks + 1);
        }
        QTRY_COMPARE(markerNamed(summit)->property("contactIconText").toString(), QStringLiteral("1|3"));
        QCOMPARE(markerNamed(harbour)->property("contactIconText").toString(), QStringLiteral("2"));
        QTRY_VERIFY(onlyVisible("traceButtons"));
        saveScreenshot(QStringLiteral("trace-path-map-picked.png"));
        // The wheel over the bar, on a button or between them, leaves the map as it was.
        {
            // The zoom is read only once the map is at rest; otherwise a running animation would
            // change it and look like an effect of the wheel.
            QTRY_VERIFY(!map->animating());
            const double zoom = map->zoom();
            QQuickItem *clear = onlyVisible("clearTraceButton");
            QQuickItem *run = onlyVisible("runMapTraceButton");
            const QPointF onButton = clear->mapToScene(QPointF(clear->width() / 2, clear->height() / 2));
            // Halfway between the right edge of one button and the left edge of the other, in
            // scene coordinates: edges at 100 and 120 would give 110. That point lies on the bar
            // but on neither button.
            const qreal gapX = (clear->mapToScene(QPointF(clear->width(), 0)).x() + run->mapToScene(QPointF(0, 0)).x()) / 2;
            ulong time = 0;
            for (const QPointF at : {onButton, QPointF(gapX, onButton.y())}) {
                MapTestUtil::turnWheel(m_window, at, time);
                QVERIFY(!map->animating());
                QCOMPARE(map->zoom(), zoom);
            }
        }

        radio().holdRemoteAnswers = true;
        click(onlyVisible("runMapTraceButton"));
        QTRY_VERIFY(!radio().heldAnswers.isEmpty());
        QTRY_VERIFY(onlyVisible("progressButtonSpinner", onlyVisible("runMapTraceButton")));
        saveScreenshot(QStringLiteral("trace-path-map-busy.png"));
        radio().holdRemoteAnswers = false;
        radio().releaseHeldAnswers();
        // Three hops make four links: out to the first, two between the hops, and the one home.
        // The labels can appear before the state leaves busy, so both are awaited.
        QTRY_COMPARE(visibleItems("snrMarker").size(), 4);
        QTRY_VERIFY(!state->busy());
        QCOMPARE(texts("snrChipText").size(), 4);
        QCOMPARE(onlyVisible("showNodesButton")->property("color").value<QColor>(), QColor(0x1F, 0x29, 0x37));
        QVERIFY(DialogHost::instance()->messageText().startsWith(QStringLiteral("Duration: ")));
        // The duration message has to go before a label is clicked, or the check for the hop's
        // message could meet the old one.
        letMessageGo();
        waitForTiles(map);
        RETURN_IF_FAILED();
        saveScreenshot(QStringLiteral("trace-path-map.png"));

        // The last label, the leg home.
        QQuickItem *home = nullptr;
        // The leg home is the only label with 2.50dB, as the other three legs read 6.00, -1.00 and
        // 4.00. Its message counts it under hop 3, the node it starts from.
        for (QQuickItem *label : visibleItems("snrMarker"))
            if (label->property("text").toString() == QStringLiteral("2.50dB"))
                home = label;
        click(home);
        QTRY_COMPARE(DialogHost::instance()->messageTitle(), QStringLiteral("Hop 3 \u2022 SNR 2.50dB"));
        waitForMessageShown();
        RETURN_IF_FAILED();
        saveScreenshot(QStringLiteral("trace-path-map-hop.png"));
        letMessageGo();
        // Half a level closer over the legs, as a user looks at them: the chips leave the names readable.
        map->moveTo(-41.26, 174.76, map->zoom() + 0.5);
        waitForTiles(map);
        RETURN_IF_FAILED();
        QTRY_VERIFY(DialogHost::instance()->messageGone());
        saveScreenshot(QStringLiteral("trace-path-map-closer.png"));

        // Clearing has to remove the picks' buttons, the labels and the lines. The lines are
        // checked last, after the waits have let the screen update.
        click(onlyVisible("clearTraceButton"));
        QTRY_VERIFY(!onlyVisible("traceButtons"));
        QTRY_COMPARE(visibleItems("snrMarker").size(), 0);
        QVERIFY(map->polylines().isEmpty());
    }

    void theContactsAvatarLongPressFindsAndSetsItsPath()
    {
        // The own name holds a line break: every row and the path's end draw it on one line.
        m_server->radio.self.name = QStringLiteral("Base\nCamp");
        connectOverTcp(m_server->port());
        const QByteArray aroha = m_server->radio.contacts.at(2).publicKey;
        detachTask(ContactScreen::open(aroha), QStringLiteral("the contact"));
        waitForScreen(ContactScreen::routeName());
        RETURN_IF_FAILED();
        QQuickItem *avatar = onlyVisible("contactAvatar");
        QTRY_VERIFY(avatar);
        // The avatar's place is only reliable after a frame has been laid out and drawn; a centre
        // computed earlier could miss it.
        WindowProbe::waitForFrame(m_window);
        const QPoint centre = avatar->mapToScene(QPointF(avatar->width() / 2, avatar->height() / 2)).toPoint();
        // The button stays down while QTRY_COMPARE runs the event loop, which lets the long press
        // take effect. Releasing before the route has changed could turn it into an ordinary
        // click.
        QTest::mousePress(m_window, Qt::LeftButton, {}, centre);
        QTRY_COMPARE(NavigationHost::instance()->topRoute(), FindPathScreen::routeName());
        QTest::mouseRelease(m_window, Qt::LeftButton, {}, centre);
        waitForScreen(FindPathScreen::routeName());
        RETURN_IF_FAILED();
        QVERIFY(!onlyVisible("findPathResultList"));
        saveScreenshot(QStringLiteral("find-path-empty.png"));

        radio().holdRemoteAnswers = true;
        click(onlyVisible("findPathButton"));
        QTRY_VERIFY(!radio().heldAnswers.isEmpty());
        QTRY_VERIFY(onlyVisible("progressButtonSpinner", onlyVisible("findPathButton")));
        saveScreenshot(QStringLiteral("find-path-busy.png"));
        radio().holdRemoteAnswers = false;
        radio().releaseHeldAnswers();
        QTRY_VERIFY(onlyVisible("findPathResultList"));
        QTRY_VERIFY(!onlyVisible("progressButtonSpinner", onlyVisible("findPathButton")));
        // The rows run through both directions: own radio, f2 outwards, the contact, then d2 and
        // f2 on the way back. The own radio at the end is not among these titles but has its own
        // line, checked below.
        QCOMPARE(texts("rowTitle"), (QStringList{"Base Camp", "Summit Repeater \U0001F3D4\uFE0F", "Aroha \U0001F33F",
                                                 harbour, "Summit Repeater \U0001F3D4\uFE0F"}));
        QCOMPARE(texts("findPathEndLine").mid(2), (QStringList{"There: 1 Hop", "Back: 2 Hops"}));
        QQuickItem *end = onlyVisible("findPathEndTitle");
        QCOMPARE(textOf(end), QStringLiteral("Base Camp"));
        QCOMPARE(end->property("lineCount").toInt(), 1);
        // The first byte of a command is its code, so this finds the contact update that stores
        // the path on the radio. It is retried because the update may follow the drawing of the
        // rows.
        QTRY_VERIFY(std::any_of(m_server->radio.commands.cbegin(), m_server->radio.commands.cend(),
                                [](const QByteArray &c) { return c.at(0) == char(Constants::commandCodes.addUpdateContact); }));
        saveScreenshot(QStringLiteral("find-path.png"));

        // The radio refuses the path: the hops found stay under the error.
        radio().failingCommands.insert(Constants::commandCodes.addUpdateContact, Constants::errorCodes.notFound);
        click(onlyVisible("findPathButton"));
        waitForMessage(QStringLiteral("Error"), QStringLiteral("Not Found"));
        RETURN_IF_FAILED();
        QVERIFY(onlyVisible("findPathResultList"));
        saveScreenshot(QStringLiteral("find-path-error.png"));
        letMessageGo();
    }
};

QTEST_MAIN(ToolsViewTest)
#include "tst_tools_view.moc"
