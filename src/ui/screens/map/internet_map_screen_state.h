#pragma once

#include "services/api/response/v1/map/nodes_response.h"
#include "services/utils/geo_position.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QVariant>

#include <optional>
#include <variant>

#include "ui/map/map_view.h"
#include "ui/screens/rows_model.h"

/** Opens the map of the nodes uploaded to the project's public map. */
class InternetMapScreen
{
public:
    InternetMapScreen() = delete;
    static QString routeName();
    static QCoro::Task<> open();
};

/**
 * An uploaded node as the screen uses it: only nodes with a key of 32 bytes (64 hex digits) are kept;
 * a missing type reads -1 and a missing name "".
 */
struct InternetMapNode {
    MapNode node;
    QByteArray publicKey;
    /** Lower case. */
    QString publicKeyHex;
    qint64 type = -1;
    QString name;
    /** None when missing, not finite or off the earth: not drawn, not counted, listed in red. */
    std::optional<GeoPosition> position;
    /** Its place in the screen's list. */
    qsizetype index = -1;

    static std::optional<InternetMapNode> from(const MapNode &node);
};

/** The values "Use Radio Settings" sends, in the radio's units. */
struct NodeRadioSettings {
    qint64 frequencyKhz = 0;
    qint64 bandwidthHz = 0;
    int spreadingFactor = 0;
    int codingRate = 0;
    bool operator==(const NodeRadioSettings &) const = default;
};

/**
 * The internet map: the fetched nodes (the last successful fetch), the kind filter, labels,
 * clustering, the search and the own-marker actions. Nothing of it outlives the screen.
 */
class InternetMapScreenState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(MapView *map READ map WRITE setMap NOTIFY mapChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY changed)
    Q_PROPERTY(bool isFiltered READ isFiltered NOTIFY changed)
    Q_PROPERTY(bool clustering READ clustering NOTIFY changed)
    Q_PROPERTY(bool labels READ labels NOTIFY changed)
    Q_PROPERTY(QColor labelsButtonColour READ labelsButtonColour NOTIFY changed)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY changed)
    Q_PROPERTY(QString searchLabel READ searchLabel NOTIFY changed)
    Q_PROPERTY(QString resultsFooter READ resultsFooter NOTIFY changed)
    Q_PROPERTY(RowsModel *markers READ markers CONSTANT)
    Q_PROPERTY(RowsModel *results READ results CONSTANT)
    Q_PROPERTY(QVariant tileLayer READ tileLayer WRITE setTileLayer NOTIFY changed)

public:
    static constexpr double resultZoom = 18;
    static constexpr int maxResults = 100;

    explicit InternetMapScreenState(QObject *parent = nullptr);

    MapView *map() const { return m_map; }
    void setMap(MapView *map);
    bool busy() const { return m_busy; }
    QString filter() const { return m_filter; }
    void setFilter(const QString &filter);
    bool isFiltered() const { return m_filter != QLatin1String("all"); }
    bool clustering() const { return m_clustering; }
    bool labels() const { return m_labels; }
    QColor labelsButtonColour() const { return QColor::fromRgba(m_labels ? 0xFF4CAF50 : 0xFF1F2937); }
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    QString searchLabel() const { return m_searchLabel; }
    QString resultsFooter() const { return m_resultsFooter; }
    RowsModel *markers() const { return m_markers; }
    RowsModel *results() const { return m_results; }
    QVariant tileLayer() const { return m_tileLayer; }
    void setTileLayer(const QVariant &layer);
    const QList<InternetMapNode> &nodes() const { return m_nodes; }

    /** The nodes that pass the filter, in fetch order; "my_uploads" keeps none without an own key. */
    static QList<InternetMapNode> filterNodes(const QList<InternetMapNode> &nodes, const QString &filter,
                                              const std::optional<QByteArray> &ownPublicKey);
    /** Sorted by lower-cased name in code-unit order, then matched against the search text. */
    static QList<InternetMapNode> searchNodes(const QList<InternetMapNode> &filtered, const QString &searchText);
    static QString searchLabelFor(qsizetype count, const QString &filter);
    /** "Frequency: … MHz\nBandwidth: … kHz\nSpreading Factor: …\nCoding Rate: …"; none unless all four are known. */
    static std::optional<QString> radioSettingsText(const std::optional<MapNodeParams> &params);
    /**
     * The node's settings in the radio's units (floor(freq × 1000) kHz, floor(bw × 1000) Hz), or the
     * text that names the first value the radio's fields cannot carry.
     */
    static std::variant<NodeRadioSettings, QString> radioSettingsFor(const MapNodeParams &params);
    /** An uploader's name: the own radio, a stored contact, a loaded node, else none. */
    QCoro::Task<std::optional<QString>> getUploadedByName(QByteArray key);

    /** Fetches the nodes; a failure keeps the previous ones. Nothing while a fetch runs. */
    QCoro::Task<> loadNodes();
    QCoro::Task<> openNodeSheet(int index);
    QCoro::Task<> addSelfMarker();
    QCoro::Task<> removeSelfMarker();

    Q_INVOKABLE void refresh();
    Q_INVOKABLE void toggleClustering();
    Q_INVOKABLE void toggleLabels();
    Q_INVOKABLE void markerTapped(int index);
    /** After the view has cleared the search: the camera to the node at zoom 18. */
    Q_INVOKABLE void resultTapped(int index);
    Q_INVOKABLE void goToOwnPosition();
    Q_INVOKABLE void addMeToMap();
    Q_INVOKABLE void removeMeFromMap();

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void mapChanged();
    void changed();
    /** A fetch has ended, successfully or not. */
    void loaded();

private:
    void redraw();

    QPointer<MapView> m_map;
    bool m_busy = false;
    QList<InternetMapNode> m_nodes;
    QString m_filter = QStringLiteral("all");
    bool m_clustering = true;
    bool m_labels = false;
    QString m_searchText;
    QString m_searchLabel;
    QString m_resultsFooter;
    RowsModel *m_markers;
    RowsModel *m_results;
    QVariant m_tileLayer;
};

/** The sheet of a tapped node: what is known of it and its four actions. */
class InternetMapNodeSheetState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the internet map.")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString subtitle READ subtitle CONSTANT)
    Q_PROPERTY(QString shortKey READ shortKey CONSTANT)
    Q_PROPERTY(bool radioSettingsKnown READ radioSettingsKnown CONSTANT)
    Q_PROPERTY(QString radioSettingsText READ radioSettingsText CONSTANT)
    Q_PROPERTY(QString uploaderName READ uploaderName CONSTANT)
    /** Empty when no uploader name was found. */
    Q_PROPERTY(QString uploaderKey READ uploaderKey CONSTANT)
    Q_PROPERTY(bool hasUpdated READ hasUpdated CONSTANT)
    Q_PROPERTY(QString updatedText READ updatedText CONSTANT)
    Q_PROPERTY(QString updatedDateText READ updatedDateText CONSTANT)

public:
    enum class Action { addContact, copyPublicKey, useRadioSettings, deleteMarker };
    Q_ENUM(Action)

    InternetMapNodeSheetState(InternetMapNode node, std::optional<QString> uploaderName,
                              QPointer<InternetMapScreenState> screen, QObject *parent = nullptr);

    QString title() const;
    QString subtitle() const { return m_node.name; }
    QString shortKey() const;
    bool radioSettingsKnown() const { return !m_settingsText.isEmpty(); }
    QString radioSettingsText() const { return m_settingsText; }
    QString uploaderName() const { return m_uploaderName.value_or(QStringLiteral("Unknown")); }
    QString uploaderKey() const;
    bool hasUpdated() const { return m_node.node.updatedAt.has_value(); }
    QString updatedText() const;
    QString updatedDateText() const;

    /** Closes the sheet, then runs the action. */
    Q_INVOKABLE void activate(int action);

    static QCoro::Task<> addContact(InternetMapNode node);
    static QCoro::Task<> useRadioSettings(InternetMapNode node);
    static QCoro::Task<> deleteMarker(InternetMapNode node, QPointer<InternetMapScreenState> screen);

private:
    InternetMapNode m_node;
    std::optional<QString> m_uploaderName;
    QString m_settingsText;
    QPointer<InternetMapScreenState> m_screen;
};
