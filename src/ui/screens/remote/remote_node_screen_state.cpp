/*
 * Addresses a remote node by its public key, follows its contact row in the database and runs text
 * commands on it for the screens built on this class. push hands the key to a new view as hex; the
 * view sets it as a property, and componentComplete then starts the watch, so the key has to be in
 * place by then. ask runs a batch of commands under a busy flag of the caller and learns from the
 * token of m_closing that the screen has gone. Replies can arrive after that, so the steps behind
 * an await use copies or test a QPointer.
 */
#include "ui/screens/remote/remote_node_screen_state.h"

#include "radio/utils/hex_util.h"
#include "services/manager/connection_manager.h"
#include "store/manager/database_manager.h"
#include "ui/host/navigation_host.h"
#include "ui/screens/screen_util.h"
#include "ui/utils/dialog_util.h"

#include <QPointer>
#include <QStringList>

namespace {
// The node answers over the mesh: the radio's suggested time-out plus this.
constexpr int cliReplyExtraMillis = 5000;
} // namespace

RemoteNodeScreenState::RemoteNodeScreenState(QObject *parent) : QObject(parent) {}

QCoro::Task<std::optional<QVariant>> RemoteNodeScreenState::push(const QString &view, const QString &routeName,
                                                                  const QByteArray &publicKey, QVariantMap properties)
{
    // Replaces any publicKeyHex that the caller put in the map, so the view gets the key passed
    // here.
    properties.insert(QStringLiteral("publicKeyHex"), HexUtil::bytesToHex(publicKey));
    return NavigationHost::instance()->push(QUrl(ScreenUtil::viewUrl(view)), properties, routeName);
}

QString RemoteNodeScreenState::publicKeyHex() const { return HexUtil::bytesToHex(m_publicKey); }

void RemoteNodeScreenState::setPublicKeyHex(const QString &hex)
{
    m_publicKey = HexUtil::hexToBytes(hex);
    Q_EMIT contactChanged();
}

QString RemoteNodeScreenState::subtitle() const
{
    return m_contact ? m_contact->customName.value_or(m_contact->advName) : QString();
}

void RemoteNodeScreenState::onContact(const std::optional<Contact> &contact)
{
    // A deleted row keeps the last name shown.
    if (!contact)
        return;
    m_contact = contact;
    Q_EMIT contactChanged();
}

void RemoteNodeScreenState::componentComplete()
{
    std::shared_ptr<Database> database = DatabaseManager::database();
    if (!database)
        return;
    QPointer<RemoteNodeScreenState> self(this);
    // The callback may come after the state is destroyed, hence the QPointer. A key set later does
    // not move the watch.
    m_subscription = database->watchContact(m_publicKey, [self](const std::optional<Contact> &contact) {
        if (self)
            self->onContact(contact);
    });
}

QCoro::Task<std::optional<QStringList>> RemoteNodeScreenState::ask(QStringList commands, bool &flag, OnceTaken onceTaken)
{
    // A second tap while a batch runs sends nothing. The caller cannot tell this from a failure,
    // as both give nullopt.
    if (flag)
        co_return std::nullopt;
    QPointer<RemoteNodeScreenState> self(this);
    const QByteArray key = m_publicKey;
    // Taken once: the state may be gone between two commands.
    const std::stop_token closing = m_closing.token();
    setBusy(flag, true);
    QStringList replies;
    std::exception_ptr failure;
    try {
        for (const QString &command : std::as_const(commands)) {
            Connection &connection = ConnectionManager::instance().connection();
            QCoro::Task<QString> running = connection.runCliCommand(key, command, cliReplyExtraMillis, closing, onceTaken);
            const QString reply = co_await std::move(running);
            replies.append(reply);
        }
    } catch (...) {
        // A handler cannot contain co_await, so the exception is kept and shown below.
        failure = std::current_exception();
    }
    // `flag` belongs to the state: only touched while it is there.
    if (self)
        self->setBusy(flag, false);
    // A fetch whose screen is gone has nobody to tell.
    if (failure && closing.stop_requested() && onceTaken == OnceTaken::StopEnds)
        co_return std::nullopt;
    if (failure) {
        QCoro::Task<> shown = showFailure(failure);
        co_await std::move(shown);
        co_return std::nullopt;
    }
    co_return replies;
}

QCoro::Task<> RemoteNodeScreenState::showReply(QString reply, bool success)
{
    QCoro::Task<> shown = success ? DialogUtil::showSuccessMessage(reply) : DialogUtil::showErrorMessage(reply);
    co_await std::move(shown);
}

QCoro::Task<> RemoteNodeScreenState::showFailure(std::exception_ptr failure)
{
    QCoro::Task<> shown = DialogUtil::showErrorException(failure);
    co_await std::move(shown);
}

void RemoteNodeScreenState::setBusy(bool &flag, bool on)
{
    flag = on;
    Q_EMIT changed();
}
