/*
 * Keeps one shared pointer to the current database and changes it under one async mutex.
 * Switching, replacing and shutting down each take that lock, wait for the old database to close,
 * and only then go on. New databases are installed through makeCurrent(), which also queues the
 * announcement.
 */
#include "store/manager/database_manager.h"

#include "radio/utils/hex_util.h"
#include "store/database/database_files.h"

namespace {
std::shared_ptr<Database> s_database;
}

DatabaseManager &DatabaseManager::instance()
{
    static DatabaseManager manager;
    return manager;
}

AsyncMutex &DatabaseManager::databaseMutex()
{
    static AsyncMutex mutex;
    return mutex;
}

std::shared_ptr<Database> DatabaseManager::database()
{
    return s_database;
}

QCoro::Task<> DatabaseManager::setCurrentDatabase(QString name)
{
    AsyncMutex::Guard guard = co_await databaseMutex().lock();
    // Refused before anything is closed: the current database stays and nothing is announced.
    if (!Database::isValidName(name))
        throw StoreError(QStringLiteral("A database name must be 64 lower-case hex digits"));
    // Naming the current database again neither reopens nor announces it.
    if (s_database && s_database->name() == name)
        co_return;
    if (s_database) {
        // Two databases are never open at once: the previous one is gone before the next exists.
        std::shared_ptr<Database> previous = s_database;
        co_await previous->close();
    }
    makeCurrent(name);
}

void DatabaseManager::makeCurrent(const QString &name)
{
    auto opened = std::make_shared<Database>(name);
    s_database = opened;
    // Queued, so on this object's own thread listeners run after the caller has released the lock.
    // The captured pointer gives them the database of this switch, even if another has followed.
    QMetaObject::invokeMethod(
        &instance(), [opened] { Q_EMIT instance().databaseChangedStream(opened); }, Qt::QueuedConnection);
}

QCoro::Task<> DatabaseManager::replaceDamagedDatabase(std::shared_ptr<Database> damaged)
{
    AsyncMutex::Guard guard = co_await databaseMutex().lock();
    // Checked under the lock, since a switch may have happened during the wait. A second call for
    // the same damaged database ends here because s_database has moved on.
    if (!damaged || s_database != damaged || !damaged->writeFailure() || !damaged->writeFailure()->isDamaged())
        co_return;
    QCoro::Task<> closing = damaged->close();
    co_await std::move(closing);
    // The error is held back so that makeCurrent() still runs; thrown at once, it would leave the
    // closed database current.
    std::exception_ptr failure;
    try {
        DatabaseFiles::setDamagedFileAside(damaged->path());
    } catch (...) {
        failure = std::current_exception();
    }
    makeCurrent(damaged->name());
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> DatabaseManager::setCurrentIdentity(QByteArray publicKey)
{
    const QString name = HexUtil::bytesToHex(publicKey);
    co_await setCurrentDatabase(name);
}

QCoro::Task<> DatabaseManager::shutdown()
{
    AsyncMutex::Guard guard = co_await databaseMutex().lock();
    // Emptied before the wait, so database() gives none while the old one closes.
    if (std::shared_ptr<Database> previous = std::exchange(s_database, nullptr))
        co_await previous->close();
}
