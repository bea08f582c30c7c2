/*
 * Keeps render targets under a hash of their key and creates one the first time it is asked for. A
 * manager built over a base forwards its calls there, answering just its override key with a
 * substitute target it does not own.
 */
#include "lumir/lumir_render_target_manager.h"

#include <xxhash.h>

namespace Lumir {

uint64_t RenderTargetKey::hash() const { return XXH3_64bits(this, sizeof(*this)); }

RenderTargetManager::RenderTargetManager(RenderTargetManager &b, const RenderTargetKey &key, RenderTarget *target)
    : multisampling(b.multisampling), usesHDR(b.usesHDR), base(&b), overrideKey(key), overrideTarget(target) {}

RenderTarget *RenderTargetManager::get(const RenderTargetKey &key, bool ignoreOverrides) {
    if (base != nullptr) {
        if (!ignoreOverrides && key == overrideKey) return overrideTarget;
        return base->get(key, ignoreOverrides);
    }
    const uint64_t h = key.hash();
    // Different keys can share a hash, so the full key is compared before a target counts as
    // found.
    auto [first, last] = targets.equal_range(h);
    for (auto it = first; it != last; ++it) {
        if (it->second.key == key) return it->second.target.get();
    }
    auto it = targets.emplace(
        h, Entry{key, std::make_unique<RenderTarget>(key.address, Framebuffer::Type(key.type), multisampling, usesHDR)});
    return it->second.target.get();
}

void RenderTargetManager::destroyAll() {
    if (base != nullptr) {
        base->destroyAll();
        return;
    }
    // Pointers handed out earlier by get() dangle from here on.
    targets.clear();
}

size_t RenderTargetManager::targetCount() const { return base != nullptr ? base->targetCount() : targets.size(); }

} // namespace Lumir
