#pragma once

#include <QDateTime>

#include <chrono>
#include <functional>

/**
 * The one source of the current time and of time-out lengths. Tests replace the time source and
 * shrink every specified duration by a scale; the application keeps the system clock and scale 1.
 */
class Clock
{
public:
    static qint64 nowMs();
    static qint64 nowSeconds() { return nowMs() / 1000; }
    static QDateTime nowLocal() { return QDateTime::fromMSecsSinceEpoch(nowMs()); }

    /** Replaces the time source (Unix milliseconds); an empty function restores the system clock. */
    static void setSource(std::function<qint64()> source);

    /** A specified duration as the timers run it: multiplied by the time-out scale, at least 1 ms. */
    static std::chrono::milliseconds scaled(std::chrono::milliseconds duration);
    static int scaledMs(qint64 ms) { return int(scaled(std::chrono::milliseconds(ms)).count()); }
    static void setTimeoutScale(double scale);
    static double timeoutScale();
};
