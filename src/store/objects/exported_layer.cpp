/*
 * Maps one coverage point to and from a JSON object with six fixed keys.
 */
#include "store/objects/exported_layer.h"

#include "radio/utils/json_util.h"

ExportedLayer ExportedLayer::fromJson(const QJsonObject &json)
{
    // Values fill the members by position, so the order here must follow the struct. A height of
    // 12.9 is read as 12.
    return {JsonUtil::optionalString(json, QStringLiteral("letter")),
            JsonUtil::optionalString(json, QStringLiteral("name")),
            JsonUtil::optionalReal(json, QStringLiteral("latitude")),
            JsonUtil::optionalReal(json, QStringLiteral("longitude")),
            JsonUtil::optionalInteger(json, QStringLiteral("antenna_height_a")),
            JsonUtil::optionalInteger(json, QStringLiteral("antenna_height_b"))};
}

OrderedJson ExportedLayer::toJson() const
{
    return OrderedJson::object()
        .insert(QStringLiteral("letter"), letter)
        .insert(QStringLiteral("name"), name)
        .insert(QStringLiteral("latitude"), OrderedJson::real(latitude))
        .insert(QStringLiteral("longitude"), OrderedJson::real(longitude))
        .insert(QStringLiteral("antenna_height_a"), antennaHeightA)
        .insert(QStringLiteral("antenna_height_b"), antennaHeightB);
}
