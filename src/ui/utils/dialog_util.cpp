/*
 * Passes messages and questions on to the single DialogHost. The message functions fill in a
 * missing title and duration and finish once the host has the message, without waiting for it to
 * disappear. The dialog functions instead stay suspended until the host's own task completes, and
 * two of them return its answer. Exceptions are turned into text first and then take the error
 * message path.
 */
#include "ui/utils/dialog_util.h"

#include "radio/exceptions/errors.h"
#include "ui/host/dialog_host.h"

using namespace std::chrono_literals;

QCoro::Task<> DialogUtil::showErrorMessage(QString text, std::optional<QString> title,
                                           std::optional<std::chrono::milliseconds> duration)
{
    // An error stays for 15 s by default, three times as long as the 5 s of success and info
    // messages.
    DialogHost::instance()->showMessage(DialogHost::Kind::Error, title.value_or(QStringLiteral("Error")), text,
                                        duration.value_or(15s));
    co_return;
}

QCoro::Task<> DialogUtil::showSuccessMessage(QString text, std::optional<QString> title,
                                             std::optional<std::chrono::milliseconds> duration)
{
    DialogHost::instance()->showMessage(DialogHost::Kind::Success, title.value_or(QStringLiteral("Success")), text,
                                        duration.value_or(5s));
    co_return;
}

QCoro::Task<> DialogUtil::showInfoMessage(QString text, std::optional<QString> title,
                                          std::optional<std::chrono::milliseconds> duration)
{
    DialogHost::instance()->showMessage(DialogHost::Kind::Info, title.value_or(QStringLiteral("Info")), text,
                                        duration.value_or(5s));
    co_return;
}

QCoro::Task<> DialogUtil::showErrorException(std::exception_ptr error, std::optional<QString> title,
                                             std::optional<std::chrono::milliseconds> duration)
{
    // Tested before any text is made, so callers can pass on whatever they caught without sorting
    // out cancellations themselves.
    if (isCancellation(error))
        co_return;   // its screen closed: nobody is left to read it
    // errorText gives a CustomException's message, the radio's error text or the failure's text form.
    const QString text = errorText(error);
    // Title and duration go on as optionals, so a missing one gets the defaults of
    // showErrorMessage.
    QCoro::Task<> shown = showErrorMessage(text, title, duration);
    co_await std::move(shown);
}

QCoro::Task<bool> DialogUtil::showConfirmDialog(QString message, QString title, QString confirmButtonText,
                                                QString cancelButtonText)
{
    co_return co_await DialogHost::instance()->confirm(message, title, confirmButtonText, cancelButtonText);
}

QCoro::Task<> DialogUtil::showInfoDialog(QString title, QString message)
{
    co_await DialogHost::instance()->showInfoDialog(title, message);
}

QCoro::Task<std::optional<QString>> DialogUtil::showTextInputDialog(QString value, QString title,
                                                                    std::optional<QString> hintText,
                                                                    KeyboardType keyboardType)
{
    const QString hint = hintText.value_or(QString());
    // The host takes a flag, not the enum: a further keyboard type would count as text here until
    // the host's call is widened.
    const bool number = keyboardType == KeyboardType::Number;
    QCoro::Task<std::optional<QString>> asking = DialogHost::instance()->showTextInputDialog(value, title, hint, number);
    co_return co_await std::move(asking);
}
