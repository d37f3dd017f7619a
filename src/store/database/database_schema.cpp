#include "store/database/database_schema.h"

#include "radio/constants.h"
#include "store/database/store_errors.h"
#include "store/database/tables.h"
#include "store/secrets/password_cipher.h"

#include <QScopeGuard>

#include <sqlite3.h>

namespace {

void create(SqliteConnection &c, const TableDef &table)
{
    c.execute(table.createSql());
}

// Earlier "create" steps make a table with its present definition, so a later step may find its
// column there already; skipping it keeps old files upgradable instead of ending in a reset.
void addColumn(SqliteConnection &c, const TableDef &table, const QString &column)
{
    if (c.columnNames(table.name).contains(column))
        return;
    c.execute(table.addColumnSql(column));
}

void dropColumn(SqliteConnection &c, const TableDef &table, const QString &column)
{
    if (!c.columnNames(table.name).contains(column))
        return;
    c.execute(QStringLiteral("ALTER TABLE ") + quoteIdentifier(table.name) + QStringLiteral(" DROP COLUMN ")
              + quoteIdentifier(column));
}

// A plain value in a sealed column was written before passwords were sealed; seals them all in one
// transaction of its own, or none.
void sealPlainPasswords(SqliteConnection &c, const SchemaHooks &hooks)
{
    struct Plain {
        const TableDef *table;
        QString column;
        qint64 rowId;
        QString value;
    };
    QList<Plain> found;
    // The schema is current by now, so every sealed column is there.
    for (const TableDef *table : allTables()) {
        for (const ColumnDef &column : table->columns) {
            if (!column.sealed)
                continue;
            const QString name = quoteIdentifier(column.name);
            const QString sql = QStringLiteral("SELECT rowid, %1 FROM %2 WHERE %1 IS NOT NULL AND substr(%1, 1, ?) <> ?")
                                    .arg(name, quoteIdentifier(table->name));
            const QString prefix = PasswordCipher::prefix();
            for (const SqlRow &row : c.query(sql, {qint64(prefix.size()), prefix}))
                found.append({table, column.name, std::get<qint64>(row.at(0)), std::get<QString>(row.at(1))});
        }
    }
    if (found.isEmpty())
        return;
    // Overwrite the freed space too, so the clear text does not linger in the file's pages.
    const qint64 secureDelete = std::get<qint64>(c.query(QStringLiteral("PRAGMA secure_delete")).first().at(0));
    c.execute(QStringLiteral("PRAGMA secure_delete = 1"));
    const auto restore = qScopeGuard([&] {
        try {
            c.execute(QStringLiteral("PRAGMA secure_delete = %1").arg(secureDelete));
        } catch (...) {
            // Only the cost of later deletions depends on it.
        }
    });
    c.transaction([&](SqliteConnection &) {
        for (const Plain &plain : std::as_const(found))
            c.execute(QStringLiteral("UPDATE %1 SET %2 = ? WHERE rowid = ?")
                          .arg(quoteIdentifier(plain.table->name), quoteIdentifier(plain.column)),
                      {hooks.seal(plain.value), plain.rowId});
    });
    hooks.log(QStringLiteral("[Database] sealed %1 remembered passwords of an older file").arg(found.size()));
}

// One effect of an upgrade step on the file; the repair of a current file reuses the create and add ones.
struct Change {
    enum class Kind { Create, Recreate, Add, Drop, PublicSecret };
    Kind kind;
    const TableDef &(*table)();
    QString column = {};
};

struct Step {
    int number;
    QList<Change> changes;
};

const QList<Step> &steps()
{
    using K = Change::Kind;
    static const QList<Step> list{
        {3, {{K::Create, &ContactsTable::definition}}},
        {4, {{K::Add, &ContactsTable::definition, QStringLiteral("repeater_admin_password")}}},
        {5, {{K::Add, &ContactsTable::definition, QStringLiteral("room_password")},
             {K::Add, &ContactMessagesTable::definition, QStringLiteral("room_post_author_pub_key_prefix")}}},
        {6, {{K::Add, &ContactMessagesTable::definition, QStringLiteral("attempt")}}},
        {7, {{K::Add, &ContactMessagesTable::definition, QStringLiteral("snr")},
             {K::Add, &ChannelMessagesTable::definition, QStringLiteral("snr")}}},
        {8, {{K::Add, &ContactsTable::definition, QStringLiteral("last_message_sent_or_received_at")}}},
        {9, {{K::Create, &ChannelsTable::definition}}},
        // Read states move from slot index to channel secret: they start afresh.
        {10, {{K::Recreate, &ChannelMessagesReadStateTable::definition}}},
        {11, {{K::Add, &ChannelMessagesTable::definition, QStringLiteral("channel_secret")},
              {K::Drop, &ChannelMessagesTable::definition, QStringLiteral("channel_idx")},
              {K::PublicSecret, &ChannelMessagesTable::definition}}},
        {12, {{K::Add, &ContactMessagesTable::definition, QStringLiteral("max_attempts")}}},
        {13, {{K::Create, &DiscoveredContactsTable::definition}}},
        {14, {{K::Add, &ChannelsTable::definition, QStringLiteral("is_new_message_notification_enabled")}}},
        {15, {{K::Add, &ChannelMessagesTable::definition, QStringLiteral("repeats_heard_count")}}},
        {16, {{K::Create, &BlockedChannelMessageSendersTable::definition}}},
        {17, {{K::Create, &ChannelMessageHeardRepeatsTable::definition}}},
        {18, {{K::Add, &DiscoveredContactsTable::definition, QStringLiteral("advert_path")}}},
        {19, {{K::Add, &ContactsTable::definition, QStringLiteral("custom_name")}}},
        {20, {{K::Add, &ChannelsTable::definition, QStringLiteral("is_self_mention_notification_enabled")}}},
        {21, {{K::Add, &ContactsTable::definition, QStringLiteral("draft_message_text")},
              {K::Add, &ChannelsTable::definition, QStringLiteral("draft_message_text")}}},
    };
    return list;
}

void apply(SqliteConnection &c, const Change &change)
{
    const TableDef &table = change.table();
    switch (change.kind) {
    case Change::Kind::Create: create(c, table); break;
    case Change::Kind::Recreate:
        c.execute(table.dropSql());
        create(c, table);
        break;
    case Change::Kind::Add: addColumn(c, table, change.column); break;
    case Change::Kind::Drop: dropColumn(c, table, change.column); break;
    case Change::Kind::PublicSecret:
        c.execute(QStringLiteral("UPDATE ") + quoteIdentifier(table.name) + QStringLiteral(" SET ")
                      + quoteIdentifier(QStringLiteral("channel_secret")) + QStringLiteral(" = ?"),
                  {Constants::publicChannelSecret()});
        break;
    }
}

/** Whether some step makes the table (the column empty) or adds that column to it. */
bool someStepMakes(const TableDef &table, const QString &column)
{
    for (const Step &step : steps())
        for (const Change &change : step.changes) {
            if (change.table().name != table.name)
                continue;
            const bool makesTable = change.kind == Change::Kind::Create || change.kind == Change::Kind::Recreate;
            if (column.isEmpty() ? makesTable : change.kind == Change::Kind::Add && change.column == column)
                return true;
        }
    return false;
}

[[noreturn]] void refuseDamaged(SqliteConnection &c, const QString &cause)
{
    const DatabaseUnwritableError damaged(DatabaseUnwritableError::Reason::Damaged, cause);
    c.markUnwritable(damaged);
    throw damaged;
}

// Reads every page, writes nothing: the check that runs before anything is written to a file.
void checkPages(SqliteConnection &c, const SchemaHooks &hooks)
{
    QStringList problems;
    for (const SqlRow &row : c.query(QStringLiteral("PRAGMA quick_check(5)")))
        problems << std::get<QString>(row.at(0)).split(QLatin1Char('\n'), Qt::SkipEmptyParts).join(QStringLiteral(" "));
    if (problems == QStringList{QStringLiteral("ok")})
        return;
    hooks.log(QStringLiteral("[Database] the file is damaged: ") + problems.join(QStringLiteral("; ")));
    refuseDamaged(c, QString::fromUtf8(sqlite3_errstr(SQLITE_CORRUPT)));
}

struct Missing {
    const TableDef *table;
    QString column;   // empty: the whole table
};

// What a current file misses that a create or add step makes; one missing anything else is damaged.
QList<Missing> findMissing(SqliteConnection &c)
{
    QList<Missing> missing;
    for (const TableDef *table : allTables()) {
        const QStringList present = c.columnNames(table->name);
        if (present.isEmpty()) {
            if (!someStepMakes(*table, {}))
                refuseDamaged(c, QStringLiteral("no such table: ") + table->name);
            missing.append(Missing{table, QString()});
            continue;
        }
        for (const ColumnDef &column : table->columns) {
            if (present.contains(column.name))
                continue;
            if (!someStepMakes(*table, column.name))
                refuseDamaged(c, QStringLiteral("table %1 has no column named %2").arg(table->name, column.name));
            missing.append(Missing{table, column.name});
        }
    }
    return missing;
}

// A current file missing what a create or add step makes gets it the way that step makes it.
void repairSchema(SqliteConnection &c, const SchemaHooks &hooks)
{
    const QList<Missing> missing = findMissing(c);
    if (missing.isEmpty())
        return;
    QStringList done;
    c.transaction([&](SqliteConnection &) {
        for (const Missing &item : missing) {
            if (item.column.isEmpty()) {
                create(c, *item.table);
                done << QStringLiteral("created table ") + item.table->name;
            } else {
                addColumn(c, *item.table, item.column);
                done << QStringLiteral("added column %1.%2").arg(item.table->name, item.column);
            }
        }
    });
    hooks.log(QStringLiteral("[Database] repaired the file: ") + done.join(QStringLiteral(", ")));
}

} // namespace

namespace DatabaseSchema {

void onCreate(SqliteConnection &c)
{
    for (const TableDef *table : allTables())
        create(c, *table);
}

QStringList deleteAllTablesStatements()
{
    QStringList statements;
    const auto &tables = allTables();
    for (auto it = tables.crbegin(); it != tables.crend(); ++it)
        statements << (*it)->dropSql();
    return statements;
}

void deleteAllTables(SqliteConnection &c)
{
    for (const QString &statement : deleteAllTablesStatements())
        c.execute(statement);
}

void onUpgrade(SqliteConnection &c, int from, int to, const SchemaHooks &hooks)
{
    const QString what = QStringLiteral("[Database] MigrationStrategy.onUpgrade: from=%1, to=%2").arg(from).arg(to);
    hooks.log(what);
    try {
        // Every step and the new version in one transaction: a failed or interrupted upgrade leaves
        // the file as it was, not half-upgraded under its old version number.
        c.transaction([&](SqliteConnection &) {
            for (const Step &step : steps()) {
                if (from < step.number)
                    for (const Change &change : step.changes)
                        apply(c, change);
            }
            c.setUserVersion(to);
        });
    } catch (const std::exception &e) {
        hooks.log(what + QStringLiteral(" failed: ") + errorText(e));
        // Another program holding the file is no fault of the file: nothing to reset.
        if (const auto *sqlite = dynamic_cast<const SqliteError *>(&e); sqlite && sqlite->isBusy())
            throw DatabaseInUseError();
        if (const std::optional<DatabaseUnwritableError> &stopped = c.unwritable()) {
            // A read-only file takes no reset; a damaged one is never written again, so a confirmed
            // reset makes a new file in its place, once its bytes are kept.
            if (!stopped->isDamaged())
                throw;
            if (hooks.damaged)
                hooks.damaged();
            if (!hooks.askReset())
                throw;
            throw DamagedFileReset();
        }
        if (!hooks.askReset())
            throw;
        c.transaction([&](SqliteConnection &) {
            deleteAllTables(c);
            onCreate(c);
            c.setUserVersion(to);
        });
    }
}

void open(SqliteConnection &c, const SchemaHooks &hooks)
{
    try {
        checkPages(c, hooks);
        const int version = c.userVersion();
        if (version == 0) {
            c.transaction([&](SqliteConnection &) {
                onCreate(c);
                c.setUserVersion(schemaVersion);
            });
        } else if (version != schemaVersion) {
            if (version > schemaVersion && hooks.newer)
                hooks.newer(version);
            onUpgrade(c, version, schemaVersion, hooks);
        }
        repairSchema(c, hooks);
    } catch (const SqliteError &e) {
        if (e.isBusy())
            throw DatabaseInUseError();
        throw;
    }
    try {
        sealPlainPasswords(c, hooks);
    } catch (const std::exception &e) {
        // They still read as they are; the next opening tries again.
        hooks.log(QStringLiteral("[Database] remembered passwords of an older file stay unsealed: ") + errorText(e));
    }
}

bool openReadOnly(SqliteConnection &c, const SchemaHooks &hooks)
{
    try {
        checkPages(c, hooks);
        const int version = c.userVersion();
        if (version != schemaVersion) {
            hooks.log(QStringLiteral("[Database] the file of version %1 waits for a writable opening to become version %2")
                          .arg(version)
                          .arg(schemaVersion));
            return false;
        }
        if (!findMissing(c).isEmpty()) {
            hooks.log(QStringLiteral("[Database] the file's repair waits for a writable opening"));
            return false;
        }
        return true;
    } catch (const SqliteError &e) {
        if (e.isBusy())
            throw DatabaseInUseError();
        throw;
    }
}

} // namespace DatabaseSchema
