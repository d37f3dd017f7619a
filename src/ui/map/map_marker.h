#pragma once

#include "ui/map/map_view.h"

#include <QPointer>
#include <QQuickItem>

/**
 * An item that stands on a position of a map. Its alignment says where it lies from the position, each
 * of x and y from -1 (left of, above) to 1 (right of, below): the position lies at (1 - align) / 2 of
 * its width and height, so (0, 0) centres it and (0, 1 - 40 / height) puts the position 20 pixels
 * below its top edge.
 * Its parent must cover the map from the map's top left (the map itself or a layer filling it).
 */
class MapMarker : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(MapView *map READ map WRITE setMap NOTIFY mapChanged)
    Q_PROPERTY(double latitude READ latitude WRITE setLatitude NOTIFY positionChanged)
    Q_PROPERTY(double longitude READ longitude WRITE setLongitude NOTIFY positionChanged)
    Q_PROPERTY(double alignX READ alignX WRITE setAlignX NOTIFY alignmentChanged)
    Q_PROPERTY(double alignY READ alignY WRITE setAlignY NOTIFY alignmentChanged)
    /** Pixels added to where the position lies (a spread cluster moves its markers apart). */
    Q_PROPERTY(QPointF offset READ offset WRITE setOffset NOTIFY offsetChanged)

public:
    explicit MapMarker(QQuickItem *parent = nullptr);

    MapView *map() const { return m_map; }
    void setMap(MapView *map);
    double latitude() const { return m_latitude; }
    double longitude() const { return m_longitude; }
    void setLatitude(double latitude);
    void setLongitude(double longitude);
    double alignX() const { return m_alignX; }
    double alignY() const { return m_alignY; }
    void setAlignX(double value);
    void setAlignY(double value);
    QPointF offset() const { return m_offset; }
    void setOffset(QPointF offset);

    /** The point of the map (item coordinates) the marker stands on, offset included. */
    QPointF anchorPoint() const;

Q_SIGNALS:
    void mapChanged();
    void positionChanged();
    void alignmentChanged();
    void offsetChanged();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    void place();

    QPointer<MapView> m_map;
    QMetaObject::Connection m_cameraConnection;
    double m_latitude = 0, m_longitude = 0;
    double m_alignX = 0, m_alignY = 0;
    QPointF m_offset;
    bool m_placing = false;
};
