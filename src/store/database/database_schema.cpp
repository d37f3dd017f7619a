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

struct Step {
    int number;
    std::function<void(SqliteConnection &)> run;
};

const QList<Step> &steps()
{
    static const QList<Step> list{
        {3, [](SqliteConnection &c) { create(c, ContactsTable::definition()); }},
        {4, [](SqliteConnection &c) { addColumn(c, ContactsTable::definition(), QStringLiteral("repeater_admin_password")); }},
        {5, [](SqliteConnection &c) {
             addColumn(c, ContactsTable::definition(), QStringLiteral("room_password"));
             addColumn(c, ContactMessagesTable::definition(), QStringLiteral("room_post_author_pub_key_prefix"));
         }},
        {6, [](SqliteConnection &c) { addColumn(c, ContactMessagesTable::definition(), QStringLiteral("attempt")); }},
        {7, [](SqliteConnection &c) {
             addColumn(c, ContactMessagesTable::definition(), QStringLiteral("snr"));
             addColumn(c, ChannelMessagesTable::definition(), QStringLiteral("snr"));
         }},
        {8, [](SqliteConnection &c) {
             addColumn(c, ContactsTable::definition(), QStringLiteral("last_message_sent_or_received_at"));
         }},
        {9, [](SqliteConnection &c) { create(c, ChannelsTable::definition()); }},
        {10, [](SqliteConnection &c) {
             // Read states move from slot index to channel secret: they start afresh.
             c.execute(ChannelMessagesReadStateTable::definition().dropSql());
             create(c, ChannelMessagesReadStateTable::definition());
         }},
        {11, [](SqliteConnection &c) {
             const TableDef &messages = ChannelMessagesTable::definition();
             addColumn(c, messages, QStringLiteral("channel_secret"));
             dropColumn(c, messages, QStringLiteral("channel_idx"));
             c.execute(QStringLiteral("UPDATE ") + quoteIdentifier(messages.name) + QStringLiteral(" SET ")
                           + quoteIdentifier(QStringLiteral("channel_secret")) + QStringLiteral(" = ?"),
                       {Constants::publicChannelSecret()});
         }},
        {12, [](SqliteConnection &c) { addColumn(c, ContactMessagesTable::definition(), QStringLiteral("max_attempts")); }},
        {13, [](SqliteConnection &c) { create(c, DiscoveredContactsTable::definition()); }},
        {14, [](SqliteConnection &c) {
             addColumn(c, ChannelsTable::definition(), QStringLiteral("is_new_message_notification_enabled"));
         }},
        {15, [](SqliteConnection &c) { addColumn(c, ChannelMessagesTable::definition(), QStringLiteral("repeats_heard_count")); }},
        {16, [](SqliteConnection &c) { create(c, BlockedChannelMessageSendersTable::definition()); }},
        {17, [](SqliteConnection &c) { create(c, ChannelMessageHeardRepeatsTable::definition()); }},
        {18, [](SqliteConnection &c) { addColumn(c, DiscoveredContactsTable::definition(), QStringLiteral("advert_path")); }},
        {19, [](SqliteConnection &c) { addColumn(c, ContactsTable::definition(), QStringLiteral("custom_name")); }},
        {20, [](SqliteConnection &c) {
             addColumn(c, ChannelsTable::definition(), QStringLiteral("is_self_mention_notification_enabled"));
         }},
        {21, [](SqliteConnection &c) {
             addColumn(c, ContactsTable::definition(), QStringLiteral("draft_message_text"));
             addColumn(c, ChannelsTable::definition(), QStringLiteral("draft_message_text"));
         }},
    };
    return list;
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
                    step.run(c);
            }
            c.setUserVersion(to);
        });
    } catch (const std::exception &e) {
        hooks.log(what + QStringLiteral(" failed: ") + errorText(e));
        // Another program holding the file is no fault of the file: nothing to reset.
        if (const auto *sqlite = dynamic_cast<const SqliteError *>(&e); sqlite && sqlite->isBusy())
            throw DatabaseInUseError();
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
        const int version = c.userVersion();
        if (version == 0) {
            c.transaction([&](SqliteConnection &) {
                onCreate(c);
                c.setUserVersion(schemaVersion);
            });
        } else if (version != schemaVersion) {
            onUpgrade(c, version, schemaVersion, hooks);
        }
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

} // namespace DatabaseSchema
