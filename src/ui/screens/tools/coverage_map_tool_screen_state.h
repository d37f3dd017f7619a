#pragma once

#include "services/api/response/v1/tools/generate_coverage_layer_response.h"
#include "services/utils/geo_position.h"
#include "ui/screens/tools/map_tool_screen_state.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QRgb>

#include <memory>
#include <optional>

/** Opens the antenna coverage tool. */
class CoverageMapToolScreen
{
public:
    CoverageMapToolScreen() = delete;
    static QString routeName();
    /** Completes when the screen closes. */
    static QCoro::Task<> open();
};

/** One point of the coverage tool, as long as the screen lives. */
struct CoveragePoint {
    QString letter;
    QString name;
    GeoPosition position;
    int pointAntennaHeight = 5;
    int receivingAntennaHeight = 1;
    bool visible = true;
    bool loading = false;
    /** The last successful generation. */
    std::optional<CoverageLayer> generatedLayer;
    /** The text of the last generation's failure. */
    std::optional<QString> lastFailure;
    /** Counts generations, so only the latest one's answer is taken. */
    quint64 generation = 0;
};

/**
 * The antenna coverage tool: up to 26 lettered points, each asking the API for the coverage of an
 * antenna there and drawing the answer's tiles over the map; exported to and imported from the
 * coverage points file. Nothing is stored.
 */
class CoverageMapToolScreenState : public MapToolScreenState
{
    Q_OBJECT
    QML_ELEMENT
    /** Rows "key", "letter", "name", "subtitle", "failed", "loading", "hasLayer", "layerVisible", "badgeColour", "latitude", "longitude". */
    Q_PROPERTY(RowsModel *points READ points CONSTANT)
    /** The MapView overlays of the visible generated layers, in list order. */
    Q_PROPERTY(QVariantList overlays READ overlays NOTIFY pointsChanged)
    Q_PROPERTY(QString panelTitle READ panelTitle NOTIFY pointsChanged)
    Q_PROPERTY(bool anyLoading READ anyLoading NOTIFY pointsChanged)
    Q_PROPERTY(bool panelExpanded READ panelExpanded WRITE setPanelExpanded NOTIFY panelExpandedChanged)
    Q_PROPERTY(int defaultPointAntennaHeight READ defaultPointAntennaHeight NOTIFY defaultsChanged)
    Q_PROPERTY(int defaultReceivingAntennaHeight READ defaultReceivingAntennaHeight NOTIFY defaultsChanged)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString bannerText READ bannerText CONSTANT)

public:
    static constexpr QRgb badgeBlue = 0xFF2196F3;
    static constexpr QRgb badgeGrey = 0xFF757575;
    static constexpr QRgb failureRed = 0xFFF44336;
    static constexpr int defaultMinZoom = 1;
    static constexpr int defaultMaxZoom = 10;

    explicit CoverageMapToolScreenState(QObject *parent = nullptr);
    ~CoverageMapToolScreenState() override;

    RowsModel *points() { return &m_rows; }
    QVariantList overlays() const;
    QString panelTitle() const;
    bool anyLoading() const;
    bool panelExpanded() const { return m_panelExpanded; }
    void setPanelExpanded(bool expanded);
    int defaultPointAntennaHeight() const { return m_defaultPointHeight; }
    int defaultReceivingAntennaHeight() const { return m_defaultReceivingHeight; }
    static QString title() { return QStringLiteral("Antenna Coverage"); }
    static QString bannerText() { return QStringLiteral("Long press a point or tap a repeater to check antenna coverage."); }

    const QList<std::shared_ptr<CoveragePoint>> &layers() const { return m_layers; }

    /** A long press or a repeater: a point there, or the question to clear the point already there. */
    Q_INVOKABLE void onPointSelected(double latitude, double longitude, const QString &name = QString());
    QCoro::Task<> onPointSelectedTask(GeoPosition position, std::optional<QString> name);
    /** The panel row's tap: nothing while loading, a retry after a failure, else show or hide. */
    Q_INVOKABLE void rowTapped(int index);
    Q_INVOKABLE void toggleVisible(int index);
    /** The entries of the panel row's menu and of the point marker's menu, as shown. */
    Q_INVOKABLE QStringList rowMenuEntries(int index) const;
    Q_INVOKABLE QStringList markerMenuEntries(int index) const;
    /** Runs a menu entry for the point at that index. */
    Q_INVOKABLE void runMenuEntry(int index, const QString &entry);
    QCoro::Task<> runMenuEntryTask(int index, QString entry);
    Q_INVOKABLE void clear();
    QCoro::Task<> clearTask();
    Q_INVOKABLE void exportLayers();
    QCoro::Task<> exportTask();
    Q_INVOKABLE void importLayers();
    QCoro::Task<> importTask();
    /** The settings button: the defaults for new points. */
    Q_INVOKABLE void openSettings();
    QCoro::Task<> openSettingsTask();

    /** Generates the point's layer again; its answer is taken only while the point is still listed. */
    void loadTileLayer(const std::shared_ptr<CoveragePoint> &point);
    /** Takes the point out and deletes its generated layer on the server, ignoring failures. */
    void removeLayer(const std::shared_ptr<CoveragePoint> &point);

    /** "coverage_layers_" + the local time as yyyy-MM-dd-HHmmss + ".json". */
    static QString exportFileName(const QDateTime &localTime);
    /** Why the answer's tiles cannot be drawn, or none when its template and zoom range are sound. */
    static std::optional<QString> overlayRefusal(const CoverageLayer &layer);

Q_SIGNALS:
    void pointsChanged();
    void panelExpandedChanged();
    void defaultsChanged();
    /** A generation ended (for the point of that letter), taken or not. */
    void generationEnded(const QString &letter);

protected:
    void pointChosen(const GeoPosition &position, const std::optional<QString> &name) override;

private:
    QCoro::Task<> generate(std::shared_ptr<CoveragePoint> point);
    QCoro::Task<> layerSettings(std::shared_ptr<CoveragePoint> point);
    QCoro::Task<> rename(std::shared_ptr<CoveragePoint> point);
    QCoro::Task<> askAndRemove(std::shared_ptr<CoveragePoint> point, QString title);
    static QCoro::Task<> deleteOnServer(QStringList ids);
    std::shared_ptr<CoveragePoint> pointAt(int index) const;
    bool listed(const std::shared_ptr<CoveragePoint> &point) const;
    void redraw();

    QList<std::shared_ptr<CoveragePoint>> m_layers;
    RowsModel m_rows;
    bool m_panelExpanded = true;
    int m_defaultPointHeight = 5;
    int m_defaultReceivingHeight = 1;
    /** Cleared when the screen goes, so late answers touch nothing. */
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
