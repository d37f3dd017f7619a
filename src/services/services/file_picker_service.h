#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

/** A file the user chose, read whole. */
struct PickedFile {
    QString path;
    QByteArray contents;
};

/** Picks one file through the platform's file dialog. */
class FilePickerService
{
public:
    virtual ~FilePickerService() = default;
    /** The path of the chosen image, none when the user cancels; a failure is shown and gives none. */
    virtual QCoro::Task<std::optional<QString>> pickImage() = 0;
    /**
     * One file of any type with its contents, none when the user cancels; a failure is shown and
     * gives none. A picker that offers only images gives none.
     */
    virtual QCoro::Task<std::optional<PickedFile>> pickFile() { co_return std::nullopt; }
};
