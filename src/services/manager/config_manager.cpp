/*
 * Fetches the server configuration and writes the parts it contains into preferences, one awaited
 * write at a time. Sections and fields are optional, and an absent one normally leaves its stored
 * value alone; the connect screen's message is the exception. Errors end here, so callers get no
 * sign of whether anything was stored.
 */
#include "services/manager/config_manager.h"

#include "services/api/api.h"
#include "store/preferences.h"

QCoro::Task<> ConfigManager::fetchAndUpdateConfig() { return fetchAndUpdateConfig(API::instance()); }

// The client is held by reference across the request, so it must live until the answer has
// arrived.
QCoro::Task<> ConfigManager::fetchAndUpdateConfig(API &api)
{
    try {
        // The whole body is read before anything is written, so a bad answer changes nothing.
        const ConfigResponse response = co_await api.config();
        if (!response.config)
            co_return;
        // These references point into response, which lives in the coroutine frame and so stays
        // valid across the awaited writes.
        const Config &config = *response.config;

        // A connect screen section without a message clears the stored one, so the server can
        // withdraw it; without the section the old message stays.
        if (config.connectScreen) {
            if (config.connectScreen->infoMessage)
                co_await Preferences::configConnectScreenInfoMessage().set(*config.connectScreen->infoMessage);
            else
                co_await Preferences::configConnectScreenInfoMessage().clear();
        }

        // Each field is written on its own: an answer with only guestLoginEnabled changes that
        // preference and keeps the other four.
        if (config.remoteManagement && config.remoteManagement->repeaters) {
            const Repeaters &repeaters = *config.remoteManagement->repeaters;
            if (repeaters.guestLoginEnabled)
                co_await Preferences::configRemoteManagementRepeatersGuestLoginEnabled().set(*repeaters.guestLoginEnabled);
            if (repeaters.guestLoginDisabledMessage)
                co_await Preferences::configRemoteManagementRepeatersGuestLoginDisabledMessage().set(
                    *repeaters.guestLoginDisabledMessage);
            if (repeaters.guestLoginPasswords)
                co_await Preferences::configRemoteManagementRepeatersGuestLoginPasswords().set(
                    *repeaters.guestLoginPasswords);
            if (repeaters.floodRoutedGuestLoginEnabled)
                co_await Preferences::configRemoteManagementRepeatersFloodRoutedGuestLoginEnabled().set(
                    *repeaters.floodRoutedGuestLoginEnabled);
            if (repeaters.floodRoutedGuestLoginDisabledMessage)
                co_await Preferences::configRemoteManagementRepeatersFloodRoutedGuestLoginDisabledMessage().set(
                    *repeaters.floodRoutedGuestLoginDisabledMessage);
        }

        // Unlike the connect screen's message, a missing message here keeps the stored one.
        if (config.suggestedRadioSettings) {
            const SuggestedRadioSettings &suggested = *config.suggestedRadioSettings;
            if (suggested.infoMessage)
                co_await Preferences::configSuggestedRadioSettingsInfoMessage().set(*suggested.infoMessage);
            if (suggested.entries)
                co_await Preferences::configSuggestedRadioSettingsEntries().set(*suggested.entries);
        }
    } catch (...) {
        // The configuration is optional: the stored values (or the defaults) stay in force.
    }
}
