#pragma once

#include "radio/exceptions/errors.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>
#include <type_traits>
#include <utility>

/** Runs a flaky radio step up to three times in a row. */
class RetryUtil
{
public:
    static constexpr int maxAttempts = 3;

    /**
     * Awaits action(1), then action(2) and action(3) while they fail, with no pause between them,
     * and gives the first result; after the third failure, or a cancellation, fails with that failure.
     */
    template <typename Action, typename T = typename std::invoke_result_t<Action &, int>::value_type>
    static QCoro::Task<T> autoRetry(Action action)
    {
        std::exception_ptr failure;
        for (int attempt = 1; attempt <= maxAttempts; ++attempt) {
            try {
                if constexpr (std::is_void_v<T>) {
                    co_await action(attempt);
                    logSuccess(attempt);
                    co_return;
                } else {
                    T result = co_await action(attempt);
                    logSuccess(attempt);
                    co_return result;
                }
            } catch (...) {
                failure = std::current_exception();
            }
            logFailure(attempt, failure);
            if (isCancellation(failure))
                break;   // its asker is gone
        }
        std::rethrow_exception(failure);
    }

private:
    static void logSuccess(int attempt);
    static void logFailure(int attempt, const std::exception_ptr &failure);
};
