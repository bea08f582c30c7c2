/*
 * Drives the RDP state of a fresh TestRenderer, by direct calls or short command lists, and checks
 * what reaches the draw call and the workload's framebuffer pairs. An image setter leaves a mark
 * that the next draw turns into a new pair, closing the one before with a flush reason; a load
 * that reads rows already drawn closes the pair too. Rectangle coordinates are in quarter pixels,
 * so 1276 is pixel 319. Table tests build a new renderer per row, because stacks, flags and pair
 * counts carry over between calls. The trace test runs in child processes, since it changes the
 * environment and compares error output.
 */
#include <gtest/gtest.h>

#include <string>

#include "child_process.hpp"
#include "lumir_test_renderer.h"

using namespace Lumir;
using lumir_test::TestRenderer;
using Reason = FramebufferPair::FlushReason;
using lumir_test::rdp::operator+;

// Without extended RDRAM the mask keeps the low 24 bits; with it bit 24 survives too, so
// 0x81000000 becomes 0 or 0x01000000. Bit 31 is dropped either way.
TEST(RDPState, ImageAddressMasking) {
    struct Case {
        bool extended;
        uint32_t address, masked;
    } cases[] = {
        {true, 0x80400000, 0x00400000}, {false, 0x80400000, 0x00400000}, {false, 0x00FFFFFF, 0x00FFFFFF},
        {true, 0x00FFFFFF, 0x00FFFFFF}, {false, 0x81000000, 0x00000000}, {true, 0x81000000, 0x01000000},
    };
    for (const Case &c : cases) {
        TestRenderer r;
        r.state.setExtendedRDRAM(c.extended);
        EXPECT_EQ(r.state.rdp->maskAddress(c.address), c.masked) << std::hex << c.address << " " << c.extended;
        r.state.rdp->setTextureImage(0, 2, 64, c.address);
        EXPECT_EQ(r.state.rdp->texture.address, c.masked);
    }
}

TEST(RDPState, ImageChangesOpenOnePairAtTheNextDraw) {
    TestRenderer r;
    RDP &rdp = *r.state.rdp;
    rdp.setColorImage(0, 2, 320, 0x100000);
    rdp.setColorImage(0, 2, 320, 0x100000);
    rdp.setDepthImage(0x200000);
    EXPECT_EQ(r.workload().fbPairCount, 0u);
    rdp.fillRect(0, 0, 40, 40);
    rdp.setColorImage(0, 2, 320, 0x100000); // unchanged: same pair
    rdp.fillRect(0, 0, 40, 40);
    EXPECT_EQ(r.workload().fbPairCount, 1u);
    EXPECT_EQ(r.workload().fbPairs[0].colorImage.address, 0x100000u);
    EXPECT_EQ(r.workload().fbPairs[0].depthImage.address, 0x200000u);

    rdp.setDepthImage(0x300000);
    EXPECT_EQ(r.workload().fbPairCount, 1u); // not before the next draw
    rdp.fillRect(0, 0, 40, 40);
    ASSERT_EQ(r.workload().fbPairCount, 2u);
    // Opening the second pair submits the first, so the submitted count stays one behind while the
    // newest pair is open.
    EXPECT_EQ(r.workload().fbPairSubmittedCount, 1u);
    EXPECT_EQ(r.workload().fbPairs[0].flushReason, Reason::DepthImageChanged);
    // The fills on either side of the repeated setColorImage both belong to this pair.
    EXPECT_EQ(r.workload().fbPairs[0].gameCallCount, 2u);
    EXPECT_EQ(r.workload().fbPairs[1].depthImage.address, 0x300000u);

    rdp.setColorImage(0, 3, 320, 0x100000); // only the pixel size differs
    rdp.fillRect(0, 0, 40, 40);
    EXPECT_EQ(r.workload().fbPairCount, 3u);
    EXPECT_EQ(r.workload().fbPairs[1].flushReason, Reason::ColorImageChanged);
    EXPECT_EQ(r.workload().fbPairs[2].colorImage.siz, 3);

    // Segmented images from a display list resolve through the RSP.
    r.state.rsp->setSegment(1, 0x40000);
    // The top byte of 0x01000100 picks segment 1 and the rest is the offset: 0x40000 + 0x100 =
    // 0x40100.
    r.runList(0x8000, lumir_test::rdp::colorImage(0, 2, 320, 0x01000100));
    EXPECT_EQ(rdp.colorImage.address, 0x40100u);
    // No draw follows in the list, so the change is still waiting to be turned into a pair.
    EXPECT_TRUE(rdp.colorImageChanged);
}

// A push copies the top entry, a set overwrites it and a pop uncovers the one below. A push leaves
// the current value as it was and so needs no mark, while a pop can change it and has to mark the
// attribute for the next loadDrawState.
TEST(RDPState, StacksHoldSixteenEntriesAndOnlyPopsMark) {
    struct StackCase {
        const char *name;
        void (RDP::*push)();
        void (RDP::*pop)();
        // The lambdas hide the differing setter signatures. For env, prim, blend and fog the value
        // lands in the low byte, which is alpha, so read multiplies w by 255 to get it back.
        void (*set)(RDP &, uint32_t);
        int32_t RDP::*size;
        DrawAttribute attribute;
        // The stacked value as the draw call receives it.
        double (*read)(const DrawCall &);
    } cases[] = {
        {"combine", &RDP::pushCombine, &RDP::popCombine, [](RDP &p, uint32_t v) { p.setCombine(v); },
         &RDP::combineStackSize, DrawAttribute::Combine, [](const DrawCall &c) { return double(c.colorCombiner.L); }},
        {"env", &RDP::pushEnvColor, &RDP::popEnvColor, [](RDP &p, uint32_t v) { p.setEnvColor(v); },
         &RDP::envColorStackSize, DrawAttribute::EnvColor, [](const DrawCall &c) { return c.envColor.w * 255.0; }},
        {"prim", &RDP::pushPrimColor, &RDP::popPrimColor, [](RDP &p, uint32_t v) { p.setPrimColor(0, 0, v); },
         &RDP::primColorStackSize, DrawAttribute::PrimColor, [](const DrawCall &c) { return c.primColor.w * 255.0; }},
        {"blend", &RDP::pushBlendColor, &RDP::popBlendColor, [](RDP &p, uint32_t v) { p.setBlendColor(v); },
         &RDP::blendColorStackSize, DrawAttribute::BlendColor,
         [](const DrawCall &c) { return c.blendColor.w * 255.0; }},
        {"fog", &RDP::pushFogColor, &RDP::popFogColor, [](RDP &p, uint32_t v) { p.setFogColor(v); },
         &RDP::fogColorStackSize, DrawAttribute::FogColor, [](const DrawCall &c) { return c.fogColor.w * 255.0; }},
        {"fill", &RDP::pushFillColor, &RDP::popFillColor, [](RDP &p, uint32_t v) { p.setFillColor(v); },
         &RDP::fillColorStackSize, DrawAttribute::FillColor, [](const DrawCall &c) { return double(c.fillColor); }},
        {"scissor", &RDP::pushScissor, &RDP::popScissor,
         [](RDP &p, uint32_t v) { p.setScissor(1, 0, 0, int32_t(v), 40); }, &RDP::scissorStackSize,
         DrawAttribute::Scissor, [](const DrawCall &c) { return double(c.scissor.lrx); }},
    };
    for (const StackCase &c : cases) {
        TestRenderer r;
        RDP &rdp = *r.state.rdp;
        c.set(rdp, 0x11);
        r.state.drawStatus.reset();
        (rdp.*c.pop)(); // the last entry stays, unmarked
        EXPECT_EQ(rdp.*c.size, 1) << c.name;
        EXPECT_FALSE(r.state.drawStatus.isChanged()) << c.name;
        // One entry plus 17 pushes would make 18, but the size stops at 16.
        for (int i = 0; i < 17; i++) (rdp.*c.push)();
        EXPECT_EQ(rdp.*c.size, 16) << c.name;
        EXPECT_FALSE(r.state.drawStatus.isChanged()) << c.name;
        // Only the sixteenth entry becomes 0x22; the fifteen below still hold copies of 0x11.
        c.set(rdp, 0x22);
        // Marking everything makes loadDrawState refresh the field that read looks at, whichever
        // stack the row is about.
        r.state.drawStatus = DrawStatus(DrawStatus::All);
        r.state.loadDrawState();
        EXPECT_NEAR(c.read(r.state.drawCall), 0x22, 1e-4) << c.name;
        (rdp.*c.pop)();
        EXPECT_EQ(rdp.*c.size, 15) << c.name;
        EXPECT_TRUE(r.state.drawStatus.isChanged(c.attribute)) << c.name;
        r.state.loadDrawState();
        EXPECT_NEAR(c.read(r.state.drawCall), 0x11, 1e-4) << c.name; // the pushed copy
    }
}

TEST(RDPState, ValueConversions) {
    TestRenderer r;
    RDP &rdp = *r.state.rdp;
    // The colour is RGBA with red in the top byte, each byte over 255. The LOD arguments have
    // scales of their own: 128 / 256 and 16 / 32 both give 0.5.
    rdp.setPrimColor(128, 16, 0xFF800033);
    EXPECT_EQ(rdp.primColor().x, 1.0f);
    EXPECT_EQ(rdp.primColor().y, 128.0f / 255.0f);
    EXPECT_EQ(rdp.primColor().w, 0x33 / 255.0f);
    EXPECT_EQ(rdp.primLODStack[0].x, 0.5f);
    EXPECT_EQ(rdp.primLODStack[0].y, 0.5f);
    rdp.setPrimDepth(0xFFFF, 0x8000); // the top bit of z is not part of it
    // 0xFFFF without its top bit is 0x7FFF, and 32767 / 32767 gives 1. The second value keeps all
    // 16 bits and is divided by 65535.
    EXPECT_EQ(rdp.primDepthStack[0].x, 1.0f);
    EXPECT_EQ(rdp.primDepthStack[0].y, 32768.0f / 65535.0f);
    rdp.setKeyR(255, 51, 7);
    rdp.setKeyGB(102, 153, 1, 204, 0, 2);
    EXPECT_EQ(rdp.keyCenter.x, 1.0f);
    EXPECT_FLOAT_EQ(rdp.keyScale.x, 0.2f);
    EXPECT_FLOAT_EQ(rdp.keyCenter.y, 0.4f);
    EXPECT_FLOAT_EQ(rdp.keyScale.y, 0.6f);
    EXPECT_FLOAT_EQ(rdp.keyCenter.z, 0.8f);
    rdp.forceUpscale2D(true);
    rdp.forceTrueBilerp(7);
    rdp.forceScaleLOD(true);
    // Upscaling is bit 0, the bilerp mode bits 1-2 and LOD scaling bit 3: 1 + 6 + 8 = 15. Nothing
    // of the 7 shows above bit 3.
    EXPECT_EQ(rdp.extendedFlags, 0xF);
    rdp.forceTrueBilerp(1);
    rdp.forceUpscale2D(false);
    // A new mode replaces the old one instead of being merged in: mode 1 gives 2, and with LOD
    // scaling 8 + 2 = 0xA.
    EXPECT_EQ(rdp.extendedFlags, 0xA);

    // The combine command's first word is the low half.
    lumir_test::rdp::Words words = lumir_test::rdp::combine(0x00123456, 0x789ABCDE) + lumir_test::rdp::fullSync();
    r.runRaw(0x6000, words);
    // The command byte 0xFC stays in the top of L.
    EXPECT_EQ(rdp.combine().L, 0xFC123456u);
    EXPECT_EQ(rdp.combine().H, 0x789ABCDEu);
    EXPECT_EQ(r.interrupts, State::InterruptDP);
}

TEST(RDPState, ScissorAlignmentAndReset) {
    TestRenderer r;
    RDP &rdp = *r.state.rdp;
    // The scissor origins scale with the colour image width, so the image is set first: 320 pixels
    // are 1280 quarter pixels.
    rdp.setColorImage(0, 2, 320, 0x100000);
    ExtendedAlignment centre;
    centre.leftOrigin = 1024;
    centre.rightOrigin = 512;
    centre.leftOffset = -8;
    centre.bottomOffset = 100;
    centre.bottomBound = 900;
    rdp.setScissor(2, 16, 8, 40, 900, centre);
    // Origin 1024 stands for the full width and 512 for half of it: left is 16 - 8 + 1280 = 1288,
    // right 40 + 640 = 680. Left ends up beyond right and is stored that way. Bottom is 900 + 100
    // = 1000, cut to its bound of 900.
    EXPECT_EQ(rdp.scissor(), FixedRect(16 - 8 + 1280, 8, 40 + 640, 900));
    EXPECT_EQ(rdp.scissorModeStack[0], 2);
    EXPECT_EQ(rdp.scissorLeftOriginStack[0], 1024);
    ExtendedAlignment bounded;
    bounded.leftBound = 100;
    bounded.rightBound = 200;
    bounded.rightOffset = INT32_MAX; // saturates at the bound
    rdp.setScissor(0, 0, 0, 150, 40, bounded);
    // Left 0 is raised to its bound of 100. 150 + INT32_MAX does not fit in 32 bits, so the sum
    // must not wrap before it is held to 200.
    EXPECT_EQ(rdp.scissor(), FixedRect(100, 0, 200, 40));

    rdp.setTile(3, 0, 2, 8, 0, 0, 0, 0, 0, 0, 0, 0);
    rdp.setFillColor(5);
    rdp.pushFillColor();
    rdp.setRectAspect(2);
    rdp.forceScaleLOD(true);
    rdp.reset();
    EXPECT_EQ(rdp.scissor(), FixedRect(0, 0, 8192, 8192));
    // The pushed entry is gone as well, so a later pop cannot bring the 5 back.
    EXPECT_EQ(rdp.fillColorStackSize, 1);
    EXPECT_EQ(rdp.fillColor(), 0u);
    EXPECT_EQ(rdp.tiles[3].line, 8); // tiles and images survive
    EXPECT_EQ(rdp.colorImage.address, 0x100000u);
    EXPECT_EQ(rdp.extendedFlags, 0);
    EXPECT_EQ(rdp.rectAspect, 0);
    EXPECT_EQ(rdp.scissorLeftOriginStack[0], ExtendedAlignment::NoOrigin);
}

// A load is tested against the bytes of the rows drawn, not the whole image, and the end of a
// range is exclusive. The colour rows run from 0x100000 + 6400 = 0x101900 up to 0x103200.
TEST(RDPState, LoadsOfDrawnRowsCloseThePair) {
    // Colour image 320 x 16-bit at 0x100000 (640-byte rows), depth at
    // 0x200000; the draws cover rows 10 to 19.
    constexpr uint64_t ColorStart = 0x100000 + 640 * 10, ColorEnd = 0x100000 + 640 * 20;
    constexpr uint64_t DepthStart = 0x200000 + 640 * 10;
    struct Case {
        const char *name;
        uint64_t start, end;
        // True for the row where a depth read meets a pending colour change: the pair then closes
        // with the colour reason although the load reads depth.
        bool colorAlreadyChanged;
        bool drawn;
        Reason reason; // None: the pair stays open
    } cases[] = {
        {"ends where the rows start", ColorStart - 16, ColorStart, false, true, Reason::None},
        {"reaches the first row", ColorStart - 16, ColorStart + 1, false, true, Reason::SamplingFromColorImage},
        {"starts in the last row", ColorEnd - 1, ColorEnd + 64, false, true, Reason::SamplingFromColorImage},
        {"starts after the rows", ColorEnd, ColorEnd + 64, false, true, Reason::None},
        {"reads the depth rows", DepthStart, DepthStart + 8, false, true, Reason::SamplingFromDepthImage},
        {"depth after a colour change", DepthStart, DepthStart + 8, true, true, Reason::SamplingFromColorImage},
        {"nothing drawn yet", ColorStart, ColorEnd, false, false, Reason::None},
    };
    for (const Case &c : cases) {
        TestRenderer r;
        RDP &rdp = *r.state.rdp;
        rdp.setColorImage(0, 2, 320, 0x100000);
        rdp.setDepthImage(0x200000);
        rdp.setOtherMode(0x300000, 0x20); // fill, depth update
        if (c.drawn) {
            // 40 / 4 is row 10 and 76 / 4 is row 19, which is itself filled.
            rdp.fillRect(0, 40, 1276, 76);
        } else {
            // Zero triangles open a pair but cover no rows, so a load over the colour image has
            // nothing to clash with.
            rdp.drawTris(0, nullptr, nullptr, nullptr, 0, 0);
        }
        r.state.flush();
        rdp.colorImageChanged = c.colorAlreadyChanged;
        rdp.checkImageOverlap(c.start, c.end);
        const Workload &w = r.workload();
        if (c.reason == Reason::None) {
            EXPECT_EQ(w.fbPairSubmittedCount, 0u) << c.name;
            EXPECT_FALSE(rdp.colorImageChanged || rdp.depthImageChanged) << c.name;
            continue;
        }
        EXPECT_EQ(w.fbPairSubmittedCount, 1u) << c.name;
        EXPECT_EQ(w.fbPairs[0].flushReason, c.reason) << c.name;
        // No image is set between the check and this fill; the closing alone has to force a new
        // pair.
        rdp.fillRect(0, 0, 8, 8);
        EXPECT_EQ(w.fbPairCount, 2u) << c.name; // the next draw starts a new pair
    }
}

TEST(RDPState, AnEmptyClosedPairReopensWhenReused) {
    TestRenderer r;
    RDP &rdp = *r.state.rdp;
    rdp.setColorImage(0, 2, 320, 0x100000);
    rdp.fillRect(0, 0, 40, 40);
    rdp.setColorImage(0, 2, 320, 0x140000);
    rdp.drawTris(0, nullptr, nullptr, nullptr, 0, 0); // opens a pair, draws nothing
    rdp.setColorImage(0, 2, 320, 0x180000);
    rdp.fillRect(0, 0, 40, 40); // closes the empty pair and takes it over
    Workload &w = r.workload();
    ASSERT_EQ(w.fbPairCount, 2u);
    // Reuse opens the pair again, so only the first pair counts as submitted here.
    EXPECT_EQ(w.fbPairSubmittedCount, 1u);
    EXPECT_EQ(w.fbPairs[1].colorImage.address, 0x180000u);
    // The pair was opened before this address was set, so finding 0x4321 in it shows that the
    // value is taken at the sync.
    r.state.displayListAddress = 0x4321;
    r.state.fullSync();
    EXPECT_EQ(w.fbPairSubmittedCount, 2u);
    EXPECT_EQ(w.fbPairs[1].flushReason, Reason::ProcessDisplayListsEnd);
    EXPECT_EQ(w.fbPairs[1].displayListAddress, 0x4321u);
    EXPECT_EQ(w.fbPairs[1].gameCallCount, 1u);
}

TEST(RDPState, DrawsWithoutAnImageStillOpenAPair) {
    TestRenderer r;
    r.state.rdp->fillRect(0, 0, 40, 40);
    r.state.fullSync();
    EXPECT_EQ(r.workload().fbPairCount, 1u);
    EXPECT_EQ(r.workload().fbPairs[0].gameCallCount, 1u);
}

TEST(RDPState, TraceLinesAreSampled) {
    const auto traced = zarnet_test::run_in_child([] {
        // Set inside the child and before the renderer is built, so the variable does not leak
        // into other tests.
        setenv("QRV_TRACE", "1", 1);
        TestRenderer r;
        r.state.rdp->setColorImage(0, 2, 320, 0x100000);
        r.state.rdp->setFillColor(0xF801F801);
        // 121 is the smallest count that shows a second sample: calls 2 to 120 print nothing.
        for (int i = 0; i < 121; i++) r.state.rdp->fillRect(0, 0, 1276, 956);
        r.state.rdp->setScissor(1, 0, 0, 1280, 960);
    });
    // Fills and scissors are counted apart, so the scissor line is #1 after 121 fills. Both print
    // whole pixels: 1276 / 4 = 319, 1280 / 4 = 320.
    EXPECT_EQ(traced.err, std::string(lumir_test::TestMatchedLine) +
                              "[qrv][fillrect#1] (0,0)-(319,239) fillColor=0xF801F801\n"
                          "[qrv][fillrect#121] (0,0)-(319,239) fillColor=0xF801F801\n"
                          "[qrv][scissor#1] mode=1 (0,0)-(320,240)\n");
    const auto quiet = zarnet_test::run_in_child([] {
        // Removed explicitly, because a child can inherit the variable from the environment the
        // tests run in.
        unsetenv("QRV_TRACE");
        TestRenderer r;
        r.state.rdp->fillRect(0, 0, 1276, 956);
        r.state.rdp->setScissor(1, 0, 0, 1280, 960);
    });
    EXPECT_EQ(quiet.err, lumir_test::TestMatchedLine);
}
