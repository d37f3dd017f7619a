#pragma once

#include "radio/connection/bluez/ble_link.h"
#include "radio/connection/connection.h"
#include "radio/utils/completer.h"

#include <QMetaObject>
#include <QPointer>

#include <chrono>
#include <memory>

/**
 * The link to a radio over Bluetooth LE through BlueZ: one command frame is one write with response
 * to the RX characteristic, one notification of the TX characteristic is one response or push frame.
 * Each time the device is connected (again) the service set-up runs and "connected" is emitted; a
 * drop after a set-up emits "disconnected" with whether the link may come back.
 */
class BleConnection : public Connection
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds failedConnectMessageDuration{30000};

    explicit BleConnection(BluezClient *client = BluezClient::instance(), QObject *parent = nullptr);
    ~BleConnection() override;

    /** The devices that BleConnection objects hold now: the only links this application made. */
    static QStringList heldDevicePaths();
    /** The connections that hold a device: connected, asking for it, or waiting for it to come back. */
    static QList<BleConnection *> heldConnections();

    bool allowAutoReconnect() const { return m_allowAutoReconnect; }
    /** The remembered device, or nullptr. */
    BleLink *device() const { return m_device; }

    /**
     * Remembers the device, follows its states and asks BlueZ for the link. With automatic
     * reconnection allowed it completes once the request is sent and the link is asked for until it
     * is up or disconnect() is called; otherwise it completes with BlueZ's answer (fails with its
     * error). "connected" says when the link is usable.
     */
    QCoro::Task<> connect(BluezDevice device);
    QCoro::Task<> disconnect() override { return disconnect(false); }
    QCoro::Task<> disconnect(bool allowAutoReconnect);
    /** Holds a device that is connected. */
    bool isConnected() const override;

    void onConnected();
    void onDisconnected();

protected:
    /** Without an RX characteristic (not set up, or disconnected) it fails with DeviceNotConnectedException. */
    QCoro::Task<> writeFrame(QByteArray frame) override;

private:
    void onConnectionState(QPointer<BleLink> link, BleLinkState state, std::shared_ptr<bool> setUpDone);
    QCoro::Task<> setUp(QPointer<BleLink> link, std::shared_ptr<bool> setUpDone);

    QPointer<BluezClient> m_client;
    bool m_allowAutoReconnect = true;
    QPointer<BleLink> m_device;
    QString m_rxPath;
    QMetaObject::Connection m_stateSubscription;
    std::unique_ptr<QObject> m_notificationSubscription;
    // Writes waiting for BlueZ; a drop fails them at once rather than after their bound.
    QList<Completer<bool>> m_pendingWrites;
};
