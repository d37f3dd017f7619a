#pragma once

// A conversation's rows as its screen pages them: the newest page at opening, older pages on
// request, then only the rows that later commits wrote, looked up by id. One job at a time runs on
// the worker and each result is handed over in the order the worker read it, so an older page, a
// change and the opening never overtake one another.

#include "store/database/database.h"

#include <sqlite3.h>

#include <algorithm>

/** What a paged watch hands over, each in the order the worker read it. */
template <typename Row>
struct PageUpdate {
    enum class Kind {
        /** The newest page, with the opening's unread anchor. */
        Opened,
        /** The next older page, to go below every loaded row. */
        Older,
        /** New or changed rows at or above the loaded floor, and the delivered rows that are gone. */
        Changed,
        /** Every loaded row again, after a write too large to follow row by row. */
        Reloaded,
    };
    Kind kind = Kind::Opened;
    /** Newest id first. */
    QList<Row> rows;
    QList<qint64> removedIds;
    bool hasOlder = false;
    /** A row of the conversation that the list does not show was written: a command-line reply marks it read too. */
    bool touched = false;
    /** Opened: the oldest unread row of the conversation (none without a read state). */
    std::optional<qint64> oldestUnreadId;
};

/** Describes one conversation to a paged watch; every outside value travels as a bound argument. */
struct PageScan {
    /** Every row of the conversation, of any text type. */
    Where conversation;
    /** True for the rows the list shows. */
    Where shown;
    /** On the worker at opening: the conversation's last read time, none without a read state. */
    std::function<std::optional<qint64>(SqliteConnection &)> lastRead;
};

/** Keeps a paged watch alive and asks it for older pages; cancelled when destroyed. */
class PagedSubscription
{
public:
    class Control : public WatchEntry
    {
    public:
        virtual void loadOlder() = 0;
        bool hasOlder = false;
        bool opened = false;
    };

    PagedSubscription() = default;
    explicit PagedSubscription(std::shared_ptr<Control> control) : m_control(control), m_subscription(std::move(control)) {}

    void cancel()
    {
        m_subscription.cancel();
        m_control.reset();
    }
    bool isActive() const { return m_subscription.isActive(); }
    /** Older rows exist below the loaded ones (known once opened). */
    bool hasOlder() const { return m_control && m_control->hasOlder; }
    /** Asks for the next older page; a request while one is waiting or running adds nothing. */
    void loadOlder()
    {
        if (m_control)
            m_control->loadOlder();
    }

private:
    std::shared_ptr<Control> m_control;
    // Declared last, so it cancels the watch first.
    Subscription m_subscription;
};

namespace PagedWatchDetail {

inline QString idList(const QList<qint64> &ids)
{
    QStringList marks;
    marks.reserve(ids.size());
    for (qint64 id : ids)
        marks << QString::number(id);
    return QStringLiteral("\"id\" IN (") + marks.join(QLatin1Char(',')) + QLatin1Char(')');
}

template <typename Spec>
QList<typename Spec::Row> rowsWithIds(SqliteConnection &c, const Table<Spec> &table, const Where &where,
                                      const QList<qint64> &ids)
{
    if (ids.isEmpty())
        return {};
    return Sql::select(c, table, {.where = where && Where::raw(idList(ids)), .orderBy = {{QStringLiteral("id"), true}}});
}

inline bool anyRow(SqliteConnection &c, const QString &table, const Where &where)
{
    bool found = false;
    c.forEachRowWhile(QStringLiteral("SELECT 1 FROM \"%1\" WHERE %2 LIMIT 1").arg(table, where.sql), where.args,
                      [&](sqlite3_stmt *) {
                          found = true;
                          return false;
                      });
    return found;
}

/** A row of the conversation met by a look: its id and the clock of its insert. */
struct Stamped {
    qint64 id = 0;
    qint64 timestamp = 0;
};

/**
 * The conversation's oldest unread row in [low, newestUnread.id], where the clocks grow with the ids
 * (one clock run) and `newestUnread` is unread. Each look reads the first row of the conversation in
 * an id range, by id: the next look goes where the read state's time falls between the nearest read
 * and unread rows met so far; a look that did not halve the range is followed by a halving one, so
 * bursts and gaps in the history cost at most twice the halving's looks, and an even history a handful.
 */
inline qint64 oldestUnreadBelow(SqliteConnection &c, const QString &table, const Where &conversation, qint64 lastRead,
                                qint64 low, Stamped newestUnread)
{
    const QString sql = QStringLiteral("SELECT \"id\", \"timestamp\" FROM \"%1\" WHERE (%2) AND \"id\" >= ? AND"
                                       " \"id\" < ? ORDER BY \"id\" LIMIT 1")
                            .arg(table, conversation.sql);
    SqliteConnection::Prepared look = c.prepared(sql);
    QList<SqlValue> args = conversation.args;
    const qsizetype range = args.size();
    args << qint64(0) << qint64(0);
    Stamped unread = newestUnread;
    std::optional<Stamped> read;
    // Every row of the conversation in the run below `low` is read; the answer is `unread` or lies in [low, high).
    qint64 high = newestUnread.id;
    bool halve = false;
    while (low < high) {
        qint64 from = low + (high - low) / 2;
        // The first look takes the run's oldest row of the conversation: a run all unread ends there.
        if (!read) {
            from = low;
        } else if (!halve && unread.timestamp - read->timestamp > 1) {
            // Half a tick above the read state's time; within one tick the clocks tell nothing, so it halves.
            const double share = (double(lastRead - read->timestamp) + 0.5) / double(unread.timestamp - read->timestamp);
            const double guess = double(read->id) + share * double(unread.id - read->id);
            from = std::clamp(qint64(guess), low, high - 1);
        }
        const qint64 before = high - low;
        args[range] = from;
        args[range + 1] = high;
        std::optional<Stamped> found;
        look.forEachRowWhile(args, [&](sqlite3_stmt *row) {
            found = Stamped{sqlite3_column_int64(row, 0), sqlite3_column_int64(row, 1)};
            return false;
        });
        if (found && found->timestamp <= lastRead) {
            read = found;
            low = found->id + 1;
        } else {
            if (found)
                unread = *found;
            high = from;
        }
        halve = read && !halve && (high - low) * 2 > before;
    }
    return unread.id;
}

/**
 * The conversation's oldest unread row below `walked`, the lowest row the opening's walk met, or
 * none. The table's clock runs say where the clock went back: a run whose latest clock is not later
 * than the read state is read through and costs nothing; in the lowest run that holds an unread row
 * of the conversation the clocks grow with the ids, so looks into its id range find that row.
 */
inline std::optional<qint64> oldestUnreadUnder(SqliteConnection &c, const QString &table, const Where &conversation,
                                               qint64 lastRead, Stamped walked)
{
    const QList<ClockRuns::Run> &runs = c.clockRuns(table).runs();
    const bool walkedUnread = walked.timestamp > lastRead;
    std::optional<SqliteConnection::Prepared> newestLook;
    for (qsizetype k = 0; k < runs.size() && runs[k].firstId < walked.id; ++k) {
        if (runs[k].latest <= lastRead)
            continue;
        const qint64 low = runs[k].firstId;
        if (k + 1 == runs.size() || runs[k + 1].firstId > walked.id) {
            // The walked row's own run: read there means read below it.
            if (!walkedUnread)
                return std::nullopt;
            return oldestUnreadBelow(c, table, conversation, lastRead, low, walked);
        }
        if (!newestLook)
            newestLook.emplace(c.prepared(QStringLiteral("SELECT \"id\", \"timestamp\" FROM \"%1\" WHERE (%2) AND \"id\" >= ?"
                                                         " AND \"id\" < ? ORDER BY \"id\" DESC LIMIT 1")
                                              .arg(table, conversation.sql)));
        QList<SqlValue> args = conversation.args;
        args << low << runs[k + 1].firstId;
        std::optional<Stamped> newest;
        newestLook->forEachRowWhile(args, [&](sqlite3_stmt *row) {
            newest = Stamped{sqlite3_column_int64(row, 0), sqlite3_column_int64(row, 1)};
            return false;
        });
        // A run's newest row of the conversation is its latest: if that one is read, all of them are.
        if (newest && newest->timestamp > lastRead)
            return oldestUnreadBelow(c, table, conversation, lastRead, low, *newest);
    }
    return std::nullopt;
}

/**
 * The opening: a walk over the conversation, newest first, reading only each row's id, clock and
 * whether it is shown, until the page is full and a shown row below it is seen; then
 * only the page's rows are read whole, by id. The oldest unread row (the lowest id later than the
 * read state, wherever the clock went back) is the lowest unread one the walk met, unless one lies
 * below the walk; a walk that reached the conversation's first row has seen them all.
 */
template <typename Spec>
PageUpdate<typename Spec::Row> open(SqliteConnection &c, const Table<Spec> &table, const PageScan &scan, qint64 pageSize)
{
    PageUpdate<typename Spec::Row> result;
    const std::optional<qint64> lastRead = scan.lastRead ? scan.lastRead(c) : std::nullopt;
    QList<SqlValue> args = scan.shown.args;
    QString sql = QStringLiteral("SELECT \"id\", (") + scan.shown.sql + QStringLiteral("), \"timestamp\"");
    sql += QStringLiteral(" FROM \"%1\" WHERE %2 ORDER BY \"id\" DESC").arg(table.actualTableName(), scan.conversation.sql);
    args += scan.conversation.args;
    QList<qint64> page;
    Stamped walked;
    c.forEachRowWhile(sql, args, [&](sqlite3_stmt *row) {
        walked = {sqlite3_column_int64(row, 0), sqlite3_column_int64(row, 2)};
        if (sqlite3_column_int(row, 1)) {
            if (page.size() < pageSize)
                page << walked.id;
            else
                result.hasOlder = true;
        }
        // Without a read state nothing is unread.
        if (lastRead && walked.timestamp > *lastRead)
            result.oldestUnreadId = walked.id;
        return !result.hasOlder;
    });
    if (lastRead && result.hasOlder)
        if (const std::optional<qint64> below =
                oldestUnreadUnder(c, table.actualTableName(), scan.conversation, *lastRead, walked))
            result.oldestUnreadId = below;
    result.rows = rowsWithIds(c, table, Where::raw(QStringLiteral("1")), page);
    return result;
}

/** The shown rows below `floor`: one page, and whether more lie below it. */
template <typename Spec>
PageUpdate<typename Spec::Row> older(SqliteConnection &c, const Table<Spec> &table, const PageScan &scan, qint64 floor,
                                     qint64 pageSize)
{
    PageUpdate<typename Spec::Row> result;
    result.kind = PageUpdate<typename Spec::Row>::Kind::Older;
    result.rows = Sql::select(c, table,
                              {.where = scan.conversation && scan.shown && Where::raw(QStringLiteral("\"id\" < ?"), {floor}),
                               .orderBy = {{QStringLiteral("id"), true}},
                               .limit = pageSize + 1});
    result.hasOlder = result.rows.size() > pageSize;
    if (result.hasOlder)
        result.rows.removeLast();
    return result;
}

/** The written rows looked up by id: those shown come back, the rest of the ids count as gone. */
template <typename Spec>
PageUpdate<typename Spec::Row> changed(SqliteConnection &c, const Table<Spec> &table, const PageScan &scan,
                                       const QList<qint64> &ids)
{
    PageUpdate<typename Spec::Row> result;
    result.kind = PageUpdate<typename Spec::Row>::Kind::Changed;
    result.rows = rowsWithIds(c, table, scan.conversation && scan.shown, ids);
    QSet<qint64> found;
    for (const auto &row : result.rows)
        found.insert(row.id);
    for (qint64 id : ids)
        if (!found.contains(id))
            result.removedIds << id;
    result.touched = !result.removedIds.isEmpty()
                     && anyRow(c, table.actualTableName(), scan.conversation && Where::raw(idList(result.removedIds)));
    return result;
}

/** Every loaded row again (from `floor` up), and whether shown rows remain below it. */
template <typename Spec>
PageUpdate<typename Spec::Row> reloaded(SqliteConnection &c, const Table<Spec> &table, const PageScan &scan, qint64 floor)
{
    PageUpdate<typename Spec::Row> result;
    result.kind = PageUpdate<typename Spec::Row>::Kind::Reloaded;
    result.rows = Sql::select(c, table,
                              {.where = scan.conversation && scan.shown && Where::raw(QStringLiteral("\"id\" >= ?"), {floor}),
                               .orderBy = {{QStringLiteral("id"), true}}});
    result.hasOlder = floor > 0
                      && anyRow(c, table.actualTableName(),
                                scan.conversation && scan.shown && Where::raw(QStringLiteral("\"id\" < ?"), {floor}));
    return result;
}

template <typename Spec>
class PagedWatch : public PagedSubscription::Control
{
public:
    using Row = typename Spec::Row;

    QPointer<Database> database;
    Table<Spec> table;
    PageScan scan;
    qint64 pageSize = 50;
    std::function<void(const PageUpdate<Row> &)> onUpdate;
    Database::ErrorHandler onError;

    void start() { schedule(); }
    void rerun() override
    {
        m_pending.setAll();
        schedule();
    }
    void changed(const TableChanges &changes, quint64 jobNumber) override
    {
        const auto it = changes.constFind(table.actualTableName());
        // The opening or a reload posted after that job read its rows already.
        if (it == changes.cend() || jobNumber < m_seenBefore)
            return;
        m_pending.unite(*it);
        schedule();
    }
    void loadOlder() override
    {
        if ((!hasOlder && opened) || m_olderWanted || m_olderRunning)
            return;
        m_olderWanted = true;
        schedule();
    }

private:
    /** The lowest loaded id; 0 once nothing lies below. */
    qint64 m_floor = 0;
    /** The ids of the rows handed over and not gone since, so that only those are reported gone. */
    QSet<qint64> m_delivered;
    ChangedRows m_pending;
    /** Commits of jobs posted before this number are in what the opening or the last reload read. */
    quint64 m_seenBefore = 0;
    bool m_olderWanted = false;
    bool m_olderRunning = false;
    bool m_running = false;

    void schedule()
    {
        if (m_running || !active || !database)
            return;
        auto self = std::static_pointer_cast<PagedWatch>(shared_from_this());
        std::function<PageUpdate<Row>(SqliteConnection &)> job;
        bool readsAll = false;
        if (!opened) {
            job = [self](SqliteConnection &c) { return PagedWatchDetail::open(c, self->table, self->scan, self->pageSize); };
            // What the opening reads covers every write so far.
            m_pending = {};
            readsAll = true;
        } else if (m_pending.all) {
            job = [self, floor = m_floor](SqliteConnection &c) {
                return PagedWatchDetail::reloaded(c, self->table, self->scan, floor);
            };
            m_pending = {};
            readsAll = true;
        } else if (!m_pending.ids.isEmpty()) {
            QList<qint64> ids(m_pending.ids.cbegin(), m_pending.ids.cend());
            m_pending = {};
            job = [self, ids](SqliteConnection &c) { return PagedWatchDetail::changed(c, self->table, self->scan, ids); };
        } else if (m_olderWanted && hasOlder) {
            m_olderWanted = false;
            m_olderRunning = true;
            job = [self, floor = m_floor](SqliteConnection &c) {
                return PagedWatchDetail::older(c, self->table, self->scan, floor, self->pageSize);
            };
        } else {
            m_olderWanted = false;
            return;
        }
        m_running = true;
        const quint64 number =
            database->post({[self, job](SqliteConnection &c) {
                                Database::toMainLoop([self, result = job(c)] { self->deliver(result); });
                            },
                            [self](std::exception_ptr error) { Database::toMainLoop([self, error] { self->failed(error); }); }});
        if (readsAll)
            m_seenBefore = number;
    }

    void deliver(PageUpdate<Row> update)
    {
        using Kind = typename PageUpdate<Row>::Kind;
        m_running = false;
        if (update.kind == Kind::Older)
            m_olderRunning = false;
        if (!active)
            return;
        bool worth = true;
        switch (update.kind) {
        case Kind::Opened:
        case Kind::Older:
            opened = true;
            hasOlder = update.hasOlder;
            if (!update.rows.isEmpty())
                m_floor = update.hasOlder ? update.rows.last().id : 0;
            else if (!update.hasOlder)
                m_floor = 0;
            break;
        case Kind::Changed:
            // Rows below the loaded floor wait for their page; ids never handed over are nobody's loss.
            if (m_floor > 0)
                update.rows.removeIf([this](const Row &row) { return row.id < m_floor; });
            update.removedIds.removeIf([this](qint64 id) { return !m_delivered.remove(id); });
            worth = update.touched || !update.rows.isEmpty() || !update.removedIds.isEmpty();
            break;
        case Kind::Reloaded:
            hasOlder = update.hasOlder;
            m_delivered.clear();
            break;
        }
        for (const Row &row : update.rows)
            m_delivered.insert(row.id);
        if (worth)
            onUpdate(update);
        schedule();
    }

    void failed(std::exception_ptr error)
    {
        m_running = false;
        m_olderRunning = false;
        if (!active)
            return;
        // Nothing runs again until the next write or request: a closed file would fail for ever. A
        // failed opening is then tried again; after a failed change every loaded row is read again.
        if (opened)
            m_pending.setAll();
        if (onError)
            onError(error);
        else
            AppLogger::logDebug(QStringLiteral("[Database] paged query failed: ") + errorText(error));
    }
};

} // namespace PagedWatchDetail

/** Starts a paged watch of `table`'s conversation described by `scan`. */
template <typename Spec>
PagedSubscription watchPaged(Database &database, Table<Spec> table, PageScan scan, qint64 pageSize,
                             std::function<void(const PageUpdate<typename Spec::Row> &)> onUpdate,
                             Database::ErrorHandler onError)
{
    auto watch = std::make_shared<PagedWatchDetail::PagedWatch<Spec>>();
    watch->tables = {table.actualTableName()};
    watch->database = &database;
    watch->table = table;
    watch->scan = std::move(scan);
    watch->pageSize = pageSize;
    watch->onUpdate = std::move(onUpdate);
    watch->onError = std::move(onError);
    database.registerWatch(watch);
    watch->start();
    return PagedSubscription(watch);
}
