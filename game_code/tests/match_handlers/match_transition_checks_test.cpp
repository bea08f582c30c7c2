// The transition checks: one row per way out of a common state, the push
// counter over frames, the helpers and the two move choosers.
#include <functional>
#include <string>

#include "match_check_fixture.hpp"

// Runs the match's transition checks on prepared wrestler records and reads the outcome back from
// those records. Most checks go through one table, where a row names the buttons, the records'
// setup and the state expected afterwards. The push counter, the direction tests, the turn and the
// two choosers get tests of their own, since they need several frames or return a value instead of
// a state. The fixture's me and other records, the fake results such as contact_result,
// gate_result and side_code, and the permission and rule sets are shared, so a loop either calls
// reset() or rewrites what its cases change.
GAME_DECL(8014A9FC);
GAME_DECL(8014C050);
GAME_DECL(8014DC30);
GAME_DECL(8014DF78);
GAME_DECL(8014E100);
GAME_DECL(8014E198);
GAME_DECL(8014E4A0);
GAME_DECL(8014E570);
GAME_DECL(8014E6C8);
GAME_DECL(8014E784);
GAME_DECL(8014E81C);
GAME_DECL(8014E948);
GAME_DECL(8014EABC);
GAME_DECL(8014ED54);
GAME_DECL(8014EF0C);
GAME_DECL(8014EFE4);
GAME_DECL(8014F0B8);
GAME_DECL(8014F1F0);
GAME_DECL(8014F3AC);
GAME_DECL(8014F6C8);
GAME_DECL(8014F820);
GAME_DECL(8014F8AC);
GAME_DECL(8014F914);

namespace {

using namespace match_check_test;

// A check that does not fire must leave this value in place, so no row may expect 5 as the target
// of a transition.
constexpr int16_t kKept = 5; // the state the wrestlers start in

// Rows are filled by position, so the field order is part of the table. Members left off the end
// keep their defaults, which the loop still checks, apart from direction.
struct Row {
    std::string name;
    TranslatedFunc* check;
    uint16_t held, pressed;
    uint32_t a1;
    // May be nullptr for a row that needs nothing beyond the two starting states.
    std::function<void(CheckTest&)> setup;
    uint32_t fired;
    // other_state differs from kKept only where the check moves both wrestlers as a pair, as in
    // the grab with 73 and 74.
    int16_t state, other_state = kKept;
    int16_t direction = -99; // +0x84 afterwards; -99: not looked at
    // Compared on every row, so the default 0 also asserts that a check picked no entry.
    int16_t entry = 0;       // +0x2E8 afterwards
    uint16_t state_flags = 0;
};

class Checks : public CheckTest {
protected:
    void zone(Wrestler& w, uint16_t bits) { w.set16(W::kFlagsA, bits); }
};

// Each row starts from a reset fixture, so rows are independent and can be added or reordered
// freely. Rows that share a setup except for one condition show which condition decides.
TEST_F(Checks, EachCheckFiresOnItsInputAndConditions) {
    const Row rows[] = {
        {"centre step near the middle", func_8014E4A0, 0, 0, 0,
         [](CheckTest& t) { t.me.set16(W::kFlagsA, 0x10).setf(W::kPosX, -5.0f); t.w8(M::kSetupByte, 4); }, 1, 171},
        {"centre step needs setup 4", func_8014E4A0, 0, 0, 0,
         [](CheckTest& t) { t.me.set16(W::kFlagsA, 0x10); }, 0, kKept},
        {"grab from the front", func_8014DC30, 0, 0x8000, 0x100,
         [](CheckTest& t) { t.me.set16(W::kFlagsA, 0x8); t.other.set16(W::kFlagsA, 0x20); t.pad_direction = 2; }, 1, 123, kKept, 2},
        {"grab near the middle falls through to nothing", func_8014DC30, 0, 0x8000, 0x100,
         [](CheckTest& t) {
             // The buttons, a1 and zone bits are those of the front grab above, which reaches
             // state 123. With x at 99.0 and setup byte 4 the same input must leave both wrestlers
             // in state 5 and +0x84 at 0.
             t.me.set16(W::kFlagsA, 0x8).setf(W::kPosX, 99.0f);
             t.other.set16(W::kFlagsA, 0x20);
             t.w8(M::kSetupByte, 4);
         }, 0, kKept, kKept, 0},
        {"grab from the side", func_8014DC30, 0x100, 0x8000, 0,
         [](CheckTest& t) { t.me.set16(W::kFlagsA, 0x10); t.other.set16(W::kFlagsA, 0x20); t.permit(0x8000); }, 1, 126},
        {"throw with the rule bits 0x404 set", func_8014DC30, 0, 0x8000, 0x400,
         [](CheckTest& t) {
             // No permission is given here, so entry 275 can only come from rules_allowed. The
             // throw chooser test at the end of its cases covers the same choice on its own.
             t.w32(M::kRuleWord, 0x404);
             t.me.set16(W::kFlagsA, 0x10);
             t.other.set16(W::kFlagsA, 0x28);
             t.gate_result = true;
             t.rules_allowed = {275};
         }, 1, 128, kKept, -99, 275},
        {"throw over the top", func_8014DC30, 0, 0x8000, 0x800,
         [](CheckTest& t) { t.me.set16(W::kFlagsA, 0x8); t.other.set16(W::kFlagsA, 0x40); t.permit(0x20000); },
         1, 128, kKept, -99, 273, 0x2},
        {"straight push of a wrestler that may be pushed", func_8014DC30, 0x100, 0x8000, 0,
         [](CheckTest& t) {
             // The opponent's 0x208 is the shared zone bit 0x8 plus 0x200. The pad direction 3
             // must come back in +0x84. The next row holds 0x900, which is 0x100 and 0x800
             // together, and then nothing fires.
             t.me.set16(W::kFlagsA, 0x8);
             t.other.set16(W::kFlagsA, 0x208);
             t.permit(0x2000);
             t.pad_direction = 3;
         }, 1, 124, kKept, 3},
        {"a diagonal does not push", func_8014DC30, 0x900, 0x8000, 0,
         [](CheckTest& t) { t.me.set16(W::kFlagsA, 0x8); t.other.set16(W::kFlagsA, 0x208); t.permit(0x2000); }, 0, kKept},
        {"fixed point with C down", func_8014EABC, 0x200, 0x4, 0,
         [](CheckTest& t) { t.me.set16(W::kFlagsA, 0x8); t.other.set16(W::kFlagsA, 0x10); t.fixed_code = 1; t.permit(0x80); },
         1, 10, kKept, 1, 263},
        {"fixed point with A", func_8014EABC, 0x200, 0x8000, 0,
         [](CheckTest& t) { t.me.set16(W::kFlagsA, 0x8); t.other.set16(W::kFlagsA, 0x208); t.fixed_code = 1; t.permit(0x4000); },
         1, 125, kKept, 1},
        {"fixed point by the input byte", func_8014EABC, 0x200, 0, 0,
         [](CheckTest& t) { t.me.set16(W::kFlagsA, 0x8); t.fixed_code = 1; t.w8(CheckTest::input_row(0) + M::Row::kInput, 1); },
         1, 28, kKept, 1},
        {"no fixed point skips to the side step", func_8014EABC, 0x200, 0x8000, 0,
         [](CheckTest& t) { t.me.set16(W::kFlagsA, 0x8); t.other.set16(W::kFlagsA, 0x208); t.permit(0x4000); }, 0, kKept, kKept, -1},
        {"side step of a wrestler on the side", func_8014EABC, 0x100, 0x4, 0x100,
         [](CheckTest& t) {
             // Sector 0 with side code 1 gives 3: one step back from 0 wraps round the four
             // sectors. The push counter test shows the plain case, where sector 1 gives 0. Entry
             // 263 matches the grapple chooser's answer for zone 0x10 with permission 0x80.
             t.me.set16(W::kFlagsA, 0x10).set16(W::kSector, 0);
             t.other.set16(W::kFlagsA, 0x10);
             t.permit(0x80);
             t.side_code = 1;
         }, 1, 10, kKept, 3, 263},
        {"step toward the pad", func_8014E198, 0x100, 0x8, 0x100,
         [](CheckTest& t) { t.me.set16(W::kFlagsA, 0x8); }, 1, 119, kKept, 1},
        {"step toward the pad hands over to the exchange", func_8014E198, 0x100, 0x8, 0x100,
         [](CheckTest& t) { t.me.set16(W::kFlagsA, 0x8); t.exchange_state = 77; }, 1, 77, kKept, 1},
        {"side step along the sector", func_8014E198, 0x400, 0x8, 0x400,
         [](CheckTest& t) { t.me.set16(W::kFlagsA, 0x10); t.me.setf(W::kBody, 0.0f).setf(W::kBody + 8, 10.0f); },
         1, 120, kKept, 0},
        {"corner exchange with the option bit", func_8014E198, 0x400, 0x8, 0x401,
         [](CheckTest& t) { t.me.set16(W::kFlagsA, 0x40); t.w32(M::kOptionWord, 0x200); t.exchange_state = 66; },
         1, 66, kKept, 2},
        {"corner step refused by the partner test", func_8014E198, 0x400, 0x8, 0x401,
         [](CheckTest& t) { t.me.set16(W::kFlagsA, 0x40); t.may_partner = false; }, 0, kKept, kKept, 2},
        {"rope line with nobody beyond", func_8014E570, 0x100, 0, 0x104,
         [](CheckTest& t) { t.me.set16(W::kFlagsA, 0x40); t.other.set16(W::kFlagsA, 0x10).set16(W::kSector, 0); }, 1, 170},
        {"rope line blocked beyond the limit", func_8014E570, 0x100, 0, 0x104,
         [](CheckTest& t) {
             // Differs from the row above only in the opponent's x of 150.0, which is enough to
             // hold back state 170.
             t.me.set16(W::kFlagsA, 0x40);
             t.other.set16(W::kFlagsA, 0x10).set16(W::kSector, 0).setf(W::kPosX, 150.0f);
         }, 0, kKept},
        {"corner side step", func_8014E6C8, 0x100, 0x8, 0x100,
         [](CheckTest& t) { t.me.set16(W::kFlagsA, 0x40); }, 1, 119, kKept, 1},
        {"edge step by the high bits", func_8014E784, 0, 0x8, 0x202,
         [](CheckTest& t) { t.me.set16(W::kFlagsA, 0x20); }, 1, 120, kKept, 3, 0, 0x1},
        {"corner attack: 0x200 decides, 0x100 names the side", func_8014E81C, 0x300, 0x8000, 0x300,
         [](CheckTest& t) { t.me.set16(W::kFlagsA, 0x40); t.other.set16(W::kFlagsA, 0x20).setf(W::kPosX, -10.0f); },
         1, 174, kKept, 1},
        {"corner attack away from the opponent", func_8014E81C, 0x100, 0x8000, 0x300,
         [](CheckTest& t) { t.me.set16(W::kFlagsA, 0x40); t.other.set16(W::kFlagsA, 0x20).setf(W::kPosX, -10.0f); }, 0, kKept},
        {"C down without a target", func_8014E948, 0x4, 0, 0, nullptr, 1, 3},
        {"R on the side", func_8014F1F0, 0x10, 0, 0, [](CheckTest& t) { t.me.set16(W::kFlagsA, 0x10); }, 1, 9},
        {"R in contact", func_8014F1F0, 0x10, 0, 0,
         [](CheckTest& t) { t.me.set16(W::kFlagsA, 0x8); t.other.set16(W::kFlagsA, 0x208); t.contact_result = true; }, 1, 59, 60},
        {"R near a wrestler in pose 1", func_8014F1F0, 0x10, 0, 0,
         [](CheckTest& t) { t.me.set16(W::kFlagsA, 0x8); t.other.set16(W::kFlagsA, 0x8).set8(W::kByte6D, 1); }, 1, 61, 62},
        {"R otherwise", func_8014F1F0, 0x10, 0, 0, nullptr, 1, 79},
        {"A grabs in contact", func_8014EFE4, 0x8000, 0, 0,
         [](CheckTest& t) { t.me.set16(W::kFlagsA, 0x8); t.other.set16(W::kFlagsA, 0x208); t.contact_result = true; }, 1, 73, 74},
        {"A alone", func_8014EFE4, 0x8000, 0, 0, nullptr, 1, 83},
        {"A on the side turns away", func_8014EFE4, 0x8000, 0, 0,
         [](CheckTest& t) { t.me.set16(W::kFlagsA, 0x10); t.other.set16(W::kFlagsA, 0x8); t.options(0x4); }, 1, 31},
        {"B strikes a facing opponent", func_8014ED54, 0x4000, 0, 0,
         [](CheckTest& t) {
             t.me.set16(W::kFlagsA, 0x8);
             t.other.set16(W::kFlagsA, 0x208);
             t.contact_result = true;
             // With 4096 units to a full turn, 340 is just under 30 degrees. The leaning row
             // further down uses 511, just under 45 degrees, together with +0x72 bit 0x01, and
             // ends in 41 instead of 106.
             t.contact_heading = 340;
         }, 1, 106},
        {"B strikes with an object", func_8014ED54, 0x4000, 0, 0,
         [](CheckTest& t) {
             // The object byte changes the strike from 106 to 40. No contact heading is set for
             // this row.
             t.me.set16(W::kFlagsA, 0x8).set8(W::kObject, 1);
             t.other.set16(W::kFlagsA, 0x208);
             t.contact_result = true;
         }, 1, 40},
        {"B at a leaning opponent", func_8014ED54, 0x4000, 0, 0,
         [](CheckTest& t) {
             t.me.set16(W::kFlagsA, 0x8);
             t.other.set16(W::kFlagsA, 0x8).set8(W::kFlags72, 0x01);
             t.contact_result = true;
             t.contact_heading = 511;
         }, 1, 41},
        {"B otherwise", func_8014ED54, 0x4000, 0, 0, [](CheckTest& t) { t.me.set16(W::kFlagsA, 0x8); }, 1, 34},
        {"B without a zone", func_8014ED54, 0x4000, 0, 0, nullptr, 0, kKept},
        {"L at a wrestler down", func_8014F3AC, 0x20, 0, 0,
         [](CheckTest& t) { t.me.set16(W::kFlagsA, 0x8); t.other.set16(W::kFlagsA, 0x8).state(53); }, 1, 153, 154},
        {"L in contact with the hold option", func_8014F3AC, 0x20, 0, 0,
         [](CheckTest& t) {
             // Same zones and contact as the plain row that follows. Only the option bit 0x4000
             // turns the pair 69 and 70 into 94 and 95.
             t.me.set16(W::kFlagsA, 0x8);
             t.other.set16(W::kFlagsA, 0x208);
             t.contact_result = true;
             t.options(0x4000);
         }, 1, 94, 95},
        {"L in contact", func_8014F3AC, 0x20, 0, 0,
         [](CheckTest& t) { t.me.set16(W::kFlagsA, 0x8); t.other.set16(W::kFlagsA, 0x208); t.contact_result = true; }, 1, 69, 70},
        {"L in a zone", func_8014F3AC, 0x20, 0, 0, [](CheckTest& t) { t.me.set16(W::kFlagsA, 0x20); }, 1, 116},
        {"L on the side", func_8014F3AC, 0x20, 0, 0, [](CheckTest& t) { t.me.set16(W::kFlagsA, 0x10); }, 1, 9},
        {"L otherwise", func_8014F3AC, 0x20, 0, 0, nullptr, 0, kKept},
        {"C left in contact", func_8014F6C8, 0x2, 0, 0,
         [](CheckTest& t) { t.me.set16(W::kFlagsA, 0x8); t.other.set16(W::kFlagsA, 0x208); t.contact_result = true; }, 1, 57, 58},
        {"C left near a wrestler in pose 1", func_8014F6C8, 0x2, 0, 0,
         [](CheckTest& t) { t.me.set16(W::kFlagsA, 0x8); t.other.set16(W::kFlagsA, 0x8).set8(W::kByte6D, 1); }, 1, 63, 64},
        {"C left outside a shared zone", func_8014F6C8, 0x2, 0, 0, nullptr, 0, kKept},
        {"C up with the exchange", func_8014F8AC, 0, 0x8, 0, [](CheckTest& t) { t.exchange_state = 150; }, 1, 150},
        {"C up without the exchange", func_8014F8AC, 0, 0x8, 0, nullptr, 0, kKept},
        {"input byte", func_8014F820, 0, 0, 0,
         [](CheckTest& t) { t.w8(CheckTest::input_row(0) + M::Row::kInput, 0xFF); }, 1, 27},
        {"no input byte", func_8014F820, 0xFFFF, 0xFFFF, 0, nullptr, 0, kKept},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        reset();
        // Both states are set before the row's setup runs, so a setup can replace them. The row
        // with L at a wrestler down depends on this: it moves the opponent to 53 and expects 154
        // afterwards.
        me.state(kKept);
        other.state(kKept);
        // Calling an empty std::function throws, so rows with nullptr must be skipped here.
        if (row.setup) row.setup(*this);
        EXPECT_EQ(check(row.check, row.held, row.pressed, row.a1), row.fired);
        EXPECT_EQ(me.state(), row.state);
        EXPECT_EQ(other.state(), row.other_state);
        // Rows that leave the direction at -99 make no claim about +0x84, even if the check wrote
        // to it.
        if (row.direction != -99) EXPECT_EQ(me.s16(W::kSavedSector), row.direction);
        EXPECT_EQ(me.s16(W::kSelected), row.entry);
        EXPECT_EQ(me.u16(W::kStateFlags), row.state_flags);
        // Single state changes ask for a re-step; the pair setter does not.
        if (row.state != kKept && row.fired) EXPECT_EQ((me.u16(W::kFlagsB) & 1) != 0, row.other_state == kKept);
    }
}

// Covers writes that the table has no column for: the step, the flag words, the panel byte and the
// arguments handed to the contact test.
TEST_F(Checks, InputAndByteSideEffects) {
    // The special move of the input byte where the rules allow it.
    rules_allowed = {102};
    // In the table an input byte of 0xFF with no rule allowed leads to state 27. With rule 102
    // allowed a non-zero byte leads to 83 instead, entered directly at step 3.
    w8(input_row(0) + M::Row::kInput, 1);
    EXPECT_EQ(check(func_8014F820, 0, 0), 1u);
    EXPECT_EQ(me.state(), 83);
    EXPECT_EQ(me.sub_state(), 3);
    EXPECT_EQ(me.u32(W::kFlags50), 0x00400000u);
    // Comparing the whole list also proves that the effect is started once and for this wrestler
    // only.
    EXPECT_EQ(effects, std::vector<uint32_t>{me.addr()});

    // The grab marks the panel byte by the buttons: A held gives 0, C left
    // with a direction gives 0x20.
    for (auto [held, panel] : {std::pair<uint16_t, uint8_t>{0x8000, 0x00}, {0x0102, 0x20}}) {
        reset();
        me.set16(W::kFlagsA, 0x8);
        other.set16(W::kFlagsA, 0x208);
        contact_result = true;
        // 0x0102 is 0x100 plus 0x2 and holds no A bit, so this check must accept C left with a
        // direction as well as A.
        EXPECT_EQ(check(func_8014EFE4, held, 0), 1u);
        EXPECT_EQ(me.state(), 73);
        EXPECT_EQ(me.u8(W::kPanel), panel);
        // These two record what the check asked the contact test for. The fake's answer is fixed,
        // so a wrong reach would not show in the state.
        EXPECT_EQ(contact_reach, 100.0f);
        EXPECT_EQ(contact_mode, 0);
    }

    // B clears +0x60 bit 0x80 even when the button is not held.
    reset();
    me.set16(W::kFlagsC, 0x80);
    // The return value is 0, yet the bit is gone afterwards, so the clearing cannot depend on the
    // check firing.
    EXPECT_EQ(check(func_8014ED54, 0, 0), 0u);
    EXPECT_EQ(me.u16(W::kFlagsC), 0u);
}

TEST_F(Checks, TargetTurnTakesTheFirstWrestlerOfTheZoneWithinReach) {
    // Wrestler 2 stands straight along +z, which is heading 0, so only the pad direction separates
    // it from wrestler 1.
    Wrestler third = enter(2, 0.0f, 50.0f);
    me.set16(W::kFlagsA, 0x8);
    third.set16(W::kFlagsA, 0x208);
    other.set16(W::kFlagsA, 0x208);
    // Pad right: heading 1024 from the table; wrestler 1 lies at 1024,
    // wrestler 2 at 0 (beyond 910).
    probe_result = 1;
    // 0x104 is the direction bit 0x100 plus C down, 0x4. The limit of 910 units is about 80
    // degrees, so wrestler 2, a quarter turn or 1024 units off the heading, cannot be chosen.
    EXPECT_EQ(check(func_8014E948, 0x104, 0), 1u);
    EXPECT_EQ(me.state(), 160);
    EXPECT_EQ(me.s32(W::kActsOn), 1);
    EXPECT_EQ(me.s32(W::kTurn), 1024);
    EXPECT_EQ(effects.size(), 1u);

    // The chosen one is skipped next time; wrestler 2 at 1024 units away from
    // the heading is out of reach, so the turn falls back to state 3.
    me.state(kKept);
    probe_result = 2;
    EXPECT_EQ(check(func_8014E948, 0x104, 0), 1u);
    EXPECT_EQ(me.state(), 3);
    // Falling back to state 3 leaves the earlier target index in the record.
    EXPECT_EQ(me.s32(W::kActsOn), 1);
}

// The counter lives in the wrestler's record and carries over from call to call, so the order of
// the pushes below matters and there is no reset between them.
TEST_F(Checks, PushCounterFiresOnTheNinthFrameAndOneGapClearsIt) {
    me.set16(W::kFlagsA, 0x10).set16(W::kSector, 1);
    side_code = 1;
    // One call stands for one frame. The input is set again and the block rebuilt each time. Mode
    // 1 counts, while the other two modes are tried at the end.
    auto push = [&](uint16_t held, uint32_t mode = 1) {
        set_input(0, held, 0);
        return call(func_8014DF78, {build_block(0), 0x100, mode});
    };
    for (int frame = 1; frame <= 8; ++frame) EXPECT_EQ(push(0x100), 0u) << frame;
    EXPECT_EQ(me.s32(kPushCounter), 8);
    EXPECT_EQ(push(0x000), 0u);
    EXPECT_EQ(me.s32(kPushCounter), 0) << "a frame without the direction clears it";
    // Counting starts again from 0 here, so these eight calls reach 8 and the next one is the
    // ninth. Without the clearing above, the first of them would already have fired.
    for (int frame = 1; frame <= 8; ++frame) push(0x100);
    EXPECT_EQ(push(0x100), 1u);
    EXPECT_EQ(me.state(), 2);
    EXPECT_EQ(me.s16(W::kSavedSector), 0) << "sector - 1 for side code 1";
    EXPECT_TRUE(me.u16(W::kFlagsC) & 0x4);
    EXPECT_EQ(me.s32(kPushCounter), 9) << "kept on firing";
    // Mode 7 returns 0 and leaves the 9 alone even with the direction held, while mode 0 sets the
    // counter back to 0.
    EXPECT_EQ(push(0x100, 7), 0u);
    EXPECT_EQ(me.s32(kPushCounter), 9) << "other modes leave it";
    EXPECT_EQ(push(0x100, 0), 0u);
    EXPECT_EQ(me.s32(kPushCounter), 0);
}

// Two separate questions: whether a direction is open for a given slot and sector, and whether a
// record is already moving with the same direction code.
TEST_F(Checks, FreeDirectionAndBlockingDirection) {
    struct Case {
        int16_t slot, sector;
        uint16_t low;
        bool gate;
        uint32_t free;
    };
    // Slot 2 in sector 0 is blocked for 0x200 but free for 0x100, and slot 0 in the same sector is
    // free for 0x200, so slot, sector and direction all count. The last case repeats the first
    // with the gate open and becomes free.
    for (const Case& c : {Case{2, 0, 0x200, false, 0}, Case{2, 0, 0x100, false, 1}, Case{2, 1, 0x400, false, 0},
                          Case{0, 2, 0x100, false, 0}, Case{1, 3, 0x800, false, 0}, Case{0, 0, 0x200, false, 1},
                          Case{2, 0, 0x200, true, 1}}) {
        me.set16(W::kIndex, uint16_t(c.slot)).set16(W::kSector, uint16_t(c.sector));
        gate_result = c.gate;
        EXPECT_EQ(call(func_8014E100, {me.addr(), c.low}), c.free) << c.slot << "/" << c.sector;
    }
    me.set16(W::kIndex, 0);

    // A record (the asking one included) in a moving state with the same
    // direction code blocks it; records out of use do not.
    struct Busy {
        // Index of the record that is made busy; 0 is the asking wrestler itself.
        int k;
        int16_t state, counter;
        uint8_t b6d;
        bool in_use;
        uint32_t free;
    };
    // State 24 blocks at counter 4 but no longer at 5. State 5 blocks only through the 8 in byte
    // +0x6D. State 11 is not a moving state, although its neighbour 10 is.
    for (const Busy& b : {Busy{0, 10, 0, 0, true, 0}, Busy{1, 28, 0, 0, true, 0}, Busy{1, 125, 0, 0, true, 0},
                          Busy{1, 24, 4, 0, true, 0}, Busy{1, 24, 5, 0, true, 1}, Busy{1, 5, 0, 8, true, 0},
                          Busy{1, 10, 0, 0, false, 1}, Busy{1, 11, 0, 0, true, 1}}) {
        reset();
        // With k equal to 0 this handle and me refer to the same record, so both direction writes
        // below land in one place.
        Wrestler w = wrestler(b.k);
        me.set16(W::kSavedSector, 2);
        w.set16(W::kSavedSector, 2).state(b.state, b.counter).set8(W::kByte6D, b.b6d);
        // 0xFFFF in the slot field marks the record as out of use. The state and direction stay
        // busy, so only this mark can explain the free result.
        if (!b.in_use) w.set16(W::kSlot, 0xFFFF);
        EXPECT_EQ(call(func_8014F914, {me.addr()}), b.free) << b.k << " state " << b.state;
    }
}

// A held direction is tried with no opponent zone, and each zone with no direction held. With
// neither, the last case must leave the state as it was.
TEST_F(Checks, TurnAwayByHeldDirectionOrOpponentZone) {
    struct Case {
        uint16_t held, their_zone;
        int32_t heading_offset;
        int16_t state;
        bool bit4;
    };
    me.set16(W::kSector, 0);
    for (const Case& c : {Case{0x400, 0, 0, 31, false}, Case{0x100, 0, 0, 32, false}, Case{0, 0x8, 0, 31, false},
                          Case{0, 0x20, 0, 32, false}, Case{0, 0x10, 0, 33, true}, Case{0, 0x40, 100, 33, false},
                          Case{0, 0, 0, kKept, false}}) {
        // This loop has no reset. The zone 0x10 case sets bit 0x4 and the zone 0x40 case after it
        // expects the bit clear, so the flags must be wiped each time.
        me.state(kKept).set16(W::kFlagsC, 0);
        other.set16(W::kFlagsA, c.their_zone);
        set_input(0, c.held, 0);
        // The block must exist before the facing is set, because the heading to the opponent is
        // read out of it.
        const uint32_t block = build_block(0);
        // Facing the heading to the opponent plus the offset.
        me.facing(w32(block + M::Block::kHeading) + c.heading_offset);
        call(func_8014EF0C, {block});
        EXPECT_EQ(me.state(), c.state) << c.held << "/" << c.their_zone;
        EXPECT_EQ((me.u16(W::kFlagsC) & 0x4) != 0, c.bit4);
    }
}

// The answer depends on the opponent's +0x72 byte first, then on its state, counter, zone or entry
// flag, and the matching permission must be present. 0 means that no throw is available.
TEST_F(Checks, ThrowChooser) {
    struct Case {
        uint8_t b72;
        int16_t their_state, their_counter;
        uint16_t their_zone;
        bool entry_flag;
        uint32_t permissions;
        int32_t expected;
    };
    // A spare address that serves as the opponent's entry record. The chooser reaches its flag
    // word through the pointer stored in the wrestler.
    const uint32_t entry = 0x80310000;
    other.set32(W::kEntry, entry);
    // With +0x72 at 0, zone bit 0x200 changes the permission needed from 0x20000 to 0x40000, so
    // the third case holds the wrong one and gets 0. In state 76 the entry flag makes that choice
    // instead. In state 139 entry 281 is open at counter 2 but not at 3.
    for (const Case& c : {Case{0, 5, 0, 0x000, false, 0x20000, 273}, Case{0, 5, 0, 0x200, false, 0x40000, 274},
                          Case{0, 5, 0, 0x200, false, 0x20000, 0}, Case{1, 71, 0, 0, false, 0x40000, 274},
                          Case{1, 76, 0, 0, true, 0x20000, 273}, Case{1, 76, 0, 0, false, 0x40000, 274},
                          Case{1, 139, 2, 0x40, false, 0x400000, 281}, Case{1, 139, 3, 0x40, false, 0x20000, 273},
                          Case{2, 136, 0, 0, false, 0x20000, 273}}) {
        other.set8(W::kFlags72, c.b72).state(c.their_state, c.their_counter).set16(W::kFlagsA, c.their_zone);
        // Written in both cases, since a flag left over from state 76 would otherwise reach the
        // cases after it.
        w32(entry + M::Entry::kFlags, c.entry_flag ? 0x800000 : 0);
        permit(c.permissions);
        EXPECT_EQ(int32_t(call(func_8014C050, {me.addr(), other.addr()})), c.expected)
            << int(c.b72) << " state " << c.their_state;
    }
    other.set8(W::kFlags72, 0);
    rules_allowed = {275};
    permit(0);
    EXPECT_EQ(call(func_8014C050, {me.addr(), other.addr()}), 275u) << "the rule wins without a permission";
}

// Same shape as the throw chooser, but a rule set and the saved direction also take part, and the
// entry flag does not.
TEST_F(Checks, GrappleChooser) {
    struct Case {
        int16_t their_state, their_counter;
        uint16_t their_zone;
        uint32_t permissions;
        std::set<int32_t> rules;
        int16_t direction;
        int32_t expected;
    };
    // The opponent's zone selects the pair of choices. For 0x08 rule 257 gives 257 and permission
    // 0x20 gives 256; with 0x200 added these become 262 and 261. For 0x220 permission 0x80 no
    // longer helps and 0x100 is needed. Zone 0x40 needs no permission, but passes with direction 2
    // and fails with 3.
    for (const Case& c : {Case{139, 2, 0x20, 0x200000, {}, 0, 280}, Case{139, 2, 0x00, 0x100000, {}, 0, 279},
                          Case{139, 3, 0x00, 0x100000, {}, 0, 0}, Case{5, 0, 0x10, 0x80, {}, 0, 263},
                          Case{5, 0, 0x40, 0, {}, 2, 263}, Case{5, 0, 0x40, 0, {}, 3, 0},
                          Case{5, 0, 0x08, 0, {257}, 0, 257}, Case{5, 0, 0x08, 0x20, {}, 0, 256},
                          Case{5, 0, 0x208, 0, {262}, 0, 262}, Case{5, 0, 0x208, 0x40, {}, 0, 261},
                          Case{5, 0, 0x20, 0x80, {}, 0, 263}, Case{5, 0, 0x220, 0x100, {}, 0, 264},
                          Case{5, 0, 0x220, 0x80, {}, 0, 0}}) {
        other.state(c.their_state, c.their_counter).set16(W::kFlagsA, c.their_zone);
        permit(c.permissions);
        rules_allowed = c.rules;
        // The direction is read from the asking wrestler's +0x84, not passed as an argument.
        me.set16(W::kSavedSector, uint16_t(c.direction));
        EXPECT_EQ(int32_t(call(func_8014A9FC, {me.addr(), other.addr()})), c.expected)
            << "state " << c.their_state << " zone " << c.their_zone;
    }
}

// Buttons and permission are those of the table row for the fixed point with A, which reaches 125
// from zone 0x8. Here only zone 0x20 is set.
TEST_F(Checks, FixedPointStepsRunOnlyWithTheFixedPointCode) {
    // Without +0x5C bit 0x8 the fixed-point code is not asked for and steps
    // 2-4 do not run, even with every other condition met.
    me.set16(W::kFlagsA, 0x20);
    other.set16(W::kFlagsA, 0x208);
    permit(0x4000);
    fixed_code = 1;
    me.set16(W::kSavedSector, 1);
    EXPECT_EQ(check(func_8014EABC, 0x200, 0x8000), 0u);
    // This test never puts the wrestler into kKept, so an unchanged state reads 0.
    EXPECT_EQ(me.state(), 0);
}

// Each limit is tried on both sides, so a change between less-than and less-or-equal shows up.
TEST_F(Checks, AngleEdgesOfTheBackAttack) {
    // L at an opponent turned away: fires below 113 and from 1936 on.
    for (auto [offset, fires] : {std::pair{112, true}, {113, false}, {1935, false}, {1936, true}}) {
        reset();
        me.set16(W::kFlagsA, 0x8);
        other.set16(W::kFlagsA, 0x808).set16(W::kFlags5A, 0x20);
        w8(params(0) + M::Param::kOptions + 2, 0x10);
        set_input(0, 0x20, 0);
        const uint32_t block = build_block(0);
        // At offset 0 the opponent faces along the line from this wrestler to it, which means its
        // back is turned.
        other.facing(w32(block + M::Block::kHeading) + offset);
        call(func_8014F3AC, {block});
        // Only state 29 is compared. At the angles that do not fire, the same check may still pick
        // another L transition.
        EXPECT_EQ(me.state() == 29, fires) << offset;
    }
}

} // namespace
