// The runtime's one mod context and the functions the rest of the program
// reaches it through. Every function takes `mod_context_mutex` around its call
// into the context (the first of the mod system's locks, zarnet/mods.hpp);
// game start holds it while it loads the mods. Content-type and configuration
// callbacks run under the context's inner locks and must not call these
// functions (debug builds assert it).
//
// The context lives for the whole process; the runtime's ordered shutdown
// calls stop_mod_saver, which writes what the saver gathered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "zarnet/mods.hpp"

namespace zarnet::mods {

// The process-wide context and its lock. Created on first use.
ModContext& mod_context();
std::mutex& mod_context_mutex();

// Starts the saver when a shutdown stopped it, creates "mods" and
// "mod_config" in the data folder and points the context's files there (no
// files without a data folder).
void initialize_mods();
// "<data folder>/mods"; empty without a data folder.
std::filesystem::path get_mods_directory();
// Rescans the mods folder (and the built-in mods), prints
// "Error opening mod <path>: <text> (<param>)" for each failure, then reads
// the mod list.
void scan_mods();
// The mods the last scan that ran left out (a scan refused while mods are
// loaded keeps the earlier list), for the mod menu to name.
std::vector<ModOpenErrorDetails> get_scan_errors();
// Shutdown: the saver writes its pending files and ends (initialize_mods
// starts it again).
void stop_mod_saver();

void register_game(const std::string& mod_game_id);
ModContentTypeId register_mod_content_type(const ModContentType& type);
bool register_mod_container_type(const std::string& extension, const std::vector<ModContentTypeId>& content_types,
                                 bool requires_manifest);
void register_embedded_mod(const std::string& mod_id, std::span<const std::uint8_t> bytes);
void register_deprecated_mod(const std::string& mod_id, DeprecationStatus status, const Version& version);
// unreadable_package_entry with the registered content types' files: why the
// scan would refuse a package the installer is handed (empty: it would not).
std::string unreadable_package_file(const zarzip::ZipArchive& archive);
// Whether the scan opens a regular file of this name as a mod
// (ModContext::container_of_file).
bool is_mod_file_name(const std::filesystem::path& file_name);
// ModContext::check_mod_package: what the scan would make of a package put
// in the mods folder at `mod_path`.
ModPackageCheck check_mod_package(std::unique_ptr<ModFileHandle> handle, const std::filesystem::path& mod_path);
// ModContext::claims_after_change: the scan's duplicate rule asked about the
// mods folder as the last scan found it, changed by an installation.
std::vector<ModIdHolder> claims_after_change(const std::filesystem::path& folder, const std::string& mod_id,
                                             const std::set<std::filesystem::path>& removed,
                                             const std::vector<ModIdHolder>& added);
// ModContext::ids_claimed_by: the ids entries of those names held or asked
// for in the last scan of `folder`.
std::vector<std::string> ids_claimed_by(const std::filesystem::path& folder,
                                        const std::set<std::filesystem::path>& file_names);
// Closes every opened mod (ModContext::close_mods). False, with nothing
// closed, once the game has started or while mods are loaded.
bool close_mods();

void enable_mod(const std::string& mod_id, bool enabled);
bool is_mod_enabled(const std::string& mod_id);
bool is_mod_auto_enabled(const std::string& mod_id);
void set_mod_index(const std::string& mod_game_id, const std::string& mod_id, std::size_t index);
std::size_t get_mod_order_index(const std::string& mod_id);
std::size_t get_mod_order_index(std::size_t mod_index);

void set_latest_game_mode_id(const std::string& game_mode_id);
std::string get_latest_game_mode_id();
// ModContext::set_mod_list_write_failure_listener: told on the saver's
// thread when the mod list cannot be written.
void set_mod_list_write_failure_listener(ModListWriteFailure listener);

bool is_mod_deprecated(const std::string& mod_id, const Version& version);
DeprecationStatus get_mod_deprecation_status(const std::string& mod_id);
Version get_mod_deprecation_version(const std::string& mod_id);
// 1, 2, 3 → the user's explanation; anything else "Reason is unknown".
std::string deprecation_status_to_message(DeprecationStatus status);

// By mod index (a valid one).
std::string get_mod_display_name(std::size_t mod_index);
std::string get_mod_id(std::size_t mod_index);
std::filesystem::path get_mod_path(std::size_t mod_index);
Version get_mod_version(std::size_t mod_index);
std::pair<std::string, std::string> get_mod_import_info(std::size_t mod_index, std::size_t import_index);
DependencyStatus is_dependency_met(std::size_t mod_index, const std::string& dependency_id);

// By mod id.
config::ConfigSchema get_mod_config_schema(const std::string& mod_id);
config::Config* get_mod_config(const std::string& mod_id);
std::vector<char> get_mod_thumbnail(const std::string& mod_id);
std::string get_mod_id_from_filename(const std::filesystem::path& file_name);
std::filesystem::path get_mod_filename(const std::string& mod_id);
std::optional<ModDetails> get_details_for_mod(const std::string& mod_id);
std::vector<ModDetails> get_all_mod_details(const std::string& mod_game_id);
std::size_t game_mode_count(const std::string& mod_game_id, bool count_disabled);
// ModContext::next_start_rom_patch: the save sub-folder of the next start.
std::optional<std::string> next_start_rom_patch(const std::string& mod_game_id);

void set_mod_config_value(std::size_t mod_index, const std::string& option_id, const config::ConfigValueVariant& value);
void set_mod_config_value(const std::string& mod_id, const std::string& option_id,
                          const config::ConfigValueVariant& value);
config::ConfigValueVariant get_mod_config_value(std::size_t mod_index, const std::string& option_id);
config::ConfigValueVariant get_mod_config_value(const std::string& mod_id, const std::string& option_id);

// Game start's mod loading (zarnet::StartHooks::load_mods): loads the enabled
// mods under mod_context_mutex and gives one line per failure, "<display
// name, or id>: <error text>" with " (<detail>)" when there is a detail. A
// game without a mod game id loads nothing.
std::vector<std::string> load_mods_at_game_start(const GameEntry& game, const std::string& game_mode_id,
                                                 std::uint8_t* rdram, std::uint32_t load_address,
                                                 std::uint32_t& ram_used);

// Game start refuses the loaded mods because of what their ROM patch did
// (`reason`): unloads them (the pristine image comes back) and returns the
// line naming the patch's mod, "<display name, or id>: Invalid ROM patch
// (<reason>)".
std::string refuse_loaded_rom_patch(const std::string& reason);

// The save sub-folder of the active ROM-patch mod ("" when none); set by the
// mod loader at game start.
std::u8string get_rom_patch_save_subfolder();
void set_rom_patch_save_subfolder(const std::u8string& subfolder);

} // namespace zarnet::mods
