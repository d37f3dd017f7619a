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

#include <functional>
#include <memory>
#include <optional>

#include "ui/screens/map/node_map_state.h"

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
class MapWidgetState : public NodeMapState
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList filter READ filter NOTIFY changed)

public:
    explicit MapWidgetState(QObject *parent = nullptr);
    ~MapWidgetState() override;

    QStringList filter() const { return m_filter; }
    bool isFiltered() const override { return !m_filter.contains(QStringLiteral("all")); }
    /** The last delivered list with the own node appended. */
    const QList<Contact> &contacts() const { return m_contacts; }
    bool isSubscribed() const { return m_subscription.isActive(); }

    /** The own radio as a contact of id -1 (no flags, paths, times or custom name). */
    static Contact ownNode(const SelfInfoResponse &self);
    /** "self" for the own node, else the public key in hex. */
    static QString keyOf(const Contact &contact);
    /**
     * Watches the contacts of the current database (no watch without one); each list reaches the
     * receiver while it lives, with the own node of the self info of that moment appended.
     */
    static Subscription watchContactsWithOwnNode(const QObject *receiver, std::function<void(QList<Contact>)> deliver);
    static QString displayName(const Contact &contact);
    /** The contacts that pass the filter, in list order; sensors only under "all" or as favourites. */
    static QList<Contact> filterContacts(const QList<Contact> &contacts, const QStringList &filter);
    /** Sorted by display name in code-unit order, then matched against the search text. */
    static QList<Contact> searchedContacts(const QList<Contact> &filtered, const QString &searchText);
    static QString searchLabelFor(qsizetype count, const QStringList &filter);

    QCoro::Task<> loadPreferences() override;
    /** Replaces the contacts subscription with one on the current database, or none. */
    void initContactsSubscription();
    /** Makes the value the whole filter, then stores it. */
    QCoro::Task<> toggleMapContactsFilter(QString value);
    QCoro::Task<> setAsMyPosition(GeoPosition position);

    /** The view passes the filter, so its ticks follow it. */
    Q_INVOKABLE static bool hasFilter(const QStringList &filter, const QString &value) { return filter.contains(value); }
    Q_INVOKABLE void chooseFilter(const QString &value);
    Q_INVOKABLE void refresh();
    void markerTapped(const QString &key) override;
    void longPressed(double latitude, double longitude) override;

    void componentComplete() override;

private:
    void redraw() override;
    QList<GeoPosition> fitPositions() const override;
    std::optional<std::optional<GeoPosition>> resultPosition(const QString &key) const override;
    QString noPositionText() const override;
    QCoro::Task<> open();
    const Contact *contactOf(const QString &key) const;

    QList<Contact> m_contacts;
    QStringList m_filter{QStringLiteral("all")};
    Subscription m_subscription;
    QMetaObject::Connection m_databaseChanges;
    QMetaObject::Connection m_selfInfoChanges;
};
