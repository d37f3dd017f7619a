/*
 * Measures composer text in UTF-8 bytes, decides which key press submits it, and stores drafts in
 * a detached task. That task reads the preference first and only then queues the write with the
 * MessageKeeper.
 */
#include "conversation_composer.h"

#include "radio/utils/task_util.h"
#include "services/manager/message_keeper.h"
#include "store/preferences.h"

namespace {
// Awaits the save and drops its int, since the step given to the keeper returns a plain
// QCoro::Task<>.
QCoro::Task<> savedDraft(QCoro::Task<int> saving)
{
    co_await std::move(saving);
}
} // namespace

namespace ConversationComposer {

QString counterText(const QString &text, int maxBytes)
{
    return QString::number(text.toUtf8().size()) + QLatin1Char('/') + QString::number(maxBytes);
}

// Bytes count, not characters: "é" takes 2, so with a limit of 150, 75 of them fit and 76 are
// over.
bool overLimit(const QString &text, int maxBytes) { return text.toUtf8().size() > maxBytes; }

bool isSubmitKey(int key, int modifiers)
{
    return key == Qt::Key_Return && !(modifiers & (Qt::ShiftModifier | Qt::KeypadModifier));
}

void saveDraftWhenEnabled(std::shared_ptr<Database> database, QString text,
                          std::function<QCoro::Task<int>(Database &, QString)> save)
{
    if (!database)
        return;
    // The lambda captures nothing: its parameters live in the coroutine's frame, while captures
    // would go with the lambda object at the first suspension.
    detachTask(
        [](std::shared_ptr<Database> database, QString text,
           std::function<QCoro::Task<int>(Database &, QString)> save) -> QCoro::Task<> {
            QCoro::Task<bool> reading = readOrDefault(Preferences::shouldSaveDraftMessages());
            const bool enabled = co_await std::move(reading);
            if (!enabled)
                co_return;
            // Behind what the file still owes (the drafts' clearing among them), so nothing older overwrites it.
            const auto step = [database, text, save]() -> QCoro::Task<> { return savedDraft(save(*database, text)); };
            QCoro::Task<bool> saving = MessageKeeper::instance().storeInOrder(database, step, QStringLiteral("saving a draft"));
            co_await std::move(saving);
        }(std::move(database), std::move(text), std::move(save)),
        QStringLiteral("saving a draft"));
}

} // namespace ConversationComposer
