// The data folder: configuration files, saves, mods and the stored cartridge
// image live here. The port registers it at start-up (the UI framework chooses
// it); the runtime never computes it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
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

// The length of the valid UTF-8 sequence at the start of `text` (1 to 4), or
// 0 when it does not start with one (overlong forms, surrogates and code
// points past U+10FFFF are not valid).
std::size_t utf8_sequence_length(std::string_view text);

// A mod id as JSON text may hold it. Ids are plain file names, so none holds
// a backslash: an id that is valid UTF-8 is written as it is, and each byte
// of one that is not part of a valid sequence (a texture pack's file name
// gives its id) becomes "\xNN" (upper-case hex), so the id read back is the
// very bytes it was written for. Reading undoes it; a text with any other
// backslash is returned unchanged (it matches no id).
std::string id_to_json_text(std::string_view id);
std::string id_from_json_text(std::string_view text);

} // namespace zarnet
