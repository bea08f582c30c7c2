// The developer window's texture-pack controls on a real texture cache
// without a GPU: pack loading through the Textures tab's interface, the
// debugger's "Replace" writing a database entry that is then saved, shift
// and operation edits reaching the entry, the enumeration mapping, and the
// game editor bound to the frame state's cache.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>

#include "lumir/lumir_state.h"
#include "lumir/lumir_texture_cache.h"
#include "lumir/lumir_texture_pack_binding.h"
#include "lumir_temp_folder.h"
#include "lumir_texture_packs.h"

using namespace Lumir;
using namespace LumirTest;
namespace fs = std::filesystem;

namespace {

// PackedHash is in the database of each pack folderPack builds. NewHash has no entry until a test
// adds one, so it also serves as the hash that must not be found.
constexpr uint64_t PackedHash = 0x1111222233334444ull, NewHash = 0x5555666677778888ull;

// A loose folder pack replacing PackedHash with "tex/a.png", holding a second
// image "tex/b.png" that no entry uses yet.
fs::path folderPack(const fs::path &root, const std::string &name) {
    // The database names the image as "tex/a", without the extension, although the file on disk is
    // tex/a.png. The tests rely on this difference to tell a stored path from a resolved one.
    const fs::path folder = root / name;
    writeFile(folder / "tex/a.png", pngImage(4, 4));
    writeFile(folder / "tex/b.png", pngImage(4, 4, 0x00FF00FF));
    writeFile(folder / ReplacementDatabaseFilename, packDatabase({{PackedHash, "tex/a"}}));
    return folder;
}

ReplacementTexture entry(TextureCache &cache, uint64_t hash) {
    // The lock covers only the lookup. The entry is returned by value, so callers can compare its
    // fields after the mutex has been released.
    std::lock_guard lock(cache.textureMapMutex);
    return cache.textureMap.replacementMap.database.getReplacement(hash);
}

// A cache without a GPU, the binding over it as both interfaces, and one
// loose folder pack "a".
class TexturePackBindingTest : public testing::Test {
protected:
    // Declaration order matters here: the folder must exist before the pack is written into it,
    // and the cache before the binding that refers to it. Destruction runs in reverse, so the
    // folder goes last.
    TempFolder temp{"lumir-pack-binding"};
    fs::path a = folderPack(temp.path, "a");
    TextureCache cache{nullptr, nullptr, nullptr};
    TexturePackBinding binding{cache};
    // Both references name the same object, so a change made through one interface can be checked
    // through the other.
    TexturePackControls &packs = binding;
    DebuggerTexturePacks &debugger = binding;
};

TEST_F(TexturePackBindingTest, LoadsListsAndUnloadsPacksThroughTheTexturesTab) {
    const fs::path b = folderPack(temp.path, "b");

    packs.loadPack(a);
    EXPECT_EQ(packs.loadedPacks(), std::vector<fs::path>{a});
    EXPECT_TRUE(packs.databaseEditable());
    EXPECT_TRUE(debugger.replacementsEditable());
    EXPECT_EQ(debugger.packDirectory(), a);
    EXPECT_EQ(debugger.databaseHashVersion(), 5u);
    EXPECT_EQ(packs.defaultOperation(), TexturePackControls::Operation::Stall); // the pack's own default
    const auto found = debugger.findReplacement(PackedHash);
    ASSERT_TRUE(found.has_value());
    // The lookup gives the path of the real file, extension included, while the database entry
    // holds only "tex/a".
    EXPECT_EQ(found->relativePath, "tex/a.png");
    EXPECT_FALSE(debugger.findReplacement(NewHash).has_value());

    // With two packs loaded, lookups still work but editing is off and there is no single pack
    // directory to report. Both packs replace PackedHash, so the lookup below shows only that an
    // entry is found, not which pack supplied it.
    packs.loadPacks({a, b});
    EXPECT_EQ(packs.loadedPacks(), (std::vector<fs::path>{a, b}));
    EXPECT_FALSE(packs.databaseEditable());
    EXPECT_FALSE(debugger.replacementsEditable());
    EXPECT_EQ(debugger.packDirectory(), fs::path());
    ASSERT_TRUE(debugger.findReplacement(PackedHash).has_value());

    // A pack that cannot be opened leaves none loaded.
    testing::internal::CaptureStderr();
    // Two packs are loaded at this point, so the empty list below shows that a failed load also
    // drops what was there before. The captured text is thrown away; capturing it only keeps the
    // expected message out of the test output.
    packs.loadPack(temp.path / "missing");
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(packs.loadedPacks().empty());

    // Loading again gives unloadPacks something to unload; after the failed load the checks below
    // would pass without it.
    packs.loadPack(a);
    packs.unloadPacks();
    EXPECT_TRUE(packs.loadedPacks().empty());
    EXPECT_FALSE(packs.databaseEditable());
    EXPECT_FALSE(debugger.findReplacement(PackedHash).has_value());
    const TexturePackControls::PoolStats pool = packs.poolStats();
    EXPECT_EQ(pool.usedBytes, 0u);
    // The average must be exactly zero when nothing is loaded. A division by a zero count would
    // give NaN, which fails this comparison.
    EXPECT_EQ(packs.averageStreamLoadMicroseconds(), 0.0);
}

TEST_F(TexturePackBindingTest, ReplaceWritesTheEntryAndSaveWritesTheDatabase) {
    packs.loadPack(a);

    // The path is given with its extension, as a file in the pack. The checks below expect the
    // lookup to return it unchanged and the database entry to hold "tex/b".
    debugger.addReplacement(NewHash, "tex/b.png", ReplacementShift::None);
    const auto found = debugger.findReplacement(NewHash);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->relativePath, "tex/b.png");
    EXPECT_EQ(found->shift, ReplacementShift::None);
    EXPECT_EQ(entry(cache, NewHash).path, "tex/b");

    // A file that is not in the pack adds nothing and says so.
    testing::internal::CaptureStderr();
    debugger.addReplacement(0x42, "tex/none.png", ReplacementShift::Half);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("tex/none.png"), std::string::npos);
    EXPECT_FALSE(debugger.findReplacement(0x42).has_value());

    packs.saveDatabase();
    // The file is read back from disk, so the check covers what was written and not what the cache
    // holds in memory.
    const nlohmann::json saved = nlohmann::json::parse(readFile(a / ReplacementDatabaseFilename));
    const ReplacementDatabase database = saved.get<ReplacementDatabase>();
    // Two entries: the pack's own and the one for NewHash, which comes after it at index 1. The
    // refused 0x42 must not have left a third.
    ASSERT_EQ(database.textures.size(), 2u);
    EXPECT_EQ(database.textures[1].path, "tex/b");
    EXPECT_EQ(database.textures[1].hashes.lumir, ReplacementDatabase::hashToString(NewHash));
    EXPECT_EQ(database.textures[1].shift, ReplacementShift::None);
    // Saving must also leave a file with the added ".old" suffix beside the database. Only its
    // existence is checked, not its content.
    EXPECT_TRUE(fs::exists(a / (ReplacementDatabaseFilename + ".old")));
}

TEST_F(TexturePackBindingTest, ShiftAndOperationEditsReachTheEntryAndTheDefaults) {
    packs.loadPack(a);

    debugger.setReplacementShift(PackedHash, ReplacementShift::None);
    debugger.setReplacementOperation(PackedHash, ReplacementOperation::Preload);
    // Each edit is checked twice, first in the raw database entry and then through the debugger's
    // lookup, so neither path can lag behind the other.
    EXPECT_EQ(entry(cache, PackedHash).shift, ReplacementShift::None);
    EXPECT_EQ(entry(cache, PackedHash).operation, ReplacementOperation::Preload);
    const auto found = debugger.findReplacement(PackedHash);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->shift, ReplacementShift::None);
    EXPECT_EQ(found->operation, ReplacementOperation::Preload);

    packs.setDefaultShift(TexturePackControls::Shift::None);
    packs.setDefaultOperation(TexturePackControls::Operation::Stream);
    EXPECT_EQ(packs.defaultShift(), TexturePackControls::Shift::None);
    EXPECT_EQ(packs.defaultOperation(), TexturePackControls::Operation::Stream);
    {
        // The configuration is a reference into the cache's database, so the lock is held for as
        // long as it is read.
        std::lock_guard lock(cache.textureMapMutex);
        const ReplacementConfiguration &configuration = cache.textureMap.replacementMap.database.configuration;
        EXPECT_EQ(configuration.defaultShift, ReplacementShift::None);
        EXPECT_EQ(configuration.defaultOperation, ReplacementOperation::Stream);
    }
}

TEST(TexturePackBinding, EnumerationsMapByMeaning) {
    using Shift = TexturePackControls::Shift;
    using Operation = TexturePackControls::Operation;
    // Each row is checked in both directions, so a mapping that swaps two values or works only one
    // way fails.
    const struct {
        Shift control;
        ReplacementShift cache;
    } shifts[] = {{Shift::None, ReplacementShift::None}, {Shift::Half, ReplacementShift::Half}};
    for (const auto &row : shifts) {
        EXPECT_EQ(toReplacementShift(row.control), row.cache);
        EXPECT_EQ(toControlShift(row.cache), row.control);
    }
    const struct {
        Operation control;
        ReplacementOperation cache;
    } operations[] = {{Operation::Preload, ReplacementOperation::Preload},
                      {Operation::Stream, ReplacementOperation::Stream},
                      {Operation::Stall, ReplacementOperation::Stall}};
    for (const auto &row : operations) {
        EXPECT_EQ(toReplacementOperation(row.control), row.cache);
        EXPECT_EQ(toControlOperation(row.cache), row.control);
    }
    // A database default of Auto reads as the database's own default.
    EXPECT_EQ(toControlShift(ReplacementShift::Auto), Shift::Half);
    // Auto does not survive a round trip: it reads as Stream, and Stream maps back to Stream. For
    // shifts, Half and Auto both read as Half.
    EXPECT_EQ(toControlOperation(ReplacementOperation::Auto), Operation::Stream);
}

TEST(TexturePackBinding, TheGameEditorIsBoundToTheStatesTextureCache) {
    TempFolder temp("lumir-pack-binding");
    const fs::path a = folderPack(temp.path, "a");
    std::vector<uint8_t> rdram(0x10000);
    State state(rdram.data(), rdram.size());
    {
        // The state has no texture cache yet, so both pack interfaces must be null rather than
        // point at a binding without a cache.
        const GameEditorContext context = bindGameEditor(state);
        EXPECT_EQ(context.packs, nullptr);
        EXPECT_EQ(context.debugger.texturePacks, nullptr);
    }
    TextureCache cache(nullptr, nullptr, nullptr);
    state.external.textureCache = &cache;
    // Binding is done again after the cache pointer is set, and this second context must carry
    // both interfaces.
    const GameEditorContext context = bindGameEditor(state);
    ASSERT_NE(context.packs, nullptr);
    ASSERT_NE(context.debugger.texturePacks, nullptr);
    context.packs->loadPack(a);
    // The pack was loaded through the context but is looked up on the cache itself, which shows
    // that the binding works on this cache and not on one of its own.
    EXPECT_TRUE(cache.hasReplacement(PackedHash));
    EXPECT_TRUE(context.debugger.texturePacks->replacementsEditable());
}

} // namespace
