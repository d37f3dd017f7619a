#pragma once

#include <QCoro/QCoroTask>
#include <QString>

/**
 * A yes/no question to the user, asked by the store (the reset after a failed upgrade). The UI
 * installs its dialog at start-up; the answer is yes only for the confirm button.
 */
class ConfirmPrompt
{
public:
    virtual ~ConfirmPrompt() = default;
    virtual QCoro::Task<bool> showConfirmDialog(QString message, QString title, QString confirmButtonText,
                                                QString cancelButtonText) = 0;

    /** The installed prompt, or nullptr; not owned. */
    static ConfirmPrompt *instance();
    static void setInstance(ConfirmPrompt *prompt);

    /** Asks through the installed prompt with the "Confirm" and "Dismiss" buttons; no prompt answers no. */
    static QCoro::Task<bool> ask(QString message, QString title);
};
