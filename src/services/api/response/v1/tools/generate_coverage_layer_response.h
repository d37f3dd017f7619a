#pragma once

#include "radio/utils/ordered_json.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

/** A coverage layer the API generated; every field is optional. */
struct CoverageLayer {
    std::optional<QString> id;
    std::optional<qint64> expiresAt;
    std::optional<qint64> minZoomLevel;
    std::optional<qint64> maxZoomLevel;
    /** Tile URL template with {z}, {x} and {y}. */
    std::optional<QString> tileServerUrl;
    std::optional<QList<QList<double>>> boundingBox;

    static CoverageLayer fromJson(const QJsonObject &json);
    OrderedJson toJson() const;
    bool operator==(const CoverageLayer &) const = default;
};

struct GenerateCoverageLayerResponse {
    std::optional<CoverageLayer> coverageLayer;

    static GenerateCoverageLayerResponse fromJson(const QJsonObject &json);
    OrderedJson toJson() const;
    bool operator==(const GenerateCoverageLayerResponse &) const = default;
};
