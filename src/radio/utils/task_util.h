#pragma once

#include "radio/exceptions/errors.h"
#include "radio/logging/app_logger.h"

#include <QCoro/QCoroTask>

/**
 * Runs a task that nobody awaits. Its failure is logged as unhandled instead of being lost (QCoro
 * keeps the exception of an unawaited task and drops it) or aborting the process.
 */
template <typename T>
void detachTask(QCoro::Task<T> task, QString what)
{
    [](QCoro::Task<T> t, QString name) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (const std::exception &e) {
            AppLogger::logDebug(QStringLiteral("[Task] unhandled failure in %1: %2").arg(name, errorText(e)));
        } catch (...) {
            AppLogger::logDebug(QStringLiteral("[Task] unhandled failure in %1").arg(name));
        }
    }(std::move(task), std::move(what));
}
