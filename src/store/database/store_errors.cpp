/*
 * Sorts failures held in an exception_ptr by rethrowing them and letting the catch clauses decide;
 * a null pointer counts as no match. It also words the unwritable-file error and extracts field
 * names from validation failures.
 */
#include "store/database/store_errors.h"

#include <sqlite3.h>

bool StoreError::isStoreFailure(const std::exception_ptr &failure)
{
    if (!failure)
        return false;
    try {
        std::rethrow_exception(failure);
    } catch (const StoreError &) {
        return true;
    } catch (...) {
        return false;
    }
}

bool SqliteError::isBusy() const noexcept
{
    // Extended codes reduce to their primary one: 261 & 0xff is 5, SQLITE_BUSY.
    const int primary = m_code & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

bool SqliteError::isSchemaMissing(const std::exception_ptr &failure)
{
    if (!failure)
        return false;
    try {
        std::rethrow_exception(failure);
    } catch (const SqliteError &e) {
        // SQLite says so only in its words.
        const QString &text = e.text();
        // The first two messages begin with fixed words. The third begins with the table, as in
        // "table t has no column named c", so it is searched for inside the text.
        return (e.code() & 0xff) == SQLITE_ERROR
               && (text.startsWith(QLatin1String("no such table: ")) || text.startsWith(QLatin1String("no such column: "))
                   || text.contains(QLatin1String(" has no column named ")));
    } catch (...) {
        return false;
    }
}

bool DatabaseInUseError::isInUse(const std::exception_ptr &failure)
{
    if (!failure)
        return false;
    try {
        std::rethrow_exception(failure);
    } catch (const DatabaseInUseError &) {
        return true;
    } catch (const SqliteError &e) {
        return e.isBusy();
    } catch (...) {
        return false;
    }
}

DatabaseUnwritableError::DatabaseUnwritableError(Reason reason, QString cause)
    : StoreError((reason == Reason::Damaged ? QStringLiteral("The database file is damaged: ")
                                            : QStringLiteral("The database file cannot be written: "))
                 + cause),
      m_reason(reason), m_cause(std::move(cause))
{
}

std::optional<DatabaseUnwritableError> DatabaseUnwritableError::from(const std::exception_ptr &failure)
{
    if (!failure)
        return std::nullopt;
    try {
        std::rethrow_exception(failure);
    } catch (const DatabaseUnwritableError &e) {
        // Returns a copy, which outlives the rethrown exception.
        return e;
    } catch (...) {
        return std::nullopt;
    }
}

QStringList InvalidDataError::fields() const
{
    QStringList names;
    for (const QString &failure : m_failures)
        names << failure.section(QStringLiteral(": "), 0, 0);
    return names;
}
