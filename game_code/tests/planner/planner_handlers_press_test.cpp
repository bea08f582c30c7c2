// The entry-list press handlers with their list chooser, the weighted
// button-list handler, and the skill-scaled press handlers with their
// factor.
#include "planner_handler_fixture.hpp"

// Drives the planner's press handlers against emulated game memory and checks what each one plans.
// A test scripts the chance answers and random draws, lays out the lists, tables and wrestler
// fields the handler reads, then runs it directly or frame by frame. An expected row reads held
// buttons, pressed buttons, stick, state and step, so leaving kStart means the handler handed over
// to another state. The chances asked and the number of draws are compared as well in many rows,
// which pins down the branch taken and not just its result. Memory persists between rows of a
// test, so rows set again what an earlier one changed.
GAME_DECL(80113284);
GAME_DECL(80112FF0);
GAME_DECL(80113F50);
GAME_DECL(8011437C);
GAME_DECL(8011ACB8);
GAME_DECL(801145F8);
GAME_DECL(8011444C);
GAME_DECL(80114758);
GAME_DECL(80114A44);

namespace {

using namespace planner_test;

constexpr int32_t kStart = 7;

// Common ground for the tests: state kStart, skill 512 and empty chance and draw scripts. With
// skill 512 an expected chance is simply 512 times the factor under test, for example 384 for
// 0.75.
class PressHandlers : public HandlerTest {
protected:
    void SetUp() override {
        // The base setup comes first because the lines after it write into the state it prepares.
        HandlerTest::SetUp();
        button_tables();
        start(kStart);
        set_cw(PC::kSkill, 512);
        chances({});
        draws({});
    }
    void flag_word(uint32_t f) { self.set32(W::kFlags50, f); }
    // A press list of 4-byte entries (entry number, value).
    void press_list(uint32_t at, std::initializer_list<std::pair<int16_t, uint16_t>> entries) {
        for (const auto& [entry, value] : entries) {
            w16(at, uint16_t(entry)), w16(at + 2, value);
            at += 4;
        }
    }
};

// The chooser returns the entry count and writes the list address through its pointer argument.
// Rows run from the strongest rule to the weakest: code 37 wins even with 0x184 set, then 0x100,
// then 0x80, and only then bits 2 and 28 with the option bits.
TEST_F(PressHandlers, ListChooserRules) {
    const uint32_t out = 0x80180000;
    struct Case {
        const char* name;
        int32_t t;
        uint32_t f, options;
        uint32_t list, n;
    };
    // The ten lists lie back to back at 4 bytes an entry, so count and address check each other:
    // 0x801531B0 plus 4 entries is 0x801531C0, and 0x80153210 plus 9 entries is 0x80153234. Each
    // row expects a different address, so a value left in the out word by the previous row cannot
    // pass.
    const Case cases[] = {
        {"code 37 first", 37, 0x184, 0, 0x801531B0, 4},
        {"0x100, 0x80, bit 2", 13, 0x184, 0, 0x8015325C, 2},
        {"0x100, 0x80", 13, 0x180, 0, 0x80153254, 2},
        {"0x100, bit 2", 13, 0x104, 0, 0x8015324C, 2},
        {"0x100", 13, 0x100, 0, 0x80153244, 2},
        {"0x80, bit 2", 13, 0x84, 0, 0x80153234, 4},
        {"0x80", 13, 0x80, 0, 0x801531E0, 4},
        {"no bit of 0x10000004", 13, 0x1, 0x6, 0x801531C0, 8},
        {"bit 28 with option bits 1-2", 13, 0x10000000, 0x2, 0x80153210, 9},
        {"bit 2 without them", 13, 0x4, 0x1, 0x801531F0, 8},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        codes(k.t, 0);
        flag_word(k.f);
        w32(block(0) + M::Param::kOptions, k.options);
        EXPECT_EQ(call(func_80113284, {out}), k.n);
        EXPECT_EQ(w32(out), k.list);
    }
}

// An entry is picked in the first call and its value is held and pressed from the second on. An
// active entry number is tried first; without one, a flagged entry may be taken on a 300 chance; a
// random draw is the last resort.
TEST_F(PressHandlers, PressListValueHeldWhileTheCodeLasts) {
    // Flag word 0 (the 8-entry list at 0x801531C0).
    press_list(0x801531C0, {{50, 0x11}, {51, 0x22}, {52, 0x44}, {53, 0x88}, {54, 0x0101}, {55, 0x0202}, {56, 0x0404},
                            {57, 0x0808}});
    struct Case {
        const char* name;
        int32_t number;
        std::vector<int> flagged;
        std::initializer_list<bool> answers;
        std::initializer_list<int32_t> draws;
        uint16_t value;
        std::vector<int32_t> asked;
        int drawn;
    };
    // A draw is reduced to an index into the 8 entries: 15 gives 7, value 0x0808, and 10 gives 2,
    // value 0x44. Number 99 matches nothing and goes straight to the draw, although entry 51 is
    // flagged, so no chance is asked. With 54 and 55 both flagged, the first in list order wins.
    const Case cases[] = {
        {"entry number", 53, {}, {}, {}, 0x88, {}, 0},
        {"unmatched entry number: drawn, no flag chance", 99, {51}, {true}, {15}, 0x0808, {}, 1},
        {"flagged entry", -1, {54, 55}, {true}, {}, 0x0101, {300}, 0},
        {"flag chance failed: drawn", -1, {54}, {false}, {10}, 0x44, {300}, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        start(kStart);
        // Bit 0 of the entry flags switches the entry number on; the rows use -1 for none.
        w8(P::kEntryFlags, k.number >= 0 ? 1 : 0), w32(P::kEntryNumbers, uint32_t(k.number));
        // Clears the flags of all eight entries first, since those set by an earlier row would
        // otherwise still be found.
        for (int n = 50; n < 58; ++n) flag_entry(0, n, 0);
        for (int n : k.flagged) flag_entry(0, n);
        chances(k.answers);
        draws(k.draws);
        // The first frame only moves to step 1 and presses nothing. The third repeats the second
        // to show that the choice is kept and not made anew.
        run_frames(func_80112FF0, {{13, 0, {0, 0, 0, kStart, 1}}, {13, 0, {k.value, k.value, 0, kStart, 1}},
                                   {13, 0, {k.value, k.value, 0, kStart, 1}}});
        EXPECT_EQ(asked, k.asked);
        EXPECT_EQ(drawn, k.drawn);
    }
    // Continues from the last row, which is still in kStart at step 1: code 37 arriving there
    // moves to state 30 with no buttons.
    run_frames(func_80112FF0, {{37, 0, {0, 0, 0, 30, 0}}});
    // Code 37 from the start: its own list, step 2; leaving it ends in 0.
    press_list(0x801531B0, {{60, 0x1111}, {61, 0x2222}, {62, 0x4444}, {63, 0x8888}});
    entry_number(62);
    start(kStart);
    run_frames(func_80112FF0, {{37, 0, {0, 0, 0, kStart, 2}}, {37, 0, {0x4444, 0x4444, 0, kStart, 2}},
                               {13, 0, {0, 0, 0, 0, 0}}});
    start(kStart);
    // A code the handler does not accept at the start gives state 0 in the very first frame.
    run_frames(func_80112FF0, {{12, 0, {0, 0, 0, 0, 0}}});
}

// The handler waits a drawn number of calls, then either goes (state 29, A+B or stick up) or falls
// back to B with a direction from the list. The go test is a draw below the limit for v, or a
// skill chance when the flag word is 0 and the opponent's grade is 3.
TEST_F(PressHandlers, WaitThenGoOrFallback) {
    // The go limits: 0x801532D4 - 2 v; v = -1 (no record in state 90)
    // reads 0x801532D6.
    w16(0x801532D6, 500), w16(0x801532D4, 300), w16(0x801532D2, 100);
    press_list(0x801532AC, {{70, 0x0010}, {71, 0x0020}, {72, 0x0040}, {73, 0x0080}, {74, 0x0100}});
    // Entries 71, 73 and 74 carry 0x80000, both bits and 0x8000 alone. The flagged pick passes
    // over 71 and lands on 73, so 0x8000 is the bit it looks for.
    flag_entry(0, 71, 0x80000);
    flag_entry(0, 73, 0x88000);
    flag_entry(0, 74, 0x8000);
    // Draw 0 for the count: (0 & 3) + 3 = 3, the decision on the fourth call.
    self.set32(W::kFlags50, 1);
    // The first draw sets the wait, the second is the decision: 499 is below 500, so it goes. The
    // check on drawn shows that the waiting calls use no draw.
    draws({0, 499});
    start(kStart);
    run_frames(func_80113F50, {{37, 0, {0, 0, 0, kStart, 1}},
                               {37, 0, {0, 0, 0, kStart, 1}},
                               {37, 0, {0, 0, 0, kStart, 1}},
                               {37, 0, {0, 0, 0, kStart, 1}},
                               {37, 0, {0, 0, 0, 29, 0}}});
    EXPECT_EQ(drawn, 2);
    struct Case {
        const char* name;
        uint32_t f50;
        int16_t record_state; // wrestler 1 in state 90 with +0x88 = 1 gives v = 1
        int32_t number;
        uint16_t extra_bits, opponent_meter;
        std::initializer_list<bool> answers;
        std::initializer_list<int32_t> draws;
        Planned want;
        std::vector<int32_t> asked;
    };
    // The limit is exclusive: 499 goes and 500 falls back, and at v = 1 a draw of 100 falls back
    // too. In the fallback the 150 chance comes before the random pick, so the row with draws 500
    // and 1 fails the chance and then takes entry 1, value 0x0020. Entry 74 shows that v matters:
    // found by number at v = 1 it gives only B, but drawn at v = -1 its 0x0100 is held.
    const Case cases[] = {
        {"v = -1: draw 499 under 500: no entry number, no half bit: 29", 1, 0, -1, 0, 50, {}, {499},
         {0, 0, 0, 29, 0}, {}},
        {"v = -1: low meter and 100: A+B", 1, 0, -1, 0, 5, {true}, {499}, {0, 0xC000, 0, kStart, 1}, {100}},
        {"v = -1: half bit 0: stick up", 1, 0, -1, 1, 50, {}, {499}, {0, 0, 80, kStart, 1}, {}},
        {"entry 72: A+B", 1, 0, 72, 0, 50, {}, {499}, {0, 0xC000, 0, kStart, 1}, {}},
        {"entry 70: stick up", 1, 0, 70, 0, 50, {}, {499}, {0, 0, 80, kStart, 1}, {}},
        {"draw 500: fallback, drawn entry 1 allowed", 1, 0, -1, 0, 50, {false}, {500, 1}, {0x0020, 0x4000, 0, kStart, 1},
         {150}},
        {"v = 1 reads 100: fallback, flagged entry 3 allowed", 1, 90, -1, 0, 50, {true}, {100}, {0x0080, 0x4000, 0, kStart, 1},
         {150}},
        {"entry number 74: found, not allowed: only B", 1, 90, 74, 0, 50, {true}, {100}, {0, 0x4000, 0, kStart, 1},
         {150}},
        {"entry number unmatched: flagged pick", 1, 90, 99, 0, 50, {true, true}, {100}, {0x0080, 0x4000, 0, kStart, 1},
         {150, 150}},
        {"opponent grade 3: skill chance: 29", 0, 0, -1, 0, 50, {true}, {}, {0, 0, 0, 29, 0}, {512}},
        {"opponent grade 3 failed: drawn 4 (no 0x80000)", 0, 0, -1, 0, 50, {false, false}, {4}, {0x0100, 0x4000, 0, kStart, 1},
         {512, 150}},
    };
    // The opponent's grade: wrestler 1 in state 91 with +0x8A = 3.
    other.set16(W::kState, 91);
    other.set16(0x8A, 3);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Starting at step 1 with the timer at 0 skips the wait, so one frame reaches the decision
        // and the first scripted draw is the go draw, not the count.
        start(kStart, 1);
        set_cw(PC::kTimer, 0);
        self.set32(W::kFlags50, k.f50);
        // v: wrestler 0's own record in state 90 (+0x88 = 1), else -1.
        self.set16(W::kState, uint16_t(k.record_state));
        self.set16(0x88, 1);
        w8(P::kEntryFlags, k.number >= 0 ? 1 : 0), w32(P::kEntryNumbers, uint32_t(k.number));
        w16(block(0) + M::Param::kExtraBits, k.extra_bits);
        set_ch(PC::kOpponentMeter, int16_t(k.opponent_meter));
        chances(k.answers);
        draws(k.draws);
        codes(37, 0);
        EXPECT_EQ(frame(func_80113F50), k.want);
        EXPECT_EQ(asked, k.asked);
    }
    // The random pick of an entry that forbids it at v >= 3 presses only B.
    self.set16(W::kState, 90), self.set16(0x88, 3);
    // The limit for v = 3 is at 0x801532D4 - 6. Set to 0, no draw can be below it, so the fallback
    // is certain.
    w16(0x801532CE, 0);
    self.set32(W::kFlags50, 1);
    w8(P::kEntryFlags, 0);
    start(kStart, 1);
    chances({false});
    // 999 fails the go test and 3 picks entry 73, whose value was held in the v = 1 row above.
    draws({999, 3});
    codes(37, 0);
    EXPECT_EQ(frame(func_80113F50), (Planned{0, 0x4000, 0, kStart, 1}));
    // Leaving code 37 ends in state 0.
    start(kStart, 1);
    codes(36, 0);
    EXPECT_EQ(frame(func_80113F50), (Planned{0, 0, 0, 0, 0}));
}

// Rows are 8 bytes, a signed threshold and a button value, ended by threshold -1. The first row
// whose threshold is at or above the draw is held, and nothing is pressed.
TEST_F(PressHandlers, WeightedButtonList) {
    auto list = [this](std::initializer_list<std::pair<int32_t, uint16_t>> rows) {
        uint32_t at = PD::kButtonList;
        for (const auto& [threshold, value] : rows) {
            w32(at, uint32_t(threshold)), w16(at + 4, value);
            at += 8;
        }
    };
    // The thresholds are inclusive: 100 still takes 0x10 and 101 moves on to 0x20. At 501 the walk
    // meets the -1 row and holds nothing, so the 0x40 stored there is never used.
    list({{100, 0x10}, {500, 0x20}, {-1, 0x40}});
    struct Case {
        int32_t draw;
        uint16_t held;
    };
    for (const Case& k : {Case{0, 0x10}, Case{100, 0x10}, Case{101, 0x20}, Case{500, 0x20}, Case{501, 0}}) {
        SCOPED_TRACE(k.draw);
        draws({k.draw});
        start(kStart);
        run_frames(func_8011437C, {{38, 0, {k.held, 0, 0, kStart, 0}}});
    }
    // A list that starts with its terminator is empty and holds nothing, even for draw 0.
    list({{-1, 0x40}});
    draws({0});
    run_frames(func_8011437C, {{38, 0, {0, 0, 0, kStart, 0}}});
    // Five rows without a terminator: the walk stops there and holds nothing.
    list({{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}});
    // A sixth row, at 5 * 8 = 40 bytes, that would match: 900 is below 999, so reading past the
    // fifth row would show up as 0x77 held. The message on stderr proves that the stop was
    // reported.
    w32(PD::kButtonList + 40, 999), w16(PD::kButtonList + 44, 0x77);
    draws({900});
    run_frames(func_8011437C, {{38, 0, {0, 0, 0, kStart, 0}}});
    EXPECT_NE(run_stderr().find("[gorm64vx]"), std::string::npos);
    run_frames(func_8011437C, {{37, 0, {0, 0, 0, 0, 0}}});
}

// ---- skill-scaled presses ---------------------------------------------------------------------------

TEST_F(PressHandlers, FactorBounds) {
    // D = 1/16: f = n / 16 + base, p = skill 512 * f truncated.
    f64(0x80156940, 0.0625);
    struct Case {
        int16_t value, meter;
        int32_t n, p;
    };
    // The expected n fits the meter divided by 100, truncated toward zero, minus 8: 950 gives 1,
    // 799 gives -1, and -150 gives -9 where rounding down would give -10. The base steps down just
    // above 64 and just above 128. For value 65 the chance is 512 * 0.65 = 332.8, cut to 332.
    const Case cases[] = {
        {64, 850, 0, 384},    // 0.75
        {65, 850, 0, 332},    // 0.65
        {128, 850, 0, 332},   // 0.65
        {129, 850, 0, 281},   // 0.55
        {64, 950, 1, 416},    // 0.8125
        {64, 799, -1, 352},   // 0.6875
        {64, -150, -9, 96},   // 0.1875
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.value * 10000 + k.meter);
        // The value comes from the context at a0, the meter from the current
        // context.
        set_ch(PC::kSelfValue, 1000);
        set_ch(PC::kSelfValue, k.value, 1);
        set_ch(PC::kSelfMeter, k.meter);
        set_ch(PC::kSelfMeter, 0, 1);
        EXPECT_EQ(int32_t(call(func_8011ACB8, {context(1)})), k.n);
        set_ch(PC::kSelfValue, k.value);
        // A failed chance with code 3 asks nothing further, so the list of asked chances holds p
        // alone.
        chances({false});
        codes(3, 0);
        frame(func_801145F8);
        EXPECT_EQ(asked, (std::vector<int32_t>{k.p}));
    }
}

// Up to three chances in a row: p decides whether to act, 900 whether to press, and 500 picks B or
// A. When p fails under code 2, bit 3 of the flags decides between a 500 choice of state 120 or
// 121 and a plain return to state 0.
TEST_F(PressHandlers, SkillPressThenState) {
    // A zero step removes the meter from the factor, leaving only the base: 512 * 0.75 = 384.
    f64(0x80156940, 0.0);
    set_ch(PC::kSelfValue, 64); // 0.75: p = 384
    struct Case {
        const char* name;
        int32_t t;
        uint16_t flags_a;
        std::initializer_list<bool> answers;
        Planned want;
        std::vector<int32_t> asked;
    };
    const Case cases[] = {
        {"code 3: B", 3, 0, {true, true, true}, {0, 0x4000, 0, kStart, 0}, {384, 900, 500}},
        {"code 3: A", 3, 0, {true, true, false}, {0, 0x8000, 0, kStart, 0}, {384, 900, 500}},
        {"900 failed: no press", 3, 0, {true, false}, {0, 0, 0, kStart, 0}, {384, 900}},
        {"code 2 with bit 3: 120", 2, 0x08, {false, true}, {0, 0, 0, 120, 0}, {384, 500}},
        {"code 2 with bit 3: 121", 2, 0x08, {false, false}, {0, 0, 0, 121, 0}, {384, 500}},
        {"code 2 without: 0", 2, 0, {false}, {0, 0, 0, 0, 0}, {384}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        start(kStart);
        self.set16(W::kFlagsA, k.flags_a);
        chances(k.answers);
        codes(k.t, 0);
        EXPECT_EQ(frame(func_801145F8), k.want);
        EXPECT_EQ(asked, k.asked);
    }
}

// The chance is skill times two table factors, then scaled by value and level. The unscaled result
// is 512 * 0.5 * 1.0 = 256.
TEST_F(PressHandlers, TableFactorPress) {
    // These two bytes index the float tables at 4 bytes an entry, hence the offsets 4 and 8 in the
    // next line.
    w8(P::kB36, 1), w8(P::kB37, 2);
    f32(0x801532E8 + 4, 0.5f), f32(0x801532D4 + 8, 1.0f);
    // The scales are chosen so that each row shows which one applied: 256 becomes 512 by 2.0, 384
    // by 1.5, 128 by 0.5 and 64 by 0.25. The last double is the bonus, again 2.0.
    f64(0x80156530, 2.0), f64(0x80156538, 1.5), f64(0x80156540, 0.5), f64(0x80156548, 0.25), f64(0x80156550, 2.0);
    struct Case {
        const char* name;
        int16_t value, opponent_value;
        int32_t level;
        uint8_t opponent_control;
        int32_t p;
    };
    // Both value bounds are tested at their edges, 128 against 127 and 65 against 64. The bonus
    // needs level 5 and a lead of more than 40 together: 169 - 128 = 41 gets it, 168 - 128 = 40
    // does not, and level 4 with the same lead does not either.
    const Case cases[] = {
        {"value 128: unscaled", 128, 0, 2, 0, 256},
        {"value 127, low level", 127, 0, 2, 0, 512},
        {"value 65, level 5", 65, 0, 5, 0, 384},
        {"value 64, low level", 64, 0, 2, 0, 128},
        {"value 64, level 3", 64, 0, 3, 0, 64},
        {"bonus: level 5, tiring opponent, 41 ahead", 128, 169, 5, 0x04, 512},
        {"40 ahead: no bonus", 128, 168, 5, 0x04, 256},
        {"level 4: no bonus", 128, 169, 4, 0x04, 256},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        start(kStart);
        set_ch(PC::kSelfValue, k.value), set_ch(PC::kOpponentValue, k.opponent_value);
        set_cw(PC::kLevel, uint32_t(k.level));
        other.set8(W::kControl, k.opponent_control);
        chances({true});
        codes(6, 0);
        EXPECT_EQ(frame(func_8011444C), (Planned{0, 0xC030, 0, kStart, 0}));
        EXPECT_EQ(asked, (std::vector<int32_t>{k.p}));
    }
    chances({false});
    codes(5, 0);
    EXPECT_EQ(frame(func_8011444C), (Planned{0, 0, 0, 0, 0}));
}

// Step 0 stores a direction in the kept buttons; step 1 holds it and adds either the counted press
// or the ordinary skill press.
TEST_F(PressHandlers, SideAimAndCountedPress) {
    f64(0x80156940, 0.0);
    set_ch(PC::kSelfValue, 64); // p = 384
    // The counted press is replaced by a recording fake, so only the call and its argument are
    // checked here and it presses nothing itself.
    fake(0x80114A44);
    // Step 0 in wrestler state 76: the direction toward the opponent on the
    // axis of the self direction.
    struct Aim {
        int16_t sector;
        float sx, sz;
        uint16_t kept;
    };
    self.set16(W::kState, 76);
    // Wrestler 0 stands at the given x and z with the opponent at the origin. In these rows
    // sectors 1 and 3 go by z and sectors 0 and 2 by x. Sector 4 stores nothing, so the 0x7777
    // written beforehand must survive.
    for (const Aim& a : {Aim{1, 0, 10, 0x800}, Aim{3, 0, -10, 0x400}, Aim{0, 10, 0, 0x100}, Aim{2, -10, 0, 0x200},
                         Aim{4, 10, 0, 0x7777}}) {
        SCOPED_TRACE(a.sector);
        positions(a.sx, a.sz, 0, 0);
        self.set16(W::kState, 76);
        set_ch(PC::kKeptButtons, 0x7777);
        set_ch(PC::kSelfSector, a.sector);
        start(kStart);
        run_frames(func_80114758, {{7, 0, {0, 0, 0, kStart, 1}}});
        EXPECT_EQ(uint16_t(ch(PC::kKeptButtons)), a.kept);
    }
    // Step 1: the kept direction while the opponent's +0xA4 has the sector
    // button; then the counted press for byte 1-3, else the skill press.
    set_ch(PC::kSelfSector, 2);
    set_ch(PC::kKeptButtons, 0x0200);
    other.set32(W::kWordA4, sector_button(2));
    w32(M::kRuleWord, 0x10000), w8(0x800B5D15, 1);
    struct Step {
        const char* name;
        int8_t count_byte;
        uint32_t rule;
        bool counted;
        uint16_t pressed;
    };
    // The byte counts only within 1 to 3 and only with rule bit 16. Bytes 0 and 4 lie just outside
    // and add the C buttons to the skill press: 0xC030 | 0x000F = 0xC03F.
    const Step steps[] = {
        {"byte 2: the counted press", 2, 0x10000, true, 0},
        {"byte 0: skill press with all four C", 0, 0x10000, false, 0xC03F},
        {"byte 4: skill press", 4, 0x10000, false, 0xC03F},
        {"without rule bit 16: plain skill press", 2, 0, false, 0xC030},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // Recorded calls pile up across rows, so they are cleared before the number of calls is
        // checked.
        calls.clear();
        w8(0x800A4048, uint8_t(s.count_byte));
        w32(M::kRuleWord, s.rule);
        chances({true});
        start(kStart, 1);
        run_frames(func_80114758, {{15, 0, {0x0200, s.pressed, 0, kStart, 1}}});
        ASSERT_EQ(calls_to(0x80114A44).size(), s.counted ? 1u : 0u);
        if (s.counted) EXPECT_EQ(calls_to(0x80114A44)[0].a0, 2u);
    }
    // Out of the listed codes: state 0.
    start(kStart, 1);
    run_frames(func_80114758, {{8, 0, {0, 0, 0, 0, 0}}});
}

// Two independent chances: the skill chance presses 0xC020, then a second one overwrites it with
// 0x000F. The second chance comes from a table row, from rule bit 3, or is 0 when its conditions
// fail.
TEST_F(PressHandlers, CountedSecondPress) {
    f64(0x80156940, 0.0);
    set_ch(PC::kSelfValue, 64); // p = 384
    // Row 3a + b = 5 (a = 1, b = 2): added distance 10, chance 600.
    w8(block(0) + 0x16, 1), w8(block(1) + 0x16, 2);
    // Table rows are 8 bytes, so row 5 starts at 5 * 8 = 40, with the distance first and the
    // chance 4 bytes later.
    w32(0x801532F4 + 40, 10), w32(0x801532F4 + 44, 600);
    const uint32_t entry = 0x80181000;
    other.set32(W::kEntry, entry);
    const int8_t bytes[5] = {0, 3, 1, 1, 1};
    for (uint32_t j = 0; j < 5; ++j) w8(entry + 0x12 + j, uint8_t(bytes[j]));
    // The comparison is strict and skips slots whose entry byte is 0: v = 12 would beat 1.0 at j =
    // 0, but that byte is 0, and it does not beat 12.0 at j = 2. Only 11.5 at j = 1 can decide;
    // the last two are out of reach.
    const float factors[5] = {1.0f, 11.5f, 12.0f, 100.0f, 100.0f};
    for (uint32_t j = 0; j < 5; ++j) f32(context() + PC::kSelfFactors + 4 * j, factors[j]);
    struct Case {
        const char* name;
        int32_t counter, n;
        uint32_t a4, rule;
        std::initializer_list<bool> answers;
        uint16_t pressed;
        std::vector<int32_t> asked;
    };
    // Counter 4 gives d = 1 and v = 11, which stays below 11.5. Where the conditions fail the
    // second chance is still asked, with 0. The rule bit 3 row fails the first chance and still
    // presses 0x000F, so the second does not depend on the first.
    const Case cases[] = {
        // d = 5 - 2 - 1 = 2: v = 12 > 11.5 at j = 1 (j = 0 has no byte).
        {"second press replaces the first", 5, 2, 0x100, 0, {true, true}, 0x000F, {384, 600}},
        {"first only", 5, 2, 0x100, 0, {true, false}, 0xC020, {384, 600}},
        {"d = 0: no second chance", 3, 2, 0x100, 0, {true, true}, 0xC020, {384, 0}},
        {"no 0xF00 bits", 5, 2, 0, 0, {true, true}, 0xC020, {384, 0}},
        {"rule bit 3: 1000", 5, 2, 0x100, 0x8, {false, true}, 0x000F, {384, 1000}},
        {"v not beyond any: 0", 4, 2, 0x100, 0, {false, true}, 0, {384, 0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        start(kStart);
        self.set32(W::kCounter, uint32_t(k.counter));
        self.set32(W::kWordA4, k.a4);
        w32(M::kRuleWord, k.rule);
        chances(k.answers);
        // Cleared so that buttons pressed in an earlier row cannot pass for this row's result.
        set_ch(PC::kPressed, 0);
        // The return value is 15 in every row, whatever was pressed.
        EXPECT_EQ(call(func_80114A44, {uint32_t(k.n)}), 15u);
        EXPECT_EQ(w16(context() + PC::kPressed), k.pressed);
        EXPECT_EQ(asked, k.asked);
    }
}

} // namespace
