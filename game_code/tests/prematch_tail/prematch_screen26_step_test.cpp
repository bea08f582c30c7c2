// Screen 26's per-frame step and the list scroll: scroll cases, the fan
// edition's start of the scroll, colour slots and colour-index wraps, the
// bounded group search, and the commit after a position has held for 7
// frames.
#include "prematch_screen26_fixture.hpp"

// Drives the screen one frame at a time and checks how buttons turn into a new list position,
// group or colour. 80162BD0 is the frame step: it works on the focused list or colour object and
// then counts how long the list position has held before committing it. 80162ACC is the list
// scroll, and 80162AC4 is its start eight bytes earlier, for which the extra overlay section is
// loaded. The tests share the position kept in kLastPosition and the counter in kDelay; a test has
// to plant the first so that its starting position does not count as a change.
GAME_DECL(80162AC4);
GAME_DECL(80162ACC);
GAME_DECL(80162BD0);

namespace {

using namespace prematch_screen26_test;

constexpr uint16_t kUp = 0x0800, kDown = 0x0400, kLeft = 0x0200, kRight = 0x0100;
constexpr uint16_t kL = 0x0020, kR = 0x0010, kCUp = 0x0008, kCDown = 0x0004;

class PrematchScreen26Step : public Screen26Test {
protected:
    void SetUp() override {
        Screen26Test::SetUp();
        load_section(game_code::Section::hack_ovl_a); // the scroll's start
    }
    void prepare() override {
        // Entry n holds the value n, so a committed value is also the position it came from.
        for (uint32_t i = 0; i < 128; ++i) w8(kValueList + i, uint8_t(i));
    }
    // One list scroll of object 9 with page `page`: v0 and v1.
    std::pair<int32_t, uint32_t> scroll(uint32_t page) {
        const uint32_t l = obj(9);
        reset_context();
        ctx.r29 = guest(kStackTop);
        arg(0, l);
        arg(1, page);
        // Entering at 80162ACC skips the start, so the registers it would have loaded are set by
        // hand: v0 with the first entry and v1 with the cursor, both sign-extended. They have to
        // be set after reset_context().
        ctx.r2 = S32(uint32_t(int32_t(int16_t(w16(l + 0x74)))));
        ctx.r3 = S32(uint32_t(int32_t(int8_t(w8(l + 0x4C)))));
        EXPECT_TRUE(run(func_80162ACC));
        return {int32_t(v0()), v1()};
    }
    // In cls, bits 0 to 5 mark the colour slots in use, and the two bits above choose the number
    // of colours: 0x40 for four, 0x80 for eight, neither for twelve. The packed indices start at
    // field 0x74.
    void colour_object(uint16_t cls, uint8_t slot, std::initializer_list<uint8_t> indices) {
        const uint32_t c = obj(10);
        w16(c + 0x60, 0x5409);
        w16(c + 0x62, cls);
        w8(c + 0x4C, slot);
        uint32_t n = 0;
        for (uint8_t i : indices) w8(c + 0x74 + n++, i);
        set_focus(10);
    }
};

TEST_F(PrematchScreen26Step, ListScroll) {
    struct Case {
        const char* name;
        uint32_t count, page, first;
        int8_t cursor;
        uint16_t buttons;
        uint32_t first_after, cursor_after;
        bool moved;
    };
    // The C buttons move the selected entry by a page and put it on the edge it moved towards.
    // From 10 + 5 = 15, C-up selects 7 as the first row; from 0 + 5, C-down selects 13 on the last
    // row, so the page starts at 6. Near an end the result is clamped, with 20 - 8 = 12 as the
    // last start.
    const Case cases[] = {
        {"up inside the page", 20, 8, 4, 3, kUp, 4, 2, true},
        {"up at the top scrolls", 20, 8, 4, 0, kUp, 3, 0, true},
        {"up at the very top stays", 20, 8, 0, 0, kUp, 0, 0, false},
        {"down inside the page", 20, 8, 4, 3, kDown, 4, 4, true},
        {"down at the bottom scrolls", 20, 8, 4, 7, kDown, 5, 7, true},
        {"down at the very end stays", 20, 8, 12, 7, kDown, 12, 7, false},
        {"C-up a page", 20, 8, 10, 5, kCUp, 7, 0, true},
        {"C-up near the top", 20, 8, 3, 2, kCUp, 0, 0, true},
        {"C-down a page", 20, 8, 0, 5, kCDown, 6, 7, true},
        {"C-down near the end", 20, 8, 10, 1, kCDown, 12, 7, true},
        {"up wins over down", 20, 8, 4, 3, kUp | kDown, 4, 2, true},
        {"nothing pressed", 20, 8, 4, 3, 0, 4, 3, false},
        {"page of 6", 10, 6, 0, 5, kDown, 1, 5, true},
        {"short list: down stops at its end", 5, 8, 0, 4, kDown, 0, 4, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        set_list(3, c.count, 0, c.first, c.cursor);
        w16(kPressed, c.buttons);
        const auto [moved, first] = scroll(c.page);
        EXPECT_EQ(w16(obj(9) + 0x74), c.first_after);
        EXPECT_EQ(w8(obj(9) + 0x4C), c.cursor_after);
        EXPECT_EQ(first, c.first_after);
        EXPECT_EQ(moved, c.moved ? -1 : 0);
    }
    // Five entries with a page of 8: the first entry stays 0 whatever is pressed.
    for (const uint16_t b : {kUp, kDown, kCUp, kCDown}) {
        // Count minus page is 5 - 8 = -3 here, which must not become the first entry.
        for (int8_t cursor = 0; cursor < 5; ++cursor) {
            SCOPED_TRACE(testing::Message() << b << " at " << int(cursor));
            set_list(3, 5, 0, 0, cursor);
            w16(kPressed, b);
            scroll(8);
            EXPECT_EQ(w16(obj(9) + 0x74), 0);
            EXPECT_LE(w8(obj(9) + 0x4C), 4);
        }
    }
}

TEST_F(PrematchScreen26Step, ScrollStartsInTheFanEditionsCode) {
    const uint32_t l = obj(9);
    set_list(3, 7, 0, 80, 7);
    w16(l + 0x60, 0x5108); // a list the fan edition sizes to 93 entries
    w16(kPressed, kCDown);
    reset_context();
    ctx.r29 = guest(kStackTop);
    arg(0, l);
    arg(1, 8);
    ASSERT_TRUE(run(func_80162AC4));
    EXPECT_EQ(w16(l + 0x76), 93);
    // 80 + 7 + 8 = 95 passes the last entry, 92, so the page starts at 93 - 8 = 85. With the
    // planted count of 7 this could not happen.
    EXPECT_EQ(w16(l + 0x74), 85);
    EXPECT_EQ(v1(), 85u);
    EXPECT_EQ(int32_t(v0()), -1);
}

TEST_F(PrematchScreen26Step, ColourIndexChanges) {
    struct Case {
        const char* name;
        uint16_t cls, pressed, frame;
        uint8_t before, after;
    };
    // The high digit of an index is the row, the low digit the colour. Right wraps within its row,
    // 0x23 to 0x20, but left from colour 0 also goes to row 0, 0x20 to 0x03. C-up and C-down
    // change the row, with three rows and only for twelve colours, and arrive through the frame
    // input instead of the pressed buttons.
    const Case cases[] = {
        {"left, 4 colours", 0x41, kLeft, 0, 0x23, 0x22},
        {"left at colour 0 wraps to the last, row 0", 0x41, kLeft, 0, 0x20, 0x03},
        {"right at the last wraps within the row", 0x41, kRight, 0, 0x23, 0x20},
        {"right, 8 colours", 0x81, kRight, 0, 0x16, 0x17},
        {"right at 8 colours' last", 0x81, kRight, 0, 0x17, 0x10},
        {"left, 12 colours", 0x01, kLeft, 0, 0x10, 0x0B},
        {"right at 12 colours' last", 0x01, kRight, 0, 0x2B, 0x20},
        {"C-up a row", 0x01, 0, kCUp, 0x25, 0x15},
        {"C-up from row 0 to row 2", 0x01, 0, kCUp, 0x05, 0x25},
        {"C-down a row", 0x01, 0, kCDown, 0x05, 0x15},
        {"C-down from row 2 to row 0", 0x01, 0, kCDown, 0x25, 0x05},
        {"C-up with 4 colours does nothing", 0x41, 0, kCUp, 0x05, 0x05},
        {"C-down with 8 colours does nothing", 0x81, 0, kCDown, 0x05, 0x05},
        {"nothing pressed", 0x01, 0, 0, 0x05, 0x05},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        colour_object(uint16_t(c.cls | 0x100), 1, {0x77, c.before, 0x77});
        w16(kPressed, c.pressed);
        w16(kFrameInput, c.frame);
        EXPECT_EQ(call(func_80162BD0, {}), -1);
        EXPECT_EQ(w8(obj(10) + 0x75), c.after);
        EXPECT_EQ(w8(obj(10) + 0x74), 0x77);
        const auto writes = calls_to(0x801610C8);
        if (c.after == c.before) {
            EXPECT_TRUE(writes.empty());
            EXPECT_EQ(w32(kSound), 0xFFFFFFFFu);
        } else {
            ASSERT_EQ(writes.size(), 1u);
            EXPECT_EQ(writes[0].a0, 9u);
            EXPECT_EQ(writes[0].a1, uint32_t(c.cls | 0x100));
            EXPECT_EQ(writes[0].a2, obj(10) + 0x74);
            EXPECT_EQ(w32(kSound), 1028u);
        }
    }
}

TEST_F(PrematchScreen26Step, ColourSlotsWrap) {
    struct Case {
        uint16_t cls, buttons;
        uint8_t slot, after;
    };
    // 0x0B has three slot bits, so slots 0 to 2 wrap. 0x20 has one: down leads back to slot 0 but
    // still counts as a move and sounds.
    const Case cases[] = {
        {0x0B, kUp, 1, 0}, {0x0B, kUp, 0, 2}, {0x0B, kDown, 1, 2}, {0x0B, kDown, 2, 0}, {0x20, kDown, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cls << " " << c.buttons << " " << int(c.slot));
        reset();
        colour_object(c.cls, c.slot, {0x01, 0x02, 0x03});
        // Left is pressed as well, to show that a slot move uses up the frame.
        w16(kPressed, uint16_t(c.buttons | kLeft));
        call(func_80162BD0, {});
        EXPECT_EQ(w8(obj(10) + 0x4C), c.after);
        EXPECT_EQ(w32(kSound), 1025u);
        EXPECT_TRUE(calls_to(0x801610C8).empty()) << "no colour change in the same frame";
    }
    // Without colour slots up and down fall through to the colour keys.
    reset();
    colour_object(0x40, 0, {0x02});
    w16(kPressed, uint16_t(kUp | kLeft));
    call(func_80162BD0, {});
    EXPECT_EQ(w8(obj(10) + 0x74), 0x01);
}

TEST_F(PrematchScreen26Step, MovingColourObjectOnlyRefreshes) {
    colour_object(0x41, 0, {0x23});
    // A nonzero field 0x48 means the transition is still running, so the pressed left must not
    // change the colour.
    w16(obj(10) + 0x48, 3);
    w16(kPressed, kLeft);
    set_list(3, 20, 0, 4, 2); // a position the delay has not seen
    call(func_80162BD0, {});
    EXPECT_EQ(w8(obj(10) + 0x74), 0x23);
    ASSERT_EQ(calls_to(0x80162318).size(), 1u);
    EXPECT_EQ(calls_to(0x80162318)[0].a0, obj(10));
    EXPECT_EQ(w32(kDelay), 0u) << "the frame ends there";
}

TEST_F(PrematchScreen26Step, GroupSearchSkipsEmptyGroupsAndIsBounded) {
    struct Case {
        const char* name;
        uint16_t buttons;
        uint32_t start;
        std::vector<uint32_t> counts; // entries per group
        uint32_t group_after;
        bool changed;
        size_t queries;
    };
    // The search asks for one group at a time and stops at the first with entries, or after as
    // many queries as there are groups. From group 2 of five, right asks 3, 4, 0, 1 and finally 2
    // itself, which leaves everything as it was.
    const Case cases[] = {
        {"right to the next group", kRight, 1, {4, 0, 9, 0, 6}, 2, true, 1},
        {"R skips empty groups", kR, 2, {4, 0, 9, 0, 6}, 4, true, 2},
        {"right wraps to group 0", kRight, 4, {4, 0, 9, 0, 6}, 0, true, 1},
        {"left skips and wraps", kLeft, 0, {4, 0, 9, 0, 6}, 4, true, 1},
        {"L to the previous group", kL, 4, {4, 0, 9, 0, 6}, 2, true, 2},
        {"only the current group has entries", kRight, 2, {0, 0, 9, 0, 0}, 2, false, 5},
        {"every group empty: bounded, no change", kLeft, 3, {0, 0, 0, 0, 0}, 3, false, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        w8(row(6) + 4, uint8_t(c.counts.size()));
        // A group is requested by its complement, so group 0 is -1 and group 4 is -5; this keeps
        // it apart from a request by value, which is not negative.
        for (uint32_t g = 0; g < c.counts.size(); ++g) lists[{6, ~int32_t(g)}] = list_answer(c.counts[g], g, 2);
        set_list(6, 9, c.start, 1, 5);
        w16(obj(9) + 0x62, 3);
        w16(obj(3) + 0x78, uint16_t(c.start));
        set_focus(9);
        w32(kLastPosition, 6 + 256 * c.start); // the position before the press
        w16(kPressed, c.buttons);
        call(func_80162BD0, {});
        EXPECT_EQ(calls_to(0x800FD8F4).size(), c.queries);
        EXPECT_EQ(w16(obj(9) + 0x78), c.group_after);
        EXPECT_EQ(w16(obj(3) + 0x78), c.group_after);
        if (c.changed) {
            EXPECT_EQ(w32(kSound), 1044u);
            EXPECT_EQ(w16(obj(9) + 0x76), c.counts[c.group_after]);
            EXPECT_EQ(w16(obj(9) + 0x74), 0) << "the group's position";
            EXPECT_EQ(w8(obj(9) + 0x4C), 2);
            EXPECT_EQ(w32(kDelay), 1u) << "the new position starts its count";
        } else {
            EXPECT_EQ(w32(kSound), 0xFFFFFFFFu);
            EXPECT_EQ(w16(obj(9) + 0x76), 9);
            EXPECT_EQ(w16(obj(9) + 0x74), 1);
            EXPECT_EQ(w8(obj(9) + 0x4C), 5);
            // Zero is the resting state: an unchanged position does not start the count.
            EXPECT_EQ(w32(kDelay), 0u);
        }
    }
    // A category of one group scrolls instead.
    reset();
    w8(row(6) + 4, 1);
    set_list(6, 9, 0, 0, 2);
    set_focus(9);
    w32(kLastPosition, 2);
    // Right has no other group to go to, so the same frame's down still reaches the scroll.
    w16(kPressed, uint16_t(kRight | kDown));
    call(func_80162BD0, {});
    EXPECT_TRUE(calls_to(0x800FD8F4).empty());
    EXPECT_EQ(w8(obj(9) + 0x4C), 3);
    EXPECT_EQ(w32(kSound), 1028u);
}

TEST_F(PrematchScreen26Step, PositionCommitsAfterHoldingSevenFrames) {
    set_list(5, 20, 1, 4, 2);
    set_focus(9);
    w32(kLastPosition, 4 + 1 + 256);
    w16(kPressed, kDown);
    call(func_80162BD0, {});
    EXPECT_EQ(w32(kSound), 1028u);
    EXPECT_EQ(w32(kDelay), 1u) << "reset by the scroll, then counted";
    w16(kPressed, 0);
    // Five more frames bring the count to 6 with nothing written yet; the seventh commits position
    // 4 + 3 = 7 and sets the counter to -1.
    for (int frame = 2; frame < 7; ++frame) call(func_80162BD0, {});
    EXPECT_EQ(w32(kDelay), 6u);
    EXPECT_EQ(w8(kEntries + 3 * entry_of(5)), 0);
    call(func_80162BD0, {});
    EXPECT_EQ(w32(kDelay), 0xFFFFFFFFu);
    EXPECT_EQ(w32(kLastPosition), 7u + 256);
    EXPECT_EQ(w8(kEntries + 3 * entry_of(5)), 7) << "the entry under the cursor";
    EXPECT_TRUE(calls_to(0x80162318).empty());

    // The colour object is refreshed once the record is idle again.
    idle_answer = 0x80;
    // At -1 the value is committed but the refresh is still owed. A nonzero answer holds it back
    // for another frame; zero lets it run once and returns the counter to 0.
    call(func_80162BD0, {});
    EXPECT_EQ(w32(kDelay), 0xFFFFFFFFu);
    idle_answer = 0;
    call(func_80162BD0, {});
    EXPECT_EQ(w32(kDelay), 0u);
    ASSERT_EQ(calls_to(0x80162318).size(), 1u);
    EXPECT_EQ(calls_to(0x80162318)[0].a0, obj(10));
}

} // namespace
