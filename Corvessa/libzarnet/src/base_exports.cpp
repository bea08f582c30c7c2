// Runtime functions that mods import by name.
#include <mutex>
#include <unordered_map>

#include "zarnet/overlays.hpp"

namespace zarnet::overlays {

namespace {

// One mutex guards both maps. The two kinds of export have separate names, so the same name may
// stand in each.
struct Exports {
    std::mutex mutex;
    std::unordered_map<std::string, TranslatedFunc*> base;
    std::unordered_map<std::string, ExtBaseExportFunc*> ext;
};

Exports& exports() {
    static Exports instance;
    return instance;
}

// Copies the pointer out while the lock is held, so no iterator outlives it when another thread
// registers an export. An unknown name gives null.
template <typename Map>
typename Map::mapped_type find_or_null(std::mutex& mutex, const Map& map, const std::string& name) {
    std::lock_guard lock(mutex);
    auto it = map.find(name);
    return it != map.end() ? it->second : nullptr;
}

} // namespace

void register_base_export(const std::string& name, TranslatedFunc* func) {
    Exports& e = exports();
    std::lock_guard lock(e.mutex);
    // Registering a name again replaces the earlier function; the ext map below behaves the same
    // way.
    e.base[name] = func;
}

void register_ext_base_export(const std::string& name, ExtBaseExportFunc* func) {
    Exports& e = exports();
    std::lock_guard lock(e.mutex);
    e.ext[name] = func;
}

TranslatedFunc* get_base_export(const std::string& name) {
    Exports& e = exports();
    return find_or_null(e.mutex, e.base, name);
}

ExtBaseExportFunc* get_ext_base_export(const std::string& name) {
    Exports& e = exports();
    return find_or_null(e.mutex, e.ext, name);
}

} // namespace zarnet::overlays
