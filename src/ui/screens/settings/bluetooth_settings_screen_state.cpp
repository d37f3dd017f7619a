/*
 * Lets the user view and change the radio's pairing PIN. reload reads the web application's
 * address for the help text and then the PIN; save checks the entry, sends it and calls
 * getDeviceInfo, so that the fields show what the radio reports. One number from the radio fills
 * two fields: 0 means random, a nonzero PIN means custom. The coroutines may outlive the screen,
 * so they test a QPointer after an await before they touch members.
 */
#include "ui/screens/settings/bluetooth_settings_screen_state.h"

#include "services/manager/connection_manager.h"
#include "store/preferences.h"
#include "ui/utils/dialog_util.h"

#include <QPointer>

BluetoothSettingsScreenState::BluetoothSettingsScreenState(QObject *parent) : OptionScreenState(parent) {}

void BluetoothSettingsScreenState::setPinType(int type)
{
    // An unknown number or the current type is dropped without a signal.
    if ((type != custom && type != random) || type == m_pinType)
        return;
    m_pinType = type;
    Q_EMIT changed();
}

void BluetoothSettingsScreenState::setPinText(const QString &text)
{
    QString kept;
    // Keeps ASCII digits up to the length limit, so pasting 12-34 5678 leaves 123456.
    for (const QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9') && kept.size() < pinLength)
            kept.append(c);
    // Also when the kept text is unchanged, so that a field holding a dropped character is reset.
    const bool same = kept == m_pinText && kept == text;
    m_pinText = kept;
    if (!same)
        Q_EMIT changed();
}

QString BluetoothSettingsScreenState::helpTextFor(const QString &address)
{
    const QString shown = address.trimmed().isEmpty() ? QStringLiteral("the project's web application") : address.trimmed();
    return QStringLiteral("If you forget your bluetooth pin you will need to flash the USB firmware and connect from ") + shown
           + QStringLiteral(" to reset it.");
}

QString BluetoothSettingsScreenState::helpText() const { return helpTextFor(m_webAppAddress); }

QCoro::Task<> BluetoothSettingsScreenState::reload()
{
    QPointer<BluetoothSettingsScreenState> alive(this);
    QCoro::Task<std::optional<QString>> address = readOrDefault(Preferences::webAppAddress());
    const std::optional<QString> read = co_await std::move(address);
    if (!alive)
        co_return;
    // No value becomes an empty address, for which helpTextFor names a placeholder.
    m_webAppAddress = read.value_or(QString());
    QCoro::Task<> loading = getDeviceInfo();
    co_await std::move(loading);
}

QCoro::Task<> BluetoothSettingsScreenState::getDeviceInfo()
{
    QPointer<BluetoothSettingsScreenState> alive(this);
    // Captures the stop token by value and not this, so the closure does not depend on the state's
    // lifetime.
    const std::function<QCoro::Task<DeviceInfoResponse>()> read = [stop = closing()] {
        return ConnectionManager::instance().connection().getDeviceInfo(stop);
    };
    QCoro::Task<std::optional<DeviceInfoResponse>> reading = readOrSay(read, QStringLiteral("Failed to fetch device info!"));
    const std::optional<DeviceInfoResponse> device = co_await std::move(reading);
    if (!device || !alive)
        co_return;
    // A random PIN fills the field with the text 0, so it passes the emptiness check in save,
    // which also lets 0 past the length check.
    m_pinText = QString::number(device->blePin);
    m_pinType = device->blePin != 0 ? custom : random;
    Q_EMIT changed();
}

QCoro::Task<> BluetoothSettingsScreenState::save()
{
    Q_EMIT keyboardDismissRequested();
    if (isSaving())
        co_return;
    QPointer<BluetoothSettingsScreenState> alive(this);
    // The emptiness check comes before the type: a hidden empty field refuses a random PIN too.
    std::optional<QString> complaint;
    if (m_pinText.isEmpty())
        complaint = QStringLiteral("Bluetooth Pin is required!");
    else if (m_pinType == custom && m_pinText != QLatin1String("0") && m_pinText.size() != pinLength)
        complaint = QStringLiteral("Bluetooth Pin must be exactly 6 digits.");
    if (complaint) {
        QCoro::Task<> shown = DialogUtil::showErrorMessage(*complaint);
        co_await std::move(shown);
        co_return;
    }
    const QString text = m_pinType == random ? QStringLiteral("0") : m_pinText;
    const qint64 pin = text.toLongLong();
    // Six characters need not make a six-digit number: 012345 parses to 12345 and is refused here.
    // 0 passes as the random PIN.
    if (pin != 0 && (pin < 100000 || pin > 999999)) {
        QCoro::Task<> shown =
            DialogUtil::showErrorMessage(QStringLiteral("Must be between 100000 and 999999."), QStringLiteral("Invalid Bluetooth Pin"));
        co_await std::move(shown);
        co_return;
    }
    const std::function<QCoro::Task<>()> write = [pin] { return ConnectionManager::instance().connection().setDevicePin(pin); };
    QCoro::Task<bool> saving = saveWith(write, false);
    const bool saved = co_await std::move(saving);
    if (!saved || !alive)
        co_return;
    // Set before the PIN is read back, so the hint shows even when that read fails.
    m_showsRebootHint = true;
    Q_EMIT changed();
    QCoro::Task<> reading = getDeviceInfo();
    co_await std::move(reading);
}
