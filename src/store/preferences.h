#pragma once

#include "radio/packets/self_info_response.h"

#include "store/api/response/v1/config/suggested_radio_settings/suggested_radio_setting.h"
#include "store/objects/tcp_connection_history_entry.h"
#include "store/preferences/bool_preference.h"
#include "store/preferences/custom_preference.h"
#include "store/preferences/string_list_preference.h"
#include "store/preferences/string_preference.h"

#include <QList>

/**
 * The registry of persisted settings: one typed preference per key, created on first use and the
 * same object for the whole process, so a value published by set reaches every subscriber.
 */
class Preferences
{
public:
    Preferences() = delete;

    static StringPreference &bleAutoConnectDeviceName();
    static StringPreference &tcpConnectScreenLastUsedHost();
    static StringPreference &tcpConnectScreenLastUsedPort();
    static CustomPreference<QList<TcpConnectionHistoryEntry>> &tcpConnectionHistory();
    /** The last radio identity; any stored text that does not read back is no identity. */
    static CustomPreference<SelfInfoResponse> &currentSelfInfo();
    static StringPreference &orderContactsBy();
    static StringPreference &orderChannelsBy();
    static StringListPreference &filterContactsBy();
    static BoolPreference &isContactsListShowPublicKeyEnabled();
    static BoolPreference &isContactsPullToRefreshEnabled();
    static StringListPreference &filterMapContactsBy();
    static StringListPreference &filterTracePathMapContactsBy();
    static BoolPreference &isMapLastHeardEnabled();
    static BoolPreference &shouldSaveDraftMessages();
    static BoolPreference &shouldShowChannelMessageHops();
    static BoolPreference &shouldAutoRetryFailedMessages();
    static BoolPreference &shouldResetPathOnLastMessageAttempt();
    static BoolPreference &shouldMarkDeliveredForIncompleteAckPath();
    static BoolPreference &isContactMessageNotificationsEnabled();
    static BoolPreference &isRoomMessageNotificationsEnabled();
    static BoolPreference &isChannelMessageNotificationsEnabled();
    static BoolPreference &isNewContactDiscoveredNotificationsEnabled();
    static BoolPreference &hasSeenPingRoomServerRequiresRepeatOn();
    static BoolPreference &isRemoteManagementAutoFetchStatusEnabled();
    static StringPreference &configConnectScreenInfoMessage();
    static StringPreference &configSuggestedRadioSettingsInfoMessage();
    static CustomPreference<QList<SuggestedRadioSetting>> &configSuggestedRadioSettingsEntries();
    static BoolPreference &configRemoteManagementRepeatersGuestLoginEnabled();
    static StringPreference &configRemoteManagementRepeatersGuestLoginDisabledMessage();
    static StringListPreference &configRemoteManagementRepeatersGuestLoginPasswords();
    static BoolPreference &configRemoteManagementRepeatersFloodRoutedGuestLoginEnabled();
    static StringPreference &configRemoteManagementRepeatersFloodRoutedGuestLoginDisabledMessage();
    static BoolPreference &isAutoBugReportingEnabled();
    static BoolPreference &isDeveloper();
    static BoolPreference &isDeveloperNotificationForLaunchEnabled();
    static StringPreference &appTheme();
    /** Host (and optional ":port") of the project's HTTP API; no host is built in. */
    static StringPreference &apiHost();
    /** The address of the project's web application, named in the Bluetooth PIN help; none is built in. */
    static StringPreference &webAppAddress();
    /** Hosts (and optional ":port") of the four built-in tile services, and the key in the fourth one's path. */
    static StringPreference &mapTileHostEsriSatellite();
    static StringPreference &mapTileHostOpenStreetMap();
    static StringPreference &mapTileHostOpenTopoMap();
    static StringPreference &mapTileHostNzTopo50();
    static StringPreference &mapNzTopo50ApiKey();
    /** The about screen's link addresses and the video channel's handle; none is built in. */
    static StringPreference &linkAppAuthorWebsite();
    static StringPreference &linkAppAuthorChat();
    static StringPreference &linkCommunityChat();
    static StringPreference &linkVideoChannel();
    static StringPreference &linkProductWebsite();
    static StringPreference &linkRegionalCommunity();
    static StringPreference &linkFirmwareRepository();
    static StringPreference &linkFirmwareDonation();
    static StringPreference &linkVideoChannelHandle();
};
