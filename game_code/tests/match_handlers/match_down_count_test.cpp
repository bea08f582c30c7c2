// Down and press-counter handlers: the counted down phase with its cues and
// forced end, the uncounted countdown, the press countdown's start value, the
// press phase's exits, and the landing escapes by the angle to a corner.
#include "paired_handler_fixture.hpp"

// Steps the down handler func_800F51F8, the press handler func_800F5C34 and the landing handler
// func_800F6384 on a paired record and checks the motions, countdowns and states they leave. The
// fall test walks the down handler from its first motion to sub-state 5, and the counting tests
// start directly in that sub-state. Fake answers such as escape_result, presses_result and
// chance_result must be set before the handler runs, since they decide which exit it takes.
GAME_DECL(800F51F8);
GAME_DECL(800F5C34);
GAME_DECL(800F60D8);
GAME_DECL(800F6384);

namespace {

using namespace paired_handler_test;

constexpr uint32_t kFacings4 = 0x80153C40;

class DownCount : public PairedTest {
protected:
    // Wrestler 0 in the down phase (sub-state 5) with countdown `left`.
    void down(uint32_t rules, int16_t left) {
        reset_pair();
        w32(M::kRuleWord, rules);
        w8(M::kStateByte, 0);
        motion_frames = 50;
        me.state(60, 5).set16(W::kPhase, uint16_t(left)).set8(W::kControl, 0x8);
    }
    int run_down_phase() {
        int frames = 0;
        while (me.sub_state() == 5 && frames < 1000) step(func_800F51F8), ++frames;
        return frames;
    }
};

TEST_F(DownCount, CountedDownShowsACueEvery30FramesAndEndsAtFrame300) {
    // A countdown of 1000 cannot run out in 300 frames, so the exit comes from the frame limit,
    // which also forces the countdown to -1. One cue every 30 frames gives 300 / 30 = 10 cues.
    down(0x10000, 1000);
    EXPECT_EQ(run_down_phase(), 300);
    EXPECT_EQ(cues, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(me.s16(W::kPhase), -1);
    EXPECT_EQ(me.u16(0x88), 300);
    EXPECT_EQ(me.sub_state(), 6) << "got up: nothing marked the ending";
    EXPECT_EQ(started, (std::vector<Started>{{7912, 6}}));

    // Bit 3 of the match state byte hides the cues, not the count.
    down(0x10000, 1000);
    w8(M::kStateByte, 0x08);
    EXPECT_EQ(run_down_phase(), 300);
    EXPECT_TRUE(cues.empty());
    EXPECT_EQ(me.sub_state(), 7) << "the match state bits 0x48 mark the ending";
    EXPECT_EQ(started, (std::vector<Started>{{7914, 6}}));
}

TEST_F(DownCount, PressesCountOnlyInTheCountedPhase) {
    struct Case {
        uint32_t rules;
        uint16_t zone;
        uint16_t pressed;
        int16_t left;
        int frames;
        int32_t motion;
    } cases[] = {
        {0x10000, 0, 0x8000, 2, 3, 7914},   // presses: out on the third, marked
        {0x10000, 0, 0x0001, 2, 300, 7912}, // other buttons do not count
        {0, 0, 0x8000, 60, 61, 7912},       // uncounted: one a frame, presses aside
        {0x10000, 0x40, 0x8000, 60, 61, 7914}, // at the ropes: uncounted, marked
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rules 0x" << std::hex << c.rules << " zone 0x" << c.zone);
        down(c.rules, c.left);
        me.set16(W::kFlagsA, c.zone);
        set_input(0, 0, c.pressed);
        EXPECT_EQ(run_down_phase(), c.frames);
        EXPECT_EQ(started, (std::vector<Started>{{c.motion, 6}}));
        if (c.rules == 0) EXPECT_EQ(count(0x800EEF44), 0);
    }
    // Uncounted, a press with the rule row's chance marks the ending.
    down(0, 0);
    // State flag bit 0 is what the handler itself sets on an uncounted fall. With the countdown at
    // 0, one step both marks the ending and leaves the phase.
    me.set16(W::kStateFlags, 1);
    set_input(0, 0, 0x0010);
    chance_result = 1;
    step(func_800F51F8);
    EXPECT_EQ(me.u16(0x66) & 0x10, 0x10);
    EXPECT_EQ(me.sub_state(), 7);
}

TEST_F(DownCount, FallIntoTheDownPhase) {
    for (uint32_t rules : {0x10000u, 0u}) {
        SCOPED_TRACE(rules ? "counted" : "uncounted");
        reset_pair();
        motion_frames = 2;
        w32(M::kRuleWord, rules);
        // The table holds halfwords indexed by posture, hence the factor of 2. Its entry is the
        // second motion in the expected list.
        w16(0x801542D8 + 2 * 22, 8022); // the follow-up motion of posture 22
        me.state(60).set8(W::kPosture, 22);
        int frames = 0;
        while (me.sub_state() != 5 && frames < 20) step(func_800F51F8), ++frames;
        ASSERT_EQ(me.sub_state(), 5);
        EXPECT_EQ(started, (std::vector<Started>{{7900, 3}, {8022, 1}, {7908, 6}, {7910, 6}}));
        EXPECT_EQ(me.s32(0x310), 1);
        EXPECT_EQ(count(0x800FBC98), rules ? 1 : 0);
        EXPECT_EQ(count(0x801309F4), rules ? 0 : 1);
        EXPECT_EQ(me.s16(W::kPhase), rules ? 48 : 60) << "the rule row's count, or 60";
        EXPECT_EQ(me.u16(W::kStateFlags) & 1, rules ? 0 : 1);
    }
    // The first fall motion.
    struct Case {
        uint16_t how, side_flags;
        uint32_t flags48;
        int32_t motion;
    } cases[] = {{0x4, 0x2, 0, 7899}, {0, 0x2, 0x2, 7905}, {0, 0, 0x8, 7904}, {0, 0x2, 0, 7901}};
    for (const Case& c : cases) {
        reset_pair();
        w8(kEntries + 32 + 0x11, 3);
        w8(0x801523FC + 3, 2);
        me.state(60).set16(0x66, c.how).set16(W::kFlagsC, c.side_flags).set32(0x48, c.flags48).set32(W::kHolder, 1);
        step(func_800F51F8);
        EXPECT_EQ(started, (std::vector<Started>{{c.motion, 3}})) << c.motion;
    }
    // Bit 3 of +0x66 skips the fall: sub-state 2 at once.
    reset_pair();
    me.state(60).set16(0x66, 0x8);
    call(func_800F51F8, {build_block(0)});
    EXPECT_EQ(me.sub_state(), 2);
    EXPECT_TRUE(me.u16(W::kFlagsB) & 1);
    EXPECT_TRUE(started.empty());
}

TEST_F(DownCount, PressCountdownStartsAt15AfterAMarkedHold) {
    // Bits 0, 3 and 9 of +0x68 each shorten the start to 15, but bit 1 cancels bit 0, so 0x0003
    // gives 40. Bit 6 does not cancel it: 0x0041 still gives 15. Just the first element spells out
    // std::pair, because the list type is deduced from it.
    for (auto [flags68, press] : {std::pair{0x0001, 15}, {0x0003, 40}, {0x0008, 15}, {0x0200, 15}, {0x0000, 40},
                                  {0x0004, 40}, {0x0041, 15}}) {
        reset_pair();
        motion_frames = 20;
        me.state(70).set16(W::kFlags68, uint16_t(flags68)).set16(W::kFlagsD, 0x200);
        step(func_800F5C34);
        EXPECT_EQ(me.s16(W::kPress), press) << flags68;
        EXPECT_EQ(me.u16(W::kFlagsD) & 0x300, 0x100);
        EXPECT_EQ(me.sub_state(), 2) << "sub-state 1 ran in the same frame";
        EXPECT_EQ(me.u16(W::kStateFlags) & 0x2, 0x2);
    }
}

TEST_F(DownCount, PressPhaseExits) {
    struct Case {
        const char* name;
        uint8_t match_state;
        uint16_t flags68, zone, state_flags;
        int8_t input;
        uint8_t switch_byte;
        int32_t escape, presses;
        int16_t state, press; // state 0: unchanged
    } cases[] = {
        {"escape", 0, 0, 0, 0, 0, 0, 1, 1, 0, 0},
        {"no escape", 0, 0, 0, 0, 0, 0, 0, 1, 82, 7},
        {"no escape, marked with bit 3", 0, 0x1, 0x8, 0, 0, 0, 0, 1, 155, 7},
        {"under control", 0, 0, 0, 0, 1, 0, 0, 1, 0, 0},
        {"under control, switched", 0, 0, 0, 0, 1, 1, 0, 1, 82, 7},
        {"presses left", 0, 0, 0, 0, 0, 0, 0, 0, 0, 7},
        {"waiting on the partner", 0, 0, 0, 0x2, 0, 0, 0, 1, 0, 7},
        {"match held, marked", 0x40, 0x4, 0, 0, 0, 0, 0, 0, 82, 7},
        {"match held, presses done", 0x40, 0, 0, 0, 0, 0, 0, 1, 82, 7},
        {"match held, escape", 0x40, 0, 0, 0, 0, 0, 1, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_pair();
        w8(M::kStateByte, c.match_state);
        me.state(70, 3).set16(W::kFlags68, c.flags68).set16(W::kFlagsA, c.zone).set16(W::kStateFlags, c.state_flags);
        me.set8(W::kSwitch, c.switch_byte).set16(W::kPress, 7);
        w8(input_row(0) + M::Row::kInput, uint8_t(c.input));
        escape_result = c.escape;
        presses_result = c.presses;
        call(func_800F5C34, {build_block(0)});
        EXPECT_EQ(me.state(), c.state ? c.state : 70);
        EXPECT_EQ(me.s16(W::kPress), c.press);
        if (c.state_flags & 0x2) EXPECT_EQ(me.u16(W::kStateFlags) & 0x2, 0) << "cleared: the partner is not waiting";
    }
}

TEST_F(DownCount, LandingEscapesByTheAngleToTheCorner) {
    for (uint32_t q = 0; q < 4; ++q) w32(kFacings4 + 4 * q, 1024 * q);
    struct Case {
        int32_t facing;
        bool leaves;
        uint16_t side;
    } cases[] = {{767, true, 0}, {768, false, 0}, {1280, false, 0}, {1281, true, 1}, {-767, true, 0}, {2048, true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.facing);
        reset_pair();
        fixed_point = 0;
        side_result = 1;
        me.state(80, 1).facing(c.facing).set16(W::kFramesLeft, 10);
        call(func_800F6384, {build_block(0)});
        EXPECT_EQ(me.s16(W::kSavedSector), 0);
        if (c.leaves) {
            EXPECT_EQ(me.state(), 24);
            EXPECT_EQ(me.u16(W::kFlagsC) & 1, c.side);
            EXPECT_TRUE(end_flags.empty());
        } else {
            EXPECT_EQ(me.state(), 80);
            EXPECT_EQ(end_flags, (std::vector<uint32_t>{0x200}));
        }
    }
    // The landing motion by +0x4C; none without a motion bit.
    for (auto [flags, motion] : {std::pair{0x800020u, 7261}, {0x100000u, 7848}, {0x200000u, 7850},
                                 {0x300000u, 7850}, {0x400000u, 7852}, {0xC00000u, 7853}, {0x80000u, 0}}) {
        reset_pair();
        me.state(80).set32(W::kFlags4C, flags).set16(W::kMotion, 1234).set32(W::kHolder, 1);
        step(func_800F6384);
        if (motion) {
            EXPECT_EQ(started, (std::vector<Started>{{motion, 3}})) << std::hex << flags;
        } else {
            EXPECT_TRUE(started.empty());
            EXPECT_EQ(me.s16(W::kMotion), 1234);
        }
        EXPECT_EQ(calls_to(0x801256C4).size(), (flags & 0x80000) ? 0u : 1u);
    }
}

} // namespace
