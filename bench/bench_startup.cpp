// Start-up, exec to the first frame on screen: the application as a new user starts it (empty home),
// beside an empty Material window of the same size built the same way, run alternately in the same run
// (the machine is shared). Then both again as a returning user: each keeps one home from start to start,
// so the caches a first start fills (the GL driver's compiled shaders) are there, as on every later day.
// Runs on the platform of the environment: offscreen, or xvfb-run for X.
//   bench_startup [runs]
#include "process_bench.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {
double startOnce(const QString &program, const QStringList &arguments, const QString &home)
{
    return ProcessBench::run(program, arguments, home).ms;
}

struct Series {
    double application = 0;
    double empty = 0;
};

/** Alternate starts of both; with homes given, each program starts in its own every time. */
std::optional<Series> runSeries(int runs, const QString &applicationHome, const QString &emptyHome)
{
    const QString app = QStringLiteral(QUORVANE_APP);
    const QString emptyWindow = QStringLiteral(QUORVANE_EMPTY_WINDOW);
    const QStringList appArguments{QStringLiteral("--first-frame")};
    QList<double> application;
    QList<double> empty;
    // One start of each first: it warms the disk cache, and fills a kept home's caches.
    startOnce(app, appArguments, applicationHome);
    startOnce(emptyWindow, {}, emptyHome);
    for (int i = 0; i < runs; ++i) {
        const double a = startOnce(app, appArguments, applicationHome);
        const double e = startOnce(emptyWindow, {}, emptyHome);
        if (a < 0 || e < 0) {
            std::fprintf(stderr, "a start failed (application %.1f ms, empty window %.1f ms)\n", a, e);
            return std::nullopt;
        }
        application << a;
        empty << e;
    }
    return Series{ProcessBench::median(application), ProcessBench::median(empty)};
}

void print(const char *who, const Series &series)
{
    std::printf("%s\n", who);
    std::printf("  empty window  median %7.1f ms\n", series.empty);
    std::printf("  application   median %7.1f ms\n", series.application);
    std::printf("  ratio %.2fx (goal <= 1.5x)\n", series.application / series.empty);
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 9;
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("(default)"));
    const std::optional<Series> newUser = runSeries(runs, {}, {});
    QTemporaryDir applicationHome;
    QTemporaryDir emptyHome;
    const std::optional<Series> returning =
        newUser ? runSeries(runs, applicationHome.path(), emptyHome.path()) : std::nullopt;
    if (!newUser || !returning)
        return 1;
    std::printf("platform %s, %d runs each, exec to first frame\n", qPrintable(platform), runs);
    print("a new user (a fresh home each start)", *newUser);
    print("a returning user (one home kept from start to start)", *returning);
    return 0;
}
