#pragma once

#include "radio/packets/records.h"
#include "services/utils/geo_position.h"
#include "store/database/contact_tables.h"
#include "store/database/database.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

#include "ui/screens/map/fitted_map_state.h"
#include "ui/screens/rows_model.h"
#include "ui/screens/screen_util.h"

/** Opens the path trace on a map. */
class TracePathMapScreen
{
public:
    TracePathMapScreen() = delete;
    static QString routeName();
    static QCoro::Task<std::optional<QVariant>> open();
};

/** One traversed segment of a trace: from, to and the SNR heard on it (dB). */
struct PathTraceItem {
    Contact from;
    Contact to;
    double snr = 0;
};

/** A segment's SNR chip: its text, the midpoint and whether it lies below it (a segment coming back). */
struct TraceLabel {
    QString text;
    GeoPosition position;
    bool below = false;
    /** Computed when the run ends, for the hop message. */
    QString distance;
};

/**
 * The map trace: repeaters and room servers picked on the map in travel order, the trace along them
 * and back, and every traversed segment with its SNR. A run owns the screen only while its
 * generation is the current one; "Clear", a cancel and a later run make it stale.
 */
class TracePathMapScreenState : public FittedMapState
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList filter READ filter NOTIFY changed)
    /** The filter badge: "repeater" is not in the filter. */
    Q_PROPERTY(bool isFiltered READ isFiltered NOTIFY changed)
    Q_PROPERTY(bool showNodes READ showNodes NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool hasPicks READ hasPicks NOTIFY changed)
    /** Marker rows: key, name, contactType, latitude, longitude, backgroundColour, hasBackgroundColour, contactIconText, labelBackgroundColour. */
    Q_PROPERTY(RowsModel *markers READ markers CONSTANT)
    /** SNR chips: key (the segment), text, latitude, longitude, below. */
    Q_PROPERTY(RowsModel *labels READ labels CONSTANT)
    /** The planned lines, then the trace segments, in the map's polyline form. */
    Q_PROPERTY(QVariantList polylines READ polylines NOTIFY changed)

public:
    static constexpr quint32 ownColour = 0xFF1F2937;
    static constexpr quint32 pickedColour = 0xFF4CAF50;
    static constexpr quint32 lineColour = 0xFF757575;

    explicit TracePathMapScreenState(QObject *parent = nullptr);
    ~TracePathMapScreenState() override;

    QStringList filter() const { return m_filter; }
    bool isFiltered() const { return !m_filter.contains(QStringLiteral("repeater")); }
    bool showNodes() const { return m_showNodes; }
    bool busy() const { return m_busy; }
    bool hasPicks() const { return !m_picks.isEmpty(); }
    RowsModel *markers() const { return m_markers; }
    RowsModel *labels() const { return m_labels; }
    QVariantList polylines() const;
    const QList<Contact> &contacts() const { return m_contacts; }
    const QList<Contact> &picks() const { return m_picks; }
    const QList<PathTraceItem> &traceSegments() const { return m_segments; }
    const QList<TraceLabel> &traceLabels() const { return m_traceLabels; }
    /** Each a pair of ends. */
    const QList<std::pair<GeoPosition, GeoPosition>> &plannedLines() const { return m_plannedLines; }
    int generation() const { return *m_generation; }

    /** A contact passes under "all", as the own node, or as a chat, repeater or room with its value in the filter. */
    static bool passesFilter(const Contact &contact, const QStringList &filter);
    /** The 0-based places of the picks that equal the contact. */
    QList<int> getSelectedContactIndexes(const Contact &contact) const;
    /** The 1-based places joined by "|" (1|3); empty when not picked. */
    QString getSelectedContactLabel(const Contact &contact) const;
    QList<GeoPosition> getAllContactPositions() const;
    /** The own node: the first contact of id -1, if any. */
    std::optional<Contact> getSelfContact() const;
    /**
     * The segments of a reply along the picks and back: n picks give n + 1, each with its SNR; none
     * when the reply holds fewer per-hop values than picks.
     */
    static std::optional<QList<PathTraceItem>> segmentsOf(const Contact &own, const QList<Contact> &picks,
                                                          const TraceDataPush &reply);
    /** Each segment's chip: at its midpoint, below it when an earlier segment ran the opposite way. */
    static QList<TraceLabel> labelsOf(const QList<PathTraceItem> &segments);
    /** "Hop k • SNR x.xxdB" over the segment's ends and distance. */
    std::optional<std::pair<QString, QString>> hopMessage(int segment) const;

    QCoro::Task<> loadPreferences();
    void initContactsSubscription();
    QCoro::Task<> toggleMapContactsFilter(QString value);
    QCoro::Task<> tracePath();
    void clear();
    /** Picking by the rules, the first that applies; a message for each refusal. */
    void pick(const Contact &contact);

    Q_INVOKABLE static bool hasFilter(const QStringList &filter, const QString &value) { return filter.contains(value); }
    Q_INVOKABLE void chooseFilter(const QString &value);
    Q_INVOKABLE void toggleShowNodes();
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void markerTapped(const QString &key);
    Q_INVOKABLE void markerLongPressed(const QString &key);
    Q_INVOKABLE void labelTapped(int segment);
    Q_INVOKABLE void tracePressed();
    /** Busy or not: the running trace's reply is ignored when it comes. */
    Q_INVOKABLE void cancelPressed();
    Q_INVOKABLE void clearPressed() { clear(); }
    Q_INVOKABLE void longPressed(double latitude, double longitude);

    void componentComplete() override;

private:
    QCoro::Task<> open();
    QCoro::Task<> setAsMyPosition(GeoPosition position);
    QList<GeoPosition> fitPositions() const override { return getAllContactPositions(); }
    void redraw() override;
    void drawPathBetweenContacts(const QList<Contact> &path);
    const Contact *contactOf(const QString &key) const;
    QVariantMap markerRow(const Contact &contact, const GeoPosition &position) const;

    QStringList m_filter{QStringLiteral("repeater")};
    bool m_showNodes = true;
    bool m_busy = false;
    // Shared with the runs, which outlive a closed screen and still compare their generation.
    std::shared_ptr<int> m_generation = std::make_shared<int>(0);
    QList<Contact> m_contacts;
    QList<Contact> m_picks;
    QList<std::pair<GeoPosition, GeoPosition>> m_plannedLines;
    QList<PathTraceItem> m_segments;
    QList<TraceLabel> m_traceLabels;
    RowsModel *m_markers;
    RowsModel *m_labels;
    Subscription m_subscription;
    ScreenClosing m_closing;
};
