// The render target that stands for each framebuffer identity.
//
// `RenderTargetManager` maps a `RenderTargetKey` to the one target made for
// it, created empty on first use with the current multisampling and HDR
// settings. Entries are found by the key's XXH3 hash and the key itself is
// compared, so a hash collision never hands out the target of another
// framebuffer.
//
// An override substitutes another target for one key while the frame
// renderer draws a generated frame. It belongs to that draw alone: the draw
// makes a view of the shared manager that answers the key with its own
// target and every other key with the manager's, so no other thread ever
// sees it.
//
// No lock: each instance is used by one thread at a time, ordered by its
// owner (the render and present threads share theirs under the present
// queue's framebuffer lock).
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

    RenderTargetManager() = default;
    // A view of `base` for one draw: `key` is answered by `overrideTarget`
    // (unless overrides are ignored), every other key by `base`, whose
    // settings the view copies. `base` outlives the view.
    RenderTargetManager(RenderTargetManager &base, const RenderTargetKey &key, RenderTarget *overrideTarget);
    RenderTargetManager(const RenderTargetManager &) = delete;
    RenderTargetManager &operator=(const RenderTargetManager &) = delete;

    void setMultisampling(const orvane::RenderMultisampling &value) { multisampling = value; }
    void setUsesHDR(bool value) { usesHDR = value; }
    // The view's override of the key unless `ignoreOverrides`, else the
    // key's own target, created empty (no textures) when absent.
    RenderTarget *get(const RenderTargetKey &key, bool ignoreOverrides);
    // Destroys every own target (a view: every target of its base).
    void destroyAll();
    size_t targetCount() const;

private:
    struct Entry {
        RenderTargetKey key;
        std::unique_ptr<RenderTarget> target;
    };
    // Hash -> entries of that hash (one but for collisions).
    std::unordered_multimap<uint64_t, Entry> targets;
    // A view's base and override; null in a manager of its own.
    RenderTargetManager *base = nullptr;
    RenderTargetKey overrideKey;
    RenderTarget *overrideTarget = nullptr;
};

} // namespace Lumir
