/*
 * Tests a queue that lets one exchange at a time hold the turn, with waiters served in order of
 * arrival. A turn can end by release, a time bound that touch restarts, a stop request or a link
 * failure. The holder learns of a forced end through its abort handler, while a waiter gets an
 * exception from acquire. If the last command written is still unanswered when the turn ends, the
 * turn goes to a callback before the next waiter, except when the link went down. Most tests run
 * small coroutines that write to a shared log and compare its lines.
 */
#include "radio/connection/exchange_queue.h"
#include "radio/exceptions/errors.h"
#include "radio/utils/clock.h"
#include "test_base.h"
#include "test_util.h"

#include <optional>

using namespace std::chrono_literals;

namespace {
// Takes a turn, records when it started, and holds it until told to let go.
QCoro::Task<> holder(ExchangeQueue *queue, QString name, QStringList *log, Completer<bool> letGo,
                     std::stop_token stop = {})
{
    // Only acquire reports a lost turn by throwing here. Once "start" is logged, losing the turn
    // just calls the abort handler and the coroutine stays suspended, so one name can log both
    // "abort" and "end".
    try {
        ExchangeTurn turn = co_await queue->acquire(std::move(stop));
        log->append(name + QStringLiteral(" start"));
        turn.setAbortHandler([log, name](std::exception_ptr e) { log->append(name + QStringLiteral(" abort ") + errorText(e)); });
        co_await letGo.wait();
        // The turn is still held at this line and is let go when the block ends, so "a end" comes
        // before "b start".
        log->append(name + QStringLiteral(" end"));
    } catch (const std::exception &e) {
        log->append(name + QStringLiteral(" failed ") + errorText(e));
    }
}
} // namespace

class ExchangeQueueTest : public TestBase
{
    Q_OBJECT
private Q_SLOTS:
    void turnsRunOneAtATimeInOrder()
    {
        ExchangeQueue queue;
        QStringList log;
        Completer<bool> a, b, c;
        auto ta = holder(&queue, "a", &log, a);
        auto tb = holder(&queue, "b", &log, b);
        auto tc = holder(&queue, "c", &log, c);
        QTRY_COMPARE(log, QStringList{"a start"});
        // The holder is not counted: of three coroutines, a holds the turn and two wait.
        QCOMPARE(queue.queuedCount(), 2);
        c.complete(true);   // c is done early but must still wait its turn
        b.complete(true);
        a.complete(true);
        QTRY_COMPARE(log, (QStringList{"a start", "a end", "b start", "b end", "c start", "c end"}));
        // No wait is needed, because c gives up its turn in the same resume that logs "c end".
        QVERIFY(!queue.isBusy());
    }

    void boundAbortsTheHolderAndFreesTheQueue()
    {
        Clock::setTimeoutScale(0.001);   // 30 s bound -> 30 ms
        ExchangeQueue queue;
        QStringList log;
        Completer<bool> a, b;
        auto ta = holder(&queue, "a", &log, a);
        auto tb = holder(&queue, "b", &log, b);
        QTRY_VERIFY(log.contains("a abort timeout"));
        // b starts while a's coroutine is still waiting to be let go, so the bound takes the turn
        // without the holder's help.
        QTRY_VERIFY(log.contains("b start"));
        a.complete(true);
        b.complete(true);
        // Both coroutines write to the log through a pointer, so they must finish before it goes
        // out of scope.
        QTRY_COMPARE(log.last(), QStringLiteral("b end"));
    }

    void touchRestartsTheBound()
    {
        Clock::setTimeoutScale(0.02);   // 600 ms, three times each pause below: a loaded machine's late wake-up still touches in time
        ExchangeQueue queue;
        bool aborted = false;
        ExchangeTurn turn = await(queue.acquire());
        turn.setAbortHandler([&](std::exception_ptr) { aborted = true; });
        // Six pauses of 200 ms make 1200 ms, twice the 600 ms bound, so the turn survives only if
        // touch restarts it.
        for (int i = 0; i < 6; ++i) {
            QTest::qWait(200);
            turn.touch();
        }
        QVERIFY(!aborted);
        // With no more touches the bound runs out, which shows that touch delays it and does not
        // switch it off.
        QTRY_VERIFY(aborted);
        QVERIFY(!turn.isHeld());
    }

    void linkDownFailsHeldAndQueuedAtOnce()
    {
        ExchangeQueue queue;
        QStringList log;
        Completer<bool> a, b, c;
        auto ta = holder(&queue, "a", &log, a);
        auto tb = holder(&queue, "b", &log, b);
        auto tc = holder(&queue, "c", &log, c);
        QTRY_COMPARE(log, QStringList{"a start"});
        queue.failAll(std::make_exception_ptr(DeviceNotConnectedException()));
        // Four lines are "a start", the abort of a, and the failures of b and c.
        QTRY_COMPARE(log.size(), 4);
        QCOMPARE(log.mid(1), (QStringList{"a abort Device is not connected", "b failed Device is not connected",
                                          "c failed Device is not connected"}));
        // a lost its turn earlier, so its late ending must not disturb the queue; the acquire
        // below checks that.
        a.complete(true);
        QTRY_COMPARE(log.last(), QStringLiteral("a end"));
        // The queue is usable again once the link is back.
        ExchangeTurn turn = await(queue.acquire());
        QVERIFY(turn.isHeld());
    }

    void aStopGivesTheTurnToTheNextAtOnce()
    {
        ExchangeQueue queue;
        QStringList log;
        Completer<bool> a, b, c;
        std::stop_source aGone, bGone;
        auto ta = holder(&queue, "a", &log, a, aGone.get_token());
        auto tb = holder(&queue, "b", &log, b, bGone.get_token());
        auto tc = holder(&queue, "c", &log, c);
        QTRY_COMPARE(log, QStringList{"a start"});
        // b is stopped first, while a still holds the turn. In the other order the turn could pass
        // to b before its stop.
        bGone.request_stop();   // leaves the queue unserved
        aGone.request_stop();   // gives back the held turn
        // a's line comes before b's although b was stopped first: the abort handler runs inside
        // request_stop, while a waiter resumes later from the event loop.
        QTRY_COMPARE(log, (QStringList{"a start", "a abort cancelled", "b failed cancelled", "c start"}));
        c.complete(true);
        a.complete(true);
        QTRY_VERIFY(!queue.isBusy());
        QVERIFY(log.contains("c end"));
    }

    void anExchangeEndedUnansweredPassesTheTurnOn_data()
    {
        // A row names how the turn ends, what was written and answered before that, and whether
        // the turn must go to the callback instead of straight to the waiter.
        QTest::addColumn<QString>("ending");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("handedOn");
        const QStringList sent{"sent"};
        const QStringList answered{"sent", "answered"};
        QTest::newRow("stopped, written, unanswered: the radio still owes it") << "stop" << sent << true;
        QTest::newRow("stopped, nothing written yet") << "stop" << QStringList() << false;
        QTest::newRow("stopped, written and answered") << "stop" << answered << false;
        QTest::newRow("its own time-out, written, unanswered") << "release" << sent << true;
        QTest::newRow("its own time-out, answered") << "release" << answered << false;
        // An answer covers only the step before it, so the second "sent" leaves the exchange
        // unanswered again.
        QTest::newRow("its own time-out, a step answered and the next unanswered")
            << "release" << QStringList{"sent", "answered", "sent"} << true;
        QTest::newRow("its bound passed, written, unanswered") << "bound" << sent << true;
        QTest::newRow("the link went down: nothing is owed") << "link" << sent << false;
    }
    void anExchangeEndedUnansweredPassesTheTurnOn()
    {
        QFETCH(QString, ending);
        QFETCH(QStringList, steps);
        QFETCH(bool, handedOn);
        // The 30 s bound as 30 ms; the turn handed on has it too.
        if (ending == QStringLiteral("bound"))
            Clock::setTimeoutScale(0.001);
        // Declared before the queue, whose end still reaches them.
        QStringList log;
        Completer<bool> next;
        QString aborted;
        ExchangeQueue queue;
        // The callback parks the turn here to keep it held after it returns. Being declared after
        // the queue, it is destroyed before it.
        std::optional<ExchangeTurn> handed;
        int handedCode = -1;
        int handedCount = 0;
        queue.onEndedUnanswered([&](ExchangeTurn turn, int code) {
            ++handedCount;
            handedCode = code;
            // The handler is set before the move, so it has to travel with the turn to still log
            // in the "bound" row.
            turn.setAbortHandler([&log](std::exception_ptr e) { log << QStringLiteral("handed abort ") + errorText(e); });
            handed.emplace(std::move(turn));
        });
        std::stop_source gone;
        ExchangeTurn turn = await(queue.acquire(gone.get_token()));
        turn.setAbortHandler([&](std::exception_ptr e) { aborted = errorText(e); });
        // Every step written gets its own number. For sent, answered, sent these are 20 and 21,
        // code ends at 22, and the callback must report code - 1 = 21, the one left unanswered.
        int code = 20;
        for (const QString &step : steps) {
            if (step == QStringLiteral("sent"))
                queue.sent(code++);
            else
                turn.answered();
        }
        // The waiter is queued before the turn ends, so a turn that is not handed on has somebody
        // to go to.
        auto tn = holder(&queue, "next", &log, next);
        if (ending == QStringLiteral("stop")) {
            gone.request_stop();
            // Checked without turning the event loop, because the handler has run by the time
            // request_stop returns.
            QCOMPARE(aborted, QStringLiteral("cancelled"));
        } else if (ending == QStringLiteral("release")) {
            turn.release();
        } else if (ending == QStringLiteral("bound")) {
            QTRY_COMPARE(aborted, QStringLiteral("timeout"));
        } else {
            queue.failAll(std::make_exception_ptr(DeviceNotConnectedException()));
            QCOMPARE(aborted, QStringLiteral("Device is not connected"));
        }
        QVERIFY(!turn.isHeld());
        QCOMPARE(bool(handed), handedOn);
        if (ending == QStringLiteral("link")) {
            // The link failure also fails the waiter, so the checks below, which need it to start,
            // do not apply.
            QTRY_COMPARE(log, QStringList{"next failed Device is not connected"});
            return;
        }
        if (handedOn) {
            QCOMPARE(handedCode, code - 1);
            if (ending == QStringLiteral("bound")) {
                // Its own bound ends the turn handed on, and only then does the next go.
                QTRY_VERIFY(log.size() >= 2);
                // Only the first two lines are compared, since the waiter has a 30 ms bound as
                // well and may already have logged its own abort.
                QCOMPARE(log.mid(0, 2), (QStringList{"handed abort timeout", "next start"}));
            } else {
                QVERIFY(handed->isHeld());
                // The next command waits until whoever took the turn lets it go.
                QCoreApplication::processEvents();
                // An empty log means the waiter has not started, even after the event loop had a
                // chance to resume it.
                QCOMPARE(log, QStringList());
                // The turn handed on wrote its own read and lets go unanswered: nothing is handed on again.
                queue.sent(22);
                handed.reset();
            }
            // Still 1 after the handed turn has ended, whether by its bound or by the reset, so a
            // handover cannot chain into another.
            QCOMPARE(handedCount, 1);
        }
        QTRY_VERIFY(log.contains(QStringLiteral("next start")));
        next.complete(true);
        // Its holder writes to the log until it ends.
        QTRY_VERIFY(log.contains(QStringLiteral("next end")));
        QTRY_VERIFY(!queue.isBusy());
        QCOMPARE(handedCount, handedOn ? 1 : 0);
    }

    void aTurnGivenBackToTheLinkEndsWithTheLinkOnly()
    {
        Clock::setTimeoutScale(0.001);   // the 30 ms bound no longer applies once given back
        ExchangeQueue queue;
        QString aborted;
        ExchangeTurn turn = await(queue.acquire());
        turn.setAbortHandler([&](std::exception_ptr e) { aborted = errorText(e); });
        // This frees the queue for the next exchange but keeps the abort handler registered, so a
        // link failure can still reach it.
        turn.releaseToLink();
        QVERIFY(!queue.isBusy());
        ExchangeTurn next = await(queue.acquire());
        QVERIFY(next.isHeld());
        // The first turn was acquired earlier, so by the time this later bound has passed its own
        // would have passed too, and the empty text below proves that it no longer applies.
        QTRY_VERIFY(!next.isHeld());   // the bound of the one that holds it
        QVERIFY(aborted.isEmpty());
        queue.failAll(std::make_exception_ptr(DeviceNotConnectedException()));
        // The handler kept since releaseToLink runs inside failAll, although its turn had left the
        // queue.
        QCOMPARE(aborted, QStringLiteral("Device is not connected"));
    }

    void waiterHandedTheTurnAsTheOwnerDiesDoesNotUseIt()
    {
        QStringList log;
        Completer<bool> b;
        // Held by pointer so that the queue can be destroyed while b's coroutine, which has only a
        // raw pointer to it, is still suspended.
        auto queue = std::make_unique<ExchangeQueue>();
        ExchangeTurn first = await(queue->acquire());
        auto tb = holder(queue.get(), "b", &log, b);
        first.release();   // hands the turn to b; b resumes only from the event loop
        queue.reset();     // the owner dies before that
        // b was given the turn but had not resumed, so acquire must throw instead of returning a
        // turn on a destroyed queue.
        QTRY_COMPARE(log, QStringList{"b failed Device is not connected"});
    }

    void releaseIsIdempotentAndMovesWithTheTurn()
    {
        ExchangeQueue queue;
        ExchangeTurn first = await(queue.acquire());
        ExchangeTurn moved = std::move(first);
        // Moving empties the source, so only one object can give the turn back.
        QVERIFY(!first.isHeld());
        QVERIFY(moved.isHeld());
        moved.release();
        // The second release finds nothing held and does nothing; the acquire below shows that the
        // queue still hands out turns.
        moved.release();
        QVERIFY(!queue.isBusy());
        ExchangeTurn next = await(queue.acquire());
        QVERIFY(next.isHeld());
    }
};

QTEST_GUILESS_MAIN(ExchangeQueueTest)
#include "tst_exchange_queue.moc"
