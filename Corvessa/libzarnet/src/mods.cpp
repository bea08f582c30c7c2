/*
 * Opens mod packages from a path, from bytes in memory or from a prepared manifest, and keeps the
 * list of opened mods. The opening routes meet in read_mod, which fills a ModManifest and a
 * ModParts; add_opened_mod then moves both into a ModHandle and files its index under id, file
 * name and order. check_mod_package runs the same reading with claiming off, so a package can be
 * inspected without reserving its id or joining the list. Content types, container types and games
 * have to be registered before a package that relies on them is read, since read_mod looks them up
 * at that moment. Once a mod has a code_handle, its ModHandle turns export and event names into
 * callable functions and global indices.
 */
#include "zarnet/mods.hpp"

#include <dlfcn.h>

#include <system_error>
#include <utility>

#include "N64Zarnet/live_generator.hpp"
#include "zarnet/paths.hpp"

namespace zarnet::mods {

namespace fs = std::filesystem;

DynamicLibrary::~DynamicLibrary() {
    // dlclose must be given a handle that came from dlopen, so an object holding none skips the
    // call.
    if (handle != nullptr) {
        dlclose(handle);
    }
}

// The parameters share names with the members and are moved from in the initializer list, so the
// body has to read mod_content_types, not content_types, which is empty of use by then. A single
// content type that cannot be toggled at runtime settles it for the whole mod, hence the early
// break.
ModHandle::ModHandle(const ModContext& context, ModManifest&& manifest, config::Config&& config,
                     std::vector<std::size_t>&& game_indices, std::vector<ModContentTypeId>&& content_types,
                     std::vector<char>&& thumbnail)
    : manifest(std::move(manifest)),
      config(std::move(config)),
      recompiler_context(std::make_unique<N64Zarnet::Context>()),
      mod_content_types(std::move(content_types)),
      thumbnail(std::move(thumbnail)),
      game_indices(std::move(game_indices)) {
    for (ModContentTypeId id : mod_content_types) {
        if (!context.is_content_runtime_toggleable(id)) {
            runtime_toggleable = false;
            break;
        }
    }
}

ModHandle::~ModHandle() {
    // Libraries close in reverse order of opening: a later one may use an earlier one.
    while (!native_library_handles.empty()) {
        // pop_back destroys the last handle at once. Leaving this to the vector's own destruction
        // would not do, as the standard promises no order there.
        native_library_handles.pop_back();
    }
}

// recompiler_context may be null, in which case the mod counts as having no exports; num_events
// follows the same rule.
std::size_t ModHandle::num_exports() const {
    return recompiler_context ? recompiler_context->exported_functions.size() : 0;
}

std::size_t ModHandle::num_events() const { return recompiler_context ? recompiler_context->event_symbols.size() : 0; }

// Has to run while recompiler_context is still held, because the names are read from it; without a
// context it does nothing.
void ModHandle::populate_exports() {
    if (!recompiler_context) return;
    for (std::uint64_t function_index : recompiler_context->exported_functions) {
        // Indices beyond the function list are skipped. The value stored is the position in
        // functions, not in exported_functions: with exported_functions = {7, 3}, the name of
        // functions[7] maps to 7, which is the index get_export_function later hands to
        // code_handle.
        if (function_index < recompiler_context->functions.size()) {
            exports_by_name.emplace(recompiler_context->functions[function_index].name,
                                    static_cast<std::size_t>(function_index));
        }
    }
}

// Stores positions local to this mod, counted from 0. get_global_event_index adds the mod's base
// to them later, so these values must not be used as global indices.
void ModHandle::populate_events() {
    if (!recompiler_context) return;
    for (std::size_t i = 0; i < recompiler_context->event_symbols.size(); ++i) {
        events_by_name.emplace(recompiler_context->event_symbols[i].name, i);
    }
}

bool ModHandle::get_export_function(const std::string& name, GuestFunction& out) const {
    // Recompiled exports take precedence over native ones of the same name. Without a code_handle
    // there is nothing to resolve the index, so the search falls through to the native libraries;
    // if both fail, out is left untouched.
    if (auto it = exports_by_name.find(name); it != exports_by_name.end() && code_handle) {
        out = code_handle->get_function_handle(it->second);
        return true;
    }
    if (auto it = native_library_exports.find(name); it != native_library_exports.end()) {
        out = it->second;
        return true;
    }
    return false;
}

bool ModHandle::get_global_event_index(const std::string& name, std::size_t& out) const {
    auto it = events_by_name.find(name);
    // An event known by name still has no global index until code_handle exists, since that object
    // holds the base.
    if (it == events_by_name.end() || !code_handle) {
        return false;
    }
    // With a base of 40, the mod's third event (local index 2) gets global index 42.
    out = it->second + code_handle->get_base_event_index();
    return true;
}

ModDetails ModHandle::get_details() const {
    ModDetails details;
    details.mod_id = manifest.mod_id;
    details.display_name = manifest.display_name;
    details.description = manifest.description;
    details.short_description = manifest.short_description;
    details.version = manifest.version;
    details.authors = manifest.authors;
    details.dependencies = manifest.dependencies;
    // Taken from the handle, where the constructor worked it out from the content types; the other
    // fields are copied from the manifest.
    details.runtime_toggleable = runtime_toggleable;
    details.enabled_by_default = manifest.enabled_by_default;
    details.custom_gamemode = manifest.custom_gamemode;
    return details;
}

ModContext::ModContext(ModSaverOptions options) : saver_options(std::move(options)) {
    code_content_type_id = register_content_type({code_symbols_name, false, on_code_mod_enabled, nullptr, nullptr});
    rom_patch_content_type_id = register_content_type({rom_patch_name, false, nullptr, nullptr, nullptr});
    // The empty list means that an nzm package may hold any registered content type, including
    // those registered after this line, because read_mod walks the types when a mod is opened.
    register_container_type("nzm", {}, true);
    start_saver();
}

// The destructor body runs before the members are destroyed, so the saver is stopped while the
// context is still whole.
ModContext::~ModContext() { stop_saver(); }

// An id is the position in content_types: the third type registered gets 2. Removing or reordering
// entries would make ids already handed out point at other types.
ModContentTypeId ModContext::register_content_type(const ModContentType& type) {
    content_types.push_back(type);
    return {content_types.size() - 1};
}

bool ModContext::register_container_type(const std::string& extension,
                                         const std::vector<ModContentTypeId>& supported_content_types,
                                         bool requires_manifest) {
    for (ModContentTypeId id : supported_content_types) {
        if (id.value >= content_types.size()) return false;
    }
    // The extension is given without its dot, which is added here: "nzm" is stored as ".nzm", the
    // form path::extension() returns. One such as "a.b" is refused because extension() yields just
    // the last part, ".b", and could never match it.
    if (extension.find('.') != std::string::npos) return false;
    // False also when the extension is already registered; the earlier entry then stays as it was.
    return container_types.emplace("." + extension, ModContainerType{supported_content_types, requires_manifest})
        .second;
}

// No range check is made here or in get_content_type, so the id must be one that
// register_content_type returned.
bool ModContext::is_content_runtime_toggleable(ModContentTypeId id) const {
    return content_types[id.value].allow_runtime_toggle;
}

std::size_t ModContext::num_content_types() const { return content_types.size(); }

const ModContentType& ModContext::get_content_type(ModContentTypeId id) const { return content_types[id.value]; }

std::vector<ContentFiles> ModContext::content_files() const {
    std::vector<ContentFiles> files;
    for (const ModContentType& type : content_types) {
        // Types without a reads_entry function are left out, so unreadable_file is not asked about
        // their entries.
        if (type.reads_entry != nullptr) files.push_back({type.content_filename, type.reads_entry, type.entry_path});
    }
    return files;
}

const ModContainerType* ModContext::find_container_type(const std::string& dotted_extension) const {
    auto it = container_types.find(dotted_extension);
    return it == container_types.end() ? nullptr : &it->second;
}

// A name without an extension gives an empty string, which matches no key since each begins with a
// dot; the result is then null.
const ModContainerType* ModContext::container_of_file(const fs::path& file_name) const {
    return find_container_type(file_name.extension().string());
}

void ModContext::register_game(const std::string& mod_game_id) {
    // The index is the number of games known so far: 0 for the first, 1 for the second.
    // Registering an id again leaves its index alone, so indices already stored in mods stay
    // valid.
    registered_mod_games.emplace(mod_game_id, registered_mod_games.size());
}

void ModContext::on_code_mod_enabled(ModContext& context, const ModHandle& mod) {
    auto it = context.loaded_mods_by_id.find(mod.manifest.mod_id);
    if (it != context.loaded_mods_by_id.end()) {
        // Appending keeps loaded_code_mods in the order in which the mods were enabled. A mod not
        // found in loaded_mods_by_id is passed over.
        context.loaded_code_mods.push_back(it->second);
    }
}

// --- Opening ---------------------------------------------------------------------

ModOpenError ModContext::open_mod_from_path(const fs::path& mod_path, std::string& error_param,
                                            const std::vector<ModContentTypeId>& supported_content_types,
                                            bool requires_manifest) {
    // Whatever of this manifest is not moved into an opened mod, its file handle included, is
    // released when the call ends.
    ModManifest manifest;
    return open_path(mod_path, manifest, error_param, supported_content_types, requires_manifest);
}

ModOpenError ModContext::open_path(const fs::path& mod_path, ModManifest& manifest, std::string& error_param,
                                   const std::vector<ModContentTypeId>& supported_content_types,
                                   bool requires_manifest, bool add) {
    // Set before anything is read, because read_mod takes the id from this path when the package
    // has no manifest. Clearing error_param keeps an earlier call's text from accompanying an
    // error that sets none, such as DoesNotExist.
    manifest.mod_root_path = mod_path;
    error_param.clear();

    std::error_code ec;
    const fs::file_status status = fs::status(mod_path, ec);
    // status() with an error_code does not throw; it returns file_type::none when the query itself
    // fails, so a path whose state cannot be determined is reported as missing too.
    if (status.type() == fs::file_type::none || status.type() == fs::file_type::not_found) {
        return ModOpenError::DoesNotExist;
    }
    std::error_code file_ec, folder_ec;
    const bool is_file = fs::is_regular_file(mod_path, file_ec);
    const bool is_folder = fs::is_directory(mod_path, folder_ec);
    if (file_ec || folder_ec) {
        error_param = (file_ec ? file_ec : folder_ec).message();
        return ModOpenError::FileError;
    }

    // The handle constructors report through these two references, so error has to be checked
    // before the handle is used.
    ModOpenError error = ModOpenError::Good;
    if (is_file) {
        manifest.file_handle = std::make_unique<ZipModFileHandle>(mod_path, error, error_param);
    } else if (is_folder) {
        manifest.file_handle = std::make_unique<LooseModFileHandle>(mod_path, error, error_param);
    } else {
        return ModOpenError::NotAFileOrFolder;
    }
    if (error != ModOpenError::Good) return error;
    // Without add the mod is still read with claiming on: its id is reserved and its config
    // loaded, but parts is dropped and the filled manifest stays with the caller.
    if (!add) {
        ModParts parts;
        return read_mod(manifest, error_param, supported_content_types, requires_manifest, true, parts);
    }
    return open_mod_from_manifest(manifest, error_param, supported_content_types, requires_manifest);
}

ModOpenError ModContext::open_mod_from_memory(std::span<const std::uint8_t> mod_bytes, std::string& error_param,
                                              const std::vector<ModContentTypeId>& supported_content_types,
                                              bool requires_manifest) {
    ModManifest manifest;
    return open_memory(mod_bytes, manifest, error_param, supported_content_types, requires_manifest);
}

ModOpenError ModContext::open_memory(std::span<const std::uint8_t> mod_bytes, ModManifest& manifest,
                                     std::string& error_param,
                                     const std::vector<ModContentTypeId>& supported_content_types,
                                     bool requires_manifest) {
    ModOpenError error = ModOpenError::Good;
    manifest.file_handle = std::make_unique<ZipModFileHandle>(mod_bytes, error, error_param);
    // Whatever error the archive reader gives is reported as InvalidZip; the detail remains in
    // error_param. For a package without a manifest, the caller must have set
    // manifest.mod_root_path, since the id is derived from it.
    if (error != ModOpenError::Good) return ModOpenError::InvalidZip;
    return open_mod_from_manifest(manifest, error_param, supported_content_types, requires_manifest);
}

ModOpenError ModContext::open_mod_from_manifest(ModManifest& manifest, std::string& error_param,
                                                const std::vector<ModContentTypeId>& supported_content_types,
                                                bool requires_manifest) {
    // Expects manifest.file_handle to be set already. On success the manifest has been moved from
    // and must not be read again; on an error nothing joins the list.
    ModParts parts;
    if (ModOpenError e = read_mod(manifest, error_param, supported_content_types, requires_manifest, true, parts);
        e != ModOpenError::Good) {
        return e;
    }
    add_opened_mod(std::move(manifest), std::move(parts.config), std::move(parts.game_indices),
                   std::move(parts.content_types), std::move(parts.thumbnail));
    return ModOpenError::Good;
}

ModPackageCheck ModContext::check_mod_package(std::unique_ptr<ModFileHandle> handle, const fs::path& mod_path) {
    ModPackageCheck check;
    const ModContainerType* container = container_of_file(mod_path.filename());
    // The extension decides which content types and manifest rule apply, so a file with an
    // unregistered one is refused before its handle is touched.
    if (container == nullptr) {
        check.error = ModOpenError::NotAFileOrFolder;
        return check;
    }
    check.manifest.mod_root_path = mod_path;
    check.manifest.file_handle = std::move(handle);
    ModParts parts;
    check.error = read_mod(check.manifest, check.error_param, container->supported_content_types,
                           container->requires_manifest, false, parts);
    // Copied even when read_mod failed, so they show how far it got: after WrongGame, has_manifest
    // can be true while content_types is still empty.
    check.has_manifest = parts.has_manifest;
    check.content_types = std::move(parts.content_types);
    return check;
}

// The order matters: the id must be settled before it is claimed, and the content types found
// before they are checked. On an error, parts and manifest may be partly filled. With claim false,
// neither seen_mod_ids nor the stored config is touched.
ModOpenError ModContext::read_mod(ModManifest& manifest, std::string& error_param,
                                  const std::vector<ModContentTypeId>& supported_content_types,
                                  bool requires_manifest, bool claim, ModParts& parts) {
    config::Config& config = parts.config;

    // A file the mod needs that can never be read refuses it before anything
    // of it is read or claimed, naming the file and why.
    if (std::string reason = manifest.file_handle->unreadable_file(content_files()); !reason.empty()) {
        error_param = std::move(reason);
        return ModOpenError::InvalidZip;
    }
    ModFileRead manifest_file = manifest.file_handle->read_file_checked(manifest_name);
    // A missing manifest is not an error at this point: it comes back as Good with exists false.
    // An error means the entry is there but could not be read.
    if (manifest_file.error != ModOpenError::Good) {
        error_param = std::move(manifest_file.error_param);
        return manifest_file.error;
    }
    parts.has_manifest = manifest_file.exists;
    if (manifest_file.exists) {
        if (ModOpenError e = parse_manifest(manifest, manifest_file.bytes, error_param, &config);
            e != ModOpenError::Good) {
            return e;
        }
    } else if (requires_manifest) {
        return ModOpenError::NoManifest;
    } else {
        // Resets the manifest to defaults so that no field set earlier survives, carrying over
        // just the path and the open file handle. Both must be moved out first, or the assignment
        // would destroy them.
        ModManifest identity;
        identity.mod_root_path = std::move(manifest.mod_root_path);
        identity.file_handle = std::move(manifest.file_handle);
        manifest = std::move(identity);
        // A mod that names no games is taken to suit all registered ones, so the game check below
        // cannot refuse it.
        for (const auto& [game_id, index] : registered_mod_games) {
            manifest.mod_game_ids.push_back(game_id);
        }
        // stem() removes just the last extension: "mods/foo.bar.nzm" gives the id "foo.bar".
        manifest.mod_id = manifest.mod_root_path.stem().string();
        // The stem names files of the mod just as a manifest id does; with no
        // manifest to blame, the file's name is at fault.
        if (!is_plain_file_name(manifest.mod_id)) {
            error_param =
                "its file name gives it the id \"" + manifest.mod_id + "\", which cannot name a file; rename it";
            return ModOpenError::FileError;
        }
        manifest.display_name = manifest.mod_id;
        manifest.authors = {"Unknown"};
        manifest.minimum_zarnet_version = Version{0, 0, 0, {}};
        manifest.version = Version{0, 0, 0, {}};
        manifest.enabled_by_default = true;
        manifest.custom_gamemode = false;
    }

    // Both branches above have settled the id by now. A second package with the same id ends here,
    // with that id in error_param.
    if (claim) {
        if (seen_mod_ids.contains(manifest.mod_id)) {
            error_param = manifest.mod_id;
            return ModOpenError::DuplicateMod;
        }
        std::lock_guard lock(mod_ops_mutex);
        seen_mod_ids.emplace(manifest.mod_id, ModIdHolder{manifest.mod_root_path, manifest.version, false});
    }

    // One unregistered game refuses the whole mod, even if its other games are known; error_param
    // then names that game.
    for (const std::string& game_id : manifest.mod_game_ids) {
        auto game = registered_mod_games.find(game_id);
        if (game == registered_mod_games.end()) {
            error_param = game_id;
            return ModOpenError::WrongGame;
        }
        parts.game_indices.push_back(game->second);
    }

    const auto test_type = [&](ModContentTypeId id) {
        // Ids out of range are ignored, so a caller's list may hold some that are not registered.
        // A type is recorded only if its file is really in the package.
        if (id.value >= content_types.size()) return;
        const ModContentType& type = content_types[id.value];
        if (manifest.file_handle->content_file_exists(type.content_filename, type.entry_path)) {
            parts.content_types.push_back(id);
        }
    };
    if (supported_content_types.empty()) {
        for (std::size_t i = 0; i < content_types.size(); ++i) test_type({i});
    } else {
        for (ModContentTypeId id : supported_content_types) test_type(id);
    }
    // A content file its reader cannot read whole is a damaged package, and
    // one it would not accept carries no content.
    for (ModContentTypeId id : parts.content_types) {
        const ModContentType& type = content_types[id.value];
        // A maximum size of 0 marks a type whose content file is not checked here.
        if (type.content_file_max_size == 0) continue;
        ModFileRead content = manifest.file_handle->check_content_file(
            type.content_filename, type.entry_path, type.content_file_max_size, type.content_file_error);
        if (content.error != ModOpenError::Good) {
            error_param = std::move(content.error_param);
            return content.error;
        }
    }

    config.set_id(manifest.mod_id);
    config.set_mod_version(manifest.version.to_string());
    // The predicate returns true only for a document that belongs to this mod: an object whose
    // mod_id is a string matching the id and whose storage is an object. {"mod_id": "foo",
    // "storage": []} fails because storage is an array. Checking is_string first matters, as
    // get<std::string> throws on other types.
    if (claim) {
        config.load_config([mod_id = manifest.mod_id](nlohmann::json& document) {
            if (!document.is_object()) return false;
            auto id = document.find("mod_id");
            auto storage = document.find("storage");
            return id != document.end() && id->is_string() && id_from_json_text(id->get<std::string>()) == mod_id &&
                   storage != document.end() && storage->is_object();
        });
    }

    // A damaged thumbnail entry means a damaged package: refuse it rather
    // than show the mod with part of its files unreadable.
    ModFileRead thumbnail = manifest.file_handle->read_file_checked(thumbnail_dds_name);
    // The PNG is tried only when the DDS is absent. A damaged DDS is refused below instead of
    // being replaced by the PNG, and a package with neither still opens.
    if (thumbnail.error == ModOpenError::Good && !thumbnail.exists) {
        thumbnail = manifest.file_handle->read_file_checked(thumbnail_png_name);
    }
    if (thumbnail.error != ModOpenError::Good) {
        error_param = std::move(thumbnail.error_param);
        return thumbnail.error;
    }
    parts.thumbnail = std::move(thumbnail.bytes);
    return ModOpenError::Good;
}

// --- The list of opened mods ------------------------------------------------------

void ModContext::add_opened_mod(ModManifest&& manifest, config::Config&& config,
                                std::vector<std::size_t>&& game_indices, std::vector<ModContentTypeId>&& content_types,
                                std::vector<char>&& thumbnail) {
    std::lock_guard lock(mod_ops_mutex);
    // The index the new mod is about to get, shared by both lookup maps and mod_order: with two
    // mods open it is 2. The maps must be filled before emplace_back, which moves the manifest
    // they take their keys from.
    const std::size_t index = opened_mods.size();
    mod_ids.emplace(manifest.mod_id, index);
    mod_filenames.emplace(manifest.mod_root_path.filename().string(), index);
    opened_mods.emplace_back(*this, std::move(manifest), std::move(config), std::move(game_indices),
                             std::move(content_types), std::move(thumbnail));
    mod_order.push_back(index);
}

} // namespace zarnet::mods
