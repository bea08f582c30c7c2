// The timed reaction handler with its two deciding sub-routines, the side
// and direction choosers and the third-wrestler tests.
#include <algorithm>
#include <set>

#include "planner_handler_fixture.hpp"

// Runs the timed reaction handler and the routines around it on prepared memory, with scripted
// chances and draws, and compares the input, state and step they leave behind. The handler draws a
// delay in its first step, counts it down, then decides on a press, on kept values for a later
// step or on another state. The decision tests put fakes in place of seven routines, so that a row
// controls their answers, and most of those routines then have tests of their own. Cases in a loop
// share one context, so they restore the fields that an earlier case may have changed.
GAME_DECL(80111FE0);
GAME_DECL(80112AD8);
GAME_DECL(80113380);
GAME_DECL(8011361C);
GAME_DECL(80113A58);
GAME_DECL(801139AC);
GAME_DECL(80113764);
GAME_DECL(80113B5C);
GAME_DECL(80113CA0);
GAME_DECL(80113E78);
GAME_DECL(80113EE8);

namespace {

using namespace planner_test;

// State 7 is none of the states these tests expect as a result (0, 29, 30, 113, 114, 124, 125,
// 130, 135), so staying in the state can't be mistaken for a switch.
constexpr int32_t kStart = 7;

class ReactionTest : public HandlerTest {
protected:
    void SetUp() override {
        HandlerTest::SetUp();
        button_tables();
        start(kStart);
    }
    uint32_t param() const { return block(0); }
    void flag_word(uint32_t f) { self.set32(W::kFlags50, f); }
    uint8_t kept_stick() const { return cb(PC::kKeptStick); }
    // The halfword is read as signed, so a kept A+B of 0xC000 would come back as -16384. The cast
    // makes it comparable with plain button values.
    uint16_t kept_value() const { return uint16_t(ch(PC::kKeptButtons)); }
    // The table loops run on one context. Without this, a button or stick kept by one row could
    // pass as the result of the next, and the rows that expect nothing kept would fail.
    void put_clear() {
        set_ch(PC::kKeptButtons, 0);
        set_cb(PC::kKeptStick, 0);
    }
};

// The delay runs from base - spread to base + spread - 1, the upper end being left out. Base 15
// with spread 7 gives 8 to 21, which is 14 values, and base 40 with spread 10 gives 30 to 49.
TEST_F(ReactionTest, DelayRangesFromTheSeededPool) {
    // The opponent's meter bit 2: base 15, spread 7, one draw: 8-21.
    other.set8(W::kMeterFlags, 0x04);
    std::set<int32_t> seen;
    for (int n = 0; n < 300; ++n) {
        start(kStart);
        mark_draws();
        frame(func_80111FE0);
        EXPECT_EQ(draws_since(), 1);
        seen.insert(cs(PC::kTimer));
    }
    EXPECT_EQ(*seen.begin(), 8);
    EXPECT_EQ(*seen.rbegin(), 21);
    EXPECT_EQ(seen.size(), 14u);
    // Otherwise the table by byte +0x15 / 3 (40 +- 10 here), or base 15 and
    // spread 5 (10-19) on the chance of 100: two draws either way.
    other.set8(W::kMeterFlags, 0);
    w8(param() + 0x15, 5); // 5 / 3 = 1
    // Both tables hold halfwords, so index 1 lies 2 bytes in. The first table supplies the base
    // and the second the spread.
    w16(0x80153198 + 2, 40), w16(0x801531A4 + 2, 10);
    std::set<int32_t> fixed, table;
    for (int n = 0; n < 600; ++n) {
        start(kStart);
        mark_draws();
        frame(func_80111FE0);
        // The chance of 100 takes one draw from the pool and the spread takes the other. With
        // meter bit 2 set the chance is skipped, which is why the loop above counts one.
        EXPECT_EQ(draws_since(), 2);
        // The two ranges, 10-19 and 30-49, don't overlap, so 30 tells which branch was taken.
        // Other table values would need a new dividing line.
        const int32_t v = cs(PC::kTimer);
        (v < 30 ? fixed : table).insert(v);
    }
    EXPECT_EQ(*fixed.begin(), 10);
    EXPECT_EQ(*fixed.rbegin(), 19);
    EXPECT_EQ(*table.begin(), 30);
    EXPECT_EQ(*table.rbegin(), 49);
}

// With spread 0 the drawn 777 has no influence and the timer is exactly the base, 25. The draw is
// consumed all the same, so the pool advances as it does for other spreads.
TEST_F(ReactionTest, ZeroSpreadGivesTheBaseAndStillDraws) {
    w8(param() + 0x15, 0);
    w16(0x80153198, 25), w16(0x801531A4, 0);
    // A failed chance selects the table; success would give base 15 with spread 5 instead.
    chances({false});
    draws({777});
    EXPECT_EQ(frame(func_80111FE0), (Planned{0, 0, 0, kStart, 1}));
    EXPECT_EQ(cs(PC::kTimer), 25);
    EXPECT_EQ(drawn, 1);
    EXPECT_EQ(asked, (std::vector<int32_t>{100}));
}

TEST_F(ReactionTest, DecisionOnTheCallThatMakesTheCountNegative) {
    // Flag word 0: every test fails and the decision is state 29.
    chances({});
    draws({});
    start(kStart, 1);
    // The count goes 2, 1, 0, -1: the first two calls leave 1 and 0 and keep waiting, and the
    // third makes it negative and decides.
    set_cw(PC::kTimer, 2);
    run_frames(func_80111FE0, {{13, 0, {0, 0, 0, kStart, 1}}, {13, 0, {0, 0, 0, kStart, 1}}, {13, 0, {0, 0, 0, 29, 0}}});
    EXPECT_EQ(asked, (std::vector<int32_t>{100}));
    start(kStart, 1);
    // Code 14 instead of 13 during the countdown abandons the reaction for state 0, without a
    // decision.
    run_frames(func_80111FE0, {{14, 0, {0, 0, 0, 0, 0}}});
}

// Isolates the handler's own choices by faking the seven routines it consults. The fakes hold
// pointers to the members below and read them at call time, so a test can change an answer between
// two frames without installing the fake again.
class ReactionDecision : public ReactionTest {
protected:
    // The defaults mean that no routine has anything to offer. For s61c that is -1, because 0
    // would be a valid reference point.
    int32_t ad8 = 0, b5c = 0, ca0 = 0, s380 = 0, s61c = -1, s9ac = 0, s764 = 0;
    void SetUp() override {
        ReactionTest::SetUp();
        auto answer = [this](uint32_t vram, int32_t* v) {
            fake(vram, [v](uint8_t*, zarnet_context* c) { c->r2 = S32(uint32_t(*v)); });
        };
        answer(0x80112AD8, &ad8), answer(0x80113B5C, &b5c), answer(0x80113CA0, &ca0);
        answer(0x80113380, &s380), answer(0x8011361C, &s61c), answer(0x801139AC, &s9ac);
        answer(0x80113764, &s764);
        set_ch(PC::kOpponentMeter, 50);
    }
};

// Each row runs one deciding frame and compares both the outcome and the exact list of chances
// asked, so a test that is skipped, added or reordered in the handler shows up even if the outcome
// stays the same.
TEST_F(ReactionDecision, DecisionTable) {
    constexpr int32_t kStick = -1; // kept stick 80 and step 2
    constexpr int32_t kPress = -2; // L pressed and held, step 3
    struct Case {
        const char* name;
        uint32_t f, word38, options;
        uint8_t cflags;
        std::vector<int> flagged;
        // An initializer_list refers to its elements without owning them. They live as long as the
        // `cases` array here, but a Case copied out of this scope would be left with a dangling
        // list.
        std::initializer_list<bool> answers;
        // The four kinds of outcome share one integer: negative values are the two markers, values
        // below 0x10000 are 16-bit buttons, and the rest are states. State 29 is stored as 0x1001D
        // and can't collide with the button 0x8000.
        int32_t outcome; // kStick, kPress, a kept button value (step 2) or a state (>= 0x10000 + state)
        std::vector<int32_t> asked;
        // Rows that need these append them in this order. The ending `-1, 0, 1, 0` makes
        // func_80113B5C answer 1 and leads to state 124, while `-1, 0, 0, 1` makes func_80113CA0
        // answer and leads to 125.
        int32_t s61c = -1, s380 = 0, b5c = 0, ca0 = 0;
    };
    auto state = [](int32_t s) { return 0x10000 + s; };
    // "Half" in the names is the upper half of the word at +0x38, shifted down: 0x30000 is half 3,
    // so bits 1 and 2, and 0x2010000 is half 0x201, which contains 0x200.
    const Case cases[] = {
        // The flag word with bit 0 and a bit of 0x10000004.
        {"bit 1, mask 0x80000: L", 0x7, 0x80000, 0, 0, {}, {}, kPress, {}},
        {"bit 1, mask 0xC0000 and 200: L", 0x7, 0xC0000, 0, 0, {}, {true}, kPress, {200}},
        {"bit 1, mask 0xC0000 failed: stick", 0x7, 0xC0000, 0, 0, {}, {false}, kStick, {200}},
        {"bit 1 with 0x400: on to 0x400's stick test", 0x407, 0x80000, 0, 0, {}, {}, 0x8000, {200}},
        {"0x20000, entry 72 and 500: A+B", 0x5, 0x20000, 0, 0, {72}, {true}, 0xC000, {500}},
        {"0x20000 without entry 72: L", 0x5, 0x20000, 0, 0, {}, {}, kPress, {}},
        {"no 0x30000 bits and 200: L", 0x5, 0, 0, 0, {}, {true}, kPress, {200}},
        {"half bits 1 and 2 and 200: L", 0x5, 0x30000, 0, 0, {}, {true}, kPress, {200}},
        {"0x100, entry 129 flagged: A+B", 0x105, 0x10000, 0, 0, {129}, {true}, 0xC000, {500}},
        {"0x100 with 0x80, entry 139 flagged failed, half 0x100: stick", 0x185, 0x1010000, 0, 0, {139}, {false},
         kStick, {500}},
        {"0x100 failed without half 0x80: 29", 0x105, 0x10000, 0, 0, {}, {}, state(29), {0}},
        {"0x200 with half 0x200: stick", 0x205, 0x2010000, 0, 0, {}, {}, kStick, {}},
        {"0x200 without: A", 0x205, 0x10000, 0, 0, {}, {}, 0x8000, {}},
        {"options bit 1 and 700: B", 0x5, 0x10000, 0x2, 0, {}, {true}, 0x4000, {700}},
        {"entry 72 flagged: A+B", 0x5, 0x10000, 0, 0, {72}, {true}, 0xC000, {500}},
        {"with 0x80, entry 83 low meter failed, half 2: stick", 0x85, 0x20000, 0x2, 0, {}, {}, kStick, {0}},
        // Otherwise.
        {"100: L", 0, 0, 0, 0, {}, {true}, kPress, {100}},
        {"0x100 without 0x80, entry 179 and 300: L and state 0", 0x100, 0, 0, 0, {179}, {false, true}, state(0),
         {100, 300}},
        {"0x100 failed, context bit 4 and 50: C Down", 0x100, 0, 0, 0x10, {}, {false, false, true}, 4, {100, 100, 50}},
        {"0x100 with bit 2: a chance of 0: 29", 0x104, 0, 0, 0x10, {}, {false, false}, state(29), {100, 100, 0}},
        {"0x200 and 300: C Down", 0x200, 0, 0, 0, {}, {false, true}, 4, {100, 300}},
        {"0x600 with bit 2, 150 failed: A", 0x604, 0, 0, 0, {}, {false, false}, 0x8000, {100, 150}},
        {"0x80: third wrestler ready: 124", 0x80, 0, 0, 0, {}, {}, state(124), {100}, -1, 0, 1, 0},
        {"0x80: second test: 125", 0x80, 0, 0, 0, {}, {}, state(125), {100}, -1, 0, 0, 1},
        {"0x80: neither: 29", 0x80, 0, 0, 0, {}, {}, state(29), {100}},
        {"bit 2, context bit 4: reference point 2", 0x4, 0, 0, 0x10, {}, {}, state(130), {100}, 2},
        {"bit 2, no point, 250: a side", 0x4, 0, 0, 0x10, {}, {false, true}, 0x0800 | 4, {100, 250}},
        {"bit 2, no point, options and 700: B", 0x4, 0, 0x2, 0x10, {}, {false, false, true}, 0x4000, {100, 250, 700}},
        {"75: a direction", 0, 0, 0, 0x10, {}, {false, true}, 0x1000 + 8 * 5 | 4, {100, 75}},
        {"nothing: 29", 0, 0, 0x2, 0x10, {}, {false, false, false}, state(29), {100, 75, 250}},
    };
    // The fakes answer direction 5 and side 3. The direction row therefore keeps 0x1000 + 8 * 5
    // with C Down, 0x102C, and the side row keeps 0x0800 with C Down, 0x0804.
    s9ac = 5, s764 = 3;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        start(kStart, 1);
        // From 0 the count turns negative on the very next call, so the single frame below is the
        // deciding one.
        set_cw(PC::kTimer, 0);
        put_clear();
        flag_word(k.f);
        w32(param() + 0x38, k.word38);
        w32(param() + M::Param::kOptions, k.options);
        set_cb(PC::kFlags, k.cflags);
        // Removes the flags that earlier rows set. A new row that flags an entry outside this list
        // has to add it here, or the flag leaks into the rows after it.
        for (int n : {72, 83, 129, 139, 178, 179, 204}) flag_entry(0, n, 0);
        for (int n : k.flagged) flag_entry(0, n);
        s61c = k.s61c, s380 = k.s380, b5c = k.b5c, ca0 = k.ca0;
        // Questions beyond the scripted answers come back false, so a row with an empty list can
        // still ask: the rows for states 124 and 125 ask the chance of 100 and see it fail.
        chances(k.answers);
        codes(13, 0);
        const Planned p = frame(func_80111FE0);
        EXPECT_EQ(asked, k.asked);
        if (k.outcome == kPress) {
            EXPECT_EQ(p, (Planned{32, 32, 0, kStart, 3}));
        } else if (k.outcome == kStick) {
            // The deciding frame itself puts out no input. It stores the stick and moves to step
            // 2, which applies it on the following call.
            EXPECT_EQ(p, (Planned{0, 0, 0, kStart, 2}));
            EXPECT_EQ(kept_stick(), 80);
            EXPECT_EQ(kept_value(), 0);
        } else if (k.outcome >= 0x10000) {
            EXPECT_EQ(p.state, k.outcome - 0x10000);
            EXPECT_EQ(p.step, 0);
            // This is the one row in which L is pressed and the state is left in the same frame,
            // so the whole plan is compared and not just state and step.
            if (k.outcome == state(0)) EXPECT_EQ(p, (Planned{32, 32, 0, 0, 0}));
            if (k.outcome == state(130)) EXPECT_EQ(kept_value(), point_button(2) | 4);
        } else {
            EXPECT_EQ(p, (Planned{0, 0, 0, kStart, 2}));
            EXPECT_EQ(kept_value(), uint16_t(k.outcome));
            EXPECT_EQ(kept_stick(), 0);
        }
    }
}

TEST_F(ReactionDecision, EntryPropertiesDecideFirstAndTheKeptValuesArePressed) {
    // The fake does nothing but answer 1. An unchanged plan and an empty list of chances therefore
    // show that the handler returns at once, leaving the result to what func_80112AD8 has set up.
    ad8 = 1;
    entry_number(70);
    flag_word(0);
    chances({});
    start(kStart, 1);
    codes(13, 0);
    EXPECT_EQ(frame(func_80111FE0), (Planned{0, 0, 0, kStart, 1}));
    EXPECT_TRUE(asked.empty());
    // Step 2 presses the kept value and applies the kept stick; 33 waits,
    // 37 leaves to 30.
    start(kStart, 2);
    set_ch(PC::kKeptButtons, 0x4000), set_cb(PC::kKeptStick, 0);
    run_frames(func_80111FE0, {{13, 0, {0x4000, 0x4000, 0, kStart, 2}}, {33, 0, {0, 0, 0, kStart, 2}}});
    set_ch(PC::kKeptButtons, 0), set_cb(PC::kKeptStick, 80);
    run_frames(func_80111FE0, {{13, 0, {0, 0, 80, kStart, 2}}, {37, 0, {0, 0, 0, 30, 0}}});
    // Steps 3 and 4 follow the wrestler's phase through 10 and back.
    start(kStart, 3);
    self.set16(W::kSubState, 9);
    run_frames(func_80111FE0, {{13, 0, {0, 0, 0, kStart, 3}}});
    self.set16(W::kSubState, 10);
    run_frames(func_80111FE0, {{13, 0, {0, 0, 0, kStart, 4}}, {13, 0, {0, 0, 0, kStart, 4}}});
    self.set16(W::kSubState, 9);
    // Falling back from phase 10 returns to step 0 in the same state, so the handler starts over
    // with a fresh delay. In step 3 the same phase 9 just waits, because 10 has not been reached
    // yet.
    run_frames(func_80111FE0, {{13, 0, {0, 0, 0, kStart, 0}}});
    start(kStart, 4);
    run_frames(func_80111FE0, {{12, 0, {0, 0, 0, 0, 0}}});
}

// Calls the real func_80112AD8 by name, although the fixture fakes its address for the handler.
// The routines it calls in turn still meet the fakes, so side 1 comes from s764 and gives 0x0200
// with C Down.
TEST_F(ReactionDecision, EntryPropertyDecisions) {
    s764 = 1;
    set_ch(PC::kSelection, 1);
    self.set8(W::kMeterFlags, 0x04);
    constexpr int32_t kNone = -100, kStickOut = -1, kPressOut = -2;
    struct Case {
        const char* name;
        uint16_t h;
        uint32_t l;
        uint8_t cflags;
        int32_t entry;
        std::initializer_list<int32_t> draws;
        uint32_t result;
        int32_t outcome; // kNone, kStickOut, kPressOut, a kept value, or 0x10000 + state
    };
    // In the 0x1000 rows bit 14 of `h` states which value bit 2 of `l` must have: 0x5000 with 0x4
    // picks a side, while 0x5000 with 0 decides nothing and returns 0.
    const Case cases[] = {
        {"0x600 in the flag word", 0x1008, 0x200, 0x10, 0, {}, 0, kNone},
        {"0x1000 with 0x180", 0x1008, 0x80, 0x10, 0, {}, 0, kNone},
        {"0x1000 without context bit 4", 0x1008, 0, 0, 0, {}, 0, kNone},
        {"0x1000 with bit 3: a side", 0x1008, 0, 0x10, 0, {}, 1, 0x0200 | 4},
        {"0x1000, bit 2 as bit 14 asks: a side", 0x5000, 0x4, 0x10, 0, {}, 1, 0x0200 | 4},
        {"0x1000, bit 2 not as asked", 0x5000, 0, 0x10, 0, {}, 0, kNone},
        {"0x1000 with 0x400: 135", 0x1400, 0, 0x10, 0, {}, 1, 0x10000 + 135},
        {"0x2000, 0x100, no bit 3: 29", 0x2000, 0x100, 0, 0, {}, 1, 0x10000 + 29},
        {"0x2000, 0x100, entry 128: stick", 0x2008, 0x105, 0, 128, {}, 1, kStickOut},
        {"0x2000, 0x180, entry 139: A+B", 0x2008, 0x185, 0, 139, {}, 1, 0xC000},
        {"0x2000, 0x100, entry 138 without 0x80", 0x2008, 0x105, 0, 138, {}, 0, kNone},
        {"0x2000, 0x100 without bit 2", 0x2008, 0x101, 0, 128, {}, 0, kNone},
        {"0x2000: a drawn reference point", 0x2000, 0, 0x10, 0, {7}, 1, 0x2000 + 8 * 3 | 4},
        {"0x2000 with 0x684 bits", 0x2000, 0x4, 0x10, 0, {7}, 0, kNone},
        {"bit 3, 0x10, no 0x80: L", 0x0018, 0x5, 0, 0, {}, 1, kPressOut},
        {"bit 3, 0x10, 0x80, entry 82 with bit 1: stick", 0x0018, 0x87, 0, 82, {}, 1, kStickOut},
        {"bit 3, 0x10, 0x80, entry 82 without bit 1", 0x0018, 0x85, 0, 82, {}, 0, kNone},
        {"bit 3, 0x10, 0x80, entry 81: stick", 0x0018, 0x85, 0, 81, {}, 1, kStickOut},
        {"bit 3, 0x10, 0x80, entry 83: A+B", 0x0018, 0x85, 0, 83, {}, 1, 0xC000},
        {"bit 3, entry 70: stick", 0x0008, 0x5, 0, 70, {}, 1, kStickOut},
        {"bit 3, 0x80: nothing", 0x0008, 0x85, 0, 70, {}, 0, kNone},
        {"bit 3 without bit 0", 0x0008, 0x4, 0, 70, {}, 0, kNone},
        {"none: 29", 0, 0, 0, 0, {}, 1, 0x10000 + 29},
        {"0x10: L", 0x10, 0, 0, 0, {}, 1, kPressOut},
        {"0x10, 0x80: 29", 0x10, 0x80, 0, 0, {}, 1, 0x10000 + 29},
        {"0x80 alone", 0, 0x80, 0, 0, {}, 0, kNone},
        {"bit 14 without bit 2", 0x4000, 0, 0, 0, {}, 0, kNone},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        start(kStart, 1);
        put_clear();
        set_ch(PC::kProperties, int16_t(k.h));
        flag_word(k.l);
        set_cb(PC::kFlags, k.cflags);
        entry_number(k.entry);
        // The drawn 7 is reduced to one of four points, 7 modulo 4 = 3, so the kept value is
        // 0x2000 + 8 * 3 with C Down, 0x201C.
        draws(k.draws);
        // A kPressOut row leaves 32 in both fields, and the next row's comparison with zeros would
        // see it after this direct call.
        set_ch(PC::kHeld, 0), set_ch(PC::kPressed, 0);
        EXPECT_EQ(call(func_80112AD8, {}), k.result);
        const Planned p = now();
        if (k.outcome == kNone) {
            EXPECT_EQ(p, (Planned{0, 0, 0, kStart, 1}));
            EXPECT_EQ(kept_value(), 0);
        } else if (k.outcome == kStickOut) {
            EXPECT_EQ(p, (Planned{0, 0, 0, kStart, 2}));
            EXPECT_EQ(kept_stick(), 80);
        } else if (k.outcome == kPressOut) {
            EXPECT_EQ(p, (Planned{32, 32, 0, kStart, 3}));
        } else if (k.outcome >= 0x10000) {
            EXPECT_EQ(p.state, k.outcome - 0x10000);
        } else {
            EXPECT_EQ(p, (Planned{0, 0, 0, kStart, 2}));
            EXPECT_EQ(kept_value(), uint16_t(k.outcome));
        }
    }
    // The gates before the bits: selection bit 0, and meter bit 2 for bit 3.
    set_ch(PC::kProperties, 0);
    flag_word(0);
    // Zero properties and a zero flag word gave state 29 and result 1 in the table. With selection
    // bit 0 cleared, the same input must return 0.
    set_ch(PC::kSelection, 0);
    start(kStart, 1);
    EXPECT_EQ(call(func_80112AD8, {}), 0u);
    set_ch(PC::kSelection, 1);
    self.set8(W::kMeterFlags, 0);
    set_ch(PC::kProperties, 0x0018);
    EXPECT_EQ(call(func_80112AD8, {}), 0u);
    EXPECT_EQ(state(), kStart);
}

// The tables hold 300 for state 113 and 301 for state 114, so the chance asked reveals which one
// was read. Rule 0x100 adds 150 to the first, giving 450, and halves the second, 301 / 2 = 150
// with the remainder dropped.
TEST_F(ReactionTest, SwitchesTo113And114) {
    f64(0x801564F0, 100.0), f64(0x801564F8, 200.0);
    w8(P::kB38, 1);
    // The byte at kB38 is the index into both halfword tables, so 1 reads 2 bytes in.
    w16(0x80153264 + 2, 300), w16(0x80153270 + 2, 301);
    struct Case {
        const char* name;
        uint16_t selection;
        uint32_t f, rule;
        float z;
        uint8_t self_control, other_control;
        bool numbered;
        uint8_t rating;
        std::initializer_list<bool> answers;
        uint32_t result;
        int32_t state;
        std::vector<int32_t> asked;
    };
    const Case cases[] = {
        {"flag word 0x780", 1, 0x100, 0, 0, 0, 0, false, 0, {true}, 0, kStart, {}},
        {"rule 0x404", 1, 0, 0x4, 0, 0, 0, false, 0, {true}, 0, kStart, {}},
        {"no control bits: 1000", 1, 0, 0, 0, 0, 0, false, 0, {true}, 1, 113, {1000}},
        {"beyond z 100", 0x401, 0, 0, 100.5f, 0, 0, false, 0, {true}, 0, kStart, {}},
        {"control: the table", 1, 0, 0, 0, 0x08, 0, false, 0, {true}, 1, 113, {300}},
        {"control, rule 0x100: table + 150", 1, 0, 0x100, 0, 0, 0x08, false, 0, {true}, 1, 113, {450}},
        {"entry number: no chance, no 0x8400", 1, 0, 0, 0, 0x08, 0, true, 0, {}, 0, kStart, {0}},
        {"entry number forces 114", 0x401, 0, 0, 0, 0x08, 0, true, 0, {false}, 1, 114, {0, 301}},
        {"rating 1: chance 0, then 114 by chance", 0x8001, 0, 0, 0, 0x08, 0, false, 1, {true}, 1, 114, {0, 301}},
        {"0x400 alone, halved", 0x400, 0, 0x100, 0, 0x08, 0, false, 0, {true}, 1, 114, {150}},
        {"0x400 alone, failed", 0x400, 0, 0, 0, 0x08, 0, false, 0, {false}, 0, kStart, {301}},
        {"0x400 without control", 0x400, 0, 0, 0, 0, 0, false, 0, {true}, 0, kStart, {}},
        {"0x400 beyond z 200", 0x400, 0, 0, 200.5f, 0x08, 0, false, 0, {true}, 0, kStart, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        start(kStart);
        set_ch(PC::kSelection, int16_t(k.selection));
        flag_word(k.f);
        w32(M::kRuleWord, k.rule);
        // The opponent moves along with the self wrestler and stays 64 away, so z changes against
        // the limits 100 and 200 while the distance between the two does not.
        positions(0, k.z, 0, k.z + 64);
        self.set8(W::kControl, k.self_control), other.set8(W::kControl, k.other_control);
        w8(P::kEntryFlags, k.numbered ? 1 : 0);
        w8(P::kRatingByte, k.rating);
        // A chance of 0 is recorded but uses up no scripted answer. In the rating row the lone
        // `true` is thus still there for the 301 that leads to state 114.
        chances(k.answers);
        EXPECT_EQ(call(func_80113380, {}), k.result);
        EXPECT_EQ(state(), k.state);
        EXPECT_EQ(asked, k.asked);
    }
}

// ---- choosers ----------------------------------------------------------------------------------------

TEST_F(ReactionTest, ReferencePointInTheBandAndAhead) {
    f64(0x80156500, 100.0), f64(0x80156508, 200.0);
    // The halfword 5 is an index into the motion table, 5 * 2 = 10 bytes in, and the entry there
    // has to be 4125 for a point to be returned.
    w16(0x80090782, 5), w16(M::kMotionBase + 10, 4125);
    for (uint32_t k = 0; k < 4; ++k) w32(0x80153C40 + 4 * k, 1024 * k);
    set_ch(PC::kSelection, 1);
    permissions(0, 1);
    auto distances = [this](float a, float b, float c, float d) {
        const float v[4] = {a, b, c, d};
        for (uint32_t k = 0; k < 4; ++k) f32(context() + PC::kPointDistances + 4 * k, v[k]);
    };
    struct Case {
        const char* name;
        std::array<float, 4> d;
        int32_t facing;
        uint32_t result;
    };
    const Case cases[] = {
        {"point 1 ahead", {150, 150, 150, 150}, 1024 + 169, 1},
        {"170 apart is not ahead", {150, 150, 150, 150}, 1024 + 170, 0xFFFFFFFFu},
        {"limits are outside the band", {100, 200, 150, 150}, 0, 0xFFFFFFFFu},
        {"first in the band and ahead", {150, 150, 150, 150}, 2048, 2},
        {"ahead of point 3", {99, 99, 99, 199.5f}, -1024, 3},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        distances(k.d[0], k.d[1], k.d[2], k.d[3]);
        self.set32(W::kFacing, uint32_t(k.facing));
        EXPECT_EQ(call(func_8011361C, {}), k.result);
    }
    self.set32(W::kFacing, 1024);
    distances(150, 150, 150, 150);
    // Confirms that this setup finds point 1 before the conditions are broken one at a time. Each
    // later step restores the previous condition first, so its -1 has a single cause.
    EXPECT_EQ(call(func_8011361C, {}), 1u);
    w16(M::kMotionBase + 10, 4124);
    EXPECT_EQ(call(func_8011361C, {}), 0xFFFFFFFFu);
    w16(M::kMotionBase + 10, 4125), permissions(0, 0);
    EXPECT_EQ(call(func_8011361C, {}), 0xFFFFFFFFu);
    permissions(0, 1), set_ch(PC::kSelection, 0);
    EXPECT_EQ(call(func_8011361C, {}), 0xFFFFFFFFu);
}

class ChooserTest : public ReactionTest {
protected:
    const uint32_t out = 0x80180000;
    // Wrestlers 2 and 3 beside the self wrestler (at the origin, placement
    // bit 3): 2 at +x (direction 2), 3 at -z (direction 4).
    void SetUp() override {
        ReactionTest::SetUp();
        self.set16(W::kFlagsA, 0x08);
        Wrestler two = enter(2, 100.0f, 0.0f), three = enter(3, 0.0f, -100.0f);
        two.set16(W::kFlagsA, 0x08), three.set16(W::kFlagsA, 0x48);
        point_planner_at(0);
        chances({});
        draws({});
    }
    // Found directions fill the two words from the front and -1 marks the unused ones. When
    // wrestler 2 drops out, the 4 of wrestler 3 moves into the first word.
    std::array<int32_t, 2> occupied() {
        call(func_80113A58, {out});
        return {int32_t(w32(out)), int32_t(w32(out + 4))};
    }
};

TEST_F(ChooserTest, OccupiedDirections) {
    EXPECT_EQ(occupied(), (std::array<int32_t, 2>{2, 4}));
    wrestler(2).set16(W::kFlagsA, 0x10); // no shared placement bit
    EXPECT_EQ(occupied(), (std::array<int32_t, 2>{4, -1}));
    leave(3);
    EXPECT_EQ(occupied(), (std::array<int32_t, 2>{-1, -1}));
    // The opponent is never counted, whatever its bits.
    other.set16(W::kFlagsA, 0x08);
    EXPECT_EQ(occupied(), (std::array<int32_t, 2>{-1, -1}));
}

// A row offers three directions in order of preference, and the first that is neither -1 nor
// occupied wins without a draw. Directions 2 and 4 are taken by the fixture's wrestlers, so {2, 4,
// -1} falls through to the draw.
TEST_F(ChooserTest, DirectionFromTheCandidateRow) {
    // Facing 0: row 0.
    struct Case {
        const char* name;
        std::array<int8_t, 3> row;
        std::initializer_list<int32_t> draws;
        uint32_t result;
        int drawn;
    };
    const Case cases[] = {
        {"first free", {1, 2, 3}, {}, 1, 0},
        {"occupied and -1 skipped", {2, -1, 5}, {}, 5, 0},
        {"all taken: a drawn even direction", {2, 4, -1}, {7}, 6, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        for (uint32_t j = 0; j < 3; ++j) w8(0x80153294 + j, uint8_t(k.row[j]));
        draws(k.draws);
        EXPECT_EQ(call(func_801139AC, {}), k.result);
        EXPECT_EQ(drawn, k.drawn);
    }
    // The row follows the heading's eight-way direction.
    self.set32(W::kFacing, 1024);
    // Facing 1024 is eight-way direction 1024 / 512 = 2, and with three bytes per row its
    // candidates begin at offset 2 * 3 = 6.
    w8(0x80153294 + 6, 7), w8(0x80153294 + 7, 7), w8(0x80153294 + 8, 7);
    EXPECT_EQ(call(func_801139AC, {}), 7u);
}

TEST_F(ChooserTest, SideByRoom) {
    // Rooms from the self position (30, -20) with 100/100: side 0 120,
    // side 1 70, side 2 80, side 3 130. Occupied: directions 0 (wrestler 2
    // at +z) and 6 (wrestler 3 at -x), that is sides 0 and 3.
    for (uint32_t a : {0x80156510u, 0x80156518u, 0x80156520u, 0x80156528u}) f64(a, 100.0);
    positions(30, -20, 30, 44);
    wrestler(2).place(30, 80).pose_at(30, 80);
    wrestler(3).place(-70, -20).pose_at(-70, -20);
    struct Case {
        const char* name;
        std::array<int8_t, 3> row;
        std::initializer_list<int32_t> draws;
        uint32_t result;
    };
    // With sides 0 and 3 occupied, {1, 2, -1} compares 70 with 80 and takes side 2. {3, 0, 0}
    // still returns side 0, because the third candidate is used without a check. Without a third,
    // the draw is taken modulo 4: 6 gives side 2 and 5 gives side 1.
    const Case cases[] = {
        {"first: most room and free", {2, 1, -1}, {}, 2},
        {"first has less room than the second", {1, 2, -1}, {}, 2},
        {"first occupied", {3, 1, -1}, {}, 1},
        {"both occupied: the third, unchecked", {3, 0, 0}, {}, 0},
        {"none: drawn", {3, 0, -1}, {6}, 2},
        {"no candidates: drawn", {-1, -1, -1}, {5}, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        for (uint32_t j = 0; j < 3; ++j) w8(0x8015327C + j, uint8_t(k.row[j]));
        draws(k.draws);
        EXPECT_EQ(call(func_80113764, {}), k.result);
    }
    // Rooms not above 0.0 (the third candidate's) lose to it.
    positions(30, 150, 30, 214);
    // At z = 150 the room on side 0 is 100 - 150 = -50. Wrestler 2 now lies towards -z, so side 0
    // is rejected for its room and not for being occupied.
    for (uint32_t j = 0; j < 3; ++j) w8(0x8015327C + j, uint8_t(std::array<int8_t, 3>{0, 0, 3}[j]));
    EXPECT_EQ(call(func_80113764, {}), 3u);
}

// ---- third-wrestler tests ------------------------------------------------------------------------------

TEST_F(ReactionTest, Margin) {
    struct Case {
        int16_t own_meter, value, meter;
        uint32_t mode;
        int32_t margin;
    };
    const Case cases[] = {
        {-3, 10, -5, 1, 95}, {-3, 10, -5, 2, 145}, {-3, 10, -5, 3, -5}, {0, 38, 0, 1, 81}, {0, 40, 0, 1, 80},
        {101, 0, 7, 1, 124},
    };
    for (const Case& k : cases) {
        set_ch(PC::kSelfMeter, k.own_meter), set_ch(PC::kOpponentValue, k.value), set_ch(PC::kOpponentMeter, k.meter);
        EXPECT_EQ(int32_t(call(func_80113EE8, {k.mode})), k.margin);
    }
    // 80 fails without a chance; 81 rolls 150; a meter bit 2 stops it.
    chances({true});
    set_ch(PC::kSelfMeter, 0), set_ch(PC::kOpponentMeter, 0), set_ch(PC::kOpponentValue, 40);
    EXPECT_EQ(call(func_80113E78, {}), 0u);
    EXPECT_TRUE(asked.empty());
    set_ch(PC::kOpponentValue, 38);
    EXPECT_EQ(call(func_80113E78, {}), 1u);
    EXPECT_EQ(asked, (std::vector<int32_t>{150}));
    other.set8(W::kMeterFlags, 0x04);
    // Scripting the chances again also empties `asked`, which still holds the 150, so the empty
    // list below speaks for this call alone.
    chances({true});
    EXPECT_EQ(call(func_80113E78, {}), 0u);
    EXPECT_TRUE(asked.empty());
}

TEST_F(ReactionTest, ThirdWrestlerTests) {
    // The margin test always passes here, so a 0 in the table comes from the option, placement,
    // partner or permission conditions.
    fake(0x80113E78, [](uint8_t*, zarnet_context* c) { c->r2 = 1; });
    Wrestler two = enter(2, 100.0f, 0.0f);
    // Wrestler 3 keeps its entry values in every row. It doesn't qualify in the scans, so their
    // answers depend on wrestler 2.
    enter(3, 0.0f, 100.0f);
    auto make_partner = [&](bool on) {
        self.set32(W::kPartner, on ? 2 : 0);
        point_planner_at(0);
    };
    struct Case {
        const char* name;
        uint32_t option;
        uint16_t self_a, self_68;
        bool partner;
        int16_t two_state, two_slot;
        uint16_t two_a;
        uint8_t two_switch;
        uint32_t two_permissions;
        uint32_t b5c, ca0;
    };
    // For func_80113CA0, self bit 0x08 goes with permission 0x100000. With 0x28 the partner path
    // refuses 0x400000 alone and accepts 0x600000, whereas the 0x400 scan is content with
    // 0x200000.
    const Case cases[] = {
        {"no bits: margin for the second only", 0, 0, 0, false, 0, 2, 0, 0, 0, 0, 1},
        {"self bit 3: both", 0, 0x08, 0, false, 0, 2, 0, 0, 0, 1, 1},
        {"option 0x100: neither", 0x100, 0x08, 0, false, 1, 2, 0x08, 0, 0x500000, 0, 0},
        {"self +0x68 bit 0: not the second", 0, 0x08, 1, false, 0, 2, 0, 0, 0, 1, 0},
        {"0x200, partner not ready", 0x200, 0x08, 0, true, 2, 2, 0x08, 0, 0x500000, 0, 0},
        {"0x200, partner ready, permissions", 0x200, 0x08, 0, true, 1, 2, 0x08, 0, 0x100000, 1, 1},
        {"0x200, partner ready, no permission for bit 3", 0x200, 0x08, 0, true, 1, 2, 0x08, 0, 0x200000, 1, 0},
        {"0x200, both bits need both permissions", 0x200, 0x28, 0, true, 1, 2, 0x08, 0, 0x400000, 1, 0},
        {"0x200, both bits with both permissions", 0x200, 0x28, 0, true, 1, 2, 0x08, 0, 0x600000, 1, 1},
        {"0x400 scan: ready third", 0x400, 0x08, 0, false, 1, 2, 0x08, 0, 0x100000, 1, 1},
        {"0x400 scan: one permission suffices", 0x400, 0x28, 0, false, 1, 2, 0x08, 0, 0x200000, 1, 1},
        {"0x400 scan: no matching permission", 0x400, 0x08, 0, false, 1, 2, 0x08, 0, 0x200000, 1, 0},
        {"0x10000 scan: not in state 1", 0x10000, 0x08, 0, false, 2, 2, 0x08, 0, 0x500000, 0, 0},
        {"scan: empty slot", 0x400, 0x08, 0, false, 1, -1, 0x08, 0, 0x500000, 0, 0},
        {"scan: switch bit", 0x400, 0x08, 0, false, 1, 2, 0x08, 1, 0x500000, 0, 0},
        {"scan: no placement bit 3", 0x400, 0x08, 0, false, 1, 2, 0x20, 0, 0x500000, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        w32(M::kOptionWord, k.option);
        self.set16(W::kFlagsA, k.self_a).set16(W::kFlags68, k.self_68);
        // The casts turn a slot of -1 into 0xFFFF, which marks it as empty and makes the scan pass
        // over the wrestler even though its state and permissions would do.
        two.set16(W::kState, uint16_t(k.two_state)).set16(W::kSlot, uint16_t(k.two_slot)).set16(W::kFlagsA, k.two_a);
        two.set8(W::kSwitch, k.two_switch);
        permissions(2, k.two_permissions);
        make_partner(k.partner);
        EXPECT_EQ(call(func_80113B5C, {}), k.b5c);
        EXPECT_EQ(call(func_80113CA0, {}), k.ca0);
    }
}

} // namespace
