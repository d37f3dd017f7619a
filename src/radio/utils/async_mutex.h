#pragma once

#include "radio/utils/completer.h"

#include <QCoro/QCoroTask>

#include <deque>
#include <type_traits>
#include <utility>

/**
 * A lock for coroutines on the main loop: waiters get it first come, first served; it is not
 * re-entrant (a holder that locks again waits for itself). The guard releases it when it goes out of
 * scope, so a failing holder releases it too.
 */
class AsyncMutex
{
public:
    class Guard
    {
    public:
        Guard() = default;
        explicit Guard(AsyncMutex *mutex) : m_mutex(mutex) {}
        Guard(Guard &&other) noexcept : m_mutex(std::exchange(other.m_mutex, nullptr)) {}
        Guard &operator=(Guard &&other) noexcept
        {
            if (this != &other) {
                unlock();
                m_mutex = std::exchange(other.m_mutex, nullptr);
            }
            return *this;
        }
        Guard(const Guard &) = delete;
        Guard &operator=(const Guard &) = delete;
        ~Guard() { unlock(); }

        void unlock()
        {
            if (auto *mutex = std::exchange(m_mutex, nullptr))
                mutex->release();
        }

    private:
        AsyncMutex *m_mutex = nullptr;
    };

    AsyncMutex() = default;
    AsyncMutex(const AsyncMutex &) = delete;
    AsyncMutex &operator=(const AsyncMutex &) = delete;

    bool isLocked() const { return m_locked; }

    QCoro::Task<Guard> lock()
    {
        if (!m_locked) {
            m_locked = true;
            co_return Guard(this);
        }
        Completer<bool> turn;
        m_waiters.push_back(turn);
        co_await turn.wait();
        // The releasing holder handed the lock over without unlocking it.
        co_return Guard(this);
    }

    /** Runs the work under the lock and releases it however the work ends. */
    template <typename F>
    auto protect(F work) -> std::invoke_result_t<F>
    {
        Guard guard = co_await lock();
        co_return co_await work();
    }

private:
    void release()
    {
        if (m_waiters.empty()) {
            m_locked = false;
            return;
        }
        Completer<bool> next = m_waiters.front();
        m_waiters.pop_front();
        next.complete(true);
    }

    bool m_locked = false;
    std::deque<Completer<bool>> m_waiters;
};
