#pragma once

#include "radio/exceptions/errors.h"

#include <QStringList>

#include <exception>
#include <optional>

/** A failure of the local store. */
class StoreError : public QuorvaneError
{
public:
    using QuorvaneError::QuorvaneError;
    /** Whether a failure is the store's (the file, not the radio or the preferences). */
    static bool isStoreFailure(const std::exception_ptr &failure);
};

/** SQLite refused a statement or a file; the text is SQLite's own message. */
class SqliteError : public StoreError
{
public:
    SqliteError(int code, QString message) : StoreError(std::move(message)), m_code(code) {}
    int code() const noexcept { return m_code; }
    /** Another connection held the file (SQLITE_BUSY or SQLITE_LOCKED, past the busy time-out). */
    bool isBusy() const noexcept;
    /**
     * Whether a failure is a statement naming a table or column the file lacks (another program
     * dropped it): the file's next opening makes it again, no later statement on this one does.
     */
    static bool isSchemaMissing(const std::exception_ptr &failure);

private:
    int m_code;
};

/** A row or partial row that failed the integrity check; nothing was written. */
class InvalidDataError : public StoreError
{
public:
    /** Each failure is "field: reason". */
    explicit InvalidDataError(QStringList failures)
        : StoreError(QStringLiteral("Invalid data: ") + failures.join(QStringLiteral("; "))), m_failures(std::move(failures)) {}
    const QStringList &failures() const noexcept { return m_failures; }
    /** The field names that failed, in column order. */
    QStringList fields() const;

private:
    QStringList m_failures;
};

/** A statement issued on a database that has been closed. */
class DatabaseClosedError : public StoreError
{
public:
    DatabaseClosedError() : StoreError(QStringLiteral("Database is closed")) {}
};

/** Another program held the database file for longer than the busy time-out; the file is untouched. */
class DatabaseInUseError : public StoreError
{
public:
    DatabaseInUseError()
        : StoreError(QStringLiteral("The database is in use by another program. Close that program: Quorvane goes on when the file is free."))
    {
    }
    /** Whether a failure is the file being held: this error or SQLite's busy answer. */
    static bool isInUse(const std::exception_ptr &failure);
};

/**
 * The database file cannot be written: it is damaged, or it or its folder is read-only. Once a
 * statement met it, every later statement that would write that file fails with it at once.
 */
class DatabaseUnwritableError : public StoreError
{
public:
    enum class Reason { Damaged, ReadOnly };
    /** The cause is SQLite's answer, or what the opening's own check found. */
    DatabaseUnwritableError(Reason reason, QString cause);
    Reason reason() const noexcept { return m_reason; }
    bool isDamaged() const noexcept { return m_reason == Reason::Damaged; }
    const QString &cause() const noexcept { return m_cause; }
    /** The failure as this error, when it is one. */
    static std::optional<DatabaseUnwritableError> from(const std::exception_ptr &failure);

private:
    Reason m_reason;
    QString m_cause;
};
