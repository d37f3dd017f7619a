#pragma once

#include "services/utils/geo_position.h"
#include "store/database/database.h"
#include "ui/screens/rows_model.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QVariant>

#include <optional>

/**
 * What the antenna coverage and line-of-sight tools share: the start camera on the own radio, the
 * chosen tile layer, the repeater markers of the contacts open at opening (a database opened later
 * is not followed), and "Add Point" from typed coordinates.
 */
class MapToolScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The tools' states derive from it")
    Q_PROPERTY(double initialLatitude READ initialLatitude CONSTANT)
    Q_PROPERTY(double initialLongitude READ initialLongitude CONSTANT)
    Q_PROPERTY(double initialZoom READ initialZoom CONSTANT)
    Q_PROPERTY(double minZoom READ minZoom CONSTANT)
    Q_PROPERTY(double maxZoom READ maxZoom CONSTANT)
    /** The MapTileLayer fields as a map; the choice holds for this screen only. */
    Q_PROPERTY(QVariant tileLayer READ tileLayer WRITE setTileLayer NOTIFY tileLayerChanged)
    Q_PROPERTY(bool showRepeaters READ showRepeaters WRITE setShowRepeaters NOTIFY showRepeatersChanged)
    /** Rows "key", "name", "type", "latitude", "longitude"; empty while show repeaters is off. */
    Q_PROPERTY(RowsModel *repeaterMarkers READ repeaterMarkers CONSTANT)

public:
    static constexpr double fallbackLatitude = -41.383724;
    static constexpr double fallbackLongitude = 172.350966;

    explicit MapToolScreenState(QObject *parent = nullptr);
    ~MapToolScreenState() override;

    double initialLatitude() const { return m_ownPosition ? m_ownPosition->latitude : fallbackLatitude; }
    double initialLongitude() const { return m_ownPosition ? m_ownPosition->longitude : fallbackLongitude; }
    double initialZoom() const { return m_ownPosition ? 12 : 5; }
    static double minZoom() { return 2; }
    static double maxZoom() { return 22; }
    QVariant tileLayer() const { return m_tileLayer; }
    void setTileLayer(const QVariant &layer);
    bool showRepeaters() const { return m_showRepeaters; }
    void setShowRepeaters(bool show);
    RowsModel *repeaterMarkers() { return &m_repeaterMarkers; }
    const QList<Contact> &contacts() const { return m_contacts; }

    /** A tap on the repeater marker of that row: its position (and name) chosen as a point. */
    Q_INVOKABLE void repeaterTapped(int index);
    /** The "Add Point" dialog; a typed point is chosen and the map moves to it at its zoom. */
    Q_INVOKABLE void addPointByLatLon();
    QCoro::Task<> addPointByLatLonTask();

Q_SIGNALS:
    void tileLayerChanged();
    void showRepeatersChanged();
    /** The view moves the map there, keeping its zoom. */
    void moveRequested(double latitude, double longitude);
    void contactsDelivered();

protected:
    /** A point chosen by tapping a repeater (its display name) or by typing (no name). */
    virtual void pointChosen(const GeoPosition &position, const std::optional<QString> &name) { Q_UNUSED(position) Q_UNUSED(name) }

private:
    void rebuildRepeaters();

    Subscription m_subscription;
    QVariant m_tileLayer;
    std::optional<GeoPosition> m_ownPosition;
    bool m_showRepeaters = false;
    QList<Contact> m_contacts;
    RowsModel m_repeaterMarkers;
};
