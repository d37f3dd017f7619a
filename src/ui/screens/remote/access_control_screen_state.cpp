/*
 * Shows who may access a node and changes it. The node's entries carry only key prefixes, so a
 * fetch names them from the own radio and the stored contacts; changes go back to the node as
 * "setperm" commands. The add-user screen receives its opening through a parked ticket and returns
 * a variant map, which is merged into the list without a new fetch. m_items is the source of the
 * rows and redraw copies it into the model, so a change to it must be followed by redraw. Tasks
 * hold a guarded pointer, since their screen may be gone after an await.
 */
#include "ui/screens/remote/access_control_screen_state.h"

#include "radio/constants.h"
#include "radio/exceptions/errors.h"
#include "radio/utils/hex_util.h"
#include "radio/utils/task_util.h"
#include "services/manager/connection_manager.h"
#include "services/utils/contact_util.h"
#include "store/manager/database_manager.h"
#include "ui/host/navigation_host.h"
#include "ui/screens/contacts/contact_selector_state.h"
#include "ui/screens/contacts/screen_arguments.h"
#include "ui/screens/paths/known_repeaters.h"
#include "ui/screens/screen_util.h"
#include "ui/utils/dialog_util.h"

#include <QPointer>

#include <algorithm>

namespace {
const QString updated = QStringLiteral("Permissions have been updated!");

// The prefix identifies a row because it is there even when no full key is known.
QString rowKey(const AccessControlListItem &row) { return HexUtil::bytesToHex(row.item.pubKeyPrefix); }
} // namespace

QVariantMap AccessControlResult::toVariant() const
{
    return {{QStringLiteral("contactType"), contactType},
            {QStringLiteral("name"), name},
            {QStringLiteral("publicKeyHex"), HexUtil::bytesToHex(publicKey)},
            {QStringLiteral("permissions"), permissions.value}};
}

std::optional<AccessControlResult> AccessControlResult::fromVariant(const QVariant &value)
{
    const QVariantMap map = value.toMap();
    // The key's presence marks a map as a result. A value that is no map becomes an empty one here
    // and so gives nullopt, as does a map from elsewhere.
    if (!map.contains(QStringLiteral("publicKeyHex")))
        return std::nullopt;
    return AccessControlResult{map.value(QStringLiteral("contactType")).toLongLong(), map.value(QStringLiteral("name")).toString(),
                               HexUtil::hexToBytes(map.value(QStringLiteral("publicKeyHex")).toString()),
                               AclPermissions{map.value(QStringLiteral("permissions")).toInt()}};
}

void AccessControlRows::sortByName(QList<AccessControlListItem> &rows)
{
    // Names are compared in lower case so that "bob" sorts between "Alice" and "Carl" instead of
    // after both.
    std::stable_sort(rows.begin(), rows.end(), [](const AccessControlListItem &a, const AccessControlListItem &b) {
        return a.name.toLower() < b.name.toLower();
    });
}

QList<AccessControlListItem> AccessControlRows::merged(QList<AccessControlListItem> rows, const AccessControlResult &result)
{
    // An absent key equals no key, so rows without a full key are kept. Removing before appending
    // keeps an edited user from being listed twice.
    rows.removeIf([&result](const AccessControlListItem &row) { return row.publicKey == result.publicKey; });
    // Fetched rows are handled by prefix, so the new row gets one too, cut from its full key: six
    // bytes, shown as twelve hex digits.
    rows.append({AccessListItem{result.publicKey.left(6), result.permissions}, result.contactType, result.name, result.publicKey});
    return rows;
}

QString AccessControlRows::setPermCommand(const QByteArray &keyOrPrefix, int value)
{
    // The bytes 0a f2 with the value 0 give "setperm 0af2 0".
    return QStringLiteral("setperm ") + HexUtil::bytesToHex(keyOrPrefix) + QLatin1Char(' ') + QString::number(value);
}

QString AccessControlScreen::routeName() { return NavigationHost::routeFor(QStringLiteral("AccessControlScreen")); }

QCoro::Task<std::optional<QVariant>> AccessControlScreen::open(QByteArray publicKey)
{
    const QUrl view(ScreenUtil::viewUrl(QStringLiteral("AccessControlScreen")));
    return NavigationHost::instance()->push(view, {{QStringLiteral("publicKeyHex"), HexUtil::bytesToHex(publicKey)}}, routeName());
}

AccessControlScreenState::AccessControlScreenState(QObject *parent)
    : QObject(parent), m_rowsModel({"key", "name", "contactType", "detailText", "canEdit", "revoking"}, this)
{
}

QString AccessControlScreenState::publicKeyHex() const { return HexUtil::bytesToHex(m_publicKey); }

void AccessControlScreenState::setPublicKeyHex(const QString &hex)
{
    m_publicKey = HexUtil::hexToBytes(hex);
    Q_EMIT openingChanged();
}

QString AccessControlScreenState::subtitle() const { return m_node ? KnownRepeaters::displayName(*m_node) : QString(); }

QString AccessControlScreenState::view() const
{
    // Absent items mean that no fetch has succeeded yet, and only then does the loading flag
    // decide the view. Once there is a list, a refresh or a failed refresh leaves "rows" or
    // "empty" in place.
    if (!m_items)
        return m_loading ? QStringLiteral("loading") : QStringLiteral("failed");
    return m_items->isEmpty() ? QStringLiteral("empty") : QStringLiteral("rows");
}

void AccessControlScreenState::componentComplete()
{
    // This waits for componentComplete because the view has set publicKeyHex by then. Without a
    // database m_node stays absent, so the subtitle is empty and neither editing nor adding opens.
    if (std::shared_ptr<Database> database = DatabaseManager::database()) {
        QPointer<AccessControlScreenState> self(this);
        m_nodeSubscription = database->watchContact(m_publicKey, [self](const std::optional<Contact> &contact) {
            if (!self)
                return;
            self->m_node = contact;
            Q_EMIT self->contactChanged();
        });
    }
    detachTask(getAccessList(), QStringLiteral("the access list"));
}

void AccessControlScreenState::setLoading(bool loading)
{
    m_loading = loading;
    Q_EMIT changed();
}

void AccessControlScreenState::redraw()
{
    QList<QVariantMap> rows;
    if (m_items) {
        // Sorts m_items itself and not a copy: editPressed and revokePressed use the view's row
        // number as an index into m_items, so both must have the same order.
        AccessControlRows::sortByName(*m_items);
        for (const AccessControlListItem &row : std::as_const(*m_items))
            rows << QVariantMap{{QStringLiteral("key"), rowKey(row)},
                                {QStringLiteral("name"), row.name},
                                {QStringLiteral("contactType"), row.contactType},
                                {QStringLiteral("detailText"), QLatin1Char('<') + rowKey(row) + QStringLiteral("...>\nAccess: ")
                                                                   + row.item.permissions.getAccessLevelString()},
                                {QStringLiteral("canEdit"), row.publicKey.has_value()},
                                {QStringLiteral("revoking"), isRevoking(row.item.pubKeyPrefix)}};
    }
    // Also runs without items, which empties the model.
    m_rowsModel.setRows(rows);
    Q_EMIT changed();
}

QCoro::Task<> AccessControlScreenState::getAccessList()
{
    // One fetch at a time: a refresh during a running fetch does nothing.
    if (m_loading)
        co_return;
    QPointer<AccessControlScreenState> self(this);
    setLoading(true);
    const QByteArray key = m_publicKey;
    std::exception_ptr failure;
    AccessListResponse response;
    try {
        Connection &connection = ConnectionManager::instance().connection();
        QCoro::Task<AccessListResponse> asking = connection.getAccessList(key, m_closing.token());
        response = co_await std::move(asking);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // On failure m_items is left alone, so rows fetched earlier stay on screen. Loading ends
    // before the message is awaited, so a retry is possible while it is still up.
    if (failure) {
        setLoading(false);
        QCoro::Task<> shown = DialogUtil::showErrorException(failure);
        co_await std::move(shown);
        co_return;
    }
    const std::optional<SelfInfoResponse> own = ConnectionManager::instance().currentSelfInfo();
    std::shared_ptr<Database> database = DatabaseManager::database();
    QList<AccessControlListItem> rows;
    for (const AccessListItem &item : std::as_const(response.items)) {
        // The own radio is tried before the database, so it is named from its self info and needs
        // no stored contact. An entry with prefix 0af2 matches an own key that begins with 0af2.
        if (own && own->publicKey.startsWith(item.pubKeyPrefix)) {
            rows.append({item, Constants::advTypes.chat, own->name, own->publicKey});
            continue;
        }
        std::optional<Contact> contact;
        if (database) {
            try {
                QCoro::Task<std::optional<Contact>> looking = database->getContactByPubKeyPrefix(item.pubKeyPrefix);
                contact = co_await std::move(looking);
            } catch (...) {
                // A failed lookup counts as no match for this entry alone; the rest of the list is
                // still named.
                contact.reset();
            }
            if (!self)
                co_return;
        }
        // An entry without a contact gets type -1 and no full key. It can't be edited, but it can
        // be revoked, as that needs only the prefix.
        if (contact)
            rows.append({item, contact->type, KnownRepeaters::displayName(*contact), contact->publicKey});
        else
            rows.append({item, -1, QStringLiteral("Unknown Contact"), std::nullopt});
    }
    // The rows were gathered aside, so the view never shows a half-named list. The flag is set
    // directly because redraw emits changed for both.
    m_items = rows;
    m_loading = false;
    redraw();
}

QCoro::Task<> AccessControlScreenState::editContactPermissions(QString name, QByteArray publicKey, qint64 contactType,
                                                               std::optional<AclPermissions> aclPermissions)
{
    // The add-user screen needs the node's stored contact, so nothing opens until the watch has
    // delivered it.
    if (!m_node)
        co_return;
    QPointer<AccessControlScreenState> self(this);
    AddUserOpening opening{*m_node, publicKey, contactType, name, aclPermissions};
    QCoro::Task<std::optional<QVariant>> editing = AccessControlAddUserScreen::open(opening);
    const std::optional<QVariant> closed = co_await std::move(editing);
    if (!self || !closed)
        co_return;
    const std::optional<AccessControlResult> result = AccessControlResult::fromVariant(*closed);
    // The result has nowhere to go while no list has been fetched; the next successful fetch
    // brings the user's entry from the node.
    if (!result || !m_items)
        co_return;
    m_items = AccessControlRows::merged(*m_items, *result);
    redraw();
}

QCoro::Task<> AccessControlScreenState::revokeAccess(AccessControlListItem row)
{
    const QByteArray prefix = row.item.pubKeyPrefix;
    if (isRevoking(prefix))
        co_return;
    QPointer<AccessControlScreenState> self(this);
    QCoro::Task<bool> asking = DialogUtil::showConfirmDialog(
        QStringLiteral("Are you sure you want to revoke access for '") + row.name + QStringLiteral("'?"), QStringLiteral("Revoke Access"));
    const bool confirmed = co_await std::move(asking);
    // A second revoke of the row may have started while the question was open.
    if (!confirmed || !self || isRevoking(prefix))
        co_return;
    // Marks the row as busy, which shows its spinner and turns back a second revoke. It is a list
    // and not a flag, so that different rows can be revoked at the same time.
    m_revoking.append(prefix);
    redraw();
    const QByteArray key = m_publicKey;
    std::exception_ptr failure;
    QString reply;
    try {
        Connection &connection = ConnectionManager::instance().connection();
        const QString command = AccessControlRows::setPermCommand(prefix, 0);
        // Once taken, the node's reply is told after the screen closed: it says whether the access went.
        QCoro::Task<QString> running =
            connection.runCliCommand(key, command, Connection::cliExtraMillis, m_closing.token(), OnceTaken::AnswerKept);
        reply = co_await std::move(running);
    } catch (...) {
        failure = std::current_exception();
    }
    // Only a reply that begins with "OK" counts as done. With another reply the row stays and the
    // reply itself is shown as the error.
    const bool revoked = !failure && reply.startsWith(QLatin1String("OK"));
    if (self) {
        m_revoking.removeAll(prefix);
        // The row is looked up by prefix again, because a fetch, an edit or another revoke may
        // have changed the list while the command ran.
        if (revoked && m_items)
            m_items->removeIf([&prefix](const AccessControlListItem &r) { return r.item.pubKeyPrefix == prefix; });
        redraw();
    }
    // Uses locals only, so the outcome can be told even when the screen is gone.
    QCoro::Task<> shown = failure ? DialogUtil::showErrorException(failure)
                          : revoked ? DialogUtil::showSuccessMessage(updated)
                                    : DialogUtil::showErrorMessage(reply);
    co_await std::move(shown);
}

QCoro::Task<> AccessControlScreenState::addUser()
{
    if (!m_node)
        co_return;
    QPointer<AccessControlScreenState> self(this);
    ContactSelectorRequest request;
    request.title = QStringLiteral("Select Contact");
    request.allowedTypes = {Constants::advTypes.chat};
    request.initiallyShownTypes = {Constants::advTypes.chat};
    request.emptyIconName = QStringLiteral("sensors");
    request.emptyTitle = QStringLiteral("No Contacts");
    request.emptyMessage = QStringLiteral("You don't have any contacts.");
    // The choice starts a task of its own, so the callback returns at once. Passing no permissions
    // makes the add-user screen start from its defaults: role 1 with both alerts off.
    request.onContactSelected = [self](const Contact &contact) {
        if (self)
            detachTask(self->editContactPermissions(KnownRepeaters::displayName(contact), contact.publicKey, contact.type, std::nullopt),
                       QStringLiteral("a new user's permissions"));
    };
    QCoro::Task<std::optional<QVariant>> picking = ContactSelectorBottomSheet::open(std::move(request));
    co_await std::move(picking);
}

void AccessControlScreenState::refreshPressed() { detachTask(getAccessList(), QStringLiteral("the access list")); }

void AccessControlScreenState::addPressed() { detachTask(addUser(), QStringLiteral("adding a user")); }

void AccessControlScreenState::editPressed(int row)
{
    // The row number comes from the view, so it is checked against the list as it is now.
    if (!m_items || row < 0 || row >= m_items->size())
        return;
    const AccessControlListItem item = m_items->at(row);
    if (!item.publicKey)
        return;
    detachTask(editContactPermissions(item.name, *item.publicKey, item.contactType, item.item.permissions),
               QStringLiteral("a user's permissions"));
}

void AccessControlScreenState::revokePressed(int row)
{
    if (!m_items || row < 0 || row >= m_items->size())
        return;
    // The task gets a copy of the row, so later changes to the list do not alter what is being
    // revoked.
    detachTask(revokeAccess(m_items->at(row)), QStringLiteral("revoking a user"));
}

QString AccessControlAddUserScreen::routeName() { return NavigationHost::routeFor(QStringLiteral("AccessControlAddUserScreen")); }

QCoro::Task<std::optional<QVariant>> AccessControlAddUserScreen::open(AddUserOpening opening)
{
    // The opening is a struct with a whole contact in it, so it is parked and only its integer
    // ticket travels as a view property; setTicket exchanges it for the struct.
    const int ticket = ScreenArguments<AddUserOpening>::park(std::move(opening));
    const QUrl view(ScreenUtil::viewUrl(QStringLiteral("AccessControlAddUserScreen")));
    return NavigationHost::instance()->push(view, {{QStringLiteral("ticket"), ticket}}, routeName());
}

AccessControlAddUserScreenState::AccessControlAddUserScreenState(QObject *parent) : QObject(parent) {}

void AccessControlAddUserScreenState::setTicket(int ticket)
{
    m_ticket = ticket;
    // A ticket that yields no opening leaves the fields at their defaults.
    if (const std::optional<AddUserOpening> opening = ScreenArguments<AddUserOpening>::take(ticket))
        open(*opening);
}

void AccessControlAddUserScreenState::open(const AddUserOpening &opening)
{
    m_opening = opening;
    // Only an edit brings permissions along; for a new user the defaults stay.
    if (opening.permissions) {
        m_role = opening.permissions->role();
        m_alertsLo = opening.permissions->isRecvAlertsLoEnabled();
        m_alertsHi = opening.permissions->isRecvAlertsHiEnabled();
    }
    Q_EMIT openingChanged();
    Q_EMIT changed();
}

QString AccessControlAddUserScreenState::subtitle() const { return KnownRepeaters::displayName(m_opening.node); }

QString AccessControlAddUserScreenState::shortKey() const { return ContactUtil::formatPublicKeyShort(m_opening.publicKey); }

// The node's type decides, not the user's: a chat user on a sensor node gets the alert switches.
bool AccessControlAddUserScreenState::showAlerts() const { return m_opening.node.type == Constants::advTypes.sensor; }

void AccessControlAddUserScreenState::setRole(int role)
{
    // An unchanged value emits nothing, so a control bound in both directions does not set off
    // another round. The alert setters do the same.
    if (role == m_role)
        return;
    m_role = role;
    Q_EMIT changed();
}

void AccessControlAddUserScreenState::setAlertsLo(bool on)
{
    if (on == m_alertsLo)
        return;
    m_alertsLo = on;
    Q_EMIT changed();
}

void AccessControlAddUserScreenState::setAlertsHi(bool on)
{
    if (on == m_alertsHi)
        return;
    m_alertsHi = on;
    Q_EMIT changed();
}

QCoro::Task<> AccessControlAddUserScreenState::save()
{
    // A second press while a save is running sends no second command.
    if (m_saving)
        co_return;
    QPointer<AccessControlAddUserScreenState> self(this);
    m_saving = true;
    Q_EMIT changed();
    // Taken once before the await, so the command sent and the result handed back agree even if
    // the controls are changed in the meantime.
    const AclPermissions chosen = permissions();
    const AccessControlResult result{m_opening.contactType, m_opening.name, m_opening.publicKey, chosen};
    // Copied into the task because the command needs the key without relying on the screen's
    // members.
    const QByteArray node = m_opening.node.publicKey;
    std::exception_ptr failure;
    QString reply;
    try {
        Connection &connection = ConnectionManager::instance().connection();
        // Once taken, the node's reply is told after the screen closed: it says whether the change took.
        const QString command = AccessControlRows::setPermCommand(result.publicKey, chosen.value);
        QCoro::Task<QString> running = connection.runCliCommand(node, command, Connection::cliExtraMillis, m_closing.token(),
                                                                  OnceTaken::AnswerKept);
        reply = co_await std::move(running);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The screen stays open after a failure with its choices intact, and clearing the flag
        // lets the user save again.
        if (self) {
            m_saving = false;
            Q_EMIT changed();
        }
        // A save its closed screen stopped says nothing.
        QCoro::Task<> shown = DialogUtil::showErrorException(failure);
        co_await std::move(shown);
        co_return;
    }
    // Any reply closes with the new permissions: the list shows them until its next fetch, beside the
    // node's reply, which says whether it took them.
    if (self)
        ScreenUtil::closeIfOnTop(AccessControlAddUserScreen::routeName(), result.toVariant());
    QCoro::Task<> shown = reply.startsWith(QLatin1String("OK")) ? DialogUtil::showSuccessMessage(updated)
                                                                : DialogUtil::showErrorMessage(reply);
    co_await std::move(shown);
}

void AccessControlAddUserScreenState::savePressed() { detachTask(save(), QStringLiteral("saving a user's permissions")); }
