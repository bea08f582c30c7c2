// Everything the texture map holds from texture packs: the open pack file
// systems with their resolved paths, the loaded replacement textures (shared
// by every hash that uses the same file, counted by references), a
// byte-budgeted pool of evictable textures released least recently used
// first, the packs' low-mip textures and the one editable database.
//
// The map never deletes a texture: evict and clear append what they give up
// to the caller's deferred-deletion list. It has no lock of its own; the
// texture cache calls it under its replacement mutex.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "lumir/lumir_replacement_database.h"
#include "lumir/lumir_texture_pack.h"

namespace Lumir {

struct Texture;

struct LowMipCacheTexture {
    Texture *texture = nullptr; // owned by the replacement map
    bool used = false;          // transitioned for sampling at least once
};

// One pack to load: a folder or a zip container, and the folder inside the
// container that holds the pack (empty for its root).
struct ReplacementDirectory {
    std::string dirOrZipPath;
    std::string zipBasePath;
};

class ReplacementMap {
public:
    struct MapEntry {
        uint32_t fileSystemIndex = 0;
        std::string relativePath;
        Texture *texture = nullptr; // null: the file failed to load
        uint32_t references = 0;
        std::list<Texture *>::iterator idleIterator;
    };

    std::unordered_map<uint64_t, MapEntry> loadedTextureMap;
    std::unordered_map<const Texture *, std::unordered_map<uint64_t, MapEntry>::iterator> evictableTextureMap;
    std::list<Texture *> idleTextureList; // most recently released at the front
    std::vector<uint32_t> hashVersionsInUse;
    std::unordered_map<std::string, LowMipCacheTexture> lowMipCacheTextures;
    std::vector<std::unique_ptr<FileSystem>> fileSystems;
    std::vector<ReplacementResolvedPathMap> resolvedPathMaps;
    std::vector<uint32_t> resolvedHashVersions;
    std::vector<std::unordered_set<std::string>> streamedPathSets;
    std::vector<std::unordered_multimap<std::string, ReplacementResolvedPath>> streamWaitingMaps;
    std::vector<ReplacementDirectory> replacementDirectories;
    uint64_t usedPoolBytes = 0;
    uint64_t cachedPoolBytes = 0;
    uint64_t maxPoolBytes = 0;
    ReplacementDatabase database;
    bool databaseEditable = false;

    // XXH3-64 of the index (4 bytes, little-endian) followed by the path.
    static uint64_t hashFromRelativePath(uint32_t fileSystemIndex, const std::string &relativePath);
    Texture *getFromRelativePath(uint32_t fileSystemIndex, const std::string &relativePath) const;
    // A null texture records a file that failed to load: nothing is counted
    // or queued for eviction, and getFromRelativePath keeps giving null.
    void addLoadedTexture(Texture *texture, uint32_t fileSystemIndex, const std::string &relativePath,
                          bool evictable);
    // Both do nothing for a texture that was not added as evictable.
    void incrementReference(const Texture *texture);
    void decrementReference(const Texture *texture);
    uint32_t referenceCount(const Texture *texture) const;
    // Releases idle textures, least recently released first, until the pool
    // is within its budget; referenced textures are never evicted.
    void evict(std::vector<Texture *> &toDelete);
    // Hands back every loaded and low-mip texture and empties the pack state
    // except the file systems, resolved paths, stream sets, database and budget.
    void clear(std::vector<Texture *> &toDelete);
    // "lumir.json" indented by four spaces with a final newline.
    bool saveDatabase(std::ostream &stream) const;
    // Drops entries without a path that the first pack did not resolve.
    void removeUnusedEntriesFromDatabase();

private:
    // Textures displaced by a second add under the same key, handed back by
    // the next evict or clear.
    std::vector<Texture *> retiredTextures;
};

} // namespace Lumir
