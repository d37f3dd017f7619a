/*
 * Shows and changes which telemetry a contact may get, taking the choices from the radio's record
 * and the name and favourite bit from the database row. open() pushes the view with the key as
 * hex; QML sets that property before componentComplete(), which starts the row watch and the first
 * read(). Toggles stay in memory until save() packs them into one value, writes it to the radio,
 * syncs the contact and reads the radio again. Coroutines and the watch hold a QPointer, since the
 * screen may close while they wait.
 */
#include "ui/screens/contacts/contact_permissions_screen_state.h"

#include "radio/exceptions/errors.h"
#include "radio/utils/hex_util.h"
#include "radio/utils/task_util.h"
#include "services/manager/connection_manager.h"
#include "services/manager/request_manager.h"
#include "services/utils/contact_util.h"
#include "store/manager/database_manager.h"
#include "store/utils/contact_rows.h"
#include "ui/host/navigation_host.h"
#include "ui/screens/screen_util.h"
#include "ui/utils/dialog_util.h"

#include <QPointer>

namespace {
// Looks the connection up anew for each request. With no radio connected it throws; both callers
// call it inside their try block, so this is handled like a radio error.
Connection &connectedRadio()
{
    Connection *connection = ConnectionManager::instance().currentConnection();
    if (!connection)
        throw DeviceNotConnectedException();
    return *connection;
}
} // namespace

QString ContactPermissionsScreen::routeName()
{
    return NavigationHost::routeFor(QStringLiteral("ContactPermissionsScreen"));
}

QCoro::Task<std::optional<QVariant>> ContactPermissionsScreen::open(QByteArray publicKey)
{
    const QUrl view(ScreenUtil::viewUrl(QStringLiteral("ContactPermissionsScreen")));
    const QVariantMap properties{{QStringLiteral("publicKeyHex"), HexUtil::bytesToHex(publicKey)}};
    return NavigationHost::instance()->push(view, properties, routeName());
}

ContactPermissionsScreenState::ContactPermissionsScreenState(QObject *parent) : QObject(parent) {}

QString ContactPermissionsScreenState::publicKeyHex() const { return HexUtil::bytesToHex(m_publicKey); }

// Must run before componentComplete(), because the watch and the first read use the key held at
// that moment; a later key does not restart them.
void ContactPermissionsScreenState::setPublicKeyHex(const QString &hex)
{
    m_publicKey = HexUtil::hexToBytes(hex);
    Q_EMIT contactChanged();
}

QString ContactPermissionsScreenState::subtitle() const
{
    return m_contact ? m_contact->customName.value_or(m_contact->advName) : QString();
}

void ContactPermissionsScreenState::onContact(const std::optional<Contact> &contact)
{
    // A missing or deleted row keeps the last one, so the subtitle stays and save() still has a
    // contact to work from.
    if (!contact)
        return;
    m_contact = contact;
    Q_EMIT contactChanged();
}

// Takes the field by reference so the three setters share one check; writing the value already
// held emits nothing.
void ContactPermissionsScreenState::setFlag(bool &flag, bool on)
{
    if (flag == on)
        return;
    flag = on;
    Q_EMIT changed();
}

void ContactPermissionsScreenState::setBase(bool on) { setFlag(m_base, on); }
void ContactPermissionsScreenState::setLocation(bool on) { setFlag(m_location, on); }
void ContactPermissionsScreenState::setEnvironment(bool on) { setFlag(m_environment, on); }

// Base and environment on with location off gives 1 | 0 | 4 = 5; all three on give 7.
int ContactPermissionsScreenState::permissionValue() const
{
    return (m_base ? 1 : 0) | (m_location ? 2 : 0) | (m_environment ? 4 : 0);
}

void ContactPermissionsScreenState::componentComplete()
{
    if (std::shared_ptr<Database> database = DatabaseManager::database()) {
        QPointer<ContactPermissionsScreenState> self(this);
        m_subscription = database->watchContact(m_publicKey, [self](const std::optional<Contact> &contact) {
            if (self)
                self->onContact(contact);
        });
    }
    detachTask(read(true), QStringLiteral("reading contact permissions"));
}

QCoro::Task<> ContactPermissionsScreenState::read(bool showLoading)
{
    QPointer<ContactPermissionsScreenState> self(this);
    if (showLoading) {
        m_isLoading = true;
        Q_EMIT changed();
    }
    std::optional<ContactResponse> record;
    std::exception_ptr failure;
    try {
        QCoro::Task<ContactResponse> reading = connectedRadio().getContact(m_publicKey);
        record = co_await std::move(reading);
    } catch (...) {
        // C++ forbids co_await inside a handler, so the exception is kept here and its dialog
        // awaited after the block.
        failure = std::current_exception();
    }
    // Once the screen is gone there is nothing to update, and a failed read ends without a dialog.
    if (!self)
        co_return;
    if (record) {
        self->m_base = ContactUtil::hasPermissionTelemetryModeBase(record->flags);
        self->m_location = ContactUtil::hasPermissionTelemetryModeLocation(record->flags);
        self->m_environment = ContactUtil::hasPermissionTelemetryModeEnvironment(record->flags);
    }
    if (showLoading)
        self->m_isLoading = false;
    Q_EMIT self->changed();
    if (failure) {
        QCoro::Task<> shown = DialogUtil::showErrorException(failure, QStringLiteral("Failed to fetch contact info!"));
        co_await std::move(shown);
    }
}

QCoro::Task<> ContactPermissionsScreenState::save()
{
    // While the first read runs the choices are not the radio's yet: saving them would clear its permissions.
    if (m_isSaving || m_isLoading || !m_contact)
        co_return;
    QPointer<ContactPermissionsScreenState> self(this);
    m_isSaving = true;
    Q_EMIT changed();
    // Copied before the first wait, so toggles made during the save do not change what is written.
    const QByteArray key = m_publicKey;
    const int permissions = permissionValue();
    Contact contact = *m_contact;
    std::exception_ptr failure;
    try {
        // The favourite bit is the stored one at this moment, not the one the screen last saw.
        if (std::shared_ptr<Database> database = DatabaseManager::database()) {
            QCoro::Task<std::optional<Contact>> reading = database->getContact(key);
            const std::optional<Contact> stored = co_await std::move(reading);
            if (stored)
                contact = *stored;
        }
        QCoro::Task<> writing = connectedRadio().updateContactPermissions(ContactRows::toContactResponse(contact), permissions);
        co_await std::move(writing);
        QCoro::Task<> syncing = RequestManager::instance().syncContact(key);
        co_await std::move(syncing);
    } catch (...) {
        failure = std::current_exception();
    }
    // Only the state update needs the object; the result dialog below appears even if the screen
    // was closed during the save.
    if (self) {
        self->m_isSaving = false;
        Q_EMIT self->changed();
    }
    if (failure) {
        QCoro::Task<> shown = DialogUtil::showErrorException(failure, QStringLiteral("Error"));
        co_await std::move(shown);
        co_return;
    }
    QCoro::Task<> shown = DialogUtil::showSuccessMessage(QStringLiteral("Permissions Saved!"));
    co_await std::move(shown);
    if (!self)
        co_return;
    // Shows what the radio holds after the write rather than what was sent, without the loading
    // display.
    QCoro::Task<> reading = self->read(false);
    co_await std::move(reading);
}

void ContactPermissionsScreenState::savePressed() { detachTask(save(), QStringLiteral("saving contact permissions")); }
