// The port's settings tabs: the option sets it registers with the settings
// menu at start-up, and the menu hooks that build the menu once the UI
// starts.
#pragma once

#include "zarnet/config.hpp"

namespace qrv {

// Points the Graphics tab at the renderer's user-settings stores.
void install_graphics_services();

// The create_settings_tabs seam: registers the tabs in menu order (System,
// Graphics, Controls, Audio, Cheats over `cheats`, whose values move into the
// registry), points
// the cheat switches at the registry, loads every option set and hooks the
// settings modal into the UI's menu set-up. Main thread, once.
void create_settings_tabs(zarnet::config::Config& cheats);

}  // namespace qrv
