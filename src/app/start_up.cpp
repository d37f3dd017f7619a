#include "app/start_up.h"

#include "radio/connection/bluez/bluez_client.h"
#include "radio/exceptions/errors.h"
#include "radio/logging/app_logger.h"
#include "services/manager/ble_manager.h"
#include "services/manager/connection_manager.h"
#include "services/manager/crash_report_manager.h"
#include "services/manager/notification_manager.h"
#include "services/services/service_locator.h"
#include "services/utils/web_title_controller.h"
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
    const std::optional<QString> theme = co_await Preferences::appTheme().get();
    AppState::instance()->setAppTheme(theme.value_or(QStringLiteral("auto")));

    QmlSetup::setStyle();
    auto *engine = new QQmlApplicationEngine;
    QmlSetup::configureEngine(*engine);
    engine->load(QUrl(QString::fromLatin1(QmlSetup::mainUrl)));
    if (engine->rootObjects().isEmpty())
        throw TextError(QStringLiteral("the root view did not load"));
    AppLogger::logDebug(QStringLiteral("[App] started"));
    co_return engine;
}

