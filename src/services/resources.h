#pragma once

#include <QString>

#include <array>
#include <cstdint>

/** The application's resources: its colours (0xAARRGGBB), the icon image and the change log. */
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
inline constexpr Colours colours{};
inline constexpr Images images{};
inline constexpr Assets assets{};
} // namespace R
