/*
 * Opens the notification choice for one channel and writes it to the database. Opening passes the
 * channel's secret, name and current choice to the view as plain properties, and the setters turn
 * them back into state. Saving copies what it needs before it waits, then reports one of four
 * outcomes: no database, a failed write, no matching channel, or success. Only success closes the
 * screen.
 */
#include "ui/screens/channels/channel_notification_settings_screen_state.h"

#include "radio/utils/task_util.h"
#include "services/utils/channel_notification_setting.h"
#include "store/manager/database_manager.h"
#include "ui/host/navigation_host.h"
#include "ui/screens/screen_util.h"
#include "ui/utils/dialog_util.h"

#include <QPointer>

QString ChannelNotificationSettingsScreen::routeName()
{
    return NavigationHost::routeFor(QStringLiteral("ChannelNotificationSettingsScreen"));
}

QCoro::Task<std::optional<QVariant>> ChannelNotificationSettingsScreen::open(Channel channel)
{
    const QUrl view(ScreenUtil::viewUrl(QStringLiteral("ChannelNotificationSettingsScreen")));
    // The keys must match the state's property names. The secret travels as hex text, so the bytes
    // 0a ff become "0aff".
    const QVariantMap properties{{QStringLiteral("channelSecretHex"), QString::fromLatin1(channel.secret.toHex())},
                                 {QStringLiteral("channelName"), channel.name},
                                 {QStringLiteral("choice"), int(ChannelNotificationSetting::fromChannel(channel).value())}};
    return NavigationHost::instance()->push(view, properties, routeName());
}

ChannelNotificationSettingsScreenState::ChannelNotificationSettingsScreenState(QObject *parent) : QObject(parent) {}

void ChannelNotificationSettingsScreenState::setChannelSecretHex(const QString &hex)
{
    const QByteArray secret = QByteArray::fromHex(hex.toLatin1());
    // Decoded bytes are compared, so hex that differs just in letter case emits nothing.
    if (secret == m_secret)
        return;
    m_secret = secret;
    Q_EMIT changed();
}

void ChannelNotificationSettingsScreenState::setChoice(int choice)
{
    // Values outside 0 to 2, such as -1 or 3, are ignored and the earlier choice stays.
    if (choice == m_choice || choice < ChannelNotificationSetting::allMessages || choice > ChannelNotificationSetting::none)
        return;
    m_choice = choice;
    Q_EMIT changed();
}

QCoro::Task<> ChannelNotificationSettingsScreenState::save()
{
    // A second press while a write is running does nothing.
    if (m_isSaving)
        co_return;
    QPointer<ChannelNotificationSettingsScreenState> self(this);
    // The cast relies on setChoice, which keeps the number within the enum's range.
    const ChannelNotificationSetting setting{ChannelNotificationSetting::Value(m_choice)};
    const QByteArray secret = m_secret;
    // Holding the shared pointer keeps the database object alive until the write ends, even if the
    // manager lets go of it.
    std::shared_ptr<Database> database = DatabaseManager::database();
    if (!database) {
        // Nothing can be written: saying "Saved" would be untrue.
        QCoro::Task<> shown = DialogUtil::showErrorMessage(QStringLiteral("No radio is connected, so the settings were not saved."));
        co_await std::move(shown);
        co_return;
    }
    // Set after the database check, so the early return above cannot leave the screen marked as
    // saving.
    m_isSaving = true;
    Q_EMIT changed();
    // C++ does not allow co_await inside a catch block, so the exception is kept here and shown
    // after it.
    std::exception_ptr failure;
    int written = 0;
    try {
        QCoro::Task<int> writing = database->updateChannelNotifications(
            secret, setting.isNewMessageNotificationEnabled(), setting.isSelfMentionNotificationEnabled());
        written = co_await std::move(writing);
    } catch (...) {
        failure = std::current_exception();
    }
    // Cleared after success and failure alike. If the screen has gone, this is skipped but the
    // outcome is still reported.
    if (self) {
        self->m_isSaving = false;
        Q_EMIT self->changed();
    }
    if (failure) {
        QCoro::Task<> shown = DialogUtil::showErrorException(failure);
        co_await std::move(shown);
        co_return;
    }
    // No updated row means that no stored channel has this secret, for example when it was deleted
    // while the screen was open.
    if (written == 0) {
        QCoro::Task<> shown = DialogUtil::showErrorMessage(QStringLiteral("This channel is no longer stored, so the settings were not saved."));
        co_await std::move(shown);
        co_return;
    }
    // Closed first: closing a screen also closes the bottom message.
    ScreenUtil::closeIfOnTop(ChannelNotificationSettingsScreen::routeName());
    QCoro::Task<> shown = DialogUtil::showSuccessMessage(QStringLiteral("Settings Saved!"));
    co_await std::move(shown);
}

void ChannelNotificationSettingsScreenState::savePressed()
{
    detachTask(save(), QStringLiteral("the channel notification settings"));
}
