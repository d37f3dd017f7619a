#pragma once

#include <QCoro/QCoroTask>

class API;

/**
 * Copies the server configuration into the "config_" preferences, which the screens read; the last
 * fetched values stay in force while the API cannot be reached.
 */
class ConfigManager
{
public:
    ConfigManager() = delete;

    /** Fetches and stores; never fails (any failure ends the fetch silently). */
    static QCoro::Task<> fetchAndUpdateConfig();
    /** The same through the given client. */
    static QCoro::Task<> fetchAndUpdateConfig(API &api);
};
