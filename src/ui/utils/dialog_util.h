/*
 * Declares static coroutines for brief messages and for dialogs that wait on the user. Awaiting a
 * message call does not wait for the message to go away, whereas awaiting a dialog call does wait
 * for the dialog's outcome. Text parameters are taken by value, so a detached call keeps its own
 * copies after the caller has returned.
 */
#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <exception>
#include <optional>

/** Bottom messages and dialogs; the one way the application tells the user something or asks. */
class DialogUtil
{
public:
    static constexpr int marginHorizontal = 4;
    static constexpr int marginVertical = 8;
    static constexpr std::chrono::milliseconds animationDuration{250};

    /* Without a title it shows "Error", and without a duration it stays for 15 s. */
    static QCoro::Task<> showErrorMessage(QString text, std::optional<QString> title = std::nullopt,
                                          std::optional<std::chrono::milliseconds> duration = std::nullopt);
    /* Falls back to the title "Success" and 5 s. */
    static QCoro::Task<> showSuccessMessage(QString text, std::optional<QString> title = std::nullopt,
                                            std::optional<std::chrono::milliseconds> duration = std::nullopt);
    static QCoro::Task<> showInfoMessage(QString text, std::optional<QString> title = std::nullopt,
                                         std::optional<std::chrono::milliseconds> duration = std::nullopt);
    /**
     * The text of a CustomException, the radio's error text, else the failure's text form; nothing for
     * a cancellation (its asker is gone).
     */
    static QCoro::Task<> showErrorException(std::exception_ptr error, std::optional<QString> title = std::nullopt,
                                            std::optional<std::chrono::milliseconds> duration = std::nullopt);
    /* Suspends until the host reports the choice, so code that depends on the answer belongs after
       the await. */
    static QCoro::Task<bool> showConfirmDialog(QString message, QString title,
                                               QString confirmButtonText = QStringLiteral("Confirm"),
                                               QString cancelButtonText = QStringLiteral("Dismiss"));
    static QCoro::Task<> showInfoDialog(QString title, QString message);
    enum class KeyboardType { Text, Number };
    /* The optional result can tell an empty text from no text at all, so test it for a value
       before using it. */
    static QCoro::Task<std::optional<QString>> showTextInputDialog(QString value, QString title,
                                                                   std::optional<QString> hintText = std::nullopt,
                                                                   KeyboardType keyboardType = KeyboardType::Text);
};
