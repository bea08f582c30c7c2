/*
 * Keeps replacement textures under a hash of file system index and relative path, and picks which
 * to drop once the pool passes its limit. A texture added as evictable starts on an idle list,
 * leaves it while its reference count is above zero, and returns to the front when the count falls
 * back to zero. Eviction takes from the back, so the longest idle goes first. cachedPoolBytes
 * covers evictable textures whether idle or referenced, usedPoolBytes the referenced ones alone.
 * Nothing is destroyed here: evict and clear append the pointers to toDelete for the caller.
 */
#include "lumir/lumir_replacement_map.h"

#include <xxhash.h>

#include <cstdio>

#include "lumir/lumir_texture_cache.h"

namespace Lumir {

// The index goes in front of the path as four bytes, lowest first, so equal paths in different
// file systems give different input to the hash. Index 1 with "a.dds" hashes nine bytes: 01 00 00
// 00, then the five characters.
uint64_t ReplacementMap::hashFromRelativePath(uint32_t fileSystemIndex, const std::string &relativePath) {
    std::string bytes(4 + relativePath.size(), '\0');
    bytes[0] = char(fileSystemIndex & 0xFF);
    bytes[1] = char((fileSystemIndex >> 8) & 0xFF);
    bytes[2] = char((fileSystemIndex >> 16) & 0xFF);
    bytes[3] = char((fileSystemIndex >> 24) & 0xFF);
    relativePath.copy(bytes.data() + 4, relativePath.size());
    return XXH3_64bits(bytes.data(), bytes.size());
}

// Null can mean two things: the path was never added, or it was added with a null texture.
Texture *ReplacementMap::getFromRelativePath(uint32_t fileSystemIndex, const std::string &relativePath) const {
    const auto it = loadedTextureMap.find(hashFromRelativePath(fileSystemIndex, relativePath));
    return it == loadedTextureMap.end() ? nullptr : it->second.texture;
}

void ReplacementMap::addLoadedTexture(Texture *texture, uint32_t fileSystemIndex, const std::string &relativePath,
                                      bool evictable) {
    const uint64_t key = hashFromRelativePath(fileSystemIndex, relativePath);
    auto [it, added] = loadedTextureMap.try_emplace(key);
    MapEntry &entry = it->second;
    if (!added && entry.texture != nullptr && entry.texture != texture) {
        // Callers load a file once; should a second texture arrive, the one
        // that slots may be using stays and the other is handed back.
        if (entry.references > 0 || texture == nullptr) {
            if (texture != nullptr) {
                retiredTextures.push_back(texture);
            }
            return;
        }
        Texture *old = entry.texture;
        // References are zero at this point, so an evictable old texture is on the idle list and
        // its bytes are not in usedPoolBytes. For a texture that was not evictable erase returns
        // 0, and there is no bookkeeping to undo.
        if (evictableTextureMap.erase(old) != 0) {
            idleTextureList.erase(entry.idleIterator);
            cachedPoolBytes -= old->memorySize;
        }
        retiredTextures.push_back(old);
    } else if (!added && entry.texture == texture && texture != nullptr) {
        return; // the same texture again changes nothing
    }
    // Reached for a new key, for an entry that held null so far, and after an old texture was
    // retired above.
    entry.fileSystemIndex = fileSystemIndex;
    entry.relativePath = relativePath;
    entry.texture = texture;
    entry.idleIterator = idleTextureList.end();
    if (evictable && texture != nullptr) {
        // Unreferenced until a slot takes it, so at once a candidate for eviction.
        idleTextureList.push_front(texture);
        entry.idleIterator = idleTextureList.begin();
        evictableTextureMap[texture] = it;
        cachedPoolBytes += texture->memorySize;
    }
}

// Textures that were not added as evictable are not found here and are not counted. The first
// reference takes the texture off the idle list, which is what keeps evict from choosing it.
void ReplacementMap::incrementReference(const Texture *texture) {
    const auto found = evictableTextureMap.find(texture);
    if (found == evictableTextureMap.end()) {
        return;
    }
    MapEntry &entry = found->second->second;
    if (entry.references == 0) {
        idleTextureList.erase(entry.idleIterator);
        entry.idleIterator = idleTextureList.end();
        usedPoolBytes += texture->memorySize;
    }
    entry.references++;
}

void ReplacementMap::decrementReference(const Texture *texture) {
    const auto found = evictableTextureMap.find(texture);
    // A count already at zero must stay there: decrementing would wrap it, and the texture would
    // lose its place in the idle order.
    if (found == evictableTextureMap.end() || found->second->second.references == 0) {
        return;
    }
    MapEntry &entry = found->second->second;
    if (--entry.references == 0) {
        idleTextureList.push_front(entry.texture);
        entry.idleIterator = idleTextureList.begin();
        usedPoolBytes -= texture->memorySize;
    }
}

uint32_t ReplacementMap::referenceCount(const Texture *texture) const {
    const auto found = evictableTextureMap.find(texture);
    return found == evictableTextureMap.end() ? 0 : found->second->second.references;
}

// Retired textures are handed over whatever the pool size. With a limit of 100, 60 bytes
// referenced and idle textures of 40 (front) and 30 (back), the total of 130 drops to 100 after
// the back one goes, and the loop stops. Referenced textures may keep the total above the limit.
void ReplacementMap::evict(std::vector<Texture *> &toDelete) {
    toDelete.insert(toDelete.end(), retiredTextures.begin(), retiredTextures.end());
    retiredTextures.clear();
    while (cachedPoolBytes > maxPoolBytes && !idleTextureList.empty()) {
        Texture *texture = idleTextureList.back();
        toDelete.push_back(texture);
        const auto found = evictableTextureMap.find(texture);
        const MapEntry &entry = found->second->second;
        // The path has to be read before the erase below, which destroys the entry it belongs to.
        if (entry.fileSystemIndex < streamedPathSets.size()) {
            // Streamed again when next needed.
            streamedPathSets[entry.fileSystemIndex].erase(entry.relativePath);
        }
        loadedTextureMap.erase(found->second);
        evictableTextureMap.erase(found);
        idleTextureList.pop_back();
        cachedPoolBytes -= texture->memorySize;
    }
}

void ReplacementMap::clear(std::vector<Texture *> &toDelete) {
    toDelete.insert(toDelete.end(), retiredTextures.begin(), retiredTextures.end());
    retiredTextures.clear();
    for (const auto &[key, entry] : loadedTextureMap) {
        if (entry.texture != nullptr) {
            toDelete.push_back(entry.texture);
        }
    }
    for (const auto &[path, lowMip] : lowMipCacheTextures) {
        if (lowMip.texture != nullptr) {
            toDelete.push_back(lowMip.texture);
        }
    }
    loadedTextureMap.clear();
    evictableTextureMap.clear();
    idleTextureList.clear();
    lowMipCacheTextures.clear();
    replacementDirectories.clear();
    hashVersionsInUse.clear();
    streamWaitingMaps.clear();
    databaseEditable = false;
    usedPoolBytes = 0;
    cachedPoolBytes = 0;
}

bool ReplacementMap::saveDatabase(std::ostream &stream) const {
    try {
        const nlohmann::json json = database;
        // Dump first: an invalid text must not leave half a file behind.
        const std::string text = json.dump(4);
        // dump throws on strings that are not valid UTF-8, and since that happens before this
        // write, the stream is left untouched and the caller gets false.
        stream << text << std::endl;
    } catch (const nlohmann::json::exception &e) {
        fprintf(stderr, "JSON writing error: %s\n", e.what());
        return false;
    }
    return !stream.bad();
}

void ReplacementMap::removeUnusedEntriesFromDatabase() {
    std::vector<ReplacementTexture> retained;
    retained.reserve(database.textures.size());
    const ReplacementResolvedPathMap *resolved = resolvedPathMaps.empty() ? nullptr : &resolvedPathMaps.front();
    for (ReplacementTexture &texture : database.textures) {
        bool keep = !texture.path.empty();
        // An entry without a path of its own survives only if its hash resolves to a non-empty
        // path in the first resolved map. With no such map, each entry lacking a path is dropped.
        if (!keep && resolved != nullptr) {
            const auto it = resolved->find(ReplacementDatabase::stringToHash(texture.hashes.lumir));
            keep = it != resolved->end() && !it->second.relativePath.empty();
        }
        if (keep) {
            retained.push_back(std::move(texture));
        }
    }
    database.textures = std::move(retained);
    database.buildHashMaps();
}

} // namespace Lumir
