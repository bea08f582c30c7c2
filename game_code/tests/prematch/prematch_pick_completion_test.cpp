// The pre-match pick completion step: the record count, completion by game
// mode with the commit and the next panel, and the pick stage that turns
// the selection screen's page.
#include "prematch_panels_fixture.hpp"

// Calls the completion step 8011F268 on a prepared record table and checks the panel id it returns
// together with the memory and calls it leaves behind. Each test sets the game state, the picks
// needed and the filled records, then runs the step once per case. With enough records filled, the
// mode decides which commit routines run and which panel follows; otherwise the pick stage decides
// whether the page turns between panels 19 and 20. The commit routines are faked with scripted
// answers, so the choice between them can be tested alone.
GAME_DECL(8011F268);

namespace {

using namespace prematch_test;
namespace st = game_code::prematch::state;
namespace of = game_code::prematch::state::object_field;

constexpr uint32_t kRecords = 0x800A4184;
// Four words that the step sets to -1 when it leaves the page.
constexpr uint32_t kPublished = 0x80119118;

class PickCompletion : public PrematchPanels {
protected:
    // Scripted answers by guest address; a routine without an entry returns 0. They are read at
    // call time, so a test can change them between steps.
    std::map<uint32_t, int32_t> results;
    void SetUp() override {
        PrematchPanels::SetUp();
        for (uint32_t a : {0x8000A2B0u, 0x80143748u, 0x80145CF8u, 0x8014982Cu, 0x8014B3C0u, 0x8014C81Cu, 0x8014DE8Cu,
                           0x80151DCCu, 0x8015F9CCu, 0x8015FB70u, 0x8015FEE0u}) {
            // The address is captured by value, as each fake outlives the loop variable it is
            // named by.
            fake(a, [this, a](uint8_t*, zarnet_context* c) {
                const auto it = results.find(a);
                c->r2 = guest(uint32_t(it == results.end() ? 0 : it->second));
            });
        }
        make_panel(19, 8);
        make_panel(20, 8);
        make_panel(28, 24);
        make_panel(31, 12);
        w16(st::kPanelId, 19);
        // Selects object 2 of panel 19, the one whose depth offset and action code the tests look
        // at.
        w16(record(19) + 4, 2);
        for (uint32_t k = 0; k < 50; ++k) w16(kRecords + 12 * k, 0xFFFF);
        w16(st::kQueueCount, 3);
    }
    // n records filled, the record count and pick stage as the picks left them.
    void picks(int32_t n, int32_t count, int32_t stage) {
        for (int32_t k = 0; k < 50; ++k) w16(kRecords + 12 * uint32_t(k), k < n ? uint16_t(100 + k) : 0xFFFF);
        w32(st::kRecordCount, uint32_t(count));
        w32(st::kPickStage, uint32_t(stage));
        // Any value other than -1 will do here; it makes the clearing visible.
        for (uint32_t i = 0; i < 4; ++i) w32(kPublished + 4 * i, 7);
        // Lets the tests index the first and last recorded call of the step they are about to run.
        calls.clear();
    }
    int32_t complete(uint32_t a0 = 0) {
        const int32_t r = call(func_8011F268, {a0});
        // The step has to give back the stack pointer and return address it was called with, on
        // whichever path it took.
        EXPECT_EQ(U32(ctx.r29), game_test::kStackTop);
        EXPECT_EQ(U32(ctx.r31), game_test::kReturnAddress);
        return r;
    }
    bool slots_cleared() const {
        for (uint32_t i = 0; i < 4; ++i) {
            if (w32(kPublished + 4 * i) != 0xFFFFFFFFu) return false;
        }
        return true;
    }
};

TEST_F(PickCompletion, PairPicksCompleteOnTheSecondWithoutTurningThePage) {
    w16(st::kGameState, 0x22);
    w16(st::kPicksNeeded, 2);
    picks(1, 0, 0);
    EXPECT_EQ(complete(), 19);
    EXPECT_EQ(w32(st::kRecordCount), 1u);
    EXPECT_EQ(w32(st::kPickStage), 0u); // count 1 with bit 0 cleared
    EXPECT_FALSE(slots_cleared());
    EXPECT_EQ(w16(object(19, 2) + of::kDepthOffset), 0xFFu);

    // The second pick fills both needed records, so the two commits run in this order, with
    // arguments 1 and 0, and the step leads to panel 17.
    picks(2, 1, 0);
    EXPECT_EQ(complete(), 17);
    EXPECT_EQ(order({0x8014B3C0, 0x8014C81C}), (std::vector<uint32_t>{0x8014B3C0, 0x8014C81C}));
    EXPECT_EQ(calls[0].a0, 1u);
    EXPECT_EQ(calls[1].a0, 0u);
    EXPECT_TRUE(slots_cleared());
}

TEST_F(PickCompletion, StageChangeTurnsThePage) {
    // The new stage depends on the mode: the count itself, the count with bit 0 cleared for pairs,
    // or the first index of the group the count falls in. The page turns when that differs from
    // the old stage. For pairs, count 2 becomes 3 and the stage stays 2, so panel 19 remains. In
    // mode 6 the fourth pick moves both count and stage on to 5.
    struct Row {
        const char* what;
        uint16_t state;
        int16_t second;
        int32_t filled, count, old_stage;
        int16_t panel;
        int32_t result, stage, count_after;
    } const rows[] = {
        {"plain count", 0x02, 0, 1, 1, 1, 19, 20, 2, 2},
        {"plain count from 20", 0x02, 0, 1, 1, 1, 20, 19, 2, 2},
        {"same stage", 0x22, 0, 1, 2, 2, 19, 19, 2, 3},
        {"groups", 0x102, 5, 1, 2, 0, 19, 20, 2, 3},     // sizes 2, 3: count 3 lies in group 1 (first index 2)
        {"groups same", 0x102, 5, 1, 0, 0, 19, 19, 0, 1},
        {"mode 6 fourth pick", 0x06, 4, 4, 3, 0, 19, 20, 5, 5},
        {"mode 6 third pick", 0x06, 4, 3, 2, 0, 19, 19, 0, 3},
        {"mode 1", 0x01, 0, 1, 4, 0, 19, 19, 0, 5},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        w16(st::kGameState, r.state);
        // More than any row fills, so none of them completes and the stage logic is reached.
        w16(st::kPicksNeeded, 8);
        w16(st::kEntrantCount, 4);
        w16(st::kSecondCount, uint16_t(r.second));
        const uint8_t sizes[4] = {2, 3, 4, 4};
        for (uint32_t i = 0; i < 4; ++i) w8(0x8009B0D0 + i, sizes[i]);
        w16(st::kPanelId, uint16_t(r.panel));
        w16(record(uint32_t(r.panel)) + 4, 0);
        w32(0x8017649C, 1);
        picks(r.filled, r.count, r.old_stage);
        EXPECT_EQ(complete(), r.result);
        EXPECT_EQ(int32_t(w32(st::kPickStage)), r.stage);
        EXPECT_EQ(int32_t(w32(st::kRecordCount)), r.count_after);
        const bool turned = r.result != r.panel;
        EXPECT_EQ(slots_cleared(), turned);
        EXPECT_EQ(w32(0x8017649C), turned ? 0u : 1u);
    }
}

TEST_F(PickCompletion, CompletionByMode) {
    struct Row {
        const char* what;
        uint16_t state;
        int16_t second;
        // What the scripted routine answers. For some modes this is the next panel itself, for
        // others the panel is fixed whatever the answer.
        int32_t callee_result;
        uint32_t callee;
        int32_t result;
    } const rows[] = {
        {"mode 1", 0x01, 0, 33, 0x80151DCC, 33},
        {"mode 3 with 0x200", 0x203, 3, 0, 0x8014C81C, 17},
        {"mode 3 with four", 0x03, 4, 0, 0x8014C81C, 17},
        {"mode 3 otherwise", 0x03, 3, 27, 0x80143748, 27},
        {"mode 4", 0x04, 0, 8, 0x80145CF8, 8},
        {"mode 5 refused", 0x05, 0, -1, 0x80145CF8, 19}, // a negative answer is incomplete
        {"mode 7", 0x07, 0, 0, 0x8014B3C0, 18},
        {"mode 9", 0x09, 0, 0, 0x8014C81C, 17},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        results.clear();
        results[r.callee] = r.callee_result;
        w16(st::kGameState, r.state);
        // Two needed and two filled: each row gets as far as its mode's commit.
        w16(st::kPicksNeeded, 2);
        w16(st::kSecondCount, uint16_t(r.second));
        // A marker value, so that a field size written by mode 3 can be told from one left alone.
        w32(st::kFieldSize, 0xEEEE);
        w16(st::kQueueCount, 3);
        picks(2, 1, 2); // stage stays 2 when incomplete
        EXPECT_EQ(complete(), r.result);
        EXPECT_FALSE(order({r.callee}).empty());
        // The refused mode 5 stays on panel 19 and must keep its published slots.
        EXPECT_EQ(slots_cleared(), r.result != 19);
        if ((r.state & 0xF) == 3) EXPECT_EQ(int32_t(w32(st::kFieldSize)), r.second);
        if ((r.state & 0xF) == 1) EXPECT_EQ(w16(st::kQueueCount), 0u);
        if ((r.state & 0xF) == 4) EXPECT_EQ(w16(object(31, 9) + of::kFlags) & 2, 2u);
    }
}

TEST_F(PickCompletion, GroupEditModes) {
    w16(st::kGameState, 0x0A);
    const uint32_t h = 5;
    // The value of object 23 on panel 28 chooses which halfword of the table at 0x801181C4 is
    // edited.
    w16(object(28, 23) + of::kValue, uint16_t(h));
    results[0x8000A2B0] = 0x44;
    for (const int16_t code : {int16_t(0x417), int16_t(0x418)}) {
        // Code 0x417 stores the entry index of the picked id, scripted as 0x44, while 0x418 stores
        // 0; the marker written below proves that the 0 was really stored.
        action(19, 2, code);
        w32(st::kGroupEditMode, 0x80);
        w16(st::kQueueCount, 3);
        w16(0x801181C4 + 2 * h, 0xEEEE);
        picks(1, 6, 0);
        // The record at the current count, 6, is the one the edit uses.
        w16(kRecords + 12 * 6, 321);
        EXPECT_EQ(complete(), 0x200);
        EXPECT_EQ(w16(0x801181C4 + 2 * h), code == 0x417 ? 0x44u : 0u);
        EXPECT_EQ(w32(st::kGroupEditMode), 1u);
        EXPECT_EQ(w16(st::kQueueCount), 2u);
        if (code == 0x417) EXPECT_EQ(order({0x8000A2B0}).size(), 1u);
    }

    w32(st::kGroupEditMode, 0x82);
    picks(1, 0, 0);
    EXPECT_EQ(complete(), 19);
    EXPECT_EQ(int32_t(w32(st::kPublication)), -2);
    EXPECT_EQ(int32_t(w32(kPublished)), -2);
    EXPECT_EQ(int32_t(w32(kPublished + 4)), -2);
    EXPECT_EQ(order({0x8014DE8C}).size(), 1u);

    w32(st::kGroupEditMode, 2);
    picks(1, 0, 0);
    EXPECT_EQ(complete(), 24);
    EXPECT_EQ(int32_t(w32(st::kPublication)), -14);

    w32(st::kGroupEditMode, 0);
    results[0x8015FB70] = 30;
    picks(1, 4, 0);
    EXPECT_EQ(complete(), 30);
    // The routine receives the count as it was before this pick.
    EXPECT_EQ(calls.back().a0, 4u);
}

TEST_F(PickCompletion, MatchListCompletionCopiesTheOptionsIntoItsRecord) {
    w16(st::kGameState, 0x0B);
    w16(st::kPicksNeeded, 1);
    // Distinct nonzero bytes, so that a shifted or shortened copy would show.
    for (uint32_t i = 0; i < 20; ++i) w8(0x800A4A80 + i, uint8_t(i + 1));
    w8(0x800A1B90, 3);
    picks(1, 0, 0);
    EXPECT_EQ(complete(), 17);
    // The options go to +0x1F of the chosen 58-byte record, here number 3.
    for (uint32_t i = 0; i < 20; ++i) EXPECT_EQ(w8(0x800B5D3F + 58 * 3 + i), i + 1);

    // A selection byte naming no match record copies nothing.
    for (uint32_t a = 0x800B5D20; a < 0x800B5D20 + 58 * 14; a += 2) w16(a, 0xEEEE);
    w8(0x800A1B90, 12);
    picks(1, 0, 0);
    EXPECT_EQ(complete(), 17);
    for (uint32_t a = 0x800B5D20; a < 0x800B5D20 + 58 * 14; a += 2) ASSERT_EQ(w16(a), 0xEEEEu);
    EXPECT_NE(run_stderr().find("match record 12"), std::string::npos);
}

TEST_F(PickCompletion, FlaggedCallHandsTheCountToTheRosterRoutine) {
    w16(st::kGameState, 0x02);
    results[0x8015FB70] = 26;
    picks(0, 7, 0);
    // A nonzero argument hands over even though no record is filled. The routine gets count 7, and
    // its answer 26 becomes the result; the stored count still moves on to 8.
    EXPECT_EQ(complete(1), 26);
    EXPECT_EQ(calls.back().a0, 7u);
    // Bit 0 is the flag that the panel fixture's disable() sets on an object.
    EXPECT_EQ(w16(object(31, 1) + of::kFlags) & 1, 1u);
    EXPECT_EQ(w16(object(31, 0) + of::kKind), 0x608u);
    EXPECT_EQ(w32(st::kRecordCount), 8u);
}

} // namespace
