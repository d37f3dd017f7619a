/*
 * Runs both deletion dialogues through one coroutine, confirmThen, which asks, removes and then
 * reports, awaiting each step before the next. The two public functions differ only in their
 * wording and pass on the database and the removal.
 */
#include "conversation_actions.h"

#include "ui/utils/dialog_util.h"

namespace ConversationActions {

namespace {
QCoro::Task<> confirmThen(QString question, QString title, std::shared_ptr<Database> database, Removal remove,
                          QString done)
{
    // Checked before the question, so the user is not asked to confirm a deletion that has no
    // database to run on.
    if (!database)
        co_return;
    QCoro::Task<bool> asking = DialogUtil::showConfirmDialog(question, title);
    const bool confirmed = co_await std::move(asking);
    if (!confirmed)
        co_return;
    QCoro::Task<> acting = remove(*database);
    // A removal that throws ends the coroutine here, so the success message is not shown.
    co_await std::move(acting);
    QCoro::Task<> shown = DialogUtil::showSuccessMessage(done);
    co_await std::move(shown);
}
} // namespace

QCoro::Task<> deleteMessage(std::shared_ptr<Database> database, Removal remove)
{
    return confirmThen(QStringLiteral("Are you sure you want to delete your copy of this message?"),
                       QStringLiteral("Delete Message"), std::move(database), std::move(remove),
                       QStringLiteral("Message deleted!"));
}

QCoro::Task<> deleteMessageHistory(std::shared_ptr<Database> database, Removal remove)
{
    return confirmThen(QStringLiteral("Are you sure you want to delete all message history?"),
                       QStringLiteral("Delete Message History"), std::move(database), std::move(remove),
                       QStringLiteral("Messages deleted!"));
}

} // namespace ConversationActions
