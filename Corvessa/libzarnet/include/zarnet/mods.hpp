// The mod system's state: the kinds of content a mod may carry, the file
// kinds that count as mods, the mod games registered by the runtime, every
// opened mod with its manifest, configuration and thumbnail, the enabled set
// and load order, the deprecation list, the persisted files and the thread
// that writes them.
//
// Opening a mod (open_mod_from_path, open_mod_from_memory) reads its
// manifest, checks its id against the mods opened before and its games
// against the registered ones, finds its contents, builds its configuration
// with the values stored for it and reads its thumbnail. A mod that fails is
// left out and reported as a ModOpenError with an error parameter. A scan
// (scan_mod_folder) closes every mod and opens what the mods folder and the
// built-in mods hold; reading the mod list (load_mods_config) then restores
// the user's enabled set and order. The mod list is never written from a
// closed or half-scanned context: closing while a save of the list is still
// pending keeps the enabled set and order in memory (written in the file's
// place meanwhile) until the list is read again, which takes them from
// there, so such a change survives a rescan. Nothing is closed while mods
// are loaded for a game.
//
// Persistence: "mods.json" (enabled ids, load order, latest game mode) and
// "mod_config/<id>.json" are written by the context's saver thread, which
// gathers requests until a quiet period (one second) passes and then writes
// each affected file once. Stopping the saver writes what it gathered.
//
// Threads and locks, always taken in this order: the facade's
// `mod_context_mutex` (zarnet/mod_facade.hpp) around every public call, then
// `mod_ops_mutex` around changes of the opened mods, enabled sets and order
// that the saver observes, then `mod_config_storage_mutex` around the
// configuration values of the opened mods.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include <concurrentqueue/blockingconcurrentqueue.h>

#include "N64Zarnet/context.hpp"
#include "zarnet.h"
#include "zarnet/overlays.hpp"
#include "zarnet/config.hpp"
#include "zarnet/game.hpp"
#include "zarnet/mod_errors.hpp"
#include "zarnet/mod_files.hpp"
#include "zarnet/mod_manifest.hpp"
#include "zarnet/version.hpp"

namespace N64Zarnet {
class ShimFunction;
}

namespace zarnet::mods {

class ModContext;
class ModHandle;

// Index of a registered content type.
struct ModContentTypeId {
    std::size_t value = 0;
    bool operator==(const ModContentTypeId&) const = default;
};

// A kind of content a mod may carry, marked by the presence of one file.
// The callbacks run under the facade's lock and, while enabling or
// reordering, under mod_ops_mutex: they must not call the facade nor any
// context operation that takes mod_ops_mutex (debug builds assert this).
// Reading configuration values (get_mod_config_value on the context) is fine.
// `reads_entry` tells, by an entry's name as stored, which entries of a
// package holding `content_filename` the content's own reader reads (null:
// none), so that a package one of them cannot be decoded in is refused by
// the scan and the installer alike (ContentFiles); any thread may call it.
// `entry_path` is the path that reader knows a package entry by (null: the
// zip reader's lookup name): `content_filename` is looked for by it. A
// nonzero `content_file_max_size` says the reader reads `content_filename`
// whole, up to that size, and the content is nothing without it: opening a
// mod then reads it too, and one that is there but cannot be read whole
// (damaged, larger) refuses the mod as a damaged thumbnail does. With it,
// `content_file_error` is that reader's own verdict on the bytes (the
// renderer's parsing of a texture pack's database), asked once for each
// such file at every opening: a file it refuses refuses the mod with its
// reason, as a "mod.json" that does not parse does; any thread may call it.
struct ModContentType {
    std::string content_filename;
    bool allow_runtime_toggle = false;
    void (*on_enabled)(ModContext&, const ModHandle&) = nullptr;
    void (*on_disabled)(ModContext&, const ModHandle&) = nullptr;
    void (*on_reordered)(ModContext&) = nullptr;
    bool (*reads_entry)(std::string_view entry_name) = nullptr;
    ContentEntryPath entry_path = nullptr;
    std::uint64_t content_file_max_size = 0;
    ContentFileCheck content_file_error = nullptr;
};

// A file extension whose files open as mods. An empty list stands for every
// registered content type; without `requires_manifest` a file lacking
// "mod.json" opens with a default identity.
struct ModContainerType {
    std::vector<ModContentTypeId> supported_content_types;
    bool requires_manifest = true;
};

enum class DeprecationStatus : std::int32_t {
    None = 0,
    Integrated = 1,       // the mod's change is part of the game now
    UpdateAdvised = 2,    // this version is known to cause issues; a newer one exists
    UninstallAdvised = 3, // the mod is known to cause issues
};

// A version of -1.-1.-1 with no suffix stands for every version.
struct DeprecatedMod {
    DeprecationStatus status = DeprecationStatus::None;
    Version version;
};

// The mod that claimed an id first in a scan: its path (empty for a
// built-in mod), its version, and whether it opened (it keeps the id even
// when a later check refused it).
struct ModIdHolder {
    std::filesystem::path mod_path;
    Version version;
    bool opened = false;
};

// One mod that failed to open: its path (the mod id for a built-in mod), the
// error and the offending key, value or id. A duplicate also carries its own
// version and the mod that holds the id.
struct ModOpenErrorDetails {
    std::filesystem::path mod_path;
    ModOpenError error = ModOpenError::Good;
    std::string error_param;
    bool built_in = false;
    Version version;                    // DuplicateMod only
    std::optional<ModIdHolder> held_by; // DuplicateMod only
};

// The order in which a scan opens the entries of the mods folder: by file
// name, so which of two mods of one id holds it repeats.
bool opens_before(const std::filesystem::path& a, const std::filesystem::path& b);

// The line the mod menu shows for a mod a scan left out, naming its file (a
// built-in mod by id): `"<file>" was not loaded: <text> (<parameter>)`. A
// duplicate names both files with their versions and which one is loaded.
std::string describe_open_failure(const ModOpenErrorDetails& failure);
// Why a mod was refused, as that line gives it: `<text> (<parameter>)`, or
// the text alone without a parameter.
std::string open_failure_reason(ModOpenError error, const std::string& error_param);

// What opening a package would make of it (ModContext::check_mod_package).
struct ModPackageCheck {
    ModOpenError error = ModOpenError::Good;
    std::string error_param;
    ModManifest manifest;      // as far as it was read; the identity when Good
    bool has_manifest = false; // false: the default identity of a container that needs no manifest
    std::vector<ModContentTypeId> content_types; // found, when Good
};

// Summary of one mod for the menus.
struct ModDetails {
    std::string mod_id;
    std::string display_name;
    std::string description;
    std::string short_description;
    Version version;
    std::vector<std::string> authors;
    std::vector<Dependency> dependencies; // required and optional, in manifest order
    bool runtime_toggleable = false;
    bool enabled_by_default = false;
    bool custom_gamemode = false;
};

enum class DependencyStatus : std::int32_t {
    Met = 0,         // loaded with at least the required version
    NotDeclared = 1, // the asking mod does not list it
    NotLoaded = 2,   // not among the mods loaded for the running game
    TooOld = 3,      // loaded, older than required
};

// Messages to the saver thread.
struct ModConfigQueueSaveMod {
    std::string mod_id; // write that mod's configuration file
};
struct ModConfigQueueSave {};        // write "mods.json"
struct ModConfigQueueEnd {};         // write what is gathered, then stop
struct ModConfigSetLatestGamemode {}; // the latest game mode changed: write "mods.json"
using ModConfigQueueVariant =
    std::variant<ModConfigQueueSaveMod, ModConfigQueueSave, ModConfigQueueEnd, ModConfigSetLatestGamemode>;

// How code handles hand out functions.
using GuestFunction = std::variant<TranslatedFunc*>;

// A mod's loaded code, live-recompiled or from a native library. The
// implementations come with the code loader.
class ModCodeHandle {
public:
    virtual ~ModCodeHandle() = default;
    virtual bool good() = 0;
    virtual std::uint32_t get_api_version() = 0;
    virtual void set_imported_function(std::size_t import_index, GuestFunction function) = 0;
    virtual CodeModLoadError populate_reference_symbols(const N64Zarnet::Context& context,
                                                        std::string& error_param) = 0;
    // Global index of the mod's event 0.
    virtual std::uint32_t get_base_event_index() = 0;
    virtual void set_local_section_address(std::size_t section_index, std::int32_t address) = 0;
    virtual GuestFunction get_function_handle(std::size_t function_index) = 0;
};

// An opened native library; destroying it closes the library.
//
// The dynamic loader hands back a library it already holds when asked for
// the same path (and many libraries are never unloaded), so a file replaced
// at that path would not be seen. Each open therefore copies the file to a
// name never used before beside it ("<name>.temp-" and six letters, mode
// 0700, created exclusively) and opens the copy; the copy is removed at once
// (its mapping stays). Beside it, the library's folder decides whether it
// may run (a temporary folder mounted without execution does not matter)
// and `$ORIGIN` still finds its sibling libraries.
struct DynamicLibrary {
    void* handle = nullptr;        // null when opening failed
    std::int32_t api_version = -1; // the library's "zarnet_api_version", -1 when absent
    DynamicLibrary() = default;
    // dlopen (local, immediate binding) of a private copy of `path`, which
    // should be absolute.
    explicit DynamicLibrary(const std::filesystem::path& path);
    // The address of an exported symbol, or null.
    void* lookup(const char* name) const;
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;
    ~DynamicLibrary();
};

// One opened mod. Move-only; built only when a mod is opened.
class ModHandle {
public:
    ModHandle(const ModContext& context, ModManifest&& manifest, config::Config&& config,
              std::vector<std::size_t>&& game_indices, std::vector<ModContentTypeId>&& content_types,
              std::vector<char>&& thumbnail);
    ModHandle(ModHandle&&) noexcept = default;
    ModHandle& operator=(ModHandle&&) noexcept = default;
    ModHandle(const ModHandle&) = delete;
    ModHandle& operator=(const ModHandle&) = delete;
    ~ModHandle();

    // Counts of the exports and events listed in recompiler_context.
    std::size_t num_exports() const;
    std::size_t num_events() const;
    // Name → function index / local event index; a repeated name keeps its first.
    void populate_exports();
    void populate_events();
    // An export of the mod's translated code, else of its native libraries.
    // False (`out` untouched) when neither has the name. Needs loaded code
    // when the name is one of the translated exports.
    bool get_export_function(const std::string& name, GuestFunction& out) const;
    // The event's local index plus the code's base event index.
    bool get_global_event_index(const std::string& name, std::size_t& out) const;
    ModDetails get_details() const;
    // Opens one library the manifest lists, "<name>.so" in the folder that
    // holds the mod, and adds the functions it exports to
    // native_library_exports (they accumulate over the mod's libraries; of
    // two libraries exporting one name the later wins). The name must be a
    // plain file name and the file a regular file inside that folder, symlinks
    // resolved, before it is opened (opening runs the library's initialisers);
    // a mod built into the program may list no library.
    CodeModLoadError load_native_library(const NativeLibraryManifest& lib_manifest, std::string& error_param);

    ModManifest manifest;
    config::Config config;
    std::unique_ptr<ModCodeHandle> code_handle;               // none until the code is loaded
    std::unique_ptr<N64Zarnet::Context> recompiler_context;   // created empty, filled when the code loads
    std::vector<std::uint32_t> section_load_addresses;        // guest address of each code section
    std::vector<ModContentTypeId> mod_content_types;          // found in the mod, in test order
    std::vector<char> thumbnail;                              // may be empty
    std::unordered_map<std::string, std::size_t> exports_by_name;
    std::unordered_map<std::string, TranslatedFunc*> native_library_exports;
    std::unordered_map<std::string, std::size_t> events_by_name;
    std::vector<std::unique_ptr<DynamicLibrary>> native_library_handles;
    std::vector<std::size_t> game_indices; // of the games the mod is for
    // True when every content type of the mod may be toggled while mods are loaded.
    bool runtime_toggleable = true;
};

// What the saver needs from outside; tests shorten the quiet period and
// replace the writer to make writes fail.
struct ModSaverOptions {
    std::chrono::milliseconds quiet_period{1000};
    // Writes a whole file safely, setting why it failed; null:
    // zarnet::write_file_with_backup.
    std::function<bool(const std::filesystem::path&, std::string_view, std::error_code&)> write_file;
};

// Told on the saver's thread, holding none of the context's locks, each time
// a write of the mod list fails: the file and why.
using ModListWriteFailure = std::function<void(const std::filesystem::path& path, const std::error_code& cause)>;

constexpr std::size_t NO_INDEX = static_cast<std::size_t>(-1);

// A point of a game function where mods hook in: its section's cartridge
// offset, its console address, and entry or return.
struct HookDefinition {
    std::uint32_t section_rom = 0;
    std::uint32_t function_vram = 0;
    bool at_return = false;
    bool operator==(const HookDefinition&) const = default;
};
struct HookDefinitionHash {
    std::size_t operator()(const HookDefinition& d) const noexcept {
        return std::hash<std::uint64_t>{}((std::uint64_t(d.section_rom) << 32 | d.function_vram) * 2 + d.at_return);
    }
};

// A game function a mod replaced: the bytes its native code began with, and
// the replacing mod.
struct PatchData {
    std::array<std::uint8_t, 16> saved_bytes{};
    std::string mod_id;
};

// One failure of loading the mods at game start: the mod (for InvalidGame the
// game's mod game id), what failed and a detail text that may be empty.
struct ModLoadErrorDetails {
    std::string mod_id;
    ModLoadError error = ModLoadError::Good;
    std::string error_param;
    bool operator==(const ModLoadErrorDetails&) const = default;
};

// A function entered in the function lookup while mods load, and what the
// lookup held at that address before (null: nothing).
struct LoadedFunctionEntry {
    std::int32_t vram = 0;
    TranslatedFunc* previous = nullptr;
    TranslatedFunc* func = nullptr;
};

class ModContext {
public:
    // Registers the built-in content types, 0 code ("mod_syms.bin") and 1 ROM
    // patch ("patch.bps"), neither toggleable while mods are loaded, and the
    // container ".nzm"; starts the saver thread.
    explicit ModContext(ModSaverOptions saver_options = {});
    // Stops the saver (writing what it gathered) and releases every mod.
    ~ModContext();
    ModContext(const ModContext&) = delete;
    ModContext& operator=(const ModContext&) = delete;

    // --- Content and container types ---
    // Appends a content type; its id is its position. Never fails.
    ModContentTypeId register_content_type(const ModContentType& type);
    // False for an unknown content type id, an extension holding a "." or
    // one already registered. `extension` is given without its dot.
    bool register_container_type(const std::string& extension, const std::vector<ModContentTypeId>& content_types,
                                 bool requires_manifest);
    // `id` must be a registered content type.
    bool is_content_runtime_toggleable(ModContentTypeId id) const;
    std::size_t num_content_types() const;
    const ModContentType& get_content_type(ModContentTypeId id) const;
    // The registered types' markers and entry readers, for unreadable_package_entry.
    std::vector<ContentFiles> content_files() const;
    // The registered container of ".<extension>", or null.
    const ModContainerType* find_container_type(const std::string& dotted_extension) const;
    // The container a regular file of this name in the mods folder is
    // opened as, or null when the scan skips it as no mod: the one rule for
    // which file names are mods. The extension is the one std::filesystem
    // takes ("a.nzm" and "..lmz" have one, ".nzm" alone has none).
    const ModContainerType* container_of_file(const std::filesystem::path& file_name) const;
    ModContentTypeId get_code_content_type_id() const { return code_content_type_id; }
    ModContentTypeId get_rom_patch_content_type_id() const { return rom_patch_content_type_id; }

    // --- Registries ---
    // Registers a mod game id; the first gets game index 0, then 1, …; an id
    // registered again keeps its index.
    void register_game(const std::string& mod_game_id);
    // A mod package held in the program's memory; the bytes must outlive the
    // context. An id recorded again keeps its first bytes.
    void register_embedded_mod(const std::string& mod_id, std::span<const std::uint8_t> bytes);
    // Creates or replaces the entry of that id.
    void register_deprecated_mod(const std::string& mod_id, DeprecationStatus status, const Version& version);
    bool is_mod_deprecated(const std::string& mod_id, const Version& version) const;
    DeprecationStatus get_mod_deprecation_status(const std::string& mod_id) const;
    // -1.-1.-1 without suffix when there is no entry.
    Version get_mod_deprecation_version(const std::string& mod_id) const;

    // --- Discovery and the list of opened mods ---
    // Closes every mod, opens each entry of `folder` (sorted by name, so that
    // which of two mods of one id wins repeats), then each built-in mod whose
    // id the folder did not supply. Prints "Opening mod <stem>" and
    // "Skipping non-mod <stem><ext>" on standard output. A folder that cannot
    // be read gives no entries and no error. While mods are loaded for a game
    // nothing is closed or opened (close_mods refuses) and the result is empty.
    std::vector<ModOpenErrorDetails> scan_mod_folder(const std::filesystem::path& folder);
    // What the last scan that ran returned (a refused scan changes nothing).
    const std::vector<ModOpenErrorDetails>& get_scan_errors() const { return scan_errors; }
    // The scan's duplicate rule asked about `folder` as its last scan found
    // it, changed by an installation: the entries of the file names in
    // `removed` gone and `added` (entries of `folder`, each claiming
    // `mod_id`) put in. Every entry that would claim `mod_id`, in the order
    // the next scan would open them (opens_before): the first holds the id,
    // the others would be refused as duplicates. Each keeps its version and
    // whether it opened in that scan. Only the last scan that ran is known:
    // none of another folder.
    std::vector<ModIdHolder> claims_after_change(const std::filesystem::path& folder, const std::string& mod_id,
                                                 const std::set<std::filesystem::path>& removed,
                                                 const std::vector<ModIdHolder>& added) const;
    // The ids the entries of those file names claimed in the last scan of
    // `folder` (none for another folder), sorted.
    std::vector<std::string> ids_claimed_by(const std::filesystem::path& folder,
                                            const std::set<std::filesystem::path>& file_names) const;
    // Closes every opened mod; an enabled set and load order not yet saved
    // are held (see the top of this file). False, with nothing changed, while
    // mods are loaded for a game: the running game still calls their code.
    bool close_mods();

    // Opens the package file or mod folder at `mod_path`. Packages are read as
    // zip archives whatever their extension. `supported_content_types` empty
    // means every registered type; without `requires_manifest` a package with
    // no "mod.json" opens with a default identity (id and name from the file
    // name's stem, authors "Unknown", version 0.0.0, every registered game).
    ModOpenError open_mod_from_path(const std::filesystem::path& mod_path, std::string& error_param,
                                    const std::vector<ModContentTypeId>& supported_content_types,
                                    bool requires_manifest);
    // Opens a package held in memory (a mod built into the program). The
    // bytes must live as long as the context. `error_param` is not cleared.
    ModOpenError open_mod_from_memory(std::span<const std::uint8_t> mod_bytes, std::string& error_param,
                                      const std::vector<ModContentTypeId>& supported_content_types,
                                      bool requires_manifest);
    // The common part: `manifest` carries the mod's root path and file handle.
    // A mod that passes the duplicate check keeps its id claimed even when a
    // later check fails.
    ModOpenError open_mod_from_manifest(ModManifest& manifest, std::string& error_param,
                                        const std::vector<ModContentTypeId>& supported_content_types,
                                        bool requires_manifest);

    // What the scan would make of the package `handle` reads if it lay in
    // the mods folder at `mod_path`: its container by that name, then every
    // check of open_mod_from_manifest but the duplicate id (the file may be
    // an update of an installed mod, which holds the id). Nothing is
    // opened, claimed or read from a stored configuration. A name that is no
    // mod's gives NotAFileOrFolder, as the scan skips it.
    ModPackageCheck check_mod_package(std::unique_ptr<ModFileHandle> handle, const std::filesystem::path& mod_path);

    // Appends an opened mod and puts it last in the load order.
    void add_opened_mod(ModManifest&& manifest, config::Config&& config, std::vector<std::size_t>&& game_indices,
                        std::vector<ModContentTypeId>&& content_types, std::vector<char>&& thumbnail);
    std::size_t num_opened_mods() const;
    // The opened mod at `mod_index` (below num_opened_mods()).
    const ModHandle& get_opened_mod(std::size_t mod_index) const;

    // --- Accessors by mod index (a valid index) ---
    std::string get_mod_id(std::size_t mod_index) const;
    Version get_mod_version(std::size_t mod_index) const;
    std::string get_mod_display_name(std::size_t mod_index) const;
    // Empty for a mod opened from memory.
    std::filesystem::path get_mod_path(std::size_t mod_index) const;
    // (dependency id, symbol name) of one import of the mod's code.
    std::pair<std::string, std::string> get_mod_import_info(std::size_t mod_index, std::size_t import_index) const;
    DependencyStatus is_dependency_met(std::size_t mod_index, const std::string& dependency_id) const;

    // --- Accessors by mod id (an id that is not opened: the empty result) ---
    std::filesystem::path get_mod_filename(const std::string& mod_id) const;
    // Takes the last path component of a mod's file or folder.
    std::string get_mod_id_from_filename(const std::filesystem::path& file_name) const;
    // A copy: descriptions may change while the menu shows them.
    config::ConfigSchema get_mod_config_schema(const std::string& mod_id) const;
    config::Config* get_mod_config(const std::string& mod_id);
    const std::vector<char>& get_mod_thumbnail(const std::string& mod_id) const;
    std::optional<ModDetails> get_details_for_mod(const std::string& mod_id) const;
    // In load order; only the game's mods unless `mod_game_id` is empty (an
    // unregistered id gives none).
    std::vector<ModDetails> get_all_mod_details(const std::string& mod_game_id) const;
    // Mods of the game (all for an empty id) with a custom game mode; only
    // enabled or auto-enabled ones unless `count_disabled`.
    std::size_t game_mode_count(const std::string& mod_game_id, bool count_disabled) const;
    // The id of the ROM-patch mod a game start would load with the mods
    // enabled now ("" for none): the save sub-folder the start uses. Nothing
    // when it depends on the game mode picked at the start (only custom game
    // modes carry one), or when every start is refused (two ROM patches).
    std::optional<std::string> next_start_rom_patch(const std::string& mod_game_id) const;

    // Game start's first step for one mod: RequiresNewerVersion (with the
    // minimum version's text) when the program is older than the mod needs;
    // otherwise runs on_enabled of each of its content types.
    ModLoadError load_mod(ModHandle& mod, std::string& error_param);

    // --- Enabled set and load order ---
    // Enabling also auto-enables, transitively, every required dependency that
    // is not deprecated for the version required of it; disabling computes
    // the auto-enabled set anew. While mods are loaded only runtime-toggleable
    // mods of the loaded game change, and the content types hear of it.
    void enable_mod(const std::string& mod_id, bool enabled, bool trigger_save);
    bool is_mod_enabled(const std::string& mod_id) const;
    bool is_mod_auto_enabled(const std::string& mod_id) const;
    // Moves the mod to `index` among the game's mods (all mods for an empty
    // id); last when `index` is past them. A mod that is not opened, or not
    // one of the named game's mods, is left where it is.
    void set_mod_index(const std::string& mod_game_id, const std::string& mod_id, std::size_t index);
    // NO_INDEX when the id is not opened.
    std::size_t get_mod_order_index(const std::string& mod_id) const;
    // The lookup must be built (it is after the mod list is read).
    std::size_t get_mod_order_index(std::size_t mod_index) const;
    void rebuild_mod_order_lookup();

    // --- Persistence ---
    void set_mods_config_path(const std::filesystem::path& path);
    void set_mod_config_directory(const std::filesystem::path& path);
    // Reads "mods.json" (or its ".bak") and applies it to the opened mods:
    // listed mods after the unlisted ones, in the file's order; enabled as
    // the file says, unlisted mods as their manifest's enabled_by_default.
    // After close_mods of a list whose save was still pending, the list held
    // in memory is applied the same way in place of the file (which is
    // behind it), and the latest game mode stays as it is. Setting the mods
    // config path drops a held list.
    void load_mods_config();
    void set_latest_game_mode_id(const std::string& game_mode_id);
    std::string get_latest_game_mode_id() const;
    // Who is told when the saver cannot write the mod list (null: no one).
    // The list stays in use as it is, and the write is tried again with the
    // next batch.
    void set_mod_list_write_failure_listener(ModListWriteFailure listener);
    // Unknown index or id: setting does nothing, reading gives none. A value
    // the option does not take (unknown option, other kind) changes nothing.
    // The option's change callback runs under mod_config_storage_mutex: it
    // must not call the facade or set configuration values.
    void set_mod_config_value(std::size_t mod_index, const std::string& option_id,
                              const config::ConfigValueVariant& value);
    void set_mod_config_value(const std::string& mod_id, const std::string& option_id,
                              const config::ConfigValueVariant& value);
    config::ConfigValueVariant get_mod_config_value(std::size_t mod_index, const std::string& option_id) const;
    config::ConfigValueVariant get_mod_config_value(const std::string& mod_id, const std::string& option_id) const;
    // Writes what the saver gathered and ends it; requests made after are
    // written only once the saver is started again. Called by the destructor
    // and by the runtime's shutdown.
    void stop_saver();
    // Starts the saver when it is not running (the constructor starts it).
    void start_saver();

    // The code content type's callback: records a loaded mod carrying code.
    static void on_code_mod_enabled(ModContext& context, const ModHandle& mod);

    // --- Loading code (the mod loader drives these in order at game start) ---
    // Errors of the mod's required dependencies among the loaded mods: each
    // missing one, each one older than required. Clears runtime_toggleable
    // of a mod listing dependencies and of its loaded required dependencies.
    void check_dependencies(ModHandle& mod, std::vector<std::pair<ModLoadError, std::string>>& errors);
    // Reads and parses the mod's code, copies its sections into guest memory
    // from `load_address` (each followed by its zeroed BSS, then rounded up to
    // 16 plus a 1024-byte gap), applies its 32-bit relocations and records its
    // exports, events and hook points. Sections that would leave the mod-code
    // area or relocations outside their section fail before anything is
    // written. `ram_used` gets the bytes taken.
    CodeModLoadError init_mod_code(std::uint8_t* rdram, const std::unordered_map<std::uint32_t, std::uint16_t>& section_vrom_map,
                                   ModHandle& mod, std::int32_t load_address, bool hooks_available,
                                   std::uint32_t& ram_used, std::string& error_param);
    // Makes the placed code callable: its code handle (live-translated, or the
    // ".offline.so" library beside an ".offline.nzm" package), its native
    // libraries, and every function entered in the function lookup.
    CodeModLoadError load_mod_code(std::uint8_t* rdram, ModHandle& mod, std::uint32_t base_event_index,
                                   std::string& error_param);
    // Binds the mod's reference calls, imports, callbacks, hooks, section
    // addresses and replacements of game functions. The first failure ends it
    // with a detail text; what it did so far stays for the caller's unload.
    CodeModLoadError resolve_code_dependencies(
        ModHandle& mod, std::size_t mod_index,
        const std::unordered_map<TranslatedFunc*, overlays::BasePatchedFunction>& base_patched_funcs,
        std::string& error_param);
    // Writes back every replaced game function (false when one could not be
    // restored) and empties the replacement table.
    bool restore_patched_functions();

    // --- Game start (mod_load_mods.cpp) ---
    // Loads the enabled mods of `game_entry` (and the custom game mode
    // `game_mode_id`, when one is chosen): selection, the ROM patch and the
    // game functions it changes, dependency checks, placing code in guest
    // memory from `load_address`, code handles, binding and the game
    // functions mods hook. Empty on success, with `ram_used` the guest bytes
    // mod code took. Any failure after the selection is undone (unload_mods)
    // before the list is returned, so a later call starts from the same state.
    // The caller holds mod_context_mutex and no game thread runs.
    std::vector<ModLoadErrorDetails> load_mods(const GameEntry& game_entry, const std::string& game_mode_id,
                                               std::uint8_t* rdram, std::int32_t load_address,
                                               std::uint32_t& ram_used);
    // Undoes a partial or complete load: every redirected game function gets
    // its saved bytes back, the mods' functions leave the function lookup,
    // the event and hook tables and the shims go, the pristine cartridge
    // image comes back and the ROM-patch save subfolder is emptied. Code
    // handles stay (nothing jumps into them any more).
    void unload_mods();
    // Compares the two images function by function and recompiles the game
    // functions the ROM patch of `mod_id` changed from `patched_image`.
    std::vector<ModLoadErrorDetails> regenerate_rom_patch_code(
        const std::string& mod_id, std::span<const std::uint8_t> unpatched_image,
        std::span<const std::uint8_t> patched_image,
        const std::unordered_map<TranslatedFunc*, overlays::BasePatchedFunction>& base_patched_funcs);
    // Recompiles the hooked game functions (requests sorted by section
    // cartridge offset, then console address) with their hook calls, then
    // the built-in patch functions that stand in for hooked ones.
    std::vector<ModLoadErrorDetails> regenerate_with_hooks(
        const std::vector<std::pair<HookDefinition, std::size_t>>& hooks,
        const std::unordered_map<std::uint32_t, std::uint16_t>& section_map,
        const std::unordered_map<TranslatedFunc*, overlays::BasePatchedFunction>& base_patched_funcs,
        std::span<const std::uint8_t> code_image);
    // Destroys the shims binding made, last first.
    void destroy_shim_functions();

private:
    friend struct ModContextTestAccess;

    void enqueue(ModConfigQueueVariant message);
    // Counts a save of the mod list as asked for, then enqueues it.
    void ask_mod_list_save(ModConfigQueueVariant message);
    void dirty_mod_configuration_thread_process();
    // Follows required dependencies from `start`, filling `set`; with
    // `callbacks` (while loaded) newly added opened mods hear on_enabled.
    void auto_enable_walk(const std::string& start, std::unordered_set<std::string>& set, bool callbacks);
    void call_on_enabled(const ModHandle& mod);
    void call_on_disabled(const ModHandle& mod);
    bool mods_loaded() const { return loaded_game_index != NO_INDEX; }
    // open_mod_from_path and open_mod_from_memory, with the manifest as far
    // as it was read left in `manifest` (the scan reads a duplicate's version).
    // `add` false reads and claims the mod as opening does but adds nothing
    // (the scan refusing a mod still claims its id).
    ModOpenError open_path(const std::filesystem::path& mod_path, ModManifest& manifest, std::string& error_param,
                           const std::vector<ModContentTypeId>& supported_content_types, bool requires_manifest,
                           bool add = true);
    ModOpenError open_memory(std::span<const std::uint8_t> mod_bytes, ModManifest& manifest, std::string& error_param,
                             const std::vector<ModContentTypeId>& supported_content_types, bool requires_manifest);
    // What opening a mod reads and checks, shared by opening it and by
    // check_mod_package (`claim` false: no duplicate check, nothing claimed,
    // no stored configuration read).
    struct ModParts {
        config::Config config;
        std::vector<std::size_t> game_indices;
        std::vector<ModContentTypeId> content_types;
        std::vector<char> thumbnail;
        bool has_manifest = false;
    };
    ModOpenError read_mod(ModManifest& manifest, std::string& error_param,
                          const std::vector<ModContentTypeId>& supported_content_types, bool requires_manifest,
                          bool claim, ModParts& parts);
    std::size_t find_mod(const std::string& mod_id) const; // NO_INDEX when not opened
    std::size_t game_index_of(const std::string& mod_game_id) const; // NO_INDEX when not registered
    // What a game start loads of the game `game_index`: a mod of that game,
    // enabled or auto-enabled (and, of custom game modes, only the one picked).
    bool loads_at_start(const ModHandle& mod, std::size_t game_index) const;
    bool has_rom_patch(const ModHandle& mod) const;

    std::vector<ModContentType> content_types;
    std::unordered_map<std::string, ModContainerType> container_types; // ".ext" → container
    std::unordered_map<std::string, std::size_t> registered_mod_games;
    std::unordered_map<std::string, std::span<const std::uint8_t>> embedded_mod_bytes;
    std::vector<ModHandle> opened_mods;
    std::unordered_map<std::string, std::size_t> mod_ids;       // mod id → mod index
    std::unordered_map<std::string, std::size_t> mod_filenames; // last path component → mod index
    std::vector<std::size_t> mod_order;
    std::vector<std::size_t> mod_order_lookup; // mod index → position in mod_order
    mutable std::mutex mod_ops_mutex;
    // Every id whose manifest was read since the last close, with the mod that claimed it.
    std::unordered_map<std::string, ModIdHolder> seen_mod_ids;
    std::vector<ModOpenErrorDetails> scan_errors; // of the last scan that ran
    // The folder the last scan that ran read, and the entries that claimed
    // each id there, in the order it opened them.
    std::filesystem::path scanned_folder;
    std::unordered_map<std::string, std::vector<ModIdHolder>> scan_claims;
    std::unordered_set<std::string> enabled_mods;
    std::unordered_set<std::string> auto_enabled_mods;
    std::unordered_map<std::string, DeprecatedMod> deprecated_mods;
    std::unordered_map<std::string, std::size_t> loaded_mods_by_id; // filled while mods are loaded
    // The mod list's state, under mod_ops_mutex. Settled: the enabled set and
    // order are the user's (not before the first load_mods_config, nor
    // between close_mods and the next one).
    // Saves of the list asked for and written (counts): while they differ the
    // file is behind. The held list is what close_mods took from a settled
    // list whose file was behind; the saver writes it while the list is not
    // settled, and defers the write when nothing is held.
    struct HeldModList {
        std::unordered_set<std::string> enabled;
        std::vector<std::string> order;
    };
    bool mod_list_settled = false;
    std::uint64_t mod_list_saves_asked = 0;
    std::uint64_t mod_list_saves_written = 0;
    std::optional<HeldModList> held_mod_list;
    bool mod_list_save_deferred = false;
    ModListWriteFailure mod_list_write_failure;
    ModSaverOptions saver_options;
    moodycamel::BlockingConcurrentQueue<ModConfigQueueVariant> mod_configuration_queue;
    std::thread mod_configuration_thread;
    std::mutex saver_state_mutex; // guards the thread object while it starts or stops
    std::filesystem::path mods_config_path;
    std::filesystem::path mod_config_directory;
    mutable std::mutex mod_config_storage_mutex;
    std::vector<std::size_t> loaded_code_mods;
    std::vector<char> empty_bytes;
    ModContentTypeId code_content_type_id;
    ModContentTypeId rom_patch_content_type_id;
    std::size_t loaded_game_index = NO_INDEX;
    std::string latest_game_mode_id;
    // Code loading: replaced game functions, hook points → slot, slots a mod
    // replacement absorbed, generated shims, and the global event count.
    std::unordered_map<TranslatedFunc*, PatchData> patched_funcs;
    std::unordered_map<HookDefinition, std::size_t, HookDefinitionHash> hook_slots;
    std::vector<bool> processed_hook_slots;
    std::vector<std::unique_ptr<N64Zarnet::ShimFunction>> shim_functions;
    std::size_t num_events = 0;
    // Game functions recompiled while mods load: the code of the ROM patch's
    // changed functions and of hooked game and built-in patch functions, and
    // the bytes each redirected function began with, in redirection order.
    // Handles a later load replaces are kept, never freed, in case a jump
    // still leads into them.
    std::unique_ptr<ModCodeHandle> rom_patch_code_handle;
    std::unique_ptr<ModCodeHandle> hooked_rom_code_handle;
    std::unique_ptr<ModCodeHandle> hooked_patch_code_handle;
    std::vector<std::unique_ptr<ModCodeHandle>> retired_code_handles;
    std::vector<std::pair<TranslatedFunc*, PatchData>> regenerated_funcs;
    // Functions load_mod_code entered in the lookup, in order.
    std::vector<LoadedFunctionEntry> loaded_functions;
    // The cartridge image before the ROM patch, while one is applied.
    std::optional<std::vector<std::uint8_t>> pristine_rom;
    void retire(std::unique_ptr<ModCodeHandle>& handle);
};

// The mod list file. parse: false (nothing assigned) when neither the file
// nor its ".bak" reads as JSON (one that exists but does not is moved aside
// as ".damaged"); a wrongly typed member reads as described in
// load_mods_config. save: through the safe-write helpers, sorted keys and
// four-space indentation.
bool parse_mods_config(const std::filesystem::path& path, std::string& latest_game_mode,
                       std::unordered_set<std::string>& enabled, std::vector<std::string>& order);
bool save_mods_config(const std::filesystem::path& path, const std::string& latest_game_mode,
                      const std::unordered_set<std::string>& enabled, const std::vector<std::string>& order);
// The same, setting why a write failed (write_file_with_backup's cause).
bool save_mods_config(const std::filesystem::path& path, const std::string& latest_game_mode,
                      const std::unordered_set<std::string>& enabled, const std::vector<std::string>& order,
                      std::error_code& ec);
// The text save_mods_config writes (enabled ids sorted, so the file repeats).
std::string mods_config_text(const std::string& latest_game_mode, const std::unordered_set<std::string>& enabled,
                             const std::vector<std::string>& order);

namespace detail {
// Set while a content-type or configuration callback runs on this thread;
// the facade asserts it is clear (a callback calling it would deadlock).
extern thread_local int callbacks_running;
struct CallbackScope {
    CallbackScope() { ++callbacks_running; }
    ~CallbackScope() { --callbacks_running; }
    CallbackScope(const CallbackScope&) = delete;
    CallbackScope& operator=(const CallbackScope&) = delete;
};
} // namespace detail

} // namespace zarnet::mods
