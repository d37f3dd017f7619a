/*
 * Describes the online tile layers, builds their tile addresses and converts them to and from the
 * maps QML uses. The built-in set is made by build() from the preferences when MapConstants::map()
 * is first called and is then kept in slot(). The User-Agent and the QML view read it through
 * map(), so whichever comes first triggers the build, and later preference changes show only after
 * reload().
 */
#include "ui/map/map_tile_layer.h"

#include "store/preferences.h"

#include <memory>

// Placeholders are replaced by name, so a template may order them freely, as the one with {y}
// before {x} does.
QUrl MapTileLayer::tileUrl(int z, int x, int y) const
{
    QString text = urlTemplate;
    text.replace(QStringLiteral("{z}"), QString::number(z));
    text.replace(QStringLiteral("{x}"), QString::number(x));
    text.replace(QStringLiteral("{y}"), QString::number(y));
    // The unsigned casts keep the index in range even for a negative sum. With three subdomains,
    // column 5 and row 6 give 11 % 3, the third entry.
    if (!subdomains.isEmpty())
        text.replace(QStringLiteral("{s}"), subdomains.at(qsizetype(unsigned(x + y) % unsigned(subdomains.size()))));
    // The path goes out as written: ";" and "=" in a key segment stay as they are.
    return QUrl(text, QUrl::StrictMode);
}

QVariantMap MapTileLayer::toVariant() const
{
    return {{QStringLiteral("name"), name},
            {QStringLiteral("urlTemplate"), urlTemplate},
            {QStringLiteral("maxNativeZoom"), maxNativeZoom},
            {QStringLiteral("attributionText"), attributionText},
            {QStringLiteral("attributionUrl"), attributionUrl},
            {QStringLiteral("subdomains"), subdomains}};
}

// Uses the same keys as toVariant(), so a field added to one must be added to the other. Missing
// texts come out empty.
MapTileLayer MapTileLayer::fromVariant(const QVariantMap &map)
{
    MapTileLayer layer;
    layer.name = map.value(QStringLiteral("name")).toString();
    layer.urlTemplate = map.value(QStringLiteral("urlTemplate")).toString();
    layer.maxNativeZoom = map.value(QStringLiteral("maxNativeZoom"), layer.maxNativeZoom).toInt();
    layer.attributionText = map.value(QStringLiteral("attributionText")).toString();
    layer.attributionUrl = map.value(QStringLiteral("attributionUrl")).toString();
    layer.subdomains = map.value(QStringLiteral("subdomains")).toStringList();
    return layer;
}

namespace {

// Returns the owning pointer by reference, so map() can fill it and reload() can replace it. It is
// null until the first build.
std::unique_ptr<MapConstants> &slot()
{
    static std::unique_ptr<MapConstants> constants;
    return constants;
}

// Also reads the key, not just hosts. The default is dereferenced even when a value was read, so
// the preference must have one.
QString host(StringPreference &preference) { return readOrDefaultNow(preference).value_or(*preference.defaultValue()); }

std::unique_ptr<MapConstants> build()
{
    auto map = std::make_unique<MapConstants>();
    map->userAgentName = QStringLiteral("Quorvane");
    const QString osmCopyright = QStringLiteral("https://www.openstreetmap.org/copyright");
    map->esriSatellite = {QStringLiteral("Esri Satellite"),
                          QStringLiteral("https://") + host(Preferences::mapTileHostEsriSatellite())
                              + QStringLiteral("/ArcGIS/rest/services/World_Imagery/MapServer/tile/{z}/{y}/{x}"),
                          21, QStringLiteral("Map Tiles \u00A9 Esri"),
                          QStringLiteral("https://www.esri.com/en-us/legal/terms/data-attributions"), {}};
    map->openStreetMap = {QStringLiteral("Open Street Map"),
                          QStringLiteral("https://") + host(Preferences::mapTileHostOpenStreetMap()) + QStringLiteral("/{z}/{x}/{y}.png"),
                          19, QStringLiteral("Map Tiles \u00A9 OpenStreetMap"), osmCopyright, {}};
    map->openTopoMap = {QStringLiteral("Open Topo Map"),
                        QStringLiteral("https://") + host(Preferences::mapTileHostOpenTopoMap()) + QStringLiteral("/{z}/{x}/{y}.png"),
                        17, QStringLiteral("Map Tiles \u00A9 OpenTopoMap"), osmCopyright, {}};
    map->nzTopo50 = {QStringLiteral("NZ Topo50"),
                     QStringLiteral("https://") + host(Preferences::mapTileHostNzTopo50()) + QStringLiteral("/services;key=")
                         + host(Preferences::mapNzTopo50ApiKey())
                         + QStringLiteral("/tiles/v4/layer=50767/EPSG:3857/{z}/{x}/{y}.png"),
                     17, QStringLiteral("Map Tiles from LINZ. CC BY 4.0"), QStringLiteral("https://data.linz.govt.nz/"), {}};
    // The list holds copies, so the named layers must be complete before this line and later
    // changes to them would not reach it.
    map->allTileLayers = {map->esriSatellite, map->openStreetMap, map->openTopoMap, map->nzTopo50};
    return map;
}

} // namespace

const MapConstants &MapConstants::map()
{
    if (!slot())
        slot() = build();
    return *slot();
}

// Destroys the previous constants, so a reference obtained from map() earlier must not be used
// afterwards.
void MapConstants::reload() { slot() = build(); }

QString MapConstants::userAgent() { return QLatin1String(clientName) + QStringLiteral(" (") + map().userAgentName + QLatin1Char(')'); }

QVariantList MapConstantsView::allTileLayers()
{
    QVariantList layers;
    for (const MapTileLayer &layer : MapConstants::map().allTileLayers)
        layers.append(layer.toVariant());
    return layers;
}

QVariantMap MapConstantsView::defaultLayer() { return MapConstants::map().openStreetMap.toVariant(); }
