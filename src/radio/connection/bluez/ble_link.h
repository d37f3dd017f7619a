#pragma once

#include "radio/connection/bluez/bluez_client.h"
#include "radio/utils/completer.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>

enum class BleLinkState { disconnected, connecting, connected, disconnecting };

/** Why the link is down, as far as BlueZ's D-Bus events tell it. */
enum class BleDisconnectReason {
    none,
    /** We asked for the disconnect. */
    localRequest,
    /** Connected went false unasked: out of range, the radio restarted, a supervision time-out. */
    linkLost,
    adapterOff,
    deviceRemoved,
    /** org.bluez left the bus. */
    bluetoothdGone,
    /** Device1.Connect answered an error; disconnectText() holds BlueZ's text. */
    connectFailed,
};

QString toText(BleLinkState state);
QString toText(BleDisconnectReason reason);

/** The link went down under an exchange; the reason says how. */
class BleLinkLostException : public QuorvaneError
{
public:
    explicit BleLinkLostException(BleDisconnectReason reason, QString detail = {});
    BleDisconnectReason reason() const noexcept { return m_reason; }

private:
    BleDisconnectReason m_reason;
};

/**
 * One remote device and the link to it, on a BluezClient: its connection states (connected once
 * BlueZ has resolved its services), the reason of each drop, and the reconnection policy. BlueZ
 * 5.66 does not reconnect a plain GATT client, so with auto-connect a lost link, or a Connect that
 * BlueZ gave up on (a radio out of range), is asked for again here: after a growing pause, once the
 * adapter is on and bluetoothd is back; a local disconnect or a removed device ends it. Retries are
 * silent: the state stays disconnected until the link is up.
 */
class BleLink : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds firstReconnectDelay{1000};
    static constexpr std::chrono::milliseconds maxReconnectDelay{30000};

    BleLink(BluezClient *client, BluezDevice device, QObject *parent = nullptr);
    ~BleLink() override;

    BluezClient *client() const { return m_client; }
    const BluezDevice &device() const { return m_device; }
    QString path() const { return m_device.path; }

    BleLinkState state() const { return m_state; }
    bool isConnected() const { return m_state == BleLinkState::connected; }
    BleDisconnectReason disconnectReason() const { return m_reason; }
    /** BlueZ's text of the last failed connect, or empty. */
    QString disconnectText() const { return m_reasonText; }
    bool autoConnect() const { return m_autoConnect; }

    /**
     * Asks BlueZ for the link. With auto-connect it completes once the request is sent and the link
     * keeps asking until it is up or disconnect() ends the wish (BlueZ answers Connect only when the
     * link is up or its own attempt has timed out). Without it, it completes with BlueZ's answer:
     * a failure is BlueZ's error and is not retried.
     */
    QCoro::Task<> connect(bool autoConnect);
    /** Ends the link and any reconnection; completes once BlueZ reports it down. */
    QCoro::Task<> disconnect();
    /** The device's GATT services as BlueZ resolved them. */
    QList<BluezService> discoverServices() const;

Q_SIGNALS:
    void stateChanged(BleLinkState state);

private:
    void setState(BleLinkState state);
    void onDeviceChanged(const QString &path);
    void onDeviceRemoved(const QString &path);
    void onBluezVanished();
    void classifyDrop();
    void linkDown(BleDisconnectReason reason, QString text = {});
    void maybeUp();
    void scheduleReconnect();
    void attemptReconnect();
    /** Sends Device1.Connect; answered completes with its outcome. */
    void requestLink(Completer<bool> answered = {});
    void requestFailed(const QString &text);
    bool mayReconnect() const;

    QPointer<BluezClient> m_client;
    BluezDevice m_device;
    BleLinkState m_state = BleLinkState::disconnected;
    BleDisconnectReason m_reason = BleDisconnectReason::none;
    QString m_reasonText;
    bool m_wanted = false;
    bool m_autoConnect = false;
    bool m_localDisconnect = false;
    bool m_requestInFlight = false;
    // BlueZ may still be working on a Connect of ours: its call gave up here (BlueZ answers only once
    // the link is up or its own attempt ends) or BlueZ said one is in progress. Only Disconnect ends it.
    bool m_bluezMayConnect = false;
    // The latest Connect sent; an answer to an earlier one changes nothing.
    int m_requestNumber = 0;
    bool m_linkUp = false;
    // A drop being told apart by a probe; the number lets a late probe see it was overtaken.
    bool m_probePending = false;
    int m_probeNumber = 0;
    std::chrono::milliseconds m_nextDelay = firstReconnectDelay;
    QTimer m_reconnectTimer;
};
