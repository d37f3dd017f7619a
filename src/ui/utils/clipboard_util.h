#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

/** The system clipboard, plain text only. */
class ClipboardUtil
{
public:
    /** Puts the text on the clipboard; then, unless told not to, "Copied to clipboard!" for 2 s. */
    static QCoro::Task<> copy(QString text, bool showSuccessMessage = true);
    /** The clipboard's plain text, or none when it holds no text. */
    static std::optional<QString> readText();
};

