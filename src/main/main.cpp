// Entry point of the port: the start-up of qrv/startup.hpp with this game's
// entry and section table. The process ends without running static
// destructors: threads of libraries may still hold objects they reference.
#include <cstdio>
#include <cstdlib>

#include "game_code/section_table.hpp"
#include "qrv/game.hpp"
#include "qrv/launcher.hpp"
#include "qrv/lumir_context.hpp"
#include "qrv/settings_tabs.hpp"
#include "qrv/startup.hpp"
#include "qrv/texture_pack_loading.hpp"
#include "zarnetui/file.hpp"
#include "zarnetui/ui_config_tabs.hpp"
#include "zarnetui/ui_state.hpp"

int main(int argc, char** argv) {
    qrv::ProgramOptions options;
    options.game = qrv::make_game_entry();
    options.register_sections = game_code::register_game_sections;
    options.register_image_sections = game_code::register_scene_overlays;
    options.patched_image_sections_moved = game_code::scene_overlays_moved;
    options.seams.init_file_dialogs = zarnetui::file::init_file_dialogs;
    options.seams.quit_file_dialogs = zarnetui::file::quit_file_dialogs;
    options.seams.cancel_file_dialogs = zarnetui::file::cancel_file_dialogs;
    options.seams.register_texture_packs = [] { qrv::register_texture_packs(); };
    options.seams.register_fonts = [] { zarnetui::register_primary_font("InterVariable.ttf", "Inter"); };
    options.seams.create_settings_tabs = qrv::create_settings_tabs;
    options.seams.register_launcher = qrv::register_launcher;
    options.seams.main_volume = zarnetui::config::sound::get_main_volume;
    options.seams.create_render_context = qrv::create_lumir_context;
    int status = qrv::run_program(argc, argv, options);
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}
