/*
 * Builds the table of callbacks through which run_program reaches the file dialogs, texture packs,
 * settings tabs, launcher and renderer. Filling it runs none of them; run_program calls them
 * later, at its own steps.
 */
#include "qrv/program_seams.hpp"

#include "qrv/launcher.hpp"
#include "qrv/lumir_context.hpp"
#include "qrv/settings_tabs.hpp"
#include "qrv/texture_pack_loading.hpp"
#include "zarnetui/file.hpp"
#include "zarnetui/ui_config_tabs.hpp"
#include "zarnetui/ui_state.hpp"

namespace qrv {

void register_fonts() { zarnetui::register_primary_font(primary_font_file, "Inter"); }

StartupSeams program_seams() {
    StartupSeams seams;
    seams.init_file_dialogs = zarnetui::file::init_file_dialogs;
    seams.quit_file_dialogs = zarnetui::file::quit_file_dialogs;
    seams.cancel_file_dialogs = zarnetui::file::cancel_file_dialogs;
    seams.register_texture_packs = [] { register_texture_packs(); };
    seams.register_fonts = register_fonts;
    seams.create_settings_tabs = create_settings_tabs;
    seams.register_launcher = register_launcher;
    seams.main_volume = zarnetui::config::sound::get_main_volume;
    seams.create_render_context = create_lumir_context;
    // copy_mods and register_mod_input_exports are not assigned here; run_program tests both for
    // null before calling them.
    return seams;
}

} // namespace qrv
