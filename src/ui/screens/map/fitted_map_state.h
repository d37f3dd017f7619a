#pragma once

#include "services/utils/geo_position.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QVariant>

#include "ui/map/map_view.h"

/**
 * What every map of a node list shares: its view's map, the tile layer and the first fit of the
 * camera, made once a list has been delivered and the map has a size (a map in a tab not shown has
 * none yet), and made again after `clearFitted`.
 */
class FittedMapState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The base of the maps of node lists.")
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(MapView *map READ map WRITE setMap NOTIFY mapChanged)
    Q_PROPERTY(bool fitted READ fitted NOTIFY changed)
    Q_PROPERTY(QVariant tileLayer READ tileLayer WRITE setTileLayer NOTIFY changed)

public:
    static constexpr double defaultLatitude = -41.383724;
    static constexpr double defaultLongitude = 172.350966;
    static constexpr double defaultZoom = 5;

    explicit FittedMapState(QObject *parent = nullptr);

    MapView *map() const { return m_map; }
    void setMap(MapView *map);
    bool fitted() const { return m_fitted; }
    QVariant tileLayer() const { return m_tileLayer; }
    void setTileLayer(const QVariant &layer);

    /** The first placement of the camera; false while the map cannot be placed (no map or no size). */
    virtual bool fitMapToContacts();

    void classBegin() override {}

Q_SIGNALS:
    void mapChanged();
    void changed();
    /** A list was delivered and drawn. */
    void contactsDelivered();

protected:
    /** The positions of the shown nodes that have one, for the first fit. */
    virtual QList<GeoPosition> fitPositions() const = 0;
    /** Rebuilds the rows from the nodes and what filters them. */
    virtual void redraw() = 0;

    /** A new list is in: draw it and make the first fit when it can. */
    void onDelivered();
    void clearFitted() { m_fitted = false; }

private:
    void tryFit();

    QPointer<MapView> m_map;
    QMetaObject::Connection m_mapWidth, m_mapHeight;
    bool m_delivered = false;
    bool m_fitted = false;
    QVariant m_tileLayer;
};
