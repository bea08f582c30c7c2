// The blender analysis and the render flags of a call, as tables of other
// modes and call settings.
#include <gtest/gtest.h>

#include "lumir/lumir_render_flags.h"

using namespace Lumir;

namespace {

// The cycle type sits in bits 20-21 of the other mode's high word, while force blend is a bit of
// the low word.
constexpr uint32_t OneCycle = 0, TwoCycle = 1u << 20, CopyMode = 2u << 20;
constexpr uint32_t ForceBlend = 0x4000;

// Blender inputs of cycle 0 and cycle 1 as the other mode's low word holds
// them: P, A, M, B.
constexpr uint32_t blend(uint32_t p0, uint32_t a0, uint32_t m0, uint32_t b0, uint32_t p1 = 0, uint32_t a1 = 0,
                         uint32_t m1 = 0, uint32_t b1 = 0) {
    // Each input takes two bits, with cycle 1 just below cycle 0: blend(0, 0, 1, 2) is 1 << 22 | 2
    // << 18 = 0x00480000. Arguments are not masked, so a value above 3 would leave its field.
    return p0 << 30 | a0 << 26 | m0 << 22 | b0 << 18 | p1 << 28 | a1 << 24 | m1 << 20 | b1 << 16;
}

TEST(BlenderAnalysis, CyclesSimplicityAndApproximation) {
    struct Case {
        const char *what;
        uint32_t H, L;
        // This is not the cycle type: without force blend two-cycle mode counts one cycle, and
        // copy mode counts none even with force blend on.
        uint32_t cycles;
        bool simple;
        // 0 means no approximation and does not imply a simple blender; the table pairs it with
        // simple both true and false.
        uint32_t approximation;
    };
    // A cycle computes P * A + M * B. B = 0 means 1 - A, so the weights add up to one and the sum
    // cannot overflow. B = 2 means one, so pixel * A + memory can. A = 3 is zero, which leaves
    // memory alone and makes that blend simple again.
    const Case cases[] = {
        {"one cycle without force blend uses none", OneCycle, blend(0, 0, 1, 2), 0, true, 0},
        {"copy mode uses none", CopyMode, ForceBlend | blend(0, 0, 1, 2), 0, true, 0},
        {"two cycles without force blend use one", TwoCycle, blend(0, 0, 1, 2), 1, false, 0},
        {"one cycle alpha blend cannot overflow", OneCycle, ForceBlend | blend(0, 0, 1, 0), 1, true, 0},
        {"one cycle memory plus pixel can overflow", OneCycle, ForceBlend | blend(0, 0, 1, 2), 1, false, 0},
        {"one cycle passthrough with zero A", OneCycle, ForceBlend | blend(0, 3, 1, 2), 1, true, 0},
        {"two cycles both alpha blends: approximation 1", TwoCycle, ForceBlend | blend(0, 0, 1, 0, 0, 0, 1, 0), 2,
         false, 1},
        {"two cycles, only A of cycle 0 varies: approximation 2", TwoCycle,
         ForceBlend | blend(2, 1, 1, 0, 0, 2, 1, 0), 2, false, 2},
        {"cycle 0 memory passthrough, cycle 1 overflows memory: none fits", TwoCycle,
         ForceBlend | blend(1, 0, 1, 0, 0, 0, 1, 2), 2, false, 0},
        {"cycle 0 memory passthrough, cycle 1 pixel only", TwoCycle, ForceBlend | blend(1, 0, 1, 0, 0, 0, 0, 2), 2,
         true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // L goes in first although the table lists H first; both are uint32_t, so a swap would
        // still compile.
        const BlenderAnalysis a = analyzeBlender(interop::OtherMode{c.L, c.H});
        EXPECT_EQ(a.cyclesUsed, c.cycles);
        EXPECT_EQ(a.simple, c.simple);
        EXPECT_EQ(a.approximation, c.approximation);
    }
}

TEST(RenderFlags, BitsFromTheCallItsTilesAndTheSettings) {
    interop::RDPTile clampS{}, mirrorT{};
    // The tiles use distinct values so that each field shows its source: tile 0 puts cms 2 at bit
    // 9 and sampler 5 at bit 19, tile 1 puts cmt 1 at bit 15 and sampler 9 at bit 23.
    clampS.cms = 2;
    clampS.nativeSampler = 5;
    mirrorT.cmt = 1;
    mirrorT.nativeSampler = 9;
    mirrorT.fmt = 2;
    const interop::RDPTile differing[2] = {clampS, mirrorT};
    // With equal tiles, or with LOD off, tile 0 fills both halves: cms 2 again at bit 13 and
    // sampler 5 at bit 23. Bit 7 is expected only when LOD runs over differing tiles.
    const interop::RDPTile uniform[2] = {clampS, clampS};
    constexpr uint32_t LOD = 1u << 16, BilinearFilter = 2u << 12;

    struct Case {
        const char *what;
        bool rectangle;
        uint32_t H;
        uint32_t combinerHigh;
        uint32_t geometryMode;
        // 1 forces upscaling, 2 and 4 are true bilinear modes 1 and 2, and 8 forces LOD scaling,
        // the same layout that RDP::extendedFlags uses.
        uint32_t extendedFlags;
        // The step has ten fraction bits: 0x400 is one texel per pixel, 0x200 is half a texel and
        // so a scaled rectangle. Only the identity rectangle, unless forced, lacks bit 27.
        int16_t dsdx;
        const interop::RDPTile *tiles;
        uint32_t tileCount;
        // Turning threePoint off sets bit 4, as true bilinear does. Mode 1 needs a bilinear filter
        // for that, mode 2 does not.
        bool threePoint, scaleLOD, hdr;
        // Log2 of the sample count, stored in bits 30-31; 3 stands for eight samples and is the
        // most those two bits can hold.
        uint32_t samples;
        // The whole word is compared, so a stray bit fails a row just as a lost one does.
        uint32_t expected;
    };
    // Geometry mode: 0x1 culls, 0x2 shades smoothly (the masks below).
    const Case cases[] = {
        {"viewport call, culled, smooth, reads TEXEL0", false, OneCycle, 1u << 5, 0x3, 0, 0, nullptr, 0, true, false,
         false, 0, 1u << 2 | 1u << 3 | 1u << 17 | 1u << 27},
        {"viewport call, flat, three-point off", false, OneCycle, 0, 0, 0, 0, nullptr, 0, false, false, false, 0,
         1u << 4 | 1u << 27},
        {"two-cycle combiner reading TEXEL1", false, TwoCycle, 2u << 20, 0, 0, 0, nullptr, 0, true, false, false, 0,
         1u << 18 | 1u << 27},
        {"rectangle at identity scale is not upscaled", true, OneCycle, 0, 0, 0, 0x400, nullptr, 0, true, false,
         false, 0, 1u << 0 | 1u << 1 | 1u << 3},
        {"scaled rectangle is upscaled", true, OneCycle, 0, 0, 0, 0x200, nullptr, 0, true, false, false, 0,
         1u << 0 | 1u << 1 | 1u << 3 | 1u << 27},
        {"rectangle forced to upscale", true, OneCycle, 0, 0, 1, 0x400, nullptr, 0, true, false, false, 0,
         1u << 0 | 1u << 1 | 1u << 3 | 1u << 27},
        {"true bilinear mode 1 with a bilinear filter", false, OneCycle | BilinearFilter, 0, 0, 2, 0, nullptr, 0,
         true, false, false, 0, 1u << 4 | 1u << 27},
        {"true bilinear mode 1 with a point filter", false, OneCycle, 0, 0, 2, 0, nullptr, 0, true, false, false, 0,
         1u << 27},
        {"true bilinear mode 2 always", false, OneCycle, 0, 0, 4, 0, nullptr, 0, true, false, false, 0,
         1u << 4 | 1u << 27},
        {"LOD over differing tiles", false, OneCycle | LOD, 0, 0, 0, 0, differing, 2, true, false, false, 0,
         1u << 7 | 2u << 9 | 1u << 15 | 5u << 19 | 9u << 23 | 1u << 27},
        {"LOD over uniform tiles repeats the first", false, OneCycle | LOD, 0, 0, 0, 0, uniform, 2, true, false,
         false, 0, 2u << 9 | 2u << 13 | 5u << 19 | 5u << 23 | 1u << 27},
        {"differing tiles without LOD count as uniform", false, OneCycle, 0, 0, 0, 0, differing, 2, true, false,
         false, 0, 2u << 9 | 2u << 13 | 5u << 19 | 5u << 23 | 1u << 27},
        {"scale LOD needs LOD", false, OneCycle, 0, 0, 0, 0, nullptr, 0, true, true, false, 0, 1u << 27},
        {"scale LOD by the enhancement", false, OneCycle | LOD, 0, 0, 0, 0, nullptr, 0, true, true, false, 0,
         1u << 27 | 1u << 28},
        {"scale LOD forced by the call", false, OneCycle | LOD, 0, 0, 8, 0, nullptr, 0, true, false, false, 0,
         1u << 27 | 1u << 28},
        {"HDR and eight samples", false, OneCycle, 0, 0, 0, 0, nullptr, 0, true, false, true, 3,
         1u << 27 | 1u << 29 | 3u << 30},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DrawCall call;
        call.otherMode.H = c.H;
        // The first combine word is kept in L, so the column named combinerHigh belongs here.
        call.colorCombiner.L = c.combinerHigh;
        call.geometryMode = c.geometryMode;
        // The call carries its own masks for the geometry bits, so the test can pick 0x1 and 0x2
        // freely. Rectangles get the smooth bit 3 even with geometry mode 0.
        call.cullBothMask = 0x1;
        call.shadingSmoothMask = 0x2;
        call.extendedFlags = c.extendedFlags;
        call.rectDsdx = c.dsdx;
        call.rectDtdy = c.dsdx;
        RenderFlagInputs in;
        in.call = &call;
        in.tiles = c.tiles;
        in.tileCount = c.tileCount;
        in.rectangleProjection = c.rectangle;
        in.usesViewport = !c.rectangle;
        in.threePointFiltering = c.threePoint;
        in.enhancementScaleLOD = c.scaleLOD;
        in.hdr = c.hdr;
        in.sampleCountLog2 = c.samples;
        // The default analysis has no approximation, which keeps bits 5-6 out of the table's
        // expected words.
        EXPECT_EQ(computeRenderFlags(in, BlenderAnalysis{}), c.expected)
            << std::hex << computeRenderFlags(in, BlenderAnalysis{});
    }
    // The approximation lands in bits 5-6.
    DrawCall call;
    RenderFlagInputs in;
    in.call = &call;
    BlenderAnalysis blender;
    blender.approximation = 2;
    // The mask is needed because this default call sets other flags too; 2 << 5 is 0x40.
    EXPECT_EQ(computeRenderFlags(in, blender) & (3u << 5), 2u << 5);
}

} // namespace
