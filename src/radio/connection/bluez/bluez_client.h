#pragma once

#include "radio/exceptions/errors.h"
#include "radio/utils/async_mutex.h"
#include "radio/utils/completer.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <chrono>
#include <memory>
#include <optional>

class QDBusMessage;
class QDBusServiceWatcher;

/** BlueZ answered a call with an error: its D-Bus error name and message, e.g. "le-connection-abort-by-local". */
class BluezError : public QuorvaneError
{
public:
    BluezError(QString name, QString message)
        : QuorvaneError(name + QStringLiteral(": ") + message), m_name(std::move(name)), m_message(std::move(message))
    {
    }
    const QString &name() const noexcept { return m_name; }
    const QString &message() const noexcept { return m_message; }

private:
    QString m_name;
    QString m_message;
};

/** A Device1 object as BlueZ last described it. */
struct BluezDevice {
    QString path;
    QString adapter;
    QString address;
    /** The advertised name (Name), empty when the device gave none. */
    QString name;
    /** BlueZ's display name (Alias): the name, or the address when there is none. */
    QString alias;
    /** Present only while a scan sees the device. */
    std::optional<int> rssi;
    std::optional<int> txPower;
    int appearance = 0;
    bool paired = false;
    bool bonded = false;
    bool connected = false;
    bool servicesResolved = false;
    QStringList uuids;
    QMap<int, QByteArray> manufacturerData;
    QMap<QString, QByteArray> serviceData;
};

struct BluezCharacteristic {
    QString path;
    QString uuid;
    QStringList flags;
};

struct BluezService {
    QString path;
    QString uuid;
    QList<BluezCharacteristic> characteristics;
};

/**
 * The application's client of BlueZ (org.bluez) on a given bus: a cache of its objects kept current
 * by ObjectManager and PropertiesChanged signals, and its calls, every one asynchronous. It follows
 * the org.bluez name, so bluetoothd going away empties the cache and its return reloads it. Uses the
 * first adapter BlueZ lists.
 */
class BluezClient : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds loadTimeout{5000};
    static constexpr std::chrono::milliseconds connectTimeout{30000};
    static constexpr std::chrono::milliseconds writeTimeout{15000};
    static constexpr std::chrono::milliseconds callTimeout{10000};

    explicit BluezClient(QDBusConnection bus, QObject *parent = nullptr);
    ~BluezClient() override;

    /** The process-wide client, or nullptr before start-up installs one; not owned. */
    static BluezClient *instance();
    static void setInstance(BluezClient *client);

    QDBusConnection bus() const { return m_bus; }

    /**
     * Loads BlueZ's objects once (later calls wait for that same load). Gives whether BlueZ is there
     * with an adapter; with no bus or no org.bluez it answers without waiting for a time-out.
     */
    QCoro::Task<bool> load();
    bool isLoaded() const { return m_loaded; }
    /** org.bluez was on the bus at the last look, with or without an adapter. */
    bool isOnBus() const { return m_onBus; }
    /** org.bluez is on the bus and has an adapter. */
    bool isAvailable() const { return !m_adapterPath.isEmpty(); }
    QString adapterPath() const { return m_adapterPath; }
    bool isPowered() const { return m_powered; }
    /** "on", "off", "on-disabling", "off-enabling"; derived from Powered where BlueZ has no PowerState. */
    QString powerState() const { return m_powerState; }
    bool isDiscovering() const { return m_discovering; }

    /** The devices of the adapter, in the order BlueZ made them known. */
    QList<BluezDevice> devices() const;
    std::optional<BluezDevice> device(const QString &path) const;
    /** The GATT services under a device, each with its characteristics. */
    QList<BluezService> services(const QString &devicePath) const;

    /** Discovery of LE devices only (no service filter). */
    QCoro::Task<> startDiscovery();
    QCoro::Task<> stopDiscovery();

    /** Device1.Connect; fails with BlueZ's error (BluezError). */
    QCoro::Task<> connectDevice(QString path);
    QCoro::Task<> disconnectDevice(QString path);
    /** A fresh probe of the device object: ok, or the error BlueZ or the bus gave. */
    QCoro::Task<std::optional<BluezError>> probeDevice(QString path);

    /** StartNotify; BlueZ's InProgress (a kept session being re-registered) counts as success. */
    QCoro::Task<> startNotify(QString characteristicPath);
    /** One write with response; writes go out one at a time, each waiting at most writeTimeout. */
    QCoro::Task<> writeValue(QString characteristicPath, QByteArray value);

Q_SIGNALS:
    /** Adapter presence, Powered or PowerState changed. */
    void adapterChanged();
    void discoveringChanged(bool discovering);
    /** A device appeared or one of its properties changed; names the changed properties. */
    void deviceChanged(const QString &path, const QStringList &properties);
    void deviceRemoved(const QString &path);
    /** One notification of a characteristic. */
    void valueChanged(const QString &characteristicPath, const QByteArray &value);
    /** org.bluez left the bus; the cache is empty now. */
    void bluezVanished();
    /** org.bluez is back and its objects are loaded again. */
    void bluezAppeared();

private Q_SLOTS:
    void onInterfacesAdded(const QDBusMessage &message);
    void onInterfacesRemoved(const QDBusMessage &message);
    void onPropertiesChanged(const QDBusMessage &message);

private:
    QCoro::Task<bool> runLoad();
    void clear();
    void addObject(const QString &path, const QMap<QString, QVariantMap> &interfaces);
    void applyAdapter(const QVariantMap &properties, const QStringList &invalidated);
    void applyDevice(const QString &path, const QVariantMap &properties, const QStringList &invalidated);
    QCoro::Task<QDBusMessage> call(QString path, QString interface, QString method, QVariantList args,
                                   std::chrono::milliseconds timeout);
    void onBluezOwnerChanged(const QString &newOwner);

    QDBusConnection m_bus;
    QDBusServiceWatcher *m_watcher = nullptr;
    bool m_loaded = false;
    bool m_loading = false;
    bool m_onBus = false;
    QList<Completer<bool>> m_loadWaiters;
    QString m_adapterPath;
    bool m_powered = false;
    QString m_powerState = QStringLiteral("off");
    bool m_hasPowerState = false;
    bool m_discovering = false;
    QList<QString> m_deviceOrder;
    QHash<QString, BluezDevice> m_devices;
    QMap<QString, QString> m_serviceUuids;                 // path -> UUID
    QMap<QString, BluezCharacteristic> m_characteristics;  // path -> characteristic
    // Shared with the writes in flight, which may end after the client.
    std::shared_ptr<AsyncMutex> m_writes = std::make_shared<AsyncMutex>();
};
