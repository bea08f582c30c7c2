// The entry-number branch of the situation chooser: the next state from the
// entry number with the meter-flag precedence, the kind chance, the ally
// test and its wrapper, and the situation-15 switch by kind.
#include <bit>

#include "planner_fixture.hpp"

GAME_DECL(80107CC4);
GAME_DECL(80107D70);
GAME_DECL(80108EAC);
GAME_DECL(80108EDC);
GAME_DECL(80108FB4);

namespace {

using namespace planner_test;

constexpr int32_t kUnchanged = 5;

class PlannerEntryBranch : public PlannerTest {
protected:
    int32_t reaction = 0; // answer of the opponent-entry reaction test
    int32_t corner = 0;   // answer of the corner test

    void SetUp() override {
        PlannerTest::SetUp();
        point_planner_at(0);
        set_cw(PC::kState, uint32_t(kUnchanged));
        fake(0x80108478, [this](uint8_t*, zarnet_context* c) { c->r2 = S32(uint32_t(reaction)); });
        fake(0x80105338, [this](uint8_t*, zarnet_context* c) { c->r2 = S32(uint32_t(corner)); });
    }
    void entry_number(int32_t e) { w32(P::kEntryNumbers, uint32_t(e)); }
    // The opponent in situation 15 with `extra`, the selection bit set and
    // the parameter block permitting `bits`.
    void situation_15(int16_t extra, uint32_t bits) {
        set_ch(PC::kSelection, 1);
        set_cw(PC::kOpponentCode, 15);
        set_ch(PC::kOpponentExtra, extra);
        permissions(0, bits);
    }
    // Wrestler k in use, against the self wrestler's opponent, in `state`.
    Wrestler ally(int k, int16_t st) {
        Wrestler w = enter(k);
        w.set32(W::kOpponent, 1);
        w.state(st);
        return w;
    }
};

TEST_F(PlannerEntryBranch, EntryNumbersChooseTheirStates) {
    struct Case {
        int32_t e;
        uint32_t result;
        int32_t state;
        int16_t parameter;
    };
    const Case cases[] = {
        {0, 0, kUnchanged, 0},  {209, 1, 83, 0},  {210, 1, 84, 0},  {211, 1, 88, 0},  {212, 1, 89, 0},
        {213, 1, 85, 0},        {214, 1, 86, 0},  {215, 1, 90, 0},  {216, 1, 91, 0},  {252, 1, 10, 0},
        {254, 1, 11, 0},        {253, 0, kUnchanged, 0},            {208, 0, kUnchanged, 0},
        {217, 0, kUnchanged, 0}, {235, 0, kUnchanged, 0},           {236, 1, 123, 92}, {237, 0, kUnchanged, 0},
        {238, 1, 123, 93},      {240, 1, 123, 94}, {242, 1, 123, 95}, {244, 1, 123, 107}, {246, 1, 123, 108},
        {248, 1, 123, 109},     {249, 0, kUnchanged, 0},            {250, 1, 123, 110}, {251, 0, kUnchanged, 0},
        {255, 0, kUnchanged, 0}, {71, 0, kUnchanged, 0},            {1000, 0, kUnchanged, 0},
    };
    for (const Case& k : cases) {
        set_cw(PC::kState, uint32_t(kUnchanged)), set_ch(PC::kParameter, 0);
        entry_number(k.e);
        EXPECT_EQ(call(func_80107D70, {}), k.result) << k.e;
        EXPECT_EQ(state(), k.state) << k.e;
        EXPECT_EQ(ch(PC::kParameter), k.parameter) << k.e;
    }
    EXPECT_EQ(draws_since(), 0);
}

TEST_F(PlannerEntryBranch, FarOpponentTakesStateFiftyEightBeforeTheEntryStates) {
    set_cw(PC::kDistance, std::bit_cast<uint32_t>(100.0f));
    set_cw(PC::kReach, std::bit_cast<uint32_t>(99.5f));
    for (int32_t e : {209, 236, 253}) {
        set_cw(PC::kState, uint32_t(kUnchanged));
        entry_number(e);
        EXPECT_EQ(call(func_80107D70, {}), 1u) << e;
        EXPECT_EQ(state(), 58) << e;
    }
    // Equal distances are not beyond reach.
    set_cw(PC::kReach, std::bit_cast<uint32_t>(100.0f));
    entry_number(209);
    call(func_80107D70, {});
    EXPECT_EQ(state(), 83);
}

TEST_F(PlannerEntryBranch, CornerAndSituationEntries) {
    struct Case {
        int32_t e;
        uint8_t meter;    // self +0x6F
        int32_t corner;   // answer of the corner test
        bool permitted;   // the parameter block allows the situation switch
        uint32_t result;
        int32_t state;
        size_t corner_calls;
    };
    const Case cases[] = {
        {261, 0x00, 1, false, 1, kUnchanged, 1}, {261, 0x00, 0, false, 0, kUnchanged, 1},
        {262, 0x00, 1, false, 0, kUnchanged, 0}, {262, 0x0C, 1, false, 1, kUnchanged, 1},
        {262, 0x0C, 0, false, 0, kUnchanged, 1}, {274, 0x00, 0, true, 1, 77, 0},
        {274, 0x00, 1, false, 0, kUnchanged, 0},
    };
    // A far opponent does not matter to these entries.
    set_cw(PC::kDistance, std::bit_cast<uint32_t>(100.0f));
    for (const Case& k : cases) {
        calls.clear();
        set_cw(PC::kState, uint32_t(kUnchanged));
        self.set8(W::kMeterFlags, k.meter);
        corner = k.corner;
        situation_15(31, k.permitted ? 0x40000 : 0);
        entry_number(k.e);
        EXPECT_EQ(call(func_80107D70, {}), k.result) << k.e << " " << int(k.meter);
        EXPECT_EQ(state(), k.state) << k.e;
        EXPECT_EQ(calls_to(0x80105338).size(), k.corner_calls) << k.e;
    }
}

TEST_F(PlannerEntryBranch, MeterFlagsComeBeforeTheEntryNumber) {
    struct Case {
        uint8_t meter, recovery;
        int16_t level; // self +0x2C
        int32_t e;
        int32_t reaction;
        uint32_t result;
        int32_t state;
        size_t reaction_calls;
    };
    const Case cases[] = {
        {0x02, 0, 0, 209, 0, 1, 60, 0},           // bit 1 before the entry number
        {0x06, 0, 0, 82, 0, 1, 104, 0},           // bit 2 with entry 82 or 71 first
        {0x04, 0, 0, 71, 0, 1, 104, 0},
        {0x06, 0x04, 0, 82, 0, 1, 60, 0},         // recovery bit 2 stops 104
        {0x04, 0x04, 0, 71, 0, 0, kUnchanged, 1}, // ...and 71 has no state of its own
        {0x00, 0, 0, 209, 1, 1, kUnchanged, 1},   // the reaction test handled it
        {0x04, 0, 149, 209, 1, 1, kUnchanged, 1},
        {0x04, 0, 150, 209, 1, 1, 83, 0},         // bit 2 with a level of 150: no reaction test
        {0x0C, 0, 0, 209, 1, 1, 83, 0},           // bits 2 and 3: no reaction test
        {0x08, 0, 0, 209, 1, 1, kUnchanged, 1},
    };
    for (const Case& k : cases) {
        calls.clear();
        set_cw(PC::kState, uint32_t(kUnchanged));
        self.set8(W::kMeterFlags, k.meter).set8(W::kRecoveryFlags, k.recovery).set16(W::kMeterCountdown,
                                                                                       uint16_t(k.level));
        reaction = k.reaction;
        entry_number(k.e);
        EXPECT_EQ(call(func_80107D70, {}), k.result) << "case " << (&k - cases);
        EXPECT_EQ(state(), k.state) << "case " << (&k - cases);
        const auto seen = calls_to(0x80108478);
        ASSERT_EQ(seen.size(), k.reaction_calls) << "case " << (&k - cases);
        if (!seen.empty()) EXPECT_EQ(seen[0].a0, self.addr());
    }
}

TEST_F(PlannerEntryBranch, HeldButtonAndPropertyBits) {
    // Byte +0x70 bit 0 holds button 16 whatever comes after.
    self.set8(W::kObject, 0x01);
    entry_number(0);
    set_ch(PC::kProperties, 1);
    EXPECT_EQ(call(func_80107D70, {}), 0u);
    EXPECT_EQ(uint16_t(ch(PC::kHeld)), 16);
    EXPECT_EQ(state(), kUnchanged); // entry 0 returns before the property test

    // With properties and no ally, the wrapper switches to 22 before the
    // entry number's own state.
    entry_number(209);
    EXPECT_EQ(call(func_80107D70, {}), 1u);
    EXPECT_EQ(state(), 22);

    // With an ally, the wrapper leaves it to the entry number; an even
    // entry of 236-250 then answers 0 through the ally.
    ally(2, 10);
    set_cw(PC::kState, uint32_t(kUnchanged));
    EXPECT_EQ(call(func_80107D70, {}), 1u);
    EXPECT_EQ(state(), 83);
    set_cw(PC::kState, uint32_t(kUnchanged));
    entry_number(238);
    EXPECT_EQ(call(func_80107D70, {}), 0u);
    EXPECT_EQ(state(), kUnchanged);
}

TEST_F(PlannerEntryBranch, Entry236HeldBackByItsMotionAtALowMeter) {
    // Entry 236 of wrestler 0 has source index 40, whose motion base is 3322.
    w16(M::kSourceIndexes + 2 * 236, 40);
    w16(M::kMotionBase + 2 * 40, 3322);
    entry_number(236);
    struct Case {
        int16_t meter;
        uint32_t result;
        int32_t state;
    };
    for (const Case& k : {Case{69, 0, kUnchanged}, Case{70, 1, 123}, Case{-5, 0, kUnchanged}}) {
        set_cw(PC::kState, uint32_t(kUnchanged)), set_ch(PC::kParameter, 0);
        set_ch(PC::kSelfMeter, k.meter);
        EXPECT_EQ(call(func_80107D70, {}), k.result) << k.meter;
        EXPECT_EQ(state(), k.state) << k.meter;
        EXPECT_EQ(ch(PC::kParameter), k.result ? 92 : 0) << k.meter;
    }
    // Another motion base is never held back.
    w16(M::kMotionBase + 2 * 40, 3321);
    set_ch(PC::kSelfMeter, 0);
    EXPECT_EQ(call(func_80107D70, {}), 1u);
    EXPECT_EQ(ch(PC::kParameter), 92);
}

TEST_F(PlannerEntryBranch, KindChance) {
    struct Case {
        int16_t s, o;
        uint32_t expected;
    };
    const Case cases[] = {
        {3, 1, 150}, {5, 1, 150}, {3, 6, 25},   {1, 6, 150}, {1, 5, 250},  {1, 268, 100},
        {1, 1, 25},  {6, 1, 25},  {268, 5, 25}, {0, 1, 25},  {-1, 1, 25},
    };
    for (const Case& k : cases) {
        self.set16(W::kSlot, uint16_t(k.s)), other.set16(W::kSlot, uint16_t(k.o));
        EXPECT_EQ(call(func_80107CC4, {}), k.expected) << k.s << " " << k.o;
    }
}

TEST_F(PlannerEntryBranch, AllyIsAThirdWrestlerOnTheSameOpponentInAnAttackingState) {
    struct Case {
        int16_t st;
        uint32_t expected;
    };
    const Case cases[] = {{10, 1}, {106, 1}, {107, 1}, {122, 1}, {128, 1}, {130, 1}, {132, 1},
                          {9, 0},  {105, 0}, {108, 0}, {121, 0}, {129, 0}, {133, 0}, {0, 0}};
    for (const Case& k : cases) {
        ally(3, k.st);
        EXPECT_EQ(call(func_80108EDC, {}), k.expected) << k.st;
    }

    Wrestler w = ally(2, 10);
    EXPECT_EQ(call(func_80108EDC, {}), 1u);
    w.set32(W::kOpponent, 0); // works on another wrestler
    leave(3);
    EXPECT_EQ(call(func_80108EDC, {}), 0u);
    w.set32(W::kOpponent, 1);
    leave(2); // out of use, though its fields still match
    EXPECT_EQ(call(func_80108EDC, {}), 0u);

    // The self and opponent records never count, even on the same target.
    self.state(10);
    other.set32(W::kOpponent, 1).state(10);
    EXPECT_EQ(call(func_80108EDC, {}), 0u);

    // The wrapper: no switch with an ally, state 22 without.
    ally(2, 10);
    EXPECT_EQ(call(func_80108EAC, {}), 0u);
    EXPECT_EQ(state(), kUnchanged);
    ally(2, 0);
    EXPECT_EQ(call(func_80108EAC, {}), 1u);
    EXPECT_EQ(state(), 22);
}

TEST_F(PlannerEntryBranch, SituationSwitchByKind) {
    struct Case {
        int32_t kind;
        uint16_t selection;
        int32_t code;
        int16_t extra;
        uint32_t bits;
        uint32_t result;
        int32_t state;
    };
    const Case cases[] = {
        {0, 1, 15, 61, 0x4000, 1, 103},          {0, 1, 15, 60, 0x4000, 0, kUnchanged},
        {1, 1, 15, 46, 0x2000, 1, 102},          {1, 1, 15, 45, 0x2000, 0, kUnchanged},
        {2, 1, 15, 31, 0x40000, 1, 77},          {2, 1, 15, 30, 0x40000, 0, kUnchanged},
        {0, 1, 15, 61, 0x2000, 0, kUnchanged},   {2, 1, 15, 99, 0x4000, 0, kUnchanged},
        {0, 2, 15, 61, 0x4000, 0, kUnchanged},   {0, 1, 14, 61, 0x4000, 0, kUnchanged},
        {3, 1, 15, 99, 0xFFFFFFFF, 0, kUnchanged}, {-1, 1, 15, 99, 0xFFFFFFFF, 0, kUnchanged},
    };
    for (const Case& k : cases) {
        set_cw(PC::kState, uint32_t(kUnchanged));
        situation_15(k.extra, k.bits);
        set_ch(PC::kSelection, int16_t(k.selection));
        set_cw(PC::kOpponentCode, uint32_t(k.code));
        EXPECT_EQ(call(func_80108FB4, {uint32_t(k.kind)}), k.result) << "case " << (&k - cases);
        EXPECT_EQ(state(), k.state) << "case " << (&k - cases);
    }
}

} // namespace
