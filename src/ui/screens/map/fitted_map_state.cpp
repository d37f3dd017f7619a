#include "ui/screens/map/fitted_map_state.h"

#include "ui/map/map_tile_layer.h"
#include "ui/screens/map/map_rows.h"

FittedMapState::FittedMapState(QObject *parent)
    : QObject(parent), m_tileLayer(MapConstants::map().openStreetMap.toVariant())
{
}

void FittedMapState::setMap(MapView *map)
{
    if (m_map == map)
        return;
    disconnect(m_mapWidth);
    disconnect(m_mapHeight);
    m_map = map;
    if (map) {
        m_mapWidth = connect(map, &QQuickItem::widthChanged, this, &FittedMapState::tryFit);
        m_mapHeight = connect(map, &QQuickItem::heightChanged, this, &FittedMapState::tryFit);
    }
    Q_EMIT mapChanged();
}

void FittedMapState::setTileLayer(const QVariant &layer)
{
    m_tileLayer = layer;
    Q_EMIT changed();
}

void FittedMapState::onDelivered()
{
    m_delivered = true;
    redraw();
    tryFit();
    Q_EMIT contactsDelivered();
}

void FittedMapState::tryFit()
{
    if (m_fitted || !m_delivered || !fitMapToContacts())
        return;
    m_fitted = true;
    Q_EMIT changed();
}

bool FittedMapState::fitMapToContacts()
{
    if (!m_map)
        return false;
    const QList<GeoPosition> positions = fitPositions();
    // Nothing to show leaves the camera, and the fit counts as done.
    if (positions.isEmpty())
        return true;
    return MapRows::fitTo(m_map, positions);
}
