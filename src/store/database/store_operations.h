#pragma once

// Helpers of the store operations. Each gives the task of one job on the worker, so that no
// operation is a coroutine of its own (GCC 12 mishandles temporaries inside co_await expressions).

#include "radio/utils/hex_util.h"
#include "store/database/database.h"

#include <sqlite3.h>

#include <type_traits>

namespace StoreOperations {

template <typename Spec>
QCoro::Task<> removeRows(Database &db, Table<Spec> table, std::optional<Where> where)
{
    return db.run([table, where](SqliteConnection &c) { Sql::remove(c, table, where); });
}

template <typename Spec>
QCoro::Task<> updateRows(Database &db, Table<Spec> table, typename Spec::Companion part, std::optional<Where> where)
{
    return db.run([table, part, where](SqliteConnection &c) { Sql::update(c, table, part, where); });
}

template <typename Spec>
QCoro::Task<> upsertRow(Database &db, Table<Spec> table, typename Spec::Companion part, QStringList target)
{
    return db.run([table, part, target](SqliteConnection &c) { Sql::insertOnConflictUpdate(c, table, part, target); });
}

/** The number of matching rows, counted by SQLite. */
template <typename Spec>
QCoro::Task<int> countRows(Database &db, Table<Spec> table, SelectQuery query)
{
    return db.run([table, query](SqliteConnection &c) { return Sql::count(c, table, query); });
}

/**
 * Watches unread counts per key: `received` gives (key, time) rows of the messages from others (its one
 * parameter is the own key in hex), `readTimes` gives (key, time) rows of when each key was last read.
 * A message counts when its time is later than its key's read time, or its key was never read. Counted
 * here in one pass of each rather than by a join grouped in SQLite, which without an index on the key
 * sorts every message by it. Keys are compared as stored, like SQLite's equality: a row whose key is not
 * of `Key`'s storage class (text for QString, blob for QByteArray), or whose time is not an integer, is
 * left out, as the join left it unmatched or the count left it uncounted.
 */
template <typename Key>
Subscription watchUnreadCounts(Database &db, QStringList tables, QString readTimes, QString received,
                               QByteArray ownKey, std::function<void(const QHash<Key, int> &)> onData,
                               Database::ErrorHandler onError)
{
    const QString own = HexUtil::bytesToHex(ownKey);
    return db.watch<QHash<Key, int>>(
        std::move(tables),
        [readTimes, received, own](SqliteConnection &c) {
            constexpr int keyClass = std::is_same_v<Key, QString> ? SQLITE_TEXT : SQLITE_BLOB;
            // The key's bytes, valid until the statement steps on: looked up without a copy.
            const auto keyOf = [](sqlite3_stmt *row) {
                return QByteArray::fromRawData(static_cast<const char *>(sqlite3_column_blob(row, 0)),
                                               sqlite3_column_bytes(row, 0));
            };
            QHash<QByteArray, qint64> readAt;
            c.forEachRow(readTimes, {}, [&](sqlite3_stmt *row) {
                if (sqlite3_column_type(row, 0) == keyClass && sqlite3_column_type(row, 1) == SQLITE_INTEGER) {
                    const QByteArray key = keyOf(row);
                    readAt.insert(QByteArray(key.constData(), key.size()), sqlite3_column_int64(row, 1));
                }
            });
            QHash<QByteArray, int> counts;
            c.forEachRow(received, {own}, [&](sqlite3_stmt *row) {
                if (sqlite3_column_type(row, 0) != keyClass || sqlite3_column_type(row, 1) != SQLITE_INTEGER)
                    return;
                const QByteArray key = keyOf(row);
                if (sqlite3_column_int64(row, 1) <= readAt.value(key, 0))
                    return;
                if (auto it = counts.find(key); it != counts.end())
                    ++*it;
                else
                    counts.insert(QByteArray(key.constData(), key.size()), 1);
            });
            QHash<Key, int> result;
            result.reserve(counts.size());
            for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
                if constexpr (std::is_same_v<Key, QString>)
                    result.insert(QString::fromUtf8(it.key()), it.value());
                else
                    result.insert(it.key(), it.value());
            }
            return result;
        },
        std::move(onData), std::move(onError));
}

/** A task that is already done. */
inline QCoro::Task<> done()
{
    co_return;
}

} // namespace StoreOperations
