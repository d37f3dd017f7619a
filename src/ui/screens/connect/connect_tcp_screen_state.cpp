/*
 * Fills a host and port form, keeps the list of past connections and runs the connect attempt.
 * When the QML component is complete, initState loads the last used values and the history;
 * presses arrive in plain invokables that detach a coroutine. A history tap goes through the same
 * fields and connectToRadio as a typed host, so m_isConnecting guards both ways in. The screen may
 * be destroyed while a coroutine is suspended, so a QPointer is checked before members are touched
 * again. The link itself is left to its ConnectionHandover, whose signal closes the screen.
 */
#include "ui/screens/connect/connect_tcp_screen_state.h"

#include "radio/connection/tcp_connection.h"
#include "radio/utils/task_util.h"
#include "services/manager/connection_manager.h"
#include "store/preferences.h"
#include "ui/host/navigation_host.h"
#include "ui/screens/connect/connection_handover.h"
#include "ui/screens/connect/tcp_connection_history.h"
#include "ui/screens/screen_util.h"
#include "ui/utils/dialog_util.h"

#include <QPointer>

QString ConnectTcpScreen::routeName() { return NavigationHost::routeFor(QStringLiteral("ConnectTcpScreen")); }

QCoro::Task<std::optional<QVariant>> ConnectTcpScreen::open()
{
    const QUrl view(ScreenUtil::viewUrl(QStringLiteral("ConnectTcpScreen")));
    const QVariantMap properties;
    // The push itself is the task: no temporary lives inside a co_await.
    return NavigationHost::instance()->push(view, properties, routeName());
}

ConnectTcpScreenState::ConnectTcpScreenState(QObject *parent) : QObject(parent) {}

// The QML engine calls this once the properties set in QML are in place, so the values from
// initState land on top of them.
void ConnectTcpScreenState::componentComplete() { detachTask(initState(), QStringLiteral("the TCP screen's start")); }

void ConnectTcpScreenState::setHost(const QString &host)
{
    // An unchanged value emits nothing, which keeps a two-way binding with the text field from
    // looping.
    if (host == m_host)
        return;
    m_host = host;
    Q_EMIT hostChanged();
}

void ConnectTcpScreenState::setPort(const QString &port)
{
    if (port == m_port)
        return;
    m_port = port;
    Q_EMIT portChanged();
}

void ConnectTcpScreenState::setIsConnecting(bool connecting)
{
    if (connecting == m_isConnecting)
        return;
    m_isConnecting = connecting;
    Q_EMIT isConnectingChanged();
}

QVariantList ConnectTcpScreenState::connectionHistoryList() const
{
    QVariantList list;
    for (const TcpConnectionHistoryEntry &entry : m_connectionHistory) {
        const QString host = entry.host.value_or(QString());
        const QString port = entry.port.value_or(QString());
        // Host "radio" and port "5000" give the address "radio:5000"; a missing field becomes an
        // empty string.
        list.append(QVariantMap{{QStringLiteral("name"), entry.name.value_or(QString())},
                                {QStringLiteral("host"), host},
                                {QStringLiteral("port"), port},
                                {QStringLiteral("address"), host + QLatin1Char(':') + port}});
    }
    return list;
}

QCoro::Task<> ConnectTcpScreenState::initState()
{
    QPointer<ConnectTcpScreenState> self(this);
    // Set before the first suspension, so the field has a port while the preferences are still
    // being read.
    setPort(QStringLiteral("5000"));
    const std::optional<QString> lastHost = co_await readOrDefault(Preferences::tcpConnectScreenLastUsedHost());
    const std::optional<QString> lastPort = co_await readOrDefault(Preferences::tcpConnectScreenLastUsedPort());
    // One check covers both reads, since no member is touched between them.
    if (!self)
        co_return;
    // An empty stored value counts as none: a stored port of "" leaves the 5000 set above.
    if (lastHost && !lastHost->isEmpty())
        setHost(*lastHost);
    if (lastPort && !lastPort->isEmpty())
        setPort(*lastPort);
    QList<TcpConnectionHistoryEntry> history = co_await TcpConnectionHistory::load();
    if (!self)
        co_return;
    m_connectionHistory = std::move(history);
    Q_EMIT connectionHistoryChanged();
}

QCoro::Task<> ConnectTcpScreenState::connectToRadio()
{
    if (m_isConnecting)
        co_return;
    // Raised before the first co_await, so a second press during the preference writes already
    // finds it set.
    setIsConnecting(true);
    QPointer<ConnectTcpScreenState> self(this);

    // The host as typed; only the port is read as a number.
    const QString host = m_host;
    bool isNumber = false;
    // Text such as "" or "50a" leaves isNumber false and ends the attempt before a preference is
    // written.
    const int port = m_port.toInt(&isNumber);
    if (host.isEmpty() || !isNumber) {
        setIsConnecting(false);
        co_return;
    }
    // Saved before the attempt, so a host that could not be reached is still offered next time.
    co_await Preferences::tcpConnectScreenLastUsedHost().set(host);
    // Written from the number, not the typed text: "05000" is stored as "5000", the same form the
    // history compares by.
    const QString portText = QString::number(port);
    co_await Preferences::tcpConnectScreenLastUsedPort().set(portText);

    // Owned by the manager's side, since the link outlives this screen.
    auto *connection = new TCPConnection(host, port, &ConnectionManager::instance());
    // The listeners must be on the connection before connect() runs, or its "connected" event
    // could pass unheard.
    ConnectionHandover *handover = ConnectionHandover::forTcp(connection);
    // With the screen as context object, Qt drops this slot when the screen is destroyed, while
    // the handover carries on.
    if (self)
        QObject::connect(handover, &ConnectionHandover::connected, this,
                         [] { ScreenUtil::closeIfOnTop(ConnectTcpScreen::routeName(), true); });
    // C++ allows no co_await inside a catch block, so the exception is kept here and shown after
    // it.
    std::exception_ptr failure;
    try {
        co_await connection->connect();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Nobody else has seen a link that never came up.
        connection->deleteLater();
        const std::optional<QString> title = QStringLiteral("Failed to connect");
        co_await DialogUtil::showErrorException(failure, title);
    }
    // Reached after the error dialog's task has ended, so a new attempt cannot start while that is
    // awaited.
    if (self)
        setIsConnecting(false);
}

QCoro::Task<> ConnectTcpScreenState::useHistoryEntry(int index)
{
    // Checked here as well as in connectToRadio, because a tap during an attempt would otherwise
    // overwrite the fields.
    if (m_isConnecting || index < 0 || index >= m_connectionHistory.size())
        co_return;
    const TcpConnectionHistoryEntry entry = m_connectionHistory.at(index);
    setHost(entry.host.value_or(QString()));
    setPort(entry.port.value_or(QString()));
    co_await connectToRadio();
}

QCoro::Task<> ConnectTcpScreenState::removeHistoryEntry(int index)
{
    if (index < 0 || index >= m_connectionHistory.size())
        co_return;
    QPointer<ConnectTcpScreenState> self(this);
    // A copy, since the index may point at another entry, or past the end, once the question is
    // answered.
    const TcpConnectionHistoryEntry entry = m_connectionHistory.at(index);
    const QString question = QStringLiteral("Are you sure you want to remove this connection?");
    const QString title = QStringLiteral("Remove ") + entry.name.value_or(QString());
    const bool confirmed = co_await DialogUtil::showConfirmDialog(question, title);
    if (!confirmed || !self)
        co_return;
    // By value: the list may have changed while the question was open.
    if (!m_connectionHistory.removeOne(entry))
        co_return;
    Q_EMIT connectionHistoryChanged();
    // store takes the list by value, so the write does not depend on the screen staying open.
    co_await TcpConnectionHistory::store(m_connectionHistory);
}

void ConnectTcpScreenState::connectPressed() { detachTask(connectToRadio(), QStringLiteral("the TCP connect")); }

void ConnectTcpScreenState::historyEntryTapped(int index)
{
    detachTask(useHistoryEntry(index), QStringLiteral("the TCP history connect"));
}

void ConnectTcpScreenState::removePressed(int index)
{
    detachTask(removeHistoryEntry(index), QStringLiteral("removing a TCP history entry"));
}
