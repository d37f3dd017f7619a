#pragma once

#include <QLockFile>
#include <QString>

/**
 * Keeps the application to one running instance per user: two would open the same database files
 * and talk over each other to the radio. The lock is a file in the user's runtime directory; a lock
 * left behind by a process that has ended is taken over.
 */
class InstanceLock
{
public:
    /** XDG_RUNTIME_DIR when it names a directory, else the application's cache directory. */
    static QString defaultDirectory();

    explicit InstanceLock(const QString &directory = defaultDirectory());

    /** True when this process holds the lock now; false while another running instance holds it. */
    bool tryLock();
    QString path() const { return m_path; }

private:
    QString m_path;
    QLockFile m_file;
};
