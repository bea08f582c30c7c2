/*
 * Registers the general and sound settings tabs and offers typed getters for their values. Each
 * create function sets a flag and adds its options to a config looked up later by id, and the
 * getters go through get_general_config() or get_sound_config(), which throw while the matching
 * flag is unset. A tab must therefore be created before any of its values is read.
 */
#include "zarnetui/ui_config_tabs.hpp"

#include <atomic>
#include <stdexcept>

#include "zarnetui/ui_config.hpp"
#include "zarnetui/ui_save_backups_modal.hpp"
#include "zarnetui/ui_utils.hpp"

namespace zarnetui {

// These flags record that a create function was called; they are separate from the configs
// themselves.
std::atomic<bool> created_general_config{false};
std::atomic<bool> created_sound_config{false};

namespace config {

const std::vector<zarnet::config::ConfigOptionEnumOption> background_input_options = {
    {static_cast<uint32_t>(BackgroundInputMode::Off), "Off", "Off"},
    {static_cast<uint32_t>(BackgroundInputMode::On), "On", "On"},
};

// The rumble, gyro and mouse options are added only when the matching field in options is set,
// while the others are always present. The returned pointer refers to the config that
// create_config_tab() handed back by reference, so the caller must not delete it.
zarnet::config::Config* create_general_tab(const GeneralTabOptions& options, const std::string& tab_name) {
    namespace o = general::options;
    created_general_config = true;
    zarnet::config::Config& config = create_config_tab(tab_name, general::id, false);
    config.add_bool_option(o::debug_mode, "Debug Mode", "Enables debugging features.", false, true);
    if (options.has_rumble_strength) {
        config.add_percent_number_option(o::rumble_strength, "Rumble Strength",
                                         "Controls the strength of rumble when using a controller that supports it. "
                                         "<b>Setting this to zero will disable rumble.</b>",
                                         25.0);
    }
    if (options.has_gyro_sensitivity) {
        config.add_percent_number_option(
            o::gyro_sensitivity, "Gyro Sensitivity",
            "Controls the sensitivity of gyro aiming when using items in first person for controllers that support "
            "it.<b>Setting this to zero will disable gyro.</b><br /><br /><b>Note: To recalibrate controller gyro, set "
            "the controller down on a still, flat surface for 5 seconds.</b>",
            25.0);
    }
    // Passes 50.0 on a Steam Deck and 0.0 elsewhere; as the option's own text says, zero turns
    // mouse aiming off.
    if (options.has_mouse_sensitivity) {
        config.add_percent_number_option(
            o::mouse_sensitivity, "Mouse Sensitivity",
            "Controls the sensitivity of mouse aiming when using items in first person. <b>Setting this to zero will "
            "disable mouse aiming.</b><br /><br /><b>Note: This option does not allow mouse buttons to activate items. "
            "Mouse aiming is intended to be used with inputs that are mapped to mouse movement, such as gyro on Steam "
            "Deck.</b>",
            is_steam_deck() ? 50.0 : 0.0);
    }
    config.add_percent_number_option(o::joystick_deadzone, "Joystick Deadzone",
                                     "Applies a deadzone to joystick inputs.", 5.0);
    config.add_enum_option(o::background_input_mode, "Background Input Mode",
                           "Allows the game to read controller input when out of focus.<br/><b>This setting does not "
                           "affect keyboard input.</b>",
                           background_input_options, static_cast<uint32_t>(BackgroundInputMode::On));
    // This is an action, not an option: it adds no value to the config and is attached through the
    // tab id, which must match the one used to create the tab above.
    add_config_tab_action(general::id, {"Restore Save Backup",
                                        "Your saves are backed up automatically when the game starts and while you "
                                        "play. Pick a backup by its date to restore it the next time the game starts.",
                                        "Restore a backup...", open_save_backups_modal});
    return &config;
}

// Throws std::runtime_error until create_general_tab() has run, and so does every general getter
// below, since they all come through here.
zarnet::config::Config* get_general_config() {
    if (!created_general_config) {
        throw std::runtime_error("General config has not been created yet. Call create_general_tab() first.");
    }
    return &get_config(general::id);
}

namespace {

// These helpers unpack the stored variant with std::get, which throws std::bad_variant_access if
// the option holds another type. A number option must be read as double and an enum option as
// uint32_t, so a new getter has to use the helper that fits how its option was added.
bool get_general_config_bool_value(const std::string& option) {
    return std::get<bool>(get_general_config()->get_option_value(option));
}

double get_general_config_number_value(const std::string& option) {
    return std::get<double>(get_general_config()->get_option_value(option));
}

BackgroundInputMode get_general_config_enum_value(const std::string& option) {
    return static_cast<BackgroundInputMode>(std::get<uint32_t>(get_general_config()->get_option_value(option)));
}

double get_sound_config_number_value(const std::string& option) {
    return std::get<double>(get_sound_config()->get_option_value(option));
}

}  // namespace

namespace general {
// The three checks tell whether an optional setting was registered. Ask them before reading the
// matching value, because a tab created without has_gyro_sensitivity, for instance, has no gyro
// option to read.
bool has_rumble_strength_option() { return get_general_config()->has_option(options::rumble_strength); }
bool has_gyro_sensitivity_option() { return get_general_config()->has_option(options::gyro_sensitivity); }
bool has_mouse_sensitivity_option() { return get_general_config()->has_option(options::mouse_sensitivity); }
double get_rumble_strength() { return get_general_config_number_value(options::rumble_strength); }
double get_gyro_sensitivity() { return get_general_config_number_value(options::gyro_sensitivity); }
double get_mouse_sensitivity() { return get_general_config_number_value(options::mouse_sensitivity); }
double get_joystick_deadzone() { return get_general_config_number_value(options::joystick_deadzone); }
bool get_background_input_mode_enabled() {
    // Compares against Off, so any other stored value counts as enabled.
    return get_general_config_enum_value(options::background_input_mode) != BackgroundInputMode::Off;
}
bool get_debug_mode_enabled() { return get_general_config_bool_value(options::debug_mode); }
}  // namespace general

// Follows the same pattern as the general tab, but with a single option that is always added.
zarnet::config::Config* create_sound_tab(const std::string& tab_name) {
    created_sound_config = true;
    zarnet::config::Config& config = create_config_tab(tab_name, sound::id, false);
    config.add_percent_number_option(sound::options::main_volume, "Main Volume",
                                     "Controls the main volume of the game.", 100.0);
    return &config;
}

zarnet::config::Config* get_sound_config() {
    if (!created_sound_config) {
        throw std::runtime_error("sound config has not been created yet. Call create_sound_tab() first.");
    }
    return &get_config(sound::id);
}

// Because the name is qualified with sound, options in the body resolves to sound::options and not
// to the general tab's options.
double sound::get_main_volume() { return get_sound_config_number_value(options::main_volume); }

// Clears only the flags and leaves the configs as they are. Afterwards the getters throw again
// until the create functions are called once more.
void reset_tab_flags_for_tests() {
    created_general_config = false;
    created_sound_config = false;
}

}  // namespace config
}  // namespace zarnetui
