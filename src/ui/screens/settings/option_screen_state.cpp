/*
 * Runs an option screen's first read and its saves as detached coroutines. Subclasses supply
 * reload() and save(), and saveWith() puts the saving flag and the result dialogs around their
 * write. The object can be destroyed while a coroutine waits, so a QPointer is asked before
 * members are used again.
 */
#include "ui/screens/settings/option_screen_state.h"

#include "radio/utils/task_util.h"

#include <QPointer>

void OptionScreenState::start()
{
    if (m_started)
        return;
    m_started = true;
    detachTask(initialLoad(), QStringLiteral("the option screen's load"));
}

void OptionScreenState::savePressed() { detachTask(save(), QStringLiteral("the option screen's save")); }

QCoro::Task<> OptionScreenState::initialLoad()
{
    QPointer<OptionScreenState> alive(this);
    m_isLoading = true;
    Q_EMIT changed();
    QCoro::Task<> loading = reload();
    co_await std::move(loading);
    if (!alive)
        co_return;
    m_isLoading = false;
    Q_EMIT changed();
}

QCoro::Task<> OptionScreenState::save() { co_return; }

QCoro::Task<bool> OptionScreenState::saveWith(std::function<QCoro::Task<>()> write, bool thenReload)
{
    Q_EMIT keyboardDismissRequested();
    if (m_isSaving)
        co_return false;
    QPointer<OptionScreenState> alive(this);
    m_isSaving = true;
    Q_EMIT changed();
    // Kept for later because C++ allows no co_await inside a catch handler, and showing the error
    // needs one.
    std::exception_ptr failure;
    if (write) {
        try {
            QCoro::Task<> sending = write();
            co_await std::move(sending);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // The flag falls before the dialogs, so neither outcome leaves the screen marked as saving.
    if (alive) {
        m_isSaving = false;
        Q_EMIT changed();
    }
    if (failure) {
        QCoro::Task<> shown = DialogUtil::showErrorException(failure);
        co_await std::move(shown);
        co_return false;
    }
    QCoro::Task<> shown = DialogUtil::showSuccessMessage(QStringLiteral("Settings Saved!"));
    co_await std::move(shown);
    // A write that went well still gives false once the screen is gone.
    if (!alive)
        co_return false;
    if (thenReload) {
        QCoro::Task<> reading = reload();
        co_await std::move(reading);
    }
    co_return true;
}
