// Entry point of the port. Start-up grows here subsystem by subsystem; for
// now it installs the crash handler, registers the game entry and its section
// table, builds the Cheats tab's option set, the debug switches and the VI
// callback, brings up the runtime's guest memory and reports whether a
// cartridge image has been stored.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "game_code/section_table.hpp"
#include "qrv/cheats.hpp"
#include "qrv/crash_handler.hpp"
#include "qrv/debug_switches.hpp"
#include "qrv/game.hpp"
#include "qrv/input_script.hpp"
#include "velmoor/guest_memory.hpp"
#include "velmoor/vi.hpp"

namespace fs = std::filesystem;

namespace qrv {

// The data folder: the working folder when "portable.txt" is there, else
// APP_FOLDER_PATH, else the program id under the user's XDG data home.
fs::path app_folder_path() {
    if (fs::exists("portable.txt")) {
        return fs::current_path();
    }
    if (const char* app = std::getenv("APP_FOLDER_PATH"); app != nullptr && *app != '\0') {
        return fs::path(app);
    }
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg == '/') {
        return fs::path(xdg) / program_id;
    }
    const char* home = std::getenv("HOME");
    return fs::path(home != nullptr ? home : ".") / ".local" / "share" / program_id;
}

} // namespace qrv

int main(int argc, char** argv) {
    qrv::install_crash_handler();

    qrv::register_supported_games();
    game_code::register_game_sections();

    // Until the settings registry keeps the option sets, the Cheats tab's set
    // lives here and is found through the same by-id lookup.
    static zarnet::config::Config cheats_config = qrv::cheats::create_cheats_config();
    qrv::cheats::set_config_lookup([](const std::string& id) -> zarnet::config::Config& {
        if (id != qrv::cheats::config_id) {
            throw std::runtime_error("Could not find config with ID '" + id + "'.");
        }
        return cheats_config;
    });

    qrv::set_vi_routine(std::make_unique<qrv::ViRoutine>(qrv::debug::DebugHooks(qrv::debug::read_debug_switches()),
                                                         qrv::input_script::start_input_scripts()));
    velmoor::events::set_callbacks({.vi_callback = qrv::vi_callback});

    velmoor::GuestMemory memory;
    if (!memory.valid()) {
        std::fprintf(stderr, "[qrv] %s\n", memory.error());
        return 1;
    }
    qrv::set_crash_guest_base(memory.base());

    fs::path folder = qrv::app_folder_path();
    bool has_image = false;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (entry.path().extension() == ".z64") {
            has_image = true;
        }
    }
    if (!has_image) {
        std::printf("%s: no cartridge image is set up (data folder: %s).\n", qrv::program_name, folder.c_str());
        return 0;
    }
    std::printf("%s: a cartridge image is stored in %s; the game cannot start yet.\n", qrv::program_name,
                folder.c_str());
    return 0;
}
