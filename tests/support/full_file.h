#pragma once

// Header only: the support library does not link the store.

#include "store/database/database.h"
#include "store/database/sqlite_connection.h"

#include <sqlite3.h>

/**
 * A full disk, as the application's own connection meets it (PRAGMA max_page_count, a test hook): the
 * file may not grow by a page and its last pages are filled first, so no row fits and every insert
 * fails with "database or disk is full".
 */
namespace FullFile {

inline QCoro::Task<> fill(Database &database)
{
    return database.run([contacts = database.contactMessages(), channels = database.channelMessages()](SqliteConnection &c) {
        const qint64 pages = std::get<qint64>(c.query(QStringLiteral("PRAGMA page_count")).first().at(0));
        c.execute(QStringLiteral("PRAGMA max_page_count = %1").arg(pages));
        // Each table until it takes no row more: one full table's last page may still have room in another's.
        const auto fillUp = [&c](const auto &insert) {
            try {
                while (true)
                    insert();
            } catch (const SqliteError &e) {
                if ((e.code() & 0xff) != SQLITE_FULL)
                    throw;
            }
        };
        fillUp([&] {
            Sql::insert(c, contacts, ContactMessagesCompanion::insert(QStringLiteral("received"), QString(), QString(), 0, 0,
                                                                     QString(), 0));
        });
        fillUp([&] {
            auto filler = ChannelMessagesCompanion::insert(0, 0, QString(), 0);
            filler.channelSecret = std::optional<QByteArray>(QByteArray(1, '\0'));
            Sql::insert(c, channels, filler);
        });
    });
}

/** The space is back (the filler rows stay: they have no text). */
inline QCoro::Task<> free(Database &database)
{
    return database.run([](SqliteConnection &c) { c.execute(QStringLiteral("PRAGMA max_page_count = 1073741823")); });
}

} // namespace FullFile
