// Screen 29 of the pre-match tail: building its options, entering it,
// choosing and releasing an option with its partner, and the per-frame
// step. Synthetic option rows, layouts and objects; the scene logic's
// object helpers and the entry class test's lookup are fakes.
#include "game_test_kit.hpp"

// Runs the screen's build, choose and per-frame routines on hand-built game memory, then checks
// the fields and calls they leave behind. The fixture puts an object array, its layouts and the
// option rows where the routines look for them, so a test sets only the list, focus, flag or
// buttons it needs. The routines share their state through the objects, mainly the flags at 0x4A,
// the kind at 0x60 and the halfword at 0x62. Choosing and stepping answer with a screen number, or
// -1 from a step that has none.
GAME_DECL(8016569C);
GAME_DECL(80165838);
GAME_DECL(80165920);
GAME_DECL(80165C58);

namespace {

using namespace game_test;

constexpr uint32_t kObjects = 0x80300000, kLayouts = 0x80303000, kList = 0x80304000;
constexpr uint32_t kBlock = 0x80305000, kKept = 0x80306000, kWorking = 0x80307000;
constexpr uint32_t kFocus = 0x8017899C, kFlag = 0x801789A2, kSound = 0x80179118;

// The unsigned multiply wraps, so object(-1) is the 136 bytes just below the array; the step test
// relies on this for a focus of -1.
uint32_t object(int32_t k) { return kObjects + 136 * uint32_t(k); }

class PrematchScreen29 : public GameCodeTest {
protected:
    // Answer of the fake at 0x801496EC, read at each call, so a test can change it between frames.
    int32_t stepped = 0;
    void SetUp() override {
        GameCodeTest::SetUp();
        w32(0x801789AC, kObjects);
        w32(0x80170044, kList);
        w32(0x80176630, kBlock);
        w32(0x8017905C, kKept);
        w32(0x80119110, kWorking);
        // Home positions differ per object, x = -30 + 10k and y = -41 + k, so a position taken
        // from the wrong layout shows up as a wrong number.
        for (int32_t k = 0; k < 16; ++k) {
            for (uint32_t i = 0; i < 136; i += 4) w32(object(k) + i, 0);
            w32(object(k) + 0x64, kLayouts + 16 * uint32_t(k));
            w16(kLayouts + 16 * uint32_t(k), uint16_t(int16_t(-30 + 10 * k)));
            w16(kLayouts + 16 * uint32_t(k) + 2, uint16_t(int16_t(-41 + k)));
            w8(kLayouts + 16 * uint32_t(k) + 6, uint8_t(k + 6));
            w8(kLayouts + 16 * uint32_t(k) + 7, uint8_t(k + 8));
        }
        // Option kinds 0x01kk: row kk, value array index kk, flags (kk + 1) << 8 after the build.
        for (uint32_t r = 0; r < 0x40; ++r) {
            w16(0x8016FCEC + 10 * r + 2, uint16_t(r + 2));
            w16(0x8016FCEC + 10 * r + 4, uint16_t(r));
            w16(0x8016FCEC + 10 * r + 6, uint16_t(0x900 + r));
        }
        for (uint32_t i = 0; i < 50; ++i) w16(0x801193E0 + 2 * i, uint16_t(0x100 + i));
        w16(0x8017838A, 0);
        w16(0x800A4184, 0x0C01);
        w32(0x80179060, 1);
        fake(0x8000A524, [](uint8_t*, zarnet_context* c) { c->r2 = 0; });
        // Returns 0x40 plus the second argument, which makes that argument visible in the result:
        // 0x43 in an object means 3 was passed.
        fake(0x8011A32C, [](uint8_t*, zarnet_context* c) { c->r2 = S32(0x40 + U32(c->r5)); });
        fake(0x801496EC, [this](uint8_t*, zarnet_context* c) { c->r2 = stepped; });
        fake(0x8011A2E0);
        fake(0x800FDFA8);
    }
    // Runs one frame and checks that the stack pointer comes back unchanged. The result is signed
    // so that -1 compares directly.
    int32_t step() {
        const uint32_t before = reg(29);
        EXPECT_TRUE(run(func_80165C58));
        EXPECT_EQ(reg(29), before);
        return int32_t(v0());
    }
};

TEST_F(PrematchScreen29, BuildAndEnter) {
    const uint16_t kinds[12] = {0x0103, 0xFFFF, 0x623A, 0x0105, 0x0106, 0x0107,
                                0x0108, 0x0109, 0x010A, 0x010B, 0x010C, 0x010D};
    for (uint32_t k = 0; k < 12; ++k) w16(kList + 2 * k, kinds[k]);
    // These values differ from the 0x100 series SetUp put in the value array, so 0x503 at index 3
    // proves the block was copied over it.
    for (uint32_t i = 0; i < 50; ++i) w16(kBlock + 2 * i, uint16_t(0x500 + i));
    // The picker's two halfwords are value array halfwords 40 and 43, copied from the block.
    w16(kBlock + 2 * 40, 0);
    w16(kBlock + 2 * 43, 0x33);
    for (uint32_t i = 0; i < 172; ++i) w16(kKept + 2 * i, uint16_t(0x700 + i));
    // Starts set, so that the 0 expected after entering shows a real clear.
    w16(kFlag, 1);
    EXPECT_TRUE(run(func_80165838));
    EXPECT_EQ(w16(0x801193E0 + 2 * 3), 0x503);
    // Checks the last of the 172 halfwords, which a copy that stops early would miss.
    EXPECT_EQ(w16(kWorking + 2 * 171), 0x700 + 171);
    const auto e = calls_to(0x800FDFA8);
    ASSERT_EQ(e.size(), 1u);
    // The two arguments are halfwords 0 and 6 of the block.
    EXPECT_EQ((std::vector<uint32_t>{e[0].a0, e[0].a1}), (std::vector<uint32_t>{0x500, 0x506}));
    EXPECT_EQ(w16(kFlag), 0);
    EXPECT_EQ(w16(kFocus), 12);
    EXPECT_EQ(w16(object(12) + 0x60), 1591);

    EXPECT_EQ(w16(object(0) + 0x60), 0x0103);
    EXPECT_EQ(w16(object(0) + 0x4A), 0x0400);
    EXPECT_EQ(w16(object(0) + 0x5A), 0x903);
    EXPECT_EQ(w8(object(0) + 0x4C), 3);
    EXPECT_EQ(w8(object(0) + 0x4E), 3);
    EXPECT_EQ(w16(object(0) + 0x50), 0x43);
    EXPECT_EQ(w16(object(1) + 0x4A) & 1, 1) << "an empty slot is hidden";
    EXPECT_EQ(w16(object(2) + 0x62), 0x33) << "the picker shows the second halfword when the first is 0";
    EXPECT_EQ(w8(object(2) + 0x4C), 0);
    EXPECT_EQ(w16(object(2) + 0x50), 0);

    // Restricted: every option carries bit 3 and the second button is hidden.
    w32(0x80179060, 4);
    // With halfword 40 nonzero the picker takes it and ignores the 0x33 still in halfword 43.
    w16(kBlock + 2 * 40, 0x44);
    EXPECT_TRUE(run(func_80165838));
    EXPECT_EQ(w16(object(0) + 0x4A) & 8, 8);
    EXPECT_EQ(w16(object(2) + 0x62), 0x44);
    EXPECT_EQ(w16(object(12) + 0x60), 1588);
    EXPECT_EQ(w16(object(13) + 0x4A) & 1, 1);
}

TEST_F(PrematchScreen29, ChooseAndRelease) {
    // A partner of -1 means neither object 14 nor 15 moves along. The expected x does not follow
    // the option's own home: options 0 and 5 both go to -15, options 1 and 3 to -7.
    struct Case {
        int32_t focus;
        int32_t partner;
        float x;
    };
    // Home x of object 0 is -30, of object 2 is -10; home y of object 0 is -41.
    for (const Case& c : {Case{3, 15, -7.0f}, Case{0, -1, -15.0f}, Case{5, -1, -15.0f}, Case{1, 14, -7.0f}}) {
        SCOPED_TRACE(c.focus);
        // The previous case leaves flags and a released option behind, and the routine acts on
        // halfword 0x62, so each case starts from zero.
        for (int32_t k = 0; k < 16; ++k) {
            w16(object(k) + 0x4A, 0);
            w16(object(k) + 0x60, 0x0100);
            w16(object(k) + 0x62, 0);
        }
        w8(object(c.focus) + 0x4C, 4);
        w16(kFocus, uint16_t(c.focus));
        calls.clear();
        EXPECT_EQ(call(func_80165920, {}), 29);
        const uint32_t b = object(c.focus);
        EXPECT_EQ(w16(b + 0x62), 1);
        EXPECT_EQ(w16(b + 0x5C), 0x500);
        EXPECT_EQ(f32(b + 0x44), -13.0f);
        EXPECT_EQ(f32(b + 0x40), c.x);
        EXPECT_EQ(w16(b + 0x4A) & 0xF0, 0x10);
        EXPECT_EQ(w16(0x801181C8), 4);
        EXPECT_EQ(w32(kSound), 1048u);
        // The option's partner gets the same movement bits and height and keeps bit 1 clear; the
        // other of the two is marked with bit 1 like the uninvolved objects.
        for (int32_t k : {14, 15}) {
            const bool moves = k == c.partner;
            EXPECT_EQ(w16(object(k) + 0x4A) & 0xF0, moves ? 0x10 : 0) << k;
            EXPECT_EQ(w16(object(k) + 0x4A) & 2, moves ? 0 : 2) << k;
            if (moves) EXPECT_EQ(f32(object(k) + 0x44), -13.0f);
        }
        EXPECT_EQ(w16(object(c.focus == 6 ? 7 : 6) + 0x4A), 2);
        EXPECT_EQ(calls_to(0x8011A2E0).size(), c.partner >= 0 ? 15u : 16u) << "the option and every other object";

        // Released again.
        EXPECT_EQ(call(func_80165920, {}), 29);
        // The same call went from 0 to 1 the first time and goes from 1 to 2 here, and it takes
        // bit 1 off the other objects again.
        EXPECT_EQ(w16(b + 0x62), 2);
        EXPECT_EQ(w16(b + 0x4A) & 0xF0, 0x50);
        EXPECT_EQ(w16(object(6 == c.focus ? 7 : 6) + 0x4A), 0);
    }

    // The picker opens screen 27 with its value.
    w16(kFocus, 2);
    w16(object(2) + 0x60, 0x623A);
    w16(object(2) + 0x62, 0x21);
    EXPECT_EQ(call(func_80165920, {}), 27);
    // The picker's value 0x21 is stored with 0x800 added.
    EXPECT_EQ(w16(0x80178732), 0x821);
}

TEST_F(PrematchScreen29, Step) {
    struct Case {
        const char* name;
        int16_t focus;
        uint16_t buttons, flag;
        int32_t result;
        int16_t focus_after;
        uint16_t flag_after;
    };
    // Up is 0x0800 and down is 0x0400. The flag decides whether a press at an edge jumps: up on 0
    // moves to 7 and returns 29 with the flag at 1, but does nothing with it at 0. Up on 1 or 7
    // leaves the focus alone and changes only the flag.
    const Case cases[] = {
        {"up on 0 with the flag clear", 0, 0x0800, 0, -1, 0, 0},
        {"up on 0 with the flag set jumps", 0, 0x0800, 1, 29, 7, 1},
        {"down on 5 with the flag set jumps", 5, 0x0400, 1, 29, 14, 1},
        {"up on 1 clears the flag", 1, 0x0800, 1, -1, 1, 0},
        {"up on 7 sets it", 7, 0x0800, 0, -1, 7, 1},
        {"down on 12 clears it", 12, 0x0400, 1, -1, 12, 0},
        {"down on 4 sets it", 4, 0x0400, 0, -1, 4, 1},
        {"up above 7 does nothing", 9, 0x0800, 1, -1, 9, 1},
        {"a focus outside the table does nothing", -1, 0x0800, 1, -1, -1, 1},
        {"a focus past the down table does nothing", 14, 0x0400, 0, -1, 14, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int32_t k = -1; k < 16; ++k) w16(object(k) + 0x62, 0);
        // The case with focus -1 may look at the object below the array, so that one needs a
        // usable layout pointer too.
        w32(object(-1) + 0x64, kLayouts);
        w16(kFocus, uint16_t(c.focus));
        w16(kFlag, c.flag);
        w16(0x80119288, c.buttons);
        // Cleared first, so the 0x90 checked after a jump must come from this step.
        w16(object(c.focus_after) + 0x4A, 0);
        EXPECT_EQ(step(), c.result);
        EXPECT_EQ(int16_t(w16(kFocus)), c.focus_after);
        EXPECT_EQ(w16(kFlag), c.flag_after);
        if (c.result == 29) EXPECT_EQ(w16(object(c.focus_after) + 0x4A) & 0xF0, 0x90);
    }

    // A chosen option steps its value instead.
    w16(kFocus, 3);
    w16(object(3) + 0x60, 0x0103);
    w16(object(3) + 0x62, 1);
    // The fake's answer alone decides here: 0 gives -1 and nonzero gives 29.
    for (int32_t s : {0, 1}) {
        stepped = s;
        EXPECT_EQ(step(), s ? 29 : -1);
    }
}

} // namespace
