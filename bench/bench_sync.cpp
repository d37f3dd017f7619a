// The full contact and channel sync from the fake radio over loopback TCP (350 contacts, 40 channel
// slots), beside the bare frame exchange of the same run: the same downloads without the store, so
// that the difference is the store's share. Server and client share one event loop, as in the tests.
#include "fake_radio_server.h"

#include "radio/connection/tcp_connection.h"
#include "services/manager/connection_manager.h"
#include "services/manager/request_manager.h"
#include "store/manager/database_manager.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Measures how long a sync takes with and without storing its records. main points the environment
// at a temporary home, builds one Rig, publishes it through a global pointer and lets the library
// run the three benchmarks against it. Each benchmark drives coroutines to completion through
// wait, which spins a local event loop on the thread that also serves the fake radio. The store is
// shared between the benchmarks, so each sync benchmark first brings it to the state it wants to
// measure.
constexpr int contactCount = 350;
constexpr int slotCount = 40;

// Blocks until the task ends, then returns its value or rethrows its exception. The pointers
// handed to the inner coroutine refer to locals here, which stay valid because the function does
// not return before the coroutine has set them.
template <typename T>
T wait(QCoro::Task<T> task)
{
    std::optional<T> result;
    std::exception_ptr failure;
    bool finished = false;
    QEventLoop loop;
    // State comes in as parameters, not captures: parameters are kept in the coroutine frame
    // across suspension.
    auto run = [](QCoro::Task<T> t, std::optional<T> *out, std::exception_ptr *f, bool *done, QEventLoop *l) -> QCoro::Task<> {
        try {
            *out = co_await std::move(t);
        } catch (...) {
            *f = std::current_exception();
        }
        *done = true;
        l->quit();
    }(std::move(task), &result, &failure, &finished, &loop);
    // A task that finishes without suspending has already called quit, which has no effect on a
    // loop not yet running; entering exec then would hang.
    if (!finished)
        loop.exec();
    if (failure)
        std::rethrow_exception(failure);
    return std::move(*result);
}

// Wraps the task in one that yields a bool, since wait keeps its result in a std::optional, which
// cannot hold void.
void waitVoid(QCoro::Task<> task)
{
    wait([](QCoro::Task<> t) -> QCoro::Task<bool> {
        co_await std::move(t);
        co_return true;
    }(std::move(task)));
}

struct Rig {
    // Members are destroyed in reverse order, so the managers go before the connection they point
    // to, and the connection before its server.
    FakeRadioServer server;
    std::unique_ptr<TCPConnection> connection;
    ConnectionManager connections;
    RequestManager requests;

    Rig()
    {
        server.radio.fillContacts(contactCount);
        server.radio.setChannelSlots(slotCount, {0, 1, 2, 5, 17, 39});
        connection = std::make_unique<TCPConnection>(QStringLiteral("127.0.0.1"), server.port());
        waitVoid(connection->connect());
        ConnectionManager::setInstance(&connections);
        RequestManager::setInstance(&requests);
        connections.setCurrentConnection(connection.get());
        waitVoid(connections.setCurrentSelfInfo(wait(connection->getSelfInfo()), true));
    }
};

Rig *rig = nullptr;

QCoro::Task<bool> syncBoth()
{
    co_await rig->requests.syncContacts();
    co_await rig->requests.syncChannels();
    co_return true;
}

QCoro::Task<qsizetype> exchangeOnly()
{
    const QList<ContactResponse> contacts = co_await rig->connection->getContacts();
    const QList<ChannelInfoResponse> channels = co_await rig->connection->getChannels();
    co_return contacts.size() + channels.size();
}

void clearStore()
{
    Database &db = *DatabaseManager::database();
    wait(db.remove(db.contacts(), Where::raw(QStringLiteral("1 = 1"), {})));
    wait(db.remove(db.channels(), Where::raw(QStringLiteral("1 = 1"), {})));
}

void BM_FrameExchange(benchmark::State &state)
{
    for (auto _ : state) {
        const qsizetype records = wait(exchangeOnly());
        // 350 contacts plus 40 slots make 390 records.
        if (records != contactCount + slotCount)
            state.SkipWithError("short download");
    }
    state.SetItemsProcessed(state.iterations() * (contactCount + slotCount));
}
// Wall time counts the waits in the event loop, which CPU time would miss.
BENCHMARK(BM_FrameExchange)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_FullSync_EmptyDatabase(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        clearStore();
        state.ResumeTiming();
        wait(syncBoth());
    }
    state.SetItemsProcessed(state.iterations() * (contactCount + slotCount));
}
BENCHMARK(BM_FullSync_EmptyDatabase)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_FullSync_Unchanged(benchmark::State &state)
{
    // This untimed sync fills the store, so even the first timed pass meets existing rows.
    wait(syncBoth());
    for (auto _ : state)
        wait(syncBoth());
    state.SetItemsProcessed(state.iterations() * (contactCount + slotCount));
}
BENCHMARK(BM_FullSync_Unchanged)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
    // Declared first, so the directory is removed only after everything using it is gone.
    QTemporaryDir dir;
    qputenv("HOME", dir.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (dir.path() + QStringLiteral("/.config")).toUtf8());
    qputenv("XDG_DATA_HOME", (dir.path() + QStringLiteral("/.local/share")).toUtf8());
    qputenv("XDG_DOCUMENTS_DIR", (dir.path() + QStringLiteral("/Documents")).toUtf8());
    qputenv("QT_LOGGING_RULES", "quorvane.debug=false");
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    {
        // The inner scope destroys the Rig while the application object still exists.
        Rig shared;
        rig = &shared;
        benchmark::RunSpecifiedBenchmarks();
        waitVoid(DatabaseManager::shutdown());
        waitVoid(shared.connection->disconnect());
        rig = nullptr;
    }
    benchmark::Shutdown();
    return 0;
}
