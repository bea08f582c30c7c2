/*
 * Keeps uploaded textures in numbered slots that hashes map to, with optional replacements, and
 * evicts those left idle. The per-slot vectors run in parallel and must grow together, as one
 * index serves them all. The access list holds the most recently used slot first: use moves a slot
 * to the front and evict scans from the back. Slot versions and the global version rise when
 * content changes, so a user can tell that a binding is stale.
 */
#include "lumir/lumir_texture_cache.h"

namespace Lumir {

// Idle frames allowed, growing with the time the texture was in use and held between 16 and 256.
// Created at frame 100 and last used at 150, it can go from frame 200.
uint64_t TextureMap::idleThreshold(uint64_t span) {
    if (span <= 16) {
        return 16;
    }
    return (span >= 256) ? 256 : span;
}

// Takes ownership of the texture. A freed slot is reused before the vectors grow.
void TextureMap::add(uint64_t hash, uint64_t creationFrame, std::unique_ptr<Texture> texture) {
    uint32_t index;
    if (!freeSpaces.empty()) {
        index = freeSpaces.back();
        freeSpaces.pop_back();
    } else {
        index = uint32_t(textures.size());
        textures.emplace_back();
        cachedTextureDimensions.push_back({0.0f, 0.0f, 0.0f});
        replacementTextures.push_back(nullptr);
        cachedReplacementDimensions.push_back({0.0f, 0.0f, 0.0f});
        replacementShiftHalf.push_back(false);
        replacementEvictable.push_back(false);
        textureScales.push_back({1.0f, 1.0f});
        hashes.push_back(0);
        versions.push_back(0);
        creationFrames.push_back(0);
        accessIterators.push_back(accessList.end());
    }

    hashMap[hash] = index;
    // Must come before the move below, which leaves texture null.
    cachedTextureDimensions[index] = {float(texture->width), float(texture->height), 1.0f};
    textures[index] = std::move(texture);
    replacementTextures[index] = nullptr;
    replacementShiftHalf[index] = false;
    replacementEvictable[index] = false;
    textureScales[index] = {1.0f, 1.0f};
    hashes[index] = hash;
    // Not reset when a slot is reused, so new content does not repeat an earlier version number.
    versions[index]++;
    creationFrames[index] = creationFrame;
    globalVersion++;
    accessList.push_front({index, creationFrame});
    accessIterators[index] = accessList.begin();
}

// Installs a replacement that is held by plain pointer; evictable ones are reference counted in
// replacementMap. An unknown hash is ignored, and passing the current replacement again updates
// just shiftHalf.
void TextureMap::replace(uint64_t hash, Texture *texture, bool shiftHalf, bool evictable) {
    const auto it = hashMap.find(hash);
    if (it == hashMap.end()) {
        return;
    }
    const uint32_t index = it->second;
    if (replacementTextures[index] == texture) {
        replacementShiftHalf[index] = shiftHalf;
        return;
    }
    if (replacementTextures[index] != nullptr && replacementEvictable[index]) {
        replacementMap.decrementReference(replacementTextures[index]);
    }
    replacementTextures[index] = texture;
    replacementShiftHalf[index] = shiftHalf;
    replacementEvictable[index] = evictable;
    const Texture *own = textures[index].get();
    // A 128 by 64 replacement for a 32 by 32 texture gives a scale of 4 by 2.
    textureScales[index] = {float(texture->width) / float(own->width), float(texture->height) / float(own->height)};
    cachedReplacementDimensions[index] = {float(texture->width), float(texture->height), float(texture->mipmaps)};
    versions[index]++;
    globalVersion++;
    if (evictable) {
        replacementMap.incrementReference(texture);
    }
}

// On a miss, replaced and dimensions are left as they were, so check the return value first. A hit
// also records frame as the slot's last use.
bool TextureMap::use(uint64_t hash, uint64_t frame, uint32_t &index, float2 &scale, float3 &dimensions,
                     bool &replaced, bool &hasMipmaps, bool &shiftHalf) {
    scale = {1.0f, 1.0f};
    hasMipmaps = false;
    shiftHalf = false;
    const auto it = hashMap.find(hash);
    if (it == hashMap.end()) {
        index = 0;
        return false;
    }
    index = it->second;
    const Texture *replacement = replacementTextures[index];
    replaced = (replacement != nullptr);
    if (replaced) {
        scale = textureScales[index];
        dimensions = cachedReplacementDimensions[index];
        hasMipmaps = replacement->mipmaps > 1;
        shiftHalf = replacementShiftHalf[index];
    } else {
        dimensions = cachedTextureDimensions[index];
    }
    accessList.erase(accessIterators[index]);
    accessList.push_front({index, frame});
    accessIterators[index] = accessList.begin();
    return true;
}

bool TextureMap::evict(uint64_t frame, std::vector<uint64_t> &evictedHashes) {
    evictedHashes.clear();
    auto it = accessList.end();
    while (it != accessList.begin()) {
        --it;
        const uint32_t slot = it->slot;
        const uint64_t lastUse = it->lastUse;
        const uint64_t span = lastUse - creationFrames[slot];
        // The subtraction is unsigned, so frame must not lie before lastUse.
        if (frame - lastUse >= idleThreshold(span)) {
            evictedTextures.push_back(std::move(textures[slot]));
            textureScales[slot] = {1.0f, 1.0f};
            const uint64_t hash = hashes[slot];
            hashes[slot] = 0;
            creationFrames[slot] = 0;
            freeSpaces.push_back(slot);
            accessIterators[slot] = accessList.end();
            hashMap.erase(hash);
            evictedHashes.push_back(hash);
            // erase returns the entry after this one, and the loop's decrement then steps to the
            // next more recent slot.
            it = accessList.erase(it);
            if (replacementEvictable[slot] && replacementTextures[slot] != nullptr) {
                replacementMap.decrementReference(replacementTextures[slot]);
            }
            replacementTextures[slot] = nullptr;
            replacementShiftHalf[slot] = false;
            replacementEvictable[slot] = false;
            // The slot changed: renderers bind something else there before
            // the evicted texture is deleted, so no descriptor keeps naming it.
            versions[slot]++;
        } else if (lastUse == frame) {
            // With frames passed in rising order, the entries nearer the front were used in this
            // frame too.
            break;
        }
    }
    if (evictedHashes.empty()) {
        return false;
    }
    globalVersion++;
    return true;
}

// Slots that had a replacement get a new version, since their own texture shows again.
void TextureMap::clearReplacements() {
    for (size_t i = 0; i < replacementTextures.size(); i++) {
        if (replacementTextures[i] != nullptr) {
            replacementTextures[i] = nullptr;
            replacementShiftHalf[i] = false;
            replacementEvictable[i] = false;
            versions[i]++;
        }
    }
    globalVersion++;
}

} // namespace Lumir
