/*
 * Reads the three telemetry modes from the radio and counts the contacts that hold each
 * permission, then writes edited modes back as one command. getSelfInfo gathers everything into a
 * TelemetryRead first and copies it into the fields only when the whole read succeeded. The
 * setters change the local fields alone; the radio learns of them in save, which canSave refuses
 * until a read has set m_hasRead.
 */
#include "ui/screens/settings/telemetry_settings_screen_state.h"

#include "services/manager/connection_manager.h"
#include "services/utils/contact_util.h"
#include "store/manager/database_manager.h"

#include <QPointer>

namespace {
// Gathered apart from the screen's state, so a read that fails halfway leaves no mixture of old
// and new values in the fields.
struct TelemetryRead {
    int firmwareVersionCode = 0;
    int modes = 0;
    int baseCount = 0;
    int locationCount = 0;
    int environmentCount = 0;
};

// A free function that touches no screen object, so it can go on after the screen has closed; the
// stop token goes to both radio requests.
QCoro::Task<TelemetryRead> readTelemetry(std::stop_token stop)
{
    TelemetryRead read;
    QCoro::Task<DeviceInfoResponse> device = ConnectionManager::instance().connection().getDeviceInfo(stop);
    const DeviceInfoResponse deviceInfo = co_await std::move(device);
    read.firmwareVersionCode = deviceInfo.firmwareProtocolVersion;
    QCoro::Task<SelfInfoResponse> self = ConnectionManager::instance().connection().getSelfInfo(std::nullopt, stop);
    const SelfInfoResponse selfInfo = co_await std::move(self);
    read.modes = selfInfo.telemetryModes;
    // With no open database the three counts stay 0 and the read still succeeds, since the modes
    // come from the radio. One contact may add to several counts.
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

TelemetrySettingsScreenState::TelemetrySettingsScreenState(QObject *parent) : OptionScreenState(parent) {}

// The mode is a reference to one of the three fields, so the range check and the signal are
// shared. A value outside 0 to 2 is dropped, not clamped, and an equal one emits nothing.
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

// Only exactly 1 takes the singular, so 0 reads "0 contacts have". The second text must begin with
// its own space, as none is added here.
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

QCoro::Task<> TelemetrySettingsScreenState::getSelfInfo()
{
    QPointer<TelemetrySettingsScreenState> alive(this);
    // The token is captured by value, so the function does not reach back into this object when it
    // runs.
    const std::function<QCoro::Task<TelemetryRead>()> read = [stop = closing()] { return readTelemetry(stop); };
    QCoro::Task<std::optional<TelemetryRead>> reading = readOrSay(read, QStringLiteral("Failed to fetch device info!"));
    const std::optional<TelemetryRead> result = co_await std::move(reading);
    // On failure the fields keep their values, and m_hasRead stays true if an earlier read had
    // succeeded.
    if (!result || !alive)
        co_return;
    m_hasRead = true;
    m_firmwareVersionCode = result->firmwareVersionCode;
    // The three modes are packed two bits each, base lowest. For example 38 is binary 10 01 10: 38
    // & 3 gives base 2, 38 >> 2 is 9 and gives location 1, 38 >> 4 is 2 and gives environment 2.
    m_baseMode = result->modes & 3;
    m_locationMode = (result->modes >> 2) & 3;
    m_environmentMode = (result->modes >> 4) & 3;
    m_baseCount = result->baseCount;
    m_locationCount = result->locationCount;
    m_environmentCount = result->environmentCount;
    Q_EMIT changed();
}

QCoro::Task<> TelemetrySettingsScreenState::reload()
{
    QCoro::Task<> reading = getSelfInfo();
    co_await std::move(reading);
}

QCoro::Task<> TelemetrySettingsScreenState::save()
{
    // A refused save only asks for the keyboard to be dismissed; nothing is sent.
    if (!canSave()) {
        Q_EMIT keyboardDismissRequested();
        co_return;
    }
    TelemetryModeSettings modes;
    modes.base = m_baseMode;
    modes.location = m_locationMode;
    modes.environment = m_environmentMode;
    // The modes are copied into the function, so edits made while the command is under way do not
    // alter what is being written.
    const std::function<QCoro::Task<>()> write = [modes] { return ConnectionManager::instance().connection().setTelemetryModes(modes); };
    QCoro::Task<bool> saving = saveWith(write);
    co_await std::move(saving);
}
