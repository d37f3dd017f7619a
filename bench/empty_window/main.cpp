// The start-up baseline: an empty Material window of the application's size, exiting at its first frame;
// with --settle it waits there until idle and prints its resident memory instead.
#include "process_bench.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>

#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const bool settle = app.arguments().contains(QStringLiteral("--settle"));
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/BenchEmptyWindow/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    if (!window)
        return 1;
    if (!settle) {
        QObject::connect(window, &QQuickWindow::frameSwapped, [] { std::_Exit(0); });
        return app.exec();
    }
    QObject::connect(window, &QQuickWindow::frameSwapped, &app, [&app] {
        static bool first = true;
        if (!std::exchange(first, false))
            return;
        ProcessBench::whenIdle(&app, [](double idleCpu) {
            std::printf("idle %d\nrss_mb %.1f\n", idleCpu >= 0 ? 1 : 0, ProcessBench::residentMegabytes());
            std::fflush(stdout);
            std::_Exit(0);
        });
    });
    return app.exec();
}
