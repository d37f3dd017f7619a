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
    try {
        ExchangeTurn turn = co_await queue->acquire(std::move(stop));
        log->append(name + QStringLiteral(" start"));
        turn.setAbortHandler([log, name](std::exception_ptr e) { log->append(name + QStringLiteral(" abort ") + errorText(e)); });
        co_await letGo.wait();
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
        QCOMPARE(queue.queuedCount(), 2);
        c.complete(true);   // c is done early but must still wait its turn
        b.complete(true);
        a.complete(true);
        QTRY_COMPARE(log, (QStringList{"a start", "a end", "b start", "b end", "c start", "c end"}));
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
        QTRY_VERIFY(log.contains("b start"));
        a.complete(true);
        b.complete(true);
        QTRY_COMPARE(log.last(), QStringLiteral("b end"));
    }

    void touchRestartsTheBound()
    {
        Clock::setTimeoutScale(0.02);   // 600 ms, three times each pause below: a loaded machine's late wake-up still touches in time
        ExchangeQueue queue;
        bool aborted = false;
        ExchangeTurn turn = await(queue.acquire());
        turn.setAbortHandler([&](std::exception_ptr) { aborted = true; });
        for (int i = 0; i < 6; ++i) {
            QTest::qWait(200);
            turn.touch();
        }
        QVERIFY(!aborted);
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
        QTRY_COMPARE(log.size(), 4);
        QCOMPARE(log.mid(1), (QStringList{"a abort Device is not connected", "b failed Device is not connected",
                                          "c failed Device is not connected"}));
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
        bGone.request_stop();   // leaves the queue unserved
        aGone.request_stop();   // gives back the held turn
        QTRY_COMPARE(log, (QStringList{"a start", "a abort cancelled", "b failed cancelled", "c start"}));
        c.complete(true);
        a.complete(true);
        QTRY_VERIFY(!queue.isBusy());
        QVERIFY(log.contains("c end"));
    }

    void aStopWithItsCommandUnansweredPassesTheTurnOn_data()
    {
        QTest::addColumn<bool>("written");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<bool>("handedOn");
        QTest::newRow("written, unanswered: the radio still owes it") << true << false << true;
        QTest::newRow("nothing written yet") << false << false << false;
        QTest::newRow("written and answered") << true << true << false;
    }
    void aStopWithItsCommandUnansweredPassesTheTurnOn()
    {
        QFETCH(bool, written);
        QFETCH(bool, answered);
        QFETCH(bool, handedOn);
        // Declared before the queue, whose end still reaches them.
        QStringList log;
        Completer<bool> next;
        QString aborted;
        ExchangeQueue queue;
        std::optional<ExchangeTurn> handed;
        int handedCode = -1;
        queue.onStoppedInFlight([&](ExchangeTurn turn, int code) {
            handedCode = code;
            handed.emplace(std::move(turn));
        });
        std::stop_source gone;
        ExchangeTurn turn = await(queue.acquire(gone.get_token()));
        turn.setAbortHandler([&](std::exception_ptr e) { aborted = errorText(e); });
        if (written)
            queue.sent(20);
        if (answered)
            turn.answered();
        auto tn = holder(&queue, "next", &log, next);
        gone.request_stop();
        QCOMPARE(aborted, QStringLiteral("cancelled"));
        QVERIFY(!turn.isHeld());
        QCOMPARE(bool(handed), handedOn);
        if (handedOn) {
            QCOMPARE(handedCode, 20);
            QVERIFY(handed->isHeld());
            // The next command waits until whoever took the turn lets it go.
            QCoreApplication::processEvents();
            QCOMPARE(log, QStringList());
            handed.reset();
        }
        QTRY_COMPARE(log, QStringList{"next start"});
        next.complete(true);
        QTRY_VERIFY(!queue.isBusy());
    }

    void aTurnGivenBackToTheLinkEndsWithTheLinkOnly()
    {
        Clock::setTimeoutScale(0.001);   // the 30 ms bound no longer applies once given back
        ExchangeQueue queue;
        QString aborted;
        ExchangeTurn turn = await(queue.acquire());
        turn.setAbortHandler([&](std::exception_ptr e) { aborted = errorText(e); });
        turn.releaseToLink();
        QVERIFY(!queue.isBusy());
        ExchangeTurn next = await(queue.acquire());
        QVERIFY(next.isHeld());
        QTRY_VERIFY(!next.isHeld());   // the bound of the one that holds it
        QVERIFY(aborted.isEmpty());
        queue.failAll(std::make_exception_ptr(DeviceNotConnectedException()));
        QCOMPARE(aborted, QStringLiteral("Device is not connected"));
    }

    void waiterHandedTheTurnAsTheOwnerDiesDoesNotUseIt()
    {
        QStringList log;
        Completer<bool> b;
        auto queue = std::make_unique<ExchangeQueue>();
        ExchangeTurn first = await(queue->acquire());
        auto tb = holder(queue.get(), "b", &log, b);
        first.release();   // hands the turn to b; b resumes only from the event loop
        queue.reset();     // the owner dies before that
        QTRY_COMPARE(log, QStringList{"b failed Device is not connected"});
    }

    void releaseIsIdempotentAndMovesWithTheTurn()
    {
        ExchangeQueue queue;
        ExchangeTurn first = await(queue.acquire());
        ExchangeTurn moved = std::move(first);
        QVERIFY(!first.isHeld());
        QVERIFY(moved.isHeld());
        moved.release();
        moved.release();
        QVERIFY(!queue.isBusy());
        ExchangeTurn next = await(queue.acquire());
        QVERIFY(next.isHeld());
    }
};

QTEST_GUILESS_MAIN(ExchangeQueueTest)
#include "tst_exchange_queue.moc"
