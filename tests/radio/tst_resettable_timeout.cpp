/*
 * Checks a one-shot timer that starts with reset(), begins its full duration anew with each
 * further reset() and is stopped by cancel() or by its destruction. The tests count callbacks in
 * local variables and let the event loop run until a known point, then look at the count. Clock's
 * timeout scale is set before each test, so the durations in the code are nominal.
 */
#include "radio/utils/clock.h"
#include "radio/utils/resettable_timeout.h"
#include "test_base.h"

#include <QCoro/QCoroTimer>

#include <optional>

using namespace std::chrono_literals;

/*
 * Negative checks wait for a second, longer timer instead of sleeping: timers due together run in
 * deadline order, so the outcome does not depend on how busy the machine is.
 */
class ResettableTimeoutTest : public TestBase
{
    Q_OBJECT
protected:
    // With this scale 10s lasts 100 ms and 30s lasts 300 ms.
    void setUp() override { Clock::setTimeoutScale(0.01); }

private Q_SLOTS:
    void firesOnceAfterReset()
    {
        int fired = 0;
        ResettableTimeout timeout(10s, [&] { ++fired; });
        bool later = false;
        // Three times the tested duration, so a timer that wrongly repeats would fire again at 20s
        // and be caught with a count above 1.
        ResettableTimeout sentinel(30s, [&] { later = true; });
        timeout.reset();
        sentinel.reset();
        QTRY_VERIFY(later);
        QCOMPARE(fired, 1);
    }

    void nothingBeforeTheFirstReset()
    {
        int fired = 0;
        ResettableTimeout timeout(10s, [&] { ++fired; });
        // Cancelling a timer that was never started must be harmless and must not start it.
        timeout.cancel();
        bool later = false;
        ResettableTimeout sentinel(20s, [&] { later = true; });
        sentinel.reset();
        QTRY_VERIFY(later);
        QCOMPARE(fired, 0);
    }

    void resetEveryFiveSecondsKeepsItFromFiring()
    {
        int fired = 0;
        ResettableTimeout timeout(10s, [&] { ++fired; });
        int resets = 0;
        // Starts at -1 so that a coroutine which never reached its last line cannot pass for a
        // count of 0.
        int firedWhileResetting = -1;
        QCoro::waitFor([&]() -> QCoro::Task<> {
            timeout.reset();
            // Six pauses of 5s make 30s, three times the duration, yet each reset comes with about
            // 5s still to go.
            for (; resets < 6; ++resets) {
                co_await QCoro::sleepFor(Clock::scaled(5s));
                timeout.reset();
            }
            // Sampled here because the last reset() leaves the timer running, and it may fire as
            // soon as the event loop goes on.
            firedWhileResetting = fired;
        }());
        QCOMPARE(resets, 6);
        QCOMPARE(firedWhileResetting, 0);
        // Once the resets stop it fires, one full duration after the last one.
        QTRY_COMPARE(fired, 1);
    }

    void cancelStopsItUntilTheNextReset()
    {
        int fired = 0;
        ResettableTimeout timeout(10s, [&] { ++fired; });
        timeout.reset();
        timeout.cancel();
        bool later = false;
        ResettableTimeout sentinel(20s, [&] { later = true; });
        sentinel.reset();
        QTRY_VERIFY(later);
        QCOMPARE(fired, 0);

        timeout.reset();
        QTRY_COMPARE(fired, 1);
    }

    void callbackMayRearmOrDestroyIt()
    {
        int fired = 0;
        // Held in an optional so that the callback can name the object it belongs to, and in the
        // second case destroy it.
        std::optional<ResettableTimeout> rearming;
        rearming.emplace(5s, [&] {
            if (++fired < 3)
                rearming->reset();
        });
        rearming->reset();
        QTRY_COMPARE(fired, 3);

        bool gaveUp = false;
        std::optional<ResettableTimeout> download;
        // Here download.reset() empties the optional and so destroys the timer from within its own
        // callback, whereas download->reset() below starts it. The flag is set first because the
        // lambda's captures may be gone after that.
        download.emplace(5s, [&] {
            gaveUp = true;
            download.reset();
        });
        download->reset();
        QTRY_VERIFY(gaveUp);
        QVERIFY(!download);
    }

    void destroyingItCancelsIt()
    {
        int fired = 0;
        {
            ResettableTimeout timeout(10s, [&] { ++fired; });
            timeout.reset();
        }
        bool later = false;
        ResettableTimeout sentinel(20s, [&] { later = true; });
        sentinel.reset();
        QTRY_VERIFY(later);
        QCOMPARE(fired, 0);
    }
};

QTEST_GUILESS_MAIN(ResettableTimeoutTest)
#include "tst_resettable_timeout.moc"
