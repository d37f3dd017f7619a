#pragma once

#include <QCoro/QCoroTask>
#include <QString>

/**
 * The system clipboard as the services use it. The UI installs its implementation at start-up;
 * with none installed the text goes nowhere and a debug line says so.
 */
class Clipboard
{
public:
    virtual ~Clipboard() = default;
    /**
     * Puts the text on the clipboard as plain text; with showSuccessMessage, once it is there, the
     * success message "Copied to clipboard!" is shown for 2 s.
     */
    virtual QCoro::Task<> copy(QString text, bool showSuccessMessage) = 0;

    /** The installed clipboard, or nullptr; not owned. */
    static Clipboard *instance();
    static void setInstance(Clipboard *clipboard);

    /** The call the services make. */
    static QCoro::Task<> copyText(QString text, bool showSuccessMessage = true);
};
