#include "qrv/settings_tabs.hpp"

#include <utility>

#include "qrv/cheats.hpp"
#include "zarnetui/ui_config.hpp"
#include "zarnetui/ui_config_tabs.hpp"
#include "zarnetui/ui_state.hpp"

namespace qrv {

void create_settings_tabs(zarnet::config::Config& cheats) {
    namespace config = zarnetui::config;
    config::create_general_tab({.has_rumble_strength = true}, "System");
    config::create_sound_tab("Audio");
    config::create_config_tab(cheats::config_name, cheats::config_id, false) = std::move(cheats);
    cheats::set_config_lookup(config::get_config);
    config::finalize();

    zarnetui::MenuHooks hooks = zarnetui::get_menu_hooks();
    hooks.init_config_modal = config::init_modal;
    hooks.get_config_context_id = config::get_config_context_id;
    hooks.open_config = config::open;
    hooks.background_input_enabled = config::general::get_background_input_mode_enabled;
    hooks.debug_mode_enabled = config::general::get_debug_mode_enabled;
    zarnetui::set_menu_hooks(hooks);
}

}  // namespace qrv
