// Where the program's files are.
#pragma once

#include <filesystem>

namespace zarnetui::file {

// The program's resource folder: the folder of the executable.
std::filesystem::path get_program_path();
// The resource folder / "assets" / name.
std::filesystem::path get_asset_path(const char* name);

}  // namespace zarnetui::file
