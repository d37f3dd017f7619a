#pragma once

#include "services/utils/geo_position.h"

#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QTimer>
#include <QVariant>

#include <optional>

#include "ui/map/map_view.h"
#include "ui/screens/rows_model.h"

/**
 * What the node maps share (the contacts map and the heard-nodes map): the initial camera, the marker
 * and result rows, the search, the last-heard labels (one stored choice for both maps), clustering,
 * the tile layer, the 60 s redraw and the first fit once a list is delivered and the map has a size.
 * A map says which nodes it has, how they are filtered and drawn, and what their taps do.
 */
class NodeMapState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The base of the node maps' states.")
    Q_INTERFACES(QQmlParserStatus)
    /** {latitude, longitude} or undefined; set once by the view before it completes. */
    Q_PROPERTY(QVariant initialCentre READ initialCentre WRITE setInitialCentre NOTIFY initialChanged)
    /** Below 0: none. */
    Q_PROPERTY(double initialZoom READ initialZoom WRITE setInitialZoom NOTIFY initialChanged)
    Q_PROPERTY(MapView *map READ map WRITE setMap NOTIFY mapChanged)
    Q_PROPERTY(RowsModel *markers READ markers CONSTANT)
    Q_PROPERTY(RowsModel *results READ results CONSTANT)
    Q_PROPERTY(QString searchLabel READ searchLabel NOTIFY changed)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY changed)
    Q_PROPERTY(bool isFiltered READ isFiltered NOTIFY changed)
    Q_PROPERTY(bool showLastHeard READ showLastHeard NOTIFY changed)
    Q_PROPERTY(bool clustering READ clustering NOTIFY changed)
    Q_PROPERTY(bool fitted READ fitted NOTIFY changed)
    Q_PROPERTY(QVariant tileLayer READ tileLayer WRITE setTileLayer NOTIFY changed)

public:
    static constexpr double defaultLatitude = -41.383724;
    static constexpr double defaultLongitude = 172.350966;
    static constexpr double defaultZoom = 5;
    static constexpr double centreZoom = 14;
    static constexpr double resultZoom = 16;
    static constexpr int redrawMs = 60000;

    explicit NodeMapState(QObject *parent = nullptr);

    QVariant initialCentre() const;
    void setInitialCentre(const QVariant &centre);
    double initialZoom() const { return m_initialZoom.value_or(-1); }
    void setInitialZoom(double zoom);
    MapView *map() const { return m_map; }
    void setMap(MapView *map);
    RowsModel *markers() const { return m_markers; }
    RowsModel *results() const { return m_results; }
    QString searchLabel() const { return m_searchLabel; }
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    virtual bool isFiltered() const = 0;
    bool showLastHeard() const { return m_showLastHeard; }
    bool clustering() const { return m_clustering; }
    bool fitted() const { return m_fitted; }
    QVariant tileLayer() const { return m_tileLayer; }
    void setTileLayer(const QVariant &layer);

    /** "Search N Nodes..." and its words for one type filter value ("chat", "repeater", "room", ...). */
    static QString searchLabelFor(qsizetype count, const QString &filterValue);
    /** Whether a node of the type passes one of the type filter values "all", "chat", "repeater", "room". */
    static bool passesTypeFilter(qint64 type, const QString &filterValue);

    virtual QCoro::Task<> loadPreferences() = 0;
    /** The first placement of the camera; false while the map cannot be placed (no map or no size). */
    bool fitMapToContacts();
    /** Stores the negation of the shown flag, then reads the preferences again. */
    QCoro::Task<> toggleShowLastHeard();

    Q_INVOKABLE void chooseShowLastHeard();
    Q_INVOKABLE void toggleClustering();
    Q_INVOKABLE virtual void markerTapped(const QString &key) = 0;
    /** After the view has cleared the search: the camera to the node at zoom 16, or a message. */
    Q_INVOKABLE void resultTapped(const QString &key);
    Q_INVOKABLE virtual void longPressed(double latitude, double longitude);

    void classBegin() override {}

Q_SIGNALS:
    void initialChanged();
    void mapChanged();
    void changed();
    /** A list was delivered and drawn. */
    void contactsDelivered();

protected:
    /** The positions of the filtered nodes that have one, for the first fit. */
    virtual QList<GeoPosition> fitPositions() const = 0;
    /** Rebuilds the rows from the nodes, the filter and the search text. */
    virtual void redraw() = 0;
    /** The node of a result key: none without one, else its position or none. */
    virtual std::optional<std::optional<GeoPosition>> resultPosition(const QString &key) const = 0;
    virtual QString noPositionText() const = 0;

    /** A new list is in: draw it and make the first fit when it can. */
    void onDelivered();
    void setRows(const QList<QVariantMap> &markers, const QList<QVariantMap> &results, const QString &label);
    /** The marker's age label while last-heard labels show, else empty. */
    QString lastHeardText(qint64 lastMod) const;
    QCoro::Task<> loadShowLastHeard();
    void startRedrawTimer();
    void clearFitted() { m_fitted = false; }
    void setShowLastHeard(bool shown) { m_showLastHeard = shown; }

private:
    void tryFit();

    std::optional<GeoPosition> m_initialCentre;
    std::optional<double> m_initialZoom;
    QPointer<MapView> m_map;
    RowsModel *m_markers;
    RowsModel *m_results;
    bool m_delivered = false;
    QMetaObject::Connection m_mapWidth, m_mapHeight;
    bool m_showLastHeard = false;
    bool m_clustering = true;
    bool m_fitted = false;
    QVariant m_tileLayer;
    QString m_searchText;
    QString m_searchLabel;
    QTimer m_redrawTimer;
};
