// The contacts list model at a heavy user's scale: reordering and filtering 1,250 to 20,000 rows
// (each size twice the one before, so the growth per doubling shows), beside a plain copy of the
// same rows in the same run. The goal: 10,000 rows in at most 20 ms, twice the time per doubling.
#include "ui/screens/main/contacts_tab_state.h"
#include "ui/screens/main/shown_contacts_model.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace {
QList<Contact> contacts(qsizetype count)
{
    QList<Contact> rows;
    rows.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        Contact c;
        c.id = i + 1;
        c.publicKey = QByteArray(32, char(i)) + QByteArray::number(i);
        c.type = int(i % 4) + 1;
        c.advName = QStringLiteral("Node %1").arg(i, 6, 10, QLatin1Char('0'));
        c.lastMod = 1'700'000'000 + i * 37 % 100'003;
        rows.append(c);
    }
    return rows;
}

void sizes(benchmark::internal::Benchmark *b)
{
    for (int n = 1250; n <= 20000; n *= 2)
        b->Arg(n);
}
} // namespace

static void BM_CopyRows(benchmark::State &state)
{
    const QList<Contact> rows = contacts(state.range(0));
    for (auto _ : state) {
        QList<Contact> copy = rows;
        copy.detach();
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_CopyRows)->Apply(sizes)->Unit(benchmark::kMillisecond);

// "A-Z" to "Z-A" and back, as the filter menu's order does.
static void BM_ReorderRows(benchmark::State &state)
{
    const QList<Contact> rows = contacts(state.range(0));
    const QList<Contact> reversed(rows.crbegin(), rows.crend());
    ShownContactsModel model;
    model.setRows(rows, {});
    bool flip = false;
    for (auto _ : state) {
        model.setRows(flip ? rows : reversed, {});
        flip = !flip;
    }
}
BENCHMARK(BM_ReorderRows)->Apply(sizes)->Unit(benchmark::kMillisecond);

// One kind of contact shown, then all again, as the filter menu does.
static void BM_FilterRows(benchmark::State &state)
{
    const QList<Contact> rows = contacts(state.range(0));
    const QList<Contact> users =
        ContactsTabState::search(rows, {QStringLiteral("chat")}, QStringLiteral("a-z"), QString());
    const QList<Contact> all = ContactsTabState::search(rows, {QStringLiteral("all")}, QStringLiteral("a-z"), QString());
    ShownContactsModel model;
    model.setRows(all, {});
    bool flip = false;
    for (auto _ : state) {
        model.setRows(flip ? all : users, {});
        flip = !flip;
    }
}
BENCHMARK(BM_FilterRows)->Apply(sizes)->Unit(benchmark::kMillisecond);

// One contact heard again moves to the top of "heard recently": one move, whatever the size.
static void BM_OneRowMoves(benchmark::State &state)
{
    QList<Contact> rows = contacts(state.range(0));
    ShownContactsModel model;
    model.setRows(rows, {});
    for (auto _ : state) {
        rows.move(rows.size() / 2, 0);
        model.setRows(rows, {});
    }
}
BENCHMARK(BM_OneRowMoves)->Apply(sizes)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
