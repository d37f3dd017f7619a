/*
 * Resets the connected radio to factory state after a confirmation. factoryResetPressed detaches
 * factoryReset, which asks, sends the command, disconnects and closes the screen with true; a no
 * ends it quietly, and an exception is shown with the screen left open. The coroutine touches no
 * member of the state, so it has no QPointer guard; code that reads members after an await would
 * need one.
 */
#include "ui/screens/settings/factory_reset_screen_state.h"

#include "radio/utils/task_util.h"
#include "services/manager/connection_manager.h"
#include "ui/host/navigation_host.h"
#include "ui/screens/screen_util.h"
#include "ui/utils/dialog_util.h"

QString FactoryResetScreen::routeName() { return NavigationHost::routeFor(QStringLiteral("FactoryResetScreen")); }

QCoro::Task<std::optional<QVariant>> FactoryResetScreen::open()
{
    const QUrl view(ScreenUtil::viewUrl(QStringLiteral("FactoryResetScreen")));
    return NavigationHost::instance()->push(view, {}, routeName());
}

QString FactoryResetScreenState::subtitle()
{
    // Its property is CONSTANT, so a binding keeps the name it read first, even once the radio is
    // disconnected.
    const std::optional<SelfInfoResponse> &self = ConnectionManager::instance().currentSelfInfo();
    return self ? self->name : QString();
}

QString FactoryResetScreenState::warningText()
{
    return QStringLiteral("DANGER: Factory resetting your device will erase all data. You will lose your private identity "
                          "key, contacts and all preferences.\n\n"
                          "Please export your config if you want to restore it later.\n\n"
                          "You may need to forget this device in Bluetooth settings to be able to pair again.\n\n"
                          "This process may take some time to complete.");
}

QCoro::Task<> FactoryResetScreenState::factoryReset()
{
    QCoro::Task<bool> asking = DialogUtil::showConfirmDialog(QStringLiteral("Are you sure you want to factory reset this device?"),
                                                             QStringLiteral("Confirm Factory Reset"));
    const bool confirmed = co_await std::move(asking);
    if (!confirmed)
        co_return;
    std::exception_ptr failure;
    try {
        // The command needs the open connection, so disconnecting comes second. Both share one
        // try: a failed disconnect is told the same way and keeps the screen open.
        QCoro::Task<> resetting = ConnectionManager::instance().connection().factoryReset();
        co_await std::move(resetting);
        QCoro::Task<> disconnecting = ConnectionManager::instance().disconnect();
        co_await std::move(disconnecting);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        QCoro::Task<> shown = DialogUtil::showErrorException(failure, QStringLiteral("Failed to factory reset!"));
        co_await std::move(shown);
        co_return;
    }
    // Closes nothing when another route is on top by now.
    ScreenUtil::closeIfOnTop(FactoryResetScreen::routeName(), true);
}

void FactoryResetScreenState::factoryResetPressed() { detachTask(factoryReset(), QStringLiteral("the factory reset")); }
