// An insert and a select through Database (worker thread, typed rows, result back on the main loop),
// each beside the same statement on raw SQLite in the same run, on files of the same kind.
#include "store/database/database.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {

QTemporaryDir *home = nullptr;
constexpr int selectRows = 100;
const QByteArray secret(16, '\x5a');

template <typename T>
T wait(QCoro::Task<T> task)
{
    std::optional<T> result;
    QEventLoop loop;
    auto run = [](QCoro::Task<T> t, std::optional<T> *out, QEventLoop *l) -> QCoro::Task<> {
        *out = co_await std::move(t);
        l->quit();
    }(std::move(task), &result, &loop);
    if (!result)
        loop.exec();
    return std::move(*result);
}

ChannelMessagesCompanion message(int i)
{
    auto part = ChannelMessagesCompanion::insert(0, 1700000000 + i, QStringLiteral("Alice: message %1").arg(i), 1700000000000 + i);
    part.channelSecret = std::optional<QByteArray>(secret);
    part.pathLen = std::optional<qint64>(2);
    part.snr = std::optional<double>(7.25);
    return part;
}

/** A raw connection to its own file with the same schema. */
sqlite3 *rawDatabase(const char *fileName)
{
    sqlite3 *db = nullptr;
    sqlite3_open(QDir(home->path()).filePath(fileName).toUtf8().constData(), &db);
    sqlite3_exec(db, ChannelMessagesTable::definition().createSql().toUtf8().constData(), nullptr, nullptr, nullptr);
    // The benchmark library calls each case more than once: start from an empty table.
    sqlite3_exec(db, R"(DELETE FROM "channel_messages")", nullptr, nullptr, nullptr);
    return db;
}

const char *rawInsertSql = R"(INSERT INTO "channel_messages" ("channel_secret", "path_len", "txt_type", "sender_timestamp", "text", "timestamp", "snr") VALUES (?, ?, ?, ?, ?, ?, ?))";

void rawInsert(sqlite3 *db, sqlite3_stmt *stmt, int i)
{
    const QByteArray text = QStringLiteral("Alice: message %1").arg(i).toUtf8();
    sqlite3_bind_blob(stmt, 1, secret.constData(), int(secret.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(stmt, 2, 2);
    sqlite3_bind_int64(stmt, 3, 0);
    sqlite3_bind_int64(stmt, 4, 1700000000 + i);
    sqlite3_bind_text(stmt, 5, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(stmt, 6, 1700000000000 + i);
    sqlite3_bind_double(stmt, 7, 7.25);
    if (sqlite3_step(stmt) != SQLITE_DONE)
        std::abort();
    sqlite3_reset(stmt);
    (void)db;
}

void BM_RawInsert(benchmark::State &state)
{
    sqlite3 *db = rawDatabase("raw_insert.sqlite");
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, rawInsertSql, -1, &stmt, nullptr);
    int i = 0;
    for (auto _ : state)
        rawInsert(db, stmt, i++);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}
BENCHMARK(BM_RawInsert)->Unit(benchmark::kMicrosecond);

void BM_DatabaseInsert(benchmark::State &state)
{
    Database db(QStringLiteral("insert"));
    wait([](Database *d) -> QCoro::Task<bool> { co_await d->waitUntilReady(); co_return true; }(&db));
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(wait(db.insert(db.channelMessages(), message(i++))));
    wait([](Database *d) -> QCoro::Task<bool> { co_await d->close(); co_return true; }(&db));
}
BENCHMARK(BM_DatabaseInsert)->Unit(benchmark::kMicrosecond);

void BM_RawSelect(benchmark::State &state)
{
    sqlite3 *db = rawDatabase("raw_select.sqlite");
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *ins = nullptr;
    sqlite3_prepare_v2(db, rawInsertSql, -1, &ins, nullptr);
    for (int i = 0; i < selectRows; ++i)
        rawInsert(db, ins, i);
    sqlite3_finalize(ins);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    for (auto _ : state) {
        // Prepared each time, as Database does, and read into the same row class.
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(db, R"(SELECT * FROM "channel_messages" WHERE "channel_secret" = ? ORDER BY "timestamp" ASC)", -1, &stmt, nullptr);
        sqlite3_bind_blob(stmt, 1, secret.constData(), int(secret.size()), SQLITE_TRANSIENT);
        QList<ChannelMessage> rows;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            ChannelMessage m;
            m.id = sqlite3_column_int64(stmt, 0);
            m.channelSecret = QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, 1)), sqlite3_column_bytes(stmt, 1));
            if (sqlite3_column_type(stmt, 2) != SQLITE_NULL)
                m.from = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 2)));
            m.pathLen = sqlite3_column_int64(stmt, 3);
            m.txtType = sqlite3_column_int64(stmt, 4);
            m.senderTimestamp = sqlite3_column_int64(stmt, 5);
            m.text_ = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 6)));
            m.timestamp = sqlite3_column_int64(stmt, 7);
            m.snr = sqlite3_column_double(stmt, 8);
            m.repeatsHeardCount = sqlite3_column_int64(stmt, 9);
            rows << m;
        }
        sqlite3_finalize(stmt);
        if (rows.size() != selectRows)
            std::abort();
        benchmark::DoNotOptimize(rows);
    }
    sqlite3_close(db);
}
BENCHMARK(BM_RawSelect)->Unit(benchmark::kMicrosecond);

void BM_DatabaseSelect(benchmark::State &state)
{
    Database db(QStringLiteral("select"));
    const auto table = db.channelMessages();
    wait(db.transaction([table](SqliteConnection &c) {
        Sql::remove(c, table, std::nullopt);
        for (int i = 0; i < selectRows; ++i)
            Sql::insert(c, table, message(i));
        return true;
    }));
    const SelectQuery query{.where = Where::eq(QStringLiteral("channel_secret"), secret),
                            .orderBy = {{QStringLiteral("timestamp")}}};
    for (auto _ : state) {
        const auto rows = wait(db.select(table, query));
        if (rows.size() != selectRows)
            std::abort();
        benchmark::DoNotOptimize(rows);
    }
    wait([](Database *d) -> QCoro::Task<bool> { co_await d->close(); co_return true; }(&db));
}
BENCHMARK(BM_DatabaseSelect)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    // The database files go into a throw-away documents directory.
    QTemporaryDir dir;
    home = &dir;
    qputenv("HOME", dir.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (dir.path() + QStringLiteral("/.config")).toUtf8());
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
