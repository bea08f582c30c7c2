// Entry point of the port. Start-up grows here subsystem by subsystem; for
// now it brings up the runtime's guest memory and reports whether a
// cartridge image has been stored.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "velmoor/guest_memory.hpp"

namespace fs = std::filesystem;

namespace qrv {

constexpr const char* program_name = "Brawlcrest 64 Varelle";
constexpr const char* program_id = "GORM64Varelle";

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
    velmoor::GuestMemory memory;
    if (!memory.valid()) {
        std::fprintf(stderr, "[qrv] %s\n", memory.error());
        return 1;
    }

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
