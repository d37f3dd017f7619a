/*
 * Lets the user choose a file to open or save, through the desktop's chooser where there is one
 * and an in-window dialog otherwise. The public methods all go through choose, which puts a
 * completer in a pending slot, one for opening and one for saving, so one of each can run side by
 * side. The desktop's result, finish and finishSave all end in answer, which empties the slot and
 * completes the wait.
 */
#include "ui/host/file_picker_host.h"

#include "radio/exceptions/errors.h"
#include "ui/host/desktop_file_chooser.h"

#include <QDir>
#include <QPointer>
#include <QStandardPaths>

namespace {
const QString pickTitle = QStringLiteral("Choose an image");
const QString saveTitle = QStringLiteral("Save");
const QString anyFileTitle = QStringLiteral("Choose a file");
const QStringList imagePatterns = {QStringLiteral("*.png"), QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"),
                                   QStringLiteral("*.gif"), QStringLiteral("*.bmp"), QStringLiteral("*.webp")};

// Creates the folder when it is missing, so a dialog has an existing place to start in.
QString documentsFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QDir().mkpath(folder);
    return folder;
}
} // namespace

QCoro::Task<std::optional<QString>> FilePickerHost::pickImage()
{
    QCoro::Task<std::optional<ChosenFile>> choosing = choose(false, QString());
    const std::optional<ChosenFile> chosen = co_await std::move(choosing);
    co_return chosen ? std::optional<QString>(chosen->path) : std::nullopt;
}

QCoro::Task<std::optional<QString>> FilePickerHost::pickAnyFile()
{
    QCoro::Task<std::optional<ChosenFile>> choosing = choose(false, QString(), true);
    const std::optional<ChosenFile> chosen = co_await std::move(choosing);
    co_return chosen ? std::optional<QString>(chosen->path) : std::nullopt;
}

QCoro::Task<std::optional<FilePickerHost::ChosenFile>> FilePickerHost::chooseSaveFile(QString suggestedName)
{
    QCoro::Task<std::optional<ChosenFile>> choosing = choose(true, suggestedName);
    co_return co_await std::move(choosing);
}

QCoro::Task<std::optional<FilePickerHost::ChosenFile>> FilePickerHost::choose(bool save, QString suggestedName, bool anyFile)
{
    Pending &pending = save ? m_pendingSave : m_pending;
    // Thrown inside the coroutine, so the caller gets it when awaiting the task.
    if (pending)
        throw TextError(save ? QStringLiteral("A file is already being saved.") : QStringLiteral("A file is already being picked."));
    Completer<std::optional<QString>> chosen;
    // The slot is filled before the first wait, so a second request of the same kind is refused
    // while the desktop is still being asked.
    pending = chosen;
    if (save)
        m_suggestedName = suggestedName;
    else
        m_anyFile = anyFile;
    Q_EMIT (save ? savingChanged() : pickingChanged());

    // The host can be destroyed while the desktop's dialog is open.
    QPointer<FilePickerHost> self(this);
    bool byDesktop = false;
    if (m_desktop) {
        DesktopFileChooser::Answer desktop;
        if (save) {
            QCoro::Task<DesktopFileChooser::Answer> asking = m_desktop->saveFile(saveTitle, documentsFolder(), suggestedName);
            desktop = co_await std::move(asking);
        } else if (anyFile) {
            QCoro::Task<DesktopFileChooser::Answer> asking =
                m_desktop->openFile(anyFileTitle, documentsFolder(), QStringLiteral("All files"), {QStringLiteral("*")});
            desktop = co_await std::move(asking);
        } else {
            QCoro::Task<DesktopFileChooser::Answer> asking =
                m_desktop->openFile(pickTitle, documentsFolder(), QStringLiteral("Images"), imagePatterns);
            desktop = co_await std::move(asking);
        }
        // A host replaced meanwhile has no dialog to answer.
        if (!self)
            co_return std::nullopt;
        byDesktop = desktop.shown;
        // A cancelled desktop dialog passes an empty URL, which answer() turns into none. This
        // completes the wait below before it begins.
        if (byDesktop)
            answer(save, desktop.path ? QUrl::fromLocalFile(*desktop.path) : QUrl());
    }
    // Also reached when the desktop chooser is busy: a save begun during a desktop pick opens in
    // the window.
    if (!byDesktop)
        setInWindow(true);
    const std::optional<std::optional<QString>> result = co_await chosen.wait();
    // Either no result arrived or the result was a cancel.
    if (!result || !*result)
        co_return std::nullopt;
    co_return ChosenFile{**result, byDesktop};
}

void FilePickerHost::finish(const QUrl &file) { answer(false, file); }

void FilePickerHost::finishSave(const QUrl &file)
{
    // Qt's own dialog appends whatever was typed to its folder, so a typed full path arrives as "folder//path".
    const QString path = toPath(file);
    // "/home/a/Documents//tmp/x.txt" is cut after the first slash of the pair and gives
    // "/tmp/x.txt". A path without "//", or with it at the very start, passes unchanged.
    const qsizetype joined = path.indexOf(QLatin1String("//"));
    answer(true, joined > 0 ? QUrl::fromLocalFile(path.mid(joined + 1)) : file);
}

// The common end of both dialogs; an answer with no request waiting is ignored.
void FilePickerHost::answer(bool save, const QUrl &file)
{
    Pending &pending = save ? m_pendingSave : m_pending;
    if (!pending)
        return;
    Completer<std::optional<QString>> chosen = *pending;
    // The slot is emptied and the change signalled before completing, so the resumed caller can
    // start a new request at once.
    pending.reset();
    // Both kinds share the one flag, so it stays on while the other slot is still waiting.
    if (!m_pending && !m_pendingSave)
        setInWindow(false);
    Q_EMIT (save ? savingChanged() : pickingChanged());
    chosen.complete(file.isEmpty() ? std::nullopt : std::optional<QString>(toPath(file)));
}

void FilePickerHost::setInWindow(bool inWindow)
{
    if (m_inWindow == inWindow)
        return;
    m_inWindow = inWindow;
    Q_EMIT inWindowChanged();
}

QUrl FilePickerHost::startFolder() const { return QUrl::fromLocalFile(documentsFolder()); }

// Empty without a suggested name, since the folder alone would otherwise look like the suggested
// file.
QUrl FilePickerHost::suggestedFile() const
{
    return m_suggestedName.isEmpty() ? QUrl() : QUrl::fromLocalFile(documentsFolder() + QLatin1Char('/') + m_suggestedName);
}

// A URL that is not a local file gives just its path part.
QString FilePickerHost::toPath(const QUrl &file)
{
    return file.isLocalFile() ? file.toLocalFile() : file.path();
}

// With a null chooser, choose goes straight to the in-window dialog.
void FilePickerHost::setDesktopChooser(DesktopFileChooser *chooser) { m_desktop = chooser; }
