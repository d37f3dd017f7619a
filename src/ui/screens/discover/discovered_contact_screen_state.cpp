/*
 * Shows one heard node, found by its public key. open pushes the view with the key as hex, the
 * view's state takes it through setPublicKeyHex, and componentComplete then starts two database
 * watches. onNode turns each delivered row into stored display texts, onContacts keeps the contact
 * list, and both emit nodeChanged, the one signal behind the screen's properties. cards picks the
 * buttons from the row and the contacts, and their names come back through cardPressed. Actions
 * run as detached coroutines, so whatever they need after a suspension is copied or guarded
 * beforehand.
 */
#include "ui/screens/discover/discovered_contact_screen_state.h"

#include "radio/utils/hex_util.h"
#include "radio/utils/json_util.h"
#include "radio/utils/task_util.h"
#include "radio/utils/time_util.h"
#include "services/utils/contact_util.h"
#include "services/utils/discovered_contact_util.h"
#include "store/manager/database_manager.h"
#include "store/utils/path_util_rows.h"
#include "ui/host/navigation_host.h"
#include "ui/screens/contacts/contact_screen_state.h"
#include "ui/screens/contacts/share_contact_sheet_state.h"
#include "ui/screens/discover/discovered_contact_add.h"
#include "ui/screens/map/discover_map_widget_state.h"
#include "ui/screens/paths/view_path_screen_state.h"
#include "ui/screens/screen_util.h"
#include "ui/utils/clipboard_util.h"
#include "ui/utils/dialog_util.h"

#include <QPointer>

QString DiscoveredContactScreen::routeName() { return NavigationHost::routeFor(QStringLiteral("DiscoveredContactScreen")); }

QCoro::Task<std::optional<QVariant>> DiscoveredContactScreen::open(QByteArray publicKey)
{
    const QUrl view(ScreenUtil::viewUrl(QStringLiteral("DiscoveredContactScreen")));
    // The key crosses into QML as text; the property name must match publicKeyHex, whose setter
    // turns it back into bytes.
    const QVariantMap properties{{QStringLiteral("publicKeyHex"), HexUtil::bytesToHex(publicKey)}};
    return NavigationHost::instance()->push(view, properties, routeName());
}

DiscoveredContactScreenState::DiscoveredContactScreenState(QObject *parent) : QObject(parent) {}

QString DiscoveredContactScreenState::publicKeyHex() const { return HexUtil::bytesToHex(m_publicKey); }

void DiscoveredContactScreenState::setPublicKeyHex(const QString &hex)
{
    // The key has to be set before componentComplete, which passes it to the row's watch. A later
    // change alters publicKeyHex and hasAddedContact but does not move that watch to another node.
    m_publicKey = HexUtil::hexToBytes(hex);
    Q_EMIT nodeChanged();
}

// QML calls this once the initial properties are assigned, so the key is known here. Without a
// database no watch starts and the screen keeps its placeholders.
void DiscoveredContactScreenState::componentComplete()
{
    const std::shared_ptr<Database> database = DatabaseManager::database();
    if (!database)
        return;
    // The callbacks capture a guarded pointer instead of this, so a delivery after the screen's
    // destruction does nothing.
    QPointer<DiscoveredContactScreenState> self(this);
    m_contactsSubscription = database->watchContacts([self](const QList<Contact> &contacts) {
        if (self)
            self->onContacts(contacts);
    });
    m_nodeSubscription = database->watchDiscoveredContact(m_publicKey, [self](const std::optional<DiscoveredContact> &node) {
        if (self)
            self->onNode(node);
    });
}

QString DiscoveredContactScreenState::positionTextOf(const DiscoveredContact &node)
{
    // Millionths of a degree become degrees before formatting: 52520000 is 52.52, and 13000000 is
    // 13, written as "13.0".
    return JsonUtil::decimalText(double(node.advLat) / 1e6) + QStringLiteral(", ")
        + JsonUtil::decimalText(double(node.advLon) / 1e6);
}

void DiscoveredContactScreenState::onNode(const std::optional<DiscoveredContact> &node)
{
    if (!node)
        return;
    m_node = node;
    // The texts are worked out once per delivery and the getters return them as stored, so the
    // relative time in m_lastAdvertLabel is as old as the row's last delivery.
    m_publicKeyText = HexUtil::bytesToHex(node->publicKey);
    m_positionText = positionTextOf(*node);
    m_distanceText = DiscoveredContactUtil::getDistanceAway(*node).value_or(QStringLiteral("Unknown"));
    // The row's time is in seconds and is scaled to milliseconds: 1700000000 becomes
    // 1700000000000.
    m_lastAdvertLabel = TimeUtil::getTimeAgo(node->lastAdvert * 1000);
    m_lastAdvertText = TimeUtil::formatTimestampToDateTimeString(node->lastAdvert * 1000);
    m_hopsText = PathUtilRows::getDiscoveredContactAdvertHopsAwayAsString(*node);
    m_advertPathText = PathUtilRows::getDiscoveredContactAdvertPathAsString(*node);
    Q_EMIT nodeChanged();
}

void DiscoveredContactScreenState::onContacts(const QList<Contact> &contacts)
{
    m_contacts = contacts;
    // Contacts share the node's signal because cards depends on them: storing this key as a
    // contact turns "Add" into "Added" and "View" without a new delivery of the node's row.
    Q_EMIT nodeChanged();
}

QString DiscoveredContactScreenState::title() const { return m_node ? m_node->advName : QStringLiteral("???"); }

QString DiscoveredContactScreenState::shortKey() const
{
    return m_node ? ContactUtil::formatPublicKeyShort(m_node->publicKey) : QStringLiteral("<...>");
}

QString DiscoveredContactScreenState::typeText() const
{
    return m_node ? ContactUtil::getLabelForContactType(m_node->type) : QStringLiteral("Unknown");
}

bool DiscoveredContactScreenState::hasAddedContact() const
{
    // Compares with the key the screen was opened with, not with m_node, so it can be true before
    // the row has come.
    return DiscoveredContactAdd::hasAddedContact(m_contacts, m_publicKey);
}

QStringList DiscoveredContactScreenState::cards() const
{
    // A stored contact gives "Added", "View", "Share", even without a row; a row without a contact
    // gives "Add", "Share"; with neither, only "Share" remains. cardPressed matches these same
    // strings, so a changed text must be changed there too.
    QStringList cards;
    if (hasAddedContact())
        cards << QStringLiteral("Added") << QStringLiteral("View");
    else if (m_node)
        cards << QStringLiteral("Add");
    cards << QStringLiteral("Share");
    return cards;
}

QCoro::Task<> DiscoveredContactScreenState::addDiscoveredContact()
{
    if (!m_node)
        co_return;
    // The add goes on when the screen closes; it needs nothing of the screen after this.
    const DiscoveredContact node = *m_node;
    // The overwrite check reads the database and not m_contacts, which is empty until the first
    // delivery of the contacts.
    QCoro::Task<bool> asking = DiscoveredContactAdd::confirmOverwrite(node.publicKey);
    const bool confirmed = co_await std::move(asking);
    if (!confirmed)
        co_return;
    QCoro::Task<> adding = DiscoveredContactAdd::add(node);
    co_await std::move(adding);
}

QCoro::Task<> DiscoveredContactScreenState::viewAdvertPath()
{
    if (!m_node)
        co_return;
    // Only an absent path counts as unknown; a path that is present but empty still opens the path
    // screen.
    if (!m_node->advertPath) {
        QCoro::Task<> telling =
            DialogUtil::showInfoMessage(QStringLiteral("The advert path for this contact is unknown."), m_node->advName);
        co_await std::move(telling);
        co_return;
    }
    ViewPathScreen::Args args;
    args.path = *m_node->advertPath;
    args.originType = int(m_node->type);
    args.originName = m_node->advName;
    args.title = QStringLiteral("View Advert Path");
    args.bannerText = QStringLiteral("Your companion radio received this advert via the following path.");
    args.originLabel = QStringLiteral("Sent the advert");
    args.hopLabel = QStringLiteral("Repeated the advert");
    args.receiverLabel = QStringLiteral("You received the advert");
    // The arguments were copied from the node before this suspension and nothing of this object is
    // touched afterwards, so no guarded pointer is needed.
    QCoro::Task<std::optional<QVariant>> opening = ViewPathScreen::open(std::move(args));
    co_await std::move(opening);
}

QCoro::Task<> DiscoveredContactScreenState::viewOnMap()
{
    if (!m_node)
        co_return;
    // The position is a local copy, so the map opens at this point even if a new row arrives
    // meanwhile.
    const std::optional<GeoPosition> position = ContactUtil::getPosition(*m_node);
    if (!position) {
        QCoro::Task<> telling = DialogUtil::showInfoMessage(QStringLiteral("This node doesn't have a valid position"));
        co_await std::move(telling);
        co_return;
    }
    QCoro::Task<> opening = DiscoverMapScreen::open(*position, 16);
    co_await std::move(opening);
}

QCoro::Task<> DiscoveredContactScreenState::removeFromDiscover()
{
    // A second press would ask again once this screen has closed.
    if (!m_node || m_removing)
        co_return;
    m_removing = true;
    // The screen may be gone by the time the question is answered. The id is therefore copied now,
    // and self is checked before each later use of the object.
    QPointer<DiscoveredContactScreenState> self(this);
    const qint64 id = m_node->id;
    QCoro::Task<bool> asking =
        DialogUtil::showConfirmDialog(QStringLiteral("Are you sure you want to remove '%1'?").arg(m_node->advName),
                                      QStringLiteral("Remove from Discover"));
    const bool confirmed = co_await std::move(asking);
    if (!confirmed) {
        // Declining makes the row usable again; after a confirmation the flag stays set, so
        // further presses are ignored while the screen closes.
        if (self)
            self->m_removing = false;
        co_return;
    }
    // A confirmed removal goes ahead even if the screen has been destroyed. It is detached, so
    // closing the screen does not wait for the deletion.
    if (const std::shared_ptr<Database> database = DatabaseManager::database())
        detachTask(database->deleteDiscoveredContactById(id), QStringLiteral("removing a heard node"));
    if (self)
        ScreenUtil::closeIfOnTop(DiscoveredContactScreen::routeName());
}

void DiscoveredContactScreenState::share()
{
    if (m_node)
        detachTask(ContactShareUtil::shareDiscoveredContact(*m_node), QStringLiteral("sharing a heard node"));
}

// Returns at once, as the work runs in detached tasks. A name that matches no card does nothing.
void DiscoveredContactScreenState::cardPressed(const QString &card)
{
    if (card == QLatin1String("Add"))
        detachTask(addDiscoveredContact(), QStringLiteral("adding a heard node"));
    else if (card == QLatin1String("Added"))
        detachTask(DialogUtil::showInfoMessage(QStringLiteral("You've already added this node as a contact!")),
                   QStringLiteral("an added node"));
    else if (card == QLatin1String("View"))
        detachTask(ContactScreen::open(m_publicKey), QStringLiteral("a heard node's contact"));
    else if (card == QLatin1String("Share"))
        share();
}

// The strings must equal the names the view passes for its rows; an unmatched one is ignored.
// "Share" leads to the same function as the card of that name.
void DiscoveredContactScreenState::toolRowPressed(const QString &row)
{
    if (row == QLatin1String("View Advert Path"))
        detachTask(viewAdvertPath(), QStringLiteral("an advert path"));
    else if (row == QLatin1String("View on Discover Map"))
        detachTask(viewOnMap(), QStringLiteral("the heard-nodes map"));
    else if (row == QLatin1String("Share"))
        share();
    else if (row == QLatin1String("Remove from Discover"))
        detachTask(removeFromDiscover(), QStringLiteral("removing a heard node"));
}

void DiscoveredContactScreenState::avatarPressed()
{
    if (m_node)
        detachTask(DialogUtil::showInfoMessage(ContactUtil::getLabelForContactType(m_node->type),
                                               QStringLiteral("Contact Type")),
                   QStringLiteral("the node type"));
}

void DiscoveredContactScreenState::copyKeyPressed()
{
    // Copies the text stored by onNode, so the clipboard gets exactly the key text the screen
    // offers.
    if (m_node)
        detachTask(ClipboardUtil::copy(m_publicKeyText), QStringLiteral("copying a key"));
}

void DiscoveredContactScreenState::copyPositionPressed()
{
    if (m_node)
        detachTask(ClipboardUtil::copy(m_positionText), QStringLiteral("copying a position"));
}
