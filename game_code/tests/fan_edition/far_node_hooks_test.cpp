// The far node hooks of the main segment's node loops, the far node set-up,
// and the first code area's entries and functions that nothing enters.
#include "far_first_area_fixture.hpp"

GAME_DECL(800025D8); // the main segment's update loop
GAME_DECL(80364C30); // far node set-up
GAME_DECL(80365330); // node scale step
GAME_DECL(80365430); // node pre-step
GAME_DECL(80365530); // node draw test

namespace {

using namespace game_test;
using namespace regs;

// The pad objects lie 0x44C bytes apart. The pre-step moves state 3 on for objects at these
// addresses, and an object elsewhere keeps its state.
constexpr uint32_t kPads[4] = {0x80081EFC, 0x80082348, 0x80082794, 0x80082BE0};
// Two words that the set-up writes when the overlay is present and that the draw test wants before
// it draws far node B. They lie 0x1A00 past the image area at 0x8012BC00.
constexpr uint32_t kMarker = 0x8012D600;
constexpr uint32_t kSelection = 0x800A33B4;

// Every address the game or the far code reaches in the first code area
// through W + a constant or B + a constant, and the second area's
// continuations named the same way.
constexpr int32_t kWEntries[] = {
    -0x3EC0, -0x37C0, -0x36C0, -0x35C0, -0x33C0, -0x3358, -0x334C, -0x31C0, -0x3760,  -0x3060,  -0x700,
    -0x500,  -0x4EC,  -0x400,  -0x3BC,  -0x200,  -12852,  -4344,   0x1B820, 0x1B9A0,  0x1BA28,  0x1BA68,
    0x1BB00, 0x1BC00, 0x1BC40, 0x1BD00, 0x1C010, 0x1D6A0, 0x1D7B4, 0x1D830, -0x7F00 + 0x5B80,
};

// Functions that nothing enters: the chains on the set-up's data, a data
// word read as code in the draw hook's area, the pad depths' clamp
// fragments and the second area's cycle-table functions.
constexpr uint32_t kNeverRun[] = {
    0x80366230, 0x80366238, 0x80366248, 0x80366250, 0x80366270, 0x80366278, 0x80366290, 0x803662B0, 0x803662B8,
    0x80366308, 0x80366310, 0x80366330, 0x80366338, 0x80366348, 0x80366350, 0x80366370, 0x80366378, 0x80367178,
    0x80367180, 0x80367188, 0x80367190, 0x80367198, 0x803671A8, 0x803671B0, 0x803671B8, 0x803671C0, 0x803667D4,
    0x803667E0, 0x803667F0, 0x80366810, 0x80366830, 0x8036683C, 0x8036684C, 0x80366884, 0x803668A4, 0x803668B0,
    0x803668E0, 0x80366900, 0x8036690C, 0x8036691C, 0x80366954, 0x80366974, 0x80366980, 0x80366990, 0x803669B0,
    0x803669D0, 0x803669DC, 0x803669EC, 0x80366A24, 0x80366A44, 0x80366A50, 0x80366A60, 0x80366A80, 0x80366AA0,
    0x80366AAC, 0x80366ABC, 0x803848B4, 0x803848C8, 0x803848D4, 0x803848E8, 0x803849AC,
};

using FarFirstArea = FarFirstAreaTest;

TEST_F(FarFirstArea, EveryEntryReachedThroughWIsAFarFunction) {
    for (int32_t offset : kWEntries) {
        const uint32_t vram = W(offset);
        bool listed = false;
        for (const auto& f : game_code::listed_functions()) {
            // Address and section have to match in the same entry, as a function of another
            // section at this address would not show that the far one is listed.
            listed |= f.vram == vram && f.section == game_code::Section::hack_far;
        }
        EXPECT_TRUE(listed) << std::hex << "W + 0x" << uint32_t(offset) << " = 0x" << vram;
        EXPECT_NE(zarnet::overlays::find_function(int32_t(vram)), nullptr) << std::hex << vram;
    }
    w32(hook_entry(15), 0x803842B0);
    EXPECT_NE(zarnet::overlays::find_function(int32_t(w32(hook_entry(15)) + 0x640)), nullptr);
}

TEST_F(FarFirstArea, FunctionsNothingEntersOnlyReturn) {
    for (uint32_t vram : kNeverRun) {
        reset_context();
        distinct_registers();
        const Registers before = Registers::of(ctx);
        ASSERT_TRUE(run(LOOKUP_FUNC(vram))) << std::hex << vram;
        EXPECT_EQ(before.diff(Registers::of(ctx)), "") << std::hex << vram;
    }
}

// ---- node pre-step and scale step ----------------------------------------------------------

class NodeLoop : public FarFirstAreaTest {
protected:
    static constexpr uint32_t kNode = 0x80200000;
    static constexpr uint32_t kObject = 0x80201000;

    struct Back {
        uint32_t at, s0, s1, v0, v1;
    };
    std::vector<Back> back; // continuations reached

    void SetUp() override {
        FarFirstAreaTest::SetUp();
        // The pre-step goes on at 0x80002628 and the scale step at 0x80002690. The fakes record
        // the registers and return, which ends the run there instead of carrying on through the
        // main segment's loop.
        for (uint32_t vram : {0x80002628u, 0x80002690u}) {
            fake(vram, [this, vram](uint8_t*, zarnet_context* c) {
                back.push_back({vram, U32(c->r16), U32(c->r17), U32(c->r2), U32(c->r3)});
            });
        }
    }

    // Node table slot 3 holds `node`, whose object is `object`; s3 points at
    // the slot.
    void enter(uint32_t node, uint32_t object) {
        back.clear();
        reset_context();
        w32(kNodeTable + 12, node);
        w32(node + 4, object);
        reg(S3, kNodeTable + 12);
    }
};

TEST_F(NodeLoop, PadObjectsInState3MoveOnWhileTheSceneIndexIsBelow5) {
    // Scene 4 is the last that lets state 3 become 4, and scene 5 the first that does not. The
    // rows with state 2 and with kObject show that another state or another object is left alone.
    struct Case {
        uint32_t object, scene;
        uint8_t state, after;
    } cases[] = {
        {kPads[2], 2, 3, 4}, {kPads[2], 5, 3, 3}, {kPads[2], 4, 2, 2}, {kPads[0], 0, 3, 4},
        {kPads[3], 4, 3, 4}, {kPads[1], 9, 3, 3}, {kObject, 0, 3, 3},
    };
    for (const auto& c : cases) {
        enter(kNode, c.object);
        w16(kSceneIndex, uint16_t(c.scene));
        w8(c.object + 0x18, c.state);
        w8(c.object + 0x19, 0x22);
        ASSERT_TRUE(run(func_80365430));
        EXPECT_EQ(w8(c.object + 0x18), c.after) << std::hex << c.object << " scene " << c.scene;
        ASSERT_EQ(back.size(), 1u);
        EXPECT_EQ(back[0].at, 0x80002628u);
        EXPECT_EQ(back[0].s1, kNode);
        EXPECT_EQ(back[0].s0, c.object);
        EXPECT_EQ(back[0].v1, 0x80FF0000u);
        // v0 is the object's word at +0x18 after the state change, masked with v1. State 4 and
        // byte 0x22 give 0x04220000 & 0x80FF0000 = 0x00220000, so of the state byte only the top
        // bit reaches the loop.
        EXPECT_EQ(back[0].v0, ((uint32_t(c.after) << 24) | 0x220000u) & 0x80FF0000u);
    }
}

TEST_F(NodeLoop, FarNodeAsObjectTakesTheSixteenCopiedWords) {
    for (uint32_t i = 0; i < 16; ++i) w32(0x8008134C + 4 * i, 0xC0DE0000 + i);
    // Guard words on both sides of the copy. The sixteen words fill +0x5C to +0x9B, so a copy that
    // is shifted or one word too long changes +0x58 or +0x9C.
    w32(kObject + 0x58, 0x11), w32(kObject + 0x9C, 0x22);
    w32(kObject + 0x18, 0x8123FFFF);
    w16(kSceneIndex, 2);
    enter(kFarNodeA, kObject);
    ASSERT_TRUE(run(func_80365430));
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(w32(kObject + 0x5C + 4 * i), 0xC0DE0000 + i) << i;
    EXPECT_EQ(w32(kObject + 0x58), 0x11u);
    EXPECT_EQ(w32(kObject + 0x9C), 0x22u);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].v0, 0x80230000u);
}

TEST_F(NodeLoop, ScaleStepSetsFarNodeADepthAndTheSignByte) {
    // For far node A the depth is the object's float times 256: 0.5 gives 128 and -2.0 gives -512.
    // The byte 0x84 below the object becomes 0, or 5 for a negative float. For another node both
    // keep the values planted before the run.
    struct Case {
        uint32_t node;
        float value;
        uint32_t word; // object +0x28 as a word, when not the float
        float depth;
        uint8_t sign;
    } cases[] = {
        {kFarNodeA, 0.5f, 0, 128.0f, 0},
        {kFarNodeA, -2.0f, 0, -512.0f, 5},
        {kNode, 0.5f, 0, 7.0f, 0xAA}, // another node: nothing of its own
    };
    for (const auto& c : cases) {
        enter(c.node, kObject);
        reg(S1, c.node);
        reg(S0, kObject);
        f32(kObject + 0x28, c.value);
        w8(kObject - 0x84, 0xAA);
        f32(c.node + 0x20, 1.5f);
        f32(c.node + 0x24, 7.0f);
        ctx.f12.fl = 3.0f;
        ASSERT_TRUE(run(func_80365330));
        EXPECT_EQ(f32(c.node + 0x24), c.depth);
        EXPECT_EQ(w8(kObject - 0x84), c.sign);
        // f0 is the sum of the node's floats at +0x20 and +0x24 as a double and must use the new
        // depth: 1.5 + 128 = 129.5 in the first row. f12 comes back squared, 3 * 3 = 9.
        EXPECT_EQ(ctx.f0.d, double(1.5f + c.depth));
        EXPECT_EQ(ctx.f2.fl, 1.5f);
        EXPECT_EQ(ctx.f12.fl, 9.0f);
        ASSERT_EQ(back.size(), 1u);
        EXPECT_EQ(back[0].at, 0x80002690u);
    }
}

// The main segment's update loop over 600 table entries: every entry goes
// through the far loop head, half of them through the far scale step too,
// and the loop ends at the far slot pass (a depth probe here). Main segment
// -> far -> main for every entry, all real tail calls.
TEST_F(FarFirstArea, SixHundredEntriesRunThroughTheHooksOnASmallStack) {
    constexpr uint32_t kEntries = 600;
    f64(0x8004A640, 2.0); // the depth scale
    for (uint32_t i = 0; i < kEntries; ++i) {
        const uint32_t entry = i == 8 ? kFarNodeA : 0x80200000 + 64 * i;
        const uint32_t object = 0x80300000 + 256 * i;
        w32(kNodeTable + 4 * i, entry);
        w32(entry + 4, object);
        f32(entry + 0x24, float(i));
        w32(object + 0x18, i % 2 == 0 ? 0 : 0x00010000); // even entries take the scale step
    }
    f32(0x80300000 + 256 * 8 + 0x28, 0.25f);
    w16(kNodeCount, kEntries);
    // The probe notes the host stack depth where the loop ends. Reached through 600 entries and
    // then directly, it must report the same depth. A host frame left behind per entry would make
    // the two differ or overflow the small stack.
    TranslatedFunc* direct = probe_depth(W(-0x3358));
    on_small_stack([&] {
        EXPECT_TRUE(run(func_800025D8));
        reset_context();
        EXPECT_TRUE(run(direct));
    });
    ASSERT_EQ(depths.size(), 2u);
    EXPECT_EQ(depths[0], depths[1]);
    for (uint32_t i = 0; i < kEntries; ++i) {
        if (i == 8) continue;
        ASSERT_EQ(f32(0x80200000 + 64 * i + 0x28), 2.0f * float(i)) << i;
    }
    // 0.25 * 256 = 64 replaces the 8.0 planted at +0x24, and the depth scale of 2.0 then gives
    // 128, so the scale step has to run before the loop uses the depth.
    EXPECT_EQ(f32(kFarNodeA + 0x24), 64.0f) << "far node A's depth input from its object";
    EXPECT_EQ(f32(kFarNodeA + 0x28), 128.0f);
}

// ---- node draw test ------------------------------------------------------------------------

class NodeDraw : public FarFirstAreaTest {
protected:
    static constexpr uint32_t kRecord = 0x80202000;
    std::vector<uint32_t> went; // 0x80002CDC (drawn) or 0x80002DE4 (skipped)
    uint32_t colour = 0;

    void SetUp() override {
        FarFirstAreaTest::SetUp();
        fake(0x80002CDC, [this](uint8_t*, zarnet_context* c) {
            went.push_back(0x80002CDC);
            colour = U32(c->r2);
            EXPECT_EQ(U32(c->r3), kRecord);
        });
        fake(0x80002DE4, [this](uint8_t*, zarnet_context*) { went.push_back(0x80002DE4); });
    }

    // Points the node at kRecord, whose byte 25 the drawn path must pass on in v0, with kRecord in
    // v1. The word at node + 0x34 is left for the test to set before the call.
    bool draws(uint32_t node) {
        went.clear();
        reset_context();
        reg(S0, node);
        w32(node + 4, kRecord);
        w8(kRecord + 25, 0x0B);
        EXPECT_TRUE(run(func_80365530));
        EXPECT_EQ(went.size(), 1u);
        return !went.empty() && went[0] == 0x80002CDC;
    }
    void marker(bool on) {
        // Off is a near miss: the first word is one too high and the second is still right, so a
        // check of the second word alone would not do.
        w32(kMarker, on ? 0x50524553 : 0x50524554);
        w32(kMarker + 4, 0x56383621);
    }
};

TEST_F(NodeDraw, FarNodeBByModeSelectionAndFlag) {
    // In mode -11 selection 23 draws, 24 draws with word 16 and not with 15, and 25 repeats the
    // last answer: with flag 1 it draws, with flag 0 it does not. When the marker is present the
    // flag takes the result, ready for the next frame's selection 25.
    struct Case {
        bool marker;
        int32_t mode;
        uint32_t selection, word, flag_before;
        bool drawn;
        uint32_t flag_after;
    } cases[] = {
        {false, -10, 23, 16, 1, false, 1}, // no marker: never drawn, flag left
        {true, -10, 0, 0, 0, true, 1},
        {true, -11, 25, 0, 1, true, 1},
        {true, -11, 25, 0, 0, false, 0},
        {true, -11, 23, 0, 0, true, 1},
        {true, -11, 24, 16, 0, true, 1},
        {true, -11, 24, 15, 1, false, 0},
        {true, -11, 7, 16, 1, false, 0},
        {true, -9, 23, 16, 1, false, 0},
        {true, 0, 23, 16, 1, false, 0},
    };
    for (const auto& c : cases) {
        marker(c.marker);
        w32(kFrontEndMode, uint32_t(c.mode));
        w32(kSelection, c.selection);
        w32(0x8009D5D0, c.word);
        w32(kFarDrawFlag, c.flag_before);
        w32(kFarNodeB + 0x34, 1);
        EXPECT_EQ(draws(kFarNodeB), c.drawn) << c.mode << " selection " << c.selection << " word " << c.word;
        EXPECT_EQ(w32(kFarDrawFlag), c.flag_after) << c.mode << " selection " << c.selection;
        if (c.drawn) EXPECT_EQ(colour, 0x0Bu);
    }
    // Drawn only while its object is shown.
    marker(true);
    w32(kFrontEndMode, uint32_t(-10));
    w32(kFarNodeB + 0x34, 0);
    EXPECT_FALSE(draws(kFarNodeB));
}

TEST_F(NodeDraw, FarNodeAByModeAndOtherNodesByTheirObject) {
    marker(false);
    // Far node A is drawn here without the marker. Modes 0, 5, -10 and -11 draw it, while -12 and
    // -9 lie just outside the accepted pair and -1 just below 0. The node at 0x80210000 follows
    // its word at +0x34 in these modes alike.
    for (int32_t mode : {0, 5, -10, -11, -1, -9, -12}) {
        w32(kFrontEndMode, uint32_t(mode));
        w32(kFarNodeA + 0x34, 1);
        const bool expected = mode >= 0 || mode == -10 || mode == -11;
        EXPECT_EQ(draws(kFarNodeA), expected) << mode;
        w32(0x80210000 + 0x34, 1);
        EXPECT_TRUE(draws(0x80210000)) << mode;
        w32(0x80210000 + 0x34, 0);
        EXPECT_FALSE(draws(0x80210000)) << mode;
    }
    EXPECT_EQ(w32(kFarDrawFlag), 0u) << "only far node B sets the flag";
}

// ---- far node set-up ----------------------------------------------------------------------

class NodeSetUp : public FarFirstAreaTest {
protected:
    static constexpr uint32_t kSource = 0x80081AB0;
    static constexpr uint32_t kSourceNode = 0x80210000;
    static constexpr uint32_t kImages = 0x8012BC00;
    struct Load {
        uint32_t file, to;
    };
    std::vector<Load> loads;
    std::vector<uint32_t> lists; // image records given to func_8000E674

    void SetUp() override {
        FarFirstAreaTest::SetUp();
        fake(0x80003E88, [this](uint8_t*, zarnet_context* c) {
            loads.push_back({U32(c->r5), U32(c->r6)});
            EXPECT_EQ(U32(c->r4), U32(c->r29) + 0x10) << "the description goes to sp + 0x10";
        });
        fake(0x8000E674, [this](uint8_t*, zarnet_context* c) {
            lists.push_back(U32(c->r4));
            EXPECT_EQ(U32(c->r5), 0u);
        });
        // The values tell their place, 0x5000 + i in the object and 0x6000 + i in its node, so a
        // copied word can be traced back. The pointer at +0x14 replaces word 5 and has to be
        // written after the fill.
        for (uint32_t i = 0; i < 55; ++i) w32(kSource + 4 * i, 0x5000 + i);
        w32(kSource + 0x14, kSourceNode);
        for (uint32_t i = 0; i < 46; ++i) w32(kSourceNode + 4 * i, 0x6000 + i);
        w32(0x8011950C, 0x080465B6);
    }

    // func_80010670's frame (s0 at +0x10, ra at +0x14) and s0 = `object`.
    void attach(uint32_t object) {
        loads.clear();
        lists.clear();
        reset_context();
        // The set-up must take s0 and ra from this frame and pop its 24 bytes. s1 is not in the
        // frame, so the tests check separately that it still holds 0x7171.
        push_frame(24);
        frame_word(0x10, 0x5050);
        frame_word(0x14, 0x80012345);
        reg(S0, object);
        reg(S1, 0x7171);
        ASSERT_TRUE(run(func_80364C30));
        EXPECT_EQ(U32(ctx.r29), kStackTop);
        EXPECT_EQ(reg(S0), 0x5050u);
        EXPECT_EQ(reg(RA), 0x80012345u);
    }
    std::vector<uint32_t> table() const {
        std::vector<uint32_t> t;
        for (uint32_t i = 0; i < w16(kNodeCount); ++i) t.push_back(w32(kNodeTable + 4 * i));
        return t;
    }
};

TEST_F(NodeSetUp, AnotherObjectOnlyLosesItsNodeWordZero) {
    // The set-up reaches the node through the pointer at +0x14 and clears its word 0. The value
    // kept at kFarNodeB + 8 shows that far node B was not built.
    w32(0x80220000 + 0x14, 0x80230000);
    w32(0x80230000, 0x99);
    w32(kFarNodeB + 8, 0x1234);
    attach(0x80220000);
    EXPECT_EQ(w32(0x80230000), 0u);
    EXPECT_TRUE(loads.empty());
    EXPECT_EQ(w32(kFarNodeB + 8), 0x1234u);
    EXPECT_EQ(reg(S1), 0x7171u);
}

TEST_F(NodeSetUp, BuildsBothFarNodesLoadsTheirImagesAndAppendsThemOnce) {
    w16(kNodeCount, 2);
    w32(kNodeTable, 0x80240000), w32(kNodeTable + 4, 0x80240100);
    w32(kFarDrawFlag, 1);
    w16(kSceneIndex, 4);
    w32(kFrontEndMode, 0);
    attach(kSource);
    EXPECT_EQ(reg(S1), 0x7171u);
    EXPECT_EQ(w32(kSourceNode), 0u);

    const uint32_t B = kFarBase;
    // Sixteen loads in order, twelve to the image area and four to the far base. The images are
    // 2,304 bytes apart, so the place after the fifth is 0x2000 + 5 * 2304 = 0x4D00, where file
    // 1987 goes.
    std::vector<Load> expected = {{1976, kImages + 0x5700}};
    for (uint32_t i = 0; i < 5; ++i) {
        expected.push_back({1977 + 2 * i, kImages + 0x2000 + 2304 * i});
        expected.push_back({1978 + 2 * i, kImages + 0x5720 + 32 * i});
    }
    expected.push_back({1987, kImages + 0x4D00});
    for (Load l : {Load{1988, B + 0x7780}, Load{1989, B + 0x6600}, Load{1990, B + 0x77A0}, Load{1991, B + 0x6F00}}) {
        expected.push_back(l);
    }
    ASSERT_EQ(loads.size(), expected.size());
    for (size_t i = 0; i < loads.size(); ++i) {
        EXPECT_EQ(loads[i].file, expected[i].file) << i;
        EXPECT_EQ(loads[i].to, expected[i].to) << i;
    }
    std::vector<uint32_t> records;
    for (uint32_t i = 0; i < 6; ++i) records.push_back(B + 0x5340 + 64 * i);
    records.push_back(B + 0x6500);
    records.push_back(B + 0x6540);
    EXPECT_EQ(lists, records);
    // Record 2 is checked in place of the whole row. Its image pointer is where file 1981 went and
    // its last pointer, 0x5740, is where file 1980 went, so a record pairs an image with the small
    // file numbered one lower.
    EXPECT_EQ(w32(B + 0x5358 + 64 * 2), kImages + 0x1400 + 512);
    EXPECT_EQ(w32(B + 0x535C + 64 * 2), B + 0x5640 + 128);
    EXPECT_EQ(w32(B + 0x5360 + 64 * 2), kImages + 0x2000 + 4608);
    EXPECT_EQ(w32(B + 0x5364 + 64 * 2), kImages + 0x5740);
    // These words hold physical addresses: the mask removes the segment bits, so 0x8012D400
    // becomes 0x0012D400.
    EXPECT_EQ(w32(B + 0x5544 + 8 * 4), (kImages + 0x1800) & 0x1FFFFFFF);
    EXPECT_EQ(w32(B + 0x556C), (kImages + 0x1900) & 0x1FFFFFFF);
    EXPECT_EQ(w32(B + 0x6518), B + 0x6300);
    EXPECT_EQ(w32(B + 0x6564), B + 0x77A0);
    EXPECT_EQ(w32(kMarker), 0x50524553u);
    EXPECT_EQ(w32(kMarker + 4), 0x56383621u);

    // Node B: a copy of the source node with its own fields; object A a
    // copy of object B with two mirrored identity matrices (scene 4, mode 0).
    EXPECT_EQ(w32(kFarNodeB + 0x18), 0x6006u);
    EXPECT_EQ(w32(kFarNodeB + 0x08), 0u);
    EXPECT_EQ(w32(kFarNodeB + 0x00), 1u);
    EXPECT_EQ(w32(kFarNodeB + 0x04), B + 0x4F40);
    EXPECT_EQ(f32(kFarNodeB + 0x10), 176.0f);
    EXPECT_EQ(w16(kFarNodeB + 0x2C), 24u);
    EXPECT_EQ(w32(B + 0x4F40 + 0x20), 0x5008u);
    EXPECT_EQ(w8(B + 0x4F58), 4u);
    EXPECT_EQ(w32(kFarNodeA + 0x00), 0u);
    EXPECT_EQ(w32(kFarNodeA + 0x04), B + 0x6000);
    EXPECT_EQ(w32(kFarNodeA + 0x18), 0x6006u);
    EXPECT_EQ(f32(kFarNodeA + 0x10), 87.5f);
    EXPECT_EQ(f32(kFarNodeA + 0x14), 540.0f);
    EXPECT_EQ(f32(kFarNodeA + 0x24), 256.0f);
    EXPECT_EQ(w16(kFarNodeA + 0x2C), 8u);
    EXPECT_EQ(w32(B + 0x6584), (B + 0x6200) & 0x1FFFFFFF);
    for (uint32_t i = 0; i < 32; ++i) {
        const uint32_t at = 0x601C + 4 * i;
        // Two 4 x 4 matrices start at 0x601C and 0x605C, with diagonal elements 0x14 bytes apart.
        // The first and third are -1, the second and fourth 1, and the remaining elements 0.
        float expected_value = 0.0f;
        if (at == 0x601C || at == 0x6044 || at == 0x605C || at == 0x6084) expected_value = -1.0f;
        if (at == 0x6030 || at == 0x6058 || at == 0x6070 || at == 0x6098) expected_value = 1.0f;
        EXPECT_EQ(f32(B + at), expected_value) << std::hex << at;
    }

    EXPECT_EQ(table(), (std::vector<uint32_t>{0x80240000, 0x80240100, kFarNodeB, kFarNodeA}));
    EXPECT_EQ(w32(kFarDrawFlag), 0u);

    // A second set-up finds both nodes: nothing appended, the flag left.
    w32(kFarDrawFlag, 1);
    w32(kFrontEndMode, uint32_t(-1));
    attach(kSource);
    EXPECT_EQ(table(), (std::vector<uint32_t>{0x80240000, 0x80240100, kFarNodeB, kFarNodeA}));
    EXPECT_EQ(w32(kFarDrawFlag), 1u);
    EXPECT_EQ(f32(B + 0x601C), 1.0f) << "not mirrored in a negative mode";
}

TEST_F(NodeSetUp, AFullTableOrAnAbsentOverlayLeaveWhatTheyMust) {
    // A full table stops the appends but not the loads. Without the overlay the marker and the
    // twelve loads into its image area are left out, 16 - 12 = 4, yet both nodes are still
    // appended: 10 + 2 = 12.
    struct Case {
        uint16_t count;
        bool overlay;
        size_t loads;
        uint16_t count_after;
    } cases[] = {
        {600, true, 16, 600},
        {599, true, 16, 600}, // node B takes the last place, node A none
        {10, false, 4, 12},
    };
    for (const auto& c : cases) {
        w16(kNodeCount, c.count);
        // Fresh entries fill the used slots, so a far node appended in the case before is not
        // found again and both count as new.
        for (uint32_t i = 0; i < c.count; ++i) w32(kNodeTable + 4 * i, 0x80240000 + 16 * i);
        w32(0x8011950C, c.overlay ? 0x080465B6 : 0x080465B7);
        w32(kMarker, 0), w32(kMarker + 4, 0);
        attach(kSource);
        EXPECT_EQ(loads.size(), c.loads) << c.count;
        EXPECT_EQ(w16(kNodeCount), c.count_after);
        EXPECT_EQ(w32(kMarker) == 0x50524553u, c.overlay);
        if (c.count == 599) EXPECT_EQ(w32(kNodeTable + 4 * 599), kFarNodeB);
    }
}

} // namespace
