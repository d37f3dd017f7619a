#include "services/utils/instance_lock.h"

#include "store/database/database.h"
#include "store/own_files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <cerrno>

#include <signal.h>

namespace {

/** Whether the process of a lock made on this host still runs as the program that made it. */
bool isRunning(qint64 pid, const QString &program)
{
    if (::kill(pid_t(pid), 0) == -1 && errno == ESRCH)
        return false;
    // A number reused by another program is no holder.
    QString running = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
    if (running.isEmpty() || program.isEmpty())
        return true;
    running.remove(QStringLiteral(" (deleted)"));
    return QFileInfo(running).fileName() == QFileInfo(program).fileName();
}

} // namespace

QString InstanceLock::defaultDirectory() { return Database::directory(); }

InstanceLock::InstanceLock(const QString &directory)
    : m_path(directory.isEmpty() ? QString() : QDir(directory).filePath(OwnFiles::instanceLockName)), m_file(m_path)
{
    // Age alone makes no lock stale: a live instance's lock stays however long it runs (isStale()).
    m_file.setStaleLockTime(0);
}

bool InstanceLock::isStale() const
{
    qint64 pid = 0;
    QString host;
    QString program;
    if (!m_file.getLockInfo(&pid, &host, &program) || pid <= 0) {
        // Not a lock's text; only young enough to be one still being written.
        const QDateTime written = QFileInfo(m_path).lastModified();
        return written.isValid() && qAbs(written.msecsTo(QDateTime::currentDateTime())) > unreadableLockAge.count();
    }
    if (!host.isEmpty() && host != QSysInfo::machineHostName())
        return false;   // another host's process cannot be seen from here
    return !isRunning(pid, program);
}

bool InstanceLock::tryLock()
{
    m_failure.clear();
    if (m_path.isEmpty()) {
        m_failure = QStringLiteral("there is no folder for the database files");
        return true;
    }
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!QDir().mkpath(folder)) {
        m_failure = QStringLiteral("the folder %1 cannot be made").arg(folder);
        return true;
    }
    // Qt takes over the lock of an ended process itself; what is left here is held, or stale and in the way.
    for (int tries = 0; tries < 3; ++tries) {
        m_held = m_file.tryLock(0);
        if (m_held)
            return true;
        if (m_file.error() != QLockFile::LockFailedError) {
            m_failure = QStringLiteral("%1 cannot be written").arg(m_path);
            return true;
        }
        // Gone meanwhile (another start took it over and ended): try again.
        if (!QFileInfo::exists(m_path))
            continue;
        if (!isStale())
            return false;
        // The same helper Qt's own takeover uses, so two starts never remove each other's new lock.
        QLockFile removing(m_path + QStringLiteral(".rmlock"));
        if (!removing.tryLock(0) && removing.error() == QLockFile::LockFailedError)
            continue;
        if (isStale() && !QFile::remove(m_path) && QFileInfo::exists(m_path)) {
            m_failure = QStringLiteral("the stale lock %1 cannot be removed").arg(m_path);
            return true;
        }
    }
    return false;
}
