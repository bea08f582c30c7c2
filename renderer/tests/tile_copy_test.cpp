// Framebuffer tile copies on the interpreter side: TMEM regions, the copy a
// draw samples, the pool of copy ids, and loads from framebuffer memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "lumir/lumir_render_target_manager.h"
#include "lumir/lumir_render_worker.h"
#include "lumir/lumir_state.h"
#include "lumir_recording_device.h"
#include "lumir_test_renderer.h"

using namespace lumir_test;
using namespace Lumir;
using lumir_test::rdp::operator+;

namespace {

using Region = std::pair<uint32_t, uint32_t>;

// Keeps list order and exclusive ends, so a comparison checks the order of regions as well as
// their bounds. A 50-word load at word 100 reads as {100, 150}.
std::vector<Region> ranges(const FramebufferManager &m) {
    std::vector<Region> out;
    for (const FramebufferManager::RegionTMEM &r : m.regionsTMEM) out.emplace_back(r.tmemStart, r.tmemEnd);
    return out;
}

// Sets the right and bottom edges but leaves left and top as FramebufferTile initialises them.
// Both edges are exclusive: with the top at row 0, a bottom of 8 is matched as a height of 8.
// lineWidth counts texels of the given size, not TMEM words.
FramebufferTile validTile(uint8_t siz, uint8_t fmt, uint32_t lineWidth, uint32_t width = 64, uint32_t height = 8) {
    FramebufferTile t;
    t.address = 0x100000;
    t.siz = siz;
    t.fmt = fmt;
    t.right = width;
    t.bottom = height;
    t.lineWidth = lineWidth;
    return t;
}

// A region [start, end) holding `tile` under copy id `id`.
void addRegion(FramebufferManager &m, uint32_t start, uint32_t end, const FramebufferTile &tile, uint64_t id,
               bool overlap = false) {
    // With the 32-bit flag false and a nonzero length, the insert appends exactly one region, so
    // back() is the one just made. The insert records just an address, so the tile and its copy id
    // have to be assigned afterwards.
    m.insertRegionsTMEM(tile.address, start, end - start, 511, false, overlap, nullptr);
    m.regionsTMEM.back().tile = tile;
    m.regionsTMEM.back().tileCopyId = id;
}

TEST(TileCopyRegions, InsertKeepsRangesAndNamesTheNewOnes) {
    FramebufferManager m;
    std::vector<uint32_t> out{99};
    m.insertRegionsTMEM(0x100000, 100, 50, 511, true, true, &out);
    EXPECT_EQ(ranges(m), (std::vector<Region>{{100, 150}, {356, 406}}));
    EXPECT_EQ(out, (std::vector<uint32_t>{0, 1}));
    EXPECT_TRUE(m.regionsTMEM[1].framebufferOverlap);
    EXPECT_EQ(m.regionsTMEM[1].tile.address, 0x100000u);
    // The address is known as soon as the region exists, but the tile stays invalid until a copy
    // is attached. Code that reads a region must test valid() and not the address.
    EXPECT_FALSE(m.regionsTMEM[1].tile.valid());
    // Not wrapped: the mask applies to the start only, and TMEM ends the region.
    m.insertRegionsTMEM(0x100000, 400 + 512, 300, 511, false, false, &out);
    // (400 + 512) & 511 is 400, and 400 + 300 would end at 700, so the region is cut at 512.
    EXPECT_EQ(ranges(m).back(), Region(400, 512));
    // A load of zero words adds no region, yet the output list is still cleared, so a caller never
    // sees the handles of the previous insert.
    m.insertRegionsTMEM(0x100000, 0, 0, 511, false, false, &out);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(m.regionsTMEM.size(), 3u);
}

TEST(TileCopyRegions, DiscardRemovesTrimsSplitsAndWraps) {
    struct Case {
        const char *name;
        std::vector<Region> before;
        // In the wrapping case, 30 words from 500 cover 500..512 and then 0..18. {505, 510} lies
        // inside and goes, {10, 20} keeps 18..20, {490, 502} keeps 490..500, and {20, 30} is
        // untouched and so keeps its valid tile.
        uint32_t start, words;
        std::vector<Region> after;
        std::vector<bool> validAfter; // a partly overwritten region keeps no tile
    } cases[] = {
        {"inside is removed", {{16, 32}}, 0, 64, {}, {}},
        {"sticking out at the end keeps its tail", {{16, 48}}, 0, 32, {{32, 48}}, {false}},
        {"sticking out at the start keeps its head", {{0, 24}}, 16, 32, {{0, 16}}, {false}},
        {"covering the range splits", {{0, 64}}, 16, 16, {{0, 16}, {32, 64}}, {false, false}},
        {"covering to the end keeps the head", {{0, 32}}, 16, 16, {{0, 16}}, {false}},
        {"no overlap is kept", {{0, 16}, {32, 48}}, 16, 16, {{0, 16}, {32, 48}}, {true, true}},
        {"wraps past the end of TMEM",
         {{505, 510}, {10, 20}, {20, 30}, {490, 502}},
         500,
         30,
         {{18, 20}, {20, 30}, {490, 500}},
         {false, true, false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FramebufferManager m;
        for (const Region &r : c.before) addRegion(m, r.first, r.second, validTile(2, 0, 64), 7);
        m.discardRegionsTMEM(c.start, c.words, 511, false);
        EXPECT_EQ(ranges(m), c.after);
        // The range comparison above does not stop the test when it fails, so the loop is bounded
        // by both lists to avoid indexing past the shorter one.
        for (size_t i = 0; i < m.regionsTMEM.size() && i < c.validAfter.size(); i++) {
            EXPECT_EQ(m.regionsTMEM[i].tile.valid(), c.validAfter[i]) << i;
            // Trimming invalidates the tile but leaves the copy id in place. A nonzero id on a
            // region therefore does not prove that its copy can be sampled; the tile has to be
            // valid too.
            EXPECT_EQ(m.regionsTMEM[i].tileCopyId, 7u);
        }
    }
}

// A load over what an earlier load recorded leaves nothing of it behind:
// before, a 32-bit RGBA load kept the upper half an earlier one recorded,
// and a region running past TMEM's end kept its part past the end, so a
// loop of loads added regions that every later load and draw walked.
TEST(TileCopyRegions, ALoadOverAnEarlierOneLeavesNoneOfItsRegions) {
    FramebufferManager m;
    // Records 100..150 and 356..406. The discard that follows takes the same start, length, mask
    // and 32-bit flag, and has to clear both halves.
    m.insertRegionsTMEM(0x100000, 100, 50, 255, true, false, nullptr);
    m.discardRegionsTMEM(100, 50, 255, true);
    EXPECT_TRUE(m.regionsTMEM.empty()) << "both halves of a 32-bit load";
    m.insertRegionsTMEM(0x100000, 400, 300, 511, false, false, nullptr);
    m.discardRegionsTMEM(0, 512, 511, false);
    EXPECT_TRUE(m.regionsTMEM.empty()) << "a region that ran past the end";

    // Alternates 32-bit and other loads, with lengths from 64 to 512 words. For i = 1 the start is
    // 37 and the length 165. Discarding before inserting matters: the other way round, the discard
    // would remove the region that was just recorded.
    for (uint32_t i = 0; i < 1000; i++) {
        const bool rgba32 = i % 2 == 0;
        const uint32_t mask = rgba32 ? 255 : 511, start = (i * 37) & mask, words = 64 + (i * 101) % 449;
        m.discardRegionsTMEM(start, words, mask, rgba32);
        m.insertRegionsTMEM(0x100000, start, words, mask, rgba32, true, nullptr);
    }
    EXPECT_LE(m.regionsTMEM.size(), 8u);
}

TEST(TileCopyRegions, ChecksMatchReinterpretOrRefuse) {
    struct Case {
        const char *name;
        FramebufferTile tile;
        uint32_t lineWidth;
        uint8_t siz, fmt;
        // An id of 0 stands for a refused match, since real copy ids start at 1. For such cases
        // the loop compares just the id and the width.
        uint64_t id;
        // The width is the tile's width in texels of the sampled size. 32 texels of 16 bits are 64
        // bytes, so they read as 64 texels at 8 bits or 16 at 32 bits. The line must scale the
        // same way: 64 is accepted for the 8-bit read, 48 is not.
        uint32_t width;
        // Depth read as 16-bit RGBA counts as the same format, while 16-bit IA read as RGBA does
        // not. An 8-bit tile asks for reinterpretation even when size and format both agree.
        bool reinterpret;
    } cases[] = {
        {"read as written", validTile(2, 0, 32, 32), 32, 2, 0, 5, 32, false},
        {"16-bit RGBA as 8-bit CI at twice the line", validTile(2, 0, 32, 32), 64, 1, 2, 5, 64, true},
        {"8-bit at a line that does not scale", validTile(2, 0, 32, 32), 48, 1, 2, 0, 0, false},
        {"16-bit as 32-bit at half the line", validTile(2, 0, 32, 32), 16, 3, 3, 5, 16, true},
        {"depth as 16-bit RGBA", validTile(2, DepthImageFormat, 32, 32), 32, 2, 0, 5, 32, false},
        {"16-bit IA as 16-bit RGBA", validTile(2, 3, 32, 32), 32, 2, 0, 5, 32, true},
        {"an 8-bit framebuffer is always reinterpreted", validTile(1, 2, 32, 32), 32, 1, 2, 5, 32, true},
        {"wider line at a larger size", validTile(1, 0, 64, 32), 64, 2, 0, 0, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FramebufferManager m;
        addRegion(m, 0, 64, c.tile, 5);
        // Word 10 lies inside the region 0..64 and not at its start, so the check has to find the
        // region by containment.
        const TileCopyMatch match = m.checkTileCopyTMEM(10, c.lineWidth, c.siz, c.fmt, 0);
        EXPECT_EQ(match.tileCopyId, c.id);
        EXPECT_EQ(match.width, c.width);
        if (c.id != 0) {
            EXPECT_EQ(match.reinterpret, c.reinterpret);
            // Reinterpretation changes texels per row but not the number of rows, so the height
            // stays 8. The match reports the size and format the copy was made with, next to the
            // line width it is being sampled with.
            EXPECT_EQ(match.height, 8u);
            EXPECT_EQ(match.siz, c.tile.siz);
            EXPECT_EQ(match.fmt, c.tile.fmt);
            EXPECT_EQ(match.lineWidth, c.lineWidth);
        }
    }
}

TEST(TileCopyRegions, RGBA32NeedsBothHalvesAndOverlapSurvivesLostTiles) {
    FramebufferManager m;
    std::vector<uint32_t> out;
    m.insertRegionsTMEM(0x100000, 100, 50, 255, true, false, &out);
    // The handles are indices into regionsTMEM, so they hold just as long as no insert or discard
    // changes the list. Here they are 0 for the lower half and 1 for the upper.
    for (uint32_t handle : out) {
        m.regionsTMEM[handle].tile = validTile(3, 0, 16);
        m.regionsTMEM[handle].tileCopyId = 9;
    }
    // Word 376 falls in the upper half, 356..406. A 32-bit sample needs its lower and upper words
    // from the same copy, and both regions name copy 9.
    EXPECT_EQ(m.checkTileCopyTMEM(120 + 256, 16, 3, 0, 0).tileCopyId, 9u);
    // Now the lower half names copy 9 and the upper half copy 10. Sampling either would mix two
    // sources, so the check refuses with id 0.
    m.regionsTMEM[1].tileCopyId = 10;
    EXPECT_EQ(m.checkTileCopyTMEM(120, 16, 3, 0, 0).tileCopyId, 0u);

    FramebufferManager overlap;
    // This region never receives a tile, so there is no copy to sample. The overlap flag is still
    // reported, which lets a draw know that its TMEM came from a framebuffer. Word 64 is the
    // exclusive end and reports nothing.
    overlap.insertRegionsTMEM(0x100000, 0, 64, 511, false, true, nullptr);
    const TileCopyMatch match = overlap.checkTileCopyTMEM(3, 16, 2, 0, 0);
    EXPECT_EQ(match.tileCopyId, 0u);
    EXPECT_TRUE(match.framebufferOverlap);
    EXPECT_FALSE(overlap.checkTileCopyTMEM(64, 16, 2, 0, 0).framebufferOverlap);
}

// The lists below are written in ascending id order, so they rely on tileCopies being walked in
// that order.
std::vector<uint64_t> copyIds(const FramebufferManager &m) {
    std::vector<uint64_t> ids;
    for (const auto &[id, copy] : m.tileCopies) ids.push_back(id);
    return ids;
}

TEST(TileCopyIds, PooledBySizeAcrossFramesAndReleasedWhenIdle) {
    FramebufferManager m;
    EXPECT_EQ(m.findTileCopyId(100, 40), 1u);
    // The first copy is already taken in this frame, so a second request of the same size needs an
    // id of its own. Both become available again after clearUsedTileCopies.
    EXPECT_EQ(m.findTileCopyId(100, 40), 2u) << "once per frame";
    EXPECT_EQ(m.findTileCopyId(300, 10), 3u);
    m.clearUsedTileCopies();
    // The next frame reuses them by rounded size, without any texture on this side.
    EXPECT_EQ(m.findTileCopyId(97, 33), 1u);
    // Sizes are rounded for choosing a copy, but the copy remembers the size that was asked for:
    // 97, not the rounded width.
    EXPECT_EQ(m.tileCopies[1].usedWidth, 97u);
    EXPECT_EQ(m.findTileCopyId(100, 40), 2u);
    // Copies 1 and 2 are both taken by now, so the third request of this size makes copy 4. 40 and
    // 65 rows round to different sizes, so the next request cannot share any of the three and
    // makes copy 5.
    EXPECT_EQ(m.findTileCopyId(100, 40), 4u);
    EXPECT_EQ(m.findTileCopyId(100, 65), 5u);
    EXPECT_EQ(m.tileCopies[4].usedTimestamp, m.getUsedTimestamp());

    // Copy 1 stays in use; 3 was last handed out a frame before 2, 4 and 5.
    for (uint64_t f = 0; f < FramebufferManager::TileCopyIdleFrames; f++) {
        // One request per frame takes copy 1 again and leaves the others to age. Copies 2, 4 and 5
        // reach an age of exactly TileCopyIdleFrames here and survive; copy 3 is one frame older
        // and is released. The clear after the loop passes the limit for the other three.
        m.clearUsedTileCopies();
        EXPECT_EQ(m.findTileCopyId(100, 40), 1u);
    }
    EXPECT_EQ(copyIds(m), (std::vector<uint64_t>{1, 2, 4, 5}));
    m.clearUsedTileCopies();
    EXPECT_EQ(copyIds(m), (std::vector<uint64_t>{1}));
    EXPECT_EQ(m.findTileCopyId(100, 40), 1u);
    // The highest id so far was 5, so the new copy gets 6 although 2, 4 and 5 are free. Reusing
    // one would let it name a texture that the render side still holds for the old copy.
    EXPECT_EQ(m.findTileCopyId(100, 40), 6u) << "a released id is never handed out again";
    EXPECT_EQ(m.findTileCopyId(300, 10), 7u);

    // A copy of a new size every frame: the pool stays bounded.
    for (uint32_t f = 0; f < 500; f++) {
        m.clearUsedTileCopies();
        m.findTileCopyId(32 * (f + 1), 8);
    }
    EXPECT_LE(m.tileCopies.size(), FramebufferManager::TileCopyIdleFrames + 1);
    // The index by size must shrink with the pool. Otherwise 500 distinct widths would leave 500
    // entries behind, even with the copies themselves released.
    EXPECT_LE(m.tileCopySizes.size(), FramebufferManager::TileCopyIdleFrames + 1);

    const uint32_t shift[2] = {1, 0}, mask[2] = {0xFFFFFFFE, 0xFFFFFFFF};
    const FramebufferOperation op = FramebufferManager::makeTileReintepretation(1, 2, 0, 4, 1, 2, false, true, shift,
                                                                                mask, 0xABC, 2);
    EXPECT_EQ(op.type, FramebufferOperation::ReinterpretTile);
    EXPECT_EQ(op.reinterpretTile.dstTileId, 4u);
    EXPECT_EQ(op.reinterpretTile.texelMask[0], 0xFFFFFFFEu);
    EXPECT_EQ(op.reinterpretTile.tlutHash, 0xABCu);
}

TEST(TileCopyRender, SetupSizesCopiesAndReinterpretations) {
    // The device is declared first, so it is destroyed last and outlives the worker, the targets
    // and the textures held by the manager.
    RecordingDevice device;
    RenderWorker worker{&device, "test", orvane::RenderCommandListType::DIRECT};
    RenderTargetManager targets;
    FramebufferManager m;
    // A copy can be set up just for a framebuffer the manager knows. This registers the one at
    // 0x100000; the later tile at 0x200000 has none and is ignored.
    m.get(0x100000, 2, 320, 240);
    FramebufferTile tile = validTile(2, 0, 64);
    tile.left = 32;
    tile.top = 10;
    tile.right = 96;
    tile.bottom = 11;
    const uint64_t id = m.findTileCopyId(64, 1);
    std::unordered_set<RenderTarget *> resized;
    // The tile is 64 by 1 texels at (32, 10). At a scale of 2 that becomes 128 by 2 pixels at (64,
    // 20), and the texture is rounded up to 128 by 32.
    m.createTileCopySetup(&worker, FramebufferManager::makeTileCopyTMEM(id, tile), {2.0f, 2.0f}, targets, &resized);
    const FramebufferManager::TileCopy &copy = m.tileCopies.at(id);
    EXPECT_EQ(copy.usedWidth, 128u);
    EXPECT_EQ(copy.usedHeight, 2u);
    EXPECT_EQ(copy.left, 64u);
    EXPECT_EQ(copy.top, 20u);
    EXPECT_EQ(copy.textureWidth, 128u);
    EXPECT_EQ(copy.textureHeight, 32u);
    EXPECT_TRUE(copy.newTexture);
    ASSERT_NE(copy.texture, nullptr);
    // The test for textures across frames finds tile copy textures by this same value, so a change
    // of flags has to be made in both places.
    EXPECT_EQ(copy.texture->getDesc().flags, 13u) << "render target, storage and compute writes";
    EXPECT_TRUE(copy.colorTargetResized);
    EXPECT_EQ(resized.size(), 1u);
    // The same copy again: nothing is re-created.
    const orvane::RenderTexture *texture = copy.texture.get();
    m.createTileCopySetup(&worker, FramebufferManager::makeTileCopyTMEM(id, tile), {2.0f, 2.0f}, targets, &resized);
    EXPECT_EQ(copy.texture.get(), texture);
    EXPECT_FALSE(copy.colorTargetResized);
    // A copy of a framebuffer that is gone is ignored.
    tile.address = 0x200000;
    FramebufferOperation gone = FramebufferManager::makeTileCopyTMEM(9, tile);
    m.createTileCopySetup(&worker, gone, {1.0f, 1.0f}, targets, &resized);
    EXPECT_TRUE(m.tileCopies.at(9).ignore);

    const uint32_t shift[2] = {0, 0}, mask[2] = {0xFFFFFFFF, 0xFFFFFFFF};
    // Overrides the width so that the cases below divide evenly. The height stays at the 2 rows
    // from the setup above.
    m.tileCopies.at(id).usedWidth = 200;
    struct Case {
        uint8_t dstSiz;
        uint32_t width;
        // The scale is the source width over the reinterpreted width. 200 pixels of 16 bits become
        // 400 at 8 bits, scale 0.5, or 100 at 32 bits, scale 2.
        float scale;
    } cases[] = {{1, 400, 0.5f}, {3, 100, 2.0f}, {2, 200, 1.0f}};
    for (const Case &c : cases) {
        // Gives ids 21 to 23, clear of the source copy and of the ignored copy 9, so each case
        // fills an entry of its own.
        const uint64_t dst = 20 + c.dstSiz;
        m.reinterpretTileSetup(&worker,
                               FramebufferManager::makeTileReintepretation(id, 2, 0, dst, c.dstSiz, 2, false, true,
                                                                           shift, mask, 0, 0),
                               {2.0f, 2.0f}, false);
        const FramebufferManager::TileCopy &r = m.tileCopies.at(dst);
        EXPECT_EQ(r.usedWidth, c.width);
        EXPECT_EQ(r.usedHeight, 2u);
        EXPECT_FLOAT_EQ(r.horizontalScale, c.scale);
        EXPECT_FALSE(r.ulScaleS);
        EXPECT_EQ(r.origin[0], 64u);
        EXPECT_NE(r.texture, nullptr);
    }
    // A source without a texture is ignored.
    m.reinterpretTileSetup(&worker,
                           FramebufferManager::makeTileReintepretation(9, 2, 0, 30, 1, 2, true, true, shift, mask, 0, 0),
                           {1.0f, 1.0f}, false);
    // Copy 9 has been ignored since its framebuffer was not found and never got a texture.
    // Reinterpreting from it must leave that mark standing.
    EXPECT_TRUE(m.tileCopies.at(9).ignore);
    m.destroyAllTileCopies();
    EXPECT_TRUE(m.tileCopies.empty());
}

TEST(TileCopyRender, TexturesFollowTheInterpreterSidesIdsAcrossFrames) {
    // The interpreter side hands out ids; the render side, a manager of its
    // own, makes one texture per id and releases it once idle.
    RecordingDevice device;
    RenderWorker worker{&device, "test", orvane::RenderCommandListType::DIRECT};
    RenderTargetManager targets;
    FramebufferManager cpu, gpu;
    gpu.get(0x100000, 2, 320, 240);
    const FramebufferTile tile = validTile(2, 0, 64);
    std::unordered_set<RenderTarget *> resized;
    uint64_t id = 0;
    for (int frame = 0; frame < 10; frame++) {
        // Both managers have to advance once per frame. They age copies separately, and the render
        // side learns of a use just through the operation carrying the id.
        cpu.clearUsedTileCopies();
        gpu.nextTileCopyFrame();
        id = cpu.findTileCopyId(64, 8);
        gpu.createTileCopySetup(&worker, FramebufferManager::makeTileCopyTMEM(id, tile), {2.0f, 2.0f}, targets,
                                &resized);
    }
    // Counts every texture with the tile copy flags on the device, so a texture made anew in each
    // of the ten frames would show up here.
    const auto copyTextures = std::count_if(device.textures.begin(), device.textures.end(),
                                            [](RecordingTexture *t) { return t->getDesc().flags == 13u; });
    EXPECT_EQ(copyTextures, 1) << "one texture for a copy made every frame";
    ASSERT_EQ(gpu.tileCopies.size(), 1u);
    // The idle limit is inclusive, as on the interpreter side: the copy survives
    // TileCopyIdleFrames frames without use and goes on the next one.
    for (uint64_t f = 0; f < FramebufferManager::TileCopyIdleFrames; f++) gpu.nextTileCopyFrame();
    EXPECT_EQ(gpu.tileCopies.count(id), 1u);
    gpu.nextTileCopyFrame();
    EXPECT_TRUE(gpu.tileCopies.empty()) << "released with its texture once idle";
}

struct FramebufferLoads : TestRenderer {
    // Rows are 640 bytes, 320 texels of 16 bits, so the framebuffer takes 0x25800 bytes from
    // 0xCA800 and ends at 0xF0000, below the colour image used by one test at 0x100000.
    static constexpr uint32_t Fb = 0x100000 - 640 * 240 - 0x10000;
    Framebuffer *fb = nullptr;

    FramebufferLoads() : TestRenderer(TestF3DEX2, 2 << 20) {
        FramebufferManager &m = state.framebufferManager;
        fb = m.get(Fb, 2, 320, 240);
        m.recordWrite(*fb, 320, 0, m.nextWriteTimestamp());
    }
    // One row of 64 16-bit texels from row 10, column 32 into TMEM word 0.
    void loadRow() {
        // 640 * 10 + 64 is row 10, byte 64, which is texel 32 at 2 bytes each. Tile corners are in
        // quarter texels and inclusive, so 63 << 2 loads 64 texels, or 128 bytes: the 16 words
        // given as the line.
        runRaw(0x1000, rdp::textureImage(0, 2, 320, Fb + 640 * 10 + 64) + rdp::tile(7, 0, 2, 16, 0) +
                           rdp::loadTile(7, 0, 0, 63 << 2, 0));
    }
};

TEST(TileCopyLoads, ALoadFromAFramebufferBecomesOneCopyPerFrame) {
    FramebufferLoads f;
    f.loadRow();
    ASSERT_EQ(f.state.pendingFramebufferOperations.size(), 1u);
    const FramebufferOperation &op = f.state.pendingFramebufferOperations[0];
    EXPECT_EQ(op.type, FramebufferOperation::CreateTileCopy);
    // The operation names the framebuffer by its base address. Where the load started inside it is
    // expressed by the tile's edges alone.
    EXPECT_EQ(op.createTileCopy.address, FramebufferLoads::Fb);
    const FramebufferTile &tile = op.createTileCopy.tile;
    EXPECT_EQ(tile.left, 32u);
    EXPECT_EQ(tile.top, 10u);
    EXPECT_EQ(tile.right, 96u);
    EXPECT_EQ(tile.bottom, 11u);
    EXPECT_EQ(ranges(f.state.framebufferManager), (std::vector<Region>{{0, 16}}));

    // A line of 16 words is 128 bytes, or 64 texels of 16 bits, which agrees with the copy and
    // needs no scaling.
    const TileCopyMatch match = f.state.framebufferManager.checkTileCopyTMEM(0, 64, 2, 0, 0);
    EXPECT_EQ(match.tileCopyId, op.createTileCopy.id);
    EXPECT_EQ(match.width, 64u);
    EXPECT_EQ(match.height, 1u);
    EXPECT_TRUE(match.framebufferOverlap);

    // The same load again in the same frame reuses the copy.
    f.loadRow();
    EXPECT_EQ(f.state.pendingFramebufferOperations.size(), 1u);
    // The second load discards the region of the first before recording its own, so the list does
    // not grow.
    EXPECT_EQ(ranges(f.state.framebufferManager), (std::vector<Region>{{0, 16}}));
    EXPECT_EQ(f.state.framebufferManager.regionsTMEM[0].tileCopyId, op.createTileCopy.id);

    // A new frame asks for a new copy, under the same id.
    const uint64_t firstId = op.createTileCopy.id;
    f.state.framebufferManager.clearUsedTileCopies();
    // This load appends an operation, which may move the list's elements. `op` and `tile` must not
    // be used from here on; the id was taken from `op` beforehand.
    f.loadRow();
    ASSERT_EQ(f.state.pendingFramebufferOperations.size(), 2u);
    EXPECT_EQ(f.state.pendingFramebufferOperations[1].createTileCopy.id, firstId);
}

TEST(TileCopyLoads, PalettesAndDisabledCopiesKeepAddressOnlyRegions) {
    {
        FramebufferLoads f;
        f.runRaw(0x1000, rdp::textureImage(0, 2, 320, FramebufferLoads::Fb) + rdp::tile(7, 0, 0, 0, 256) +
                             rdp::loadTLUT(7, 0, 0, 255 << 2, 0));
        EXPECT_TRUE(f.state.pendingFramebufferOperations.empty());
        ASSERT_EQ(f.state.framebufferManager.regionsTMEM.size(), 1u);
        // 256 entries of 2 bytes are 512 source bytes, or 64 words, counted from the tile's word
        // 256.
        EXPECT_EQ(ranges(f.state.framebufferManager)[0], Region(256, 320));
        EXPECT_TRUE(f.state.framebufferManager.checkTileCopyTMEM(256, 16, 2, 0, 0).framebufferOverlap);
    }
    {
        FramebufferLoads f;
        EmulatorConfiguration config;
        config.framebuffer.copyWithGPU = false;
        State::External external;
        // The external state holds just a pointer, so the configuration has to stay in scope while
        // the load runs.
        external.emulatorConfig = &config;
        f.state.setup(external);
        f.loadRow();
        EXPECT_TRUE(f.state.pendingFramebufferOperations.empty());
        // With GPU copies switched off not even an address is kept, unlike the palette load above.
        EXPECT_TRUE(f.state.framebufferManager.regionsTMEM.empty());
        EXPECT_FALSE(f.state.rdp->loadTileCopyCheck(7, 0, 0, 63 << 2, 0));
    }
    {
        FramebufferLoads f;
        f.runRaw(0x1000, rdp::textureImage(0, 2, 320, FramebufferLoads::Fb + 640 * 10 + 64) +
                             rdp::tile(7, 0, 2, 16, 0));
        EXPECT_TRUE(f.state.rdp->loadTileCopyCheck(7, 0, 0, 63 << 2, 0));
        EXPECT_TRUE(f.state.rdp->loadTileCopyCheck(7, 0, 0, 63 << 2, 3 << 2)) << "4 rows of 64 texels";
        // One row past the last of the 240, so the address no longer lies in the framebuffer.
        f.state.rdp->setTextureImage(0, 2, 320, FramebufferLoads::Fb + 640 * 240 + 64);
        EXPECT_FALSE(f.state.rdp->loadTileCopyCheck(7, 0, 0, 63 << 2, 0)) << "past the framebuffer";
        EXPECT_TRUE(f.state.pendingFramebufferOperations.empty());
        // The check answers without queueing a copy or storing its corners in the descriptor, so
        // it can be asked ahead of the real load.
        EXPECT_EQ(f.state.rdp->tiles[7].lrs, 0);
    }
}

} // namespace

TEST(TileCopyLoads, AFrameMakesAtMostItsLimitOfCopies) {
    FramebufferLoads f;
    // 1200 loads of distinct 64-texel rows of the framebuffer: 240 rows at
    // five columns; the load after the limit and all later ones get no copy.
    rdp::Words list;
    // Five columns of 128 bytes fill a 640-byte row without overlap, so all 1200 loads have
    // distinct sources. Repeated ones would share a copy and never reach the limit.
    for (uint32_t column = 0; column < 5; column++) {
        for (uint32_t row = 0; row < 240; row++) {
            list = list + rdp::textureImage(0, 2, 320, FramebufferLoads::Fb + 640 * row + 128 * column) +
                   rdp::tile(7, 0, 2, 16, 0) + rdp::loadTile(7, 0, 0, 63 << 2, 0);
        }
    }
    testing::internal::CaptureStderr();
    f.runRaw(0x1000, list);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(f.state.pendingFramebufferOperations.size(), size_t(State::MaxTileCopiesPerFrame));
    // The limit drops copies, not loads: every load is still recorded, so TMEM can be replayed in
    // full.
    EXPECT_EQ(f.workload().drawData.loadOperations.size(), 1200u);
    // An exact comparison, so the message must appear once, although 1200 - 1024 = 176 loads go
    // without a copy.
    EXPECT_EQ(err, "[qrv][gbi] the frame holds its limit of 1024 framebuffer tile copies; further ones are dropped\n");
    // The last load's region stays, without a copy.
    EXPECT_FALSE(f.state.framebufferManager.regionsTMEM.empty());
}

// Each draw reads the same framebuffer row through a palette of its own: the
// one copy is reinterpreted once per palette, and every reinterpretation is
// a tile copy of the frame. Past the limit a draw samples TMEM instead.
TEST(TileCopyLoads, ReinterpretationsCountAgainstTheFramesLimit) {
    FramebufferLoads f;
    // The palettes start above the colour image and take 8 bytes per draw, which keeps them inside
    // the 2 MiB of guest memory.
    constexpr uint32_t Palettes = 0x180000, Draws = State::MaxTileCopiesPerFrame + 100;
    rdp::Words list = rdp::colorImage(0, 2, 320, 0x100000) + rdp::scissor(0, 0, 0, 320 << 2, 240 << 2) +
                      rdp::otherMode(0x8000, 0) + rdp::combine(0x1FF, 0x0FFC0079); // TEXEL0
    for (uint32_t i = 0; i < Draws; i++) {
        // Palette entry 0 of draw i is i, from a place of its own.
        f.image.write16(Palettes + 8 * i, uint16_t(i));
        // The framebuffer row is the same each time, so its copy is shared, while the palette
        // differs in address and content. That difference is what forces a new reinterpretation
        // per draw.
        list = list + rdp::textureImage(0, 2, 1, Palettes + 8 * i) + rdp::tile(7, 0, 2, 0, 256) +
               rdp::loadTLUT(7, 0, 0, 0, 0) +
               rdp::textureImage(0, 2, 320, FramebufferLoads::Fb + 640 * 10 + 64) + rdp::tile(7, 0, 2, 16, 0) +
               rdp::loadTile(7, 0, 0, 63 << 2, 0) + rdp::tile(0, 0, 2, 16, 0) + rdp::tileSize(0, 0, 0, 63 << 2, 0) +
               rdp::texRectRaw(false, 0, 0, 0, 64 << 2, 1 << 2, 0, 0, 1 << 10, 1 << 10);
    }
    f.workload().begin(1);
    testing::internal::CaptureStderr();
    f.runRaw(0x1000, list + rdp::fullSync());
    const std::string err = testing::internal::GetCapturedStderr();
    const Workload &w = f.workload();
    uint32_t copies = 0, reinterpretations = 0;
    for (uint32_t p = 0; p < w.fbPairCount; p++) {
        // Both lists of every pair are searched, so the totals do not depend on which of them an
        // operation was placed in.
        for (const auto *operations : {&w.fbPairs[p].startOperations, &w.fbPairs[p].endOperations}) {
            for (const FramebufferOperation &op : *operations) {
                copies += op.type == FramebufferOperation::CreateTileCopy ? 1 : 0;
                reinterpretations += op.type == FramebufferOperation::ReinterpretTile ? 1 : 0;
            }
        }
    }
    EXPECT_EQ(copies, 1u);
    // The copy of the row takes one place of the limit, which leaves 1023 for reinterpretations.
    EXPECT_EQ(reinterpretations, State::MaxTileCopiesPerFrame - 1);
    EXPECT_EQ(err, "[qrv][gbi] the frame holds its limit of 1024 framebuffer tile copies; further ones are dropped\n");
    // The draws past the limit read TMEM, with a texture hash of their own.
    const std::vector<DrawCallTile> &tiles = w.drawData.callTiles;
    ASSERT_EQ(tiles.size(), size_t(Draws));
    // Draws 0 to 1022 get the 1023 reinterpretations, so index 1022 is the last to use a copy and
    // 1023 the first to go without.
    EXPECT_TRUE(tiles[State::MaxTileCopiesPerFrame - 2].tileCopyUsed);
    EXPECT_FALSE(tiles[State::MaxTileCopiesPerFrame - 1].tileCopyUsed);
    EXPECT_FALSE(tiles.back().tileCopyUsed);
    EXPECT_NE(tiles.back().tmemHashOrID, 0u);
}
