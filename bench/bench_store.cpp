// The direct-message store through Database (worker thread, typed rows, results back on the main
// loop), each figure beside raw SQLite doing the same work on a file of the same rows in the same run.
//
// Every file holds 100,000 direct messages; the measured conversation holds 1,000, 10,000 or all
// 100,000 of them, spread evenly among the messages of other contacts. Times are wall-clock: the
// Database side does its work on the worker thread.
#include "process_bench.h"
#include "store/database/database.h"
#include "test_util.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <map>

namespace {

constexpr int tableRows = 100000;
constexpr int pageSize = 50;
// As long as the keys otherKey() makes, so key comparisons in either kind of row work on text of
// equal length.
const QString ownKey = QString(64, QLatin1Char('e'));
const QString contactKey = QString(64, QLatin1Char('c'));

// Set by main() before a benchmark runs; fixture() dereferences it for the raw file's path.
QTemporaryDir *home = nullptr;

/** Whose message row i is: every step-th row belongs to the measured conversation. */
QString otherKey(int i)
{
    // Spreads the other rows over 97 peers: row 98 gives 1, padded with zeros to 64 characters.
    // Being digits only, such a key can never equal ownKey or contactKey.
    return QStringLiteral("%1").arg(i % 97, 64, 10, QLatin1Char('0'));
}

/** A message as the application writes it: outgoing with its attempt fields, or received. */
ContactMessagesCompanion message(int i, bool inConversation)
{
    // Even rows go from ownKey to the peer, odd rows the other way. The content depends only on
    // the arguments, so the Database file and the raw file are filled with identical messages.
    const QString peer = inConversation ? contactKey : otherKey(i);
    const bool outgoing = i % 2 == 0;
    auto part = ContactMessagesCompanion::insert(outgoing ? QStringLiteral("sending") : QStringLiteral("received"),
                                                 outgoing ? peer : ownKey, outgoing ? ownKey : peer, 0,
                                                 1700000000 + i, QStringLiteral("Message number %1 of the day").arg(i),
                                                 1700000000000 + i);
    // The two branches fill different columns, which gives the two statement shapes that
    // RawInserter caches.
    if (outgoing) {
        part.attempt = std::optional<qint64>(0);
        part.maxAttempts = std::optional<qint64>(3);
        part.expectedAckCrc = std::optional<qint64>(0x1234567 + i);
    } else {
        part.pathLen = std::optional<qint64>(2);
        part.snr = std::optional<double>(7.25);
    }
    return part;
}

Where conversation()
{
    // Both directions are needed, as a conversation holds sent and received messages. The
    // hand-written SQL has the same two halves in the same order.
    return (Where::eq(QStringLiteral("from"), ownKey) && Where::eq(QStringLiteral("to"), contactKey))
           || (Where::eq(QStringLiteral("from"), contactKey) && Where::eq(QStringLiteral("to"), ownKey));
}

SelectQuery conversationQuery(std::optional<qint64> limit)
{
    // No limit here corresponds to a limit of -1 in rawConversation(). The order matches the raw
    // statement's ORDER BY "id" DESC.
    return {.where = conversation(), .orderBy = {{QStringLiteral("id"), true}}, .limit = limit};
}

// ---- Raw SQLite: the same statements written by hand ----

const char *rawConversationSql =
    R"(SELECT * FROM "contact_messages" WHERE (("from" = ?) AND ("to" = ?)) OR (("from" = ?) AND ("to" = ?)) ORDER BY "id" DESC LIMIT ?)";

std::optional<qint64> optionalInt(sqlite3_stmt *s, int col)
{
    // sqlite3_column_int64 returns 0 for NULL, so only the column type tells a missing value from
    // a real 0.
    return sqlite3_column_type(s, col) == SQLITE_NULL ? std::nullopt : std::optional<qint64>(sqlite3_column_int64(s, col));
}

std::optional<QString> optionalText(sqlite3_stmt *s, int col)
{
    if (sqlite3_column_type(s, col) == SQLITE_NULL)
        return std::nullopt;
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, col)), sqlite3_column_bytes(s, col));
}

QString text(sqlite3_stmt *s, int col)
{
    // For columns that hold a value: a NULL would come out as an empty string, indistinguishable
    // from empty text, which is why nullable columns go through optionalText().
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, col)), sqlite3_column_bytes(s, col));
}

void bindText(sqlite3_stmt *s, int index, const QString &value)
{
    const QByteArray utf8 = value.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call. The buffer dies when this
    // function returns, before the statement is stepped.
    sqlite3_bind_text(s, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

/** Prepared each time, as Database does, and read into the same row class. */
QList<ContactMessage> rawConversation(sqlite3 *db, qint64 limit)
{
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(db, rawConversationSql, -1, &s, nullptr);
    // The keys follow the placeholders: from own to contact, then from contact to own.
    bindText(s, 1, ownKey);
    bindText(s, 2, contactKey);
    bindText(s, 3, contactKey);
    bindText(s, 4, ownKey);
    // SQLite takes a negative limit as no limit, so -1 reads the whole conversation.
    sqlite3_bind_int64(s, 5, limit);
    QList<ContactMessage> rows;
    while (sqlite3_step(s) == SQLITE_ROW) {
        ContactMessage m;
        // The numbers are positions in the result of SELECT *, hence in the table's column order.
        // A column added or moved in the table definition shifts them, and this list must follow.
        m.id = sqlite3_column_int64(s, 0);
        m.attempt = optionalInt(s, 1);
        m.status = text(s, 2);
        m.to = text(s, 3);
        m.from = text(s, 4);
        m.pathLen = optionalInt(s, 5);
        m.txtType = sqlite3_column_int64(s, 6);
        m.senderTimestamp = sqlite3_column_int64(s, 7);
        m.text_ = text(s, 8);
        m.expectedAckCrc = optionalInt(s, 9);
        m.sendResult = optionalInt(s, 10);
        m.rtt = optionalInt(s, 11);
        m.error = optionalText(s, 12);
        m.timestamp = sqlite3_column_int64(s, 13);
        m.roomPostAuthorPubKeyPrefix = optionalText(s, 14);
        if (sqlite3_column_type(s, 15) != SQLITE_NULL)
            m.snr = sqlite3_column_double(s, 15);
        m.maxAttempts = optionalInt(s, 16);
        rows << m;
    }
    sqlite3_finalize(s);
    return rows;
}

/** One INSERT of the message's present columns, as Database writes it. */
class RawInserter
{
public:
    // The connection is borrowed and has to stay open for as long as the inserter lives.
    explicit RawInserter(sqlite3 *db) : m_db(db) {}
    ~RawInserter()
    {
        // sqlite3_close refuses to close a connection that still has prepared statements, so they
        // are finalized here, well before closeFixtures().
        for (auto &[sql, stmt] : m_statements)
            sqlite3_finalize(stmt);
    }
    void insert(const ContactMessagesCompanion &part)
    {
        // The column maps of outgoing and received messages differ; each shape is prepared once.
        const ColumnMap columns = part.toColumns();
        QStringList names, marks;
        for (const auto &[name, value] : columns) {
            names << quoteIdentifier(name);
            marks << QStringLiteral("?");
        }
        // The finished text doubles as the cache key. Two columns a and b give INSERT INTO
        // "contact_messages" ("a", "b") VALUES (?, ?), and any later message with the same columns
        // finds the same statement.
        const QByteArray sql = (QStringLiteral("INSERT INTO \"contact_messages\" (") + names.join(QStringLiteral(", "))
                                + QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) + QLatin1Char(')'))
                                   .toUtf8();
        // A reference into the map: a new text gets a null entry, and the prepare call below
        // writes the statement straight into it.
        sqlite3_stmt *&s = m_statements[sql];
        if (!s)
            sqlite3_prepare_v2(m_db, sql.constData(), -1, &s, nullptr);
        // Placeholders count from 1 while columns count from 0, so column i is bound at i + 1.
        for (int i = 0; i < columns.size(); ++i) {
            const SqlValue &v = columns[i].second;
            if (const auto *n = std::get_if<qint64>(&v))
                sqlite3_bind_int64(s, i + 1, *n);
            else if (const auto *d = std::get_if<double>(&v))
                sqlite3_bind_double(s, i + 1, *d);
            else if (const auto *t = std::get_if<QString>(&v))
                bindText(s, i + 1, *t);
        }
        // A failed insert ends the run, since a missing row would distort the figures that follow.
        if (sqlite3_step(s) != SQLITE_DONE)
            std::abort();
        // Makes the statement ready to run again. Reset keeps the old bindings; the next call
        // writes its own values over them.
        sqlite3_reset(s);
    }

private:
    sqlite3 *m_db;
    std::map<QByteArray, sqlite3_stmt *> m_statements;
};

// ---- Fixtures: one Database file and one raw file per conversation size, made once ----

struct Fixture {
    std::unique_ptr<Database> database;
    sqlite3 *raw = nullptr;
    // The fill uses numbers 0 to 99,999, so new messages go on from 100,000. Raw and Database
    // benchmarks on the same fixture draw from this one counter.
    int next = tableRows;   // the number of the next message written
};

// A std::map keeps its elements in place, so a Fixture reference held by a benchmark stays valid
// when another size is added.
std::map<int, Fixture> &fixtures()
{
    static std::map<int, Fixture> all;
    return all;
}

bool inConversation(int i, int conversationSize)
{
    // Size 1000 gives a step of 100, so rows 0, 100, up to 99,900 match, which is exactly 1000.
    // The size must divide tableRows evenly; one larger than tableRows would make the step 0 and
    // the remainder undefined.
    return i % (tableRows / conversationSize) == 0;
}

// Builds both files on the first request for a size and returns the same pair afterwards. A set
// database pointer marks the pair as made, so benchmarks call this before their timed loop to keep
// the fill out of the figures.
Fixture &fixture(int conversationSize)
{
    Fixture &f = fixtures()[conversationSize];
    if (f.database)
        return f;
    // The size in hexadecimal, padded to 64 characters, gives each fixture its own name: 1000 ends
    // in 3e8.
    const QString name = QStringLiteral("%1").arg(conversationSize, 64, 16, QLatin1Char('0'));
    f.database = std::make_unique<Database>(name);
    const auto table = f.database->contactMessages();
    // One transaction for all rows, as a commit for each would make the fill far slower. Waiting
    // for it here means the rows are in place before the raw file is begun.
    await(f.database->transaction([table, conversationSize](SqliteConnection &c) {
        for (int i = 0; i < tableRows; ++i)
            Sql::insert(c, table, message(i, inConversation(i, conversationSize)));
        return true;
    }));

    const QByteArray rawPath = QDir(home->path()).filePath(QStringLiteral("raw_%1.sqlite").arg(conversationSize)).toUtf8();
    sqlite3_open(rawPath.constData(), &f.raw);
    // The table comes from the application's own definition, so both sides work on the same
    // columns.
    sqlite3_exec(f.raw, ContactMessagesTable::definition().createSql().toUtf8().constData(), nullptr, nullptr, nullptr);
    sqlite3_exec(f.raw, "BEGIN", nullptr, nullptr, nullptr);
    {
        // The block ends the inserter's life, and with it its statements, before the COMMIT.
        RawInserter inserter(f.raw);
        for (int i = 0; i < tableRows; ++i)
            inserter.insert(message(i, inConversation(i, conversationSize)));
    }
    sqlite3_exec(f.raw, "COMMIT", nullptr, nullptr, nullptr);
    return f;
}

// Must be called while the application object and the temporary directory still exist: closing a
// Database is awaited, and the files lie in that directory. Leaving it to the static map's
// destructor would be too late for both.
void closeFixtures()
{
    for (auto &[size, f] : fixtures()) {
        await(f.database->close());
        f.database.reset();
        sqlite3_close(f.raw);
    }
    fixtures().clear();
}

void checkSize(qsizetype got, qsizetype expected)
{
    // A read that returns too few rows would pass for a fast one, so a wrong count stops the run.
    if (got != expected)
        std::abort();
}

// ---- Inserts: one statement (and one commit) per message, into a table of 100,000 ----

void BM_Insert_Raw(benchmark::State &state)
{
    Fixture &f = fixture(1000);
    RawInserter inserter(f.raw);
    for (auto _ : state)
        inserter.insert(message(f.next++, true));
    state.SetItemsProcessed(state.iterations());
}
// Real time is what counts here: the main thread's CPU time would leave out the worker's share and
// the waiting.
BENCHMARK(BM_Insert_Raw)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(3.0);

void BM_Insert_Database(benchmark::State &state)
{
    Fixture &f = fixture(1000);
    const auto table = f.database->contactMessages();
    // Each insert is awaited before the next starts, so the figure is the full round trip to the
    // worker and back, not the time to queue a request.
    for (auto _ : state)
        benchmark::DoNotOptimize(await(f.database->insert(table, message(f.next++, true))));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Insert_Database)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(3.0);

// ---- The newest page of a conversation: 50 messages by id descending ----

void BM_FirstPage_Raw(benchmark::State &state)
{
    Fixture &f = fixture(int(state.range(0)));
    for (auto _ : state) {
        const auto rows = rawConversation(f.raw, pageSize);
        checkSize(rows.size(), pageSize);
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_FirstPage_Raw)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FirstPage_Database(benchmark::State &state)
{
    Fixture &f = fixture(int(state.range(0)));
    const auto table = f.database->contactMessages();
    // Built once outside the loop; the timed part is the select alone.
    const SelectQuery query = conversationQuery(pageSize);
    for (auto _ : state) {
        const auto rows = await(f.database->select(table, query));
        checkSize(rows.size(), pageSize);
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_FirstPage_Database)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- The watched conversation query: the whole conversation, newest first ----

void BM_WholeConversation_Raw(benchmark::State &state)
{
    const int size = int(state.range(0));
    Fixture &f = fixture(size);
    for (auto _ : state) {
        const auto rows = rawConversation(f.raw, -1);
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_WholeConversation_Raw)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WholeConversation_Database(benchmark::State &state)
{
    Fixture &f = fixture(int(state.range(0)));
    const auto table = f.database->contactMessages();
    const SelectQuery query = conversationQuery(std::nullopt);
    for (auto _ : state) {
        const auto rows = await(f.database->select(table, query));
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_WholeConversation_Database)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The goal's figure: raw and store runs alternate, so both see the same machine load; medians of each.
void BM_WholeConversation_Alternated(benchmark::State &state)
{
    Fixture &f = fixture(int(state.range(0)));
    const auto table = f.database->contactMessages();
    const SelectQuery query = conversationQuery(std::nullopt);
    QList<double> raw;
    QList<double> store;
    QElapsedTimer timer;
    for (auto _ : state) {
        timer.start();
        // These rows live until the end of the iteration, so freeing them falls into neither of
        // the two timings.
        const auto rawRows = rawConversation(f.raw, -1);
        raw << double(timer.nsecsElapsed()) / 1e6;
        timer.start();
        const auto rows = await(f.database->select(table, query));
        store << double(timer.nsecsElapsed()) / 1e6;
        // Compares the two sides with each other. It holds while both files have had the same
        // inserts, so this benchmark must stay registered ahead of the insert-to-result ones,
        // which add rows to the same fixture.
        checkSize(rows.size(), rawRows.size());
    }
    state.counters["raw_ms"] = ProcessBench::median(raw);
    state.counters["store_ms"] = ProcessBench::median(store);
    // The ratio of the two medians, not the median of the ratios: 300 ms against 200 ms gives 1.5.
    state.counters["ratio"] = ProcessBench::median(store) / ProcessBench::median(raw);
}
BENCHMARK(BM_WholeConversation_Alternated)->Arg(100000)->Iterations(9)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- From one insert to the watched query's new result ----

void BM_InsertToWatchedResult_Raw(benchmark::State &state)
{
    // By hand: write the message, then read the whole conversation again.
    Fixture &f = fixture(int(state.range(0)));
    // Kept across iterations, so the INSERT is prepared once and later rounds pay only for running
    // it.
    RawInserter inserter(f.raw);
    for (auto _ : state) {
        inserter.insert(message(f.next++, true));
        const auto rows = rawConversation(f.raw, -1);
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_InsertToWatchedResult_Raw)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_InsertToWatchedResult_Database(benchmark::State &state)
{
    Fixture &f = fixture(int(state.range(0)));
    Database *db = f.database.get();
    const auto table = db->contactMessages();
    qsizetype delivered = 0;
    QEventLoop *waiting = nullptr;
    // The callback writes to the two locals above. The subscription is declared after them and so
    // is destroyed first, leaving no callback that could reach a dead variable.
    Subscription watch = db->watchSelect(table, conversationQuery(std::nullopt), [&](const QList<ContactMessage> &rows) {
        delivered = rows.size();
        if (waiting)
            waiting->quit();
    });
    // Waits for the watch's first result, so that it is not mistaken for the answer to an insert.
    // The conversation is never empty, so a count of 0 means that nothing has arrived yet.
    while (delivered == 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    for (auto _ : state) {
        const qsizetype before = delivered;
        await(db->insert(table, message(f.next++, true)));
        QEventLoop loop;
        waiting = &loop;
        // The new result may already arrive while the insert is awaited. With 1000 before and 1001
        // now, entering the loop would wait for a callback that has been and gone.
        if (delivered == before)
            loop.exec();
        // The loop is local to this iteration, so a later callback must not find a pointer to it.
        waiting = nullptr;
        // Exactly one more row shows that the result delivered is the one that includes this
        // insert.
        checkSize(delivered, before + 1);
    }
}
BENCHMARK(BM_InsertToWatchedResult_Database)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // The database files go into a throw-away documents directory.
    QTemporaryDir dir;
    home = &dir;
    // Set before the application object and the first fixture, so that paths derived from the home
    // directory already lead into the temporary one.
    qputenv("HOME", dir.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (dir.path() + QStringLiteral("/.config")).toUtf8());
    qputenv("XDG_DATA_HOME", (dir.path() + QStringLiteral("/.local/share")).toUtf8());
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    closeFixtures();
    benchmark::Shutdown();
    return 0;
}
