/*
 * Backs a contact's details screen: it turns the watched database row into display texts and the
 * taps on cards, rows and buttons into radio requests or further screens. componentComplete()
 * starts the watch, each delivery goes through onContact(), and contactChanged makes the view read
 * its properties again. Which cards and rows appear depends on the contact's type; their titles
 * are also the names that cardPressed() and toolRowPressed() compare, so both sides must change
 * together. Taps start detached coroutines, which copy the row before a wait and check through a
 * QPointer that the state still exists before touching it afterwards.
 */
#include "ui/screens/contacts/contact_screen_state.h"

#include "radio/utils/hex_util.h"
#include "radio/utils/json_util.h"
#include "radio/utils/task_util.h"
#include "radio/utils/time_util.h"
#include "services/manager/request_manager.h"
#include "services/utils/contact_util.h"
#include "store/manager/database_manager.h"
#include "store/utils/path_util_rows.h"
#include "ui/host/navigation_host.h"
#include "ui/screens/contacts/contact_permissions_screen_state.h"
#include "ui/screens/remote/remote_login_screen_state.h"
#include "ui/screens/telemetry/contact_telemetry_screen_state.h"
#include "ui/screens/contacts/rename_contact_screen_state.h"
#include "ui/screens/contacts/set_contact_path_screen_state.h"
#include "ui/screens/contacts/share_contact_sheet_state.h"
#include "ui/screens/conversation/contact_messages_screen_state.h"
#include "ui/screens/map/map_widget_state.h"
#include "ui/screens/screen_util.h"
#include "ui/screens/tools/find_path_screen_state.h"
#include "ui/utils/clipboard_util.h"
#include "ui/utils/dialog_util.h"
#include "ui/utils/navigation_util.h"

#include <QPointer>

namespace {
// One opener for the whole process, created empty on first use. An empty std::function tests as
// false, which is how viewOnMap() knows to open the normal map.
ContactScreen::MapOpener &installedMapOpener()
{
    static ContactScreen::MapOpener opener;
    return opener;
}

bool oneOf(qint64 type, std::initializer_list<qint64> types) { return std::find(types.begin(), types.end(), type) != types.end(); }
} // namespace

QString ContactScreen::routeName() { return NavigationHost::routeFor(QStringLiteral("ContactScreen")); }

QCoro::Task<std::optional<QVariant>> ContactScreen::open(QByteArray publicKey)
{
    const QUrl view(ScreenUtil::viewUrl(QStringLiteral("ContactScreen")));
    const QVariantMap properties{{QStringLiteral("publicKeyHex"), HexUtil::bytesToHex(publicKey)}};
    return NavigationHost::instance()->push(view, properties, routeName());
}

// Passing an empty opener restores the normal map screen.
void ContactScreen::setMapOpener(MapOpener opener) { installedMapOpener() = std::move(opener); }

const ContactScreen::MapOpener &ContactScreen::mapOpener() { return installedMapOpener(); }

// All three are on, so in cards() and toolRows() the contact type alone decides; other
// combinations reach cardsFor() and toolRowsFor() only as arguments.
ContactScreenEntries ContactScreen::availableEntries()
{
    return ContactScreenEntries{.remoteLogin = true, .telemetry = true, .map = true};
}

// With all entries on, type 1 gives Message, Favourite, Telemetry, Share, while type 3 gives
// Manage, Favourite, Share.
QStringList ContactScreen::cardsFor(std::optional<qint64> type, const ContactScreenEntries &entries)
{
    if (!type)
        return {};
    QStringList cards;
    if (*type == 1)
        cards << QStringLiteral("Message");
    // These are the types openManagement() has a case for; a type added here needs a case there
    // too, or its card does nothing.
    if (entries.remoteLogin && oneOf(*type, {2, 3, 4}))
        cards << QStringLiteral("Manage");
    cards << QStringLiteral("Favourite");
    if (entries.telemetry && oneOf(*type, {1, 2, 4}))
        cards << QStringLiteral("Telemetry");
    cards << QStringLiteral("Share");
    return cards;
}

// Without a row and with the map on, the result is just Permissions and View on Map. Type 2 with
// all entries on gives Favourite, Ping (Zero Hop), Permissions, Remote Management, View on Map,
// View Telemetry, Share, Remove Contact.
QStringList ContactScreen::toolRowsFor(std::optional<qint64> type, const ContactScreenEntries &entries)
{
    QStringList rows;
    if (type)
        rows << QStringLiteral("Favourite");
    if (type && *type == 1)
        rows << QStringLiteral("Send a Message");
    if (type && oneOf(*type, {2, 3}))
        rows << QStringLiteral("Ping (Zero Hop)");
    // Needs only the key the screen was opened with, so it is offered before a row has arrived.
    rows << QStringLiteral("Permissions");
    if (type && entries.remoteLogin && oneOf(*type, {2, 3, 4}))
        rows << QStringLiteral("Remote Management");
    if (entries.map)
        rows << QStringLiteral("View on Map");
    if (type && entries.telemetry && oneOf(*type, {1, 2, 4}))
        rows << QStringLiteral("View Telemetry");
    // Sharing and removing need the row; without one they would be buttons that do nothing.
    if (type)
        rows << QStringLiteral("Share") << QStringLiteral("Remove Contact");
    return rows;
}

// Coordinates are stored as millionths of a degree: advLat 51500000 and advLon -120000 stand for
// 51.5 and -0.12. The cast to double comes before the division, so the fraction is kept.
QString ContactScreen::positionText(const Contact &contact)
{
    return JsonUtil::decimalText(double(contact.advLat) / 1e6) + QStringLiteral(", ")
        + JsonUtil::decimalText(double(contact.advLon) / 1e6);
}

ContactScreenState::ContactScreenState(QObject *parent) : QObject(parent) {}

QString ContactScreenState::publicKeyHex() const { return HexUtil::bytesToHex(m_publicKey); }

void ContactScreenState::setPublicKeyHex(const QString &hex)
{
    m_publicKey = HexUtil::hexToBytes(hex);
    Q_EMIT contactChanged();
}

// The key must be set by now, since the watch is bound to its current value. Without a database no
// row arrives and the placeholders stay.
void ContactScreenState::componentComplete()
{
    std::shared_ptr<Database> database = DatabaseManager::database();
    if (!database)
        return;
    QPointer<ContactScreenState> self(this);
    m_subscription = database->watchContact(m_publicKey, [self](const std::optional<Contact> &contact) {
        if (self)
            self->onContact(contact);
    });
}

// Computes the longer texts once per delivery and keeps them, so their getters are plain reads.
// All are set before the single signal, so the view never sees texts of two different rows mixed.
void ContactScreenState::onContact(const std::optional<Contact> &contact)
{
    if (!contact)
        return;
    m_contact = contact;
    m_publicKeyText = HexUtil::bytesToHex(contact->publicKey);
    m_positionText = ContactScreen::positionText(*contact);
    // Worked out at delivery, so the distance changes only when the row is delivered again.
    m_distanceText = ContactUtil::getDistanceAway(*contact).value_or(QStringLiteral("Unknown"));
    m_lastAdvertText =
        contact->lastAdvert == 0 ? QString() : TimeUtil::formatTimestampToDateTimeString(contact->lastAdvert * 1000);
    m_hopsText = PathUtilRows::getContactHopsAwayAsString(*contact);
    m_outPathText = PathUtilRows::getContactOutPathAsString(*contact);
    Q_EMIT contactChanged();
}

// The custom name wins over the advertised one; the question marks stand in until the first row
// arrives.
QString ContactScreenState::displayName() const
{
    return m_contact ? m_contact->customName.value_or(m_contact->advName) : QStringLiteral("???");
}

QString ContactScreenState::shortKey() const
{
    return m_contact ? ContactUtil::formatPublicKeyShort(m_contact->publicKey) : QStringLiteral("<...>");
}

QString ContactScreenState::typeText() const
{
    return m_contact ? ContactUtil::getLabelForContactType(m_contact->type) : QStringLiteral("Unknown");
}

// Unlike the cached date text, the age is worked out on each read because it depends on the
// current time. The view reads it again when contactChanged fires.
QString ContactScreenState::lastAdvertLabel() const
{
    if (!m_contact || m_contact->lastAdvert == 0)
        return QStringLiteral("Unknown");
    return TimeUtil::getTimeAgo(m_contact->lastAdvert * 1000);
}

// A missing row is passed on as no type, which yields an empty list.
QStringList ContactScreenState::cards() const
{
    return ContactScreen::cardsFor(m_contact ? std::optional<qint64>(m_contact->type) : std::nullopt,
                                   ContactScreen::availableEntries());
}

QStringList ContactScreenState::toolRows() const
{
    return ContactScreen::toolRowsFor(m_contact ? std::optional<qint64>(m_contact->type) : std::nullopt,
                                      ContactScreen::availableEntries());
}

// Shared by the card and the row. The new value is the opposite of bit 0 in the copied row: flags
// 5 has the bit set, so false is requested; flags 4 requests true.
QCoro::Task<> ContactScreenState::updateFavourite()
{
    if (!m_contact)
        co_return;
    QPointer<ContactScreenState> self(this);
    // A copy, because a delivery may replace m_contact while the request is running.
    const Contact row = *m_contact;
    // A counter rather than a bool, since taps on the row may overlap: with two running it is 2,
    // and the first to finish leaves 1, so the screen stays busy until the second is done.
    ++m_favouriteUpdates;
    Q_EMIT busyChanged();
    QCoro::Task<> updating = RequestManager::instance().updateContactIsFavourite(row, !(row.flags & 1));
    co_await std::move(updating);
    if (!self)
        co_return;
    --self->m_favouriteUpdates;
    Q_EMIT self->busyChanged();
}

// The check works because updateFavourite() raises the counter before its first wait, so a second
// tap already finds it above zero.
QCoro::Task<> ContactScreenState::toggleFavouriteFromCard()
{
    if (isUpdatingFavourite())
        co_return;
    QCoro::Task<> updating = updateFavourite();
    co_await std::move(updating);
}

// Overlapping calls each take the row as last delivered, so two quick taps may both request the
// same value.
QCoro::Task<> ContactScreenState::toggleFavouriteFromRow()
{
    QCoro::Task<> updating = updateFavourite();
    co_await std::move(updating);
}

// The flag is set before the wait, so a second tap during a ping returns at once.
QCoro::Task<> ContactScreenState::ping()
{
    if (m_isPinging || !m_contact)
        co_return;
    QPointer<ContactScreenState> self(this);
    const Contact row = *m_contact;
    m_isPinging = true;
    Q_EMIT busyChanged();
    QCoro::Task<> pinging = RequestManager::instance().pingContact(row);
    co_await std::move(pinging);
    if (!self)
        co_return;
    self->m_isPinging = false;
    Q_EMIT self->busyChanged();
}

QCoro::Task<> ContactScreenState::remove()
{
    if (!m_contact)
        co_return;
    QPointer<ContactScreenState> self(this);
    QCoro::Task<bool> removing = RequestManager::instance().removeContact(m_publicKey);
    const bool removed = co_await std::move(removing);
    // Closes the screen only after a successful removal and only if it is still on top, so a
    // screen opened over it meanwhile is left alone.
    if (removed && self)
        ScreenUtil::closeIfOnTop(ContactScreen::routeName());
}

QCoro::Task<> ContactScreenState::forgetPosition()
{
    if (!m_contact)
        co_return;
    QPointer<ContactScreenState> self(this);
    QCoro::Task<bool> asking = DialogUtil::showConfirmDialog(
        QStringLiteral("Are you sure you want to forget this contact's position? It will appear again if this contact "
                       "shares it in an advert or you request their telemetry."),
        QStringLiteral("Forget Position"));
    const bool confirmed = co_await std::move(asking);
    // The dialog may stay open for long, so the object and the row are checked again. The request
    // then uses the row as it is now, not as it was when the question appeared.
    if (!confirmed || !self || !self->m_contact)
        co_return;
    QCoro::Task<> forgetting = RequestManager::instance().forgetContactPosition(*self->m_contact);
    co_await std::move(forgetting);
}

// Also runs without a row: that counts as having no position and ends in the message below.
QCoro::Task<> ContactScreenState::viewOnMap()
{
    const std::optional<GeoPosition> position =
        m_contact ? ContactUtil::getPosition(*m_contact) : std::optional<GeoPosition>();
    if (position) {
        // The installed opener is called directly, while the map screen is detached, so this
        // coroutine ends without waiting for the map to close.
        if (ContactScreen::mapOpener())
            ContactScreen::mapOpener()(*position, 16);
        else
            detachTask(MapScreen::open(*position, 16), QStringLiteral("the contact's map"));
        co_return;
    }
    QCoro::Task<> shown = DialogUtil::showInfoMessage(QStringLiteral("This contact doesn't have a valid position"));
    co_await std::move(shown);
}

// The names are the titles from cardsFor(); one that matches none is ignored.
void ContactScreenState::cardPressed(const QString &card)
{
    if (!m_contact)
        return;
    if (card == QLatin1String("Message"))
        detachTask(ContactMessagesScreen::open(m_publicKey), QStringLiteral("a conversation"));
    else if (card == QLatin1String("Favourite"))
        detachTask(toggleFavouriteFromCard(), QStringLiteral("the favourite card"));
    else if (card == QLatin1String("Share"))
        detachTask(ContactShareUtil::shareContact(*m_contact), QStringLiteral("sharing a contact"));
    else if (card == QLatin1String("Manage"))
        openManagement();
    else if (card == QLatin1String("Telemetry"))
        openTelemetry();
}

// Reads m_contact without a check, so callers must make sure there is a row, as cardPressed() and
// toolRowPressed() do.
void ContactScreenState::openManagement()
{
    switch (m_contact->type) {
    case 2: detachTask(NavigationUtil::navigateToRepeaterAdmin(*m_contact), QStringLiteral("a repeater's login")); break;
    case 3: detachTask(NavigationUtil::navigateToContact(*m_contact), QStringLiteral("a room's login")); break;
    case 4: detachTask(NavigationUtil::navigateToSensorAdmin(*m_contact), QStringLiteral("a sensor's login")); break;
    default: break;
    }
}

// These two rows are handled ahead of the row check because toolRowsFor() offers them without a
// contact as well.
void ContactScreenState::toolRowPressed(const QString &row)
{
    if (row == QLatin1String("Permissions"))
        detachTask(ContactPermissionsScreen::open(m_publicKey), QStringLiteral("the permissions screen"));
    else if (row == QLatin1String("View on Map"))
        detachTask(viewOnMap(), QStringLiteral("the contact's map"));
    if (!m_contact)
        return;
    if (row == QLatin1String("Favourite"))
        detachTask(toggleFavouriteFromRow(), QStringLiteral("the favourite row"));
    else if (row == QLatin1String("Send a Message"))
        detachTask(ContactMessagesScreen::open(m_publicKey), QStringLiteral("a conversation"));
    else if (row == QLatin1String("Ping (Zero Hop)"))
        detachTask(ping(), QStringLiteral("a ping"));
    else if (row == QLatin1String("Share"))
        detachTask(ContactShareUtil::shareContact(*m_contact), QStringLiteral("sharing a contact"));
    else if (row == QLatin1String("Remove Contact"))
        detachTask(remove(), QStringLiteral("removing a contact"));
    else if (row == QLatin1String("Remote Management"))
        openManagement();
    else if (row == QLatin1String("View Telemetry"))
        openTelemetry();
}

// Needs a row, like openManagement(). Types other than 2 go straight to the telemetry screen.
void ContactScreenState::openTelemetry()
{
    if (m_contact->type != 2) {
        detachTask(ContactTelemetryScreen::open(false, m_publicKey), QStringLiteral("a contact's telemetry"));
        return;
    }
    // A repeater answers telemetry requests only after a login; the login then opens the telemetry.
    const QByteArray key = m_publicKey;
    // Takes copies of the row and the key, so the callback after the login does not depend on this
    // state still being alive.
    RemoteLoginScreen::Opening opening{
        .kind = RemoteNodeKind::Repeater,
        .contact = *m_contact,
        .afterLogin = [key](const LoginSuccessPush &) {
            detachTask(ContactTelemetryScreen::open(false, key), QStringLiteral("a repeater's telemetry"));
        },
        .prompt = QStringLiteral("Please log in to view repeater telemetry."),
        .hint = QStringLiteral("Admins have access to all telemetry, guests have access to basic telemetry."),
    };
    detachTask(RemoteLoginScreen::open(std::move(opening)), QStringLiteral("a repeater's telemetry login"));
}

void ContactScreenState::avatarPressed()
{
    if (m_contact)
        detachTask(DialogUtil::showInfoMessage(ContactUtil::getLabelForContactType(m_contact->type),
                                               QStringLiteral("Contact Type")),
                   QStringLiteral("the contact type"));
}

void ContactScreenState::avatarLongPressed()
{
    if (m_contact)
        detachTask(FindPathScreen::open(*m_contact), QStringLiteral("path finding"));
}

void ContactScreenState::renamePressed()
{
    if (m_contact)
        detachTask(RenameContactScreen::open(*m_contact), QStringLiteral("the rename screen"));
}

// The check on m_contact also covers the text, because onContact() fills both together.
void ContactScreenState::copyKeyPressed()
{
    if (m_contact)
        detachTask(ClipboardUtil::copy(m_publicKeyText), QStringLiteral("copying a key"));
}

void ContactScreenState::copyPositionPressed()
{
    if (m_contact)
        detachTask(ClipboardUtil::copy(m_positionText), QStringLiteral("copying a position"));
}

// Needs no check here, since forgetPosition() returns by itself when there is no row.
void ContactScreenState::forgetPositionPressed() { detachTask(forgetPosition(), QStringLiteral("forgetting a position")); }

// Only the key is sent, so the stored path in m_contact stays as it is until the watch delivers a
// changed row.
void ContactScreenState::resetPathPressed()
{
    if (m_contact)
        detachTask(RequestManager::instance().resetContactPath(m_publicKey), QStringLiteral("resetting a path"));
}

void ContactScreenState::editPathPressed()
{
    if (m_contact)
        detachTask(SetContactPathScreen::open(*m_contact), QStringLiteral("the path editor"));
}
