/*
 * Mirrors the BlueZ objects of one adapter in memory and sends the requests to scan, connect,
 * subscribe and write. runLoad() fills the maps from GetManagedObjects, and the three D-Bus signal
 * handlers keep them current and emit Qt signals, so devices(), device() and services() answer
 * without a bus call. Requests to BlueZ go through call(), which returns failures as error
 * replies; the public methods then throw a BluezError, ignore the harmless ones, or return it in
 * the case of probeDevice(). When bluetoothd leaves the bus the maps are emptied, and when it
 * comes back they are loaded again.
 */
#include "radio/connection/bluez/bluez_client.h"

#include "radio/logging/app_logger.h"
#include "radio/utils/clock.h"

#include <QCoro/QCoroDBusPendingCall>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QPointer>

using BluezInterfaces = QMap<QString, QVariantMap>;
using BluezObjects = QMap<QDBusObjectPath, BluezInterfaces>;
// The aliases are needed here: the comma inside a QMap type would split the macro's argument.
Q_DECLARE_METATYPE(BluezInterfaces)
Q_DECLARE_METATYPE(BluezObjects)

namespace {

const QString bluezName = QStringLiteral("org.bluez");
const QString objectManager = QStringLiteral("org.freedesktop.DBus.ObjectManager");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString adapterInterface = QStringLiteral("org.bluez.Adapter1");
const QString deviceInterface = QStringLiteral("org.bluez.Device1");
const QString serviceInterface = QStringLiteral("org.bluez.GattService1");
const QString characteristicInterface = QStringLiteral("org.bluez.GattCharacteristic1");

const QString methodConnect = QStringLiteral("Connect");
// A property of Device1, not a method: probeDevice() passes it to Get.
const QString methodConnected = QStringLiteral("Connected");
const QString methodDisconnect = QStringLiteral("Disconnect");
const QString methodGet = QStringLiteral("Get");
const QString methodGetManagedObjects = QStringLiteral("GetManagedObjects");
const QString methodSetDiscoveryFilter = QStringLiteral("SetDiscoveryFilter");
const QString methodStartDiscovery = QStringLiteral("StartDiscovery");
const QString methodStartNotify = QStringLiteral("StartNotify");
const QString methodStopDiscovery = QStringLiteral("StopDiscovery");
const QString methodWriteValue = QStringLiteral("WriteValue");

// Not owned; the destructor resets it if the installed client goes away.
BluezClient *s_instance = nullptr;

void registerTypes()
{
    // The static's initialiser runs once, however many clients are built.
    static const bool registered = [] {
        qDBusRegisterMetaType<BluezInterfaces>();
        qDBusRegisterMetaType<BluezObjects>();
        return true;
    }();
    Q_UNUSED(registered);
}

// Properties arrive as plain values or, inside a{sv} of a{sv}, still wrapped.
QVariant unwrap(const QVariant &value)
{
    // Takes off one wrapper only; a value that is not a QDBusVariant comes back unchanged.
    if (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        return value.value<QDBusVariant>().variant();
    return value;
}

// A byte array arrives either converted already or as a QDBusArgument still to be read. The second
// kind needs the stream operator, as toByteArray() on it would give an empty array.
QByteArray bytesOf(const QVariant &value)
{
    const QVariant plain = unwrap(value);
    if (plain.userType() == QMetaType::QByteArray)
        return plain.toByteArray();
    if (plain.userType() == qMetaTypeId<QDBusArgument>()) {
        QByteArray bytes;
        plain.value<QDBusArgument>() >> bytes;
        return bytes;
    }
    return plain.toByteArray();
}

// Like bytesOf(), for a{sv} maps: a nested one is still a QDBusArgument and has to be
// demarshalled, while a top-level one is a plain map. Anything else becomes an empty map.
QVariantMap mapOf(const QVariant &value)
{
    const QVariant plain = unwrap(value);
    if (plain.userType() == qMetaTypeId<QDBusArgument>())
        return qdbus_cast<QVariantMap>(plain.value<QDBusArgument>());
    return plain.toMap();
}

QStringList stringsOf(const QVariant &value) { return unwrap(value).toStringList(); }

// Coroutines of GCC 12 cannot hold these brace-initialised maps in their frames.
QVariantMap leFilter() { return QVariantMap{{QStringLiteral("Transport"), QStringLiteral("le")}}; }
// Asks BlueZ for a write that the device acknowledges, so the reply to WriteValue tells whether
// the write arrived.
QVariantMap writeWithResponse() { return QVariantMap{{QStringLiteral("type"), QStringLiteral("request")}}; }

// Meant for error replies only; callers check the message type first.
BluezError errorOf(const QDBusMessage &reply) { return BluezError(reply.errorName(), reply.errorMessage()); }

} // namespace

// Subscribes before anything is loaded, so changes between the snapshot and later use are not
// missed. Without a bus no signal is wired, and load() completes with nothing found.
BluezClient::BluezClient(QDBusConnection bus, QObject *parent) : QObject(parent), m_bus(std::move(bus))
{
    registerTypes();
    if (!m_bus.isConnected())
        return;
    // BlueZ exports its object manager at the root path, so these two matches cover objects coming
    // and going anywhere in its tree.
    m_bus.connect(bluezName, QStringLiteral("/"), objectManager, QStringLiteral("InterfacesAdded"), this,
                  SLOT(onInterfacesAdded(QDBusMessage)));
    m_bus.connect(bluezName, QStringLiteral("/"), objectManager, QStringLiteral("InterfacesRemoved"), this,
                  SLOT(onInterfacesRemoved(QDBusMessage)));
    // One match for every object's PropertiesChanged (an empty path matches any).
    m_bus.connect(bluezName, QString(), propertiesInterface, QStringLiteral("PropertiesChanged"), this,
                  SLOT(onPropertiesChanged(QDBusMessage)));
    // Reports both directions: an empty new owner means bluetoothd stopped, any other means it
    // started or was replaced.
    m_watcher = new QDBusServiceWatcher(bluezName, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    QObject::connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
                     [this](const QString &, const QString &, const QString &newOwner) { onBluezOwnerChanged(newOwner); });
}

BluezClient::~BluezClient()
{
    // Another client may have been installed since; its pointer must stay.
    if (s_instance == this)
        s_instance = nullptr;
}

BluezClient *BluezClient::instance() { return s_instance; }
void BluezClient::setInstance(BluezClient *client) { s_instance = client; }

QCoro::Task<bool> BluezClient::load()
{
    // After one finished load the signals keep the maps current, so the answer comes from memory.
    // That also holds when the load found no bluetoothd, as onBluezOwnerChanged() loads again once
    // it appears.
    if (m_loaded)
        co_return isAvailable();
    // A caller that comes during a load waits for its result instead of starting a second one,
    // which would clear the maps under the first.
    if (m_loading) {
        Completer<bool> done;
        m_loadWaiters.append(done);
        co_return (co_await done.wait()).value_or(false);
    }
    co_return co_await runLoad();
}

// Does the real load, without the checks of load(), because onBluezOwnerChanged() needs a fresh
// one even after an earlier load has finished.
QCoro::Task<bool> BluezClient::runLoad()
{
    QPointer<BluezClient> self(this);
    m_loading = true;
    bool available = false;
    if (m_bus.isConnected()) {
        // Asking the bus first answers at once when bluetoothd is not running, where a call to
        // org.bluez could wait for service activation.
        QDBusMessage hasOwner = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
        hasOwner.setArguments({bluezName});
        const QDBusMessage owned = co_await m_bus.asyncCall(hasOwner, int(Clock::scaled(loadTimeout).count()));
        // The client may be deleted during either wait; from then on no member may be touched.
        if (!self)
            co_return false;
        // An error reply counts as not on the bus.
        m_onBus = owned.type() == QDBusMessage::ReplyMessage && owned.arguments().value(0).toBool();
        if (m_onBus) {
            QCoro::Task<QDBusMessage> replyCall = call(QStringLiteral("/"), objectManager,
                                                     methodGetManagedObjects, {}, loadTimeout);
            const QDBusMessage reply = co_await std::move(replyCall);
            if (!self)
                co_return false;
            // The snapshot replaces whatever signals added during the wait. Clearing only now
            // keeps the old contents readable until the reply is here, and after an error reply
            // the maps stay empty.
            clear();
            if (reply.type() == QDBusMessage::ReplyMessage) {
                const BluezObjects objects = qdbus_cast<BluezObjects>(reply.arguments().value(0));
                // The map is sorted by path, so an adapter such as /org/bluez/hci0 comes before
                // its devices below /org/bluez/hci0/. addObject() relies on this, as it drops a
                // device whose adapter is not yet chosen.
                for (auto it = objects.cbegin(); it != objects.cend(); ++it)
                    addObject(it.key().path(), it.value());
            } else {
                AppLogger::logDebug(QStringLiteral("[Bluetooth] BlueZ objects unreadable: ") + errorOf(reply).text());
            }
            available = isAvailable();
        }
    }
    // Both flags are settled before anyone is told, so a waiter or signal handler that calls
    // load() again gets its answer at once.
    m_loaded = true;
    m_loading = false;
    // The list is moved out first, so the loop is not disturbed if a resumed waiter changes
    // m_loadWaiters.
    const auto waiters = std::exchange(m_loadWaiters, {});
    for (Completer<bool> waiter : waiters)
        waiter.complete(available);
    Q_EMIT adapterChanged();
    co_return available;
}

// Resets the mirror without emitting anything; callers send the signals afterwards. Dropping
// m_hasPowerState lets the next adapter show anew whether it offers PowerState. m_onBus and
// m_loaded are not part of the mirror and stay.
void BluezClient::clear()
{
    m_adapterPath.clear();
    m_powered = false;
    m_powerState = QStringLiteral("off");
    m_hasPowerState = false;
    m_discovering = false;
    m_deviceOrder.clear();
    m_devices.clear();
    m_serviceUuids.clear();
    m_characteristics.clear();
}

void BluezClient::onBluezOwnerChanged(const QString &newOwner)
{
    if (newOwner.isEmpty()) {
        AppLogger::logDebug(QStringLiteral("[Bluetooth] bluetoothd left the bus"));
        m_onBus = false;
        // Copied because clear() empties the list, while the signals below still need the paths.
        const QList<QString> known = m_deviceOrder;
        clear();
        // Sent before the removals so that a BleLink records bluetoothdGone, which it retries.
        // Were deviceRemoved first, the link would take its device for removed and give up the
        // reconnection. Handlers already find the maps empty.
        Q_EMIT bluezVanished();
        for (const QString &path : known)
            Q_EMIT deviceRemoved(path);
        Q_EMIT adapterChanged();
        return;
    }
    AppLogger::logDebug(QStringLiteral("[Bluetooth] bluetoothd is on the bus"));
    QPointer<BluezClient> self(this);
    // Takes the pointer as a parameter, which the coroutine keeps for its whole run. bluezAppeared
    // follows the load, so its handlers find the objects in place.
    [](QPointer<BluezClient> client) -> QCoro::Task<> {
        // A load already under way is not doubled; in that case bluezAppeared is not emitted
        // either.
        if (!client || client->m_loading)
            co_return;
        co_await client->runLoad();
        if (client)
            Q_EMIT client->bluezAppeared();
    }(self);
}

// Lists the devices in the order they were first added, which m_deviceOrder keeps beside the map.
QList<BluezDevice> BluezClient::devices() const
{
    QList<BluezDevice> list;
    for (const QString &path : m_deviceOrder)
        list.append(m_devices.value(path));
    return list;
}

// Returns a copy, so the caller's value does not follow later property changes; deviceChanged
// tells when to ask again.
std::optional<BluezDevice> BluezClient::device(const QString &path) const
{
    const auto it = m_devices.constFind(path);
    if (it == m_devices.cend())
        return std::nullopt;
    return *it;
}

// Rebuilds the tree from object paths, as BlueZ nests characteristics below their service and
// services below their device.
QList<BluezService> BluezClient::services(const QString &devicePath) const
{
    QList<BluezService> list;
    // The closing slash keeps a path from matching a longer sibling: ".../service001/" does not
    // match ".../service0012".
    const QString prefix = devicePath + QLatin1Char('/');
    for (auto it = m_serviceUuids.cbegin(); it != m_serviceUuids.cend(); ++it) {
        if (!it.key().startsWith(prefix))
            continue;
        BluezService service{it.key(), it.value(), {}};
        const QString servicePrefix = it.key() + QLatin1Char('/');
        for (const BluezCharacteristic &c : m_characteristics)
            if (c.path.startsWith(servicePrefix))
                service.characteristics.append(c);
        list.append(service);
    }
    return list;
}

void BluezClient::addObject(const QString &path, const BluezInterfaces &interfaces)
{
    // The first adapter seen is used until it is removed; a second one, and with it the devices
    // below it, is ignored.
    if (interfaces.contains(adapterInterface) && m_adapterPath.isEmpty()) {
        m_adapterPath = path;
        applyAdapter(interfaces.value(adapterInterface), {});
    }
    if (interfaces.contains(deviceInterface)) {
        const QVariantMap p = interfaces.value(deviceInterface);
        // Devices are tied to the chosen adapter by their Adapter property. While no adapter is
        // chosen nothing is accepted.
        const QString adapter = unwrap(p.value(QStringLiteral("Adapter"))).value<QDBusObjectPath>().path();
        if (adapter == m_adapterPath && !m_adapterPath.isEmpty())
            applyDevice(path, p, {});
    }
    // Services and characteristics are stored without an adapter check; services() picks out those
    // below the device asked for.
    if (interfaces.contains(serviceInterface))
        m_serviceUuids.insert(path, unwrap(interfaces.value(serviceInterface).value(QStringLiteral("UUID"))).toString());
    if (interfaces.contains(characteristicInterface)) {
        const QVariantMap p = interfaces.value(characteristicInterface);
        m_characteristics.insert(path, BluezCharacteristic{path, unwrap(p.value(QStringLiteral("UUID"))).toString(),
                                                           stringsOf(p.value(QStringLiteral("Flags")))});
    }
}

// Takes full property sets and partial changes alike, so each value is touched only if its key is
// present. The caller emits adapterChanged, as this method does not.
void BluezClient::applyAdapter(const QVariantMap &p, const QStringList &)
{
    if (p.contains(QStringLiteral("Powered"))) {
        m_powered = unwrap(p.value(QStringLiteral("Powered"))).toBool();
        // Stands in for BlueZ versions without PowerState: Powered true becomes "on", false "off".
        // Once a real PowerState has been seen it is no longer overwritten from Powered.
        if (!m_hasPowerState)
            m_powerState = m_powered ? QStringLiteral("on") : QStringLiteral("off");
    }
    if (p.contains(QStringLiteral("PowerState"))) {
        m_hasPowerState = true;
        m_powerState = unwrap(p.value(QStringLiteral("PowerState"))).toString();
    }
    if (p.contains(QStringLiteral("Discovering"))) {
        const bool discovering = unwrap(p.value(QStringLiteral("Discovering"))).toBool();
        // Compared first so that a repeated value does not emit again.
        if (discovering != m_discovering) {
            m_discovering = discovering;
            Q_EMIT discoveringChanged(discovering);
        }
    }
}

// Merges a full set or a partial change into the stored device: a change with only RSSI leaves
// name, address and connection untouched. An unknown path is added as a new device.
void BluezClient::applyDevice(const QString &path, const QVariantMap &p, const QStringList &invalidated)
{
    if (!m_devices.contains(path))
        m_deviceOrder.append(path);
    BluezDevice &d = m_devices[path];
    d.path = path;
    const auto has = [&p](const char *name) { return p.contains(QLatin1String(name)); };
    const auto get = [&p](const char *name) { return unwrap(p.value(QLatin1String(name))); };
    if (has("Adapter")) d.adapter = get("Adapter").value<QDBusObjectPath>().path();
    if (has("Address")) d.address = get("Address").toString();
    if (has("Name")) d.name = get("Name").toString();
    if (has("Alias")) d.alias = get("Alias").toString();
    if (has("RSSI")) d.rssi = get("RSSI").toInt();
    if (has("TxPower")) d.txPower = get("TxPower").toInt();
    if (has("Appearance")) d.appearance = get("Appearance").toInt();
    if (has("Paired")) d.paired = get("Paired").toBool();
    if (has("Bonded")) d.bonded = get("Bonded").toBool();
    if (has("Connected")) d.connected = get("Connected").toBool();
    if (has("ServicesResolved")) d.servicesResolved = get("ServicesResolved").toBool();
    if (has("UUIDs")) d.uuids = get("UUIDs").toStringList();
    if (has("ManufacturerData")) {
        // A change carries the whole property, so old entries are dropped rather than merged.
        d.manufacturerData.clear();
        const QVariant raw = get("ManufacturerData");
        // The keys are 16-bit numbers, which a QVariantMap with its string keys cannot hold, so
        // this map is read with its own type. ServiceData below has string keys and can use
        // mapOf().
        QMap<quint16, QDBusVariant> entries;
        if (raw.userType() == qMetaTypeId<QDBusArgument>())
            raw.value<QDBusArgument>() >> entries;
        for (auto it = entries.cbegin(); it != entries.cend(); ++it)
            d.manufacturerData.insert(it.key(), bytesOf(it.value().variant()));
    }
    if (has("ServiceData")) {
        d.serviceData.clear();
        const QVariantMap entries = mapOf(get("ServiceData"));
        for (auto it = entries.cbegin(); it != entries.cend(); ++it)
            d.serviceData.insert(it.key(), bytesOf(it.value()));
    }
    // Invalidated names come without a value. RSSI and TxPower are emptied, so an old reading is
    // not taken for a current one; the other properties keep their last value.
    for (const QString &name : invalidated) {
        if (name == QLatin1String("RSSI"))
            d.rssi.reset();
        else if (name == QLatin1String("TxPower"))
            d.txPower.reset();
    }
    // Emitted last, when the whole change is stored, so a handler that calls device() never sees
    // half of it. It lists changed and invalidated names together.
    Q_EMIT deviceChanged(path, p.keys() + invalidated);
}

// An object already known can come here again with a further interface; the insertions then
// overwrite or merge instead of duplicating.
void BluezClient::onInterfacesAdded(const QDBusMessage &message)
{
    const QString path = message.arguments().value(0).value<QDBusObjectPath>().path();
    addObject(path, qdbus_cast<BluezInterfaces>(message.arguments().value(1)));
}

void BluezClient::onInterfacesRemoved(const QDBusMessage &message)
{
    const QString path = message.arguments().value(0).value<QDBusObjectPath>().path();
    const QStringList interfaces = message.arguments().value(1).toStringList();
    if (interfaces.contains(characteristicInterface))
        m_characteristics.remove(path);
    if (interfaces.contains(serviceInterface))
        m_serviceUuids.remove(path);
    // remove() returns how many entries went, so a device that was never in the map, such as one
    // of another adapter, causes no signal.
    if (interfaces.contains(deviceInterface) && m_devices.remove(path) > 0) {
        m_deviceOrder.removeAll(path);
        Q_EMIT deviceRemoved(path);
    }
    // Losing the chosen adapter takes its devices along. Their paths are saved before clear() and
    // reported after it, and the empty adapter path lets the next adapter that appears be chosen.
    if (interfaces.contains(adapterInterface) && path == m_adapterPath) {
        const QList<QString> known = m_deviceOrder;
        clear();
        for (const QString &device : known)
            Q_EMIT deviceRemoved(device);
        Q_EMIT adapterChanged();
    }
}

// Receives the changes of every BlueZ object, so the path comes from the message itself and the
// interface name selects the branch. The arguments are the interface, the changed values and the
// names that lost theirs.
void BluezClient::onPropertiesChanged(const QDBusMessage &message)
{
    const QString path = message.path();
    const QList<QVariant> args = message.arguments();
    const QString interface = args.value(0).toString();
    const QVariantMap changed = mapOf(args.value(1));
    const QStringList invalidated = args.value(2).toStringList();
    if (interface == characteristicInterface) {
        // Notifications arrive as changes of Value. They are passed on without being stored, so a
        // listener not yet connected misses them.
        if (changed.contains(QStringLiteral("Value")) && m_characteristics.contains(path))
            Q_EMIT valueChanged(path, bytesOf(changed.value(QStringLiteral("Value"))));
        return;
    }
    if (interface == adapterInterface && path == m_adapterPath) {
        applyAdapter(changed, invalidated);
        // Discovering has its own signal in applyAdapter(), so only a change of power counts as an
        // adapter change here.
        if (changed.contains(QStringLiteral("Powered")) || changed.contains(QStringLiteral("PowerState")))
            Q_EMIT adapterChanged();
        return;
    }
    // Changes for unknown paths are ignored; otherwise applyDevice() would add a device of another
    // adapter with just the few properties that changed.
    if (interface == deviceInterface && m_devices.contains(path))
        applyDevice(path, changed, invalidated);
}

QCoro::Task<QDBusMessage> BluezClient::call(QString path, QString interface, QString method, QVariantList args,
                                            std::chrono::milliseconds timeout)
{
    QDBusMessage message = QDBusMessage::createMethodCall(bluezName, path, interface, method);
    message.setArguments(args);
    // Answers with an error reply built here, so callers treat a missing bus like any other
    // failure and need no separate path.
    if (!m_bus.isConnected())
        co_return message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Disconnected"),
                                           QStringLiteral("No system bus"));
    // The pending call keeps its own copy of the connection, so this object may go meanwhile.
    QDBusConnection bus = m_bus;
    co_return co_await bus.asyncCall(message, int(Clock::scaled(timeout).count()));
}

// Sets the LE filter first and then starts the scan, since the filter belongs to this client's
// discovery session.
QCoro::Task<> BluezClient::startDiscovery()
{
    if (m_adapterPath.isEmpty())
        throw BluezError(QStringLiteral("org.bluez.Error.NotReady"), QStringLiteral("No Bluetooth adapter"));
    QPointer<BluezClient> self(this);
    // Copied because the adapter can vanish during the wait, and both calls must go to the same
    // one.
    const QString adapter = m_adapterPath;
    QVariantList filter;
    filter.append(leFilter());
    QCoro::Task<QDBusMessage> filteredCall = call(adapter, adapterInterface, methodSetDiscoveryFilter, filter, callTimeout);
    const QDBusMessage filtered = co_await std::move(filteredCall);
    // An older BlueZ without filters scans for every kind, which still finds the radio.
    if (filtered.type() == QDBusMessage::ErrorMessage
        && filtered.errorName() != QLatin1String("org.freedesktop.DBus.Error.UnknownMethod"))
        throw errorOf(filtered);
    if (!self)
        throw BluezError(QStringLiteral("org.freedesktop.DBus.Error.Disconnected"), QStringLiteral("Bluetooth client closed"));
    QCoro::Task<QDBusMessage> startedCall = call(adapter, adapterInterface, methodStartDiscovery, {}, callTimeout);
    const QDBusMessage started = co_await std::move(startedCall);
    // InProgress means a scan is already being started or running, which is what the caller wants.
    if (started.type() == QDBusMessage::ErrorMessage
        && started.errorName() != QLatin1String("org.bluez.Error.InProgress"))
        throw errorOf(started);
}

QCoro::Task<> BluezClient::stopDiscovery()
{
    if (m_adapterPath.isEmpty())
        co_return;
    QCoro::Task<QDBusMessage> replyCall = call(m_adapterPath, adapterInterface, methodStopDiscovery, {}, callTimeout);
    const QDBusMessage reply = co_await std::move(replyCall);
    // BlueZ answers Failed when this client has no discovery running, so stopping twice is no
    // error.
    if (reply.type() == QDBusMessage::ErrorMessage && reply.errorName() != QLatin1String("org.bluez.Error.Failed"))
        throw errorOf(reply);
}

// Returns on BlueZ's answer, which can come before the services are usable; BleLink waits for
// ServicesResolved. A time-out also ends up as a BluezError, although BlueZ may go on connecting.
QCoro::Task<> BluezClient::connectDevice(QString path)
{
    QCoro::Task<QDBusMessage> replyCall = call(path, deviceInterface, methodConnect, {}, connectTimeout);
    const QDBusMessage reply = co_await std::move(replyCall);
    if (reply.type() == QDBusMessage::ErrorMessage)
        throw errorOf(reply);
}

QCoro::Task<> BluezClient::disconnectDevice(QString path)
{
    QCoro::Task<QDBusMessage> replyCall = call(path, deviceInterface, methodDisconnect, {}, callTimeout);
    const QDBusMessage reply = co_await std::move(replyCall);
    if (reply.type() == QDBusMessage::ErrorMessage)
        throw errorOf(reply);
}

// Reads Connected only to get an answer; the value is ignored. The bus delivers messages of one
// sender in order, so when the reply is here, the signals BlueZ sent before it have arrived too.
// The error is returned, not thrown, because it is the result the caller wants to examine.
QCoro::Task<std::optional<BluezError>> BluezClient::probeDevice(QString path)
{
    QVariantList args;
    args << deviceInterface << methodConnected;
    QCoro::Task<QDBusMessage> replyCall = call(path, propertiesInterface, methodGet, args, callTimeout);
    const QDBusMessage reply = co_await std::move(replyCall);
    if (reply.type() == QDBusMessage::ErrorMessage)
        co_return errorOf(reply);
    co_return std::nullopt;
}

// Once this succeeds, values arrive through onPropertiesChanged() and valueChanged.
QCoro::Task<> BluezClient::startNotify(QString characteristicPath)
{
    QCoro::Task<QDBusMessage> replyCall = call(characteristicPath, characteristicInterface, methodStartNotify,
                                             {}, callTimeout);
    const QDBusMessage reply = co_await std::move(replyCall);
    // InProgress: BlueZ is re-registering the session this client kept over a reconnect.
    if (reply.type() == QDBusMessage::ErrorMessage && reply.errorName() != QLatin1String("org.bluez.Error.InProgress"))
        throw errorOf(reply);
}

// Sends writes one at a time in the turn the mutex gives them; the guard is held until BlueZ has
// answered, so a write that fails or times out also frees the next.
QCoro::Task<> BluezClient::writeValue(QString characteristicPath, QByteArray value)
{
    QPointer<BluezClient> self(this);
    // The coroutine holds its own share of the mutex, so it outlives a client that is deleted
    // while writes are queued.
    const std::shared_ptr<AsyncMutex> writes = m_writes;
    AsyncMutex::Guard turn = co_await writes->lock();
    // Waiting for the turn can take long enough for the client to go; call() and the other members
    // must not be used then.
    if (!self)
        throw BluezError(QStringLiteral("org.freedesktop.DBus.Error.Disconnected"), QStringLiteral("Bluetooth client closed"));
    QVariantList args;
    args << value << writeWithResponse();
    QCoro::Task<QDBusMessage> replyCall = call(characteristicPath, characteristicInterface, methodWriteValue, args,
                                             writeTimeout);
    const QDBusMessage reply = co_await std::move(replyCall);
    if (reply.type() == QDBusMessage::ErrorMessage)
        throw errorOf(reply);
}
