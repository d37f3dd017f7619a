/*
 * Writes a bus configuration into a temporary directory, starts a dbus-daemon on it and keeps the
 * address the daemon prints, which later connections use. If the file cannot be opened or the
 * daemon does not start, the constructor returns early and the address stays empty. The destructor
 * closes the named connections before it stops the daemon.
 */
#include "private_bus.h"

#include <QFile>
#include <QProcess>

namespace {
const char *config = R"(<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
}

PrivateBus::PrivateBus()
{
    const QString configPath = m_dir.filePath(QStringLiteral("bus.conf"));
    QFile file(configPath);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(QString::fromLatin1(config).arg(m_dir.path()).toUtf8());
    file.close();
    // Keeps the daemon's error output out of the line read as the address.
    m_daemon.setProcessChannelMode(QProcess::SeparateChannels);
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--config-file=") + configPath, QStringLiteral("--nofork"),
                    QStringLiteral("--print-address=1")});
    if (!m_daemon.waitForStarted(5000))
        return;
    while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(5000)) {
    }
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
}

PrivateBus::~PrivateBus()
{
    for (const QString &name : std::as_const(m_connections))
        QDBusConnection::disconnectFromBus(name);
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(5000))
            m_daemon.kill();
        m_daemon.waitForFinished(1000);
    }
}

QDBusConnection PrivateBus::connect(const QString &name)
{
    // Qt keeps connections by name for the whole process, so the object's address in hex separates
    // two live buses given the same name.
    const QString unique = name + QLatin1Char('-') + QString::number(quintptr(this), 16);
    m_connections << unique;
    return QDBusConnection::connectToBus(m_address, unique);
}
