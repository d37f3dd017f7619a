/*
 * Reads the optional message of an answer from a JSON object and writes it back under the same
 * key.
 */
#include "services/api/response/v1/api_response.h"

#include "radio/utils/json_util.h"

ApiResponse ApiResponse::fromJson(const QJsonObject &json)
{
    return {JsonUtil::optionalString(json, QStringLiteral("message"))};
}

OrderedJson ApiResponse::toJson() const
{
    OrderedJson json = OrderedJson::object();
    json.insert(QStringLiteral("message"), message);
    return json;
}
