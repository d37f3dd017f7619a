#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

/** The desktop's notification service as a test sees it: records every Notify, reports clicks and closings. */
class NotificationStandIn : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Notification {
        QString appName;
        uint replacesId = 0;
        QString summary;
        QString body;
        QStringList actions;
        uint id = 0;
    };

    /** Registers the service on its own connection (another client of the same bus). */
    explicit NotificationStandIn(QDBusConnection connection, QStringList capabilities);
    ~NotificationStandIn() override;

    bool isRegistered() const { return m_registered; }
    QList<Notification> notifications;

    /** The service reports a click on an action of a notification. */
    void invokeAction(uint id, const QString &actionKey);
    /** The service reports that a notification went away (reason 2: dismissed by the user). */
    void close(uint id, uint reason = 2);

public Q_SLOTS:
    QStringList GetCapabilities();
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int expireTimeout);

private:
    QDBusConnection m_connection;
    QStringList m_capabilities;
    bool m_registered = false;
    uint m_nextId = 41;
};
