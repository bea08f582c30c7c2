// The action dispatcher over built match states: which action routines run
// and in what order by the selection bits, the situation and state-138
// cases, the noted-state countdown and the other-side search, and the
// fallback to states 81/82.
#include <bit>

#include "planner_fixture.hpp"

// Drives the dispatcher with its action routines replaced by recorders, so a test reads off which
// routines ran, in what order and how often. The selection bits pick the routines, while the
// situation code, the state and two marks in the context flags decide whether the selection is
// looked at or the fallback acts instead. The fallback has its own fixture and is called directly
// there. A last fixture leaves the callees real and checks that a seeded pool makes the whole
// choice repeatable. Context bytes survive from one dispatch to the next, so the cases plant the
// ones they depend on.
GAME_DECL(800FCD10);
GAME_DECL(8010DDB8);
GAME_DECL(8010DF38);
GAME_DECL(8014088C);

namespace {

using namespace planner_test;

// The numbers follow the order of running, not the addresses: kR16 lies between kR8 and kR9 in
// memory but runs last.
constexpr uint32_t kR1 = 0x800FD3DC, kR3 = 0x800FEAA0, kR4 = 0x800FF168, kR5 = 0x800FF798, kR6 = 0x8010057C,
                   kR8 = 0x80100BD0, kR9 = 0x80101334, kR10 = 0x80101A68, kR11 = 0x80101CAC, kR12 = 0x8010232C,
                   kR13 = 0x80102970, kR14 = 0x80102DCC, kR15 = 0x8010325C, kR16 = 0x80101110;
// kFallback is the real routine at this address. The dispatcher tests that can reach it put a
// recorder there, while the PlannerFallback test calls it for real.
constexpr uint32_t kFallback = 0x8010DDB8, kPlanPress = 0x801040D0;
constexpr uint32_t kFallbackReach = 0x80156308, kFallbackDepth = 0x80156310;
constexpr uint32_t kEveryRoutine[] = {kR1, kR3, kR4, kR5, kR6, kR8, kR9, kR10, kR11, kR12, kR13, kR14, kR15, kR16};

// Replaces every action routine with a recorder but leaves the dispatcher and its own checks real.
class PlannerDispatcher : public PlannerTest {
protected:
    void SetUp() override {
        PlannerTest::SetUp();
        // A fake without a body only records the call. It changes no selection bits, so the
        // dispatcher's next check sees what the test planted.
        for (uint32_t v : kEveryRoutine) fake(v);
        point_planner_at(0);
        // Code 1 lets the routines run; with codes 0 and 2 the selection bits have no effect.
        set_cw(PC::kSelfCode, 1);
    }
    // Returns the recorded addresses in call order, repeats included, because some routines run
    // twice in one dispatch. An empty filter keeps everything, which a test can use to prove that
    // nothing else was called.
    std::vector<uint32_t> ran(std::initializer_list<uint32_t> among = {}) const {
        std::vector<uint32_t> out;
        for (const RecordedCall& c : calls) {
            bool keep = among.size() == 0;
            for (uint32_t v : among) keep = keep || v == c.vram;
            if (keep) out.push_back(c.vram);
        }
        return out;
    }
    std::vector<uint32_t> routines_ran() const {
        return ran({kR1, kR3, kR4, kR5, kR6, kR8, kR9, kR10, kR11, kR12, kR13, kR14, kR15, kR16});
    }
    // Only the call record is cleared. Flags, countdown and noted state carry over to the next
    // dispatch, and the countdown test relies on that.
    void dispatch() {
        calls.clear();
        call(func_8010DF38, {});
    }
};

TEST_F(PlannerDispatcher, RoutinesBySelectionBitInTheirOrder) {
    struct Case {
        const char* name;
        uint16_t bits;
        uint8_t setup;
        std::vector<uint32_t> order;
    };
    // Each of the 16 bits stands for one call, so 0xFFFF gives 16 calls, with kR1 and kR6 reached
    // by two bits each. The seven bits of 0xF888 lead to kR9 through kR15 and count only under
    // setup 4, which leaves nine calls for another setup.
    const Case cases[] = {
        {"none", 0x0000, 4, {}},
        {"every bit, setup 4", 0xFFFF, 4,
         {kR1, kR1, kR3, kR4, kR5, kR6, kR6, kR8, kR9, kR10, kR11, kR12, kR13, kR14, kR15, kR16}},
        {"every bit, other setup", 0xFFFF, 3, {kR1, kR1, kR3, kR4, kR5, kR6, kR6, kR8, kR16}},
        {"0x10 before 0x20 before 0x08, 0x0400 last", 0x0438, 4, {kR5, kR8, kR9, kR16}},
        {"0x40 before 0x10", 0x0050, 0, {kR4, kR5}},
        {"setup-4 routines only", 0xF888, 4, {kR9, kR10, kR11, kR12, kR13, kR14, kR15}},
        {"setup-4 bits without setup 4", 0xF888, 0, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        w8(M::kSetupByte, k.setup);
        // The selection is a signed halfword in the context. The cast keeps the bit pattern, so
        // 0xFFFF is stored as -1 with every bit set.
        set_ch(PC::kSelection, int16_t(k.bits));
        dispatch();
        EXPECT_EQ(routines_ran(), k.order);
    }
    // Across all the cases above, picking routines took nothing from the random pool. A draw added
    // here would shift every later random choice.
    EXPECT_EQ(draws_since(), 0);
}

// Guards against reading the selection once at the start. A routine may change it, and the
// dispatcher has to follow the new bits for the checks still to come.
TEST_F(PlannerDispatcher, SelectionBitsReadAfterEachRoutine) {
    w8(M::kSetupByte, 4);
    // The first routine clears the later bits but 0x0100 and sets 0x2000.
    fake(kR1, [this](uint8_t*, zarnet_context*) { set_ch(PC::kSelection, int16_t(0x2100)); });
    // 0x0C77 holds both kR1 bits and several later ones. After the first kR1 only 0x2100 is left,
    // so the second kR1 call is dropped and just kR6 and kR13 follow.
    set_ch(PC::kSelection, int16_t(0x0C77));
    dispatch();
    EXPECT_EQ(routines_ran(), (std::vector<uint32_t>{kR1, kR6, kR13}));
    // A routine that clears 0x0400 keeps the last one from running.
    fake(kR8, [this](uint8_t*, zarnet_context*) { set_ch(PC::kSelection, 0); });
    set_ch(PC::kSelection, int16_t(0x0420));
    dispatch();
    EXPECT_EQ(routines_ran(), (std::vector<uint32_t>{kR8}));
}

TEST_F(PlannerDispatcher, SituationCodeAndStateCases) {
    struct Case {
        const char* name;
        int32_t code;
        int16_t state;
        int16_t down_frames;
        uint8_t partner_copy;
        uint16_t pressed;
        std::vector<uint32_t> order;
    };
    // The limit for rising is more than 150 down frames, in states 3 and 4 under code 0 only: 151
    // presses 0x0F00, 150 does not. State 138 needs partner bit 0x02 for its press; the value 0x01
    // does not count, and then just the 0x0400 routine is left.
    const Case cases[] = {
        {"code 1", 1, 1, 0, 0, 0, {kR1, kR16}},
        {"code 48", 48, 1, 0, 0, 0, {kR1, kR16}},
        {"code 2: nothing", 2, 1, 0, 0, 0, {}},
        {"code 0 down 151 frames: rise", 0, 4, 151, 0, 0x0F00, {}},
        {"code 0 state 3 at 151", 0, 3, 151, 0, 0x0F00, {}},
        {"code 0 down 150 frames", 0, 4, 150, 0, 0, {}},
        {"code 0 other state", 0, 5, 200, 0, 0, {}},
        {"code 1 down long: routines", 1, 4, 200, 0, 0, {kR1, kR16}},
        {"state 138 with partner bit 1: press", 1, 138, 0, 0x02, 0x0010, {}},
        {"state 138 without: only 0x0400", 1, 138, 0, 0x01, 0, {kR16}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        set_cw(PC::kSelfCode, uint32_t(k.code));
        self.state(k.state).set8(W::kPartnerCopy, k.partner_copy);
        set_ch(PC::kDownFrames, k.down_frames);
        // The dispatcher leaves its presses in the context, so a press from the previous row would
        // otherwise be taken for this one's.
        set_ch(PC::kPressed, 0);
        // The lowest bit selects kR1 and 0x0400 selects kR16, the first and last routine in the
        // order, so the result shows whether both ends of the selection were reached.
        set_ch(PC::kSelection, int16_t(0x0401));
        dispatch();
        EXPECT_EQ(routines_ran(), k.order);
        EXPECT_EQ(uint16_t(ch(PC::kPressed)), k.pressed);
    }
}

TEST_F(PlannerDispatcher, EntryFlagByteOnlyForCodes1And48) {
    struct Case {
        int32_t code;
        int16_t value, meter;
        int32_t entry;
        uint8_t flag;
    };
    // The byte becomes 1 when the value is below 30, the meter below 50 and the entry number not
    // 0. The limits themselves fail, and the last row shows that negative numbers pass, including
    // an entry number of -1.
    const Case cases[] = {
        {1, 29, 49, 7, 1}, {48, 0, 0, 7, 1}, {1, 30, 49, 7, 0},
        {1, 29, 50, 7, 0}, {1, 29, 49, 0, 0}, {1, -5, -5, -1, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.code << " " << k.value << " " << k.meter << " " << k.entry);
        set_cw(PC::kSelfCode, uint32_t(k.code));
        set_ch(PC::kOpponentValue, k.value), set_ch(PC::kOpponentMeter, k.meter);
        w32(P::kEntryNumbers, uint32_t(k.entry));
        // 0xEE is neither 0 nor 1, so a byte written as 0 can be told from one that was not
        // touched.
        w8(P::kEntryFlags, 0xEE);
        dispatch();
        EXPECT_EQ(w8(P::kEntryFlags), k.flag);
    }
    // Other codes leave a stale byte.
    set_cw(PC::kSelfCode, 3);
    w8(P::kEntryFlags, 0xEE);
    dispatch();
    EXPECT_EQ(w8(P::kEntryFlags), 0xEE);
}

TEST_F(PlannerDispatcher, NotedStatesCountDownAndReloadFromTheDraw) {
    fake(kFallback);
    self.set8(W::kControl, 0x01);
    set_ch(PC::kSelection, int16_t(0x0001));
    // One change into a noted state brings the count to 0, and the next such change is the
    // run-out.
    set_ch(PC::kCountdown, 1);
    set_ch(PC::kNotedState, 0);

    // Changes into noted states lower the count; others are only noted.
    struct Step {
        int16_t state;
        int16_t countdown;
    };
    // 21 lowers the count from 1 to 0, staying in 21 does nothing, 1 is noted without counting,
    // and 108 runs it out. The steps depend on each other and must stay in this order.
    for (const Step& s : {Step{21, 0}, Step{21, 0}, Step{1, 0}, Step{108, -1}}) {
        SCOPED_TRACE(s.state);
        self.state(s.state);
        if (s.countdown < 0) {
            // The run-out: the next draw, modulo 8, is the new count.
            seed_pool(0x13579BDFu, 3);
            const int32_t next = int32_t(call(func_8014088C, {}));
            seed_pool(0x13579BDFu, 3);
            // Has to follow the prediction, whose own draw would otherwise be counted along with
            // the dispatcher's.
            mark_draws();
            dispatch();
            EXPECT_EQ(ch(PC::kCountdown), next % 8);
            EXPECT_EQ(draws_since(), 1);
            EXPECT_EQ(cb(PC::kFlags) & 0x04, 0x04);
        } else {
            dispatch();
            EXPECT_EQ(ch(PC::kCountdown), s.countdown);
            EXPECT_EQ(cb(PC::kFlags) & 0x04, 0);
        }
        EXPECT_EQ(ch(PC::kNotedState), s.state);
        // Without the run-out mark only the fallback acts: no routine.
        EXPECT_TRUE(routines_ran().empty());
    }
    // Marked: no further counting.
    mark_draws();
    self.state(22);
    const int16_t count = ch(PC::kCountdown);
    dispatch();
    EXPECT_EQ(ch(PC::kCountdown), count);
    // The new state 22 is not even noted. Once the mark is set this whole step is skipped, so 108
    // stays and the pool is not used.
    EXPECT_EQ(ch(PC::kNotedState), 108);
    EXPECT_EQ(draws_since(), 0);
}

TEST_F(PlannerDispatcher, OtherSideSearchAndTheCloseWatch) {
    fake(kFallback);
    fake(kPlanPress);
    self.set8(W::kControl, 0x01).state(1);
    set_ch(PC::kSelection, int16_t(0x0001));
    // Record 3 starts 500 away, out of range, and the cases move it closer when they need a second
    // candidate.
    Wrestler w3 = enter(3, 0.0f, 500.0f);
    w3.set32(W::kOpponent, 0);

    struct Case {
        const char* name;
        float z1, z3;
        int32_t self_opponent;
        uint8_t flags_after;
        std::vector<uint32_t> ran;
    };
    // A record counts as close up to and including 120. The first close one decides: if it is the
    // wrestler's opponent, bit 3 joins bit 2 and 0x04 becomes 0x0C, otherwise the press is
    // planned. In the fifth row record 1 at 64 settles it, although record 3 at 100 is the
    // opponent.
    const Case cases[] = {
        {"record 1 close, the opponent: found", 64.0f, 500.0f, 1, 0x0C, {}},
        {"record 1 at 120: found", 120.0f, 500.0f, 1, 0x0C, {}},
        {"record 1 close, another opponent: press", 64.0f, 500.0f, 2, 0x04, {kPlanPress}},
        {"record 3 close, the opponent", 121.0f, 100.0f, 3, 0x0C, {}},
        {"record 1 decides before 3", 64.0f, 100.0f, 3, 0x04, {kPlanPress}},
        {"none close: fallback", 121.0f, 121.0f, 1, 0x04, {kFallback}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        other.pose_at(0.0f, k.z1);
        w3.pose_at(0.0f, k.z3);
        self.set32(W::kOpponent, uint32_t(k.self_opponent));
        point_planner_at(0);
        // Puts back the run-out mark alone, since a case that found the opponent leaves 0x0C
        // behind.
        set_cb(PC::kFlags, 0x04);
        dispatch();
        EXPECT_EQ(cb(PC::kFlags), k.flags_after);
        EXPECT_EQ(ran({kFallback, kPlanPress}), k.ran);
        EXPECT_TRUE(routines_ran().empty());
    }

    // Found (bit 3): the routines run while the found opponent stays within
    // 300 and shares a flag of 0x78; else both marks go.
    self.set32(W::kOpponent, 1);
    struct Watch {
        float z;
        uint16_t self_flags, other_flags;
        bool routines;
    };
    // 300 is still near enough, 301 is not. The flags must share a bit within 0x78: 0x08 and 0x0F
    // share 0x08, while 0x87 and 0xFF have common bits only outside that mask and so fail.
    for (const Watch& k : {Watch{300.0f, 0x08, 0x0F, true}, Watch{301.0f, 0x08, 0x0F, false},
                           Watch{64.0f, 0x08, 0x70, false}, Watch{64.0f, 0x87, 0xFF, false},
                           Watch{64.0f, 0x40, 0x40, true}}) {
        SCOPED_TRACE(k.z);
        other.pose_at(0.0f, k.z).set16(W::kFlagsA, k.other_flags);
        self.set16(W::kFlagsA, k.self_flags);
        point_planner_at(0);
        // Bit 0 is set beside the two marks to show that dropping them clears 0x0C alone: 0x0D
        // turns into 0x01.
        set_cb(PC::kFlags, 0x0D);
        dispatch();
        EXPECT_EQ(routines_ran(), k.routines ? std::vector<uint32_t>{kR1} : std::vector<uint32_t>{});
        EXPECT_EQ(cb(PC::kFlags), k.routines ? 0x0D : 0x01);
        // Losing the opponent does not lead to the fallback in the same dispatch; that dispatch
        // does nothing more.
        EXPECT_TRUE(ran({kFallback, kPlanPress}).empty());
    }

    // Neither mark: the fallback alone.
    set_cb(PC::kFlags, 0);
    dispatch();
    EXPECT_EQ(ran(), (std::vector<uint32_t>{kFallback}));
}

TEST_F(PlannerDispatcher, SideFlagsSkipTheWatchOrHandOver) {
    fake(kFallback);
    set_ch(PC::kSelection, int16_t(0x0001));
    Wrestler w2 = enter(2, 300.0f, 0.0f);
    struct Case {
        const char* name;
        uint8_t self_control, self_switch, other_control, other_switch;
        std::vector<uint32_t> ran;
    };
    // Bit 1 is needed in both the control and the switch byte. The first row finds the pair on
    // another wrestler, the third on the wrestler itself, and in both kR1 runs although no mark
    // was set; one bit alone ends in the fallback.
    const Case cases[] = {
        // Another wrestler with both side bits: straight to the routines.
        {"other side present", 0x03, 0x00, 0x02, 0x02, {kR1}},
        {"self bit 1 without switch bit: fallback", 0x02, 0x00, 0x00, 0x00, {kFallback}},
        {"self bit 1 with switch bit", 0x02, 0x02, 0x00, 0x00, {kR1}},
        {"other has one bit only", 0x02, 0x00, 0x02, 0x00, {kFallback}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        self.set8(W::kControl, k.self_control).set8(W::kSwitch, k.self_switch);
        w2.set8(W::kControl, k.other_control).set8(W::kSwitch, k.other_switch);
        dispatch();
        EXPECT_EQ(ran({kFallback, kR1}), k.ran);
    }
    // An out-of-use record with the bits is not a wrestler of the other side.
    leave(2);
    self.set8(W::kControl, 0x02).set8(W::kSwitch, 0);
    dispatch();
    EXPECT_EQ(ran({kFallback, kR1}), (std::vector<uint32_t>{kFallback}));
}

// Calls the real fallback with round limits, 200 for the reach and 100 for the depth, so the rows
// can sit exactly on them.
class PlannerFallback : public PlannerTest {
protected:
    void SetUp() override {
        PlannerTest::SetUp();
        f64(kFallbackReach, 200.0);
        f64(kFallbackDepth, 100.0);
    }
};

TEST_F(PlannerFallback, StatesByPositionAndTheOpponentTakenBack) {
    struct Case {
        const char* name;
        int self_index;
        int16_t state;
        uint8_t control;
        int32_t opponent, partner;
        float distance, z;
        uint16_t flags;
        int16_t sector;
        int32_t planner_state, opponent_after;
    };
    // Outside state 1 nothing happens. With control bit 0, a distance over 200 and an opponent
    // other than the partner, the partner becomes the opponent and the routine stops there.
    // Otherwise flag 0x20 is needed: a z of 100 or more gives 81, and below that 82 requires
    // sector 2 for index 0 but sector 1 for index 2.
    const Case cases[] = {
        {"not state 1", 0, 2, 0, 1, 0, 0, 150, 0x20, 0, 5, 1},
        {"far and not the partner: take the partner", 0, 1, 1, 1, 3, 201, 150, 0x20, 0, 5, 3},
        {"at the reach: go on to the position", 0, 1, 1, 1, 3, 200, 150, 0x20, 0, 81, 1},
        {"without control bit 0", 0, 1, 0, 1, 3, 500, 150, 0x20, 0, 81, 1},
        {"opponent is the partner", 0, 1, 1, 3, 3, 500, 150, 0x20, 0, 81, 3},
        {"without flag 0x20", 0, 1, 0, 1, 0, 0, 150, 0x1F, 0, 5, 1},
        {"z at the depth: 81", 0, 1, 0, 1, 0, 0, 100, 0x20, 3, 81, 1},
        {"z below, index 0, sector 2: 82", 0, 1, 0, 1, 0, 0, 99, 0x20, 2, 82, 1},
        {"z below, index 0, sector 1: nothing", 0, 1, 0, 1, 0, 0, 99, 0x20, 1, 5, 1},
        {"z below, index 2, sector 1: 82", 2, 1, 0, 1, 2, 0, 99, 0x20, 1, 82, 1},
        {"z below, index 2, sector 2: nothing", 2, 1, 0, 1, 2, 0, 99, 0x20, 2, 5, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Wrestler s = enter(k.self_index, 0.0f, k.z);
        s.state(k.state).set8(W::kControl, k.control).set16(W::kFlagsA, k.flags);
        s.set32(W::kOpponent, uint32_t(k.opponent)).set32(W::kPartner, uint32_t(k.partner));
        point_planner_at(k.self_index);
        // 5 is neither 81 nor 82, so it remains visible when the fallback chooses nothing.
        set_cw(PC::kState, 5, k.self_index);
        set_ch(PC::kSelfSector, k.sector, k.self_index);
        w32(context(k.self_index) + PC::kDistance, std::bit_cast<uint32_t>(k.distance));
        call(func_8010DDB8, {});
        EXPECT_EQ(state(k.self_index), k.planner_state);
        EXPECT_EQ(s.s32(W::kOpponent), k.opponent_after);
    }
    // The fallback decides from position alone and takes nothing from the random pool.
    EXPECT_EQ(draws_since(), 0);
}

// A planner state whose handler is the action handler chooses the next
// state through the whole tree, everything below real, the pool seeded
// through the game's own routine: the same seed gives the same context
// and draw count, and one value less in the pool changes what is chosen.
class PlannerWholeTree : public PlannerTest {
protected:
    // The whole context together with the number of draws. Comparing both catches runs that end in
    // the same bytes but used the pool differently.
    struct Outcome {
        std::vector<uint8_t> context;
        int draws;
        bool operator==(const Outcome&) const = default;
    };
    void SetUp() override {
        PlannerTest::SetUp();
        // The contexts are cleared before each run, which puts the planner in state 0, so the
        // first handler slot is the one that plan will call.
        w32(PD::kHandlers, 0x8010DF38); // state 0
    }
    Outcome run_from(uint32_t seed, int32_t skip, uint8_t setup) {
        // Wipes what an earlier run may have left in the contexts, histories, clock and stall
        // data. Without this a repeat with the same seed could start from different memory and
        // differ for that reason alone.
        clear(P::kContexts, 4 * P::kContextSize);
        clear(P::kStateHistory, 4 * P::kStateHistoryRow);
        clear(P::kWrestlerHistory, 4 * P::kWrestlerHistoryRow);
        clear(P::kClock, 12);
        clear(P::kStallState, 16);
        self = enter(0, 0.0f, 0.0f);
        other = enter(1, 0.0f, 64.0f);
        // Comes after the clearing, which would set the skill back to 0. Both wrestlers get it,
        // not just the one being planned.
        for (int k = 0; k < 2; ++k) w32(P::context_of(k) + PC::kSkill, 512);
        self.state(1).set16(W::kFlagsA, 0x08);
        other.state(1).set16(W::kFlagsA, 0x10);
        // The second pair's early choice: 43 by the table chance, else 13
        // beyond 50.
        w16(0x801526A0, 500);
        f64(0x80155070, 50.0);
        w8(M::kSetupByte, setup);
        // Seeded after the wrestlers are placed and just before the plan, so that the setup cannot
        // move the position in the pool.
        seed_pool(seed, skip);
        mark_draws();
        plan(0);
        Outcome out{{}, draws_since()};
        for (uint32_t o = 0; o < P::kContextSize; ++o) out.context.push_back(w8(context() + o));
        return out;
    }
};

TEST_F(PlannerWholeTree, SameSeedSameChoiceAndEveryDrawCounts) {
    int chose = 0, changed = 0;
    for (uint8_t setup : {uint8_t(0), uint8_t(4)}) {
        for (uint32_t seed : {0x1u, 0x2222u, 0x5A5A5Au, 0x600DF00Du, 0x13579BDFu, 0x7FFFFFFFu}) {
            SCOPED_TRACE(testing::Message() << "setup " << int(setup) << " seed " << seed);
            const Outcome first = run_from(seed, 5, setup);
            EXPECT_GT(first.draws, 0);
            EXPECT_EQ(run_from(seed, 5, setup), first);
            // The state must be read before the run with skip 6 further down, which overwrites the
            // context. The repeat just above leaves the same bytes, so reading after it is fine.
            chose += state() != 0;
            EXPECT_TRUE(state() == 0 || state() == 13 || state() == 43) << state();
            // Not every seed has to react to the shifted pool. Over the 12 combinations of setup
            // and seed, one differing outcome is enough for the check at the end.
            changed += !(run_from(seed, 6, setup) == first);
        }
    }
    EXPECT_GT(chose, 0);
    EXPECT_GT(changed, 0);
}

} // namespace
