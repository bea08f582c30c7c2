// The match's random pool: seeding from the main generator, the generator's
// rejection and scaling, draws and chance tests.
#include "match_kit.hpp"

GAME_DECL(80140944);
GAME_DECL(8014088C);
GAME_DECL(801408D8);

namespace {

using namespace match_test;

class Pool : public MatchTest {
protected:
    struct Words {
        uint32_t seed, state, increment;
        std::vector<int16_t> pool;
        bool operator==(const Words&) const = default;
    };
    Words words() const { return {w32(M::kMainSeed), w32(M::kPoolState), w32(M::kPoolIncrement), pool()}; }
    // The slot the last draw took: the main generator returns its new word.
    uint32_t last_slot() const { return w32(M::kMainSeed) & 31; }
};

TEST_F(Pool, SeedingTakesTheStateThenSkipsThenTheIncrementThenFillsSlotsInOrder) {
    count_draws();
    for (int32_t skip : {0, 31, -5}) {
        const int before = draws();
        seed_pool(0x1234567, skip);
        // The state, `skip` discarded values (none for a negative count) and
        // the increment come from the main generator; the slots do not.
        EXPECT_EQ(draws() - before, 2 + (skip > 0 ? skip : 0)) << skip;
        const Words seeded = words();
        EXPECT_EQ(seeded.increment & 1, 1u);
        // Slots 0..31 are 32 consecutive generator steps from the state,
        // which is the main generator's first value.
        w32(M::kMainSeed, 0x1234567);
        w32(M::kPoolState, call(func_80032050, {}));
        for (int k = 0; k < 32; ++k) {
            call(func_80140944, {});
            EXPECT_EQ(int16_t(v0()), seeded.pool[k]) << "slot " << k;
            EXPECT_LE(v0(), 999u);
        }
    }
}

TEST_F(Pool, SkipCountsChangeTheIncrement) {
    seed_pool(0xCAFE, 0);
    const Words none = words();
    seed_pool(0xCAFE, 31);
    const Words skipped = words();
    EXPECT_NE(none.increment, skipped.increment);
    EXPECT_NE(none.pool, skipped.pool);
}

TEST_F(Pool, GeneratorRejectsLowBitsAboveTheLastMillionAndScalesByAThousand) {
    struct Case {
        uint32_t state, increment, expected_state;
        uint32_t number;
    };
    const uint32_t rejected = 0x000FFFFFu; // low 20 bits 1048575 > 999999
    for (const Case c : {Case{0, 999999, 999999, 999}, Case{0, 1, 1, 0}, Case{0, 1000, 1000, 1},
                         Case{0, 0x00F423F, 0x00F423F, 999}, // 999999 exactly: accepted
                         Case{0, rejected, rejected * 0x5D588B65u + rejected, 0}}) {
        w32(M::kPoolState, c.state);
        w32(M::kPoolIncrement, c.increment);
        const uint32_t number = call(func_80140944, {});
        uint32_t expected_state = c.expected_state;
        if (c.increment == rejected) {
            // One rejected step, then stepping on from it until accepted.
            while ((expected_state & 0xFFFFF) > 999999) expected_state = expected_state * 0x5D588B65u + rejected;
            EXPECT_EQ(number, (expected_state & 0xFFFFF) / 1000);
        } else {
            EXPECT_EQ(number, c.number);
        }
        EXPECT_EQ(w32(M::kPoolState), expected_state);
    }
}

TEST_F(Pool, ADrawReturnsTheOldSlotAndRefillsIt) {
    seed_pool(77, 3);
    for (int k = 0; k < 32; ++k) w16(M::kPool + 2 * uint32_t(k), uint16_t(1000 + k)); // marks, not numbers
    count_draws();
    for (int n = 0; n < 5; ++n) {
        const uint32_t state = w32(M::kPoolState);
        const int32_t drawn = int32_t(call(func_8014088C, {}));
        const uint32_t slot = last_slot();
        const int16_t refill = int16_t(w16(M::kPool + 2 * slot));
        if (drawn >= 1000) EXPECT_EQ(drawn, int32_t(1000 + slot)) << "the old mark";
        EXPECT_LT(refill, 1000) << "the slot holds a new number";
        EXPECT_NE(w32(M::kPoolState), state);
    }
    EXPECT_EQ(draws(), 5);
}

TEST_F(Pool, ChanceTests) {
    seed_pool(9, 0);
    struct Case {
        int16_t slot_value;
        int32_t chance;
        uint32_t passes;
    };
    for (const Case c : {Case{500, 500, 1}, Case{500, 499, 0}, Case{999, 999, 1}, Case{999, 5000, 1}, Case{0, 1, 1},
                         Case{0, -1, 0}, Case{-3, -1, 1}}) {
        fill_pool(c.slot_value);
        const uint32_t state = w32(M::kPoolState);
        EXPECT_EQ(call(func_801408D8, {uint32_t(c.chance)}), c.passes) << c.slot_value << " vs " << c.chance;
        // Every non-zero chance takes and refills a slot.
        EXPECT_NE(int16_t(w16(M::kPool + 2 * last_slot())), c.slot_value);
        EXPECT_NE(w32(M::kPoolState), state);
    }
}

TEST_F(Pool, ChanceZeroTouchesNothing) {
    seed_pool(0xBEEF, 7);
    count_draws();
    const Words before = words();
    EXPECT_EQ(call(func_801408D8, {0}), 0u);
    // Only the low 32 bits count.
    ctx.r4 = 0xFFFFFFFF00000000ull;
    run(func_801408D8);
    EXPECT_EQ(v0(), 0u);
    EXPECT_EQ(words(), before);
    EXPECT_EQ(draws(), 0);
}

TEST_F(Pool, TheSameSeedGivesTheSameSequence) {
    auto sequence = [this] {
        seed_pool(0x51A7, 12);
        std::vector<uint32_t> out;
        for (int i = 0; i < 40; ++i) {
            out.push_back(call(func_8014088C, {}));
            out.push_back(call(func_801408D8, {uint32_t(i * 25)}));
        }
        return out;
    };
    const auto first = sequence();
    EXPECT_EQ(sequence(), first);
    for (size_t i = 0; i < first.size(); i += 2) EXPECT_LE(first[i], 999u);
}

} // namespace
