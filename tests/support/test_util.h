#pragma once

#include "radio/utils/hex_util.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QString>

#include <exception>
#include <optional>
#include <type_traits>

/** Bytes from hex text with optional spaces, for readable frame fixtures. */
inline QByteArray hex(const char *text)
{
    return HexUtil::hexToBytes(QString::fromLatin1(text).remove(QLatin1Char(' ')));
}

namespace TestUtilDetail {

template <typename T>
QCoro::Task<> settle(QCoro::Task<T> task, std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> *result,
                     std::exception_ptr *error, bool *done, QEventLoop *loop)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            result->emplace(true);
        } else {
            result->emplace(co_await std::move(task));
        }
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
    loop->quit();
}

} // namespace TestUtilDetail

/**
 * Runs the event loop until the task is done and returns its value (or rethrows its failure).
 * QCoro::waitFor is not used: it drops a failure and then waits forever.
 */
template <typename T>
T await(QCoro::Task<T> task)
{
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    std::exception_ptr error;
    bool done = false;
    QEventLoop loop;
    auto settling = TestUtilDetail::settle(std::move(task), &result, &error, &done, &loop);
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}
