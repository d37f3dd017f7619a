/*
 * Passes a save request to the installed FileSaver and returns the path it gives, or none when no
 * saver is installed.
 */
#include "services/ui/file_saver.h"

#include "radio/logging/app_logger.h"

namespace {
FileSaver *installedSaver = nullptr;
}

FileSaver *FileSaver::instance() { return installedSaver; }

void FileSaver::setInstance(FileSaver *saver) { installedSaver = saver; }

QCoro::Task<std::optional<QString>> FileSaver::save(QString suggestedName, QByteArray bytes, bool ownerOnly)
{
    FileSaver *saver = instance();
    if (!saver) {
        // Logs the suggested name only, because the bytes may hold a secret.
        AppLogger::logDebug(QStringLiteral("[FileSaver] no save dialog installed; not saved: ") + suggestedName);
        co_return std::nullopt;
    }
    co_return co_await saver->saveFile(std::move(suggestedName), std::move(bytes), ownerOnly);
}
