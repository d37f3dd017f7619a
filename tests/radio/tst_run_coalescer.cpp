/*
 * Checks a queue that runs one piece of asynchronous work at a time and merges requests by key
 * while it is busy. The tests hold the first run at a gate, send more requests, then open the gate
 * and compare what ran, in which order and with which values. Destroying the queue in the middle
 * of a run is covered separately.
 */
#include "radio/exceptions/errors.h"
#include "radio/utils/completer.h"
#include "radio/utils/run_coalescer.h"
#include "test_base.h"

namespace {
using Runs = QStringList;   // "key=value" in the order the work ran
}

class RunCoalescerTest : public TestBase
{
    Q_OBJECT

private Q_SLOTS:
    void requestsWhileARunGoes_data()
    {
        // The first request starts a run that waits until the test lets it go; the others come meanwhile.
        QTest::addColumn<QStringList>("requests");   // "key=value"
        QTest::addColumn<int>("maxWaiting");
        QTest::addColumn<Runs>("runs");
        QTest::addColumn<int>("dropped");
        // The running key can wait for one more run. The values 2, 3 and 4 fall into that single
        // slot and the last one wins.
        QTest::newRow("the running key once more, however often")
            << QStringList{"a=1", "a=2", "a=3", "a=4"} << 8 << Runs{"a=1", "a=4"} << 0;
        QTest::newRow("a waiting key takes the latest value")
            << QStringList{"a=1", "b=1", "b=2", "b=3"} << 8 << Runs{"a=1", "b=3"} << 0;
        // A new value does not move a key: c came before b, so c=2 still runs ahead of b=1.
        QTest::newRow("distinct keys in the order they came")
            << QStringList{"a=1", "c=1", "b=1", "c=2"} << 8 << Runs{"a=1", "c=2", "b=1"} << 0;
        // The limit counts waiting keys and not the running one. While a runs, b and c fill both
        // places and d is refused, but b=2 is accepted because b already has a place.
        QTest::newRow("beyond the limit new keys are dropped")
            << QStringList{"a=1", "b=1", "c=1", "d=1", "b=2"} << 2 << Runs{"a=1", "b=2", "c=1"} << 1;
        QTest::newRow("a failing run does not stop the next")
            << QStringList{"fail=1", "a=1"} << 8 << Runs{"fail=1", "a=1"} << 0;
    }
    void requestsWhileARunGoes()
    {
        QFETCH(QStringList, requests);
        QFETCH(int, maxWaiting);
        QFETCH(Runs, runs);
        QFETCH(int, dropped);
        Runs ran;
        // Declared before the coalescer, so it is still there for a run that waits on it.
        Completer<bool> gate;
        RunCoalescer<QString> coalescer(
            QStringLiteral("the test work"),
            [&](QByteArray key, QString value) -> QCoro::Task<> {
                // Recorded before the wait and before the throw, so the list shows runs that
                // started, including the failing one.
                ran << QString::fromLatin1(key) + QLatin1Char('=') + value;
                // Just the first run is held back. After ran.clear() below, the run for z counts
                // as first again and passes because the gate is already open.
                if (ran.size() == 1)
                    co_await gate.wait();
                if (key == "fail")
                    throw TextError(QStringLiteral("refused"));
            },
            maxWaiting);
        int refused = 0;
        for (const QString &request : requests) {
            const QStringList parts = request.split(QLatin1Char('='));
            if (!coalescer.request(parts[0].toLatin1(), parts[1]))
                ++refused;
        }
        // No event loop has run yet, so this also shows that request() starts the first run
        // directly.
        QCOMPARE(ran.size(), 1);
        QVERIFY(coalescer.isBusy());
        QCOMPARE(refused, dropped);
        gate.complete(true);
        QTRY_VERIFY(!coalescer.isBusy());
        QCOMPARE(ran, runs);
        QCOMPARE(coalescer.waiting(), 0);

        // Idle again: the next request runs at once.
        ran.clear();
        QVERIFY(coalescer.request("z", QStringLiteral("9")));
        QTRY_VERIFY(!coalescer.isBusy());
        QCOMPARE(ran, Runs{"z=9"});
    }

    void nothingWaitingStartsOnceItsOwnerIsGone()
    {
        int ran = 0;
        int finished = 0;
        Completer<bool> gate;
        // Without a value type the work is identified by its key alone. The pointer lets the test
        // destroy the coalescer while a run is suspended.
        auto coalescer = std::make_unique<RunCoalescer<>>(QStringLiteral("the test work"),
                                                          [&](QByteArray, std::monostate) -> QCoro::Task<> {
                                                              ++ran;
                                                              co_await gate.wait();
                                                              ++finished;
                                                          });
        coalescer->request("a");
        coalescer->request("b");
        // At this point a is suspended at the gate and b is waiting. The run of a must still
        // finish, and it reaches finished through the lambda's captures, so the callable has to
        // live longer than its owner; b must not start.
        coalescer.reset();
        gate.complete(true);
        QTRY_COMPARE(finished, 1);
        QCOMPARE(ran, 1);
    }
};

QTEST_GUILESS_MAIN(RunCoalescerTest)
#include "tst_run_coalescer.moc"
