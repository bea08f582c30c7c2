// The texture-pack controls of the developer window over a texture cache.
// Reads of pack state hold textureMapMutex, which every pack change holds
// while it replaces that state; changes go through the cache's own methods,
// which take the locks they need.
#include "lumir/lumir_texture_pack_binding.h"

#include <cstdio>
#include <mutex>

#include "lumir/lumir_texture_cache.h"

namespace Lumir {

// The controls know two shifts, so a value other than None becomes Half.
ReplacementShift toReplacementShift(TexturePackControls::Shift shift) {
    return shift == TexturePackControls::Shift::None ? ReplacementShift::None : ReplacementShift::Half;
}

TexturePackControls::Shift toControlShift(ReplacementShift shift) {
    return shift == ReplacementShift::None ? TexturePackControls::Shift::None : TexturePackControls::Shift::Half;
}

// Stream is also the result for a value outside the enum, since the return after the switch
// catches whatever no case returned.
ReplacementOperation toReplacementOperation(TexturePackControls::Operation operation) {
    switch (operation) {
    case TexturePackControls::Operation::Preload:
        return ReplacementOperation::Preload;
    case TexturePackControls::Operation::Stall:
        return ReplacementOperation::Stall;
    case TexturePackControls::Operation::Stream:
        break;
    }
    return ReplacementOperation::Stream;
}

// Auto has no counterpart among the controls and shows as Stream. The way back is therefore not
// exact: Auto read here and written again through toReplacementOperation becomes Stream.
TexturePackControls::Operation toControlOperation(ReplacementOperation operation) {
    switch (operation) {
    case ReplacementOperation::Preload:
        return TexturePackControls::Operation::Preload;
    case ReplacementOperation::Stall:
        return TexturePackControls::Operation::Stall;
    case ReplacementOperation::Stream:
    case ReplacementOperation::Auto:
        break;
    }
    return TexturePackControls::Operation::Stream;
}

namespace {

// Makes one entry per path in the same order; duplicates are not dropped.
std::vector<ReplacementDirectory> directories(const std::vector<std::filesystem::path> &paths) {
    std::vector<ReplacementDirectory> result;
    result.reserve(paths.size());
    for (const std::filesystem::path &path : paths) result.push_back({path.string(), std::string()});
    return result;
}

} // namespace

// Returns copies made under the lock, so the result stays usable after a pack change but may then
// be out of date.
std::vector<std::filesystem::path> TexturePackBinding::loadedPacks() const {
    std::lock_guard lock(cache_.textureMapMutex);
    std::vector<std::filesystem::path> paths;
    for (const ReplacementDirectory &directory : cache_.textureMap.replacementMap.replacementDirectories) {
        paths.emplace_back(directory.dirOrZipPath);
    }
    return paths;
}

bool TexturePackBinding::databaseEditable() const {
    std::lock_guard lock(cache_.textureMapMutex);
    return cache_.textureMap.replacementMap.databaseEditable;
}

TexturePackControls::Shift TexturePackBinding::defaultShift() const {
    std::lock_guard lock(cache_.textureMapMutex);
    return toControlShift(cache_.textureMap.replacementMap.database.configuration.defaultShift);
}

TexturePackControls::Operation TexturePackBinding::defaultOperation() const {
    std::lock_guard lock(cache_.textureMapMutex);
    return toControlOperation(cache_.textureMap.replacementMap.database.configuration.defaultOperation);
}

void TexturePackBinding::setDefaultShift(Shift shift) { cache_.setReplacementDefaultShift(toReplacementShift(shift)); }

void TexturePackBinding::setDefaultOperation(Operation operation) {
    cache_.setReplacementDefaultOperation(toReplacementOperation(operation));
}

// One pack takes the same route as many, so a failed load is handled in one place.
void TexturePackBinding::loadPack(const std::filesystem::path &path) { loadPacks({path}); }

void TexturePackBinding::loadPacks(const std::vector<std::filesystem::path> &paths) {
    // The cache has said why on the error stream; it is left without packs.
    cache_.loadReplacementDirectories(directories(paths));
}

// A failure shows only on the error stream; the caller gets no result to test.
void TexturePackBinding::saveDatabase() {
    if (!cache_.saveReplacementDatabase()) std::fputs("Failed to save the texture pack database.\n", stderr);
}

void TexturePackBinding::removeUnusedEntries() { cache_.removeUnusedEntriesFromDatabase(); }

void TexturePackBinding::unloadPacks() { cache_.clearReplacementDirectories(); }

TexturePackControls::PoolStats TexturePackBinding::poolStats() const {
    PoolStats stats;
    cache_.getReplacementPoolStats(stats.usedBytes, stats.cachedBytes, stats.limitBytes);
    return stats;
}

double TexturePackBinding::averageStreamLoadMicroseconds() const { return double(cache_.getAverageStreamLoadTime()); }

// No lock is taken here because databaseEditable() takes it itself.
bool TexturePackBinding::replacementsEditable() { return databaseEditable(); }

uint32_t TexturePackBinding::databaseHashVersion() {
    std::lock_guard lock(cache_.textureMapMutex);
    return cache_.textureMap.replacementMap.database.configuration.hashVersion;
}

// Gives the first directory when the database is editable, and an empty path otherwise. Flag and
// list are read under one lock, so both belong to the same state; calling databaseEditable() and
// loadedPacks() in turn could straddle a pack change.
std::filesystem::path TexturePackBinding::packDirectory() {
    std::lock_guard lock(cache_.textureMapMutex);
    const ReplacementMap &map = cache_.textureMap.replacementMap;
    // The empty() test has to come before the [0] below, which has no element to return for an
    // empty list.
    if (!map.databaseEditable || map.replacementDirectories.empty()) return {};
    return map.replacementDirectories[0].dirOrZipPath;
}

// Returns what the hash resolves to, or nullopt when no map has it. The result is built while the
// lock is held, because a pack change may replace the maps as soon as it is released.
std::optional<DebuggerTexturePacks::Replacement> TexturePackBinding::findReplacement(uint64_t hash) {
    std::lock_guard lock(cache_.textureMapMutex);
    const std::vector<ReplacementResolvedPathMap> &maps = cache_.textureMap.replacementMap.resolvedPathMaps;
    // Searches from the last map to the first, so a later map overrides an earlier one. The test
    // comes before the decrement: with 3 maps the body sees p as 2, 1 and 0, and with none it
    // never runs.
    for (size_t p = maps.size(); p-- > 0;) {
        const auto found = maps[p].find(hash);
        if (found != maps[p].end()) {
            const ReplacementResolvedPath &resolved = found->second;
            return Replacement{resolved.relativePath, resolved.entryShift, resolved.entryOperation};
        }
    }
    return std::nullopt;
}

void TexturePackBinding::addReplacement(uint64_t hash, const std::string &relativePath, ReplacementShift shift) {
    if (!cache_.addReplacement(hash, relativePath, shift)) {
        std::fprintf(stderr, "Failed to replace the texture with %s.\n", relativePath.c_str());
    }
}

void TexturePackBinding::setReplacementShift(uint64_t hash, ReplacementShift shift) {
    cache_.setReplacementShift(hash, shift);
}

// Takes the cache's own enum, unlike setDefaultOperation, so Auto can be passed on for a single
// texture.
void TexturePackBinding::setReplacementOperation(uint64_t hash, ReplacementOperation operation) {
    cache_.setReplacementOperation(hash, operation);
}

} // namespace Lumir
