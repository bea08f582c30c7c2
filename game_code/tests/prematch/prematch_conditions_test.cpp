// Condition scripts of the availability bits, one small script per
// operation that passes and one that fails, over fakes of the entry
// queries: entry id = entry index, the group of an index is index / 10, the
// related entries are a set the case chooses, and the availability of entry
// s - 1 is s <= 3.
#include <functional>
#include <set>
#include <vector>

#include "game_test_kit.hpp"

// A script is a list of operation bytes with operands, closed by a 0, which func_801564A4 finds
// through a pointer table under the number of its bit. It answers -1 when the script runs to its
// end with no condition failing, 1 when a list or a total decides for it, and 0 otherwise. For
// each case reset lays down a common state, the setup changes a few words of it, and run_script
// stores the bytes and makes the call. Questions about entries go to simple fakes, so expected
// results can be worked out by hand. The related-entry query func_80156404 is also called
// directly.
GAME_DECL_IN(80156404, ovl_c);
GAME_DECL_IN(801564A4, ovl_c);

namespace {

using namespace game_test;

constexpr uint32_t kScripts = 0x80170E80, kScript = 0x80500000;
constexpr uint32_t kGameState = 0x800A4160, kEntrantCount = 0x800A4170, kRecords = 0x800A4184;
constexpr uint32_t kParticipants = 0x800A0730, kControllers = 0x800A24B0;
constexpr uint32_t kPlayerId = 0x8009C1C8, kScheduleStep = 0x8009C1D2, kStepDetail = 0x8009C1D3;
constexpr uint32_t kStatus = 0x8009C1D6, kHolders = 0x8009C39C, kMatchSelection = 0x800A1B90;
constexpr uint32_t kMatchTypes = 0x800B5D3E, kSlotHeaders = 0x80176400, kSlotByte = 0x800A4AB4;
constexpr uint32_t kSelection = 0x800A4AB0, kChallengeWord = 0x8017661C, kChallengeSide = 0x80178FB4;
constexpr uint32_t kWins = 0x8009C1B8, kDraws = 0x8009C1BA, kResultWord = 0x8009D5DC;

class PrematchConditions : public GameCodeTest {
protected:
    // Entry ids the fake relation query says yes to; the fake reads the set at call time, so a
    // case may fill it after SetUp.
    std::set<int32_t> related;

    void SetUp() override {
        GameCodeTest::SetUp();
        // Ids 1 to 99 stand for themselves and everything else gives 0, including negative ids.
        fake(0x8000A2B0, [](uint8_t*, zarnet_context* c) {
            const int32_t id = int32_t(U32(c->r4));
            c->r2 = id > 0 && id < 100 ? id : 0;
        });
        // The mode is the low digit of the state word, so the team bit 0x20 can be set without
        // changing it.
        fake(0x8011BB50, [this](uint8_t*, zarnet_context* c) { c->r2 = w16(kGameState) & 0xF; });
        fake(0x80009A04, [](uint8_t*, zarnet_context* c) { c->r2 = int32_t(U32(c->r4)) / 10; });
        fake(0x8000A014, [this](uint8_t*, zarnet_context* c) {
            // Says yes only when the second argument is 2, so a query for another kind of relation
            // would find nothing.
            c->r2 = U32(c->r5) == 2 && related.count(int32_t(U32(c->r4))) ? 1 : 0;
        });
        // Entry index 0 has no entry id.
        fake(0x8000A270, [](uint8_t*, zarnet_context* c) {
            const int32_t i = int32_t(U32(c->r4));
            // The offset of 100 keeps index and id apart: participant 5 is asked about as 105,
            // which is the value the related case of op 26 puts into the set.
            c->r2 = i == 0 ? -1 : i + 100;
        });
        fake(0x8000A3AC, [](uint8_t*, zarnet_context* c) { c->r2 = int32_t(U32(c->r4)) - 100; });
        // Entries 0, 1 and 2 are available, three in all, so op 19 passes with an operand of 3 and
        // fails with 4.
        fake(0x800F4668, [](uint8_t*, zarnet_context* c) { c->r2 = int32_t(U32(c->r4)) < 3 ? 1 : 0; });
        // The strength of entry e is 10 e.
        fake(0x800FB074, [this](uint8_t*, zarnet_context* c) {
            // The result goes into the caller's structure at offset 6, not into the return
            // register. Entries 1 and 2 give 10 + 20 = 30, which op 16 accepts for a limit of 30
            // and refuses for 31.
            w16(U32(c->r5) + 6, uint16_t(10 * int32_t(U32(c->r4))));
        });
    }

    // Singles between entries 5 and 6; team slots 7 and 8.
    void reset() {
        // Cases share the guest memory, so everything a setup may touch has to be put back here; a
        // word added to a setup needs a line in this method as well.
        related.clear();
        w16(kGameState, 0);
        const uint32_t ids[] = {5, 6, 7, 8};
        for (uint32_t k = 0; k < 4; ++k) w32(kParticipants + 4 * k, ids[k]);
        w32(kControllers, 0);
        w32(kControllers + 4, 0);
        w16(kEntrantCount, 0);
        // 0xFFFF reads as -1, an empty record. All 50 are emptied because the count alone is not
        // enough once a case raises it.
        for (uint32_t i = 0; i < 50; ++i) w16(kRecords + 12 * i, 0xFFFF);
        for (uint32_t a : {kPlayerId, kPlayerId + 2, kWins, kDraws}) w16(a, 0);
        for (uint32_t a = kStatus; a < kStatus + 8; ++a) w8(a, 0);
        for (uint32_t a : {kScheduleStep, kStepDetail, kHolders, kHolders + 1, kHolders + 2, kMatchSelection,
                           kSlotByte})
            w8(a, 0);
        for (uint32_t k = 0; k < 3; ++k) w8(kSlotHeaders + 34 * k + 0x1F, 0);
        w8(kMatchTypes + 58 * 3, 0);
        for (uint32_t a : {kSelection, kChallengeWord, kChallengeSide, kResultWord}) w32(a, 0);
    }

    // Points the table entry of the bit at the script bytes, then calls with bit and mode. A
    // longer script from an earlier case leaves its tail in memory, so the new one must bring its
    // own closing 0.
    int32_t run_script(const std::vector<uint8_t>& bytes, uint32_t mode = 0, uint32_t bit = 7) {
        w32(kScripts + 4 * bit, kScript);
        for (size_t i = 0; i < bytes.size(); ++i) w8(kScript + uint32_t(i), bytes[i]);
        return call(func_801564A4_ovl_c, {bit, mode});
    }

    // Adds the team bit and keeps the mode, which makes participants 2 and 3 count as well.
    void team() { w16(kGameState, uint16_t(w16(kGameState) | 0x20)); }
    // Fills the record table from its start and sets the count to match. Ids are signed, so -1
    // gives an empty record.
    void records(std::initializer_list<int16_t> ids) {
        uint32_t i = 0;
        for (int16_t id : ids) w16(kRecords + 12 * i++, uint16_t(id));
        w16(kEntrantCount, uint16_t(i));
    }
};

struct Case {
    const char* what;
    // The first byte is the operation. Its operands follow, and a 0 can be an operand: op 18 skips
    // the byte after it, so 18, 0, 0 still needs the second 0 as its end.
    std::vector<uint8_t> script;
    // Runs after reset, so it states only what differs from singles between 5 and 6.
    std::function<void()> setup;
    // Second argument of the call. In this table it matters for op 3: operand 2 loads the step
    // detail in mode 2 but fails in mode 1.
    uint32_t mode;
    // -1 and 1 must not be confused: -1 means that nothing objected, 1 that the script found its
    // match and stopped there.
    int32_t expected;
};

// List operations differ in where they look. Ops 9 and 10 try every side, so 8, 7 is found in slot
// 2 of a team match in either order, while 6, 7 fails because a pair may not begin at slot 1. Op
// 11 and ops 22 to 25 look at slot 0 alone. Op 12 wants each slot in play to match something in
// the list, and an empty slot counts as matched.
TEST_F(PrematchConditions, OneScriptPerOperation) {
    const auto none = [] {};
    // Group operands are one higher than the group: entries 5 and 6 are in group 0 and match 1,
    // entry 17 is in group 1 and matches 2. Inside a list 0xFF changes how later elements are
    // read, so 11, 0xFF, 10, 9, 5 starts with pairs, switches to singles, takes 9 as an entry and
    // then matches 5. Op 4 compares with the value op 3 loaded and fails without one, whatever its
    // operand.
    const std::vector<Case> cases = {
        {"empty script qualifies", {0}, none, 0, -1},
        {"op 1 game mode", {1, 3, 0}, [&] { w16(kGameState, 3); }, 0, -1},
        {"op 1 other mode", {1, 3, 0}, [&] { w16(kGameState, 4); }, 0, 0},
        {"op 1 mode 1 takes the held ids",
         {1, 1, 11, 8, 7, 0},
         [&] { w16(kGameState, 1); w16(kPlayerId, 7); w16(kPlayerId + 2, 8); }, 0, 1},
        {"op 1 mode 1 other held ids",
         {1, 1, 11, 8, 7, 0},
         [&] { w16(kGameState, 1); w16(kPlayerId, 7); w16(kPlayerId + 2, 9); }, 0, 0},
        {"op 2 state bit", {2, 0x20, 0}, [&] { team(); }, 0, -1},
        {"op 2 state bit clear", {2, 0x20, 0}, none, 0, 0},
        {"op 3 then 4 schedule step", {3, 1, 4, 7, 0}, [&] { w8(kScheduleStep, 7); }, 1, -1},
        {"op 3 then 4 other step", {3, 1, 4, 7, 0}, [&] { w8(kScheduleStep, 6); }, 1, 0},
        {"op 3 mode 2 operand 1 loads the step", {3, 1, 4, 7, 0}, [&] { w8(kScheduleStep, 7); }, 2, -1},
        {"op 3 operand 2 loads the detail", {3, 2, 4, 9, 0}, [&] { w8(kStepDetail, 9); w8(kScheduleStep, 7); }, 2, -1},
        {"op 3 mode 1 operand 2 fails", {3, 2, 0}, none, 1, 0},
        {"op 4 before op 3 fails", {4, 0, 0}, none, 0, 0},
        {"op 4 before op 3 fails for 0xFF", {4, 0xFF, 0}, none, 0, 0},
        {"op 5 status 5", {5, 2, 0}, [&] { w8(kStatus + 2, 5); }, 0, -1},
        {"op 5 other status", {5, 2, 0}, [&] { w8(kStatus + 2, 4); }, 0, 0},
        {"op 6 type and holder",
         {6, 1, 0},
         [&] { w8(kMatchSelection, 3); w8(kMatchTypes + 58 * 3, 0xA7); w8(kHolders + 1, 5); }, 0, -1},
        {"op 6 other holder",
         {6, 1, 0},
         [&] { w8(kMatchSelection, 3); w8(kMatchTypes + 58 * 3, 0xA7); w8(kHolders + 1, 6); }, 0, 0},
        {"op 6 other type",
         {6, 1, 0},
         [&] { w8(kMatchSelection, 3); w8(kMatchTypes + 58 * 3, 0x30); w8(kHolders + 1, 5); }, 0, 0},
        {"op 7 all holders the first participant",
         {7, 0},
         [&] { w8(kHolders, 5); w8(kHolders + 1, 5); w8(kHolders + 2, 5); }, 0, -1},
        {"op 7 one holder differs",
         {7, 0},
         [&] { w8(kHolders, 5); w8(kHolders + 1, 5); w8(kHolders + 2, 6); }, 0, 0},
        {"op 8 a selection", {8, 0}, none, 0, -1},
        {"op 8 no selection", {8, 0}, [&] { w32(kSelection, 0xFFFFFFFF); }, 0, 0},
        {"op 9 pair in slot 0", {9, 6, 5, 0}, none, 0, 1},
        {"op 9 pair in slot 2", {9, 8, 7, 0}, [&] { team(); }, 0, 1},
        {"op 9 never slot 1", {9, 6, 7, 0}, [&] { team(); }, 0, 0},
        {"op 10 single in slot 1", {10, 9, 6, 0}, none, 0, 1},
        {"op 10 no match", {10, 9, 7, 0}, none, 0, 0},
        {"op 11 pair in slot 0", {11, 1, 2, 5, 6, 0}, none, 0, 1},
        {"op 11 only slot 0", {11, 7, 8, 0}, [&] { team(); }, 0, 0},
        {"op 12 both groups", {12, 1, 0}, none, 0, 1},
        {"op 12 other group", {12, 2, 0}, none, 0, 0},
        {"op 12 empty slot always matches", {12, 2, 0}, [&] { w32(kParticipants, 17); w32(kParticipants + 4, 0xFFFFFFFF); }, 0, 1},
        {"op 12 team all four", {12, 1, 2, 0}, [&] { team(); w32(kParticipants + 8, 17); w32(kParticipants + 12, 0xFFFFFFFF); }, 0, 1},
        {"op 12 team one slot fails", {12, 1, 0}, [&] { team(); w32(kParticipants + 8, 17); }, 0, 0},
        {"op 12 pair never matches the last slot",
         {12, 0xFF, 9, 5, 6, 6, 7, 7, 8, 8, 0, 8, 5, 0},
         [&] { team(); }, 0, 0},
        {"op 13 slot header byte", {13, 4, 0}, [&] { w8(kSlotByte, 1); w8(kSlotHeaders + 34 + 0x1F, 4); }, 0, -1},
        {"op 13 other header byte", {13, 4, 0}, [&] { w8(kSlotByte, 1); w8(kSlotHeaders + 0x1F, 4); w8(kSlotHeaders + 34 + 0x1F, 3); }, 0, 0},
        {"op 14 second side takes participant 1",
         {14, 2, 10, 6, 0},
         [&] { w32(kChallengeWord, 2); w32(kChallengeSide, 1); w32(kControllers + 4, 1); }, 0, 1},
        {"op 14 first side keeps participant 0",
         {14, 2, 10, 6, 0},
         [&] { w32(kChallengeWord, 2); w32(kControllers, 1); }, 0, 0},
        {"op 14 first side list", {14, 2, 10, 5, 0}, [&] { w32(kChallengeWord, 2); w32(kControllers, 1); }, 0, 1},
        {"op 14 other challenge", {14, 2, 10, 5, 0}, [&] { w32(kChallengeWord, 3); w32(kControllers, 1); }, 0, 0},
        {"op 14 no controller", {14, 2, 10, 6, 0}, [&] { w32(kChallengeWord, 2); w32(kChallengeSide, 1); }, 0, 0},
        {"op 15 K 0 wins and draws", {15, 10, 0}, [&] { w16(kWins, 6); w16(kDraws, 4); }, 0, 1},
        {"op 15 K 0 short", {15, 10, 0}, [&] { w16(kWins, 6); w16(kDraws, 3); }, 0, 0},
        {"op 15 wins then list", {15, 6, 10, 5, 0}, [&] { w16(kWins, 6); w32(kControllers, 1); }, 0, 1},
        {"op 15 too few wins", {15, 6, 10, 5, 0}, [&] { w16(kWins, 5); w32(kControllers, 1); }, 0, 0},
        {"op 16 sum reaches", {16, 30, 1, 2, 0}, none, 0, 1},
        {"op 16 sum short", {16, 31, 1, 2, 0}, none, 0, 0},
        {"op 17 no related entry", {17, 0}, [&] { records({5, 6}); }, 0, -1},
        {"op 17 a related entry", {17, 0}, [&] { records({5, 6}); related = {6}; }, 0, 0},
        {"op 17 empty record ids", {17, 0}, [&] { records({-1, -1}); }, 0, -1},
        {"op 18 skips its operand", {18, 0, 0}, none, 0, -1},
        {"op 19 enough available", {19, 3, 0}, none, 0, -1},
        {"op 19 too few", {19, 4, 0}, none, 0, 0},
        {"op 20 result bits", {20, 0}, [&] { w32(kResultWord, 0x02000000); }, 0, -1},
        {"op 20 other bits", {20, 0}, [&] { w32(kResultWord, 0x01000000); }, 0, 0},
        {"op 21 controller", {21, 0}, [&] { w32(kControllers, 1); }, 0, -1},
        {"op 21 no controller", {21, 0}, none, 0, 0},
        {"op 22 single", {22, 5, 0}, none, 0, 1},
        {"op 22 not slot 0", {22, 6, 0}, none, 0, 0},
        {"op 23 pair", {23, 5, 6, 0}, none, 0, 1},
        {"op 23 other pair", {23, 5, 7, 0}, none, 0, 0},
        {"op 24 group", {24, 1, 0}, none, 0, 1},
        {"op 24 other group", {24, 3, 0}, none, 0, 0},
        {"op 25 pair", {25, 6, 5, 0}, none, 0, 1},
        {"op 25 other pair", {25, 6, 6, 0}, none, 0, 0},
        {"op 26 unrelated", {26, 0}, none, 0, -1},
        {"op 26 related", {26, 0}, [&] { related = {105}; }, 0, 0},
        {"op 26 no entry id scans the records",
         {26, 0},
         [&] { w32(kParticipants, 0xFFFFFFFF); records({-1, 6}); related = {6}; }, 0, 0},
        {"op 26 no entry id, negative record ids", {26, 0}, [&] { w32(kParticipants, 0xFFFFFFFF); records({-2, -1}); }, 0, -1},
        {"kind switch to single", {11, 0xFF, 10, 5, 0}, none, 0, 1},
        {"kind switch holds for later elements", {11, 0xFF, 10, 9, 5, 0}, none, 0, 1},
        {"unknown kind never matches", {22, 0xFF, 40, 5, 0}, none, 0, 0},
        {"operations chain", {2, 0x20, 18, 1, 21, 0}, [&] { team(); w32(kControllers, 1); }, 0, -1},
        {"undefined operation", {27, 0}, none, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Has to come before the setup, which would otherwise be wiped out.
        reset();
        c.setup();
        EXPECT_EQ(run_script(c.script, c.mode), c.expected);
    }
}

// A script with no closing 0 must end in a refusal, not in a pass or an endless loop.
TEST_F(PrematchConditions, ScriptWithoutEndFails) {
    reset();
    std::vector<uint8_t> endless;
    // Op 18 takes two bytes and never objects, so nothing but the limit can stop this script.
    for (int i = 0; i < 300; ++i) endless.push_back(18);
    EXPECT_EQ(run_script(endless), 0);
    // A list running off the limit decides nothing either.
    std::vector<uint8_t> list = {22};
    for (int i = 0; i < 300; ++i) list.push_back(9);
    // Entry 5 is participant 0, so reading as far as byte 290 would give 1. The expected 0 shows
    // that the limit comes earlier.
    list[290] = 5; // would match slot 0
    EXPECT_EQ(run_script(list), 0);
}

// The query returns 0 when it finds a related entry and -1 when it finds none. An id of 0 or more
// is asked about directly; a negative one makes it go through the match records.
TEST_F(PrematchConditions, EntryQuery) {
    struct Q {
        const char* what;
        int32_t id;
        std::vector<int16_t> ids;
        bool pairs;
        // Two rows differ in this set alone: with -1, -3, 5 in the records, the scan must step
        // over both negative ids to find 5.
        std::set<int32_t> related;
        int32_t expected;
    };
    const std::vector<Q> cases = {
        {"own related entry", 6, {}, false, {6}, 0},
        {"no related entry", 6, {}, false, {5}, -1},
        {"negative id scans the records", -1, {5, 6}, false, {6}, 0},
        {"scan finds none", -1, {5, 6}, false, {}, -1},
        {"no records", -1, {}, false, {6}, -1},
        {"pairs double the count", -1, {5, 6, 7, 8}, true, {8}, 0},
        {"negative record ids end the scan", -3, {-1, -3, 5}, false, {}, -1},
        {"negative record ids are skipped", -3, {-1, -3, 5}, false, {5}, 0},
    };
    for (const Q& q : cases) {
        SCOPED_TRACE(q.what);
        reset();
        related = q.related;
        uint32_t i = 0;
        for (int16_t id : q.ids) w16(kRecords + 12 * i++, uint16_t(id));
        // In team play the count is in pairs, so four records are stored as 2. Entry 8 is the
        // fourth and is found only if the query doubles the count again.
        w16(kEntrantCount, uint16_t(q.pairs ? i / 2 : i));
        if (q.pairs) team();
        EXPECT_EQ(call(func_80156404_ovl_c, {uint32_t(q.id)}), q.expected);
    }
}

} // namespace
