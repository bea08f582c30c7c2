// Small helpers for tests of loading mod code: a context whose mods are
// opened straight from manifests, and guest memory covering the mod-code area.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "guarded_rdram.hpp"
#include "zarnet.h"
#include "zarnet/mods.hpp"

namespace zarnet_test {

// A mod's files held in memory.
class MemoryModFiles final : public zarnet::mods::ModFileHandle {
public:
    std::map<std::string, std::vector<char>> files;
    zarnet::mods::ModFileRead read_file_checked(const std::string& filepath) const override {
        zarnet::mods::ModFileRead read;
        if (auto it = files.find(filepath); it != files.end()) {
            read.exists = true;
            read.bytes = it->second;
        }
        return read;
    }
    bool file_exists(const std::string& filepath) const override { return files.contains(filepath); }
};

struct MinimalMod {
    std::string id;
    zarnet::Version version{1, 0, 0, {}};
    std::vector<zarnet::mods::Dependency> dependencies = {};
    std::filesystem::path root = {};
    std::function<void(zarnet::config::Config&)> options = {};
    std::vector<zarnet::mods::NativeLibraryManifest> native_libraries = {};
};

// The in-memory files of an opened mod.
inline MemoryModFiles& files_of(zarnet::mods::ModHandle& mod) {
    return static_cast<MemoryModFiles&>(*mod.manifest.file_handle);
}

// Opens the mods in index order (the load order starts the same).
inline void open_minimal_mods(zarnet::mods::ModContext& context, const std::vector<MinimalMod>& mods) {
    for (const MinimalMod& m : mods) {
        zarnet::mods::ModManifest manifest;
        manifest.mod_id = m.id;
        manifest.display_name = "Mod " + m.id;
        manifest.version = m.version;
        manifest.mod_root_path = m.root;
        manifest.dependencies = m.dependencies;
        for (std::size_t i = 0; i < m.dependencies.size(); ++i) {
            manifest.dependencies_by_id.emplace(m.dependencies[i].mod_id, i);
        }
        manifest.native_libraries = m.native_libraries;
        manifest.file_handle = std::make_unique<MemoryModFiles>();
        zarnet::config::Config config;
        config.set_id(m.id);
        if (m.options) m.options(config);
        context.add_opened_mod(std::move(manifest), std::move(config), {0}, {}, {});
    }
    context.rebuild_mod_order_lookup();
}

// Takes a mod's functions out of the function lookup again (tests share it).
inline void forget_loaded_functions(zarnet::mods::ModHandle& mod) {
    const N64Zarnet::Context& c = *mod.recompiler_context;
    for (std::size_t i = 0; i < c.functions.size(); ++i) {
        const N64Zarnet::Function& f = c.functions[i];
        const uint32_t address = f.vram - c.sections[f.section_index].vram + mod.section_load_addresses[f.section_index];
        zarnet::overlays::remove_loaded_function(int32_t(address),
                                                 std::get<TranslatedFunc*>(mod.code_handle->get_function_handle(i)));
    }
}

// The guest reservation with its whole read-write window (512 MiB), so mod
// code at 0x81000000 and strings near the window's end can be placed.
class GuestWindow : public GuardedRdram {
public:
    GuestWindow() : GuardedRdram(ZARNET_GUEST_RW_SIZE) {}
};

} // namespace zarnet_test
