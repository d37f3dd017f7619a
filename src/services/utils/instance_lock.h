#pragma once

#include <QLockFile>
#include <QString>

#include <chrono>

/**
 * Keeps the application to one running instance per set of database files: two would write the
 * same files and talk over each other to the radio. The lock is a hidden file in the folder of the
 * database files, so starts under other runtime, home or configuration folders that would open the
 * same files meet it too. A stale lock is taken over: one whose process on this host has ended, or a
 * file holding no process id (not a lock's text) older than unreadableLockAge.
 */
class InstanceLock
{
public:
    /** The folder of the database files (Database::directory()). */
    static QString defaultDirectory();
    /** How long a lock file holding no process id may still be one being written. */
    static constexpr std::chrono::milliseconds unreadableLockAge{5000};

    explicit InstanceLock(const QString &directory = defaultDirectory());

    /**
     * False only while another running instance holds the lock. A lock that cannot be made there (a
     * read-only folder, no folder at all) is no other instance, nor is a stale one that cannot be
     * removed: true, with holds() false.
     */
    bool tryLock();
    /** Whether this process holds the lock now. */
    bool holds() const { return m_held; }
    /** Why the lock could not be made, after a tryLock that did not take it. */
    QString failure() const { return m_failure; }
    QString path() const { return m_path; }

private:
    bool isStale() const;

    QString m_path;
    QLockFile m_file;
    bool m_held = false;
    QString m_failure;
};
