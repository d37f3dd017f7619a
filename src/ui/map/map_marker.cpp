/*
 * Keeps an item's alignment point on a geographic position while the map's camera moves. Each
 * setter ignores an unchanged value, otherwise stores it, emits its signal and calls place(),
 * which also runs on cameraChanged, on a new size and on a new parent.
 */
#include "ui/map/map_marker.h"

#include "ui/map/map_view.h"

MapMarker::MapMarker(QQuickItem *parent) : QQuickItem(parent) {}

void MapMarker::setMap(MapView *map)
{
    if (map == m_map)
        return;
    // Otherwise the former map's camera would go on triggering place().
    QObject::disconnect(m_cameraConnection);
    m_map = map;
    if (map)
        m_cameraConnection = QObject::connect(map, &MapView::cameraChanged, this, &MapMarker::place);
    Q_EMIT mapChanged();
    place();
}

void MapMarker::setLatitude(double latitude)
{
    if (latitude == m_latitude)
        return;
    m_latitude = latitude;
    Q_EMIT positionChanged();
    place();
}

void MapMarker::setLongitude(double longitude)
{
    if (longitude == m_longitude)
        return;
    m_longitude = longitude;
    Q_EMIT positionChanged();
    place();
}

void MapMarker::setAlignX(double value)
{
    if (value == m_alignX)
        return;
    m_alignX = value;
    Q_EMIT alignmentChanged();
    place();
}

void MapMarker::setAlignY(double value)
{
    if (value == m_alignY)
        return;
    m_alignY = value;
    Q_EMIT alignmentChanged();
    place();
}

void MapMarker::setOffset(QPointF offset)
{
    if (offset == m_offset)
        return;
    m_offset = offset;
    Q_EMIT offsetChanged();
    place();
}

QPointF MapMarker::anchorPoint() const
{
    return m_map ? m_map->toView(m_latitude, m_longitude) + m_offset : QPointF();
}

void MapMarker::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        place();
}

void MapMarker::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemParentHasChanged)
        place();
}

void MapMarker::place()
{
    if (!m_map || m_placing)
        return;
    // Moving the item can run handlers on x or y that change an input of place(); the flag drops
    // such nested calls.
    m_placing = true;
    // With width 40, height 80, alignX 0 and alignY 0.5, the corner lies 20 left of and 20 above
    // the anchor.
    const QPointF topLeft = anchorPoint() - QPointF((1 - m_alignX) / 2 * width(), (1 - m_alignY) / 2 * height());
    const QQuickItem *under = parentItem();
    // The anchor is in map coordinates, so a parent other than the map needs it converted.
    setPosition(under && under != m_map ? under->mapFromItem(m_map, topLeft) : topLeft);
    m_placing = false;
}
