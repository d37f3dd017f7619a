#pragma once

#include "radio/utils/ordered_json.h"

#include <QJsonObject>
#include <QString>

/** One radio preset of the server configuration; the numbers stay texts until a screen applies them. */
struct SuggestedRadioSetting {
    QString title;
    QString description;
    QString frequency;          // MHz, decimal text
    QString spreadingFactor;    // integer text
    QString bandwidth;          // kHz, decimal text
    QString codingRate;         // integer text

    /** Every key is required and must be a string; otherwise FormatError. */
    static SuggestedRadioSetting fromJson(const QJsonObject &json);
    OrderedJson toJson() const;

    bool operator==(const SuggestedRadioSetting &) const = default;
};
