#pragma once

#include "services/utils/geo_position.h"
#include "ui/screens/tools/map_tool_screen_state.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QQuickItem>
#include <QSizeF>

#include <memory>
#include <optional>

/** Opens the line-of-sight tool. */
class LosMapToolScreen
{
public:
    LosMapToolScreen() = delete;
    static QString routeName();
    static QCoro::Task<> open();
};

/**
 * The line-of-sight tool: two points A and B, the dashed line between them and the elevation-profile
 * image the API draws for them at the screen's frequency, names and heights. Nothing is stored.
 */
class LosMapToolScreenState : public MapToolScreenState
{
    Q_OBJECT
    QML_ELEMENT
    /** The item whose window's size the image is asked for. */
    Q_PROPERTY(QQuickItem *sizeItem READ sizeItem WRITE setSizeItem NOTIFY sizeItemChanged)
    Q_PROPERTY(bool hasPointA READ hasPointA NOTIFY pointsChanged)
    Q_PROPERTY(bool hasPointB READ hasPointB NOTIFY pointsChanged)
    Q_PROPERTY(double pointALatitude READ pointALatitude NOTIFY pointsChanged)
    Q_PROPERTY(double pointALongitude READ pointALongitude NOTIFY pointsChanged)
    Q_PROPERTY(double pointBLatitude READ pointBLatitude NOTIFY pointsChanged)
    Q_PROPERTY(double pointBLongitude READ pointBLongitude NOTIFY pointsChanged)
    /** The MapView polylines: none or the one dashed line from A to B. */
    Q_PROPERTY(QVariantList pathLines READ pathLines NOTIFY pointsChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(QByteArray image READ image NOTIFY imageChanged)
    Q_PROPERTY(bool hasImage READ hasImage NOTIFY imageChanged)
    Q_PROPERTY(QString imageUrl READ imageUrl NOTIFY imageChanged)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString bannerText READ bannerText CONSTANT)

public:
    static constexpr double defaultFrequency = 915.0;
    static constexpr int defaultAntennaHeight = 5;

    explicit LosMapToolScreenState(QObject *parent = nullptr);
    ~LosMapToolScreenState() override;

    QQuickItem *sizeItem() const { return m_sizeItem; }
    void setSizeItem(QQuickItem *item);
    bool hasPointA() const { return m_pointA.has_value(); }
    bool hasPointB() const { return m_pointB.has_value(); }
    double pointALatitude() const { return m_pointA ? m_pointA->latitude : 0; }
    double pointALongitude() const { return m_pointA ? m_pointA->longitude : 0; }
    double pointBLatitude() const { return m_pointB ? m_pointB->latitude : 0; }
    double pointBLongitude() const { return m_pointB ? m_pointB->longitude : 0; }
    const std::optional<GeoPosition> &pointA() const { return m_pointA; }
    const std::optional<GeoPosition> &pointB() const { return m_pointB; }
    QVariantList pathLines() const { return m_pathLines; }
    bool loading() const { return m_loading; }
    QByteArray image() const { return m_image.value_or(QByteArray()); }
    bool hasImage() const { return m_image.has_value(); }
    QString imageUrl() const { return m_imageUrl.value_or(QString()); }
    double frequency() const { return m_frequency; }
    QString pointAName() const { return m_nameA; }
    QString pointBName() const { return m_nameB; }
    int pointAAntennaHeight() const { return m_heightA; }
    int pointBAntennaHeight() const { return m_heightB; }
    static QString title() { return QStringLiteral("Line of Sight"); }
    static QString bannerText() { return QStringLiteral("Long press two points or tap repeaters to check line of sight."); }

    /** A long press, a repeater or a typed point: A first, then B (replacing B); A's or B's own position does nothing. */
    Q_INVOKABLE void onPointSelected(double latitude, double longitude);
    /** The menu of A's ("A") or B's ("B") marker. */
    Q_INVOKABLE QStringList markerMenuEntries() const;
    Q_INVOKABLE void runMarkerMenuEntry(const QString &point, const QString &entry);
    QCoro::Task<> runMarkerMenuEntryTask(QString point, QString entry);
    /** Asks the API for the image of A and B; dropped while a request runs. */
    Q_INVOKABLE void updateLosImage();
    QCoro::Task<> updateLosImageTask();
    /** The image's address for the state and a window of that size in logical pixels. */
    QString getLosProfileImageUrl(const QString &apiHost, QSizeF windowSize) const;
    /** The image panel's buttons. */
    Q_INVOKABLE void saveImage();
    Q_INVOKABLE void openSettings();
    QCoro::Task<> openSettingsTask();
    Q_INVOKABLE void clear();
    QCoro::Task<> clearTask();

    /** Percent-encoding of a query key or value: UTF-8, unreserved kept, a space as "+", upper-case hex. */
    static QString encodeQueryPart(const QString &text);
    /** A typed height: its integer part toward zero, none for no number or one beyond int. */
    static std::optional<int> heightFrom(const QString &text);

Q_SIGNALS:
    void sizeItemChanged();
    void pointsChanged();
    void loadingChanged();
    void imageChanged();
    /** An image request ended, taken or not. */
    void requestEnded();

protected:
    void pointChosen(const GeoPosition &position, const std::optional<QString> &name) override;

private:
    void drawPathLineBetweenPoints(const GeoPosition &a, const GeoPosition &b);
    bool refreshable() const { return m_imageUrl && m_pointA && m_pointB; }
    void setLoading(bool loading);

    QPointer<QQuickItem> m_sizeItem;
    bool m_loading = false;
    std::optional<QString> m_imageUrl;
    std::optional<QByteArray> m_image;
    double m_frequency = defaultFrequency;
    QString m_nameA = QStringLiteral("Point A");
    int m_heightA = defaultAntennaHeight;
    QString m_nameB = QStringLiteral("Point B");
    int m_heightB = defaultAntennaHeight;
    std::optional<GeoPosition> m_pointA;
    std::optional<GeoPosition> m_pointB;
    QVariantList m_pathLines;
    /** Raised by "Clear Everything": a request started before it shows nothing. */
    int m_imageRun = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
