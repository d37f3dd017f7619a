/*
 * Checks that a coroutine mutex hands the lock on in arrival order and lets go of it when its
 * holder throws.
 */
#include "radio/exceptions/errors.h"
#include "radio/utils/async_mutex.h"
#include "test_base.h"
#include "test_util.h"

#include <QCoro/QCoroTimer>

#include <QTimer>

class AsyncMutexTest : public TestBase
{
    Q_OBJECT
private Q_SLOTS:
    void waitersAreServedInArrivalOrder()
    {
        AsyncMutex mutex;
        QStringList trace;
        auto worker = [](AsyncMutex *m, QStringList *log, QString name, int ms) -> QCoro::Task<> {
            auto guard = co_await m->lock();
            *log << name + "+";
            QTimer timer;
            timer.start(ms);
            co_await timer;
            *log << name + "-";
        };
        auto a = worker(&mutex, &trace, "a", 5);
        auto b = worker(&mutex, &trace, "b", 1);
        auto c = worker(&mutex, &trace, "c", 1);
        // A QCoro task starts running when it is called, so a already holds the lock and b and c
        // are queued. Awaiting c first works because a and b must finish before it. Without the
        // lock, the 1 ms workers would end before a with its 5 ms.
        await(std::move(c));
        await(std::move(a));
        await(std::move(b));
        QCOMPARE(trace, (QStringList{"a+", "a-", "b+", "b-", "c+", "c-"}));
        QVERIFY(!mutex.isLocked());
    }

    void failingHolderReleases()
    {
        AsyncMutex mutex;
        // The co_return after the throw makes the lambda a coroutine, so the exception travels
        // inside the task instead of leaving the call directly.
        QVERIFY_THROWS_EXCEPTION(TextError, await(mutex.protect([]() -> QCoro::Task<int> {
            throw TextError("error");
            co_return 0;
        })));
        QVERIFY(!mutex.isLocked());
        const int value = await(mutex.protect([]() -> QCoro::Task<int> { co_return 7; }));
        QCOMPARE(value, 7);
    }
};

QTEST_GUILESS_MAIN(AsyncMutexTest)
#include "tst_async_mutex.moc"
