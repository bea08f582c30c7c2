/*
 * Puts the game into the launcher menu and supplies its picture. The registered callback sets the
 * background and then runs the library's default setup, while the thumbnail's bytes are loaded
 * apart from that, on first request.
 */
#include "qrv/launcher.hpp"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "zarnetui/file.hpp"
#include "zarnetui/ui_launcher.hpp"

namespace qrv {

namespace {

constexpr const char* background_file = "launcher/background.svg";
constexpr const char* thumbnail_file = "launcher/thumbnail.png";

} // namespace

void register_launcher() { zarnetui::register_launcher_init_callback(build_launcher); }

void build_launcher(zarnetui::LauncherMenu* menu) {
    menu->set_launcher_background_svg(background_file);
    zarnetui::default_launcher_init_callback(menu);
}

// The span views a function-local static, so it stays valid until the process exits. The file is
// read once; a failed read is kept as well, giving an empty span without another attempt or
// message.
std::span<const uint8_t> game_thumbnail() {
    static const std::vector<uint8_t> bytes = [] {
        const std::filesystem::path path = zarnetui::file::get_asset_path(thumbnail_file);
        std::ifstream file(path, std::ios::binary);
        std::vector<uint8_t> read{std::istreambuf_iterator<char>(file), {}};
        if (!file.is_open() || read.empty()) {
            std::fprintf(stderr, "[gorm64vx] The game's thumbnail %s could not be read; the game-mode menu shows "
                                 "the game without a picture.\n",
                         path.c_str());
        }
        return read;
    }();
    return bytes;
}

} // namespace qrv
