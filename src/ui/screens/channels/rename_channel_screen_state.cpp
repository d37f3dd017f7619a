/*
 * Builds the rename form's route and runs its save. The channel reaches the view as a map, and
 * setChannelMap turns it back into a Channel and fills the editable name from it. From then on
 * setName touches only the edited copy, so m_channel keeps the original name and the secret that
 * the rename is requested with. save() ends in ScreenUtil::reportSave whether the name was
 * refused, the request threw or the rename went through.
 */
#include "ui/screens/channels/rename_channel_screen_state.h"

#include "radio/utils/task_util.h"
#include "services/manager/request_manager.h"
#include "services/utils/validation_util.h"
#include "ui/host/navigation_host.h"
#include "ui/screens/conversation/channel_messages_screen_state.h"
#include "ui/screens/screen_util.h"

#include <QPointer>

QString RenameChannelScreen::routeName() { return NavigationHost::routeFor(QStringLiteral("RenameChannelScreen")); }

QCoro::Task<std::optional<QVariant>> RenameChannelScreen::open(Channel channel)
{
    const QUrl view(ScreenUtil::viewUrl(QStringLiteral("RenameChannelScreen")));
    const QVariantMap properties{{QStringLiteral("channel"), ChannelMessagesScreen::channelToMap(channel)}};
    // The push itself is the task: no temporary lives inside a co_await.
    return NavigationHost::instance()->push(view, properties, routeName());
}

int RenameChannelScreenState::maxNameLength() { return ValidationUtil::maxNameBytes; }

QVariantMap RenameChannelScreenState::channelMap() const { return ChannelMessagesScreen::channelToMap(m_channel); }

void RenameChannelScreenState::setChannelMap(const QVariantMap &map)
{
    setChannel(ChannelMessagesScreen::channelFromMap(map));
}

// Setting the channel again overwrites whatever has been typed, because the edited name is taken
// anew from the channel.
void RenameChannelScreenState::setChannel(const Channel &channel)
{
    m_channel = channel;
    m_name = channel.name;
    Q_EMIT changed();
}

void RenameChannelScreenState::setName(const QString &name)
{
    // An unchanged name emits nothing, so a text field bound both ways does not keep triggering
    // itself.
    if (name == m_name)
        return;
    m_name = name;
    Q_EMIT changed();
}

QCoro::Task<> RenameChannelScreenState::save()
{
    // m_isSaving is set before the first suspension, so a second press during a running save
    // returns here and sends no second request.
    if (m_isSaving)
        co_return;
    // The screen may be destroyed while the request is awaited; after that co_await, members are
    // reached only through this pointer.
    QPointer<RenameChannelScreenState> self(this);
    m_isSaving = true;
    Q_EMIT changed();

    const QString name = m_name.trimmed();
    std::optional<QString> refusal;
    std::exception_ptr failure;
    bool stored = true;
    if (name.isEmpty())
        refusal = QStringLiteral("Name is required!");
    else
        refusal = ValidationUtil::checkNameBytes(name);
    if (!refusal) {
        try {
            QCoro::Task<bool> renaming = RequestManager::instance().renameChannel(name, m_channel.secret);
            stored = co_await std::move(renaming);
        } catch (...) {
            // The exception is kept instead of handled here, since a co_await is not allowed
            // inside a catch block and the saving flag must still be cleared.
            failure = std::current_exception();
        }
    }
    if (self) {
        self->m_isSaving = false;
        Q_EMIT self->changed();
    }

    // From here on only locals are used, so the outcome is reported even when the state object is
    // already gone.
    const QString renamedText = QStringLiteral("Channel has been renamed!");
    const QString renamed = RequestManager::waitingText(renamedText, !stored);
    QCoro::Task<> reported = ScreenUtil::reportSave(refusal, failure, RenameChannelScreen::routeName(), renamed);
    co_await std::move(reported);
}

void RenameChannelScreenState::savePressed() { detachTask(save(), QStringLiteral("the channel rename")); }
