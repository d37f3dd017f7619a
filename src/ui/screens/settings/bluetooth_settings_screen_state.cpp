#include "ui/screens/settings/bluetooth_settings_screen_state.h"

#include "radio/utils/task_util.h"
#include "services/manager/connection_manager.h"
#include "store/preferences.h"
#include "ui/utils/dialog_util.h"

#include <QPointer>

BluetoothSettingsScreenState::BluetoothSettingsScreenState(QObject *parent) : QObject(parent) {}

void BluetoothSettingsScreenState::setPinType(int type)
{
    if ((type != custom && type != random) || type == m_pinType)
        return;
    m_pinType = type;
    Q_EMIT changed();
}

void BluetoothSettingsScreenState::setPinText(const QString &text)
{
    QString kept;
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

void BluetoothSettingsScreenState::start()
{
    if (m_started)
        return;
    m_started = true;
    detachTask(loadWebAppAddress(), QStringLiteral("the web application address"));
    detachTask(initialLoad(), QStringLiteral("the Bluetooth settings load"));
}

void BluetoothSettingsScreenState::savePressed() { detachTask(save(), QStringLiteral("the Bluetooth settings save")); }

QCoro::Task<> BluetoothSettingsScreenState::loadWebAppAddress()
{
    QPointer<BluetoothSettingsScreenState> alive(this);
    QCoro::Task<std::optional<QString>> reading = Preferences::webAppAddress().get();
    const std::optional<QString> address = co_await std::move(reading);
    if (!alive)
        co_return;
    m_webAppAddress = address.value_or(QString());
    Q_EMIT changed();
}

QCoro::Task<> BluetoothSettingsScreenState::initialLoad()
{
    QPointer<BluetoothSettingsScreenState> alive(this);
    m_isLoading = true;
    Q_EMIT changed();
    QCoro::Task<> loading = getDeviceInfo();
    co_await std::move(loading);
    if (!alive)
        co_return;
    m_isLoading = false;
    Q_EMIT changed();
}

QCoro::Task<> BluetoothSettingsScreenState::getDeviceInfo()
{
    QPointer<BluetoothSettingsScreenState> alive(this);
    std::exception_ptr failure;
    try {
        QCoro::Task<DeviceInfoResponse> reading = ConnectionManager::instance().connection().getDeviceInfo();
        const DeviceInfoResponse device = co_await std::move(reading);
        if (!alive)
            co_return;
        m_pinText = QString::number(device.blePin);
        m_pinType = device.blePin != 0 ? custom : random;
        Q_EMIT changed();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    QCoro::Task<> shown = DialogUtil::showErrorException(failure, QStringLiteral("Failed to fetch device info!"));
    co_await std::move(shown);
}

QCoro::Task<> BluetoothSettingsScreenState::save()
{
    Q_EMIT keyboardDismissRequested();
    if (m_isSaving)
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
    if (pin != 0 && (pin < 100000 || pin > 999999)) {
        QCoro::Task<> shown =
            DialogUtil::showErrorMessage(QStringLiteral("Must be between 100000 and 999999."), QStringLiteral("Invalid Bluetooth Pin"));
        co_await std::move(shown);
        co_return;
    }
    m_isSaving = true;
    Q_EMIT changed();
    std::exception_ptr failure;
    try {
        QCoro::Task<> sending = ConnectionManager::instance().connection().setDevicePin(pin);
        co_await std::move(sending);
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive) {
        m_isSaving = false;
        if (!failure)
            m_showsRebootHint = true;
        Q_EMIT changed();
    }
    if (failure) {
        QCoro::Task<> shown = DialogUtil::showErrorException(failure);
        co_await std::move(shown);
        co_return;
    }
    QCoro::Task<> shown = DialogUtil::showSuccessMessage(QStringLiteral("Settings Saved!"));
    co_await std::move(shown);
    if (!alive)
        co_return;
    QCoro::Task<> reading = getDeviceInfo();
    co_await std::move(reading);
}
