#include "ui/host/file_picker_host.h"

#include "radio/exceptions/errors.h"

QCoro::Task<std::optional<QString>> FilePickerHost::pickImage()
{
    if (m_pending)
        throw TextError(QStringLiteral("A file is already being picked."));
    Completer<std::optional<QString>> answer;
    m_pending = answer;
    Q_EMIT pickingChanged();
    const auto picked = co_await answer.wait();
    co_return picked ? *picked : std::nullopt;
}

void FilePickerHost::finish(const QUrl &file)
{
    if (!m_pending)
        return;
    Completer<std::optional<QString>> answer = *m_pending;
    m_pending.reset();
    Q_EMIT pickingChanged();
    answer.complete(file.isEmpty() ? std::nullopt : std::optional<QString>(toPath(file)));
}

QString FilePickerHost::toPath(const QUrl &file)
{
    return file.isLocalFile() ? file.toLocalFile() : file.path();
}

QCoro::Task<std::optional<QString>> FilePickerHost::chooseSaveFile(QString suggestedName)
{
    if (m_pendingSave)
        throw TextError(QStringLiteral("A file is already being saved."));
    Completer<std::optional<QString>> answer;
    m_pendingSave = answer;
    m_suggestedName = suggestedName;
    Q_EMIT savingChanged();
    const auto chosen = co_await answer.wait();
    co_return chosen ? *chosen : std::nullopt;
}

void FilePickerHost::finishSave(const QUrl &file)
{
    if (!m_pendingSave)
        return;
    Completer<std::optional<QString>> answer = *m_pendingSave;
    m_pendingSave.reset();
    Q_EMIT savingChanged();
    answer.complete(file.isEmpty() ? std::nullopt : std::optional<QString>(toPath(file)));
}
