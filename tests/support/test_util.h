#pragma once

#include "radio/utils/hex_util.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <exception>
#include <optional>
#include <type_traits>

/** Bytes from hex text with optional spaces, for readable frame fixtures. */
inline QByteArray hex(const char *text)
{
    return HexUtil::hexToBytes(QString::fromLatin1(text).remove(QLatin1Char(' ')));
}

/**
 * Runs the event loop until the task is done and returns its value (or rethrows its failure).
 * QCoro's waitFor alone never returns from a task that fails, so the failure is caught inside.
 */
template <typename T>
T await(QCoro::Task<T> task)
{
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
        QCoro::waitFor([](QCoro::Task<T> t, std::exception_ptr &e) -> QCoro::Task<> {
            try {
                co_await std::move(t);
            } catch (...) {
                e = std::current_exception();
            }
        }(std::move(task), error));
        if (error)
            std::rethrow_exception(error);
    } else {
        std::optional<T> result;
        QCoro::waitFor([](QCoro::Task<T> t, std::optional<T> &r, std::exception_ptr &e) -> QCoro::Task<> {
            try {
                r.emplace(co_await std::move(t));
            } catch (...) {
                e = std::current_exception();
            }
        }(std::move(task), result, error));
        if (error)
            std::rethrow_exception(error);
        return std::move(*result);
    }
}
