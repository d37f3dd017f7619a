/*
 * Writes plain text to the system clipboard and reads it back to prove it arrived, throwing to the
 * awaiting caller if it did not; reading turns empty text into no value.
 */
#include "ui/utils/clipboard_util.h"

#include "radio/exceptions/errors.h"
#include "ui/utils/dialog_util.h"

#include <QClipboard>
#include <QGuiApplication>

using namespace std::chrono_literals;

// Success is announced only after the check, and the text is held by value so it survives
// suspension.
QCoro::Task<> ClipboardUtil::copy(QString text, bool showSuccessMessage)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setText(text);
    // A clipboard that did not take the text must not be reported as copied.
    if (clipboard->text() != text)
        throw TextError(QStringLiteral("The clipboard did not accept the text."));
    if (showSuccessMessage) {
        const std::optional<QString> title = QStringLiteral("Success");
        const std::optional<std::chrono::milliseconds> duration = 2s;
        QCoro::Task<> shown = DialogUtil::showSuccessMessage(QStringLiteral("Copied to clipboard!"), title, duration);
        co_await std::move(shown);
    }
}

std::optional<QString> ClipboardUtil::readText()
{
    const QString text = QGuiApplication::clipboard()->text();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

