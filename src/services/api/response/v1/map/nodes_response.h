#pragma once

#include "radio/utils/ordered_json.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The public map of nodes. Every field is optional; integers keep the integer part of any number.

struct MapNodeParams {
    /** MHz. */
    std::optional<double> freq;
    /** kHz. */
    std::optional<double> bw;
    std::optional<qint64> cr;
    std::optional<qint64> sf;

    static MapNodeParams fromJson(const QJsonObject &json);
    OrderedJson toJson() const;
    bool operator==(const MapNodeParams &) const = default;
};

struct MapNode {
    std::optional<qint64> type;
    std::optional<QString> name;
    std::optional<QString> publicKey;
    std::optional<double> latitude;
    std::optional<double> longitude;
    std::optional<MapNodeParams> params;
    /** Unix milliseconds of the last upload. */
    std::optional<qint64> updatedAt;
    std::optional<QString> uploadedBy;

    static MapNode fromJson(const QJsonObject &json);
    OrderedJson toJson() const;
    bool operator==(const MapNode &) const = default;
};

struct NodesResponse {
    std::optional<QList<MapNode>> nodes;

    static NodesResponse fromJson(const QJsonObject &json);
    OrderedJson toJson() const;
    bool operator==(const NodesResponse &) const = default;
};
