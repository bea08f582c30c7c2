// The routines the wrestler handlers share: hold durations by kind, the hit
// of a move with its registered tail, and the per-mille chance test.
#include <cstring>
#include <functional>

#include "game_code/ovl_d_frames.hpp"
#include "match_flow/match_flow_fixture.hpp"

// Sets up two wrestler records with their profiles, move entry, hit rings and lookup tables,
// changes a few fields per case and calls the translated routines on them. The base fixture's
// reset() gives each case the same start, and the Hit fixture extends it with a move of known
// power. Durations are read from the return value, hits from the records and rings they alter, and
// chances by filling the random pool with a chosen number. One test enters the hit routine
// part-way through on a hand-built stack frame and compares the outcome with a complete call.
GAME_DECL(80125B08);
GAME_DECL(801256C4);
GAME_DECL_IN(80125880, ovl_d);
GAME_DECL(80126050);
GAME_DECL(80130730);

namespace {

using namespace match_flow_test;
namespace S = game_code::match::flow::Shared;
namespace hit_frame = game_code::ovl_d_frames::hit;

constexpr uint32_t kEntryAt = 0x80310000; // the move entry of wrestler 0
constexpr uint32_t kRingsAt = 0x80311000; // hit-history rings, 64 bytes apart

// One row type serves both table layouts; in the 4-byte layout the value is cut to an int16, so
// fractions survive only in 8-byte rows.
struct Row {
    int16_t threshold;
    float value; // an int16 in 4-byte rows
};

class Shared : public FlowTest {
protected:
    Wrestler a{rdram, 0}, b{rdram, 1};

    // Calling reset() here rather than in a constructor lets the virtual call reach Hit::reset().
    // Draw counting starts first, so chance_with() can take differences of the count.
    void SetUp() override {
        FlowTest::SetUp();
        count_draws();
        reset();
    }

    // Every case starts here: both records built, the rules, the overlay's
    // tables and constants, the profile rows, the move entry and the rings
    // cleared.
    virtual void reset() {
        w32(M::kOptionWord, 0), w32(M::kRuleWord, 0), w8(kSecondCountSetting, 0), w32(kSecondCount, 0);
        clear(0x801535C0, 0x200);
        clear(0x80156EE0, 0xE0);
        clear(M::kParamRows, 2 * M::Param::kSize);
        clear(kEntryAt, M::Entry::kSize);
        clear(kRingsAt, 128);
        a = enter(0);
        b = enter(1, 1.0f);
        for (Wrestler* w : {&a, &b}) {
            w->set16(W::kValue, 100).set16(W::kCeiling, 255).set16(W::kMeter, 40);
            // Each wrestler gets its own 64-byte ring with the index at 3, which is the cell the
            // hit tests read back.
            w->set32(kRing, kRingsAt + 64 * uint32_t(w->index())).set32(kRingIndex, 3);
            for (uint32_t i = 0; i < 5; ++i) w->setf(W::kFactors + 4 * i, 10.0f);
        }
        // These must follow the loop, which gives both wrestlers the same numbers. The expected
        // durations and chances are worked out from B's meter of 60 and value of 20.
        b.set16(W::kMeter, 60).set16(W::kValue, 20);
        a.set32(W::kEntry, kEntryAt);
    }
    void clear(uint32_t at, uint32_t size) {
        for (uint32_t i = 0; i < size; ++i) w8(at + i, 0);
    }

    // The row address is read from the record on each use, so a byte always lands in the row that
    // the wrestler points to after the latest reset.
    uint32_t profile(const Wrestler& w) const { return w.u32(W::kParamRow); }
    void pbyte(const Wrestler& w, uint32_t o, int8_t v) { w8(profile(w) + o, uint8_t(v)); }
    void ebyte(uint32_t o, int8_t v) { w8(kEntryAt + o, uint8_t(v)); }
    // Writes nothing beyond the rows given. Where a key might pass all of them, the case has to
    // supply its own catch-all: 0x7FFF in a rising table, -32768 in a falling one.
    void rows4(uint32_t at, std::initializer_list<Row> rows) {
        for (const Row& r : rows) w16(at, uint16_t(r.threshold)), w16(at + 2, uint16_t(int16_t(r.value))), at += 4;
    }
    // The threshold fills the first two bytes and the float starts at +4; the two bytes between
    // them are not written.
    void rows8(uint32_t at, std::initializer_list<Row> rows) {
        for (const Row& r : rows) w16(at, uint16_t(r.threshold)), wf(at + 4, r.value), at += 8;
    }
    void wf(uint32_t at, float v) { zarnet_mem::write_f32(rdram, guest(at), v); }

    int32_t duration(int kind) { return int32_t(call(func_80125B08, {a.addr(), b.addr(), uint32_t(kind)})); }

    struct Outcome {
        bool passed;
        int draws;
    };
    // The whole pool is filled with one number, so the outcome doesn't depend on which slot the
    // draw picks. A draw refills a slot, so the pool is filled again on each call.
    Outcome chance_with(int kind, int16_t drawn) {
        fill_pool(drawn);
        const int before = draws();
        const bool passed = call(func_80126050, {a.addr(), b.addr(), uint32_t(kind)}) != 0;
        return {passed, draws() - before};
    }
    // The chance of `kind` is exactly c: a draw of c passes and one of c + 1
    // fails; a chance of 0 draws nothing.
    void expect_chance(int kind, int32_t c, const std::string& what) {
        SCOPED_TRACE(what);
        if (c == 0) {
            // A drawn 0 would pass any positive chance, so failing with it, together with a draw
            // count of 0, shows that the chance really was 0.
            const Outcome o = chance_with(kind, 0);
            EXPECT_FALSE(o.passed);
            EXPECT_EQ(o.draws, 0);
            return;
        }
        // The generator's numbers end at 999, so a chance of 1000 is tried with 999, the highest
        // number that can come up.
        const Outcome at = chance_with(kind, int16_t(std::min(c, 999)));
        EXPECT_TRUE(at.passed);
        EXPECT_EQ(at.draws, 1);
        // Passing at c and failing at c + 1 fixes the chance exactly: for 300, a draw of 300
        // passes and 301 does not. At 1000 just the passing side is checked.
        if (c < 1000) EXPECT_FALSE(chance_with(kind, int16_t(c + 1)).passed);
    }
};

// ---- durations ---------------------------------------------------------------------

TEST_F(Shared, DurationByKindAndModeFlag) {
    f64(S::kHoldRuleScale, 0.5);
    f64(S::kHoldFlagScale, 0.25);
    a.set16(W::kChangeSize, 10).set16(0x86, 1).set32(kFallCount, 2);
    // value 100, meter 40 (y = 45); B's meter 60.
    struct Case {
        const char* name;
        int kind;
        // Runs after the common start values are in place, so a case states just what differs from
        // them.
        std::function<void()> set;
        int32_t expected;
    } cases[] = {
        {"0", 0, [] {}, 60},
        {"0, B's +0x62 bit 2 takes 2 from n", 0, [&] { b.set16(W::kFlagsD, 4); }, 220},
        {"0, rule 0x200 with +0x5C 0x20", 0, [&] { w32(M::kOptionWord, 0x200); a.set16(W::kFlagsA, 0x20); }, 30},
        {"0, +0x5C 0x10", 0, [&] { a.set16(W::kFlagsA, 0x10); }, 15},
        {"0, both factors", 0, [&] { w32(M::kOptionWord, 0x200); a.set16(W::kFlagsA, 0x30); }, 7},
        {"0, mode flag", 0, [&] { a.set8(W::kMeterFlags, 4); }, 0},
        {"0, negative", 0, [&] { a.set16(0x86, 5); }, 0},
        {"2", 2, [] {}, 55},
        {"2, mode flag", 2, [&] { a.set8(W::kMeterFlags, 4); }, 0},
        {"2, negative", 2, [&] { a.set16(W::kValue, 400).set16(W::kMeter, 100); }, 0},
        {"3", 3, [] {}, 110},
        {"3, mode flag", 3, [&] { a.set8(W::kMeterFlags, 4); }, 60},
        {"4", 4, [] {}, 135},
        {"4, second count below 6", 4, [&] { w8(kSecondCountSetting, 1); w32(kSecondCount, 5); }, 0},
        {"4, second count at 6", 4, [&] { w8(kSecondCountSetting, 1); w32(kSecondCount, 6); }, 135},
        {"4, count below 6 without the setting", 4, [&] { w32(kSecondCount, 5); }, 135},
        {"5", 5, [] {}, 60},
        {"6", 6, [] {}, 110},
        {"7", 7, [] {}, 220},
        {"7, +0x50 bit 2", 7, [&] { a.set32(W::kFlags50, 4); }, 440},
        {"8", 8, [] {}, 92},
        {"8 ignores the mode flag", 8, [&] { a.set8(W::kMeterFlags, 4); }, 92},
    };
    for (const Case& c : cases) {
        reset();
        // For kind 0 the two scales multiply the base result of 60: the rule gives 30, the flag
        // 15, and both give 7.5, which is cut to 7. They are written again here because reset()
        // comes first on each pass.
        f64(S::kHoldRuleScale, 0.5);
        f64(S::kHoldFlagScale, 0.25);
        a.set16(W::kChangeSize, 10).set16(0x86, 1).set32(kFallCount, 2);
        c.set();
        // All four records are compared, not merely the two in use, so a stray write into a
        // neighbouring record shows up too.
        const auto before = snapshot(M::kRecords, 4 * M::kRecordSize);
        EXPECT_EQ(duration(c.kind), c.expected) << c.name;
        EXPECT_EQ(snapshot(M::kRecords, 4 * M::kRecordSize), before) << c.name << ": durations write no record";
    }
}

// The result is t0 + t1 - t2, with integer division: 137 + 10 - 63 = 84. A ring cell is a count
// byte and an amount byte; amounts over counts give the average, and what exceeds 15 is added.
// Amounts 15 and 25 in two cells average 20, which adds 5.
TEST_F(Shared, DurationKindOneFromTheChangeTableTheRingAndTheCaps) {
    struct Case {
        const char* name;
        std::function<void()> set;
        int32_t expected;
    } cases[] = {
        // t0 = 30 + 60 / 5 + 95, t1 = 2 x 5, t2 = 40 / 3 + 100 / 2.
        {"empty ring", [] {}, 84},
        {"average hit 20 adds 5", [&] { w8(kRingsAt + 8, 1), w8(kRingsAt + 9, 15), w8(kRingsAt + 58, 1), w8(kRingsAt + 59, 25); }, 89},
        {"average hit 15 adds nothing", [&] { w8(kRingsAt, 2), w8(kRingsAt + 1, 30); }, 84},
        {"cap 87 at meter 90", [&] { a.set16(W::kMeter, 90).set16(0x36, 20); }, 87},
        {"no cap at meter 89", [&] { a.set16(W::kMeter, 89).set16(0x36, 20); }, 98},
        {"doubled by rule 0x80000", [&] { w32(M::kRuleWord, 0x80000); }, 168},
        {"doubled, cap 175", [&] { w32(M::kRuleWord, 0x80000); a.set16(W::kMeter, 90).set16(0x36, 20); }, 175},
        {"negative", [&] { a.set16(W::kValue, 1000); }, 0},
        {"mode flag ignored", [&] { a.set8(W::kMeterFlags, 4); }, 84},
        {"change 21 takes the catch-all row", [&] { a.set16(W::kChangeSize, 21); }, 104},
    };
    for (const Case& c : cases) {
        reset();
        // The walk takes the first row whose threshold is not below the key: a change of 10 or 20
        // gets 30, while 21 passes on to the 0x7FFF row and gets 50.
        rows4(S::kHoldByChange, {{5, 10}, {20, 30}, {0x7FFF, 50}});
        a.set16(W::kChangeSize, 10).set16(0x36, 5);
        c.set();
        // At meter 90 the uncapped result is 137 + 40 - 80 = 97, so the cap of 87 applies; at 89
        // it is 98 and stays. Under the doubling rule the cap is 175 and works on the doubled 194,
        // so it isn't simply twice 87.
        EXPECT_EQ(duration(1), c.expected) << c.name;
    }
}

// The bound keeps a table without a catch-all from being read without end. Each row carries its
// own number, so the result names the row where the walk stopped, and the 16 rows beyond it would
// show an overrun.
TEST_F(Shared, ThresholdWalksStopAfter64RowsOnTheLastRowRead) {
    // No row reaches the key: the walk ends on row 63.
    for (uint32_t i = 0; i < 80; ++i) rows4(S::kHoldByChange + 4 * i, {{0, float(i)}});
    // With these fields and B's meter at zero, the other terms vanish and leave the row value plus
    // the constant 95.
    a.set16(W::kChangeSize, 10).set16(0x36, 0).set16(W::kMeter, 0).set16(W::kValue, 0);
    b.set16(W::kMeter, 0);
    EXPECT_EQ(duration(1), 63 + 95);

    // Meter 40 never reaches a threshold of 1000 in this falling table, so row 63 with its value
    // 163 is used.
    for (uint32_t i = 0; i < 80; ++i) rows4(S::kChance0 + 4 * i, {{1000, float(i + 100)}});
    expect_chance(0, 163, "descending table without a catch-all row");
}

// ---- the hit ---------------------------------------------------------------------------

class Hit : public Shared {
protected:
    // The base reset has to run first, because it clears the entry and sets the fields that are
    // then overwritten here.
    void reset() override {
        Shared::reset();
        f64(S::kHitAdd, 0.0);
        f64(S::kHitScale, 1.0);
        f64(S::kHitModeScale, 0.5);
        // Power 10 from part 1 into part 2: t0 = 2.0 x 10, t1 = (5 - 3) x 10 / 10,
        // t2 = (50 - 20) / 10: a total of 25.
        ebyte(0x06, 10), ebyte(0x07, 4), ebyte(0x08, 2), ebyte(0x0B, 1), ebyte(0x0C, 2);
        // Five bytes from +0x12 give the damage for each body part: 1 for part 0, 2 for part 2 and
        // none for the others. They are taken off the receiver's factors, so 10.0 becomes 9.0 and
        // 8.0.
        for (uint32_t i = 0; i < 5; ++i) ebyte(0x12 + i, int8_t(i == 0 ? 1 : i == 2 ? 2 : 0));
        a.setf(W::kFactors + 4, 2.0f).set16(W::kMeter, 50);
        // 0xFF is the start value of the weakest-part field; a test that still finds it there
        // knows the hit chose no part.
        b.set16(W::kValue, 200).set16(W::kMeter, 20).set8(W::kKindIndex, 0xFF);
        pbyte(a, 0x0A + 1, 5), pbyte(b, 0x0F + 2, 3);
        // This -10 comes into play for a wrestler whose recovery flag is set and whose profile
        // byte +0x05 selects entry 1.
        w8(S::kMeterBonus + 1, uint8_t(int8_t(-10)));
        // The table has 12-byte rows chosen by the giver's type, with one float for each type of
        // receiver; this is giver type 1 against receiver type 2.
        wf(S::kTypeDamage + 12 * 1 + 4 * 2, 0.5f);
    }
    // A fills the first two parameters and B, the receiver, the third.
    int32_t hit() { return int32_t(call(func_801256C4, {a.addr(), a.addr(), b.addr()})); }
    uint8_t cell(int k, uint32_t byte) const { return w8(kRingsAt + 64 * uint32_t(k) + 2 * 3 + byte); }
};

TEST_F(Hit, DamageRingCapPartsMetersAndMarks) {
    EXPECT_EQ(hit(), 25);
    EXPECT_EQ(b.s16(W::kValue), 175);
    EXPECT_EQ(b.s16(W::kChangeSize), 25);
    EXPECT_EQ(cell(1, 0), 1);
    EXPECT_EQ(cell(1, 1), 25);
    // The cap falls by a quarter of the total with the fraction dropped: 25 / 4 = 6.
    EXPECT_EQ(b.s16(W::kCeiling), 255 - 6);
    EXPECT_FLOAT_EQ(b.f32(W::kFactors + 0), 9.0f);
    EXPECT_FLOAT_EQ(b.f32(W::kFactors + 4), 10.0f);
    EXPECT_FLOAT_EQ(b.f32(W::kFactors + 8), 8.0f);
    // The field changes because part 2 is both the part the move aims at and, at 8.0 after the
    // damage, the lowest of the five.
    EXPECT_EQ(b.u8(W::kKindIndex), 2) << "part 2 became the weakest";
    EXPECT_EQ(a.s16(W::kMeter), 54);
    EXPECT_EQ(b.s16(W::kMeter), 22);
    EXPECT_TRUE(a.u8(W::kMeterFlags) & 0x10);
    EXPECT_TRUE(b.u8(W::kMeterFlags) & 0x10);
}

TEST_F(Hit, ModesCapsAndMeterCases) {
    struct Case {
        const char* name;
        std::function<void()> set;
        int32_t total, value, change, ring_count, cap, a_meter, b_meter;
    } cases[] = {
        {"receiver in state 72: no ring, no change size", [&] { b.state(72); }, 25, 175, 0, 0, 249, 54, 22},
        {"move flag 0x08000000 keeps the value", [&] { w32(kEntryAt + M::Entry::kFlags, 0x08000000); }, 25, 200, 25, 0, 249, 54, 22},
        {"zero total still lowers the cap by 1",
         [&] { a.setf(W::kFactors + 4, 0.0f).set16(W::kMeter, 20); pbyte(a, 0x0B, 3); },
         0, 200, 0, 0, 254, 24, 22},
        {"zero power lowers nothing",
         [&] { ebyte(0x06, 0); },
         0, 200, 0, 0, 255, 54, 22},
        {"a cap below 64 rises to 64", [&] { b.set16(W::kCeiling, 60); }, 25, 60, 25, 1, 64, 54, 22},
        {"cap 70 ends at 64", [&] { b.set16(W::kCeiling, 70); }, 25, 70, 25, 1, 64, 54, 22},
        {"giver's mode flag: factor 50 and half", [&] { a.set8(W::kMeterFlags, 4); }, 252, 0, 252, 1, 192, 50, 22},
        {"giver below 49 gets 3 more", [&] { a.set16(W::kValue, 48); }, 25, 175, 25, 1, 249, 57, 22},
        {"giver's bonus floors at 0, receiver's does not",
         [&] { a.set8(W::kRecoveryFlags, 2), b.set8(W::kRecoveryFlags, 2); pbyte(a, 0x05, 1), pbyte(b, 0x05, 1); },
         25, 175, 25, 1, 249, 50, 12},
    };
    for (const Case& c : cases) {
        reset();
        c.set();
        // With the mode flag, t0 is 50 x 10 = 500, so (500 + 2 + 3) x 0.5 = 252.5 is cut to 252.
        // With zero power the total is 0 even though the meter term alone would give 3.
        EXPECT_EQ(hit(), c.total) << c.name;
        // The value stops at 0 when the total is larger than what is left. It is also held to the
        // cap as it stood before the hit: with a cap of 70, 175 becomes 70 although the cap itself
        // then drops to 64.
        EXPECT_EQ(b.s16(W::kValue), c.value) << c.name;
        EXPECT_EQ(b.s16(W::kChangeSize), c.change) << c.name;
        EXPECT_EQ(cell(1, 0), c.ring_count) << c.name;
        // A total of 0 still costs 1 as long as the move has power. The cap has a floor of 64,
        // which even lifts a cap that began lower, such as 60.
        EXPECT_EQ(b.s16(W::kCeiling), c.cap) << c.name;
        // The giver normally gains the move's 4. With the bonus the gain would be 4 - 10 = -6 and
        // is held at 0, so 50 stays 50. The receiver has no such floor: 20 + 2 - 10 = 12.
        EXPECT_EQ(a.s16(W::kMeter), c.a_meter) << c.name;
        EXPECT_EQ(b.s16(W::kMeter), c.b_meter) << c.name;
    }
}

TEST_F(Hit, StateSeventySixAddsTypeDamageAndTheWeakestPartRule) {
    b.state(76);
    // These types pick the 0.5 entry set up in reset(), which comes off on top of the part damage:
    // 10.0 - 1 - 0.5 = 8.5 for part 0.
    pbyte(a, 0x16, 1), pbyte(b, 0x16, 2);
    hit();
    EXPECT_FLOAT_EQ(b.f32(W::kFactors + 0), 8.5f);
    EXPECT_FLOAT_EQ(b.f32(W::kFactors + 4), 10.0f) << "a zero part damage gets no type damage";
    EXPECT_FLOAT_EQ(b.f32(W::kFactors + 8), 7.5f);
    EXPECT_EQ(cell(1, 0), 0) << "state 76 is mode 1";

    // Part 2 is still the lowest factor, so a move aimed at part 1 or 4 must leave the field
    // alone; being hit is not enough.
    for (int8_t part : {int8_t(1), int8_t(4)}) {
        reset();
        ebyte(0x0C, part);
        hit();
        EXPECT_EQ(b.u8(W::kKindIndex), 0xFF) << "part " << int(part) << " is not the weakest";
    }
    reset();
    // Part 2 is again the aimed and lowest part, at 78.0, so the limit of 50.0 is the one thing
    // that stops it from being chosen.
    for (uint32_t i = 0; i < 5; ++i) b.setf(W::kFactors + 4 * i, 80.0f);
    hit();
    EXPECT_EQ(b.u8(W::kKindIndex), 0xFF) << "parts above 50.0 are never the weakest";
}

// The complete hit runs first as the reference. After a reset the same start is taken through the
// value change by hand and then into the tail, and records and rings must match byte for byte.
TEST_F(Hit, TheRegisteredTailOnTheParentsFrameEqualsTheFullHit) {
    hit();
    const auto full_records = snapshot(M::kRecords, 2 * M::kRecordSize);
    const auto full_ring = snapshot(kRingsAt, 128);

    reset();
    // Distinct numbers in the eight saved registers make a register that is restored from the
    // wrong slot, or not at all, stand out at the end. The loops index from r16, so they rely on
    // the context holding these registers side by side.
    const gpr s_before[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (int i = 0; i < 8; ++i) (&ctx.r16)[i] = s_before[i];
    ctx.r31 = at(0x80001234);
    ctx.f20.d = 3.5;
    const uint32_t sp_before = U32(ctx.r29);
    // The frame and registers as the hit routine holds them after the value change.
    const uint32_t base = sp_before - hit_frame::kSize;
    // The tail has no prologue of its own to save anything; it restores s0 to s7, the return
    // address and f20 from these slots, so they must be filled before it runs.
    for (int i = 0; i < 8; ++i) w32(base + hit_frame::kS0 + 4 * uint32_t(i), U32(s_before[i]));
    w32(base + hit_frame::kRa, 0x80001234);
    f64(base + hit_frame::kF20, 3.5);
    // The complete routine has already taken the 25 off B when control reaches the tail, so
    // leaving this out would make the two record snapshots differ.
    call(func_80130730, {b.addr(), uint32_t(-25), 0});
    ctx.r29 = at(base);
    // The live values the tail expects in s0 to s7, including the receiver in s2, the total 25 in
    // s4, the power 10, the part 2 and the move entry.
    const uint32_t regs[8] = {a.addr(), a.addr(), b.addr(), 0, 25, 10, 2, kEntryAt};
    for (int i = 0; i < 8; ++i) (&ctx.r16)[i] = at(regs[i]);
    run(func_80125880_ovl_d);

    EXPECT_EQ(v0(), 25u);
    // The stack pointer must end where the caller had it, which shows that the tail releases the
    // parent's frame itself.
    EXPECT_EQ(U32(ctx.r29), sp_before);
    EXPECT_EQ(U32(ctx.r31), 0x80001234u);
    EXPECT_EQ(ctx.f20.d, 3.5);
    for (int i = 0; i < 8; ++i) EXPECT_EQ((&ctx.r16)[i], s_before[i]) << "s" << i;
    EXPECT_EQ(snapshot(M::kRecords, 2 * M::kRecordSize), full_records);
    EXPECT_EQ(snapshot(kRingsAt, 128), full_ring);
}

// ---- chances ---------------------------------------------------------------------------

TEST_F(Shared, ChanceByKind) {
    // X: meter 40, value 100 (H 100); Y: meter 60, value 20.
    struct Case {
        const char* name;
        int kind;
        std::function<void()> set;
        // Expected chances are whole numbers: a float row such as 222.9 or 333.7 loses its
        // fraction instead of being rounded. Tables fall, and the first threshold not above the
        // key is used, so meter 40 skips 50 and takes the row at 30. Kind 20 is held within 0 and
        // 1000, as its bytes 11 and -2 show.
        int32_t chance;
    } cases[] = {
        {"0 by meter", 0, [&] { rows4(S::kChance0, {{50, 100}, {30, 300}, {-32768, 900}}); }, 300},
        {"0 at a threshold", 0, [&] { rows4(S::kChance0, {{50, 100}, {40, 301}, {-32768, 900}}); }, 301},
        {"1", 1, [&] { rows4(S::kChance1, {{50, 10}, {30, 100}, {-32768, 900}}); }, 100},
        {"1, profile difference doubles", 1,
         [&] { rows4(S::kChance1, {{30, 100}}); pbyte(a, 0x15, 9), pbyte(b, 0x15, 3); }, 200},
        {"1, Y's +0x50 bit 2 at H 128", 1,
         [&] { rows4(S::kChance1, {{30, 100}}); b.set32(W::kFlags50, 4); a.set16(W::kValue, 128); }, 200},
        {"1, Y's +0x50 bit 2 at H 192", 1,
         [&] { rows4(S::kChance1, {{30, 100}}); b.set32(W::kFlags50, 4); a.set16(W::kValue, 192); }, 400},
        {"1, Y's +0x50 bit 2 at H 127", 1,
         [&] { rows4(S::kChance1, {{30, 100}}); b.set32(W::kFlags50, 4); a.set16(W::kValue, 127); }, 100},
        {"1 with profile bit 0x1000 is kind 10", 1,
         [&] { rows4(S::kChance1, {{30, 100}}); w32(profile(a) + M::Param::kOptions, 0x1000); }, 600},
        {"2", 2, [&] { rows8(S::kChance2, {{150, 50.7f}, {50, 222.9f}, {-32768, 900}}); }, 222},
        {"2, mode flag", 2, [&] { rows8(S::kChance2, {{-32768, 900}}); a.set8(W::kMeterFlags, 4); }, 0},
        {"3", 3, [&] { rows4(S::kChance3, {{41, 5}, {40, 333}}); }, 333},
        {"4", 4, [&] { ebyte(0x09, 2); pbyte(b, 0x02, 3); f64(S::kChanceDA8, 1000), f64(S::kChanceD88, 4.5); }, 500},
        {"4, zero divisor", 4, [&] { ebyte(0x09, 11); pbyte(b, 0x02, 3); f64(S::kChanceDA8, 1000), f64(S::kChanceD88, 4.5); }, 0},
        {"5", 5, [] {}, 125},
        {"6 with H(Y) 20", 6, [&] { ebyte(0x0A, 2); wf(S::kChance6 + 8, 333.7f); }, 333},
        {"6 with H(Y) 25", 6, [&] { ebyte(0x0A, 2); wf(S::kChance6 + 8, 333.7f); b.set16(W::kValue, 25); }, 0},
        {"6, rule 0x10000", 6,
         [&] { ebyte(0x0A, 2); wf(S::kChance6 + 8, 333.7f); b.set16(W::kValue, 25); w32(M::kRuleWord, 0x10000); }, 333},
        {"6, profile bit 4 and mode flag", 6,
         [&] { w32(profile(a) + M::Param::kOptions, 4); a.set8(W::kMeterFlags, 4); }, 250},
        {"7", 7,
         [&] { pbyte(a, 0x07, 1); w8(S::kChance7 + 1, 4); a.set32(kFallCount, 2); f64(S::kChanceDB8, 1000), f64(S::kChanceD90, 2.5); }, 250},
        {"7, zero divisor", 7,
         [&] { pbyte(a, 0x07, 1); w8(S::kChance7 + 1, 0); a.set32(kFallCount, 1); f64(S::kChanceDB8, 1000), f64(S::kChanceD90, 2.5); }, 0},
        {"8", 8, [&] { rows8(S::kChance8, {{101, 1}, {100, 444.4f}}); }, 444},
        {"8 at meter 90", 8, [&] { rows8(S::kChance8, {{-32768, 444.4f}}); a.set16(W::kMeter, 90); }, 0},
        {"9", 9, [&] { rows8(S::kChance9, {{-32768, 2.0f}}); f64(S::kChanceD98, 100); }, 300},
        {"9, mode flag", 9, [&] { rows8(S::kChance9, {{-32768, 2.0f}}); f64(S::kChanceD98, 100); a.set8(W::kMeterFlags, 4); }, 0},
        {"10", 10, [] {}, 600},
        {"10, X ahead", 10, [&] { a.set16(W::kMeter, 80); }, 800},
        {"11", 11, [&] { pbyte(a, 0x06, 2); f64(S::kChanceDA8, 1000), f64(S::kChanceDA0, 0.5); }, 250},
        {"11, zero divisor", 11, [&] { pbyte(a, 0x06, 4); f64(S::kChanceDA8, 1000), f64(S::kChanceDA0, 0.5); }, 0},
        {"12, mode flag", 12, [&] { a.set8(W::kMeterFlags, 4); }, 1000},
        {"12, group 3", 12, [&] { pbyte(b, 0x15, 9), pbyte(a, 0x15, 3); }, 303},
        {"12, group 1", 12, [&] { pbyte(b, 0x15, 3), pbyte(a, 0x15, 3); }, 103},
        {"12, group 0", 12, [&] { pbyte(b, 0x15, 0), pbyte(a, 0x15, 3); }, 3},
        {"13", 13, [&] { rows4(S::kChance13, {{-32768, 130}}); }, 130},
        {"14", 14, [&] { f64(S::kChanceDB8, 1000), f64(S::kChanceDB0, 7.5); }, 500},
        {"15 by +0x30", 15, [&] { rows4(S::kChance15, {{36, 1}, {35, 150}}); a.set16(W::kPress, 35); }, 150},
        {"16", 16, [] {}, 700},
        {"17", 17, [] {}, 500},
        {"18", 18, [] {}, 600},
        {"19", 19, [&] { a.set8(0x79, 3); }, 300},
        {"20, clamped up", 20, [&] { a.set8(0x79, 11); }, 1000},
        {"20, negative", 20, [&] { a.set8(0x79, uint8_t(int8_t(-2))); }, 0},
    };
    for (const Case& c : cases) {
        reset();
        // Kind 12 has four groups of five 4-byte rows, hence 20 bytes apart. The filled numbers
        // name their own place: 303 is group 3, third row. The group follows Y's profile byte
        // +0x15 less X's, where 6 gives group 3, 0 gives group 1 and -3 gives group 0.
        for (uint32_t g = 0; g < 4; ++g) {
            rows4(S::kChance12 + 20 * g, {{100, float(100 * g + 1)}, {50, float(100 * g + 2)}, {20, float(100 * g + 3)},
                                          {0, float(100 * g + 4)}, {-32768, float(100 * g + 5)}});
        }
        // Runs after the kind 12 tables are filled, so a case may replace any of the common
        // values.
        c.set();
        expect_chance(c.kind, c.chance, c.name);
    }
}

} // namespace
