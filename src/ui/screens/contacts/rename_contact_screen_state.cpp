/*
 * Opens the rename view with a contact's key and names, then turns the edited text into a stored
 * custom name or into none. The setters signal a change only when a value differs. savePressed
 * starts save as a detached task, which validates the name, hands it to the request manager and
 * passes the outcome to ScreenUtil for reporting, even if the state is gone by then.
 */
#include "ui/screens/contacts/rename_contact_screen_state.h"

#include "radio/utils/hex_util.h"
#include "radio/utils/task_util.h"
#include "services/manager/request_manager.h"
#include "services/utils/validation_util.h"
#include "ui/host/navigation_host.h"
#include "ui/screens/screen_util.h"

#include <QPointer>

QString RenameContactScreen::routeName() { return NavigationHost::routeFor(QStringLiteral("RenameContactScreen")); }

QCoro::Task<std::optional<QVariant>> RenameContactScreen::open(Contact contact)
{
    const QUrl view(ScreenUtil::viewUrl(QStringLiteral("RenameContactScreen")));
    const QVariantMap properties{{QStringLiteral("publicKeyHex"), HexUtil::bytesToHex(contact.publicKey)},
                                 {QStringLiteral("originalName"), contact.advName},
                                 {QStringLiteral("customName"), contact.customName.value_or(QString())}};
    // The push itself is the task: no temporary lives inside a co_await.
    return NavigationHost::instance()->push(view, properties, routeName());
}

RenameContactScreenState::RenameContactScreenState(QObject *parent) : QObject(parent) {}

int RenameContactScreenState::maxNameLength() { return ValidationUtil::maxNameBytes; }

void RenameContactScreenState::setPublicKeyHex(const QString &hex)
{
    if (hex == m_publicKeyHex)
        return;
    m_publicKeyHex = hex;
    Q_EMIT changed();
}

void RenameContactScreenState::setOriginalName(const QString &name)
{
    if (name == m_originalName)
        return;
    m_originalName = name;
    Q_EMIT changed();
}

void RenameContactScreenState::setCustomName(const QString &name)
{
    if (name == m_customName)
        return;
    m_customName = name;
    Q_EMIT changed();
}

QCoro::Task<> RenameContactScreenState::save()
{
    if (m_isSaving)
        co_return;
    // The state can be destroyed while the rename is awaited, so afterwards it is reached through
    // this guarded pointer, and the report at the end uses locals alone.
    QPointer<RenameContactScreenState> self(this);
    m_isSaving = true;
    Q_EMIT changed();

    const QString trimmed = m_customName.trimmed();
    // "  Bob " becomes "Bob" and is validated, while "   " becomes nullopt, skips validation and
    // goes on as a request for no custom name.
    const std::optional<QString> name = trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
    std::optional<QString> complaint;
    std::exception_ptr failure;
    if (name)
        complaint = ValidationUtil::validateName(*name);
    if (!complaint) {
        try {
            const QByteArray key = HexUtil::hexToBytes(m_publicKeyHex);
            QCoro::Task<> renaming = RequestManager::instance().renameContact(key, name);
            co_await std::move(renaming);
        } catch (...) {
            // A co_await is not allowed inside a catch handler, so the exception is kept and
            // reported after the block.
            failure = std::current_exception();
        }
    }
    if (self) {
        self->m_isSaving = false;
        Q_EMIT self->changed();
    }

    QCoro::Task<> reported = ScreenUtil::reportSave(complaint, failure, RenameContactScreen::routeName(),
                                                    QStringLiteral("Contact has been renamed!"));
    co_await std::move(reported);
}

void RenameContactScreenState::savePressed() { detachTask(save(), QStringLiteral("the contact rename")); }
