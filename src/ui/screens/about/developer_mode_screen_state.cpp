/*
 * Holds the logic of the developer code screen and of the developer menu. A right code stores the
 * developer preference, shows a message and then closes the code screen; a wrong one shows an
 * error and leaves the screen open. The menu reads its switch from the preferences when it is
 * built and again after each stored change. Its coroutines can outlive the screen, so they check
 * that it still exists before they touch its members.
 */
#include "ui/screens/about/developer_mode_screen_state.h"

#include "radio/developer_mode.h"
#include "radio/utils/task_util.h"
#include "store/preferences.h"
#include "ui/host/navigation_host.h"
#include "ui/screens/screen_util.h"
#include "ui/utils/dialog_util.h"

#include <QPointer>

using namespace std::chrono_literals;

QString DeveloperModePasswordScreen::routeName()
{
    return NavigationHost::routeFor(QStringLiteral("DeveloperModePasswordScreen"));
}

QCoro::Task<std::optional<QVariant>> DeveloperModePasswordScreen::open()
{
    const QUrl view(ScreenUtil::viewUrl(QStringLiteral("DeveloperModePasswordScreen")));
    return NavigationHost::instance()->push(view, {}, routeName());
}

void DeveloperModePasswordScreenState::setPassword(const QString &password)
{
    // Setting the same text again emits nothing, which keeps a two-way binding from the field from
    // going round.
    if (password == m_password)
        return;
    m_password = password;
    Q_EMIT passwordChanged();
}

QCoro::Task<> DeveloperModePasswordScreenState::enableDeveloperMode()
{
    Q_EMIT keyboardDismissRequested();
    // Case and spaces count, as nothing is trimmed or folded before the comparison.
    if (m_password != QString::fromLatin1(Constants::developerMode.code)) {
        const std::optional<QString> title = QStringLiteral("Error");
        const std::optional<std::chrono::milliseconds> duration = 15s;
        QCoro::Task<> shown = DialogUtil::showErrorMessage(QStringLiteral("Incorrect password"), title, duration);
        co_await std::move(shown);
        co_return;
    }
    // Storing runs as its own task, so the message does not wait for it.
    detachTask(Preferences::isDeveloper().set(true), QStringLiteral("storing developer mode"));
    const std::optional<QString> title = QStringLiteral("Developer Mode");
    const std::optional<std::chrono::milliseconds> duration = 5s;
    QCoro::Task<> shown = DialogUtil::showInfoMessage(QStringLiteral("You have enabled developer mode :)"), title, duration);
    co_await std::move(shown);
    // Closing a screen also closes the bottom message, so this comes after the message's task has
    // ended.
    ScreenUtil::closeIfOnTop(DeveloperModePasswordScreen::routeName());
}

void DeveloperModePasswordScreenState::enablePressed()
{
    detachTask(enableDeveloperMode(), QStringLiteral("enabling developer mode"));
}

QString DeveloperMenuScreen::routeName() { return NavigationHost::routeFor(QStringLiteral("DeveloperMenuScreen")); }

QCoro::Task<std::optional<QVariant>> DeveloperMenuScreen::open()
{
    const QUrl view(ScreenUtil::viewUrl(QStringLiteral("DeveloperMenuScreen")));
    return NavigationHost::instance()->push(view, {}, routeName());
}

DeveloperMenuScreenState::DeveloperMenuScreenState(QObject *parent) : QObject(parent)
{
    // A constructor cannot wait, so the switch shows off until the read finishes.
    detachTask(loadPreferences(), QStringLiteral("the developer menu's preferences"));
}

QCoro::Task<> DeveloperMenuScreenState::loadPreferences()
{
    QPointer<DeveloperMenuScreenState> self(this);
    QCoro::Task<bool> reading = readOrDefault(Preferences::isDeveloperNotificationForLaunchEnabled());
    const bool enabled = co_await std::move(reading);
    // The menu may have been closed during the read; writing the member would then touch a
    // destroyed object.
    if (!self)
        co_return;
    m_launchNotificationEnabled = enabled;
    Q_EMIT changed();
}

QCoro::Task<> DeveloperMenuScreenState::toggleLaunchNotification()
{
    QPointer<DeveloperMenuScreenState> self(this);
    // With the switch shown off this stores true. If storing throws, the reading below is skipped
    // and the shown value stays.
    QCoro::Task<> storing = Preferences::isDeveloperNotificationForLaunchEnabled().set(!m_launchNotificationEnabled);
    co_await std::move(storing);
    if (!self)
        co_return;
    // The member is set from the preference rather than flipped here, so the switch shows what a
    // read returns.
    QCoro::Task<> reading = loadPreferences();
    co_await std::move(reading);
}

void DeveloperMenuScreenState::togglePressed()
{
    detachTask(toggleLaunchNotification(), QStringLiteral("the launch notification switch"));
}
