/*
 * Opens the management screen of a repeater, room or sensor and holds the state behind its tabs
 * and menu entries. The openers flatten their arguments into plain view properties, with -1 for an
 * absent clock or firmware level, and the setters turn them back into optionals. Kind and admin
 * rights decide the list of tab keys; labels, icons and the visible entries are derived from that
 * list and the current index. Once the properties are set, componentComplete() starts the contact
 * watch. Menu actions run as detached coroutines, and those that touch the state after a wait test
 * a QPointer first.
 */
#include "ui/screens/remote/remote_management_screen_state.h"

#include "radio/utils/hex_util.h"
#include "radio/utils/task_util.h"
#include "services/manager/connection_manager.h"
#include "services/manager/request_manager.h"
#include "store/manager/database_manager.h"
#include "store/preferences.h"
#include "ui/host/navigation_host.h"
#include "ui/screens/remote/repeater_command_help_screen_state.h"
#include "ui/screens/screen_util.h"
#include "ui/utils/dialog_util.h"

#include <QPointer>

#include <utility>

namespace {
// Tabs are compared by key because their index depends on the kind: the command line is tab 1 for
// a room or an administered repeater, but tab 0 for a sensor.
const QString statusTab = QStringLiteral("status");
const QString roomStatusTab = QStringLiteral("roomStatus");
const QString commandLineTab = QStringLiteral("commandLine");
const QString settingsTab = QStringLiteral("settings");
const QString guestToolsTab = QStringLiteral("guestTools");

// Shared by the three openers. The optionals become -1 when empty, which setRemoteClockValue() and
// setFirmwareLevelValue() read as "none", so both ends have to keep to the same convention.
QCoro::Task<std::optional<QVariant>> pushManagement(RemoteNodeKind kind, const QByteArray &publicKey, bool admin,
                                                    std::optional<qint64> clock, std::optional<int> firmwareLevel)
{
    const QUrl view(ScreenUtil::viewUrl(QStringLiteral("RemoteManagementScreen")));
    const QVariantMap properties{{QStringLiteral("kind"), int(kind)},
                                 {QStringLiteral("publicKeyHex"), HexUtil::bytesToHex(publicKey)},
                                 {QStringLiteral("isAdmin"), admin},
                                 {QStringLiteral("remoteClock"), clock ? double(*clock) : -1.0},
                                 {QStringLiteral("firmwareLevel"), firmwareLevel.value_or(-1)}};
    return NavigationHost::instance()->push(view, properties, RemoteManagementScreen::routeName(kind));
}
} // namespace

QString RemoteManagementScreen::routeName(RemoteNodeKind kind)
{
    switch (kind) {
    case RemoteNodeKind::Room:
        return NavigationHost::routeFor(QStringLiteral("RoomManagementScreen"));
    case RemoteNodeKind::Sensor:
        return NavigationHost::routeFor(QStringLiteral("SensorManagementScreen"));
    case RemoteNodeKind::Repeater:
        break;
    }
    return NavigationHost::routeFor(QStringLiteral("RepeaterManagementScreen"));
}

// Only an isAdmin of exactly 1 gives the admin tabs; any other value opens the repeater with its
// status and guest tools.
QCoro::Task<std::optional<QVariant>> RemoteManagementScreen::openRepeater(QByteArray publicKey, LoginSuccessPush login)
{
    const std::optional<qint64> clock =
        login.remoteTimestamp ? std::optional<qint64>(*login.remoteTimestamp) : std::nullopt;
    return pushManagement(RemoteNodeKind::Repeater, publicKey, login.isAdmin == 1, clock, login.firmwareVerLevel);
}

QCoro::Task<std::optional<QVariant>> RemoteManagementScreen::openRoom(QByteArray publicKey, std::optional<int> firmwareVerLevel)
{
    // A room is opened with admin rights and no clock, so it is for the caller to decide who gets
    // here.
    return pushManagement(RemoteNodeKind::Room, publicKey, true, std::nullopt, firmwareVerLevel);
}

QCoro::Task<std::optional<QVariant>> RemoteManagementScreen::openSensor(QByteArray publicKey)
{
    return pushManagement(RemoteNodeKind::Sensor, publicKey, true, std::nullopt, std::nullopt);
}

RemoteManagementScreenState::RemoteManagementScreenState(QObject *parent) : QObject(parent) {}

// Clamps before the cast so that the enum holds one of its three values: 7 becomes Sensor and -1
// becomes Repeater. It also resets the tab, to Settings for a room (2) or sensor (1) and to Status
// for a repeater (0), so a tab chosen before the kind is set would be lost.
void RemoteManagementScreenState::setKindValue(int kind)
{
    m_kind = RemoteNodeKind(std::clamp(kind, 0, 2));
    m_tab = m_kind == RemoteNodeKind::Room ? 2 : m_kind == RemoteNodeKind::Sensor ? 1 : 0;
    Q_EMIT openingChanged();
    Q_EMIT tabChanged();
}

QString RemoteManagementScreenState::publicKeyHex() const { return HexUtil::bytesToHex(m_publicKey); }

void RemoteManagementScreenState::setPublicKeyHex(const QString &hex)
{
    m_publicKey = HexUtil::hexToBytes(hex);
    Q_EMIT openingChanged();
}

// Also signals the tabs, because a repeater's list changes with the rights: three tabs for an
// admin, two for a guest.
void RemoteManagementScreenState::setIsAdmin(bool admin)
{
    m_admin = admin;
    Q_EMIT openingChanged();
    Q_EMIT tabChanged();
}

void RemoteManagementScreenState::setRemoteClockValue(double clock)
{
    // Zero is kept as a real clock value; only a negative number means that none was given.
    m_remoteClock = clock < 0 ? std::nullopt : std::optional<qint64>(qint64(clock));
    Q_EMIT openingChanged();
}

void RemoteManagementScreenState::setFirmwareLevelValue(int level)
{
    m_firmwareLevel = level < 0 ? std::nullopt : std::optional<int>(level);
    Q_EMIT openingChanged();
}

QString RemoteManagementScreenState::title() const
{
    switch (m_kind) {
    case RemoteNodeKind::Room:
        return QStringLiteral("Room Admin");
    case RemoteNodeKind::Sensor:
        return QStringLiteral("Sensor Admin");
    case RemoteNodeKind::Repeater:
        break;
    }
    return m_admin ? QStringLiteral("Repeater Admin") : QStringLiteral("Repeater Status");
}

QString RemoteManagementScreenState::subtitle() const
{
    // Empty until the watch has delivered a contact, and again if the row disappears.
    return m_contact ? m_contact->customName.value_or(m_contact->advName) : QString();
}

// The order here is the order of the bottom bar, and m_tab is an index into it. A change has to be
// matched by the start tabs in setKindValue() and by the entries that test for tab 0.
QStringList RemoteManagementScreenState::tabKeys() const
{
    switch (m_kind) {
    case RemoteNodeKind::Room:
        return {roomStatusTab, commandLineTab, settingsTab};
    case RemoteNodeKind::Sensor:
        return {commandLineTab, settingsTab};
    case RemoteNodeKind::Repeater:
        break;
    }
    return m_admin ? QStringList{statusTab, commandLineTab, settingsTab} : QStringList{statusTab, guestToolsTab};
}

namespace {
/** A bottom-bar item: its label and icon. */
std::pair<QString, QString> managementTabItem(const QString &key)
{
    if (key == commandLineTab)
        return {QStringLiteral("Command Line"), QStringLiteral("terminal")};
    if (key == settingsTab)
        return {QStringLiteral("Settings"), QStringLiteral("settings")};
    if (key == guestToolsTab)
        return {QStringLiteral("Guest Tools"), QStringLiteral("construction")};
    // Both status keys end here, so a room and a repeater show the same label and icon although
    // their keys differ.
    return {QStringLiteral("Status"), QStringLiteral("info")};
}
} // namespace

// Built from tabKeys() in the same order as the icons, so one index fits keys, labels and icons
// alike.
QStringList RemoteManagementScreenState::tabLabels() const
{
    QStringList labels;
    for (const QString &key : tabKeys())
        labels << managementTabItem(key).first;
    return labels;
}

QStringList RemoteManagementScreenState::tabIcons() const
{
    QStringList icons;
    for (const QString &key : tabKeys())
        icons << managementTabItem(key).second;
    return icons;
}

// value() gives an empty string for an index past the end, for example tab 2 after a repeater's
// rights drop to the two guest tabs. The entries that compare keys are then hidden.
QString RemoteManagementScreenState::tabKey() const { return tabKeys().value(m_tab); }

void RemoteManagementScreenState::setTab(int tab)
{
    // The limit follows the current list: a guest repeater has two tabs, so 1 is accepted and 2 is
    // ignored.
    if (tab == m_tab || tab < 0 || tab >= tabKeys().size())
        return;
    m_tab = tab;
    Q_EMIT tabChanged();
}

// Tab 0 is Status in both repeater lists, so guests get this entry as well.
bool RemoteManagementScreenState::showAutoFetchEntry() const { return m_kind == RemoteNodeKind::Repeater && m_tab == 0; }

bool RemoteManagementScreenState::showCommandHelpEntry() const
{
    // Needs no test of the rights, since a guest's tab list has no command line.
    return m_kind == RemoteNodeKind::Repeater && tabKey() == commandLineTab;
}

bool RemoteManagementScreenState::showDeleteHistoryEntry() const { return tabKey() == commandLineTab; }

bool RemoteManagementScreenState::showResetPathEntry() const { return tabKey() == settingsTab; }

bool RemoteManagementScreenState::showAdminBanner() const
{
    // On a sensor, tab 0 is the command line, so the banner appears there rather than on a status
    // page. Rooms do not show it.
    return m_tab == 0 && m_admin && (m_kind == RemoteNodeKind::Repeater || m_kind == RemoteNodeKind::Sensor);
}

bool RemoteManagementScreenState::showGuestBanner() const { return m_kind == RemoteNodeKind::Repeater && !m_admin; }

// Needs the kind and public key to be set already: the key selects the watched contact, and the
// kind decides whether the auto fetch setting is read.
void RemoteManagementScreenState::componentComplete()
{
    m_database = DatabaseManager::database();
    if (m_database) {
        QPointer<RemoteManagementScreenState> self(this);
        m_contactSubscription = m_database->watchContact(m_publicKey, [self](const std::optional<Contact> &row) {
            if (!self)
                return;
            // An empty row is stored too, which clears the subtitle when the contact is gone.
            self->m_contact = row;
            Q_EMIT self->contactChanged();
        });
    }
    if (m_kind == RemoteNodeKind::Repeater)
        detachTask(readAutoFetch(), QStringLiteral("reading the auto fetch setting"));
}

QCoro::Task<> RemoteManagementScreenState::readAutoFetch()
{
    QPointer<RemoteManagementScreenState> self(this);
    QCoro::Task<bool> reading = readOrDefault(Preferences::isRemoteManagementAutoFetchStatusEnabled());
    const bool enabled = co_await std::move(reading);
    if (!self)
        co_return;
    m_autoFetch = enabled;
    // Tells a value that has been read from the initial one, so it is set together with the value
    // and before the signal.
    m_autoFetchRead = true;
    Q_EMIT autoFetchChanged();
}

// Writes the opposite of the value last read, then reads the setting again, so the entry shows
// what the preferences hold. If the write throws, the shown value stays as it was.
QCoro::Task<> RemoteManagementScreenState::toggleAutoFetch()
{
    QPointer<RemoteManagementScreenState> self(this);
    QCoro::Task<> writing = Preferences::isRemoteManagementAutoFetchStatusEnabled().set(!m_autoFetch);
    co_await std::move(writing);
    if (!self)
        co_return;
    QCoro::Task<> reading = readAutoFetch();
    co_await std::move(reading);
}

QCoro::Task<> RemoteManagementScreenState::deleteCommandHistory()
{
    // The key is copied before the question, and no member is used after it, so the deletion still
    // works if the screen closes while the dialog is open.
    const QByteArray key = m_publicKey;
    QCoro::Task<bool> asking = DialogUtil::showConfirmDialog(
        QStringLiteral("Are you sure you want to delete all command history?"), QStringLiteral("Delete Command History"));
    const bool confirmed = co_await std::move(asking);
    if (!confirmed)
        co_return;
    if (std::shared_ptr<Database> database = DatabaseManager::database()) {
        // Looked up after the answer, so it is the node connected at that moment. Without self
        // info the own key is passed as an empty array.
        const std::optional<SelfInfoResponse> &self = ConnectionManager::instance().currentSelfInfo();
        const QByteArray own = self ? self->publicKey : QByteArray();
        QCoro::Task<> deleting = database->deleteContactMessageHistory(key, own);
        co_await std::move(deleting);
    }
    QCoro::Task<> shown = DialogUtil::showSuccessMessage(QStringLiteral("Command history deleted!"));
    co_await std::move(shown);
}

// Waits for the help screen to close. Leaving it without a choice returns nothing, and a result
// without a "command" entry gives an empty string; in both cases the current input stays as it is.
QCoro::Task<> RemoteManagementScreenState::openCommandHelp()
{
    QPointer<RemoteManagementScreenState> self(this);
    QCoro::Task<std::optional<QVariant>> opening = RepeaterCommandHelpScreen::open();
    const std::optional<QVariant> chosen = co_await std::move(opening);
    if (!self || !chosen)
        co_return;
    const QString command = chosen->toMap().value(QStringLiteral("command")).toString();
    // Only fills in the command text; this method sends nothing to the node.
    if (!command.isEmpty())
        m_commandLine.setCommandText(command);
}

void RemoteManagementScreenState::autoFetchPressed() { detachTask(toggleAutoFetch(), QStringLiteral("the auto fetch setting")); }

void RemoteManagementScreenState::commandHelpPressed() { detachTask(openCommandHelp(), QStringLiteral("the command help")); }

void RemoteManagementScreenState::deleteHistoryPressed()
{
    detachTask(deleteCommandHistory(), QStringLiteral("deleting the command history"));
}

void RemoteManagementScreenState::resetPathPressed()
{
    // Detached like the other menu actions, so the press returns at once. The key is all it needs,
    // so it works before the contact has been read.
    detachTask(RequestManager::instance().resetContactPath(m_publicKey), QStringLiteral("resetting a path"));
}
