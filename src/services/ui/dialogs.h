#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <exception>
#include <optional>

/**
 * Bottom messages and yes/no questions as the services ask for them. The UI installs its dialogs
 * at start-up; with none installed a message goes to the debug log and every question is answered no.
 */
class Dialogs
{
public:
    using Duration = std::optional<std::chrono::milliseconds>;

    virtual ~Dialogs() = default;
    /** Title default "Error", duration default 15 s. */
    virtual QCoro::Task<> showErrorMessage(QString text, std::optional<QString> title, Duration duration) = 0;
    /** Title default "Success", duration default 5 s. */
    virtual QCoro::Task<> showSuccessMessage(QString text, std::optional<QString> title, Duration duration) = 0;
    /** Title default "Info", duration default 5 s. */
    virtual QCoro::Task<> showInfoMessage(QString text, std::optional<QString> title, Duration duration) = 0;
    /** The failure's shown text as an error message. */
    virtual QCoro::Task<> showErrorException(std::exception_ptr error, std::optional<QString> title,
                                             Duration duration) = 0;
    /** True only when the user chose the confirm button. */
    virtual QCoro::Task<bool> showConfirmDialog(QString message, QString title, QString confirmButtonText,
                                                QString cancelButtonText) = 0;

    /** The installed dialogs, or nullptr; not owned. */
    static Dialogs *instance();
    static void setInstance(Dialogs *dialogs);

    // The calls the services make, with the default titles, durations and buttons left to the UI.
    static QCoro::Task<> errorMessage(QString text, std::optional<QString> title = std::nullopt);
    static QCoro::Task<> successMessage(QString text, std::optional<QString> title = std::nullopt,
                                        Duration duration = std::nullopt);
    static QCoro::Task<> infoMessage(QString text, std::optional<QString> title = std::nullopt);
    static QCoro::Task<> errorException(std::exception_ptr error, std::optional<QString> title = std::nullopt);
    static QCoro::Task<bool> confirm(QString message, QString title,
                                     QString confirmButtonText = QStringLiteral("Confirm"),
                                     QString cancelButtonText = QStringLiteral("Dismiss"));
};
