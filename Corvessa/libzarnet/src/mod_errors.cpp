/*
 * Turns the three mod error enums into English text. Each error_to_string overload casts its enum
 * to an integer and uses that as an index into its own table, so the order of the texts has to
 * match the order of the enum values. in_table checks the range first, and a value outside the
 * table is handled differently from one overload to another. The tables are constants, so nothing
 * is shared or changed at run time.
 */
#include "zarnet/mod_errors.hpp"

#include <array>
#include <string_view>

namespace zarnet::mods {

namespace {

// A new enum value needs its text at the same position and a larger array size. Too many texts do
// not compile, but too few leave empty strings at the end, which in_table still accepts.
constexpr std::array<std::string_view, 21> open_texts = {
    "Good",
    "Mod does not exist",
    "Mod is not a file or folder",
    "Error reading mod file(s)",
    "Mod is an invalid zip file",
    "Mod is missing a mod.json",
    "Failed to parse mod's mod.json",
    "Mod's mod.json has an invalid schema",
    "Incorrect type for field in mod.json",
    "Missing required field in config schema in mod.json",
    "Incorrect type for field in config schema in mod.json",
    "Invalid default for option in config schema in mod.json",
    "Invalid version string in mod.json",
    "Invalid minimum zarnet version string in mod.json",
    "Invalid dependency string in mod.json",
    "Missing required field in mod.json",
    "Duplicate mod found",
    "Mod is for a different game",
    "Invalid disable option dependency in mod.json",
    "Invalid hidden option dependency in mod.json",
    "Duplicate enum strings found in mod.json (enum strings are case insensitive)",
};

constexpr std::array<std::string_view, 8> load_texts = {
    "Good",
    "Invalid game",
    "Mod requires a newer version of this project",
    "Missing dependency",
    "Wrong dependency version",
    "Failed to load mod code",
    "ROM patch mod conflict",
    "Invalid ROM patch",
};

constexpr std::array<std::string_view, 24> code_texts = {
    "Good",
    "Code mod loading internal error",
    "Mod has a symbol file but no binary file",
    "Mod has a binary file but no symbol file",
    "Failed to parse mod symbol file",
    "Dependency is present in mod symbols but not in the manifest",
    "Failed to load offline mod library",
    "Failed to load mod library",
    "Failed to find native export",
    "Failed to recompile mod",
    "Reference symbol does not exist",
    "Imported function not found",
    "Event for callback not found",
    "Function to be replaced does not exist",
    "Function hooks are currently unavailable in this project",
    "Function to be hooked does not exist",
    "Function is not hookable",
    "Failed to find replacement function",
    "Attempted to replace a function that's been patched by the base zarnet",
    "Conflicts with other mod",
    "Duplicate exports in mod",
    "Offline recompiled mod has a function hooked by another mod",
    "Mod DLL does not specify an API version",
    "Mod DLL has an unsupported API version",
};

template <std::size_t N>
bool in_table(const std::array<std::string_view, N>&, std::int32_t value) {
    // N is deduced from the table, so the limit follows its size: for load_texts, 7 is accepted
    // while 8 and -1 are not.
    return value >= 0 && static_cast<std::size_t>(value) < N;
}

} // namespace

std::string error_to_string(ModOpenError error) {
    const auto value = static_cast<std::int32_t>(error);
    if (in_table(open_texts, value)) return std::string(open_texts[value]);
    // The number is kept in the text: 21, one past the last entry, gives "Unknown mod opening
    // error: 21".
    return "Unknown mod opening error: " + std::to_string(value);
}

std::string error_to_string(ModLoadError error) {
    const auto value = static_cast<std::int32_t>(error);
    if (in_table(load_texts, value)) return std::string(load_texts[value]);
    return "Unknown mod loading error " + std::to_string(value);
}

std::string error_to_string(CodeModLoadError error) {
    const auto value = static_cast<std::int32_t>(error);
    if (in_table(code_texts, value)) return std::string(code_texts[value]);
    // Unlike in the other two overloads, a value outside the table gives an empty string without
    // its number.
    return {};
}

} // namespace zarnet::mods
