// The wrestler record's accessors: factors, value and its changes, the
// change display, recovery, the meter with its states and operations, the
// meter display and bringing a waiting wrestler in.
#include <functional>

#include "match_kit.hpp"

// Calls the record routines one at a time by address, on a record whose fields the test has just
// set, then compares the fields, the returned word and the number of random draws with worked
// values. The Record fixture enters wrestlers 0 and 1 and gives short setters for the value and
// meter fields. SwitchIn builds on it with two waiting wrestlers and pending requests. Many tests
// run a table of cases over the same record, so each pass must put back the fields its routine
// reads or changes, or a case sees what the one before it left.
GAME_DECL(80130650);
GAME_DECL(8013067C);
GAME_DECL(801306C0);
GAME_DECL(8013070C);
GAME_DECL(80130730);
GAME_DECL(801308E0);
GAME_DECL(80130968);
GAME_DECL(801309F4);
GAME_DECL(80130C68);
GAME_DECL(80130D00);
GAME_DECL(80130D34);
GAME_DECL(80130D70);
GAME_DECL(80130EC8);
GAME_DECL(8013100C);

namespace {

using namespace match_test;

// Guest address handed to the meter display as the place for its two halfword results.
constexpr uint32_t kOut = 0x80200000;

// Meter states in byte +0x6F.
constexpr uint8_t kEmpty = 1, kFull = 2, kBoost = 4, kExtra = 8, kShowing = 0x20;

// Most tests work on r, which is wrestler 0. Wrestler 1 is entered too because some results depend
// on the opponent, such as the drift of the meter.
class Record : public MatchTest {
protected:
    Wrestler r = Wrestler(nullptr, 0);
    void SetUp() override {
        MatchTest::SetUp();
        seed_pool(0x600D, 0);
        r = enter(0);
        enter(1);
    }
    // Sets meter, state byte and countdown together, because the meter routines decide on the
    // combination. A stale countdown or state bit from an earlier step would change the result.
    void meter(int16_t m, uint8_t flags, int16_t countdown) {
        r.set16(W::kMeter, uint16_t(m)).set8(W::kMeterFlags, flags).set16(W::kMeterCountdown, uint16_t(countdown));
    }
    // Returns the routine's v0, which the operation table checks along with the fields.
    uint32_t op(uint32_t n) { return call(func_801309F4, {r.addr(), n}); }
    // The casts keep the 16-bit pattern, so negative values and ceilings can be stored as well.
    void value(int16_t v, int16_t ceiling) { r.set16(W::kValue, uint16_t(v)).set16(W::kCeiling, uint16_t(ceiling)); }
};

// The factors are 10, 20, 30, 40 and 50, so index 3 gives 40 unless a state overrides it. Either
// boost bit alone is enough to turn that into 50.
TEST_F(Record, FactorsReadFiftyInTheBoostStatesAndNeverDropBelowZero) {
    for (uint32_t i = 0; i < 5; ++i) r.setf(W::kFactors + 4 * i, 10.0f * float(i + 1));
    EXPECT_EQ(call_float(func_80130650, {r.addr(), 3}), 40.0f);
    for (uint8_t flags : {kBoost, kExtra, uint8_t(kBoost | kExtra)}) {
        r.set8(W::kMeterFlags, flags);
        EXPECT_EQ(call_float(func_80130650, {r.addr(), 3}), 50.0f);
    }
    // The full state is no boost state: the stored factor comes back.
    r.set8(W::kMeterFlags, kFull);
    EXPECT_EQ(call_float(func_80130650, {r.addr(), 0}), 10.0f);

    // The change is a float passed as its bit pattern in an integer argument. 20 - 5.5 leaves
    // 14.5, and the next change of -100 would give -85.5, which is held at 0.
    call(func_8013067C, {r.addr(), 1, float_to_bits(-5.5f)});
    EXPECT_EQ(r.f32(W::kFactors + 4), 14.5f);
    call(func_8013067C, {r.addr(), 1, float_to_bits(-100.0f)});
    EXPECT_EQ(r.f32(W::kFactors + 4), 0.0f);
    // The neighbouring factor must stay as it was, which shows that the index picks one 4-byte
    // entry.
    EXPECT_EQ(r.f32(W::kFactors), 10.0f);
}

TEST_F(Record, ValueReadTakesTheCeilingInTheBoostStates) {
    value(30, 120);
    EXPECT_EQ(call(func_8013070C, {r.addr()}), 30u);
    r.set8(W::kMeterFlags, kExtra);
    EXPECT_EQ(call(func_8013070C, {r.addr()}), 120u);
    // The extra bit is still set from the step above, so the ceiling is read again. The negative
    // ceiling must come back sign-extended to 32 bits, not as 0xFFF7.
    value(-4, -9);
    EXPECT_EQ(int32_t(call(func_8013070C, {r.addr()})), -9);
}

// Mode 0 changes the value and notes the change for the display, mode 1 changes it silently, and
// mode 2 notes it and leaves the value alone.
TEST_F(Record, ValueChanges) {
    struct Case {
        int32_t mode;
        int16_t value, ceiling;
        int32_t change;
        // The size is the magnitude of the change asked for, not of the part that fitted: 20 - 30
        // stops at 0 but still notes 30. The countdown starts at 30 for a loss and is 0 for a
        // gain.
        int16_t after, size, countdown;
        bool showing;
    };
    for (const Case c : {
             // 50 - 10 gives 40, notes a size of 10 and starts the 30-frame display with its
             // showing bit.
             Case{0, 50, 100, -10, 40, 10, 30, true},
             Case{0, 50, 70, 30, 70, 30, 0, false},    // held at the ceiling
             Case{0, 20, 100, -30, 0, 30, 30, true},   // held at 0
             Case{1, 50, 100, -10, 40, 0, 0, false},   // mode 1 notes nothing
             Case{2, 50, 100, -10, 50, 10, 30, true},  // mode 2 only notes
             Case{0, 32767, 32767, 1, 0, 1, 0, false}, // the 16-bit sum wraps below 0: held at 0
         }) {
        value(c.value, c.ceiling);
        // Clears what an earlier case noted, so that a silent mode is seen to write nothing. The
        // zero state byte also keeps the boost states out of these cases.
        r.set16(W::kChangeSize, 0).set16(W::kChangeCountdown, 0).set8(W::kMeterFlags, 0);
        call(func_80130730, {r.addr(), uint32_t(c.change), uint32_t(c.mode)});
        EXPECT_EQ(r.s16(W::kValue), c.after) << c.value << " + " << c.change << " mode " << c.mode;
        EXPECT_EQ(r.s16(W::kChangeSize), c.size);
        EXPECT_EQ(r.s16(W::kChangeCountdown), c.countdown);
        EXPECT_EQ((r.u8(W::kMeterFlags) & kShowing) != 0, c.showing);
    }
}

// When the value reaches 0, wrestlers 0 and 1 may set a request bit from a table with one halfword
// for each of them. Option 0x100 allows this. Option 0x1000 lowers the chance from 500 to 250 per
// mille and adds the after bit, which is set whether or not the draw passes and blocks any later
// draw.
TEST_F(Record, RunningOutMayRequestAWaitingWrestler) {
    w16(M::Data::kEntryOnEmpty, 0x0001), w16(M::Data::kEntryOnEmpty + 2, 0x0002);
    w16(M::Data::kEntryAfterEmpty, 0x0100), w16(M::Data::kEntryAfterEmpty + 2, 0x0200);
    count_draws();
    struct Case {
        int index;
        uint32_t options;
        uint16_t bits_before;
        int16_t pool;
        uint16_t bits_after;
        int draws;
    };
    for (const Case c : {
             Case{2, 0x1100, 0, 0, 0, 0},             // wrestlers 2 and 3 never request
             Case{0, 0x0000, 0, 0, 0, 0},             // nor without option 0x100
             Case{0, 0x0100, 0, 500, 0x0001, 1},      // 500 per mille, passed
             Case{1, 0x0100, 0, 501, 0x0000, 1},      // failed
             Case{0, 0x1100, 0, 250, 0x0101, 1},      // 250 per mille, then the after bit
             Case{1, 0x1100, 0, 251, 0x0200, 1},      // failed: the after bit alone
             Case{1, 0x1100, 0x0200, 0, 0x0200, 0},   // after bit already there: nothing
         }) {
        Wrestler w = wrestler(c.index);
        // The fixture enters wrestlers 0 and 1 alone, so 2 needs a filled record before its value
        // can run out.
        if (c.index > 1) w = enter(c.index);
        // 5 - 10 falls below 0, so each case reaches the running-out path and ends with the value
        // held at 0.
        w.set16(W::kValue, 5).set16(W::kCeiling, 100);
        w32(M::kOptionWord, c.options);
        w16(M::kEntryBits, c.bits_before);
        // Gives the draws a known number. A draw equal to the chance still passes: 500 passes
        // against 500 and 501 fails.
        fill_pool(c.pool);
        const int before = draws();
        call(func_80130730, {w.addr(), uint32_t(-10), 0});
        EXPECT_EQ(w.s16(W::kValue), 0);
        EXPECT_EQ(w16(M::kEntryBits), c.bits_after) << "wrestler " << c.index << " options " << c.options;
        // Counting draws matters as much as the bits, because an extra draw would shift the random
        // numbers that later code gets.
        EXPECT_EQ(draws() - before, c.draws);
    }
}

// With argument 1 the showing bit is set on the calls that take the countdown from 2 to 1 and from
// 1 to 0, and is cleared on the next call, which finds 0 already there. A countdown of 2 therefore
// shows for two calls.
TEST_F(Record, ChangeDisplayCountsDown) {
    r.set16(W::kChangeCountdown, 2).set8(W::kMeterFlags, kFull);
    call(func_801306C0, {r.addr(), 1});
    EXPECT_EQ(r.s16(W::kChangeCountdown), 1);
    EXPECT_EQ(r.u8(W::kMeterFlags), kFull | kShowing);
    call(func_801306C0, {r.addr(), 1});
    EXPECT_EQ(r.s16(W::kChangeCountdown), 0);
    EXPECT_EQ(r.u8(W::kMeterFlags), kFull | kShowing);
    call(func_801306C0, {r.addr(), 1});
    EXPECT_EQ(r.s16(W::kChangeCountdown), 0);
    EXPECT_EQ(r.u8(W::kMeterFlags), kFull);
    // Argument 2 leaves the countdown alone, and argument 0 drops it to 0 at once.
    r.set16(W::kChangeCountdown, 9);
    call(func_801306C0, {r.addr(), 2});
    EXPECT_EQ(r.s16(W::kChangeCountdown), 9);
    call(func_801306C0, {r.addr(), 0});
    EXPECT_EQ(r.s16(W::kChangeCountdown), 0);
}

// The counter gains one per call with argument 1, and the call that reaches the period applies the
// row's amount and sets the counter back to 0. Recovery flag 0x02 selects the slow amount and a
// period of 90 instead of 60.
TEST_F(Record, RecoveryRaisesTheValueOncePerPeriod) {
    const uint32_t row = r.u32(W::kParamRow);
    w8(row + M::Param::kRecovery, 3);
    // The amount is a signed byte, so a row can also drain the value: -2 takes 50 to 48, where 3
    // takes it to 53.
    w8(row + M::Param::kSlowRecovery, uint8_t(-2));
    for (bool slow : {false, true}) {
        value(50, 100);
        r.set8(W::kRecoveryFlags, slow ? 0x02 : 0).set16(W::kChangeSize, 0);
        // Argument 0 restarts the counter, so the period is counted from a known start.
        call(func_801308E0, {r.addr(), 0});
        const int period = slow ? 90 : 60;
        // Stops one call short of the period, to show that nothing is applied early.
        for (int f = 1; f < period; ++f) call(func_801308E0, {r.addr(), 1});
        EXPECT_EQ(r.s16(W::kValue), 50);
        EXPECT_EQ(r.s16(W::kRecovery), period - 1);
        call(func_801308E0, {r.addr(), 1});
        EXPECT_EQ(r.s16(W::kValue), slow ? 48 : 53);
        EXPECT_EQ(r.s16(W::kRecovery), 0);
        EXPECT_EQ(r.s16(W::kChangeSize), 0) << "recovery does not show";
    }
    // A counter left past the period restarts at once.
    r.set8(W::kRecoveryFlags, 0).set16(W::kRecovery, 80);
    // 80 is within the slow period but past the normal one, which can happen when the slow flag is
    // cleared halfway. The comparison must accept a counter beyond the period, since waiting for
    // exactly 60 would let it run on.
    call(func_801308E0, {r.addr(), 1});
    EXPECT_EQ(r.s16(W::kRecovery), 0);
}

// A change counts only while no state bit is set. Reaching 100 starts the full state for 600
// frames and reaching 0 the empty state for 300. With control bit 0 the meter stops at 99 and so
// never becomes full here. The change is cut to its low halfword: 0x10010 acts as 16, and 50 + 16
// is 66.
TEST_F(Record, MeterChanges) {
    struct Case {
        int16_t meter;
        uint8_t flags, control;
        int32_t change;
        int16_t after;
        uint8_t flags_after;
        int16_t countdown;
    };
    for (const Case c : {
             Case{95, 0, 0x01, 10, 99, 0, 7},        // stops at 99: no full state
             Case{95, 0, 0x00, 10, 100, kFull, 600},
             Case{5, 0, 0x00, -10, 0, kEmpty, 300},
             Case{50, 0, 0x00, 0x10010, 66, 0, 7},   // a halfword change
             Case{50, kFull, 0, 10, 50, kFull, 7},   // ignored in every state
             Case{50, kExtra, 0, -60, 50, kExtra, 7},
         }) {
        // The countdown starts at 7, a value none of the states sets, so a 7 afterwards proves it
        // was not touched.
        meter(c.meter, c.flags, 7);
        r.set8(W::kControl, c.control);
        call(func_80130968, {r.addr(), uint32_t(c.change)});
        EXPECT_EQ(r.s16(W::kMeter), c.after) << c.meter << " + " << c.change;
        EXPECT_EQ(r.u8(W::kMeterFlags), c.flags_after);
        EXPECT_EQ(r.s16(W::kMeterCountdown), c.countdown);
    }
}

// Operation 0 restarts the countdown at 120, 1 drifts the meter towards the middle, 2 runs down a
// state, 3 takes 60 frames off a full state, 4 forces the empty state and 5 turns a full state
// into a boost. The other numbers in the table do nothing. In these cases v0 is 1 only when a
// boost starts.
TEST_F(Record, MeterOperations) {
    struct Case {
        uint32_t op;
        int16_t meter;
        uint8_t flags;
        int16_t countdown;
        int16_t meter_after;
        uint8_t flags_after;
        int16_t countdown_after;
        uint32_t v0;
    };
    for (const Case c : {
             Case{0, 40, kFull, 5, 40, kFull, 120, 0},
             Case{1, 49, 0, 1, 51, 0, 120, 0},           // drift: +2 from 31 to 49
             Case{1, 30, 0, 1, 33, 0, 120, 0},           // +3 below 31
             Case{1, 31, 0, 1, 33, 0, 120, 0},
             Case{1, 50, 0, 1, 50, 0, 120, 0},
             Case{1, 60, 0, 1, 59, 0, 120, 0},
             Case{1, 60, 0, 5, 60, 0, 4, 0},             // between ticks
             Case{1, 60, kBoost, 1, 60, kBoost, 1, 0},   // not in a meter state
             Case{2, 10, kEmpty, 1, 40, 0, 120, 0},      // expiry
             Case{2, 90, kFull, 1, 70, 0, 120, 0},
             Case{2, 90, uint8_t(kBoost | kExtra), 1, 60, 0, 120, 0},
             Case{2, 100, kFull, 5, 100, kFull, 4, 0},   // still running
             Case{2, 99, kFull, 5, 99, 0, 120, 0},       // full ends once it drops
             Case{2, 30, kExtra, 5, 30, kExtra, 5, 0},   // bit 3 alone does not count down
             Case{3, 0, kFull, 500, 0, kFull, 440, 0},
             Case{3, 0, kEmpty, 500, 0, kEmpty, 500, 0},
             Case{4, 70, kFull, 9, 0, kEmpty, 300, 0},
             Case{5, 100, kFull, 9, 100, kBoost, 600, 1},
             Case{5, 100, kEmpty, 9, 100, kEmpty, 9, 0},
             Case{7, 50, kFull, 9, 50, kFull, 9, 0},
             Case{0xFFFFFFFF, 50, kFull, 9, 50, kFull, 9, 0},
         }) {
        // Each case sets all three fields, as one operation can rewrite the meter, its state and
        // its countdown together.
        meter(c.meter, c.flags, c.countdown);
        EXPECT_EQ(op(c.op), c.v0) << "operation " << c.op << " meter " << c.meter;
        EXPECT_EQ(r.s16(W::kMeter), c.meter_after) << "operation " << c.op << " meter " << c.meter;
        EXPECT_EQ(r.u8(W::kMeterFlags), c.flags_after) << "operation " << c.op << " meter " << c.meter;
        EXPECT_EQ(r.s16(W::kMeterCountdown), c.countdown_after) << "operation " << c.op << " meter " << c.meter;
    }
}

// Starting from 49, the first tick adds 2 and overshoots to 51, and the next takes 1 off and lands
// on 50, where the drift rests.
TEST_F(Record, DriftTicksEvery120FramesAndFallsAgainstAPassiveOpponent) {
    meter(49, 0, 120);
    for (int f = 0; f < 119; ++f) op(1);
    EXPECT_EQ(r.s16(W::kMeter), 49);
    op(1);
    EXPECT_EQ(r.s16(W::kMeter), 51);
    for (int f = 0; f < 120; ++f) op(1);
    EXPECT_EQ(r.s16(W::kMeter), 50);

    // With +0x5C bit 5 and the opponent's clear: 8 down, at least 1 left.
    r.set16(W::kFlagsA, 0x20);
    // A countdown of 1 makes the next call a tick. 20 - 8 gives 12, while 5 - 8 would be negative
    // and is held at 1, so this drift cannot start the empty state.
    meter(20, 0, 1);
    op(1);
    EXPECT_EQ(r.s16(W::kMeter), 12);
    meter(5, 0, 1);
    op(1);
    EXPECT_EQ(r.s16(W::kMeter), 1);
    // Once the opponent has the bit too, the ordinary drift returns: 20 is below 31 and gains 3.
    wrestler(1).set16(W::kFlagsA, 0x20);
    meter(20, 0, 1);
    op(1);
    EXPECT_EQ(r.s16(W::kMeter), 23);
}

// The grant needs a running boost without the extra bit, recovery flag 0x04 still clear, and a row
// bit that matches the area: row bit 0x04 goes with area bit 0x08, and 0x08 with 0x40. Granting
// sets flag 0x04, which refuses a second grant.
TEST_F(Record, ExtraBitIsGrantedOnceAndItsBoostExpiresAfter300Frames) {
    const uint32_t row = r.u32(W::kParamRow);
    struct Case {
        uint8_t flags, recovery;
        uint16_t row_bits, area;
        bool granted;
    };
    for (const Case c : {Case{kBoost, 0, 0x04, 0x08, true}, Case{kBoost, 0, 0x08, 0x40, true},
                         Case{kFull, 0, 0x04, 0x08, false}, Case{uint8_t(kBoost | kExtra), 0, 0x04, 0x08, false},
                         Case{kBoost, 0x04, 0x04, 0x08, false}, Case{kBoost, 0, 0x03, 0x08, false},
                         Case{kBoost, 0, 0x04, 0x10, false}}) {
        meter(100, c.flags, 500);
        r.set8(W::kRecoveryFlags, c.recovery).set16(W::kFlagsA, c.area);
        w16(row + M::Param::kExtraBits, c.row_bits);
        op(6);
        // Tests for a newly set bit, since one case starts with the extra bit already on and must
        // not count as a grant.
        EXPECT_EQ((r.u8(W::kMeterFlags) & kExtra) != 0 && (c.flags & kExtra) == 0, c.granted);
        EXPECT_EQ(r.s16(W::kMeterCountdown), c.granted ? 300 : 500);
        EXPECT_EQ((r.u8(W::kRecoveryFlags) & 0x04) != 0, c.granted || (c.recovery & 0x04) != 0);
    }
    // Follows one grant to its end. The grant cuts the countdown from 500 to 300, 299 calls of
    // operation 2 leave both bits on, and the 300th clears them and puts the meter at 60.
    meter(100, kBoost, 500);
    r.set8(W::kRecoveryFlags, 0).set16(W::kFlagsA, 0x08);
    w16(row + M::Param::kExtraBits, 0x04);
    op(6);
    for (int f = 0; f < 299; ++f) op(2);
    EXPECT_EQ(r.u8(W::kMeterFlags), kBoost | kExtra);
    op(2);
    EXPECT_EQ(r.s16(W::kMeter), 60);
    EXPECT_EQ(r.u8(W::kMeterFlags), 0);
}

// Outside the empty and boost states the number shown is held between 1 and 99, so 150 shows as 99
// and -5 as 1. Those two states show the raw meter. The second halfword is the countdown during a
// boost and 0 in the other cases.
TEST_F(Record, MeterDisplay) {
    struct Case {
        int16_t meter;
        uint8_t flags;
        uint16_t shown, second;
        uint32_t v0;
    };
    for (const Case c : {Case{150, 0, 99, 0, 0}, Case{100, kFull, 99, 0, 0}, Case{0, 0, 1, 0, 0}, Case{-5, 0, 1, 0, 0},
                         Case{0, kEmpty, 0, 0, 0}, Case{-5, kEmpty, uint16_t(-5), 0, 0}, Case{42, 0x10, 42, 0, 1},
                         Case{100, kBoost, 100, 555, 0}}) {
        meter(c.meter, c.flags, 555);
        // Fills both halfwords with a pattern no case expects, so a result that is not written
        // shows up.
        w32(kOut, 0xAAAAAAAA);
        EXPECT_EQ(call(func_80130C68, {0, kOut, kOut + 2}), c.v0);
        EXPECT_EQ(w16(kOut), c.shown) << c.meter;
        EXPECT_EQ(w16(kOut + 2), c.second) << c.meter;
    }
    for (uint8_t flags : {uint8_t(0), kFull, kExtra, uint8_t(kFull | kExtra)}) {
        wrestler(1).set8(W::kMeterFlags, flags);
        // Both queries take a wrestler index, not a record address, and return 1 or 0 rather than
        // the masked bit.
        EXPECT_EQ(call(func_80130D00, {1}), (flags & kFull) != 0 ? 1u : 0u);
        EXPECT_EQ(call(func_80130D34, {1}), (flags & kExtra) != 0 ? 1u : 0u);
    }
}

// With control bit 0x02 set, switch bit 1 survives from a ceiling of 248 upwards. Without that
// control bit the ceiling does not matter, and a bit that was clear is not added.
TEST_F(Record, CeilingRuleKeepsBitOneOnlyAbove247) {
    struct Case {
        uint8_t control, flags;
        int16_t ceiling;
        uint8_t after;
    };
    for (const Case c : {Case{0x02, 0x03, 247, 0x01}, Case{0x02, 0x03, 248, 0x03}, Case{0x00, 0x03, 100, 0x03},
                         Case{0x02, 0x01, 100, 0x01}}) {
        r.set8(W::kControl, c.control).set8(W::kSwitch, c.flags).set16(W::kCeiling, uint16_t(c.ceiling));
        call(func_8013100C, {r.addr()});
        EXPECT_EQ(r.u8(W::kSwitch), c.after) << c.ceiling;
    }
}

// Record 2 replaces record 0 and record 3 replaces record 1, so each waiting wrestler has a fixed
// side.
class SwitchIn : public Record {
protected:
    void SetUp() override {
        Record::SetUp();
        arrange();
    }
    // Wrestlers 0 (state 1) and 1 (state 52) active, 2 and 3 waiting, both
    // sides requested.
    void arrange() {
        // Can be called again in the middle of a test. It clears the options and rule word, so a
        // test that needs them must set them after this call.
        w32(M::kOptionWord, 0);
        w32(M::kRuleWord, 0);
        w8(M::kStateByte, 0);
        enter(0).state(1);
        w16(M::Data::kEntryBringIn, 0x0010);
        w16(M::Data::kEntryBringIn + 2, 0x0020);
        enter(1).state(52);
        // Different entry slots on the two sides show whose slot the newcomer took.
        wrestler(0).set16(W::kEntrySlot, 7);
        wrestler(1).set16(W::kEntrySlot, 9);
        waiting(2);
        waiting(3);
        // 0x10 and 0x20 are the two sides' requests from the table above. 0x01 is an unrelated bit
        // that must survive the entry.
        w16(M::kEntryBits, 0x0031);
    }
    // Entering first fills the record, and leaving then frees its slot. Control bit 0x02 is what
    // lets the wrestler come in later.
    void waiting(int k) {
        enter(k).set8(W::kControl, 0x02);
        leave(k);
    }
};

TEST_F(SwitchIn, AWaitingWrestlerComesInForItsSide) {
    EXPECT_EQ(call(func_80130EC8, {2}), 1u);
    const Wrestler in = wrestler(2);
    EXPECT_EQ(in.s16(W::kSlot), 7);
    EXPECT_EQ(in.state(), 167);
    EXPECT_EQ(in.sub_state(), 10);
    EXPECT_EQ(in.u16(W::kFlagsB) & 0x0011, 0x0011) << "re-step set";
    EXPECT_EQ(wrestler(0).u8(W::kSwitch) & 0x08, 0x08);
    // One entry drops both sides' requests, 0x10 and 0x20, so the other waiting wrestler does not
    // follow on the same request.
    EXPECT_EQ(w16(M::kEntryBits), 0x0001);
}

// Each case breaks one condition of an arrangement that would otherwise succeed, so a refusal can
// be put down to that condition.
TEST_F(SwitchIn, RefusalsChangeNothing) {
    struct Case {
        const char* why;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"state byte bit 6", [this] { w8(M::kStateByte, 0x40); }},
        {"already in use", [this] { wrestler(2).set16(W::kSlot, 2); }},
        {"not allowed in", [this] { wrestler(2).set8(W::kControl, 0); }},
        {"no request bit", [this] { w16(M::kEntryBits, 0x0020); }},
        {"side busy", [this] { wrestler(0).state(3); }},
    };
    for (const Case& c : cases) {
        arrange();
        c.arrange();
        // Taken after the case has made its change, so the comparison covers what the call itself
        // writes to the four records.
        const auto before = snapshot(M::kRecords, 4 * M::kRecordSize);
        const uint16_t bits = w16(M::kEntryBits);
        EXPECT_EQ(call(func_80130EC8, {2}), 0u) << c.why;
        EXPECT_EQ(snapshot(M::kRecords, 4 * M::kRecordSize), before) << c.why;
        EXPECT_EQ(w16(M::kEntryBits), bits) << c.why;
    }
}

// The draw decides which side is tried first. As the first entry clears both requests, the side
// tried second stays out with slot -1.
TEST_F(SwitchIn, TheFrameCheckTriesBothSidesInADrawnOrder) {
    w32(M::kOptionWord, 0x100);
    w32(M::kRuleWord, 0x200);
    // Passed draw: 2 first.
    fill_pool(0);
    call(func_80130D70, {});
    EXPECT_EQ(wrestler(2).state(), 167);
    EXPECT_EQ(wrestler(3).s16(W::kSlot), -1);
    // Failed draw: 3 first; its side (record 1) is in state 52.
    arrange();
    // arrange() has cleared both words, so they are set again before the second round.
    w32(M::kOptionWord, 0x100);
    w32(M::kRuleWord, 0x200);
    fill_pool(999);
    call(func_80130D70, {});
    EXPECT_EQ(wrestler(3).state(), 167);
    EXPECT_EQ(wrestler(3).s16(W::kSlot), 9);
    EXPECT_EQ(wrestler(2).s16(W::kSlot), -1);
}

// A request in switch bit 0 is served in state 1 with area bit 0x20 or in state 52 with area bit
// 0x40. Serving moves the wrestler to state 167 and clears bit 0 in both the switch byte and the
// other flag word, whose bit 1 stays.
TEST_F(SwitchIn, SwitchRequestsAreServedWhenNobodyCameIn) {
    struct Case {
        int16_t state;
        uint16_t area;
        bool served;
    };
    int k = 0;
    for (const Case c : {Case{1, 0x20, true}, Case{52, 0x40, true}, Case{2, 0x20, false}, Case{1, 0x10, false}}) {
        arrange();
        w32(M::kOptionWord, 0x400);
        // Alternates between records 0 and 1, so one served case falls on each side.
        Wrestler w = wrestler(k % 2);
        w.state(c.state).set16(W::kFlagsA, c.area).set8(W::kSwitch, 0x01).set16(W::kFlags68, 0x0003);
        call(func_80130D70, {});
        EXPECT_EQ(w.state(), c.served ? 167 : c.state) << c.state;
        EXPECT_EQ(w.u8(W::kSwitch), c.served ? 0 : 1);
        EXPECT_EQ(w.u16(W::kFlags68), c.served ? 0x0002 : 0x0003);
        ++k;
    }
}

} // namespace
