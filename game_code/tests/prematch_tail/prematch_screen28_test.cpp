// Screen 28 of the pre-match tail: building its options, entering it and
// the per-frame step with the point editor. Synthetic option rows, layouts
// and objects; the scene logic's helpers and the class lookup are fakes.
#include "game_test_kit.hpp"

GAME_DECL(80164914);
GAME_DECL(80164A14);
GAME_DECL(80164CCC);

namespace {

using namespace game_test;

constexpr uint32_t kObjects = 0x80300000, kLayouts = 0x80304000, kList = 0x80305000, kBlock = 0x80306000;
constexpr uint32_t kFocus = 0x80178864, kPoints = 0x801181C8, kRemaining = 0x801181D2, kSound = 0x80179118;

uint32_t object(uint32_t k) { return kObjects + 136 * k; }

// Objects 18 to 20 are the presets, 21 is the selector and 23 the point editor; the lower ones are
// options. Codes 1079 to 1081 choose a preset and their negatives leave it. The step returns 28
// when the focus moves between selector and editor or an option steps, and -1 in the other cases
// tested, even when a point changes.
class PrematchScreen28 : public GameCodeTest {
protected:
    int32_t stepped = 0;
    void SetUp() override {
        GameCodeTest::SetUp();
        w32(0x80178874, kObjects);
        w32(0x80170040, kList);
        w32(0x80176630, kBlock);
        // Homes are 5k and -3k, so object 19 is at (95, -57) and object 20 at (100, -60), the
        // numbers the tests expect.
        for (uint32_t k = 0; k < 24; ++k) {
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
        fake(0x8011A32C, [](uint8_t*, zarnet_context* c) { c->r2 = S32(0x40 + U32(c->r5)); });
        fake(0x801496EC, [this](uint8_t*, zarnet_context* c) { c->r2 = stepped; });
        fake(0x8011A2E0);
        fake(0x801494CC);
    }
    void action(int32_t code) {
        calls.clear();
        // Register 29 is the MIPS stack pointer; it has to be back where it was on return.
        // action() also clears the call log while step() does not, so a test that counts a step's
        // calls clears the log itself.
        const uint32_t before = reg(29);
        arg(0, uint32_t(code));
        EXPECT_TRUE(run(func_80164CCC));
        EXPECT_EQ(reg(29), before);
    }
    int32_t step() {
        const uint32_t before = reg(29);
        EXPECT_TRUE(run(func_80164A14));
        EXPECT_EQ(reg(29), before);
        return int32_t(v0());
    }
    void points(std::vector<int16_t> v) {
        for (uint32_t i = 0; i < 5; ++i) w16(kPoints + 2 * i, uint16_t(v[i]));
    }
};

TEST_F(PrematchScreen28, Enter) {
    for (uint32_t k = 0; k < 18; ++k) w16(kList + 2 * k, k == 1 ? 0xFFFF : uint16_t(0x0100 + k));
    w16(object(1) + 0x60, 0x1234);
    EXPECT_TRUE(run(func_80164914));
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
    EXPECT_EQ(f32(object(19) + 0x44), -57.0f);
    EXPECT_EQ(w16(object(23) + 0x74), 0xFFFF);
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
    // In rows 0 and 1 the five points share a total of 15 and each stays within 1 to 5. With {3,
    // 3, 3, 3, 3} nothing is left, so a raise is refused until a point is lowered. {1, 5, 1, 1, 1}
    // has 6 left, yet the 5 can't rise. In row 2 lowering does nothing and the cursor steps over
    // value 3, whose number is the same as value 4's when that preset is loaded.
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
        w32(kSound, 0xFFFFFFFF);
        w16(kFocus, 23);
        w16(object(23) + 0x62, uint16_t(c.row));
        w8(object(23) + 0x4C, c.cursor);
        points(c.before);
        // 0x99 is a stale count: for rows 0 and 1 the step has to work it out afresh as 15 minus
        // the sum, so {3, 3, 2, 3, 3} leaves 1.
        w16(kRemaining, 0x99);
        w16(0x80119288, c.buttons);
        EXPECT_EQ(step(), c.cursor_after < 0 ? 28 : -1);
        std::vector<int16_t> now;
        for (uint32_t i = 0; i < 5; ++i) now.push_back(int16_t(w16(kPoints + 2 * i)));
        EXPECT_EQ(now, c.after);
        EXPECT_EQ(w8(object(23) + 0x4C), c.cursor_after < 0 ? 255 : c.cursor_after);
        EXPECT_EQ(w16(kFocus), c.cursor_after < 0 ? 21 : 23);
        EXPECT_EQ(w32(kSound), c.sound);
        if (c.row <= 1) {
            int32_t sum = 0;
            for (int16_t v : c.after) sum += v;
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
    // Down enters the editor at the first value and up at the last. That needs a chosen preset, an
    // editor without bit 0 and one of those two buttons; otherwise the focus stays on 21 and the
    // cursor keeps its stale 9.
    for (const Case& c : {Case{1079, 0, 0x0400, 23, 0}, Case{1080, 0, 0x0800, 23, 4}, Case{0, 0, 0x0400, 21, 9},
                          Case{1079, 1, 0x0400, 21, 9}, Case{1079, 0, 0x0100, 21, 9}}) {
        w16(kFocus, 21);
        w16(object(21) + 0x62, c.chosen);
        w16(object(23) + 0x4A, c.editor_flags);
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
            calls.clear();
            EXPECT_EQ(step(), chosen && s ? 28 : -1);
            EXPECT_EQ(calls_to(0x801496EC).size(), chosen ? 1u : 0u);
        }
    }
    // The presets' own foci do nothing.
    w16(kFocus, 19);
    w16(0x80119288, 0x0C00);
    EXPECT_EQ(step(), -1);
    EXPECT_EQ(w16(kFocus), 19);
}

TEST_F(PrematchScreen28, ChooseAndLeavePresets) {
    // Preset rows: row r value i = 10 r + i + 1; the stored fifth value of row 2 is 9.
    for (uint32_t r = 0; r < 3; ++r)
        for (uint32_t i = 0; i < 5; ++i) w16(0x8011940A + 10 * r + 2 * i, uint16_t(10 * r + i + 1));
    // At 2 * 10 + 2 * 3 = 26 bytes from the table's start, this is value 3 of row 2, counted from
    // 0. Values 3 and 4 are then both loaded as 9, and the 25 stored as value 4 is not used.
    w16(0x80119424, 9);
    struct Case {
        int32_t code;
        bool restricted;
        std::vector<int16_t> points;
        uint16_t focus;
        uint8_t cursor;
        uint16_t kind;
    };
    // The code picks the row: 1080 gives row 1080 - 1079 = 1. The preset object that moves is the
    // focused one, 19 in each case, so the editor starts at its home, 95. The restricted mode
    // loads the points too, but puts the focus on the selector, sets the cursor to 255 and adds
    // bit 3.
    const Case cases[] = {
        {1079, false, {1, 2, 3, 4, 5}, 23, 0, 0x5C00},
        {1080, false, {11, 12, 13, 14, 15}, 23, 0, 0x5C00},
        {1081, false, {21, 22, 23, 9, 9}, 23, 0, 0x5C00},
        {1079, true, {1, 2, 3, 4, 5}, 21, 255, 0x5C01},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        w32(0x80179060, c.restricted ? 4 : 1);
        w16(kFocus, 19);
        for (uint32_t k = 0; k < 24; ++k) w16(object(k) + 0x4A, 0);
        // The chosen preset is sent to object 2's current x, so 12 has to appear on object 19.
        f32(object(2) + 0x40, 12.0f);
        // Loading a preset writes 0 here without adding up the points: row 1 comes to 65 and still
        // gives 0.
        w16(kRemaining, 7);
        action(c.code);
        std::vector<int16_t> now;
        for (uint32_t i = 0; i < 5; ++i) now.push_back(int16_t(w16(kPoints + 2 * i)));
        EXPECT_EQ(now, c.points);
        EXPECT_EQ(w16(kRemaining), 0);
        EXPECT_EQ(w16(kFocus), c.focus);
        EXPECT_EQ(w8(object(23) + 0x4C), c.cursor);
        EXPECT_EQ(w16(object(23) + 0x60), c.kind);
        EXPECT_EQ(w16(object(23) + 0x62), c.code - 1079);
        EXPECT_EQ(w16(object(23) + 0x4A) & 0xF8, c.restricted ? 0x58 : 0x50);
        EXPECT_EQ(f32(object(23) + 0x40), 95.0f) << "at the chosen preset's home";
        EXPECT_EQ(w16(object(21) + 0x62), c.code);
        EXPECT_EQ(f32(object(21) + 0x40), -99.0f);
        EXPECT_EQ(f32(object(22) + 0x40), -33.0f);
        EXPECT_EQ(f32(object(19) + 0x40), 12.0f);
        EXPECT_EQ(w16(object(19) + 0x4A), 0x18) << "the chosen preset stays active";
        EXPECT_EQ(w16(object(5) + 0x4A), 0x0A);
        EXPECT_EQ(calls_to(0x8011A2E0).size(), 23u);
    }

    // Leaving preset 2 (code -1081) restores the options and the selector.
    w32(0x80179060, 0);
    for (uint32_t k = 0; k < 24; ++k) w16(object(k) + 0x4A, 0x0A);
    w16(object(21) + 0x62, 1081);
    action(-1081);
    EXPECT_EQ(w32(0x80179060), 1u);
    EXPECT_EQ(w16(object(20) + 0x4A), 0x50);
    EXPECT_EQ(w16(object(23) + 0x4A) & 0xF0, 0x30);
    EXPECT_EQ(f32(object(23) + 0x40), 100.0f);
    EXPECT_EQ(f32(object(23) + 0x44), -60.0f);
    EXPECT_EQ(w16(object(4) + 0x4A), 0);
    EXPECT_EQ(w16(object(18) + 0x4A), 0);
    EXPECT_EQ(w16(object(21) + 0x62), 0);
    EXPECT_EQ(w16(object(21) + 0x4A) & 0xF0, 0x50);

    // In the restricted mode the options keep bit 3.
    w32(0x80179060, 4);
    for (uint32_t k = 0; k < 24; ++k) w16(object(k) + 0x4A, 0x0A);
    action(-1079);
    EXPECT_EQ(w32(0x80179060), 4u);
    // 0x0A loses bit 1 but keeps bit 3, where the plain mode above clears both.
    EXPECT_EQ(w16(object(4) + 0x4A), 0x08);
    EXPECT_EQ(w16(object(18) + 0x4A), 0x50);
}

TEST_F(PrematchScreen28, RestoreTableAndHelp) {
    // 600 bytes are copied back over the entries. i * 7 wraps at 256, so the last byte is 4193 -
    // 16 * 256 = 97, which can't be confused with the 0 put there before.
    for (uint32_t i = 0; i < 600; ++i) {
        w8(0x80176148 + i, uint8_t(i * 7));
        w8(0x800A4184 + i, 0);
    }
    // Entry 4 is current, and the word at 0x800B62E8 becomes 4 + 1 = 5.
    w16(0x8017838A, 4);
    w16(object(23) + 0x62, 0x0106);
    action(-1077);
    EXPECT_EQ(w8(object(23) + 0x4C), 4) << "the low byte of its value, less 2";
    EXPECT_EQ(w16(object(23) + 0x62), 2);
    EXPECT_EQ(w8(0x800A4184 + 599), uint8_t(599 * 7));
    EXPECT_EQ(w32(0x800B62E8), 5u);

    for (const auto& [mode, calls_expected] : {std::pair{1u, 1u}, std::pair{4u, 0u}}) {
        w32(0x80179060, mode);
        w32(kSound, 0xFFFFFFFF);
        action(1078);
        ASSERT_EQ(calls_to(0x801494CC).size(), calls_expected);
        if (calls_expected) {
            EXPECT_EQ(calls_to(0x801494CC)[0].a0, 28u);
            EXPECT_EQ(w32(kSound), 1048u);
        }
    }
}

} // namespace
