/*
 * Runs the state machine of one Bluetooth LE link on top of BluezClient. connect() and the
 * reconnect timer both go through requestLink(); its answer and the device's property changes meet
 * in maybeUp(), which alone sets connected. Drops come in through the client's signals and end in
 * linkDown(), the one place that sets disconnected, records the reason and decides on a retry.
 * Because answers can arrive late, each Connect and each probe carries a number, and an overtaken
 * one no longer changes the link.
 */
#include "radio/connection/bluez/ble_link.h"

#include "radio/logging/app_logger.h"
#include "radio/utils/clock.h"
#include "radio/utils/task_util.h"

namespace {

// Tells a missing bluetoothd from a device object that is gone: an error outside this list, such
// as UnknownObject, still came from a living service, and classifyDrop() then reports
// deviceRemoved.
bool meansBusGone(const QString &errorName)
{
    return errorName == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
           || errorName == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner")
           || errorName == QLatin1String("org.freedesktop.DBus.Error.NoReply")
           || errorName == QLatin1String("org.freedesktop.DBus.Error.Disconnected");
}

// A Connect whose call gave up here, or refused as one is already running: BlueZ goes on with it.
bool meansStillAsked(const QString &errorName)
{
    // NoReply is in both lists on purpose of the caller: an unanswered probe counts as a stopped
    // service, an unanswered Connect as one that may still succeed.
    return errorName == QLatin1String("org.freedesktop.DBus.Error.NoReply")
           || errorName == QLatin1String("org.freedesktop.DBus.Error.Timeout")
           || errorName == QLatin1String("org.bluez.Error.InProgress");
}

QString reasonMessage(BleDisconnectReason reason)
{
    // All reasons are listed without a default, so a compiler's switch warning can point out a new
    // one; the empty return is reached only by a value outside the enum.
    switch (reason) {
    case BleDisconnectReason::none:
    case BleDisconnectReason::localRequest: return QStringLiteral("Device is not connected");
    case BleDisconnectReason::linkLost: return QStringLiteral("The Bluetooth link was lost");
    case BleDisconnectReason::adapterOff: return QStringLiteral("Bluetooth was turned off");
    case BleDisconnectReason::deviceRemoved: return QStringLiteral("The Bluetooth device was removed");
    case BleDisconnectReason::bluetoothdGone: return QStringLiteral("The Bluetooth service stopped");
    case BleDisconnectReason::connectFailed: return QStringLiteral("The Bluetooth connection failed");
    }
    return {};
}

} // namespace

QString toText(BleLinkState state)
{
    switch (state) {
    case BleLinkState::disconnected: return QStringLiteral("BluetoothConnectionState.disconnected");
    case BleLinkState::connecting: return QStringLiteral("BluetoothConnectionState.connecting");
    case BleLinkState::connected: return QStringLiteral("BluetoothConnectionState.connected");
    case BleLinkState::disconnecting: return QStringLiteral("BluetoothConnectionState.disconnecting");
    }
    return {};
}

// Short words for the log line in linkDown(); the full sentences an exception carries come from
// reasonMessage().
QString toText(BleDisconnectReason reason)
{
    switch (reason) {
    case BleDisconnectReason::none: return QStringLiteral("none");
    case BleDisconnectReason::localRequest: return QStringLiteral("local request");
    case BleDisconnectReason::linkLost: return QStringLiteral("link lost");
    case BleDisconnectReason::adapterOff: return QStringLiteral("adapter off");
    case BleDisconnectReason::deviceRemoved: return QStringLiteral("device removed");
    case BleDisconnectReason::bluetoothdGone: return QStringLiteral("bluetoothd gone");
    case BleDisconnectReason::connectFailed: return QStringLiteral("connect failed");
    }
    return {};
}

// The detail follows the sentence after a colon: linkLost with "x" gives "The Bluetooth link was
// lost: x", and without a detail there is no colon.
BleLinkLostException::BleLinkLostException(BleDisconnectReason reason, QString detail)
    : QuorvaneError(detail.isEmpty() ? reasonMessage(reason) : reasonMessage(reason) + QStringLiteral(": ") + detail),
      m_reason(reason)
{
}

// A null client is accepted: only the timer is wired, connect() and discoverServices() throw, and
// disconnect() just settles the state.
BleLink::BleLink(BluezClient *client, BluezDevice device, QObject *parent)
    : QObject(parent), m_client(client), m_device(std::move(device))
{
    // The device may already be connected when this object is made. The state still starts as
    // disconnected, but disconnect() and the destructor then know there is a link to end.
    m_linkUp = m_device.connected;
    m_reconnectTimer.setSingleShot(true);
    QObject::connect(&m_reconnectTimer, &QTimer::timeout, this, &BleLink::attemptReconnect);
    if (!client)
        return;
    QObject::connect(client, &BluezClient::deviceChanged, this, [this](const QString &path) { onDeviceChanged(path); });
    QObject::connect(client, &BluezClient::deviceRemoved, this, &BleLink::onDeviceRemoved);
    QObject::connect(client, &BluezClient::bluezVanished, this, &BleLink::onBluezVanished);
    // Picks up a retry that scheduleReconnect() had to drop while the adapter was off or
    // bluetoothd away. A pause already running is left alone, so repeated adapter signals do not
    // shorten it.
    QObject::connect(client, &BluezClient::adapterChanged, this, [this] {
        if (m_wanted && m_autoConnect && m_state == BleLinkState::disconnected && !m_reconnectTimer.isActive())
            scheduleReconnect();
    });
}

// Any one sign of a living link or attempt is enough to send Disconnect. After a local
// disconnect() nothing more is sent. The task is detached because a destructor cannot wait for the
// answer.
BleLink::~BleLink()
{
    // BlueZ keeps an LE link up after its client is gone; do not leave one behind.
    if (m_client && (m_linkUp || m_requestInFlight || m_bluezMayConnect || m_state != BleLinkState::disconnected)
        && !m_localDisconnect)
        detachTask(m_client->disconnectDevice(m_device.path), QStringLiteral("the disconnect of a dropped link"));
}

// The field is set before the signal, so a handler that reads state() sees the new value; setting
// the same state again emits nothing.
void BleLink::setState(BleLinkState state)
{
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT stateChanged(state);
}

QCoro::Task<> BleLink::connect(bool autoConnect)
{
    if (!m_client)
        throw DeviceNotConnectedException();
    // A retry still waiting from an earlier wish would otherwise send a second Connect beside this
    // one.
    m_reconnectTimer.stop();
    m_wanted = true;
    m_autoConnect = autoConnect;
    // Left true, this would make classifyDrop() report the next real drop as our own request,
    // which is not retried.
    m_localDisconnect = false;
    m_nextDelay = firstReconnectDelay;
    setState(BleLinkState::connecting);
    // With auto-connect nobody waits for this answer, as failures reach the retry logic through
    // requestFailed(). Without it the caller waits for BlueZ's reply, which can come before the
    // state is connected, since maybeUp() also needs the services resolved.
    Completer<bool> answered;
    requestLink(answered);
    if (autoConnect)
        co_return;
    co_await answered.wait();
}

void BleLink::requestLink(Completer<bool> answered)
{
    // The flags are set before the coroutine below starts, because it runs at once up to its first
    // suspension.
    const int number = ++m_requestNumber;
    m_requestInFlight = true;
    m_bluezMayConnect = true;
    // The lambda captures nothing: a coroutine keeps copies of its parameters, while captures
    // would die with the lambda object when requestLink() returns. The QPointer shows whether the
    // link was deleted during the wait.
    const auto request = [](QPointer<BleLink> link, int number, Completer<bool> answered) -> QCoro::Task<> {
        std::exception_ptr failure;
        QString text;
        bool stillAsked = false;
        try {
            if (!link->m_client)
                throw DeviceNotConnectedException();
            QCoro::Task<> call = link->m_client->connectDevice(link->m_device.path);
            co_await std::move(call);
        } catch (const BluezError &e) {
            // The exception is stored rather than passed on here, so that the link's own state is
            // settled before the waiter hears of it.
            failure = std::current_exception();
            text = errorText(e);
            stillAsked = meansStillAsked(e.name());
        } catch (const std::exception &e) {
            failure = std::current_exception();
            text = errorText(e);
        }
        // If connect() was called again meanwhile, the answer to request 1 must not clear the
        // flags that now belong to request 2. The waiter of request 1 still gets its answer below.
        if (link && link->m_requestNumber == number) {
            // Cleared before the calls below, since maybeUp() and scheduleReconnect() both return
            // early while a request is in flight.
            link->m_requestInFlight = false;
            link->m_bluezMayConnect = stillAsked;
            if (failure)
                link->requestFailed(text);
            else
                link->maybeUp();
        }
        // Uses only the coroutine's own copies, so the waiter is answered even when the link is
        // gone.
        if (failure)
            answered.fail(failure);
        else
            answered.complete(true);
    };
    detachTask(request(QPointer<BleLink>(this), number, std::move(answered)), QStringLiteral("the Bluetooth connect request"));
}

void BleLink::requestFailed(const QString &text)
{
    AppLogger::logDebug(QStringLiteral("[Bluetooth] connect failed: ") + text);
    // Our own disconnect cancels the request it overtook.
    if (!m_wanted)
        return;
    // A first attempt fails in the connecting state and has to publish a reason. A silent retry
    // fails while already disconnected, so it only plans the next one and leaves state and reason
    // as they were.
    if (m_state != BleLinkState::disconnected)
        linkDown(BleDisconnectReason::connectFailed, text);
    else
        scheduleReconnect();
}

QCoro::Task<> BleLink::disconnect()
{
    QPointer<BleLink> self(this);
    m_reconnectTimer.stop();
    // The wish and the local mark change before the first wait, so a drop or a failed Connect that
    // arrives meanwhile is recognised as ours and starts no retry.
    m_wanted = false;
    m_autoConnect = false;
    m_localDisconnect = true;
    if (!m_client) {
        linkDown(BleDisconnectReason::localRequest);
        co_return;
    }
    // Nothing is up, asked for or possibly still being tried by BlueZ, so there is nothing to end
    // and no signal to emit.
    if (m_state == BleLinkState::disconnected && !m_linkUp && !m_requestInFlight && !m_bluezMayConnect)
        co_return;
    setState(BleLinkState::disconnecting);
    // Disconnect is what ends BlueZ's own attempt, also one whose call gave up here.
    m_bluezMayConnect = false;
    // An error from BlueZ is only logged: the caller wanted the link gone, and the state goes to
    // disconnected below either way.
    try {
        co_await m_client->disconnectDevice(m_device.path);
    } catch (const BluezError &e) {
        AppLogger::logDebug(QStringLiteral("[Bluetooth] disconnect: ") + e.text());
    }
    // BlueZ reports Connected false before it answers; a device that was not up reports nothing.
    if (self && m_state != BleLinkState::disconnected)
        linkDown(BleDisconnectReason::localRequest);
}

// Reads the client's copy of the object tree without a bus call; before BlueZ has resolved the
// services the list can be empty or partial.
QList<BluezService> BleLink::discoverServices() const
{
    if (!m_client)
        throw DeviceNotConnectedException();
    return m_client->services(m_device.path);
}

void BleLink::onDeviceChanged(const QString &path)
{
    if (path != m_device.path || !m_client)
        return;
    // Empty when the device has left the client's map; the removal has its own signal.
    const std::optional<BluezDevice> now = m_client->device(path);
    if (!now)
        return;
    m_device = *now;
    // Comparing with the previous value makes only a change from up to down count as a drop; a
    // repeated false does not.
    const bool wasUp = std::exchange(m_linkUp, now->connected);
    // While a Connect is in flight its answer decides the outcome, so a Connected false in that
    // time is not treated as a drop.
    if (wasUp && !now->connected && m_state != BleLinkState::disconnected && !m_requestInFlight) {
        classifyDrop();
        return;
    }
    // A device that BlueZ knows again (after bluetoothd came back) can be asked for again.
    if (m_wanted && m_autoConnect && m_state == BleLinkState::disconnected && !m_reconnectTimer.isActive())
        scheduleReconnect();
    // Reached for any property change, because ServicesResolved can turn true well after Connect
    // was answered.
    maybeUp();
}

// Called after each of the events that can complete a link; whichever comes last finds all
// conditions met. If Connect is answered before the services are resolved, the first call returns
// and the later property change sets connected. A silent retry passes from disconnected straight
// to connected.
void BleLink::maybeUp()
{
    if (!m_wanted || m_requestInFlight || m_state == BleLinkState::connected || m_state == BleLinkState::disconnecting)
        return;
    if (!m_device.connected || !m_device.servicesResolved)
        return;
    m_reconnectTimer.stop();
    // The next drop starts again with the shortest pause.
    m_nextDelay = firstReconnectDelay;
    m_reason = BleDisconnectReason::none;
    m_reasonText.clear();
    m_bluezMayConnect = false;
    setState(BleLinkState::connected);
}

// Goes from the reasons known locally to the one that needs a question to BlueZ; the link stays in
// its old state until the probe is answered or another event calls linkDown().
void BleLink::classifyDrop()
{
    if (m_localDisconnect) {
        linkDown(BleDisconnectReason::localRequest);
        return;
    }
    // BlueZ moves PowerState to "on-disabling" before it drops the links of a power-off.
    if (!m_client->isPowered() || m_client->powerState() != QLatin1String("on")) {
        linkDown(BleDisconnectReason::adapterOff);
        return;
    }
    // BlueZ drops the link before it removes the device object or leaves the bus; a call behind
    // the signal tells which of those followed.
    const int number = ++m_probeNumber;
    // While this is set onDeviceRemoved() leaves the report to the probe. linkDown() clears it,
    // which tells a late probe that the drop is already settled.
    m_probePending = true;
    QPointer<BleLink> self(this);
    [](QPointer<BleLink> link, int number) -> QCoro::Task<> {
        const std::optional<BluezError> error = co_await link->m_client->probeDevice(link->m_device.path);
        // Gives up if the link was deleted, a newer probe runs, or the drop was reported
        // meanwhile, so one drop is not reported twice.
        if (!link || link->m_probeNumber != number || !link->m_probePending
            || link->m_state == BleLinkState::disconnected)
            co_return;
        // The order matters: disconnect() may have been called during the wait and wins, and a
        // vanished service is tested before a removed device because both show up as an error.
        // Link loss is what remains when BlueZ answers, knows the device and has power.
        if (link->m_localDisconnect)
            link->linkDown(BleDisconnectReason::localRequest);
        else if (!link->m_client || !link->m_client->isAvailable() || (error && meansBusGone(error->name())))
            link->linkDown(BleDisconnectReason::bluetoothdGone);
        else if (error || !link->m_client->device(link->m_device.path))
            link->linkDown(BleDisconnectReason::deviceRemoved);
        else if (!link->m_client->isPowered())
            link->linkDown(BleDisconnectReason::adapterOff);
        else
            link->linkDown(BleDisconnectReason::linkLost);
    }(self, number);
}

void BleLink::onDeviceRemoved(const QString &path)
{
    if (path != m_device.path)
        return;
    m_linkUp = false;
    // A running Connect or probe will end with its own answer, and that one names the reason.
    if (m_state != BleLinkState::disconnected && !m_requestInFlight && !m_probePending)
        linkDown(BleDisconnectReason::deviceRemoved);
}

void BleLink::onBluezVanished()
{
    m_linkUp = false;
    // BlueZ's own attempt ended with its process, so there is nothing left for a Disconnect to
    // cancel.
    m_bluezMayConnect = false;
    if (m_state != BleLinkState::disconnected)
        linkDown(BleDisconnectReason::bluetoothdGone);
}

void BleLink::linkDown(BleDisconnectReason reason, QString text)
{
    m_probePending = false;
    m_reason = reason;
    m_reasonText = std::move(text);
    // A local request and a removed device are the reasons that end the wish. Clearing m_wanted
    // then also keeps later adapter or device signals from reviving the link.
    const bool retry = m_wanted && m_autoConnect
                       && (reason == BleDisconnectReason::linkLost || reason == BleDisconnectReason::adapterOff
                           || reason == BleDisconnectReason::bluetoothdGone
                           || reason == BleDisconnectReason::connectFailed);
    if (!retry)
        m_wanted = false;
    AppLogger::logDebug(QStringLiteral("[Bluetooth] link to %1 down: %2").arg(m_device.address, toText(reason)));
    // A handler of this signal may call disconnect(), so m_wanted is read again before the retry
    // is planned.
    setState(BleLinkState::disconnected);
    if (retry && m_wanted)
        scheduleReconnect();
}

// Connect is addressed to the device's object path, so BlueZ must still know the device. Asking
// for "on" also rules out states in between, such as "on-disabling", where Powered alone may still
// be true.
bool BleLink::mayReconnect() const
{
    return m_client && m_client->isAvailable() && m_client->isPowered()
           && m_client->powerState() == QLatin1String("on") && m_client->device(m_device.path).has_value();
}

void BleLink::scheduleReconnect()
{
    // Without an adapter that is on, the next adapter or bluetoothd change schedules it again.
    if (!mayReconnect() || m_reconnectTimer.isActive() || m_requestInFlight)
        return;
    m_reconnectTimer.start(Clock::scaled(m_nextDelay));
    // The pauses before scaling are 1000, 2000, 4000, 8000 and 16000 ms; doubling again would give
    // 32000, so the cap makes it 30000 from there on.
    m_nextDelay = std::min(m_nextDelay * 2, maxReconnectDelay);
}

void BleLink::attemptReconnect()
{
    // The wish, the state or the adapter may have changed during the pause. Giving up here loses
    // nothing, as the next adapter or device change plans a new attempt if one is still wanted.
    if (!m_wanted || !m_autoConnect || m_state != BleLinkState::disconnected || !mayReconnect())
        return;
    AppLogger::logDebug(QStringLiteral("[Bluetooth] reconnecting to ") + m_device.address);
    // No one waits for this answer, and the state is not set to connecting, which keeps the retry
    // silent.
    requestLink();
}
