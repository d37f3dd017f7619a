#pragma once

#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

/** One online raster tile service as the maps draw it. */
struct MapTileLayer {
    /** The label in the layer chooser, and the identity of the drawn layer. */
    QString name;
    /** "https://host/path" with "{z}", "{x}", "{y}" and, with subdomains, "{s}". */
    QString urlTemplate;
    int maxNativeZoom = 19;
    QString attributionText;
    QString attributionUrl;
    QStringList subdomains;

    /** The tile's address; subdomains are taken in turn by column and row so a tile keeps its host. */
    QUrl tileUrl(int z, int x, int y) const;
    /** The form QML passes around ("name", "urlTemplate", "maxNativeZoom", ...); a missing field keeps its default. */
    QVariantMap toVariant() const;
    static MapTileLayer fromVariant(const QVariantMap &map);
    bool operator==(const MapTileLayer &) const = default;
};

/**
 * The built-in tile layers, made once on first use from the hosts and key in the preferences. The
 * application never rebuilds it; tests that point the hosts elsewhere call reload().
 */
struct MapConstants {
    /** What tile requests name in their User-Agent, after the map client's own name. */
    QString userAgentName;
    MapTileLayer esriSatellite;
    MapTileLayer openStreetMap;
    MapTileLayer openTopoMap;
    MapTileLayer nzTopo50;
    QList<MapTileLayer> allTileLayers;

    static const MapConstants &map();
    static void reload();
    /** The User-Agent of every tile request. */
    static QString userAgent();
    /** The name of the map client at the start of the User-Agent. */
    static constexpr const char *clientName = "QuorvaneTileMap/1.0";
};

/** Constants.map as QML reads it: the layers as maps of their fields. */
class MapConstantsView : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(MapConstants)
    QML_SINGLETON
    Q_PROPERTY(QVariantList allTileLayers READ allTileLayers CONSTANT)
    Q_PROPERTY(QVariant defaultLayer READ defaultLayerValue CONSTANT)

public:
    explicit MapConstantsView(QObject *parent = nullptr) : QObject(parent) {}
    static QVariantList allTileLayers();
    static QVariantMap defaultLayer();
    static QVariant defaultLayerValue() { return defaultLayer(); }
};
