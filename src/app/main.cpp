#include "app/exit_signals.h"
#include "app/start_up.h"
#include "radio/connection/bluez/bluez_client.h"
#include "radio/exceptions/errors.h"
#include "radio/logging/app_logger.h"
#include "radio/utils/task_util.h"
#include "services/manager/notification_manager.h"
#include "services/utils/instance_lock.h"
#include "ui/host/ui_prompts.h"

#include <QCommandLineParser>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

Q_IMPORT_QML_PLUGIN(Quorvane_UiPlugin)

namespace {
std::atomic<int> g_warnings{0};
QtMessageHandler g_previousHandler = nullptr;

// With --smoke-test every warning counts, so a start-up that prints one fails.
void countingHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        ++g_warnings;
    g_previousHandler(type, context, message);
}
// A second start from the desktop's menu has no terminal: the desktop's notification says it too.
void tellAlreadyRunning()
{
    const QString summary = QStringLiteral("Quorvane is already running");
    std::fprintf(stderr, "%s.\n", qPrintable(summary));
    QDBusMessage notify = QDBusMessage::createMethodCall(
        QString::fromLatin1(NotificationManager::service), QString::fromLatin1(NotificationManager::path),
        QString::fromLatin1(NotificationManager::interface), QStringLiteral("Notify"));
    notify << QStringLiteral("Quorvane") << 0u << QString() << summary
           << QStringLiteral("Use its window; only one can run at a time.") << QStringList() << QVariantMap() << -1;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected())
        bus.call(notify, QDBus::Block, 2000);
}
} // namespace

int main(int argc, char *argv[])
{
    // Counting starts before the application object exists: Qt warns about the environment there.
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "--smoke-test") == 0)
            g_previousHandler = qInstallMessageHandler(countingHandler);

    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("quorvane"));
    QCoreApplication::setApplicationName(QStringLiteral("quorvane"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUORVANE_VERSION));

    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addVersionOption();
    QCommandLineOption screenshot(QStringLiteral("screenshot"), QStringLiteral("Save the window to FILE after start-up and quit."), QStringLiteral("FILE"));
    QCommandLineOption smokeTest(QStringLiteral("smoke-test"), QStringLiteral("Start, quit after a second, fail on any warning."));
    QCommandLineOption firstFrame(QStringLiteral("first-frame"), QStringLiteral("Start, and exit as soon as the first frame is on screen."));
    parser.addOptions({screenshot, smokeTest, firstFrame});
    parser.process(app);

    InstanceLock instance;
    if (!instance.tryLock()) {
        tellAlreadyRunning();
        return 1;
    }
    // No other instance was found: a lock that cannot be made there does not keep the user out.
    if (!instance.holds())
        AppLogger::logDebug(QStringLiteral("[App] started without the one-instance lock: ") + instance.failure());
    // A session's end (logout, shutdown) or Ctrl+C ends it as closing the window does.
    ExitSignals endingSignals;

    // Without a system bus or without BlueZ the client answers at once, so TCP never waits on it.
    BluezClient bluez(QDBusConnection::systemBus());
    QQmlApplicationEngine *engine = nullptr;
    int failed = 0;
    QTimer::singleShot(0, &app, [&] {
        detachTask([](BluezClient *client, QQmlApplicationEngine **out, int *failedOut,
                      bool exitOnFirstFrame) -> QCoro::Task<> {
            try {
                *out = co_await startUp(client);
                if (exitOnFirstFrame && !(*out)->rootObjects().isEmpty())
                    if (auto *window = qobject_cast<QQuickWindow *>((*out)->rootObjects().constFirst()))
                        // Measured from exec to the first frame: nothing after it counts.
                        QObject::connect(window, &QQuickWindow::frameSwapped, [] { std::_Exit(0); });
            } catch (const std::exception &e) {
                // A failing step stops start-up before the root view runs.
                AppLogger::logDebug(QStringLiteral("[App] start-up failed: ") + errorText(e));
                *failedOut = 1;
                QCoreApplication::exit(1);
            }
        }(&bluez, &engine, &failed, parser.isSet(firstFrame)), QStringLiteral("start-up"));
    });

    if (parser.isSet(screenshot)) {
        QTimer::singleShot(2500, &app, [&] {
            auto *window = engine && !engine->rootObjects().isEmpty()
                               ? qobject_cast<QQuickWindow *>(engine->rootObjects().constFirst())
                               : nullptr;
            const bool saved = window && window->grabWindow().save(parser.value(screenshot));
            QCoreApplication::exit(saved ? 0 : 1);
        });
    } else if (parser.isSet(smokeTest)) {
        QTimer::singleShot(1500, &app, [&] {
            const bool started = engine && !engine->rootObjects().isEmpty();
            QCoreApplication::exit(started && g_warnings.load() == 0 ? 0 : 2);
        });
    }
    const int code = app.exec();
    delete engine;
    UiPrompts::uninstall();
    BluezClient::setInstance(nullptr);
    return failed ? failed : code;
}
