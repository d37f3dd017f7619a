/*
 * Moves the radio's private key between the device and a text field, as hex, with a mask for
 * display. The radio calls are coroutines that can outlast the screen, so they hold a QPointer to
 * the state and check it before touching members after a wait. An import runs in a strict order:
 * decode and check the length, ask the user, send the key, clear the field, then run the identity
 * restart. Failures are caught into an exception_ptr and shown after the handler, since C++
 * forbids co_await inside a catch block.
 */
#include "ui/screens/settings/manage_identity_key_screen_state.h"

#include "radio/exceptions/errors.h"
#include "radio/utils/hex_util.h"
#include "radio/utils/task_util.h"
#include "services/manager/connection_manager.h"
#include "services/manager/identity_restart.h"
#include "ui/host/navigation_host.h"
#include "ui/screens/screen_util.h"
#include "ui/utils/clipboard_util.h"
#include "ui/utils/dialog_util.h"

#include <QPointer>

using namespace std::chrono_literals;

namespace {
constexpr int keyBytes = 64;
const QString exportTitle = QStringLiteral("Failed to export private key!");
const QString importTitle = QStringLiteral("Failed to import private key!");

// An exception_ptr can only be inspected by rethrowing it, so the failure is thrown again here and
// sorted by type. Only a TextError whose text is exactly "disabled" counts; any other text or type
// gives false. The pointer must not be null, which the callers ensure by testing it first.
bool isDisabled(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const TextError &text) {
        return text.text() == QLatin1String("disabled");
    } catch (...) {
        return false;
    }
}

// The firmware's refusal gets its own explanation for longer; any other failure its own text.
QCoro::Task<> showFailure(std::exception_ptr failure, QString title, QString disabledText)
{
    if (isDisabled(failure)) {
        QCoro::Task<> shown = DialogUtil::showErrorMessage(disabledText, title, 30s);
        co_await std::move(shown);
        co_return;
    }
    QCoro::Task<> shown = DialogUtil::showErrorException(failure, title, 15s);
    co_await std::move(shown);
}
} // namespace

QString ManageIdentityKeyScreen::routeName() { return NavigationHost::routeFor(QStringLiteral("ManageIdentityKeyScreen")); }

QCoro::Task<std::optional<QVariant>> ManageIdentityKeyScreen::open()
{
    const QUrl view(ScreenUtil::viewUrl(QStringLiteral("ManageIdentityKeyScreen")));
    return NavigationHost::instance()->push(view, {}, routeName());
}

ManageIdentityKeyScreenState::ManageIdentityKeyScreenState(QObject *parent) : QObject(parent)
{
    // The subtitle follows the identity, which a key import changes.
    connect(&ConnectionManager::instance(), &ConnectionManager::selfInfoChangedStream, this, [this] { Q_EMIT changed(); });
}

void ManageIdentityKeyScreenState::setKeyHidden(bool hidden)
{
    // Writing the same value again emits nothing, so a binding that writes back what it just read
    // cannot start a loop of change signals.
    if (m_hidden == hidden)
        return;
    m_hidden = hidden;
    Q_EMIT changed();
}

void ManageIdentityKeyScreenState::setKeyText(const QString &text)
{
    if (m_keyText == text)
        return;
    m_keyText = text;
    Q_EMIT changed();
}

QString ManageIdentityKeyScreenState::shownText() const
{
    // The mask is as long as the text: a 64-byte key shown as hex gives 128 bullets. Only the
    // drawing changes; copying and importing use m_keyText itself.
    return m_hidden ? QString(m_keyText.size(), QChar(0x2022)) : m_keyText;
}

QString ManageIdentityKeyScreenState::subtitle() const
{
    const std::optional<SelfInfoResponse> &self = ConnectionManager::instance().currentSelfInfo();
    return self ? self->name : QString();
}

QCoro::Task<> ManageIdentityKeyScreenState::exportPrivateKey()
{
    QPointer<ManageIdentityKeyScreenState> alive(this);
    std::exception_ptr failure;
    QByteArray key;
    try {
        QCoro::Task<PrivateKeyResponse> reading = ConnectionManager::instance().connection().exportPrivateKey(m_closing.token());
        const PrivateKeyResponse answer = co_await std::move(reading);
        key = answer.privateKey;
    } catch (...) {
        failure = std::current_exception();
    }
    // The state may have been destroyed during the wait. In that case neither the key nor a
    // failure is shown, and no member is touched.
    if (!alive)
        co_return;
    if (failure) {
        QCoro::Task<> shown = showFailure(
            failure, exportTitle,
            QStringLiteral("Exporting private keys is disabled in your device firmware. You will need to flash new "
                           "firmware with this setting enabled to export your private key."));
        co_await std::move(shown);
        co_return;
    }
    setKeyText(HexUtil::bytesToHex(key));
}

QCoro::Task<> ManageIdentityKeyScreenState::importPrivateKey()
{
    QPointer<ManageIdentityKeyScreenState> alive(this);
    std::exception_ptr failure;
    QByteArray key;
    try {
        // The bytes are taken from the field once, before the first wait, so an edit made while
        // the dialog is open does not change what is sent. An error thrown by the decoding is
        // reported like a wrong length: 64 hex digits give 32 bytes and are refused, 128 give the
        // 64 required.
        key = HexUtil::hexToBytes(m_keyText);
        // A key of any other length is no identity; the radio is never sent one.
        if (key.size() != keyBytes)
            throw CustomException(QStringLiteral("A private key is %1 bytes (%2 hex digits); this one is %3 bytes.")
                                      .arg(keyBytes)
                                      .arg(keyBytes * 2)
                                      .arg(key.size()));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        QCoro::Task<> shown = DialogUtil::showErrorException(failure, importTitle, 15s);
        co_await std::move(shown);
        co_return;
    }

    // Asked only after the key has passed the length check, so nobody confirms a key that would
    // then be refused. Declining leaves the field as it was.
    QCoro::Task<bool> asking = DialogUtil::showConfirmDialog(
        QStringLiteral("Importing this private key replaces your device's identity: it will be another node on the mesh, "
                       "with the contacts and messages of that identity. Keep a copy of the current key if you want "
                       "to return to it."),
        QStringLiteral("Import Private Key?"), QStringLiteral("Import"), QStringLiteral("Cancel"));
    const bool confirmed = co_await std::move(asking);
    if (!confirmed)
        co_return;

    try {
        // Uses the local key and no closing token, unlike the export, so a confirmed import does
        // not depend on the state still existing.
        QCoro::Task<> sending = ConnectionManager::instance().connection().importPrivateKey(key);
        co_await std::move(sending);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        QCoro::Task<> shown = showFailure(
            failure, importTitle,
            QStringLiteral("Importing private keys is disabled in your device firmware. You will need to flash new "
                           "firmware with this setting enabled to import a private key."));
        co_await std::move(shown);
        co_return;
    }
    // The field is cleared only once the send has succeeded; after a refusal the text stays for
    // another try. The steps below use no members, so they run even when the state is gone.
    if (alive)
        alive->setKeyText(QString());
    QCoro::Task<> shown = DialogUtil::showSuccessMessage(
        QStringLiteral("Private key imported successfully. Your device identity has been updated."), std::nullopt, 5s);
    co_await std::move(shown);

    // By now the radio has accepted the key, so a failure here has its own title and does not
    // claim that the import failed. The variable is still null at this point, because each earlier
    // failure has already returned.
    try {
        QCoro::Task<> restarting = IdentityRestart::run();
        co_await std::move(restarting);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        QCoro::Task<> failed = DialogUtil::showErrorException(failure, QStringLiteral("Failed to read the new identity!"), 15s);
        co_await std::move(failed);
    }
}

QCoro::Task<> ManageIdentityKeyScreenState::copyKey()
{
    // Copies the real key even while the field shows bullets.
    QCoro::Task<> copying = ClipboardUtil::copy(m_keyText);
    co_await std::move(copying);
}

void ManageIdentityKeyScreenState::exportPressed() { detachTask(exportPrivateKey(), QStringLiteral("the key export")); }

void ManageIdentityKeyScreenState::importPressed() { detachTask(importPrivateKey(), QStringLiteral("the key import")); }

void ManageIdentityKeyScreenState::copyPressed() { detachTask(copyKey(), QStringLiteral("the key copy")); }
