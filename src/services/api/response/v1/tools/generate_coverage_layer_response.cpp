/*
 * Converts a generated coverage layer between JSON and its struct form. The scalar fields go
 * through the shared JSON helpers, while the bounding box, an array of number arrays, is checked
 * and copied here value by value. A wrong kind anywhere in the box throws FormatError, so no
 * partly filled layer reaches the caller.
 */
#include "services/api/response/v1/tools/generate_coverage_layer_response.h"

#include "radio/exceptions/errors.h"
#include "radio/utils/json_util.h"

#include <QJsonArray>

CoverageLayer CoverageLayer::fromJson(const QJsonObject &json)
{
    CoverageLayer layer;
    layer.id = JsonUtil::optionalString(json, QStringLiteral("id"));
    layer.expiresAt = JsonUtil::optionalInteger(json, QStringLiteral("expires_at"));
    layer.minZoomLevel = JsonUtil::optionalInteger(json, QStringLiteral("min_zoom_level"));
    layer.maxZoomLevel = JsonUtil::optionalInteger(json, QStringLiteral("max_zoom_level"));
    layer.tileServerUrl = JsonUtil::optionalString(json, QStringLiteral("tile_server_url"));
    if (const auto box = JsonUtil::optionalArray(json, QStringLiteral("bounding_box"))) {
        // An empty box array thus stays present with no rows, and only a missing one is absent.
        layer.boundingBox.emplace();
        for (const QJsonValue &row : *box) {
            // toArray() gives an empty array for any other kind, so without this check a stray
            // number would become an empty row.
            if (!row.isArray())
                throw FormatError(QStringLiteral("An element of \"bounding_box\" must be an array"));
            // Rows keep the length they came with: [[1, 2], [3]] gives one row of two values and
            // one of a single value, so check sizes before indexing.
            QList<double> values;
            for (const QJsonValue &value : row.toArray()) {
                if (!value.isDouble())
                    throw FormatError(QStringLiteral("A value of \"bounding_box\" must be a number"));
                values.append(value.toDouble());
            }
            layer.boundingBox->append(values);
        }
    }
    return layer;
}

OrderedJson CoverageLayer::toJson() const
{
    OrderedJson json = OrderedJson::object();
    json.insert(QStringLiteral("id"), id);
    json.insert(QStringLiteral("expires_at"), expiresAt);
    json.insert(QStringLiteral("min_zoom_level"), minZoomLevel);
    json.insert(QStringLiteral("max_zoom_level"), maxZoomLevel);
    json.insert(QStringLiteral("tile_server_url"), tileServerUrl);
    // Rebuilds the nesting row by row, so row order and row lengths survive a write followed by a
    // read.
    if (boundingBox) {
        OrderedJson rows = OrderedJson::array();
        for (const QList<double> &row : *boundingBox) {
            OrderedJson values = OrderedJson::array();
            for (double value : row)
                values.append(OrderedJson::real(value));
            rows.append(values);
        }
        json.insert(QStringLiteral("bounding_box"), rows);
    } else {
        json.insert(QStringLiteral("bounding_box"), nullptr);
    }
    return json;
}

GenerateCoverageLayerResponse GenerateCoverageLayerResponse::fromJson(const QJsonObject &json)
{
    GenerateCoverageLayerResponse response;
    if (const auto layer = JsonUtil::optionalObject(json, QStringLiteral("coverage_layer")))
        response.coverageLayer = CoverageLayer::fromJson(*layer);
    return response;
}

OrderedJson GenerateCoverageLayerResponse::toJson() const
{
    OrderedJson json = OrderedJson::object();
    json.insert(QStringLiteral("coverage_layer"), coverageLayer ? coverageLayer->toJson() : OrderedJson());
    return json;
}
