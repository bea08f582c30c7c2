// The program's start-up, run by main on the main thread:
//
//  1. crash handler                 8. configuration (data) folder
//  2. command line                  9. mods copied from the assets, texture
//  3. program name, id and frame       packs, mod input exports, the game's
//     interpolation defaults           section table
//  4. file-dialog library          10. primary font; players 1-4 and bindings
//  5. audio device at 32000 Hz     11. settings tabs, then the configuration
//  6. controller mappings file         is finalised
//     "zarnetcontrollerdb.txt"     12. automatic boot ("QRV_AUTOBOOT") or the
//  7. the game entry                   launcher's builder
//                                  13. callback tables, then zarnet::start
//                                      (returns at shutdown; open file
//                                      dialogs are cancelled as soon as
//                                      quitting begins)
//                                  14. file-dialog library closed
//
// Step 3 stores the program's name ("Brawlcrest 64 Varelle"), id
// ("GORM64Varelle") and frame interpolation (60 fps, profile flags off, off,
// on, on) in the UI's program configuration, which hands the flags to the
// renderer; step 8 takes the UI's data folder (zarnetui::file).
//
// Each step records itself (startup_steps) before it acts. Subsystems that
// are built later (UI framework, mods, input exports, fonts, settings,
// launcher, renderer) join through the seams below; an empty seam leaves its
// step as a recorded no-op.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "velmoor/renderer.hpp"
#include "zarnet/config.hpp"
#include "zarnet/game.hpp"
#include "zarnet/start.hpp"

namespace qrv {

enum class StartupStep {
    crash_handler,
    command_line,
    program_config,
    file_dialogs,
    audio_device,
    controller_mappings,
    game_entry,
    config_folder,
    copy_mods,
    texture_packs,
    mod_input_exports,
    section_table,
    fonts,
    players_and_bindings,
    settings_tabs,
    autoboot,
    launcher,
    callbacks,
    runtime,
    file_dialogs_closed,
};

const char* startup_step_name(StartupStep step);

// The steps run so far, in order.
const std::vector<StartupStep>& startup_steps();

struct StartupSeams {
    void (*init_file_dialogs)() = nullptr;
    void (*quit_file_dialogs)() = nullptr;
    // Runs as soon as quitting begins (inside velmoor::quit, on the thread
    // that asks), before any thread is joined: cancels open file dialogs, so
    // a thread waiting in one can end. Must not block.
    void (*cancel_file_dialogs)() = nullptr;
    // Copies the mods shipped in the assets' "mods" folder into the data
    // folder's "mods" folder.
    void (*copy_mods)(const std::filesystem::path& from, const std::filesystem::path& to) = nullptr;
    void (*register_texture_packs)() = nullptr;
    void (*register_mod_input_exports)() = nullptr;
    void (*register_fonts)() = nullptr;
    // Creates the settings tabs in order (general, graphics, controls, sound,
    // the game's Cheats tab over `cheats`, mods) and finalises the
    // configuration. Null: the port keeps its Cheats option set itself.
    void (*create_settings_tabs)(zarnet::config::Config& cheats) = nullptr;
    // Registers the launcher's builder (when the game does not boot itself).
    void (*register_launcher)() = nullptr;
    // The renderer factory (the program: create_lumir_context). Null: the
    // port's blank-screen context, which only presents black frames.
    std::unique_ptr<velmoor::renderer::RendererContext> (*create_render_context)(
        uint8_t* rdram, velmoor::renderer::WindowHandle window, velmoor::renderer::PresentationMode mode,
        bool developer_mode) = nullptr;
    // The sound settings' main volume in percent. Null: 100.
    double (*main_volume)() = nullptr;
};

struct ProgramOptions {
    StartupSeams seams;
    // The game this program runs (tests use a game of their own).
    zarnet::GameEntry game;
    // Registers the game's section table (game_code::register_game_sections).
    void (*register_sections)() = nullptr;
    // Registers the sections the image's own data places, from the boot hook
    // (game_code::register_scene_overlays; qrv::set_image_sections_registrar).
    bool (*register_image_sections)(const uint8_t* rdram, size_t image_size) = nullptr;
    // What a mod's cartridge patch moved of those sections, empty when
    // nothing (game_code::scene_overlays_moved; zarnet::StartHooks).
    std::string (*patched_image_sections_moved)(const uint8_t* rdram) = nullptr;
    // Shows a message to the user. Null: an SDL message box.
    void (*message_box)(const char* text) = nullptr;
    // The runtime's start (tests replace it).
    int (*start_runtime)(const zarnet::RuntimeCallbacks& callbacks, const zarnet::StartHooks& hooks) = zarnet::start;
};

// Makes standard output and error line-buffered, runs steps 1-14 and
// returns the exit status: the runtime's, or 1 when an automatic boot has no
// valid cartridge image or the quit could not write what the open menus
// held (zarnetui::config::changes_lost_at_quit). The caller ends the process
// without static destructors.
int run_program(int argc, char** argv, const ProgramOptions& options);

} // namespace qrv
