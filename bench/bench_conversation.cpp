// Opening a direct conversation: from the screen's watched query of the newest page to its rows in
// the list model, for a conversation of 50 messages (the baseline) and one of 100,000; and a new
// message while the conversation is open, which must cost one page query, not the whole history.
// BM_OpenWholeHistory is the baseline: the whole conversation watched and put into the model.
// Times are wall-clock: the query runs on the database's worker thread.
#include "radio/utils/hex_util.h"
#include "test_util.h"
#include "store/database/database.h"
#include "ui/screens/conversation/contact_messages_model.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace {

const QByteArray ownKey(32, '\xee');
const QByteArray contactKey(32, '\xcc');
// The conversation screen's page.
constexpr qint64 pageSize = 50;

ContactMessagesCompanion message(qint64 i)
{
    const bool own = i % 2 == 0;
    const QString me = HexUtil::bytesToHex(ownKey);
    const QString them = HexUtil::bytesToHex(contactKey);
    auto part = ContactMessagesCompanion::insert(own ? QStringLiteral("delivered") : QStringLiteral("received"),
                                                 own ? them : me, own ? me : them, 0, 1700000000 + i / 10,
                                                 QStringLiteral("Message number %1 of the conversation").arg(i),
                                                 1700000000000 + i * 100);
    if (own) {
        part.attempt = std::optional<qint64>(0);
        part.maxAttempts = std::optional<qint64>(3);
    }
    return part;
}

struct Fixture {
    std::unique_ptr<Database> database;
    qint64 next = 0;
};

std::map<int, Fixture> &fixtures()
{
    static std::map<int, Fixture> all;
    return all;
}

Fixture &fixture(int size)
{
    Fixture &f = fixtures()[size];
    if (f.database)
        return f;
    // One identity per size: its own file.
    f.database = std::make_unique<Database>(QString(63, QLatin1Char('a')) + QString::number(fixtures().size()));
    const auto table = f.database->contactMessages();
    await(f.database->transaction([table, size](SqliteConnection &c) {
        for (qint64 i = 0; i < size; ++i)
            Sql::insert(c, table, message(i));
        return true;
    }));
    f.next = size;
    return f;
}

/** Subscribes as the screen does and runs the loop until the first page is in the model. */
Subscription openPage(Database &db, ContactMessagesModel &model, QEventLoop *&waiting)
{
    return db.watchShownContactMessages(contactKey, ownKey, std::nullopt, pageSize,
                                        [&model, &waiting](const QList<ContactMessage> &rows) {
                                            model.setRows(rows);
                                            if (waiting)
                                                waiting->quit();
                                        });
}

void BM_OpenConversation(benchmark::State &state)
{
    Fixture &f = fixture(int(state.range(0)));
    for (auto _ : state) {
        ContactMessagesModel model;
        model.setOwnKeyHex(HexUtil::bytesToHex(ownKey));
        QEventLoop loop;
        QEventLoop *waiting = &loop;
        Subscription watch = openPage(*f.database, model, waiting);
        if (model.rowCount() == 0)
            loop.exec();
        waiting = nullptr;
        if (model.rowCount() != std::min<qsizetype>(state.range(0), pageSize))
            state.SkipWithError("the first page is not the newest page");
    }
}
BENCHMARK(BM_OpenConversation)->Arg(50)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline the page replaces: the whole history watched and put into the model.
void BM_OpenWholeHistory(benchmark::State &state)
{
    Fixture &f = fixture(int(state.range(0)));
    for (auto _ : state) {
        ContactMessagesModel model;
        QEventLoop loop;
        Subscription watch = f.database->watchContactMessages(contactKey, ownKey, [&](const QList<ContactMessage> &rows) {
            model.setRows(rows);
            loop.quit();
        });
        if (model.rowCount() == 0)
            loop.exec();
    }
}
BENCHMARK(BM_OpenWholeHistory)->Arg(50)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NewMessageWhileOpen(benchmark::State &state)
{
    Fixture &f = fixture(int(state.range(0)));
    ContactMessagesModel model;
    model.setOwnKeyHex(HexUtil::bytesToHex(ownKey));
    QEventLoop first;
    QEventLoop *waiting = &first;
    Subscription watch = openPage(*f.database, model, waiting);
    if (model.rowCount() == 0)
        first.exec();
    for (auto _ : state) {
        const int before = model.rowCount();
        await(f.database->insert(f.database->contactMessages(), message(f.next++)));
        QEventLoop loop;
        waiting = &loop;
        if (model.rowCount() == before)
            loop.exec();
        waiting = nullptr;
    }
}
BENCHMARK(BM_NewMessageWhileOpen)->Arg(50)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir dir;
    qputenv("HOME", dir.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (dir.path() + QStringLiteral("/.config")).toUtf8());
    qputenv("XDG_DATA_HOME", (dir.path() + QStringLiteral("/.local/share")).toUtf8());
    qputenv("XDG_DOCUMENTS_DIR", (dir.path() + QStringLiteral("/Documents")).toUtf8());
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    for (auto &[size, f] : fixtures())
        await(f.database->close());
    fixtures().clear();
    benchmark::Shutdown();
    return 0;
}
