#pragma once

#include "radio/exceptions/errors.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <type_traits>

/** Watches a task from outside: whether it ended, with which value or failure text. */
template <typename T>
struct TaskProbe {
    bool done = false;
    std::optional<T> value;
    QString error;
    std::exception_ptr exception;
};

template <typename T>
std::shared_ptr<TaskProbe<T>> probe(QCoro::Task<T> task)
{
    auto result = std::make_shared<TaskProbe<T>>();
    [](QCoro::Task<T> t, std::shared_ptr<TaskProbe<T>> out) -> QCoro::Task<> {
        try {
            out->value = co_await std::move(t);
        } catch (const std::exception &e) {
            out->error = errorText(e);
            out->exception = std::current_exception();
        }
        out->done = true;
    }(std::move(task), result);
    return result;
}

/** A task without a value reports true when it ends well. */
inline std::shared_ptr<TaskProbe<bool>> probe(QCoro::Task<> task)
{
    return probe([](QCoro::Task<> t) -> QCoro::Task<bool> {
        co_await std::move(t);
        co_return true;
    }(std::move(task)));
}
