#include "qrv/startup.hpp"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "gorm2_audio_ucode.hpp"
#include "qrv/audio_output.hpp"
#include "qrv/blank_screen.hpp"
#include "qrv/cheats.hpp"
#include "qrv/crash_handler.hpp"
#include "qrv/debug_switches.hpp"
#include "qrv/game.hpp"
#include "qrv/gfx.hpp"
#include "qrv/input_script.hpp"
#include "qrv/message_boxes.hpp"
#include "qrv/quit_requests.hpp"
#include "qrv/texture_pack_actions.hpp"
#include "zarnet/files.hpp"
#include "zarnet/mod_facade.hpp"
#include "zarnet/paths.hpp"
#include "zarnet/version.hpp"
#include "zarnetinput/input_state.hpp"
#include "zarnetinput/players.hpp"
#include "zarnetinput/profiles.hpp"
#include "zarnetui/file.hpp"
#include "zarnetui/program_config.hpp"
#include "zarnetui/renderer_services.hpp"
#include "zarnetui/ui_assign_players_modal.hpp"
#include "zarnetui/ui_config.hpp"
#include "zarnetui/ui_config_graphics.hpp"
#include "zarnetui/ui_config_tabs.hpp"
#include "zarnetui/ui_launcher.hpp"
#include "zarnetui/ui_prompt.hpp"
#include "zarnetui/ui_state.hpp"
#include "lumir/lumir_common.h"
#include "lumir/lumir_render_hooks.h"

namespace fs = std::filesystem;

namespace qrv {

namespace {

std::vector<StartupStep> g_steps;

void record(StartupStep step) { g_steps.push_back(step); }

// Set once by run_program; read by the callbacks below (plain functions).
StartupSeams g_seams;
void (*g_message_box)(const char*) = nullptr;

void program_message_box(const char* text) { show_error_box(program_name, text); }

void show_message(const char* text) {
    if (g_message_box != nullptr) {
        g_message_box(text);
    }
}

// The files the program writes in the data folder itself: its settings, the
// controls, the mod list and the stored cartridge images.
std::vector<std::string> own_data_files() {
    namespace config = zarnetui::config;
    std::vector<std::string> names = {config::general::id + ".json", config::graphics::id + ".json",
                                      config::sound::id + ".json",   std::string(cheats::config_id) + ".json",
                                      "controls.json",               "mods.json"};
    for (const zarnet::GameEntry& game : supported_games()) {
        names.push_back(std::string(game.game_id.begin(), game.game_id.end()) + ".z64");
    }
    return names;
}

bool env_set(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

void read_command_line(int argc, char** argv) {
    for (int i = 1; i < argc; i++) {
        std::string_view arg = argv[i];
        if (arg == "--dump-textures") {
            setenv("QRV_TEX_DUMP", "texture_dump", 1);
        } else if (arg == "--show-console") {
            // Accepted for compatibility; the console is always shown here.
        } else {
            std::fprintf(stderr, "[gorm64vx] Unknown command-line argument ignored: %s\n", argv[i]);
        }
    }
}

fs::path program_folder() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::current_path(ec) : exe.parent_path();
}

void load_controller_mappings() {
    fs::path file = program_folder() / "zarnetcontrollerdb.txt";
    std::error_code ec;
    if (!fs::exists(file, ec)) {
        return;
    }
    if (SDL_GameControllerAddMappingsFromFile(file.c_str()) < 0) {
        std::fprintf(stderr, "[gorm64vx] The controller mappings in %s could not be read: %s\n", file.c_str(),
                     SDL_GetError());
    }
}

void keep_cheats_config_in_port() {
    // Until the settings registry keeps the option sets, the Cheats tab's set
    // lives here and is found through the same by-id lookup.
    static zarnet::config::Config* cheats = new zarnet::config::Config(cheats::create_cheats_config());
    cheats::set_config_lookup([](const std::string& id) -> zarnet::config::Config& {
        if (id != cheats::config_id) {
            throw std::runtime_error("Could not find config with ID '" + id + "'.");
        }
        return *cheats;
    });
}

// What keeps the file that QRV_AUTOBOOT names from being read, in the
// user's words; empty when it can be read.
std::string autoboot_file_problem(const fs::path& path) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (status.type() == fs::file_type::not_found) {
        return "which does not exist";
    }
    if (ec) {
        return "which cannot be read (" + ec.message() + ")";
    }
    if (fs::is_directory(status)) {
        return "which is a folder, not a cartridge image file";
    }
    if (!fs::is_regular_file(status)) {
        return "which is not a regular file";
    }
    const std::uintmax_t size = fs::file_size(path, ec);
    if (!ec && size == 0) {
        return "which is an empty file";
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::string("which cannot be read (") + std::strerror(errno) + ")";
    }
    ::close(fd);
    return {};
}

// False, with the reason on standard error, when no valid image can be
// started.
bool prepare_autoboot(const zarnet::GameEntry& game) {
    const char* value = std::getenv("QRV_AUTOBOOT");
    if (std::strcmp(value, "1") != 0) {
        if (std::string problem = autoboot_file_problem(value); !problem.empty()) {
            std::fprintf(stderr, "%s: QRV_AUTOBOOT names %s, %s.\n", program_name, value, problem.c_str());
            return false;
        }
        zarnet::RomCheckResult result = zarnet::select_rom(value, game.game_id);
        if (result != zarnet::RomCheckResult::Good) {
            std::fprintf(stderr, "%s: QRV_AUTOBOOT names %s, which is not a usable cartridge image for this game (%s).\n",
                        program_name, value, zarnet::rom_check_result_name(result));
            return false;
        }
    }
    zarnet::check_stored_roms();
    if (!zarnet::is_rom_valid(game.game_id)) {
        std::fprintf(stderr, "%s: QRV_AUTOBOOT is set, but no valid cartridge image is stored (expected %s).\n"
                    "Set QRV_AUTOBOOT to the path of your cartridge image to store it, or start without "
                    "QRV_AUTOBOOT.\n",
                    program_name, zarnet::stored_rom_path(game.game_id).c_str());
        return false;
    }
    return zarnet::start_game(game.game_id);
}

// The launcher's default page (Load ROM / Start Game, Controls, Settings,
// Mods, Exit) for the port's game.
void default_launcher() { zarnetui::register_launcher_init_callback(zarnetui::default_launcher_init_callback); }

bool run_audio_task(uint8_t* rdram, const velmoor::OSTask* task) {
    return gorm2_audio_ucode(rdram, task->data_ptr, task->data_size);
}

zarnet::rsp::ucode_func_t* microcode_for(const velmoor::OSTask* task) {
    return task->type == velmoor::M_AUDTASK ? run_audio_task : nullptr;
}

std::unique_ptr<velmoor::renderer::RendererContext> create_render_context(uint8_t* rdram,
                                                                          velmoor::renderer::WindowHandle handle,
                                                                          velmoor::renderer::PresentationMode mode,
                                                                          bool developer_mode) {
    try {
        // The menus the UI builds once it starts.
        zarnetui::MenuHooks hooks = zarnetui::get_menu_hooks();
        hooks.init_prompt_context = zarnetui::init_prompt_context;
        hooks.init_assign_players_modal = zarnetui::AssignPlayersModal::init;
        hooks.init_launcher_menu = zarnetui::init_launcher_menu;
        hooks.get_launcher_context_id = zarnetui::get_launcher_context_id;
        hooks.update_launcher_menu = zarnetui::update_launcher_menu;
        std::vector<const zarnet::GameEntry*> games;
        for (const zarnet::GameEntry& game : supported_games()) games.push_back(&game);
        zarnetui::set_supported_games(std::move(games));
        zarnetui::set_menu_hooks(hooks);
        // The UI is drawn by whichever renderer is made here.
        zarnetui::set_render_hooks();
        if (g_seams.create_render_context != nullptr) {
            return g_seams.create_render_context(rdram, handle, mode, developer_mode);
        }
        return std::make_unique<BlankScreenContext>(handle);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "[gorm64vx] The renderer could not be created: %s\n", e.what());
        throw;
    }
}

std::string game_thread_name(uint32_t id, uint32_t entry) {
    char name[16];
    std::snprintf(name, sizeof name, "T%u %08X", id, entry);
    return name;
}

bool is_player_connected(int player) { return zarnetinput::players::get_player_is_assigned(player, false); }

zarnet::RuntimeCallbacks make_callbacks() {
    zarnet::RuntimeCallbacks callbacks;
    callbacks.rsp.get_rsp_microcode = microcode_for;
    callbacks.renderer.create_render_context = create_render_context;
    callbacks.audio = audio::audio_callbacks();
    callbacks.input.poll_inputs = zarnetinput::poll_inputs;
    callbacks.input.get_n64_input = zarnetinput::profiles::get_n64_input;
    callbacks.input.set_rumble = zarnetinput::set_rumble;
    callbacks.input.is_player_connected = is_player_connected;
    callbacks.gfx = gfx_callbacks();
    callbacks.events.vi_callback = vi_callback;
    callbacks.error_handling.message_box = show_message;
    callbacks.threads.get_game_thread_name = game_thread_name;
    return callbacks;
}

} // namespace

const char* startup_step_name(StartupStep step) {
    switch (step) {
    case StartupStep::crash_handler: return "crash handler";
    case StartupStep::command_line: return "command line";
    case StartupStep::program_config: return "program config";
    case StartupStep::file_dialogs: return "file dialogs";
    case StartupStep::audio_device: return "audio device";
    case StartupStep::controller_mappings: return "controller mappings";
    case StartupStep::game_entry: return "game entry";
    case StartupStep::config_folder: return "config folder";
    case StartupStep::copy_mods: return "copy mods";
    case StartupStep::texture_packs: return "texture packs";
    case StartupStep::mod_input_exports: return "mod input exports";
    case StartupStep::section_table: return "section table";
    case StartupStep::fonts: return "fonts";
    case StartupStep::players_and_bindings: return "players and bindings";
    case StartupStep::settings_tabs: return "settings tabs";
    case StartupStep::autoboot: return "autoboot";
    case StartupStep::launcher: return "launcher";
    case StartupStep::callbacks: return "callbacks";
    case StartupStep::runtime: return "runtime";
    case StartupStep::file_dialogs_closed: return "file dialogs closed";
    }
    return "?";
}

const std::vector<StartupStep>& startup_steps() { return g_steps; }

int run_program(int argc, char** argv, const ProgramOptions& options) {
    // Log lines reach a terminal or a pipe as soon as each line ends.
    // With a buffer of its own: a stream that was already written (the
    // program forked from a process that printed) otherwise keeps its first
    // line back until the next one.
    static char stdout_buffer[BUFSIZ];
    std::setvbuf(stdout, stdout_buffer, _IOLBF, sizeof stdout_buffer);
    std::setvbuf(stderr, nullptr, _IOLBF, 0);
    g_steps.clear();
    zarnetui::config::forget_changes_lost_at_quit();
    g_seams = options.seams;
    prepare_error_boxes();
    g_message_box = options.message_box != nullptr ? options.message_box : program_message_box;
    // The UI's message boxes (a refused cartridge image, no file dialog) go the same way.
    if (options.message_box != nullptr) {
        zarnetui::file::set_message_box_presenter([](const char*, const char* text) { g_message_box(text); });
    } else {
        zarnetui::file::set_message_box_presenter(show_error_box);
    }
    const StartupSeams& seams = g_seams;

    record(StartupStep::crash_handler);
    install_crash_handler();
    // Before SDL starts: a termination signal is a quit of the program's own.
    catch_termination_signals();
    struct ReleaseSignals {
        ~ReleaseSignals() { release_termination_signals(); }
    } release_signals;

    record(StartupStep::command_line);
    read_command_line(argc, argv);

    record(StartupStep::program_config);
    // Mods' minimum versions are checked against it; the launcher shows it.
    zarnet::set_project_version({0, 1, 0, {}});
    zarnetui::programconfig::set_program_name(program_name);
    zarnetui::programconfig::set_program_id(game_id);
    zarnetui::programconfig::set_interpolation_profile_sink(Lumir::qrvSetInterpolationProfile);
    zarnetui::programconfig::set_frame_interpolation(
        {.target_rate = 60, .hookless = false, .prime = false, .target_draws = true, .pace = true});
    {
        // The UI and the renderer meet only through this table.
        zarnetui::RendererServices services;
        services.set_render_hooks = Lumir::SetRenderHooks;
        services.secondary_enable_texture_pack = qrv::secondary_enable_texture_pack;
        services.secondary_disable_texture_pack = qrv::secondary_disable_texture_pack;
        zarnetui::set_renderer_services(services);
    }

    record(StartupStep::file_dialogs);
    if (seams.init_file_dialogs != nullptr) {
        seams.init_file_dialogs();
    }

    record(StartupStep::audio_device);
    static audio::AudioOutput* output =
        new audio::AudioOutput(audio::create_sdl_sink(), audio::read_output_switches());
    output->set_volume_source(seams.main_volume);
    output->open();
    audio::set_audio_output(output);

    record(StartupStep::controller_mappings);
    load_controller_mappings();

    record(StartupStep::game_entry);
    register_supported_games(options.game);

    record(StartupStep::config_folder);
    fs::path data_folder = zarnetui::file::get_app_folder_path();
    if (data_folder.empty()) {
        std::fprintf(stderr,
                     "[gorm64vx] No data folder: neither HOME nor APP_FOLDER_PATH names one, so settings, saves "
                     "and mods are not kept. Set APP_FOLDER_PATH to a folder to keep them.\n");
    } else {
        std::error_code ec;
        fs::create_directories(data_folder, ec);
        if (ec) {
            std::fprintf(stderr, "[gorm64vx] The data folder %s could not be created: %s\n", data_folder.c_str(),
                         ec.message().c_str());
        }
    }
    zarnet::register_config_path(data_folder);
    // Before anything is written: what a crash left half-written goes.
    zarnet::remove_orphaned_temporary_files_of_data_folder(data_folder, own_data_files());

    record(StartupStep::copy_mods);
    // Without a data folder the mods would land in the working folder.
    if (seams.copy_mods != nullptr && !data_folder.empty()) {
        seams.copy_mods(program_folder() / "assets" / "mods", data_folder / "mods");
    }
    record(StartupStep::texture_packs);
    if (seams.register_texture_packs != nullptr) {
        seams.register_texture_packs();
    }
    record(StartupStep::mod_input_exports);
    if (seams.register_mod_input_exports != nullptr) {
        seams.register_mod_input_exports();
    }
    record(StartupStep::section_table);
    if (options.register_sections != nullptr) {
        options.register_sections();
    }
    set_image_sections_registrar(options.register_image_sections);

    record(StartupStep::fonts);
    if (seams.register_fonts != nullptr) {
        seams.register_fonts();
    }
    record(StartupStep::players_and_bindings);
    // The built-in default bindings of the input subsystem are this game's.
    zarnetinput::players::set_single_player_mode(false);
    zarnetinput::players::set_player_count_range(1, 4);

    record(StartupStep::settings_tabs);
    if (seams.create_settings_tabs != nullptr) {
        static zarnet::config::Config* cheats = new zarnet::config::Config(cheats::create_cheats_config());
        seams.create_settings_tabs(*cheats);
    } else {
        keep_cheats_config_in_port();
    }

    if (env_set("QRV_AUTOBOOT")) {
        record(StartupStep::autoboot);
        if (!prepare_autoboot(options.game)) {
            return 1;
        }
    } else {
        record(StartupStep::launcher);
        (seams.register_launcher != nullptr ? seams.register_launcher : default_launcher)();
    }

    record(StartupStep::callbacks);
    static PortInputHost input_host;
    zarnetinput::set_input_host(&input_host);
    set_vi_routine(std::make_unique<ViRoutine>(debug::DebugHooks(debug::read_debug_switches()),
                                               input_script::start_input_scripts()));
    zarnet::RuntimeCallbacks callbacks = make_callbacks();
    if (const char* quit_after = std::getenv("QRV_QUIT_AFTER"); quit_after != nullptr && *quit_after != '\0') {
        if (std::optional<double> seconds = parse_quit_after(quit_after)) {
            arm_quit_timer(*seconds);
        } else {
            std::fprintf(stderr, "[gorm64vx] QRV_QUIT_AFTER: \"%s\" is not a number of seconds; ignored.\n",
                         quit_after);
        }
    }

    record(StartupStep::runtime);
    zarnet::StartHooks hooks;
    hooks.boot_hook = boot_hook;
    hooks.load_mods = zarnet::mods::load_mods_at_game_start;
    hooks.patched_boot_moved = options.patched_image_sections_moved;
    hooks.quit_begun = seams.cancel_file_dialogs;
    // Every quit (the menus' buttons, the window, the timer, a signal, a lost
    // display) keeps what the open menus hold, as closing them would, the
    // input made before it included.
    hooks.before_shutdown = keep_input_and_open_menus;
    int status = options.start_runtime(callbacks, hooks);

    record(StartupStep::file_dialogs_closed);
    if (seams.quit_file_dialogs != nullptr) {
        seams.quit_file_dialogs();
    }
    // The stress switch writes renderer settings: stop it before teardown.
    zarnetui::config::stop_settings_stress();
    audio::set_audio_output(nullptr);
    // A box still up (on another thread) is closed, and its thread comes back
    // out of SDL, which then touches the window and the mouse, before they go.
    end_error_boxes(std::chrono::seconds(2));
    end_clipboard_reads();
    if (window != nullptr) {
        SDL_DestroyWindow(window);
        window = nullptr;
    }
    SDL_Quit();
    // A quit that could not store what it was to keep (a full data folder)
    // is no success: the line on standard error named the file.
    if (status == 0 && zarnetui::config::changes_lost_at_quit()) status = 1;
    return status;
}

} // namespace qrv
