#pragma once

#include "radio/connection/ble_connection_host.h"
#include "radio/connection/connection.h"
#include "radio/packets/self_info_response.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <optional>

/**
 * The one current link to the radio and the current radio identity. It holds the connection without
 * owning it. Its three streams deliver each value in a later task, in the order published. The
 * process-wide instance is made on first use; tests make and install fresh ones.
 */
class ConnectionManager : public QObject, public BleConnectionHost
{
    Q_OBJECT
public:
    ConnectionManager();
    ~ConnectionManager() override;

    /** The installed manager, made on first use. */
    static ConnectionManager &instance();
    /** Installs a manager (nullptr: the next instance() makes a new one); not owned. */
    static void setInstance(ConnectionManager *manager);

    /** The current connection when it is connected; otherwise throws DeviceNotConnectedException. */
    Connection &connection() const;
    bool isConnected() const;
    Connection *currentConnection() const { return m_currentConnection; }
    const std::optional<SelfInfoResponse> &currentSelfInfo() const { return m_currentSelfInfo; }

    /**
     * Makes the connection current (nullptr clears it) and publishes it. A present connection gets
     * two more listeners, kept across hand-overs: "connected" publishes true, "disconnected" false.
     */
    void setCurrentConnection(Connection *connection);
    /** Stores the identity (also as a preference), opens its database when asked, then publishes it. */
    QCoro::Task<> setCurrentSelfInfo(SelfInfoResponse selfInfo, bool shouldInitDatabase = false);
    /** Disconnects the current connection, if any, then every Bluetooth LE device. */
    QCoro::Task<> disconnect();

    // BleConnectionHost
    void clearCurrentConnection(Connection *connection) override;
    QCoro::Task<> clearAutoConnectDeviceName() override;

Q_SIGNALS:
    void connectionChangedStream(Connection *connection);
    void connectionStateStream(bool connected);
    void selfInfoChangedStream(const SelfInfoResponse &selfInfo);

private:
    void publishConnectionState(bool connected);

    QPointer<Connection> m_currentConnection;
    std::optional<SelfInfoResponse> m_currentSelfInfo;
};
