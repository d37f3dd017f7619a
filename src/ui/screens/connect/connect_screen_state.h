#pragma once

#include "radio/connection/bluez/bluez_client.h"
#include "services/manager/ble_manager.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QTimer>
#include <QVariantList>

#include <memory>
#include <optional>


/** Opens the Bluetooth LE connect screen. */
class ConnectScreen
{
public:
    ConnectScreen() = delete;
    static QString routeName();
    static QCoro::Task<std::optional<QVariant>> open();
};

/**
 * The Bluetooth LE connect screen: a 10 s scan of named devices (bonded ones first), the waiting
 * view while a device name is remembered for reconnection, and the way to the TCP screen. The
 * hand-over of a connection that comes up after the screen has closed belongs to the connection's
 * ConnectionHandover.
 */
class ConnectScreenState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(bool isBluetoothSupported READ isBluetoothSupported NOTIFY changed)
    Q_PROPERTY(QString adapterState READ adapterStateText NOTIFY changed)
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY changed)
    Q_PROPERTY(bool showConnectHint READ showConnectHint NOTIFY changed)
    Q_PROPERTY(QString autoConnectDeviceName READ autoConnectDeviceNameText NOTIFY changed)
    Q_PROPERTY(QString infoMessage READ infoMessageText NOTIFY changed)
    /** Each a map with the device's "name" (getDeviceName). */
    Q_PROPERTY(QVariantList scanResults READ scanResultList NOTIFY changed)
    Q_PROPERTY(Body body READ body NOTIFY changed)
    Q_PROPERTY(QString bodyTitle READ bodyTitle NOTIFY changed)
    Q_PROPERTY(QString bodyMessage READ bodyMessage NOTIFY changed)
    /** The icon's name for AppIcon and the colour of the box behind it. */
    Q_PROPERTY(QString bodyIcon READ bodyIcon NOTIFY changed)
    Q_PROPERTY(QString bodyIconColour READ bodyIconColour NOTIFY changed)
    Q_PROPERTY(QString bodyActionLabel READ bodyActionLabel NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(bool showRefreshButton READ showRefreshButton NOTIFY changed)

public:
    /** The adapter's last reported state. */
    enum class AdapterState { unknown, unavailable, unauthorized, turningOn, on, turningOff, off };
    Q_ENUM(AdapterState)
    /** What the body shows: the first rule that applies. */
    enum class Body { unsupported, turnedOff, unavailable, waiting, devices, scanning, stopped };
    Q_ENUM(Body)

    static constexpr std::chrono::milliseconds scanDuration{10000};
    static constexpr std::chrono::milliseconds connectHintDelay{5000};
    static constexpr std::chrono::milliseconds failedConnectMessageDuration{15000};

    explicit ConnectScreenState(QObject *parent = nullptr);
    ~ConnectScreenState() override;

    /** The advertised name, else the platform's name (not BlueZ's address stand-in), else the address. */
    static QString getDeviceName(const BluezDevice &device);
    /** A result is listed unless its name is the platform's "Unknown Device Name". */
    static bool isListed(const BluezDevice &device);
    /** A Bluetooth LE client is installed and BlueZ answers on its bus; without them there is no Bluetooth here. */
    static QCoro::Task<bool> isBluetoothSupportedByPlatform();

    bool isBluetoothSupported() const { return m_isBluetoothSupported; }
    AdapterState adapterState() const { return m_adapterState; }
    QString adapterStateText() const;
    bool isScanning() const { return m_isScanning; }
    bool showConnectHint() const { return m_showConnectHint; }
    const std::optional<QString> &autoConnectDeviceName() const { return m_autoConnectDeviceName; }
    QString autoConnectDeviceNameText() const { return m_autoConnectDeviceName.value_or(QString()); }
    const std::optional<QString> &infoMessage() const { return m_infoMessage; }
    QString infoMessageText() const { return m_infoMessage.value_or(QString()); }
    const QList<BleScanResult> &scanResults() const { return m_scanResults; }
    QVariantList scanResultList() const;
    Body body() const;
    QString bodyTitle() const;
    QString bodyMessage() const;
    QString bodyIcon() const;
    QString bodyIconColour() const;
    QString bodyActionLabel() const;
    QString subtitle() const;
    bool showRefreshButton() const { return m_isBluetoothSupported && !m_isScanning; }

    /** Starts init, the info message and the server configuration; waits for none of them. */
    void initState();
    /** Follows the adapter, the scanning flag and the announcements, then loads. */
    QCoro::Task<> init();
    QCoro::Task<> load();
    QCoro::Task<> updateConfig();
    QCoro::Task<> reloadInfoMessageFromPreferences();
    QCoro::Task<> updateReconnectState();
    /** Drops every connection first; an adapter that is not on starts no scan and shows nothing. */
    QCoro::Task<> startScanningForDevices();
    void stopScanningForDevices();
    /** A tap on a device card; a failure is shown as "Failed to connect" with advice. */
    QCoro::Task<> connectToDevice(int index);
    QCoro::Task<> connectToBleDevice(BluezDevice device);
    /** "Cancel" on the waiting view: back to the last list, no new scan. */
    QCoro::Task<> cancelWaiting();
    QCoro::Task<> connectViaTcp();

    Q_INVOKABLE void refreshPressed();
    Q_INVOKABLE void deviceTapped(int index);
    Q_INVOKABLE void cancelPressed();
    Q_INVOKABLE void connectViaTcpPressed();

    void classBegin() override {}
    void componentComplete() override { initState(); }

Q_SIGNALS:
    void changed();

private:
    void followAdapter();
    void setAdapterState(AdapterState state);
    void setScanResults(const QList<BleScanResult> &results);

    AdapterState m_adapterState = AdapterState::off;
    bool m_isBluetoothSupported = true;
    bool m_isScanning = false;
    bool m_showConnectHint = false;
    std::optional<QString> m_autoConnectDeviceName;
    QList<BleScanResult> m_scanResults;
    std::unique_ptr<BleScan> m_scan;
    std::optional<QString> m_infoMessage;
    QPointer<BluezClient> m_client;
    QTimer m_connectHintTimer;
};
