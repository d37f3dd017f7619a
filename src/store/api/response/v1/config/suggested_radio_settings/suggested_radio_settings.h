#pragma once

#include "store/api/response/v1/config/suggested_radio_settings/suggested_radio_setting.h"

#include <QList>

#include <optional>

/** The suggested-presets part of the server configuration. */
struct SuggestedRadioSettings {
    std::optional<QString> infoMessage;
    std::optional<QList<SuggestedRadioSetting>> entries;

    /** Missing or null keys are absent; every entry must be an object and a valid preset, or FormatError. */
    static SuggestedRadioSettings fromJson(const QJsonObject &json);
    /** "info_message" then "entries", null when absent. */
    OrderedJson toJson() const;

    bool operator==(const SuggestedRadioSettings &) const = default;
};
