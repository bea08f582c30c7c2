/*
 * These tests feed RDP commands to a TestRenderer, as raw words, as display lists or through
 * direct RDP calls, and check how they become draw calls. Rectangles and triangles collect in
 * state.drawCall while their vertices go into the workload's draw data. A flush, caused by a state
 * change, another kind of primitive or a full sync, turns the collected call into a game call
 * inside a projection of a framebuffer pair. Tests that read game calls therefore flush or sync
 * first, while tests that read state.drawCall look at a call still being built. The later tests
 * cover what goes with a call: combiner texture use, tiles, samplers and the draw status marks.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "lumir_test_renderer.h"

using namespace Lumir;
using lumir_test::TestRenderer;
using namespace lumir_test::rdp;

namespace {
// One cycle, texel 0 as the second cycle's colour a: one texture tile.
constexpr uint32_t CombineTexel0 = 1u << 5;

// The returned reference points into the renderer's own workload, so r has to outlive it. The
// checks on the counts report a frame with more than one pair, projection or call, which would
// make "the first call" ambiguous.
const GameCall &onlyCall(TestRenderer &r) {
    const Workload &w = r.workload();
    EXPECT_EQ(w.fbPairCount, 1u);
    EXPECT_EQ(w.fbPairs[0].projectionCount, 1u);
    EXPECT_EQ(w.fbPairs[0].gameCallCount, 1u);
    return w.fbPairs[0].projections[0].gameCalls[0];
}

// Copies the last count elements, so count must not exceed the list's size. The cast keeps the
// iterator arithmetic signed.
std::vector<float> tail(const std::vector<float> &list, size_t count) {
    return std::vector<float>(list.end() - std::ptrdiff_t(count), list.end());
}
} // namespace

TEST(DrawAssembly, RawFillRectangleCoversTheWholeImage) {
    TestRenderer r;
    // Corners are in quarter pixels: 1276 and 956 are pixel 319 and row 239. Fill mode includes
    // that last pixel, so the call's rectangle is widened to 1279 and 959, which rounds outward to
    // 320 by 240.
    r.runRaw(0x6000, colorImage(0, 2, 320, 0x100000) + otherMode(0x300000, 0) + fillColor(0xF801F801) +
                         fillRect(0, 0, 1276, 956) + fullSync());
    const Workload &w = r.workload();
    const GameCall &call = onlyCall(r);
    const FramebufferPair &pair = w.fbPairs[0];
    EXPECT_EQ(w.fbPairSubmittedCount, 1u);
    EXPECT_EQ(pair.flushReason, FramebufferPair::FlushReason::ProcessDisplayListsEnd);
    EXPECT_EQ(pair.colorImage.address, 0x100000u);
    EXPECT_EQ(pair.colorImage.width, 320);
    EXPECT_EQ(pair.colorImage.siz, 2);
    EXPECT_EQ(pair.projections[0].type, Projection::Rectangle);
    EXPECT_EQ(pair.projections[0].transformIndex, 0u);
    EXPECT_TRUE(pair.fillOnly);
    EXPECT_EQ(call.callDesc.rect, FixedRect(0, 0, 1279, 959));
    EXPECT_EQ(call.callDesc.rect.width(true, true), 320);
    EXPECT_EQ(call.callDesc.rect.height(true, true), 240);
    EXPECT_EQ(call.callDesc.fillColor, 0xF801F801u);
    EXPECT_EQ(call.callDesc.otherMode.H, 0x300000u);
    EXPECT_EQ(call.callDesc.triangleCount, 2u);
    EXPECT_EQ(call.callDesc.tileCount, 0u); // fill mode samples nothing
    EXPECT_EQ(pair.drawColorRect, FixedRect(0, 0, 1279, 959));
    // The list sets no scissor, so drawRect, which follows the scissor, spans the whole 8192
    // range. drawColorRect follows the rectangle itself. The depth rectangle stays null because
    // the other mode does not ask for depth updates.
    EXPECT_EQ(pair.drawRect, FixedRect(0, 0, 8192, 8192));
    EXPECT_TRUE(pair.drawDepthRect.isNull());
    EXPECT_EQ(w.drawCallCount, 1u);
    // Rectangles are stored as two unindexed triangles: 6 vertices with 4 position floats make 24,
    // and with 2 texture coordinates make 12.
    EXPECT_EQ(w.drawData.triPosFloats.size(), 24u);
    EXPECT_EQ(w.drawData.triTcFloats.size(), 12u);
    EXPECT_EQ(w.drawData.triColorFloats.size(), 24u);
    // The last two vertices are the upper right and lower left corners in clip space, so a
    // full-image rectangle reaches from -1 to 1 on both axes.
    EXPECT_EQ(tail(w.drawData.triPosFloats, 8), (std::vector<float>{1, 1, 0, 1, -1, -1, 0, 1}));
    EXPECT_EQ(r.interrupts, State::InterruptDP);

    // Upside-down rectangles draw nothing: the next frame holds no call.
    r.runRaw(0x6000, fillRect(40, 40, 36, 80) + fillRect(40, 40, 80, 36) + fullSync());
    // w still refers to the renderer's workload, which now describes the second frame, so the call
    // counted in the first frame must be gone.
    EXPECT_EQ(w.drawCallCount, 0u);
}

// Without a workload queue each full sync closes the frame it ends and the
// next frame starts empty, in a raw list and in a display list alike; the
// last frame stays readable after the list. Frames kept adding up: every
// sync built (and drew) the calls of all frames before it again, so the
// calls' parameters grew with the square of the frame count.
TEST(DrawAssembly, EachFullSyncWithoutAQueueClosesOnlyItsOwnFrame) {
    // The setup is sent once, ahead of the first frame. The second and third frames rely on the
    // colour image, mode and fill colour surviving a full sync, while the recorded calls do not.
    const Words setup = colorImage(0, 2, 320, 0x100000) + otherMode(0x300000, 0) + fillColor(0xF801F801);
    const Words frame = fillRect(0, 0, 40 << 2, 30 << 2) + fullSync();
    for (const bool displayList : {false, true}) {
        SCOPED_TRACE(displayList ? "display list" : "raw list");
        TestRenderer r;
        const Words list = setup + frame + frame + frame;
        if (displayList) {
            r.runList(0x10000, list);
        } else {
            r.runRaw(0x6000, list);
        }
        const Workload &w = r.workload();
        // The counter shows that three frames were closed, while the counts below describe the
        // last one alone.
        EXPECT_EQ(r.state.workloadCounter, 3u);
        EXPECT_EQ(w.fbPairCount, 1u);
        EXPECT_EQ(w.drawCallCount, 1u);
        // One call owns one entry of parameters, so a size above 1 would mean that entries of an
        // earlier frame were kept or built again.
        EXPECT_EQ(w.drawData.rdpParams.size(), 1u);
        EXPECT_EQ(w.drawData.renderParams.size(), 1u);
    }
}

TEST(DrawAssembly, TextureRectanglesInBothForms) {
    struct Case {
        const char *name;
        uint32_t otherModeH;
        FixedRect scissor;
        bool flip;
        // Corners are in quarter pixels, so 64 by 32 is 16 by 8 pixels. With a cycle type other
        // than copy or fill, a lower right edge close to the scissor edge snaps to it: 1277 and
        // 1283 both become 1280, but 1275, five units away, stays.
        uint32_t ulx, uly, lrx, lry;
        // s and t count 32 to a texel, and the steps count 1024 to a texel per pixel. In the
        // negative case s is 256, or 8 texels, and a step of -1024 over 8 pixels brings it down to
        // 0.
        int16_t s, t, dsdx, dtdy;
        FixedRect rect;
        // The S step has its own expected value because copy mode divides it by four: 4096 is
        // stored as 1024. The T step is stored as given, so it is compared with dtdy directly.
        int16_t rectDsdx;
        // Six S, T pairs in vertex order: upper left, upper right, lower left, lower right, upper
        // right, lower left. In a flipped rectangle S runs down the screen and T across it, so 16
        // by 8 pixels cover 8 texels of S and 16 of T.
        std::vector<float> texcoords;
        // The texel range covers the part inside the scissor, although the vertices keep their
        // full coordinates. With the rectangle from 32 to 96 and the scissor ending at 64, 8 of 16
        // pixels remain, so maxS is 8 while the texture coordinates reach 16. When flipped, a
        // scissor that cuts the height shortens S instead.
        int32_t minS, minT, maxS, maxT;
    } cases[] = {
        {"flipped 16x8", 0, FixedRect(0, 0, 8192, 8192), true, 0, 0, 64, 32, 0, 0, 1024, 1024,
         FixedRect(0, 0, 64, 32), 1024, {0, 0, 0, 16, 8, 0, 8, 16, 0, 16, 8, 0}, 0, 0, 8, 16},
        {"copy mode steps one texel per pixel", 0x200000, FixedRect(0, 0, 8192, 8192), false, 0, 0, 60, 12, 0, 0,
         4096, 1024, FixedRect(0, 0, 63, 15), 1024, {0, 0, 16, 0, 0, 4, 16, 4, 16, 0, 0, 4}, 0, 0, 16, 4},
        {"lower right widened to the scissor", 0, FixedRect(0, 0, 1280, 960), false, 1200, 0, 1277, 8, 0, 0, 1024,
         1024, FixedRect(1200, 0, 1280, 8), 1024, {0, 0, 20, 0, 0, 2, 20, 2, 20, 0, 0, 2}, 0, 0, 20, 2},
        {"lower right narrowed to the scissor", 0, FixedRect(0, 0, 1280, 960), false, 1200, 0, 1283, 8, 0, 0, 1024,
         1024, FixedRect(1200, 0, 1280, 8), 1024, {0, 0, 20, 0, 0, 2, 20, 2, 20, 0, 0, 2}, 0, 0, 20, 2},
        {"lower right five units short stays", 0, FixedRect(0, 0, 1280, 960), false, 1200, 0, 1275, 8, 0, 0, 1024,
         1024, FixedRect(1200, 0, 1275, 8), 1024, {0, 0, 19, 0, 0, 2, 19, 2, 19, 0, 0, 2}, 0, 0, 19, 2},
        {"top edge at a quarter pixel", 0, FixedRect(0, 0, 8192, 8192), false, 0, 1, 32, 33, 64, 0, 1024, 1024,
         FixedRect(0, 1, 32, 33), 1024, {2, 1, 10, 1, 2, 9, 10, 9, 10, 1, 2, 9}, 2, 1, 10, 9},
        {"half outside the scissor", 0, FixedRect(0, 0, 64, 960), false, 32, 0, 96, 16, 0, 0, 1024, 1024,
         FixedRect(32, 0, 96, 16), 1024, {0, 0, 16, 0, 0, 4, 16, 4, 16, 0, 0, 4}, 0, 0, 8, 4},
        {"flipped half outside the scissor", 0, FixedRect(0, 0, 8192, 8), true, 0, 0, 64, 32, 0, 0, 1024, 1024,
         FixedRect(0, 0, 64, 32), 1024, {0, 0, 0, 16, 8, 0, 8, 16, 0, 16, 8, 0}, 0, 0, 2, 16},
        {"negative steps", 0, FixedRect(0, 0, 8192, 8192), false, 0, 0, 32, 32, 256, 256, -1024, -1024,
         FixedRect(0, 0, 32, 32), -1024, {8, 8, 0, 8, 8, 0, 0, 0, 0, 8, 8, 0}, 0, 0, 8, 8},
    };
    for (const Case &c : cases) {
        // Both command forms must give the same call, so one set of expected values serves for
        // both.
        for (const bool displayList : {false, true}) {
            TestRenderer r;
            RDP &rdp = *r.state.rdp;
            rdp.setColorImage(0, 2, 320, 0x100000);
            rdp.setOtherMode(c.otherModeH, 0);
            rdp.setCombine(CombineTexel0);
            rdp.setTile(0, 0, 2, 8, 0, 0, 0, 0, 0, 0, 0, 0);
            rdp.setTileSize(0, 0, 0, 60, 60);
            rdp.setScissor(0, c.scissor.ulx, c.scissor.uly, c.scissor.lrx, c.scissor.lry);
            if (displayList) {
                r.runList(0x8000, texRectList(c.flip, 0, c.ulx, c.uly, c.lrx, c.lry, c.s, c.t, c.dsdx, c.dtdy));
            } else {
                r.runRaw(0x6000, texRectRaw(c.flip, 0, c.ulx, c.uly, c.lrx, c.lry, c.s, c.t, c.dsdx, c.dtdy));
            }
            // Neither command form carries a full sync, so the frame is closed here. The rectangle
            // then becomes a game call that onlyCall can find.
            r.state.fullSync();
            const std::string name = std::string(c.name) + (displayList ? " (list)" : " (raw)");
            const DrawCall &call = onlyCall(r).callDesc;
            EXPECT_EQ(call.rect, c.rect) << name;
            EXPECT_EQ(call.rectDsdx, c.rectDsdx) << name;
            EXPECT_EQ(call.rectDtdy, c.dtdy) << name;
            EXPECT_EQ(call.textureOn, 1) << name;
            EXPECT_EQ(call.textureLevels, 1) << name;
            EXPECT_EQ(r.data().triTcFloats, c.texcoords) << name;
            ASSERT_EQ(call.tileCount, 1u) << name;
            const DrawCallTile &tile = r.data().callTiles[call.tileIndex];
            EXPECT_EQ(tile.minTexcoord[0], c.minS) << name;
            EXPECT_EQ(tile.minTexcoord[1], c.minT) << name;
            EXPECT_EQ(tile.maxTexcoord[0], c.maxS) << name;
            EXPECT_EQ(tile.maxTexcoord[1], c.maxT) << name;
        }
    }
}

// In a display list a texture rectangle is followed by two half commands that hold its texture
// coordinates and steps, and the handler has to move the cursor past all three. A wrong advance
// would make the next command start in the middle of a rectangle and change the count of three
// calls.
TEST(DrawAssembly, DisplayListTextureRectangleConsumesThreeCommands) {
    TestRenderer r;
    RDP &rdp = *r.state.rdp;
    rdp.setColorImage(0, 2, 320, 0x100000);
    // Two rectangles back to back, then a fill rectangle: each a call.
    r.runList(0x8000, texRectList(false, 0, 0, 0, 32, 32, 0, 0, 1024, 1024) +
                          texRectList(true, 0, 0, 0, 32, 32, 0, 0, 1024, 1024) + fillRect(0, 0, 8, 8));
    r.state.fullSync();
    EXPECT_EQ(r.workload().fbPairs[0].gameCallCount, 3u);
    // A rectangle whose half commands would lie past guest memory is skipped.
    const auto child = zarnet_test::run_in_child([] {
        TestRenderer t;
        // The command takes the last 8 bytes before 0x100000, so it can be read itself, but its
        // two half commands, 16 bytes, would start exactly at the end of guest memory.
        t.image.write32(0xFFFF8, 0xE4000000 | 32 << 12 | 32);
        // The handler is called directly here, so the guest address has to be set to match the
        // cursor by hand.
        t.state.displayListAddress = 0xFFFF8;
        DisplayList *cursor = reinterpret_cast<DisplayList *>(t.image.data() + 0xFFFF8);
        GBI_RDP::texrect(&t.state, &cursor);
        // A failed expectation inside the child would not reach the parent's test result, so the
        // child reports through its exit status.
        if (t.state.drawCall.triangleCount != 0) _exit(1);
    });
    EXPECT_EQ(child.exit_status, 0);
    // The whole error output is compared, so a missing, changed or repeated message fails the
    // test.
    EXPECT_EQ(child.err, std::string(lumir_test::TestMatchedLine) + "[qrv][gbi] texture rectangle command reads outside guest memory (offset 0x100000, 16 "
                         "bytes); skipped\n");
}

TEST(DrawAssembly, ScissorChangesMakeNewCallsInTheSamePair) {
    TestRenderer r;
    r.runList(0x8000, colorImage(0, 2, 320, 0x100000) + scissor(0, 0, 0, 640, 480) +
                          fillRect(0, 0, 100, 100) + scissor(0, 640, 480, 1280, 960) + fillRect(700, 500, 800, 600));
    r.state.fullSync();
    const FramebufferPair &pair = r.workload().fbPairs[0];
    EXPECT_EQ(r.workload().fbPairCount, 1u);
    // This has to stop the test on a mismatch, because the lines below index the second call.
    ASSERT_EQ(pair.gameCallCount, 2u);
    EXPECT_EQ(pair.projections[0].gameCalls[0].callDesc.scissor, FixedRect(0, 0, 640, 480));
    EXPECT_EQ(pair.projections[0].gameCalls[1].callDesc.scissor, FixedRect(640, 480, 1280, 960));
    // drawRect is the union of the two scissors, while drawColorRect is the union of the filled
    // areas: 0 to 100 joined with 700 to 800 across, and 0 to 100 joined with 500 to 600 down,
    // gives 0, 0, 800, 600.
    EXPECT_EQ(pair.drawRect, FixedRect(0, 0, 1280, 960));
    EXPECT_EQ(pair.drawColorRect, FixedRect(0, 0, 800, 600));
    EXPECT_EQ(pair.projections[0].scissorUnion, FixedRect(0, 0, 1280, 960));
}

namespace {
// Raw triangle command words: edges first, then the coefficient blocks.
struct Triangle {
    // The low three bits choose the coefficient blocks that follow the edges: 4 for shade, 2 for
    // texture, 1 for depth. 0x0C is thus a shaded triangle and 0x09 one with depth.
    uint32_t opcode;
    // yl is the bottom, ym the middle and yh the top vertex, so 48, 32, 16 stands for rows 12, 8
    // and 4.
    int16_t yl, ym, yh;    // quarter pixels
    // xl is the X of the middle vertex. xh and dxhdy describe the major edge, which runs from the
    // top vertex to the bottom one.
    int32_t xl, xh, dxhdy; // 16.16
    // levels is the command's field, which holds the number of levels minus one: 2 gives a call
    // with 3 texture levels.
    uint32_t tile = 0, levels = 0;
    std::vector<uint32_t> shade, texture, depth; // words, when the flags ask for them

    Triangle(uint32_t opcode, int16_t yl, int16_t ym, int16_t yh, int32_t xl, int32_t xh, int32_t dxhdy)
        : opcode(opcode), yl(yl), ym(ym), yh(yh), xl(xl), xh(xh), dxhdy(dxhdy) {}
    // The with functions return the triangle for chaining and do not touch the opcode. Words given
    // without the matching opcode bit are left out by words().
    Triangle &withShade(std::vector<uint32_t> words) { return shade = std::move(words), *this; }
    Triangle &withTexture(std::vector<uint32_t> words) { return texture = std::move(words), *this; }
    Triangle &withDepth(std::vector<uint32_t> words) { return depth = std::move(words), *this; }

    std::vector<uint32_t> words() const {
        // The casts to uint16_t stop a negative Y from spreading its sign bits over the opcode,
        // tile or ym fields. The zero words are the slope of the lower edge and the start and
        // slope of the middle edge, which the expected vertices do not depend on.
        std::vector<uint32_t> w = {opcode << 24 | levels << 19 | tile << 16 | uint16_t(yl),
                                   uint32_t(uint16_t(ym)) << 16 | uint16_t(yh),
                                   uint32_t(xl), 0, uint32_t(xh), uint32_t(dxhdy), 0, 0};
        const auto block = [&](const std::vector<uint32_t> &b, size_t size) {
            std::vector<uint32_t> padded = b;
            // Short lists are padded with zeros to the full block size, so a fixture names just
            // its leading coefficients and the following block still starts at the right word.
            padded.resize(size, 0);
            w.insert(w.end(), padded.begin(), padded.end());
        };
        // The order is fixed: shade, then texture, then depth, whichever of them are present.
        if (opcode & 4) block(shade, 16);
        if (opcode & 2) block(texture, 16);
        if (opcode & 1) block(depth, 4);
        return w;
    }
};
} // namespace

TEST(DrawAssembly, RawTriangleFixtures) {
    struct Case {
        const char *name;
        // Vertices come out as top, bottom, middle. In the gradient case the major edge is at X 10
        // on row 4 and moves 0.5 a row, so the top at row 4.5 lies at 10.25 and the bottom at row
        // 12 at 14. Red starts at 10 and grows by 2 a row along that edge and by 1 a pixel across.
        // The middle vertex, 4 rows down and 8 pixels from the edge, gets 10 + 8 + 8 = 26.
        Triangle triangle;
        uint32_t otherModeH;
        // Depth is scaled by 2^31: 0x40000000 is 0.5, and the edge step 0x01000000 is 1/128 a row.
        // The bottom vertex, 8 rows down, gets 0.5625 and the middle one, 4 rows down, 0.53125.
        std::vector<float> positions, colors, texcoords;
    } cases[] = {
        {"flat", Triangle(0x08, 48, 32, 16, 20 << 16, 10 << 16, 0), 0,
         {10, 4, 0, 1, 10, 12, 0, 1, 20, 8, 0, 1}, std::vector<float>(12, 0.0f), std::vector<float>(6, 0.0f)},
        {"shaded red", Triangle(0x0C, 48, 32, 16, 20 << 16, 10 << 16, 0).withShade({255u << 16, 255}), 0,
         {10, 4, 0, 1, 10, 12, 0, 1, 20, 8, 0, 1}, {1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1}, std::vector<float>(6, 0.0f)},
        // YH 4.5 on a sloped major edge: X0 = 8; dy = 0.5, 8, 4; dx = 0, 0, 8.
        {"shade gradients",
         Triangle(0x0C, 48, 32, 18, 20 << 16, 10 << 16, 0x8000).withShade({10u << 16, 0, 1u << 16, 0, 0, 0, 0, 0, 2u << 16}),
         0,
         {10.25f, 4.5f, 0, 1, 14, 12, 0, 1, 20, 8, 0, 1},
         {11 / 255.0f, 0, 0, 0, 26 / 255.0f, 0, 0, 0, 26 / 255.0f, 0, 0, 0}, std::vector<float>(6, 0.0f)},
        // S and T are s10.5 texel coordinates: S 32.0 is one texel, T 16.0 half of one.
        {"texture without perspective", Triangle(0x0A, 48, 32, 16, 20 << 16, 10 << 16, 0).withTexture({32u << 16 | 16u}), 0,
         {10, 4, 0, 1, 10, 12, 0, 1, 20, 8, 0, 1}, std::vector<float>(12, 0.0f), {1, 0.5f, 1, 0.5f, 1, 0.5f}},
        {"texture with perspective",
         Triangle(0x0A, 48, 32, 16, 20 << 16, 10 << 16, 0).withTexture({32u << 16 | 16u, 2u << 16}),
         0x80000, {10, 4, 0, 32768000, 10, 12, 0, 32768000, 20, 8, 0, 32768000}, std::vector<float>(12, 0.0f),
         {16384, 8192, 16384, 8192, 16384, 8192}},
        // y fields are signed quarter pixels in 14 bits: 0x3FFC is -1 and the
        // two bits above them are not read (0xC020 is 8).
        {"top above the image", Triangle(0x08, 48, int16_t(0xC020), 0x3FFC, 20 << 16, 10 << 16, 0), 0,
         {10, -1, 0, 1, 10, 12, 0, 1, 20, 8, 0, 1}, std::vector<float>(12, 0.0f), std::vector<float>(6, 0.0f)},
        {"depth", Triangle(0x09, 48, 32, 16, 20 << 16, 10 << 16, 0).withDepth({0x40000000, 0, 0x01000000}), 0,
         {10, 4, 0.5f, 1, 10, 12, 0.5625f, 1, 20, 8, 0.53125f, 1}, std::vector<float>(12, 0.0f),
         std::vector<float>(6, 0.0f)},
    };
    for (const Case &c : cases) {
        TestRenderer r;
        r.state.rdp->setColorImage(0, 2, 320, 0x100000);
        r.state.rdp->setOtherMode(c.otherModeH, 0);
        r.runRaw(0x6000, c.triangle.words());
        // The vertex data is written as the command is handled, so it can be read here without a
        // flush or full sync.
        EXPECT_EQ(r.data().triPosFloats, c.positions) << c.name;
        EXPECT_EQ(r.data().triColorFloats, c.colors) << c.name;
        EXPECT_EQ(r.data().triTcFloats, c.texcoords) << c.name;
        EXPECT_EQ(r.state.drawCall.triangleCount, 1u) << c.name;
    }
}

TEST(DrawAssembly, RawTrianglesShareACallAndSettleThePair) {
    TestRenderer r;
    r.state.rdp->setColorImage(0, 2, 320, 0x100000);
    // With depth update on, the pair's depth rectangle must grow along with its colour rectangle.
    r.state.rdp->setOtherMode(0, 0x20); // depth update
    r.state.rdp->setScissor(0, 0, 0, 1280, 960);
    Triangle t(0x08, 48, 32, 16, 20 << 16, 10 << 16, 0);
    t.tile = 5;
    t.levels = 2;
    // Nothing changes between the two triangles, so they are collected into one call. The
    // rectangle sent later forces that call out.
    r.runRaw(0x6000, t.words() + t.words());
    EXPECT_EQ(r.state.drawCall.triangleCount, 2u);
    EXPECT_EQ(r.state.drawCall.textureTile, 5);
    EXPECT_EQ(r.state.drawCall.textureLevels, 3);
    const FramebufferPair &pair = r.workload().fbPairs[0];
    EXPECT_EQ(pair.projectionCount, 1u);
    EXPECT_EQ(pair.projections[0].type, Projection::Triangle);
    // The vertices span X 10 to 20 and Y 4 to 12, which is 40, 16, 80, 48 in quarter pixels. The
    // second triangle covers the same area and does not enlarge it.
    EXPECT_EQ(pair.drawColorRect, FixedRect(40, 16, 80, 48));
    EXPECT_EQ(pair.drawDepthRect, FixedRect(40, 16, 80, 48));
    // A rectangle in between starts its own projection; the next triangle a
    // new triangle projection.
    r.runRaw(0x6000, fillRect(0, 0, 8, 8) + t.words());
    r.state.fullSync();
    EXPECT_EQ(pair.projectionCount, 3u);
    EXPECT_EQ(pair.gameCallCount, 3u);
    // The first projection keeps its call of two triangles. The later triangle goes into a
    // projection of its own, although the state is the same, so the drawing order around the
    // rectangle is kept.
    EXPECT_EQ(pair.projections[0].gameCalls[0].callDesc.triangleCount, 2u);

    // No triangles: the pair and its projection are still settled.
    TestRenderer empty;
    // With a count of 0 the null arrays must not be read.
    empty.state.rdp->drawTris(0, nullptr, nullptr, nullptr, 0, 0);
    EXPECT_EQ(empty.workload().fbPairCount, 1u);
    EXPECT_EQ(empty.workload().fbPairs[0].projectionCount, 1u);
    EXPECT_EQ(empty.workload().fbPairs[0].projections[0].type, Projection::Triangle);
    empty.state.fullSync();
    // A projection can exist without calls: the full sync has no triangles to turn into one.
    EXPECT_EQ(empty.workload().fbPairs[0].gameCallCount, 0u);
}

TEST(DrawAssembly, RawTrianglesOutOfRangeNeverMisbehave) {
    // The widest triangle the fields allow: from y -2048 to 2047.75 with a
    // major edge of slope 32768 pixels a line, its bottom far to the right.
    // With a scissor that wide the drawn area reaches that vertex.
    TestRenderer r;
    r.state.rdp->setColorImage(0, 2, 320, 0x100000);
    r.state.rdp->setScissor(0, 0, 0, INT32_MAX, 960);
    // In 14 bits 0x1FFF is 8191 quarter pixels, or 2047.75, and 0x2000 is -8192, or -2048. The
    // major edge therefore runs over 4095.75 rows.
    const Triangle huge(0x08, 0x1FFF, 0, 0x2000, 0, 9000 << 16, 0x7FFFFFFF);
    r.runRaw(0x6000, huge.words());
    EXPECT_EQ(r.state.drawCall.triangleCount, 1u);
    // The sum is formed in double and narrowed once at the end. It comes to about 134 million
    // pixels, or about 537 million quarter pixels, which still fits an int32_t.
    const float right = float(9000.0 + 0x7FFFFFFF / 65536.0 * 4095.75);
    ASSERT_EQ(r.data().triPosFloats.size(), 12u);
    EXPECT_EQ(r.data().triPosFloats[5], 2047.75f);
    EXPECT_EQ(r.data().triPosFloats[4], right);
    // The right side follows the far vertex rounded up to a whole pixel. The left side comes from
    // the middle vertex at 0, 0, and the scissor cuts the top to 0 and the bottom to 960.
    EXPECT_EQ(r.workload().fbPairs[0].drawColorRect, FixedRect(0, 0, int32_t(4 * std::ceil(right)), 960));

    // A perspective W of 0 gives infinite coordinates: dropped, said once.
    const auto child = zarnet_test::run_in_child([] {
        TestRenderer t;
        t.state.rdp->setOtherMode(0x80000, 0);
        // The W coefficient is not given, so the padding makes it 0, and the perspective division
        // has no finite result.
        const Triangle flat = Triangle(0x0A, 48, 32, 16, 20 << 16, 10 << 16, 0).withTexture({32u << 16});
        // Both triangles are dropped, but the expected output holds the message a single time.
        t.runRaw(0x6000, flat.words() + flat.words());
        if (!t.data().triPosFloats.empty() || t.state.drawCall.triangleCount != 0) _exit(1);
    });
    EXPECT_EQ(child.exit_status, 0);
    EXPECT_EQ(child.err, std::string(lumir_test::TestMatchedLine) +
                             "[qrv][gbi] raw triangle with non-finite coordinates dropped\n");
}

// One-cycle mode looks at the second cycle's inputs alone. In two-cycle mode the texel numbers
// swap in the second cycle, so texel 0 there means texture 1. Copy and fill mode do not consult
// the combiner at all: copy uses texture 0 and fill uses none.
TEST(DrawAssembly, CombinerTextureUse) {
    // Combiner words: L holds a0 (20-23), c0 (15-19), alpha a0 (12-14),
    // alpha c0 (9-11), a1 (5-8), c1 (0-4); H holds b0 (28-31), b1 (24-27),
    // alpha a1 (21-23), alpha c1 (18-20), d0 (15-17), alpha b0 (12-14),
    // alpha d0 (9-11), d1 (6-8), alpha b1 (3-5), alpha d1 (0-2).
    constexpr uint32_t OneCycle = 0, TwoCycle = 0x100000, Copy = 0x200000, Fill = 0x300000;
    struct Case {
        const char *name;
        uint32_t L, H, cycleType;
        // In one-cycle mode texel 1 is normally reported as texture 0. With forceWalk the same
        // combiner reports texture 1, as the pair of rows with c1 code 9 shows.
        bool forceWalk;
        bool tex0, tex1;
    } cases[] = {
        {"copy samples texture 0 only", 0, 0, Copy, false, true, false},
        {"fill samples nothing", 1u << 5, 0, Fill, false, false, false},
        {"one cycle, texel 0 as a1", 1u << 5, 0, OneCycle, false, true, false},
        {"one cycle, texel 1 as b1", 0, 2u << 24, OneCycle, false, true, false},
        {"one cycle, texel 1 alpha as c1", 9, 0, OneCycle, false, true, false},
        {"one cycle, texel 1 alpha as c1, walked", 9, 0, OneCycle, true, false, true},
        {"one cycle, texel 0 as alpha d1", 0, 1, OneCycle, false, true, false},
        {"one cycle ignores the first cycle", 1u << 20, 2u << 28, OneCycle, false, false, false},
        {"one cycle, c1 code 15 is no texel", 15, 0, OneCycle, false, false, false},
        {"one cycle, c1 code 16 is no texel", 16, 0, OneCycle, false, false, false},
        {"two cycles, texel 1 in the first", 2u << 20, 0, TwoCycle, false, false, true},
        {"two cycles, texel 0 in the second reads texture 1", 1u << 5, 0, TwoCycle, false, false, true},
        {"two cycles, texel 1 in the second reads texture 0", 0, 2u << 24, TwoCycle, false, true, false},
        {"two cycles, texel 0 as d0", 0, 1u << 15, TwoCycle, false, true, false},
        {"two cycles, texel 0 alpha as c0", 8u << 15, 0, TwoCycle, false, true, false},
        {"two cycles, texel 0 as alpha c0", 1u << 9, 0, TwoCycle, false, true, false},
    };
    for (const Case &c : cases) {
        const interop::ColorCombiner combiner{c.L, c.H};
        const interop::OtherMode mode{0, c.cycleType};
        EXPECT_EQ(combiner.usesTexture(mode, 0, c.forceWalk), c.tex0) << c.name;
        EXPECT_EQ(combiner.usesTexture(mode, 1, c.forceWalk), c.tex1) << c.name;
    }
}

namespace {
// Loads the draw state as a draw would, with the given texture settings.
void loadWithTexture(TestRenderer &r, uint8_t tile, uint8_t levels, uint8_t on) {
    r.state.drawCall.textureTile = tile;
    r.state.drawCall.textureLevels = levels;
    r.state.drawCall.textureOn = on;
    // The texture fields above are written straight into the draw call, which sets no mark, so
    // everything is marked as changed to make the load pick them up.
    r.state.drawStatus = DrawStatus(DrawStatus::All);
    r.state.loadDrawState();
}
} // namespace

TEST(DrawAssembly, CallTilesFromTheRasteriserTiles) {
    TestRenderer r;
    RDP &rdp = *r.state.rdp;
    // LOD on, palette mode 0x8000: the level count decides the tiles, which
    // wrap from 7 to 0.
    rdp.setOtherMode(0x00018000, 0);
    // The arguments after the palette come in T, S order: T is mirrored with mask 4 and shift 11,
    // S wraps with mask 5 and shift 2.
    rdp.setTile(7, 2, 1, 4, 0x100, 3, 1, 0, 4, 5, 11, 2);
    rdp.setTileSize(7, 4, 8, 124, 60);
    rdp.setTile(0, 0, 2, 8, 0x40, 0, 0, 0, 0, 0, 0, 0);
    rdp.setTile(1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0); // line 0: no tile
    rdp.setTileReplacementHash(7, 0xABCDEF);
    loadWithTexture(r, 7, 3, 1);
    const DrawCall &call = r.state.drawCall;
    ASSERT_EQ(call.tileCount, 3u);
    const DrawCallTile &first = r.data().callTiles[call.tileIndex];
    const DrawCallTile &second = r.data().callTiles[call.tileIndex + 1];
    const DrawCallTile &third = r.data().callTiles[call.tileIndex + 2];
    EXPECT_TRUE(first.valid);
    EXPECT_TRUE(second.valid);
    EXPECT_EQ(second.loadTile.tmem, 0x40);
    // TMEM positions count 8-byte words, so 0x40 becomes byte address 0x200. The line size is
    // converted the same way: 4 words give a stride of 32 bytes.
    EXPECT_EQ(r.data().rdpTiles[call.tileIndex + 1].address, 0x200u);
    EXPECT_FALSE(third.valid);
    EXPECT_EQ(r.data().rdpTiles[call.tileIndex + 2].stride, 0u);
    EXPECT_EQ(first.loadTile.tmem, 0x100);
    EXPECT_EQ(first.tlut, 0x8000u);
    EXPECT_EQ(first.tmemHashOrID, 0xABCDEFu);
    EXPECT_FALSE(first.tileCopyUsed);
    EXPECT_EQ(first.lineWidth, 4 << 3); // 8-bit texels
    EXPECT_EQ(first.sampleWidth, 32);  // wrapped: the mask
    EXPECT_EQ(first.sampleHeight, 16); // mirrored: the mask
    // The texel range starts out empty, with its minimum at the largest value, because no
    // rectangle or triangle has added coordinates yet.
    EXPECT_EQ(first.minTexcoord[0], INT32_MAX);
    const interop::RDPTile &rdpTile = r.data().rdpTiles[call.tileIndex];
    EXPECT_EQ(rdpTile.fmt, 2u);
    EXPECT_EQ(rdpTile.siz, 1u);
    EXPECT_EQ(rdpTile.stride, 32u);
    EXPECT_EQ(rdpTile.address, 0x800u);
    EXPECT_EQ(rdpTile.palette, 3u);
    EXPECT_EQ(rdpTile.masks, 32u);
    EXPECT_EQ(rdpTile.maskt, 16u);
    // Shifts up to 10 divide and larger ones multiply: 2 gives 1/4, and 11 gives 2^(16 - 11) = 32.
    EXPECT_EQ(rdpTile.shifts, 1.0f / 4.0f);
    EXPECT_EQ(rdpTile.shiftt, 32.0f);
    EXPECT_EQ(rdpTile.uls, 4.0f);
    EXPECT_EQ(rdpTile.lrt, 60.0f);
    EXPECT_EQ(rdpTile.cms, 0u);
    EXPECT_EQ(rdpTile.cmt, 1u);

    // Texture off: the tile collapses to its upper-left texel, clamped.
    loadWithTexture(r, 7, 1, 0);
    ASSERT_EQ(call.tileCount, 1u);
    const interop::RDPTile &off = r.data().rdpTiles[call.tileIndex];
    // The lower right corner is set to the upper left one, 4 and 8. The clamp bit, 2, is added to
    // the address modes, so wrap 0 becomes 2 and mirror 1 becomes 3.
    EXPECT_EQ(off.lrs, 4.0f);
    EXPECT_EQ(off.lrt, 8.0f);
    EXPECT_EQ(off.cms, 2u);
    EXPECT_EQ(off.cmt, 3u);

    // LOD on with no levels: no tiles.
    loadWithTexture(r, 7, 0, 1);
    EXPECT_EQ(call.tileCount, 0u);
    // LOD off: the combiner decides.
    rdp.setOtherMode(0x100000, 0);
    rdp.setCombine(uint64_t(2u << 20)); // two cycles, texel 1
    loadWithTexture(r, 7, 1, 1);
    // The combiner reads texture 1 alone, yet two tiles are listed. The second texture is found at
    // the second place, so the first one has to be there as well.
    EXPECT_EQ(call.tileCount, 2u);
    rdp.setCombine(0);
    loadWithTexture(r, 7, 1, 1);
    EXPECT_EQ(call.tileCount, 0u);
}

// Without a mask an extent is (lower right - upper left) / 4 + 1, so 124 gives 32 texels and 128
// gives 33. The rows are bounded by 512 TMEM words, or 256 for 32-bit RGBA, which is split over
// both halves. At 8 words a row, 33 rows need 264 words: too many for 32-bit RGBA but not for
// 16-bit texels.
TEST(DrawAssembly, SampleExtentsAndTheTMEMLimit) {
    struct Case {
        const char *name;
        uint8_t fmt, siz, line, cms, masks, cmt, maskt;
        uint16_t uls, ult, lrs, lrt;
        uint16_t sampleWidth, sampleHeight;
        bool exceeds;
    } cases[] = {
        {"32-bit 32x33 clamped", 0, 3, 8, 2, 0, 2, 0, 0, 0, 124, 128, 32, 33, true},
        {"16-bit 32x33 clamped", 0, 2, 8, 2, 0, 2, 0, 0, 0, 124, 128, 32, 33, false},
        {"32-bit 32x32 fills TMEM exactly", 0, 3, 8, 2, 0, 2, 0, 0, 0, 124, 124, 32, 32, false},
        {"masked wrap is bounded by the mask", 0, 2, 8, 0, 5, 0, 4, 0, 0, 1000, 1000, 32, 16, false},
        {"clamp inside the mask", 0, 2, 8, 2, 5, 2, 5, 0, 0, 60, 60, 16, 16, false},
        {"inverted clamp keeps one texel", 0, 2, 8, 2, 0, 2, 0, 100, 100, 20, 20, 1, 1, false},
        {"large mask and clamp", 0, 2, 64, 2, 0, 2, 0, 0, 0, 4092, 4092, 1024, 1024, true},
        {"non-RGBA 32-bit uses the larger limit", 3, 3, 8, 2, 0, 2, 0, 0, 0, 124, 128, 32, 33, false},
    };
    for (const Case &c : cases) {
        TestRenderer r;
        r.state.rdp->setOtherMode(0x200000, 0); // copy: one tile
        // setTile takes the T mode and mask before the S ones, the reverse of the order in the
        // table.
        r.state.rdp->setTile(0, c.fmt, c.siz, c.line, 0, 0, c.cmt, c.cms, c.maskt, c.masks, 0, 0);
        r.state.rdp->setTileSize(0, c.uls, c.ult, c.lrs, c.lrt);
        loadWithTexture(r, 0, 1, 1);
        const DrawCallTile &tile = r.data().callTiles[r.state.drawCall.tileIndex];
        EXPECT_EQ(tile.sampleWidth, c.sampleWidth) << c.name;
        EXPECT_EQ(tile.sampleHeight, c.sampleHeight) << c.name;
        EXPECT_EQ(tile.exceedsTMEM, c.exceeds) << c.name;
    }
}

// A clamped axis fits a native sampler when it has no mask or its extent equals the mask. With
// mask 5, or 32 texels, a lower right of 124 gives 32 and matches, but 60 gives 16, and the result
// is 0. Wrapped and mirrored axes repeat at the mask, so their large tile sizes do not matter.
TEST(DrawAssembly, NativeSamplerChoice) {
    struct Case {
        const char *name;
        uint8_t cms, masks, cmt, maskt;
        uint16_t lrs, lrt;
        uint32_t sampler;
    } cases[] = {
        {"wrap, wrap", 0, 5, 0, 5, 4000, 4000, 1},
        {"mirror, clamp without mask", 1, 5, 2, 0, 4000, 60, 6},
        {"clamp matching its mask, wrap", 2, 5, 0, 4, 124, 4000, 7},
        {"clamp narrower than its mask", 2, 5, 0, 4, 60, 4000, 0},
        {"mirror-clamp without mask, mirror", 3, 0, 1, 3, 60, 4000, 8},
    };
    for (const Case &c : cases) {
        TestRenderer r;
        r.state.rdp->setOtherMode(0x200000, 0);
        r.state.rdp->setTile(0, 0, 2, 8, 0, 0, c.cmt, c.cms, c.maskt, c.masks, 0, 0);
        r.state.rdp->setTileSize(0, 0, 0, c.lrs, c.lrt);
        loadWithTexture(r, 0, 1, 1);
        EXPECT_EQ(r.data().rdpTiles[r.state.drawCall.tileIndex].nativeSampler, c.sampler) << c.name;
    }
}

TEST(DrawAssembly, FlushAndDrawStatus) {
    TestRenderer r;
    RDP &rdp = *r.state.rdp;
    Workload &w = r.workload();
    rdp.setColorImage(0, 2, 320, 0x100000);

    // A change without a draw makes no call and stays marked.
    rdp.setEnvColor(0x000000FF);
    r.state.flush();
    EXPECT_EQ(w.drawCallCount, 0u);
    EXPECT_TRUE(r.state.drawStatus.isChanged(DrawAttribute::EnvColor));
    rdp.fillRect(0, 0, 8, 8);
    r.state.flush();
    EXPECT_EQ(w.fbPairs[0].projections[0].gameCalls[0].callDesc.envColor.w, 1.0f);
    // A flush that makes a call clears the marks and empties the draw call, so the next draw
    // starts with no triangles and with its matrix minimum back at 0xFFFF.
    EXPECT_FALSE(r.state.drawStatus.isChanged());
    EXPECT_EQ(r.state.drawCall.triangleCount, 0u);
    EXPECT_EQ(r.state.drawCall.minWorldMatrix, 0xFFFF);

    // State written without a mark is not picked up until a reset of the
    // draw call loads everything.
    rdp.envColorStack[0].w = 0.5f;
    rdp.fillRect(0, 0, 8, 8);
    r.state.flush();
    EXPECT_EQ(w.fbPairs[0].projections[0].gameCalls[1].callDesc.envColor.w, 1.0f);
    r.state.resetDrawCall();
    rdp.fillRect(0, 0, 8, 8);
    r.state.flush();
    EXPECT_EQ(w.fbPairs[0].projections[0].gameCalls[2].callDesc.envColor.w, 0.5f);
    EXPECT_EQ(w.fbPairs[0].projections[0].gameCalls[2].callDesc.callIndex, 2u);

    // Load operations recorded since the last tile load belong to the next
    // call that loads tiles.
    w.drawData.loadOperations.resize(3);
    rdp.setTextureImage(0, 2, 32, 0);
    rdp.fillRect(0, 0, 8, 8);
    EXPECT_EQ(r.state.drawCall.loadIndex, 0u);
    EXPECT_EQ(r.state.drawCall.loadCount, 3u);
    r.state.flush();
    w.drawData.loadOperations.resize(5);
    rdp.setTextureImage(0, 2, 32, 0);
    rdp.fillRect(0, 0, 8, 8);
    // The second range starts where the first one ended: 5 operations in all, less the 3 already
    // taken, leaves 2.
    EXPECT_EQ(r.state.drawCall.loadIndex, 3u);
    EXPECT_EQ(r.state.drawCall.loadCount, 2u);
    r.state.flush();

    // Sprite commands remember where their first call went.
    r.state.spriteCommand = 0x5151;
    rdp.fillRect(0, 0, 8, 8);
    rdp.fillRect(0, 0, 8, 8);
    r.state.flush();
    EXPECT_EQ(r.state.spriteDrawCount, 2);
    EXPECT_EQ(r.state.spriteStartPairIndex, 0);
    EXPECT_EQ(r.state.spriteStartProjectionIndex, 0);
    // Calls 0 to 4 are the three environment colour rectangles and the two drawn after a texture
    // image change, so the first sprite call is number 5.
    EXPECT_EQ(r.state.spriteStartCallIndex, 5);
    r.state.spriteCommand = 0;

    // Vertex depth tests count the indices of the calls they cover.
    const auto drawWithTestMode = [&](uint8_t mode) {
        r.state.rsp->vertexTestMode = mode;
        // The mode is written directly into the RSP state, so the attribute has to be marked by
        // hand for the next call to take it over.
        r.state.updateDrawStatusAttribute(DrawAttribute::Extended);
        rdp.fillRect(0, 0, 8, 8);
        r.state.flush();
    };
    drawWithTestMode(1);
    drawWithTestMode(0);
    drawWithTestMode(0);
    drawWithTestMode(2);
    drawWithTestMode(0);
    // A rectangle has two triangles, or 6 indices, so 12 stands for two of the five calls.
    EXPECT_EQ(w.testZIndexCount, 12u);
}

TEST(DrawAssembly, ResetDrawCallKeepsWhatSurvives) {
    TestRenderer r;
    DrawCall &call = r.state.drawCall;
    call.callIndex = 9;
    call.convertK[2] = 7;
    call.keyScale = float3{1, 2, 3};
    call.vertexTestZIndex = 11;
    call.extendedFlags = 0x1FF;
    call.fillColor = 5;
    call.rectLeftOrigin = 3;
    // The marks are cleared first, so the full set expected at the end must come from
    // resetDrawCall itself.
    r.state.drawStatus.reset();
    r.state.resetDrawCall();
    // Call numbering goes on across a reset. FlushAndDrawStatus relies on this too: the call drawn
    // after its reset still gets index 2.
    EXPECT_EQ(call.callIndex, 9u);
    EXPECT_EQ(call.convertK[2], 7);
    EXPECT_EQ(call.keyScale.z, 3.0f);
    EXPECT_EQ(call.vertexTestZIndex, 11u);
    // Of the extended flags just bit 0x100 survives; the low eight bits are cleared.
    EXPECT_EQ(call.extendedFlags, 0x100u);
    EXPECT_EQ(call.fillColor, 0u);
    // The reset value of the rectangle origin is 2048, not 0, unlike the fill colour above.
    EXPECT_EQ(call.rectLeftOrigin, 2048);
    EXPECT_EQ(r.state.drawStatus.changed, DrawStatus::All);
}
