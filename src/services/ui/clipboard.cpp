#include "services/ui/clipboard.h"

#include "radio/logging/app_logger.h"

namespace {
Clipboard *installedClipboard = nullptr;
}

Clipboard *Clipboard::instance() { return installedClipboard; }

void Clipboard::setInstance(Clipboard *clipboard) { installedClipboard = clipboard; }

QCoro::Task<> Clipboard::copyText(QString text, bool showSuccessMessage)
{
    if (Clipboard *clipboard = instance())
        co_await clipboard->copy(std::move(text), showSuccessMessage);
    else
        // The text itself may be a key or a link to a private channel: it stays out of the log.
        AppLogger::logDebug(QStringLiteral("[Clipboard] no clipboard installed; nothing copied"));
}
