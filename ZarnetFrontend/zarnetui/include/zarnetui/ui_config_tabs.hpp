// The General and Sound option sets of the settings menu, and the typed
// getters other subsystems read at run time on their own threads. The
// getters read the stored (applied) value; the Config's own lock makes the
// read safe while the menu stores a new one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zarnet/config.hpp"

namespace zarnetui::config {

struct GeneralTabOptions {
    bool has_rumble_strength = false;
    bool has_gyro_sensitivity = false;
    bool has_mouse_sensitivity = false;
};

enum class BackgroundInputMode : uint32_t { Off = 0, On = 1 };

extern const std::vector<zarnet::config::ConfigOptionEnumOption> background_input_options;

namespace general {
inline const std::string id = "general";
namespace options {
inline const std::string debug_mode = "debug_mode";
inline const std::string rumble_strength = "rumble_strength";
inline const std::string gyro_sensitivity = "gyro_sensitivity";
inline const std::string mouse_sensitivity = "mouse_sensitivity";
inline const std::string joystick_deadzone = "joystick_deadzone";
inline const std::string background_input_mode = "background_input_mode";
}  // namespace options

bool has_rumble_strength_option();
bool has_gyro_sensitivity_option();
bool has_mouse_sensitivity_option();
// Percentages 0-100. An optional option that was not added throws
// std::bad_variant_access: ask its presence test first.
double get_rumble_strength();
double get_gyro_sensitivity();
double get_mouse_sensitivity();
double get_joystick_deadzone();
bool get_background_input_mode_enabled();
bool get_debug_mode_enabled();
}  // namespace general

// Registers the "general" option set (no confirmation). The returned Config
// is the registry's and keeps its address.
zarnet::config::Config* create_general_tab(const GeneralTabOptions& options, const std::string& tab_name);
zarnet::config::Config* get_general_config();

namespace sound {
inline const std::string id = "sound";
namespace options {
inline const std::string main_volume = "main_volume";
}
// The stored main volume, 0-100; any thread.
double get_main_volume();
}  // namespace sound

zarnet::config::Config* create_sound_tab(const std::string& tab_name);
zarnet::config::Config* get_sound_config();

// Tests only: the tabs count as not yet created again.
void reset_tab_flags_for_tests();

}  // namespace zarnetui::config
