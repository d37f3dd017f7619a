#pragma once

#include "radio/utils/async_mutex.h"
#include "store/database/database.h"

#include <QObject>

#include <memory>

/**
 * Holds the open database of the current radio identity. A switch to another identity closes the
 * previous database first, under the lock, and announces the new one on databaseChangedStream.
 */
class DatabaseManager : public QObject
{
    Q_OBJECT
public:
    /** The object that carries the change stream. */
    static DatabaseManager &instance();

    /** The open database of the current identity, or none before the first switch. */
    static std::shared_ptr<Database> database();

    /** Makes the database of the given name (own public key, 64 lower-case hex digits) current. */
    static QCoro::Task<> setCurrentDatabase(QString name);
    /** The same for the identity's raw public key. */
    static QCoro::Task<> setCurrentIdentity(QByteArray publicKey);

    /**
     * When `damaged` is still current and its file was found damaged: closes it, sets the file aside
     * beside its kept copy and makes a new database of the same identity current (announced), on a
     * new file. Fails when the file could not be set aside (the new database then meets it again).
     */
    static QCoro::Task<> replaceDamagedDatabase(std::shared_ptr<Database> damaged);

    /** Closes the current database and forgets it, at application end (and between tests). */
    static QCoro::Task<> shutdown();

Q_SIGNALS:
    /** A database that has just become current; no replay for later listeners. */
    void databaseChangedStream(std::shared_ptr<Database> database);

private:
    DatabaseManager() = default;
    static AsyncMutex &databaseMutex();
    /** Under the lock: a new database of the name becomes current and is announced. */
    static void makeCurrent(const QString &name);
};
