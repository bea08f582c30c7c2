// Screen 11's six-row item list over eight objects made by the test; the
// front end's availability mask is a fake.
#include <vector>

#include "game_test_kit.hpp"

GAME_DECL(8015BC60);
GAME_DECL(8015BCFC);

namespace {

using namespace game_test;

constexpr uint32_t kObjects = 0x80300000;
constexpr uint32_t kCursor = 0x801773AC, kScroll = 0x801773B2, kTotal = 0x80176488;
constexpr uint32_t kSound = 0x80179118, kPressed = 0x80119288;

// open() runs the routine that fills the list from the mask, and press() runs the input routine on
// the result. Objects 0-5 are the rows and object 7 the scroll bar. The fake returns mask at call
// time, so it must be set before either routine runs.
class PrematchItemList : public GameCodeTest {
protected:
    uint32_t mask = 0;
    void SetUp() override {
        GameCodeTest::SetUp();
        fake(0x800F7B0C, [this](uint8_t*, zarnet_context* c) { c->r2 = mask; });
        w32(0x801773BC, kObjects);
        w32(0x800A4AB0, 4);
    }
    static uint32_t obj(uint32_t k) { return kObjects + 136 * k; }
    void open(uint32_t m, uint16_t state = 0) {
        mask = m;
        w16(0x800A4160, state);
        for (uint32_t k = 0; k < 8; ++k) {
            for (uint32_t i = 0; i < 136; i += 4) w32(obj(k) + i, 0);
            // Starting with all four low bits set means a row counts as shown only if the routine
            // has cleared them.
            w16(obj(k) + 0x4A, 0xF);
        }
        ASSERT_TRUE(run(func_8015BC60));
    }
    // The kinds of the shown rows, in order.
    std::vector<uint16_t> rows() const {
        std::vector<uint16_t> out;
        for (uint32_t k = 0; k < 6; ++k) {
            if ((w16(obj(k) + 0x4A) & 0xF) == 0) out.push_back(w16(obj(k) + 0x60));
            else EXPECT_EQ(w16(obj(k) + 0x4A) & 1, 1);
        }
        return out;
    }
    bool bar_shown() const { return (w16(obj(7) + 0x4A) & 0xF) == 0; }
    void press(uint16_t b) {
        w16(kPressed, b);
        // The sound word is reset before each press, so a sound left by an earlier one cannot pass
        // for a new one.
        w32(kSound, 0xFFFFFFFF);
        ASSERT_TRUE(run(func_8015BCFC));
        EXPECT_EQ(int32_t(v0()), -1);
    }
};

TEST_F(PrematchItemList, OpenLaysOutRows) {
    // Bit n of the mask offers item n, shown as kind 0x7B00 + n. An empty mask must still lay out
    // object 6.
    open(0);
    EXPECT_EQ(rows(), std::vector<uint16_t>{});
    EXPECT_FALSE(bar_shown());
    EXPECT_EQ(w32(kTotal), 0u);
    EXPECT_EQ(w16(obj(6) + 0x60), 0x7804);

    open(0x3F);
    EXPECT_EQ(rows(), (std::vector<uint16_t>{0x7B00, 0x7B01, 0x7B02, 0x7B03, 0x7B04, 0x7B05}));
    EXPECT_FALSE(bar_shown());

    // Bit 0x20 of the game state drops item 21: 20 and 22 sit side by side.
    open(0x700000 | 0x3, 0x20);
    EXPECT_EQ(rows(), (std::vector<uint16_t>{0x7B00, 0x7B01, 0x7B14, 0x7B16}));
    EXPECT_EQ(w32(kTotal), 4u);

    open(0x3FF);
    EXPECT_TRUE(bar_shown());
    // The bar's halfword packs the total in the high byte and the six visible rows in the low
    // byte: ten items give 0x0A06.
    EXPECT_EQ(w16(obj(7) + 0x62), 10 * 256 + 6);
}

TEST_F(PrematchItemList, CursorAndScroll) {
    struct Case {
        const char* name;
        uint32_t mask;
        int16_t cursor, scroll;
        uint16_t button;
        int16_t cursor_after, scroll_after;
        bool sound;
    };
    // Down moves one row; the C buttons move a page and put the cursor at that end. With ten items
    // the scroll stops at 10 - 6 = 4. The cursor range is six rows even for three items, so 2
    // moves on to 3, and the sound comes only when something changed.
    const Case cases[] = {
        {"up on row 0 at the top", 0x3FF, 0, 0, 0x0800, 0, 0, false},
        {"down", 0x3FF, 2, 0, 0x0400, 3, 0, true},
        {"C-down scrolls", 0x3FF, 3, 0, 0x0004, 5, 4, true},
        {"C-down at the end", 0x3FF, 5, 4, 0x0004, 5, 4, false},
        {"C-up scrolls back", 0x3FF, 2, 4, 0x0008, 0, 0, true},
        {"six items: C-down stays at scroll 0", 0x3F, 0, 0, 0x0004, 5, 0, true},
        {"three items still move the cursor", 0x7, 2, 0, 0x0400, 3, 0, true},
        {"three items never scroll", 0x7, 5, 0, 0x0400, 5, 0, false},
        {"no button", 0x3FF, 3, 2, 0, 3, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.mask);
        // These are set after open() so that each case starts from exactly its own cursor and
        // scroll.
        w16(kCursor, uint16_t(c.cursor));
        w16(kScroll, uint16_t(c.scroll));
        press(c.button);
        EXPECT_EQ(int16_t(w16(kCursor)), c.cursor_after);
        EXPECT_EQ(int16_t(w16(kScroll)), c.scroll_after);
        EXPECT_EQ(w32(kSound) == 0x404, c.sound);
        if (c.scroll_after != c.scroll) {
            // The mask has no gaps from bit 0, so the first visible item id equals the scroll: at
            // 4 the front row is 0x7B04.
            EXPECT_EQ(w16(obj(7) + 0x60), 0x0C00 + c.scroll_after);
            EXPECT_EQ(rows().front(), 0x7B00 + c.scroll_after);
        }
    }
}

} // namespace
