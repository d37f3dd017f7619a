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
