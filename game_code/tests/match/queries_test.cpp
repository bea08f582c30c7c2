// Wrestler queries and per-wrestler updates: pairing tag, opponent, edge
// placement, the act-on test, the input lock, the frame credit, move
// availability (and its second entry), the counter with its sound and cues
// (and its body's entry), the cue refresh and the planner's action context.
#include "game_code/ovl_d_frames.hpp"
#include "wrestler_kit.hpp"

GAME_DECL(800FB68C);
GAME_DECL(800FB740);
GAME_DECL(800FB76C);
GAME_DECL(800FB838);
GAME_DECL(800FB8A8);
GAME_DECL(800FB90C);
GAME_DECL(800FB940);
GAME_DECL(800FBC98);
GAME_DECL(800FBEF8);
GAME_DECL(800FBF90);
GAME_DECL(800FBFA0);
GAME_DECL_IN(800FBC64, ovl_d);
GAME_DECL_IN(800FBCD0, ovl_d);

namespace {

using namespace wrestler_test;
namespace CF = game_code::ovl_d_frames::counter;

class Queries : public WrestlerTest {
protected:
    Wrestler a = Wrestler(nullptr, 0), b = Wrestler(nullptr, 1);
    void SetUp() override {
        WrestlerTest::SetUp();
        a = enter(0);
        b = enter(1);
    }
};

TEST_F(Queries, PairingTagAndOpponent) {
    struct Case {
        int16_t state;
        uint16_t d;
        uint32_t w50;
        uint32_t tag;
    };
    // The tag depends on the state first, and in some states on a flag as well. State 88 needs bit
    // 0x4 of kFlags50, so 4 gives 1 and 3 gives 0; state 110 gives 0 even with the low 16 bits of
    // both fields set.
    for (const Case c : {Case{77, 0, 0, 2}, Case{7, 0x10, 0, 16}, Case{7, 0, 0, 0}, Case{88, 0, 4, 1}, Case{88, 0, 3, 0},
                         Case{109, 0, 0, 4}, Case{110, 0xFFFF, 0xFFFF, 0}}) {
        b.state(c.state).set16(W::kFlagsD, c.d).set32(W::kFlags50, c.w50);
        EXPECT_EQ(call(func_800FB68C, {1}), c.tag) << c.state;
    }
    b.set32(W::kOpponent, uint32_t(-1));
    EXPECT_EQ(int32_t(call(func_800FB740, {1})), -1);
}

TEST_F(Queries, EdgePlacement) {
    struct Case {
        int16_t sector;
        float x, z;
    };
    // Sectors 0 to 3 put one coordinate on an edge at +-265 and take the other from the body
    // position; sector 4 takes both from the body.
    for (const Case c : {Case{0, 5.0f, 265.0f}, Case{1, 265.0f, 7.0f}, Case{2, 5.0f, -265.0f}, Case{3, -265.0f, 7.0f},
                         Case{4, 5.0f, 7.0f}}) {
        a.place(1.0f, 2.0f).body(5.0f, 7.0f).set16(W::kSector, uint16_t(c.sector)).set16(W::kFlagsC, 0x0800);
        EXPECT_EQ(call(func_800FB76C, {a.addr()}), 1u);
        EXPECT_EQ(a.x(), c.x) << c.sector;
        EXPECT_EQ(a.z(), c.z) << c.sector;
    }
    a.place(1.0f, 2.0f).set16(W::kFlagsC, 0);
    EXPECT_EQ(call(func_800FB76C, {a.addr()}), 0u);
    EXPECT_EQ(a.x(), 1.0f);
}

TEST_F(Queries, ActOnTest) {
    struct Case {
        uint32_t options, rule;
        uint8_t control;
        uint16_t a5c, h68;
        uint32_t result;
    };
    // The first three rows show that 0 needs 0x400 in both words together with 0x20 in kFlagsA. In
    // the others 0x01 or 0x40 in kFlags68 gives 0 unless 0x02 is set too, as 0x41 against 0x43
    // shows.
    for (const Case c : {Case{0x400, 0x400, 0x08, 0x20, 0x00, 0}, Case{0x400, 0x400, 0x08, 0x00, 0x00, 1},
                         Case{0x000, 0x400, 0x08, 0x20, 0x00, 1}, Case{0, 0, 0, 0, 0x41, 0}, Case{0, 0, 0, 0, 0x43, 1},
                         Case{0, 0, 0, 0, 0x01, 0}, Case{0, 0, 0, 0, 0x40, 0}, Case{0, 0, 0, 0, 0x02, 1}}) {
        w32(M::kOptionWord, c.options), w32(M::kRuleWord, c.rule);
        a.set8(W::kControl, c.control).set16(W::kFlagsA, c.a5c).set16(W::kFlags68, c.h68);
        EXPECT_EQ(call(func_800FB838, {a.addr()}), c.result) << std::hex << c.options << " " << c.h68;
    }
}

TEST_F(Queries, InputLock) {
    struct Case {
        uint8_t state_byte;
        uint16_t entry_bits;
        bool any_in_use;
        uint32_t locked;
    };
    // Bits 0x08 and 0x40 of the state byte lock on their own. Entry bit 0x0200 locks only while a
    // wrestler is in use; 0xFDFF has the other fifteen bits set and doesn't lock.
    for (const Case c : {Case{0x08, 0, false, 1}, Case{0x40, 0, false, 1}, Case{0x37, 0x0200, false, 0},
                         Case{0x00, 0x0200, true, 1}, Case{0x00, 0xFDFF, true, 0}}) {
        w8(M::kStateByte, c.state_byte), w16(M::kEntryBits, c.entry_bits);
        // SetUp has entered slots 0 and 1, so all four are put out of use before the last one is
        // chosen.
        for (int k = 0; k < 4; ++k) wrestler(k).set16(W::kSlot, 0xFFFF);
        if (c.any_in_use) wrestler(3).set16(W::kSlot, 3);
        EXPECT_EQ(call(func_800FB8A8, {}), c.locked) << std::hex << int(c.state_byte) << " " << c.entry_bits;
    }
}

TEST_F(Queries, FrameCreditForAFallenOpponent) {
    const uint32_t block = build_block(0);
    a.set8(W::kFrameCount, 40);
    for (const int16_t state : {51, 52, 53, 54}) {
        // 0xFFF0 is -16 in 16 bits. Adding a's frame count of 40 gives 24, or 0x0018, in states 52
        // and 53; the neighbours 51 and 54 leave the field alone.
        b.state(state).set16(W::kPress, 0xFFF0);
        call(func_800FB90C, {block});
        EXPECT_EQ(b.u16(W::kPress), state == 52 || state == 53 ? 0x0018 : 0xFFF0) << state;
    }
    EXPECT_EQ(call(func_800FBF90, {}), 0u);
}

TEST_F(Queries, MoveAvailability) {
    struct Case {
        uint32_t e;
        uint32_t w;
        uint16_t c;
        uint8_t a6f;
        uint16_t b5c, b5a, a5c;
        uint32_t result;
    };
    // Entries 70 and 81 take opposite sides of bit 0x80 in w: 0x805 allows 70 and refuses 81,
    // 0x885 the reverse. Entry 138 needs the bit as well, so 0x185 passes and 0x105 fails. Entries
    // 257 and 262 split in the same way on 0x200 in b's kFlagsA. Entries 107 and 0 are refused
    // even with all the bits set.
    for (const Case c : {
             Case{70, 0x805, 0x1, 0, 0, 0, 0, 1}, Case{70, 0x885, 0x1, 0, 0, 0, 0, 0}, Case{70, 0x805, 0x0, 0, 0, 0, 0, 0},
             Case{71, 0x806, 0x4, 0, 0, 0, 0, 1}, Case{71, 0x804, 0x4, 0, 0, 0, 0, 0}, Case{81, 0x885, 0x2, 0, 0, 0, 0, 1},
             Case{81, 0x805, 0x2, 0, 0, 0, 0, 0}, Case{82, 0x886, 0x8, 0, 0, 0, 0, 1}, Case{82, 0x886, 0x4, 0, 0, 0, 0, 0},
             Case{102, 0, 0x10, 4, 0x808, 0x200, 0x08, 1}, Case{103, 0, 0x10, 4, 0x820, 0x020, 0x20, 1},
             Case{102, 0, 0x10, 4, 0x808, 0x000, 0x08, 0}, Case{102, 0, 0x10, 4, 0x808, 0x200, 0x20, 0},
             Case{102, 0, 0x10, 0, 0x808, 0x200, 0x08, 0}, Case{128, 0x105, 0x80, 0, 0, 0, 0, 1},
             Case{128, 0x104, 0x80, 0, 0, 0, 0, 0}, Case{138, 0x185, 0x100, 0, 0, 0, 0, 1},
             Case{138, 0x105, 0x100, 0, 0, 0, 0, 0}, Case{147, 0x205, 0x200, 0, 0, 0, 0, 1},
             Case{151, 0x405, 0x400, 0, 0, 0, 0, 1}, Case{151, 0x401, 0x400, 0, 0, 0, 0, 0},
             Case{257, 0, 0x800, 4, 0, 0, 0, 1}, Case{257, 0, 0x800, 4, 0x200, 0, 0, 0},
             Case{262, 0, 0x1000, 4, 0x200, 0, 0, 1}, Case{262, 0, 0x1000, 4, 0, 0, 0, 0},
             Case{262, 0, 0x0000, 4, 0x200, 0, 0, 0}, Case{275, 0, 0x2000, 4, 0, 0, 0, 1},
             Case{275, 0, 0x2000, 0, 0, 0, 0, 0}, Case{107, 0xFFFF, 0xFFFF, 0xFF, 0xFFFF, 0xFFFF, 0xFFFF, 0},
             Case{0, 0xFFFF, 0xFFFF, 0xFF, 0xFFFF, 0xFFFF, 0xFFFF, 0}}) {
        a.set32(W::kFlags50, c.w).set8(W::kMeterFlags, c.a6f).set16(W::kFlagsA, c.a5c);
        b.set16(W::kFlagsA, c.b5c).set16(W::kFlags5A, c.b5a);
        // This halfword in slot 0's row must hold the bit for the entry: 0x1 for 70, 0x4 for 71,
        // 0x1000 for 262. Without it the rows for 70 and 262 give 0 though their other flags fit.
        w16(M::kParamRows + 0x38, c.c);
        EXPECT_EQ(call(func_800FB940, {a.addr(), b.addr(), c.e}), c.result) << c.e << " w " << std::hex << c.w;
    }
}

// The second entry continues entry 262's test with v0 as it stands.
TEST_F(Queries, AvailabilityEntryContinuesTheTestOf262) {
    w16(M::kParamRows + 0x38, 0x1000);
    struct Case {
        uint8_t a6f;
        uint16_t b5c;
    };
    for (const Case c : {Case{4, 0x200}, Case{0, 0x200}, Case{4, 0}}) {
        a.set8(W::kMeterFlags, c.a6f);
        b.set16(W::kFlagsA, c.b5c);
        const uint32_t parent = call(func_800FB940, {a.addr(), b.addr(), 262});
        reset_context();
        arg(0, a.addr()), arg(1, b.addr());
        // The entry writes v0 only when the test passes. Starting from 0 therefore matches the
        // parent in all three rows, while starting from 7 shows the 7 still there after a failure.
        ctx.r2 = 0;
        ASSERT_TRUE(run(func_800FBC64_ovl_d));
        EXPECT_EQ(v0(), parent);
        ctx.r2 = 7;
        ASSERT_TRUE(run(func_800FBC64_ovl_d));
        EXPECT_EQ(v0(), parent ? 1u : 7u) << "a failed test leaves v0";
    }
}

// The counter with its sound and cues.
class Counter : public Queries {
protected:
    void SetUp() override {
        Queries::SetUp();
        // This rule bit opens the routine as a whole, while the byte set below opens only the
        // counting with its sound and cues. SwitchedOffParts turns them off one at a time.
        w32(M::kRuleWord, 0x10000);
        w8(0x800B5D15, 1);
        record_calls({0x80015DC0, 0x800EF93C, 0x800EFADC, 0x800EFA0C, 0x800EFBD4});
    }
    // One option byte for each of kinds 0 to 2, used as an index into that kind's table of
    // amounts. The one for kind 2 is signed, so -1 reads the byte just before 0x80152510.
    void options(uint8_t k0, uint8_t k1, int8_t k2) {
        w8(0x800A4048, k0), w8(0x800A2430, k1), w8(0x8009D5C0, uint8_t(k2));
    }
};

TEST_F(Counter, UpdatesByKind) {
    // Amounts: kind 0 table 3 at 1; kind 1 table 5 at 2, -2 at 3; kind 2
    // table 4 at index -1.
    w8(0x80152500 + 1, 3), w8(0x80152508 + 2, 5), w8(0x80152508 + 3, uint8_t(-2)), w8(0x80152510 - 1, 4);
    struct Case {
        const char* name;
        int32_t kind;
        uint8_t k0, k1;
        int8_t k2;
        int32_t before, after;
        bool sound;
        std::vector<Call> cues;
        uint16_t d_bits;
    };
    // The counter stops at 0: 3 - 5 gives 0, with the sound in place of a cue. Otherwise the cue
    // gets the size of the change without its sign, so an amount of -2 takes 5 to 7 and posts 2.
    // In kFlagsD the rows for kinds 0 and 1 set 0x0800; 0x1000 joins it where kind 1 counts down
    // to 0 or 5, but not at 15.
    for (const Case& c : {
             Case{"to zero: sound, no cue", 1, 0, 2, 0, 3, 0, true, {}, 0x1800},
             Case{"kind 1 counts down", 1, 0, 2, 0, 10, 5, false, {{0x800EF93C, {5, 0, 0, 0}}}, 0x1800},
             Case{"kind 1 above the mark", 1, 0, 2, 0, 20, 15, false, {{0x800EF93C, {5, 0, 0, 0}}}, 0x0800},
             Case{"negative amount counts up", 1, 0, 3, 0, 5, 7, false, {{0x800EF93C, {2, 0, 0, 0}}}, 0x0800},
             Case{"kind 0", 0, 1, 0, 0, 10, 7, false, {{0x800EFADC, {3, 0, 0, 0}}}, 0x0800},
             Case{"kind 2 by a signed byte", 2, 0, 0, -1, 10, 6, false, {{0x800EFA0C, {4, 0, 0, 0}}}, 0},
             Case{"option byte out of range, already 0", 0, 4, 0, 0, 0, 0, true, {}, 0x0800},
             Case{"another kind", 3, 1, 1, 1, 5, 5, false, {}, 0}}) {
        SCOPED_TRACE(c.name);
        trace.clear();
        options(c.k0, c.k1, c.k2);
        a.set32(W::kCounter, uint32_t(c.before)).set16(W::kFlags68, 0).set16(W::kFlagsD, 0);
        call(func_800FBC98, {a.addr(), uint32_t(c.kind)});
        EXPECT_EQ(a.s32(W::kCounter), c.after);
        EXPECT_EQ(traced(0x80015DC0).size(), c.sound ? 1u : 0u);
        if (c.sound) EXPECT_EQ(traced(0x80015DC0)[0].args[0], 1u);
        EXPECT_EQ(a.u16(W::kFlags68), c.sound ? 0x0200 : 0);
        std::vector<Call> cues;
        for (const Call& t : trace) {
            if (t.vram != 0x80015DC0) cues.push_back({t.vram, {t.args[0], 0, 0, 0}});
        }
        EXPECT_EQ(cues, c.cues);
        EXPECT_EQ(a.u16(W::kFlagsD), c.d_bits);
    }
}

TEST_F(Counter, SwitchedOffParts) {
    options(1, 2, 0);
    w8(0x80152508 + 2, 5);
    a.set32(W::kCounter, 3);
    w8(0x800B5D15, 0);
    call(func_800FBC98, {a.addr(), 1});
    EXPECT_EQ(a.s32(W::kCounter), 3) << "no counting without the byte";
    EXPECT_TRUE(trace.empty());
    EXPECT_EQ(a.u16(W::kFlagsD), 0x0800) << "the option bit is still marked";
    w8(0x800B5D15, 1);
    // The first pass lacks the rule bit; the second has it but sets 0x04 in the state byte. Either
    // one stops the routine before it marks the option bit, unlike the byte above.
    for (const bool rule_off : {true, false}) {
        a.set16(W::kFlagsD, 0);
        w32(M::kRuleWord, rule_off ? 0 : 0x10000);
        w8(M::kStateByte, rule_off ? 0 : 0x04);
        call(func_800FBC98, {a.addr(), 1});
        EXPECT_EQ(a.s32(W::kCounter), 3);
        EXPECT_EQ(a.u16(W::kFlagsD), 0);
    }
}

TEST_F(Counter, BodyEntryRunsOnTheParentsFrame) {
    options(0, 2, 0);
    w8(0x80152508 + 2, 5);
    a.set32(W::kCounter, 10);
    call(func_800FBC98, {a.addr(), 1});
    const std::vector<Call> parent_calls = trace;
    const std::vector<uint8_t> parent = snapshot(a.addr(), M::kRecordSize);
    // The body also runs with the tests off: the entry lies after them.
    w32(M::kRuleWord, 0);
    // Both fields go back to their values before the parent's run; otherwise the count would start
    // from 5 and the marks in kFlagsD would already be there.
    a.set32(W::kCounter, 10).set16(W::kFlagsD, 0);
    trace.clear();
    reset_context();
    push_frame(CF::kSize);
    // The saved slots hold other values than the live registers 16 and 17, so the checks at the
    // end show that the epilogue reloaded them.
    frame_word(int(CF::kS0), 0x11111111), frame_word(int(CF::kS0) + 4, 0x22222222), frame_word(int(CF::kRa), 0x80101010);
    reg(16, a.addr()), reg(17, 1);
    ASSERT_TRUE(run(func_800FBCD0_ovl_d));
    EXPECT_EQ(trace, parent_calls);
    EXPECT_EQ(snapshot(a.addr(), M::kRecordSize), parent);
    EXPECT_EQ(U32(ctx.r29), game_test::kStackTop);
    EXPECT_EQ(reg(16), 0x11111111u);
    EXPECT_EQ(reg(17), 0x22222222u);
    EXPECT_EQ(reg(31), 0x80101010u);
}

TEST_F(Counter, CueRefresh) {
    struct Case {
        uint16_t d;
        int32_t mode; // -1: none posted
    };
    // The two bits pick the mode: both together give 0, 0x1000 alone 2, 0x0800 alone 1, and with
    // neither nothing is posted.
    for (const Case c : {Case{0x1800, 0}, Case{0x1000, 2}, Case{0x0800, 1}, Case{0x0000, -1}, Case{0x07FF, -1}}) {
        trace.clear();
        // The extra 0x0400 must survive, since only the two mark bits are cleared.
        a.set16(W::kFlagsD, uint16_t(c.d | 0x0400));
        call(func_800FBEF8, {a.addr()});
        const std::vector<Call> refresh = traced(0x800EFBD4);
        ASSERT_EQ(refresh.size(), c.mode < 0 ? 0u : 1u) << std::hex << c.d;
        if (c.mode >= 0) EXPECT_EQ(refresh[0].args[0], uint32_t(c.mode));
        EXPECT_EQ(a.u16(W::kFlagsD), (c.d | 0x0400) & ~0x1800);
    }
    w8(M::kStateByte, 0x08);
    a.set16(W::kFlagsD, 0x1800);
    trace.clear();
    call(func_800FBEF8, {a.addr()});
    EXPECT_TRUE(trace.empty());
    EXPECT_EQ(a.u16(W::kFlagsD), 0x1800);
}

// The action context of the planner, with scripted pool draws.
class ActionContext : public Queries {
protected:
    std::vector<int32_t> draws_left;
    void SetUp() override {
        Queries::SetUp();
        // Each call takes the next scripted number and returns it in r2; once the list is used up
        // it returns 0.
        fake(0x8014088C, [this](uint8_t*, zarnet_context* c) {
            c->r2 = S32(draws_left.empty() ? 0 : draws_left.front());
            if (!draws_left.empty()) draws_left.erase(draws_left.begin());
        });
        record_calls({0x8010A560, 0x8010A7B0, 0x8010A868});
        for (uint32_t l = 0; l < 5; ++l) w32(0x80152644 + 4 * l, 100 * (l + 1));
        // Row 2 of a second table, 20 bytes to a row, with half the values of the first, so the
        // result tells which table was read.
        for (uint32_t l = 0; l < 5; ++l) w32(0x801525E0 + 20 * 2 + 4 * l, 50 * (l + 1));
    }
    uint32_t context(int i) const { return 0x8016C1E0 + 152 * uint32_t(i); }
};

TEST_F(ActionContext, LevelSkillAndSpread) {
    struct Case {
        const char* name;
        uint32_t options;
        int16_t level;
        int32_t base;
        int32_t r;
        uint32_t level_word;
        int32_t skill;
    };
    // The spread is r % 40 - 20: 999 gives 19, 20 gives 0 and 0 gives -20. The base is looked up
    // with the original level, so level 3 reads 400 although 5 is stored. The result is held
    // between 10 and 990: 985 + 19 ends at 990, 5 - 20 at 10. With option 0x1000 the base comes
    // from the row table and level 3 stays 3.
    for (const Case c : {Case{"r 999 adds 19", 0, 1, 0, 999, 1, 200 + 19}, Case{"level 3 is kept as 5", 0, 3, 0, 20, 5, 400},
                         Case{"level 4 as 6", 0, 4, 0, 0, 6, 500 - 20}, Case{"capped at 990", 0, 2, 985, 999, 2, 990},
                         Case{"raised to 10", 0, 2, 5, 0, 2, 10}, Case{"by the row byte", 0x1000, 3, 0, 20, 3, 200}}) {
        SCOPED_TRACE(c.name);
        trace.clear();
        const uint32_t ctx_at = context(2);
        w32(0x800980A0, c.options);
        w8(0x800A4051, 2);
        w16(0x8009B0C0 + 4, uint16_t(c.level));
        if (c.base != 0) w32(0x80152644 + 4 * uint32_t(c.level), uint32_t(c.base));
        w8(ctx_at + 0x88, 9), w32(ctx_at, 9), w16(ctx_at + 0x8E, 9);
        // The first draw sets the spread; the second, 13, is stored modulo 8, which is 5.
        draws_left = {c.r, 13};
        call(func_800FBFA0, {2});
        EXPECT_EQ(w32(ctx_at + 0x1C), c.level_word);
        EXPECT_EQ(int32_t(w32(ctx_at + 0x20)), c.skill);
        EXPECT_EQ(w16(ctx_at + 0x5E), 13 % 8);
        EXPECT_EQ(w8(ctx_at + 0x88), 0);
        EXPECT_EQ(w32(ctx_at), 0u);
        EXPECT_EQ(w16(ctx_at + 0x8E), 0);
        EXPECT_EQ(trace_order(), (std::vector<uint32_t>{0x8010A560, 0x8010A7B0, 0x8010A868}));
        for (const Call& t : trace) EXPECT_EQ(t.args[0], 2u);
        // Puts the table entry back to its regular value, 100 * (level + 1), for the rows that
        // follow.
        if (c.base != 0) w32(0x80152644 + 4 * uint32_t(c.level), 100 * uint32_t(c.level + 1));
    }
}

TEST_F(ActionContext, PlannersStartingEntry) {
    const uint32_t row = M::kParamRows + 60, word = 0x80175130 + 4;
    struct Case {
        int16_t a, b;
        int16_t base_236;
        uint32_t entry;
    };
    // The first nonzero of the two row fields wins, and 0 is written if both are 0. In the last
    // row entry 236 overrides the 30, because its motion base is 3322.
    for (const Case c : {Case{30, 40, 0, 30}, Case{0, 40, 0, 40}, Case{0, 0, 0, 0}, Case{30, 0, 3322, 236}}) {
        w16(row + 0x1C, uint16_t(c.a)), w16(row + 0x20, uint16_t(c.b));
        // Slot 1's index table sends entry 236 to index 77, whose motion base is set for each case
        // on the next line.
        w16(M::kSourceIndexes + M::kIndexTableSize + 2 * 236, 77);
        w16(M::kMotionBase + 2 * 77, uint16_t(c.base_236));
        // A value that no row expects, so the row ending in 0 proves that the word was written.
        w32(word, 0xFFFF);
        call(func_800FBFA0, {1});
        EXPECT_EQ(w32(word), c.entry) << c.a << " " << c.b << " " << c.base_236;
    }
}

} // namespace
