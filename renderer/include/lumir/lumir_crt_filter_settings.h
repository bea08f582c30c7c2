// The CRT filter's user settings: a process-wide store the settings menu
// writes whenever the graphics settings are applied (from start-up on,
// before any renderer exists) and the filter copies on the present thread.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Lumir {

class CrtFilter {
public:
    struct Settings {
        bool enabled = false;
        std::string preset;             // preset name or path
        int32_t sourceWidthScale = 1;   // multiplier of the source picture's width
        std::vector<std::pair<std::string, float>> parameters; // set after every change, in order
        bool beam = false;
    };

    // Copies the settings and moves the version on. Any thread.
    static void setUserSettings(const Settings &settings);
    static Settings userSettings();
    // 0 until the first setUserSettings; the filter applies a version once.
    static uint64_t userSettingsVersion();
};

} // namespace Lumir
