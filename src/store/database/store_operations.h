#pragma once

// Helpers of the store operations. Each gives the task of one job on the worker, so that no
// operation is a coroutine of its own (GCC 12 mishandles temporaries inside co_await expressions).

#include "radio/utils/hex_util.h"
#include "store/database/database.h"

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
 * Watches a query of rows (key, count) whose one parameter is the own key in hex; rows whose key is
 * not of the key's kind are skipped.
 */
template <typename Key>
Subscription watchCounts(Database &db, QStringList tables, QString sql, QByteArray ownKey,
                         std::function<void(const QHash<Key, int> &)> onData, Database::ErrorHandler onError)
{
    const QString own = HexUtil::bytesToHex(ownKey);
    return db.watch<QHash<Key, int>>(
        std::move(tables),
        [sql, own](SqliteConnection &c) {
            QHash<Key, int> counts;
            for (const SqlRow &row : c.query(sql, {own}))
                if (const auto *key = std::get_if<Key>(&row.at(0)))
                    counts.insert(*key, int(std::get<qint64>(row.at(1))));
            return counts;
        },
        std::move(onData), std::move(onError));
}

/**
 * The reader of a conversation's shown page, newest id first: the first run takes the newest
 * `pageSize` rows of `shown` and remembers the lowest id as the floor (0 when that was all); every
 * later run reads every row from the floor up, so a new message costs one query of the loaded rows.
 * A given floor (an older page) is kept as it is. Only the worker runs the reader.
 */
template <typename Spec>
std::function<QList<typename Spec::Row>(SqliteConnection &)> pageReader(Table<Spec> table, SelectQuery shown,
                                                                        std::optional<qint64> floorId, qint64 pageSize)
{
    auto floor = std::make_shared<std::optional<qint64>>(floorId);
    return [table, shown, floor, pageSize](SqliteConnection &c) {
        SelectQuery query = shown;
        if (*floor) {
            query.where = *query.where && Where::raw(QStringLiteral("\"id\" >= ?"), {**floor});
            return Sql::select(c, table, query);
        }
        query.limit = pageSize;
        QList<typename Spec::Row> rows = Sql::select(c, table, query);
        *floor = rows.size() < pageSize ? 0 : rows.last().id;
        return rows;
    };
}

/** The floor of the page older than `belowId`: the lowest id of the next `pageSize` shown rows, 0 when none. */
template <typename Spec>
QCoro::Task<qint64> pageFloorBelow(Database &db, Table<Spec> table, SelectQuery shown, qint64 belowId, qint64 pageSize)
{
    shown.where = *shown.where && Where::raw(QStringLiteral("\"id\" < ?"), {belowId});
    shown.orderBy = {{QStringLiteral("id"), true}};
    shown.limit = 1;
    shown.offset = pageSize - 1;
    return db.run([table, shown](SqliteConnection &c) -> qint64 {
        const QList<typename Spec::Row> rows = Sql::select(c, table, shown);
        return rows.isEmpty() ? 0 : rows.first().id;
    });
}

/** A task that is already done. */
inline QCoro::Task<> done()
{
    co_return;
}

} // namespace StoreOperations
