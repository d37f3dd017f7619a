/*
 * Tests the state object behind the manual trace directly, without a window, looking at its text,
 * rows and busy flag, at the commands that reached the fake radio and at the shared message host.
 * run() enters a text and waits for its trace to end; tests about interrupted runs instead hold
 * the radio's answers and release them later. The generation number tells whether a run was
 * cancelled. A check that nothing happened comes after barrier(), since an immediate look could
 * pass before a late reply had been handled.
 */
#include "in_process_radio.h"
#include "path_test_util.h"
#include "task_probe.h"
#include "test_base.h"
#include "test_util.h"

#include "radio/constants.h"
#include "radio/utils/clock.h"
#include "store/manager/database_manager.h"
#include "ui/host/dialog_host.h"
#include "ui/host/navigation_host.h"
#include "ui/screens/paths/known_repeaters_bottom_sheet.h"
#include "ui/screens/tools/trace_path_screen_state.h"

#include <QSignalSpy>

#include <memory>

using PathTestUtil::column;
using PathTestUtil::keyOf;

namespace {
// The first byte is what a path text names; the tail tells apart nodes that share it, such as 0xf2
// with 'a', 'y' and 'z'.
FakeRadio::RemoteNode hop(quint8 first, char tail) { return PathTestUtil::nodeOf(first, tail); }
} // namespace

/**
 * The manual trace against an in-process fake radio and a real database: what the path text sends,
 * the result rows and their SNR values, the repeaters a byte stands for, and what a cancelled, stale
 * or orphaned run may still change.
 */
class TracePathTest : public TestBase
{
    Q_OBJECT

    std::unique_ptr<InProcessRadio> m_fake;
    // Points into m_fake, which owns the radio, so it is valid only between setUp() and
    // tearDown().
    FakeRadio *m_radio = nullptr;

    static DialogHost *dialogs() { return DialogHost::instance(); }

    // Nodes, signal values and contacts are set before the radio is installed, so whatever
    // installing starts finds them in place. The contacts are built from the nodes, which gives
    // both the same keys and lets a hop byte be resolved to a name.
    void setUp() override
    {
        m_fake = std::make_unique<InProcessRadio>();
        m_radio = m_fake->radio.get();
        m_radio->self.name = QStringLiteral("Base \U0001F4E1");
        m_radio->remoteNodes = {hop(0xf2, 'a'), hop(0xd2, 'b'), hop(0xc3, 'c')};
        m_radio->traceHopSnrQuarters = {20, -8, 12};
        m_radio->traceLastSnrQuarters = 30;
        m_radio->contacts = {FakeRadio::contactOf(m_radio->remoteNodes.at(0), QStringLiteral("Summit"), 0, 0),
                             FakeRadio::contactOf(m_radio->remoteNodes.at(1), QStringLiteral("Ridge"), 0, 0),
                             FakeRadio::contactOf(m_radio->remoteNodes.at(2), QStringLiteral("Valley"), 0, 0)};
        m_fake->install(this);
        PathTestUtil::deliverPushes(*m_fake, this);
    }
    // The radio is uninstalled while it still exists and destroyed only then, and the borrowed
    // pointer is cleared so it cannot outlive it.
    void tearDown() override
    {
        m_fake->uninstall();
        m_fake.reset();
        m_radio = nullptr;
    }

    // Counts trace commands from the start of the test, not since the last run, so a test with an
    // earlier run expects that one to be included.
    int traces() const { return m_fake->commandsOf(Constants::commandCodes.sendTracePath); }
    /** The hop bytes of the last trace command: after its tag, auth code and flags. */
    QByteArray lastTracedPath() const
    {
        // Searches backwards because other commands may follow the trace. The ten bytes skipped
        // are the command code and the three fields named above. Without a trace command the
        // result is empty, just as for a trace without hops.
        for (qsizetype i = m_radio->commands.size() - 1; i >= 0; --i)
            if (m_radio->commands.at(i).at(0) == char(Constants::commandCodes.sendTracePath))
                return m_radio->commands.at(i).mid(10);
        return {};
    }
    /** Runs the text to its end. */
    static void run(TracePathScreenState &state, const QString &text)
    {
        state.setPathText(text);
        // Done means ended, not succeeded: a refused text or a missing radio ends the run as well,
        // so callers check the outcome themselves.
        auto running = probe(state.tracePath());
        QTRY_VERIFY(running->done);
    }
    /** The bottom message, once it has gone, so the next one is its own. */
    static void dismissMessage()
    {
        if (dialogs()->messageVisible())
            dialogs()->closeMessage();
        QTRY_VERIFY(!dialogs()->messageVisible());
    }
    /** Two store reads and a full event-loop round: what a stray reply would have done is done. */
    static void barrier()
    {
        await(DatabaseManager::database()->getContacts());
        await(DatabaseManager::database()->getContacts());
    }

private Q_SLOTS:
    // What the text sends

    void hopTextsSendTheSamePath_data()
    {
        // All three rows must reach the radio as the bytes f2 d2 c3, so commas are optional and
        // the case of the digits does not matter.
        QTest::addColumn<QString>("text");
        QTest::newRow("commas") << "f2,d2,c3";
        QTest::newRow("no commas") << "f2d2c3";
        QTest::newRow("capitals") << "F2,D2,C3";
    }
    void hopTextsSendTheSamePath()
    {
        QFETCH(QString, text);
        TracePathScreenState state;
        run(state, text);
        QCOMPARE(traces(), 1);
        QCOMPARE(lastTracedPath(), QByteArray::fromHex("f2d2c3"));
        QCOMPARE(state.traceItems().size(), 3);
        QVERIFY(!state.busy());
        QVERIFY(!dialogs()->messageVisible());
    }

    void textThatIsNotHopBytesFailsBeforeSending_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        // Commas are taken out before the text is read. "f2,zz" leaves four characters and fails
        // at z, which is U+007a. "f2, d2" leaves five with its blank, and "f2,d" leaves three, so
        // both fail for their odd length. The blank is no digit either, which shows that the
        // length is checked first.
        QTest::newRow("not a digit") << "f2,zz" << "Invalid hexadecimal code unit U+007a.";
        QTest::newRow("a blank makes it odd") << "f2, d2" << "Invalid input length, must be even.";
        QTest::newRow("half a byte") << "f2,d" << "Invalid input length, must be even.";
    }
    void textThatIsNotHopBytesFailsBeforeSending()
    {
        QFETCH(QString, text);
        QFETCH(QString, message);
        TracePathScreenState state;
        // A good run comes first, so that there is a result to keep. The count of one trace
        // afterwards belongs to it and proves that the bad text sent nothing.
        run(state, QStringLiteral("f2"));
        dismissMessage();
        run(state, text);
        QCOMPARE(traces(), 1);
        QTRY_VERIFY(dialogs()->messageVisible());
        QCOMPARE(dialogs()->messageTitle(), QStringLiteral("Error"));
        QCOMPARE(dialogs()->messageText(), message);
        // The earlier result stays after a failure.
        QCOMPARE(state.traceItems().size(), 1);
        QVERIFY(!state.busy());
    }

    void anEmptyPathClearsTheResultSilently_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        // Nothing is left once the commas are gone, so this counts as empty and not as an error.
        QTest::newRow("commas only") << ",,";
    }
    void anEmptyPathClearsTheResultSilently()
    {
        QFETCH(QString, text);
        TracePathScreenState state;
        // The two hops give the empty run something to clear. The trace count stays at one because
        // an empty path is never sent.
        run(state, QStringLiteral("f2,d2"));
        QVERIFY(state.hasResult());
        run(state, text);
        QCOMPARE(traces(), 1);
        QVERIFY(!state.hasResult());
        QVERIFY(!state.lastTraceReply());
        QCOMPARE(state.hops()->count(), 0);
        barrier();
        QVERIFY(!dialogs()->messageVisible());
    }

    void aSecondPressWhileBusySendsNothing()
    {
        m_radio->holdRemoteAnswers = true;
        TracePathScreenState state;
        state.setPathText(QStringLiteral("f2,d2,c3"));
        state.tracePressed();
        // The second press follows at once, with no turn of the event loop in between, so the
        // guard has to hold from the moment the first press returns. The third press comes when
        // the command is already with the radio. One trace in total shows that both were ignored.
        state.tracePressed();
        QTRY_VERIFY(!m_radio->heldAnswers.isEmpty());
        state.tracePressed();
        QVERIFY(state.busy());
        m_radio->releaseHeldAnswers();
        QTRY_VERIFY(!state.busy());
        QCOMPARE(traces(), 1);
        QCOMPARE(state.traceItems().size(), 3);
    }

    // The result

    void everyLinkShowsItsSnrOnTheNodeItLeaves()
    {
        // A reply to another trace comes first and is not this one's.
        m_radio->traceForeignTagFirst = true;
        TracePathScreenState state;
        run(state, QStringLiteral("f2,d2,c3"));
        // Own radio to hop 1, hops 1 to 2 and 2 to 3, hop 3 back (the final byte).
        QCOMPARE(state.ownSnrText(), QStringLiteral("SNR: 5.00dB"));
        QCOMPARE(column(state.hops(), "snrText"),
                 (QStringList{"SNR: -2.00dB", "SNR: 3.00dB", "SNR: 7.50dB"}));
        QCOMPARE(column(state.hops(), "hashText"), (QStringList{"f2", "d2", "c3"}));
        QCOMPARE(column(state.hops(), "rowTitle"), (QStringList{"Summit", "Ridge", "Valley"}));
        QCOMPARE(column(state.hops(), "hopText"),
                 (QStringList{"Hop 1 \u2022 Repeated the packet", "Hop 2 \u2022 Repeated the packet",
                              "Hop 3 \u2022 Repeated the packet"}));
        QCOMPARE(state.ownTitle(), QStringLiteral("Base \U0001F4E1"));
        QVERIFY(state.durationText().startsWith(QStringLiteral("Duration: ")));
        QVERIFY(state.durationText().endsWith(QStringLiteral("ms")));
    }

    void aSharedByteNamesTheFirstRepeaterByStoreOrderThenByName()
    {
        // Two more repeaters share 0xf2, stored after Summit; a room server with it never counts.
        const QByteArray zulu = keyOf(0xf2, 'z');
        const QByteArray alpha = keyOf(0xf2, 'y');
        ContactResponse zuluRecord = FakeRadio::contactOf(hop(0xf2, 'z'), QStringLiteral("zulu"), 0, 0);
        ContactResponse alphaRecord = FakeRadio::contactOf(hop(0xf2, 'y'), QStringLiteral("Alpha"), 0, 0);
        ContactResponse room = FakeRadio::contactOf(hop(0x77, 'r'), QStringLiteral("Club"), 0, 0);
        room.type = Constants::advTypes.room;
        // With Summit deleted, only zulu and Alpha are left for 0xf2, stored in that order.
        await(DatabaseManager::database()->deleteContactByPublicKey(m_radio->contacts.at(0).publicKey));
        await(DatabaseManager::database()->upsertContacts({zuluRecord, alphaRecord, room}));
        // The room server must still answer as a node, or the trace through 0x77 would not
        // complete and there would be no row to call unknown.
        m_radio->remoteNodes.append(hop(0x77, 'r'));

        TracePathScreenState state;
        run(state, QStringLiteral("f2,77"));
        QCOMPARE(column(state.hops(), "rowTitle"), (QStringList{"zulu", "<Unknown Repeater>"}));
        QCOMPARE(state.traceItems().at(0).candidates.size(), 2);
        QVERIFY(state.traceItems().at(1).candidates.isEmpty());

        // Opening the hop sorts its candidates by name within the state itself. As a row takes its
        // title from the first candidate, the title changes from zulu to Alpha.
        state.openHop(0);
        QTRY_COMPARE(NavigationHost::instance()->topRoute(), KnownRepeatersBottomSheet::routeName());
        QCOMPARE(column(state.hops(), "rowTitle"), (QStringList{"Alpha", "<Unknown Repeater>"}));
        QCOMPARE(state.traceItems().at(0).candidates.at(0).publicKey, alpha);
        QCOMPARE(state.traceItems().at(0).candidates.at(1).publicKey, zulu);
    }

    void pickedRepeatersAppendTheirFirstKeyBytes_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        // Each key gives its first byte as two digits, so 0x0a keeps its leading zero; without it
        // the text would have an odd length and be refused. A comma is put before the new hops
        // only if the field already holds something.
        QTest::newRow("into an empty field") << "" << "0a,b1";
        QTest::newRow("after a typed hop") << "f2" << "f2,0a,b1";
    }
    void pickedRepeatersAppendTheirFirstKeyBytes()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        Contact first;
        first.publicKey = keyOf(0x0a, 'p');
        Contact second;
        second.publicKey = keyOf(0xb1, 'q');
        TracePathScreenState state;
        state.setPathText(before);
        // The whole batch asks once for the selection to be cleared, not once for each repeater,
        // and adding hops does not start a trace.
        QSignalSpy deselected(&state, &TracePathScreenState::selectionClearRequested);
        state.appendRepeaters({first, second});
        QCOMPARE(state.pathText(), after);
        QCOMPARE(deselected.size(), 1);
        QCOMPARE(traces(), 0);
    }

    void theClearButtonEmptiesFieldAndResultButNotARun()
    {
        TracePathScreenState state;
        run(state, QStringLiteral("f2"));
        m_radio->holdRemoteAnswers = true;
        state.setPathText(QStringLiteral("d2"));
        state.tracePressed();
        QTRY_VERIFY(!m_radio->heldAnswers.isEmpty());
        // An unchanged generation means that clearing did not cancel the run. The run took d2 when
        // it started, so emptying the field does not affect it and its reply still fills the
        // cleared result.
        const int generation = state.generation();
        state.clearPressed();
        QCOMPARE(state.pathText(), QString());
        QVERIFY(!state.hasResult());
        QVERIFY(state.busy());
        QCOMPARE(state.generation(), generation);
        m_radio->releaseHeldAnswers();
        QTRY_VERIFY(!state.busy());
        QCOMPARE(column(state.hops(), "hashText"), QStringList{"d2"});
    }

    // Cancelled, stale and orphaned runs

    void aLongPressStopsOnlyABusyRunAndItsReplyChangesNothing()
    {
        TracePathScreenState state;
        // Cancelling while idle must leave the generation alone, as there is no run to make stale.
        const int idle = state.generation();
        state.cancelPressed();
        QCOMPARE(state.generation(), idle);

        run(state, QStringLiteral("f2"));
        m_radio->holdRemoteAnswers = true;
        state.setPathText(QStringLiteral("f2,d2,c3"));
        auto running = probe(state.tracePath());
        QTRY_VERIFY(!m_radio->heldAnswers.isEmpty());
        // The spy is attached after the run has started, so it counts only the change made by
        // cancelling. Were the late reply to touch the state, the count would rise above one and
        // the f2 row of the earlier run would be replaced.
        QSignalSpy changes(&state, &TracePathScreenState::changed);
        state.cancelPressed();
        QVERIFY(!state.busy());
        QCOMPARE(changes.size(), 1);
        m_radio->releaseHeldAnswers();
        // The cancelled run has taken its reply and ended, changing nothing.
        QTRY_VERIFY(running->done);
        barrier();
        QCOMPARE(changes.size(), 1);
        QCOMPARE(column(state.hops(), "hashText"), QStringList{"f2"});
        QVERIFY(!dialogs()->messageVisible());
    }

    void aStaleRunsFailureIsNotShown()
    {
        // No node answers 0x99: only the sent response comes, and the run times out after the cancel.
        TracePathScreenState state;
        state.setPathText(QStringLiteral("99"));
        auto running = probe(state.tracePath());
        QTRY_VERIFY(traces() == 1);
        state.cancelPressed();
        // The run ends by the radio's own suggested time-out, at its real length.
        QTRY_VERIFY_WITH_TIMEOUT(running->done, 30000);
        barrier();
        QVERIFY(!dialogs()->messageVisible());
        QVERIFY(!state.busy());
    }

    void aRunOutlivingItsScreenEndsWithItAndDropsItsReply()
    {
        // Unanswered by the radio, a run ends with its screen, telling nobody.
        auto state = std::make_unique<TracePathScreenState>();
        state->setPathText(QStringLiteral("99"));
        auto ending = probe(state->tracePath());
        QTRY_COMPARE(traces(), 1);
        // Destroying the state has to end the run without an answer. The probe is held outside the
        // state, so it can still be read afterwards.
        state.reset();
        QTRY_VERIFY(ending->done);
        barrier();
        QVERIFY(!dialogs()->messageVisible());

        m_radio->holdRemoteAnswers = true;
        state = std::make_unique<TracePathScreenState>();
        state->setPathText(QStringLiteral("f2"));
        auto answered = probe(state->tracePath());
        QTRY_VERIFY(!m_radio->heldAnswers.isEmpty());
        // Here the reply does arrive, but after the state is gone. The run must end without using
        // the destroyed object and without showing a message.
        state.reset();
        m_radio->releaseHeldAnswers();
        QTRY_VERIFY(answered->done);
        barrier();
        QVERIFY(!dialogs()->messageVisible());
    }

    void withoutARadioTheRunSaysSo()
    {
        // The connection is taken away after setUp() has installed the radio. The trace then fails
        // with a message, while the own name, already known by then, still serves as the title.
        m_fake->managers.connections->setCurrentConnection(nullptr);
        TracePathScreenState state;
        run(state, QStringLiteral("f2"));
        QTRY_VERIFY(dialogs()->messageVisible());
        QCOMPARE(dialogs()->messageTitle(), QStringLiteral("Error"));
        QCOMPARE(dialogs()->messageText(), QStringLiteral("Device is not connected"));
        QVERIFY(!state.busy());
        QCOMPARE(state.ownTitle(), QStringLiteral("Base \U0001F4E1"));
    }
};

QTEST_MAIN(TracePathTest)
#include "tst_trace_path.moc"
