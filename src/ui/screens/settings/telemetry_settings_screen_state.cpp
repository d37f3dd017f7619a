#include "ui/screens/settings/telemetry_settings_screen_state.h"

#include "radio/utils/task_util.h"
#include "services/manager/connection_manager.h"
#include "services/utils/contact_util.h"
#include "store/manager/database_manager.h"
#include "ui/utils/dialog_util.h"

#include <QPointer>

namespace {
struct TelemetryRead {
    int firmwareVersionCode = 0;
    int modes = 0;
    int baseCount = 0;
    int locationCount = 0;
    int environmentCount = 0;
};

QCoro::Task<TelemetryRead> readTelemetry()
{
    TelemetryRead read;
    QCoro::Task<DeviceInfoResponse> device = ConnectionManager::instance().connection().getDeviceInfo();
    const DeviceInfoResponse deviceInfo = co_await std::move(device);
    read.firmwareVersionCode = deviceInfo.firmwareProtocolVersion;
    QCoro::Task<SelfInfoResponse> self = ConnectionManager::instance().connection().getSelfInfo();
    const SelfInfoResponse selfInfo = co_await std::move(self);
    read.modes = selfInfo.telemetryModes;
    if (const std::shared_ptr<Database> database = DatabaseManager::database()) {
        QCoro::Task<QList<Contact>> reading = database->getContacts();
        const QList<Contact> contacts = co_await std::move(reading);
        for (const Contact &contact : contacts) {
            read.baseCount += ContactUtil::hasPermissionTelemetryModeBase(contact.flags) ? 1 : 0;
            read.locationCount += ContactUtil::hasPermissionTelemetryModeLocation(contact.flags) ? 1 : 0;
            read.environmentCount += ContactUtil::hasPermissionTelemetryModeEnvironment(contact.flags) ? 1 : 0;
        }
    }
    co_return read;
}
} // namespace

TelemetrySettingsScreenState::TelemetrySettingsScreenState(QObject *parent) : QObject(parent) {}

void TelemetrySettingsScreenState::setMode(int &mode, int value)
{
    if (value < 0 || value > 2 || value == mode)
        return;
    mode = value;
    Q_EMIT changed();
}

void TelemetrySettingsScreenState::setBaseMode(int mode) { setMode(m_baseMode, mode); }
void TelemetrySettingsScreenState::setLocationMode(int mode) { setMode(m_locationMode, mode); }
void TelemetrySettingsScreenState::setEnvironmentMode(int mode) { setMode(m_environmentMode, mode); }

QString TelemetrySettingsScreenState::countLine(int count, const QString &what)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" contact has") : QStringLiteral(" contacts have")) + what;
}

QString TelemetrySettingsScreenState::baseCountLine() const
{
    return countLine(m_baseCount, QStringLiteral(" the telemetry request permission."));
}

QString TelemetrySettingsScreenState::locationCountLine() const
{
    return countLine(m_locationCount, QStringLiteral(" the telemetry location permission."));
}

QString TelemetrySettingsScreenState::environmentCountLine() const
{
    return countLine(m_environmentCount, QStringLiteral(" the environment sensors permission."));
}

void TelemetrySettingsScreenState::start()
{
    if (m_started)
        return;
    m_started = true;
    detachTask(initialLoad(), QStringLiteral("the telemetry settings load"));
}

void TelemetrySettingsScreenState::savePressed() { detachTask(save(), QStringLiteral("the telemetry settings save")); }

QCoro::Task<> TelemetrySettingsScreenState::initialLoad()
{
    QPointer<TelemetrySettingsScreenState> alive(this);
    m_isLoading = true;
    Q_EMIT changed();
    QCoro::Task<> loading = getSelfInfo();
    co_await std::move(loading);
    if (!alive)
        co_return;
    m_isLoading = false;
    Q_EMIT changed();
}

QCoro::Task<> TelemetrySettingsScreenState::getSelfInfo()
{
    QPointer<TelemetrySettingsScreenState> alive(this);
    std::optional<TelemetryRead> read;
    std::exception_ptr failure;
    try {
        QCoro::Task<TelemetryRead> reading = readTelemetry();
        read = co_await std::move(reading);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        QCoro::Task<> shown = DialogUtil::showErrorException(failure, QStringLiteral("Failed to fetch device info!"));
        co_await std::move(shown);
        co_return;
    }
    if (!alive)
        co_return;
    m_hasRead = true;
    m_firmwareVersionCode = read->firmwareVersionCode;
    m_baseMode = read->modes & 3;
    m_locationMode = (read->modes >> 2) & 3;
    m_environmentMode = (read->modes >> 4) & 3;
    m_baseCount = read->baseCount;
    m_locationCount = read->locationCount;
    m_environmentCount = read->environmentCount;
    Q_EMIT changed();
}

QCoro::Task<> TelemetrySettingsScreenState::reload()
{
    QCoro::Task<> reading = getSelfInfo();
    co_await std::move(reading);
}

QCoro::Task<> TelemetrySettingsScreenState::save()
{
    Q_EMIT keyboardDismissRequested();
    if (!canSave())
        co_return;
    QPointer<TelemetrySettingsScreenState> alive(this);
    m_isSaving = true;
    Q_EMIT changed();
    TelemetryModeSettings modes;
    modes.base = m_baseMode;
    modes.location = m_locationMode;
    modes.environment = m_environmentMode;
    std::exception_ptr failure;
    try {
        QCoro::Task<> sending = ConnectionManager::instance().connection().setTelemetryModes(modes);
        co_await std::move(sending);
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive) {
        m_isSaving = false;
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
    QCoro::Task<> reading = reload();
    co_await std::move(reading);
}
