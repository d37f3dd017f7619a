#pragma once

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>

/**
 * A one-shot result that a coroutine awaits and a callback completes. Only the first completion
 * counts, and the waiter is resumed from the event loop, never inside the completing call. (QCoro's
 * signal awaiter resumes once per queued emission, so a signal raised twice before delivery resumes
 * a finished wait: the reply waiting must not rest on it.)
 */
template <typename T>
class Completer
{
    struct State {
        std::optional<T> value;
        std::exception_ptr error;
        bool done = false;
        bool timedOut = false;
        std::coroutine_handle<> waiter;
        std::unique_ptr<QTimer> timer;

        void finish()
        {
            done = true;
            if (timer)
                timer->stop();
            if (auto handle = std::exchange(waiter, {})) {
                QMetaObject::invokeMethod(QCoreApplication::instance(), [handle] { handle.resume(); },
                                          Qt::QueuedConnection);
            }
        }
    };

public:
    Completer() : m_state(std::make_shared<State>()) {}

    bool isDone() const { return m_state->done; }

    /** Returns false when the result was already decided. */
    bool complete(T value)
    {
        if (m_state->done)
            return false;
        m_state->value = std::move(value);
        m_state->finish();
        return true;
    }

    bool fail(std::exception_ptr error)
    {
        if (m_state->done)
            return false;
        m_state->error = std::move(error);
        m_state->finish();
        return true;
    }

    template <typename E>
    bool fail(E error) { return fail(std::make_exception_ptr(std::move(error))); }

    /**
     * Awaits the result: its value, or its failure rethrown; an empty optional when the time-out
     * (if any) ran out first. A time-out counts as the decision: later completions are ignored.
     */
    auto wait(std::optional<std::chrono::milliseconds> timeout = std::nullopt)
    {
        struct Awaiter {
            std::shared_ptr<State> state;
            std::optional<std::chrono::milliseconds> timeout;

            bool await_ready() const noexcept { return state->done; }
            void await_suspend(std::coroutine_handle<> handle)
            {
                state->waiter = handle;
                if (timeout) {
                    state->timer = std::make_unique<QTimer>();
                    state->timer->setSingleShot(true);
                    std::weak_ptr<State> weak = state;
                    QObject::connect(state->timer.get(), &QTimer::timeout, [weak] {
                        if (auto s = weak.lock(); s && !s->done) {
                            s->timedOut = true;
                            s->finish();
                        }
                    });
                    state->timer->start(*timeout);
                }
            }
            std::optional<T> await_resume()
            {
                if (state->error)
                    std::rethrow_exception(state->error);
                if (state->timedOut)
                    return std::nullopt;
                return state->value;
            }
        };
        return Awaiter{m_state, timeout};
    }

private:
    std::shared_ptr<State> m_state;
};
