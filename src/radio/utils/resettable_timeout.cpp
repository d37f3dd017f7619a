/*
 * Wraps a single-shot QTimer that the first reset() creates and later ones reuse, so an object
 * that was never started owns no timer.
 */
#include "radio/utils/resettable_timeout.h"

#include "radio/utils/clock.h"

ResettableTimeout::ResettableTimeout(std::chrono::milliseconds duration, std::function<void()> callback)
    : m_duration(duration), m_callback(std::move(callback))
{
}

void ResettableTimeout::reset()
{
    if (!m_timer) {
        m_timer = std::make_unique<QTimer>();
        m_timer->setSingleShot(true);
        QObject::connect(m_timer.get(), &QTimer::timeout, m_timer.get(), [this] {
            // A copy, because the callback may destroy this object (a download that gives up).
            const auto callback = m_callback;
            if (callback)
                callback();
        });
    }
    // Starting a running QTimer stops it first, which is what pushes the deadline back.
    m_timer->start(Clock::scaled(m_duration));
}

void ResettableTimeout::cancel()
{
    if (m_timer)
        m_timer->stop();
}
