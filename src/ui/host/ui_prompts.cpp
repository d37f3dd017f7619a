/*
 * Connects interfaces used by lower layers to this window's dialogs, file choosers, clipboard and
 * screens. install() hands out pointers to the stateless adapter objects below and registers a
 * factory for the file picker; a call through such an interface then runs through an adapter into
 * DialogUtil, FilePickerHost, ClipboardUtil or a screen's open(). Most adapters just forward,
 * while the picker and the saver also do the file work. They differ on failure: the picker shows
 * the error itself and returns none, the saver throws to its caller.
 */
#include "ui/host/ui_prompts.h"

#include "radio/connection/ble_connection_host.h"
#include "services/services/file_picker_service.h"
#include "services/ui/clipboard.h"
#include "services/ui/file_saver.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include "ui/utils/clipboard_util.h"
#include "services/services/service_locator.h"
#include "services/ui/dialogs.h"
#include "services/ui/navigator.h"
#include "ui/screens/conversation/channel_messages_screen_state.h"
#include "ui/screens/conversation/contact_messages_screen_state.h"
#include "ui/screens/discover/discover_screen_state.h"
#include "ui/host/file_picker_host.h"
#include "radio/utils/task_util.h"
#include "store/confirm_prompt.h"
#include "store/own_files.h"
#include "ui/utils/dialog_util.h"

namespace {
// Answers the store's questions with the window's confirm dialog. The coroutine takes its strings
// by value, so they outlive the caller's own while the dialog is open.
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
        // This interface returns void, so no caller can await the message; the task is handed to
        // detachTask and the call does not wait for the dialog.
        detachTask(DialogUtil::showErrorMessage(message, title, duration), QStringLiteral("a Bluetooth error message"));
    }
};

// Passes each kind of message on to DialogUtil and finishes when that task does, so a caller that
// awaits it goes on after the message's task has ended.
class WindowDialogs : public Dialogs
{
public:
    QCoro::Task<> showErrorMessage(QString text, std::optional<QString> title, Duration duration) override
    {
        co_await DialogUtil::showErrorMessage(text, title, duration);
    }
    QCoro::Task<> showSuccessMessage(QString text, std::optional<QString> title, Duration duration) override
    {
        co_await DialogUtil::showSuccessMessage(text, title, duration);
    }
    QCoro::Task<> showInfoMessage(QString text, std::optional<QString> title, Duration duration) override
    {
        co_await DialogUtil::showInfoMessage(text, title, duration);
    }
    QCoro::Task<> showErrorException(std::exception_ptr error, std::optional<QString> title, Duration duration) override
    {
        co_await DialogUtil::showErrorException(error, title, duration);
    }
    QCoro::Task<bool> showConfirmDialog(QString message, QString title, QString confirmButtonText,
                                        QString cancelButtonText) override
    {
        co_return co_await DialogUtil::showConfirmDialog(message, title, confirmButtonText, cancelButtonText);
    }
};

// Holds no state of its own: the pick under way lives in the FilePickerHost singleton, so several
// of these objects still share one pick.
class WindowFilePicker : public FilePickerService
{
public:
    QCoro::Task<std::optional<QString>> pickImage() override
    {
        // C++ forbids co_await inside a catch block, so the exception is stored there and shown
        // after the block has ended.
        std::exception_ptr failure;
        try {
            co_return co_await FilePickerHost::instance()->pickImage();
        } catch (...) {
            failure = std::current_exception();
        }
        co_await DialogUtil::showErrorException(failure);
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<PickedFile>> pickFile() override
    {
        std::exception_ptr failure;
        try {
            QCoro::Task<std::optional<QString>> choosing = FilePickerHost::instance()->pickAnyFile();
            const std::optional<QString> path = co_await std::move(choosing);
            // Cancel ends here quietly, unlike a file that cannot be opened, which throws below
            // and is shown as an error.
            if (!path)
                co_return std::nullopt;
            QFile file(*path);
            // Thrown inside the try on purpose of the shared path: the catch below stores it and
            // the user sees the system's reason.
            if (!file.open(QIODevice::ReadOnly))
                throw TextError(file.errorString());
            // The whole file is read into memory and returned together with its path, so the
            // caller needs no second read.
            co_return PickedFile{*path, file.readAll()};
        } catch (...) {
            failure = std::current_exception();
        }
        co_await DialogUtil::showErrorException(failure);
        co_return std::nullopt;
    }
};

class SystemClipboard : public Clipboard
{
public:
    QCoro::Task<> copy(QString text, bool showSuccessMessage) override
    {
        QCoro::Task<> copying = ClipboardUtil::copy(text, showSuccessMessage);
        co_await std::move(copying);
    }
};

// Asks for a target, checks it and then writes the bytes. None means the user backed out, at the
// chooser or at the replace question; a failure is thrown instead, so the caller can tell the two
// apart.
class WindowFileSaver : public FileSaver
{
public:
    QCoro::Task<std::optional<QString>> saveFile(QString suggestedName, QByteArray bytes, bool ownerOnly) override
    {
        QCoro::Task<std::optional<FilePickerHost::ChosenFile>> choosing = FilePickerHost::instance()->chooseSaveFile(suggestedName);
        const std::optional<FilePickerHost::ChosenFile> chosen = co_await std::move(choosing);
        if (!chosen)
            co_return std::nullopt;   // cancelled: nothing is written
        const std::optional<QString> path = chosen->path;
        // Qt's dialog sits in the documents folder beside the databases: one click there must not replace one.
        if (OwnFiles::holds(*path))
            throw TextError(QStringLiteral("This file holds the app's own data. Choose another name."));
        // A desktop chooser has already asked about replacing, so asking again would put the same
        // question twice. With Qt's dialog an existing report.txt brings up the question, while a
        // new name goes straight to writing.
        if (!chosen->byDesktop && QFileInfo::exists(*path)) {
            QCoro::Task<bool> asking = DialogUtil::showConfirmDialog(
                QStringLiteral("Are you sure you want to replace \"%1\"? The existing file will be overwritten!")
                    .arg(QFileInfo(*path).fileName()),
                QStringLiteral("File Already Exists"), QStringLiteral("Replace"));
            // Declining counts as a cancel: the save ends with none and the existing file is
            // untouched.
            if (!co_await std::move(asking))
                co_return std::nullopt;
        }
        // Written whole or not at all, so a failed save never leaves half a file behind.
        QSaveFile file(*path);
        // QSaveFile writes to a temporary file beside the target, so opening it does not yet empty
        // an existing file.
        if (!file.open(QIODevice::WriteOnly))
            throw TextError(file.errorString());
        // Narrowed before the first byte lands, so the secret is never readable by others, not even briefly.
        if (ownerOnly && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            file.cancelWriting();
            throw TextError(QStringLiteral("The file's permissions could not be set: ") + file.errorString());
        }
        // commit() puts the new content in place of the target and is reached after a full write
        // only. On a short write the condition stops before it, and the QSaveFile destructor
        // discards the temporary file.
        if (file.write(bytes) != bytes.size() || !file.commit())
            throw TextError(file.errorString());
        co_return path;
    }
};

// Opens screens for lower layers that do not know the screen classes. Each call awaits the
// screen's open() task, so it lasts as long as that task.
class WindowNavigator : public Navigator
{
public:
    QCoro::Task<> openContactConversation(QByteArray publicKey) override
    {
        QCoro::Task<> opening = ContactMessagesScreen::open(publicKey);
        co_await std::move(opening);
    }
    QCoro::Task<> openChannelConversation(Channel channel) override
    {
        QCoro::Task<> opening = ChannelMessagesScreen::open(std::move(channel));
        co_await std::move(opening);
    }
    QCoro::Task<> openDiscoverScreen() override
    {
        QCoro::Task<> opening = DiscoverScreen::open();
        co_await std::move(opening);
    }
};

// These objects have static storage because the interfaces are given their plain addresses: the
// pointers stay valid from install() until the program's static destruction.
SystemClipboard g_clipboard;
WindowNavigator g_navigator;
WindowFileSaver g_fileSaver;
DialogConfirmPrompt g_confirm;
WindowDialogs g_dialogs;
DialogBleErrorPrompt g_bleError;
} // namespace

void UiPrompts::install()
{
    ConfirmPrompt::setInstance(&g_confirm);
    BleErrorMessagePrompt::setInstance(&g_bleError);
    Dialogs::setInstance(&g_dialogs);
    Clipboard::setInstance(&g_clipboard);
    FileSaver::setInstance(&g_fileSaver);
    Navigator::setInstance(&g_navigator);
    // The picker is registered as a factory instead of a shared object; each call of it makes a
    // new WindowFilePicker, which the returned unique_ptr owns.
    ServiceLocator::registerFactory<FilePickerService>([] { return std::make_unique<WindowFilePicker>(); });
}

// Takes back an instance only while it is still the one from install(). If another object has been
// set since, for example a test's own Dialogs, the comparison fails and that one stays.
void UiPrompts::uninstall()
{
    if (ConfirmPrompt::instance() == &g_confirm)
        ConfirmPrompt::setInstance(nullptr);
    if (BleErrorMessagePrompt::instance() == &g_bleError)
        BleErrorMessagePrompt::setInstance(nullptr);
    if (Dialogs::instance() == &g_dialogs)
        Dialogs::setInstance(nullptr);
    if (Clipboard::instance() == &g_clipboard)
        Clipboard::setInstance(nullptr);
    if (FileSaver::instance() == &g_fileSaver)
        FileSaver::setInstance(nullptr);
    if (Navigator::instance() == &g_navigator)
        Navigator::setInstance(nullptr);
}
