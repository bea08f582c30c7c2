// Discovery, the registries, the per-mod accessors and summaries, the first
// step of loading a mod, and the enabled set with the load order.
#include <algorithm>
#include <cstdio>
#include <set>
#include <system_error>

#include "zarnet/mod_install.hpp"
#include "zarnet/mods.hpp"

namespace zarnet::mods {

namespace fs = std::filesystem;

// Kept per thread, so a callback running on one thread does not make another thread look as if it
// were inside one.
thread_local int detail::callbacks_running = 0;

namespace {

// A version with -1 in its three numbers and no suffix stands for "any version". A suffix makes it
// an ordinary version again, so such a one is compared as usual.
bool is_wildcard(const Version& v) { return v.major == -1 && v.minor == -1 && v.patch == -1 && v.suffix.empty(); }

} // namespace

// Gives the mod's position in opened_mods, or NO_INDEX when no opened mod has this id. The index
// holds only until close_mods empties the list, so anything kept across a rescan must be stored by
// id.
std::size_t ModContext::find_mod(const std::string& mod_id) const {
    auto it = mod_ids.find(mod_id);
    return it == mod_ids.end() ? NO_INDEX : it->second;
}

// NO_INDEX for an unregistered game. Callers that search game_indices for the result then find no
// match, so an unknown game simply has no mods.
std::size_t ModContext::game_index_of(const std::string& mod_game_id) const {
    auto it = registered_mod_games.find(mod_game_id);
    return it == registered_mod_games.end() ? NO_INDEX : it->second;
}

// --- Registries -------------------------------------------------------------------

void ModContext::register_embedded_mod(const std::string& mod_id, std::span<const std::uint8_t> bytes) {
    // emplace keeps the entry already there: a second registration under the same id is ignored,
    // unlike register_deprecated_mod, where the last one wins.
    embedded_mod_bytes.emplace(mod_id, bytes);
}

void ModContext::register_deprecated_mod(const std::string& mod_id, DeprecationStatus status, const Version& version) {
    deprecated_mods[mod_id] = DeprecatedMod{status, version};
}

bool ModContext::is_mod_deprecated(const std::string& mod_id, const Version& version) const {
    auto it = deprecated_mods.find(mod_id);
    if (it == deprecated_mods.end() || it->second.status == DeprecationStatus::None) {
        return false;
    }
    return is_wildcard(it->second.version) || version <= it->second.version;
}

DeprecationStatus ModContext::get_mod_deprecation_status(const std::string& mod_id) const {
    auto it = deprecated_mods.find(mod_id);
    return it == deprecated_mods.end() ? DeprecationStatus::None : it->second.status;
}

// A default Version comes back for an id that was never registered, so the status has to be asked
// first to tell the two cases apart.
Version ModContext::get_mod_deprecation_version(const std::string& mod_id) const {
    auto it = deprecated_mods.find(mod_id);
    return it == deprecated_mods.end() ? Version{} : it->second.version;
}

// --- Discovery --------------------------------------------------------------------

std::vector<ModOpenErrorDetails> ModContext::scan_mod_folder(const fs::path& folder) {
    // While mods are loaded nothing is scanned and the result is empty; scan_errors,
    // scanned_folder and scan_claims keep what the previous scan stored.
    if (!close_mods()) return {};
    std::vector<ModOpenErrorDetails> errors;

    std::vector<fs::directory_entry> entries;
    std::error_code ec;
    fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    // The error code overloads keep a missing or unreadable folder from throwing: the loop ends,
    // and the embedded mods further down are still opened.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        entries.push_back(*it);
    }
    // Iteration order is the file system's; sorting makes duplicate-id
    // outcomes repeat from one run to the next.
    std::sort(entries.begin(), entries.end(), [](const fs::directory_entry& a, const fs::directory_entry& b) {
        return opens_before(a.path(), b.path());
    });
    // Per mod id, the files and folders in the mods folder that asked for it, in the order they
    // were opened. It is kept as scan_claims, from which claims_after_change and ids_claimed_by
    // answer without reading the folder again.
    std::unordered_map<std::string, std::vector<ModIdHolder>> claims;

    // A mod whose installation did not finish may be of two versions (its
    // file of one, its library of the other): it is not loaded, and it is
    // named also when the commit left nothing at its name. Its id is claimed
    // before any other entry opens (read from the first of its files there
    // is, in the mods folder or kept by the installer), so no other copy of
    // it loads beside its libraries in that state.
    std::set<std::string> unfinished;  // its file names in the mods folder
    for (const UnfinishedInstallation& u : unfinished_installations(folder)) {
        const std::string reason = "its installation did not finish, so its files may be of two versions; the rest "
                                   "of it is kept in \"" + u.kept_in.string() + "\"";
        std::vector<fs::path> sources;
        for (const std::string& name : {u.mod, u.aside}) {
            // The insert doubles as a duplicate check, so a name met again in a later record is
            // neither reported nor read a second time.
            if (name.empty() || !unfinished.insert(name).second) continue;
            std::error_code status_ec;
            // u.mod is reported whether or not it exists, while u.aside is reported only if
            // something is there. symlink_status does not follow links, so a link whose target is
            // gone still counts as present.
            if (name == u.mod || fs::exists(fs::symlink_status(folder / name, status_ec))) {
                ModOpenErrorDetails& failure = errors.emplace_back();
                failure.mod_path = folder / name;
                failure.error = ModOpenError::FileError;
                failure.error_param = reason;
            }
            sources.push_back(folder / name);
        }
        // The installer's copies come after the names in the mods folder, so the id is read from
        // the folder first and a kept copy serves only when that fails.
        sources.insert(sources.end(), u.copies.begin(), u.copies.end());
        for (const fs::path& source : sources) {
            std::error_code status_ec;
            const fs::file_status status = fs::symlink_status(source, status_ec);
            std::vector<ModContentTypeId> types;
            bool requires_manifest = true;
            if (fs::is_regular_file(status)) {
                const ModContainerType* container = container_of_file(source.filename());
                if (container == nullptr) continue;
                types = container->supported_content_types;
                requires_manifest = container->requires_manifest;
            } else if (!fs::is_directory(status)) {
                continue;
            }
            std::string error_param;
            ModManifest manifest;
            const ModOpenError read = open_path(source, manifest, error_param, types, requires_manifest, false);
            // On DuplicateMod the id arrives in error_param; for the other results it is taken
            // from the manifest.
            const std::string id = read == ModOpenError::DuplicateMod ? error_param : manifest.mod_id;
            const auto held = seen_mod_ids.find(id);
            // An id counts as read if it was already taken by another mod, or if seen_mod_ids now
            // names this very source as its holder. Comparing the path matters: an entry held by
            // some other source would not show that this one was read.
            if (read != ModOpenError::DuplicateMod && (held == seen_mod_ids.end() || held->second.mod_path != source)) {
                continue;  // no id read from it
            }
            // Only sources lying directly in the mods folder are recorded as claims; a copy kept
            // elsewhere holds the id for this scan but is not an entry of the folder. One source
            // that yields an id is enough, hence the break.
            if (source.parent_path() == folder) claims[id].push_back({source, manifest.version, false});
            break;
        }
    }

    for (const fs::directory_entry& entry : entries) {
        const fs::path& path = entry.path();
        if (is_install_work_name(path.filename().string())) continue;  // the installer's own, never a mod
        if (unfinished.contains(path.filename().string())) {
            std::printf("Skipping unfinished mod %s%s\n", path.stem().c_str(), path.extension().c_str());
            continue;
        }
        std::error_code status_ec;
        // For a folder the list stays empty and a manifest is required; for a file both values
        // come from its container type.
        std::vector<ModContentTypeId> types;
        bool requires_manifest = true;
        if (entry.is_regular_file(status_ec)) {
            const ModContainerType* container = container_of_file(path.filename());
            if (container == nullptr) {
                std::printf("Skipping non-mod %s%s\n", path.stem().c_str(), path.extension().c_str());
                continue;
            }
            types = container->supported_content_types;
            requires_manifest = container->requires_manifest;
        } else if (!entry.is_directory(status_ec)) {
            std::printf("Skipping non-mod %s%s\n", path.stem().c_str(), path.extension().c_str());
            continue;
        }
        std::printf("Opening mod %s\n", path.stem().c_str());
        std::string error_param;
        ModManifest manifest;
        ModOpenError error = open_path(path, manifest, error_param, types, requires_manifest);
        // Every entry that reached the duplicate check claimed its id, the
        // first one holding it (an opened one's manifest went with it).
        if (error == ModOpenError::Good) {
            // A mod opened successfully is the last element of opened_mods, and its manifest has
            // to be read there because the local one has been moved from.
            const ModManifest& opened = opened_mods.back().manifest;
            claims[opened.mod_id].push_back({path, opened.version, true});
        } else if (error == ModOpenError::DuplicateMod) {
            claims[error_param].push_back({path, manifest.version, false});
        } else if (auto held = seen_mod_ids.find(manifest.mod_id);
                   held != seen_mod_ids.end() && held->second.mod_path == path) {
            claims[manifest.mod_id].push_back({path, manifest.version, false});
        }
        if (error != ModOpenError::Good) {
            // error_param is moved from here, so it must not be read after this line. The claims
            // above, which use it as the key for a duplicate, have to be recorded first.
            errors.push_back({path, error, std::move(error_param)});
            if (error == ModOpenError::DuplicateMod) errors.back().version = manifest.version;
        }
    }

    for (const auto& [mod_id, bytes] : embedded_mod_bytes) {
        // This asks for opened mods, not claimed ids. An embedded mod whose id was claimed by a
        // folder entry that was then refused is still handed to open_memory.
        if (mod_ids.contains(mod_id)) {
            continue; // the folder's copy wins
        }
        std::string error_param;
        ModManifest manifest;
        ModOpenError error = open_memory(bytes, manifest, error_param, {}, true);
        if (error != ModOpenError::Good) {
            // An embedded mod has no file, so its id stands in the path field and the last value
            // marks it as built in; mod_name relies on this to word the message.
            errors.push_back({fs::path(mod_id), error, std::move(error_param), true});
            if (error == ModOpenError::DuplicateMod) errors.back().version = manifest.version;
        }
    }

    // Whether the holder of a duplicate's id opened is known only now: it
    // may be refused after claiming the id.
    for (ModOpenErrorDetails& failure : errors) {
        if (failure.error != ModOpenError::DuplicateMod) continue;
        // For a duplicate, error_param is the id in dispute, and so the key to its holder. The
        // holder is copied into the error, which lets describe_open_failure work without the
        // context.
        if (auto holder = seen_mod_ids.find(failure.error_param); holder != seen_mod_ids.end()) {
            failure.held_by = holder->second;
            failure.held_by->opened = mod_ids.contains(failure.error_param);
        }
    }
    std::fflush(stdout);
    // These three describe one and the same scan and are replaced together. scanned_folder tells
    // the claim queries whether scan_claims applies to the folder they are asked about.
    scan_errors = errors;
    scanned_folder = folder;
    scan_claims = std::move(claims);
    return errors;
}

// Decides who gets an id when several entries want it: the one that sorts first opens first. Only
// the file name counts, not the folder, so the scan and claims_after_change order entries alike
// even when an added one has its path elsewhere.
bool opens_before(const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); }

// Works out who would claim mod_id after files are removed and added, without touching the disk.
// The first element is the one that would be opened first. If the scan found b.zip and c.zip with
// the id, removing b.zip and adding a.zip gives a.zip, c.zip. When the folder is not the scanned
// one, only the added claims are returned.
std::vector<ModIdHolder> ModContext::claims_after_change(const fs::path& folder, const std::string& mod_id,
                                                         const std::set<fs::path>& removed,
                                                         const std::vector<ModIdHolder>& added) const {
    std::vector<ModIdHolder> claims;
    if (const auto found = scan_claims.find(mod_id); found != scan_claims.end() && folder == scanned_folder) {
        for (const ModIdHolder& claim : found->second) {
            // removed holds bare file names, so the claim's full path is cut down before the
            // lookup.
            if (!removed.contains(claim.mod_path.filename())) claims.push_back(claim);
        }
    }
    claims.insert(claims.end(), added.begin(), added.end());
    // The sort is stable, so of two claims with the same file name the one from the scan stays
    // ahead of the added one.
    std::stable_sort(claims.begin(), claims.end(),
                     [](const ModIdHolder& a, const ModIdHolder& b) { return opens_before(a.mod_path, b.mod_path); });
    return claims;
}

// The reverse lookup of scan_claims: which ids the named files asked for, opened or not. Empty for
// a folder other than the scanned one.
std::vector<std::string> ModContext::ids_claimed_by(const fs::path& folder, const std::set<fs::path>& file_names) const {
    std::vector<std::string> ids;
    if (folder != scanned_folder) return ids;
    for (const auto& [mod_id, holders] : scan_claims) {
        for (const ModIdHolder& holder : holders) {
            if (file_names.contains(holder.mod_path.filename())) {
                ids.push_back(mod_id);
                // One matching holder is enough; going on would list the id again for a second
                // file.
                break;
            }
        }
    }
    // scan_claims has no fixed order, so the ids are sorted to give the same result from run to
    // run.
    std::sort(ids.begin(), ids.end());
    return ids;
}

namespace {

// A mod as the user finds it: its file or folder name in the mods folder,
// or the id of a mod built into the program.
std::string mod_name(const fs::path& path, bool built_in) {
    // An empty path is treated as built in too, since a mod from the folder has a file name to
    // show.
    if (built_in || path.empty()) return "The built-in mod \"" + path.string() + "\"";
    return "\"" + path.filename().string() + "\"";
}

} // namespace

std::string open_failure_reason(ModOpenError error, const std::string& error_param) {
    std::string text = error_to_string(error);
    if (!error_param.empty()) text += " (" + error_param + ")";
    return text;
}

// Builds one message for the user. Only a duplicate gets its version shown, because there two
// copies with the same id must be told apart, and the holder is described as well, if
// scan_mod_folder found one.
std::string describe_open_failure(const ModOpenErrorDetails& failure) {
    std::string text = mod_name(failure.mod_path, failure.built_in);
    if (failure.error == ModOpenError::DuplicateMod) text += " (version " + failure.version.to_string() + ")";
    text += " was not loaded: " + open_failure_reason(failure.error, failure.error_param);
    if (failure.error == ModOpenError::DuplicateMod && failure.held_by) {
        const ModIdHolder& holder = *failure.held_by;
        text += ". ";
        // A holder without a path is an embedded mod, and its name is then the disputed id from
        // error_param.
        text += holder.mod_path.empty() ? mod_name(failure.error_param, true) : mod_name(holder.mod_path, false);
        text += " (version " + holder.version.to_string() + ") has the same id and ";
        text += holder.opened ? "is loaded instead; remove the one you do not want."
                              : "came first, but it was not loaded either.";
    }
    return text;
}

// Forgets the opened mods and what is indexed by them. It refuses, returning false, while mods are
// loaded. The registries (embedded, deprecated, games) and the results of the last scan are left
// alone.
bool ModContext::close_mods() {
    if (mods_loaded()) return false;
    std::lock_guard lock(mod_ops_mutex);
    // A list whose file is behind (its save still waits for the quiet
    // period, or failed) stays until load_mods_config takes it back; otherwise
    // the file holds it.
    if (mod_list_settled && mod_list_saves_asked != mod_list_saves_written) {
        HeldModList held;
        held.enabled = enabled_mods;
        held.order.reserve(mod_order.size());
        // mod_order holds positions in opened_mods, which mean nothing after the clear below. They
        // are turned into ids here, while the manifests still exist, so that the order can be
        // applied to the next set of opened mods.
        for (std::size_t index : mod_order) held.order.push_back(opened_mods[index].manifest.mod_id);
        held_mod_list = std::move(held);
    }
    mod_list_settled = false;
    mod_ids.clear();
    mod_filenames.clear();
    opened_mods.clear();
    mod_order.clear();
    mod_order_lookup.clear();
    seen_mod_ids.clear();
    enabled_mods.clear();
    auto_enabled_mods.clear();
    return true;
}

std::size_t ModContext::num_opened_mods() const { return opened_mods.size(); }

// The index is not checked: it must be below num_opened_mods(). The reference is good until
// close_mods clears the list. The accessors below that take a mod_index have the same
// precondition.
const ModHandle& ModContext::get_opened_mod(std::size_t mod_index) const { return opened_mods[mod_index]; }

// --- Accessors --------------------------------------------------------------------

std::string ModContext::get_mod_id(std::size_t mod_index) const { return opened_mods[mod_index].manifest.mod_id; }

Version ModContext::get_mod_version(std::size_t mod_index) const { return opened_mods[mod_index].manifest.version; }

std::string ModContext::get_mod_display_name(std::size_t mod_index) const {
    return opened_mods[mod_index].manifest.display_name;
}

fs::path ModContext::get_mod_path(std::size_t mod_index) const { return opened_mods[mod_index].manifest.mod_root_path; }

// Returns the id of the mod an import comes from and the name of the symbol. The two at() calls
// throw std::out_of_range for a bad index, but the mod must have a recompiler_context, as it is
// dereferenced without a test.
std::pair<std::string, std::string> ModContext::get_mod_import_info(std::size_t mod_index,
                                                                    std::size_t import_index) const {
    const N64Zarnet::Context& context = *opened_mods[mod_index].recompiler_context;
    const N64Zarnet::ImportSymbol& import = context.import_symbols.at(import_index);
    return {context.dependencies.at(import.dependency_index), import.name};
}

DependencyStatus ModContext::is_dependency_met(std::size_t mod_index, const std::string& dependency_id) const {
    const ModManifest& manifest = opened_mods[mod_index].manifest;
    auto declared = manifest.dependencies_by_id.find(dependency_id);
    if (declared == manifest.dependencies_by_id.end()) {
        return DependencyStatus::NotDeclared;
    }
    auto loaded = loaded_mods_by_id.find(dependency_id);
    if (loaded == loaded_mods_by_id.end()) {
        return DependencyStatus::NotLoaded;
    }
    const Version& required = manifest.dependencies[declared->second].version;
    return opened_mods[loaded->second].manifest.version < required ? DependencyStatus::TooOld : DependencyStatus::Met;
}

fs::path ModContext::get_mod_filename(const std::string& mod_id) const {
    const std::size_t i = find_mod(mod_id);
    return i == NO_INDEX ? fs::path{} : opened_mods[i].manifest.mod_root_path;
}

// The lookup is by the exact string of the path, so file_name must be written the way it was
// recorded when the mod was opened. An unknown name gives an empty id.
std::string ModContext::get_mod_id_from_filename(const fs::path& file_name) const {
    auto it = mod_filenames.find(file_name.string());
    return it == mod_filenames.end() ? std::string{} : opened_mods[it->second].manifest.mod_id;
}

config::ConfigSchema ModContext::get_mod_config_schema(const std::string& mod_id) const {
    const std::size_t i = find_mod(mod_id);
    return i == NO_INDEX ? config::ConfigSchema{} : opened_mods[i].config.get_config_schema();
}

// Points into the opened mod itself, so it must not be kept past close_mods. Null when the mod is
// not open.
config::Config* ModContext::get_mod_config(const std::string& mod_id) {
    const std::size_t i = find_mod(mod_id);
    return i == NO_INDEX ? nullptr : &opened_mods[i].config;
}

// Returns a reference, so the not-found case needs an object that outlives the call: the member
// empty_bytes, not a temporary.
const std::vector<char>& ModContext::get_mod_thumbnail(const std::string& mod_id) const {
    const std::size_t i = find_mod(mod_id);
    return i == NO_INDEX ? empty_bytes : opened_mods[i].thumbnail;
}

std::optional<ModDetails> ModContext::get_details_for_mod(const std::string& mod_id) const {
    const std::size_t i = find_mod(mod_id);
    if (i == NO_INDEX) return std::nullopt;
    return opened_mods[i].get_details();
}

// Follows the load order, so the result can be shown as it is. An empty mod_game_id selects the
// mods of all games; an unknown one gives an empty list, because no mod matches NO_INDEX.
std::vector<ModDetails> ModContext::get_all_mod_details(const std::string& mod_game_id) const {
    std::vector<ModDetails> result;
    const std::size_t game = game_index_of(mod_game_id);
    for (std::size_t mod_index : mod_order) {
        const ModHandle& mod = opened_mods[mod_index];
        if (!mod_game_id.empty() && std::find(mod.game_indices.begin(), mod.game_indices.end(), game) ==
                                        mod.game_indices.end()) {
            continue;
        }
        result.push_back(mod.get_details());
    }
    return result;
}

// The game filter works as in get_all_mod_details. Without count_disabled, a mod counts if the
// user enabled it or another mod's dependency did.
std::size_t ModContext::game_mode_count(const std::string& mod_game_id, bool count_disabled) const {
    const std::size_t game = game_index_of(mod_game_id);
    std::size_t count = 0;
    for (const ModHandle& mod : opened_mods) {
        if (!mod_game_id.empty() && std::find(mod.game_indices.begin(), mod.game_indices.end(), game) ==
                                        mod.game_indices.end()) {
            continue;
        }
        const std::string& id = mod.manifest.mod_id;
        if (!count_disabled && !enabled_mods.contains(id) && !auto_enabled_mods.contains(id)) {
            continue;
        }
        count += mod.manifest.custom_gamemode ? 1 : 0;
    }
    return count;
}

// Unlike the filters above, there is no "all games" case here: the mod must support this game and
// be enabled, directly or as a dependency.
bool ModContext::loads_at_start(const ModHandle& mod, std::size_t game_index) const {
    const std::string& id = mod.manifest.mod_id;
    return std::find(mod.game_indices.begin(), mod.game_indices.end(), game_index) != mod.game_indices.end() &&
           (enabled_mods.contains(id) || auto_enabled_mods.contains(id));
}

bool ModContext::has_rom_patch(const ModHandle& mod) const {
    const auto& types = mod.mod_content_types;
    return std::find(types.begin(), types.end(), rom_patch_content_type_id) != types.end();
}

// Foretells which ROM patch the next start will use. An id means that patch, an empty string means
// none, and nullopt means it cannot be told yet. Callers must therefore keep nullopt and the empty
// string apart.
std::optional<std::string> ModContext::next_start_rom_patch(const std::string& mod_game_id) const {
    const std::size_t game = game_index_of(mod_game_id);
    if (mod_game_id.empty() || game == NO_INDEX) {
        return std::string(); // a game that takes no mods
    }
    std::vector<std::string> in_every_mode;
    bool in_a_game_mode = false;
    for (const ModHandle& mod : opened_mods) {
        if (!loads_at_start(mod, game) || !has_rom_patch(mod)) continue;
        if (mod.manifest.custom_gamemode) {
            in_a_game_mode = true;
        } else {
            in_every_mode.push_back(mod.manifest.mod_id);
        }
    }
    // One patch in every mode: a mode that brings another is refused.
    if (in_every_mode.size() == 1) return in_every_mode.front();
    if (in_every_mode.empty() && !in_a_game_mode) return std::string();
    // Two cases end here: several patches that apply in every mode, or none of those but at least
    // one that comes with a game mode, where the answer depends on the mode chosen.
    return std::nullopt;
}

// --- Loading one mod --------------------------------------------------------------

ModLoadError ModContext::load_mod(ModHandle& mod, std::string& error_param) {
    // Addresses from an earlier load would be wrong for this one, so they go first, before the
    // version check can return.
    mod.section_load_addresses.clear();
    const Version& minimum = mod.manifest.minimum_zarnet_version;
    if (get_project_version() < minimum) {
        // On failure error_param carries the version the mod needs, for the message. No callback
        // has run at this point, so there is nothing to undo.
        error_param = minimum.to_string();
        return ModLoadError::RequiresNewerVersion;
    }
    call_on_enabled(mod);
    return ModLoadError::Good;
}

// --- Enabled set and load order ---------------------------------------------------

void ModContext::call_on_enabled(const ModHandle& mod) {
    for (ModContentTypeId id : mod.mod_content_types) {
        // The callback is optional per content type. A mod with several types gets one call for
        // each type that has it, in the order of its mod_content_types.
        if (auto callback = content_types[id.value].on_enabled) {
            detail::CallbackScope scope;
            callback(*this, mod);
        }
    }
}

void ModContext::call_on_disabled(const ModHandle& mod) {
    for (ModContentTypeId id : mod.mod_content_types) {
        if (auto callback = content_types[id.value].on_disabled) {
            detail::CallbackScope scope;
            callback(*this, mod);
        }
    }
}

// Adds to set what start requires, directly or through other mods. The set also marks what has
// been visited, so dependencies that form a circle end the walk. If A needs B and B needs C, a
// walk from A adds B and C; A itself is added only if something in the chain needs it back.
// Optional and deprecated dependencies are neither added nor followed.
void ModContext::auto_enable_walk(const std::string& start, std::unordered_set<std::string>& set, bool callbacks) {
    std::vector<std::string> stack{start};
    while (!stack.empty()) {
        // Moved out before pop_back, which destroys the element, and before the pushes below,
        // which may move the stack's storage.
        const std::string id = std::move(stack.back());
        stack.pop_back();
        const std::size_t index = find_mod(id);
        if (index == NO_INDEX) {
            continue; // a required mod that is not installed: recorded, not followed
        }
        for (const Dependency& dependency : opened_mods[index].manifest.dependencies) {
            if (dependency.optional || set.contains(dependency.mod_id) ||
                is_mod_deprecated(dependency.mod_id, dependency.version)) {
                continue;
            }
            set.insert(dependency.mod_id);
            stack.push_back(dependency.mod_id);
            // Outside a loaded game only the set changes; the callbacks are for mods that come on
            // while it runs.
            if (callbacks && mods_loaded()) {
                if (std::size_t d = find_mod(dependency.mod_id); d != NO_INDEX) {
                    call_on_enabled(opened_mods[d]);
                }
            }
        }
    }
}

// Unknown ids, deprecated mods and, while a game is loaded, mods that cannot be toggled or belong
// to another game are left as they are, and no save is asked for. Past those checks a trigger_save
// is honoured even if the mod already was in the wanted state.
void ModContext::enable_mod(const std::string& mod_id, bool enabled, bool trigger_save) {
    {
        std::lock_guard lock(mod_ops_mutex);
        const std::size_t index = find_mod(mod_id);
        if (index == NO_INDEX) return;
        const ModHandle& mod = opened_mods[index];
        const bool loaded = mods_loaded();
        if (loaded && !mod.runtime_toggleable) return;
        if (loaded && std::find(mod.game_indices.begin(), mod.game_indices.end(), loaded_game_index) ==
                          mod.game_indices.end()) {
            return;
        }
        if (is_mod_deprecated(mod_id, mod.manifest.version)) return;

        if (enabled) {
            // insert and erase report whether anything changed, so enabling an enabled mod, or
            // disabling a disabled one, runs no callbacks.
            if (enabled_mods.insert(mod_id).second) {
                if (loaded) call_on_enabled(mod);
                auto_enable_walk(mod_id, auto_enabled_mods, true);
            }
        } else if (enabled_mods.erase(mod_id) != 0) {
            if (loaded) call_on_disabled(mod);
            // The dependencies are worked out anew from the mods still enabled, since one may be
            // needed by several. If A and B both need C, disabling A leaves C in the set through
            // B; disabling B as well drops it. The walk runs without callbacks, because what it
            // finds was already on.
            std::unordered_set<std::string> fresh;
            for (const std::string& id : enabled_mods) {
                auto_enable_walk(id, fresh, false);
            }
            if (loaded) {
                // The old set must still be intact here: what it has and the fresh one lacks are
                // the dependencies nobody needs any more. Ids that are recorded but not installed
                // have no handle and are passed over.
                for (const std::string& id : auto_enabled_mods) {
                    if (fresh.contains(id)) continue;
                    if (std::size_t d = find_mod(id); d != NO_INDEX) call_on_disabled(opened_mods[d]);
                }
            }
            auto_enabled_mods = std::move(fresh);
        }
    }
    // Asked for after the block above has released mod_ops_mutex.
    if (trigger_save) {
        ask_mod_list_save(ModConfigQueueSave{});
    }
}

bool ModContext::is_mod_enabled(const std::string& mod_id) const { return enabled_mods.contains(mod_id); }

// Also true for a required mod that is not installed, since auto_enable_walk records its id all
// the same.
bool ModContext::is_mod_auto_enabled(const std::string& mod_id) const { return auto_enabled_mods.contains(mod_id); }

// index counts among the mods of the given game, or among all mods when mod_game_id is empty. Take
// the order A, X, B, C, where X belongs to another game: moving A to 1 gives the places 0, 2, 3
// and the list B, A, C, so the order becomes B, X, A, C.
void ModContext::set_mod_index(const std::string& mod_game_id, const std::string& mod_id, std::size_t index) {
    {
        std::lock_guard lock(mod_ops_mutex);
        const std::size_t m = find_mod(mod_id);
        if (m == NO_INDEX) return;
        const std::size_t g = game_index_of(mod_game_id);
        const auto of_game = [&](std::size_t e) {
            const auto& games = opened_mods[e].game_indices;
            return std::find(games.begin(), games.end(), g) != games.end();
        };
        // The walk below would put a mod that is not one of the game's mods
        // in the list a second time: such a move is refused.
        if (!mod_game_id.empty() && (g == NO_INDEX || !of_game(m))) return;

        // The game's mods are taken out of their places in the order, the
        // moved one is put at `index` among them, and they go back into the
        // same places: mods of other games do not move. (Counting positions
        // while inserting and removing in one walk puts the mod one place
        // short when another game's mod follows its old place.)
        std::vector<std::size_t> slots;
        std::vector<std::size_t> game_mods;
        for (std::size_t i = 0; i < mod_order.size(); ++i) {
            if (mod_game_id.empty() || of_game(mod_order[i])) {
                slots.push_back(i);
                // The place of the moved mod is recorded but the mod is left out, so game_mods is
                // one shorter than slots until it is put back below.
                if (mod_order[i] != m) game_mods.push_back(mod_order[i]);
            }
        }
        // An index past the end is cut to the size of the list, which makes the mod the last of
        // the game's mods.
        game_mods.insert(game_mods.begin() + static_cast<std::ptrdiff_t>(std::min(index, game_mods.size())), m);
        if (game_mods.size() > slots.size()) {
            slots.push_back(mod_order.size()); // the mod was missing from the order: it joins at the end
            mod_order.push_back(m);
        }
        for (std::size_t k = 0; k < slots.size(); ++k) {
            mod_order[slots[k]] = game_mods[k];
        }
        // Rebuilt before the callbacks, so that one asking get_mod_order_index for a position sees
        // the new order.
        rebuild_mod_order_lookup();
        for (ModContentTypeId id : opened_mods[m].mod_content_types) {
            if (auto callback = content_types[id.value].on_reordered) {
                detail::CallbackScope scope;
                callback(*this);
            }
        }
    }
    ask_mod_list_save(ModConfigQueueSave{});
}

// Searches mod_order itself, so it does not depend on the lookup. NO_INDEX covers both an unknown
// id and an opened mod that has no place in the order.
std::size_t ModContext::get_mod_order_index(const std::string& mod_id) const {
    const std::size_t m = find_mod(mod_id);
    if (m == NO_INDEX) return NO_INDEX;
    auto it = std::find(mod_order.begin(), mod_order.end(), m);
    return it == mod_order.end() ? NO_INDEX : static_cast<std::size_t>(it - mod_order.begin());
}

// Reads the table instead of searching, so it is right only if rebuild_mod_order_lookup has run
// since mod_order last changed. The index is not checked.
std::size_t ModContext::get_mod_order_index(std::size_t mod_index) const { return mod_order_lookup[mod_index]; }

// Turns mod_order around, from "which mod is at this place" to "which place has this mod". With
// three opened mods and the order 2, 0 the table is 1, NO_INDEX, 0: mod 1 has no place and keeps
// the fill value.
void ModContext::rebuild_mod_order_lookup() {
    mod_order_lookup.assign(opened_mods.size(), NO_INDEX);
    for (std::size_t k = 0; k < mod_order.size(); ++k) {
        mod_order_lookup[mod_order[k]] = k;
    }
}

} // namespace zarnet::mods
