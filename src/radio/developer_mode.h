#pragma once

namespace Constants {

/** What unlocks the developer menu (a launch-notification switch); a build setting. */
struct DeveloperMode {
    /** Two decimal digits, compared exactly. */
    const char *code;
};
extern const DeveloperMode developerMode;

} // namespace Constants
