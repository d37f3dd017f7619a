#pragma once

#include <cmath>
#include <optional>

/** A point on the earth in degrees. */
struct GeoPosition {
    double latitude = 0;
    double longitude = 0;

    bool operator==(const GeoPosition &) const = default;

    /**
     * The point, or none when it lies off the earth (not finite, latitude beyond ±90 or longitude
     * beyond ±180): every map leaves such a node undrawn and uncounted.
     */
    static std::optional<GeoPosition> checked(double latitude, double longitude)
    {
        if (!std::isfinite(latitude) || !std::isfinite(longitude) || std::abs(latitude) > 90 || std::abs(longitude) > 180)
            return std::nullopt;
        return GeoPosition{latitude, longitude};
    }
};
