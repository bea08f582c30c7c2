/*
 * Checks the records a workload is built from, without any device: colour and depth conversion,
 * draw-call state, projections, framebuffer pairs and the workload itself. Calls go into a
 * projection, projections into a pair and pairs into a workload, with scissor unions, flags and
 * counts gathered on the way. The pair and projection tests make their calls with callWith().
 * Resetting a projection sets its count to zero but keeps the storage, so the count, not the
 * vector, tells which entries are live.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "lumir/lumir_workload.h"

using namespace Lumir;
using CC = ColorConverter;

TEST(ColorConverter, RGBA16RoundTripsEveryValue) {
    for (uint32_t c = 0; c < 65536; c++) {
        const float4 f = CC::RGBA16::toRGBAF(uint16_t(c));
        ASSERT_EQ(CC::RGBA16::toRGBA(f), c) << std::hex << c;
        // 5-bit channels expand by replicating their top bits.
        const uint32_t r5 = c >> 11;
        // For example, 16 becomes 128 | 4 = 132, and 31 becomes 255, so full intensity is exactly
        // 1.
        ASSERT_EQ(f.x, float((r5 << 3) | (r5 >> 2)) / 255.0f);
        ASSERT_EQ(f.w, (c & 1) ? 1.0f : 0.0f);
    }
    EXPECT_EQ(CC::RGBA16::toRGBAF(0xFFFF), (float4{1, 1, 1, 1}));
    EXPECT_EQ(CC::RGBA16::toRGBAF(0x0001), (float4{0, 0, 0, 1}));
    EXPECT_EQ(CC::RGBA16::toRGBA(float4{0, 0, 0, 0.001f}), 0u); // 0.255 rounds to 0
    // 0.003 x 255 = 0.765 rounds to 1, which is already enough to set the single alpha bit.
    EXPECT_EQ(CC::RGBA16::toRGBA(float4{0, 0, 0, 0.003f}), 1u);
    EXPECT_EQ(CC::RGBA16::toRGBA(float4{2.0f, -1.0f, NAN, 1.0f}) & 0xF800, 0xF800u); // clamped
}

TEST(ColorConverter, RGBA32AndDepth) {
    EXPECT_EQ(CC::RGBA32::toRGBA(float4{1.0f, 0.5f, 0.0f, 0.25f}), 0xFF800040u); // 127.5 to even, 63.75 up
    EXPECT_EQ(CC::RGBA32::toRGBA(CC::RGBA32::toRGBAF(0x12345678)), 0x12345678u);
    EXPECT_EQ(CC::RGBA32::toRGBAF(0xFF000080).w, 128.0f / 255.0f);

    // The top 3 bits are an exponent e and the next 11 a mantissa m; the rows leave the low 2 bits
    // at 0. Each e has a start value and a shift for m, and the sum is divided by 262143, the
    // largest 18-bit number. For 0xFFFC that is 0x3F800 + 0x7FF = 0x3FFFF, exactly 1.
    struct Row {
        uint16_t depth;
        float value;
    } rows[] = {
        {0x0000, 0.0f},
        {0xFFFC, 1.0f},                                            // e 7, m 0x7FF
        {0x0004, float(1 << 6) / 262143.0f},                       // e 0, m 1
        {0x2000, float(0x40000 - 0x20000) / 262143.0f},            // e 1, m 0
        {0xE000, float(0x40000 - 0x800) / 262143.0f},              // e 7, m 0: no mantissa shift
    };
    for (const Row &r : rows) {
        EXPECT_FLOAT_EQ(CC::D16::toF(r.depth), r.value) << std::hex << r.depth;
    }
    // Depth grows monotonically with the stored value.
    float last = -1.0f;
    // Steps of 4 raise the mantissa by one, so a drop where one exponent hands over to the next
    // would show.
    for (uint32_t d = 0; d < 65536; d += 4) {
        const float v = CC::D16::toF(uint16_t(d));
        ASSERT_GE(v, last) << std::hex << d;
        last = v;
    }
}

TEST(DrawCallRecords, AttributesStatusScalesAndWarnings) {
    EXPECT_EQ(DrawCall::attributeName(DrawAttribute(27)), "Unknown");
    EXPECT_EQ(DrawCall::attributeName(DrawAttribute(3)), "Unknown");
    EXPECT_EQ(DrawCall::attributeName(DrawAttribute::Extended), "Extended");
    EXPECT_EQ(DrawCall::attributeName(DrawAttribute::FramebufferPair), "Unknown");
    EXPECT_EQ(DrawCall::attributeName(DrawAttribute::Lights), "Lights");

    DrawStatus status;
    EXPECT_FALSE(status.isChanged());
    status.setChanged(DrawAttribute::Texture);
    status.setChanged(DrawAttribute::ExtendedFlags);
    // Each attribute is the bit with its own number, 8 and 27 here, so clearing one leaves the
    // other set.
    EXPECT_EQ(status.changed, (1u << 8) | (1u << 27));
    status.clearChange(DrawAttribute::Texture);
    EXPECT_FALSE(status.isChanged(DrawAttribute::Texture));
    EXPECT_TRUE(status.isChanged());
    EXPECT_TRUE(DrawStatus(DrawStatus::All).isChanged(DrawAttribute::ExtendedFlags));

    // 0x400 is the step of an unscaled rectangle. 0xFC00 as int16_t is -0x400, so a rectangle
    // mirrored in s still counts as identity, while a step of 0 does not.
    struct Scale {
        int16_t dsdx, dtdy;
        bool identity;
    } scales[] = {{0x400, 0x400, true}, {int16_t(0xFC00), 0x400, true}, {0x800, 0x400, false}, {0x400, 0, false}};
    for (const Scale &s : scales) {
        DrawCall call;
        call.rectDsdx = s.dsdx;
        call.rectDtdy = s.dtdy;
        EXPECT_EQ(call.identityRectScale(), s.identity) << s.dsdx << "," << s.dtdy;
    }

    const std::string longText(300, 'x');
    const CommandWarning w = CommandWarning::format("Tile %d: %s!", 7, longText.c_str());
    EXPECT_EQ(w.message, "Tile 7: " + longText + "!");

    // Shifts up to 10 divide by 2^n; from 11 on they multiply by 2^(16 - n), so 11 gives 32 and 15
    // gives 2.
    const ShiftScaleMap shifts;
    EXPECT_EQ(shifts[0], 1.0f);
    EXPECT_EQ(shifts[10], 1.0f / 1024.0f);
    EXPECT_EQ(shifts[11], 32.0f);
    EXPECT_EQ(shifts[15], 2.0f);

    const DrawCall fresh;
    EXPECT_TRUE(fresh.rect.isNull());
    EXPECT_EQ(fresh.minWorldMatrix, 0xFFFF);
    EXPECT_EQ(fresh.scissorLeftOrigin, 2048);
    const DrawCallTile tile;
    // The range starts inverted, so the first coordinate merged in replaces both ends.
    // minWorldMatrix starts at its largest value in the same way.
    EXPECT_EQ(tile.minTexcoord[0], INT32_MAX);
    EXPECT_EQ(tile.maxTexcoord[1], INT32_MIN);
}

namespace {
GameCall callWith(uint32_t L, uint32_t H, FixedRect scissor = FixedRect()) {
    GameCall call;
    call.callDesc.otherMode = {L, H};
    call.callDesc.scissor = scissor;
    return call;
}
// The cycle type takes bits 20 and 21 of the high word, while ForceBlend belongs to the low word,
// so they go into different arguments of callWith().
constexpr uint32_t OneCycle = 0, TwoCycle = 1u << 20, Fill = 3u << 20, ForceBlend = 0x4000;
} // namespace

TEST(Projection, CountedStorageAndScissorUnion) {
    Projection p;
    p.reset();
    EXPECT_FALSE(p.usesViewport());
    p.addGameCall(callWith(0, 0, FixedRect(0, 0, 8, 8)));
    p.addGameCall(callWith(0, 0)); // null scissor: union unchanged
    p.addGameCall(callWith(0, 0, FixedRect(4, -4, 20, 6)));
    EXPECT_EQ(p.gameCallCount, 3u);
    EXPECT_EQ(p.scissorUnion, FixedRect(0, -4, 20, 8));
    EXPECT_GE(p.gameCalls.capacity(), 4u);

    const GameCall *storage = p.gameCalls.data();
    // Code that walks gameCalls has to stop at gameCallCount, not at the vector's size: old calls
    // remain behind the new one after this.
    p.reset();
    EXPECT_EQ(p.gameCallCount, 0u);
    EXPECT_TRUE(p.scissorUnion.isNull());
    p.addGameCall(callWith(5, 0));
    EXPECT_EQ(p.gameCalls.data(), storage); // reused, not reallocated
    EXPECT_EQ(p.gameCalls[0].callDesc.otherMode.L, 5u);
    EXPECT_EQ(p.gameCalls[2].callDesc.scissor, FixedRect(4, -4, 20, 6)); // stale, beyond the count

    p.addPointLight(interop::PointLight{});
    EXPECT_EQ(p.pointLightCount, 1u);
    for (uint32_t t = 0; t <= 4; t++) {
        Projection typed;
        typed.type = Projection::Type(t);
        EXPECT_EQ(typed.usesViewport(), t == 1 || t == 2) << t;
    }
    EXPECT_STREQ(Projection::typeName(9), "Unknown");
}

TEST(FramebufferPair, ResetProjectionsAndStatistics) {
    FramebufferPair pair;
    pair.reset();
    EXPECT_EQ(pair.resetCount, 1u);
    EXPECT_TRUE(pair.isEmpty());
    // True for an empty pair as well: the first call that is not a fill clears it, so it does not
    // by itself say that anything was filled.
    EXPECT_TRUE(pair.fillOnly);
    EXPECT_FALSE(pair.inProjection(0, Projection::None));

    EXPECT_EQ(pair.changeProjection(0, Projection::Rectangle), 0u);
    pair.addGameCall(callWith(0x10, Fill | (2u << 6)));
    EXPECT_TRUE(pair.fillOnly);
    EXPECT_TRUE(pair.depthRead);
    EXPECT_FALSE(pair.depthWrite);
    // The returned index is the projection that the following calls go to. Only the latest one
    // counts as current, so the rectangle projection no longer matches.
    EXPECT_EQ(pair.changeProjection(5, Projection::Perspective), 1u);
    EXPECT_TRUE(pair.inProjection(5, Projection::Perspective));
    EXPECT_FALSE(pair.inProjection(0, Projection::Rectangle));
    pair.addGameCall(callWith(0x20, OneCycle | (3u << 6)));
    EXPECT_FALSE(pair.fillOnly);
    EXPECT_TRUE(pair.depthWrite);
    EXPECT_EQ(pair.gameCallCount, 2u);
    EXPECT_EQ(pair.ditherPatterns[2], 0u) << "a fill bypasses the blender's dither whatever it selects";
    EXPECT_EQ(pair.ditherPatterns[3], 2u);
    EXPECT_EQ(pair.projections[1].gameCallCount, 1u);

    pair.reset();
    // The reset counter carries on across resets, unlike the counts and flags around it.
    EXPECT_EQ(pair.resetCount, 2u);
    EXPECT_EQ(pair.projectionCount, 0u);
    EXPECT_EQ(pair.ditherPatterns[3], 0u);
    pair.endOperations.push_back(FramebufferOperation{});
    EXPECT_FALSE(pair.isEmpty()); // operations but no calls
    EXPECT_STREQ(FramebufferPair::flushReasonText(4), "The depth image was changed.");
    EXPECT_STREQ(FramebufferPair::flushReasonText(6), "No valid reason provided.");
    EXPECT_STREQ(FramebufferOperation::typeName(3), "ReinterpretTile");
}

// The write-back dithers with the mode most calls selected (other-mode high
// bits 6-7); fill and copy mode write past the blender and count as none.
TEST(FramebufferPair, DitherCountsTakeFillAndCopyModeAsUndithered) {
    constexpr uint32_t Copy = 2u << 20;
    const struct {
        const char *name;
        uint32_t cycle;
        uint32_t counts[4];
    } rows[] = {
        {"one cycle", OneCycle, {1, 1, 1, 1}},
        {"two cycle", TwoCycle, {1, 1, 1, 1}},
        {"copy", Copy, {0, 0, 0, 4}},
        {"fill", Fill, {0, 0, 0, 4}},
    };
    for (const auto &row : rows) {
        FramebufferPair pair;
        pair.reset();
        pair.changeProjection(0, Projection::Rectangle);
        // One call for each selection: in one and two cycle mode each lands on its own counter, in
        // copy and fill mode all four land on 3.
        for (uint32_t selection = 0; selection < 4; selection++) pair.addGameCall(callWith(0, row.cycle | selection << 6));
        for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(pair.ditherPatterns[i], row.counts[i]) << row.name << " mode " << i;
    }
}

TEST(FramebufferPair, EarlyPresentCandidate) {
    struct Row {
        const char *name;
        Projection::Type type;
        uint32_t L, H;
        bool candidate;
    } rows[] = {
        {"fill rectangle", Projection::Rectangle, 0x0C840000 | ForceBlend, Fill, true},
        {"one cycle, memory alpha, force blend", Projection::Rectangle, 0x0C840000 | ForceBlend, OneCycle, false},
        {"one cycle, memory alpha, no force blend", Projection::Rectangle, 0x0C840000, OneCycle, true},
        {"two cycle, second cycle, force blend", Projection::Rectangle, 0x03210000 | ForceBlend, TwoCycle, false},
        {"two cycle, second cycle, no force blend", Projection::Rectangle, 0x03210000, TwoCycle, true},
        {"two cycle, first cycle, no force blend", Projection::Rectangle, 0x0C840000, TwoCycle, false},
        {"perspective projection", Projection::Perspective, 0x0C840000 | ForceBlend, OneCycle, true},
    };
    // With a single rectangle call the mode words decide: the same low word passes in fill mode,
    // fails in one cycle mode, and passes there again without the force-blend bit. A perspective
    // projection passes with the very words that fail for a rectangle.
    for (const Row &r : rows) {
        FramebufferPair pair;
        pair.reset();
        pair.changeProjection(0, r.type);
        pair.addGameCall(callWith(r.L, r.H));
        EXPECT_EQ(pair.earlyPresentCandidate(), r.candidate) << r.name;
        // An identical second call makes the pair a candidate even in the rows that were refused
        // with one.
        pair.addGameCall(callWith(r.L, r.H));
        EXPECT_TRUE(pair.earlyPresentCandidate()) << r.name << " with two calls";
    }
}

TEST(Workload, ResetDefaultsPairsAndRanges) {
    Workload w;
    // One slot exists from the start while the count is 0, and the current index is 0 as well, so
    // the index alone does not tell whether a pair is open.
    EXPECT_EQ(w.fbPairs.size(), 1u);
    EXPECT_EQ(w.fbPairCount, 0u);
    EXPECT_EQ(w.currentFramebufferPairIndex(), 0u);
    EXPECT_EQ(w.ditherNoiseStrength, 1.0f);
    const DrawData &d = w.drawData;
    for (const auto *list : {&d.viewTransforms, &d.projTransforms, &d.viewProjTransforms, &d.worldTransforms,
                             &d.localTransforms, &d.baseTransforms}) {
        ASSERT_EQ(list->size(), 1u);
        EXPECT_EQ(list->front(), float4x4::identity());
    }
    ASSERT_EQ(d.viewports.size(), 1u);
    EXPECT_EQ(d.viewports[0].scale, (float3{1, 1, 1}));
    EXPECT_EQ(d.viewportClipRatios, (std::vector<int16_t>{1, 1, -1, -1}));
    ASSERT_EQ(d.transformGroups.size(), 1u);
    // The default group as bytes: id all ones, 1 2 2 2 2 2 0 0 2 2, 16-bit 1, 32-bit 0.
    const uint8_t expectedGroup[20] = {0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 2, 2, 2, 2, 0, 0, 2, 2, 1, 0, 0, 0, 0, 0};
    // Comparing bytes pins the layout too: 4 + 10 + 2 + 4 = 20 without padding, with the 16-bit 1
    // stored low byte first.
    EXPECT_EQ(std::memcmp(&d.transformGroups[0], expectedGroup, 20), 0);

    // Two pairs opened without draws in between share one slot.
    EXPECT_TRUE(w.addFramebufferPair(0x100000, 0, 2, 320, 0x200000));
    EXPECT_FALSE(w.addFramebufferPair(0x300000, 0, 2, 640, 0x200000));
    EXPECT_EQ(w.fbPairCount, 1u);
    EXPECT_EQ(w.fbPairs[0].colorImage.address, 0x300000u);
    EXPECT_EQ(w.fbPairs[0].colorImage.width, 640);
    w.fbPairs[0].changeProjection(0, Projection::Rectangle);
    w.fbPairs[0].addGameCall(callWith(0, Fill));
    EXPECT_TRUE(w.addFramebufferPair(0x100000, 0, 2, 320, 0x200000));
    EXPECT_EQ(w.currentFramebufferPairIndex(), 1u);

    w.drawData.posFloats.resize(12);
    w.drawData.faceIndices.resize(3);
    w.updateDrawDataRanges();
    EXPECT_EQ(w.drawRanges[Workload::PosFloats].end, 12u);
    EXPECT_EQ(w.drawRanges[Workload::ViewProjTransforms].end, 1u);
    // Moves the start of each range up to its old end, 12 for the positions. After growing to 20,
    // the range covers just the 8 new floats.
    w.nextDrawDataRanges();
    w.drawData.posFloats.resize(20);
    w.updateDrawDataRanges();
    EXPECT_EQ(w.drawRanges[Workload::PosFloats].first, 12u);
    EXPECT_EQ(w.drawRanges[Workload::PosFloats].end, 20u);

    const size_t capacity = w.drawData.posFloats.capacity();
    // The lists are emptied but keep their memory, so refilling them to the same size needs no new
    // allocation.
    w.begin(42);
    EXPECT_EQ(w.submissionFrame, 42u);
    EXPECT_EQ(w.fbPairCount, 0u);
    EXPECT_TRUE(w.drawData.posFloats.empty());
    EXPECT_EQ(w.drawData.posFloats.capacity(), capacity);
    EXPECT_EQ(w.drawRanges[Workload::PosFloats].end, 0u);
}
