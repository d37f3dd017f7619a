/*
 * Keeps a plain pointer to the installed prompt and forwards questions to it; whoever installs a
 * prompt must clear the pointer before destroying it.
 */
#include "store/confirm_prompt.h"

#include "radio/logging/app_logger.h"

namespace {
ConfirmPrompt *s_instance = nullptr;
}

ConfirmPrompt *ConfirmPrompt::instance() { return s_instance; }
void ConfirmPrompt::setInstance(ConfirmPrompt *prompt) { s_instance = prompt; }

// The strings are taken by value, so the coroutine owns them while it waits and the caller's may
// go away.
QCoro::Task<bool> ConfirmPrompt::ask(QString message, QString title)
{
    if (!s_instance) {
        AppLogger::logDebug(QStringLiteral("[Database] no confirm prompt installed; \"%1\" is answered no").arg(title));
        co_return false;
    }
    const QString confirmText = QStringLiteral("Confirm");
    const QString dismissText = QStringLiteral("Dismiss");
    const bool confirmed = co_await s_instance->showConfirmDialog(std::move(message), std::move(title), confirmText, dismissText);
    co_return confirmed;
}
