/*
 * Sends a new admin or guest password to a remote node. Two openers push the same QML view under
 * different routes, with an admin flag that later picks the label, the emptiness check and the
 * command. Saving runs the local check first, then builds the command, asks the node and shows its
 * reply.
 */
#include "ui/screens/remote/change_password_screen_state.h"

#include "radio/utils/task_util.h"
#include "ui/host/navigation_host.h"
#include "ui/utils/dialog_util.h"

#include <QPointer>

namespace {
const QString passwordView = QStringLiteral("ChangePasswordScreen");
} // namespace

QString ChangeAdminPasswordScreen::routeName() { return NavigationHost::routeFor(QStringLiteral("ChangeAdminPasswordScreen")); }

QCoro::Task<std::optional<QVariant>> ChangeAdminPasswordScreen::open(QByteArray publicKey, QString explanation)
{
    // The view name is shared, so the admin entry, true here and false in the guest opener, is
    // what tells the view which password it sets.
    return RemoteNodeScreenState::push(passwordView, routeName(), publicKey,
                                       {{QStringLiteral("admin"), true}, {QStringLiteral("explanation"), explanation}});
}

QString ChangeGuestPasswordScreen::routeName() { return NavigationHost::routeFor(QStringLiteral("ChangeGuestPasswordScreen")); }

QCoro::Task<std::optional<QVariant>> ChangeGuestPasswordScreen::open(QByteArray publicKey, QString explanation)
{
    return RemoteNodeScreenState::push(passwordView, routeName(), publicKey,
                                       {{QStringLiteral("admin"), false}, {QStringLiteral("explanation"), explanation}});
}

ChangePasswordScreenState::ChangePasswordScreenState(QObject *parent) : RemoteNodeScreenState(parent) {}

std::optional<QString> ChangePasswordScreenState::refusal(bool admin, const QString &password)
{
    // An empty guest password passes and goes out as the bare "set guest.password " prefix.
    if (admin && password.isEmpty())
        return QStringLiteral("Password is required!");
    // The field counts characters; the node counts bytes.
    const qsizetype bytes = password.toUtf8().size();
    // Exactly 15 bytes pass. Eight "é" are 8 characters but 16 bytes, so they are refused with
    // "16/15 bytes used".
    if (bytes > maxBytes)
        return QStringLiteral("Password too long. %1/%2 bytes used.").arg(bytes).arg(maxBytes);
    return std::nullopt;
}

QString ChangePasswordScreenState::command(bool admin, const QString &password)
{
    // The password is appended untrimmed and unquoted, right after the space that ends the prefix.
    // CommandLineState::storedCommandText lists the same two prefixes to mask typed commands, so
    // the two places must change together.
    return (admin ? QStringLiteral("password ") : QStringLiteral("set guest.password ")) + password;
}

void ChangePasswordScreenState::setAdmin(bool admin)
{
    if (m_admin == admin)
        return;
    m_admin = admin;
    // The field label is derived from this flag and notifies through the same signal, so QML
    // rereads both.
    Q_EMIT kindChanged();
}

QString ChangePasswordScreenState::fieldLabel() const
{
    return m_admin ? QStringLiteral("New Admin Password") : QStringLiteral("New Guest Password");
}

void ChangePasswordScreenState::setPassword(const QString &text)
{
    if (m_password == text)
        return;
    m_password = text;
    Q_EMIT changed();
}

void ChangePasswordScreenState::setHidePassword(bool hide)
{
    if (m_hidePassword == hide)
        return;
    m_hidePassword = hide;
    Q_EMIT changed();
}

QCoro::Task<> ChangePasswordScreenState::save()
{
    Q_EMIT keyboardDismissRequested();
    // A press during a running save does no more than dismiss the keyboard.
    if (m_isSaving)
        co_return;
    if (const std::optional<QString> refused = refusal(m_admin, m_password)) {
        QCoro::Task<> shown = DialogUtil::showErrorMessage(*refused);
        co_await std::move(shown);
        co_return;
    }
    const QStringList commands{command(m_admin, m_password)};
    // The busy flag is handed to ask; no method of this class writes it directly.
    QCoro::Task<std::optional<QStringList>> asking = ask(commands, m_isSaving, OnceTaken::AnswerKept);
    const std::optional<QStringList> replies = co_await std::move(asking);
    if (!replies)
        co_return;
    // What nodes answer here is not agreed, so any answer counts as done.
    QCoro::Task<> shown = showReply(replies->first(), true);
    co_await std::move(shown);
}

void ChangePasswordScreenState::savePressed() { detachTask(save(), QStringLiteral("saving a node's password")); }
