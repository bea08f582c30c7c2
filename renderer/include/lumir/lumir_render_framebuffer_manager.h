// The GPU framebuffers that draw into a pair of render targets.
//
// `RenderFramebufferManager` maps a `RenderFramebufferKey` (colour target
// key, depth target key, override id) to a `RenderFramebufferStorage`: a
// framebuffer with a writable depth attachment and, when there is a depth
// target, a second one that only reads depth. A storage remembers the
// texture revision of each target it was built on and is rebuilt in place
// when a target's textures were re-created since. Entries are found by the
// key's XXH3 hash and the key itself is compared, so a hash collision never
// hands out the framebuffer of another pair of targets.
//
// No lock: each instance is used by one thread at a time. The count of
// stale rebuilds, which only feeds a bounded log line, is process-wide and
// atomic.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "lumir/lumir_render_target_manager.h"

namespace Lumir {

struct RenderFramebufferKey {
    RenderTargetKey colorTargetKey; // all zero without a colour target
    RenderTargetKey depthTargetKey; // all zero without a depth target
    uint32_t overrideId = 0;        // non-zero: the colour target is a frame's override

    uint64_t hash() const;
    bool operator==(const RenderFramebufferKey &) const = default;
};
static_assert(sizeof(RenderFramebufferKey) == 36);

struct RenderFramebufferStorage {
    RenderFramebufferKey key;
    RenderTarget *colorTarget = nullptr;
    RenderTarget *depthTarget = nullptr;
    std::unique_ptr<orvane::RenderFramebuffer> framebuffer;          // depth writable
    std::unique_ptr<orvane::RenderFramebuffer> depthReadFramebuffer; // only with a depth target
    uint64_t colorTargetRevision = 0;
    uint64_t depthTargetRevision = 0;

    RenderFramebufferStorage() = default;
    RenderFramebufferStorage(const RenderFramebufferStorage &) = delete;
    RenderFramebufferStorage &operator=(const RenderFramebufferStorage &) = delete;
    // The depth-read framebuffer goes first.
    ~RenderFramebufferStorage();

    void setup(orvane::RenderDevice *device, const RenderFramebufferKey &key, RenderTarget *colorTarget,
               RenderTarget *depthTarget);
    // Built on exactly these targets, and neither was re-created since.
    bool current(const RenderTarget *color, const RenderTarget *depth) const;
};

class RenderFramebufferManager {
public:
    // Rebuilds of stale storages that are logged; later ones are silent.
    static constexpr uint32_t LoggedStaleRebuilds = 20;

    explicit RenderFramebufferManager(orvane::RenderDevice *device) : device(device) {}
    RenderFramebufferManager(const RenderFramebufferManager &) = delete;
    RenderFramebufferManager &operator=(const RenderFramebufferManager &) = delete;

    // The storage of `key`, built on first use and rebuilt when it is stale
    // (other targets, or a target's textures re-created since).
    RenderFramebufferStorage *get(const RenderFramebufferKey &key, RenderTarget *colorTarget,
                                  RenderTarget *depthTarget);
    void destroyAll();
    // Drops every storage built on `target` as colour or depth.
    void destroyAllWithRenderTarget(const RenderTarget *target);
    size_t storageCount() const { return storages.size(); }

    // Stale rebuilds of every manager of the process so far.
    static uint32_t staleRebuildCount();

private:
    orvane::RenderDevice *device;
    // Hash -> storages of that hash (one but for collisions).
    std::unordered_multimap<uint64_t, std::unique_ptr<RenderFramebufferStorage>> storages;
};

} // namespace Lumir
