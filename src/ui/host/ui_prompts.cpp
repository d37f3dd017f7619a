#include "ui/host/ui_prompts.h"

#include "radio/connection/ble_connection_host.h"
#include "radio/utils/task_util.h"
#include "store/confirm_prompt.h"
#include "ui/utils/dialog_util.h"

namespace {
class DialogConfirmPrompt : public ConfirmPrompt
{
public:
    QCoro::Task<bool> showConfirmDialog(QString message, QString title, QString confirmButtonText,
                                        QString cancelButtonText) override
    {
        co_return co_await DialogUtil::showConfirmDialog(message, title, confirmButtonText, cancelButtonText);
    }
};

class DialogBleErrorPrompt : public BleErrorMessagePrompt
{
public:
    void showErrorMessage(QString message, QString title, std::chrono::milliseconds duration) override
    {
        detachTask(DialogUtil::showErrorMessage(message, title, duration), QStringLiteral("a Bluetooth error message"));
    }
};

DialogConfirmPrompt g_confirm;
DialogBleErrorPrompt g_bleError;
} // namespace

void UiPrompts::install()
{
    ConfirmPrompt::setInstance(&g_confirm);
    BleErrorMessagePrompt::setInstance(&g_bleError);
}

void UiPrompts::uninstall()
{
    if (ConfirmPrompt::instance() == &g_confirm)
        ConfirmPrompt::setInstance(nullptr);
    if (BleErrorMessagePrompt::instance() == &g_bleError)
        BleErrorMessagePrompt::setInstance(nullptr);
}
