#pragma once

#include "radio/utils/hex_util.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QFile>
#include <QString>

#include <exception>
#include <optional>
#include <type_traits>

/** Bytes from hex text with optional spaces, for readable frame fixtures. */
inline QByteArray hex(const char *text)
{
    return HexUtil::hexToBytes(QString::fromLatin1(text).remove(QLatin1Char(' ')));
}

/** A file's bytes as they are on disk; none for a file that cannot be read. */
inline QByteArray fileContents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/** Writes the whole file anew; false when it could not be written whole. */
inline bool writeFileContents(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

/**
 * Runs the event loop until the task is done and returns its value (or rethrows its failure).
 * QCoro::waitFor alone never returns from a task that fails: its loop is only quit on success.
 */
template <typename T>
T await(QCoro::Task<T> task)
{
    std::exception_ptr failure;
    if constexpr (std::is_void_v<T>) {
        QCoro::waitFor([](QCoro::Task<T> t, std::exception_ptr &f) -> QCoro::Task<> {
            try {
                co_await std::move(t);
            } catch (...) {
                f = std::current_exception();
            }
        }(std::move(task), failure));
        if (failure)
            std::rethrow_exception(failure);
    } else {
        std::optional<T> result;
        QCoro::waitFor([](QCoro::Task<T> t, std::optional<T> &r, std::exception_ptr &f) -> QCoro::Task<> {
            try {
                r.emplace(co_await std::move(t));
            } catch (...) {
                f = std::current_exception();
            }
        }(std::move(task), result, failure));
        if (failure)
            std::rethrow_exception(failure);
        return std::move(*result);
    }
}
