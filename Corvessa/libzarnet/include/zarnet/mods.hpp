// The mod system's state: the kinds of content a mod may carry, the mod games
// registered by the runtime, and every opened mod with its manifest,
// configuration and thumbnail.
//
// Opening a mod (open_mod_from_path, open_mod_from_memory) reads its
// manifest, checks its id against the mods opened before and its games
// against the registered ones, finds its contents, builds its configuration
// with the values stored for it and reads its thumbnail. A mod that fails is
// left out and reported as a ModOpenError with an error parameter.
//
// Threads: the runtime's mod facade holds its mutex around every call;
// `mod_ops_mutex` also guards the list of opened mods against the
// configuration saver thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "zarnet/config.hpp"
#include "zarnet/mod_errors.hpp"
#include "zarnet/mod_files.hpp"
#include "zarnet/mod_manifest.hpp"

namespace zarnet::mods {

class ModContext;
class ModHandle;

// Index of a registered content type.
struct ModContentTypeId {
    std::size_t value = 0;
    bool operator==(const ModContentTypeId&) const = default;
};

// A kind of content a mod may carry, marked by the presence of one file.
// The callbacks run under the facade's lock (and, while enabling or
// reordering, under mod_ops_mutex): they must not call the facade.
struct ModContentType {
    std::string content_filename;
    bool allow_runtime_toggle = false;
    void (*on_enabled)(ModContext&, const ModHandle&) = nullptr;
    void (*on_disabled)(ModContext&, const ModHandle&) = nullptr;
    void (*on_reordered)(ModContext&) = nullptr;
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

    ModManifest manifest;
    config::Config config;
    std::vector<ModContentTypeId> mod_content_types; // found in the mod, in test order
    std::vector<char> thumbnail;                     // may be empty
    std::vector<std::size_t> game_indices;           // of the games the mod is for
    // True when every content type of the mod may be toggled while mods are loaded.
    bool runtime_toggleable = true;
};

class ModContext {
public:
    // Registers the built-in content types: 0 code ("mod_syms.bin"), 1 ROM
    // patch ("patch.bps"), neither toggleable while mods are loaded.
    ModContext();
    ModContext(const ModContext&) = delete;
    ModContext& operator=(const ModContext&) = delete;

    // Appends a content type; its id is its position. Never fails.
    ModContentTypeId register_content_type(const ModContentType& type);
    // `id` must be a registered content type.
    bool is_content_runtime_toggleable(ModContentTypeId id) const;

    // Registers a mod game id; the first gets game index 0, then 1, …; an id
    // registered again keeps its index.
    void register_game(const std::string& mod_game_id);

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

    // Appends an opened mod and puts it last in the load order.
    void add_opened_mod(ModManifest&& manifest, config::Config&& config, std::vector<std::size_t>&& game_indices,
                        std::vector<ModContentTypeId>&& content_types, std::vector<char>&& thumbnail);
    std::size_t num_opened_mods() const;
    // The opened mod at `mod_index` (below num_opened_mods()).
    const ModHandle& get_opened_mod(std::size_t mod_index) const;
    // Null / an empty list for an id that is not opened.
    config::Config* get_mod_config(const std::string& mod_id);
    const std::vector<char>& get_mod_thumbnail(const std::string& mod_id) const;

private:
    std::vector<ModContentType> content_types;
    std::unordered_map<std::string, std::size_t> registered_mod_games;
    std::vector<ModHandle> opened_mods;
    std::unordered_map<std::string, std::size_t> mod_ids;       // mod id → mod index
    std::unordered_map<std::string, std::size_t> mod_filenames; // last path component → mod index
    std::vector<std::size_t> mod_order;
    mutable std::mutex mod_ops_mutex;
    std::unordered_set<std::string> seen_mod_ids; // every id whose manifest was read since the last close
    std::vector<char> empty_bytes;
    ModContentTypeId code_content_type_id;
    ModContentTypeId rom_patch_content_type_id;
};

} // namespace zarnet::mods
