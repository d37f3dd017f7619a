/*
 * Reads the list of map nodes from the API's JSON and writes it back. NodesResponse walks the
 * "nodes" array and lets MapNode read each element, which in turn lets MapNodeParams read the
 * "params" object, so an exception from a single node ends the read of the entire list. The
 * writers go the same way down and use the same keys.
 */
#include "services/api/response/v1/map/nodes_response.h"

#include "radio/utils/json_util.h"

MapNodeParams MapNodeParams::fromJson(const QJsonObject &json)
{
    // The values fill the fields by position, in the order freq, bw, cr, sf. Swapping two of the
    // same type, such as cr and sf, would still compile and silently exchange them.
    return {JsonUtil::optionalReal(json, QStringLiteral("freq")), JsonUtil::optionalReal(json, QStringLiteral("bw")),
            JsonUtil::optionalInteger(json, QStringLiteral("cr")), JsonUtil::optionalInteger(json, QStringLiteral("sf"))};
}

OrderedJson MapNodeParams::toJson() const
{
    OrderedJson json = OrderedJson::object();
    json.insert(QStringLiteral("freq"), OrderedJson::real(freq));
    json.insert(QStringLiteral("bw"), OrderedJson::real(bw));
    json.insert(QStringLiteral("cr"), cr);
    json.insert(QStringLiteral("sf"), sf);
    return json;
}

MapNode MapNode::fromJson(const QJsonObject &json)
{
    MapNode node;
    node.type = JsonUtil::optionalInteger(json, QStringLiteral("type"));
    node.name = JsonUtil::optionalString(json, QStringLiteral("name"));
    node.publicKey = JsonUtil::optionalString(json, QStringLiteral("public_key"));
    // Latitude and longitude are read separately, so a node can carry one without the other, and
    // code that needs a position must test both.
    node.latitude = JsonUtil::optionalReal(json, QStringLiteral("latitude"));
    node.longitude = JsonUtil::optionalReal(json, QStringLiteral("longitude"));
    if (const auto params = JsonUtil::optionalObject(json, QStringLiteral("params")))
        node.params = MapNodeParams::fromJson(*params);
    node.updatedAt = JsonUtil::optionalInteger(json, QStringLiteral("updated_at"));
    node.uploadedBy = JsonUtil::optionalString(json, QStringLiteral("uploaded_by"));
    return node;
}

OrderedJson MapNode::toJson() const
{
    OrderedJson json = OrderedJson::object();
    json.insert(QStringLiteral("type"), type);
    json.insert(QStringLiteral("name"), name);
    json.insert(QStringLiteral("public_key"), publicKey);
    json.insert(QStringLiteral("latitude"), OrderedJson::real(latitude));
    json.insert(QStringLiteral("longitude"), OrderedJson::real(longitude));
    json.insert(QStringLiteral("params"), params ? params->toJson() : OrderedJson());
    json.insert(QStringLiteral("updated_at"), updatedAt);
    json.insert(QStringLiteral("uploaded_by"), uploadedBy);
    return json;
}

NodesResponse NodesResponse::fromJson(const QJsonObject &json)
{
    NodesResponse response;
    if (const auto nodes = JsonUtil::optionalArray(json, QStringLiteral("nodes"))) {
        // Keeps an empty array apart from a missing one: "nodes": [] gives an empty list, a
        // missing key leaves the list absent.
        response.nodes.emplace();
        for (const QJsonValue &node : *nodes)
            response.nodes->append(MapNode::fromJson(JsonUtil::toObject(node, QStringLiteral("An element of \"nodes\""))));
    }
    return response;
}

OrderedJson NodesResponse::toJson() const
{
    OrderedJson json = OrderedJson::object();
    // Writes null for an absent list and [] for an empty one, the same distinction that fromJson
    // makes.
    if (nodes) {
        OrderedJson list = OrderedJson::array();
        for (const MapNode &node : *nodes)
            list.append(node.toJson());
        json.insert(QStringLiteral("nodes"), list);
    } else {
        json.insert(QStringLiteral("nodes"), nullptr);
    }
    return json;
}
