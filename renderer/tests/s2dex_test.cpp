// The 2D-object microcode: object texture loads and both background
// commands, as the loads and rectangles they leave in the workload.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "lumir/lumir_state.h"
#include "lumir_test_renderer.h"

using namespace lumir_test;
using namespace Lumir;

namespace {

const GBIInstance TestS2DEX2{"S2DEX2 test", GBIUCode::S2DEX2, {0, 0, 0, 0}, false};

constexpr uint32_t Record = 0x9000;
constexpr uint32_t Image = 0x20000;

struct BackgroundRecord {
    uint16_t imageX = 0, imageW = 0;
    int16_t frameX = 0;
    uint16_t frameW = 0, imageY = 0, imageH = 0;
    int16_t frameY = 0;
    uint16_t frameH = 0;
    uint32_t imagePtr = Image;
    uint16_t imageLoad = 0;
    uint8_t imageFmt = 0, imageSiz = 2;
    uint16_t imagePal = 0, imageFlip = 0;
    uint16_t scaleW = 1024, scaleH = 1024; // tmemW, tmemH for the unscaled command
    int32_t imageYorig = 0;

    // The origin (bytes 32-35) only when `origin`: a copy record ends before it.
    void write(GuestImage &image, uint32_t at = Record, bool origin = true) const {
        image.write16(at + 0, imageX);
        image.write16(at + 2, imageW);
        image.write16(at + 4, uint16_t(frameX));
        image.write16(at + 6, frameW);
        image.write16(at + 8, imageY);
        image.write16(at + 10, imageH);
        image.write16(at + 12, uint16_t(frameY));
        image.write16(at + 14, frameH);
        image.write32(at + 16, imagePtr);
        image.write16(at + 20, imageLoad);
        image.write8(at + 22, imageFmt);
        image.write8(at + 23, imageSiz);
        image.write16(at + 24, imagePal);
        image.write16(at + 26, imageFlip);
        image.write16(at + 28, scaleW);
        image.write16(at + 30, scaleH);
        if (origin) image.write32(at + 32, uint32_t(imageYorig));
    }
};

struct S2DEXRenderer : TestRenderer {
    EnhancementConfiguration enhancements;

    explicit S2DEXRenderer(bool fastPath = false) : TestRenderer(TestS2DEX2) {
        enhancements.s2dex.framebufferFastPath = fastPath;
        enhancements.rect.fixRectLR = false;
        State::External external;
        external.enhancementConfig = &enhancements;
        state.setup(external);
        state.rdp->setColorImage(0, 2, 320, 0x100000);
    }
    // Runs one background command and closes the frame.
    void run(uint32_t opcode, const BackgroundRecord &bg) {
        bg.write(image);
        runList(0x8000, {opcode << 24, Record});
        state.fullSync();
    }
    std::vector<FixedRect> rects() {
        std::vector<FixedRect> out;
        const Workload &w = workload();
        for (uint32_t p = 0; p < w.fbPairCount; p++)
            for (uint32_t j = 0; j < w.fbPairs[p].projectionCount; j++) {
                const Projection &projection = w.fbPairs[p].projections[j];
                for (uint32_t c = 0; c < projection.gameCallCount; c++) out.push_back(projection.gameCalls[c].callDesc.rect);
            }
        return out;
    }
    std::vector<LoadOperation> tileLoads() {
        std::vector<LoadOperation> out;
        for (const LoadOperation &op : data().loadOperations)
            if (op.type == LoadOperation::Tile) out.push_back(op);
        return out;
    }
};

TEST(S2DEXBackgrounds, UnscaledBackgroundsDrawWholeStrips) {
    struct Case {
        const char *name;
        uint8_t fmt;
        int32_t strip; // rows per strip, 10.2
        int32_t count;
    } cases[] = {{"16-bit RGBA: strips of 128", 0, 128, 3}, {"colour-indexed: half the rows", 2, 64, 6}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        S2DEXRenderer r;
        BackgroundRecord bg;
        bg.imageW = 320 << 2;
        bg.imageH = 400;
        bg.frameX = 8;
        bg.frameY = 16;
        bg.frameW = 320 << 2;
        bg.frameH = 400;
        bg.imageFmt = c.fmt;
        bg.scaleH = 128; // tmemH
        r.run(0x0A, bg);
        const std::vector<LoadOperation> loads = r.tileLoads();
        const std::vector<FixedRect> rects = r.rects();
        ASSERT_EQ(loads.size(), size_t(c.count));
        ASSERT_EQ(rects.size(), size_t(c.count));
        for (int32_t i = 0; i < c.count; i++) {
            EXPECT_EQ(loads[i].ult, c.strip * i);
            EXPECT_EQ(loads[i].lrt, c.strip * i + c.strip - 4);
            EXPECT_EQ(loads[i].lrs, (320 << 2) - 4);
            EXPECT_EQ(rects[i].uly, 16 + c.strip * i);
            EXPECT_EQ(rects[i].ulx, 8);
        }
        // The rows past count x strip (the last 16 units) are not drawn.
        EXPECT_EQ(loads.back().lrt, 380);
    }
}

TEST(S2DEXBackgrounds, RecordsThatCannotBeDrawnAreSkipped) {
    struct Case {
        const char *name;
        uint32_t opcode;
        BackgroundRecord bg;
    };
    BackgroundRecord copy;
    copy.imageW = 64 << 2;
    copy.imageH = 400;
    copy.frameW = 64 << 2;
    copy.frameH = 400;
    copy.scaleH = 0;
    BackgroundRecord indexed = copy;
    indexed.imageFmt = 2;
    indexed.scaleH = 1;
    BackgroundRecord scaled = copy;
    scaled.scaleH = 1024;
    scaled.imageW = 0;
    BackgroundRecord flat = scaled;
    flat.imageW = 64 << 2;
    flat.imageH = 0;
    BackgroundRecord wide = scaled;
    wide.imageW = 0xFFFC; // about 16K texels
    wide.frameW = 1024 << 2;
    wide.scaleW = 4096;
    // A texel size past the four the rasteriser knows (the shifts it feeds
    // would be undefined).
    BackgroundRecord copySize = copy;
    copySize.scaleH = 128;
    copySize.imageSiz = 0xFF;
    BackgroundRecord scaledSize = scaled;
    scaledSize.imageW = 64 << 2;
    scaledSize.imageSiz = 4;
    const Case cases[] = {{"copy with tmemH 0", 0x0A, copy},
                          {"colour-indexed copy with tmemH 1", 0x0A, indexed},
                          {"copy with texel size 255", 0x0A, copySize},
                          {"scaled, imageW 0", 0x09, scaled},
                          {"scaled, imageH 0", 0x09, flat},
                          {"scaled, rows wider than TMEM", 0x09, wide},
                          {"scaled with texel size 4", 0x09, scaledSize}};
    testing::internal::CaptureStderr();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        S2DEXRenderer r;
        r.run(c.opcode, c.bg);
        EXPECT_TRUE(r.data().loadOperations.empty());
        EXPECT_TRUE(r.rects().empty());
    }
    const std::string err = testing::internal::GetCapturedStderr();
    size_t lines = 0;
    for (size_t at = err.find("skipped"); at != std::string::npos; at = err.find("skipped", at + 1)) lines++;
    EXPECT_EQ(lines, 2u) << "one message per command: " << err;
}

// A copy record is read as its 32 bytes: one that ends at the very end of
// guest memory is drawn, and nothing past the end is read (the sanitizer
// run watches the end of memory).
TEST(S2DEXBackgrounds, ACopyRecordEndingAtTheEndOfMemoryIsReadWhole) {
    S2DEXRenderer r;
    const uint32_t at = uint32_t(r.image.size()) - 32;
    BackgroundRecord bg;
    bg.imageW = 64 << 2;
    bg.imageH = 32 << 2;
    bg.frameW = 64 << 2;
    bg.frameH = 32 << 2;
    bg.scaleH = 32 << 2; // tmemH: one strip
    bg.write(r.image, at, false);
    r.runList(0x8000, {0x0Au << 24, at});
    r.state.fullSync();
    EXPECT_EQ(r.tileLoads().size(), 1u);
    EXPECT_EQ(r.rects().size(), 1u);
}

// Scaled backgrounds: the strips cover the visible frame from its top
// without gaps or overlaps, and no load writes past TMEM.
TEST(S2DEXBackgrounds, ScaledStripsCoverTheFrameAndLoadsStayInTmem) {
    struct Case {
        const char *name;
        uint16_t scaleW, scaleH, imageY;
        uint8_t siz, fmt;
        uint32_t objRenderMode;
    } cases[] = {
        {"scale 1", 1024, 1024, 0, 2, 0, 0},
        {"zoomed in twice", 512, 512, 0, 2, 0, 0},
        {"shrunk by half", 2048, 2048, 0, 2, 0, 0},
        {"uneven scale", 1500, 700, 0, 2, 0, 0},
        {"starting near the bottom wraps", 1024, 1024, 180 << 5, 2, 0, 0},
        {"bilinear with the extra row", 1024, 1024, 40 << 5, 2, 0, 0x08},
        {"8-bit colour-indexed", 1024, 1024, 0, 1, 2, 0},
        {"32-bit", 1024, 1024, 0, 3, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        S2DEXRenderer r;
        r.state.rsp->setObjRenderMode(c.objRenderMode);
        BackgroundRecord bg;
        bg.imageW = 64 << 2;
        bg.imageH = 200 << 2;
        bg.frameX = 16 << 2;
        bg.frameY = 8 << 2;
        bg.frameW = 64 << 2;
        bg.frameH = 120 << 2;
        bg.imageY = c.imageY;
        bg.imageSiz = c.siz;
        bg.imageFmt = c.fmt;
        bg.scaleW = c.scaleW;
        bg.scaleH = c.scaleH;
        r.run(0x09, bg);

        std::vector<FixedRect> rects = r.rects();
        ASSERT_FALSE(rects.empty());
        std::sort(rects.begin(), rects.end(), [](const FixedRect &a, const FixedRect &b) { return a.uly < b.uly; });
        const int32_t drawH = std::min<int32_t>(bg.frameH, ((int32_t(bg.imageH) << 10) / c.scaleH - 1) & ~3);
        EXPECT_EQ(rects.front().uly, bg.frameY);
        EXPECT_EQ(rects.back().lry, bg.frameY + (drawH & ~3));
        for (size_t i = 1; i < rects.size(); i++) EXPECT_EQ(rects[i].uly, rects[i - 1].lry) << i;
        for (const FixedRect &rect : rects) {
            EXPECT_EQ(rect.ulx, bg.frameX);
            EXPECT_LT(rect.uly, rect.lry);
        }

        for (const LoadOperation &op : r.data().loadOperations) {
            const LoadTile &t = op.tile;
            const uint32_t rows = (t.lrt >> 2) - (t.ult >> 2) + 1;
            const uint32_t words = (((t.lrs >> 2) - (t.uls >> 2)) >> (4 - t.siz)) + 1;
            const bool rgba32 = t.fmt == 0 && t.siz == 3;
            const uint32_t end = t.tmem + t.line * (rows - 1) + (rgba32 ? words / 2 : words);
            // Colour-indexed images leave the upper half to the palette.
            EXPECT_LE(end, rgba32 || c.fmt == 2 ? 256u : 512u) << "load at word " << t.tmem << " rows " << rows;
        }
    }
}

TEST(S2DEXBackgrounds, AFrameOutsideTheScissorDrawsNothing) {
    S2DEXRenderer r;
    r.state.rdp->setScissor(0, 0, 0, 64, 16);
    BackgroundRecord bg;
    bg.imageW = 64 << 2;
    bg.imageH = 64 << 2;
    bg.frameX = 100 << 2;
    bg.frameY = 100 << 2;
    bg.frameW = 64 << 2;
    bg.frameH = 64 << 2;
    r.run(0x09, bg);
    EXPECT_TRUE(r.data().loadOperations.empty());
    EXPECT_TRUE(r.rects().empty());
    EXPECT_EQ(r.state.spriteCommand, 0u);
}

// A background command walks strips of its own, each counted against the
// list's command limit: a list that loops over one (here with a limit of
// 1000) ends as a list of plain commands would, whether its strips draw or
// not (rows thinner than a texel row).
TEST(S2DEXBackgrounds, LoopingBackgroundsEndAtTheListsCommandLimit) {
    constexpr uint64_t Limit = 1000;
    BackgroundRecord drawn;
    drawn.imageW = 64 << 2;
    drawn.imageH = 65528;
    drawn.frameW = 64 << 2;
    drawn.frameH = 4092;
    drawn.scaleH = 8; // tmemH: 8191 strips of two texel rows
    BackgroundRecord idle = drawn;
    idle.imageH = 65534;
    idle.scaleH = 2; // 32767 strips of half a texel row: no rectangle, and loads only until the frame's limit
    BackgroundRecord scaled = drawn;
    scaled.imageH = 65532;
    scaled.scaleW = 1024;
    scaled.scaleH = 65535; // about two steps a drawn line
    const struct Case {
        const char *name;
        uint32_t opcode;
        BackgroundRecord bg;
    } cases[] = {{"copy, strips drawn", 0x0A, drawn}, {"copy, strips idle", 0x0A, idle}, {"scaled", 0x09, scaled}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        S2DEXRenderer r;
        r.interpreter.setCommandLimit(Limit);
        r.state.rdp->setScissor(0, 0, 0, 4092, 4092);
        c.bg.write(r.image);
        testing::internal::CaptureStderr();
        r.runList(0x8000, {c.opcode << 24, Record, 0xDE010000, 0x8000}); // the command, then branch back
        const std::string err = testing::internal::GetCapturedStderr();
        r.state.fullSync();
        EXPECT_NE(err.find("ran past 1000 commands"), std::string::npos) << err;
        EXPECT_LE(r.state.listSteps, Limit + 1);
        // A scaled step loads at most three times.
        EXPECT_LE(r.data().loadOperations.size(), 3 * Limit);
        EXPECT_LE(r.rects().size(), Limit);
        if (c.bg.scaleH != 2) EXPECT_GT(r.rects().size(), 100u);
    }
}

TEST(S2DEXBackgrounds, FastPathDrawsAFramebufferBackgroundAsOneRectangle) {
    S2DEXRenderer r(true);
    FramebufferManager &m = r.state.framebufferManager;
    Framebuffer *fb = m.get(Image, 2, 64, 48);
    m.recordWrite(*fb, 64, 0, m.nextWriteTimestamp());
    BackgroundRecord bg;
    bg.imageW = 64 << 2;
    bg.imageH = 48 << 2;
    bg.frameW = 64 << 2;
    bg.frameH = 48 << 2;
    bg.scaleH = 16 << 2; // tmemH: would take three strips
    r.run(0x0A, bg);
    EXPECT_EQ(r.tileLoads().size(), 1u);
    EXPECT_EQ(r.rects().size(), 1u);
    EXPECT_EQ(r.rects()[0].lry, (48 << 2) - 4);
    ASSERT_FALSE(r.workload().fbPairs.empty());
    EXPECT_EQ(r.workload().fbPairs[0].startOperations.size(), 1u);
}

TEST(S2DEXCommands, HalfWordRectanglesAndMoveWords) {
    S2DEXRenderer r;
    r.state.rdp->setTile(0, 0, 2, 8, 0, 0, 0, 0, 0, 0, 0, 0);
    // A half word followed by the rectangle's two halves draws; followed by
    // anything else it does nothing.
    r.runList(0x8000, {0xE4000000u | 64 << 12 | 32, 0u << 24 | 0 << 12 | 0, 0xE1000000u, 0, 0xF1000000u,
                       1024u << 16 | 1024, 0xE4000000u | 64 << 12 | 32, 0, 0xE7000000u, 0});
    r.state.fullSync();
    ASSERT_EQ(r.rects().size(), 1u);
    EXPECT_EQ(r.rects()[0].lrx, 64);

    // Move-word index 8 is the object microcode's own; others are the family's.
    r.runList(0x8000, {0xDB060000u | 5 * 4, 0x123000, 0xDB080000u, 0x456000});
    EXPECT_EQ(r.state.rsp->segments[5], 0x123000u);
    for (uint32_t i = 0; i < 16; i++) {
        if (i != 5) EXPECT_EQ(r.state.rsp->segments[i], 0u) << i;
    }
}

// An object texture record at `address`.
void writeObjectTexture(GuestImage &image, uint32_t address, uint32_t type, uint32_t imageAddress, uint16_t tmem,
                        uint16_t tsize, uint16_t tline, uint16_t sid, uint32_t flag, uint32_t mask) {
    image.write32(address, type);
    image.write32(address + 4, imageAddress);
    image.write16(address + 8, tmem);
    image.write16(address + 10, tsize);
    image.write16(address + 12, tline);
    image.write16(address + 14, sid);
    image.write32(address + 16, flag);
    image.write32(address + 20, mask);
}

TEST(S2DEXObjects, TextureLoadsFollowTheirStatusWords) {
    S2DEXRenderer r;
    EXPECT_EQ(r.state.rsp->objMarker, 0x80);
    // A tile load of 32 words per row, 8 rows, into word 64, status 4.
    writeObjectTexture(r.image, Record, 0x00000034 | 0x10 << 8, Image, 64, 31, 7, 4, 0x12, 0xFF);
    writeObjectTexture(r.image, Record + 0x40, 0x00000033, Image, 0, 255, 0x800, 16, 1, 1);
    const uint32_t load = 0x05000017; // 24-byte record
    r.runList(0x8000, {load, Record, load, Record, load, Record + 0x40});
    ASSERT_EQ(r.data().loadOperations.size(), 1u) << "the same flag loads once; status 16 loads nothing";
    const LoadOperation &op = r.data().loadOperations[0];
    EXPECT_EQ(op.type, LoadOperation::Tile);
    EXPECT_EQ(op.tile.tmem, 64);
    EXPECT_EQ(op.lrs, 31 * 4);
    EXPECT_EQ(op.lrt, 7);
    EXPECT_EQ(op.texture.address, Image);
    EXPECT_EQ(op.texture.width, 32);
    EXPECT_EQ(r.state.rsp->objStatus[1], 0x12u);
    EXPECT_EQ(r.state.rsp->objMarker, 0x81);
    for (uint32_t s : {0u, 2u, 3u}) EXPECT_EQ(r.state.rsp->objStatus[s], 0u);

    // A size byte of 0xFF copies a whole 256-byte record.
    r.image.write32(Record + 0x200 + 252, 0xCAFEF00D);
    r.runList(0x8000, {0x050000FF, Record + 0x200});
    uint32_t last;
    std::memcpy(&last, r.state.rsp->objRecord + 252, 4);
    EXPECT_EQ(last, 0xCAFEF00Du);
}

} // namespace
