// Opening a conversation, direct and channel: from the screen's watched query of the newest page to
// its rows in the list model, for a conversation of 50 messages (the baseline) and one of 100,000; and
// a new message while the conversation is open, which must cost one page query, not the whole history.
// BM_Open*WholeHistory is the baseline: the whole conversation watched and put into the model.
// Times are wall-clock: the query runs on the database's worker thread.
#include "radio/utils/hex_util.h"
#include "test_util.h"
#include "store/database/database.h"
#include "ui/screens/conversation/channel_messages_model.h"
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

/** The direct conversation: its rows, model and the screen's two queries. */
struct Direct {
    using Model = ContactMessagesModel;
    using Row = ContactMessage;
    static auto table(Database &db) { return db.contactMessages(); }
    static ContactMessagesCompanion row(qint64 i) { return message(i); }
    static Subscription page(Database &db, Database::RowsHandler<Row> onData)
    {
        return db.watchShownContactMessages(contactKey, ownKey, std::nullopt, pageSize, std::move(onData));
    }
    static Subscription whole(Database &db, Database::RowsHandler<Row> onData)
    {
        return db.watchContactMessages(contactKey, ownKey, std::move(onData));
    }
};

/** A channel of the mesh: others' rows carry "name: text", the own ones the text alone; a tenth of the file is another channel's. */
struct Group {
    using Model = ChannelMessagesModel;
    using Row = ChannelMessage;
    static QByteArray secret(bool shown = true) { return QByteArray(16, shown ? '\x01' : '\x02'); }
    static auto table(Database &db) { return db.channelMessages(); }
    static ChannelMessagesCompanion row(qint64 i, bool shown = true)
    {
        const bool own = i % 4 == 0;
        const QString text = QStringLiteral("Message number %1 of the channel").arg(i);
        auto part = ChannelMessagesCompanion::insert(0, 1700000000 + i / 10,
                                                     own ? text : QStringLiteral("Sender %1: ").arg(i % 7) + text,
                                                     1700000000000 + i * 100);
        part.channelSecret = std::optional<QByteArray>(secret(shown));
        if (own)
            part.from = std::optional<QString>(HexUtil::bytesToHex(ownKey));
        else
            part.pathLen = std::optional<qint64>(i % 3);
        return part;
    }
    static Subscription page(Database &db, Database::RowsHandler<Row> onData)
    {
        return db.watchShownChannelMessages(secret(), std::nullopt, pageSize, std::move(onData));
    }
    static Subscription whole(Database &db, Database::RowsHandler<Row> onData)
    {
        return db.watchChannelMessages(secret(), std::move(onData));
    }
};

struct Fixture {
    std::unique_ptr<Database> database;
    qint64 next = 0;
};

template <typename Kind>
std::map<int, Fixture> &fixtures()
{
    static std::map<int, Fixture> all;
    return all;
}

int g_files = 0;

template <typename Kind>
Fixture &fixture(int size)
{
    Fixture &f = fixtures<Kind>()[size];
    if (f.database)
        return f;
    // One identity per conversation: its own file.
    f.database = std::make_unique<Database>(QString(63, QLatin1Char('a')) + QString::number(++g_files));
    const auto table = Kind::table(*f.database);
    await(f.database->transaction([table, size](SqliteConnection &c) {
        for (qint64 i = 0; i < size; ++i) {
            Sql::insert(c, table, Kind::row(i));
            if constexpr (std::is_same_v<Kind, Group>)
                if (i % 9 == 8)
                    Sql::insert(c, table, Group::row(i, false));
        }
        return true;
    }));
    f.next = size;
    return f;
}

/** Subscribes as the screen does and runs the loop until the first page is in the model. */
template <typename Kind>
Subscription openPage(Database &db, typename Kind::Model &model, QEventLoop *&waiting)
{
    return Kind::page(db, [&model, &waiting](const QList<typename Kind::Row> &rows) {
        model.setRows(rows);
        if (waiting)
            waiting->quit();
    });
}

template <typename Kind>
void BM_Open(benchmark::State &state)
{
    Fixture &f = fixture<Kind>(int(state.range(0)));
    for (auto _ : state) {
        typename Kind::Model model;
        model.setOwnKeyHex(HexUtil::bytesToHex(ownKey));
        QEventLoop loop;
        QEventLoop *waiting = &loop;
        Subscription watch = openPage<Kind>(*f.database, model, waiting);
        if (model.rowCount() == 0)
            loop.exec();
        waiting = nullptr;
        if (model.rowCount() != std::min<qint64>(state.range(0), pageSize))
            state.SkipWithError("the first page is not the newest page");
    }
}

// The baseline the page replaces: the whole history watched and put into the model.
template <typename Kind>
void BM_OpenWhole(benchmark::State &state)
{
    Fixture &f = fixture<Kind>(int(state.range(0)));
    for (auto _ : state) {
        typename Kind::Model model;
        QEventLoop loop;
        Subscription watch = Kind::whole(*f.database, [&](const QList<typename Kind::Row> &rows) {
            model.setRows(rows);
            loop.quit();
        });
        if (model.rowCount() == 0)
            loop.exec();
    }
}

template <typename Kind>
void BM_NewMessage(benchmark::State &state)
{
    Fixture &f = fixture<Kind>(int(state.range(0)));
    typename Kind::Model model;
    model.setOwnKeyHex(HexUtil::bytesToHex(ownKey));
    QEventLoop first;
    QEventLoop *waiting = &first;
    Subscription watch = openPage<Kind>(*f.database, model, waiting);
    if (model.rowCount() == 0)
        first.exec();
    for (auto _ : state) {
        const int before = model.rowCount();
        await(f.database->insert(Kind::table(*f.database), Kind::row(f.next++)));
        QEventLoop loop;
        waiting = &loop;
        if (model.rowCount() == before)
            loop.exec();
        waiting = nullptr;
    }
}

void BM_OpenConversation(benchmark::State &state) { BM_Open<Direct>(state); }
BENCHMARK(BM_OpenConversation)->Arg(50)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_OpenWholeHistory(benchmark::State &state) { BM_OpenWhole<Direct>(state); }
BENCHMARK(BM_OpenWholeHistory)->Arg(50)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_NewMessageWhileOpen(benchmark::State &state) { BM_NewMessage<Direct>(state); }
BENCHMARK(BM_NewMessageWhileOpen)->Arg(50)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// 50 and 100,000 messages of the shown channel, with another channel's rows between them.
void BM_OpenChannelConversation(benchmark::State &state) { BM_Open<Group>(state); }
BENCHMARK(BM_OpenChannelConversation)->Arg(50)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_OpenChannelWholeHistory(benchmark::State &state) { BM_OpenWhole<Group>(state); }
BENCHMARK(BM_OpenChannelWholeHistory)->Arg(50)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_NewChannelMessageWhileOpen(benchmark::State &state) { BM_NewMessage<Group>(state); }
BENCHMARK(BM_NewChannelMessageWhileOpen)->Arg(50)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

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
    for (auto *all : {&fixtures<Direct>(), &fixtures<Group>()}) {
        for (auto &[size, f] : *all)
            await(f.database->close());
        all->clear();
    }
    benchmark::Shutdown();
    return 0;
}
