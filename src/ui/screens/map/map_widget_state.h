#pragma once

#include "radio/packets/self_info_response.h"
#include "services/utils/geo_position.h"
#include "store/database/database.h"

#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QTimer>
#include <QVariantMap>

#include <memory>
#include <optional>

#include "ui/map/map_view.h"
#include "ui/screens/rows_model.h"

/** Opens the contacts map centred on a position. */
class MapScreen
{
public:
    MapScreen() = delete;
    static QString routeName();
    static QCoro::Task<> open(GeoPosition position, double zoom);
};

/**
 * The contacts map: the stored contacts of the current database with the own radio (id -1), their
 * type filter (stored), the last-heard labels (stored), clustering, the search and the first fit of
 * the camera. It follows every newly opened database and every new self info until it is destroyed.
 */
class MapWidgetState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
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
    Q_PROPERTY(QStringList filter READ filter NOTIFY changed)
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

    explicit MapWidgetState(QObject *parent = nullptr);
    ~MapWidgetState() override;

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
    QStringList filter() const { return m_filter; }
    bool isFiltered() const { return !m_filter.contains(QStringLiteral("all")); }
    bool showLastHeard() const { return m_showLastHeard; }
    bool clustering() const { return m_clustering; }
    bool fitted() const { return m_fitted; }
    QVariant tileLayer() const { return m_tileLayer; }
    void setTileLayer(const QVariant &layer);
    /** The last delivered list with the own node appended. */
    const QList<Contact> &contacts() const { return m_contacts; }
    bool isSubscribed() const { return m_subscription.isActive(); }

    /** The own radio as a contact of id -1 (no flags, paths, times or custom name). */
    static Contact ownNode(const SelfInfoResponse &self);
    static QString displayName(const Contact &contact);
    /** The contacts that pass the filter, in list order; sensors only under "all" or as favourites. */
    static QList<Contact> filterContacts(const QList<Contact> &contacts, const QStringList &filter);
    /** Sorted by display name in code-unit order, then matched against the search text. */
    static QList<Contact> searchedContacts(const QList<Contact> &filtered, const QString &searchText);
    static QString searchLabelFor(qsizetype count, const QStringList &filter);

    QCoro::Task<> loadPreferences();
    /** Replaces the contacts subscription with one on the current database, or none. */
    void initContactsSubscription();
    /** The first placement of the camera; false while the map cannot be placed (no map or no size). */
    bool fitMapToContacts();
    /** Makes the value the whole filter, then stores it. */
    QCoro::Task<> toggleMapContactsFilter(QString value);
    QCoro::Task<> toggleShowLastHeard();
    QCoro::Task<> setAsMyPosition(GeoPosition position);

    /** The view passes the filter, so its ticks follow it. */
    Q_INVOKABLE static bool hasFilter(const QStringList &filter, const QString &value) { return filter.contains(value); }
    Q_INVOKABLE void chooseFilter(const QString &value);
    Q_INVOKABLE void chooseShowLastHeard();
    Q_INVOKABLE void toggleClustering();
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void markerTapped(const QString &key);
    /** After the view has cleared the search: the camera to the contact at zoom 16, or a message. */
    Q_INVOKABLE void resultTapped(const QString &key);
    Q_INVOKABLE void longPressed(double latitude, double longitude);

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void initialChanged();
    void mapChanged();
    void changed();
    /** A list was delivered and drawn. */
    void contactsDelivered();

private:
    void onContacts(QList<Contact> rows);
    /** The first fit, once there is a list and the map has a size. */
    void tryFit();
    void redraw();
    QCoro::Task<> open();
    const Contact *contactOf(const QString &key) const;
    static QString keyOf(const Contact &contact);

    std::optional<GeoPosition> m_initialCentre;
    std::optional<double> m_initialZoom;
    QPointer<MapView> m_map;
    RowsModel *m_markers;
    RowsModel *m_results;
    QList<Contact> m_contacts;
    bool m_delivered = false;
    QMetaObject::Connection m_mapWidth, m_mapHeight;
    QStringList m_filter{QStringLiteral("all")};
    bool m_showLastHeard = false;
    bool m_clustering = true;
    bool m_fitted = false;
    QVariant m_tileLayer;
    QString m_searchText;
    QString m_searchLabel;
    Subscription m_subscription;
    QMetaObject::Connection m_databaseChanges;
    QMetaObject::Connection m_selfInfoChanges;
    QTimer m_redrawTimer;
};
