/*
 * Both slots pass their options to one private method, which records the call, builds the
 * request's object path from the caller's bus name and token, and returns that path as the reply.
 * A queued call then sends the Response signal from the same path. A test sets the answer fields
 * beforehand and reads the recorded ones afterwards.
 */
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

// A file-chooser portal on the test's own bus: it answers every request as it is told to.
class PortalStandIn : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.FileChooser")
public:
    PortalStandIn(QDBusConnection bus) : m_bus(bus) {}
    uint response = 0;
    QStringList uris;
    QVariantMap lastOptions;
    QString lastMethod;

public Q_SLOTS:
    QDBusObjectPath SaveFile(const QString &, const QString &, const QVariantMap &options, const QDBusMessage &call)
    {
        return answer(QStringLiteral("SaveFile"), options, call);
    }
    QDBusObjectPath OpenFile(const QString &, const QString &, const QVariantMap &options, const QDBusMessage &call)
    {
        return answer(QStringLiteral("OpenFile"), options, call);
    }

private:
    QDBusObjectPath answer(const QString &method, const QVariantMap &options, const QDBusMessage &call)
    {
        lastMethod = method;
        lastOptions = options;
        // A caller ":1.42" becomes "1_42", since an object path allows neither colon nor dot; with
        // the token "t1" the path ends in "/1_42/t1".
        QString sender = call.service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                                 .arg(sender, options.value(QStringLiteral("handle_token")).toString());
        // The answer comes after the reply, as from a person choosing.
        QMetaObject::invokeMethod(this, [this, path] {
            QDBusMessage signal = QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.portal.Request"),
                                                             QStringLiteral("Response"));
            QVariantMap results;
            results.insert(QStringLiteral("uris"), uris);
            // Both fields are read when the queued call runs, so a change made after the request
            // but before then still counts.
            signal << response << results;
            m_bus.send(signal);
        }, Qt::QueuedConnection);
        return QDBusObjectPath(path);
    }
    QDBusConnection m_bus;
};
