/*
 * Opens the position selector and carries a point through it as a {latitude, longitude} map in
 * both directions. open() passes the start point as a property, the state keeps it as both camera
 * start and first selection, select() replaces the selection, and confirm() closes the screen with
 * it. open() then turns the closing value back into a point, or into none.
 */
#include "ui/screens/map/position_selector_screen_state.h"

#include "ui/host/navigation_host.h"
#include "ui/map/map_tile_layer.h"
#include "ui/screens/screen_util.h"
#include "ui/utils/number_text.h"

#include <cmath>

namespace {
QVariantMap positionMap(const GeoPoint &point)
{
    return {{QStringLiteral("latitude"), point.latitude}, {QStringLiteral("longitude"), point.longitude}};
}
} // namespace

QString PositionSelectorScreen::routeName() { return NavigationHost::routeFor(QStringLiteral("PositionSelectorScreen")); }

QCoro::Task<std::optional<GeoPoint>> PositionSelectorScreen::open(std::optional<GeoPoint> initialPosition)
{
    const QUrl view(ScreenUtil::viewUrl(QStringLiteral("PositionSelectorScreen")));
    QVariantMap properties;
    if (initialPosition)
        properties.insert(QStringLiteral("initialPosition"), positionMap(*initialPosition));
    const QString route = routeName();
    QCoro::Task<std::optional<QVariant>> pushed = NavigationHost::instance()->push(view, properties, route);
    const std::optional<QVariant> result = co_await std::move(pushed);
    // confirm() without a selection passes an invalid QVariant, which cannot convert to a map and
    // so ends as none.
    if (!result || !result->canConvert<QVariantMap>())
        co_return std::nullopt;
    const QVariantMap point = result->toMap();
    if (!point.contains(QStringLiteral("latitude")) || !point.contains(QStringLiteral("longitude")))
        co_return std::nullopt;
    co_return GeoPoint{point.value(QStringLiteral("latitude")).toDouble(), point.value(QStringLiteral("longitude")).toDouble()};
}

std::optional<GeoPoint> PositionSelectorScreen::initialPositionOf(const QString &latitude, const QString &longitude)
{
    // The range tests are written as negated <= so that NaN fails them too. "90" and "-180" pass;
    // "90.5" with "10" gives none, and so does "0" with "10".
    const std::optional<double> lat = NumberText::parseDecimal(latitude);
    const std::optional<double> lon = NumberText::parseDecimal(longitude);
    // 0 is what an unset node reports; off the map the camera has nowhere to go.
    if (!lat || !lon || *lat == 0 || *lon == 0 || !(std::abs(*lat) <= 90) || !(std::abs(*lon) <= 180))
        return std::nullopt;
    return GeoPoint{*lat, *lon};
}

// Pads as well as rounds: 1.5 becomes "1.500000".
QString PositionSelectorScreen::coordinateText(double value) { return QString::number(value, 'f', 6); }

PositionSelectorScreenState::PositionSelectorScreenState(QObject *parent)
    : QObject(parent), m_tileLayer(MapConstants::map().openStreetMap.toVariant())
{
}

QVariant PositionSelectorScreenState::initialPosition() const { return m_initial ? QVariant(positionMap(*m_initial)) : QVariant(); }

void PositionSelectorScreenState::setInitialPosition(const QVariant &position)
{
    const QVariantMap map = position.toMap();
    // An incomplete value is ignored and the earlier position stays; it does not clear it.
    if (!map.contains(QStringLiteral("latitude")) || !map.contains(QStringLiteral("longitude")))
        return;
    m_initial = GeoPoint{map.value(QStringLiteral("latitude")).toDouble(), map.value(QStringLiteral("longitude")).toDouble()};
    // The start point is selected at once, so confirming without a tap returns it.
    m_selected = m_initial;
    // Two signals are needed because the camera properties and the selection properties notify
    // separately.
    Q_EMIT initialPositionChanged();
    Q_EMIT selectionChanged();
}

void PositionSelectorScreenState::setTileLayer(const QVariantMap &layer)
{
    m_tileLayer = layer;
    Q_EMIT tileLayerChanged();
}

QString PositionSelectorScreenState::getSubtitle(const std::optional<GeoPoint> &point)
{
    if (!point)
        return QStringLiteral("No position selected...");
    return QString::number(point->latitude, 'f', 6) + QStringLiteral(", ") + QString::number(point->longitude, 'f', 6);
}

void PositionSelectorScreenState::select(double latitude, double longitude)
{
    // m_initial is left alone, so the initial camera properties keep their values.
    m_selected = GeoPoint{latitude, longitude};
    Q_EMIT selectionChanged();
}

void PositionSelectorScreenState::confirm()
{
    // The route name ties the close to this screen: nothing is closed when another one is on top.
    ScreenUtil::closeIfOnTop(PositionSelectorScreen::routeName(), m_selected ? QVariant(positionMap(*m_selected)) : QVariant());
}
