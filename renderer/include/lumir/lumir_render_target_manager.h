// The render target that stands for each framebuffer identity.
//
// `RenderTargetManager` maps a `RenderTargetKey` to the one target made for
// it, created empty on first use with the current multisampling and HDR
// settings; an override substitutes another target for a key while the
// frame renderer draws one frame. Entries are found by the key's XXH3 hash
// and the key itself is compared, so a hash collision never hands out the
// target of another framebuffer.
//
// No lock: each instance is used by one thread at a time, ordered by its
// owner.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "lumir/lumir_render_target.h"

namespace Lumir {

struct RenderTargetKey {
    uint32_t address = 0;
    uint32_t width = 0;
    uint32_t pixelSize = 0;
    uint32_t type = Framebuffer::None;

    uint64_t hash() const;
    bool isEmpty() const { return width == 0 || type == Framebuffer::None; }
    bool operator==(const RenderTargetKey &) const = default;
};
static_assert(sizeof(RenderTargetKey) == 16);

class RenderTargetManager {
public:
    orvane::RenderMultisampling multisampling; // for targets created from now on
    bool usesHDR = false;

    void setMultisampling(const orvane::RenderMultisampling &value) { multisampling = value; }
    void setUsesHDR(bool value) { usesHDR = value; }
    // The override of the key unless `ignoreOverrides`, else the key's own
    // target, created empty (no textures) when absent.
    RenderTarget *get(const RenderTargetKey &key, bool ignoreOverrides);
    void setOverride(const RenderTargetKey &key, RenderTarget *target);
    void removeOverride(const RenderTargetKey &key);
    // Destroys every own target; overrides are left alone.
    void destroyAll();
    size_t targetCount() const;

private:
    struct Entry {
        RenderTargetKey key;
        std::unique_ptr<RenderTarget> target;
    };
    struct Override {
        RenderTargetKey key;
        RenderTarget *target = nullptr;
    };
    // Hash -> entries of that hash (one but for collisions).
    std::unordered_multimap<uint64_t, Entry> targets;
    std::unordered_multimap<uint64_t, Override> overrides;
};

} // namespace Lumir
