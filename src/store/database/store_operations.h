#pragma once

// Helpers of the store operations. Each gives the task of one job on the worker, so that no
// operation is a coroutine of its own (GCC 12 mishandles temporaries inside co_await expressions).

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

/** The number of matching rows, fetched and counted. */
template <typename Spec>
QCoro::Task<int> countRows(Database &db, Table<Spec> table, SelectQuery query)
{
    return db.run([table, query](SqliteConnection &c) { return int(Sql::select(c, table, query).size()); });
}

/** A task that is already done. */
inline QCoro::Task<> done()
{
    co_return;
}

} // namespace StoreOperations
