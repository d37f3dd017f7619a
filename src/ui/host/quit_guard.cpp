#include "ui/host/quit_guard.h"

#include "radio/utils/task_util.h"
#include "services/manager/message_keeper.h"
#include "ui/utils/dialog_util.h"

QuitGuard::QuitGuard(QObject *parent) : QObject(parent) {}

QString QuitGuard::questionFor(int unsaved)
{
    if (unsaved == 1)
        return QStringLiteral("1 message is not saved yet. Quit anyway?");
    return QStringLiteral("%1 messages are not saved yet. Quit anyway?").arg(unsaved);
}

QCoro::Task<bool> QuitGuard::mayQuit()
{
    // A message whose store still waits on its file goes to its journal: only what that refuses is asked about.
    MessageKeeper::instance().journalUnsaved();
    const int unsaved = MessageKeeper::instance().unsavedCount();
    if (unsaved == 0)
        co_return true;
    const QString question = questionFor(unsaved);
    const QString title = QStringLiteral("Exit Quorvane");
    QCoro::Task<bool> asking = DialogUtil::showConfirmDialog(question, title);
    const bool quit = co_await std::move(asking);
    // The windows' close that ends the application then asks no second time.
    if (quit)
        instance()->m_agreed = true;
    co_return quit;
}

bool QuitGuard::allowsClose(QWindow *window)
{
    if (!m_agreed)
        MessageKeeper::instance().journalUnsaved();
    if (m_agreed || MessageKeeper::instance().unsavedCount() == 0)
        return true;
    if (!m_asking)
        detachTask(askThenClose(QPointer<QWindow>(window)), QStringLiteral("the question before quitting"));
    return false;
}

QCoro::Task<> QuitGuard::askThenClose(QPointer<QWindow> window)
{
    QPointer<QuitGuard> self(this);
    m_asking = true;
    QCoro::Task<bool> asking = mayQuit();
    const bool quit = co_await std::move(asking);
    if (!self)
        co_return;
    m_asking = false;
    if (quit && window)
        window->close();
}
