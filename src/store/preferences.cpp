/*
 * Gives the application one shared object for each stored setting, so that callers asking for the
 * same setting read and write through the same instance. Each accessor ties its object to a fixed
 * key and, where one is passed, a default. Texts, lists of texts and switches use the ready-made
 * preference types, while structured values are stored as JSON with the help of
 * JsonPreferenceCodec. No accessor here checks another, so settings that belong together have to
 * be combined by the caller.
 */
#include "store/preferences.h"

#include "store/preferences/json_preference_codec.h"

// Function-local statics: each member is built on its first use and lives until the process ends.

StringPreference &Preferences::bleAutoConnectDeviceName()
{
    // The key is the accessor's name in snake case, here as for the others. It is what finds the
    // stored value: changing a key leaves the value saved under the old one unread, so renaming an
    // accessor should not change its key.
    static StringPreference preference(QStringLiteral("ble_auto_connect_device_name"));
    return preference;
}

StringPreference &Preferences::tcpConnectScreenLastUsedHost()
{
    static StringPreference preference(QStringLiteral("tcp_connect_screen_last_used_host"));
    return preference;
}

StringPreference &Preferences::tcpConnectScreenLastUsedPort()
{
    // Kept as text like TcpConnectionHistoryEntry::port, so a caller that needs a number has to
    // convert and range-check it.
    static StringPreference preference(QStringLiteral("tcp_connect_screen_last_used_port"));
    return preference;
}

CustomPreference<QList<TcpConnectionHistoryEntry>> &Preferences::tcpConnectionHistory()
{
    // The codec builds the whole preference, reader and writer included; auto takes its type,
    // which must fit the reference type this accessor returns.
    static auto preference = JsonPreferenceCodec::listPreference<TcpConnectionHistoryEntry>(QStringLiteral("tcp_connection_history"));
    return preference;
}

CustomPreference<SelfInfoResponse> &Preferences::currentSelfInfo()
{
    // Written with the keys in their stored order, which QJsonObject would sort.
    static CustomPreference<SelfInfoResponse> preference(
        QStringLiteral("current_self_info"), std::nullopt, &JsonPreferenceCodec::readObject<SelfInfoResponse>,
        [](QSettings &store, const QString &key, const SelfInfoResponse &value) {
            // The JSON is stored as a string, not as bytes, so its UTF-8 is decoded first; names
            // outside ASCII depend on this step.
            store.setValue(key, QString::fromUtf8(value.toJsonText()));
        });
    return preference;
}

StringPreference &Preferences::orderContactsBy()
{
    // Contacts and channels have separate order keys, so sorting one list leaves the other as it
    // was.
    static StringPreference preference(QStringLiteral("order_contacts_by"));
    return preference;
}

StringPreference &Preferences::orderChannelsBy()
{
    static StringPreference preference(QStringLiteral("order_channels_by"));
    return preference;
}

StringListPreference &Preferences::filterContactsBy()
{
    // The default is a list with the one entry "all", not an empty list, so code that walks the
    // filters finds an entry from the start.
    static StringListPreference preference(QStringLiteral("filter_contacts_by"), QStringList{QStringLiteral("all")});
    return preference;
}

BoolPreference &Preferences::isContactsListShowPublicKeyEnabled()
{
    static BoolPreference preference(QStringLiteral("is_contacts_list_show_public_key_enabled"), true);
    return preference;
}

BoolPreference &Preferences::isContactsPullToRefreshEnabled()
{
    static BoolPreference preference(QStringLiteral("is_contacts_pull_to_refresh_enabled"), true);
    return preference;
}

StringListPreference &Preferences::filterMapContactsBy()
{
    // A key of its own, so filtering the map does not change the contact list's filter, though
    // both start from "all".
    static StringListPreference preference(QStringLiteral("filter_map_contacts_by"), QStringList{QStringLiteral("all")});
    return preference;
}

StringListPreference &Preferences::filterTracePathMapContactsBy()
{
    // The trace path map starts with "repeater" where the other two filters start with "all".
    static StringListPreference preference(QStringLiteral("filter_trace_path_map_contacts_by"), QStringList{QStringLiteral("repeater")});
    return preference;
}

BoolPreference &Preferences::isMapLastHeardEnabled()
{
    static BoolPreference preference(QStringLiteral("is_map_last_heard_enabled"), true);
    return preference;
}

BoolPreference &Preferences::shouldSaveDraftMessages()
{
    // Off by default: keeping drafts has to be turned on.
    static BoolPreference preference(QStringLiteral("should_save_draft_messages"), false);
    return preference;
}

BoolPreference &Preferences::shouldShowChannelMessageHops()
{
    static BoolPreference preference(QStringLiteral("should_show_channel_message_hops"), false);
    return preference;
}

BoolPreference &Preferences::shouldAutoRetryFailedMessages()
{
    // On by default, as is the path reset below. They are separate switches, and turning this one
    // off does not change the stored value of the other.
    static BoolPreference preference(QStringLiteral("should_auto_retry_failed_messages"), true);
    return preference;
}

BoolPreference &Preferences::shouldResetPathOnLastMessageAttempt()
{
    static BoolPreference preference(QStringLiteral("should_reset_path_on_last_message_attempt"), true);
    return preference;
}

BoolPreference &Preferences::shouldMarkDeliveredForIncompleteAckPath()
{
    // On by default, so code that wants strict delivery marking has to find this turned off.
    static BoolPreference preference(QStringLiteral("should_mark_delivered_for_incomplete_ack_path"), true);
    return preference;
}

BoolPreference &Preferences::isContactMessageNotificationsEnabled()
{
    // Contact, room, channel and new-contact notifications each have their own key and start
    // enabled. There is no common switch among them: silencing all four means storing false four
    // times.
    static BoolPreference preference(QStringLiteral("is_contact_message_notifications_enabled"), true);
    return preference;
}

BoolPreference &Preferences::isRoomMessageNotificationsEnabled()
{
    static BoolPreference preference(QStringLiteral("is_room_message_notifications_enabled"), true);
    return preference;
}

BoolPreference &Preferences::isChannelMessageNotificationsEnabled()
{
    static BoolPreference preference(QStringLiteral("is_channel_message_notifications_enabled"), true);
    return preference;
}

BoolPreference &Preferences::isNewContactDiscoveredNotificationsEnabled()
{
    static BoolPreference preference(QStringLiteral("is_new_contact_discovered_notifications_enabled"), true);
    return preference;
}

BoolPreference &Preferences::hasSeenPingRoomServerRequiresRepeatOn()
{
    // A marker that starts as false and is to be set once the notice has been shown; while it
    // stays false, the notice counts as unseen.
    static BoolPreference preference(QStringLiteral("has_seen_ping_room_server_requires_repeat_on"), false);
    return preference;
}

BoolPreference &Preferences::isRemoteManagementAutoFetchStatusEnabled()
{
    // Off by default, unlike most switches here, so status is not fetched automatically until this
    // is turned on.
    static BoolPreference preference(QStringLiteral("is_remote_management_auto_fetch_status_enabled"), false);
    return preference;
}

StringPreference &Preferences::configConnectScreenInfoMessage()
{
    static StringPreference preference(QStringLiteral("config_connect_screen_info_message"));
    return preference;
}

StringPreference &Preferences::configSuggestedRadioSettingsInfoMessage()
{
    static StringPreference preference(QStringLiteral("config_suggested_radio_settings_info_message"));
    return preference;
}

CustomPreference<QList<SuggestedRadioSetting>> &Preferences::configSuggestedRadioSettingsEntries()
{
    // Built like tcpConnectionHistory(), with SuggestedRadioSetting as the element type.
    static auto preference = JsonPreferenceCodec::listPreference<SuggestedRadioSetting>(QStringLiteral("config_suggested_radio_settings_entries"));
    return preference;
}

BoolPreference &Preferences::configRemoteManagementRepeatersGuestLoginEnabled()
{
    // Guest login counts as enabled until false is stored. The message for the disabled case is a
    // separate preference without a default, so the two have to be stored together.
    static BoolPreference preference(QStringLiteral("config_remote_management_repeaters_guest_login_enabled"), true);
    return preference;
}

StringPreference &Preferences::configRemoteManagementRepeatersGuestLoginDisabledMessage()
{
    static StringPreference preference(QStringLiteral("config_remote_management_repeaters_guest_login_disabled_message"));
    return preference;
}

StringListPreference &Preferences::configRemoteManagementRepeatersGuestLoginPasswords()
{
    static StringListPreference preference(QStringLiteral("config_remote_management_repeaters_guest_login_passwords"), QStringList{QString()});
    return preference;
}

BoolPreference &Preferences::configRemoteManagementRepeatersFloodRoutedGuestLoginEnabled()
{
    // A second switch for flood-routed logins. It is not derived from the general guest login
    // switch: with that one off, this can still read true, so a caller has to check both.
    static BoolPreference preference(QStringLiteral("config_remote_management_repeaters_flood_routed_guest_login_enabled"), true);
    return preference;
}

StringPreference &Preferences::configRemoteManagementRepeatersFloodRoutedGuestLoginDisabledMessage()
{
    // Has its own key beside the general disabled message, so the two cases can be explained
    // differently.
    static StringPreference preference(QStringLiteral("config_remote_management_repeaters_flood_routed_guest_login_disabled_message"));
    return preference;
}

BoolPreference &Preferences::isAutoBugReportingEnabled()
{
    // Reporting starts enabled; opting out means storing false.
    static BoolPreference preference(QStringLiteral("is_auto_bug_reporting_enabled"), true);
    return preference;
}

BoolPreference &Preferences::isDeveloper()
{
    static BoolPreference preference(QStringLiteral("is_developer"), false);
    return preference;
}

BoolPreference &Preferences::isDeveloperNotificationForLaunchEnabled()
{
    // Independent of isDeveloper(): storing true there does not turn this on, and both start off.
    static BoolPreference preference(QStringLiteral("is_developer_notification_for_launch_enabled"), false);
    return preference;
}

StringPreference &Preferences::appTheme()
{
    // The default is the text "auto", so code that picks a theme has to handle that value besides
    // any fixed theme names.
    static StringPreference preference(QStringLiteral("app_theme"), QStringLiteral("auto"));
    return preference;
}

StringPreference &Preferences::apiHost()
{
    static StringPreference preference(QStringLiteral("api_host"), QString());
    return preference;
}

StringPreference &Preferences::webAppAddress()
{
    static StringPreference preference(QStringLiteral("web_app_address"), QString());
    return preference;
}

StringPreference &Preferences::mapTileHostEsriSatellite()
{
    // The four tile host defaults are bare host names; the scheme and the tile path have to come
    // from the code that builds the request. A stored value must keep that form.
    static StringPreference preference(QStringLiteral("map_tile_host_esri_satellite"), QStringLiteral("server.arcgisonline.com"));
    return preference;
}

StringPreference &Preferences::mapTileHostOpenStreetMap()
{
    static StringPreference preference(QStringLiteral("map_tile_host_open_street_map"), QStringLiteral("tile.openstreetmap.org"));
    return preference;
}

StringPreference &Preferences::mapTileHostOpenTopoMap()
{
    static StringPreference preference(QStringLiteral("map_tile_host_open_topo_map"), QStringLiteral("tile.opentopomap.org"));
    return preference;
}

StringPreference &Preferences::mapTileHostNzTopo50()
{
    static StringPreference preference(QStringLiteral("map_tile_host_nz_topo50"), QStringLiteral("tiles-a.data-cdn.linz.govt.nz"));
    return preference;
}

StringPreference &Preferences::mapNzTopo50ApiKey()
{
    static StringPreference preference(QStringLiteral("map_nz_topo50_api_key"), QStringLiteral("5e949ac19f13d11ac10376a9781b54de"));
    return preference;
}

StringPreference &Preferences::linkAppAuthorWebsite()
{
    // The link preferences from here to the end pass only a key, unlike the tile hosts, which
    // carry a default. A link is therefore there only once something has stored it.
    static StringPreference preference(QStringLiteral("link_app_author_website"));
    return preference;
}

StringPreference &Preferences::linkAppAuthorChat()
{
    static StringPreference preference(QStringLiteral("link_app_author_chat"));
    return preference;
}

StringPreference &Preferences::linkCommunityChat()
{
    static StringPreference preference(QStringLiteral("link_community_chat"));
    return preference;
}

StringPreference &Preferences::linkVideoChannel()
{
    static StringPreference preference(QStringLiteral("link_video_channel"));
    return preference;
}

StringPreference &Preferences::linkProductWebsite()
{
    static StringPreference preference(QStringLiteral("link_product_website"));
    return preference;
}

StringPreference &Preferences::linkRegionalCommunity()
{
    static StringPreference preference(QStringLiteral("link_regional_community"));
    return preference;
}

StringPreference &Preferences::linkFirmwareRepository()
{
    static StringPreference preference(QStringLiteral("link_firmware_repository"));
    return preference;
}

StringPreference &Preferences::linkFirmwareDonation()
{
    static StringPreference preference(QStringLiteral("link_firmware_donation"));
    return preference;
}

StringPreference &Preferences::linkVideoChannelHandle()
{
    // Stored apart from linkVideoChannel(), under a key that merely extends that one. Updating the
    // link does not update the handle, so a change of channel has to write both.
    static StringPreference preference(QStringLiteral("link_video_channel_handle"));
    return preference;
}
