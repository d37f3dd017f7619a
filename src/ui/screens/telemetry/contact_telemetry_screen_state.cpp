/*
 * Requests telemetry from a contact or from the own radio, decodes it and turns the selected
 * channel's readings into lines for the view. The opening request, the refresh button and the
 * auto-update timer all go through load, which lets one request run at a time. A good answer
 * replaces m_telemetry, and the lines, channel menu and map position are worked out from it and
 * m_selectedChannel whenever they are asked for. A contact's reported position is also written
 * back to the contact, apart from the request itself. isSelf and the public key must be set before
 * componentComplete, which starts the watch and the first load.
 */
#include "ui/screens/telemetry/contact_telemetry_screen_state.h"

#include "radio/exceptions/errors.h"
#include "radio/logging/app_logger.h"
#include "radio/utils/clock.h"
#include "radio/utils/hex_util.h"
#include "radio/utils/json_util.h"
#include "radio/utils/task_util.h"
#include "radio/utils/time_util.h"
#include "services/manager/connection_manager.h"
#include "services/manager/request_manager.h"
#include "store/manager/database_manager.h"
#include "store/utils/contact_rows.h"
#include "ui/host/navigation_host.h"
#include "ui/map/map_tile_layer.h"
#include "ui/screens/main/main_screen_state.h"
#include "ui/screens/remote/remote_status_tab_state.h"
#include "ui/screens/screen_util.h"
#include "ui/utils/clipboard_util.h"
#include "ui/utils/dialog_util.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

QString ContactTelemetryScreen::routeName() { return NavigationHost::routeFor(QStringLiteral("ContactTelemetryScreen")); }

// The key travels as hex text because it passes through QML properties; setPublicKeyHex turns it
// back into bytes.
QCoro::Task<std::optional<QVariant>> ContactTelemetryScreen::open(bool isSelf, QByteArray publicKey)
{
    const QUrl view(ScreenUtil::viewUrl(QStringLiteral("ContactTelemetryScreen")));
    const QVariantMap properties{{QStringLiteral("isSelf"), isSelf},
                                 {QStringLiteral("publicKeyHex"), HexUtil::bytesToHex(publicKey)}};
    return NavigationHost::instance()->push(view, properties, routeName());
}

namespace TelemetryLines {

namespace {
const QString failedTitle = QStringLiteral("Telemetry Request Failed");

QString whole(qint64 value) { return QString::number(value); }
QString fraction(double value) { return JsonUtil::decimalText(value); }
QString fixed(double value, int decimals) { return QString::number(value, 'f', decimals); }
// Rounded before writing, so a value just below zero reads "0" and not "-0".
QString rounded(double value) { return QString::number(std::llround(value)); }
// The metres come ready written because callers format them differently, while the feet are
// rounded from the number: 100 gives 100 * 3.28084 = 328.084, so "100m / 328ft".
QString metresAndFeet(const QString &metres, double value)
{
    return metres + QStringLiteral("m / ") + rounded(value * 3.28084) + QStringLiteral("ft");
}

struct WholeType {
    int type;
    const char *label;
    const char *icon;
    const char *unit;
};
struct FractionType {
    int type;
    const char *label;
    const char *icon;
    const char *unit;
    /** Fixed decimals, or -1 for the shortest form. */
    int decimals;
};
} // namespace

// Rounds to the nearest millivolt instead of cutting off: 3.7006 V becomes 3700.6 and then 3701.
int milliVoltsOf(double volts) { return int(std::lround(volts * 1000.0)); }

// The order of the statements is the order of the lines on the screen, and a reading the channel
// lacks adds no line. An unknown channel therefore gives an empty list.
QList<Line> linesFor(const CayenneLppTelemetry &t, int channel)
{
    QList<Line> lines;
    // The variant is tested for qint64 before std::get, which would throw on another type. A
    // reading listed with the wrong helper would silently show no line, so each type below must go
    // to the helper that fits its stored value.
    const auto addWhole = [&](const WholeType &w) {
        if (const auto v = t.getValue(channel, w.type); v && std::holds_alternative<qint64>(*v))
            lines << Line{QString::fromUtf8(w.label), whole(std::get<qint64>(*v)) + QString::fromUtf8(w.unit),
                          QString::fromUtf8(w.icon)};
    };
    // The counterpart for readings held as double. Negative decimals choose the shortest form,
    // others a fixed count: with 3 decimals 0.5 is written "0.500".
    const auto addFraction = [&](const FractionType &f) {
        if (const auto v = t.getValue(channel, f.type); v && std::holds_alternative<double>(*v)) {
            const double value = std::get<double>(*v);
            const QString text = f.decimals < 0 ? fraction(value) : fixed(value, f.decimals);
            lines << Line{QString::fromUtf8(f.label), text + QString::fromUtf8(f.unit), QString::fromUtf8(f.icon)};
        }
    };

    if (const std::optional<double> volts = t.getVoltage(channel)) {
        // Channel 1 is taken as the node's own battery, with a percentage turned into bars; a
        // voltage on another channel is shown as a plain value with two decimals.
        if (channel == 1) {
            const int milliVolts = milliVoltsOf(*volts);
            const int bars = MainScreenState::batteryBarsFor(MainScreenState::batteryPercentageFor(milliVolts));
            lines << Line{QStringLiteral("Battery"), RemoteStatusRows::battery(milliVolts), QStringLiteral("battery"), bars};
        } else {
            lines << Line{QStringLiteral("Voltage"), fixed(*volts, 2) + QLatin1Char('v'), QStringLiteral("battery"), 7};
        }
    }
    addFraction({LppTypes::current, "Current", "bolt", "A", 3});
    addWhole({LppTypes::power, "Power", "power", "W"});
    if (const std::optional<double> distance = t.getDistance(channel))
        lines << Line{QStringLiteral("Distance"), metresAndFeet(fraction(*distance), *distance), QStringLiteral("info")};
    addFraction({LppTypes::energy, "Energy", "bolt", "kWh", -1});
    addWhole({LppTypes::direction, "Direction", "info", "\u00B0"});
    addWhole({LppTypes::unixTime, "Unix Time", "clock", ""});
    addWhole({LppTypes::percentage, "Percentage", "percent", "%"});
    // Celsius keeps one decimal while Fahrenheit is a whole number: 21.5 gives 21.5 * 1.8 + 32 =
    // 70.7, shown as 71.
    if (const std::optional<double> celsius = t.getTemperature(channel))
        lines << Line{QStringLiteral("Temperature"),
                      fixed(*celsius, 1) + QStringLiteral("\u00B0C / ") + rounded(*celsius * 1.8 + 32) + QStringLiteral("\u00B0F"),
                      QStringLiteral("thermometer")};
    addFraction({LppTypes::relativeHumidity, "Relative Humidity", "water_drop", "%", 1});
    addFraction({LppTypes::barometricPressure, "Barometric Pressure", "gauge", "hPa", 1});
    addWhole({LppTypes::luminosity, "Luminosity", "sun", " lux"});
    addWhole({LppTypes::digitalInput, "Digital Input", "info", ""});
    addWhole({LppTypes::digitalOutput, "Digital Output", "info", ""});
    addFraction({LppTypes::analogInput, "Analog Input", "info", "", -1});
    addFraction({LppTypes::analogOutput, "Analog Output", "info", "", -1});
    addWhole({LppTypes::genericSensor, "Generic Sensor", "info", ""});
    addWhole({LppTypes::concentration, "Concentration", "info", ""});
    addWhole({LppTypes::frequency, "Frequency", "info", "Hz"});
    addWhole({LppTypes::presence, "Presence", "info", ""});
    addWhole({LppTypes::switchValue, "Switch", "toggle", ""});
    if (const std::optional<qint64> altitude = t.getAltitude(channel))
        lines << Line{QStringLiteral("Altitude"), metresAndFeet(whole(*altitude), double(*altitude)), QStringLiteral("height")};
    if (const std::optional<LatLonAlt> gps = t.getGps(channel)) {
        const QString position = fraction(gps->latitude) + QStringLiteral(", ") + fraction(gps->longitude);
        QString text = position;
        // An altitude of exactly 0 is treated as not reported and left out.
        if (gps->altitude != 0)
            text += QStringLiteral("\nAltitude: ") + fraction(gps->altitude) + QLatin1Char('m');
        // The -1 fills the place of batteryBars so that the copy text can follow; that text is the
        // coordinates alone, without the altitude line.
        lines << Line{QStringLiteral("Position"), text, QStringLiteral("location_pin"), -1, position};
    }
    return lines;
}

// Channel 1 comes first even when the answer has nothing for it, so the menu is never empty.
// Taking it out before sorting prevents a double: 5, 1, 2 becomes 1, 2, 5.
QList<int> menuChannels(const CayenneLppTelemetry &telemetry)
{
    QList<int> others = telemetry.getChannels();
    others.removeAll(1);
    std::sort(others.begin(), others.end());
    return QList<int>{1} + others;
}

// A latitude or a longitude of exactly 0 counts as no position, so an unset 0, 0 neither appears
// on the map nor moves a contact. The Position line in linesFor does not apply this rule.
std::optional<LatLonAlt> placedPosition(const CayenneLppTelemetry &telemetry, int channel)
{
    const std::optional<LatLonAlt> gps = telemetry.getGps(channel);
    if (!gps || gps->latitude == 0 || gps->longitude == 0)
        return std::nullopt;
    return gps;
}

} // namespace TelemetryLines

ContactTelemetryScreenState::ContactTelemetryScreenState(QObject *parent)
    : QObject(parent), m_tileLayer(MapConstants::map().openStreetMap.toVariant()), m_lastUpdated(Clock::nowLocal())
{
}

ContactTelemetryScreenState::~ContactTelemetryScreenState() = default;

void ContactTelemetryScreenState::setIsSelf(bool self)
{
    m_isSelf = self;
    Q_EMIT changed();
}

QString ContactTelemetryScreenState::publicKeyHex() const { return HexUtil::bytesToHex(m_publicKey); }

void ContactTelemetryScreenState::setPublicKeyHex(const QString &hex)
{
    m_publicKey = HexUtil::hexToBytes(hex);
    Q_EMIT changed();
}

// QML calls this once the initial properties are set, so m_isSelf and m_publicKey are known by
// now; both the watch and the first request depend on them.
void ContactTelemetryScreenState::componentComplete()
{
    if (!m_isSelf) {
        if (std::shared_ptr<Database> database = DatabaseManager::database()) {
            // The callback holds a guarded pointer, because a delivery may come after this object
            // is gone.
            QPointer<ContactTelemetryScreenState> self(this);
            m_subscription = database->watchContact(m_publicKey, [self](const std::optional<Contact> &contact) {
                if (self)
                    self->onContact(contact);
            });
        }
    }
    detachTask(load(), QStringLiteral("the opening telemetry request"));
}

void ContactTelemetryScreenState::onContact(const std::optional<Contact> &contact)
{
    // A missing row keeps the last known contact, so the subtitle does not go blank when the
    // contact is removed.
    if (!contact)
        return;
    m_contact = contact;
    Q_EMIT changed();
}

QString ContactTelemetryScreenState::title() const
{
    return m_isSelf ? QStringLiteral("My Telemetry") : QStringLiteral("Telemetry");
}

QString ContactTelemetryScreenState::subtitle() const
{
    // The custom name wins over the advertised one; before the first row arrives, and for the own
    // radio, which is not watched, the text is empty.
    return m_contact ? m_contact->customName.value_or(m_contact->advName) : QString();
}

QString ContactTelemetryScreenState::view() const
{
    // Telemetry is tested before loading, so a refresh or a failed request leaves the earlier
    // readings on screen. The loading and empty views appear only until the first good answer.
    if (m_telemetry)
        return QStringLiteral("telemetry");
    return m_loading ? QStringLiteral("loading") : QStringLiteral("empty");
}

QString ContactTelemetryScreenState::emptyTitle() const
{
    return m_isSelf ? QStringLiteral("Firmware Update Required") : QStringLiteral("Telemetry Unavailable");
}

QString ContactTelemetryScreenState::emptyText() const
{
    return m_isSelf ? QStringLiteral("Please update your companion firmware to access this feature.")
                    : QStringLiteral("You might not have permission, or this contact may be unreachable.");
}

QString ContactTelemetryScreenState::emptyIcon() const { return m_isSelf ? QStringLiteral("update") : QStringLiteral("error"); }

QString ContactTelemetryScreenState::emptyIconColour() const
{
    return m_isSelf ? QStringLiteral("#9e9e9e") : QStringLiteral("#e53935");
}

QStringList ContactTelemetryScreenState::channelLabels() const
{
    QStringList labels;
    if (m_telemetry)
        for (int channel : TelemetryLines::menuChannels(*m_telemetry))
            labels << QStringLiteral("Channel ") + QString::number(channel);
    return labels;
}

// The position in the menu, not the channel number: with channels 1, 4 and 7, a selected 4 gives
// index 1. It is -1 while there is no telemetry.
int ContactTelemetryScreenState::selectedChannelIndex() const
{
    return m_telemetry ? int(TelemetryLines::menuChannels(*m_telemetry).indexOf(m_selectedChannel)) : -1;
}

void ContactTelemetryScreenState::selectChannelAt(int index)
{
    if (!m_telemetry)
        return;
    // Built by the same function as channelLabels, so an index chosen in the menu finds the same
    // channel here; the two must keep one order.
    const QList<int> channels = TelemetryLines::menuChannels(*m_telemetry);
    if (index < 0 || index >= channels.size())
        return;
    m_selectedChannel = channels.at(index);
    Q_EMIT changed();
}

QList<TelemetryLines::Line> ContactTelemetryScreenState::lines() const
{
    return m_telemetry ? TelemetryLines::linesFor(*m_telemetry, m_selectedChannel) : QList<TelemetryLines::Line>{};
}

QVariantList ContactTelemetryScreenState::lineMaps() const
{
    QVariantList maps;
    for (const TelemetryLines::Line &line : lines())
        maps << QVariantMap{{QStringLiteral("label"), line.label},        {QStringLiteral("value"), line.value},
                            {QStringLiteral("icon"), line.icon},          {QStringLiteral("batteryBars"), line.batteryBars},
                            {QStringLiteral("copyText"), line.copyText}};
    return maps;
}

std::optional<LatLonAlt> ContactTelemetryScreenState::mapPosition() const
{
    // Follows the selected channel, unlike the contact's stored position, which load takes from
    // channel 1 alone.
    return m_telemetry ? TelemetryLines::placedPosition(*m_telemetry, m_selectedChannel) : std::nullopt;
}

void ContactTelemetryScreenState::setTileLayerValue(const QVariant &layer)
{
    m_tileLayer = layer;
    Q_EMIT tileLayerChanged();
}

QString ContactTelemetryScreenState::autoUpdateTitle()
{
    return QStringLiteral("Updating every ") + QString::number(updateIntervalSeconds) + QStringLiteral(" seconds");
}

QString ContactTelemetryScreenState::autoUpdateStatus() const
{
    QString text = QStringLiteral("Updated: ") + TimeUtil::getTimeAgoFromDateTime(m_lastUpdated);
    // The number is that of the coming attempt: after one failure it reads "Attempt 2/" and the
    // limit. A good answer sets the count to 0 and the part disappears.
    if (m_consecutiveFailures > 0)
        text += QStringLiteral(" \u2022 Attempt ") + QString::number(m_consecutiveFailures + 1) + QLatin1Char('/') +
                QString::number(attemptsShown);
    return text;
}

void ContactTelemetryScreenState::startAutoUpdate()
{
    // The timer's existence is the on/off state, so a second start must not replace a running one.
    if (m_autoUpdateTimer)
        return;
    m_autoUpdateTimer = std::make_unique<QTimer>();
    m_autoUpdateTimer->setInterval(Clock::scaledMs(updateIntervalSeconds * 1000));
    // With this object as the context, Qt drops the connection when the object is destroyed.
    connect(m_autoUpdateTimer.get(), &QTimer::timeout, this,
            [this] { detachTask(load(), QStringLiteral("an auto-update telemetry request")); });
    m_autoUpdateTimer->start();
    // Failures of earlier manual requests are cleared, otherwise the first failed update could
    // already reach the limit and switch it off.
    m_consecutiveFailures = 0;
    Q_EMIT changed();
    // The timer first fires after a full interval, so one request is made at once. If another is
    // still running, this call does nothing.
    detachTask(load(), QStringLiteral("the first auto-update telemetry request"));
}

void ContactTelemetryScreenState::stopAutoUpdate()
{
    if (!m_autoUpdateTimer)
        return;
    // Deleted later: a request that fails at once ends inside the timer's own tick.
    m_autoUpdateTimer->stop();
    // Releasing empties m_autoUpdateTimer immediately, so the state already reads as off when
    // changed is emitted, though the timer object lives a little longer.
    m_autoUpdateTimer.release()->deleteLater();
    Q_EMIT changed();
}

void ContactTelemetryScreenState::toggleAutoUpdatePressed()
{
    if (m_autoUpdateTimer)
        stopAutoUpdate();
    else
        startAutoUpdate();
}

// Pausing ends the updates for good; nothing here starts them again on return, the user has to
// switch them on.
void ContactTelemetryScreenState::applicationPaused() { stopAutoUpdate(); }

void ContactTelemetryScreenState::refreshPressed() { detachTask(load(), QStringLiteral("a telemetry request")); }

void ContactTelemetryScreenState::copyPositionPressed(const QString &text)
{
    detachTask(ClipboardUtil::copy(text), QStringLiteral("copying a position"));
}

// One request from start to report. The order matters: the answer is stored first, then
// auto-update is stopped if need be, then loading ends, and only then is a message shown.
QCoro::Task<> ContactTelemetryScreenState::load()
{
    // A tick or a press during a running request is dropped, not queued, and emits no loadEnded of
    // its own.
    if (m_loading)
        co_return;
    m_loading = true;
    Q_EMIT changed();
    QPointer<ContactTelemetryScreenState> self(this);
    // Copied before waiting, so the answer is handled for the node that was asked even if the
    // properties change meanwhile.
    const bool isSelf = m_isSelf;
    const QByteArray key = m_publicKey;
    std::optional<CayenneLppTelemetry> decoded;
    std::exception_ptr failure;
    try {
        Connection &connection = ConnectionManager::instance().connection();
        const std::stop_token closing = m_closing.token();
        QCoro::Task<TelemetryResponsePush> asking =
            isSelf ? connection.getSelfTelemetry(key, closing) : connection.getTelemetry(key, closing);
        const TelemetryResponsePush answer = co_await std::move(asking);
        decoded = CayenneLpp::parse(answer.lppData);
    } catch (...) {
        // The exception is kept and handled below, because C++ does not allow co_await inside a
        // catch block. A failed parse lands here too and counts like a failed request.
        failure = std::current_exception();
    }
    // A screen closed meanwhile shows nothing and moves nothing.
    if (!self)
        co_return;
    if (decoded) {
        m_telemetry = decoded;
        m_consecutiveFailures = 0;
        m_lastUpdated = Clock::nowLocal();
        // The new answer may lack the channel that was selected. Falling back to 1, which
        // menuChannels always contains, keeps selectedChannelIndex from becoming -1.
        if (!TelemetryLines::menuChannels(*decoded).contains(m_selectedChannel))
            m_selectedChannel = 1;
        // Only channel 1 is looked at, whichever channel is selected, since this is the position
        // that gets stored for the contact. The move runs detached, so loadEnded does not wait for
        // it.
        const std::optional<LatLonAlt> position = TelemetryLines::placedPosition(*decoded, 1);
        if (!isSelf && position)
            detachTask(moveContact(key, *position), QStringLiteral("moving a contact to its telemetry position"));
    } else {
        // The old telemetry and m_lastUpdated are left alone, so the status goes on telling the
        // age of the readings that are shown.
        ++m_consecutiveFailures;
    }
    // Both flags are worked out while m_autoUpdateTimer still tells whether updates were on, as
    // stopAutoUpdate empties it. If the limit were 3, failures 1 and 2 would be silent and the
    // third would stop the updates with a message; with auto-update off, each failure is reported.
    const bool stopsAutoUpdate = failure && m_autoUpdateTimer && m_consecutiveFailures >= attemptsShown;
    const bool silent = failure && m_autoUpdateTimer && !stopsAutoUpdate;
    if (stopsAutoUpdate)
        stopAutoUpdate();
    // Cleared before the report, so a new request can start while the message is still open.
    m_loading = false;
    Q_EMIT changed();
    if (failure && !silent) {
        QCoro::Task<> reporting = reportFailure(failure, stopsAutoUpdate);
        co_await std::move(reporting);
    }
    // The message may have stayed up until after the screen closed, hence another test before the
    // signal.
    if (self)
        Q_EMIT loadEnded();
}

// Picks one message per failure. A stop of auto-update comes first and hides the cause; a timeout
// gets a plain hint about permission or reach, and other errors are shown as they are. It uses no
// member, so it can finish after the screen has gone.
QCoro::Task<> ContactTelemetryScreenState::reportFailure(std::exception_ptr failure, bool autoUpdateStopped)
{
    const QString title = TelemetryLines::failedTitle;
    if (autoUpdateStopped) {
        QCoro::Task<> shown = DialogUtil::showErrorMessage(
            QStringLiteral("Auto update has been disabled. Telemetry will no longer auto update."), title);
        co_await std::move(shown);
    } else if (errorText(failure) == QLatin1String("timeout")) {
        QCoro::Task<> shown =
            DialogUtil::showErrorMessage(QStringLiteral("You might not have permission, or this contact may be unreachable."), title);
        co_await std::move(shown);
    } else {
        QCoro::Task<> shown = DialogUtil::showErrorException(failure, title);
        co_await std::move(shown);
    }
}

// Arguments are taken by value because the task runs detached and may outlive the screen; like
// reportFailure, it touches no member.
QCoro::Task<> ContactTelemetryScreenState::moveContact(QByteArray publicKey, LatLonAlt position)
{
    // The row as stored now: the watched one may not have been delivered yet when the first answer comes.
    std::shared_ptr<Database> database = DatabaseManager::database();
    if (!database)
        co_return;
    // The node's own report is worth keeping, but a failure here is no failure of the request.
    try {
        QCoro::Task<std::optional<Contact>> reading = database->getContact(publicKey);
        const std::optional<Contact> contact = co_await std::move(reading);
        // A contact no longer stored has no row to build the command from, so nothing is written.
        if (!contact)
            co_return;
        // The command is built from the whole stored contact with only the position given anew.
        QCoro::Task<> writing = ConnectionManager::instance().connection().setContactPosition(
            ContactRows::toContactResponse(*contact), position.latitude, position.longitude);
        co_await std::move(writing);
        // The sync follows the finished write and is skipped when the write throws.
        QCoro::Task<> syncing = RequestManager::instance().syncContact(publicKey);
        co_await std::move(syncing);
    } catch (const std::exception &error) {
        // Logged for debugging only: the telemetry is already on screen, and m_consecutiveFailures
        // is not raised by this.
        AppLogger::logDebug(QStringLiteral("[ContactTelemetryScreen] position update failed: ") + errorText(error));
    }
}
