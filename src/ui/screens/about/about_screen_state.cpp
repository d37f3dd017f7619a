/*
 * Supplies the rows of the About screen and acts on its presses. The layout is read once on
 * construction and turned into one row per entry in the same order, so the index the view sends
 * back addresses the layout directly. The plain slots at the end start the coroutines detached, so
 * a press returns without waiting for a dialog, a page or a stored setting.
 */
#include "ui/screens/about/about_screen_state.h"

#include "radio/logging/app_logger.h"
#include "radio/utils/task_util.h"
#include "services/services/app_info_service.h"
#include "services/services/service_locator.h"
#include "store/preferences.h"
#include "ui/host/navigation_host.h"
#include "ui/screens/about/change_log_screen_state.h"
#include "ui/screens/about/developer_mode_screen_state.h"
#include "ui/screens/screen_util.h"
#include "ui/utils/dialog_util.h"
#include "ui/utils/navigation_util.h"

#include <QPointer>

using namespace std::chrono_literals;

QString AboutScreen::routeName() { return NavigationHost::routeFor(QStringLiteral("AboutScreen")); }

QCoro::Task<std::optional<QVariant>> AboutScreen::open()
{
    const QUrl view(ScreenUtil::viewUrl(QStringLiteral("AboutScreen")));
    return NavigationHost::instance()->push(view, {}, routeName());
}

AboutScreenState::AboutScreenState(QObject *parent) : QObject(parent), m_layout(layout()) { buildItems(); }

QList<AboutScreenState::Item> AboutScreenState::layout()
{
    using L = R::Links;
    const std::optional<QString> handle = readOrDefaultNow(Preferences::linkVideoChannelHandle());
    // A blank handle counts as none, so the card falls back to showing its address.
    const std::optional<QString> shownHandle = handle && !handle->trimmed().isEmpty() ? handle : std::nullopt;
    return {
        {QStringLiteral("link"), QStringLiteral("Quorvane Website"), L::productWebsite, std::nullopt},
        {QStringLiteral("code"), QStringLiteral("Quorvane Firmware"), L::firmwareRepository, std::nullopt},
        {QStringLiteral("forum"), QStringLiteral("Quorvane Chat"), L::communityChat, std::nullopt},
        {QStringLiteral("video"), QStringLiteral("Quorvane Videos"), L::videoChannel, shownHandle},
        {QString(), QStringLiteral("From the application's developer"), std::nullopt, std::nullopt},
        {QStringLiteral("person"), QStringLiteral("Developer's Website"), L::appAuthorWebsite, std::nullopt},
        {QStringLiteral("forum"), QStringLiteral("Developer's Chat Server"), L::appAuthorChat, std::nullopt},
        {QStringLiteral("link"), QStringLiteral("Regional Community"), L::regionalCommunity, std::nullopt},
        {QString(), QStringLiteral("From the firmware's developer"), std::nullopt, std::nullopt},
        {QStringLiteral("person"), QStringLiteral("Support the Firmware"), L::firmwareDonation, std::nullopt},
    };
}

// Headings get a row as well, with the same keys as cards; leaving them out would shift the
// indexes that addressOf() and openItem() rely on.
void AboutScreenState::buildItems()
{
    m_items.clear();
    for (const Item &item : std::as_const(m_layout)) {
        QVariantMap row{{QStringLiteral("iconName"), item.iconName}, {QStringLiteral("title"), item.title}};
        // An entry without a link is a heading.
        if (!item.link) {
            row.insert(QStringLiteral("kind"), QStringLiteral("heading"));
            row.insert(QStringLiteral("subtitle"), QString());
            row.insert(QStringLiteral("configured"), false);
            m_items.append(row);
            continue;
        }
        const std::optional<QUrl> address = R::Links::address(*item.link);
        row.insert(QStringLiteral("kind"), QStringLiteral("card"));
        row.insert(QStringLiteral("configured"), address.has_value());
        // An unconfigured link says so even when it has a subtitle of its own; otherwise that
        // subtitle goes before the address.
        row.insert(QStringLiteral("subtitle"), !address ? QString::fromLatin1(notConfigured)
                                                        : item.fixedSubtitle.value_or(address->toDisplayString()));
        m_items.append(row);
    }
}

// While no version is set, the line ends after the "v".
QString AboutScreenState::versionLine() const { return QStringLiteral("Quorvane v") + m_version.value_or(QString()); }

// Gives nothing for an index out of range, for a heading and for a link without an address alike;
// openItem() therefore rules out the first two itself before it reports a missing address.
std::optional<QUrl> AboutScreenState::addressOf(int index) const
{
    if (index < 0 || index >= m_layout.size() || !m_layout[index].link)
        return std::nullopt;
    return R::Links::address(*m_layout[index].link);
}

// A failure to read the version is only logged and shows as "unknown"; the view is told in both
// cases.
void AboutScreenState::loadAppInfo()
{
    try {
        m_version = ServiceLocator::get<AppInfoService>()->getPackageVersion();
    } catch (const std::exception &e) {
        AppLogger::logDebug(QStringLiteral("[AboutScreen] no version: ") + errorText(e));
        m_version = QStringLiteral("unknown");
    }
    Q_EMIT changed();
}

// Counts taps and acts on the one that reaches tapsToOpen: a developer gets a message, anyone else
// the password screen.
QCoro::Task<> AboutScreenState::iconTapped()
{
    ++m_tapCount;
    Q_EMIT changed();
    if (m_tapCount != tapsToOpen)
        co_return;
    // Reset before the first wait, so taps made while the setting is being read start a new count.
    m_tapCount = 0;
    Q_EMIT changed();
    // The screen may be closed during the read, which can delete this object; then neither the
    // message nor the password screen should appear.
    QPointer<AboutScreenState> self(this);
    QCoro::Task<bool> reading = readOrDefault(Preferences::isDeveloper());
    const bool developer = co_await std::move(reading);
    if (!self)
        co_return;
    if (developer) {
        const std::optional<QString> title = QStringLiteral("Developer Mode");
        const std::optional<std::chrono::milliseconds> duration = 5s;
        QCoro::Task<> shown = DialogUtil::showInfoMessage(QStringLiteral("You have already enabled developer mode :)"), title, duration);
        co_await std::move(shown);
        co_return;
    }
    // Desktops have no haptic motor, so the tick of a phone has nothing to drive here.
    QCoro::Task<std::optional<QVariant>> opening = DeveloperModePasswordScreen::open();
    co_await std::move(opening);
}

// Switches developer mode off. When it is already off, a long press does nothing and shows
// nothing.
QCoro::Task<> AboutScreenState::iconLongPressed()
{
    QCoro::Task<bool> reading = readOrDefault(Preferences::isDeveloper());
    const bool developer = co_await std::move(reading);
    if (!developer)
        co_return;
    QCoro::Task<> storing = Preferences::isDeveloper().set(false);
    // Waits for the write, so the message appears only once the setting is stored; an exception
    // from it skips the message.
    co_await std::move(storing);
    const std::optional<QString> title = QStringLiteral("Developer Mode");
    const std::optional<std::chrono::milliseconds> duration = 5s;
    QCoro::Task<> shown = DialogUtil::showInfoMessage(QStringLiteral("You have disabled developer mode :)"), title, duration);
    co_await std::move(shown);
}

QCoro::Task<> AboutScreenState::openItem(int index)
{
    // A press on a heading or with an index out of range ends here without a message.
    if (index < 0 || index >= m_layout.size() || !m_layout[index].link)
        co_return;
    const std::optional<QUrl> address = addressOf(index);
    if (!address) {
        // The text is built before the wait, so the layout is not needed once the dialog is open.
        const QString text = QStringLiteral("No address is configured for %1.").arg(m_layout[index].title);
        const std::optional<QString> title = QString::fromLatin1(notConfigured);
        QCoro::Task<> shown = DialogUtil::showInfoMessage(text, title);
        co_await std::move(shown);
        co_return;
    }
    QCoro::Task<> opening = NavigationUtil::openUrl(*address);
    co_await std::move(opening);
}

void AboutScreenState::tap() { detachTask(iconTapped(), QStringLiteral("the about icon")); }
void AboutScreenState::longPress() { detachTask(iconLongPressed(), QStringLiteral("the about icon's long press")); }
void AboutScreenState::itemPressed(int index) { detachTask(openItem(index), QStringLiteral("an about link")); }
void AboutScreenState::viewChangeLogPressed() { detachTask(ChangeLogScreen::open(), QStringLiteral("the change log")); }
