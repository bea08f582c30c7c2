#include "lumir/lumir_render_target_manager.h"

#include <xxhash.h>

namespace Lumir {

uint64_t RenderTargetKey::hash() const { return XXH3_64bits(this, sizeof(*this)); }

RenderTarget *RenderTargetManager::get(const RenderTargetKey &key, bool ignoreOverrides) {
    const uint64_t h = key.hash();
    if (!ignoreOverrides) {
        auto [first, last] = overrides.equal_range(h);
        for (auto it = first; it != last; ++it) {
            if (it->second.key == key) return it->second.target;
        }
    }
    auto [first, last] = targets.equal_range(h);
    for (auto it = first; it != last; ++it) {
        if (it->second.key == key) return it->second.target.get();
    }
    auto it = targets.emplace(
        h, Entry{key, std::make_unique<RenderTarget>(key.address, Framebuffer::Type(key.type), multisampling, usesHDR)});
    return it->second.target.get();
}

void RenderTargetManager::setOverride(const RenderTargetKey &key, RenderTarget *target) {
    const uint64_t h = key.hash();
    auto [first, last] = overrides.equal_range(h);
    for (auto it = first; it != last; ++it) {
        if (it->second.key == key) {
            it->second.target = target;
            return;
        }
    }
    overrides.emplace(h, Override{key, target});
}

void RenderTargetManager::removeOverride(const RenderTargetKey &key) {
    auto [first, last] = overrides.equal_range(key.hash());
    for (auto it = first; it != last; ++it) {
        if (it->second.key == key) {
            overrides.erase(it);
            return;
        }
    }
}

void RenderTargetManager::destroyAll() { targets.clear(); }

size_t RenderTargetManager::targetCount() const { return targets.size(); }

} // namespace Lumir
