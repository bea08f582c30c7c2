#include "qrv/texture_pack_loading.hpp"

#include <string>

#include "lumir/lumir_texture_cache.h"
#include "zarnet/mod_facade.hpp"

namespace qrv {

namespace {

// The container's extension as the mod system takes it: without its dot.
std::string pack_container_extension() { return Lumir::ReplacementPackExtension.substr(1); }

} // namespace

void TextureCachePackLoader::load_replacement_directories(const std::vector<Lumir::ReplacementDirectory>& directories) {
    // A pack that cannot be opened is reported by the cache; nothing else to do.
    (void)cache_.loadReplacementDirectories(directories);
}

void TextureCachePackLoader::clear_replacement_directories() { cache_.clearReplacementDirectories(); }

zarnet::mods::ModContentTypeId register_texture_packs(zarnet::mods::ModContext& context) {
    const zarnet::mods::ModContentTypeId id = context.register_content_type(texture_pack_content_type());
    context.register_container_type(pack_container_extension(), {id}, false);
    return id;
}

void register_texture_packs() {
    const zarnet::mods::ModContentTypeId id = zarnet::mods::register_mod_content_type(texture_pack_content_type());
    zarnet::mods::register_mod_container_type(pack_container_extension(), {id}, false);
}

} // namespace qrv
