// The grapple state handlers stepped in lockstep with their building blocks
// scripted: hold, move choice, counter, release and letting go; the press
// contest with its tie; the short grapple move.
#include <deque>

#include "match_handler_fixture.hpp"

// Steps the grappler's and the grabbed wrestler's handlers together, frame by frame, while the
// routines they call are replaced by fakes. The countdown and choice fakes hand out queued
// results, which steer the pair from the approach into holding, a move, a counter, a release or
// letting go. The two handlers talk through the grappler's progress bits and through both records,
// so the grappler runs first in each frame. The contest and the short move use their own handler
// pairs on the same fixture.
GAME_DECL(8013A80C);
GAME_DECL(8013AD34);
GAME_DECL(8013C528);
GAME_DECL(8013C888);
GAME_DECL(8013D954);
GAME_DECL(8013DAC4);

namespace {

using namespace match_flow_test;
using namespace match_handler_test;

constexpr uint32_t kMoveEntry = 0x80400000;

class GrappleHandlers : public HandlerTest {
protected:
    std::deque<uint32_t> countdowns, choices; // scripted results, then 0 and 2
    // Holds just the two states of each paired change, not whose they are; the fake also writes
    // them to the records, and that is where a test can see who got which.
    std::vector<std::pair<int32_t, int32_t>> pairs;
    std::vector<std::pair<uint32_t, int32_t>> plain_states;
    int presses[2] = {0, 0};
    int follow_ups = 0;

    void SetUp() override {
        HandlerTest::SetUp();
        for (uint32_t vram : {0x8013B238u, 0x8013B4F4u, 0x8013B7F0u, 0x8013C46Cu, 0x8013EBB4u, 0x8013EC74u, 0x8013EB40u}) {
            fake(vram);
        }
        // Both approach steps report that they are done on the first call, so one frame is enough
        // to bring the pair to sub-state 2.
        fake(0x8013B6FC, [](uint8_t*, zarnet_context* c) { c->r2 = 1; });
        fake(0x8013BBFC, [](uint8_t*, zarnet_context* c) { c->r2 = 1; });
        fake(0x8013B7BC, [](uint8_t*, zarnet_context* c) { c->r2 = 150; });
        // 0 keeps holding, 1 leads to the move choice and 2 releases. Once the queue is empty the
        // hold simply goes on.
        fake(0x8013BC68, [this](uint8_t*, zarnet_context* c) { c->r2 = next(countdowns, 0); });
        // 0 is a chosen move, 2 is nothing chosen, 3 a counter and 4 letting go.
        fake(0x8013BD88, [this](uint8_t*, zarnet_context* c) { c->r2 = next(choices, 2); });
        fake(0x800F9090, [this](uint8_t* rd, zarnet_context* c) {
            pairs.push_back({int32_t(U32(c->r5)), int32_t(U32(c->r7))});
            // The states must really change here, because the contest frame looks at them to
            // decide which handler still runs.
            zarnet_mem::write_u16(rd, at(U32(c->r4) + W::kState), uint16_t(U32(c->r5)));
            zarnet_mem::write_u16(rd, at(U32(c->r6) + W::kState), uint16_t(U32(c->r7)));
        });
        fake(0x800F8EE0, [this](uint8_t* rd, zarnet_context* c) {
            plain_states.push_back({U32(c->r4), int32_t(U32(c->r5))});
            zarnet_mem::write_u16(rd, at(U32(c->r4) + W::kState), uint16_t(U32(c->r5)));
        });
        fake(0x800FB3D4, [this](uint8_t*, zarnet_context*) { ++follow_ups; });
        // Stands in for the press counter: mode 0 clears a wrestler's count, mode 2 adds one when
        // a button in 0xC030 is down, and every mode returns the count. A frame with two of those
        // buttons down still adds one.
        fake(0x80144020, [this](uint8_t*, zarnet_context* c) {
            const int k = U32(c->r4) == me.addr() ? 0 : 1;
            if (U32(c->r6) == 0) presses[k] = 0;
            if (U32(c->r6) == 2 && (U32(c->r5) & 0xC030)) ++presses[k];
            c->r2 = at(uint32_t(presses[k]));
        });
        begin();
    }
    static uint32_t next(std::deque<uint32_t>& q, uint32_t otherwise) {
        if (q.empty()) return otherwise;
        const uint32_t v = q.front();
        q.pop_front();
        return v;
    }
    // Tests with several rows call this again for each row, so scripts, records of calls and press
    // counts must all be emptied here; a result left in a queue would steer the next row.
    void begin() {
        reset();
        countdowns.clear(), choices.clear(), pairs.clear(), plain_states.clear();
        presses[0] = presses[1] = 0;
        follow_ups = 0;
        // A started motion lasts two frames, which is why the tests need so few frames to see one
        // run out.
        motion_frames = 2;
        me.state(84).set32(W::kEntry, kMoveEntry).set16(W::kMotion, 0x1B4D);
        other.state(85);
        w32(kMoveEntry + M::Entry::kFlags, 0);
    }
    // One frame of the hold: the grappler, then the grabbed wrestler, run
    // again in the same frame when it asked for it (as the state step does).
    void hold_frame() {
        call(func_8013A80C, {build_block(0)});
        call(func_8013AD34, {build_block(1)});
        while (other.u16(W::kFlagsB) & 1) {
            // The request bit is cleared before the call, so the handler can ask for another run
            // and the loop ends as soon as it does not.
            other.set16(W::kFlagsB, uint16_t(other.u16(W::kFlagsB) & ~1));
            call(func_8013AD34, {build_block(1)});
        }
        // The frames left go down after both handlers have run, so the two see the same motion
        // time within a frame.
        for (Wrestler* w : {&me, &other}) w->set16(W::kFramesLeft, uint16_t(w->s16(W::kFramesLeft) - 1));
    }
    // One frame of a contest: each handler runs while its wrestler is in the
    // contest's state.
    void contest_frame() {
        if (me.state() == 84) call(func_8013C528, {build_block(0)});
        // The state is read after the grappler's handler has run. If that handler has just moved
        // both wrestlers on, the grabbed one's handler is skipped in this frame.
        if (other.state() == 85) call(func_8013C888, {build_block(1)});
        for (Wrestler* w : {&me, &other}) w->set16(W::kFramesLeft, uint16_t(w->s16(W::kFramesLeft) - 1));
    }
    uint16_t bits() const { return me.u16(W::kProgress); }
};

TEST_F(GrappleHandlers, HoldChoiceAndCounter) {
    me.set32(W::kFlags50, 0x800);
    countdowns = {0, 1};
    choices = {3};
    hold_frame(); // both approaches done at once
    EXPECT_EQ(me.sub_state(), 2);
    EXPECT_EQ(other.sub_state(), 2);
    EXPECT_EQ(bits(), 0);
    hold_frame(); // countdown 0: holding
    EXPECT_EQ(me.sub_state(), 2);
    EXPECT_EQ(me.u16(W::kStateFlags) & 1, 1) << "the hold spot is set";
    hold_frame(); // countdown 1: to the move choice
    EXPECT_EQ(me.sub_state(), 3);
    started.clear(), started_other.clear();
    // The choice reports a counter; the grabbed wrestler follows to sub-state
    // 4 and takes the counter in the same frame.
    hold_frame();
    EXPECT_EQ(bits(), 0x06);
    EXPECT_EQ(started, (std::vector<Started>{{5001, 1}})) << "the grappler plays the grabbed one's motion 1";
    EXPECT_EQ(other.sub_state(), 4);
    EXPECT_EQ(started_other, (std::vector<Started>{{5000, 1}}));
    // A counter swaps the roles: the grabbed wrestler enters 88 and the grappler 89, the reverse
    // of a chosen move. The status word 0x800 goes over to the new attacker as well.
    EXPECT_EQ(plain_states, (std::vector<std::pair<uint32_t, int32_t>>{{other.addr(), 88}, {me.addr(), 89}}));
    EXPECT_EQ(other.u32(W::kHeld1), 0u);
    EXPECT_EQ(me.u32(W::kHolder), 1u);
    EXPECT_EQ(other.u32(W::kFlags50), 0x800u);
    EXPECT_EQ(other.u16(W::kFlagsB) & 4, 4);
}

TEST_F(GrappleHandlers, ReleaseWhenTheCountdownRunsOut) {
    struct Row {
        uint32_t w;
        int32_t motion; // started by the grappler after the release motion, -1 none
        int follow_ups;
    };
    // The same release ends in two ways: with 0x800 the follow-up routine is called and no motion
    // starts, with 0x200 motion 0x1E9E starts and there is no follow-up.
    for (const Row& row : {Row{0x800, -1, 1}, Row{0x200, 0x1E9E, 0}}) {
        SCOPED_TRACE(row.w);
        begin();
        me.set32(W::kFlags50, row.w);
        countdowns = {2};
        hold_frame();
        hold_frame();
        EXPECT_EQ(bits(), 0x01);
        EXPECT_EQ(me.sub_state(), 7);
        EXPECT_EQ(other.sub_state(), 7);
        // The countdown fake starts no motion, so the grappler still has 0x1B4D from the setup and
        // the grabbed wrestler plays the one after it.
        EXPECT_EQ(started_other.back(), (Started{0x1B4D + 1, 1}));
        started.clear();
        hold_frame();
        EXPECT_EQ(follow_ups, row.follow_ups);
        EXPECT_EQ(started, (row.motion < 0 ? std::vector<Started>{} : std::vector<Started>{{row.motion, 3}}));
    }
}

TEST_F(GrappleHandlers, NothingChosenGoesBackToHolding) {
    me.set32(W::kFlags50, 0x800);
    countdowns = {1};
    choices = {2};
    hold_frame();
    hold_frame(); // to the choice
    // This depends on the grappler running first. With bit 0x02 still set, the grabbed wrestler
    // would go on to sub-state 6, as the next test shows.
    hold_frame(); // nothing: back to 2, bit 0x02 cleared before the grabbed one looks
    EXPECT_EQ(me.sub_state(), 2);
    EXPECT_EQ(bits(), 0);
    EXPECT_EQ(other.sub_state(), 2);
}

TEST_F(GrappleHandlers, GrabbedWaitingForTheChoice) {
    struct Row {
        int16_t grappler_state;
        uint16_t bits;
        int16_t sub;
    };
    // Back to holding only while the grappler holds in state 84 without bit 0x02.
    for (const Row& row : {Row{84, 0x00, 2}, Row{84, 0x02, 6}, Row{88, 0x00, 6}}) {
        begin();
        me.state(row.grappler_state).set16(W::kProgress, row.bits).set32(W::kFlags50, 0x800);
        other.state(85, 4);
        // The grabbed side is called alone, so the grappler's state and bits stay as the row sets
        // them.
        call(func_8013AD34, {build_block(1)});
        EXPECT_EQ(other.sub_state(), row.sub) << row.grappler_state << " " << row.bits;
    }
}

TEST_F(GrappleHandlers, ChosenMoveWithLeadIn) {
    me.set32(W::kFlags50, 0x180);
    // Entry flag 0x100000 asks for the lead-in: motions 0x1CEA and 0x1CEB play in sub-state 5, and
    // the entry's own 5000 and 5001 wait until sub-state 6.
    w32(kMoveEntry + M::Entry::kFlags, 0x100000);
    countdowns = {1};
    choices = {0};
    hold_frame();
    hold_frame();
    started.clear(), started_other.clear();
    hold_frame();
    EXPECT_EQ(started, (std::vector<Started>{{0x1CEA, 1}}));
    EXPECT_EQ(me.sub_state(), 5);
    EXPECT_EQ(started_other, (std::vector<Started>{{0x1CEB, 1}}));
    EXPECT_EQ(other.sub_state(), 5);
    hold_frame(); // one frame left: both to 6
    EXPECT_EQ(me.sub_state(), 6);
    hold_frame();
    EXPECT_EQ(started.back(), (Started{5000, 1}));
    EXPECT_EQ(started_other.back(), (Started{5001, 1}));
    // The grappler keeps the attacker's state 88 here, since nobody countered.
    EXPECT_EQ(plain_states, (std::vector<std::pair<uint32_t, int32_t>>{{me.addr(), 88}, {other.addr(), 89}}));
}

TEST_F(GrappleHandlers, LettingGoRestartsTheHold) {
    me.set32(W::kFlags50, 0x800);
    countdowns = {1};
    choices = {4};
    hold_frame();
    hold_frame();
    hold_frame(); // let go
    // 0x02 from the choice and 0x08 for letting go. The grabbed wrestler reads them in the same
    // frame and goes to 9; both bits are gone one frame later.
    EXPECT_EQ(bits(), 0x0A);
    EXPECT_EQ(me.sub_state(), 10);
    EXPECT_EQ(other.sub_state(), 9);
    hold_frame();
    EXPECT_EQ(bits(), 0);
    EXPECT_EQ(started.back(), (Started{0x1B89, 2}));
    EXPECT_EQ(started_other.back(), (Started{0x1B8A, 2}));
    hold_frame();
    hold_frame();
    EXPECT_EQ(me.sub_state(), 2);
    EXPECT_EQ(other.sub_state(), 2);
    // Letting go adds 0x80 to the status, so the new hold uses the variant motions 0x1B5E and
    // 0x1B5F. The phase gets the scripted hold time of 150.
    EXPECT_EQ(me.u32(W::kFlags50), 0x880u);
    EXPECT_EQ(me.s16(W::kPhase), 150);
    EXPECT_EQ(started.back(), (Started{0x1B5E, 1}));
    EXPECT_EQ(started_other.back(), (Started{0x1B5F, 1}));
}

TEST_F(GrappleHandlers, PairedApproachSkipsTheHold) {
    me.set32(W::kFlags50, 0x200807);
    other.set8(W::kResult, 0x0F);
    hold_frame();
    EXPECT_EQ(me.sub_state(), 8);
    EXPECT_EQ(other.sub_state(), 8);
    hold_frame(); // both motions over
    EXPECT_EQ(pairs, (std::vector<std::pair<int32_t, int32_t>>{{84, 85}}));
    EXPECT_EQ(other.sub_state(), 2);
    EXPECT_EQ(me.sub_state(), 2);
    // The paired bit 0x200000 and the two lowest bits are dropped, while 0x800 and 0x4 stay. The
    // other wrestler receives the same word with 0x80 added.
    EXPECT_EQ(me.u32(W::kFlags50), 0x804u);
    EXPECT_EQ(other.u32(W::kFlags50), 0x884u);
    // The hold time fake returns 150, so this 210 is not its result handed on unchanged.
    EXPECT_EQ(other.s16(W::kPhase), 210);
    EXPECT_EQ(other.u8(W::kResult), 0);
}

TEST_F(GrappleHandlers, PressContestTieGoesToTheGrappler) {
    struct Row {
        int mine, theirs;
        std::vector<std::pair<int32_t, int32_t>> pairs;
        uint32_t selected_for; // record the entry 153 went to
    };
    // A tie at three each goes to wrestler 0, the grappler, and so does 4 to 2; with 1 to 2 the
    // grabbed wrestler wins. The state pair is 104 and 105 in each row, so the record given entry
    // 153 has to name the winner.
    const Row rows[] = {{3, 3, {{104, 105}}, M::record_of(0)}, {4, 2, {{104, 105}}, M::record_of(0)},
                        {1, 2, {{104, 105}}, M::record_of(1)}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mine);
        begin();
        me.set32(W::kFlags50, 0x800);
        auto frame_of_both = [&] { contest_frame(); };
        frame_of_both(); // approach
        frame_of_both();
        frame_of_both(); // contest motions
        EXPECT_EQ(me.sub_state(), 3);
        EXPECT_EQ(other.sub_state(), 3);
        // Runs as long as the longer series of presses. With 1 against 2 the grappler presses in
        // the first frame and has no button in the second.
        for (int i = 0; i < std::max(row.mine, row.theirs); ++i) {
            set_input(0, 0, i < row.mine ? 0x8000 : 0);
            set_input(1, 0, i < row.theirs ? 0x4000 : 0);
            // Keeps both motions from running out while the presses are still being counted.
            me.set16(W::kFramesLeft, 5), other.set16(W::kFramesLeft, 5);
            frame_of_both();
        }
        set_input(0, 0), set_input(1, 0);
        // No time and no frames left together force the decision in the next frame.
        me.set16(W::kPhase, 0).set16(W::kFramesLeft, 0);
        frame_of_both(); // time up, decided
        EXPECT_EQ(bits() & 0x03, 0x03);
        // The change of states may come a few frames after the decision, so wait for it, but for
        // three frames at most so that a failure cannot hang the test.
        for (int i = 0; i < 3 && pairs.empty(); ++i) frame_of_both();
        EXPECT_EQ(pairs, row.pairs);
        ASSERT_FALSE(captured.empty());
        EXPECT_EQ(captured.front().words[0], row.selected_for);
        EXPECT_EQ(captured.front().words[2], 153u);
        const bool grappler_won = row.selected_for == me.addr();
        // The winner holds 104 and the loser 105, read from the records that the fake wrote to.
        EXPECT_EQ(me.state(), grappler_won ? 104 : 105);
        EXPECT_EQ(other.state(), grappler_won ? 105 : 104);
    }
}

TEST_F(GrappleHandlers, ShortMoveEndsByItsFlags) {
    me.set32(W::kFlags50, 0x880);
    pair_frame(func_8013D954, func_8013DAC4);
    ASSERT_FALSE(captured.empty());
    EXPECT_EQ(captured.front().words[2], 107u);
    EXPECT_EQ(started, (std::vector<Started>{{5000, 2}}));
    EXPECT_EQ(started_other, (std::vector<Started>{{5001, 2}}));
    EXPECT_EQ(me.sub_state(), 2);
    EXPECT_EQ(other.sub_state(), 2);
    pair_frame(func_8013D954, func_8013DAC4);
    // The pair produces one end call between them, not one for each wrestler.
    EXPECT_EQ(end_flags, (std::vector<uint32_t>{0x2400}));
}

} // namespace
