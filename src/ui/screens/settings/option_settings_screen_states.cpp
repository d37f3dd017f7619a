/*
 * Backs the option screens whose checkboxes take effect at once. A press stores the negated value,
 * reads each row again and then hands over to afterToggle(), while a reload reads the preferences
 * first and the radio second through readRadio(). Subclasses pass their list of preferences, and
 * the position in that list is the row number used by the view, m_values and toggle(). The contact
 * screen adds a switch held by the radio, which is sent and read back the same way.
 */
#include "ui/screens/settings/option_settings_screen_states.h"

#include "radio/exceptions/errors.h"
#include "radio/logging/app_logger.h"
#include "radio/utils/task_util.h"
#include "services/manager/connection_manager.h"
#include "store/preferences.h"
#include "ui/host/navigation_host.h"
#include "ui/screens/screen_util.h"
#include "ui/utils/dialog_util.h"

#include <QPointer>

QString OptionScreens::routeName(const QString &screenClass) { return NavigationHost::routeFor(screenClass); }

QCoro::Task<std::optional<QVariant>> OptionScreens::open(const QString &screenClass)
{
    const QUrl view(ScreenUtil::viewUrl(screenClass));
    return NavigationHost::instance()->push(view, {}, routeName(screenClass));
}

// The size comes from m_preferences and not from the parameter, which has been moved from by then;
// this relies on m_preferences being declared before m_values.
PreferenceOptionsState::PreferenceOptionsState(QList<BoolPreference *> preferences, QObject *parent)
    : OptionScreenState(parent), m_preferences(std::move(preferences)), m_values(m_preferences.size(), false)
{
}

QVariantList PreferenceOptionsState::checkedList() const
{
    QVariantList list;
    for (const bool value : m_values)
        list.append(value);
    return list;
}

void PreferenceOptionsState::togglePressed(int row) { detachTask(toggle(row), QStringLiteral("the option change")); }

QCoro::Task<> PreferenceOptionsState::readRadio() { co_return; }

QCoro::Task<std::optional<SelfInfoResponse>> PreferenceOptionsState::readSelfInfo()
{
    // The stop token is captured by value, so the read does not reach back into the screen for it.
    const std::function<QCoro::Task<SelfInfoResponse>()> read = [stop = closing()] {
        return ConnectionManager::instance().connection().getSelfInfo(std::nullopt, stop);
    };
    QCoro::Task<std::optional<SelfInfoResponse>> reading = readOrSay(read, QStringLiteral("Failed to fetch device info!"));
    co_return co_await std::move(reading);
}

QCoro::Task<> PreferenceOptionsState::reload()
{
    QPointer<PreferenceOptionsState> alive(this);
    QCoro::Task<> loading = loadPreferences();
    co_await std::move(loading);
    if (!alive)
        co_return;
    QCoro::Task<> reading = readRadio();
    co_await std::move(reading);
}

QCoro::Task<> PreferenceOptionsState::loadPreferences()
{
    QPointer<PreferenceOptionsState> alive(this);
    // Gathered apart, so m_values keeps its old rows at full length until the last preference was
    // read, and the view gets them in one signal.
    QList<bool> values;
    for (BoolPreference *preference : std::as_const(m_preferences)) {
        QCoro::Task<bool> reading = readOrDefault(*preference);
        const bool value = co_await std::move(reading);
        values.append(value);
    }
    if (!alive)
        co_return;
    m_values = values;
    Q_EMIT changed();
}

QCoro::Task<> PreferenceOptionsState::toggle(int row)
{
    // The row comes from the view: with four preferences 0 to 3 pass, while -1 or 4 changes
    // nothing.
    if (row < 0 || row >= m_preferences.size())
        co_return;
    QPointer<PreferenceOptionsState> alive(this);
    BoolPreference *preference = m_preferences[row];
    try {
        QCoro::Task<> writing = preference->set(!m_values[row]);
        co_await std::move(writing);
    } catch (...) {
        // A failed write is logged without a dialog; the read below puts the row back to what is
        // stored.
        AppLogger::logDebug(QStringLiteral("[Settings] %1 not stored: %2").arg(preference->key(), errorText(std::current_exception())));
    }
    if (!alive)
        co_return;
    QCoro::Task<> reading = loadPreferences();
    co_await std::move(reading);
    if (!alive)
        co_return;
    QCoro::Task<> following = afterToggle(row);
    co_await std::move(following);
}

QCoro::Task<> PreferenceOptionsState::afterToggle(int) { co_return; }

// The order here fixes the rows: contact messages 0, channel messages 1, room messages 2, newly
// discovered contacts 3. Moving an entry makes the view's checkbox switch another preference.
NotificationSettingsScreenState::NotificationSettingsScreenState(QObject *parent)
    : PreferenceOptionsState({&Preferences::isContactMessageNotificationsEnabled(), &Preferences::isChannelMessageNotificationsEnabled(),
                              &Preferences::isRoomMessageNotificationsEnabled(),
                              &Preferences::isNewContactDiscoveredNotificationsEnabled()},
                             parent)
{
}

BugReportingSettingsScreenState::BugReportingSettingsScreenState(QObject *parent)
    : PreferenceOptionsState({&Preferences::isAutoBugReportingEnabled()}, parent)
{
}

// Row 0 is pull to refresh, row 1 the public keys; the auto add switch is no row, since the radio
// holds it.
ContactSettingsScreenState::ContactSettingsScreenState(QObject *parent)
    : PreferenceOptionsState({&Preferences::isContactsPullToRefreshEnabled(), &Preferences::isContactsListShowPublicKeyEnabled()},
                             parent)
{
}

QCoro::Task<> ContactSettingsScreenState::readRadio()
{
    QCoro::Task<> reading = getSelfInfo();
    co_await std::move(reading);
}

// When the read fails or the screen has gone, m_autoAdd keeps its last value.
QCoro::Task<> ContactSettingsScreenState::getSelfInfo()
{
    QPointer<ContactSettingsScreenState> alive(this);
    QCoro::Task<std::optional<SelfInfoResponse>> reading = readSelfInfo();
    const std::optional<SelfInfoResponse> self = co_await std::move(reading);
    if (!self || !alive)
        co_return;
    // The pull-to-refresh row is read again with it, so both change in one redraw.
    QCoro::Task<> preferences = loadPreferences();
    co_await std::move(preferences);
    if (!alive)
        co_return;
    // The radio reports the opposite sense: 0 for manual adding gives true here, 1 gives false.
    m_autoAdd = self->manualAddContacts == 0;
    Q_EMIT changed();
}

QCoro::Task<> ContactSettingsScreenState::toggleAutoAdd()
{
    QPointer<ContactSettingsScreenState> alive(this);
    // Taken from the last value read. m_autoAdd is not changed here: the reload at the end sets it
    // from the radio, after a failed command as well, so the switch goes back if nothing was
    // changed.
    const bool wanted = !m_autoAdd;
    std::exception_ptr failure;
    try {
        Connection &connection = ConnectionManager::instance().connection();
        QCoro::Task<> sending = wanted ? connection.setAutoAddContacts() : connection.setManualAddContacts();
        co_await std::move(sending);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        QCoro::Task<> shown = DialogUtil::showErrorException(failure, QStringLiteral("Failed to save"));
        co_await std::move(shown);
    }
    if (!alive)
        co_return;
    QCoro::Task<> reading = reload();
    co_await std::move(reading);
}

void ContactSettingsScreenState::autoAddPressed() { detachTask(toggleAutoAdd(), QStringLiteral("the auto add change")); }
