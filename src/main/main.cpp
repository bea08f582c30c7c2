// Entry point of the port: the start-up of qrv/startup.hpp with this game's
// entry and section table. The process ends without running static
// destructors: threads of libraries may still hold objects they reference.
#include <cstdio>
#include <cstdlib>

#include "game_code/section_table.hpp"
#include "qrv/game.hpp"
#include "qrv/program_seams.hpp"
#include "qrv/startup.hpp"

int main(int argc, char** argv) {
    qrv::ProgramOptions options;
    options.game = qrv::make_game_entry();
    options.register_sections = game_code::register_game_sections;
    options.register_image_sections = game_code::register_scene_overlays;
    options.patched_image_sections_moved = game_code::scene_overlays_moved;
    options.seams = qrv::program_seams();
    int status = qrv::run_program(argc, argv, options);
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}
