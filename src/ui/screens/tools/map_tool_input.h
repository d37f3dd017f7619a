#pragma once

#include "services/utils/geo_position.h"

#include <QString>

#include <optional>

/** The typed values of the coverage and line-of-sight tools and their settings. */
namespace MapToolInput {
/**
 * "lat, lon" as typed: every white space removed, the first piece before a comma the latitude and the
 * last the longitude (no comma: the one number for both). None unless both are finite numbers, neither
 * exactly 0, and the point lies on the earth (±90 / ±180), since the map could not place it otherwise.
 */
std::optional<GeoPosition> parseLatLon(const QString &text);
/** A whole number with surrounding white space and an optional sign; none for anything else or beyond int. */
std::optional<int> wholeNumber(const QString &text);
/** A decimal number (surrounding white space allowed); none when it is none or reads as infinity or NaN. */
std::optional<double> finiteNumber(const QString &text);
/** Latitude and longitude with six decimals each, joined by "," (the clipboard form). */
QString coordinatesText(const GeoPosition &position);
} // namespace MapToolInput
