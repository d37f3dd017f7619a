/*
 * Converts the preset list and its message between JSON and the struct, leaving each entry to
 * SuggestedRadioSetting.
 */
#include "store/api/response/v1/config/suggested_radio_settings/suggested_radio_settings.h"

#include "radio/utils/json_util.h"

SuggestedRadioSettings SuggestedRadioSettings::fromJson(const QJsonObject &json)
{
    SuggestedRadioSettings settings;
    settings.infoMessage = JsonUtil::optionalString(json, QStringLiteral("info_message"));
    if (const auto entries = JsonUtil::optionalArray(json, QStringLiteral("entries"))) {
        // The list is created before the loop, so an empty "entries" array stays a present, empty
        // list and is distinct from a missing one. An entry that throws ends the whole read.
        settings.entries.emplace();
        for (const QJsonValue &entry : *entries)
            settings.entries->append(SuggestedRadioSetting::fromJson(JsonUtil::toObject(entry, QStringLiteral("An element of \"entries\""))));
    }
    return settings;
}

OrderedJson SuggestedRadioSettings::toJson() const
{
    OrderedJson json = OrderedJson::object();
    json.insert(QStringLiteral("info_message"), infoMessage);
    // An empty list is written as an array and an absent one as null, which fromJson reads back as
    // the same two states.
    if (entries) {
        OrderedJson list = OrderedJson::array();
        for (const SuggestedRadioSetting &entry : *entries)
            list.append(entry.toJson());
        json.insert(QStringLiteral("entries"), list);
    } else {
        json.insert(QStringLiteral("entries"), nullptr);
    }
    return json;
}
