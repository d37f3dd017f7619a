/*
 * Tracks the current radio link and identity and announces changes to both through queued signals.
 * Connection events pass through listeners added when a link becomes current, while identity
 * changes are stored first and announced last. The installed manager normally also serves as the
 * host that BLE connections call back into, so installing one updates both pointers.
 */
#include "services/manager/connection_manager.h"

#include "radio/logging/app_logger.h"
#include "radio/utils/hex_util.h"
#include "services/manager/ble_manager.h"
#include "store/manager/database_manager.h"
#include "store/preferences.h"

#include <memory>

namespace {
ConnectionManager *installedConnectionManager = nullptr;
} // namespace

ConnectionManager::ConnectionManager()
{
    // Takes the host role only when it is free; a further manager gets it through setInstance().
    if (!BleConnectionHost::instance())
        BleConnectionHost::setInstance(this);
}

ConnectionManager::~ConnectionManager()
{
    // Each pointer is cleared only if it names this manager, so destroying one leaves another's
    // installation intact.
    if (BleConnectionHost::instance() == this)
        BleConnectionHost::setInstance(nullptr);
    if (installedConnectionManager == this)
        installedConnectionManager = nullptr;
}

ConnectionManager &ConnectionManager::instance()
{
    if (!installedConnectionManager) {
        static ConnectionManager *processWide = nullptr;
        // Never deleted, so after setInstance(nullptr) a process-wide manager made earlier is
        // installed again.
        if (!processWide)
            processWide = new ConnectionManager();
        installedConnectionManager = processWide;
        // Set explicitly because the constructor leaves an existing host in place, and does not
        // run at all on reuse.
        BleConnectionHost::setInstance(processWide);
    }
    return *installedConnectionManager;
}

void ConnectionManager::setInstance(ConnectionManager *manager)
{
    installedConnectionManager = manager;
    if (manager)
        BleConnectionHost::setInstance(manager);
}

bool ConnectionManager::isConnected() const { return m_currentConnection && m_currentConnection->isConnected(); }

Connection &ConnectionManager::connection() const
{
    // Also throws when a connection is set but its link is down.
    if (!isConnected())
        throw DeviceNotConnectedException();
    return *m_currentConnection;
}

void ConnectionManager::setCurrentConnection(Connection *connection)
{
    m_currentConnection = connection;
    if (connection) {
        // The listeners stay on the connection, which may outlive this manager, so they hold a
        // guarded pointer.
        QPointer<ConnectionManager> self(this);
        connection->on("connected", [self](const std::any &) {
            if (self)
                self->publishConnectionState(true);
        });
        connection->on("disconnected", [self](const std::any &) {
            if (self)
                self->publishConnectionState(false);
        });
    }
    QPointer<Connection> published(connection);
    QMetaObject::invokeMethod(
        this, [this, published, wasPresent = connection != nullptr] {
            // A connection destroyed before delivery is published as none.
            Q_EMIT connectionChangedStream(wasPresent ? published.data() : nullptr);
        },
        Qt::QueuedConnection);
}

void ConnectionManager::publishConnectionState(bool connected)
{
    // Queued as the other two streams: the connection's later listeners of the same event run first.
    QMetaObject::invokeMethod(this, [this, connected] { Q_EMIT connectionStateStream(connected); }, Qt::QueuedConnection);
}

// With A current, a call for B returns and a call for A publishes none. With nothing current, none
// is published again.
void ConnectionManager::clearCurrentConnection(Connection *connection)
{
    // A transport that is not current must not take another link's place away.
    if (m_currentConnection && m_currentConnection != connection)
        return;
    setCurrentConnection(nullptr);
}

QCoro::Task<> ConnectionManager::clearAutoConnectDeviceName()
{
    co_await Preferences::bleAutoConnectDeviceName().clear();
}

QCoro::Task<> ConnectionManager::setCurrentSelfInfo(SelfInfoResponse selfInfo, bool shouldInitDatabase)
{
    QPointer<ConnectionManager> self(this);
    AppLogger::logDebug(QStringLiteral("[ConnectionManager] setCurrentSelfInfo: ") + selfInfo.name);
    // Set before the first await, so currentSelfInfo() gives the new identity while the preference
    // and database are still pending.
    m_currentSelfInfo = selfInfo;
    co_await Preferences::currentSelfInfo().set(selfInfo);
    if (shouldInitDatabase)
        co_await DatabaseManager::setCurrentIdentity(selfInfo.publicKey);
    if (!self)
        co_return;
    // Comes after the database step, so listeners are told only once the requested switch has
    // completed; a failure above skips the signal.
    QMetaObject::invokeMethod(this, [this, selfInfo] { Q_EMIT selfInfoChangedStream(selfInfo); }, Qt::QueuedConnection);
}

QCoro::Task<> ConnectionManager::disconnect()
{
    // The local guarded pointer keeps naming the same connection even if the current one is
    // replaced during the await.
    if (QPointer<Connection> current = m_currentConnection)
        co_await current->disconnect();
    co_await BleManager::disconnect();
}
