// Start-up, exec to the first frame on screen: the application as a new user starts it (empty home),
// beside an empty Material window of the same size built the same way, run alternately in the same run
// (the machine is shared). Runs on the platform of the environment: offscreen, or xvfb-run for X.
//   bench_startup [runs]
#include "process_bench.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

namespace {
double startOnce(const QString &program, const QStringList &arguments)
{
    return ProcessBench::run(program, arguments).ms;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 9;
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("(default)"));
    QList<double> application;
    QList<double> empty;
    // One start of each first, to warm the disk cache for both.
    startOnce(QStringLiteral(QUORVANE_APP), {QStringLiteral("--first-frame")});
    startOnce(QStringLiteral(QUORVANE_EMPTY_WINDOW), {});
    for (int i = 0; i < runs; ++i) {
        const double a = startOnce(QStringLiteral(QUORVANE_APP), {QStringLiteral("--first-frame")});
        const double e = startOnce(QStringLiteral(QUORVANE_EMPTY_WINDOW), {});
        if (a < 0 || e < 0) {
            std::fprintf(stderr, "a start failed (application %.1f ms, empty window %.1f ms)\n", a, e);
            return 1;
        }
        application << a;
        empty << e;
    }
    const double applicationMedian = ProcessBench::median(application);
    const double emptyMedian = ProcessBench::median(empty);
    std::printf("platform %s, %d runs each, exec to first frame\n", qPrintable(platform), runs);
    std::printf("  empty window  median %7.1f ms\n", emptyMedian);
    std::printf("  application   median %7.1f ms\n", applicationMedian);
    std::printf("  ratio %.2fx (goal <= 1.5x)\n", applicationMedian / emptyMedian);
    return 0;
}
