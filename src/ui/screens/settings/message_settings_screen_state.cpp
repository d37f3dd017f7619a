/*
 * Backs the message settings: a list of stored preferences, plus an acknowledgement count that
 * lives on the radio. The count shown comes from the radio's self info; a pick is sent to the
 * radio and then read back, so the state holds what the radio reports and not what was asked for.
 * Toggling draft saving also clears the stored drafts, queued among the database's other writes.
 */
#include "ui/screens/settings/message_settings_screen_state.h"

#include "radio/exceptions/errors.h"
#include "radio/logging/app_logger.h"
#include "radio/utils/task_util.h"
#include "services/manager/connection_manager.h"
#include "services/manager/message_keeper.h"
#include "store/manager/database_manager.h"
#include "store/preferences.h"
#include "ui/utils/dialog_util.h"

#include <QPointer>

namespace {
// Takes the shared_ptr by value so that the coroutine's own frame keeps the database alive across
// both waits. If clearing the channel drafts throws, the contact drafts are left untouched.
QCoro::Task<> clearDrafts(std::shared_ptr<Database> database)
{
    QCoro::Task<int> channels = database->clearAllChannelDraftMessages();
    co_await std::move(channels);
    QCoro::Task<int> contacts = database->clearAllContactDraftMessages();
    co_await std::move(contacts);
}
} // namespace

MessageSettingsScreenState::MessageSettingsScreenState(QObject *parent)
    : PreferenceOptionsState({&Preferences::shouldAutoRetryFailedMessages(), &Preferences::shouldResetPathOnLastMessageAttempt(),
                              &Preferences::shouldMarkDeliveredForIncompleteAckPath(), &Preferences::shouldSaveDraftMessages(),
                              &Preferences::shouldShowChannelMessageHops()},
                             parent)
{
}

QList<int> MessageSettingsScreenState::ackValues() const
{
    // A radio may report a value outside the two standard choices; it is appended so the current
    // setting can still be shown. With m_multiAcks at 3 the list is 0, 1, 3 and the labels read 1,
    // 2, 4.
    QList<int> values{0, 1};
    if (!values.contains(m_multiAcks))
        values.append(m_multiAcks);
    return values;
}

QStringList MessageSettingsScreenState::ackLabels() const
{
    QStringList labels;
    for (const int value : ackValues())
        labels.append(QString::number(value + 1));
    return labels;
}

QCoro::Task<> MessageSettingsScreenState::readRadio()
{
    QCoro::Task<> reading = getSelfInfo();
    co_await std::move(reading);
}

QCoro::Task<> MessageSettingsScreenState::getSelfInfo()
{
    QPointer<MessageSettingsScreenState> alive(this);
    QCoro::Task<std::optional<SelfInfoResponse>> reading = readSelfInfo();
    const std::optional<SelfInfoResponse> self = co_await std::move(reading);
    // Without an answer the last known value stays and nothing is emitted.
    if (!self || !alive)
        co_return;
    m_multiAcks = self->multiAcks;
    Q_EMIT changed();
}

QCoro::Task<> MessageSettingsScreenState::setMultiAcks(int value)
{
    QPointer<MessageSettingsScreenState> alive(this);
    std::exception_ptr failure;
    try {
        QCoro::Task<> sending = ConnectionManager::instance().connection().setMuliAcks(value);
        co_await std::move(sending);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The drop-down goes back to the value the state still holds.
        if (alive)
            Q_EMIT changed();
        QCoro::Task<> shown = DialogUtil::showErrorException(failure, QStringLiteral("Failed to save setting"));
        co_await std::move(shown);
        co_return;
    }
    if (!alive)
        co_return;
    // Reading back also emits the change signal that refreshes the drop-down.
    QCoro::Task<> reading = getSelfInfo();
    co_await std::move(reading);
}

void MessageSettingsScreenState::ackPicked(int index)
{
    // The index refers to the same list that the labels are built from, so both must keep one
    // order. An index of -1, meaning no selection, is ignored.
    const QList<int> values = ackValues();
    if (index < 0 || index >= values.size())
        return;
    detachTask(setMultiAcks(values[index]), QStringLiteral("the acknowledgements"));
}

QCoro::Task<> MessageSettingsScreenState::afterToggle(int row)
{
    if (row != saveDrafts)
        co_return;
    // Turned on or off, drafts kept under the other choice must not come back later.
    const std::shared_ptr<Database> database = DatabaseManager::database();
    if (!database)
        co_return;
    // In its place among the file's owed writes: a held file clears them once free, and a draft saved
    // after the switch comes behind it.
    const auto clearing = [database] { return clearDrafts(database); };
    try {
        // The queued lambda holds its own reference to the database and passes it on by value, so
        // the clearing does not rely on this function's locals.
        QCoro::Task<bool> storing = MessageKeeper::instance().storeInOrder(database, clearing, QStringLiteral("clearing the drafts"));
        co_await std::move(storing);
    } catch (...) {
        // A failed clearing is only logged; the toggle itself is not undone here.
        AppLogger::logDebug(QStringLiteral("[MessageSettingsScreen] drafts not cleared: ") + errorText(std::current_exception()));
    }
}
