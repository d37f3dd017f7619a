/*
 * Runs Bluetooth scans and drops radio links through the installed BlueZ client. A scan object is
 * handed out only while the adapter is on; listening subscribes to the client's change signals,
 * then starts the time limit and discovery. Each relevant change leads to a full list rebuilt from
 * the client's current devices, so subscribers replace their list rather than merge. Time limit,
 * cancel and destructor all end in the same stop. The disconnect path is separate: held links
 * first, then BlueZ's connected devices, then the stored auto-connect name.
 */
#include "services/manager/ble_manager.h"

#include "radio/connection/ble_connection.h"
#include "radio/constants.h"
#include "radio/exceptions/errors.h"
#include "radio/logging/app_logger.h"
#include "radio/utils/clock.h"
#include "radio/utils/task_util.h"
#include "store/preferences.h"

#include <algorithm>

namespace {

BleScanResult bondedResult(const BluezDevice &device)
{
    BleScanResult result;
    result.device = device;
    result.advName = QStringLiteral("ok");
    result.rssi = 0;
    result.timeStamp = Clock::nowLocal();
    return result;
}

// Missing TX power or RSSI becomes 0, so a device heard earlier that has no RSSI at publish time
// is still listed, with 0.
BleScanResult scannedResult(const BluezDevice &device)
{
    BleScanResult result;
    result.device = device;
    result.advName = device.name;
    result.txPowerLevel = device.txPower.value_or(0);
    result.appearance = device.appearance;
    result.manufacturerData = device.manufacturerData;
    result.serviceData = device.serviceData;
    result.serviceUuids = device.uuids;
    result.rssi = device.rssi.value_or(0);
    result.timeStamp = Clock::nowLocal();
    return result;
}

bool isBonded(const BluezDevice &device) { return device.paired || device.bonded; }

// The user's headphones, keyboards and mice are connected too; only radios are ours to drop.
bool isOwnRadio(const BluezDevice &device, const QStringList &heldPaths)
{
    // A path match is enough, so a held link counts even when its device lists no service UUIDs.
    if (heldPaths.contains(device.path))
        return true;
    return std::any_of(device.uuids.cbegin(), device.uuids.cend(), [](const QString &uuid) {
        return Constants::Ble::sameUuid(uuid, QLatin1String(Constants::ble.serviceUuid));
    });
}

} // namespace

BleScan::BleScan(BluezClient *client, std::chrono::milliseconds duration, QObject *parent)
    : QObject(parent), m_client(client), m_duration(duration)
{
    m_limit.setSingleShot(true);
    QObject::connect(&m_limit, &QTimer::timeout, this, [this] { stop(); });
}

BleScan::~BleScan() { stop(); }

void BleScan::listen()
{
    // m_listening is never reset, so one BleScan scans at most once; a second call, even after the
    // time limit, does nothing.
    if (m_listening || !m_client)
        return;
    m_listening = true;
    for (const BluezDevice &device : m_client->devices()) {
        if (isBonded(device))
            AppLogger::logDebug(QStringLiteral("Bonded: ") + (!device.name.isEmpty() ? device.name : device.alias));
    }
    QObject::connect(m_client, &BluezClient::deviceChanged, this, &BleScan::onDeviceChanged);
    QObject::connect(m_client, &BluezClient::deviceRemoved, this, [this](const QString &path) {
        // Only the removal of a device this scan has heard changes the list here.
        if (m_found.removeAll(path) > 0 && m_scanning)
            publish();
    });
    // Set before the start is awaited: the coroutine below reads it afterwards to learn whether
    // stop() ran meanwhile.
    m_scanning = true;
    m_limit.start(m_duration);
    QPointer<BleScan> self(this);
    // The pointers are passed as parameters because a coroutine keeps those in its frame, while
    // captures would die with the temporary lambda.
    [](QPointer<BleScan> scan, QPointer<BluezClient> client) -> QCoro::Task<> {
        try {
            co_await client->startDiscovery();
        } catch (const std::exception &e) {
            if (scan)
                Q_EMIT scan->error(errorText(e));
            co_return;
        }
        // stop() has already sent its own stopDiscovery, perhaps ahead of the finished start, so
        // another one follows here.
        if (scan && !scan->m_scanning && client)
            // Cancelled while the start was on its way.
            detachTask(client->stopDiscovery(), QStringLiteral("the stop of a cancelled scan"));
    }(self, m_client);
}

void BleScan::cancel() { stop(); }

void BleScan::stop()
{
    m_limit.stop();
    // Makes repeated stops harmless: a cancel followed by the destructor sends one stopDiscovery.
    if (!m_scanning)
        return;
    m_scanning = false;
    if (m_client) {
        // Drops both client connections, the lambda included, since it has this scan as its
        // context.
        QObject::disconnect(m_client, nullptr, this, nullptr);
        detachTask(m_client->stopDiscovery(), QStringLiteral("the stop of a scan"));
    }
}

void BleScan::onDeviceChanged(const QString &path, const QStringList &properties)
{
    if (!m_scanning || !m_client || !m_client->isDiscovering())
        return;
    const std::optional<BluezDevice> device = m_client->device(path);
    // A device counts as found once this scan has heard it (BlueZ gives it an RSSI).
    if (!device || !device->rssi)
        return;
    // A newly heard path always publishes. A known one does so only when its RSSI, name or
    // manufacturer data changed; a change of "Connected" alone returns below.
    if (!m_found.contains(path)) {
        m_found.append(path);
    } else if (!properties.contains(QLatin1String("RSSI")) && !properties.contains(QLatin1String("Name"))
               && !properties.contains(QLatin1String("ManufacturerData"))) {
        return;
    }
    publish();
}

// Needs a live client. A bonded device heard by this scan gets two entries, first one with RSSI 0,
// then one with its measured value.
void BleScan::publish()
{
    QList<BleScanResult> list;
    for (const BluezDevice &device : m_client->devices())
        if (isBonded(device))
            list.append(bondedResult(device));
    for (const QString &path : m_found)
        if (const std::optional<BluezDevice> device = m_client->device(path))
            list.append(scannedResult(*device));
    m_last = list;
    Q_EMIT results(list);
}

void BleManager::init()
{
    if (auto *client = BluezClient::instance())
        detachTask(client->load(), QStringLiteral("the first look at BlueZ"));
    detachTask(Preferences::bleAutoConnectDeviceName().clear(), QStringLiteral("clearing the auto-connect device"));
}

QCoro::Task<bool> BleManager::isBluetoothOn()
{
    // The client can go away while load() is suspended, hence the QPointer and the second null
    // check after it.
    QPointer<BluezClient> client = BluezClient::instance();
    if (!client)
        co_return false;
    const bool available = co_await client->load();
    co_return available && client && client->isPowered() && client->powerState() == QLatin1String("on");
}

QCoro::Task<std::unique_ptr<BleScan>> BleManager::scanDevices(std::chrono::milliseconds duration)
{
    const bool on = co_await isBluetoothOn();
    if (!on)
        throw PlainException(QStringLiteral("Bluetooth must be turned on"));
    co_return std::make_unique<BleScan>(BluezClient::instance(), duration);
}

QCoro::Task<> BleManager::disconnect()
{
    // A link still being asked for is in no list of connected devices, yet it would come up later.
    QList<QPointer<BleConnection>> links;
    // Guarded copies, because the set of held connections can change, and a connection can be
    // destroyed, during the awaits below.
    for (BleConnection *connection : BleConnection::heldConnections())
        links.append(connection);
    for (const QPointer<BleConnection> &connection : links) {
        if (!connection)
            continue;
        try {
            QCoro::Task<> ending = connection->disconnect();
            co_await std::move(ending);
        } catch (const std::exception &e) {
            AppLogger::logDebug(QStringLiteral("[BleManager] disconnect of a held link failed: ") + errorText(e));
        }
    }
    QPointer<BluezClient> client = BluezClient::instance();
    bool available = false;
    if (client)
        available = co_await client->load();
    if (available && client) {
        const QList<BluezDevice> devices = client->devices();
        const QStringList held = BleConnection::heldDevicePaths();
        for (const BluezDevice &device : devices) {
            // The device list is a snapshot, but the client is checked again each round because
            // every disconnect suspends.
            if (!device.connected || !client || !isOwnRadio(device, held))
                continue;
            try {
                co_await client->disconnectDevice(device.path);
            } catch (const std::exception &e) {
                AppLogger::logDebug(QStringLiteral("[BleManager] disconnect of %1 failed: %2").arg(device.address, errorText(e)));
            }
        }
    }
    // Stands outside the availability check, so the name is also cleared when there is no BlueZ
    // client.
    co_await Preferences::bleAutoConnectDeviceName().clear();
}
