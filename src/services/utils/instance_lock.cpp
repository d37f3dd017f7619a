#include "services/utils/instance_lock.h"

#include "store/database/database.h"

#include <QDir>
#include <QFileInfo>

QString InstanceLock::defaultDirectory() { return Database::directory(); }

InstanceLock::InstanceLock(const QString &directory)
    : m_path(directory.isEmpty() ? QString() : QDir(directory).filePath(QStringLiteral(".quorvane.lock"))), m_file(m_path)
{
    // Only a lock whose process has ended is stale, however old it is.
    m_file.setStaleLockTime(0);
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
    m_held = m_file.tryLock(0);
    if (m_held || m_file.error() == QLockFile::LockFailedError)
        return m_held;
    m_failure = QStringLiteral("%1 cannot be written").arg(m_path);
    return true;
}
