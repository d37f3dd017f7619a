#pragma once

#include "services/utils/geo_position.h"
#include "store/database/database.h"
#include "ui/screens/map/node_map_state.h"

#include <QCoro/QCoroTask>
#include <QQmlEngine>

/** Opens the heard-nodes map centred on a position. */
class DiscoverMapScreen
{
public:
    DiscoverMapScreen() = delete;
    static QString routeName();
    static QCoro::Task<> open(GeoPosition position, double zoom);
};

/**
 * The heard-nodes map: the discovered contacts of the database open when it opened (one subscription,
 * never renewed), a type filter held in memory, the last-heard choice it shares with the contacts map
 * (read at opening and after its own toggle), and results sorted by the lower-cased name. No own node,
 * refresh or long-press action.
 */
class DiscoverMapWidgetState : public NodeMapState
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString filter READ filter NOTIFY changed)

public:
    explicit DiscoverMapWidgetState(QObject *parent = nullptr);

    QString filter() const { return m_filter; }
    bool isFiltered() const override { return m_filter != QLatin1String("all"); }
    const QList<DiscoveredContact> &nodes() const { return m_nodes; }
    bool isSubscribed() const { return m_subscription.isActive(); }

    /** The nodes of the filter value ("all", "chat", "repeater", "room"), in list order. */
    static QList<DiscoveredContact> filterContacts(const QList<DiscoveredContact> &nodes, const QString &filter);
    /** Sorted by the lower-cased advert name, then matched against the search text. */
    static QList<DiscoveredContact> searchedContacts(const QList<DiscoveredContact> &filtered, const QString &searchText);

    QCoro::Task<> loadPreferences() override;
    /** The value becomes the filter; nothing is stored. */
    Q_INVOKABLE void setFilter(const QString &value);
    void markerTapped(const QString &key) override;

    void componentComplete() override;

private:
    void redraw() override;
    QList<GeoPosition> fitPositions() const override;
    std::optional<std::optional<GeoPosition>> resultPosition(const QString &key) const override;
    QString noPositionText() const override;
    const DiscoveredContact *nodeOf(const QString &key) const;

    QList<DiscoveredContact> m_nodes;
    QString m_filter = QStringLiteral("all");
    Subscription m_subscription;
};
