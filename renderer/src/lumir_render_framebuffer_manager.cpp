/*
 * Caches framebuffers by key and hands out storages that match the current textures of their
 * targets. get looks a key up by hash, creates a storage on a miss, and rebuilds it in place when
 * a target was swapped or its textureRevision moved on. Storages hold plain pointers to their
 * targets, so destroyAllWithRenderTarget has to run before a target is destroyed.
 */
#include "lumir/lumir_render_framebuffer_manager.h"

#include <atomic>
#include <cstdio>

#include <xxhash.h>

namespace Lumir {

namespace {
std::atomic<uint32_t> staleRebuilds{0};
} // namespace

// Hashes the raw bytes, padding included, so equal keys must also be equal byte for byte to find
// each other.
uint64_t RenderFramebufferKey::hash() const { return XXH3_64bits(this, sizeof(*this)); }

RenderFramebufferStorage::~RenderFramebufferStorage() {
    depthReadFramebuffer.reset();
    framebuffer.reset();
}

void RenderFramebufferStorage::setup(orvane::RenderDevice *device, const RenderFramebufferKey &newKey,
                                     RenderTarget *color, RenderTarget *depth) {
    key = newKey;
    colorTarget = color;
    depthTarget = depth;
    // Remembering the revision reveals a texture replaced inside the same target object, which the
    // pointer alone would not show.
    colorTargetRevision = color != nullptr ? color->textureRevision : 0;
    depthTargetRevision = depth != nullptr ? depth->textureRevision : 0;

    const orvane::RenderTexture *colorAttachment = color != nullptr ? color->texture.get() : nullptr;
    orvane::RenderFramebufferDesc desc;
    desc.colorAttachments = &colorAttachment;
    desc.colorAttachmentsCount = colorAttachment != nullptr ? 1 : 0;
    desc.depthAttachment = depth != nullptr ? depth->texture.get() : nullptr;
    desc.depthAttachmentReadOnly = false;
    framebuffer = device->createFramebuffer(desc);
    // The second framebuffer binds the same depth texture read-only; without depth there is none.
    if (desc.depthAttachment != nullptr) {
        desc.depthAttachmentReadOnly = true;
        depthReadFramebuffer = device->createFramebuffer(desc);
    } else {
        depthReadFramebuffer.reset();
    }
}

bool RenderFramebufferStorage::current(const RenderTarget *color, const RenderTarget *depth) const {
    if (colorTarget != color || depthTarget != depth) return false;
    if (color != nullptr && color->textureRevision != colorTargetRevision) return false;
    if (depth != nullptr && depth->textureRevision != depthTargetRevision) return false;
    return true;
}

RenderFramebufferStorage *RenderFramebufferManager::get(const RenderFramebufferKey &key, RenderTarget *colorTarget,
                                                        RenderTarget *depthTarget) {
    const uint64_t h = key.hash();
    RenderFramebufferStorage *storage = nullptr;
    auto [first, last] = storages.equal_range(h);
    for (auto it = first; it != last; ++it) {
        // Different keys can share a hash, so the full key decides.
        if (it->second->key == key) {
            storage = it->second.get();
            break;
        }
    }
    if (storage == nullptr) {
        storage = storages.emplace(h, std::make_unique<RenderFramebufferStorage>())->second.get();
        storage->setup(device, key, colorTarget, depthTarget);
        return storage;
    }
    if (storage->current(colorTarget, depthTarget)) {
        return storage;
    }
    // fetch_add returns the count before this hit, so the first LoggedStaleRebuilds hits are
    // printed, numbered from 1, and later ones are only counted.
    const uint32_t previous = staleRebuilds.fetch_add(1);
    if (previous < LoggedStaleRebuilds) {
        std::fprintf(stderr, "[qrv][fbcache] STALE framebuffer storage detected - rebuilding (hit #%d)\n",
                     int(previous + 1));
    }
    // Rebuilding in place keeps the storage's address, but framebuffers taken from it earlier are
    // replaced.
    storage->setup(device, key, colorTarget, depthTarget);
    return storage;
}

void RenderFramebufferManager::destroyAll() { storages.clear(); }

void RenderFramebufferManager::destroyAllWithRenderTarget(const RenderTarget *target) {
    for (auto it = storages.begin(); it != storages.end();) {
        if (it->second->colorTarget == target || it->second->depthTarget == target) {
            // erase returns the next valid iterator, so the loop must not advance again.
            it = storages.erase(it);
        } else {
            ++it;
        }
    }
}

uint32_t RenderFramebufferManager::staleRebuildCount() { return staleRebuilds.load(); }

} // namespace Lumir
