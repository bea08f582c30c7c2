// The pre-match tail's screen utilities, the pop-up layer of screen 31 and
// the help marker and box, over a layer of 17 objects and a focused object
// made by the test; the game-state mode and the scene-logic callees are fakes.
#include <cstring>

#include "game_test_kit.hpp"

// Drives the pop-up routines on memory that the test lays out itself, then reads back the object
// fields they wrote. The fixture zeroes 17 objects and a focused object, gives them layouts with
// predictable positions and fakes the mode lookup, so expected coordinates follow from an object's
// index. Table-driven tests reset this memory between rows where rows would disturb each other.
// The hook test differs: its fakes continue straight into the resume routines, so open and close
// run as one whole call.
GAME_DECL(80165F30);
GAME_DECL(80166498);
GAME_DECL(80166C34);
GAME_DECL(80166708);
GAME_DECL(801671BC);
GAME_DECL(801671FC);
GAME_DECL(8016777C);
GAME_DECL_STATIC(9, 8015DF3C);

namespace {

using namespace game_test;

constexpr uint32_t kLayer = 0x80300000;
constexpr uint32_t kFocus = 0x80310000;   // screen 5's objects
constexpr uint32_t kLayouts = 0x80320000; // one layout entry per object
constexpr uint32_t kText = 0x80330000;

class PrematchPopUps : public GameCodeTest {
protected:
    int32_t g = 0;
    void SetUp() override {
        GameCodeTest::SetUp();
        // The lambda reads g at call time through this, so a test can change the mode between
        // calls without installing the fake again.
        fake(0x8011BB50, [this](uint8_t*, zarnet_context* c) { c->r2 = g; });
        fake(0x8011A2E0);
        fake(0x8011E324, [](uint8_t*, zarnet_context* c) { c->r2 = 0; });
        reset();
    }
    // Tests call this again between rows, because a pop-up leaves its kind, position and flags in
    // the objects.
    void reset() {
        w32(0x80178C1C, kLayer);
        for (uint32_t k = 0; k < 17; ++k) {
            for (uint32_t i = 0; i < 136; i += 4) w32(obj(k) + i, 0);
            w32(obj(k) + 0x64, kLayouts + 8 * k);
            // Object k sits at x = 10k, y = 20k, so a coordinate tells which layout was used:
            // object 9 gives 90, 180.
            w16(kLayouts + 8 * k, uint16_t(10 * k));
            w16(kLayouts + 8 * k + 2, uint16_t(20 * k));
        }
        for (uint32_t i = 0; i < 136; i += 4) w32(kFocus + i, 0);
        // Layout entry 20 lies past the 17 entries of the layer's objects, so the focus has a
        // position of its own, 40, 50.
        w32(kFocus + 0x64, kLayouts + 8 * 20);
        w16(kLayouts + 8 * 20, 40);
        w16(kLayouts + 8 * 20 + 2, 50);
        // Set for the focus layout alone; a 77 in a pop-up's fields shows that the value came from
        // the focused object's layout.
        w16(kLayouts + 8 * 20 + 4, 77);
        f32(kFocus + 0x40, 12.0f);
        f32(kFocus + 0x44, -8.0f);
        w16(0x8003ED34, 5);
        w32(0x80176654 + 312 * 5, kFocus);
        w16(0x80176644 + 312 * 5, 0);
        w32(0x800A4AB0, 0xFFFFFFFF);
        // Read as a signed byte, 0xFD is -3, which shows up as the halfword 0xFFFD in the pop-up's
        // +0x48.
        w8(0x8017109E, 0xFD);
        w8(0x8017109F, 9);
    }
    static uint32_t obj(uint32_t k) { return kLayer + 136 * k; }
    void call(TranslatedFunc* f, uint32_t a0, uint32_t a1 = 0) {
        arg(0, a0);
        arg(1, a1);
        ASSERT_TRUE(run(f));
    }
};

TEST_F(PrematchPopUps, CharacterCount) {
    struct Case {
        const char* text;
        uint32_t limit;
        uint32_t count;
    };
    // The terminator counts when the limit leaves room for it: "ab" with limit 10 gives 3.
    // "abcdef" with limit 4 stops at 4, before the terminator is reached.
    const Case cases[] = {{"ab", 0, 0}, {"ab", 10, 3}, {"abcdef", 4, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        for (uint32_t i = 0; i <= std::strlen(c.text); ++i) w8(kText + i, uint8_t(c.text[i]));
        call(static_9_8015DF3C, kText, c.limit);
        EXPECT_EQ(v0(), c.count);
    }
    // An unterminated run stops 4 KiB past the text.
    for (uint32_t i = 0; i < 0x1100; ++i) w8(kText + i, 'x');
    // The limit 0x3000 and the 0x1100 written characters both exceed 0x1000, so neither of them
    // can be what ends the count.
    call(static_9_8015DF3C, kText, 0x3000);
    EXPECT_EQ(v0(), 0x1000u);
}

TEST_F(PrematchPopUps, DisplayVariant) {
    struct Case {
        int32_t screen, mode, variant;
    };
    // The mode matters for some screens: screen 4 gives 1 in mode 0 but 18 in mode 11, and screen
    // 10 gives 16 in mode 10 but 21 in mode 1.
    const Case cases[] = {{1, 1, 20}, {12, 11, 18}, {4, 0, 1}, {4, 11, 18}, {10, 10, 16}, {10, 1, 21}, {25, 1, 25}, {18, 3, 18}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen);
        g = c.mode;
        w32(0x8016B1C8, 99);
        call(func_80165F30, uint32_t(c.screen));
        EXPECT_EQ(w32(0x8016B1C8), uint32_t(c.variant));
    }
    // 99 is none of the expected variants, so finding it again proves that a negative screen
    // number leaves the word unwritten.
    w32(0x8016B1C8, 99);
    call(func_80165F30, uint32_t(-3));
    EXPECT_EQ(w32(0x8016B1C8), 99u);
}

TEST_F(PrematchPopUps, PopUpRows) {
    struct Case {
        int32_t code;
        int32_t mode;
        uint16_t focus_kind;
        int32_t target; // -1 none
        uint16_t kind;
        int16_t x, y;
        bool marked;
    };
    // Most rows expect the target's own layout position, such as object 2 at 20, 40. Code 1109
    // shows the exception: in mode 0 object 4 is placed at -104, -62, but in mode 9 it keeps its
    // layout's 40, 80. The negative code -1099 opens the same object without marking the focus.
    const Case cases[] = {
        {1030, 0, 0x0601, 0, 0x0601, 0, 0, true},
        {1036, 11, 0x0601, 2, 0x0601, 20, 40, true},
        {1037, 6, 0x0601, 9, 0x82FF, 90, 180, true},
        {1107, 0, 0x0603, 6, 0x1234, 60, 120, true},
        {1109, 0, 0x0601, 4, 0x0601, -104, -62, true},
        {1109, 9, 0x0601, 4, 0x0601, 40, 80, true},
        {-1099, 0, 0x0601, 4, 1714, -104, -62, false},
        {1035, 0, 0x0601, -1, 0, 0, 0, false},
    };
    // Offset 6 is halfword 3 of this table; the row for code 1107, whose focus kind is 0x0603,
    // expects its value as the pop-up's kind.
    w16(0x8016ABBC + 6, 0x1234);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        reset();
        g = c.mode;
        w16(kFocus + 0x60, c.focus_kind);
        call(func_80166498, uint32_t(c.code));
        EXPECT_EQ((w16(kFocus + 0x4A) & 1) != 0, c.marked);
        if (c.target < 0) {
            // With no target, +0x56 must stay 0 in the whole layer, since an opened pop-up has 255
            // there.
            for (uint32_t k = 0; k < 17; ++k) EXPECT_EQ(w8(obj(k) + 0x56), 0);
            continue;
        }
        const uint32_t b = obj(uint32_t(c.target));
        EXPECT_EQ(w16(b + 0x60), c.kind);
        EXPECT_EQ(int16_t(w16(b + 0x74)), c.x);
        EXPECT_EQ(int16_t(w16(b + 0x76)), c.y);
        EXPECT_EQ(f32(b + 0x40), 12.0f);
        EXPECT_EQ(w16(b + 0x5C), 77);
        EXPECT_EQ(w16(b + 0x4A), 0x50);
        EXPECT_EQ(w16(b + 0x48), 0xFFFD);
        EXPECT_EQ(w8(b + 0x56), 255);
        // 5 is the screen number that reset() stored at 0x8003ED34.
        if (c.code == 1037) EXPECT_EQ(w16(b + 0x62), 5);
    }
}

TEST_F(PrematchPopUps, CloseAll) {
    w16(kFocus + 0x4A, 0xF);
    // Argument -1 sets bit 1 on objects 0 to 15 but leaves object 16 and the focus flags alone;
    // the later call with 5 also clears the focus flags.
    call(func_80166C34, uint32_t(-1));
    for (uint32_t k = 0; k < 16; ++k) EXPECT_EQ(w16(obj(k) + 0x4A), 2);
    EXPECT_EQ(w16(obj(16) + 0x4A), 0);
    EXPECT_EQ(w16(kFocus + 0x4A), 0xF);
    call(func_80166C34, 5);
    EXPECT_EQ(w16(kFocus + 0x4A), 0);
}

// The two hook branches: the far routine (a fake at the hook word) sees the
// registers the branch set and comes back to the resume point, which
// finishes the pop-up and gives the caller its s0-s3, ra and sp again.
TEST_F(PrematchPopUps, HookBranchesComeBackWhole) {
    constexpr uint32_t kFarOpen = 0x80390000, kFarClose = 0x80390100;
    w32(0x800890B4, kFarOpen);
    w32(0x800890B8, kFarClose);
    w32(0x8017714C, 0x80123450);
    w32(0x800A4AB0, 7);
    uint32_t seen_a0 = 0, seen_s1 = 0;
    fake(kFarOpen, [&](uint8_t* r, zarnet_context* c) {
        seen_a0 = U32(c->r4), seen_s1 = U32(c->r17);
        // The low byte of the kind comes from this result: 0x8300 with 0x12 gives the 0x8312
        // expected below.
        c->r2 = 0x12;
        func_80166708(r, c);
    });
    fake(kFarClose, [&](uint8_t* r, zarnet_context* c) {
        seen_a0 = U32(c->r4), seen_s1 = U32(c->r17);
        // The resume point takes the focused object from s2 (r18), so the fake has to load it
        // before going on.
        c->r18 = S32(kFocus);
        func_801671BC(r, c);
    });
    // Distinct values 0x1010 to 0x1013 in s0-s3 reveal a register that is lost or swapped with
    // another.
    for (int i = 16; i < 20; ++i) reg(i, 0x1000u + uint32_t(i));
    const uint32_t before_sp = reg(29);
    call(func_80166498, uint32_t(-1098));
    EXPECT_EQ(seen_a0, 0x80123450u);
    EXPECT_EQ(seen_s1, obj(12));
    EXPECT_EQ(w16(obj(12) + 0x60), 0x8312);
    EXPECT_EQ(int16_t(w16(obj(12) + 0x74)), 120);
    EXPECT_EQ(w8(obj(12) + 0x56), 255);
    EXPECT_EQ(w16(kFocus + 0x4A) & 1, 1);
    for (int i = 16; i < 20; ++i) EXPECT_EQ(reg(i), 0x1000u + uint32_t(i));
    EXPECT_EQ(reg(29), before_sp);

    w16(kFocus + 0x4A, 0xF);
    call(func_80166C34, 9);
    EXPECT_EQ(seen_a0, 7u);
    EXPECT_EQ(seen_s1, obj(12));
    EXPECT_EQ(w16(obj(12) + 0x4A) & 2, 2);
    EXPECT_EQ(w16(obj(4) + 0x4A) & 2, 2);
    EXPECT_EQ(w16(kFocus + 0x4A), 0);
    for (int i = 16; i < 20; ++i) EXPECT_EQ(reg(i), 0x1000u + uint32_t(i));
    EXPECT_EQ(reg(29), before_sp);
}

TEST_F(PrematchPopUps, HelpMarker) {
    const uint32_t m = obj(16);
    // A list kind 0x5A00 with cursor 3: the layout y + 3 rows of 25.
    w16(kFocus + 0x60, 0x5A01);
    w8(kFocus + 0x4C, 3);
    w8(kFocus + 0x56, 0xFF);
    call(func_801671FC, kFocus);
    EXPECT_EQ(w16(m + 0x60), 0x8117);
    EXPECT_EQ(f32(m + 0x40), 40.0f);
    // The focus layout's y of 50 plus 3 rows of 25 gives 125; x is the layout's 40 unchanged.
    EXPECT_EQ(f32(m + 0x44), 125.0f);
    // Below 128 only the opacity follows.
    w16(kFocus + 0x60, 0x3000);
    w8(kFocus + 0x56, 0x70);
    call(func_801671FC, kFocus);
    // The focus kind is now 0x3000, yet the marker keeps 0x8117: at opacity 0x70 (112) its kind is
    // not worked out again.
    EXPECT_EQ(w16(m + 0x60), 0x8117);
    EXPECT_EQ(w8(m + 0x56), 0x70);
    // Screen 7 with +0x74 set hides the marker.
    w16(0x8003ED34, 7);
    w32(0x80176654 + 312 * 7, kFocus);
    w8(kFocus + 0x56, 0xFF);
    w16(kFocus + 0x74, 1);
    call(func_801671FC, kFocus);
    EXPECT_EQ(w16(m + 0x60), 0xFFFF);
}

TEST_F(PrematchPopUps, HelpBoxByCode) {
    // Points the focus at the third 12-byte record of this table.
    w32(kFocus + 0x68, 0x8016C1A8 + 12 * 2);
    call(func_8016777C, kFocus, 0xF47B);
    EXPECT_EQ(w16(obj(14) + 0x60), 1722);
    EXPECT_EQ(w16(obj(13) + 0x60), 0);
    EXPECT_EQ(w16(obj(15) + 0x60), 0x8126);
    EXPECT_EQ(w32(0x800A33B4), 90u);
    EXPECT_EQ(w16(obj(14) + 0x78), 77);
}

} // namespace
