/*
 * Takes the notification service's name and object path on the given bus connection, so that
 * clients' calls reach this object's slots. Notify records what it was sent, and a test then plays
 * the user by sending the service's signals with the returned id.
 */
#include "notification_stand_in.h"

#include <QDBusMessage>

namespace {
const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
} // namespace

NotificationStandIn::NotificationStandIn(QDBusConnection connection, QStringList capabilities)
    : m_connection(std::move(connection)), m_capabilities(std::move(capabilities))
{
    // The object is registered before the name, so a client that sees the name finds the object
    // behind it; the first step to fail skips the rest.
    m_registered = m_connection.isConnected() && m_connection.registerObject(path, this, QDBusConnection::ExportAllSlots)
                   && m_connection.registerService(service);
}

NotificationStandIn::~NotificationStandIn()
{
    if (m_registered) {
        m_connection.unregisterService(service);
        m_connection.unregisterObject(path);
    }
}

QStringList NotificationStandIn::GetCapabilities() { return m_capabilities; }

uint NotificationStandIn::Notify(const QString &appName, uint replacesId, const QString &, const QString &summary,
                                 const QString &body, const QStringList &actions, const QVariantMap &, int)
{
    // Counting starts from 41, so the first id is 42; a call that replaces a notification also
    // gets a new id.
    const uint id = ++m_nextId;
    notifications.append({appName, replacesId, summary, body, actions, id});
    return id;
}

void NotificationStandIn::invokeAction(uint id, const QString &actionKey)
{
    // The service name doubles as the interface name here.
    QDBusMessage signal = QDBusMessage::createSignal(path, service, QStringLiteral("ActionInvoked"));
    signal << id << actionKey;
    m_connection.send(signal);
}

void NotificationStandIn::close(uint id, uint reason)
{
    QDBusMessage signal = QDBusMessage::createSignal(path, service, QStringLiteral("NotificationClosed"));
    signal << id << reason;
    m_connection.send(signal);
}
