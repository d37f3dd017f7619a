// Start-up, exec to the first frame on screen: the application as a new user starts it (empty home),
// beside an empty Material window of the same size built the same way, run alternately in the same run
// (the machine is shared). Runs on the platform of the environment: offscreen, or xvfb-run for X.
//   bench_startup [runs]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {
// Wall time of one start in ms, each in a home of its own; -1 when it did not exit cleanly.
double startOnce(const QString &program, const QStringList &arguments)
{
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    if (!process.waitForFinished(60'000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return -1;
    return double(timer.nsecsElapsed()) / 1e6;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values.at(n / 2) : (values.at(n / 2 - 1) + values.at(n / 2)) / 2;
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
    const double applicationMedian = median(application);
    const double emptyMedian = median(empty);
    std::printf("platform %s, %d runs each, exec to first frame\n", qPrintable(platform), runs);
    std::printf("  empty window  median %7.1f ms\n", emptyMedian);
    std::printf("  application   median %7.1f ms\n", applicationMedian);
    std::printf("  ratio %.2fx (goal <= 1.5x)\n", applicationMedian / emptyMedian);
    return 0;
}
