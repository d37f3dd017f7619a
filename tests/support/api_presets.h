#pragma once

#include <QByteArray>

// What the API stand-in serves as the server configuration's radio presets (GET /api/v1/config):
// three entries, the first on 62.5 kHz, and an info message.
inline const QByteArray suggestedRadioSettingsConfig =
    R"({"config":{"suggested_radio_settings":{"info_message":"Pick the preset your local mesh uses.","entries":[)"
    R"({"title":"EU Narrow","description":"Europe, 869.618 MHz","frequency":"869.618","spreading_factor":"7","bandwidth":"62.5","coding_rate":"5"},)"
    R"({"title":"US Wide","description":"West coast, long range","frequency":"910.525","spreading_factor":"11","bandwidth":"250","coding_rate":"5"},)"
    R"({"title":"Australia","description":"Sydney and around","frequency":"915.800","spreading_factor":"10","bandwidth":"250","coding_rate":"5"}]}}})";
