// A mod's manifest, "mod.json": its identity, the game it is for, its
// dependencies, native libraries and the options of its configuration.
//
// parse_manifest reads the manifest's bytes into a ModManifest and, when
// given a configuration, adds the options the mod declares to it. It never
// throws for bad input: every problem is a ModOpenError with an error
// parameter naming the offending key (or the offending text for a bad
// version or dependency string). The mod id names files of the mod
// ("mod_config/<id>.json", its save folder), so it must be a plain file name.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_map>
#include <vector>

#include "zarnet/config.hpp"
#include "zarnet/mod_errors.hpp"
#include "zarnet/mod_files.hpp"
#include "zarnet/version.hpp"

namespace zarnet::mods {

struct Dependency {
    std::string mod_id;
    Version version;       // the lowest acceptable version of that mod
    bool optional = false; // listed under "optional_dependencies"
};

struct NativeLibraryManifest {
    std::string name;                 // as written in the manifest
    std::vector<std::string> exports; // function names the library provides
};

// Move-only: it owns the mod's file handle. A default manifest has empty
// strings and lists, both versions -1.-1.-1 and both flags false.
struct ModManifest {
    std::filesystem::path mod_root_path; // the package or folder; empty for a mod opened from memory
    std::vector<std::string> mod_game_ids;
    std::string mod_id;
    std::string display_name;
    std::string description;
    std::string short_description;
    std::vector<std::string> authors;
    std::vector<Dependency> dependencies; // required ones first, then optional, each in manifest order
    std::unordered_map<std::string, std::size_t> dependencies_by_id; // the first entry of each id
    Version minimum_zarnet_version;
    Version version;
    bool enabled_by_default = false;
    bool custom_gamemode = false;
    std::vector<NativeLibraryManifest> native_libraries;
    std::unique_ptr<ModFileHandle> file_handle;

    ModManifest() = default;
    ModManifest(ModManifest&&) noexcept = default;
    ModManifest& operator=(ModManifest&&) noexcept = default;
    ModManifest(const ModManifest&) = delete;
    ModManifest& operator=(const ModManifest&) = delete;
};

// An array of strings into `out` (true); an array holding anything else
// empties `out` (false); not an array: false, `out` untouched.
bool get_to_vec(const nlohmann::json& value, std::vector<std::string>& out);

// "Enum", "Number", "String", "Bool" (letter case counts) → option type.
extern const std::unordered_map<std::string, config::ConfigOptionType> config_option_map;

// Fills `manifest` (whose mod_root_path and file_handle the caller set) from
// the bytes of "mod.json". With a configuration, the declared options are
// added to it and their disable/hide rules recorded; with null the options
// are validated without their rules (opening a mod always passes one).
// `error_param` is left alone on success; for text that is not JSON
// (FailedToParseManifest) it gets the parser's message with its line and
// column. Members set before a failure keep their values; callers discard
// such a manifest.
ModOpenError parse_manifest(ModManifest& manifest, const std::vector<char>& manifest_data, std::string& error_param,
                            config::Config* config);

// One element of "config_schema"/"options": validated and, when `config` is
// not null, added. On failure `error_param` names the key.
ModOpenError parse_manifest_config_schema_option(const nlohmann::json& option, config::Config* config,
                                                 std::string& error_param);
// The element's "disabled_from" and "hidden_from" rules, recorded in
// `config`. InvalidDisableOptionDependency or InvalidHiddenOptionDependency on
// failure (no text: the caller names the key).
ModOpenError parse_config_option_dependencies(const nlohmann::json& option, config::Config& config);
// The values a "matches" entry stands for with `source` as the rule's source
// option; empty when it stands for none.
std::vector<config::ConfigValueVariant> parse_config_option_dependency_matches(const nlohmann::json& matches,
                                                                               const config::ConfigOption& source);

} // namespace zarnet::mods
