#pragma once

#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

/**
 * A one-shot timer whose deadline each reset() pushes back by the full duration; it calls back on
 * the event loop. Destroying it cancels it.
 */
class ResettableTimeout
{
public:
    ResettableTimeout(std::chrono::milliseconds duration, std::function<void()> callback);
    ResettableTimeout(const ResettableTimeout &) = delete;
    ResettableTimeout &operator=(const ResettableTimeout &) = delete;

    /** Cancels the running timer, if any, and starts a new one of the full duration. */
    void reset();
    /** Stops the running timer, if any, until the next reset(). */
    void cancel();

    std::chrono::milliseconds duration() const { return m_duration; }

private:
    std::chrono::milliseconds m_duration;
    std::function<void()> m_callback;
    std::unique_ptr<QTimer> m_timer;
};
