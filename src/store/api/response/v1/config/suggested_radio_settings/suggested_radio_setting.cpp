/*
 * Converts one preset between JSON and its struct, using the same six keys in both directions, so
 * a key changed in one method must change in the other.
 */
#include "store/api/response/v1/config/suggested_radio_settings/suggested_radio_setting.h"

#include "radio/utils/json_util.h"

SuggestedRadioSetting SuggestedRadioSetting::fromJson(const QJsonObject &json)
{
    // The values fill the struct in the order its fields are declared. All six are strings, so a
    // swapped pair would still compile. They are evaluated from first to last.
    return {JsonUtil::requiredString(json, QStringLiteral("title")),
            JsonUtil::requiredString(json, QStringLiteral("description")),
            JsonUtil::requiredString(json, QStringLiteral("frequency")),
            JsonUtil::requiredString(json, QStringLiteral("spreading_factor")),
            JsonUtil::requiredString(json, QStringLiteral("bandwidth")),
            JsonUtil::requiredString(json, QStringLiteral("coding_rate"))};
}

OrderedJson SuggestedRadioSetting::toJson() const
{
    OrderedJson json = OrderedJson::object();
    json.insert(QStringLiteral("title"), title);
    json.insert(QStringLiteral("description"), description);
    json.insert(QStringLiteral("frequency"), frequency);
    json.insert(QStringLiteral("spreading_factor"), spreadingFactor);
    json.insert(QStringLiteral("bandwidth"), bandwidth);
    json.insert(QStringLiteral("coding_rate"), codingRate);
    return json;
}
