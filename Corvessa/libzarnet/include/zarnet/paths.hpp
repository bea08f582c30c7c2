// The data folder: configuration files, saves, mods and the stored cartridge
// image live here. The port registers it at start-up (the UI framework chooses
// it); the runtime never computes it.
#pragma once

#include <filesystem>
#include <string_view>

namespace zarnet {

// The registered data folder; empty until registered. Any thread.
std::filesystem::path get_config_path();

// Registers the data folder. Called once at start-up; tests may call it again.
void register_config_path(const std::filesystem::path& path);

// True when `name` can be used as one file name inside a folder that the
// program owns: not empty, not "." or "..", no "/" or "\\", no NUL byte. Names
// that come from outside (mod ids, save names, restore requests) pass through
// this before they become part of a path.
bool is_plain_file_name(std::string_view name);

} // namespace zarnet
