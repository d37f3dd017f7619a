/*
 * Hands each message or question to the one Dialogs object installed for the process. A static
 * call looks the object up when it runs and awaits the matching virtual method, so the caller's
 * task ends when the dialog's own task does. With none installed, a message call logs its text and
 * completes at once.
 */
#include "services/ui/dialogs.h"

#include "radio/exceptions/errors.h"
#include "radio/logging/app_logger.h"

namespace {
// Not owned here, so it must be replaced or set to nullptr before the object is deleted.
Dialogs *installedDialogs = nullptr;
}

Dialogs *Dialogs::instance() { return installedDialogs; }

void Dialogs::setInstance(Dialogs *dialogs) { installedDialogs = dialogs; }

QCoro::Task<> Dialogs::errorMessage(QString text, std::optional<QString> title)
{
    if (Dialogs *dialogs = instance())
        co_await dialogs->showErrorMessage(std::move(text), std::move(title), std::nullopt);
    else
        AppLogger::logDebug(QStringLiteral("[Dialogs] no dialogs installed for the error message: %1").arg(text));
}

QCoro::Task<> Dialogs::successMessage(QString text, std::optional<QString> title, Duration duration)
{
    // Only a success message carries the caller's duration; the other kinds pass nullopt and so
    // get their defaults.
    if (Dialogs *dialogs = instance())
        co_await dialogs->showSuccessMessage(std::move(text), std::move(title), duration);
    else
        AppLogger::logDebug(QStringLiteral("[Dialogs] no dialogs installed for the success message: %1").arg(text));
}

QCoro::Task<> Dialogs::infoMessage(QString text, std::optional<QString> title)
{
    if (Dialogs *dialogs = instance())
        co_await dialogs->showInfoMessage(std::move(text), std::move(title), std::nullopt);
    else
        AppLogger::logDebug(QStringLiteral("[Dialogs] no dialogs installed for the info message: %1").arg(text));
}

QCoro::Task<> Dialogs::errorException(std::exception_ptr error, std::optional<QString> title)
{
    // The dialog receives the exception itself; it is turned into text here only for the log.
    if (Dialogs *dialogs = instance())
        co_await dialogs->showErrorException(error, std::move(title), std::nullopt);
    else
        AppLogger::logDebug(QStringLiteral("[Dialogs] no dialogs installed for the failure: %1").arg(errorText(error)));
}

QCoro::Task<bool> Dialogs::confirm(QString message, QString title, QString confirmButtonText, QString cancelButtonText)
{
    Dialogs *dialogs = instance();
    // With nobody to ask, the answer is no, so a step that needs consent does not go ahead.
    if (!dialogs)
        co_return false;
    co_return co_await dialogs->showConfirmDialog(std::move(message), std::move(title), std::move(confirmButtonText),
                                                  std::move(cancelButtonText));
}
