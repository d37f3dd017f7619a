/*
 * Drives Bluetooth connecting from adapter check to radio link. Once QML has completed the object,
 * initState starts init, which follows the BluezClient's signals and then either waits for a
 * remembered device or scans. The body texts, icon and action label are computed from body(),
 * which reads the members afresh, so a change needs only the changed signal to reach the view. A
 * tapped device has its name stored first and is then connected by a BleConnection that can
 * outlive the screen. Coroutines hold a QPointer to the state and test it after a suspension
 * before they touch members.
 */
#include "ui/screens/connect/connect_screen_state.h"

#include "radio/connection/ble_connection.h"
#include "radio/logging/app_logger.h"
#include "radio/utils/clock.h"
#include "radio/utils/task_util.h"
#include "services/manager/config_manager.h"
#include "services/manager/connection_manager.h"
#include "store/preferences.h"
#include "ui/host/navigation_host.h"
#include "ui/screens/connect/connect_tcp_screen_state.h"
#include "ui/screens/connect/connection_handover.h"
#include "ui/screens/screen_util.h"
#include "ui/utils/dialog_util.h"

namespace {
const QString unknownDeviceName = QStringLiteral("Unknown Device Name");
const QString turnOnText = QStringLiteral("Please turn on Bluetooth to continue!");
const QString red = QStringLiteral("#f44336");
const QString grey = QStringLiteral("#9e9e9e");
const QString blue = QStringLiteral("#2196f3");
} // namespace

QString ConnectScreen::routeName() { return NavigationHost::routeFor(QStringLiteral("ConnectScreen")); }

QCoro::Task<std::optional<QVariant>> ConnectScreen::open()
{
    const QUrl view(ScreenUtil::viewUrl(QStringLiteral("ConnectScreen")));
    const QVariantMap properties;
    // The push itself is the task: no temporary lives inside a co_await.
    return NavigationHost::instance()->push(view, properties, routeName());
}

ConnectScreenState::ConnectScreenState(QObject *parent) : QObject(parent)
{
    // One shot for each connection attempt: connectToBleDevice restarts the timer, and the hint
    // then stays set until the next attempt clears it.
    m_connectHintTimer.setSingleShot(true);
    QObject::connect(&m_connectHintTimer, &QTimer::timeout, this, [this] {
        m_showConnectHint = true;
        Q_EMIT changed();
    });
}

ConnectScreenState::~ConnectScreenState() { stopScanningForDevices(); }

QString ConnectScreenState::getDeviceName(const BluezDevice &device)
{
    const QString advertised = device.name.trimmed();
    if (!advertised.isEmpty())
        return advertised;
    // Without a name BlueZ makes the alias from the address, which is no name of the platform's.
    const QString alias = device.alias.trimmed();
    QString addressAlias = device.address;
    addressAlias.replace(QLatin1Char(':'), QLatin1Char('-'));
    if (!alias.isEmpty() && alias.compare(addressAlias, Qt::CaseInsensitive) != 0
        && alias.compare(device.address, Qt::CaseInsensitive) != 0)
        return alias;
    return device.address;
}

// A device without any name is still listed, under its address; only the exact placeholder text is
// filtered out.
bool ConnectScreenState::isListed(const BluezDevice &device) { return getDeviceName(device) != unknownDeviceName; }

QCoro::Task<bool> ConnectScreenState::isBluetoothSupportedByPlatform()
{
    QPointer<BluezClient> client = BluezClient::instance();
    if (!client)
        co_return false;
    // Without a bus or BlueZ this answers at once.
    const bool loaded = co_await client->load();
    // A failed load still counts as supported while the client is on the bus, so init goes on to
    // subscribe and a later bluezAppeared can bring the screen to life. The client is tested again
    // because it may have gone during the await.
    co_return loaded || (client && client->isOnBus());
}

QString ConnectScreenState::adapterStateText() const
{
    // QML receives the enumerator's own name, such as "turningOff", so renaming an enumerator
    // changes the string that views compare with.
    return QString::fromLatin1(QMetaEnum::fromType<AdapterState>().valueToKey(int(m_adapterState)));
}

QVariantList ConnectScreenState::scanResultList() const
{
    QVariantList list;
    for (const BleScanResult &result : m_scanResults)
        list.append(QVariantMap{{QStringLiteral("name"), getDeviceName(result.device)}});
    return list;
}

// The order of the tests is the rule. With the adapter on, a remembered name and two earlier
// results, this gives waiting, not devices. The states unknown, unauthorized, turningOn and
// turningOff all end as unavailable. Until init has run, the initial members (supported, adapter
// off) give turnedOff.
ConnectScreenState::Body ConnectScreenState::body() const
{
    if (!m_isBluetoothSupported)
        return Body::unsupported;
    if (m_adapterState == AdapterState::off)
        return Body::turnedOff;
    if (m_adapterState != AdapterState::on)
        return Body::unavailable;
    if (m_autoConnectDeviceName)
        return Body::waiting;
    if (!m_scanResults.isEmpty())
        return Body::devices;
    if (m_isScanning)
        return Body::scanning;
    return Body::stopped;
}

QString ConnectScreenState::bodyTitle() const
{
    // Each Body value is named and there is no default, so a compiler that warns about unhandled
    // enumerators points here when one is added. The devices body has no title.
    switch (body()) {
    case Body::unsupported:
    case Body::unavailable: return QStringLiteral("Bluetooth Unavailable");
    case Body::turnedOff: return QStringLiteral("Bluetooth is Turned Off");
    case Body::waiting: return autoConnectDeviceNameText();
    case Body::devices: break;
    case Body::scanning: return QStringLiteral("Bluetooth is Scanning");
    case Body::stopped: return QStringLiteral("Bluetooth has stopped Scanning");
    }
    return QString();
}

QString ConnectScreenState::bodyMessage() const
{
    switch (body()) {
    case Body::unsupported:
        return QStringLiteral("Your device doesn't have Bluetooth, or the app doesn't support it on this platform yet.");
    case Body::turnedOff:
    case Body::unavailable: return turnOnText;
    case Body::waiting: {
        QString text = QStringLiteral("Waiting for device to connect...");
        // The hint is appended only in the waiting body, though its flag may be set while another
        // body shows.
        if (m_showConnectHint)
            text += QStringLiteral("\nNot connecting? Turn Bluetooth off for 10 seconds then try again.");
        return text;
    }
    case Body::devices: break;
    case Body::scanning: return QStringLiteral("No devices have been discovered yet!");
    case Body::stopped: return QStringLiteral("No devices were discovered!");
    }
    return QString();
}

QString ConnectScreenState::bodyIcon() const
{
    switch (body()) {
    case Body::unsupported:
    case Body::turnedOff:
    case Body::unavailable: return QStringLiteral("bluetooth_disabled");
    case Body::waiting:
    case Body::scanning: return QStringLiteral("bluetooth_searching");
    case Body::devices:
    case Body::stopped: break;
    }
    return QStringLiteral("bluetooth");
}

QString ConnectScreenState::bodyIconColour() const
{
    switch (body()) {
    case Body::unsupported:
    case Body::unavailable: return red;
    case Body::scanning: return blue;
    case Body::turnedOff:
    case Body::waiting:
    case Body::devices:
    case Body::stopped: break;
    }
    return grey;
}

QString ConnectScreenState::bodyActionLabel() const
{
    switch (body()) {
    case Body::waiting: return QStringLiteral("Cancel");
    case Body::stopped: return QStringLiteral("Scan Again");
    default: break;
    }
    return QString();
}

QString ConnectScreenState::subtitle() const
{
    return m_isScanning ? QStringLiteral("Scanning for devices...") : QStringLiteral("Connect to a device");
}

void ConnectScreenState::initState()
{
    // The three tasks run independently. The stored info message is shown without waiting for the
    // network, and updateConfig reads it again after its fetch.
    detachTask(init(), QStringLiteral("the connect screen's start"));
    detachTask(reloadInfoMessageFromPreferences(), QStringLiteral("the connect screen's info message"));
    detachTask(updateConfig(), QStringLiteral("the server configuration"));
}

QCoro::Task<> ConnectScreenState::updateConfig()
{
    QPointer<ConnectScreenState> self(this);
    co_await ConfigManager::fetchAndUpdateConfig();
    if (self)
        co_await reloadInfoMessageFromPreferences();
}

QCoro::Task<> ConnectScreenState::reloadInfoMessageFromPreferences()
{
    QPointer<ConnectScreenState> self(this);
    QCoro::Task<std::optional<QString>> reading = readOrDefault(Preferences::configConnectScreenInfoMessage());
    const std::optional<QString> message = co_await std::move(reading);
    // The self test must come first, as m_infoMessage belongs to the screen. An unchanged message
    // emits nothing, which is the usual result of the second read.
    if (!self || message == m_infoMessage)
        co_return;
    m_infoMessage = message;
    Q_EMIT changed();
}

QCoro::Task<> ConnectScreenState::init()
{
    QPointer<ConnectScreenState> self(this);
    QCoro::Task<bool> asking = isBluetoothSupportedByPlatform();
    const bool supported = co_await std::move(asking);
    if (!self)
        co_return;
    // Nothing is subscribed on this path, so the unsupported body stays for the life of this
    // object.
    if (!supported) {
        m_isBluetoothSupported = false;
        Q_EMIT changed();
        co_return;
    }
    m_client = BluezClient::instance();
    // The signals are connected before the load below, so a change that arrives while it is
    // awaited is not lost. With this object as context, the connections end when it is destroyed.
    QObject::connect(m_client, &BluezClient::adapterChanged, this, &ConnectScreenState::followAdapter);
    QObject::connect(m_client, &BluezClient::bluezVanished, this, &ConnectScreenState::followAdapter);
    QObject::connect(m_client, &BluezClient::bluezAppeared, this, &ConnectScreenState::followAdapter);
    // The scanning flag follows the client's discovery state, not m_scan, so dropping the scan
    // does not itself change the flag.
    QObject::connect(m_client, &BluezClient::discoveringChanged, this, [this](bool discovering) {
        if (discovering == m_isScanning)
            return;
        m_isScanning = discovering;
        Q_EMIT changed();
    });
    QObject::connect(&ConnectionManager::instance(), &ConnectionManager::connectionChangedStream, this,
                     [this](Connection *connection) {
                         // A radio asked for from an earlier connect screen connected: this one is done too.
                         if (connection && connection->isConnected())
                             ScreenUtil::closeIfOnTop(ConnectScreen::routeName());
                         // Any connection change, a loss included, may go with a change of the
                         // remembered name, so it is read again.
                         detachTask(updateReconnectState(), QStringLiteral("the connect screen's reconnect state"));
                     });
    QPointer<BluezClient> client = m_client;
    co_await client->load();
    if (!self)
        co_return;
    // The client may have been loaded already by the support check, in which case no signal needs
    // to follow; the adapter state and the scanning flag are therefore read once by hand.
    followAdapter();
    m_isScanning = client && client->isDiscovering();
    Q_EMIT changed();
    co_await load();
}

// Called both by signals and directly by init, it works out the state from the client's current
// values and so does not depend on which signal arrived or in what order.
void ConnectScreenState::followAdapter()
{
    if (!m_client || !m_client->isLoaded()) {
        setAdapterState(AdapterState::unknown);
        return;
    }
    if (!m_client->isAvailable()) {
        setAdapterState(AdapterState::unavailable);
        return;
    }
    // The transitional strings are tested before the settled one. "on" counts only together with
    // isPowered(); any other combination, such as "off-blocked", falls through to off.
    const QString power = m_client->powerState();
    if (power == QLatin1String("off-enabling"))
        setAdapterState(AdapterState::turningOn);
    else if (power == QLatin1String("on-disabling"))
        setAdapterState(AdapterState::turningOff);
    else if (power == QLatin1String("on") && m_client->isPowered())
        setAdapterState(AdapterState::on);
    else
        setAdapterState(AdapterState::off);
}

void ConnectScreenState::setAdapterState(AdapterState state)
{
    if (state == m_adapterState)
        return;
    m_adapterState = state;
    Q_EMIT changed();
}

QCoro::Task<> ConnectScreenState::load()
{
    QPointer<ConnectScreenState> self(this);
    co_await updateReconnectState();
    // A remembered name means a reconnection is awaited, and a scan would end it, since
    // startScanningForDevices disconnects first.
    if (self && !m_autoConnectDeviceName)
        co_await startScanningForDevices();
}

QCoro::Task<> ConnectScreenState::updateReconnectState()
{
    QPointer<ConnectScreenState> self(this);
    QCoro::Task<std::optional<QString>> reading = readOrDefault(Preferences::bleAutoConnectDeviceName());
    const std::optional<QString> name = co_await std::move(reading);
    if (!self)
        co_return;
    m_autoConnectDeviceName = name;
    // A remembered name ends a running scan, because the waiting view hides its results. A missing
    // name starts none; load does that itself.
    if (name)
        stopScanningForDevices();
    Q_EMIT changed();
}

// The scan object is owned here alone, so resetting it destroys it along with its signal
// connections. Without a scan this does nothing.
void ConnectScreenState::stopScanningForDevices() { m_scan.reset(); }

QCoro::Task<> ConnectScreenState::startScanningForDevices()
{
    QPointer<ConnectScreenState> self(this);
    // The old scan goes before the first suspension, so its results cannot arrive while the new
    // one is being prepared.
    stopScanningForDevices();
    co_await ConnectionManager::instance().disconnect();
    if (!self)
        co_return;
    // The new scan stays in a local until the screen is known to exist; if the screen has gone,
    // the early return destroys it.
    std::unique_ptr<BleScan> scan;
    try {
        scan = co_await BleManager::scanDevices(Clock::scaled(scanDuration));
    } catch (const std::exception &e) {
        // The adapter is not on: the body follows the adapter state.
        AppLogger::logDebug(QStringLiteral("[ConnectScreen] scanDevices: ") + errorText(e));
        co_return;
    }
    if (!self)
        co_return;
    // Both handlers are connected before listen() is called, so the first results or an early
    // error find a receiver.
    QObject::connect(scan.get(), &BleScan::results, this, [this](const QList<BleScanResult> &results) {
        AppLogger::logDebug(QStringLiteral("[ConnectScreen] scanDevices: ") + QString::number(results.size()));
        setScanResults(results);
    });
    QObject::connect(scan.get(), &BleScan::error, this, [](const QString &text) {
        AppLogger::logDebug(QStringLiteral("[ConnectScreen] scanDevices error: ") + text);
        detachTask(DialogUtil::showErrorMessage(text, QStringLiteral("Bluetooth Scan Failed")),
                   QStringLiteral("the scan failure message"));
    });
    m_scan = std::move(scan);
    m_scan->listen();
}

// Filtering happens here and not in scanResultList, because the index of a tapped card is looked
// up in m_scanResults. With results A, placeholder, B the list keeps A and B, and index 1 means B
// in both places.
void ConnectScreenState::setScanResults(const QList<BleScanResult> &results)
{
    QList<BleScanResult> named;
    for (const BleScanResult &result : results)
        if (isListed(result.device))
            named.append(result);
    m_scanResults = named;
    Q_EMIT changed();
}

QCoro::Task<> ConnectScreenState::connectToDevice(int index)
{
    // The list can shrink between the drawing of a card and the handling of its tap, so an index
    // past its end is ignored.
    if (index < 0 || index >= m_scanResults.size())
        co_return;
    QPointer<ConnectScreenState> self(this);
    // The device is copied before the await, as new scan results may replace the list in the
    // meantime.
    const BluezDevice device = m_scanResults.at(index).device;
    co_await ConnectionManager::instance().disconnect();
    if (!self)
        co_return;
    // The text is carried out of the catch block, where a co_await is not allowed. What follows
    // uses no members, so the message is shown even if the screen has closed.
    QString failure;
    try {
        co_await connectToBleDevice(device);
        co_return;
    } catch (const std::exception &e) {
        failure = errorText(e);
    }
    const QString text =
        QStringLiteral("You may need to forget this device from your Bluetooth settings and try pairing again.\n\n") + failure;
    const std::optional<QString> title = QStringLiteral("Failed to connect");
    co_await DialogUtil::showErrorMessage(text, title, failedConnectMessageDuration);
}

// The device is taken by value, so the coroutine keeps its own copy across its suspensions.
QCoro::Task<> ConnectScreenState::connectToBleDevice(BluezDevice device)
{
    QPointer<ConnectScreenState> self(this);
    m_showConnectHint = false;
    // Starting a running timer restarts it, so a new attempt gets the full 5 seconds before the
    // hint appears.
    m_connectHintTimer.start(Clock::scaled(connectHintDelay));
    Q_EMIT changed();

    // Owned by the manager's side, since the link outlives this screen.
    QPointer<BleConnection> connection = new BleConnection(m_client, &ConnectionManager::instance());
    ConnectionHandover *handover = ConnectionHandover::forBle(connection);
    // This connection is bound to the screen and only closes it; it falls away if the screen is
    // destroyed first.
    QObject::connect(handover, &ConnectionHandover::connected, this,
                     [] { ScreenUtil::closeIfOnTop(ConnectScreen::routeName()); });
    try {
        const QString deviceName = getDeviceName(device);
        // The name is stored before connecting, so the reread below switches the body to waiting
        // and stops the scan while the link is still coming up. If the screen has closed, only
        // that reread is skipped and the connect goes on.
        co_await Preferences::bleAutoConnectDeviceName().set(deviceName);
        if (self)
            co_await updateReconnectState();
        // The connection may have been deleted during the awaits above. The exception takes the
        // same path as a failed connect, where the null test skips the deletion.
        if (!connection)
            throw DeviceNotConnectedException();
        co_await connection->connect(device);
    } catch (const std::exception &e) {
        AppLogger::logDebug(QStringLiteral("[ConnectScreen] bleConnection.connect error: ") + errorText(e));
        // The link was never asked for, and nobody else has seen it.
        if (connection)
            connection->deleteLater();
        // Rethrown so that connectToDevice can show the failure to the user.
        throw;
    }
}

QCoro::Task<> ConnectScreenState::cancelWaiting()
{
    QPointer<ConnectScreenState> self(this);
    // This also ends the link still being asked for, which is not current yet.
    co_await ConnectionManager::instance().disconnect();
    // The name is read only after the disconnect has finished. Once it is gone, body() falls back
    // to the earlier results, or to scanning or stopped if there are none.
    if (self)
        co_await updateReconnectState();
}

QCoro::Task<> ConnectScreenState::connectViaTcp()
{
    QPointer<ConnectScreenState> self(this);
    const std::optional<QVariant> result = co_await ConnectTcpScreen::open();
    // The screen closes only on a result that is true; a TCP screen left without a result keeps
    // this one open.
    if (self && result && result->toBool())
        ScreenUtil::closeIfOnTop(ConnectScreen::routeName());
}

// The pressed handlers return to QML at once; the work goes on in a detached task that carries a
// description of itself.
void ConnectScreenState::refreshPressed() { detachTask(startScanningForDevices(), QStringLiteral("the scan")); }

void ConnectScreenState::deviceTapped(int index) { detachTask(connectToDevice(index), QStringLiteral("the Bluetooth connect")); }

void ConnectScreenState::cancelPressed() { detachTask(cancelWaiting(), QStringLiteral("the connect cancel")); }

void ConnectScreenState::connectViaTcpPressed() { detachTask(connectViaTcp(), QStringLiteral("the TCP screen")); }
