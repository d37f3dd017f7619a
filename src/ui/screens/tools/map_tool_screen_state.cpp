/*
 * Feeds a map screen with repeater markers and turns taps and typed coordinates into chosen
 * points. Contacts arrive through the database subscription, are kept in m_contacts and become
 * marker rows in rebuildRepeaters, so switching the markers on or off works from that kept list
 * without a new query. Both ways of choosing a point end in the virtual pointChosen, where a
 * derived tool takes over.
 */
#include "ui/screens/tools/map_tool_screen_state.h"

#include "radio/utils/task_util.h"
#include "services/manager/connection_manager.h"
#include "services/utils/contact_util.h"
#include "store/manager/database_manager.h"
#include "ui/map/map_tile_layer.h"
#include "ui/screens/tools/map_tool_input.h"
#include "ui/utils/dialog_util.h"

#include <QPointer>

MapToolScreenState::MapToolScreenState(QObject *parent)
    : QObject(parent), m_tileLayer(MapConstantsView::defaultLayer()),
      m_repeaterMarkers({"key", "name", "type", "latitude", "longitude"})
{
    // Read once here: the start latitude, longitude and zoom are constant properties, so they must
    // be settled before the view reads them.
    if (const std::optional<SelfInfoResponse> &self = ConnectionManager::instance().currentSelfInfo())
        m_ownPosition = ContactUtil::getPositionFromSelfInfo(*self);
    if (const std::shared_ptr<Database> database = DatabaseManager::database()) {
        // The callback holds a guarded pointer, so a delivery after this object is gone does
        // nothing.
        QPointer<MapToolScreenState> self(this);
        m_subscription = database->watchContacts([self](const QList<Contact> &rows) {
            if (!self)
                return;
            // The list is stored first because rebuildRepeaters reads it; the signal comes last,
            // so listeners find contacts and markers already matching.
            self->m_contacts = rows;
            self->rebuildRepeaters();
            Q_EMIT self->contactsDelivered();
        });
    }
}

MapToolScreenState::~MapToolScreenState() { m_subscription.cancel(); }

void MapToolScreenState::setTileLayer(const QVariant &layer)
{
    m_tileLayer = layer;
    Q_EMIT tileLayerChanged();
}

void MapToolScreenState::setShowRepeaters(bool show)
{
    if (show == m_showRepeaters)
        return;
    m_showRepeaters = show;
    rebuildRepeaters();
    Q_EMIT showRepeatersChanged();
}

void MapToolScreenState::rebuildRepeaters()
{
    QList<QVariantMap> rows;
    if (m_showRepeaters)
        for (const Contact &contact : std::as_const(m_contacts)) {
            if (contact.type != 2)
                continue;
            // Contacts without a position are skipped too, so a marker's row number is not an
            // index into m_contacts.
            const std::optional<GeoPosition> position = ContactUtil::getPosition(contact);
            if (!position)
                continue;
            rows.append({{"key", QString::fromLatin1(contact.publicKey.toHex())},
                         {"name", contact.customName.value_or(contact.advName)},
                         {"type", contact.type},
                         {"latitude", position->latitude},
                         {"longitude", position->longitude}});
        }
    m_repeaterMarkers.setRows(rows);
}

void MapToolScreenState::repeaterTapped(int index)
{
    // The index counts marker rows: with three markers, 0 to 2 are accepted and -1 or 3 is
    // ignored.
    if (index < 0 || index >= m_repeaterMarkers.count())
        return;
    const QVariantMap &row = m_repeaterMarkers.rows().at(index);
    pointChosen({row.value("latitude").toDouble(), row.value("longitude").toDouble()}, row.value("name").toString());
}

void MapToolScreenState::addPointByLatLon() { detachTask(addPointByLatLonTask(), QStringLiteral("adding a typed point")); }

QCoro::Task<> MapToolScreenState::addPointByLatLonTask()
{
    QPointer<MapToolScreenState> self(this);
    QCoro::Task<std::optional<QString>> asking =
        DialogUtil::showTextInputDialog(QString(), QStringLiteral("Add Point"), QStringLiteral("e.g: -38.123, 178.456"));
    const std::optional<QString> answer = co_await std::move(asking);
    // The screen may close while the dialog is open, so self is tested before anything else. No
    // answer or an empty one ends quietly; only text that does not parse brings the error message.
    if (!self || !answer || answer->isEmpty())
        co_return;
    const std::optional<GeoPosition> position = MapToolInput::parseLatLon(*answer);
    if (!position) {
        QCoro::Task<> telling = DialogUtil::showErrorMessage(QStringLiteral("Failed to parse Lat/Lon"));
        co_await std::move(telling);
        co_return;
    }
    self->pointChosen(*position, std::nullopt);
    Q_EMIT self->moveRequested(position->latitude, position->longitude);
}
