/*
 * Models the server configuration as nested value types, with ConfigResponse outermost and
 * Repeaters innermost. Each type reads itself from a JSON object and writes itself back, and the
 * defaulted comparisons go through the nested values too, so a section with no field set differs
 * from an absent section.
 */
#pragma once

#include "radio/utils/ordered_json.h"
#include "store/api/response/v1/config/suggested_radio_settings/suggested_radio_settings.h"

#include <QJsonObject>
#include <QStringList>

#include <optional>

// The server configuration. Every field is optional: a missing or null key is absent, a value of
// another JSON kind fails the whole read with FormatError.

struct ConnectScreenConfig {
    std::optional<QString> infoMessage;

    static ConnectScreenConfig fromJson(const QJsonObject &json);
    OrderedJson toJson() const;
    bool operator==(const ConnectScreenConfig &) const = default;
};

struct Repeaters {
    // Absent is a third state beside true and false, so test has_value() before using the value.
    std::optional<bool> guestLoginEnabled;
    /** Every element must be a text. */
    std::optional<QStringList> guestLoginPasswords;
    // Read independently of the switch above, so it can be present whatever the switch says.
    std::optional<QString> guestLoginDisabledMessage;
    std::optional<bool> floodRoutedGuestLoginEnabled;
    std::optional<QString> floodRoutedGuestLoginDisabledMessage;

    static Repeaters fromJson(const QJsonObject &json);
    OrderedJson toJson() const;
    bool operator==(const Repeaters &) const = default;
};

struct RemoteManagementConfig {
    std::optional<Repeaters> repeaters;

    static RemoteManagementConfig fromJson(const QJsonObject &json);
    OrderedJson toJson() const;
    bool operator==(const RemoteManagementConfig &) const = default;
};

struct Config {
    std::optional<ConnectScreenConfig> connectScreen;
    std::optional<RemoteManagementConfig> remoteManagement;
    std::optional<SuggestedRadioSettings> suggestedRadioSettings;

    static Config fromJson(const QJsonObject &json);
    OrderedJson toJson() const;
    bool operator==(const Config &) const = default;
};

// A reader must check every level before going down, for example config, then remoteManagement,
// then repeaters.
struct ConfigResponse {
    std::optional<Config> config;

    static ConfigResponse fromJson(const QJsonObject &json);
    OrderedJson toJson() const;
    bool operator==(const ConfigResponse &) const = default;
};
