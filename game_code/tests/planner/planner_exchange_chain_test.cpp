// The chained exchange: its leader (state 90 here) and its receiver (state
// 91), the leader's follow-up test and choice, and the receiver's two
// answers.
#include "planner_exchange_fixture.hpp"

// 8010AC90 steps the leader and 8010B1B8 the receiver. For the leader, 8010CA04 tells whether a
// follow-up is wanted and 8010CAAC picks it. 8010CCC0 and 8010CE50 are the receiver's two answers,
// the reply within the chain and the end answer.
GAME_DECL(8010AC90);
GAME_DECL(8010B1B8);
GAME_DECL(8010CA04);
GAME_DECL(8010CAAC);
GAME_DECL(8010CCC0);
GAME_DECL(8010CE50);

namespace {

using namespace planner_exchange_test;

constexpr int16_t kLeadState = 90, kReceiveState = 91;

class ChainedExchange : public ExchangeTest {
protected:
    void SetUp() override {
        ExchangeTest::SetUp();
        // Kinds 0 to 4 ask for 0x0100, 0x0200, 0x0400, 0x0100 and 0x0200, so a leader of kind 0 is
        // answered with 0x0100.
        for (uint32_t k = 0; k < 5; ++k) w16(kReplyMasks + 2 * k, uint16_t(0x0100 << (k % 3)));
        // Six distinct chances, 101 to 106, make the index readable. The present try is counted
        // before the lookup, so a first reply asks for 102.
        for (uint32_t k = 0; k < 6; ++k) w16(kReplyChances + 2 * k, uint16_t(101 + k));
    }
    // The leader 0 with `entry` selected against the receiver 1, whose
    // answer window is open when `open`.
    void answer_window(int entry, bool open) {
        call(func_800FA104, {me.addr(), 0, uint32_t(entry)});
        // Bit 0 of the entry's flags permits a reply. A test that wants it refused has to clear
        // the bit after this helper has run.
        w32(group_entry(0, entry) + M::Entry::kFlags, 0x1);
        // The window is open when the mark less the pose frame is -1: 4 - 5 fits, 4 - 6 = -2 does
        // not.
        me.set16(W::kFrame, 4).set8(W::kPoseFrame, open ? 5 : 6);
    }
};

// The six rows hold two motions each for the entries 284 to 286: row 0 is 2840 and row 5 is 2840 +
// 20 + 1 = 2861. The leader plays the even rows and the receiver the odd ones, both from the
// leader's column.
TEST_F(ChainedExchange, LeaderFillsItsColumnOfTheMotionTableAndTheReceiverPlaysThoseRows) {
    for (int leader : {0, 1}) {
        SCOPED_TRACE(leader);
        fresh();
        Wrestler lead(rdram, leader), receive(rdram, 1 - leader);
        lead.state(kLeadState).set32(W::kFlags50, leader == 1 ? 1 : 0);
        receive.state(kReceiveState);
        // A value that no row is given, so a write into the wrong column shows.
        for (int row = 0; row < 6; ++row) w16(motion_cell(row, 1 - leader), 0x7777);
        // The leader steps first, whichever index it has.
        call(func_8010AC90, {build_block(leader)});
        // The receiver takes its motion from the rows the leader has just written, so it has to be
        // stepped second, even when it is wrestler 0.
        call(func_8010B1B8, {build_block(1 - leader)});
        for (int row = 0; row < 6; ++row) {
            EXPECT_EQ(w16(motion_cell(row, leader)), 2840 + 10 * (row / 2) + row % 2) << row;
            EXPECT_EQ(w16(motion_cell(row, 1 - leader)), 0x7777) << "the other column stays";
        }
        // The two logs go by wrestler index and not by role, so they change places when wrestler 1
        // leads.
        const auto& lead_started = leader == 0 ? started : started_other;
        const auto& receive_started = leader == 0 ? started_other : started;
        EXPECT_EQ(lead_started, (std::vector<Started>{{2840, 3}}));
        EXPECT_EQ(receive_started, (std::vector<Started>{{2841, 3}}));
        EXPECT_EQ(lead.s16(kCount), leader == 1 ? 10 : 6) << "+0x50 bit 0 gives four more entries";
        // The entry of the last two rows is already selected while the motion of the first row is
        // playing.
        EXPECT_EQ(lead.s16(W::kSelected), 286);
        EXPECT_EQ(lead.sub_state(), 1);
        EXPECT_EQ(receive.sub_state(), 1);
        EXPECT_TRUE(lead.u16(W::kFlagsC) & 0x2000);
        EXPECT_TRUE(receive.u16(W::kFlagsC) & 0x2000);
    }
}

// Whole runs, the leader stepped first: the leader's buttons while it is in
// sub-states 2-4 and the receiver's held buttons decide the ends.
struct Scenario {
    const char* name;
    // lead_pressed feeds the test whether a follow-up is wanted; lead_g goes to another field of
    // the row, which the choice reads. That is why 0x4000 in the first alone leads to a choice by
    // direction.
    uint16_t lead_pressed, lead_g, receive_held;
    int16_t lead_end, receive_end; // -1: the receiver's handler handed over to the posture's state
    std::vector<Started> lead_motions, receive_motions;
};

// In the second run 0x8000 reaches the choice, which takes entry 25 and its motions 250 and 251.
// In the third nothing is held, so entry 45 and motion 450 follow. The reply to it is entry 445,
// and the roles turn: the receiver plays its first motion, 4450, and the leader the second, 4451.
TEST_F(ChainedExchange, RunsEndInTheStatesTheButtonsLeadTo) {
    const Scenario runs[] = {
        {"no follow-up: the leader's motion ends it, the receiver takes the posture's state", 0, 0, 0, 51, -1,
         {{2840, 3}, {2850, 3}}, {{2841, 3}, {2851, 3}}},
        {"top button: a chained entry, the leader to 102 and the receiver to 103", 0xC000, 0x8000, 0, 102, 103,
         {{2840, 3}, {2850, 3}, {2860, 2}, {250, 1}}, {{2841, 3}, {2851, 3}, {2861, 3}, {251, 1}}},
        {"a press and a reply at the contact: the receiver holds, 104 and 105", 0x4000, 0, 0x0100, 105, 104,
         {{2840, 3}, {2850, 3}, {450, 2}, {4451, 1}}, {{2841, 3}, {2851, 3}, {2851, 3}, {4450, 1}}},
    };
    for (const Scenario& run : runs) {
        SCOPED_TRACE(run.name);
        fresh(kLeadState, kReceiveState);
        w32(group_entry(0, 45) + M::Entry::kFlags, 0x1); // the follow-up entry allows a reply
        chance_outcomes = {true};
        // Stops as soon as one side has left its state, since the handlers stepped here belong to
        // 90 and 91; the limit of 20 guards against a run that never ends.
        for (int f = 0; f < 20 && me.state() == kLeadState && other.state() == kReceiveState; ++f) {
            // No press is offered before sub-state 2, so the opening pair of motions runs the same
            // way in the three runs.
            const bool pressing = me.sub_state() >= 2 && me.sub_state() <= 4;
            set_input(0, 0, pressing ? run.lead_pressed : 0);
            w16(input_row(0) + M::Row::kPressedOrPrevious, pressing ? run.lead_g : 0);
            set_input(1, run.receive_held);
            step(func_8010AC90, func_8010B1B8);
        }
        // One more frame for the side still running.
        for (int f = 0; f < 6 && (me.state() == kLeadState || other.state() == kReceiveState); ++f) {
            // Each side is stepped only while it is still in its own state. A receiver in
            // sub-state 3 has already handed over to the posture's routine, so it is left alone
            // even if its state still reads 91.
            step(me.state() == kLeadState ? func_8010AC90 : nullptr,
                 other.state() == kReceiveState && other.sub_state() != 3 ? func_8010B1B8 : nullptr);
        }
        EXPECT_EQ(me.state(), run.lead_end);
        if (run.receive_end < 0) {
            EXPECT_EQ(other.sub_state(), 3);
            EXPECT_GE(called(0x800FB3D4), 1u);
        } else {
            EXPECT_EQ(other.state(), run.receive_end);
        }
        EXPECT_EQ(started, run.lead_motions);
        EXPECT_EQ(started_other, run.receive_motions);
    }
    // The last run: the receiver holds the leader.
    EXPECT_EQ(other.s32(W::kHeld1), 0);
    // These checks read the wrestlers as the last element of the table left them; a run added
    // behind it would have to end in the same hold. The single chance of 102 is that of a first
    // reply.
    EXPECT_EQ(me.s32(W::kHolder), 1);
    EXPECT_TRUE(other.u16(W::kFlagsB) & 0x4);
    EXPECT_EQ(chances_asked, (std::vector<int32_t>{102}));
}

// The frames left are n = last active frame - mark + 1: {0, 6} gives 7, and {5, 4} gives 0 and no
// glide. A call covers 1/n of the way and of the turn that remain, so with n = 1 the leader stands
// exactly at (230, 50).
TEST_F(ChainedExchange, GlideReachesThePointInFrontOfTheReceiverAtTheContactFrame) {
    struct Case {
        int16_t mark;
        uint8_t contact;
        int n; // 0: no glide
    };
    for (const Case& k : {Case{5, 4, 0}, Case{2, 2, 1}, Case{1, 3, 3}, Case{0, 6, 7}}) {
        SCOPED_TRACE(k.n);
        fresh(kLeadState, kReceiveState);
        me.state(kLeadState, 5).place(0.0f, 0.0f).facing(0);
        me.set16(W::kFrame, uint16_t(k.mark)).set8(W::kLastActive, k.contact).set8(W::kFrameCount, 40);
        me.set16(W::kFramesLeft, 5);
        // A quarter turn is 1024, so facing the receiver means 1024 + 2048 = 3072, the same
        // heading as -1024 in a full turn of 4096. From 0 the leader turns by -1024 / n in whole
        // units, -341 for n = 3.
        other.body(100.0f, 50.0f).facing(1024);
        moves.clear();
        call(func_8010AC90, {build_block(0)});
        const auto moved = moves_of(me.addr());
        if (k.n == 0) {
            EXPECT_TRUE(moved.empty());
            EXPECT_EQ(me.facing(), 0);
            continue;
        }
        // 130 along the receiver's heading (a quarter turn: +x) from its body.
        ASSERT_EQ(moved.size(), 1u);
        EXPECT_NEAR(moved[0].x, 230.0f / float(k.n), 1e-3f);
        EXPECT_NEAR(moved[0].z, 50.0f / float(k.n), 1e-3f);
        EXPECT_NEAR(me.x(), 230.0f / float(k.n), 1e-3f);
        // Turned toward the receiver's heading plus half a turn, by 1/n.
        EXPECT_EQ(me.facing(), -1024 / k.n);
        // The signal comes with the last step of the glide, so the receiver reacts once the leader
        // is in place.
        EXPECT_EQ(bool(other.u16(W::kProgress) & 0x4), k.n == 1) << "the contact signal";
    }
}

// In the receiver's flags 0x2 is the reply and 0x8 the bit 3 of the case names. The leader plays
// the second motion of the receiver's entry 300, 3001: mode 1 when no entries are left, mode 2 for
// bit 3 with a code. The leader's 0x800000 keeps the motion back although the count is 0.
TEST_F(ChainedExchange, ContactFrameTellsTheReceiverAndStartsTheReplyOrCountsAMiss) {
    struct Case {
        const char* name;
        uint16_t receiver_flags;
        int16_t entries_left;
        uint32_t lead_flags;
        int16_t code;             // the receiver's selected entry's code
        std::vector<Started> lead; // motions started on the leader
        size_t misses;            // tallies
    };
    const Case cases[] = {
        {"no reply: a miss is counted", 0x0, 3, 0, 0, {}, 1},
        {"reply, entries left, no bit 3: nothing more", 0x2, 3, 0, 0, {}, 0},
        {"reply, none left: the receiver's motion", 0x2, 0, 0, 0, {{3001, 1}}, 0},
        {"reply with bit 3 and a code: moved to the body and mode 2", 0xA, 3, 0, 7, {{3001, 2}}, 0},
        {"last entry: no reply motion", 0xA, 0, 0x800000, 0, {}, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        fresh(kLeadState, kReceiveState);
        // Mark and last active frame are equal, which makes n = 1: this call is the contact frame.
        me.state(kLeadState, 5).set16(W::kFrame, 2).set8(W::kLastActive, 2).set8(W::kFrameCount, 40);
        me.set16(W::kFramesLeft, 5).set16(kCount, uint16_t(k.entries_left)).set32(W::kFlags50, k.lead_flags);
        call(func_800FA104, {other.addr(), 1, 300});
        w16(group_entry(1, 300) + M::Entry::kCode, uint16_t(k.code));
        other.set16(W::kProgress, k.receiver_flags);
        call(func_8010AC90, {build_block(0)});
        EXPECT_TRUE(other.u16(W::kProgress) & 0x4);
        EXPECT_EQ(started, k.lead);
        EXPECT_EQ(called(0x800FA338), k.misses);
    }
}

// Three conditions must hold together: entries left, a receiver still in 91, and no 0x800000 on
// the leader. The last three cases break one each, and any one is enough to send the leader to 51.
TEST_F(ChainedExchange, MotionEndRepeatsOnlyWhileEntriesAreLeftAndTheReceiverStaysIn91) {
    struct Case {
        int16_t left, receiver_state;
        uint32_t flags;
        bool repeats;
    };
    for (const Case& k : {Case{2, kReceiveState, 0, true}, Case{0, kReceiveState, 0, false},
                          Case{2, 92, 0, false}, Case{2, kReceiveState, 0x800000, false}}) {
        fresh(kLeadState, k.receiver_state);
        // Mark 9 lies behind the last active frame 1, so the glide and the contact are over and
        // the call deals with the motion's end.
        me.state(kLeadState, 5).set16(W::kFrame, 9).set8(W::kLastActive, 1).set8(W::kFrameCount, 40);
        me.set16(W::kFramesLeft, 0).set16(kCount, uint16_t(k.left)).set32(W::kFlags50, k.flags);
        call(func_8010AC90, {build_block(0)});
        if (k.repeats) {
            EXPECT_EQ(me.state(), kLeadState);
            EXPECT_EQ(me.sub_state(), 2);
            EXPECT_TRUE(me.u16(W::kFlagsB) & 0x1) << "stepped again this frame";
        } else {
            EXPECT_EQ(me.state(), 51);
            EXPECT_EQ(count(0x8014133C), 1);
        }
    }
}

// From sub-state 2 a single call reaches 4, because the 0x1 in the progress says the follow-up has
// been asked for. The bit is used up on the way, so it cannot ask a second time.
TEST_F(ChainedExchange, SubStateThreeAdvancesTwiceWhenTheFollowUpWasAlreadyAsked) {
    me.state(kLeadState, 2).set16(W::kProgress, 0x1);
    call(func_8010AC90, {build_block(0)});
    EXPECT_EQ(me.sub_state(), 4);
    EXPECT_EQ(me.u16(W::kProgress), 0);
    EXPECT_TRUE(ends.empty()) << "the end test is skipped";
}

// The stick needs a matching pair, flag 0x1 with extra bit 0x1 or flag 0x2 with 0x4; 0x1 with 0x4
// is refused. 0x3FFF shows that no button outside 0xC000 counts. The 0x08 in the state byte
// refuses both ways. An accepted push leaves 0x400000 on the leader, which the choice reads as the
// stick request.
TEST_F(ChainedExchange, FollowUpIsWantedForAnAllowedStickPushOrATopButton) {
    struct Case {
        uint32_t flags;
        uint16_t extra, pressed;
        int32_t stick;
        bool locked;
        uint32_t result;
        bool stick_asked;
    };
    const Case cases[] = {
        {0x1, 0x1, 0, 1, false, 1, true},   {0x2, 0x4, 0, 1, false, 1, true},
        {0x1, 0x4, 0, 1, false, 0, false},  {0x1, 0x1, 0, 0, false, 0, false},
        {0x0, 0x5, 0x4000, 1, false, 1, false}, {0x0, 0x0, 0x3FFF, 0, false, 0, false},
        {0x1, 0x1, 0x8000, 1, true, 0, false},
    };
    for (const Case& k : cases) {
        fresh();
        me.set32(W::kFlags50, k.flags);
        w16(M::kParamRows + M::Param::kExtraBits, k.extra);
        set_input(0, 0, k.pressed);
        w8(input_row(0) + M::Row::kInput, uint8_t(k.stick));
        w8(M::kStateByte, k.locked ? 0x08 : 0);
        EXPECT_EQ(call(func_8010CA04, {build_block(0)}), k.result) << k.flags << " " << k.pressed;
        EXPECT_EQ(bool(me.u32(W::kFlags50) & 0x400000), k.stick_asked);
    }
}

// The stick request comes first, even against 0xFFFF; then both top buttons with flag 0x1, then
// 0x8000, then the direction. Left is kind 2 with the top button but kind 4 by direction. With one
// entry left the direction's entry moves on by two, 55 + 2 = 57, unless it has 0x80000: then 55
// stays and the leader gets 0x800000.
TEST_F(ChainedExchange, FollowUpChoiceByRequestTopButtonAndDirection) {
    struct Case {
        const char* name;
        uint32_t flags;
        uint16_t held, g;
        int16_t left;
        uint32_t entry_bits; // flag word of every group-0 entry
        bool other_rule;
        int group, entry, kind;
        uint32_t flags_after;
    };
    const Case cases[] = {
        {"stick request, kind 2 bit", 0x400002, 0, 0, 3, 0, false, 0, 71, -1, 0x500002},
        {"stick request", 0x400000, 0, 0xFFFF, 3, 0, false, 0, 70, -1, 0x500000},
        {"kind 1 and both top buttons: the opponent's entry 72", 0x1, 0, 0xC000, 3, 0, false, 1, 72, -1, 0x100001},
        {"top button, up", 0, 0x800, 0x8000, 3, 0x2000, false, 0, 35, 1, 0x100000},
        {"top button, down and left: down wins", 0, 0x600, 0x8000, 3, 0x2000, false, 0, 40, 3, 0x100000},
        {"top button, left", 0, 0x200, 0x8000, 3, 0x2000, false, 0, 30, 2, 0x100000},
        {"top button, nothing held", 0, 0, 0x8000, 3, 0x2000, false, 0, 25, 0, 0x100000},
        {"top button, the opponent's rule, entry without 0x2000", 0, 0, 0x8000, 3, 0, true, 0, 159, 0, 0x100000},
        {"top button, the opponent's rule, entry with 0x2000", 0, 0, 0x8000, 3, 0x2000, true, 0, 25, 0, 0x100000},
        {"direction: nothing held", 0, 0, 0, 3, 0, false, 0, 45, 0, 0},
        {"direction: down and left: left wins", 0, 0x600, 0, 3, 0, false, 0, 60, 4, 0},
        {"direction: up and right: right wins", 0, 0x900, 0, 3, 0, false, 0, 65, 2, 0},
        {"direction, last entry left: two further", 0, 0x400, 0, 1, 0, false, 0, 57, 3, 0},
        {"direction, an entry that ends the chain", 0, 0x400, 0, 1, 0x80000, false, 0, 55, 3, 0x800000},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        fresh();
        // 0xEE is a kind none of the choices writes; a -1 in the table expects to find it
        // untouched.
        me.set32(W::kFlags50, k.flags).set16(kCount, uint16_t(k.left)).set8(kKind, 0xEE);
        // These entries share one flag word, so a case need not know which of them the choice
        // looks at before it settles.
        for (int e : {25, 30, 35, 40, 45, 50, 55, 60, 65}) w32(group_entry(0, e) + M::Entry::kFlags, k.entry_bits);
        // The rule bit belongs to the opponent, whose parameter row starts 60 bytes after the
        // leader's. With it, an entry without 0x2000 is replaced by 159.
        w32(M::kParamRows + 60 + M::Param::kOptions, k.other_rule ? 0x1000 : 0);
        set_input(0, k.held);
        w16(input_row(0) + M::Row::kPressedOrPrevious, k.g);
        call(func_8010CAAC, {build_block(0)});
        EXPECT_EQ(me.s16(W::kSelected), k.entry);
        EXPECT_EQ(me.s8(W::kSelectedSlot), k.group);
        EXPECT_EQ(int(me.u8(kKind)), k.kind < 0 ? 0xEE : k.kind);
        EXPECT_EQ(me.u32(W::kFlags50), k.flags_after);
    }
}

// The mark less the pose frame must be -1 exactly. A press one frame early or late gives 0 and
// counts no try, so it does not change the chance of a later reply.
TEST_F(ChainedExchange, ReplyAnswersOnlyOnTheFrameBeforeTheLeadersContact) {
    for (int mark_minus_counter : {-2, -1, 0}) {
        fresh();
        answer_window(45, false);
        // Sets the frames anew after the helper. With no entries left the answer passes without a
        // chance, so the 2 depends on the frame alone.
        me.set16(W::kFrame, uint16_t(5 + mark_minus_counter)).set8(W::kPoseFrame, 5).set16(kCount, 0);
        set_input(1, 0x0100);
        const uint32_t r = call(func_8010CCC0, {build_block(1)});
        EXPECT_EQ(r, mark_minus_counter == -1 ? 2u : 0u) << mark_minus_counter;
        EXPECT_EQ(other.s16(kTries), mark_minus_counter == -1 ? 1 : 0);
    }
    // Other buttons, an entry without bit 0 or the receiver's block bit: no answer.
    for (int variant = 0; variant < 3; ++variant) {
        fresh();
        answer_window(45, true);
        set_input(1, variant == 0 ? 0x0200 : 0x0100);
        if (variant == 1) w32(group_entry(0, 45) + M::Entry::kFlags, 0);
        if (variant == 2) other.set8(W::kControl, 0x1);
        EXPECT_EQ(call(func_8010CCC0, {build_block(1)}), 0u) << variant;
        EXPECT_EQ(other.s16(kTries), 0);
    }
}

// The result is 1 for a reply whose chance fails and 2 for one that passes. The tries go on
// counting, but the index stops at 5, so the fifth reply and those after it ask for 106.
TEST_F(ChainedExchange, ReplyChanceFallsWithEachTryAndStopsAtTheFifth) {
    answer_window(45, true);
    me.set16(kCount, 2);
    set_input(1, 0x0100);
    chance_outcomes = {false, false, false, false, false, false, true};
    std::vector<uint32_t> results;
    for (int k = 0; k < 7; ++k) results.push_back(call(func_8010CCC0, {build_block(1)}));
    EXPECT_EQ(chances_asked, (std::vector<int32_t>{102, 103, 104, 105, 106, 106, 106}));
    EXPECT_EQ(results, (std::vector<uint32_t>{1, 1, 1, 1, 1, 1, 2}));
    // The last answer: the follow-up of the leader's entry, in the leader's group.
    EXPECT_EQ(other.s16(W::kSelected), 445);
    // The reply to an entry of group 0 lies 400 further on in these tests, 45 + 400 = 445. It is
    // looked up in the leader's group, although the selection is the receiver's.
    EXPECT_EQ(other.s8(W::kSelectedSlot), 0);
}

// Result 1 selects the next entry, 45 + 1 = 46. With no entries left and no flags the reply
// belongs to the entry two before, 45 - 2 = 43, and 43 + 400 = 443; this takes back the two places
// the choice moves on for the last entry.
TEST_F(ChainedExchange, ReplyWithoutAChanceGivesTheNextEntryOrTheOneTwoBefore) {
    struct Case {
        int16_t left;
        uint32_t flags;
        uint8_t meter;
        uint32_t result;
        int16_t entry;
    };
    const Case cases[] = {
        {2, 0x800000, 0, 1, 46}, // the last entry: no chance
        {2, 0x1, 0, 1, 46},      // kind 1 without the receiver's meter state: no chance
        {0, 0x800000, 0, 1, 46},
        {0, 0, 0, 2, 443},       // the follow-up of the entry two before
    };
    for (const Case& k : cases) {
        fresh();
        answer_window(45, true);
        me.set16(kCount, uint16_t(k.left)).set32(W::kFlags50, k.flags);
        other.set8(W::kMeterFlags, k.meter);
        set_input(1, 0x0100);
        EXPECT_EQ(call(func_8010CCC0, {build_block(1)}), k.result);
        EXPECT_EQ(other.s16(W::kSelected), k.entry);
        EXPECT_TRUE(chances_asked.empty());
    }
    // Kind 1 with the receiver's meter bits: the chance is asked.
    fresh();
    answer_window(45, true);
    me.set16(kCount, 2).set32(W::kFlags50, 0x1);
    other.set8(W::kMeterFlags, 0x8);
    set_input(1, 0x0100);
    call(func_8010CCC0, {build_block(1)});
    EXPECT_EQ(chances_asked.size(), 1u);
}

// The held 0x0200 is turned into 0x0100 before the comparison, which is then exact: 0x0300 becomes
// 0x0100 and answers, 0x0A00 becomes 0x0900 and does not.
TEST_F(ChainedExchange, EndAnswerTreatsAHeld0x0200As0x0100) {
    struct Case {
        uint16_t held;
        bool answers;
    };
    // Kind 0 asks for 0x0100.
    for (const Case& k : {Case{0x0100, true}, Case{0x0200, true}, Case{0x0300, true}, Case{0x0A00, false},
                          Case{0x0000, false}, Case{0x0500, false}}) {
        fresh();
        answer_window(45, true);
        me.set8(kKind, 0);
        // The low four bits start out set to show that they are cleared first: 0x1F becomes 0x10,
        // and an answer then adds 0x2. The upper bits stay.
        other.set8(W::kResult, 0x1F);
        set_input(1, k.held);
        chance_outcomes = {true};
        call(func_8010CE50, {build_block(1)});
        EXPECT_EQ(other.u8(W::kResult), k.answers ? 0x12 : 0x10) << k.held;
        EXPECT_EQ(chances_asked.size(), k.answers ? 1u : 0u) << "the even chance only for the right buttons";
        EXPECT_EQ(other.s16(W::kSelected), k.answers ? 400 : 0);
    }
}

// The entries 70 and 72, which the choice gives for the stick and for both top buttons, cannot be
// answered. A meter bit on the leader needs one on the receiver too. With 0x1000 in the receiver's
// parameter row the rule decides alone and no chance is drawn.
TEST_F(ChainedExchange, EndAnswerSkipsLockedEntriesAndUsesTheRuleWhenTheParametersSaySo) {
    struct Case {
        const char* name;
        int entry;
        uint8_t lead_meter, receive_meter;
        bool rule, rule_answer;
        bool answers;
    };
    const Case cases[] = {
        {"entry 70", 70, 0, 0, false, false, false},
        {"entry 72", 72, 0, 0, false, false, false},
        {"leader's meter bit without the receiver's", 45, 0x4, 0, false, false, false},
        {"both meter bits", 45, 0x4, 0x4, false, false, true},
        {"rule answers", 45, 0, 0, true, true, true},
        {"rule refuses", 45, 0, 0, true, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        fresh();
        answer_window(k.entry, true);
        me.set8(W::kMeterFlags, k.lead_meter);
        other.set8(W::kMeterFlags, k.receive_meter);
        w32(M::kParamRows + 60 + M::Param::kOptions, k.rule ? 0x1000 : 0);
        chance_result = k.rule_answer ? 1 : 0;
        set_input(1, 0x0100);
        // The draw is set to pass, so a refusal in these cases comes from the entry, the meter
        // bits or the rule.
        chance_outcomes = {true};
        call(func_8010CE50, {build_block(1)});
        EXPECT_EQ(bool(other.u8(W::kResult) & 0x2), k.answers);
        if (k.rule) EXPECT_TRUE(chances_asked.empty());
    }
}

// Sub-state 5 follows a contact without a hold, 6 one with a hold. With no entries left the code
// of the receiver's entry decides: 185 and 187 finish and stay in 4, 186 and 204 hold in mode 2.
// Without a reply the receiver plays 451, the second motion of the leader's entry 45.
TEST_F(ChainedExchange, ReceiverAtTheContactChoosesByItsReply) {
    struct Case {
        const char* name;
        uint16_t flags;     // receiver's +0x2BA when the contact comes
        int16_t lead_left;
        int16_t code;       // the receiver's selected entry's code
        uint32_t carried;
        int16_t sub;        // the receiver's sub-state after
        std::vector<Started> motions;
        size_t announced;   // calls of the announcement and the resolution
    };
    const Case cases[] = {
        {"no reply, carried: nothing more", 0x4, 3, 0, 1, 4, {}, 0},
        {"no reply: the leader's reply motion", 0x4, 3, 0, 0, 5, {{451, 1}}, 0},
        {"reply while entries are left", 0x6, 3, 0, 0, 5, {{3000, 1}}, 0},
        {"reply with bit 3, code 0", 0xE, 3, 0, 0, 6, {{3000, 1}}, 0},
        {"reply, no entries left, finishing code 185", 0x6, 0, 185, 0, 4, {}, 2},
        {"finishing code 187", 0x6, 0, 187, 0, 4, {}, 2},
        {"code 186: held, mode 2", 0x6, 0, 186, 0, 6, {{3000, 2}}, 0},
        {"code 204: held, mode 2", 0x6, 0, 204, 0, 6, {{3000, 2}}, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        fresh(kLeadState, kReceiveState);
        // The window is closed, so this call cannot add a reply of its own; the flags in the table
        // alone say whether there was one.
        answer_window(45, false);
        me.set16(kCount, uint16_t(k.lead_left));
        // The receiver's entry 300 is taken from the leader's group 0; its first motion, 3000, is
        // the one the receiver plays after a reply.
        call(func_800FA104, {other.addr(), 0, 300});
        w16(group_entry(0, 300) + M::Entry::kCode, uint16_t(k.code));
        other.state(kReceiveState, 4).set16(W::kProgress, k.flags).set16(W::kFramesLeft, 5).set16(W::kFlagsC, 0x2);
        carried_answer = k.carried;
        call(func_8010B1B8, {build_block(1)});
        EXPECT_EQ(other.sub_state(), k.sub);
        EXPECT_EQ(started_other, k.motions);
        // The contact signal is taken back whichever way is chosen, so one contact is handled
        // once.
        EXPECT_FALSE(other.u16(W::kProgress) & 0x4);
        // The announcement and the resolution are counted together; the finishing codes expect 2,
        // the other cases none.
        EXPECT_EQ(called(0x8001606C) + called(0x800FA8B8), k.announced);
        if (k.sub == 4 && k.announced == 0) EXPECT_FALSE(other.u16(W::kFlagsC) & 0x2) << "carried";
        // Leaving sub-state 4 uses up the reply bit and sets the bit that asks for another step in
        // the same frame.
        if (k.sub != 4) {
            EXPECT_FALSE(other.u16(W::kProgress) & 0x2);
            EXPECT_TRUE(other.u16(W::kFlagsB) & 0x1);
        }
    }
}

} // namespace
