#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

/** Picks one image file through the platform's file dialog. */
class FilePickerService
{
public:
    virtual ~FilePickerService() = default;
    /** The path of the chosen file, none when the user cancels; a failure is shown and gives none. */
    virtual QCoro::Task<std::optional<QString>> pickImage() = 0;
};
