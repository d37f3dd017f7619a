/*
 * Drives the map trace's screen state through taps, filter toggles, presses and runs, and checks
 * what it offers the view in return: markers, lines, labels and dialogs. setUp gives a fake radio
 * an own node and six contacts, and openScreen builds a state and waits for its first contact
 * list, on which markers and picks rest. From there pickAll feeds in taps, tracePath sends the run
 * to the fake radio, and the reply comes back as segments and labels or as an error message. Where
 * the user overtakes a run, the test holds the fake's answers, acts in between and then releases
 * them. Dialogs are read from one shared host, so a message left open by one step is still seen by
 * the next.
 */
#include "in_process_radio.h"
#include "path_test_util.h"
#include "task_probe.h"
#include "test_base.h"
#include "test_util.h"
#include "unreadable_preferences.h"

#include "radio/constants.h"
#include "radio/utils/clock.h"
#include "store/manager/database_manager.h"
#include "store/preferences.h"
#include "ui/host/bottom_sheet_host.h"
#include "ui/host/dialog_host.h"
#include "ui/map/map_view.h"
#include "ui/screens/map/map_position_sheet.h"
#include "ui/screens/tools/trace_path_map_screen_state.h"

#include <QSignalSpy>

#include <functional>
#include <memory>

namespace {
// The first byte tells the nodes apart and shows up again in hop messages, as "<11>" for R1. The
// types used here are 1 for a chat contact, 2 for a repeater, 3 for a room server and 4 for a
// sensor.
FakeRadio::RemoteNode node(quint8 first, int type) { return PathTestUtil::nodeOf(first, 'k', type); }

// Looks a marker up by its key and gives one role as text, so a bool role reads "true". A key
// without a row gives "(no marker)", which keeps a node hidden by the filter distinct from a shown
// node whose role is empty.
QString column(const RowsModel *rows, const QString &key, const char *role)
{
    for (const QVariantMap &row : rows->rows())
        if (row.value(QStringLiteral("key")).toString() == key)
            return row.value(QString::fromLatin1(role)).toString();
    return QStringLiteral("(no marker)");
}

// Sorted, so that expected lists can be written alphabetically and do not depend on the order of
// the rows.
QStringList names(const RowsModel *rows)
{
    QStringList out;
    for (const QVariantMap &row : rows->rows())
        out << row.value(QStringLiteral("name")).toString();
    out.sort();
    return out;
}
} // namespace

/**
 * The map trace's state against an in-process fake radio and a real database: the stored filter,
 * the picking rules and their marks, the segments and labels a reply gives, and runs that the user
 * overtakes (picks added, "Clear", a cancel) or a reply that falls short.
 */
class TracePathMapTest : public TestBase
{
    Q_OBJECT

    std::unique_ptr<InProcessRadio> m_fake;
    // Borrowed from m_fake and valid only between setUp and tearDown, which clears it together
    // with its owner.
    FakeRadio *m_radio = nullptr;

    static DialogHost *dialogs() { return DialogHost::instance(); }

    void setUp() override
    {
        BottomSheetHost::setInstance(new BottomSheetHost(this));
        m_fake = std::make_unique<InProcessRadio>();
        m_radio = m_fake->radio.get();
        m_radio->self.name = QStringLiteral("Base");
        // Positions are whole millionths of a degree, so -41000000 is the latitude -41.0 that the
        // tests compare with.
        m_radio->self.advLat = -41000000;
        m_radio->self.advLon = 174000000;
        m_radio->remoteNodes = {node(0x11, 2), node(0x22, 2), node(0x55, 3)};
        // Every contact but the last has a position. "Nowhere" is a repeater at 0, 0 and is absent
        // from the expected markers even under "all", so it stands for a node that cannot be
        // placed on the map.
        m_radio->contacts = {FakeRadio::contactOf(node(0x11, 2), QStringLiteral("R1"), -41100000, 174100000),
                             FakeRadio::contactOf(node(0x22, 2), QStringLiteral("R2"), -41200000, 174300000),
                             FakeRadio::contactOf(node(0x33, 1), QStringLiteral("Kea"), -41300000, 174300000),
                             FakeRadio::contactOf(node(0x44, 4), QStringLiteral("Probe"), -41400000, 174400000),
                             FakeRadio::contactOf(node(0x55, 3), QStringLiteral("Lodge"), -41500000, 174500000),
                             FakeRadio::contactOf(node(0x66, 2), QStringLiteral("Nowhere"), 0, 0)};
        m_fake->install(this);
        PathTestUtil::deliverPushes(*m_fake, this);
    }
    void tearDown() override
    {
        m_fake->uninstall();
        m_fake.reset();
        m_radio = nullptr;
        BottomSheetHost::setInstance(nullptr);
    }

    /** The screen's state once its first list has come. */
    static std::unique_ptr<TracePathMapScreenState> openScreen()
    {
        // The spy is connected before componentComplete, so a list delivered during that call is
        // counted as well.
        auto state = std::make_unique<TracePathMapScreenState>();
        QSignalSpy delivered(state.get(), &TracePathMapScreenState::contactsDelivered);
        state->componentComplete();
        // QTRY_VERIFY leaves its function with a bare return when it fails, which does not compile
        // in a function that returns a value. The lambda gives it a void function to leave; after
        // a failure the state is still handed back.
        [&] { QTRY_VERIFY(!delivered.isEmpty()); }();
        return state;
    }
    // A custom name wins over the advertised one. An unknown name ends the whole test program,
    // since a misspelt name in a test has no sensible contact to return.
    static Contact contactNamed(const TracePathMapScreenState &state, const QString &name)
    {
        for (const Contact &contact : state.contacts())
            if (contact.customName.value_or(contact.advName) == name)
                return contact;
        qFatal("no such contact");
    }
    static QString keyNamed(const TracePathMapScreenState &state, const QString &name)
    {
        // The own node is the contact with id -1, and its marker goes by the fixed key "self"
        // rather than by its public key.
        const Contact contact = contactNamed(state, name);
        return contact.id == -1 ? QStringLiteral("self") : QString::fromLatin1(contact.publicKey.toHex());
    }
    // Goes through markerTapped as a user's tap does, so the picking rules apply: a refused name
    // adds no pick and opens a message instead. Tests that need all the picks check the count
    // afterwards.
    static void pickAll(TracePathMapScreenState &state, const QStringList &names)
    {
        for (const QString &name : names)
            state.markerTapped(keyNamed(state, name));
    }
    // Waits for a message, checks it and closes it, so that a later check for a visible message
    // starts clean. An empty title means the title is not compared. A failed check returns from
    // this helper only, and the calling test runs on although it is already marked as failed.
    static void expectMessage(const QString &text, const QString &title = {})
    {
        QTRY_VERIFY(dialogs()->messageVisible());
        QCOMPARE(dialogs()->messageText(), text);
        if (!title.isEmpty())
            QCOMPARE(dialogs()->messageTitle(), title);
        dialogs()->closeMessage();
        QTRY_VERIFY(!dialogs()->messageVisible());
    }
    // Counts the trace commands that reached the fake radio, which tells a run refused beforehand
    // (0) from one that was sent.
    int traces() const { return m_fake->commandsOf(Constants::commandCodes.sendTracePath); }
    // That nothing appears cannot be polled for, so the tests first let two database reads
    // complete in turn. This gives work set off by a released reply time to run before they look.
    static void barrier()
    {
        await(DatabaseManager::database()->getContacts());
        await(DatabaseManager::database()->getContacts());
    }

    // The edges count as inside, so a node that the fit puts exactly on the border is still in
    // view.
    static bool inView(const MapView &view, double latitude, double longitude)
    {
        const QPointF p = view.toView(latitude, longitude);
        return p.x() >= 0 && p.y() >= 0 && p.x() <= view.width() && p.y() <= view.height();
    }
    // Takes the change as a function because the spy has to listen before the change is made;
    // otherwise a list delivered at once would be missed and the wait would time out.
    static void waitForList(TracePathMapScreenState &state, const std::function<void()> &change)
    {
        QSignalSpy delivered(&state, &TracePathMapScreenState::contactsDelivered);
        change();
        QTRY_VERIFY(!delivered.isEmpty());
    }

private Q_SLOTS:
    // The view may lay its map out before the first list or after it: the camera waits for both.
    void theFirstFitShowsTheFilteredNodesOnceTheMapHasASize_data()
    {
        QTest::addColumn<bool>("sizedFirst");
        QTest::newRow("sized before the list") << true;
        QTest::newRow("sized after the list") << false;
    }
    void theFirstFitShowsTheFilteredNodesOnceTheMapHasASize()
    {
        QFETCH(bool, sizedFirst);
        // A repeater far north of the others, and a user among them.
        await(InProcessRadio::db().upsertContact(
            FakeRadio::contactOf(node(0x77, 2), QStringLiteral("Far North"), -36850000, 174760000)));
        // Declared before the state, which is given a pointer to it: locals are destroyed in
        // reverse order, so the view outlives the state.
        MapView view;
        view.moveTo(TracePathMapScreenState::defaultLatitude, TracePathMapScreenState::defaultLongitude,
                    TracePathMapScreenState::defaultZoom);
        if (sizedFirst)
            view.setSize(QSizeF(420, 600));
        TracePathMapScreenState state;
        state.setMap(&view);
        waitForList(state, [&] { state.componentComplete(); });
        // With a size known beforehand the list alone completes the fit. Without one the list has
        // come but the camera must not have moved yet, which the unchanged default zoom shows.
        QCOMPARE(state.fitted(), sizedFirst);
        if (!sizedFirst) {
            QCOMPARE(view.zoom(), TracePathMapScreenState::defaultZoom);
            // A width alone still leaves a view without an area, so the fit has to wait for the
            // height too.
            view.setWidth(420);
            QVERIFY(!state.fitted());
            view.setHeight(600);
        }
        QVERIFY(state.fitted());
        QVERIFY(view.zoom() > TracePathMapScreenState::defaultZoom);
        QVERIFY(inView(view, -41.0, 174.0) && inView(view, -41.2, 174.3) && inView(view, -36.85, 174.76));

        // Refreshed under another filter, the camera shows that filter's nodes alone.
        await(state.toggleMapContactsFilter(QStringLiteral("repeater")));
        await(state.toggleMapContactsFilter(QStringLiteral("chat")));
        // Moves the camera far from the nodes first, so that finding them in view afterwards can
        // only come from a new fit.
        view.moveTo(10, 10, 3);
        waitForList(state, [&] { state.refresh(); });
        QVERIFY(state.fitted());
        QVERIFY(inView(view, -41.0, 174.0) && inView(view, -41.3, 174.3));
        QVERIFY(!inView(view, -36.85, 174.76));
    }

    void theFilterChoosesTheNodesAndIsKept_data()
    {
        QTest::addColumn<QStringList>("toggles");
        QTest::addColumn<QStringList>("filter");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<bool>("badge");
        // The badge is expected when the choice hides something the user might miss: not for the
        // default and not once "all" is on, but for an empty filter and for "chat" with "room".
        // Toggling "all" leaves "repeater" in the list, so both values are stored.
        QTest::newRow("repeaters by default") << QStringList{} << QStringList{"repeater"}
                                              << QStringList{"Base", "R1", "R2"} << false;
        QTest::newRow("repeaters off: the own node alone") << QStringList{"repeater"} << QStringList{}
                                                            << QStringList{"Base"} << true;
        QTest::newRow("users and rooms") << QStringList{"repeater", "chat", "room"} << QStringList{"chat", "room"}
                                         << QStringList{"Base", "Kea", "Lodge"} << true;
        QTest::newRow("all: sensors too") << QStringList{"all"} << QStringList{"repeater", "all"}
                                          << QStringList{"Base", "Kea", "Lodge", "Probe", "R1", "R2"} << false;
    }
    void theFilterChoosesTheNodesAndIsKept()
    {
        QFETCH(QStringList, toggles);
        QFETCH(QStringList, filter);
        QFETCH(QStringList, shown);
        QFETCH(bool, badge);
        {
            // The block destroys the first screen before the second one opens, so the reopened
            // screen can have its filter only from the store.
            auto state = openScreen();
            for (const QString &value : toggles)
                await(state->toggleMapContactsFilter(value));
            QCOMPARE(state->filter(), filter);
            QCOMPARE(state->isFiltered(), badge);
            QCOMPARE(names(state->markers()), shown);
        }
        QCOMPARE(await(PreferenceReads::strict(Preferences::filterTracePathMapContactsBy())), filter);
        auto reopened = openScreen();
        QCOMPARE(reopened->filter(), filter);
        QCOMPARE(names(reopened->markers()), shown);
    }

    void aFilterThatCannotBeReadShowsTheRepeaters()
    {
        UnreadablePreferences::store(Preferences::filterTracePathMapContactsBy());
        // Emptied after the bad value is stored and before the screen opens, so the single logged
        // entry expected below comes from the screen's own read.
        MemoryLogger::clear();
        auto state = openScreen();
        QTRY_COMPARE(state->filter(), QStringList{QStringLiteral("repeater")});
        QTRY_COMPARE(names(state->markers()), (QStringList{"Base", "R1", "R2"}));
        QCOMPARE(UnreadablePreferences::logged(Preferences::filterTracePathMapContactsBy().key()), 1);
        QCOMPARE(UnreadablePreferences::unhandledFailures(), 0);
        // A choice is stored over it.
        await(state->toggleMapContactsFilter(QStringLiteral("chat")));
        // The toggle builds on the fallback: "repeater" was never read from the store, yet it is
        // written along with "chat".
        QCOMPARE(await(PreferenceReads::strict(Preferences::filterTracePathMapContactsBy())), (QStringList{"repeater", "chat"}));
    }

    void picksAreMarkedInOrderAndPlannedOutAndBack()
    {
        auto state = openScreen();
        QVERIFY(!state->hasPicks());
        pickAll(*state, {"R1", "R2", "R1"});
        // A marker carries every place its node has in the path, joined by "|". R1 is picked first
        // and third, hence "1|3", while R2 is only second.
        QCOMPARE(column(state->markers(), keyNamed(*state, "R1"), "contactIconText"), QStringLiteral("1|3"));
        QCOMPARE(column(state->markers(), keyNamed(*state, "R2"), "contactIconText"), QStringLiteral("2"));
        QCOMPARE(column(state->markers(), keyNamed(*state, "R1"), "backgroundColour"), QStringLiteral("#4caf50"));
        QCOMPARE(column(state->markers(), keyNamed(*state, "R2"), "hasBackgroundColour"), QStringLiteral("true"));
        QCOMPARE(column(state->markers(), QStringLiteral("self"), "backgroundColour"), QStringLiteral("#1f2937"));
        // Lodge is a room server, hidden under the default filter. Its key can still be looked up
        // because contacts() is not cut down by the filter, whereas markers() is.
        QCOMPARE(column(state->markers(), keyNamed(*state, "Lodge"), "hasBackgroundColour"), QStringLiteral("(no marker)"));
        // Own node, R1, R2, R1, own node: four dashed legs.
        QCOMPARE(state->plannedLines().size(), 4);
        QCOMPARE(state->plannedLines().first().first.latitude, -41.0);
        QCOMPARE(state->plannedLines().last().second.longitude, 174.0);
        // Before any reply the planned legs are the only lines on the map, so the two counts
        // agree.
        QCOMPARE(state->polylines().size(), 4);
        QVERIFY(state->polylines().first().toMap().value(QStringLiteral("dashed")).toBool());
        QVERIFY(!dialogs()->messageVisible());
    }

    void refusedPicksSayWhy_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("tapped");
        QTest::addColumn<QString>("message");
        const QString notRepeater = QStringLiteral(
            "This contact is not a repeater. Only repeaters can be traced. Some room servers may also allow repeating.");
        QTest::newRow("the own node") << QStringList{} << "Base" << "This is your companion radio position.";
        QTest::newRow("a chat contact") << QStringList{} << "Kea" << notRepeater;
        QTest::newRow("a sensor") << QStringList{} << "Probe" << notRepeater;
        // Here the last pick is R2, so only the limit of two can refuse R1. In the next row R1 is
        // both used up and the last pick, and the limit has to win. With a single R1 the limit is
        // not reached, which leaves the rule against repeats.
        QTest::newRow("a third time")
            << QStringList{"R1", "R2", "R1", "R2"} << "R1"
            << "Repeater can only be selected up to 2 times. This is only a UI limitation. It may be improved later.";
        QTest::newRow("a fourth R1: the limit is told before the repeat")
            << QStringList{"R1", "R2", "R1"} << "R1"
            << "Repeater can only be selected up to 2 times. This is only a UI limitation. It may be improved later.";
        QTest::newRow("twice in a row") << QStringList{"R1"} << "R1" << "You can't select the same repeater twice in a row.";
    }
    void refusedPicksSayWhy()
    {
        QFETCH(QStringList, before);
        QFETCH(QString, tapped);
        QFETCH(QString, message);
        auto state = openScreen();
        // The default filter hides users and sensors, so they are brought onto the map before one
        // is tapped.
        if (tapped == QLatin1String("Kea") || tapped == QLatin1String("Probe"))
            await(state->toggleMapContactsFilter(QStringLiteral("all")));
        pickAll(*state, before);
        // Makes sure the picks leading up to the tap were all accepted; otherwise the refusal
        // below could have another cause.
        QCOMPARE(state->picks().size(), before.size());
        state->markerTapped(keyNamed(*state, tapped));
        expectMessage(message, tapped == QLatin1String("Base") ? QStringLiteral("Base") : QString());
        QCOMPARE(state->picks().size(), before.size());
    }

    void aRoomServerCanBePicked()
    {
        auto state = openScreen();
        // Room servers are hidden by default. They are the one type besides repeaters that may be
        // picked.
        await(state->toggleMapContactsFilter(QStringLiteral("room")));
        pickAll(*state, {"Lodge"});
        QCOMPARE(state->picks().size(), 1);
    }

    void aReplyDrawsEverySegmentWithItsSnr()
    {
        // The values are quarters of a dB: 24 becomes 6.00dB and -4 becomes -1.00dB. Three picks
        // give three hop values, and the separate last value, 10, is the 2.50dB of the leg from
        // the final R1 back to the own node.
        m_radio->traceHopSnrQuarters = {24, -4, 16};
        m_radio->traceLastSnrQuarters = 10;
        auto state = openScreen();
        pickAll(*state, {"R1", "R2", "R1"});
        await(state->tracePath());
        QCOMPARE(traces(), 1);
        QVERIFY(!state->busy());
        // A reply hides the pickable nodes so that the traced path stands out; toggleShowNodes
        // brings them back further down.
        QVERIFY(!state->showNodes());
        QStringList texts;
        QList<bool> below;
        for (const TraceLabel &label : state->traceLabels()) {
            texts << label.text;
            below << label.below;
        }
        QCOMPARE(texts, (QStringList{"6.00dB", "-1.00dB", "4.00dB", "2.50dB"}));
        // Going out above the midpoints, coming back along the same legs below them.
        QCOMPARE(below, (QList<bool>{false, false, true, true}));
        // Label 1 belongs to the leg from R1 to R2 and sits halfway, at -41.15, 174.2. Label 2 is
        // the same leg walked back and has the same midpoint, so it needs the other side of the
        // line to stay readable.
        QCOMPARE(state->traceLabels().at(1).position.latitude, (-41.1 + -41.2) / 2);
        QCOMPARE(state->traceLabels().at(1).position.longitude, (174.1 + 174.3) / 2);
        QCOMPARE(state->traceSegments().size(), 4);
        QCOMPARE(state->labels()->count(), 4);
        // The plan for these picks alone is 4 lines, and the reply brings the total to 8.
        QCOMPARE(state->polylines().size(), 8);
        QTRY_VERIFY(dialogs()->messageVisible());
        QVERIFY(dialogs()->messageText().startsWith(QStringLiteral("Duration: ")));
        QVERIFY(dialogs()->messageText().endsWith(QStringLiteral("ms")));

        // Hops count from 0, so four segments have the numbers 0 to 3. Number 3 is the way home
        // from R1 to the own node, and number 4 gives no message at all.
        const auto last = state->hopMessage(3);
        QVERIFY(last);
        QCOMPARE(last->first, QStringLiteral("Hop 3 \u2022 SNR 2.50dB"));
        const QStringList lines = last->second.split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.at(0), QStringLiteral("From: <11> R1"));
        QCOMPARE(lines.at(1), QStringLiteral("To: <") + QString::fromLatin1(m_radio->self.publicKey.left(1).toHex()) +
                                  QStringLiteral("> Base"));
        QVERIFY(lines.at(2).startsWith(QStringLiteral("Distance: ")) && lines.at(2).endsWith(QStringLiteral("mi")));
        QCOMPARE(state->hopMessage(0)->first, QStringLiteral("Hop 0 \u2022 SNR 6.00dB"));
        QVERIFY(!state->hopMessage(4));

        // The tower button shows the pickable nodes again; "Clear" empties everything.
        state->toggleShowNodes();
        QVERIFY(state->showNodes());
        state->clear();
        QVERIFY(!state->hasPicks());
        QVERIFY(state->traceLabels().isEmpty());
        QVERIFY(state->polylines().isEmpty());
    }

    void aReplyShortOfThePicksIsAnErrorAndChangesNothing_data()
    {
        QTest::addColumn<bool>("pickDuringRun");
        QTest::newRow("a pick added while the trace ran") << true;
        QTest::newRow("a short reply") << false;
    }
    void aReplyShortOfThePicksIsAnErrorAndChangesNothing()
    {
        QFETCH(bool, pickDuringRun);
        auto state = openScreen();
        pickAll(*state, {"R1", "R2"});
        // Both rows end with fewer hops than picks. Either the reply for R1 and R2 is held until a
        // third pick is in, or the fake answers with one hop for two picks.
        if (pickDuringRun)
            m_radio->holdRemoteAnswers = true;
        else
            m_radio->traceReplyHops = 1;
        // The probe starts the run without waiting for it, which leaves the test free to act while
        // the reply is still out.
        auto running = probe(state->tracePath());
        if (pickDuringRun) {
            // Once an answer is held the request has gone out with two picks, so the tap that
            // follows cannot become part of it.
            QTRY_VERIFY(!m_radio->heldAnswers.isEmpty());
            pickAll(*state, {"R1"});
            m_radio->releaseHeldAnswers();
        }
        QTRY_VERIFY(running->done);
        QTRY_VERIFY(dialogs()->messageVisible());
        QCOMPARE(dialogs()->messageTitle(), QStringLiteral("Error"));
        QCOMPARE(dialogs()->messageText(), QStringLiteral("The trace reply does not match the selected repeaters. Run the trace again."));
        QVERIFY(state->traceSegments().isEmpty());
        QVERIFY(state->traceLabels().isEmpty());
        // The refused reply leaves the picks alone, including the one added during the run, so the
        // user can simply trace again.
        QCOMPARE(state->picks().size(), pickDuringRun ? 3 : 2);
        QVERIFY(!state->busy());
    }

    void runsThatCannotStartSayWhy_data()
    {
        QTest::addColumn<bool>("withPicks");
        QTest::addColumn<QString>("message");
        QTest::newRow("no picks") << false << "Please select repeaters to trace.";
        QTest::newRow("own radio without a position")
            << true << "Your companion device must have a valid position to use this path trace tool.";
    }
    void runsThatCannotStartSayWhy()
    {
        QFETCH(bool, withPicks);
        QFETCH(QString, message);
        if (withPicks) {
            // Only the latitude becomes 0 and the longitude stays, so one zero coordinate is
            // enough for the position to count as missing. The new self info is also handed to the
            // connection manager, and this happens before the screen opens.
            m_radio->self.advLat = 0;
            await(m_fake->managers.connections->setCurrentSelfInfo(m_radio->self));
        }
        auto state = openScreen();
        if (withPicks) {
            pickAll(*state, {"R1", "R2"});
            // No leg to or from an own node without a position.
            QCOMPARE(state->plannedLines().size(), 1);
        }
        await(state->tracePath());
        expectMessage(message, QStringLiteral("Error"));
        QCOMPARE(traces(), 0);
        QVERIFY(!state->busy());
    }

    void clearOrCancelDuringARunLeavesItsReplyUnshown_data()
    {
        QTest::addColumn<bool>("clear");
        QTest::newRow("clear") << true;
        QTest::newRow("long press") << false;
    }
    void clearOrCancelDuringARunLeavesItsReplyUnshown()
    {
        QFETCH(bool, clear);
        // Holds answers from remote nodes only: openScreen still gets its contact list, while the
        // trace reply waits.
        m_radio->holdRemoteAnswers = true;
        auto state = openScreen();
        pickAll(*state, {"R1"});
        auto running = probe(state->tracePath());
        QTRY_VERIFY(!m_radio->heldAnswers.isEmpty());
        QVERIFY(state->busy());
        if (clear)
            state->clearPressed();
        else
            state->cancelPressed();
        // Checked while the reply is still held: the screen is free again at once and does not
        // wait for the radio.
        QVERIFY(!state->busy());
        m_radio->releaseHeldAnswers();
        // The abandoned run must still come to its end when its reply arrives, but without labels
        // or a message.
        QTRY_VERIFY(running->done);
        barrier();
        QVERIFY(state->traceLabels().isEmpty());
        QVERIFY(!dialogs()->messageVisible());
        // This is where the two presses differ: clearing drops the pick, cancelling keeps it for
        // another run.
        QCOMPARE(state->picks().size(), clear ? 0 : 1);
    }

    void settingTheOwnPositionClearsThePathAndMovesTheOwnNode()
    {
        auto state = openScreen();
        pickAll(*state, {"R1", "R2"});
        await(state->tracePath());
        // Two picks make three legs: out to R1, on to R2 and back to the own node.
        QCOMPARE(state->traceLabels().size(), 3);
        // The duration differs from run to run, so the message is compared with its own text. The
        // call is here to close it, so that it is out of the way before the sheet opens.
        expectMessage(dialogs()->messageText());
        state->longPressed(-41.5, 172.25);
        QTRY_VERIFY(BottomSheetHost::instance()->isOpen());
        auto *sheet = qobject_cast<MapPositionSheetState *>(BottomSheetHost::instance()->sheetState());
        QVERIFY(sheet);
        QCOMPARE(sheet->subtitle(), QStringLiteral("-41.500000,172.250000"));
        // Read before the action, because the number has to go up by exactly one however many
        // times it rose earlier.
        const int generation = state->generation();
        sheet->activate(1);
        QVERIFY(!state->hasPicks());
        QVERIFY(state->traceLabels().isEmpty());
        QVERIFY(state->polylines().isEmpty());
        QVERIFY(state->showNodes());
        QCOMPARE(state->generation(), generation + 1);
        // Subscribed again once the radio took the point: the own node stands there.
        QTRY_COMPARE(state->getSelfContact()->advLat, -41500000);
        QCOMPARE(state->getSelfContact()->advLon, 172250000);
    }

    void aReplyAfterTheScreenClosedIsDropped()
    {
        m_radio->holdRemoteAnswers = true;
        auto state = openScreen();
        pickAll(*state, {"R1"});
        auto running = probe(state->tracePath());
        QTRY_VERIFY(!m_radio->heldAnswers.isEmpty());
        // Destroys the state while its run still waits for the reply. The run has to finish
        // without touching the destroyed state, and no duration or error may reach the dialogs,
        // which outlive the screen.
        state.reset();
        m_radio->releaseHeldAnswers();
        QTRY_VERIFY(running->done);
        barrier();
        QVERIFY(!dialogs()->messageVisible());
    }
};

// The class with Q_OBJECT stands in this source file rather than in a header, so its generated moc
// code has to be included at the end.
QTEST_MAIN(TracePathMapTest)
#include "tst_trace_path_map.moc"
