/*
 * Turns a node's status numbers into label and value rows, and runs the request that fetches them
 * for a status tab. For a repeater, componentComplete() starts openingFetch(), which may go on to
 * request(); a button press reaches request() through requestPressed(). The answer lands in
 * m_repeaterStats or m_roomStats, and view() and rows() work out what to show from those and the
 * flags when read again after changed(). Both coroutines may outlive the tab, so they hold a
 * QPointer to it and test that after an await before touching a member.
 */
#include "ui/screens/remote/remote_status_tab_state.h"

#include "radio/exceptions/errors.h"
#include "radio/utils/hex_util.h"
#include "radio/utils/retry_util.h"
#include "radio/utils/task_util.h"
#include "radio/utils/time_util.h"
#include "services/manager/connection_manager.h"
#include "store/preferences.h"
#include "ui/utils/dialog_util.h"

#include <QPointer>

namespace RemoteStatusRows {

// Linear from 3000 mV (0%) to 4200 mV (100%); the ends are tested first, so the percentage stays
// within 0 to 100. The integer division drops the fraction: 3700 gives 700 * 100 / 1200 = 58,
// shown as "58% / 3.70v".
QString battery(int milliVolts)
{
    const int percent = milliVolts <= 3000 ? 0 : milliVolts >= 4200 ? 100 : (milliVolts - 3000) * 100 / 1200;
    // QString::number rounds a half away from zero, as the two decimals need (printf rounds to even).
    return QString::number(percent) + QStringLiteral("% / ") + QString::number(milliVolts / 1000.0, 'f', 2) +
           QLatin1Char('v');
}

// Dividing by 4.0 keeps the quarters that an integer division would lose: 10 gives "2.5", not 2.
QString snr(int quarterDb) { return QString::number(quarterDb / 4.0, 'f', 1); }

QString noiseFloor(int noiseFloor)
{
    // 31 is what a node reports before it has measured anything.
    return noiseFloor == 31 ? QStringLiteral("???") : QString::number(noiseFloor) + QStringLiteral("dB");
}

namespace {
// Works on either stats type by field name alone, so both must have each field read here. The
// airtime comes in as finished text because the two kinds of node word it differently.
template <typename Stats>
QList<Row> shared(const Stats &s, const QString &airtime)
{
    const auto counts = [](uint32_t total, uint32_t flood, uint32_t direct) {
        return QStringLiteral("Total: %1, Flood: %2, Direct: %3").arg(total).arg(flood).arg(direct);
    };
    return {
        {QStringLiteral("Uptime"), TimeUtil::formatUptimeSeconds(s.uptimeSecs)},
        {QStringLiteral("Total Airtime"), airtime},
        {QStringLiteral("Last RSSI"), QString::number(s.lastRssi)},
        {QStringLiteral("Last SNR"), snr(s.lastSnr)},
        {QStringLiteral("Noise Floor"), noiseFloor(s.noiseFloor)},
        {QStringLiteral("Packets Sent"), counts(s.packetsSent, s.sentFlood, s.sentDirect)},
        {QStringLiteral("Packets Received"), counts(s.packetsReceived, s.receivedFlood, s.receivedDirect)},
        {QStringLiteral("Duplicate Packets Seen"),
         QStringLiteral("Flood: %1, Direct: %2").arg(s.floodDuplicates).arg(s.directDuplicates)},
        {QStringLiteral("Queue Length"), QStringLiteral("TX Queue: ") + QString::number(s.txQueueLength)},
        {QStringLiteral("Debug Flags"), QString::number(s.debugFlags)},
    };
}
} // namespace

QList<Row> repeater(const RepeaterStats &stats, std::optional<qint64> clockAtLogin)
{
    const QString rx = stats.rxAirTimeSecs && *stats.rxAirTimeSecs >= 1 ? TimeUtil::formatUptimeSeconds(*stats.rxAirTimeSecs)
                                                                        : QStringLiteral("???");
    const QString airtime =
        QStringLiteral("TX: ") + TimeUtil::formatUptimeSeconds(stats.txAirTimeSecs) + QStringLiteral("\nRX: ") + rx;
    QList<Row> rows{{QStringLiteral("Battery"), battery(stats.batteryMilliVolts)}};
    // The clock is in seconds and the formatter is given milliseconds. The product is 64 bits
    // wide, so a present-day time does not overflow.
    if (clockAtLogin)
        rows << Row{QStringLiteral("Clock • At Login"), TimeUtil::formatTimestampToDateTimeString(*clockAtLogin * 1000), true};
    rows << shared(stats, airtime);
    return rows;
}

QList<Row> room(const RoomStats &stats)
{
    QList<Row> rows{{QStringLiteral("Battery"), battery(stats.batteryMilliVolts)}};
    rows << shared(stats, TimeUtil::formatUptimeSeconds(stats.txAirTimeSecs));
    rows << Row{QStringLiteral("Messages Posted"), QString::number(stats.messagesPosted)};
    rows << Row{QStringLiteral("Messages Pushed"), QString::number(stats.messagesPushed)};
    return rows;
}

} // namespace RemoteStatusRows

RemoteStatusTabState::RemoteStatusTabState(QObject *parent) : QObject(parent) {}

void RemoteStatusTabState::setIsRoom(bool room)
{
    m_isRoom = room;
    Q_EMIT changed();
}

QString RemoteStatusTabState::publicKeyHex() const { return HexUtil::bytesToHex(m_publicKey); }

// request() works on its own copy of the key, so a change while one runs counts only from the
// next. Stats already held stay as they are.
void RemoteStatusTabState::setPublicKeyHex(const QString &hex)
{
    m_publicKey = HexUtil::hexToBytes(hex);
    Q_EMIT changed();
}

void RemoteStatusTabState::setRemoteClockValue(double clock)
{
    // A negative value empties the optional, which remoteClockValue() gives back as -1; zero
    // counts as a known time. A fraction is cut off.
    m_clock = clock < 0 ? std::nullopt : std::optional<qint64>(qint64(clock));
    Q_EMIT changed();
}

// The order of the tests matters: held stats win over a running request, so a refresh, or one that
// fails, keeps the old rows in view. Without stats, a room turns "unavailable" once a request was
// made, while a repeater goes by the auto-fetch setting: with it off, a failed manual request
// leads back to "request".
QString RemoteStatusTabState::view() const
{
    if (hasStats())
        return QStringLiteral("stats");
    if (m_busy)
        return QStringLiteral("loading");
    if (m_isRoom)
        return m_requested ? QStringLiteral("unavailable") : QStringLiteral("request");
    return m_autoFetch ? QStringLiteral("unavailable") : QStringLiteral("request");
}

QString RemoteStatusTabState::emptyTitle() const
{
    // The other views, "loading" and "stats" included, get the request wording.
    const bool unavailable = view() == QLatin1String("unavailable");
    if (m_isRoom)
        return unavailable ? QStringLiteral("Room Status Unavailable") : QStringLiteral("Request Room Status");
    return unavailable ? QStringLiteral("Repeater Status Unavailable") : QStringLiteral("Repeater Status");
}

QString RemoteStatusTabState::emptyText() const
{
    const bool unavailable = view() == QLatin1String("unavailable");
    if (m_isRoom)
        return unavailable ? QStringLiteral("Your session may have expired, or this room may be unreachable.")
                           : QStringLiteral("Room server firmware v1.4.0+ is required.");
    return unavailable ? QStringLiteral("Your session may have expired, or this repeater may be unreachable.")
                       : QStringLiteral("To use minimal mesh traffic, please manually request the repeater status.");
}

QString RemoteStatusTabState::emptyButton() const
{
    return view() == QLatin1String("unavailable") ? QStringLiteral("Retry") : QStringLiteral("Request Status");
}

QList<RemoteStatusRows::Row> RemoteStatusTabState::rows() const
{
    if (m_repeaterStats)
        return RemoteStatusRows::repeater(*m_repeaterStats, m_clock);
    if (m_roomStats)
        return RemoteStatusRows::room(*m_roomStats);
    return {};
}

QVariantList RemoteStatusTabState::rowMaps() const
{
    QVariantList maps;
    for (const RemoteStatusRows::Row &row : rows())
        maps << QVariantMap{{QStringLiteral("label"), row.label}, {QStringLiteral("value"), row.value},
                            {QStringLiteral("hasHelp"), row.hasHelp}};
    return maps;
}

// QML calls this after the initial property values are set, so the kind and the key are known
// here. A room skips the opening fetch, and its m_openingDone stays false.
void RemoteStatusTabState::componentComplete()
{
    if (!m_isRoom)
        detachTask(openingFetch(), QStringLiteral("the opening status request"));
}

QCoro::Task<> RemoteStatusTabState::openingFetch()
{
    QPointer<RemoteStatusTabState> self(this);
    QCoro::Task<bool> reading = readOrDefault(Preferences::isRemoteManagementAutoFetchStatusEnabled());
    const bool enabled = co_await std::move(reading);
    if (!self)
        co_return;
    m_autoFetch = enabled;
    Q_EMIT changed();
    if (enabled) {
        // Awaits the whole request, error dialog included, before the opening counts as done.
        QCoro::Task<> requesting = request();
        co_await std::move(requesting);
    }
    if (self)
        m_openingDone = true;
}

QCoro::Task<> RemoteStatusTabState::request()
{
    if (m_busy)
        co_return;
    // Set before the first await, so a second call made while this one is suspended stops at the
    // test above.
    m_busy = true;
    m_requested = true;
    Q_EMIT changed();
    QPointer<RemoteStatusTabState> self(this);
    // The key, the kind and the stop token are copied out now, because the members may change or
    // be gone by the time the coroutine resumes.
    const QByteArray key = m_publicKey;
    const bool room = m_isRoom;
    const std::stop_token closing = m_closing.token();
    // C++ forbids co_await inside a catch handler, so the exception is kept here and its dialog is
    // shown after the handler has ended.
    std::exception_ptr failure;
    try {
        if (room) {
            // Captures by value, so a later attempt does not depend on the tab still existing. The
            // attempt number is ignored.
            const auto attempt = [key, closing](int) { return ConnectionManager::instance().connection().getRoomStatus(key, closing); };
            QCoro::Task<RoomStats> fetching = RetryUtil::autoRetry(attempt);
            RoomStats stats = co_await std::move(fetching);
            if (self)
                m_roomStats = stats;
        } else {
            const auto attempt = [key, closing](int) {
                return ConnectionManager::instance().connection().getRepeaterStatus(key, closing);
            };
            QCoro::Task<RepeaterStats> fetching = RetryUtil::autoRetry(attempt);
            RepeaterStats stats = co_await std::move(fetching);
            if (self)
                m_repeaterStats = stats;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Busy is cleared before any dialog opens, so a new request may start while the error is still
    // on screen. A failure leaves earlier stats in place.
    if (self) {
        m_busy = false;
        Q_EMIT changed();
        Q_EMIT requestEnded();
    }
    // A tab closed meanwhile reports nothing.
    if (!failure || !self)
        co_return;
    const QString title = room ? QStringLiteral("Failed to load room stats!") : QStringLiteral("Failed to load repeater stats!");
    // A timeout gets a plain hint at the likely causes; other failures show the exception itself.
    if (errorText(failure) == QLatin1String("timeout")) {
        const QString text = room ? QStringLiteral("Your session may have expired, or this room may be unreachable.")
                                  : QStringLiteral("Your session may have expired, or this repeater may be unreachable.");
        QCoro::Task<> shown = DialogUtil::showErrorMessage(text, title);
        co_await std::move(shown);
    } else {
        QCoro::Task<> shown = DialogUtil::showErrorException(failure, title);
        co_await std::move(shown);
    }
}

// A press while a request runs does nothing, as request() returns at its busy test.
void RemoteStatusTabState::requestPressed() { detachTask(request(), QStringLiteral("a status request")); }

void RemoteStatusTabState::clockHelpPressed()
{
    detachTask(DialogUtil::showInfoMessage(QStringLiteral("This was the time on the repeater clock when you logged in. You "
                                                          "will need to log in again to reload it."),
                                           QStringLiteral("Repeater Clock")),
               QStringLiteral("the clock help"));
}
