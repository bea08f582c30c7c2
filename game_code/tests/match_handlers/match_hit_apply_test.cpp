// Applying a hit: protection, who hit whom, the side, the counter and its
// countdown, the draws of the reaction's strength, reversals and falls.
#include "game_code/ovl_d_frames.hpp"
#include "match_handler_fixture.hpp"

// Strikes wrestler 1 with wrestler 0 through func_80134BB0 and reads the outcome from the target's
// record: its holder, reaction word, state and hit counter. The outcome depends on the protection
// byte, the partner links, the headings, a row of weights and the chance tests, so the tests fix
// those inputs before they make the hit. Chance outcomes are scripted, except in the last test,
// which runs the real draw routines on a seeded number pool. One test also enters the routine near
// its end with hand-set registers and expects the record that a whole hit leaves.
GAME_DECL(80134BB0);
GAME_DECL(80135E28);
GAME_DECL_IN(80134F18, ovl_d);
GAME_DECL(801408D8);
GAME_DECL(8014088C);

namespace {

using namespace match_flow_test;
using namespace match_handler_test;

constexpr uint32_t kMove = 0x80400000;
constexpr uint32_t kHitFlags = 0x48, kReaction = 0x4C, kHitCount = 0x78;
// One 32-bit countdown per wrestler, so the target, index 1, has the word at +4.
constexpr uint32_t kCountdowns = 0x8015DC10;

class HitApply : public HandlerTest {
protected:
    int32_t counter_input = 0;
    std::vector<int32_t> signals;

    void SetUp() override {
        HandlerTest::SetUp();
        fake(0x800FA338);
        fake(0x80144414, [this](uint8_t*, zarnet_context* c) { c->r2 = counter_input; });
        fake(0x8001606C, [this](uint8_t*, zarnet_context* c) { signals.push_back(int32_t(U32(c->r4))); });
        // reset() builds both records anew, so a test that calls it has to set this pointer again
        // before its next hit.
        me.set32(W::kEntry, kMove);
        w8(kMove + 0x11, 0xFF);
        other.set16(W::kValue, 50).place(0.0f, 50.0f).pose_at(0.0f, 50.0f);
        for (uint32_t k = 0; k < 4; ++k) w16(0x80153A80 + 2 * k, 0);
        fill_pool(500);
    }
    void hit(uint32_t flags) { call(func_80134BB0, {me.addr(), other.addr(), flags}); }
    // A row is four adjacent 16-bit weights, 8 bytes. The rows used below start at 0x80153AD8 and
    // 0x80153ADC, only 4 bytes apart, so writing the first also replaces the first two weights of
    // the second.
    void weights(uint32_t row, int16_t a, int16_t b, int16_t c, int16_t d) {
        w16(row, uint16_t(a)), w16(row + 2, uint16_t(b)), w16(row + 4, uint16_t(c)), w16(row + 6, uint16_t(d));
    }
};

// An empty call log shows that the hit ended before it reached a recorded service. Because the
// first hit changes nothing, the second can follow without a reset().
TEST_F(HitApply, ProtectedTargetIsNotTouched) {
    other.set8(0x72, 0x03);
    hit(0x1);
    EXPECT_EQ(other.s32(W::kHolder), -1);
    EXPECT_EQ(other.u32(kHitFlags), 0u);
    EXPECT_TRUE(calls.empty());
    other.set8(0x72, 0x13);
    hit(0x1);
    EXPECT_EQ(other.s32(W::kHolder), 0) << "bit 0x10 lets hits through";
}

TEST_F(HitApply, PartnersHitNeitherBindsNorIsReversed) {
    // Move, states, heading and counter input are those of the reversal further down. What differs
    // is the partner links and the opponent 3, which has to survive the hit although the holder is
    // still written.
    me.set32(W::kPartner, 1).state(0x20).set16(W::kSelected, 0xAE);
    other.set32(W::kOpponent, 3).set32(W::kPartner, 0).state(0x35).facing(2048);
    counter_input = 1;
    hit(0x1);
    EXPECT_EQ(other.s32(W::kHolder), 0);
    EXPECT_EQ(other.s32(W::kOpponent), 3);
    EXPECT_TRUE(signals.empty());
    EXPECT_EQ(other.state(), 48);
    // Another attacker's same move is reversed.
    reset();
    me.set32(W::kEntry, kMove).state(0x20).set16(W::kSelected, 0xAE);
    other.state(0x35).facing(2048); // facing the attack
    counter_input = 1;
    hit(0x1);
    EXPECT_EQ(signals, std::vector<int32_t>{1});
    EXPECT_EQ(other.u32(0x54), 1u);
    EXPECT_EQ(other.state(), 0x72);
    EXPECT_EQ(me.state(), 0x73);
}

TEST_F(HitApply, CounterCapsAtFourAndRunsOutAfterSixtyFrames) {
    // With zero weights the draw falls past the whole row, so repeated hits end in the plain state
    // 48.
    weights(0x80153ADC, 0, 0, 0, 0);
    for (int k = 1; k <= 6; ++k) {
        other.state(0);
        hit(0);
        EXPECT_EQ(other.s8(kHitCount), std::min(k, 4));
    }
    EXPECT_EQ(w32(kCountdowns + 4), 60u);
    // The last hit has set the countdown to 60 again, so 59 calls leave the counter at 4 and the
    // 60th clears it.
    for (int f = 0; f < 59; ++f) call(func_80135E28, {other.addr(), 1});
    EXPECT_EQ(other.s8(kHitCount), 4);
    call(func_80135E28, {other.addr(), 1});
    EXPECT_EQ(other.s8(kHitCount), 0);
}

TEST_F(HitApply, WeightRowsDecideTheReaction) {
    const struct {
        const char* name;
        uint32_t flags, row;
        int16_t first, rest;
        uint32_t reaction; // bits of 0x70000
        int16_t state;
    } cases[] = {
        {"all zero: past every weight", 0x0, 0x80153ADC, 0, 0, 0, 48},
        {"first 999: the first", 0x0, 0x80153ADC, 999, 0, 0x40000, 48},
        {"one step up: the strongest", 0x4, 0x80153AD8, 999, 0, 0x10000, 56},
        {"second weight", 0x0, 0x80153ADC, 400, 200, 0x10000, 56},
    };
    // The pool is filled with 500, and the weights act as a running sum. A first weight of 999
    // already covers 500; with 400 and 200 the first falls short and the sum of 600 covers it, so
    // the second weight is chosen.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        me.set32(W::kEntry, kMove);
        weights(c.row, c.first, c.rest, c.rest, c.rest);
        fill_pool(500);
        hit(c.flags);
        EXPECT_EQ(other.u32(kReaction) & 0x70000, c.reaction);
        EXPECT_EQ(other.state(), c.state);
        EXPECT_TRUE(chances_asked.empty());
    }
}

// In zone 0x10 a passed 700 draw gives 512 and a failed one 1024. Flag 0x20 adds an 800 draw whose
// outcome replaces the first: true then false ends at 1024. For flags 0x28010, one success out of
// the 300 and 500 draws is enough for 0x10000.
TEST_F(HitApply, ChanceDrawsInOrder) {
    const struct {
        const char* name;
        uint16_t zones;
        uint32_t flags;
        std::vector<bool> outcomes;
        std::vector<int32_t> asked;
        uint32_t reaction_bits;
        int16_t state;
    } cases[] = {
        {"zone target, both draws", 0x10, 0x21, {true, false}, {700, 800}, 1024, 48},
        {"zone target, first only", 0x10, 0x01, {true}, {700}, 512, 48},
        {"zone target, no draw", 0x10, 0x400000, {}, {}, 4096, 48},
        {"thrown and held", 0x00, 0x28010, {false, true}, {300, 500}, 0x10060, 56},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        me.set32(W::kEntry, kMove);
        weights(0x80153ADC, 0, 0, 0, 0);
        other.set16(W::kFlagsA, c.zones);
        chance_outcomes = c.outcomes;
        hit(c.flags);
        EXPECT_EQ(chances_asked, c.asked);
        EXPECT_EQ(other.u32(kReaction) & c.reaction_bits, c.reaction_bits);
        EXPECT_EQ(other.state(), c.state);
    }
}

// The counter stays at 0 where an ordinary first hit would leave 1, which shows that the fall
// branch is taken before the count.
TEST_F(HitApply, FallTakesOverBeforeTheCounter) {
    w32(M::kRuleWord, 0x800);
    w8(kMove + 0x09, 1);
    w8(M::kParamRows + 60 + 2, 1);
    chance_result = 1; // the rule test applies
    hit(0);
    EXPECT_EQ(other.state(), 0x32);
    EXPECT_EQ(other.u16(0x66), 2);
    EXPECT_EQ(other.s8(kHitCount), 0);
}

// Heading 0 must set the mark in two places, the flag word and bit 0x800000 of the reaction word;
// heading 2048 must set neither.
TEST_F(HitApply, HitFromBehindMarksTheTarget) {
    weights(0x80153ADC, 0, 0, 0, 0);
    for (int32_t heading : {0, 2048}) {
        reset();
        me.set32(W::kEntry, kMove);
        other.facing(heading);
        hit(0);
        EXPECT_EQ((other.u16(W::kFlagsC) & 0x02) != 0, heading == 0);
        EXPECT_EQ((other.u32(kReaction) & 0x800000) != 0, heading == 0);
    }
}

// The second way into the reaction store and restart ends as a hit on a
// target in zone 0x10 does (its strength 1024 after a failed 700 draw).
TEST_F(HitApply, ReactionStoreEntryEndsAsTheHit) {
    namespace hit_frame = game_code::ovl_d_frames::hit_application;
    const ParentFrame parent{hit_frame::kSize, hit_frame::kS0, hit_frame::kSaved, hit_frame::kRa};
    auto prepare = [&] {
        reset();
        me.set32(W::kEntry, kMove);
        // The target already stands in state 48 (0x30) at step 3 with an old reaction 0x5, so the
        // store has to restart the same state and replace the word instead of merging into it.
        other.state(0x30, 3).set16(W::kFlagsA, 0x10).facing(2048).set32(kReaction, 0x5);
    };
    prepare();
    hit(0x01);
    const auto record = snapshot(other.addr(), M::kRecordSize);
    // Checks that the reference run took the 1024 branch; otherwise the comparison below could
    // match on the wrong path.
    ASSERT_EQ(other.u32(kReaction), 1024u);
    ASSERT_EQ(other.state(), 48);

    prepare();
    other.set32(W::kHolder, 0).set32(kHitFlags, 0x01); // what the hit wrote before its end
    open_parent(parent);
    // The entry takes the target in r4, the new state in r5, the strength in r6 and further
    // reaction bits in r2, which are ORed in: 0x10000 with 0x40 gives 0x10040 below.
    ctx.r4 = at(other.addr()), ctx.r5 = 48, ctx.r6 = 1024, ctx.r2 = 0;
    run(func_80134F18_ovl_d);
    expect_parent_returned(parent);
    EXPECT_EQ(snapshot(other.addr(), M::kRecordSize), record);

    // v0 and a2 are both kept.
    prepare();
    open_parent(parent);
    ctx.r4 = at(other.addr()), ctx.r5 = 56, ctx.r6 = 0x10000, ctx.r2 = at(0x40);
    run(func_80134F18_ovl_d);
    EXPECT_EQ(other.u32(kReaction), 0x10040u);
    EXPECT_EQ(other.state(), 56);
}

// With the pool seeded through the game's own routines, the hit takes as
// many numbers as the same draws made directly, and lands on their results.
TEST_F(HitApply, SeededPoolDrawsAsManyAsTheRules) {
    // Replaces the scripted chance test with the real routine, so draws consume pool numbers and
    // chances_asked stays empty.
    fake(0x801408D8, [](uint8_t* r, zarnet_context* c) { func_801408D8(r, c); });
    const struct {
        const char* name;
        uint16_t zones;
        uint8_t protection;
        uint32_t flags;
        std::vector<int32_t> chances; // the chance tests made, in order
        bool weight_draw;
    } cases[] = {
        {"zone target", 0x10, 0, 0x21, {700, 800}, false},
        {"thrown and held", 0, 0, 0x28010, {300, 500}, false},
        {"weight row", 0, 0, 0, {}, true},
        {"protected", 0, 0x03, 0x21, {}, false},
    };
    weights(0x80153ADC, 250, 250, 250, 250);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same draws made directly.
        seed_pool(0x5EED, 3);
        uint32_t expected_bits = 0;
        std::vector<bool> outcomes;
        for (int32_t p : c.chances) outcomes.push_back(call(func_801408D8, {uint32_t(p)}) != 0);
        if (c.weight_draw) call(func_8014088C, {});
        const auto expected_pool = pool();
        const uint32_t expected_state = w32(M::kPoolState);
        // In zone 0x10 with flag 0x20 the 800 draw alone decides, but the 700 draw still uses up a
        // number.
        if (c.zones & 0x10) expected_bits = outcomes[1] ? 512 : 1024;
        if (c.flags == 0x28010) expected_bits = 0x60 | (outcomes[0] || outcomes[1] ? 0x10000 : 0);

        reset();
        me.set32(W::kEntry, kMove);
        other.set16(W::kFlagsA, c.zones).set8(0x72, c.protection).facing(2048);
        seed_pool(0x5EED, 3);
        hit(c.flags);
        // Equal pool and state word mean equal consumption. An extra or missing draw would shift
        // the later random results even where this hit's reaction came out right.
        EXPECT_EQ(pool(), expected_pool);
        EXPECT_EQ(w32(M::kPoolState), expected_state);
        if (c.flags == 0x28010) EXPECT_EQ(other.u32(kReaction) & 0x10060, expected_bits);
        if (c.zones & 0x10) EXPECT_EQ(other.u32(kReaction), expected_bits);
    }
}

} // namespace
