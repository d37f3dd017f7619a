#pragma once

#include "radio/connection/exchange_queue.h"
#include "radio/packets/remote_records.h"
#include "store/database/contact_tables.h"
#include "store/database/database.h"
#include "ui/map/map_view.h"
#include "ui/screens/rows_model.h"
#include "ui/screens/screen_util.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

/** What the neighbours screen opens with: the opener's first list, in its reply's order. */
struct NeighboursOpening {
    QByteArray publicKey;
    QList<NeighbourInfo> neighbours;
    bool paginated = false;
    /** Paged mode only. */
    std::optional<int> total;
};

/** Opens a repeater's neighbours. */
class RepeaterNeighboursMapScreen
{
public:
    RepeaterNeighboursMapScreen() = delete;
    static QString routeName();
    static QCoro::Task<std::optional<QVariant>> open(NeighboursOpening opening);
};

/** How the neighbours screen names, matches and orders its entries. */
namespace NeighbourRows {
/** The first stored repeater whose key begins with the prefix. */
std::optional<Contact> matchRepeater(const QList<Contact> &contacts, const QByteArray &prefix);
/** Heard most recently first; entries heard at the same second keep their order. */
void sortNewestFirst(QList<NeighbourInfo> &neighbours);
/** The SNR with exactly two decimals and "dB". */
QString snrText(double snr);
/** "Showing n of t neighbours" in paged mode (nothing when the total is 0 or the list empty); the fixed text mode banner. */
QString banner(bool paginated, qsizetype shown, int total);
} // namespace NeighbourRows

/**
 * A repeater's neighbours as a list and a map, in text mode (the "neighbors" command, newest first)
 * or paged mode (the binary request, in the repeater's order, page after page). Fetches one at a
 * time; a removal runs beside them. RepeaterNeighboursMapScreen.qml lays it out.
 */
class RepeaterNeighboursMapScreenState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(int ticket READ ticket WRITE setTicket NOTIFY openingChanged)
    Q_PROPERTY(MapView *map READ map WRITE setMap NOTIFY mapChanged)
    Q_PROPERTY(bool paginated READ paginated NOTIFY openingChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY contactsChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(int order READ order NOTIFY orderChanged)
    Q_PROPERTY(int total READ total NOTIFY neighboursChanged)
    Q_PROPERTY(int count READ count NOTIFY neighboursChanged)
    Q_PROPERTY(QString bannerText READ bannerText NOTIFY neighboursChanged)
    Q_PROPERTY(bool showLoadMore READ showLoadMore NOTIFY neighboursChanged)
    /** "key", "name", "matched", "prefixText", "heardText", "snr". */
    Q_PROPERTY(RowsModel *rows READ rows CONSTANT)
    /** The matched neighbours with a position: "key", "name", "latitude", "longitude", "index" (into matched). */
    Q_PROPERTY(QVariantList markers READ markers NOTIFY mapContentsChanged)
    /** "latitude", "longitude", "text", "index" (into matched). */
    Q_PROPERTY(QVariantList snrLabels READ snrLabels NOTIFY mapContentsChanged)
    Q_PROPERTY(QVariantList lines READ lines NOTIFY mapContentsChanged)
    /** Empty while the repeater's row is unknown or has no position; else "name", "latitude", "longitude". */
    Q_PROPERTY(QVariant ownMarker READ ownMarkerValue NOTIFY contactsChanged)
    Q_PROPERTY(bool showSnrLabels READ showSnrLabels WRITE setShowSnrLabels NOTIFY optionsChanged)
    Q_PROPERTY(bool showNameLabels READ showNameLabels WRITE setShowNameLabels NOTIFY optionsChanged)
    Q_PROPERTY(QVariant tileLayer READ tileLayer WRITE setTileLayer NOTIFY optionsChanged)
    Q_PROPERTY(int tab READ tab WRITE setTab NOTIFY optionsChanged)

public:
    static constexpr QRgb lineColour = 0xFF757575;

    explicit RepeaterNeighboursMapScreenState(QObject *parent = nullptr);

    int ticket() const { return m_ticket; }
    void setTicket(int ticket);
    /** Takes the opening directly (tests); the view goes through the ticket. */
    void open(const NeighboursOpening &opening);
    MapView *map() const { return m_map; }
    void setMap(MapView *map);
    bool paginated() const { return m_paginated; }
    QString subtitle() const;
    bool loading() const { return m_loading; }
    int order() const { return m_order; }
    int total() const { return m_total; }
    int count() const { return int(m_neighbours.size()); }
    const QList<NeighbourInfo> &neighbours() const { return m_neighbours; }
    QString bannerText() const { return NeighbourRows::banner(m_paginated, m_neighbours.size(), m_total); }
    bool showLoadMore() const { return m_paginated && m_neighbours.size() < m_total; }
    RowsModel *rows() { return &m_rows; }
    QVariantList markers() const { return m_markers; }
    QVariantList snrLabels() const { return m_snrLabels; }
    QVariantList lines() const { return m_lines; }
    QVariantMap ownMarker() const;
    QVariant ownMarkerValue() const { return ownMarker(); }
    bool showSnrLabels() const { return m_showSnrLabels; }
    void setShowSnrLabels(bool show);
    bool showNameLabels() const { return m_showNameLabels; }
    void setShowNameLabels(bool show);
    QVariant tileLayer() const { return m_tileLayer; }
    void setTileLayer(const QVariant &layer);
    int tab() const { return m_tab; }
    void setTab(int tab);

    QCoro::Task<> reloadNeighbours();
    QCoro::Task<> getNeighbours();
    QCoro::Task<> getNeighboursPaginated(bool startOver, bool reset = false);
    QCoro::Task<> loadMore();
    QCoro::Task<> removeNeighbour(NeighbourInfo neighbour);
    /** Rebuilds the map from the list: lines, matched neighbours, labels, then the camera. */
    QCoro::Task<> init();
    /** Records the order; starts over from an emptied list unless a fetch runs. */
    void chooseOrder(int order);

    Q_INVOKABLE void reloadPressed();
    Q_INVOKABLE void loadMorePressed();
    Q_INVOKABLE void orderChosen(int order) { chooseOrder(order); }
    Q_INVOKABLE void removePressed(int row);
    Q_INVOKABLE void rowTapped(int row);
    /** A marker's or SNR label's tap: the neighbour's details for 5 s. */
    Q_INVOKABLE void detailsPressed(int matchedIndex);
    Q_INVOKABLE void markerLongPressed(int matchedIndex);
    Q_INVOKABLE void ownMarkerPressed();

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void openingChanged();
    void mapChanged();
    void contactsChanged();
    void loadingChanged();
    void orderChanged();
    void neighboursChanged();
    void mapContentsChanged();
    void optionsChanged();
    /** An init has finished (its camera move too, when it had one). */
    void initDone();

private:
    class LoadingScope;
    struct Matched {
        Contact contact;
        NeighbourInfo neighbour;
    };
    /**
     * The repeater's reply, or none once its failure has been shown. A fetch ends with the screen and
     * then shows nothing; a removal keeps its answer, so its outcome is told.
     */
    QCoro::Task<std::optional<QString>> ask(QString command, OnceTaken onceTaken);
    void setNeighbours(QList<NeighbourInfo> neighbours);
    void rebuildRows();
    void fitMapToContacts();
    QString distanceToNeighbour(const Contact &contact) const;

    int m_ticket = -1;
    QByteArray m_publicKey;
    bool m_paginated = false;
    int m_total = 0;
    int m_order = 0;
    bool m_loading = false;
    QList<NeighbourInfo> m_neighbours;
    std::optional<Contact> m_repeater;
    QList<Contact> m_allContacts;
    QList<Contact> m_mapContacts;
    QList<Matched> m_matched;
    QVariantList m_markers;
    QVariantList m_snrLabels;
    QVariantList m_lines;
    bool m_showSnrLabels = true;
    bool m_showNameLabels = true;
    QVariant m_tileLayer;
    int m_tab = 0;
    RowsModel m_rows;
    QPointer<MapView> m_map;
    QMetaObject::Connection m_mapWidth, m_mapHeight;
    bool m_fitPending = false;
    /** The newest init's number; an older one that finishes later changes nothing. */
    int m_initRun = 0;
    Subscription m_repeaterSubscription;
    Subscription m_contactsSubscription;
    ScreenClosing m_closing;
};
