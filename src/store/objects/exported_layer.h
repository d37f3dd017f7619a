#pragma once

#include "radio/utils/ordered_json.h"

#include <QJsonObject>
#include <QString>

#include <optional>

/** One transmitting point of the coverage tool. */
struct ExportedLayer {
    std::optional<QString> letter;
    std::optional<QString> name;
    std::optional<double> latitude;          // degrees
    std::optional<double> longitude;         // degrees
    std::optional<qint64> antennaHeightA;    // metres above ground, at the point
    std::optional<qint64> antennaHeightB;    // metres above ground, receiving

    /** A value of the wrong kind fails with FormatError; heights keep the integer part. */
    static ExportedLayer fromJson(const QJsonObject &json);
    /** All six keys, absent values as null; positions as shortest round-trip numbers. */
    OrderedJson toJson() const;
    bool operator==(const ExportedLayer &) const = default;
};
