#include <gtest/gtest.h>

#include <string>

#include "zarnet/mod_errors.hpp"

using namespace zarnet::mods;

namespace {

struct TextCase {
    const char* name;
    std::string (*text)(std::int32_t);
    std::int32_t value;
    const char* expected;
};

std::string open_text(std::int32_t v) { return error_to_string(static_cast<ModOpenError>(v)); }
std::string load_text(std::int32_t v) { return error_to_string(static_cast<ModLoadError>(v)); }
std::string code_text(std::int32_t v) { return error_to_string(static_cast<CodeModLoadError>(v)); }

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class ModErrorText : public ::testing::TestWithParam<TextCase> {};

TEST_P(ModErrorText, IsTheUsersText) {
    const TextCase& c = GetParam();
    EXPECT_EQ(c.text(c.value), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Values, ModErrorText,
    ::testing::Values(
        TextCase{"open_0", open_text, 0, "Good"},
        TextCase{"open_1", open_text, 1, "Mod does not exist"},
        TextCase{"open_2", open_text, 2, "Mod is not a file or folder"},
        TextCase{"open_3", open_text, 3, "Error reading mod file(s)"},
        TextCase{"open_4", open_text, 4, "Mod is an invalid zip file"},
        TextCase{"open_5", open_text, 5, "Mod is missing a mod.json"},
        TextCase{"open_6", open_text, 6, "Failed to parse mod's mod.json"},
        TextCase{"open_7", open_text, 7, "Mod's mod.json has an invalid schema"},
        TextCase{"open_8", open_text, 8, "Incorrect type for field in mod.json"},
        TextCase{"open_9", open_text, 9, "Missing required field in config schema in mod.json"},
        TextCase{"open_10", open_text, 10, "Incorrect type for field in config schema in mod.json"},
        TextCase{"open_11", open_text, 11, "Invalid default for option in config schema in mod.json"},
        TextCase{"open_12", open_text, 12, "Invalid version string in mod.json"},
        TextCase{"open_13", open_text, 13, "Invalid minimum zarnet version string in mod.json"},
        TextCase{"open_14", open_text, 14, "Invalid dependency string in mod.json"},
        TextCase{"open_15", open_text, 15, "Missing required field in mod.json"},
        TextCase{"open_16", open_text, 16, "Duplicate mod found"},
        TextCase{"open_17", open_text, 17, "Mod is for a different game"},
        TextCase{"open_18", open_text, 18, "Invalid disable option dependency in mod.json"},
        TextCase{"open_19", open_text, 19, "Invalid hidden option dependency in mod.json"},
        TextCase{"open_20", open_text, 20,
                 "Duplicate enum strings found in mod.json (enum strings are case insensitive)"},
        TextCase{"open_21", open_text, 21, "Unknown mod opening error: 21"},
        TextCase{"open_99", open_text, 99, "Unknown mod opening error: 99"},
        TextCase{"open_minus_3", open_text, -3, "Unknown mod opening error: -3"},
        TextCase{"load_0", load_text, 0, "Good"},
        TextCase{"load_1", load_text, 1, "Invalid game"},
        TextCase{"load_2", load_text, 2, "Mod requires a newer version of this project"},
        TextCase{"load_3", load_text, 3, "Missing dependency"},
        TextCase{"load_4", load_text, 4, "Wrong dependency version"},
        TextCase{"load_5", load_text, 5, "Failed to load mod code"},
        TextCase{"load_6", load_text, 6, "ROM patch mod conflict"},
        TextCase{"load_7", load_text, 7, "Invalid ROM patch"},
        TextCase{"load_8", load_text, 8, "Unknown mod loading error 8"},
        TextCase{"load_minus_1", load_text, -1, "Unknown mod loading error -1"},
        TextCase{"code_0", code_text, 0, "Good"},
        TextCase{"code_1", code_text, 1, "Code mod loading internal error"},
        TextCase{"code_2", code_text, 2, "Mod has a symbol file but no binary file"},
        TextCase{"code_3", code_text, 3, "Mod has a binary file but no symbol file"},
        TextCase{"code_4", code_text, 4, "Failed to parse mod symbol file"},
        TextCase{"code_5", code_text, 5, "Dependency is present in mod symbols but not in the manifest"},
        TextCase{"code_6", code_text, 6, "Failed to load offline mod library"},
        TextCase{"code_7", code_text, 7, "Failed to load mod library"},
        TextCase{"code_8", code_text, 8, "Failed to find native export"},
        TextCase{"code_9", code_text, 9, "Failed to recompile mod"},
        TextCase{"code_10", code_text, 10, "Reference symbol does not exist"},
        TextCase{"code_11", code_text, 11, "Imported function not found"},
        TextCase{"code_12", code_text, 12, "Event for callback not found"},
        TextCase{"code_13", code_text, 13, "Function to be replaced does not exist"},
        TextCase{"code_14", code_text, 14, "Function hooks are currently unavailable in this project"},
        TextCase{"code_15", code_text, 15, "Function to be hooked does not exist"},
        TextCase{"code_16", code_text, 16, "Function is not hookable"},
        TextCase{"code_17", code_text, 17, "Failed to find replacement function"},
        TextCase{"code_18", code_text, 18, "Attempted to replace a function that's been patched by the base zarnet"},
        TextCase{"code_19", code_text, 19, "Conflicts with other mod"},
        TextCase{"code_20", code_text, 20, "Duplicate exports in mod"},
        TextCase{"code_21", code_text, 21, "Offline recompiled mod has a function hooked by another mod"},
        TextCase{"code_22", code_text, 22, "Mod DLL does not specify an API version"},
        TextCase{"code_23", code_text, 23, "Mod DLL has an unsupported API version"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
