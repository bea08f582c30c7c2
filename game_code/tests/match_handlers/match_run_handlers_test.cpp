// Run, rebound and turn handlers, stepped frame by frame on a built block.
#include <functional>

#include "match_handler_fixture.hpp"

// Steps four run-related handlers frame by frame and checks the headings, counters, motions and
// state changes they leave in wrestler 0's record. func_80122328 gets the most attention: its
// sub-states cover the start, the rebound, the button window and the slower turn at the boundary,
// with the quarter in kSavedSector, the pass count in +0x32 and the runs left in +0x38 carried
// between them. The other three turn onto a run heading, settle a stagger by chance draws and play
// out a selected move. Each case begins with reset, then sets the fields its sub-state reads.
GAME_DECL(80122328);
GAME_DECL(80122800);
GAME_DECL(801229B0);
GAME_DECL(80122A48);

namespace {

using namespace match_handler_test;

constexpr uint32_t kRunHeadings = 0x80153C10;
constexpr uint32_t kContactMasks = 0x80153C50;

class RunHandlers : public HandlerTest {
protected:
    void SetUp() override {
        HandlerTest::SetUp();
        for (uint32_t q = 0; q < 4; ++q) {
            // The two heading tables differ by 3 in each quarter so that a facing shows its
            // source: for quarter 1, 1024 comes from the run headings and 1027 from the quarter
            // headings. The contact masks are one bit per quarter, 0x20 for quarter 1.
            w32(kRunHeadings + 4 * q, 1024 * q);
            w32(kQuarterHeadings + 4 * q, 1024 * q + 3);
            w16(kContactMasks + 2 * q, uint16_t(0x10 << q));
        }
    }
};

// The start counts one pass up and one run down, 0 to 1 and 2 to 1, and faces along the run table.
// The rebound cases then enter at sub-state 2 directly.
TEST_F(RunHandlers, RunStartsCountsAndRebounds) {
    me.set16(W::kSavedSector, 1).set16(0x32, 0).set16(0x38, 2);
    frame(func_80122328);
    EXPECT_EQ(started, (std::vector<Started>{{7105, 1}}));
    EXPECT_EQ(me.s16(0x32), 1);
    EXPECT_EQ(me.s16(0x38), 1);
    EXPECT_EQ(me.facing(), 1024);
    EXPECT_EQ(me.s32(W::kActsOn), -1);
    EXPECT_TRUE(me.u16(W::kFlagsA) & 0x800);
    EXPECT_EQ(count(0x801509CC), 1);

    // Sub-state 1 waits for the motion, then turns to the quarter heading.
    for (int f = 0; f < 3; ++f) frame(func_80122328);
    EXPECT_EQ(started.back(), (Started{7106, 1}));
    EXPECT_EQ(me.facing(), 1027);
    EXPECT_EQ(me.sub_state(), 2);

    // The rebound reverses the quarter and ends by the flags and counters.
    struct Case {
        const char* name;
        uint16_t moving;
        int16_t passes, left;
        int16_t state, sub, left_after;
        bool run_bit;
        uint16_t moving_after;
    } cases[] = {
        {"second pass ends the run", 0x20, 2, 1, 1, 0, 1, true, 0x20},
        {"first pass", 0x20, 1, 1, 3, 2, 1, false, 0x20},
        {"runs left", 0x2A0, 1, 2, 3, 2, 2, false, 0x203},
        {"no runs left", 0x0, 1, 0, 3, 3, 0, true, 0x3},
        {"negative runs left", 0xFFFF, 1, -5, 3, 2, -1, false, 0xFF5B},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        me.state(0, 2).set16(W::kSavedSector, 1).set16(W::kFlags5A, c.moving).set16(0x32, uint16_t(c.passes));
        me.set16(0x38, uint16_t(c.left)).set8(W::kResult, 2).facing(1024);
        frame(func_80122328);
        // The opposite quarter lies two further on within four, so 1 becomes 3.
        EXPECT_EQ(me.s16(W::kSavedSector), 3);
        EXPECT_EQ(me.state(), c.state);
        EXPECT_EQ(me.sub_state(), c.sub);
        // A negative count comes out as -1 whatever it was, here from -5, and still goes on to
        // sub-state 2. A count of exactly 0 leads to sub-state 3 instead.
        EXPECT_EQ(me.s16(0x38), c.left_after);
        EXPECT_EQ((me.u8(W::kResult) & 2) != 0, c.run_bit);
        // On the rows that change the flags, 0xA4 is cleared and 0x3 set: 0x2A0 becomes 0x203 and
        // 0xFFFF becomes 0xFF5B. The two rows with 0x20 alone keep them as they are.
        EXPECT_EQ(me.u16(W::kFlags5A), c.moving_after);
        // The step vector runs along the heading at the step length.
        EXPECT_NEAR(std::hypot(me.f32(W::kStepX), me.f32(W::kStepZ)), 2.0f, 1e-5f);
        // With a length of 2, the two parts add up to 2 only if one of them is zero. A heading 3
        // units off the axis, as in the quarter table, would give about 2.009 and fail.
        EXPECT_NEAR(std::fabs(me.f32(W::kStepX)) + std::fabs(me.f32(W::kStepZ)), 2.0f, 1e-4f) << "along an axis";
    }

    // A sub-state of 8 or more only writes the per-frame marks.
    reset();
    me.state(0, 8);
    frame(func_80122328);
    EXPECT_EQ(me.s32(W::kActsOn), -1);
    EXPECT_TRUE(me.u16(W::kFlagsA) & 0x800);
    EXPECT_TRUE(started.empty() && calls.empty());
}

// The first row is the one case that opens the quick rebound, motion 7107 at sub-state 3. A does
// not open it but leaves mark 0x200 for later, and the rows after it each change one condition of
// the B case and must fall back to 7106.
TEST_F(RunHandlers, RunButtonWindow) {
    struct Case {
        const char* name;
        std::function<void()> set;
        uint16_t pressed;
        int32_t chance;
        Started motion;
        int16_t sub;
        bool bit_200;
    } cases[] = {
        {"B: the quick rebound", [] {}, 0x4000, 1, {7107, 1}, 3, false},
        {"A: marked, then the normal turn", [] {}, 0x8000, 1, {7106, 1}, 2, true},
        {"chance fails", [] {}, 0x4000, 0, {7106, 1}, 2, false},
        {"Z is not a window button", [] {}, 0x2000, 1, {7106, 1}, 2, false},
        {"second pass", [&] { me.set16(0x32, 2); }, 0x4000, 1, {7106, 1}, 2, false},
        {"late in the motion", [&] { me.set16(W::kFrame, 3); }, 0x4000, 1, {7106, 1}, 2, false},
        {"planner control", [&] { me.set8(W::kControl, 1); }, 0x4000, 1, {7106, 1}, 2, false},
        {"partner's mode flag alone", [&] { other.set8(W::kMeterFlags, 4); }, 0x4000, 1, {7106, 1}, 2, false},
        {"already marked 0x200", [&] { me.set16(W::kFlags5A, 0x220); }, 0x4000, 1, {7106, 1}, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        me.state(0, 1).set16(0x32, 1).set16(W::kFlags5A, 0x20).set16(W::kFrame, 2);
        w32(me.u32(W::kParamRow) + M::Param::kOptions, 0x2000);
        // The case's change has to follow the common setup, since several of them overwrite a
        // field set just above: the pass count, the frame or the flags.
        c.set();
        chance_result = c.chance;
        set_input(0, 0, c.pressed);
        frame(func_80122328);
        EXPECT_EQ(started, (std::vector<Started>{c.motion}));
        EXPECT_EQ(me.sub_state(), c.sub);
        EXPECT_EQ((me.u16(W::kFlags5A) & 0x200) != 0, c.bit_200);
    }
}

TEST_F(RunHandlers, SixStepTurnStaysShortUntilTheBoundary) {
    me.state(0, 5).set16(W::kSavedSector, 1).facing(0);
    // Quarter heading 1027: six steps of 171 leave it 1 short.
    for (int f = 0; f < 8; ++f) frame(func_80122328);
    // 1027 / 6 is 171 in whole numbers, and six steps reach 1026. The two further frames must not
    // add another step, so the wrestler waits at 1026 for the boundary contact.
    EXPECT_EQ(me.facing(), 6 * 171);
    EXPECT_EQ(started, (std::vector<Started>{{7110, 3}}));
    EXPECT_EQ(moves.size(), 8u) << "one step per frame";
    EXPECT_EQ(me.sub_state(), 6);

    contact_result = 0x20; // quarter 1's mask
    frame(func_80122328);
    EXPECT_EQ(started.back(), (Started{7109, 3}));
    // The contact is what brings the facing to the exact table value and counts the pass.
    EXPECT_EQ(me.facing(), 1027);
    EXPECT_EQ(me.s16(0x32), 1);
    EXPECT_EQ(me.sub_state(), 7);

    // Sub-state 7: the rebound off the boundary.
    me.set16(W::kFlags5A, 0xFFFF).set8(W::kResult, 2);
    for (int f = 0; f < 3; ++f) frame(func_80122328);
    EXPECT_EQ(me.s16(W::kSavedSector), 3);
    EXPECT_EQ(me.state(), 3);
    EXPECT_EQ(me.sub_state(), 2);
    // Only bit 0x80 goes here, unlike the rebound from sub-state 2, which also drops 0x20 and 0x4.
    EXPECT_EQ(me.u16(W::kFlags5A), 0xFF7F);
    EXPECT_EQ(me.u8(W::kResult) & 2, 0);
}

// The partner's heading is measured from the run heading of the boundary quarter. 700 past it
// keeps quarter 2, 681 takes the quarter below, and -10 from quarter 0 wraps round to 3.
TEST_F(RunHandlers, TurnOntoTheRunHeading) {
    struct Case {
        const char* name;
        int32_t boundary, partner_heading;
        int16_t quarter;
    } cases[] = {
        {"partner well past the run heading", 2, 2048 + 700, 2},
        {"partner short of it", 2, 2048 + 681, 1},
        {"negative difference from quarter 0", 0, -10, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        boundary_quarter = c.boundary;
        other.facing(c.partner_heading);
        me.facing(100);
        for (int f = 0; f < 5; ++f) frame(func_80122A48);
        EXPECT_EQ(me.s16(W::kSavedSector), c.quarter);
        EXPECT_EQ(me.u16(W::kFlags5A), 0x8003);
        EXPECT_EQ(me.state(), 0);
        frame(func_80122A48);
        // From 100 to 2048 is 1948, which six equal whole steps can't cover: 6 x 324 leaves 4. The
        // exact heading therefore has to be written on the last frame.
        EXPECT_EQ(me.facing(), 1024 * c.quarter) << "the last frame sets the exact heading";
        EXPECT_EQ(me.state(), 3);
        EXPECT_EQ(me.sub_state(), 2);
        EXPECT_EQ(me.s16(0x38), 3);
        EXPECT_EQ(moves.size(), 6u);
    }
}

// The first two rows are settled by flags and must draw nothing. Otherwise 300 is drawn first, and
// 500 only if that passes; chances_asked holds the order as well as the number, so an extra or
// early draw fails the case.
TEST_F(RunHandlers, StaggerOutcomesAndTheirDraws) {
    struct Case {
        const char* name;
        std::function<void()> set;
        std::vector<bool> outcomes;
        std::vector<int32_t> asked;
        Started motion; // motion 0: none started
        int16_t state, sub;
        uint32_t hit_flags;
    } cases[] = {
        {"+0x5C bit 0x10 turns to the position quarter", [&] { me.set16(W::kFlagsA, 0x10).set16(W::kSector, 2); }, {}, {},
         {8165, 3}, 0, 1, 0},
        {"+0x60 bit 1", [&] { me.set16(W::kFlagsC, 2); }, {}, {}, {6921, 3}, 0, 1, 0},
        {"first test fails: one draw", [] {}, {false}, {300}, {6920, 3}, 0, 1, 0},
        {"first fails, profile bit 0x400", [&] { w32(me.u32(W::kParamRow) + M::Param::kOptions, 0x400); }, {false}, {300},
         {6921, 3}, 0, 1, 0},
        {"both pass: two draws", [] {}, {true, true}, {300, 500}, {7777, 3}, 0, 2, 0x100000},
        {"second fails", [] {}, {true, false}, {300, 500}, {0, 0}, 56, 0, 0x190000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        c.set();
        chance_outcomes = c.outcomes;
        frame(func_80122800);
        EXPECT_EQ(chances_asked, c.asked);
        if (c.motion.motion) EXPECT_EQ(started, (std::vector<Started>{c.motion}));
        else EXPECT_TRUE(started.empty());
        EXPECT_EQ(me.state(), c.state);
        EXPECT_EQ(me.sub_state(), c.sub);
        EXPECT_EQ(me.u32(W::kFlags4C), c.hit_flags);
        ASSERT_FALSE(captured.empty());
        // Each path, whichever way it ends, makes its first captured call with the same two
        // arguments, the step length as float bits and 0xFFFFE.
        EXPECT_EQ(captured.front().words[1], game_code::float_to_bits(2.0f));
        EXPECT_EQ(captured.front().words[3], 0xFFFFEu);
    }
    EXPECT_EQ(me.facing(), 0) << "unchanged by the last case";
    reset();
    me.set16(W::kFlagsA, 0x10).set16(W::kSector, 2);
    frame(func_80122800);
    EXPECT_EQ(me.facing(), 2048 + 3);

    // Sub-state 1 falls back to state 1 when the motion ends.
    for (int f = 0; f < 3; ++f) frame(func_80122800);
    EXPECT_EQ(me.state(), 1);
}

TEST_F(RunHandlers, SelectedMovePlayedOut) {
    frame(func_801229B0);
    ASSERT_EQ(captured.size(), 1u);
    EXPECT_EQ(captured[0].vram, 0x800FA104u);
    EXPECT_EQ(captured[0].words[1], 0u) << "the wrestler's own group";
    EXPECT_EQ(captured[0].words[2], 208u);
    EXPECT_EQ(started, (std::vector<Started>{{5000, 1}}));
    for (int f = 0; f < 2; ++f) frame(func_801229B0);
    // The two waiting frames each run the end check with flags 0, and the second one finds the
    // motion over and leaves for state 51.
    EXPECT_EQ(end_flags, (std::vector<uint32_t>{0, 0}));
    EXPECT_EQ(captured.size(), 3u) << "a placement in each waiting frame";
    EXPECT_EQ(me.state(), 51);
}

} // namespace
