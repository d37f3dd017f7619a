#include "app/start_up.h"

#include "radio/connection/bluez/bluez_client.h"
#include "radio/exceptions/errors.h"
#include "radio/logging/app_logger.h"
#include "radio/utils/task_util.h"
#include "services/manager/ble_manager.h"
#include "services/manager/connection_manager.h"
#include "services/manager/crash_report_manager.h"
#include "services/manager/message_keeper.h"
#include "services/manager/notification_manager.h"
#include "services/services/service_locator.h"
#include "services/utils/web_title_controller.h"
#include "store/database/database.h"
#include "store/manager/database_manager.h"
#include "store/preferences.h"
#include "ui/host/app_state.h"
#include "ui/host/desktop_file_chooser.h"
#include "ui/host/file_picker_host.h"
#include "ui/host/ui_prompts.h"
#include "ui/qml_setup.h"

#include <QDBusConnection>
#include <QGuiApplication>
#include <QQmlApplicationEngine>

QCoro::Task<QQmlApplicationEngine *> startUp(BluezClient *bluez)
{
    QmlSetup::setLocale();
    WebTitleController::instance()->setTitle(WebTitleController::defaultTitle);
    co_await CrashReportManager::init();
    ServiceLocator::registerServices();
    UiPrompts::install();
    FilePickerHost::instance()->setDesktopChooser(new DesktopFileChooser(QDBusConnection::sessionBus(), qApp));
    BluezClient::setInstance(bluez);
    ConnectionManager &connections = ConnectionManager::instance();
    BleManager::init();
    NotificationManager &notifications = NotificationManager::instance();
    notifications.setSelfInfoSource([&connections] { return connections.currentSelfInfo(); });
    co_await notifications.setupLocalNotifications();
    co_await notifications.showNotificationForAppLaunchWhenEnabled();
    QCoro::Task<std::optional<QString>> reading = readOrDefault(Preferences::appTheme());
    const std::optional<QString> theme = co_await std::move(reading);
    AppState::instance()->setAppTheme(theme.value_or(QStringLiteral("auto")));

    // Before any file opens: a journal left by an earlier run is replayed at its identity's opening.
    MessageKeeper::instance();
    // The file the home screen will show opens now, so its worker reads it while the window is built.
    try {
        QCoro::Task<std::optional<SelfInfoResponse>> readingLast = readOrDefault(Preferences::currentSelfInfo());
        const std::optional<SelfInfoResponse> last = co_await std::move(readingLast);
        if (last) {
            const QByteArray key = last->publicKey;
            QCoro::Task<> switching = DatabaseManager::setCurrentIdentity(key);
            co_await std::move(switching);
            // The worker opens a file at its first job: this one only opens it.
            if (std::shared_ptr<Database> database = DatabaseManager::database())
                detachTask(database->waitUntilReady(), QStringLiteral("opening the last radio's database"));
        }
    } catch (const std::exception &e) {
        // The home screen tries again and reports it the usual way.
        AppLogger::logDebug(QStringLiteral("[App] the last radio's database did not open early: ") + errorText(e));
    }

    QmlSetup::setStyle();
    auto *engine = new QQmlApplicationEngine;
    QmlSetup::configureEngine(*engine);
    engine->load(QUrl(QString::fromLatin1(QmlSetup::mainUrl)));
    if (engine->rootObjects().isEmpty())
        throw TextError(QStringLiteral("the root view did not load"));
    AppLogger::logDebug(QStringLiteral("[App] started"));
    co_return engine;
}

