// Opening a conversation, direct and channel: from the screen's paged watch of the newest page to its
// rows in the list model, for a conversation of 50 messages (the baseline) and one of 100,000, and the
// two alternated (BM_OpenBusy*: `ratio` of the busy against the small, without a read state, read to the
// end, a tenth unread and all unread); and a new message while the conversation is open, which must
// cost one page query, not the whole history.
// BM_Open*WholeHistory is the baseline: the whole conversation watched and put into the model.
//
// In a file of 100,000 messages where one busy conversation holds all but 21 (the *Quiet* cases, one
// direct file and one channel file, each a heavy user's): the screen state's opening of the quiet
// conversation, every store call it makes up to its first page in the model, against raw SQLite's page
// query of the same conversation; the 20th older page against the first; and a new message while 2,000
// rows are loaded against while 50 are. Each pair alternates in one run; `ratio` is median against median.
// Times are wall-clock: the queries run on the database's worker thread.
#include "process_bench.h"
#include "radio/utils/hex_util.h"
#include "test_util.h"
#include "services/manager/connection_manager.h"
#include "store/database/database.h"
#include "store/database/paged_watch.h"
#include "store/manager/database_manager.h"
#include "ui/screens/conversation/channel_messages_model.h"
#include "ui/screens/conversation/channel_messages_screen_state.h"
#include "ui/screens/conversation/contact_messages_model.h"
#include "ui/screens/conversation/contact_messages_screen_state.h"
#include "ui/screens/conversation/conversation_page.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <functional>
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
    static QByteArray key() { return contactKey; }
    static auto table(Database &db) { return db.contactMessages(); }
    static ContactMessagesCompanion row(qint64 i) { return message(i); }
    static ContactMessagesReadStateCompanion readState(qint64 lastRead)
    {
        return ContactMessagesReadStateCompanion::insert(HexUtil::bytesToHex(contactKey), lastRead);
    }
    static PagedSubscription page(Database &db, std::function<void(const PageUpdate<Row> &)> onUpdate,
                                  const QByteArray &key = contactKey)
    {
        return db.watchContactConversation(key, ownKey, pageSize, std::move(onUpdate));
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
    static QByteArray key() { return secret(); }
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
    static ChannelMessagesReadStateCompanion readState(qint64 lastRead)
    {
        return ChannelMessagesReadStateCompanion::insert(secret(), lastRead);
    }
    static PagedSubscription page(Database &db, std::function<void(const PageUpdate<Row> &)> onUpdate,
                                  const QByteArray &key = secret())
    {
        return db.watchChannelConversation(key, pageSize, std::move(onUpdate));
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

/** By size and the percentage of the conversation that is unread (-1: no read state). */
template <typename Kind>
std::map<std::pair<int, int>, Fixture> &fixtures()
{
    static std::map<std::pair<int, int>, Fixture> all;
    return all;
}

int g_files = 0;

template <typename Kind>
Fixture &fixture(int size, int unreadPercent = -1)
{
    Fixture &f = fixtures<Kind>()[{size, unreadPercent}];
    if (f.database)
        return f;
    // One identity per conversation: its own file.
    f.database = std::make_unique<Database>(QString::number(++g_files, 16).rightJustified(64, QLatin1Char('0')));
    const auto table = Kind::table(*f.database);
    const auto readStates = [&db = *f.database] {
        if constexpr (std::is_same_v<Kind, Group>)
            return db.channelMessagesReadState();
        else
            return db.contactMessagesReadState();
    }();
    await(f.database->transaction([table, readStates, size, unreadPercent](SqliteConnection &c) {
        for (qint64 i = 0; i < size; ++i) {
            Sql::insert(c, table, Kind::row(i));
            if constexpr (std::is_same_v<Kind, Group>)
                if (i % 9 == 8)
                    Sql::insert(c, table, Group::row(i, false));
        }
        // Read up to the last row before the unread share.
        if (unreadPercent >= 0) {
            const qint64 read = size - qint64(size) * unreadPercent / 100;
            Sql::insert(c, readStates, Kind::readState(Kind::row(read - 1).timestamp.value()));
        }
        return true;
    }));
    f.next = size;
    return f;
}

/** The screen's paging over a model, without a screen: rows land as the conversation page puts them. */
template <typename Kind>
struct Paged {
    typename Kind::Model model;
    QObject owner;
    ConversationPage<typename Kind::Row> page{model, &owner, [](bool) {}};

    Paged(Database &db, const QByteArray &key)
    {
        model.setOwnKeyHex(HexUtil::bytesToHex(ownKey));
        page.start([&db, key](typename ConversationPage<typename Kind::Row>::Handler onUpdate, Database::ErrorHandler) {
            return Kind::page(db, std::move(onUpdate), key);
        });
        waitFor([this] { return model.rowCount() > 0; });
    }
    /** Runs the loop until `done` holds. */
    static void waitFor(const std::function<bool()> &done)
    {
        while (!done())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    void loadOlder()
    {
        const int before = model.rowCount();
        page.loadOlder();
        waitFor([&] { return model.rowCount() > before; });
    }
};

template <typename Kind>
void BM_Open(benchmark::State &state)
{
    Fixture &f = fixture<Kind>(int(state.range(0)));
    for (auto _ : state) {
        Paged<Kind> paged(*f.database, Kind::key());
        if (paged.model.rowCount() != std::min<qint64>(state.range(0), pageSize))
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
    Paged<Kind> paged(*f.database, Kind::key());
    for (auto _ : state) {
        const int before = paged.model.rowCount();
        await(f.database->insert(Kind::table(*f.database), Kind::row(f.next++)));
        Paged<Kind>::waitFor([&] { return paged.model.rowCount() > before; });
    }
}

void pairCounters(benchmark::State &state, const char *baseName, const QList<double> &base, const char *name,
                  const QList<double> &measured);

/**
 * Opening the busy conversation of 100,000 messages against opening its twin of 50, alternated;
 * `arg` is the unread share of each in percent (-1: no read state).
 */
template <typename Kind>
void BM_OpenBusyAgainstSmall(benchmark::State &state)
{
    const int unreadPercent = int(state.range(0));
    Fixture &small = fixture<Kind>(int(pageSize), unreadPercent);
    Fixture &busy = fixture<Kind>(100000, unreadPercent);
    QList<double> few;
    QList<double> many;
    QElapsedTimer timer;
    for (auto _ : state) {
        for (Fixture *f : {&small, &busy}) {
            timer.start();
            Paged<Kind> paged(*f->database, Kind::key());
            (f == &busy ? many : few) << double(timer.nsecsElapsed()) / 1e6;
            if (paged.model.rowCount() != pageSize)
                state.SkipWithError("the first page is not the newest page");
        }
    }
    pairCounters(state, "small_ms", few, "busy_ms", many);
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

void BM_OpenBusyConversation(benchmark::State &state) { BM_OpenBusyAgainstSmall<Direct>(state); }
BENCHMARK(BM_OpenBusyConversation)->Arg(-1)->Arg(0)->Arg(10)->Arg(100)->Iterations(15)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_OpenBusyChannel(benchmark::State &state) { BM_OpenBusyAgainstSmall<Group>(state); }
BENCHMARK(BM_OpenBusyChannel)->Arg(-1)->Arg(0)->Arg(10)->Arg(100)->Iterations(15)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- A heavy user's file: 100,000 messages, all but 21 in one busy conversation ----

constexpr qint64 heavySize = 100000;
constexpr qint64 quietSize = 21;
const QByteArray quietContactKey(32, '\xdd');
const QByteArray quietSecret(16, '\x03');

/** The current database of the own identity, as the screens find it: the busy and the quiet conversations of both kinds. */
struct Heavy {
    std::unique_ptr<ConnectionManager> connections;
    std::shared_ptr<Database> database;
    sqlite3 *raw = nullptr;
    qint64 next = 0;
};

Heavy &heavyState()
{
    static Heavy h;
    return h;
}

Heavy &heavy()
{
    Heavy &h = heavyState();
    if (h.database)
        return h;
    h.connections = std::make_unique<ConnectionManager>();
    ConnectionManager::setInstance(h.connections.get());
    SelfInfoResponse self;
    self.publicKey = ownKey;
    self.name = QStringLiteral("Bench");
    await(h.connections->setCurrentSelfInfo(self, true));
    h.database = DatabaseManager::database();
    Database &db = *h.database;
    ContactResponse contact;
    contact.outPath = QByteArray(ContactResponse::outPathSize, '\0');
    contact.type = 1;
    for (const QByteArray &key : {contactKey, quietContactKey}) {
        contact.publicKey = key;
        contact.advName = HexUtil::bytesToHex(key.left(2));
        await(db.upsertContact(contact));
    }
    ChannelInfoResponse slot;
    slot.channelIdx = 0;
    slot.name = QStringLiteral("Busy");
    slot.secret = Group::secret();
    await(db.upsertChannel(slot));
    slot.channelIdx = 1;
    slot.name = QStringLiteral("Quiet");
    slot.secret = quietSecret;
    await(db.upsertChannel(slot));
    // The quiet conversations' rows lie among the first fifth of the file, each read up to its end.
    const qint64 every = heavySize / 5 / quietSize;
    await(db.transaction([direct = db.contactMessages(), group = db.channelMessages(), every](SqliteConnection &c) {
        const QString me = HexUtil::bytesToHex(ownKey);
        const QString quiet = HexUtil::bytesToHex(quietContactKey);
        for (qint64 i = 0; i < heavySize; ++i) {
            const bool isQuiet = i % every == 0 && i / every < quietSize;
            auto d = message(i);
            auto g = Group::row(i);
            if (isQuiet) {
                d.from = i % 2 ? quiet : me;
                d.to = i % 2 ? me : quiet;
                g.channelSecret = std::optional<QByteArray>(quietSecret);
            }
            Sql::insert(c, direct, d);
            Sql::insert(c, group, g);
        }
        return true;
    }));
    await(db.updateContactMessagesReadState(quietContactKey));
    await(db.updateChannelMessagesReadState(quietSecret));
    h.next = heavySize;
    if (sqlite3_open_v2(Database::filePath(db.name()).toUtf8().constData(), &h.raw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        qFatal("the raw connection did not open");
    return h;
}

/** Both medians of a pair measured side by side, and `ratio`: the second against the first. */
void pairCounters(benchmark::State &state, const char *baseName, const QList<double> &base, const char *name,
                  const QList<double> &measured)
{
    state.counters[baseName] = ProcessBench::median(base);
    state.counters[name] = ProcessBench::median(measured);
    state.counters["ratio"] = ProcessBench::median(measured) / ProcessBench::median(base);
}

/** Raw SQLite's page query, every column of each row read. */
int rawPage(sqlite3 *raw, const char *sql, const QList<QByteArray> &blobs, const QList<QString> &texts)
{
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(raw, sql, -1, &statement, nullptr);
    int at = 1;
    for (const QString &text : texts) {
        const QByteArray utf8 = text.toUtf8();
        sqlite3_bind_text(statement, at++, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    for (const QByteArray &blob : blobs)
        sqlite3_bind_blob(statement, at++, blob.constData(), int(blob.size()), SQLITE_TRANSIENT);
    int rows = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        for (int column = 0; column < sqlite3_column_count(statement); ++column)
            benchmark::DoNotOptimize(sqlite3_column_blob(statement, column));
        ++rows;
    }
    sqlite3_finalize(statement);
    return rows;
}

struct QuietDirect {
    using Kind = Direct;
    using State = ContactMessagesScreenState;
    static int raw(sqlite3 *db)
    {
        const QString me = HexUtil::bytesToHex(ownKey);
        const QString quiet = HexUtil::bytesToHex(quietContactKey);
        return rawPage(db,
                       "SELECT * FROM contact_messages WHERE ((\"from\" = ?1 AND \"to\" = ?2) OR (\"from\" = ?2 AND "
                       "\"to\" = ?1)) AND txt_type IN (0, 2) ORDER BY id DESC LIMIT 50",
                       {}, {me, quiet});
    }
    static std::unique_ptr<State> state()
    {
        auto s = std::make_unique<State>();
        s->setPublicKeyHex(HexUtil::bytesToHex(quietContactKey));
        return s;
    }
};

struct QuietGroup {
    using Kind = Group;
    using State = ChannelMessagesScreenState;
    static int raw(sqlite3 *db)
    {
        return rawPage(db, "SELECT * FROM channel_messages WHERE channel_secret = ?1 ORDER BY id DESC LIMIT 50",
                       {quietSecret}, {});
    }
    static std::unique_ptr<State> state()
    {
        Channel channel;
        channel.channelIdx = 1;
        channel.name = QStringLiteral("Quiet");
        channel.secret = quietSecret;
        auto s = std::make_unique<State>();
        s->setChannelMap(ChannelMessagesScreen::channelToMap(channel));
        return s;
    }
};

/** The screen state's whole opening of the quiet conversation against the raw page query, alternated. */
template <typename Quiet>
void BM_OpenQuietAlternated(benchmark::State &state)
{
    Heavy &h = heavy();
    QList<double> raw;
    QList<double> open;
    QElapsedTimer timer;
    for (auto _ : state) {
        timer.start();
        const int rawRows = Quiet::raw(h.raw);
        raw << double(timer.nsecsElapsed()) / 1e6;
        timer.start();
        auto screen = Quiet::state();
        bool loaded = false;
        QObject::connect(screen.get(), &Quiet::State::messagesLoaded, [&loaded] { loaded = true; });
        screen->componentComplete();
        Paged<typename Quiet::Kind>::waitFor([&] { return loaded; });
        open << double(timer.nsecsElapsed()) / 1e6;
        if (screen->messages()->rowCount() != rawRows || rawRows != quietSize)
            state.SkipWithError("the opening's page is not the raw page");
        screen.reset();
        // The read-state write and the draft of this opening end before the next is timed.
        await(h.database->run([](SqliteConnection &) {}));
    }
    pairCounters(state, "raw_ms", raw, "open_ms", open);
}

/** The 20th older page of the busy conversation against the first, both timed in each iteration. */
template <typename Kind>
void BM_TwentiethOlderPage(benchmark::State &state)
{
    Heavy &h = heavy();
    QList<double> first;
    QList<double> twentieth;
    QElapsedTimer timer;
    for (auto _ : state) {
        Paged<Kind> paged(*h.database, Kind::key());
        for (int page = 1; page <= 20; ++page) {
            timer.start();
            paged.loadOlder();
            const double ms = double(timer.nsecsElapsed()) / 1e6;
            if (page == 1)
                first << ms;
            else if (page == 20)
                twentieth << ms;
        }
        if (paged.model.rowCount() != 21 * pageSize)
            state.SkipWithError("a page went missing");
    }
    pairCounters(state, "first_ms", first, "twentieth_ms", twentieth);
}

/** A new message of the busy conversation while 2,000 rows are loaded against while 50 are, alternated. */
template <typename Kind>
void BM_NewMessageLoadedRows(benchmark::State &state)
{
    Heavy &h = heavy();
    QList<double> few;
    QList<double> many;
    QElapsedTimer timer;
    for (auto _ : state) {
        for (const int loaded : {int(pageSize), 2000}) {
            Paged<Kind> paged(*h.database, Kind::key());
            while (paged.model.rowCount() < loaded)
                paged.loadOlder();
            const int before = paged.model.rowCount();
            timer.start();
            await(h.database->insert(Kind::table(*h.database), Kind::row(h.next++)));
            Paged<Kind>::waitFor([&] { return paged.model.rowCount() > before; });
            (loaded == 2000 ? many : few) << double(timer.nsecsElapsed()) / 1e6;
        }
    }
    pairCounters(state, "loaded_50_ms", few, "loaded_2000_ms", many);
}

void BM_OpenQuietConversation(benchmark::State &state) { BM_OpenQuietAlternated<QuietDirect>(state); }
BENCHMARK(BM_OpenQuietConversation)->Iterations(15)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_OpenQuietChannel(benchmark::State &state) { BM_OpenQuietAlternated<QuietGroup>(state); }
BENCHMARK(BM_OpenQuietChannel)->Iterations(15)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_TwentiethOlderPageOfConversation(benchmark::State &state) { BM_TwentiethOlderPage<Direct>(state); }
BENCHMARK(BM_TwentiethOlderPageOfConversation)->Iterations(9)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_TwentiethOlderPageOfChannel(benchmark::State &state) { BM_TwentiethOlderPage<Group>(state); }
BENCHMARK(BM_TwentiethOlderPageOfChannel)->Iterations(9)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_NewMessageWhileRowsLoaded(benchmark::State &state) { BM_NewMessageLoadedRows<Direct>(state); }
BENCHMARK(BM_NewMessageWhileRowsLoaded)->Iterations(15)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_NewChannelMessageWhileRowsLoaded(benchmark::State &state) { BM_NewMessageLoadedRows<Group>(state); }
BENCHMARK(BM_NewChannelMessageWhileRowsLoaded)->Iterations(15)->Unit(benchmark::kMillisecond)->UseRealTime();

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
    if (Heavy &h = heavyState(); h.database) {
        sqlite3_close(h.raw);
        h.database.reset();
        await(DatabaseManager::shutdown());
        ConnectionManager::setInstance(nullptr);
        h.connections.reset();
    }
    benchmark::Shutdown();
    return 0;
}
