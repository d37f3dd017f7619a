/*
 * Holds the time source and the time-out scale in function-local statics that the Clock methods
 * read and replace.
 */
#include "radio/utils/clock.h"

#include <cmath>

namespace {
std::function<qint64()> &source()
{
    static std::function<qint64()> s;
    return s;
}
double &scale()
{
    static double s = 1.0;
    return s;
}
} // namespace

qint64 Clock::nowMs()
{
    return source() ? source()() : QDateTime::currentMSecsSinceEpoch();
}

void Clock::setSource(std::function<qint64()> s) { source() = std::move(s); }

std::chrono::milliseconds Clock::scaled(std::chrono::milliseconds duration)
{
    // Zero and negative durations pass unchanged. The 1 ms floor lifts positive ones: 20 ms at
    // scale 0.01 rounds to 0 and becomes 1.
    if (scale() == 1.0 || duration.count() <= 0)
        return duration;
    return std::chrono::milliseconds(std::max<qint64>(1, std::llround(double(duration.count()) * scale())));
}

void Clock::setTimeoutScale(double s) { scale() = s > 0 ? s : 1.0; }

double Clock::timeoutScale() { return scale(); }
