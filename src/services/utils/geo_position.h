#pragma once

/** A point on the earth in degrees. */
struct GeoPosition {
    double latitude = 0;
    double longitude = 0;

    bool operator==(const GeoPosition &) const = default;
};
