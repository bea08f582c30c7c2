// The replacement map: shared loaded textures, references, the LRU pool with
// its byte budget, clear, saving and pruning the editable database.
#include <gtest/gtest.h>

#include <xxhash.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "lumir/lumir_replacement_map.h"
#include "lumir/lumir_texture_cache.h"

using namespace Lumir;

namespace {

// Makes a texture with nothing set but its byte size. The test keeps ownership through the
// unique_ptr and hands the map raw pointers, so whatever comes back in a toDelete list is only
// compared, never deleted here.
std::unique_ptr<Texture> sized(uint64_t bytes) {
    auto texture = std::make_unique<Texture>();
    texture->memorySize = bytes;
    return texture;
}

TEST(ReplacementMap, KeysAreTheIndexAndPathHashed) {
    // The explicit length of 4 is needed because the literal contains zero bytes, which would
    // otherwise end the string early. The index 0x102 is hashed as four bytes, lowest first: 02 01
    // 00 00, followed by the path without a terminator.
    const std::string bytes = std::string("\x02\x01\x00\x00", 4) + "tex/a.dds";
    EXPECT_EQ(ReplacementMap::hashFromRelativePath(0x102, "tex/a.dds"), XXH3_64bits(bytes.data(), bytes.size()));

    ReplacementMap map;
    auto a = sized(10), b = sized(10);
    map.addLoadedTexture(a.get(), 0, "tex/a.dds", true);
    map.addLoadedTexture(b.get(), 1, "tex/a.dds", true); // same path, other pack: its own entry
    EXPECT_EQ(map.getFromRelativePath(0, "tex/a.dds"), a.get());
    EXPECT_EQ(map.getFromRelativePath(1, "tex/a.dds"), b.get());
    EXPECT_EQ(map.getFromRelativePath(2, "tex/a.dds"), nullptr);
    EXPECT_EQ(map.loadedTextureMap.size(), 2u);
    // Two evictable entries of 10 bytes each. Neither has been referenced, so none of these bytes
    // count as used.
    EXPECT_EQ(map.cachedPoolBytes, 20u);
    EXPECT_EQ(map.usedPoolBytes, 0u);
}

// Follows one texture through reference counts 0, 1, 2, 1, 0. It is idle only at count 0, and only
// the steps between 0 and 1 move it or change usedPoolBytes.
TEST(ReplacementMap, ReferencesMoveTexturesOutOfAndBackIntoTheIdleList) {
    ReplacementMap map;
    auto a = sized(100);
    map.addLoadedTexture(a.get(), 0, "a.dds", true);
    ASSERT_EQ(map.idleTextureList.size(), 1u);
    map.incrementReference(a.get());
    map.incrementReference(a.get()); // a second hash using the same file
    EXPECT_TRUE(map.idleTextureList.empty());
    EXPECT_EQ(map.referenceCount(a.get()), 2u);
    // Still 100 after two references, because the size is charged once per texture and not once
    // per reference.
    EXPECT_EQ(map.usedPoolBytes, 100u);
    map.decrementReference(a.get());
    EXPECT_TRUE(map.idleTextureList.empty());
    map.decrementReference(a.get());
    EXPECT_EQ(map.idleTextureList.size(), 1u);
    EXPECT_EQ(map.usedPoolBytes, 0u);
    // cachedPoolBytes covers referenced and idle evictable textures alike, so taking and releasing
    // references leaves it unchanged.
    EXPECT_EQ(map.cachedPoolBytes, 100u);
    map.decrementReference(a.get()); // unreferenced: nothing to release
    EXPECT_EQ(map.usedPoolBytes, 0u);

    auto stranger = sized(5);
    map.incrementReference(stranger.get()); // never added: ignored
    EXPECT_EQ(map.usedPoolBytes, 0u);
}

TEST(ReplacementMap, EvictsTheLongestReleasedFirstDownToTheBudget) {
    ReplacementMap map;
    // The loop below indexes slot 0 directly, so the slot has to exist first.
    map.streamedPathSets.resize(1);
    auto a = sized(10), b = sized(10), c = sized(10), used = sized(10), preloaded = sized(50);
    // The first element spells out std::pair so that the list's element type can be deduced; the
    // other braces then convert to it.
    for (auto [texture, path] : {std::pair{a.get(), "a"}, {b.get(), "b"}, {c.get(), "c"}, {used.get(), "used"}}) {
        map.addLoadedTexture(texture, 0, path, true);
        // Referencing each texture takes it off the idle list, so the later releases decide the
        // eviction order and not the order of adding.
        map.incrementReference(texture);
        map.streamedPathSets[0].insert(path);
    }
    map.addLoadedTexture(preloaded.get(), 0, "pre", false); // counts in no pool
    // Released in the order A, B, C; `used` stays referenced.
    map.decrementReference(a.get());
    map.decrementReference(b.get());
    map.decrementReference(c.get());
    // Four evictable textures of 10 bytes give 40; the 50 preloaded bytes are left out.
    EXPECT_EQ(map.cachedPoolBytes, 40u);
    EXPECT_EQ(map.usedPoolBytes, 10u);

    std::vector<Texture *> toDelete;
    map.maxPoolBytes = 40; // at the budget: nothing
    map.evict(toDelete);
    EXPECT_TRUE(toDelete.empty());

    // 40 exceeds 30, and dropping A leaves exactly 30, so eviction stops there. It also removes
    // the path from the pack's streamed set.
    map.maxPoolBytes = 30; // over by one texture: A only
    map.evict(toDelete);
    EXPECT_EQ(toDelete, (std::vector<Texture *>{a.get()}));
    EXPECT_EQ(map.getFromRelativePath(0, "a"), nullptr);
    EXPECT_EQ(map.streamedPathSets[0].count("a"), 0u);
    EXPECT_EQ(map.streamedPathSets[0].count("b"), 1u);

    map.maxPoolBytes = 0; // referenced and preloaded textures survive any budget
    // Emptied so that the comparison below sees this pass alone, with B before C as they were
    // released.
    toDelete.clear();
    map.evict(toDelete);
    EXPECT_EQ(toDelete, (std::vector<Texture *>{b.get(), c.get()}));
    // The referenced texture keeps the pool at 10 bytes over a budget of 0, so eviction has to end
    // when no idle texture is left, even with the budget unmet.
    EXPECT_EQ(map.cachedPoolBytes, 10u);
    EXPECT_EQ(map.getFromRelativePath(0, "used"), used.get());
    EXPECT_EQ(map.getFromRelativePath(0, "pre"), preloaded.get());
    EXPECT_EQ(map.evictableTextureMap.size(), 1u);
}

TEST(ReplacementMap, AFailedLoadIsRecordedWithoutPoolAccounting) {
    ReplacementMap map;
    map.maxPoolBytes = 0;
    map.addLoadedTexture(nullptr, 0, "broken.png", true);
    EXPECT_EQ(map.getFromRelativePath(0, "broken.png"), nullptr);
    // A lookup gives nullptr for a failed load and for an unknown path alike, so the entry count
    // is what shows that the failure was recorded.
    EXPECT_EQ(map.loadedTextureMap.size(), 1u);
    EXPECT_TRUE(map.idleTextureList.empty());
    EXPECT_TRUE(map.evictableTextureMap.empty());
    EXPECT_EQ(map.cachedPoolBytes, 0u);
    std::vector<Texture *> toDelete;
    // Neither eviction nor clearing may hand a null pointer to the caller for deletion.
    map.evict(toDelete);
    map.clear(toDelete);
    EXPECT_TRUE(toDelete.empty());
}

TEST(ReplacementMap, ASecondTextureForALoadedFileNeverLeavesOneBehind) {
    ReplacementMap map;
    auto first = sized(10), second = sized(20), third = sized(30);
    map.addLoadedTexture(first.get(), 0, "a", true);
    map.addLoadedTexture(second.get(), 0, "a", true); // the first is unused: replaced
    EXPECT_EQ(map.getFromRelativePath(0, "a"), second.get());
    // 20 and not 30: the replaced texture's 10 bytes leave the pool as the new one's 20 enter.
    EXPECT_EQ(map.cachedPoolBytes, 20u);
    EXPECT_EQ(map.idleTextureList.size(), 1u);
    map.incrementReference(second.get());
    map.addLoadedTexture(third.get(), 0, "a", true); // the second is in use: it stays
    EXPECT_EQ(map.getFromRelativePath(0, "a"), second.get());
    std::vector<Texture *> toDelete;
    // Textures displaced by a duplicate add are handed out by the next evict call. Here that is
    // the replaced first and the rejected third, while the referenced second stays in the map.
    map.evict(toDelete);
    // Both lists are sorted because the order in which displaced textures come back is not part of
    // what is tested.
    std::sort(toDelete.begin(), toDelete.end());
    std::vector<Texture *> expected{first.get(), third.get()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(toDelete, expected);
}

TEST(ReplacementMap, ClearHandsBackEveryTextureAndKeepsThePacks) {
    ReplacementMap map;
    auto a = sized(1), b = sized(1), c = sized(1), low1 = sized(1), low2 = sized(1);
    map.fileSystems.push_back(std::make_unique<FileSystemDirectory>("/nonexistent"));
    map.resolvedPathMaps.resize(1);
    map.streamWaitingMaps.resize(1);
    map.replacementDirectories.push_back({"/packs/one", ""});
    map.hashVersionsInUse = {4, 5};
    map.databaseEditable = true;
    map.database.addReplacement({"kept", {"1", ""}});
    map.maxPoolBytes = 77;
    map.addLoadedTexture(a.get(), 0, "a", true);
    map.addLoadedTexture(b.get(), 0, "b", true);
    map.incrementReference(b.get());
    map.addLoadedTexture(c.get(), 0, "c", false);
    // Low-mip textures are put straight into their own map, outside the pool counts, yet clear
    // must hand them back as well.
    map.lowMipCacheTextures["x"].texture = low1.get();
    map.lowMipCacheTextures["y"].texture = low2.get();

    std::vector<Texture *> toDelete;
    map.clear(toDelete);
    // The idle a, the referenced b, the preloaded c and the two low-mip textures: clear ignores
    // references, unlike evict.
    EXPECT_EQ(toDelete.size(), 5u);
    EXPECT_TRUE(map.loadedTextureMap.empty());
    EXPECT_TRUE(map.evictableTextureMap.empty());
    EXPECT_TRUE(map.idleTextureList.empty());
    EXPECT_TRUE(map.lowMipCacheTextures.empty());
    EXPECT_TRUE(map.replacementDirectories.empty());
    EXPECT_TRUE(map.hashVersionsInUse.empty());
    EXPECT_TRUE(map.streamWaitingMaps.empty());
    EXPECT_FALSE(map.databaseEditable);
    EXPECT_EQ(map.usedPoolBytes, 0u);
    EXPECT_EQ(map.cachedPoolBytes, 0u);
    // From here on, what survives a clear: the file systems, their resolved paths, the database
    // entries and the budget.
    EXPECT_EQ(map.fileSystems.size(), 1u);
    EXPECT_EQ(map.resolvedPathMaps.size(), 1u);
    EXPECT_EQ(map.database.textures.size(), 1u);
    EXPECT_EQ(map.maxPoolBytes, 77u);
}

TEST(ReplacementMap, PruningKeepsPathsAndWhatTheFirstPackResolved) {
    ReplacementMap map;
    // Assigned straight to the vector, bypassing addReplacement, so the lookups by hash at the end
    // depend on what pruning leaves behind.
    map.database.textures = {
        {"explicit", {"1", ""}}, // has a path: kept
        {"", {"2", ""}},         // resolved: kept
        {"", {"3", ""}},         // not resolved: dropped
        {"", {"4", ""}},         // resolved without a file: dropped
        {"", {"5", ""}},         // resolved only by a second pack: dropped
    };
    map.resolvedPathMaps.resize(2);
    // The outer index is the pack and the inner key is the hash that the database entry holds as
    // text.
    map.resolvedPathMaps[0][2].relativePath = "2.dds";
    map.resolvedPathMaps[0][4].relativePath = "";
    map.resolvedPathMaps[1][5].relativePath = "5.dds";
    map.removeUnusedEntriesFromDatabase();
    ASSERT_EQ(map.database.textures.size(), 2u);
    EXPECT_EQ(map.database.textures[0].path, "explicit");
    EXPECT_EQ(map.database.textures[1].hashes.lumir, "2");
    // Lookup by hash has to agree with the pruned list; a dropped hash yields an entry with empty
    // hashes.
    EXPECT_EQ(map.database.getReplacement(uint64_t(2)).hashes.lumir, "2");
    EXPECT_TRUE(map.database.getReplacement(uint64_t(3)).hashes.lumir.empty());
}

TEST(ReplacementMap, ANewMapHoldsTheDefaultDatabase) {
    ReplacementMap map;
    std::ostringstream out;
    ASSERT_TRUE(map.saveDatabase(out));
    const std::string text = out.str();
    for (const char *key : {"\"configuration\"", "\"extraFiles\"", "\"operationFilters\"", "\"shiftFilters\"",
                            "\"textures\""}) {
        // The newline and exactly four spaces before the quote pin each key to the first
        // indentation level, so a nested key of the same name would not match.
        EXPECT_NE(text.find(std::string("\n    ") + key), std::string::npos) << key;
    }
    EXPECT_EQ(text.back(), '\n');
    EXPECT_FALSE(map.databaseEditable);
    EXPECT_EQ(map.maxPoolBytes, 0u);
}

} // namespace
