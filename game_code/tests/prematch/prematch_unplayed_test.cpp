// Matches that are not chosen or not played: the idle timer's random match
// over line-ups made by the test, the drawn result of an unplayed match
// (result word, kind, time, figures, partner check, elimination draw) under
// scripted generator values, the outcome codes, and the recording of a
// decided match into the match records and the saved counters.
#include <array>
#include <deque>
#include <set>
#include <string>

#include "prematch_panels_fixture.hpp"

// The routines under test: 8014C4A0 makes the random match, 8014E0F4 records a decided match,
// 8014E994 turns the result word into an outcome code, and 8014EAD8 draws the result of an
// unplayed match.
GAME_DECL(8014C4A0);
GAME_DECL(8014E0F4);
GAME_DECL(8014E994);
GAME_DECL(8014EAD8);

namespace {

using namespace prematch_test;
namespace st = game_code::prematch::state;

// Start and count bytes interleave, so a group number is a byte offset to its pair: group 2 has
// its start at +2 and its count at +3, group 4 at +4 and +5. Consecutive numbers would overlap, so
// the tests use even groups.
constexpr uint32_t kStarts = 0x80171084;
constexpr uint32_t kCounts = 0x80171085;
constexpr uint32_t kLineUps = 0x80170FC0;
constexpr uint32_t kRandomRule = 0x8009D5E8;
constexpr uint32_t kFlags = 0x800A44D8;
constexpr uint32_t kTimeChoice = 0x8009C1C0;
constexpr uint32_t kSecondChoice = 0x800A4050;
constexpr uint32_t kKinds = 0x8017078C;
constexpr uint32_t kMinutes = 0x80170734;
constexpr uint32_t kRecordIndex = 0x800A33E4;
constexpr uint32_t kResultRecord = 0x800A3148;
constexpr uint32_t kStartNumbers = 0x8017544C;
constexpr uint32_t kEliminations = 0x8009FCE0;
// One byte per group; the elimination test expects their running sums, less one, at offset 0x18 of
// each slot's 28-byte elimination record.
constexpr uint32_t kGroupSizes = 0x8009B0D0;
// Records of 58 bytes with the newest at index 0; 25 are kept, so offset 25 * 58 is the first byte
// past the table.
constexpr uint32_t kMatchRecords = 0x800B5D20;
constexpr uint32_t kBuffer = 0x80600000;

// Generator values from a script, then `fill`; every draw is logged.
class PrematchUnplayed : public PrematchPanels {
protected:
    std::deque<uint32_t> script;
    uint32_t fill = 0;
    int drawn = 0;
    std::vector<std::string> log;

    void SetUp() override {
        PrematchPanels::SetUp();
        fake(0x80032050, [this](uint8_t*, zarnet_context* c) { c->r2 = guest(next_draw()); });
    }
    // Pops the next scripted value, or gives `fill` once the script is empty. Unused entries stay
    // queued and would shift the draws of a later call, which is why tests check that the script
    // ends up empty when exact counts matter.
    uint32_t next_draw() {
        ++drawn;
        log.push_back("draw");
        uint32_t v = fill;
        if (!script.empty()) {
            v = script.front();
            script.pop_front();
        }
        return v;
    }
    void draws(std::initializer_list<uint32_t> v) { script.insert(script.end(), v); }
    void draws(size_t n, uint32_t v) { script.insert(script.end(), n, v); }
};

// ---- random match ------------------------------------------------------------------------------

class PrematchRandomMatch : public PrematchUnplayed {
protected:
    std::set<uint32_t> locked; // entry ids that cannot be chosen

    void SetUp() override {
        PrematchUnplayed::SetUp();
        // An id is the entry index plus 100, so member 8 of a line-up becomes id 108. `locked` and
        // the expected participants hold these ids, not the indexes stored in the line-up rows.
        fake(0x8000A270, [this](uint8_t*, zarnet_context* c) {
            log.push_back("id");
            c->r2 = guest(100 + U32(c->r4));
        });
        fake(0x8014D030, [this](uint8_t*, zarnet_context* c) {
            log.push_back("test");
            c->r2 = guest(locked.count(U32(c->r4)) ? 0 : 0xFFFFFFFF);
        });
        fake(0x800F459C, [this](uint8_t*, zarnet_context*) { log.push_back("preset"); });
        // Leaves 0x77 in the setup byte so that a test can tell whether the routine overwrites it
        // afterwards. Its own draw makes the place of the rules call visible in both the log and
        // the script.
        fake(0x8014BE08, [this](uint8_t*, zarnet_context*) {
            log.push_back("rules");
            w8(st::kMatchSetup, 0x77);
            next_draw(); // the rules draw once
        });
        fake(0x8014CD98, [this](uint8_t*, zarnet_context*) { log.push_back("roster"); });
        // Group 2 holds line-ups 10, 11, 12 (the count byte follows the start byte).
        w8(kStarts + 2, 10);
        w8(kCounts + 2, 3);
        line_up(10, {1, 2, 0, 0}, 0x31);
        line_up(11, {3, 4, 5, 6}, 0x52);
        line_up(12, {7, 8, 0, 0}, 0x40);
        // Marks all four 8-byte setting records, so a record the routine leaves alone still reads
        // 0xEE. The game state likewise starts with stray bits, to show that the whole halfword is
        // replaced.
        for (uint32_t i = 0; i < 32; ++i) w8(st::kSlotSettings + i, 0xEE);
        w16(st::kGameState, 0x1234);
    }
    // Writes a 5-byte row: four member indexes, 0 for an empty place, then a byte with two parts.
    // Its low nibble is the layout and its high nibble ends up in the match setup byte: 0x31 is
    // layout 1 with setup 3.
    void line_up(uint32_t t, std::array<uint8_t, 4> m, uint8_t v) {
        for (uint32_t j = 0; j < 4; ++j) w8(kLineUps + 5 * t + j, m[j]);
        w8(kLineUps + 5 * t + 4, v);
    }
    // Read as signed words because an empty slot holds -1.
    std::array<int32_t, 4> participants() const {
        std::array<int32_t, 4> p{};
        for (uint32_t j = 0; j < 4; ++j) p[j] = int32_t(w32(st::kParticipants + 4 * j));
        return p;
    }
};

TEST_F(PrematchRandomMatch, ShuffledLineUpsFirstSelectableWins) {
    // The shuffle of [10, 11, 12] by the index pairs (0,2), (1,2), (0,0)
    // gives [12, 10, 11]; 12 has a locked member, so 10 is taken.
    draws({0, 2, 1, 2, 3, 3});
    draws({4, 5}); // one per member
    draws({100}); // the rules
    draws({7});   // the final rule byte
    locked = {108};
    // A nonzero controller word set beforehand, so that the check for zeros below proves the slots
    // are cleared.
    w32(st::kControllers + 4, 3);
    EXPECT_EQ(call_low(func_8014C4A0, {2}), 2);
    EXPECT_EQ(participants(), (std::array<int32_t, 4>{101, 102, -1, -1}));
    for (uint32_t j = 0; j < 4; ++j) {
        EXPECT_EQ(w32(st::kCompanions + 4 * j), 0u);
        EXPECT_EQ(w32(st::kControllers + 4 * j), 0u) << "every slot computer-controlled";
    }
    const uint8_t setting[8] = {100, 50, 50, 50, 50, 50, 0, 0};
    for (uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(w8(st::kSlotSettings + i), setting[i]);
        EXPECT_EQ(w8(st::kSlotSettings + 8 + i), setting[i]);
        EXPECT_EQ(w8(st::kSlotSettings + 16 + i), 0xEE) << "an empty slot keeps its setting record";
    }
    EXPECT_EQ(w16(st::kSlotLevels + 2), 4u) << "both members write the halfword of position 1: 2 + 5 % 3";
    EXPECT_EQ(w16(st::kGameState), 0x20u) << "layout 1: tag category, nothing else";
    EXPECT_EQ(calls_to(0x800F459C).at(0).a0, 0x11u);
    EXPECT_EQ(calls_to(0x8014CD98).at(0).a0, 0u);
    EXPECT_EQ(w8(st::kMatchSetup), 3u) << "the high nibble replaces what the rules wrote";
    EXPECT_EQ(w8(kRandomRule), 2u) << "1 + 7 % 6";
    // The log fixes the order of calls as well as their number. Empty members cause neither an id
    // lookup nor a test, which is why line-ups 12 and 10 take two pairs each.
    const std::vector<std::string> expected = {
        "draw", "draw", "draw", "draw", "draw", "draw",      // shuffle
        "id", "test", "id", "test", "id", "test", "id", "test", // 12 fails at 8, 10 passes at +2 = 0
        "id", "draw", "id", "draw",                           // the two members
        "preset", "rules", "draw", "roster", "draw"};
    EXPECT_EQ(log, expected);
}

TEST_F(PrematchRandomMatch, EveryRowLockedTakesTheLastOfTheShuffledOrder) {
    draws({0, 2, 1, 2, 3, 3});
    // One member of each line-up is locked: 8 in line-up 12, 1 in 10 and 3 in 11. The search
    // therefore runs through all three; the row used is the last, index 2, while the level is
    // written at position 3, where the search stopped.
    locked = {108, 101, 103};
    fill = 9;
    call_low(func_8014C4A0, {2});
    EXPECT_EQ(participants(), (std::array<int32_t, 4>{103, 104, 105, 106})) << "line-up 11";
    EXPECT_EQ(w16(st::kGameState), 0x10u);
    EXPECT_EQ(calls_to(0x800F459C).at(0).a0, 0x12u);
    EXPECT_EQ(w8(st::kMatchSetup), 5u);
    EXPECT_EQ(w16(st::kSlotLevels + 6), 2u) << "position 3 (none passed): 2 + 9 % 3";
    // Six shuffle draws, one for each of the four members, one in the rules and one for the final
    // rule byte.
    EXPECT_EQ(drawn, 6 + 4 + 1 + 1);
}

TEST_F(PrematchRandomMatch, GroupNumbersAndCounts) {
    struct Case {
        const char* name;
        uint32_t a0;
        uint8_t start, count; // of the group the call should use
        int32_t result, draws;
        int32_t first; // participant 0 afterwards
    };
    // A group number of 6 or more falls back to group 0, and the return value is the group used.
    // Draws are two per line-up, one per member and two at the end: a single full line-up takes 2
    // + 4 + 2. In the last case 24 line-ups take 48, and the chosen row 0 is empty, so no member
    // draws follow and participant 0 is -1.
    const Case cases[] = {
        {"a0 = 7 is group 0", 7, 20, 1, 0, 2 + 4 + 2, 121},
        {"a0 = 4 is group 4", 4, 20, 1, 4, 2 + 4 + 2, 121},
        {"a group of none writes nothing", 4, 20, 0, 4, 0, -5},
        {"30 line-ups are cut to the 24 that fit", 4, 0, 30, 4, 48 + 2, -1},
    };
    line_up(20, {21, 22, 23, 24}, 0x01);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w8(kStarts + (c.a0 < 6 ? c.a0 : 0), c.start);
        w8(kCounts + (c.a0 < 6 ? c.a0 : 0), c.count);
        // A value the routine does not produce here, so the empty group can be seen to leave the
        // participants untouched.
        w32(st::kParticipants, uint32_t(-5));
        drawn = 0;
        log.clear();
        EXPECT_EQ(call_low(func_8014C4A0, {c.a0}), c.result);
        EXPECT_EQ(drawn, c.draws);
        EXPECT_EQ(int32_t(w32(st::kParticipants)), c.first);
    }
}

// ---- simulated result --------------------------------------------------------------------------

class PrematchSimulated : public PrematchUnplayed {
protected:
    void SetUp() override {
        PrematchUnplayed::SetUp();
        // Kind preference 1, 0, 2, 3, 4, then the never-allowed 5s.
        const uint8_t kinds[9] = {1, 0, 2, 3, 4, 5, 5, 5, 5};
        for (uint32_t i = 0; i < 9; ++i) w8(kKinds + i, kinds[i]);
        // Whole minutes t for the time limits, picked by the choice byte. A shortened match lasts
        // 60 + draw % (60 * (t - 1)) seconds: with t = 3 a draw of 130 gives 60 + 130 % 120 = 70.
        // With t = 1 the range is empty, so no draw is made.
        w8(kMinutes, 3);
        w8(kMinutes + 1, 1);
        w8(kMinutes + 2, 0);
        w16(kRecordIndex, 1);
        for (uint32_t j = 0; j < 4; ++j) {
            w32(st::kParticipants + 4 * j, 0);
            w32(st::kControllers + 4 * j, 0);
        }
        // Every figure is drawn after the script has run out, so each comes from 1000: 1000 % 255
        // = 235 and 1000 % 60 = 40.
        fill = 1000;
    }
    uint32_t result() const { return w32(st::kResultWord); }
};

TEST_F(PrematchSimulated, ResultWordsTimesAndDrawCounts) {
    struct Case {
        const char* name;
        uint16_t state;
        uint8_t choice, second; // bytes 0x8009C1C0 (also the minute row) and 0x800A4050
        uint32_t flags, rules;
        std::vector<uint32_t> script; // draws before the figures
        uint32_t word;
        int32_t seconds, draws;
    };
    // The shuffle swaps nine pairs in the nine-byte kind row, hence 18 draws; equal indexes in a
    // pair leave the row as it was.
    const std::vector<uint32_t> still(18, 0); // a kind shuffle that changes nothing
    // Joins the draws in the order the routine takes them: sides first, then the kind shuffle,
    // then the time.
    const auto with = [](std::vector<uint32_t> a, const std::vector<uint32_t>& b, std::vector<uint32_t> c) {
        a.insert(a.end(), b.begin(), b.end());
        a.insert(a.end(), c.begin(), c.end());
        return a;
    };
    // Seven draws vote for a side: 0 to 3 count for side one, 4 to 7 for side two, and 8, 9 and 10
    // for neither. So {0, 1, 2, 4, 5, 6, 7} is 3 against 4. Flag 0x10 allows kind 1, which sets
    // 0x1000 in the word, and 0x4000 allows kind 0, which sets 0x400. In a three-way word the low
    // nibble holds the winner's bit and the next nibble the loser's, so slot 1 over slot 0 ends in
    // 0x12.
    const Case cases[] = {
        {"side two by 4 to 3, kind 1, 70 s", 0, 0, 0, 0x10, 0, with({0, 1, 2, 4, 5, 6, 7}, still, {130}),
         0x1102, 70, 7 + 18 + 1 + 16},
        {"side one, kind 0 ahead of the barred kind 1: full time", 0, 1, 0, 0x4000, 0,
         with({0, 1, 2, 3, 4, 5, 6}, still, {}), 0x601, 60, 7 + 18 + 16},
        {"no kind allowed: exactly 0x800", 0, 0, 0, 0, 0, with({0, 1, 2, 3, 4, 5, 6}, still, {5}), 0x800, 65,
         7 + 18 + 1 + 16},
        {"neither side under rules 0x20000: full time", 0, 0, 1, 0, 0x20000, {8, 9, 10, 8, 0, 4, 9}, 0x4800, 180,
         7 + 16},
        {"neither side, low draw: first byte clear, so 0x20000", 0, 0, 1, 0, 0, {8, 9, 10, 8, 0, 4, 9, 3, 7}, 0x20800, 67,
         7 + 1 + 1 + 16},
        {"one-minute table value: no time draw", 0, 1, 0, 0x10, 0, with({0, 0, 0, 0, 4, 4, 4}, still, {}), 0x1201,
         60, 7 + 18 + 16},
        {"zero-minute table value: 60 + draw % -60", 0, 2, 0, 0x10, 0, with({0, 0, 0, 0, 4, 4, 4}, still, {200}),
         0x1201, 80, 7 + 18 + 1 + 16},
        {"three-way, slot 1 over slot 0", 0x80, 0, 0, 0x10, 0, with({1, 3}, still, {0}), 0x1012, 60,
         2 + 18 + 1 + 16},
        {"three-way special value", 0x80, 0, 0, 0x10, 0, with({3}, still, {0}), 0x100F, 60, 1 + 18 + 1 + 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w16(st::kGameState, c.state);
        w8(kTimeChoice, c.choice);
        w8(kSecondChoice, c.second);
        w32(kFlags, c.flags);
        w32(st::kRulesWord, c.rules);
        // Replaces the script instead of adding to it, so draws left over from a failed case
        // cannot shift the next one.
        script.assign(c.script.begin(), c.script.end());
        drawn = 0;
        EXPECT_EQ(call_low(func_8014EAD8, {}), 0);
        EXPECT_EQ(result(), c.word);
        EXPECT_EQ(w8(0x8009C1A2) * 60 + w8(0x8009C1A3), c.seconds);
        // The time is stored twice, as bytes and as halfwords in the result record, and both
        // copies must agree with the expected seconds.
        EXPECT_EQ(w16(kResultRecord + 2) * 60 + w16(kResultRecord + 4), uint32_t(c.seconds));
        EXPECT_EQ(w32(kResultRecord + 8), c.word);
        EXPECT_EQ(w16(kResultRecord + 6), 0xFFFFu);
        EXPECT_EQ(drawn, c.draws);
        EXPECT_TRUE(script.empty()) << "every scripted draw is used";
        // Four figures for each of four slots account for the 16 draws that end every case.
        for (uint32_t j = 0; j < 4; ++j) {
            EXPECT_EQ(w8(0x8009C1A4 + j), 1000u % 255);
            EXPECT_EQ(w16(0x8009C1A8 + 2 * j), 1000u % 60);
            EXPECT_EQ(w16(0x8009C1B0 + 2 * j), 0u);
            EXPECT_EQ(w16(0x8009C1B8 + 2 * j), 0u);
        }
    }
}

TEST_F(PrematchSimulated, RecordIndexPartnerCheckAndControllerResult) {
    // The index starts at 3 and the flag at 7 so that their change to 1 shows; the flag is
    // expected to come from option bit 0x10000.
    w16(kRecordIndex, 3);
    w32(kFlags, 0x10000);
    w16(kResultRecord + 24, 7);
    w8(0x8017074C, 2);
    // Used together, these two fakes turn 5 into 16 in either order (5 + 1 + 10). Entry 16 in slot
    // 2 therefore counts as the partner of slot 0's entry 5, and entry 3 does not.
    fake(0x8000A014, [](uint8_t*, zarnet_context* c) { c->r2 = guest(U32(c->r4) + 1); });
    fake(0x8000A270, [](uint8_t*, zarnet_context* c) { c->r2 = guest(U32(c->r4) + 10); });
    w32(st::kParticipants, 5);
    w32(st::kParticipants + 8, 16);
    w32(st::kControllers + 8, 1);
    EXPECT_EQ(call_low(func_8014EAD8, {}), -1) << "slot 2 is controller-driven";
    EXPECT_EQ(w16(kResultRecord + 24), 1u) << "the previous record's flag: option flag 0x10000";
    EXPECT_EQ(int16_t(w16(kRecordIndex)), 1);
    EXPECT_EQ(result(), 0x800u) << "no kind of the (empty) second row is allowed";
    EXPECT_EQ(w16(kResultRecord + 2) * 60 + w16(kResultRecord + 4), 60u + 1000 % 60) << "t = 2";
    w32(st::kControllers + 8, 0);
    w32(st::kControllers, uint32_t(-1));
    EXPECT_EQ(call_low(func_8014EAD8, {}), 0) << "a negative controller word drives nothing";
    // Adds bit 0x200 to the flags before the two partner checks. A slot 2 that is not the partner
    // then adds 0x400000 to the result word, while the copy in the record stays 0x800.
    w32(kFlags, 0x10200);
    call_low(func_8014EAD8, {});
    EXPECT_EQ(result(), 0x800u) << "16 is slot 0's partner; slot 3 is empty";
    w32(st::kParticipants + 8, 3);
    call_low(func_8014EAD8, {});
    EXPECT_EQ(result(), 0x400800u) << "slot 2 is not slot 0's partner";
    EXPECT_EQ(w32(kResultRecord + 8), 0x800u) << "the record keeps the word before the partner bits";
    // Slot 2 is controller-driven again, which gave -1 in the first call; in mode 7 the same
    // setting gives 0.
    w32(st::kControllers + 8, 1);
    w16(st::kGameState, 7);
    EXPECT_EQ(call_low(func_8014EAD8, {}), 0) << "mode 7";
}

TEST_F(PrematchSimulated, EliminationDrawOverAFieldOfFour) {
    w16(st::kGameState, 0x40);
    w32(kFlags, 0x10);
    w32(st::kFieldSize, 4);
    // A slot takes part while its number is below the field size. Numbers 0 to 3 put all four in a
    // field of 4, so three eliminations are needed to leave one.
    for (uint32_t j = 0; j < 4; ++j) {
        w32(kStartNumbers + 4 * j, j);
        w32(kStartNumbers + 16 + 4 * j, 0);
        w32(st::kControllers + 4 * j, 1);
    }
    // Covers the four 28-byte records, so the zeros expected below can only come from the routine
    // clearing them.
    for (uint32_t i = 0; i < 112; ++i) w8(kEliminations + i, 0xCC);
    // The order of draws is winner, kind shuffle, time, figures, and only then the eliminations.
    // The result record is written before the eliminations, so it keeps slot 2's bit in 0x1004
    // while the result word ends as slot 0's bit.
    draws({2}); // slot 2 wins the first draw
    draws(18, 0);
    draws({0});
    draws(16, 0);
    // (A step, B step, tally, flip) per eliminated slot: 1 by 3, 2 by 3, 3 by 0.
    draws({1, 0, 2, 1, 1, 0, 0, 4, 1, 1, 3, 1});
    call_low(func_8014EAD8, {});
    EXPECT_TRUE(script.empty());
    EXPECT_EQ(drawn, 1 + 18 + 1 + 16 + 12);
    EXPECT_EQ(result(), 1u) << "slot 0 alone still holds a number below 4";
    EXPECT_EQ(w32(kResultRecord + 8), 0x1004u) << "the drawn winner before the elimination";
    // In the record of the slot that eliminates, byte 4 + v marks slot v as its victim, byte 0x0C
    // + tally draw counts how it was done, and 0x16 counts its eliminations. Slot 3 takes out
    // slots 1 and 2 with tallies 2 and 0, which gives 0x0E, 0x0C and a count of 2. Byte 0x17 is
    // set in the record of the slot that goes out.
    const auto rec = [this](uint32_t j, uint32_t o) { return w8(kEliminations + 28 * j + o); };
    EXPECT_EQ(rec(3, 4 + 1), 1u);
    EXPECT_EQ(rec(3, 4 + 2), 1u);
    EXPECT_EQ(rec(3, 0x16), 2u);
    EXPECT_EQ(rec(3, 0x0E), 1u);
    EXPECT_EQ(rec(3, 0x0C), 1u);
    EXPECT_EQ(rec(3, 0x17), 1u);
    EXPECT_EQ(rec(0, 4 + 3), 1u);
    EXPECT_EQ(rec(0, 0x0F), 1u);
    EXPECT_EQ(rec(1, 0x17), 1u);
    EXPECT_EQ(rec(2, 0x17), 1u);
    EXPECT_EQ(rec(2, 0x03), 0u) << "the flip after slot 2's elimination comes after its tally";
    for (uint32_t j = 0; j < 4; ++j) {
        EXPECT_EQ(rec(j, 0), 1u);
        EXPECT_EQ(w32(kEliminations + 28 * j + 0x18), j) << "c - 4 + i";
    }
    EXPECT_EQ(rec(1, 0x01), 0u);

    // Group sizes give running sums; a field nobody can enter ends the draw.
    const uint8_t sizes[4] = {2, 3, 1, 4};
    for (uint32_t i = 0; i < 4; ++i) w8(kGroupSizes + i, sizes[i]);
    for (uint32_t j = 0; j < 4; ++j) w32(kStartNumbers + 4 * j, 9);
    // Only the winner is scripted; the other draws are 1000. Both indexes of each shuffle pair are
    // then equal, so kind 1 stays first and the word is 0x1004 again.
    draws({2});
    drawn = 0;
    call_low(func_8014EAD8, {});
    EXPECT_EQ(drawn, 1 + 18 + 1 + 16) << "no slot below the field size: no elimination draws";
    EXPECT_EQ(result(), 0x1004u) << "the word keeps its value";
    // Each running sum less one: 2 - 1, 5 - 1, 6 - 1 and 10 - 1 for sizes 2, 3, 1 and 4.
    const uint32_t sums[4] = {1, 4, 5, 9};
    for (uint32_t j = 0; j < 4; ++j) EXPECT_EQ(w32(kEliminations + 28 * j + 0x18), sums[j]);
}

TEST_F(PrematchUnplayed, OutcomeCodesByCategory) {
    struct Case {
        uint16_t state;
        uint32_t word;
        int32_t code;
    };
    // In category 0x80 a word naming a winner and a loser gives 4 * loser + winner, with slots
    // numbered from 1: 0x21 is slot 0 over slot 1, so 4 * 2 + 1 = 9, and 0x42 is slot 1 over slot
    // 2, so 4 * 3 + 2 = 14. In category 0x40 the lowest set bit decides: 0x6 gives 2.
    const Case cases[] = {
        {0x40, 0, 0},      {0x40, 0x6, 2},    {0x40, 0x8, 4},    {0x40, 0x800, 5},  {0x10, 0x1, 1},
        {0x10, 0x2, 2},    {0x10, 0x4, 3},    {0x80, 0x21, 9},   {0x80, 0x41, 13},  {0x80, 0x12, 6},
        {0x80, 0x42, 14},  {0x80, 0x14, 7},   {0x80, 0x24, 11},  {0x80, 0x0F, 1},   {0x80, 0x1008, 15},
        {0x00, 0x201, 1},  {0x00, 0x102, 2},  {0x00, 0x800, 3},  {0x20, 0x4102, 2}, {0xC5, 0x201, 1},
    };
    for (const Case& c : cases) {
        w16(st::kGameState, c.state);
        w32(st::kResultWord, c.word);
        EXPECT_EQ(call_low(func_8014E994, {}), c.code) << std::hex << c.state << " " << c.word;
    }
}

// ---- result recording ----------------------------------------------------------------------------

class PrematchRecording : public PrematchUnplayed {
protected:
    // The address the allocation fake returns; a test sets it to 0 to make the allocation fail.
    uint32_t heap = kBuffer;
    std::vector<std::vector<uint8_t>> saved; // the buffer at each save

    void SetUp() override {
        PrematchUnplayed::SetUp();
        fake(0x80000898, [this](uint8_t*, zarnet_context* c) {
            // 115 counter records of 10 bytes each.
            EXPECT_EQ(U32(c->r4), 1150u);
            c->r2 = guest(heap);
        });
        fake(0x80000A00);
        fake(0x800FB190);
        // Copies the bytes at the moment of the save, so a test can check what was saved apart
        // from what the buffer holds later.
        fake(0x800FB324, [this](uint8_t*, zarnet_context* c) {
            std::vector<uint8_t> b;
            for (uint32_t i = 0; i < 1150; ++i) b.push_back(uint8_t(w8(U32(c->r4) + i)));
            saved.push_back(b);
        });
        fake(0x8011C8CC);
        // Entry id 100 + k has counter record k; 0xD00 maps far beyond the 115.
        fake(0x8000A2B0, [](uint8_t*, zarnet_context* c) {
            const uint32_t id = U32(c->r4);
            c->r2 = guest(id == 0xD00 ? 0x171 : id >= 100 && id < 215 ? id - 100 : 0);
        });
        // Reaches past the 1150 bytes in use, since index 0x171 would address offset 3690, and a
        // stray write there must be detectable.
        for (uint32_t i = 0; i < 0x1000; ++i) w8(kBuffer + i, 0);
        for (uint32_t j = 0; j < 4; ++j) {
            w32(st::kParticipants + 4 * j, 101 + j);
            w32(st::kCompanions + 4 * j, 0x10 + j);
        }
    }
    // A record is five halfwords: wins, losses, draws, their total, and the percentage of wins.
    std::array<int16_t, 5> counters(uint32_t k) const {
        std::array<int16_t, 5> c{};
        for (uint32_t i = 0; i < 5; ++i) c[i] = int16_t(w16(kBuffer + 10 * k + 2 * i));
        return c;
    }
    // Sets only the three counts; the total and the percentage have to be worked out by the
    // recording.
    void set_counters(uint32_t k, int16_t w, int16_t l, int16_t d) {
        w16(kBuffer + 10 * k, uint16_t(w));
        w16(kBuffer + 10 * k + 2, uint16_t(l));
        w16(kBuffer + 10 * k + 4, uint16_t(d));
    }
};

TEST_F(PrematchRecording, CreditsBySideAndCategory) {
    // N marks a slot that takes no part: its counters stay zero and its id is not recorded.
    enum { W, L, D, N };
    struct Case {
        uint16_t state;
        uint32_t code;
        std::array<int, 4> credit;
        uint8_t type;
    };
    // The category sets how many slots are credited: four in two sides for 0x20, three for 0x80,
    // otherwise two. For 0x80 the winner is the code modulo 4, so 5 = 4 + 1 credits slot 0 and 4
    // leaves no winner, a draw for all three.
    const Case cases[] = {
        {0x20, 1, {W, W, L, L}, 1}, {0x20, 3, {D, D, D, D}, 1}, {0x20, 2, {L, L, W, W}, 1},
        {0xA0, 1, {W, W, L, L}, 1}, // the tag bit is tested first
        {0x80, 4, {D, D, D, N}, 3}, {0x80, 5, {W, L, L, N}, 3}, {0x80, 2, {L, W, L, N}, 3},
        {0x80, 3, {L, L, W, N}, 3}, {0x10, 1, {W, L, N, N}, 0}, {0x10, 3, {D, D, N, N}, 0},
        {0x00, 0, {L, W, N, N}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.state << " code " << c.code);
        // The same buffer serves every case, so without clearing it the credits would add up from
        // one case to the next.
        for (uint32_t i = 0; i < 0x100; ++i) w8(kBuffer + i, 0);
        saved.clear();
        w16(st::kGameState, c.state);
        call_low(func_8014E0F4, {c.code});
        ASSERT_EQ(saved.size(), 1u);
        for (uint32_t j = 0; j < 4; ++j) {
            const auto got = counters(1 + j);
            const std::array<int16_t, 5> want = c.credit[j] == W   ? std::array<int16_t, 5>{1, 0, 0, 1, 100}
                                                : c.credit[j] == L ? std::array<int16_t, 5>{0, 1, 0, 1, 0}
                                                : c.credit[j] == D ? std::array<int16_t, 5>{0, 0, 1, 1, 0}
                                                                   : std::array<int16_t, 5>{0, 0, 0, 0, 0};
            EXPECT_EQ(got, want) << "slot " << j;
            const bool in = c.credit[j] != N;
            EXPECT_EQ(w16(kMatchRecords + 0x12 + 2 * j), in ? 101 + j : 0u);
        }
        EXPECT_EQ(w8(kMatchRecords + 0x1E), c.type);
        EXPECT_EQ(w8(kMatchRecords + 0x1A), 0x10u);
        // The call log keeps growing over the cases, so the newest entry is the one to check. The
        // address passed is offset 0x34 of the newest match record.
        const auto done = calls_to(0x8011C8CC);
        ASSERT_FALSE(done.empty());
        EXPECT_EQ(done.back().a0, 0x800B5D54u);
        EXPECT_EQ(done.back().a1, c.code);
        // A recording does not write the ids of slots that take no part, so ids left by a
        // four-slot case would show up in a later two-slot case.
        for (uint32_t j = 0; j < 4; ++j) w16(kMatchRecords + 0x12 + 2 * j, 0);
    }
    EXPECT_EQ(calls_to(0x80000A00).size(), std::size(cases)) << "the buffer is freed each time";
}

TEST_F(PrematchRecording, CountersClampBeforeTheTotal) {
    w16(st::kGameState, 0x10);
    set_counters(1, 99, 0, 1);  // a win past 99
    set_counters(2, 120, 7, 3); // a stored count above 99 is cut too
    call_low(func_8014E0F4, {1});
    // The win takes 99 to 100, which is cut back to 99 before the total: 99 + 0 + 1 = 100, and
    // 99%. In the second record 120 is cut to 99, the loss makes 8, the total is 110, and 9900 /
    // 110 = 90.
    EXPECT_EQ(counters(1), (std::array<int16_t, 5>{99, 0, 1, 100, 99}));
    EXPECT_EQ(counters(2), (std::array<int16_t, 5>{99, 8, 3, 110, 90}));
    ASSERT_EQ(saved.size(), 1u);
    // Record 1 starts at byte 10 and its total is the fourth halfword, bytes 16 and 17, with the
    // high byte first.
    EXPECT_EQ(saved[0][10 + 6], 0) << "the counters are saved as written";
    EXPECT_EQ(saved[0][10 + 7], 100);
}

TEST_F(PrematchRecording, TwentySixRecordingsKeepTheNewestTwentyFive) {
    w16(st::kGameState, 0x10);
    // A guard record right behind the table; moving the older records down one place too far would
    // overwrite it.
    for (uint32_t i = 0; i < 58; ++i) w8(kMatchRecords + 25 * 58 + i, 0x5A);
    for (uint32_t m = 0; m < 26; ++m) {
        w32(st::kParticipants, 1000 + m);
        call_low(func_8014E0F4, {1});
    }
    // Each recording goes in at index 0 and pushes the others down, so record 0 holds id 1025,
    // record 24 holds 1001, and the first match, id 1000, has dropped out.
    for (uint32_t r = 0; r < 25; ++r) EXPECT_EQ(w16(kMatchRecords + 58 * r + 0x12), 1025 - r) << "record " << r;
    for (uint32_t i = 0; i < 58; ++i) EXPECT_EQ(w8(kMatchRecords + 25 * 58 + i), 0x5Au) << "past record 24";
}

TEST_F(PrematchRecording, NoBufferAndUnknownIndexesTouchNoCounters) {
    w16(st::kGameState, 0x10);
    // A failed allocation skips the counters entirely: no load, no save and nothing to free, only
    // a message on the error stream. The match record does not depend on the buffer and is still
    // written.
    heap = 0;
    call_low(func_8014E0F4, {1});
    EXPECT_EQ(w16(kMatchRecords + 0x12), 101u) << "the match is still recorded";
    EXPECT_EQ(calls_to(0x8011C8CC).size(), 1u);
    EXPECT_TRUE(calls_to(0x800FB190).empty());
    EXPECT_TRUE(saved.empty()) << "nothing saved";
    EXPECT_TRUE(calls_to(0x80000A00).empty());
    EXPECT_NE(run_stderr().find("result counters"), std::string::npos);

    heap = kBuffer;
    // The index for this id lies past the 115 records, so its counters must be skipped without
    // stopping the credit for slot 1, which wins under code 2.
    w32(st::kParticipants, 0xD00);
    // Record 0x171's five halfwords (records are 10 bytes: only halfword aligned).
    for (uint32_t i = 0; i < 5; ++i) w16(kBuffer + 10 * 0x171 + 2 * i, 0x1230 + i);
    call_low(func_8014E0F4, {2});
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(w16(kBuffer + 10 * 0x171 + 2 * i), 0x1230 + i) << "no counters beyond the 115 records";
    EXPECT_EQ(counters(2), (std::array<int16_t, 5>{1, 0, 0, 1, 100})) << "slot 1 still credited";
    EXPECT_EQ(w16(kMatchRecords + 0x12), 0xD00u);
}

} // namespace
