#pragma once

#include "store/preferences.h"

#include <QString>
#include <QUrl>

#include <array>
#include <cstdint>
#include <optional>

/** The application's resources: its colours (0xAARRGGBB), the icon image, the change log and the about links. */
namespace R {
struct Colours {
    static constexpr uint32_t seed = 0xFF1F2937;
    static constexpr uint32_t blue = 0xFF2563EB;
    static constexpr uint32_t red = 0xFFDC2626;
    static constexpr uint32_t blueGrey = 0xFF607E8C;
    static constexpr uint32_t repeater = 0xFF607E8C;
    static constexpr uint32_t darkSlate = 0xFF1F2937;
    static constexpr std::array<uint32_t, 6> all{seed, blue, red, blueGrey, repeater, darkSlate};
};
struct Images {
    static constexpr const char *icon = "assets/images/icon.png";
};
struct Assets {
    static constexpr const char *changeLog = "CHANGELOG.md";
};
/** The about screen's eight links, in this order; their addresses are settings (none built in). */
struct Links {
    using Setting = StringPreference &(*)();
    static constexpr Setting appAuthorWebsite = &Preferences::linkAppAuthorWebsite;
    static constexpr Setting appAuthorChat = &Preferences::linkAppAuthorChat;
    static constexpr Setting communityChat = &Preferences::linkCommunityChat;
    static constexpr Setting videoChannel = &Preferences::linkVideoChannel;
    static constexpr Setting productWebsite = &Preferences::linkProductWebsite;
    static constexpr Setting regionalCommunity = &Preferences::linkRegionalCommunity;
    static constexpr Setting firmwareRepository = &Preferences::linkFirmwareRepository;
    static constexpr Setting firmwareDonation = &Preferences::linkFirmwareDonation;
    static constexpr std::array<Setting, 8> all{appAuthorWebsite, appAuthorChat, communityChat, videoChannel,
                                                productWebsite, regionalCommunity, firmwareRepository, firmwareDonation};

    /** The link's address when its setting holds an http or https URL with a host; else none. */
    static std::optional<QUrl> address(Setting link)
    {
        const QUrl url(readOrDefaultNow(link()).value_or(QString()).trimmed(), QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
            return std::nullopt;
        return url;
    }
};
inline constexpr Colours colours{};
inline constexpr Images images{};
inline constexpr Assets assets{};
inline constexpr Links links{};
} // namespace R
