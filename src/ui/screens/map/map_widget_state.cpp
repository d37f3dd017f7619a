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
    const QUrl view(ScreenUtil::viewUrl(QStringLiteral("MapScreen")));
    const QVariantMap properties{
        {QStringLiteral("initialCentre"),
         QVariantMap{{QStringLiteral("latitude"), position.latitude}, {QStringLiteral("longitude"), position.longitude}}},
        {QStringLiteral("initialZoom"), zoom}};
    QCoro::Task<std::optional<QVariant>> pushed = NavigationHost::instance()->push(view, properties, routeName());
    co_await std::move(pushed);
}

MapWidgetState::MapWidgetState(QObject *parent)
    : QObject(parent),
      m_markers(new RowsModel({"key", "name", "contactType", "latitude", "longitude", "trailingText", "isSelf"}, this)),
      m_results(new RowsModel({"key", "name", "contactType", "shortKey", "hasPosition"}, this)),
      m_tileLayer(MapConstants::map().openStreetMap.toVariant())
{
    m_searchLabel = searchLabelFor(0, m_filter);
}

MapWidgetState::~MapWidgetState()
{
    disconnect(m_databaseChanges);
    disconnect(m_selfInfoChanges);
}

QVariant MapWidgetState::initialCentre() const
{
    if (!m_initialCentre)
        return {};
    return QVariantMap{{QStringLiteral("latitude"), m_initialCentre->latitude},
                       {QStringLiteral("longitude"), m_initialCentre->longitude}};
}

void MapWidgetState::setInitialCentre(const QVariant &centre)
{
    const QVariantMap map = centre.toMap();
    if (map.contains(QStringLiteral("latitude")) && map.contains(QStringLiteral("longitude")))
        m_initialCentre = GeoPosition{map.value(QStringLiteral("latitude")).toDouble(),
                                      map.value(QStringLiteral("longitude")).toDouble()};
    else
        m_initialCentre.reset();
    Q_EMIT initialChanged();
}

void MapWidgetState::setInitialZoom(double zoom)
{
    m_initialZoom = zoom >= 0 ? std::optional<double>(zoom) : std::nullopt;
    Q_EMIT initialChanged();
}

void MapWidgetState::setMap(MapView *map)
{
    if (m_map == map)
        return;
    disconnect(m_mapWidth);
    disconnect(m_mapHeight);
    m_map = map;
    // A map in a tab not shown has no size yet; it is placed when it gets one.
    if (map) {
        m_mapWidth = connect(map, &QQuickItem::widthChanged, this, &MapWidgetState::tryFit);
        m_mapHeight = connect(map, &QQuickItem::heightChanged, this, &MapWidgetState::tryFit);
    }
    Q_EMIT mapChanged();
}

void MapWidgetState::setSearchText(const QString &text)
{
    if (m_searchText == text)
        return;
    m_searchText = text;
    redraw();
}

void MapWidgetState::setTileLayer(const QVariant &layer)
{
    m_tileLayer = layer;
    Q_EMIT changed();
}

Contact MapWidgetState::ownNode(const SelfInfoResponse &self)
{
    Contact own;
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
    for (const Contact &contact : contacts)
        if (ContactsTabState::passesFilters(contact, filter))
            passed.append(contact);
    return passed;
}

QList<Contact> MapWidgetState::searchedContacts(const QList<Contact> &filtered, const QString &searchText)
{
    QList<Contact> sorted = filtered;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Contact &a, const Contact &b) { return displayName(a) < displayName(b); });
    if (searchText.isEmpty())
        return sorted;
    QList<Contact> found;
    for (const Contact &contact : std::as_const(sorted))
        if (ContactUtil::matchesSearch(displayName(contact), contact.publicKey, searchText))
            found.append(contact);
    return found;
}

QString MapWidgetState::searchLabelFor(qsizetype count, const QStringList &filter)
{
    const QString only = filter.size() == 1 ? filter.first() : QString();
    if (only == QLatin1String("chat"))
        return MapRows::searchLabel(count, QStringLiteral("User"), QStringLiteral("Users"));
    if (only == QLatin1String("repeater"))
        return MapRows::searchLabel(count, QStringLiteral("Repeater"), QStringLiteral("Repeaters"));
    if (only == QLatin1String("room"))
        return MapRows::searchLabel(count, QStringLiteral("Room Server"), QStringLiteral("Room Servers"));
    if (only == QLatin1String("favourite"))
        return MapRows::searchLabel(count, QStringLiteral("Favourite"), QStringLiteral("Favourites"));
    return MapRows::searchLabel(count, QStringLiteral("Node"), QStringLiteral("Nodes"));
}

QString MapWidgetState::keyOf(const Contact &contact)
{
    return contact.id == -1 ? selfKey : HexUtil::bytesToHex(contact.publicKey);
}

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
                                    m_fitted = false;
                                    initContactsSubscription();
                                });
    m_selfInfoChanges = connect(&ConnectionManager::instance(), &ConnectionManager::selfInfoChangedStream, this,
                                [this](const SelfInfoResponse &) { initContactsSubscription(); });
    // Last-heard ages advance without a new list.
    m_redrawTimer.setInterval(Clock::scaledMs(redrawMs));
    connect(&m_redrawTimer, &QTimer::timeout, this, &MapWidgetState::redraw);
    m_redrawTimer.start();
    detachTask(open(), QStringLiteral("the contacts map"));
}

QCoro::Task<> MapWidgetState::open()
{
    QPointer<MapWidgetState> self(this);
    QCoro::Task<> loading = loadPreferences();
    co_await std::move(loading);
    if (self)
        self->initContactsSubscription();
}

QCoro::Task<> MapWidgetState::loadPreferences()
{
    QPointer<MapWidgetState> self(this);
    QCoro::Task<QStringList> readingFilter = Preferences::filterMapContactsBy().get();
    const QStringList filter = co_await std::move(readingFilter);
    QCoro::Task<bool> readingLastHeard = Preferences::isMapLastHeardEnabled().get();
    const bool lastHeard = co_await std::move(readingLastHeard);
    if (!self)
        co_return;
    self->m_filter = filter;
    self->m_showLastHeard = lastHeard;
    self->redraw();
}

void MapWidgetState::initContactsSubscription()
{
    m_subscription.cancel();
    const std::shared_ptr<Database> database = DatabaseManager::database();
    if (!database)
        return;
    QPointer<MapWidgetState> self(this);
    m_subscription = database->watchContacts([self](const QList<Contact> &rows) {
        if (self)
            self->onContacts(rows);
    });
}

void MapWidgetState::onContacts(QList<Contact> rows)
{
    if (const std::optional<SelfInfoResponse> &self = ConnectionManager::instance().currentSelfInfo())
        rows.append(ownNode(*self));
    m_contacts = std::move(rows);
    m_delivered = true;
    redraw();
    tryFit();
    Q_EMIT contactsDelivered();
}

void MapWidgetState::tryFit()
{
    if (m_fitted || !m_delivered || !fitMapToContacts())
        return;
    m_fitted = true;
    Q_EMIT changed();
}

bool MapWidgetState::fitMapToContacts()
{
    if (!m_map)
        return false;
    if (m_initialCentre) {
        m_map->moveTo(m_initialCentre->latitude, m_initialCentre->longitude, m_initialZoom.value_or(centreZoom));
        return true;
    }
    QList<GeoPosition> positions;
    for (const Contact &contact : filterContacts(m_contacts, m_filter))
        if (const std::optional<GeoPosition> position = ContactUtil::getPosition(contact))
            positions.append(*position);
    // Nothing to show leaves the camera, and the fit counts as done.
    if (positions.isEmpty())
        return true;
    return MapRows::fitTo(m_map, positions);
}

void MapWidgetState::redraw()
{
    const QList<Contact> filtered = filterContacts(m_contacts, m_filter);
    QList<QVariantMap> markerRows;
    for (const Contact &contact : filtered) {
        const std::optional<GeoPosition> position = ContactUtil::getPosition(contact);
        if (!position)
            continue;
        const QString age = m_showLastHeard ? TimeUtil::getTimeAgoShort(contact.lastMod).value_or(QString()) : QString();
        markerRows.append(MapRows::markerRow(keyOf(contact), displayName(contact), contact.type, *position, age,
                                             contact.id == -1));
    }
    QList<QVariantMap> resultRows;
    if (!m_searchText.isEmpty())
        for (const Contact &contact : searchedContacts(filtered, m_searchText))
            resultRows.append(MapRows::resultRow(keyOf(contact), displayName(contact), contact.type, contact.publicKey,
                                                 ContactUtil::getPosition(contact).has_value()));
    m_markers->setRows(markerRows);
    m_results->setRows(resultRows);
    m_searchLabel = searchLabelFor(markerRows.size(), m_filter);
    Q_EMIT changed();
}

QCoro::Task<> MapWidgetState::toggleMapContactsFilter(QString value)
{
    m_filter = QStringList{value};
    redraw();
    QCoro::Task<> storing = Preferences::filterMapContactsBy().set(m_filter);
    co_await std::move(storing);
}

QCoro::Task<> MapWidgetState::toggleShowLastHeard()
{
    QPointer<MapWidgetState> self(this);
    QCoro::Task<> storing = Preferences::isMapLastHeardEnabled().set(!m_showLastHeard);
    co_await std::move(storing);
    if (!self)
        co_return;
    QCoro::Task<> loading = self->loadPreferences();
    co_await std::move(loading);
}

QCoro::Task<> MapWidgetState::setAsMyPosition(GeoPosition position)
{
    QPointer<MapWidgetState> self(this);
    QCoro::Task<> saving = RequestManager::instance().setAdvertLatLong(position);
    co_await std::move(saving);
    if (self)
        self->initContactsSubscription();
}

void MapWidgetState::chooseFilter(const QString &value) { detachTask(toggleMapContactsFilter(value), QStringLiteral("the map filter")); }

void MapWidgetState::chooseShowLastHeard() { detachTask(toggleShowLastHeard(), QStringLiteral("the map's last-heard labels")); }

void MapWidgetState::toggleClustering()
{
    m_clustering = !m_clustering;
    redraw();
}

void MapWidgetState::refresh()
{
    m_fitted = false;
    redraw();
    initContactsSubscription();
}

void MapWidgetState::markerTapped(const QString &key)
{
    const Contact *contact = contactOf(key);
    if (!contact)
        return;
    if (contact->id == -1) {
        detachTask(DialogUtil::showInfoMessage(QStringLiteral("This is your companion radio position."), displayName(*contact)),
                   QStringLiteral("the own position"));
        return;
    }
    detachTask(ContactScreen::open(contact->publicKey), QStringLiteral("a contact from the map"));
}

void MapWidgetState::resultTapped(const QString &key)
{
    const Contact *contact = contactOf(key);
    if (!contact)
        return;
    const std::optional<GeoPosition> position = ContactUtil::getPosition(*contact);
    if (!position) {
        detachTask(DialogUtil::showInfoMessage(QStringLiteral("Contact doesn't have a valid position."),
                                               QStringLiteral("Can't Navigate Map")),
                   QStringLiteral("a search result"));
        return;
    }
    if (m_map)
        m_map->moveTo(position->latitude, position->longitude, resultZoom);
}

void MapWidgetState::longPressed(double latitude, double longitude)
{
    QPointer<MapWidgetState> self(this);
    const auto setPosition = [self](GeoPosition point) {
        if (self)
            detachTask(self->setAsMyPosition(point), QStringLiteral("setting the own position"));
    };
    detachTask(MapPositionSheetState::open(GeoPosition{latitude, longitude}, MapPositionSheetState::positionActions(setPosition)),
               QStringLiteral("the position sheet"));
}
