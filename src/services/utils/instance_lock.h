#pragma once

#include <QLockFile>
#include <QString>

/**
 * Keeps the application to one running instance per set of database files: two would write the
 * same files and talk over each other to the radio. The lock is a hidden file in the folder of the
 * database files, so starts under other runtime, home or configuration folders that would open the
 * same files meet it too; a lock left behind by a process that has ended is taken over.
 */
class InstanceLock
{
public:
    /** The folder of the database files (Database::directory()). */
    static QString defaultDirectory();

    explicit InstanceLock(const QString &directory = defaultDirectory());

    /**
     * False only while another running instance holds the lock. A lock that cannot be made there (a
     * read-only folder, no folder at all) is no other instance: true, with holds() false.
     */
    bool tryLock();
    /** Whether this process holds the lock now. */
    bool holds() const { return m_held; }
    /** Why the lock could not be made, after a tryLock that did not take it. */
    QString failure() const { return m_failure; }
    QString path() const { return m_path; }

private:
    QString m_path;
    QLockFile m_file;
    bool m_held = false;
    QString m_failure;
};
