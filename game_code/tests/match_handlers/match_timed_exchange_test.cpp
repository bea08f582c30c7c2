// Paired exchange, approach and turn handlers: the timed exchange's outcomes
// with both stepping orders, its countdown, the approach's entries and the
// turn pair's truncated steps.
#include "paired_handler_fixture.hpp"

GAME_DECL(800F7B2C);
GAME_DECL(800F7CF4);
GAME_DECL(800F80E8);
GAME_DECL(800F8240);
GAME_DECL(800F863C);
GAME_DECL(800F878C);

namespace {

using namespace paired_handler_test;

class TimedExchange : public PairedTest {
protected:
    // Wrestler 0 acts, wrestler 1 answers; both glides end at once.
    void start_exchange() {
        reset_pair();
        me.state(170);
        other.state(171);
        glide_done = true;
    }
};

TEST_F(TimedExchange, OutcomeMatrix) {
    struct Case {
        const char* name;
        int32_t chance;    // the meter chance at the end of the glide
        uint16_t pressed;  // by the acting side, every frame
        uint16_t held;     // by the answering side, every frame
        int32_t entry;     // chosen by the acting side
        bool turned;       // turned around into 114/115
    } cases[] = {
        {"A answered", 0, 0x8000, 0x8000, 183, true},
        {"B answered", 0, 0x4000, 0x4000, 184, true},
        {"A with B held", 0, 0x8000, 0x4000, 183, false},
        {"A and B pressed, both held", 0, 0xC000, 0xC000, 183, false},
        {"nothing held", 0, 0x4000, 0, 184, false},
        {"chance, button held", 1, 0x8000, 0x8000, 185, false},
        {"chance, other button", 1, 0, 0x4000, 185, false},
        {"countdown ran out", 0, 0, 0, 0, true},
    };
    for (const Case& c : cases) {
        for (bool acting_first : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.name << (acting_first ? ", acting first" : ", answering first"));
            start_exchange();
            meter_result = c.chance;
            set_input(0, 0, c.pressed);
            set_input(1, c.held);
            int frames = 0;
            while (other.sub_state() < 3 && frames < 120) step_pair(func_800F7B2C, func_800F7CF4, acting_first), ++frames;
            ASSERT_EQ(other.sub_state(), 3);
            if (c.entry != 0) EXPECT_EQ(selected(me), (std::vector<std::pair<int32_t, int32_t>>{{0, c.entry}}));
            if (c.turned) {
                EXPECT_EQ(other.state(), 114);
                EXPECT_EQ(me.state(), 115);
                // Both begin at their phase 3; stepped after the answer, the
                // acting side has run that phase already.
                EXPECT_EQ(me.sub_state(), acting_first ? 3 : 4);
                EXPECT_EQ(selected(other), (std::vector<std::pair<int32_t, int32_t>>{{1, 182}}));
            } else {
                EXPECT_EQ(other.state(), 171);
                EXPECT_EQ(me.state(), 170);
                EXPECT_TRUE(selected(other).empty());
                EXPECT_EQ(other.u16(W::kProgress) & 0x8, 0);
                EXPECT_EQ(me.u16(W::kProgress) & 0x12, c.chance ? 0x12 : 0x02);
            }
            // Phase 3 plays the acting side's answer motion.
            started_other.clear();
            call(func_800F7CF4, {build_block(1)});
            EXPECT_EQ(started_other, (std::vector<Started>{{move(0, 1), 2}}));
            EXPECT_EQ(other.sub_state(), 4);
        }
    }
}

TEST_F(TimedExchange, CountdownRunsOutOnThe91stFrame) {
    for (auto [meter_flags, frames] : {std::pair{uint8_t(0), 91}, {uint8_t(0x4), 31}}) {
        start_exchange();
        other.set8(W::kMeterFlags, meter_flags);
        step(func_800F7B2C); // glide set-up, motion 6970, glide end: countdown set
        ASSERT_EQ(me.sub_state(), 2);
        EXPECT_EQ(started, (std::vector<Started>{{6970, 2}}));
        int n = 0;
        while (!(me.u16(W::kProgress) & 0x4) && n < 200) step(func_800F7B2C), ++n;
        EXPECT_EQ(n, frames);
        EXPECT_EQ(me.s16(W::kPhase), -1);
        step(func_800F7B2C);
        EXPECT_EQ(me.s16(W::kPhase), -2) << "the countdown goes on";
        EXPECT_EQ(me.sub_state(), 2);
    }
}

TEST_F(TimedExchange, ApproachEntriesByMoveFlags) {
    struct Case {
        uint32_t flags;
        int32_t entry;  // 0: none
        int32_t offset; // -1: no motion
    } cases[] = {
        {0x4080, 165, 1}, {0x4000, 165, 0}, {0x2000 | 0x8000, 164, 1}, {0x1000, 163, 0}, {0x3080, 164, 0}, {0, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << c.flags);
        reset_pair();
        me.state(180).set32(W::kFlags50, c.flags).set16(W::kMotion, 1234);
        approach_after = 2;
        for (int f = 0; f < 3; ++f) step(func_800F80E8);
        if (c.entry != 0) {
            EXPECT_EQ(selected(me), (std::vector<std::pair<int32_t, int32_t>>{{0, c.entry}}));
            EXPECT_EQ(started, (std::vector<Started>{{move(0, c.offset), 2}}));
        } else {
            EXPECT_TRUE(selected(me).empty());
            EXPECT_TRUE(started.empty());
            EXPECT_EQ(me.s16(W::kMotion), 1234);
        }
        EXPECT_EQ(count(0x8013DBE8), 1);
        EXPECT_EQ(approach_frames, 3) << "the first approach frame runs with the set-up";
        EXPECT_EQ(me.sub_state(), 2);
        EXPECT_TRUE(me.u16(W::kFlagsC) & 0x2000);
    }
    // The third wrestler's move: its meter amount once the motion ends.
    reset_pair();
    Wrestler third = enter(2);
    third.set32(W::kEntry, kEntries + 64);
    w8(kEntries + 64 + 0x07, uint8_t(-6));
    me.state(181).set32(W::kFlags50, 0x4000).set32(W::kRelated, 2);
    motion_frames = 1;
    for (int f = 0; f < 2; ++f) step(func_800F8240);
    EXPECT_EQ(started, (std::vector<Started>{{move(2, 0), 2}}));
    ASSERT_EQ(calls_to(0x80130968).size(), 1u);
    EXPECT_EQ(calls_to(0x80130968)[0].words[1], uint32_t(-6));
}

TEST_F(TimedExchange, TurnPairStepsLeaveTheirTruncationRemainders) {
    // R at the origin, O straight ahead (+z): the heading to O is 0.
    struct Case {
        int32_t facing; // R's facing before
        int32_t after;  // after six turns of the truncated sixth
    } cases[] = {{-1001, -5}, {1001, 5}, {600, 0}, {-5, -5}};
    for (const Case& c : cases) {
        reset_pair();
        motion_frames = 20;
        me.place(0.0f, 0.0f).pose_at(0.0f, 0.0f).facing(c.facing).state(190);
        other.place(0.0f, 100.0f).pose_at(0.0f, 100.0f).facing(0);
        for (int f = 0; f < 8; ++f) step(func_800F863C);
        EXPECT_EQ(me.facing(), c.after) << c.facing;
        EXPECT_EQ(me.s16(W::kPhase), 8);
    }
    // The facing handed to O: turned away when O faces within a quarter of
    // the heading; the motion by the side O has to turn to.
    struct Handed {
        int32_t o_facing, handed, motion;
    } handed[] = {{0, -2048, 7867}, {1023, -2048, 7868}, {1500, 0, 7867}, {-1500, 0, 7868}};
    for (const Handed& h : handed) {
        reset_pair();
        me.place(0.0f, 0.0f).pose_at(0.0f, 0.0f).state(190);
        other.place(0.0f, 100.0f).pose_at(0.0f, 100.0f).facing(h.o_facing);
        step(func_800F863C);
        EXPECT_EQ(other.s32(W::kTurn), h.handed) << h.o_facing;
        EXPECT_EQ(started, (std::vector<Started>{{h.motion, 3}})) << h.o_facing;
    }

    // The turned side: 21 turns of the truncated twentieth, the 21st frame
    // included, then state 1 (53 after motion 7863).
    for (auto [target, motion, state] : {std::tuple{1010, 1234, 1}, {-1000, 7863, 53}}) {
        reset_pair();
        me.state(191).set32(W::kTurn, uint32_t(target)).set16(W::kMotion, uint16_t(motion)).set16(W::kFramesLeft, 50);
        int frames = 0;
        while (me.state() == 191 && frames < 40) step(func_800F878C), ++frames;
        EXPECT_EQ(frames, 21);
        EXPECT_EQ(me.facing(), 21 * (target / 20));
        EXPECT_EQ(me.state(), state);
    }
    // Motion 7864 run out: the reaction of kind 1.
    reset_pair();
    me.state(191, 1).set16(W::kMotion, 7864).set16(W::kFramesLeft, 0);
    step(func_800F878C);
    EXPECT_EQ(started, (std::vector<Started>{{0x1001, 2}}));
}

} // namespace
