#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

/**
 * A D-Bus daemon of the test's own (no service activation), so that nothing on the machine answers
 * in place of a stand-in. Each connect() is another client of it, as if from another process.
 */
class PrivateBus
{
public:
    PrivateBus();
    ~PrivateBus();

    /** Empty when the daemon did not start. */
    const QString &address() const { return m_address; }
    /** A new connection under a name unique to this bus. */
    QDBusConnection connect(const QString &name);

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
    QStringList m_connections;
};
