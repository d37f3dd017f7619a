#include "radio/connection/bluez/bluez_client.h"
#include "radio/logging/app_logger.h"
#include "services/manager/ble_manager.h"
#include "services/manager/connection_manager.h"
#include "ui/host/ui_prompts.h"
#include "ui/qml_setup.h"

#include <QCommandLineParser>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <atomic>
#include <cstdio>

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
    parser.addOptions({screenshot, smokeTest});
    parser.process(app);

    // Without a system bus or without BlueZ the client answers at once, so TCP never waits on it.
    BluezClient bluez(QDBusConnection::systemBus());
    BluezClient::setInstance(&bluez);
    ConnectionManager::instance();
    UiPrompts::install();
    BleManager::init();

    QmlSetup::setStyle();
    QQmlApplicationEngine engine;
    QmlSetup::configureEngine(engine);
    engine.load(QUrl(QString::fromLatin1(QmlSetup::mainUrl)));
    if (engine.rootObjects().isEmpty())
        return 1;
    AppLogger::logDebug(QStringLiteral("[App] started"));

    if (parser.isSet(screenshot)) {
        QTimer::singleShot(1500, &app, [&] {
            auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
            const bool saved = window && window->grabWindow().save(parser.value(screenshot));
            QCoreApplication::exit(saved ? 0 : 1);
        });
    } else if (parser.isSet(smokeTest)) {
        QTimer::singleShot(1000, &app, [] { QCoreApplication::exit(g_warnings.load() == 0 ? 0 : 2); });
    }
    const int code = app.exec();
    UiPrompts::uninstall();
    BluezClient::setInstance(nullptr);
    return code;
}
