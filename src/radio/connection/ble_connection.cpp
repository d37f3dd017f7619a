/*
 * Carries command and response frames between Connection and a Bluetooth device through BlueZ.
 * connect() creates a BleLink and follows its states: each connected state starts setUp, which
 * finds the two characteristics, subscribes to notifications and emits "connected"; each
 * disconnected state fails the waiting writes and exchanges. Notifications go to onFrameReceived,
 * and writeFrame writes to the RX path that setUp stored, which is empty while there is nothing to
 * write to. Objects may be deleted during any co_await, so the coroutines hold QPointers and test
 * them after waiting.
 */
#include "radio/connection/ble_connection.h"

#include "radio/connection/ble_connection_host.h"
#include "radio/constants.h"
#include "radio/logging/app_logger.h"
#include "radio/utils/task_util.h"

namespace {

const QString failedToConnectTitle = QStringLiteral("Failed to connect!");

QString failedToConnectText(const QString &failure)
{
    return QStringLiteral("- The PIN you entered may be wrong.\n"
                          "- Otherwise, try rebooting your Quorvane device and forgetting it from your Bluetooth settings.\n\n")
           + failure;
}

// Holds each BleConnection from its constructor to its destructor, so no pointer in it dangles.
// There is no lock: use it from one thread.
QList<BleConnection *> &liveConnections()
{
    static QList<BleConnection *> connections;
    return connections;
}

} // namespace

BleConnection::BleConnection(BluezClient *client, QObject *parent) : Connection(parent), m_client(client)
{
    liveConnections().append(this);
}

BleConnection::~BleConnection()
{
    liveConnections().removeAll(this);
    // The link is a child object, deleted only in ~QObject, after the members here are gone. Its
    // state changes must not reach them.
    QObject::disconnect(m_stateSubscription);
    m_notificationSubscription.reset();
}

QStringList BleConnection::heldDevicePaths()
{
    QStringList paths;
    for (const BleConnection *connection : heldConnections())
        paths.append(connection->m_device->path());
    return paths;
}

// m_device decides: it is set in connect(), cleared in disconnect(), and becomes null by itself if
// the link is deleted.
QList<BleConnection *> BleConnection::heldConnections()
{
    QList<BleConnection *> held;
    for (BleConnection *connection : liveConnections())
        if (connection->m_device)
            held.append(connection);
    return held;
}

bool BleConnection::isConnected() const { return m_device && m_device->isConnected(); }

QCoro::Task<> BleConnection::connect(BluezDevice device)
{
    if (!m_client)
        throw DeviceNotConnectedException();
    QPointer<BleLink> link = new BleLink(m_client, std::move(device), this);
    m_device = link;
    // One flag per connect() call, shared by its state handler and set-ups, so a late state of an
    // earlier link cannot touch the flag of a newer one. It stays true after the first finished
    // set-up.
    auto setUpDone = std::make_shared<bool>(false);
    m_stateSubscription = QObject::connect(link, &BleLink::stateChanged, this, [this, link, setUpDone](BleLinkState state) {
        onConnectionState(link, state, setUpDone);
    });
    // Handles the state the link already has, for which no signal will come. If that is
    // disconnected, the flag is still false and no "disconnected" is emitted.
    onConnectionState(link, link->state(), setUpDone);
    co_await link->connect(m_allowAutoReconnect);
}

void BleConnection::onConnectionState(QPointer<BleLink> link, BleLinkState state, std::shared_ptr<bool> setUpDone)
{
    AppLogger::logDebug(QStringLiteral("[BleConnection] connectionStateSubscription: ") + toText(state));
    if (!link)
        return;
    if (state == BleLinkState::disconnected) {
        QString reason = toText(link->disconnectReason());
        if (!link->disconnectText().isEmpty())
            reason += QStringLiteral(" (") + link->disconnectText() + QLatin1Char(')');
        AppLogger::logDebug(QStringLiteral("[BleConnection] disconnectReason=") + reason);
        // A late drop of an older link must not clear the path that belongs to the current one.
        if (link == m_device)
            m_rxPath.clear();
        const auto failure = std::make_exception_ptr(BleLinkLostException(link->disconnectReason(), link->disconnectText()));
        // The list is emptied before any write fails, so code woken by a failure can add new
        // writes without disturbing this loop.
        for (Completer<bool> write : std::exchange(m_pendingWrites, {}))
            write.fail(failure);
        failExchanges(failure);
        // A link that drops before its first set-up has finished emits nothing, as "connected" was
        // never emitted either.
        if (*setUpDone)
            onDisconnected();
        return;
    }
    if (state == BleLinkState::connected)
        detachTask(setUp(link, setUpDone), QStringLiteral("the Bluetooth set-up"));
}

QCoro::Task<> BleConnection::setUp(QPointer<BleLink> link, std::shared_ptr<bool> setUpDone)
{
    QPointer<BleConnection> self(this);
    std::exception_ptr failure;
    try {
        const QList<BluezService> services = link->discoverServices();
        const auto service = std::find_if(services.cbegin(), services.cend(), [](const BluezService &s) {
            return Constants::Ble::sameUuid(s.uuid, QLatin1String(Constants::ble.serviceUuid));
        });
        if (service == services.cend())
            throw PlainException(QStringLiteral("Failed to find BLE Service"));
        // The returned pointer goes into the local services list and is valid only within this try
        // block.
        const auto find = [&service](const char *uuid) -> const BluezCharacteristic * {
            for (const BluezCharacteristic &c : service->characteristics)
                if (Constants::Ble::sameUuid(c.uuid, QLatin1String(uuid)))
                    return &c;
            return nullptr;
        };
        const BluezCharacteristic *rx = find(Constants::ble.rxUuid);
        const BluezCharacteristic *tx = find(Constants::ble.txUuid);
        if (!rx)
            throw PlainException(QStringLiteral("Failed to find BLE RX Characteristic"));
        if (!tx)
            throw PlainException(QStringLiteral("Failed to find BLE TX Characteristic"));
        m_rxPath = rx->path;
        const QString txPath = tx->path;

        // A fresh subscription per set-up; it ends by itself when the device disconnects.
        m_notificationSubscription = std::make_unique<QObject>();
        // This object is the context of both connections below. Replacing it at the next set-up
        // removes them, so a frame is not delivered twice after a reconnection.
        QObject *subscription = m_notificationSubscription.get();
        QObject::connect(m_client, &BluezClient::valueChanged, subscription,
                         [this, txPath](const QString &path, const QByteArray &value) {
                             if (path != txPath)
                                 return;
                             // Qt does not support exceptions leaving a slot, so a bad frame is
                             // logged here.
                             try {
                                 onFrameReceived(value);
                             } catch (const std::exception &e) {
                                 AppLogger::logDebug(QStringLiteral("[BleConnection] unhandled failure of a notification: ")
                                                     + errorText(e));
                             }
                         });
        QObject::connect(link, &BleLink::stateChanged, subscription, [subscription](BleLinkState state) {
            if (state == BleLinkState::disconnected)
                QObject::disconnect(subscription, nullptr, nullptr, nullptr);
        });

        // Sent after the handler is connected, so the first notification is not missed.
        co_await m_client->startNotify(txPath);
        if (!self || !link)
            co_return;
        *setUpDone = true;
        // A set-up after a reconnection makes the device the remembered one again.
        m_device = link;
        onConnected();
        co_return;
    } catch (...) {
        // co_await is not allowed inside a catch block, so the failure is kept and handled below.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // If the first set-up fails, this passes false: reconnection ends and the link is deleted. If
    // a set-up after a reconnection fails, it passes true: the link is kept, and its next
    // connected state starts another set-up.
    co_await disconnect(*setUpDone);
    if (!self)
        co_return;
    const QString text = failedToConnectText(errorText(failure));
    if (auto *prompt = BleErrorMessagePrompt::instance())
        prompt->showErrorMessage(text, failedToConnectTitle, failedConnectMessageDuration);
    else
        AppLogger::logDebug(QStringLiteral("[BleConnection] no error message prompt installed: ") + failedToConnectTitle);
}

QCoro::Task<> BleConnection::disconnect(bool allowAutoReconnect)
{
    QPointer<BleConnection> self(this);
    AppLogger::logDebug(QStringLiteral("[BleConnection] disconnect(allowAutoReconnect=%1)")
                            .arg(allowAutoReconnect ? QStringLiteral("true") : QStringLiteral("false")));
    // A copy, because m_device may change during the waits below.
    QPointer<BleLink> link = m_device;
    if (!allowAutoReconnect) {
        // Nothing in this class sets it back to true, so a later connect() on this object asks for
        // the link without automatic reconnection.
        m_allowAutoReconnect = false;
        if (auto *host = BleConnectionHost::instance())
            co_await host->clearAutoConnectDeviceName();
        if (!self)
            co_return;
        // The state subscription is still in place here, so a disconnected state reported during
        // this wait still fails the pending writes and, after a set-up, emits "disconnected".
        if (link)
            co_await link->disconnect();
        if (!self)
            co_return;
        QObject::disconnect(m_stateSubscription);
        m_notificationSubscription.reset();
        // Deleted later, not now, as this may run inside a signal of the link itself.
        if (link)
            link->deleteLater();
    }
    if (auto *host = BleConnectionHost::instance())
        host->clearCurrentConnection(this);
    m_device = nullptr;
    m_rxPath.clear();
    // This only forgets the handle and does not cut the Qt connection: after disconnect(true) the
    // link's states still arrive.
    m_stateSubscription = {};
}

void BleConnection::onConnected()
{
    AppLogger::logDebug(QStringLiteral("[BleConnection] onConnected()"));
    emit("connected");
}

void BleConnection::onDisconnected() { emit("disconnected", m_allowAutoReconnect); }

QCoro::Task<> BleConnection::writeFrame(QByteArray frame)
{
    if (m_rxPath.isEmpty() || !m_client)
        throw DeviceNotConnectedException();
    // Finished writes are not removed when they end, but here, before the next one is added.
    m_pendingWrites.removeIf([](const Completer<bool> &write) { return write.isDone(); });
    Completer<bool> done;
    m_pendingWrites.append(done);
    // The write runs on its own, so the wait below ends with BlueZ's answer or with a drop,
    // whichever comes first. Everything is passed as a parameter because a coroutine keeps its
    // parameters, while captures would be gone with the temporary lambda.
    [](QPointer<BluezClient> client, QString rx, QByteArray bytes, Completer<bool> result) -> QCoro::Task<> {
        try {
            if (!client)
                throw DeviceNotConnectedException();
            co_await client->writeValue(rx, bytes);
            result.complete(true);
        } catch (...) {
            result.fail(std::current_exception());
        }
    }(m_client, m_rxPath, std::move(frame), done);
    try {
        co_await done.wait();
    } catch (const std::exception &e) {
        AppLogger::logDebug(QStringLiteral("[BleConnection] failed to write to ble device"));
        AppLogger::printToConsole(errorText(e));
        throw;
    }
}
