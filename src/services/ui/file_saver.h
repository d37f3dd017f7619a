#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

/**
 * The platform's save-file dialog. The UI installs its implementation at start-up; with none
 * installed every save counts as cancelled.
 */
class FileSaver
{
public:
    virtual ~FileSaver() = default;
    /**
     * Offers the suggested file name (no dialog title, any file type); writes the bytes to the path the
     * user chooses and gives that path, or gives none and writes nothing when the user cancels.
     * A failed write fails the task. With ownerOnly the file is readable and writable by its owner
     * alone (0600) before any byte is written, as for a file holding a secret.
     */
    virtual QCoro::Task<std::optional<QString>> saveFile(QString suggestedName, QByteArray bytes, bool ownerOnly) = 0;

    /** The installed dialog, or nullptr; not owned. */
    static FileSaver *instance();
    static void setInstance(FileSaver *saver);

    /** The call the services make. */
    static QCoro::Task<std::optional<QString>> save(QString suggestedName, QByteArray bytes, bool ownerOnly = false);
};
