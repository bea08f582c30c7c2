// What the UI tests that run the real mod system under a temporary data
// folder share: the process-wide state they point at the folder and put
// back, and the one-colour thumbnails they give games and mods.
#pragma once

#include <zrml_testing/SoftwareRenderInterface.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "velmoor/game_status.hpp"
#include "zarnet/mod_facade.hpp"
#include "zarnet/paths.hpp"
#include "zarnet/version.hpp"
#include "zarnetui/program_config.hpp"
#include "zarnetui/ui_launcher.hpp"

namespace data_folder_testing {

// The program's config folder is `data`, under a test name and version, with
// no game status left from an earlier test.
inline void enter_data_folder(const std::filesystem::path& data) {
    zarnet::register_config_path(data);
    zarnetui::programconfig::set_program_name("Test Program");
    zarnet::set_project_version({0, 1, 0, ""});
    velmoor::reset_game_status();
}

// Undoes enter_data_folder and what the launcher and the mods kept, then
// removes `folder` (the data folder or one holding it).
inline void leave_data_folder(const std::filesystem::path& folder) {
    zarnetui::reset_launcher_for_tests();
    velmoor::reset_game_status();
    // A change of the mod list is written a quiet second later, on the
    // saver's thread, from a copy of the path taken before the write: the
    // saver writes what it gathered now, while the folder is there, so no
    // write of it goes into the folder as it is removed (failing, and telling
    // the next case) or into the next case's folder. initialize_mods starts
    // it again.
    zarnet::mods::stop_mod_saver();
    zarnet::mods::close_mods();
    {
        // The process-wide mod context outlives this folder: write nothing there.
        std::lock_guard lock(zarnet::mods::mod_context_mutex());
        zarnet::mods::mod_context().set_mods_config_path({});
        zarnet::mods::mod_context().set_mod_config_directory({});
    }
    zarnet::register_config_path({});
    zarnetui::programconfig::set_program_name("");
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

// A 16 x 16 PNG of one colour, as a thumbnail would be; `scratch` is where
// it is written on the way.
inline std::vector<char> png_of(uint8_t r, uint8_t g, uint8_t b, const std::filesystem::path& scratch) {
    zrml_testing::Image image;
    image.width = image.height = 16;
    for (int i = 0; i < 16 * 16; i++) image.rgba.insert(image.rgba.end(), {r, g, b, 255});
    EXPECT_TRUE(zrml_testing::WritePng(image, scratch.string()));
    std::ifstream in(scratch, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace data_folder_testing
