#pragma once

#include "services/utils/contact_util.h"
#include "services/utils/geo_position.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>
#include <utility>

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

/** The nodes that have a position, each with it, in list order: what a map draws and fits. */
template <typename Node>
QList<std::pair<Node, GeoPosition>> placed(const QList<Node> &nodes)
{
    QList<std::pair<Node, GeoPosition>> found;
    for (const Node &node : nodes)
        if (const std::optional<GeoPosition> position = ContactUtil::getPosition(node))
            found.append({node, *position});
    return found;
}

/** The positions of the nodes that have one, in list order. */
template <typename Node>
QList<GeoPosition> positionsOf(const QList<Node> &nodes)
{
    QList<GeoPosition> positions;
    for (const auto &[node, position] : placed(nodes))
        positions.append(position);
    return positions;
}
} // namespace MapRows
