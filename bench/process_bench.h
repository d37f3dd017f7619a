#pragma once

// What the benchmarks that start whole programs share. The driver's side: a home of its own for each
// program, a start timed from exec to its exit (the programs exit on the frame they wait for), medians.
// The started program's side: its CPU time and resident memory, and the moment it has gone idle.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDevice>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <functional>

namespace ProcessBench {

/** HOME and the XDG directories under one directory, so nothing of the user's is read or written. */
inline QProcessEnvironment environmentFor(const QString &home)
{
    const QDir dir(home);
    for (const char *sub : {"config", "data", "cache", "runtime"})
        dir.mkpath(QString::fromLatin1(sub));
    // Qt refuses a runtime directory that others may read.
    QFile::setPermissions(dir.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), dir.filePath(QStringLiteral("cache")));
    // The application's one-instance lock lives here: another developer's run must not hold it.
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("runtime")));
    return environment;
}

struct Exit {
    /** Wall time from exec to exit; -1 when the program did not exit cleanly. */
    double ms = -1;
    QByteArray output;
};

/** One start in `home`, or in a fresh home of its own when none is given. */
inline Exit run(const QString &program, const QStringList &arguments, const QString &home = {})
{
    QTemporaryDir fresh;
    QProcess process;
    process.setProcessEnvironment(environmentFor(home.isEmpty() ? fresh.path() : home));
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    Exit exit;
    if (!process.waitForFinished(120'000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return exit;
    exit.ms = double(timer.nsecsElapsed()) / 1e6;
    exit.output = process.readAllStandardOutput();
    return exit;
}

inline double median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values.at(n / 2) : (values.at(n / 2 - 1) + values.at(n / 2)) / 2;
}

/** "name value" lines of a started program's output. */
inline double figure(const QByteArray &output, const QByteArray &name)
{
    for (const QByteArray &line : output.split('\n'))
        if (line.startsWith(name + ' '))
            return line.mid(name.size() + 1).trimmed().toDouble();
    return -1;
}

/** CPU seconds of every thread of this process so far. */
inline double cpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

inline double residentMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

/**
 * Calls `done` with the CPU seconds at the start of the first quiet stretch: ten 50 ms ticks in a row,
 * each spending under 2 ms of CPU over all threads (the database worker's included). After
 * `timeoutMs` without one it calls `done` with -1.
 */
inline void whenIdle(QObject *context, std::function<void(double)> done, int timeoutMs = 30'000)
{
    constexpr int quietTicksNeeded = 10;
    constexpr double quietTickCpu = 0.002;
    auto *timer = new QTimer(context);
    auto *elapsed = new QElapsedTimer;
    elapsed->start();
    double last = cpuSeconds();
    double quietSince = last;
    int quietTicks = 0;
    QObject::connect(timer, &QTimer::timeout, context, [=]() mutable {
        const double now = cpuSeconds();
        if (now - last < quietTickCpu) {
            if (quietTicks++ == 0)
                quietSince = last;
        } else {
            quietTicks = 0;
        }
        last = now;
        const bool quiet = quietTicks >= quietTicksNeeded;
        if (!quiet && elapsed->elapsed() < timeoutMs)
            return;
        timer->stop();
        timer->deleteLater();
        delete elapsed;
        done(quiet ? quietSince : -1);
    });
    timer->start(50);
}

} // namespace ProcessBench
