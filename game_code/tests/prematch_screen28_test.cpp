// Screen 28 of the pre-match tail: building its options, entering it and
// the per-frame step with the point editor. Synthetic option rows, layouts
// and objects; the scene logic's helpers and the class lookup are fakes.
#include "game_test_kit.hpp"

// Runs two translated game routines against hand-built memory and checks the words they leave
// behind. The fixture rebuilds objects, layouts, option rows and fakes before each test; one test
// runs the entry routine, the others set a focus, a button mask and object fields, then run a
// single frame. Focus ties the parts together: 21 is the selector, 23 the point editor and 5 an
// ordinary option. A step returns 28 when focus moves or an option changes, and -1 otherwise, even
// when a point was moved.
GAME_DECL(80164914);
GAME_DECL(80164A14);

namespace {

using namespace game_test;

constexpr uint32_t kObjects = 0x80300000, kLayouts = 0x80304000, kList = 0x80305000, kBlock = 0x80306000;
constexpr uint32_t kFocus = 0x80178864, kPoints = 0x801181C8, kRemaining = 0x801181D2, kSound = 0x80179118;

uint32_t object(uint32_t k) { return kObjects + 136 * k; }

class PrematchScreen28 : public GameCodeTest {
protected:
    // Result of the faked option stepper, read at call time, so a test can change it between
    // steps.
    int32_t stepped = 0;
    void SetUp() override {
        GameCodeTest::SetUp();
        w32(0x80178874, kObjects);
        w32(0x80170040, kList);
        w32(0x80176630, kBlock);
        for (uint32_t k = 0; k < 24; ++k) {
            // Clearing has to come first, because the layout pointer at 0x64 lies inside the 136
            // bytes being zeroed.
            for (uint32_t i = 0; i < 136; i += 4) w32(object(k) + i, 0);
            w32(object(k) + 0x64, kLayouts + 16 * k);
            w16(kLayouts + 16 * k, uint16_t(int16_t(5 * k)));
            w16(kLayouts + 16 * k + 2, uint16_t(int16_t(-3 * int32_t(k))));
        }
        for (uint32_t r = 0; r < 0x20; ++r) {
            w16(0x8016FCEC + 10 * r + 2, uint16_t(r + 2));
            w16(0x8016FCEC + 10 * r + 4, uint16_t(r));
            w16(0x8016FCEC + 10 * r + 6, uint16_t(0x900 + r));
        }
        for (uint32_t i = 0; i < 50; ++i) w16(kBlock + 2 * i, uint16_t(0x100 + i));
        w32(0x80179060, 1);
        fake(0x8000A524, [](uint8_t*, zarnet_context* c) { c->r2 = 0; });
        // Echoes the second argument plus 0x40, so a stored 0x43 proves the call was passed 3.
        fake(0x8011A32C, [](uint8_t*, zarnet_context* c) { c->r2 = S32(0x40 + U32(c->r5)); });
        fake(0x801496EC, [this](uint8_t*, zarnet_context* c) { c->r2 = stepped; });
    }
    int32_t step() {
        // Register 29 is the stack pointer; the routine must give back all the stack it took.
        const uint32_t before = reg(29);
        EXPECT_TRUE(run(func_80164A14));
        EXPECT_EQ(reg(29), before);
        return int32_t(v0());
    }
    // Needs at least five values, since the loop indexes the vector without checking its size.
    void points(std::vector<int16_t> v) {
        for (uint32_t i = 0; i < 5; ++i) w16(kPoints + 2 * i, uint16_t(v[i]));
    }
};

TEST_F(PrematchScreen28, Enter) {
    // Slot 1 holds the empty marker 0xFFFF; the others carry distinct ids, so object 3 must end up
    // with 0x0103.
    for (uint32_t k = 0; k < 18; ++k) w16(kList + 2 * k, k == 1 ? 0xFFFF : uint16_t(0x0100 + k));
    w16(object(1) + 0x60, 0x1234);
    EXPECT_TRUE(run(func_80164914));
    // The block's halfword 7 was seeded as 0x100 + 7, so this shows it was copied to its
    // destination.
    EXPECT_EQ(w16(0x801193E0 + 2 * 7), 0x107);
    EXPECT_EQ(w16(object(3) + 0x60), 0x0103);
    EXPECT_EQ(w16(object(3) + 0x4A), 0x0400);
    EXPECT_EQ(w8(object(3) + 0x4C), 3);
    EXPECT_EQ(w8(object(3) + 0x4E), 3);
    EXPECT_EQ(w16(object(3) + 0x50), 0x43);
    EXPECT_EQ(w16(object(1) + 0x60), 0x1234) << "an empty slot only hides its object";
    EXPECT_EQ(w16(object(1) + 0x4A) & 1, 1);
    EXPECT_EQ(w16(object(21) + 0x60), 1591);
    EXPECT_EQ(f32(object(19) + 0x40), 95.0f);
    // Layout 19 holds 5 * 19 = 95 and -3 * 19 = -57; the negative value catches an unsigned read,
    // which would give 65479.
    EXPECT_EQ(f32(object(19) + 0x44), -57.0f);
    EXPECT_EQ(w16(object(23) + 0x74), 0xFFFF);
    // Bit 0 hides the editor on entry; the selector test shows that focus can't move to it while
    // this bit is set.
    EXPECT_EQ(w16(object(23) + 0x4A) & 1, 1);
    EXPECT_EQ(w16(kFocus), 21);
}

TEST_F(PrematchScreen28, PointEditor) {
    struct Case {
        const char* name;
        int16_t row;
        uint8_t cursor;
        uint16_t buttons;
        std::vector<int16_t> before, after;
        int32_t cursor_after; // -1: left the editor
        uint32_t sound;
    };
    // Rows 0 and 1 share out 15 points over five values of 1 to 5. Row 2 keeps its values fixed
    // and its cursor passes over index 3.
    const Case cases[] = {
        {"all points spent: no raise", 0, 2, 0x0100, {3, 3, 3, 3, 3}, {3, 3, 3, 3, 3}, 2, 0xFFFFFFFF},
        {"lower to free a point", 0, 2, 0x0200, {3, 3, 3, 3, 3}, {3, 3, 2, 3, 3}, 2, 1028},
        {"never below 1", 1, 0, 0x0200, {1, 4, 4, 3, 3}, {1, 4, 4, 3, 3}, 0, 0xFFFFFFFF},
        {"raise with points left", 0, 4, 0x0100, {1, 1, 1, 1, 1}, {1, 1, 1, 1, 2}, 4, 1028},
        {"5 is the top", 0, 1, 0x0100, {1, 5, 1, 1, 1}, {1, 5, 1, 1, 1}, 1, 0xFFFFFFFF},
        {"down moves the cursor", 0, 1, 0x0400, {3, 3, 3, 3, 3}, {3, 3, 3, 3, 3}, 2, 1025},
        {"up from the first value leaves", 0, 0, 0x0800, {3, 3, 3, 3, 3}, {3, 3, 3, 3, 3}, -1, 1025},
        {"row 2: up from 4 skips 3", 2, 4, 0x0800, {2, 2, 2, 2, 2}, {2, 2, 2, 2, 2}, 2, 1025},
        {"row 2: down from 2 skips 3", 2, 2, 0x0400, {2, 2, 2, 2, 2}, {2, 2, 2, 2, 2}, 4, 1025},
        {"row 2: no point moves", 2, 2, 0x0200, {2, 2, 2, 2, 2}, {2, 2, 2, 2, 2}, 2, 0xFFFFFFFF},
        {"row 2: down from 4 leaves", 2, 4, 0x0400, {2, 2, 2, 2, 2}, {2, 2, 2, 2, 2}, -1, 1025},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Primed with a value no case plays, so finding it afterwards means the step made no
        // sound.
        w32(kSound, 0xFFFFFFFF);
        w16(kFocus, 23);
        w16(object(23) + 0x62, uint16_t(c.row));
        w8(object(23) + 0x4C, c.cursor);
        points(c.before);
        // A stale count that can't be right: the step must rewrite it even when no point moves.
        w16(kRemaining, 0x99);
        w16(0x80119288, c.buttons);
        EXPECT_EQ(step(), c.cursor_after < 0 ? 28 : -1);
        std::vector<int16_t> now;
        for (uint32_t i = 0; i < 5; ++i) now.push_back(int16_t(w16(kPoints + 2 * i)));
        EXPECT_EQ(now, c.after);
        // Leaving stores -1 in a byte, which reads back as 255.
        EXPECT_EQ(w8(object(23) + 0x4C), c.cursor_after < 0 ? 255 : c.cursor_after);
        EXPECT_EQ(w16(kFocus), c.cursor_after < 0 ? 21 : 23);
        EXPECT_EQ(w32(kSound), c.sound);
        if (c.row <= 1) {
            int32_t sum = 0;
            for (int16_t v : c.after) sum += v;
            // Lowering one of five 3s leaves a sum of 14, so 1 point remains.
            EXPECT_EQ(int16_t(w16(kRemaining)), 15 - sum);
        }
    }
}

TEST_F(PrematchScreen28, SelectorAndOptions) {
    struct Case {
        uint16_t chosen, editor_flags, buttons;
        uint16_t focus;
        uint8_t cursor;
    };
    // Only 1079 with down and 1080 with up enter the editor, at its first and last value. The
    // other cases fail on the choice, the hidden bit or the button.
    for (const Case& c : {Case{1079, 0, 0x0400, 23, 0}, Case{1080, 0, 0x0800, 23, 4}, Case{0, 0, 0x0400, 21, 9},
                          Case{1079, 1, 0x0400, 21, 9}, Case{1079, 0, 0x0100, 21, 9}}) {
        w16(kFocus, 21);
        w16(object(21) + 0x62, c.chosen);
        w16(object(23) + 0x4A, c.editor_flags);
        // 9 is outside the cursor's 0 to 4, so it survives only if the step leaves the cursor
        // alone.
        w8(object(23) + 0x4C, 9);
        w16(0x80119288, c.buttons);
        EXPECT_EQ(step(), c.focus == 23 ? 28 : -1);
        EXPECT_EQ(w16(kFocus), c.focus);
        EXPECT_EQ(w8(object(23) + 0x4C), c.cursor);
    }

    // A chosen option steps its value; an unchosen one does nothing.
    w16(kFocus, 5);
    for (uint16_t chosen : {0, 1}) {
        for (int32_t s : {0, 1}) {
            w16(object(5) + 0x62, chosen);
            stepped = s;
            // Drops calls logged by earlier steps, so the count below covers this step alone.
            calls.clear();
            EXPECT_EQ(step(), chosen && s ? 28 : -1);
            EXPECT_EQ(calls_to(0x801496EC).size(), chosen ? 1u : 0u);
        }
    }
    // The presets' own foci do nothing.
    w16(kFocus, 19);
    // Up and down are held together, so a reaction to either one would show as a changed focus.
    w16(0x80119288, 0x0C00);
    EXPECT_EQ(step(), -1);
    EXPECT_EQ(w16(kFocus), 19);
}

} // namespace
