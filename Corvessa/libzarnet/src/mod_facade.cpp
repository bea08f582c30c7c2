// The process-wide mod context behind its mutex. See zarnet/mod_facade.hpp.
#include "zarnet/mod_facade.hpp"

#include <cassert>
#include <cstdio>
#include <system_error>

#include "velmoor/game_status.hpp"
#include "zarnet/mod_install.hpp"
#include "zarnet/paths.hpp"

namespace zarnet::mods {

namespace fs = std::filesystem;

// The reference comes without a lock. Whoever uses it has to hold mod_context_mutex() for as long
// as the context is touched, which is what with_context does.
ModContext& mod_context() {
    // Never destroyed: the process ends without static destructors, and the
    // shutdown stops the saver explicitly.
    static ModContext* context = new ModContext();
    return *context;
}

// Allocated once and never destroyed, like the context it guards, so the lock stays usable for as
// long as the context does.
std::mutex& mod_context_mutex() {
    static std::mutex* mutex = new std::mutex();
    return *mutex;
}

namespace {

// The facade's lock; a callback of the context calling back in would deadlock.
std::unique_lock<std::mutex> lock_context() {
    // The mutex is not recursive. The assert stops such a call with a message before it would
    // hang, but only in builds without NDEBUG.
    assert(detail::callbacks_running == 0 && "mod callbacks must not call the mod facade");
    return std::unique_lock<std::mutex>(mod_context_mutex());
}

// Runs f on the context with the lock held until its result has been built. The plain auto return
// type drops references, so a member that returns a reference gives the caller a copy made under
// the lock. A pointer stays a pointer, and its target is no longer covered once this returns.
template <typename F> auto with_context(F&& f) {
    auto lock = lock_context();
    return f(mod_context());
}

// The subfolder has a mutex of its own, so reading or setting it does not wait for the context.
std::mutex g_subfolder_mutex;
std::u8string g_rom_patch_save_subfolder;

} // namespace

// Empty when there is no configuration path, so that "mods" is not taken relative to the working
// folder.
fs::path get_mods_directory() {
    const fs::path data = get_config_path();
    return data.empty() ? fs::path{} : data / "mods";
}

// Has to run before scan_mods, because it clears up after interrupted installers and gives the
// context its paths. The folder work in the middle runs without the context lock, which is taken
// only for the short steps at either end.
void initialize_mods() {
    // The context outlives the runtime: one started again in this process
    // (tests do) gets its saver back.
    with_context([](ModContext& c) { c.start_saver(); });
    const fs::path data = get_config_path();
    // Without a data folder the saver runs, but the context gets no paths and nothing is created.
    if (data.empty()) return;
    std::error_code ec;
    // A folder that already exists is not an error here. A real failure is only reported, and the
    // setup goes on to the remaining steps.
    fs::create_directories(data / "mods", ec);
    if (ec) std::fprintf(stderr, "[mods] Could not create %s: %s\n", (data / "mods").c_str(), ec.message().c_str());
    // What an installer the program did not finish left goes before the first scan.
    recover_interrupted_installations(data / "mods");
    fs::create_directories(data / "mod_config", ec);
    if (ec) {
        std::fprintf(stderr, "[mods] Could not create %s: %s\n", (data / "mod_config").c_str(), ec.message().c_str());
    }
    // Both paths are set under a single lock, so no other facade call sees one without the other.
    with_context([&](ModContext& c) {
        c.set_mods_config_path(data / "mods.json");
        c.set_mod_config_directory(data / "mod_config");
    });
}

void scan_mods() {
    // The scan and the reading of the saved list share one lock, so no other facade call can run
    // between them and see freshly scanned mods without the saved list applied. Failed mods are
    // only printed here; get_scan_errors gives them to callers later.
    with_context([](ModContext& c) {
        for (const ModOpenErrorDetails& failure : c.scan_mod_folder(get_mods_directory())) {
            std::printf("Error opening mod %s: %s (%s)\n", failure.mod_path.c_str(),
                        error_to_string(failure.error).c_str(), failure.error_param.c_str());
        }
        std::fflush(stdout);
        c.load_mods_config();
    });
}

// The caller gets its own copy, which a later scan does not change.
std::vector<ModOpenErrorDetails> get_scan_errors() {
    return with_context([](ModContext& c) { return c.get_scan_errors(); });
}

// The counterpart of the start_saver call in initialize_mods, which can start the saver again
// afterwards.
void stop_mod_saver() {
    with_context([](ModContext& c) { c.stop_saver(); });
}

void register_game(const std::string& mod_game_id) {
    with_context([&](ModContext& c) { c.register_game(mod_game_id); });
}
// The returned id is what register_mod_container_type takes in its list, so a content type has to
// be registered before the containers that name it.
ModContentTypeId register_mod_content_type(const ModContentType& type) {
    return with_context([&](ModContext& c) { return c.register_content_type(type); });
}
bool register_mod_container_type(const std::string& extension, const std::vector<ModContentTypeId>& content_types,
                                 bool requires_manifest) {
    return with_context(
        [&](ModContext& c) { return c.register_container_type(extension, content_types, requires_manifest); });
}
void register_embedded_mod(const std::string& mod_id, std::span<const std::uint8_t> bytes) {
    with_context([&](ModContext& c) { c.register_embedded_mod(mod_id, bytes); });
}
void register_deprecated_mod(const std::string& mod_id, DeprecationStatus status, const Version& version) {
    with_context([&](ModContext& c) { c.register_deprecated_mod(mod_id, status, version); });
}
std::string unreadable_package_file(const zarzip::ZipArchive& archive) {
    // Only the list of content types is fetched under the lock. The archive is then searched with
    // that copy, so a large package does not hold up other facade calls.
    const std::vector<ContentFiles> content = with_context([](ModContext& c) { return c.content_files(); });
    return unreadable_package_entry(archive, content);
}
bool is_mod_file_name(const fs::path& file_name) {
    // The pointer is compared while the lock is still held and only the bool leaves, so no pointer
    // into the context gets out.
    return with_context([&](ModContext& c) { return c.container_of_file(file_name) != nullptr; });
}
// The handle is passed by value, so the caller gives it up whatever the check finds.
ModPackageCheck check_mod_package(std::unique_ptr<ModFileHandle> handle, const fs::path& mod_path) {
    return with_context([&](ModContext& c) { return c.check_mod_package(std::move(handle), mod_path); });
}
std::vector<ModIdHolder> claims_after_change(const fs::path& folder, const std::string& mod_id,
                                             const std::set<fs::path>& removed, const std::vector<ModIdHolder>& added) {
    return with_context([&](ModContext& c) { return c.claims_after_change(folder, mod_id, removed, added); });
}
std::vector<std::string> ids_claimed_by(const fs::path& folder, const std::set<fs::path>& file_names) {
    return with_context([&](ModContext& c) { return c.ids_claimed_by(folder, file_names); });
}
bool close_mods() {
    // Once a game has started its mods may be running: nothing is closed
    // (as a file drop is ignored then).
    if (velmoor::is_game_started()) return false;
    return with_context([](ModContext& c) { return c.close_mods(); });
}

void enable_mod(const std::string& mod_id, bool enabled) {
    with_context([&](ModContext& c) { c.enable_mod(mod_id, enabled, true); });
}
bool is_mod_enabled(const std::string& mod_id) {
    return with_context([&](ModContext& c) { return c.is_mod_enabled(mod_id); });
}
bool is_mod_auto_enabled(const std::string& mod_id) {
    return with_context([&](ModContext& c) { return c.is_mod_auto_enabled(mod_id); });
}
void set_mod_index(const std::string& mod_game_id, const std::string& mod_id, std::size_t index) {
    with_context([&](ModContext& c) { c.set_mod_index(mod_game_id, mod_id, index); });
}
std::size_t get_mod_order_index(const std::string& mod_id) {
    return with_context([&](ModContext& c) { return c.get_mod_order_index(mod_id); });
}
// Translates a mod index into the mod's place in the order; the two numbers need not be equal.
// Code that already runs under the lock has to ask the ModContext it was given, as
// finish_event_setup does, because this function would lock again.
std::size_t get_mod_order_index(std::size_t mod_index) {
    return with_context([&](ModContext& c) { return c.get_mod_order_index(mod_index); });
}

void set_latest_game_mode_id(const std::string& game_mode_id) {
    with_context([&](ModContext& c) { c.set_latest_game_mode_id(game_mode_id); });
}
std::string get_latest_game_mode_id() {
    return with_context([](ModContext& c) { return c.get_latest_game_mode_id(); });
}
// A listener that is run while the context lock is held must not call the facade, since it would
// wait for its own lock.
void set_mod_list_write_failure_listener(ModListWriteFailure listener) {
    with_context([&](ModContext& c) { c.set_mod_list_write_failure_listener(std::move(listener)); });
}

bool is_mod_deprecated(const std::string& mod_id, const Version& version) {
    return with_context([&](ModContext& c) { return c.is_mod_deprecated(mod_id, version); });
}
DeprecationStatus get_mod_deprecation_status(const std::string& mod_id) {
    return with_context([&](ModContext& c) { return c.get_mod_deprecation_status(mod_id); });
}
Version get_mod_deprecation_version(const std::string& mod_id) {
    return with_context([&](ModContext& c) { return c.get_mod_deprecation_version(mod_id); });
}

// Uses nothing but its argument and needs no lock. Every status without a text of its own ends in
// the default.
std::string deprecation_status_to_message(DeprecationStatus status) {
    switch (status) {
    case DeprecationStatus::Integrated: return "This mod has already been integrated into the game";
    case DeprecationStatus::UpdateAdvised: return "This version of the mod is known to cause issues. Please update it";
    case DeprecationStatus::UninstallAdvised: return "This mod is known to cause issues. Please uninstall it";
    default: return "Reason is unknown";
    }
}

std::string get_mod_display_name(std::size_t mod_index) {
    return with_context([&](ModContext& c) { return c.get_mod_display_name(mod_index); });
}
std::string get_mod_id(std::size_t mod_index) {
    return with_context([&](ModContext& c) { return c.get_mod_id(mod_index); });
}
fs::path get_mod_path(std::size_t mod_index) {
    return with_context([&](ModContext& c) { return c.get_mod_path(mod_index); });
}
Version get_mod_version(std::size_t mod_index) {
    return with_context([&](ModContext& c) { return c.get_mod_version(mod_index); });
}
// The dependency id comes first and the symbol second; unmet_dependency_handler unpacks them in
// that order. It takes both indexes from one 64-bit value, the import in the high half:
// 0x0000000200000005 means import 2 of mod 5.
std::pair<std::string, std::string> get_mod_import_info(std::size_t mod_index, std::size_t import_index) {
    return with_context([&](ModContext& c) { return c.get_mod_import_info(mod_index, import_index); });
}
// The zarnet_is_dependency_met export passes this status to mod code as a number, so changing the
// numeric values of the enum changes what mods see.
DependencyStatus is_dependency_met(std::size_t mod_index, const std::string& dependency_id) {
    return with_context([&](ModContext& c) { return c.is_dependency_met(mod_index, dependency_id); });
}

config::ConfigSchema get_mod_config_schema(const std::string& mod_id) {
    return with_context([&](ModContext& c) { return c.get_mod_config_schema(mod_id); });
}
// Only the lookup is covered by the lock. The pointer is used after it is released, so the caller
// has to be sure that the configuration still exists then. It has to check for null as well if the
// id may be unknown.
config::Config* get_mod_config(const std::string& mod_id) {
    return with_context([&](ModContext& c) { return c.get_mod_config(mod_id); });
}
std::vector<char> get_mod_thumbnail(const std::string& mod_id) {
    return with_context([&](ModContext& c) { return c.get_mod_thumbnail(mod_id); });
}
std::string get_mod_id_from_filename(const fs::path& file_name) {
    return with_context([&](ModContext& c) { return c.get_mod_id_from_filename(file_name); });
}
fs::path get_mod_filename(const std::string& mod_id) {
    return with_context([&](ModContext& c) { return c.get_mod_filename(mod_id); });
}
// Empty when there are no details for the id. Callers that only want a name then fall back to the
// id, as load_mods_at_game_start does.
std::optional<ModDetails> get_details_for_mod(const std::string& mod_id) {
    return with_context([&](ModContext& c) { return c.get_details_for_mod(mod_id); });
}
std::vector<ModDetails> get_all_mod_details(const std::string& mod_game_id) {
    return with_context([&](ModContext& c) { return c.get_all_mod_details(mod_game_id); });
}
std::size_t game_mode_count(const std::string& mod_game_id, bool count_disabled) {
    return with_context([&](ModContext& c) { return c.game_mode_count(mod_game_id, count_disabled); });
}

std::optional<std::string> next_start_rom_patch(const std::string& mod_game_id) {
    return with_context([&](ModContext& c) { return c.next_start_rom_patch(mod_game_id); });
}

void set_mod_config_value(std::size_t mod_index, const std::string& option_id, const config::ConfigValueVariant& value) {
    with_context([&](ModContext& c) { c.set_mod_config_value(mod_index, option_id, value); });
}
void set_mod_config_value(const std::string& mod_id, const std::string& option_id,
                          const config::ConfigValueVariant& value) {
    with_context([&](ModContext& c) { c.set_mod_config_value(mod_id, option_id, value); });
}
// The value is returned as a copy, so the configuration exports can convert it without the lock.
// They turn a type they do not handle into 0, 0.0 or a null string.
config::ConfigValueVariant get_mod_config_value(std::size_t mod_index, const std::string& option_id) {
    return with_context([&](ModContext& c) { return c.get_mod_config_value(mod_index, option_id); });
}
config::ConfigValueVariant get_mod_config_value(const std::string& mod_id, const std::string& option_id) {
    return with_context([&](ModContext& c) { return c.get_mod_config_value(mod_id, option_id); });
}

std::vector<std::string> load_mods_at_game_start(const GameEntry& game, const std::string& game_mode_id,
                                                 std::uint8_t* rdram, std::uint32_t load_address,
                                                 std::uint32_t& ram_used) {
    // Set before the early return, so that the caller reads 0 rather than an old amount when the
    // game takes no mods.
    ram_used = 0;
    if (game.mod_game_id.empty()) return {}; // a game that takes no mods
    // Loading and describing the failures happen under one lock, so the names belong to the same
    // set of mods that failed. An empty result means that no error was reported.
    return with_context([&](ModContext& c) {
        std::vector<std::string> lines;
        for (const ModLoadErrorDetails& e :
             c.load_mods(game, game_mode_id, rdram, std::int32_t(load_address), ram_used)) {
            // Asks the context directly: the facade function of the same name would take the lock
            // a second time.
            const std::optional<ModDetails> details = c.get_details_for_mod(e.mod_id);
            // A line is the name, the error text and, when there is one, the parameter in
            // parentheses. A mod without details is shown by its id.
            std::string line = (details ? details->display_name : e.mod_id) + ": " + error_to_string(e.error);
            if (!e.error_param.empty()) line += " (" + e.error_param + ")";
            lines.push_back(std::move(line));
        }
        return lines;
    });
}

std::string refuse_loaded_rom_patch(const std::string& reason) {
    // The subfolder's name doubles as the id of the mod whose ROM patch was loaded. It is read
    // before the context lock is taken, so the two mutexes are never held together here.
    const std::u8string subfolder = get_rom_patch_save_subfolder();
    const std::string id(subfolder.begin(), subfolder.end());
    return with_context([&](ModContext& c) {
        // Copied before unload_mods, so the message can still use the display name once the mods
        // are gone. With the reason "bad size" the line ends in "Invalid ROM patch (bad size)".
        const std::optional<ModDetails> details = c.get_details_for_mod(id);
        c.unload_mods();
        return (details ? details->display_name : id) + ": " + error_to_string(ModLoadError::InvalidRomPatch) + " (" +
               reason + ")";
    });
}

// Returns a copy made under the lock; a reference would be read after the lock is released.
std::u8string get_rom_patch_save_subfolder() {
    std::lock_guard lock(g_subfolder_mutex);
    return g_rom_patch_save_subfolder;
}

// refuse_loaded_rom_patch looks the mod up by this text, so it has to be the mod's id.
void set_rom_patch_save_subfolder(const std::u8string& subfolder) {
    std::lock_guard lock(g_subfolder_mutex);
    g_rom_patch_save_subfolder = subfolder;
}

} // namespace zarnet::mods
