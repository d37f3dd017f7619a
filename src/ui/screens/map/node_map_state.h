#pragma once

#include "services/utils/contact_util.h"
#include "services/utils/geo_position.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QTimer>
#include <QVariant>

#include <algorithm>
#include <optional>

#include "ui/screens/map/fitted_map_state.h"
#include "ui/screens/rows_model.h"

/**
 * What the node maps share (the contacts map and the heard-nodes map): the initial camera, the marker
 * and result rows, the search, the last-heard labels (one stored choice for both maps), clustering,
 * the 60 s redraw, and the first fit (the initial centre when there is one).
 * A map says which nodes it has, how they are filtered and drawn, and what their taps do.
 */
class NodeMapState : public FittedMapState
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The base of the node maps' states.")
    /** {latitude, longitude} or undefined; set once by the view before it completes. */
    Q_PROPERTY(QVariant initialCentre READ initialCentre WRITE setInitialCentre NOTIFY initialChanged)
    /** Below 0: none. */
    Q_PROPERTY(double initialZoom READ initialZoom WRITE setInitialZoom NOTIFY initialChanged)
    Q_PROPERTY(RowsModel *markers READ markers CONSTANT)
    Q_PROPERTY(RowsModel *results READ results CONSTANT)
    Q_PROPERTY(QString searchLabel READ searchLabel NOTIFY changed)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY changed)
    Q_PROPERTY(bool isFiltered READ isFiltered NOTIFY changed)
    Q_PROPERTY(bool showLastHeard READ showLastHeard NOTIFY changed)
    Q_PROPERTY(bool clustering READ clustering NOTIFY changed)

public:
    static constexpr double centreZoom = 14;
    static constexpr double resultZoom = 16;
    static constexpr int redrawMs = 60000;

    explicit NodeMapState(QObject *parent = nullptr);

    QVariant initialCentre() const;
    void setInitialCentre(const QVariant &centre);
    double initialZoom() const { return m_initialZoom.value_or(-1); }
    void setInitialZoom(double zoom);
    RowsModel *markers() const { return m_markers; }
    RowsModel *results() const { return m_results; }
    QString searchLabel() const { return m_searchLabel; }
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    virtual bool isFiltered() const = 0;
    bool showLastHeard() const { return m_showLastHeard; }
    bool clustering() const { return m_clustering; }

    /** "Search N Nodes..." and its words for one type filter value ("chat", "repeater", "room", ...). */
    static QString searchLabelFor(qsizetype count, const QString &filterValue);
    /** Whether a node of the type passes one of the type filter values "all", "chat", "repeater", "room". */
    static bool passesTypeFilter(qint64 type, const QString &filterValue);
    /** Pushes the map screen of that view name (its route is made from it) centred on the position. */
    static QCoro::Task<> openCentredOn(QString screen, GeoPosition position, double zoom);
    /** Sorted by the name that `before` orders, then matched by name or key against the search text. */
    template <typename Node, typename NameOf, typename Before>
    static QList<Node> searched(const QList<Node> &nodes, const QString &searchText, NameOf nameOf, Before before);

    virtual QCoro::Task<> loadPreferences() = 0;
    /** The initial centre when the map was opened on one, else the nodes. */
    bool fitMapToContacts() override;
    /** Stores the negation of the shown flag, then reads the preferences again. */
    QCoro::Task<> toggleShowLastHeard();

    Q_INVOKABLE void chooseShowLastHeard();
    Q_INVOKABLE void toggleClustering();
    Q_INVOKABLE virtual void markerTapped(const QString &key) = 0;
    /** After the view has cleared the search: the camera to the node at zoom 16, or a message. */
    Q_INVOKABLE void resultTapped(const QString &key);
    Q_INVOKABLE virtual void longPressed(double latitude, double longitude);

Q_SIGNALS:
    void initialChanged();

protected:
    /** The node of a result key: none without one, else its position or none. */
    virtual std::optional<std::optional<GeoPosition>> resultPosition(const QString &key) const = 0;
    virtual QString noPositionText() const = 0;

    void setRows(const QList<QVariantMap> &markers, const QList<QVariantMap> &results, const QString &label);
    /** The marker's age label while last-heard labels show, else empty. */
    QString lastHeardText(qint64 lastMod) const;
    QCoro::Task<> loadShowLastHeard();
    void startRedrawTimer();
    void setShowLastHeard(bool shown) { m_showLastHeard = shown; }

private:
    std::optional<GeoPosition> m_initialCentre;
    std::optional<double> m_initialZoom;
    RowsModel *m_markers;
    RowsModel *m_results;
    bool m_showLastHeard = false;
    bool m_clustering = true;
    QString m_searchText;
    QString m_searchLabel;
    QTimer m_redrawTimer;
};

template <typename Node, typename NameOf, typename Before>
QList<Node> NodeMapState::searched(const QList<Node> &nodes, const QString &searchText, NameOf nameOf, Before before)
{
    QList<Node> sorted = nodes;
    std::stable_sort(sorted.begin(), sorted.end(), before);
    if (searchText.isEmpty())
        return sorted;
    QList<Node> found;
    for (const Node &node : std::as_const(sorted))
        if (ContactUtil::matchesSearch(nameOf(node), node.publicKey, searchText))
            found.append(node);
    return found;
}
