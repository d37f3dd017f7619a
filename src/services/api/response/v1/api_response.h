#pragma once

#include "radio/utils/ordered_json.h"

#include <QJsonObject>
#include <QString>

#include <optional>

/** The plain answer of the API: an optional message for the user. */
struct ApiResponse {
    std::optional<QString> message;

    static ApiResponse fromJson(const QJsonObject &json);
    OrderedJson toJson() const;
    bool operator==(const ApiResponse &) const = default;
};
