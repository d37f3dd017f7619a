/*
 * Checks an emitter that queues deliveries on the event loop instead of calling listeners inside
 * emit, plus the logging of failures in detached coroutines. Listeners are registered under an
 * integer or string key, and the handle returned by the registration is what removes them. Because
 * delivery comes later, the tests emit first, then turn the event loop and look at what was
 * recorded. The failure tests read the in-memory log, which they share and therefore clear first.
 */
#include "radio/event_emitter.h"
#include "radio/logging/app_logger.h"
#include "radio/utils/task_util.h"
#include "test_base.h"

#include <QCoro/QCoroTimer>

#include <QTimer>

class EventEmitterTest : public TestBase
{
    Q_OBJECT
private Q_SLOTS:
    void deliveriesRunAfterEmitInRegistrationOrder()
    {
        EventEmitter emitter;
        QStringList calls;
        emitter.on(7, [&](const std::any &data) { calls << QStringLiteral("a%1").arg(std::any_cast<int>(data)); });
        // The typed form unwraps the value before the call, whereas the listener above gets the
        // std::any and casts it itself.
        emitter.on<int>(7, [&](int value) { calls << QStringLiteral("b%1").arg(value); });
        emitter.emit(7, 1);
        emitter.emit(7, 2);
        QVERIFY(calls.isEmpty());
        // Both listeners see value 1 before either sees 2: deliveries go emit by emit, and by
        // registration order within one emit.
        QTRY_COMPARE(calls, (QStringList{"a1", "b1", "a2", "b2"}));
    }

    void onceRunsOnceWhenEmittedTwice()
    {
        EventEmitter emitter;
        int calls = 0;
        bool removedWhileRunning = false;
        emitter.once(5, [&](const std::any &) {
            ++calls;
            // The count is read from inside the listener's own call, so it must be taken out
            // before it runs, not after.
            removedWhileRunning = emitter.listenerCount(5) == 0;
        });
        emitter.emit(5);
        emitter.emit(5);
        // Waiting for calls to reach 1 would stop too early to notice a second delivery, so the
        // loop is turned a fixed number of times.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(calls, 1);
        QVERIFY(removedWhileRunning);
    }

    void removedBeforeDeliveryIsNotCalled()
    {
        EventEmitter emitter;
        int first = 0, second = 0;
        auto a = emitter.on(3, [&](const std::any &) { ++first; });
        emitter.on(3, [&](const std::any &) { ++second; });
        emitter.emit(3);
        emitter.off(3, a);
        // The second listener was registered later, so once it has run, a delivery to the first
        // would already have shown.
        QTRY_COMPARE(second, 1);
        QCOMPARE(first, 0);
    }

    void sameCallbackTwiceIsTwoRegistrations()
    {
        EventEmitter emitter;
        int calls = 0;
        auto callback = [&](const std::any &) { ++calls; };
        // The handle identifies one registration, not the callable, so removing it leaves the
        // other copy in place.
        auto a = emitter.on("rx", callback);
        emitter.on("rx", callback);
        emitter.off("rx", a);
        emitter.emit("rx");
        QTRY_COMPARE(calls, 1);
    }

    void offAllKeepsOnlyTheGivenKeys()
    {
        EventEmitter emitter;
        QStringList calls;
        emitter.on("connected", [&](const std::any &) { calls << "connected"; });
        emitter.on("disconnected", [&](const std::any &) { calls << "disconnected"; });
        auto code = emitter.on(0, [&](const std::any &) { calls << "ok"; });
        emitter.offAll({"connected", "disconnected"});
        // The handle outlives the registration, but its callback has been cleared.
        QVERIFY(!code->listener);
        emitter.off(0, code);   // its key is gone: only clears, does not fail
        emitter.emit(0);
        emitter.emit("disconnected");
        emitter.emit("connected");
        // The order follows the emits, not the registrations, and "ok" is missing although key 0
        // was emitted first.
        QTRY_COMPARE(calls, (QStringList{"disconnected", "connected"}));
        emitter.offAll();
        QCOMPARE(emitter.listenerCount("connected"), 0);
    }

    void emitWithoutListenersDoesNothing()
    {
        EventEmitter emitter;
        emitter.emit(99);
        auto a = emitter.on(4, [](const std::any &) { QFAIL("called"); });
        emitter.off(4, a);
        // A null handle is accepted and changes nothing.
        emitter.off(4, nullptr);
        emitter.emit(4);
        QCoreApplication::processEvents();
        QCOMPARE(emitter.listenerCount(4), 0);
    }

    void throwingListenerDoesNotStopTheOthers()
    {
        EventEmitter emitter;
        MemoryLogger::clear();
        int later = 0;
        emitter.on(1, [](const std::any &) { throw std::runtime_error("boom"); });
        emitter.on<QString>(1, [](const QString &) {});   // wrong data type: a failed delivery too
        emitter.on(1, [&](const std::any &) { ++later; });
        emitter.emit(1, 42);
        emitter.emit(1, 43);
        QTRY_COMPARE(later, 2);
        // The counting listener was registered last, so when it has run twice the failures ahead
        // of it have been logged.
        const QStringList lines = MemoryLogger::lines();
        QCOMPARE(lines.filter(QStringLiteral("[EventEmitter] unhandled failure in a listener of 1: boom")).size(), 2);
        // Each of the two emits fails twice, once by the throw and once because an int is not a
        // QString: 2 x 2 = 4 lines.
        QCOMPARE(lines.filter(QStringLiteral("unhandled failure")).size(), 4);
    }

    void unawaitedTaskFailureIsLogged()
    {
        MemoryLogger::clear();
        bool done = false;
        // The flag is a parameter, not a capture: parameters are copied into the coroutine frame,
        // while captures live in the lambda, a temporary that is gone before the timer fires.
        detachTask([](bool *flag) -> QCoro::Task<> {
            QTimer timer;
            timer.start(1);
            co_await timer;
            *flag = true;
            throw TextError(QStringLiteral("timeout"));
        }(&done), QStringLiteral("the test"));
        QTRY_VERIFY(done);
        // The flag is set before the throw, so the log line is waited for separately.
        QTRY_COMPARE(MemoryLogger::lines().filter(QStringLiteral("[Task] unhandled failure in the test: timeout")).size(), 1);
    }
};

QTEST_GUILESS_MAIN(EventEmitterTest)
#include "tst_event_emitter.moc"
