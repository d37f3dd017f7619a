/*
 * Turns node data into the key-value rows that maps show as markers and search results, words the
 * search label and moves the camera to fit a set of points. The functions keep no state of their
 * own; fitTo alone has an effect, on the map it is given.
 */
#include "ui/screens/map/map_rows.h"

#include "services/utils/contact_util.h"
#include "ui/map/map_view.h"

#include <algorithm>

QVariantMap MapRows::markerRow(const QString &key, const QString &name, qint64 type, const GeoPosition &position,
                               const QString &trailingText, bool isSelf)
{
    return {{QStringLiteral("key"), key},
            {QStringLiteral("name"), name},
            {QStringLiteral("contactType"), type},
            {QStringLiteral("latitude"), position.latitude},
            {QStringLiteral("longitude"), position.longitude},
            {QStringLiteral("trailingText"), trailingText},
            {QStringLiteral("isSelf"), isSelf}};
}

QVariantMap MapRows::resultRow(const QString &key, const QString &name, qint64 type, const QByteArray &publicKey,
                               bool hasPosition)
{
    return {{QStringLiteral("key"), key},
            {QStringLiteral("name"), name},
            {QStringLiteral("contactType"), type},
            {QStringLiteral("shortKey"), ContactUtil::formatPublicKeyShort(publicKey)},
            {QStringLiteral("hasPosition"), hasPosition}};
}

QString MapRows::searchLabel(qsizetype count, const QString &singular, const QString &plural)
{
    // Zero takes the plural too: 0 with "node" and "nodes" gives "Search 0 nodes...".
    return QStringLiteral("Search %1 %2...").arg(count).arg(count == 1 ? singular : plural);
}

bool MapRows::fitTo(MapView *map, const QList<GeoPosition> &points)
{
    // A missing map is answered like one without a size.
    if (!map || map->width() <= 0 || map->height() <= 0)
        return false;
    QList<GeoPoint> geo;
    geo.reserve(points.size());
    for (const GeoPosition &point : points)
        geo.append(GeoPoint{point.latitude, point.longitude});
    const WebMercator::Camera fitted =
        WebMercator::fit(geo, QSizeF(map->width(), map->height()), fitPadding, map->minZoom(), map->maxZoom());
    // A fit at zoom 12 moves the camera to 11, while a fit at 22 would give 21 and is held at 19.
    map->moveTo(fitted.center.latitude, fitted.center.longitude, std::min(fitted.zoom - 1, fitMaxZoom));
    return true;
}
