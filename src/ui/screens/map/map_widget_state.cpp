/*
 * Feeds a map with the stored contacts plus the connected radio's own node. Once the preferences
 * are read, a database subscription delivers contact lists; each delivery replaces m_contacts and
 * is passed on through onDelivered. redraw filters that list and builds the marker and result rows
 * from it. A change of database or of the radio's self info starts the subscription again. Rows
 * carry string keys, which taps and result lookups resolve against the current m_contacts.
 */
#include "ui/screens/map/map_widget_state.h"

#include "radio/constants.h"
#include "radio/utils/clock.h"
#include "radio/utils/hex_util.h"
#include "radio/utils/task_util.h"
#include "radio/utils/time_util.h"
#include "services/manager/connection_manager.h"
#include "services/manager/request_manager.h"
#include "services/utils/contact_util.h"
#include "store/manager/database_manager.h"
#include "store/preferences.h"
#include "ui/host/navigation_host.h"
#include "ui/map/map_tile_layer.h"
#include "ui/map/map_view.h"
#include "ui/screens/contacts/contact_screen_state.h"
#include "ui/screens/main/contacts_tab_state.h"
#include "ui/screens/map/map_position_sheet.h"
#include "ui/screens/map/map_rows.h"
#include "ui/screens/rows_model.h"
#include "ui/screens/screen_util.h"
#include "ui/utils/dialog_util.h"

#include <algorithm>

namespace {
const QString selfKey = QStringLiteral("self");
} // namespace

QString MapScreen::routeName() { return NavigationHost::routeFor(QStringLiteral("MapScreen")); }

QCoro::Task<> MapScreen::open(GeoPosition position, double zoom)
{
    return NodeMapState::openCentredOn(QStringLiteral("MapScreen"), position, zoom);
}

MapWidgetState::MapWidgetState(QObject *parent) : NodeMapState(parent) {}

MapWidgetState::~MapWidgetState()
{
    // Cut here because QObject's own destructor would do it only after this class's members are
    // gone, and both handlers use m_subscription.
    disconnect(m_databaseChanges);
    disconnect(m_selfInfoChanges);
}

Contact MapWidgetState::ownNode(const SelfInfoResponse &self)
{
    Contact own;
    // This id marks the own node: keyOf, redraw and markerTapped all test for it, so a change here
    // must be made there too.
    own.id = -1;
    own.publicKey = self.publicKey;
    own.type = self.type;
    own.advName = self.name;
    own.advLat = self.advLat;
    own.advLon = self.advLon;
    return own;
}

QString MapWidgetState::displayName(const Contact &contact) { return contact.customName.value_or(contact.advName); }

QList<Contact> MapWidgetState::filterContacts(const QList<Contact> &contacts, const QStringList &filter)
{
    QList<Contact> passed;
    // The own node is tested like any contact, so a filter can hide it.
    for (const Contact &contact : contacts)
        if (ContactsTabState::passesFilters(contact, filter))
            passed.append(contact);
    return passed;
}

QList<Contact> MapWidgetState::searchedContacts(const QList<Contact> &filtered, const QString &searchText)
{
    // Names compare by code unit, so "Zoe" sorts before "anna".
    return searched(filtered, searchText, &displayName,
                    [](const Contact &a, const Contact &b) { return displayName(a) < displayName(b); });
}

QString MapWidgetState::searchLabelFor(qsizetype count, const QStringList &filter)
{
    // Only a single filter value words the label; none or several pass an empty string.
    return NodeMapState::searchLabelFor(count, filter.size() == 1 ? filter.first() : QString());
}

QString MapWidgetState::keyOf(const Contact &contact)
{
    // The fixed key keeps the own node's row apart from a stored contact that has the same public
    // key.
    return contact.id == -1 ? selfKey : HexUtil::bytesToHex(contact.publicKey);
}

// The pointer leads into m_contacts and is valid only until the next delivery replaces the list,
// so don't keep it across an await.
const Contact *MapWidgetState::contactOf(const QString &key) const
{
    for (const Contact &contact : m_contacts)
        if (keyOf(contact) == key)
            return &contact;
    return nullptr;
}

void MapWidgetState::componentComplete()
{
    QPointer<MapWidgetState> self(this);
    m_databaseChanges = connect(&DatabaseManager::instance(), &DatabaseManager::databaseChangedStream, this,
                                [this](const std::shared_ptr<Database> &) {
                                    clearFitted();
                                    initContactsSubscription();
                                });
    // The own node is added while a delivery is handled, so new self info needs a fresh
    // subscription to reach the map.
    m_selfInfoChanges = connect(&ConnectionManager::instance(), &ConnectionManager::selfInfoChangedStream, this,
                                [this](const SelfInfoResponse &) { initContactsSubscription(); });
    startRedrawTimer();
    detachTask(open(), QStringLiteral("the contacts map"));
}

QCoro::Task<> MapWidgetState::open()
{
    QPointer<MapWidgetState> self(this);
    // The preferences come first, so that the subscription started below meets the stored filter
    // rather than the initial one.
    QCoro::Task<> loading = loadPreferences();
    co_await std::move(loading);
    if (self)
        self->initContactsSubscription();
}

QCoro::Task<> MapWidgetState::loadPreferences()
{
    QPointer<MapWidgetState> self(this);
    QCoro::Task<QStringList> readingFilter = readOrDefault(Preferences::filterMapContactsBy());
    const QStringList filter = co_await std::move(readingFilter);
    QCoro::Task<bool> readingLastHeard = readOrDefault(Preferences::isMapLastHeardEnabled());
    const bool lastHeard = co_await std::move(readingLastHeard);
    // The screen may have closed during the reads. Both values wait in locals until here and are
    // applied together.
    if (!self)
        co_return;
    self->m_filter = filter;
    self->setShowLastHeard(lastHeard);
    self->redraw();
}

// Without a database the subscription returned is empty and deliver is not called. The receiver
// serves only as a sign of life: once it is destroyed, deliveries are dropped.
Subscription MapWidgetState::watchContactsWithOwnNode(const QObject *receiver, std::function<void(QList<Contact>)> deliver)
{
    const std::shared_ptr<Database> database = DatabaseManager::database();
    if (!database)
        return {};
    QPointer<const QObject> alive(receiver);
    return database->watchContacts([alive, deliver = std::move(deliver)](QList<Contact> rows) {
        if (!alive)
            return;
        // Self info is read at each delivery, not when subscribing, so the own node is as current
        // as the rows. It comes last in the list, and is left out when no self info is known.
        if (const std::optional<SelfInfoResponse> &self = ConnectionManager::instance().currentSelfInfo())
            rows.append(ownNode(*self));
        deliver(std::move(rows));
    });
}

void MapWidgetState::initContactsSubscription()
{
    // Capturing plain this is enough, as watchContactsWithOwnNode checks the receiver before it
    // calls deliver.
    m_subscription = watchContactsWithOwnNode(this, [this](QList<Contact> rows) {
        m_contacts = std::move(rows);
        onDelivered();
    });
}

// The same filter and position test as in redraw, so the camera is fitted to just the contacts
// that get a marker.
QList<GeoPosition> MapWidgetState::fitPositions() const { return MapRows::positionsOf(filterContacts(m_contacts, m_filter)); }

void MapWidgetState::redraw()
{
    const QList<Contact> filtered = filterContacts(m_contacts, m_filter);
    QList<QVariantMap> markerRows;
    // Contacts without a position get no marker. The search text plays no part here: it narrows
    // the results, not the markers.
    for (const auto &[contact, position] : MapRows::placed(filtered))
        markerRows.append(MapRows::markerRow(keyOf(contact), displayName(contact), contact.type, position,
                                             lastHeardText(contact.lastMod), contact.id == -1));
    QList<QVariantMap> resultRows;
    // Results are built only while something is typed. They include contacts without a position,
    // flagged by hasPosition.
    if (!searchText().isEmpty())
        for (const Contact &contact : searchedContacts(filtered, searchText()))
            resultRows.append(MapRows::resultRow(keyOf(contact), displayName(contact), contact.type, contact.publicKey,
                                                 ContactUtil::getPosition(contact).has_value()));
    // The label counts markers, the own node included: of 10 contacts passing the filter with 7
    // placed, it says 7, though a search can find all 10.
    setRows(markerRows, resultRows, searchLabelFor(markerRows.size(), m_filter));
}

QCoro::Task<> MapWidgetState::toggleMapContactsFilter(QString value)
{
    // The chosen value replaces the whole filter list. The map is redrawn before the value is
    // stored, so it doesn't wait for the write, and no member is used after the await.
    m_filter = QStringList{value};
    redraw();
    QCoro::Task<> storing = Preferences::filterMapContactsBy().set(m_filter);
    co_await std::move(storing);
}

QCoro::Task<> MapWidgetState::setAsMyPosition(GeoPosition position)
{
    QPointer<MapWidgetState> self(this);
    QCoro::Task<> saving = RequestManager::instance().setAdvertLatLong(position);
    co_await std::move(saving);
    // The new subscription's deliveries add the own node again from the self info held by then.
    if (self)
        self->initContactsSubscription();
}

void MapWidgetState::chooseFilter(const QString &value) { detachTask(toggleMapContactsFilter(value), QStringLiteral("the map filter")); }

void MapWidgetState::refresh()
{
    clearFitted();
    // Redraws at once from the contacts already held; the new subscription then brings a fresh
    // list.
    redraw();
    initContactsSubscription();
}

void MapWidgetState::markerTapped(const QString &key)
{
    const Contact *contact = contactOf(key);
    // The list may have changed since the marker was drawn, so a key that is no longer found is
    // ignored.
    if (!contact)
        return;
    // The own node gets a message instead of the contact screen.
    if (contact->id == -1) {
        detachTask(DialogUtil::showInfoMessage(QStringLiteral("This is your companion radio position."), displayName(*contact)),
                   QStringLiteral("the own position"));
        return;
    }
    detachTask(ContactScreen::open(contact->publicKey), QStringLiteral("a contact from the map"));
}

// Two levels of none: the outer one means that the key matches no contact, the inner one that the
// contact is there but has no position.
std::optional<std::optional<GeoPosition>> MapWidgetState::resultPosition(const QString &key) const
{
    const Contact *contact = contactOf(key);
    if (!contact)
        return std::nullopt;
    return ContactUtil::getPosition(*contact);
}

QString MapWidgetState::noPositionText() const { return QStringLiteral("Contact doesn't have a valid position."); }

void MapWidgetState::longPressed(double latitude, double longitude)
{
    QPointer<MapWidgetState> self(this);
    // The sheet can outlast this map, so the step holds a guarded pointer and does nothing once
    // the map is gone.
    const auto setPosition = [self](GeoPosition point) {
        if (self)
            detachTask(self->setAsMyPosition(point), QStringLiteral("setting the own position"));
    };
    detachTask(MapPositionSheetState::open(GeoPosition{latitude, longitude}, MapPositionSheetState::positionActions(setPosition)),
               QStringLiteral("the position sheet"));
}
