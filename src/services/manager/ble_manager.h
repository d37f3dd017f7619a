#pragma once

#include "radio/connection/bluez/bluez_client.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <memory>

/** One entry of a scan list, as the Bluetooth client reports it. */
struct BleScanResult {
    BluezDevice device;
    QString advName;
    int txPowerLevel = 0;
    int appearance = 0;
    bool connectable = true;
    QMap<int, QByteArray> manufacturerData;
    QMap<QString, QByteArray> serviceData;
    QStringList serviceUuids;
    int rssi = 0;
    QDateTime timeStamp;
};

/**
 * One scan for one subscriber: listen() starts it, and every change publishes the whole list, the
 * system's bonded devices first. Destroying or cancelling it stops the scan, so no scan outlives
 * its caller. After the time limit the last list stays.
 */
class BleScan : public QObject
{
    Q_OBJECT
public:
    BleScan(BluezClient *client, std::chrono::milliseconds duration, QObject *parent = nullptr);
    ~BleScan() override;

    void listen();
    void cancel();
    bool isScanning() const { return m_scanning; }
    const QList<BleScanResult> &lastResults() const { return m_last; }

Q_SIGNALS:
    void results(const QList<BleScanResult> &results);
    void error(const QString &text);

private:
    void onDeviceChanged(const QString &path, const QStringList &properties);
    void publish();
    void stop();

    QPointer<BluezClient> m_client;
    std::chrono::milliseconds m_duration;
    QTimer m_limit;
    bool m_listening = false;
    bool m_scanning = false;
    QList<QString> m_found;   // in the order the scan saw them
    QList<BleScanResult> m_last;
};

/** Bluetooth scanning and the disconnect of every LE device, on the installed BluezClient. */
class BleManager
{
public:
    BleManager() = delete;

    /** Starts loading BlueZ's state and clearing ble_auto_connect_device_name; waits for neither. */
    static void init();
    /** Whether the adapter is on, once BlueZ's state is known; false at once without BlueZ. */
    static QCoro::Task<bool> isBluetoothOn();
    /** Fails with "Bluetooth must be turned on" when the adapter is not on; the scan starts on listen(). */
    static QCoro::Task<std::unique_ptr<BleScan>> scanDevices(std::chrono::milliseconds duration);
    /**
     * Ends every BleConnection's link (also one still being asked for), then disconnects every
     * connected radio (a device offering the radio's service), ignoring single failures, then clears
     * the device name. Other devices stay connected.
     */
    static QCoro::Task<> disconnect();
};
