#pragma once

#include "store/database/sqlite_connection.h"

#include <functional>

/** What the schema step needs from the main loop while it runs on the worker. */
struct SchemaHooks {
    std::function<void(const QString &)> log;
    /** Asks the user whether to reset after a failed upgrade; blocks the worker, never the main loop. */
    std::function<bool()> askReset;
    /** The sealed form of a remembered password; throws when no key can be had. */
    std::function<QString(const QString &)> seal;
    /** An upgrade met a damaged file: called before the reset question, so its bytes are kept first. */
    std::function<void()> damaged = {};
    /** A file of a newer version is about to be lowered to this one: throws when its bytes cannot be kept first. */
    std::function<void(int version)> newer = {};
};

/** The user confirmed the reset of a file that an upgrade found damaged: a new file takes its place. */
struct DamagedFileReset {
};

/** Creation and upgrade of a database file, run on its worker before the first statement. */
namespace DatabaseSchema {

inline constexpr int schemaVersion = 21;

/**
 * Checks every page of the file before anything is written (DatabaseUnwritableError when it is
 * damaged), reads its version and creates, upgrades (or resets) it and sets the version; then gives
 * a file missing a table or column that a create or add step makes what is missing, and refuses
 * one missing anything else as damaged. Fails when that fails, with DatabaseInUseError when another
 * connection holds the file past the busy time-out, and with DamagedFileReset when the user chose
 * the reset of a damaged file. Then seals remembered passwords that an older file holds in clear.
 */
void open(SqliteConnection &c, const SchemaHooks &hooks);
/**
 * The same checks for a file that cannot be written, writing nothing: true when it can be used as it
 * is, false when it needs a write first (a creation, an upgrade or a repair).
 */
bool openReadOnly(SqliteConnection &c, const SchemaHooks &hooks);
/** The nine tables in declaration order. */
void onCreate(SqliteConnection &c);
/** The steps above from and the version to, in one transaction; after a failure the reset question. */
void onUpgrade(SqliteConnection &c, int from, int to, const SchemaHooks &hooks);
/** Drops the nine tables in reverse declaration order. */
void deleteAllTables(SqliteConnection &c);
QStringList deleteAllTablesStatements();

} // namespace DatabaseSchema
