// The match-list screen's object styling: lifting one object or the visible
// lists out of view, the three slot objects' layouts by mode and game state,
// and the four decorations around a reference object. The depth routine is
// the real one, so an object's depth tells which style entry and addend it
// was given.
#include "prematch_match_list_fixture.hpp"

// The tests call three layout routines on objects picked by index: 0 to 3 are the decorations, 4
// to 6 the lists and 7 to 9 the slots. Each test sets flags, alpha or a position, makes the call,
// and reads back position, flags, alpha, style and depth. Since depth is worked out from the style
// an object has at that moment, kOwnDepth plus or minus a small addend shows which form was
// applied. reset_screen has to run between two layouts, because a layout changes just some of the
// fields.
GAME_DECL(8014F748);
GAME_DECL(8014F858);
GAME_DECL(80150234);

namespace {

using namespace match_list_test;

class PrematchMatchListStyling : public MatchListTest {};

TEST_F(PrematchMatchListStyling, LiftsOneObjectRaisedOrBehind) {
    const uint32_t o = object(5);
    // All four low flag bits are set beforehand, so a bit that the raised form failed to clear
    // would show.
    w16(o + kFlags, 0x00AF);
    call(func_8014F748, {o, 1});
    EXPECT_EQ(f32(o + kY), -40.0f);
    EXPECT_EQ(f32(o + kX), 1.5f);
    EXPECT_EQ(w8(o + kAlpha), 0xFF);
    // The mask leaves bits 4 to 7 out of this comparison.
    EXPECT_EQ(w16(o + kFlags) & 0xFF0F, 0x0000) << "the low nibble is cleared";
    expect_style(o, false, 5, "raised");
    EXPECT_EQ(int16_t(w16(o + kDepth)), kOwnDepth);

    reset_screen();
    w16(o + kFlags, 0x00A5);
    call(func_8014F748, {o, 0});
    EXPECT_EQ(f32(o + kY), -40.0f);
    EXPECT_EQ(w8(o + kAlpha), 0) << "only the raised form shows the object";
    EXPECT_EQ(w16(o + kFlags) & 0xFF0F, 0x0005) << "the other flag bits stay";
    expect_style(o, true, 3, "behind");
    // The behind form adds 1 to the object's own depth, while the raised form above adds nothing.
    EXPECT_EQ(int16_t(w16(o + kDepth)), kOwnDepth + 1);
}

TEST_F(PrematchMatchListStyling, MovesOnlyTheVisibleListsToTheGivenHeight) {
    w8(object(4) + kAlpha, 0x80);
    w8(object(6) + kAlpha, 1);
    // A first argument of 0 stands for the visible lists instead of one object, and the second is
    // then a signed height. Alpha 1 is already enough to count as visible.
    call(func_8014F748, {0, uint32_t(-70)});
    for (uint32_t k : {4u, 6u}) {
        EXPECT_EQ(f32(object(k) + kY), -70.0f) << k;
        expect_style(object(k), true, 3, "visible list");
        EXPECT_EQ(int16_t(w16(object(k) + kDepth)), kOwnDepth + 1) << k;
    }
    EXPECT_EQ(f32(object(5) + kY), 2.5f) << "object 5 has alpha 0";
    EXPECT_EQ(w16(object(5) + kFlags), 0x00A0);
    EXPECT_EQ(w16(object(5) + kDepth), 0);
    for (uint32_t k : {0u, 3u, 7u}) EXPECT_EQ(f32(object(k) + kY), 2.5f) << k;
}

TEST_F(PrematchMatchListStyling, LayoutResetGivesKindsAndStylesByGameState) {
    struct Case {
        uint16_t state;
        int32_t slot;
        uint16_t kind;
        uint32_t style;
    };
    const Case cases[] = {
        {11, -1, 0x6800, kSlotStyle},
        {0x2001, -1, 0x6B00, kScheduleStyle},
        {11, 1, 0x6800, kSlotStyle},
        {1, 1, 0x6B00, kScheduleStyle},
        {11, -2, 0x6800, kSlotStyle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << " slot " << c.slot);
        reset_screen();
        // 0x00A6 tells the outcomes apart: a full reset gives 0x00A0, and hiding adds bit 0x1 to
        // give 0x00A7.
        for (uint32_t i = 0; i < 3; ++i) w16(object(7 + i) + kFlags, 0x00A6);
        w16(kGameState, c.state);
        call(func_8014F858, {uint32_t(c.slot), uint32_t(-1)});
        for (uint32_t i = 0; i < 3; ++i) {
            const uint32_t o = object(7 + i);
            EXPECT_EQ(w16(o + kKind), c.kind + i) << i;
            EXPECT_EQ(w32(o + kStyle), c.style) << i;
            // A negative slot, -2 as well as -1, resets all three objects. The expected places
            // differ by object, 70/27, 80/28 and 90/29, so a mix-up between slots would be seen.
            if (c.slot < 0) {
                EXPECT_EQ(w16(o + kFlags), 0x00A0) << i;
                EXPECT_EQ(f32(o + kX), float(10 * (7 + i))) << i;
                EXPECT_EQ(f32(o + kY), float(27 + i)) << i;
                EXPECT_EQ(int16_t(w16(o + kDepth)), kOwnDepth) << i;
            } else if (int32_t(i) == c.slot) {
                EXPECT_EQ(w16(o + kFlags), 0x00A0) << "shown";
                EXPECT_EQ(f32(o + kY), -40.0f);
                EXPECT_EQ(f32(o + kX), 1.5f);
                // The depth is taken while the slot style is set, before the
                // game state picks the schedule's.
                EXPECT_EQ(int16_t(w16(o + kDepth)), kSlotDepth - 2);
            } else {
                EXPECT_EQ(w16(o + kFlags), 0x00A7) << "hidden " << i;
                EXPECT_EQ(f32(o + kY), 2.5f) << i;
                EXPECT_EQ(w16(o + kDepth), 0) << i;
            }
        }
    }
}

TEST_F(PrematchMatchListStyling, FrontAndRaisedSlotLayouts) {
    for (uint32_t i = 0; i < 3; ++i) w16(object(7 + i) + kFlags, 0x00A6);
    // The second argument picks the layout: 0 brings one slot to the front and clears bit 0x2 of
    // the others, so 0x00A6 becomes 0x00A4.
    call(func_8014F858, {2, 0});
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(w16(object(7 + i) + kFlags), 0x00A4) << "back in play " << i;
        EXPECT_EQ(f32(object(7 + i) + kY), 2.5f);
        EXPECT_EQ(int16_t(w16(object(7 + i) + kDepth)), kOwnDepth);
    }
    EXPECT_EQ(f32(object(9) + kY), -40.0f);
    EXPECT_EQ(w16(object(9) + kFlags) & 0xFF0F, 0x0006) << "the front slot keeps its flags";
    expect_style(object(9), false, 5, "front slot");
    EXPECT_EQ(int16_t(w16(object(9) + kDepth)), kOwnDepth);

    reset_screen();
    // With 1 the chosen slot is raised to two below its own depth, and the other two gain bit 0x2
    // and go one deeper.
    call(func_8014F858, {0, 1});
    EXPECT_EQ(f32(object(7) + kY), -40.0f);
    expect_style(object(7), true, 1, "raised slot");
    EXPECT_EQ(w16(object(7) + kFlags) & 0xF, 0);
    EXPECT_EQ(int16_t(w16(object(7) + kDepth)), kOwnDepth - 2);
    for (uint32_t i = 1; i < 3; ++i) {
        EXPECT_EQ(w16(object(7 + i) + kFlags), 0x00A2) << "dimmed " << i;
        EXPECT_EQ(int16_t(w16(object(7 + i) + kDepth)), kOwnDepth + 1);
        EXPECT_EQ(f32(object(7 + i) + kY), 2.5f);
    }
    for (uint32_t k : {0u, 4u, 10u}) EXPECT_EQ(w16(object(k) + kFlags), 0x00A0) << k;
}

TEST_F(PrematchMatchListStyling, DecorationsSurroundTheReference) {
    const int16_t offsets[4][2] = {{-10, 4}, {12, -6}, {-10, 30}, {12, 30}};
    for (uint32_t k = 0; k < 4; ++k) {
        // Each decoration has a signed x and y halfword, four bytes per pair. The table is written
        // once, so the test relies on reset_screen leaving it alone.
        w16(0x80170A44 + 4 * k, uint16_t(offsets[k][0]));
        w16(0x80170A46 + 4 * k, uint16_t(offsets[k][1]));
    }
    const uint32_t ref = object(8);
    f32(ref + kX, 100.25f);
    f32(ref + kY, -40.0f);
    for (bool behind : {true, false}) {
        SCOPED_TRACE(behind);
        reset_screen();
        // The reference and the flags are written after the reset in each pass. Decoration 0 then
        // belongs at 100.25 - 10 = 90.25 and -40 + 4 = -36.
        f32(ref + kX, 100.25f);
        f32(ref + kY, -40.0f);
        for (uint32_t k = 0; k < 4; ++k) w16(object(k) + kFlags, 0x00A3);
        // Here 1 asks for the behind form, the reverse of the single-object routine, where 1 means
        // raised.
        call(func_80150234, {ref, behind ? 1u : 0u});
        for (uint32_t k = 0; k < 4; ++k) {
            const uint32_t o = object(k);
            EXPECT_EQ(f32(o + kX), 100.25f + float(offsets[k][0])) << k;
            EXPECT_EQ(f32(o + kY), -40.0f + float(offsets[k][1])) << k;
            expect_style(o, behind, behind ? 3 : 5, "decoration");
            EXPECT_EQ(w16(o + kFlags) & 0xF, behind ? 3 : 0) << k;
            EXPECT_EQ(w8(o + kAlpha), behind ? 0 : 0xFF) << k;
        }
        EXPECT_EQ(f32(object(4) + kX), 1.5f);
    }
}

} // namespace
