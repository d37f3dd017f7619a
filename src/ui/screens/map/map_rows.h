#pragma once

#include "services/utils/geo_position.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

class MapView;

/** What the node maps share: their marker and result rows, the search label's word and the first fit. */
namespace MapRows {
/** The rows' roles: markers "key", "name", "contactType", "latitude", "longitude", "trailingText", "isSelf". */
QVariantMap markerRow(const QString &key, const QString &name, qint64 type, const GeoPosition &position,
                      const QString &trailingText = {}, bool isSelf = false);
/** Results "key", "name", "contactType", "shortKey", "hasPosition" (a name drawn red without one). */
QVariantMap resultRow(const QString &key, const QString &name, qint64 type, const QByteArray &publicKey, bool hasPosition);

/** "Search " + count + " " + the singular for exactly one, else the plural + "...". */
QString searchLabel(qsizetype count, const QString &singular, const QString &plural);

/**
 * Shows every point inside the map less 16 pixels on each side, then one level further out, at most
 * 19 (one point alone shows at 19). False, and the camera unmoved, while the map has no size.
 */
bool fitTo(MapView *map, const QList<GeoPosition> &points);
inline constexpr double fitPadding = 16;
inline constexpr double fitMaxZoom = 19;
} // namespace MapRows
