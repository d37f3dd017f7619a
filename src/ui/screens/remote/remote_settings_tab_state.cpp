/*
 * Runs the settings tab of a remote repeater, room server or sensor: the tool rows, the commands
 * sent to the node and the screens opened from it. Row tables are built once per kind; a pressed
 * row's key leads through toolPressed to openTool, which sends a command or passes a
 * RemoteToolRequest to the tool's opener. Text commands other than the reboot go through ask,
 * which shows failures itself, while a BusyScope marks the running action. An await may outlast
 * the tab, so what is needed later is copied first or guarded by a QPointer. The public key must
 * be set before componentComplete.
 */
#include "ui/screens/remote/remote_settings_tab_state.h"

#include "radio/constants.h"
#include "radio/exceptions/errors.h"
#include "radio/utils/hex_util.h"
#include "radio/utils/json_util.h"
#include "radio/utils/neighbour_lines.h"
#include "radio/utils/task_util.h"
#include "services/manager/connection_manager.h"
#include "services/utils/validation_util.h"
#include "store/manager/database_manager.h"
#include "ui/screens/remote/access_control_screen_state.h"
#include "ui/screens/remote/change_advert_intervals_screen_state.h"
#include "ui/screens/remote/change_password_screen_state.h"
#include "ui/screens/remote/change_position_screen_state.h"
#include "ui/screens/remote/remote_management_screen_state.h"
#include "ui/screens/remote/remote_switch_screen_state.h"
#include "ui/screens/remote/repeater_neighbours_map_screen_state.h"
#include "ui/screens/screen_util.h"
#include "ui/screens/settings/settings_screen_state.h"
#include "ui/screens/settings/suggested_radio_settings_selector_bottom_sheet.h"
#include "ui/screens/telemetry/contact_telemetry_screen_state.h"
#include "ui/utils/clipboard_util.h"
#include "ui/utils/dialog_util.h"
#include "ui/utils/number_text.h"

#include <QHash>
#include <QLocale>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace {
using Action = RemoteSettingsTabState::Action;

constexpr int commandExtraMillis = 5000;
constexpr int advertExtraMillis = 10000;

// The reboot question has four lines: these two, ending in a line break, one line about the
// session from the kind itself, and the end piece, which begins with a line break. A middle line
// with a break of its own would leave a blank line.
const QString rebootLinesStart = QStringLiteral("- You will not receive a confirmation.\n- The reboot could fail without us knowing.\n");
const QString rebootLinesEnd = QStringLiteral("\n- You will need to log in again.");

QString positionText(const QString &node)
{
    return QStringLiteral("The position you configure here will be broadcast publicly across the mesh when the %1 sends an "
                          "advert. Anyone that receives the advert could share the position with external parties, "
                          "including to the internet.")
        .arg(node);
}

QString adminPasswordText(const QString &node)
{
    return QStringLiteral("The admin password allows full remote management from anywhere on the mesh. Please ensure you "
                          "use a strong password to keep your %1 secure!")
        .arg(node);
}

// Rows the three kinds share; the subtitles that name the node come from the caller.
RemoteToolRow row(RemoteTool tool, const QString &subtitle = QString())
{
    // Version leaves the switch and is returned after it, so a tool without a case would show up
    // as the Version row. The key of each row comes back from the view to toolPressed and has to
    // be unique within a kind, since every matching row is opened.
    switch (tool) {
    case RemoteTool::Advert:
        return {tool, QStringLiteral("advert"), QStringLiteral("Advert"), subtitle, QStringLiteral("sensors")};
    case RemoteTool::AdvertIntervals:
        return {tool, QStringLiteral("advertIntervals"), QStringLiteral("Advert Intervals"),
                QStringLiteral("Set auto advert intervals."), QStringLiteral("more_time")};
    case RemoteTool::Position:
        return {tool, QStringLiteral("position"), QStringLiteral("Position"), subtitle, QStringLiteral("location_pin")};
    case RemoteTool::SyncClock:
        return {tool, QStringLiteral("syncClock"), QStringLiteral("Sync Clock"), subtitle, QStringLiteral("schedule")};
    case RemoteTool::AccessControl:
        return {tool, QStringLiteral("accessControl"), QStringLiteral("Access Control"), QStringLiteral("Add or remove users."),
                QStringLiteral("shield")};
    case RemoteTool::AdminPassword:
        return {tool, QStringLiteral("adminPassword"), QStringLiteral("Admin Password"),
                QStringLiteral("Set remote management password."), QStringLiteral("lock")};
    case RemoteTool::GuestPassword:
        return {tool, QStringLiteral("guestPassword"), QStringLiteral("Guest Password"), subtitle, QStringLiteral("lock")};
    case RemoteTool::Neighbours:
        return {tool, QStringLiteral("neighbours"), QStringLiteral("Neighbours"), QStringLiteral("View zero hop neighbours."),
                QStringLiteral("hub")};
    case RemoteTool::RepeatSettings:
        return {tool, QStringLiteral("repeatSettings"), QStringLiteral("Repeat Settings"),
                QStringLiteral("Turn repeat mode on or off."), QStringLiteral("cell_tower")};
    case RemoteTool::ReadOnlySettings:
        return {tool, QStringLiteral("readOnlySettings"), QStringLiteral("Read Only Settings"),
                QStringLiteral("Turn read only mode on/off."), QStringLiteral("mail_lock")};
    case RemoteTool::Telemetry:
        return {tool, QStringLiteral("telemetry"), QStringLiteral("Telemetry"), QStringLiteral("Fetch and view telemetry."),
                QStringLiteral("bar_chart")};
    case RemoteTool::Reboot:
        return {tool, QStringLiteral("reboot"), QStringLiteral("Reboot"), subtitle, QStringLiteral("restart")};
    case RemoteTool::Version:
        break;
    }
    return {RemoteTool::Version, QStringLiteral("version"), QStringLiteral("Version"), subtitle, QStringLiteral("info")};
}

RemoteSettingsKind repeaterKind()
{
    using T = RemoteTool;
    RemoteSettingsKind kind;
    kind.rows = {row(T::Advert, QStringLiteral("Repeater will send a flood advert.")),
                 row(T::AdvertIntervals),
                 row(T::Position, QStringLiteral("Set repeater position on the map.")),
                 row(T::SyncClock, QStringLiteral("Updates the repeater clock.")),
                 row(T::AccessControl),
                 row(T::AdminPassword),
                 row(T::GuestPassword, QStringLiteral("Set repeater status password.")),
                 row(T::Neighbours),
                 row(T::RepeatSettings),
                 row(T::Telemetry),
                 row(T::Reboot, QStringLiteral("Reboot the repeater.")),
                 row(T::Version, QStringLiteral("Get repeater firmware version."))};
    kind.positionText = positionText(QStringLiteral("repeater"));
    kind.adminPasswordText = adminPasswordText(QStringLiteral("repeater"));
    kind.guestPasswordText = QStringLiteral("The guest password allows viewing the repeater status from anywhere on the "
                                            "mesh. You may leave it empty if you wish to allow anyone to view it.");
    kind.clockAlreadySynced =
        QStringLiteral("Clock is already synced. If it's too far forward, reboot your repeater and sync again.");
    kind.rebootTitle = QStringLiteral("Confirm Repeater Reboot");
    kind.rebootText = rebootLinesStart + QStringLiteral("- Your admin session will expire.") + rebootLinesEnd;
    kind.loggedOut = QStringLiteral("You have been logged out from this repeater.");
    kind.accessControlNotSupported = QStringLiteral("This repeater requires a firmware update to enable access control.");
    return kind;
}

RemoteSettingsKind roomKind()
{
    using T = RemoteTool;
    RemoteSettingsKind kind;
    kind.rows = {row(T::Advert, QStringLiteral("Room will send a flood advert.")),
                 row(T::AdvertIntervals),
                 row(T::Position, QStringLiteral("Set room position on the map.")),
                 row(T::SyncClock, QStringLiteral("Updates the room clock.")),
                 row(T::AccessControl),
                 row(T::AdminPassword),
                 row(T::GuestPassword, QStringLiteral("Set room access password.")),
                 row(T::ReadOnlySettings),
                 row(T::Telemetry),
                 row(T::Reboot, QStringLiteral("Reboot the room server.")),
                 row(T::Version, QStringLiteral("Get room server firmware version."))};
    kind.positionText = positionText(QStringLiteral("room server"));
    kind.adminPasswordText = adminPasswordText(QStringLiteral("room server"));
    kind.guestPasswordText =
        QStringLiteral("The guest password allows logging in to the room server to send messages from anywhere on the "
                       "mesh.\n\nYou should use a strong password if you'd like to keep the room server private.\n\n"
                       "However, you may leave it empty if you wish to allow anyone to send messages to it.");
    // The room's message names the repeater too.
    kind.clockAlreadySynced = repeaterKind().clockAlreadySynced;
    kind.rebootTitle = QStringLiteral("Confirm Room Server Reboot");
    kind.rebootText = rebootLinesStart + QStringLiteral("- Your session will expire.") + rebootLinesEnd;
    kind.loggedOut = QStringLiteral("You have been logged out from this room server.");
    kind.accessControlNotSupported = QStringLiteral("This room server requires a firmware update to enable access control.");
    return kind;
}

RemoteSettingsKind sensorKind()
{
    using T = RemoteTool;
    RemoteSettingsKind kind;
    kind.rows = {row(T::Advert, QStringLiteral("Sensor will send a flood advert.")),
                 row(T::AdvertIntervals),
                 row(T::Position, QStringLiteral("Set sensor position on the map.")),
                 row(T::SyncClock, QStringLiteral("Updates the sensor clock.")),
                 row(T::AccessControl),
                 row(T::AdminPassword),
                 row(T::Telemetry),
                 row(T::Reboot, QStringLiteral("Reboot the sensor.")),
                 row(T::Version, QStringLiteral("Get sensor firmware version."))};
    kind.positionText = positionText(QStringLiteral("sensor"));
    kind.adminPasswordText = adminPasswordText(QStringLiteral("sensor"));
    kind.clockAlreadySynced = QStringLiteral("Clock is already synced. If it's too far forward, reboot your sensor and sync again.");
    kind.rebootTitle = QStringLiteral("Confirm Sensor Reboot");
    kind.rebootText = repeaterKind().rebootText;
    kind.loggedOut = QStringLiteral("You have been logged out from this sensor.");
    // guestPasswordText is not set because there is no GuestPassword row.
    // accessControlNotSupported is not set either, which accessControlGate takes as open at any
    // firmware level; setting it would start to demand level 1 from sensors.
    return kind;
}

// The one table behind setOpener, opener and isShown. As a static inside a function it is built on
// first use, so an opener can be installed during static initialisation elsewhere too. The
// built-in openers detach the task of their screen, so openWith returns without waiting for that
// screen's result.
QHash<int, RemoteSettingsTab::Opener> &openers()
{
    // The telemetry screen is always there; the other tool screens install themselves.
    static QHash<int, RemoteSettingsTab::Opener> installed{
        {int(RemoteTool::Telemetry), [](const RemoteToolRequest &request) {
             detachTask(ContactTelemetryScreen::open(false, request.publicKey), QStringLiteral("a node's telemetry"));
         }},
        {int(RemoteTool::AdvertIntervals), [](const RemoteToolRequest &request) {
             detachTask(ChangeAdvertIntervalsScreen::open(request.publicKey), QStringLiteral("a node's advert intervals"));
         }},
        {int(RemoteTool::Position), [](const RemoteToolRequest &request) {
             detachTask(ChangePositionScreen::open(request.publicKey, request.explanation), QStringLiteral("a node's position"));
         }},
        {int(RemoteTool::AdminPassword), [](const RemoteToolRequest &request) {
             detachTask(ChangeAdminPasswordScreen::open(request.publicKey, request.explanation),
                        QStringLiteral("a node's admin password"));
         }},
        {int(RemoteTool::GuestPassword), [](const RemoteToolRequest &request) {
             detachTask(ChangeGuestPasswordScreen::open(request.publicKey, request.explanation),
                        QStringLiteral("a node's guest password"));
         }},
        {int(RemoteTool::RepeatSettings), [](const RemoteToolRequest &request) {
             detachTask(RepeatSettingsScreen::open(request.publicKey), QStringLiteral("a repeater's repeat mode"));
         }},
        {int(RemoteTool::ReadOnlySettings), [](const RemoteToolRequest &request) {
             detachTask(RoomServerReadOnlySettingsScreen::open(request.publicKey), QStringLiteral("a room's read-only mode"));
         }},
        {int(RemoteTool::Neighbours), [](const RemoteToolRequest &request) {
             // total stays nullopt for a list read from the text reply. For a binary page it
             // carries the node's own count, which can be larger than the list: 10 entries out of
             // 40 give 10 neighbours and a total of 40.
             NeighboursOpening opening{request.publicKey, request.neighbours, request.paginated, std::nullopt};
             if (request.paginated)
                 opening.total = request.totalNeighbours;
             detachTask(RepeaterNeighboursMapScreen::open(opening), QStringLiteral("a repeater's neighbours"));
         }},
        {int(RemoteTool::AccessControl), [](const RemoteToolRequest &request) {
             detachTask(AccessControlScreen::open(request.publicKey), QStringLiteral("a node's access list"));
         }},
    };
    return installed;
}

// These names reach the view through busyActions. Where an action has a tool row, its name equals
// the key of that row, as with syncClock, so the two have to be renamed together.
QString actionName(Action action)
{
    switch (action) {
    case Action::Advert: return QStringLiteral("advert");
    case Action::ClockSync: return QStringLiteral("syncClock");
    case Action::GetName: return QStringLiteral("getName");
    case Action::SetName: return QStringLiteral("setName");
    case Action::GetRadio: return QStringLiteral("getRadio");
    case Action::SetRadio: return QStringLiteral("setRadio");
    case Action::Neighbours: return QStringLiteral("neighbours");
    case Action::Reboot: return QStringLiteral("reboot");
    case Action::Version: break;
    }
    return QStringLiteral("version");
}
} // namespace

// The three tables live until the program ends, so the reference may be held across an await;
// reboot still reads its texts from it when the tab may be gone.
const RemoteSettingsKind &RemoteSettingsTab::kindOf(RemoteNodeKind kind)
{
    static const RemoteSettingsKind repeater = repeaterKind();
    static const RemoteSettingsKind room = roomKind();
    static const RemoteSettingsKind sensor = sensorKind();
    switch (kind) {
    case RemoteNodeKind::Room: return room;
    case RemoteNodeKind::Sensor: return sensor;
    case RemoteNodeKind::Repeater: break;
    }
    return repeater;
}

// An empty opener uninstalls the tool, which also takes its row off the tab, since isShown asks
// for an opener. Advert, SyncClock, Reboot and Version keep their rows either way. No signal is
// sent; the change shows when the rows are next read.
void RemoteSettingsTab::setOpener(RemoteTool tool, Opener opener)
{
    if (opener)
        openers().insert(int(tool), std::move(opener));
    else
        openers().remove(int(tool));
}

// A tool that is not installed gives a reference to an empty function, which tests as false. The
// reference for an installed one points into the table and must not be used after a change to it.
const RemoteSettingsTab::Opener &RemoteSettingsTab::opener(RemoteTool tool)
{
    static const Opener none;
    const auto found = openers().constFind(int(tool));
    return found == openers().cend() ? none : *found;
}

bool RemoteSettingsTab::isShown(RemoteTool tool)
{
    // These four are commands that the tab sends itself and need no screen. Any other tool, a
    // newly added one included, shows only once an opener is installed.
    switch (tool) {
    case RemoteTool::Advert:
    case RemoteTool::SyncClock:
    case RemoteTool::Reboot:
    case RemoteTool::Version:
        return true;
    default:
        return bool(opener(tool));
    }
}

QList<RemoteToolRow> RemoteSettingsTab::shownRows(RemoteNodeKind kind)
{
    QList<RemoteToolRow> rows = kindOf(kind).rows;
    rows.removeIf([](const RemoteToolRow &r) { return !isShown(r.tool); });
    return rows;
}

// Opens at level 1 or above, or at any level for a kind without a refusal text. For a repeater,
// level 1 is open, level 0 gives Not Supported with the text about the node, and an unreported
// level asks for an update of the companion instead. A sensor is open even with no level reported.
RemoteSettingsTab::Gate RemoteSettingsTab::accessControlGate(RemoteNodeKind kind, std::optional<int> firmwareLevel)
{
    const std::optional<QString> &notSupported = kindOf(kind).accessControlNotSupported;
    Gate gate;
    if (!notSupported || (firmwareLevel && *firmwareLevel >= 1)) {
        gate.open = true;
    } else if (!firmwareLevel) {
        gate.title = QStringLiteral("Firmware Update Required");
        gate.text = QStringLiteral("Please update your companion firmware to access this feature.");
    } else {
        gate.title = QStringLiteral("Not Supported");
        gate.text = *notSupported;
    }
    return gate;
}

bool RemoteSettingsTab::usesBinaryNeighbours(std::optional<int> firmwareLevel) { return firmwareLevel && *firmwareLevel >= 1; }

// Expects exactly four fields in the order frequency, bandwidth, spreading factor, coding rate.
// The reply 869.525,250,11,5 gives the frequency text 869.525, bandwidth 250, spreading factor 11
// and coding rate 5; one with three or five fields is refused as a whole.
std::variant<RadioInputs, RemoteSettingsTab::ParseFailure> RemoteSettingsTab::parseRadio(const QString &reply)
{
    const QStringList parts = reply.split(QLatin1Char(','));
    if (parts.size() != 4)
        return ParseFailure{QStringLiteral("Radio settings could not be parsed."), QStringLiteral("Unexpected Response")};
    const std::optional<double> frequency = NumberText::parseDecimal(parts.at(0));
    const std::optional<double> bandwidth = NumberText::parseDecimal(parts.at(1));
    const std::optional<qint64> spreadingFactor = NumberText::parseInteger(parts.at(2));
    const std::optional<qint64> codingRate = NumberText::parseInteger(parts.at(3));
    // One entry for each field: null when it parsed, else its text. The loop names the leftmost
    // bad field, so 869.525,abc,x,5 is reported as Invalid number: abc. Past the loop all four
    // optionals hold a value and may be dereferenced.
    const QStringList bad = {frequency ? QString() : parts.at(0), bandwidth ? QString() : parts.at(1),
                             spreadingFactor ? QString() : parts.at(2), codingRate ? QString() : parts.at(3)};
    for (int i = 0; i < bad.size(); ++i)
        if (!bad.at(i).isNull())
            return ParseFailure{QStringLiteral("Invalid number: %1").arg(parts.at(i).trimmed()), std::nullopt};
    // Values no radio holds would be written back as read; nan and infinity are no settings at all.
    if (!std::isfinite(*frequency) || !std::isfinite(*bandwidth) || *spreadingFactor < INT_MIN
        || *spreadingFactor > INT_MAX || *codingRate < INT_MIN || *codingRate > INT_MAX)
        return ParseFailure{QStringLiteral("Radio settings could not be parsed."), QStringLiteral("Unexpected Response")};
    // The frequency becomes text with three decimals, so 868 reads 868.000. The casts to int fit
    // because of the range check above.
    return RadioInputs{QString::number(*frequency, 'f', 3), *bandwidth, int(*spreadingFactor), int(*codingRate)};
}

QString RemoteSettingsTab::setRadioCommand(const QString &frequency, double bandwidth, int spreadingFactor, int codingRate)
{
    // A single arg call fills all places in one pass, so a percent sign in the frequency text is
    // not taken for another place. The field order is the one parseRadio reads.
    return QStringLiteral("set radio %1,%2,%3,%4")
        .arg(frequency, JsonUtil::decimalText(bandwidth), QString::number(spreadingFactor), QString::number(codingRate));
}

RemoteSettingsTabState::RemoteSettingsTabState(QObject *parent) : QObject(parent) {}

void RemoteSettingsTabState::setKindValue(int kind)
{
    // Numbers out of range are pulled to the nearest end, 7 to 2 and -4 to 0, so the cast cannot
    // produce a kind beyond the three.
    m_kind = RemoteNodeKind(std::clamp(kind, 0, 2));
    Q_EMIT openingChanged();
}

QString RemoteSettingsTabState::publicKeyHex() const { return HexUtil::bytesToHex(m_publicKey); }

// Has to be set before componentComplete, which watches the contact with this key. A later change
// reaches new commands, but neither a running one nor the watch.
void RemoteSettingsTabState::setPublicKeyHex(const QString &hex)
{
    m_publicKey = HexUtil::hexToBytes(hex);
    Q_EMIT openingChanged();
}

void RemoteSettingsTabState::setFirmwareLevelValue(int level)
{
    // Negative numbers stand for an unreported level. Zero is kept as a real level, because
    // accessControlGate answers the two cases differently.
    m_firmwareLevel = level < 0 ? std::nullopt : std::optional<int>(level);
    Q_EMIT openingChanged();
}

QVariantList RemoteSettingsTabState::toolRows() const
{
    QVariantList rows;
    for (const RemoteToolRow &r : RemoteSettingsTab::shownRows(m_kind))
        rows << QVariantMap{{QStringLiteral("key"), r.key},
                            {QStringLiteral("title"), r.title},
                            {QStringLiteral("subtitle"), r.subtitle},
                            {QStringLiteral("iconName"), r.iconName}};
    return rows;
}

void RemoteSettingsTabState::setNameInput(const QString &text)
{
    // Equal text ends here, so a text field bound both ways does not set off another round of
    // changed.
    if (text == m_nameInput)
        return;
    m_nameInput = text;
    Q_EMIT changed();
}

void RemoteSettingsTabState::setFrequencyInput(const QString &text)
{
    if (m_radio.setFrequency(text))
        Q_EMIT changed();
}

void RemoteSettingsTabState::setBandwidthIndex(int index)
{
    if (m_radio.setBandwidthIndex(index))
        Q_EMIT changed();
}

void RemoteSettingsTabState::setSpreadingFactorIndex(int index)
{
    if (m_radio.setSpreadingFactorIndex(index))
        Q_EMIT changed();
}

void RemoteSettingsTabState::setCodingRateIndex(int index)
{
    if (m_radio.setCodingRateIndex(index))
        Q_EMIT changed();
}

QString RemoteSettingsTabState::kilohertzText(double bandwidth)
{
    // The shortest text that still reads back as the same number, without padded zeros: 62.5 gives
    // 62.5 kHz and 250.0 gives 250 kHz.
    return QString::number(bandwidth, 'g', QLocale::FloatingPointShortest) + QStringLiteral(" kHz");
}

QStringList RemoteSettingsTabState::bandwidthLabels()
{
    QStringList labels;
    for (const double bandwidth : Constants::loraSettings.bandwidths)
        labels.append(kilohertzText(bandwidth));
    return labels;
}

QStringList RemoteSettingsTabState::spreadingFactorLabels() { return SettingsScreenState::spreadingFactorLabels(); }

QStringList RemoteSettingsTabState::codingRateLabels() { return SettingsScreenState::codingRateLabels(); }

QString RemoteSettingsTabState::bandwidthText() const
{
    return m_radio.bandwidth ? kilohertzText(*m_radio.bandwidth) : QString();
}

QString RemoteSettingsTabState::spreadingFactorText() const
{
    return m_radio.spreadingFactor ? QString::number(*m_radio.spreadingFactor) : QString();
}

QString RemoteSettingsTabState::codingRateText() const { return m_radio.codingRate ? QString::number(*m_radio.codingRate) : QString(); }

bool RemoteSettingsTabState::isBusy(Action action) const { return m_busy.contains(action); }

QStringList RemoteSettingsTabState::busyActions() const
{
    QStringList names;
    for (const Action action : m_busy)
        names << actionName(action);
    return names;
}

void RemoteSettingsTabState::setBusy(Action action, bool busy)
{
    // Without this test a repeated true would put the action in the list twice. With it the list
    // holds an action at most once, and busyChanged is sent only for a real change.
    if (busy == isBusy(action))
        return;
    if (busy)
        m_busy.append(action);
    else
        m_busy.removeAll(action);
    Q_EMIT busyChanged();
}

// Marks an action busy for as long as the object lives. As a local of a coroutine it lives in the
// coroutine's frame, so the mark spans the awaits, and the destructor clears it on every way out,
// early co_return and exception included. Test isBusy before making one: with two scopes for the
// same action, the first to end would clear the mark of both.
RemoteSettingsTabState::BusyScope::BusyScope(RemoteSettingsTabState *state, Action action) : m_state(state), m_action(action)
{
    state->setBusy(action, true);
}

RemoteSettingsTabState::BusyScope::~BusyScope()
{
    if (m_state)
        m_state->setBusy(m_action, false);
}

void RemoteSettingsTabState::componentComplete()
{
    std::shared_ptr<Database> database = DatabaseManager::database();
    if (!database)
        return;
    QPointer<RemoteSettingsTabState> self(this);
    // Fills the name field at opening without asking the node. A contact that is missing at the
    // first call gives an empty text and still counts as the one filling, so a row added later
    // does not show up in the field.
    m_nameSubscription = database->watchContact(m_publicKey, [self](const std::optional<Contact> &contact) {
        if (!self || self->m_nameFilled)
            return;
        // Once only: later changes of the row do not overwrite what the user may be typing.
        self->m_nameFilled = true;
        self->setNameInput(contact ? contact->advName : QString());
        // Cancelled from the event loop, since this runs inside the subscription's own callback,
        // perhaps before watchContact has returned and m_nameSubscription is assigned. Until then
        // m_nameFilled turns further calls away. With self as its context, the timer does not fire
        // for a destroyed tab.
        QTimer::singleShot(0, self, [self] { self->m_nameSubscription.cancel(); });
    });
}

// Sends one command and gives the reply, or nullopt when nothing is left for the caller to do: the
// failure has been shown, or the tab closed during a read. After the await it uses only its
// parameters and locals, so a change sent with AnswerKept can report its failure even when the tab
// is gone.
QCoro::Task<std::optional<QString>> RemoteSettingsTabState::ask(QString command, int extraMillis, OnceTaken onceTaken)
{
    const QByteArray key = m_publicKey;
    const std::stop_token closing = m_closing.token();
    std::exception_ptr failure;
    try {
        Connection &connection = ConnectionManager::instance().connection();
        QCoro::Task<QString> running = connection.runCliCommand(key, command, extraMillis, closing, onceTaken);
        QString reply = co_await std::move(running);
        co_return reply;
    } catch (...) {
        failure = std::current_exception();
    }
    // A read shows its answer only while the tab is open: closed, it tells nobody.
    if (closing.stop_requested() && onceTaken == OnceTaken::StopEnds)
        co_return std::nullopt;
    QCoro::Task<> shown = DialogUtil::showErrorException(failure);
    co_await std::move(shown);
    co_return std::nullopt;
}

// Judges a reply by its rule and shows it. All it needs comes in as arguments, the clock text too,
// because a kept answer may arrive after the tab has been destroyed.
QCoro::Task<> RemoteSettingsTabState::showReply(ReplyRule rule, QString reply, QString clockAlreadySynced)
{
    // Has to come before the prefix test: this refusal is told as information, in the words of the
    // node's kind, and must not be judged by whether it starts with OK.
    if (rule == ReplyRule::Clock && reply.contains(QLatin1String("clock cannot go backwards"))) {
        QCoro::Task<> shown = DialogUtil::showInfoMessage(clockAlreadySynced);
        co_await std::move(shown);
        co_return;
    }
    // AnySuccess and Version take every reply as good, whatever its text. OkPrefix and Clock want
    // OK at the very start, in capitals: OK - done is a success, while ok or Error is shown as an
    // error.
    const bool success = rule == ReplyRule::AnySuccess || rule == ReplyRule::Version || reply.startsWith(QLatin1String("OK"));
    const std::optional<QString> title =
        rule == ReplyRule::Version ? std::optional<QString>(QStringLiteral("Firmware Version")) : std::nullopt;
    QCoro::Task<> shown = success ? DialogUtil::showSuccessMessage(reply, title) : DialogUtil::showErrorMessage(reply);
    co_await std::move(shown);
}

QCoro::Task<> RemoteSettingsTabState::runCommand(Action action, QString command, int extraMillis, ReplyRule rule,
                                                 OnceTaken onceTaken)
{
    if (isBusy(action))
        co_return;
    QPointer<RemoteSettingsTabState> self(this);
    const BusyScope busy(this, action);
    // Looked up before the await, since m_kind must not be read once the tab may be gone.
    const QString clockAlreadySynced = RemoteSettingsTab::kindOf(m_kind).clockAlreadySynced;
    QCoro::Task<std::optional<QString>> asking = ask(command, extraMillis, onceTaken);
    const std::optional<QString> reply = co_await std::move(asking);
    // The answer to a read is dropped if the tab vanished meanwhile; the answer to a change goes
    // on to showReply, which needs no tab.
    if (!reply || (!self && onceTaken == OnceTaken::StopEnds))
        co_return;
    QCoro::Task<> shown = showReply(rule, *reply, clockAlreadySynced);
    co_await std::move(shown);
}

QCoro::Task<> RemoteSettingsTabState::getName()
{
    if (isBusy(Action::GetName))
        co_return;
    QPointer<RemoteSettingsTabState> self(this);
    const BusyScope busy(this, Action::GetName);
    const QString command = QStringLiteral("get name");
    QCoro::Task<std::optional<QString>> asking = ask(command, commandExtraMillis, OnceTaken::StopEnds);
    const std::optional<QString> reply = co_await std::move(asking);
    if (self && reply)
        setNameInput(*reply);
}

QCoro::Task<> RemoteSettingsTabState::setName()
{
    Q_EMIT keyboardDismissRequested();
    if (isBusy(Action::SetName))
        co_return;
    // Taken before the checks, so a further tap while a complaint is still being shown does
    // nothing.
    const BusyScope busy(this, Action::SetName);
    // Only the sent name is trimmed; the field keeps what was typed. An input of spaces alone
    // becomes empty and is refused, and the length rule sees the trimmed text.
    const QString name = m_nameInput.trimmed();
    const std::optional<QString> complaint =
        name.isEmpty() ? std::optional<QString>(QStringLiteral("Name is required!")) : ValidationUtil::validateNameLength(name);
    if (complaint) {
        QCoro::Task<> shown = DialogUtil::showErrorMessage(*complaint);
        co_await std::move(shown);
        co_return;
    }
    const QString command = QStringLiteral("set name ") + name;
    // The node may take the new name even if the tab closes now, so the answer is kept and shown.
    // Nothing after this await reads a member of the tab, which is why no QPointer is needed.
    QCoro::Task<std::optional<QString>> asking = ask(command, commandExtraMillis, OnceTaken::AnswerKept);
    const std::optional<QString> reply = co_await std::move(asking);
    if (!reply)
        co_return;
    QCoro::Task<> shown = showReply(ReplyRule::OkPrefix, *reply, QString());
    co_await std::move(shown);
}

QCoro::Task<> RemoteSettingsTabState::getRadioSettings()
{
    if (isBusy(Action::GetRadio))
        co_return;
    QPointer<RemoteSettingsTabState> self(this);
    const BusyScope busy(this, Action::GetRadio);
    const QString command = QStringLiteral("get radio");
    QCoro::Task<std::optional<QString>> asking = ask(command, commandExtraMillis, OnceTaken::StopEnds);
    const std::optional<QString> reply = co_await std::move(asking);
    if (!self || !reply)
        co_return;
    const std::variant<RadioInputs, RemoteSettingsTab::ParseFailure> parsed = RemoteSettingsTab::parseRadio(*reply);
    if (const auto *failure = std::get_if<RemoteSettingsTab::ParseFailure>(&parsed)) {
        const RemoteSettingsTab::ParseFailure shownFailure = *failure;
        QCoro::Task<> shown = DialogUtil::showErrorMessage(shownFailure.text, shownFailure.title);
        co_await std::move(shown);
        co_return;
    }
    const RadioInputs &reading = std::get<RadioInputs>(parsed);
    // All four inputs are replaced in one step and only after a full parse, so a bad reply leaves
    // the earlier values in place and the view does not see half of a reading.
    m_radio = reading;
    Q_EMIT changed();
}

QCoro::Task<> RemoteSettingsTabState::setRadioSettings()
{
    Q_EMIT keyboardDismissRequested();
    if (isBusy(Action::SetRadio))
        co_return;
    const BusyScope busy(this, Action::SetRadio);
    // One complaint at a time: the first missing input, in the order of the command, is named.
    // Getting past the chain also means that the three optionals are set, which the dereferences
    // below rely on.
    std::optional<QString> complaint;
    if (m_radio.frequency.isEmpty())
        complaint = QStringLiteral("Frequency is required!");
    else if (!m_radio.bandwidth)
        complaint = QStringLiteral("Bandwidth is required!");
    else if (!m_radio.spreadingFactor)
        complaint = QStringLiteral("Spreading Factor is required!");
    else if (!m_radio.codingRate)
        complaint = QStringLiteral("Coding Rate is required!");
    if (complaint) {
        QCoro::Task<> shown = DialogUtil::showErrorMessage(*complaint);
        co_await std::move(shown);
        co_return;
    }
    // Built in full before the await, so edits made while the node answers do not alter what is
    // sent.
    const QString command = RemoteSettingsTab::setRadioCommand(m_radio.frequency, *m_radio.bandwidth, *m_radio.spreadingFactor, *m_radio.codingRate);
    QCoro::Task<std::optional<QString>> asking = ask(command, commandExtraMillis, OnceTaken::AnswerKept);
    const std::optional<QString> reply = co_await std::move(asking);
    if (!reply)
        co_return;
    QCoro::Task<> shown = showReply(ReplyRule::OkPrefix, *reply, QString());
    co_await std::move(shown);
}

QCoro::Task<> RemoteSettingsTabState::sendFloodAdvert()
{
    return runCommand(Action::Advert, QStringLiteral("advert"), advertExtraMillis, ReplyRule::AnySuccess, OnceTaken::AnswerKept);
}

QCoro::Task<> RemoteSettingsTabState::syncClock()
{
    return runCommand(Action::ClockSync, QStringLiteral("clock sync"), commandExtraMillis, ReplyRule::Clock, OnceTaken::AnswerKept);
}

QCoro::Task<> RemoteSettingsTabState::getFirmwareVersion()
{
    return runCommand(Action::Version, QStringLiteral("ver"), commandExtraMillis, ReplyRule::Version, OnceTaken::StopEnds);
}

QCoro::Task<> RemoteSettingsTabState::reboot()
{
    if (isBusy(Action::Reboot))
        co_return;
    QPointer<RemoteSettingsTabState> self(this);
    const RemoteSettingsKind &kind = RemoteSettingsTab::kindOf(m_kind);
    QCoro::Task<bool> asking = DialogUtil::showConfirmDialog(kind.rebootText, kind.rebootTitle, QStringLiteral("Reboot"));
    const bool confirmed = co_await std::move(asking);
    // A second tap may have started one while the question was open.
    if (!confirmed || !self || isBusy(Action::Reboot))
        co_return;
    const BusyScope busy(this, Action::Reboot);
    const QByteArray key = m_publicKey;
    const QString management = RemoteManagementScreen::routeName(m_kind);
    std::exception_ptr failure;
    QString reply;
    try {
        Connection &connection = ConnectionManager::instance().connection();
        const QString command = QStringLiteral("reboot");
        // Kept: whether the node restarted is told after the tab closed.
        QCoro::Task<QString> running = connection.runCliCommand(key, command, commandExtraMillis, m_closing.token(), OnceTaken::AnswerKept);
        reply = co_await std::move(running);
    } catch (...) {
        failure = std::current_exception();
    }
    // A node that answers is reported as a success whatever its text says; the OK prefix is not
    // asked for here.
    if (!failure) {
        QCoro::Task<> shown = DialogUtil::showSuccessMessage(reply);
        co_await std::move(shown);
        co_return;
    }
    // Silence is a likely outcome, as a restarting node may go down before it answers. The
    // time-out is therefore told as having been logged out and not as an error, while every other
    // failure falls through to the error message below.
    if (errorText(failure) == QLatin1String("timeout")) {
        // The node went away with the session. Only the management screen is closed: never a screen
        // that the user opened over it meanwhile, nor one opened again after this tab closed.
        const QString loggedOut = kind.loggedOut;
        if (self)
            ScreenUtil::closeIfOnTop(management);
        QCoro::Task<> shown = DialogUtil::showInfoMessage(loggedOut);
        co_await std::move(shown);
        co_return;
    }
    QCoro::Task<> shown = DialogUtil::showErrorException(failure);
    co_await std::move(shown);
}

RemoteToolRequest RemoteSettingsTabState::requestFor(RemoteTool tool) const
{
    const RemoteSettingsKind &kind = RemoteSettingsTab::kindOf(m_kind);
    RemoteToolRequest request;
    request.kind = m_kind;
    request.publicKey = m_publicKey;
    if (tool == RemoteTool::Position)
        request.explanation = kind.positionText;
    else if (tool == RemoteTool::AdminPassword)
        request.explanation = kind.adminPasswordText;
    else if (tool == RemoteTool::GuestPassword)
        request.explanation = kind.guestPasswordText;
    return request;
}

void RemoteSettingsTabState::openWith(RemoteTool tool, RemoteToolRequest request) const
{
    // Copied: the screen it pushes may take the tab's place.
    const RemoteSettingsTab::Opener opener = RemoteSettingsTab::opener(tool);
    if (opener)
        opener(request);
}

QCoro::Task<> RemoteSettingsTabState::openNeighbours()
{
    // Level 1 and up uses the binary request, level 0 or an unreported level the text command.
    // Both paths share Action::Neighbours, so they cannot run at the same time.
    if (RemoteSettingsTab::usesBinaryNeighbours(m_firmwareLevel))
        return getNeighboursPaginated();
    return getNeighbours();
}

QCoro::Task<> RemoteSettingsTabState::getNeighbours()
{
    if (isBusy(Action::Neighbours))
        co_return;
    QPointer<RemoteSettingsTabState> self(this);
    const BusyScope busy(this, Action::Neighbours);
    const QString command = QStringLiteral("neighbors");
    QCoro::Task<std::optional<QString>> asking = ask(command, commandExtraMillis, OnceTaken::StopEnds);
    const std::optional<QString> reply = co_await std::move(asking);
    if (!self || !reply)
        co_return;
    // Lowered for the two tests alone, so Unknown command and -NONE- match as well; the parser
    // below gets the reply as it came.
    const QString lowered = reply->toLower();
    if (lowered.startsWith(QLatin1String("unknown"))) {
        QCoro::Task<> shown = DialogUtil::showErrorMessage(
            QStringLiteral("The neighbours feature is not supported by the firmware on this repeater."));
        co_await std::move(shown);
        co_return;
    }
    if (lowered.startsWith(QLatin1String("-none-"))) {
        QCoro::Task<> shown = DialogUtil::showInfoMessage(QStringLiteral("The neighbours list for this repeater is empty."));
        co_await std::move(shown);
        co_return;
    }
    RemoteToolRequest request = requestFor(RemoteTool::Neighbours);
    request.neighbours = NeighbourLines::parse(*reply);
    // The text reply is not paged here, so the number of parsed entries is taken as the total:
    // three entries give 3.
    request.totalNeighbours = int(request.neighbours.size());
    openWith(RemoteTool::Neighbours, request);
}

// Fetches the first page with the binary request and without a tab: the key and the closing token
// come from the caller, who has to check its own lifetime afterwards. nullopt means that the user
// has been told or that the screen closed, so the caller just stops.
QCoro::Task<std::optional<RemoteToolRequest>> RemoteSettingsTab::firstNeighboursPage(QByteArray publicKey, std::stop_token closing)
{
    std::exception_ptr failure;
    RepeaterNeighboursResponse page;
    try {
        Connection &connection = ConnectionManager::instance().connection();
        QCoro::Task<RepeaterNeighboursResponse> asking = connection.getNeighbours(publicKey, 0, 0, closing);
        page = co_await std::move(asking);
    } catch (...) {
        failure = std::current_exception();
    }
    // Its caller's screen is gone: the page has nowhere to go and nothing is told.
    if (closing.stop_requested())
        co_return std::nullopt;
    if (failure) {
        QCoro::Task<> shown = DialogUtil::showErrorException(failure);
        co_await std::move(shown);
        co_return std::nullopt;
    }
    // Emptiness goes by the node's total, not by the length of this page.
    if (page.totalNeighboursCount == 0) {
        QCoro::Task<> shown = DialogUtil::showInfoMessage(QStringLiteral("The neighbours list for this repeater is empty."));
        co_await std::move(shown);
        co_return std::nullopt;
    }
    RemoteToolRequest request;
    request.publicKey = publicKey;
    for (const RepeaterNeighbourItem &item : std::as_const(page.neighbours))
        request.neighbours.append(NeighbourInfo::fromItem(item));
    request.paginated = true;
    // Can exceed the number of entries appended above, as this counts the whole list and the page
    // may hold just its start.
    request.totalNeighbours = page.totalNeighboursCount;
    co_return request;
}

QCoro::Task<> RemoteSettingsTabState::getNeighboursPaginated()
{
    if (isBusy(Action::Neighbours))
        co_return;
    QPointer<RemoteSettingsTabState> self(this);
    const BusyScope busy(this, Action::Neighbours);
    QCoro::Task<std::optional<RemoteToolRequest>> asking = RemoteSettingsTab::firstNeighboursPage(m_publicKey, m_closing.token());
    const std::optional<RemoteToolRequest> page = co_await std::move(asking);
    if (!self || !page)
        co_return;
    RemoteToolRequest request = requestFor(RemoteTool::Neighbours);
    request.neighbours = page->neighbours;
    request.paginated = true;
    request.totalNeighbours = page->totalNeighbours;
    openWith(RemoteTool::Neighbours, request);
}

QCoro::Task<> RemoteSettingsTabState::choosePreset() { return SuggestedRadioSettingsSelectorBottomSheet::openFor(this); }

QCoro::Task<> RemoteSettingsTabState::applyPreset(SuggestedRadioSetting entry)
{
    QPointer<RemoteSettingsTabState> self(this);
    QCoro::Task<std::optional<CheckedRadioPreset>> checking = SuggestedRadioSettingsSelectorBottomSheet::checkOrComplain(entry);
    const std::optional<CheckedRadioPreset> preset = co_await std::move(checking);
    if (!preset || !self)
        co_return;
    // Changes the inputs and the view only; the node keeps its radio settings until
    // setRadioSettings sends them. A preset that did not pass the check leaves the inputs as they
    // were.
    m_radio.take(*preset);
    Q_EMIT changed();
    Q_EMIT keyboardDismissRequested();
    QCoro::Task<> shown = SuggestedRadioSettingsSelectorBottomSheet::showSaveHint();
    co_await std::move(shown);
}

QCoro::Task<> RemoteSettingsTabState::openTool(RemoteTool tool)
{
    // Commands return their own task, which ends with the exchange. Neighbours is among them
    // although it opens a screen, because its list has to be fetched first. The remaining tools
    // leave the switch and go straight to their opener.
    switch (tool) {
    case RemoteTool::Advert:
        return sendFloodAdvert();
    case RemoteTool::SyncClock:
        return syncClock();
    case RemoteTool::Reboot:
        return reboot();
    case RemoteTool::Version:
        return getFirmwareVersion();
    case RemoteTool::Neighbours:
        return openNeighbours();
    case RemoteTool::AccessControl: {
        // The gate is tested at the press and not in shownRows, so the row stays visible and a
        // refused press explains itself.
        const RemoteSettingsTab::Gate gate = RemoteSettingsTab::accessControlGate(m_kind, m_firmwareLevel);
        if (!gate.open)
            return DialogUtil::showErrorMessage(gate.text, gate.title);
        break;
    }
    default:
        break;
    }
    openWith(tool, requestFor(tool));
    // Nothing is left to await here, so an already finished task is returned. The lambda captures
    // nothing, so its coroutine does not depend on the temporary lambda object.
    return []() -> QCoro::Task<> { co_return; }();
}

void RemoteSettingsTabState::toolPressed(const QString &key)
{
    // Looks only among the rows of the current kind: the key neighbours matches nothing for a
    // sensor and is ignored. isShown is asked again, as the opener may have been removed since the
    // view read its rows.
    for (const RemoteToolRow &r : RemoteSettingsTab::kindOf(m_kind).rows)
        if (r.key == key && RemoteSettingsTab::isShown(r.tool))
            detachTask(openTool(r.tool), QStringLiteral("a remote tool"));
}

// The view's handlers do not await, so this slot and those below start the task and return at
// once; the tasks show their own outcome.
void RemoteSettingsTabState::getNamePressed() { detachTask(getName(), QStringLiteral("reading the remote name")); }

void RemoteSettingsTabState::setNamePressed() { detachTask(setName(), QStringLiteral("saving the remote name")); }

void RemoteSettingsTabState::getRadioPressed() { detachTask(getRadioSettings(), QStringLiteral("reading the remote radio")); }

void RemoteSettingsTabState::setRadioPressed() { detachTask(setRadioSettings(), QStringLiteral("saving the remote radio")); }

void RemoteSettingsTabState::choosePresetPressed() { detachTask(choosePreset(), QStringLiteral("the presets")); }

void RemoteSettingsTabState::copyPublicKey()
{
    detachTask(ClipboardUtil::copy(HexUtil::bytesToHex(m_publicKey)), QStringLiteral("copying a public key"));
}
