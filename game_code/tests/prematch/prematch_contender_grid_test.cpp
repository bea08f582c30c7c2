// The pre-match contender grid (panel 13): the fresh, grouped and template
// layouts with their buttons and cursor, 20 contenders held to the 16
// contender objects, the two picks with the group ranges dimming partners,
// the confirm button by selection word and kind, and the confirmation that
// sends a pair to the match rules and more to the pairing board.
#include <map>

#include "prematch_panels_fixture.hpp"

// The tests build panel 13 in guest memory, run its layout, pick and confirm routines and compare
// object fields, cursor and shared words. The selection word steers nearly all of it: its bits
// choose between columns and template positions, raise the rows, and set the buttons and the
// resting cursor. A layout puts contenders on objects in display order, and a pick goes back from
// the cursor's object to the contender, so the two numbers often differ. Several ways out of the
// panel end in fakes with distinct return values, which tell the tests which way was taken.
GAME_DECL(801442E4);
GAME_DECL(80144920);
GAME_DECL(801449BC);
GAME_DECL(80144E30);
GAME_DECL(80144F20);
GAME_DECL(80145034);

namespace {

using namespace prematch_test;
namespace st = game_code::prematch::state;
namespace of = game_code::prematch::state::object_field;

constexpr uint32_t kGrid = 13;
constexpr uint32_t kCursor = 0x8017761C;
constexpr uint32_t kPickStage = 0x80177622;
constexpr uint32_t kSelection = 0x800A35AC;
// One group byte per contender, 16 in all; the order list kOrder begins right behind them, so
// contender 16 would already write into it.
constexpr uint32_t kGroups = 0x800A43DC;
constexpr uint32_t kOrder = 0x800A43EC;
constexpr uint32_t kPreselected = 0x801764DC;
constexpr uint32_t kFreshColumn = 0x801752F8;
constexpr uint32_t kGroupedColumn = 0x80175300;
constexpr uint32_t kButtons = 0x80170634;
// Two bytes per group, the lowest and highest group it may face, so group g is at offset 2g.
constexpr uint32_t kRanges = 0x80170140;
constexpr uint32_t kGridStyle = 0x8016C424;
constexpr uint32_t kContenders = 0x800A3438;
constexpr double kX1 = 47.1, kX2 = 61.3;
// Codes handed to the button handler. The negative of a pick code takes the pick back.
constexpr int32_t kPick = 0x450, kConfirm = 0x451;

class PrematchContenderGrid : public PrematchPanels {
protected:
    // Return value per faked address, read when the fake is called; an address without an entry
    // returns 0.
    std::map<uint32_t, int32_t> results;

    void SetUp() override {
        PrematchPanels::SetUp();
        for (uint32_t a : {0x8014BE08u, 0x8011BB8Cu, 0x80145CF8u, 0x80146340u, 0x800FAB28u, 0x800FAF14u, 0x80160C94u,
                           0x80166C34u}) {
            // The address is captured by value because the loop variable changes while the fakes
            // live on.
            fake(a, [this, a](uint8_t*, zarnet_context* c) {
                const auto it = results.find(a);
                c->r2 = guest(uint32_t(it == results.end() ? 0 : it->second));
            });
        }
        // Three different values, so a result of 8, 0x88 or 0x17 names the routine it came from.
        results[0x80145CF8] = 8;
        results[0x80146340] = 0x88;
        results[0x80160C94] = 0x17;
        make_panel(kGrid, 19);
        // Object 9 of panel 31 receives the value for the match rules when a pair is confirmed.
        make_panel(31, 10);
        // Object j's template: x 10j, y 100 + j, style index j; its down link
        // the next object.
        for (uint32_t j = 0; j < 19; ++j) {
            w16(templ(kGrid, j), uint16_t(10 * j));
            w16(templ(kGrid, j) + 2, uint16_t(100 + j));
            w8(templ(kGrid, j) + 0x0E, uint8_t(j));
            // The chain runs down through all 19 objects and from the last back to the first, so a
            // cursor leaving a dimmed object always has somewhere to go.
            link(kGrid, j, 7, (j + 1) % 19);
        }
        f64(kFreshColumn, kX1);
        f64(kGroupedColumn, kX2);
        // Button entry j: kinds 0x620 + j and 0x630 + j; entry 3 hides the
        // second button.
        for (uint32_t j = 0; j < 5; ++j) {
            w16(kButtons + 4 * j, uint16_t(0x620 + j));
            // The 0 in entry 3 stands for no button: the code turns it into kind 0xFFFF and hides
            // the object.
            w16(kButtons + 4 * j + 2, j == 3 ? 0 : uint16_t(0x630 + j));
        }
        // Motion preset 4.
        w8(0x8017109C, 0xFD);
        w8(0x8017109D, 6);
        for (uint32_t m = 0; m < 16; ++m) w16(kContenders + 24 * m, uint16_t(100 + m));
        w16(st::kPanelId, int16_t(kGrid));
        // -1 means no sound was asked for, so a test can tell silence from a cue.
        w32(st::kSoundCue, 0xFFFFFFFF);
    }
    uint32_t obj(uint32_t i) const { return object(kGrid, i); }
    uint16_t kind(uint32_t i) const { return w16(obj(i) + of::kKind); }
    uint16_t flags(uint32_t i) const { return w16(obj(i) + of::kFlags); }
    bool hidden(uint32_t i) const { return flags(i) & 1; }
    bool dimmed(uint32_t i) const { return flags(i) & 8; }
    float x(uint32_t i) const { return f32(obj(i) + of::kX); }
    float y(uint32_t i) const { return f32(obj(i) + of::kY); }
    // Sets the contender count and their group bytes. With more than 16 entries the rest lands in
    // the order list, which directly follows.
    void groups(std::vector<uint8_t> g) {
        w16(st::kSecondCount, uint16_t(g.size()));
        for (uint32_t m = 0; m < g.size(); ++m) w8(kGroups + m, g[m]);
    }
    // Gives the 19 objects the same starting flags, so that bits a routine sets, clears or leaves
    // alone can be told apart afterwards.
    void flag_all(uint16_t f) {
        for (uint32_t j = 0; j < 19; ++j) w16(obj(j) + of::kFlags, f);
    }
    int32_t grid() { return call_low(func_801449BC, {0}); }
};

// With a selection word of 0 the contenders appear in their own order in two columns, each dimmed
// except the preselected one. The cursor starts on that one, or on confirm button 16 if the
// preselection is not among the shown objects.
TEST_F(PrematchContenderGrid, FreshGridInTwoColumns) {
    struct Case {
        int16_t chosen, records;
        int32_t sel;
        int16_t cursor;
    };
    const Case cases[] = {{5, 5, 0, 0}, {5, 5, 5, 16}, {5, 5, 3, 3}, {20, 20, 2, 2}, {20, 20, 16, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "C " << c.chosen << " sel " << c.sel);
        // Bits 2 and 4 must be cleared on shown objects, so they start out set.
        flag_all(0x0006);
        w16(obj(16) + of::kKind, 0x611);
        w32(kSelection, 0);
        w16(st::kEntrantCount, uint16_t(c.chosen));
        w16(st::kSecondCount, uint16_t(c.records));
        w32(kPreselected, uint32_t(c.sel));
        // Writes 20 bytes on purpose: the last four fall into the order list, where a layout
        // running past 16 contenders would overwrite the 3.
        for (uint32_t m = 0; m < 20; ++m) w8(kGroups + m, 3);
        w16(kPickStage, 1);
        EXPECT_EQ(grid(), 13);
        // Of 20 chosen contenders 16 are shown, because objects 16 to 18 are the buttons.
        const uint32_t shown = std::min<uint32_t>(uint32_t(c.chosen), 16);
        for (uint32_t j = 0; j < shown; ++j) {
            EXPECT_EQ(kind(j), 0x6700 + j) << j;
            EXPECT_EQ(dimmed(j), int32_t(j) != c.sel) << j;
            EXPECT_FALSE(hidden(j)) << j;
            EXPECT_EQ(flags(j) & 6, 0) << j;
            // Even objects stand left and odd ones right, at the same distance from the middle.
            EXPECT_EQ(x(j), (j & 1) ? float(kX1) : float(-kX1)) << j;
            // Two objects share a row and the first row is above the middle: objects 0 and 1 are
            // at -14, 2 and 3 at 0, 4 and 5 at 14.
            EXPECT_EQ(y(j), float(14 * (int32_t(j >> 1) - 1))) << j;
            EXPECT_EQ(w32(obj(j) + of::kStyle), kGridStyle) << j;
        }
        for (uint32_t j = shown; j < 16; ++j) EXPECT_TRUE(hidden(j)) << j;
        // The confirm button keeps its kind; undimmed at its template row
        // with the default buttons.
        EXPECT_EQ(kind(16), 0x611);
        EXPECT_FALSE(dimmed(16));
        EXPECT_FALSE(hidden(16));
        EXPECT_EQ(y(16), 116.0f);
        EXPECT_EQ(kind(17), 0x620);
        EXPECT_EQ(kind(18), 0x630);
        EXPECT_EQ(h16(kCursor), c.cursor);
        EXPECT_EQ(h16(kPickStage), 0);
        // Each contender gets group 15 as a fresh start; bytes past the record count keep their 3.
        for (uint32_t m = 0; m < 16; ++m) EXPECT_EQ(w8(kGroups + m), m < uint32_t(c.records) ? 15u : 3u) << m;
        EXPECT_EQ(w8(kOrder), 3u) << "the order list behind the 16 group bytes";
    }
    EXPECT_EQ(x(0), -47.1f);
    EXPECT_EQ(y(4), 14.0f);
}

// Contenders are sorted by group and, within a group, by number. Contender 3 in group 2 therefore
// comes before 0, 1 and 2 in group 5, and the object kinds show that order.
TEST_F(PrematchContenderGrid, GroupedGridByGroupThenNumber) {
    // Contenders 0-2 in group 5, 3 in group 2, 4 in group 16 (not shown).
    groups({5, 5, 5, 2, 16});
    w32(kSelection, 0x12);
    EXPECT_EQ(grid(), 13);
    const uint16_t kinds[] = {0x6703, 0x6700, 0x6701, 0x6702};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(kind(i), kinds[i]) << i;
        EXPECT_EQ(x(i), (i & 1) ? float(kX2) : float(-kX2)) << i;
        EXPECT_EQ(y(i), float(14 * (int32_t(i >> 1) - 1))) << i;
        EXPECT_EQ(w32(obj(i) + of::kStyle), kGridStyle) << i;
    }
    for (uint32_t i = 4; i < 16; ++i) EXPECT_TRUE(hidden(i)) << i;
    EXPECT_EQ(w8(kGroups + 4), 16u) << "group bytes are left alone";

    // The confirm button, the buttons and the cursor by selection word.
    struct Case {
        uint32_t word;
        float confirm_y;
        bool confirm_dimmed;
        uint16_t first, second;
        int16_t cursor;
    };
    const Case cases[] = {
        {0x22, 116, false, 0x620, 0x630, 16}, {0x12, 116, true, 0x624, 0x634, 17},
        {0x92, 102, true, 0x621, 0x631, 17},  {0x01, 116, false, 0x623, 0xFFFF, 17},
        {0x42, 116, false, 0x620, 0x630, 1},  {0xC2, 102, true, 0x621, 0x631, 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.word);
        w32(kSelection, c.word);
        // Starts from the opposite of the expected state, so the layout has to set or clear the
        // bit itself.
        w16(obj(16) + of::kFlags, c.confirm_dimmed ? 0 : 8);
        // A shown button ends with flags 0. A hidden one keeps these three bits and gains the
        // hidden bit, which makes 0x000F.
        w16(obj(18) + of::kFlags, 0x000E);
        EXPECT_EQ(grid(), 13);
        EXPECT_EQ(y(16), c.confirm_y);
        EXPECT_EQ(dimmed(16), c.confirm_dimmed);
        EXPECT_EQ(kind(17), c.first);
        EXPECT_EQ(kind(18), c.second);
        EXPECT_EQ(flags(18), c.second == 0xFFFF ? 0x000F : 0);
        EXPECT_EQ(h16(kCursor), c.cursor);
    }
}

// With bit 0x40 the contenders take position and style from their object templates, not from the
// two columns.
TEST_F(PrematchContenderGrid, TemplatePositionsAndSixteenObjects) {
    // Twenty contenders, all in group 0: the grid holds sixteen and leaves
    // the buttons alone.
    groups(std::vector<uint8_t>(20, 0));
    // A seventeenth contender would turn this into 0x6710, so the kept 0x611 proves that the
    // layout stopped at 16.
    w16(obj(16) + of::kKind, 0x611);
    for (const uint32_t word : {0x40u, 0xC0u}) {
        SCOPED_TRACE(testing::Message() << std::hex << word);
        w32(kSelection, word);
        grid();
        for (uint32_t i = 0; i < 16; ++i) {
            EXPECT_EQ(kind(i), 0x6700 + i) << i;
            EXPECT_EQ(x(i), float(10 * i)) << i;
            // Bit 0x80 raises the objects in three steps: 7 for object 0, 14 for objects 1 to 10,
            // 21 for the rest. Object 12 goes from 112 to 91.
            const int32_t raise = !(word & 0x80) ? 0 : i == 0 ? 7 : i >= 11 ? 21 : 14;
            EXPECT_EQ(y(i), float(100 + int32_t(i) - raise)) << i;
            EXPECT_EQ(w32(obj(i) + of::kStyle), st::kStyles + 12 * i) << i;
            EXPECT_FALSE(hidden(i)) << i;
        }
        EXPECT_EQ(kind(16), 0x611);
        // The template has 160 here, so 0 shows that the layout did not place the confirm button.
        EXPECT_EQ(x(16), 0.0f);
    }
}

// Follows one choice from first pick to finished pair, with a pick taken back in between. The
// steps build on each other, since stage, first pick and dimming stay in memory from call to call.
TEST_F(PrematchContenderGrid, PicksDimPartnersAndConfirmAPair) {
    // Groups: contender 0 in 2, 1 and 3 in 3, 2 in 5. Group 2 may face 3-4.
    groups({2, 3, 5, 3});
    // Offsets 4 and 5 belong to group 2, the group of contender 0.
    w8(kRanges + 4, 3);
    w8(kRanges + 5, 4);
    w32(kSelection, 0x40);
    w16(st::kGameState, 0x0007);
    w32(st::kRulesWord, 0x00080001);
    w16(object(31, 9) + of::kFlags, 0x0005);
    grid();
    // Laid out as contenders 0, 1, 3, 2; the cursor on object 1.
    EXPECT_EQ(h16(kCursor), 1);
    // Object 0 shows contender 0, so the next call picks the contender whose range was set above.
    w16(kCursor, 0);

    EXPECT_EQ(call_low(func_80145034, {uint32_t(kPick)}), 13);
    EXPECT_EQ(h16(kPickStage), 1);
    EXPECT_EQ(h16(st::kPairFirst), 0);
    // Object 0 is the pick itself, objects 1 and 2 hold group 3 inside the range 3 to 4, and
    // object 3 holds contender 2 of group 5, which is outside.
    const bool dims[] = {true, false, false, true};
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(dimmed(i), dims[i]) << i;
    EXPECT_EQ(h16(kCursor), 1) << "moved down off the dimmed pick";

    // Back: undimmed, no first pick.
    EXPECT_EQ(call_low(func_80145034, {uint32_t(-kPick)}), 13);
    EXPECT_EQ(h16(kPickStage), 0);
    EXPECT_EQ(h16(st::kPairFirst), -1);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_FALSE(dimmed(i)) << i;
    EXPECT_EQ(h16(kCursor), 1);

    // Contender 3 then contender 0: a pair with its match rules.
    w16(kCursor, 2);
    EXPECT_EQ(call_low(func_80145034, {uint32_t(kPick)}), 13);
    EXPECT_EQ(h16(st::kPairFirst), 3);
    w16(kCursor, 0);
    // A value no contender here has, so the 0 checked below must have been written by the call.
    w16(st::kPairSecond, 9);
    calls.clear();
    EXPECT_EQ(call_low(func_80145034, {uint32_t(kPick)}), 19);
    EXPECT_EQ(h16(st::kPairSecond), 0);
    EXPECT_EQ(h16(st::kEntrantCount), 2);
    EXPECT_EQ(order({0x8014BE08, 0x8011BB8C}), (std::vector<uint32_t>{0x8014BE08, 0x8011BB8C}));
    // Confirming a pair clears bit 0x00080000 and leaves the lowest bit alone.
    EXPECT_EQ(w32(st::kRulesWord), 1u);
    EXPECT_EQ(w16(object(31, 9) + of::kValue), 9);
    EXPECT_EQ(w16(object(31, 9) + of::kFlags), 0);
    EXPECT_EQ(h16(st::kPicksNeeded), 2);

    // A pick on the fresh grid asks the tail.
    w32(kSelection, 0);
    EXPECT_EQ(call_low(func_80145034, {uint32_t(kPick)}), 0x17);
    EXPECT_TRUE(called(0x80160C94, 0x5117));
}

// The range 7 to 8 contains none of the groups 1, 6 and 9, so no partner remains. The argument 1
// applies the dimming and returns where the cursor has to go; -1 lifts the dimming.
TEST_F(PrematchContenderGrid, RangeExcludingEveryoneDimsAll) {
    groups({1, 1, 6, 9});
    w8(kRanges + 2, 7);
    w8(kRanges + 3, 8);
    w32(kSelection, 0x12);
    grid();
    w16(kCursor, 2);
    // Going down from object 2, the cursor finds 3 dimmed, 4 to 15 hidden and 16 dimmed by word
    // 0x12, and stops at button 17.
    EXPECT_EQ(call_low(func_80144F20, {1}), 17) << "past the dimmed contenders and confirm button";
    for (uint32_t i = 0; i < 4; ++i) EXPECT_TRUE(dimmed(i)) << i;
    EXPECT_EQ(call_low(func_80144F20, {uint32_t(-1)}), 2);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_FALSE(dimmed(i)) << i;
}

// The confirm code acts on the selection word together with the kind of object 16. Bit 0x80 marks
// a stored order: confirming or restarting clears it and empties the queue, leaving keeps it and
// takes one from the queue.
TEST_F(PrematchContenderGrid, ConfirmButtonBySelectionAndKind) {
    struct Case {
        const char* name;
        uint32_t word;
        uint16_t kind;
        // Under word 0x12 group 1 does not count: 4, 4, 4 leaves three contenders and goes to the
        // board, 4, 1, 4 leaves two and goes to the match rules.
        std::vector<uint8_t> groups;
        int32_t result;
        uint32_t word_after;
        int16_t queue_after;
    };
    const Case cases[] = {
        {"back kind", 0x92, 0x638, {4, 4, 4}, 0x200, 0x92, 3},
        {"selection 1", 0x01, 0x611, {4, 4, 4}, 17, 0x01, 3},
        {"no stored order: the board", 0x12, 0x611, {4, 4, 4}, 8, 0x12, 3},
        {"no stored order: a pair", 0x12, 0x611, {4, 1, 4}, 19, 0x12, 3},
        {"stored order confirmed", 0x92, 0x611, {4, 4, 4}, 0x88, 0x12, 0},
        {"stored order restarted", 0xD2, 0x611, {4, 4, 4}, 13, 0x52, 0},
        {"stored order left", 0x92, 0x610, {4, 4, 4}, 2, 0x92, 2},
        {"other kind", 0x92, 0x612, {4, 4, 4}, 13, 0x92, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        groups(c.groups);
        w32(kSelection, c.word);
        w16(st::kGameState, 0x0027);
        w16(st::kQueueCount, 3);
        // Count, picks, stage and cue start with values that the expected results do not share, so
        // a branch that writes them can be told from one that does not.
        w16(st::kEntrantCount, 9);
        w16(st::kPairFirst, 5);
        w16(st::kPairSecond, 6);
        w16(kPickStage, 1);
        w16(kCursor, 16);
        w32(st::kSoundCue, 0xFFFFFFFF);
        // Restyling turns 0xAE into 0x5E: bits 0xA0 go, bits 0x50 come, the low digit stays.
        // Undimming then takes off 8 and gives 0x56 for objects 0 to 2 and the confirm button.
        flag_all(0x00AE);
        w16(obj(16) + of::kKind, c.kind);
        calls.clear();
        EXPECT_EQ(call_low(func_80145034, {uint32_t(kConfirm)}), c.result);
        EXPECT_EQ(w32(kSelection), c.word_after);
        EXPECT_EQ(h16(st::kQueueCount), c.queue_after);
        // A std::string, so that the comparisons below compare text and not pointers.
        const std::string name = c.name;
        if (name == "stored order restarted") {
            EXPECT_EQ(h16(kCursor), 1);
            EXPECT_EQ(h16(kPickStage), 0);
            EXPECT_EQ(h16(st::kPairFirst), -1);
            EXPECT_EQ(h16(st::kPairSecond), -1);
            // The restyle: motion preset 4, bits 0x50 on and 0xA0 off, the
            // templates' styles; objects 0-2 undimmed, the default buttons.
            for (uint32_t i = 0; i <= 16; ++i) {
                EXPECT_EQ(w16(obj(i) + of::kBounce), 0xFFFD) << i;
                EXPECT_EQ(w8(obj(i) + of::kBounceSpeed), 6u) << i;
                EXPECT_EQ(w32(obj(i) + of::kStyle), st::kStyles + 12 * i) << i;
                const uint16_t f = i < 3 || i == 16 ? 0x0056 : 0x005E;
                EXPECT_EQ(flags(i), f) << i;
            }
            EXPECT_EQ(kind(17), 0x620);
        } else {
            EXPECT_EQ(h16(kPickStage), 1);
        }
        if (name == "stored order left") {
            EXPECT_EQ(h16(st::kEntrantCount), 16);
            EXPECT_TRUE(called(0x80166C34, uint32_t(-1030)));
            EXPECT_EQ(int32_t(w32(st::kSoundCue)), 0x402);
        } else {
            EXPECT_EQ(int32_t(w32(st::kSoundCue)), -1);
        }
        // The board after a stored order reloads the stored block; a new
        // order is stored.
        if (name == "no stored order: the board") EXPECT_TRUE(called(0x800FAF14, 0x20));
        if (name == "stored order confirmed") EXPECT_TRUE(called(0x800FAB28, 0x20));
        if (name == "no stored order: a pair") {
            // Under state 0x0027 the pair yields 10 and four picks; the earlier test with 0x0007,
            // without bit 0x20, gets 9 and two.
            EXPECT_EQ(w16(object(31, 9) + of::kValue), 10);
            EXPECT_EQ(h16(st::kPicksNeeded), 4);
        }
    }
}

// func_801442E4 is called directly. With bit 0x80 set, two contenders are counted and paired, but
// panel 13 stays until the player confirms.
TEST_F(PrematchContenderGrid, PairFromAStoredOrderWaitsAtTheConfirmButton) {
    // Selection 0x92 over two contenders of group 4: the pair's button entry
    // 4 with the confirm button dimmed; the current panel stays.
    groups({4, 4});
    w32(kSelection, 0x92);
    w16(st::kGameState, 0x0007);
    w16(obj(16) + of::kFlags, 0);
    // Stores the order 1, 0, so the first of the pair is contender 1 and not the lowest number.
    for (uint32_t k = 0; k < 2; ++k) w8(kOrder + k, uint8_t(1 - k));
    EXPECT_EQ(call_low(func_801442E4, {}), 13);
    EXPECT_EQ(h16(st::kEntrantCount), 2);
    EXPECT_EQ(h16(st::kPairFirst), 1);
    EXPECT_TRUE(dimmed(16));
    EXPECT_EQ(kind(17), 0x624);
    EXPECT_EQ(kind(18), 0x634);
    EXPECT_TRUE(order({0x8014BE08, 0x80145CF8}).empty());

    // Bit 7 of the selector undims it.
    EXPECT_EQ(call_low(func_80144920, {0x83}), 0);
    EXPECT_FALSE(dimmed(16));
    EXPECT_EQ(kind(18), 0xFFFF);
    EXPECT_TRUE(hidden(18));

    // One contender left: nothing to confirm.
    groups({4, 1});
    w32(kSelection, 0x12);
    EXPECT_EQ(call_low(func_801442E4, {}), 13);
    EXPECT_EQ(h16(st::kEntrantCount), 1);
    EXPECT_TRUE(order({0x8014BE08, 0x80145CF8}).empty());
}

// Covers the restyling without the confirm handler around it.
TEST_F(PrematchContenderGrid, RestyleObjects) {
    // From 0xA9 the restyle gives 0x59: 0xA0 is exchanged for 0x50, and the hidden and dimmed bits
    // stay. Object 16 also loses the dimmed bit and ends at 0x51.
    flag_all(0x00A9);
    w16(obj(17) + of::kKind, 0x777);
    EXPECT_EQ(call_low(func_80144E30, {}), 0);
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(flags(i), 0x0059) << i;
    EXPECT_EQ(flags(16), 0x0051);
    // Motion is set for objects 0 to 16 only; button 17 gets a new kind but no bounce.
    EXPECT_EQ(w16(obj(17) + of::kBounce), 0u) << "the buttons keep their motion";
    EXPECT_EQ(kind(17), 0x620);
}

} // namespace
