#include "services/utils/instance_lock.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString InstanceLock::defaultDirectory()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return runtime;
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
}

InstanceLock::InstanceLock(const QString &directory)
    : m_path(QDir(directory).filePath(QStringLiteral("quorvane.lock"))), m_file(m_path)
{
    // Only a lock whose process has ended is stale, however old it is.
    m_file.setStaleLockTime(0);
}

bool InstanceLock::tryLock()
{
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    return m_file.tryLock(0);
}
