#pragma once

#include "ui/map/web_mercator.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QVariant>
#include <QVariantMap>

#include <optional>

/** Opens the position selector. */
class PositionSelectorScreen
{
public:
    PositionSelectorScreen() = delete;
    static QString routeName();
    /** Completes with the chosen point, or none when the screen closed without one. */
    static QCoro::Task<std::optional<GeoPoint>> open(std::optional<GeoPoint> initialPosition = std::nullopt);
    /** Where typed fields start the selector: both numbers, neither 0, on the map; else nowhere. */
    static std::optional<GeoPoint> initialPositionOf(const QString &latitude, const QString &longitude);
    /** A chosen coordinate as the fields show it: exactly six decimals. */
    static QString coordinateText(double value);
};

/** The position selector's camera start, selected point and layer; nothing of it is stored. */
class PositionSelectorScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /** {latitude, longitude}, or an undefined value for none; set once by the view. */
    Q_PROPERTY(QVariant initialPosition READ initialPosition WRITE setInitialPosition NOTIFY initialPositionChanged)
    Q_PROPERTY(double initialLatitude READ initialLatitude NOTIFY initialPositionChanged)
    Q_PROPERTY(double initialLongitude READ initialLongitude NOTIFY initialPositionChanged)
    Q_PROPERTY(double initialZoom READ initialZoom NOTIFY initialPositionChanged)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY selectionChanged)
    Q_PROPERTY(double selectedLatitude READ selectedLatitude NOTIFY selectionChanged)
    Q_PROPERTY(double selectedLongitude READ selectedLongitude NOTIFY selectionChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY selectionChanged)
    /** The MapTileLayer fields as a map (a plain value for QML). */
    Q_PROPERTY(QVariant tileLayer READ tileLayerValue WRITE setTileLayerValue NOTIFY tileLayerChanged)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString bannerText READ bannerText CONSTANT)

public:
    static constexpr double defaultLatitude = -1.369798;
    static constexpr double defaultLongitude = -158.313752;
    static constexpr double defaultZoom = 1.25;
    static constexpr double positionZoom = 13;

    explicit PositionSelectorScreenState(QObject *parent = nullptr);

    QVariant initialPosition() const;
    void setInitialPosition(const QVariant &position);
    double initialLatitude() const { return m_initial ? m_initial->latitude : defaultLatitude; }
    double initialLongitude() const { return m_initial ? m_initial->longitude : defaultLongitude; }
    double initialZoom() const { return m_initial ? positionZoom : defaultZoom; }
    bool hasSelection() const { return m_selected.has_value(); }
    double selectedLatitude() const { return m_selected ? m_selected->latitude : 0; }
    double selectedLongitude() const { return m_selected ? m_selected->longitude : 0; }
    const std::optional<GeoPoint> &selected() const { return m_selected; }
    QString subtitle() const { return getSubtitle(m_selected); }
    QVariantMap tileLayer() const { return m_tileLayer; }
    void setTileLayer(const QVariantMap &layer);
    QVariant tileLayerValue() const { return m_tileLayer; }
    void setTileLayerValue(const QVariant &layer) { setTileLayer(layer.toMap()); }
    static QString title() { return QStringLiteral("Select Position"); }
    static QString bannerText() { return QStringLiteral("Tap the map to select a position."); }

    static QString getSubtitle(const std::optional<GeoPoint> &point);

    /** A tap on the map: the point becomes the selection; the camera stays. */
    Q_INVOKABLE void select(double latitude, double longitude);
    /** The check button: closes with the selection, or none. */
    Q_INVOKABLE void confirm();

Q_SIGNALS:
    void initialPositionChanged();
    void selectionChanged();
    void tileLayerChanged();

private:
    std::optional<GeoPoint> m_initial;
    std::optional<GeoPoint> m_selected;
    QVariantMap m_tileLayer;
};
