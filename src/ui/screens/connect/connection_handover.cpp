/*
 * Keeps ConnectionManager in step with a connection's own events for as long as that connection
 * exists. A factory creates the handover as a child of the connection and registers its listeners,
 * so it has to be called before connecting. On "connected" both kinds make the link current and
 * then signal the screen; on "disconnected" TCP gives up its place as current, while Bluetooth
 * trims the connection's listeners.
 */
#include "ui/screens/connect/connection_handover.h"

#include "radio/connection/ble_connection.h"
#include "radio/connection/tcp_connection.h"
#include "radio/constants.h"
#include "radio/logging/app_logger.h"
#include "radio/packets/self_info_response.h"
#include "radio/utils/task_util.h"
#include "services/manager/connection_manager.h"
#include "ui/screens/connect/tcp_connection_history.h"

// The connection is the QObject parent and deletes this object, so callers must not delete the
// pointer a factory returns.
ConnectionHandover::ConnectionHandover(Connection *connection) : QObject(connection), m_connection(connection) {}

ConnectionHandover *ConnectionHandover::forTcp(TCPConnection *connection)
{
    auto *handover = new ConnectionHandover(connection);
    QPointer<ConnectionHandover> self(handover);
    connection->on("connected", [self](const std::any &) {
        if (!self || !self->m_connection)
            return;
        // Made current before the signal, so a slot that runs on connected() already finds this
        // link in the manager.
        ConnectionManager::instance().setCurrentConnection(self->m_connection);
        Q_EMIT self->connected();
    });
    connection->on("disconnected", [self](const std::any &) {
        // Only this link's own place: another radio may be current by now.
        if (self && self->m_connection)
            ConnectionManager::instance().clearCurrentConnection(self->m_connection);
    });
    // Copied out now, so the self-info listener needs neither the connection nor the handover when
    // it runs.
    const QString host = connection->host();
    const int port = connection->port();
    // Runs for each answer, so a radio that has been renamed gets its new name in the history
    // under the same host and port.
    connection->on<SelfInfoResponse>(Constants::responseCodes.selfInfo, [host, port](const SelfInfoResponse &selfInfo) {
        detachTask(TcpConnectionHistory::record(host, port, selfInfo.name), QStringLiteral("the TCP history record"));
    });
    return handover;
}

ConnectionHandover *ConnectionHandover::forBle(BleConnection *connection)
{
    auto *handover = new ConnectionHandover(connection);
    QPointer<ConnectionHandover> self(handover);
    connection->on("connected", [self](const std::any &) {
        AppLogger::logDebug(QStringLiteral("[ConnectScreen] ble device connected!"));
        if (!self || !self->m_connection)
            return;
        ConnectionManager::instance().setCurrentConnection(self->m_connection);
        Q_EMIT self->connected();
    });
    connection->on<bool>("disconnected", [self](bool mayComeBack) {
        AppLogger::logDebug(QStringLiteral("[ConnectScreen] ble device disconnected!"));
        if (!self || !self->m_connection)
            return;
        // Queued behind this drop's other deliveries, so the manager still relays it before they go.
        QPointer<Connection> connection = self->m_connection;
        // The connection is the context object, so Qt discards the queued call if the link is
        // destroyed first.
        QMetaObject::invokeMethod(
            connection, [connection, mayComeBack] {
                if (!connection)
                    return;
                // After a drop with mayComeBack true, the "connected" listener is still there, and
                // a reconnection makes the link current and signals again.
                if (mayComeBack)
                    connection->offAll({EventKey("connected"), EventKey("disconnected")});
                else
                    connection->offAll();
            },
            Qt::QueuedConnection);
    });
    return handover;
}
