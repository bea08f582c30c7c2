// Pre-match panels that look after themselves: the cursor move and pick
// groups, the menu input port, the option panels 14/15, the rule options
// panel 17 (dependencies, legality, rows, presets, save), the row edits and
// the button assignment panel 16.
#include <algorithm>

#include "prematch_panels_fixture.hpp"

GAME_DECL(8011F1A8);
GAME_DECL(8011F164);
// This one carries an overlay name, so the test calls it as func_801224C4_ovl_c, while the others
// are called by address alone.
GAME_DECL_IN(801224C4, ovl_c);
GAME_DECL(80148E60);
GAME_DECL(80148DC0);
GAME_DECL(801491F8);
GAME_DECL(80149248);
GAME_DECL(801492E0);
GAME_DECL(8014982C);
GAME_DECL(80149A04);
GAME_DECL(80149C04);
GAME_DECL(801493E0);
GAME_DECL(80149E40);
GAME_DECL(8014A234);
GAME_DECL(8014A348);
GAME_DECL(8014A43C);
GAME_DECL(801494CC);
GAME_DECL(801496EC);
GAME_DECL(8014A4D8);
GAME_DECL(8014A55C);

namespace {

using namespace prematch_test;
namespace st = game_code::prematch::state;
namespace of = game_code::prematch::state::object_field;

// The working copy of the 20 rule bytes. The panel edits this copy, and func_8014A43C writes it
// back to the 20 bytes at kRuleRecord.
constexpr uint32_t kWorking = 0x80176130;
constexpr uint32_t kRuleRecord = 0x800A4A80;
constexpr uint32_t kRowRecords = 0x8016FCEC;
constexpr uint32_t kRowLists = 0x8017002C;
// Scratch memory where the test lays out its row lists. The pointers in kRowLists are aimed here.
constexpr uint32_t kListArea = 0x80530000;
constexpr uint32_t kGroupSizes = 0x8009B0D0;
constexpr uint32_t kRecords = 0x800A4184;

// Shared setup for the option tests: the routines around the panels are replaced by fakes, so a
// test sees only which calls were made, in what order and with which arguments.
class PrematchOptionPanels : public PrematchPanels {
protected:
    // Entries the availability fake accepts. A test may assign a new list at any time, since the
    // fake looks here on each call.
    std::vector<uint32_t> available = {58, 59};

    void SetUp() override {
        PrematchPanels::SetUp();
        // Returns ten times its second argument, so an offset computed from a shown value is easy
        // to recognise: value 1 must give 10.
        fake(0x8011A32C, [](uint8_t*, zarnet_context* c) { c->r2 = c->r5 * 10; });
        fake(0x8011A2E0);
        fake(0x800F4668, [this](uint8_t*, zarnet_context* c) {
            const uint32_t n = U32(c->r4);
            c->r2 = std::find(available.begin(), available.end(), n) != available.end() ? 1 : 0;
        });
        // These fakes do nothing but leave a record in calls. No preset is really loaded and
        // nothing is really saved, so memory checked after such a call was written by the code
        // under test.
        for (uint32_t a : {0x800039D4u, 0x800F67F0u, 0x800F7834u, 0x800F459Cu, 0x800F82FCu, 0x800F890Cu,
                           0x800FA540u, 0x8015FAF0u, 0x80015DC0u, 0x800F8E90u, 0x800F461Cu}) {
            fake(a);
        }
        // A marker for "no cue requested". Tests that expect silence check that it is still -1.
        w32(st::kSoundCue, 0xFFFFFFFF);
    }

    // Row kind b's record: n values, option s, text t.
    void row_kind(uint8_t b, uint16_t n, uint16_t s, uint16_t t = 0) {
        // Records are 10 bytes apart and are found by the low byte of a row's kind, so kind 0x6203
        // uses record 3. The count n includes zero: the highest value is n - 1.
        w16(kRowRecords + 10 * b + 2, n);
        w16(kRowRecords + 10 * b + 4, s);
        w16(kRowRecords + 10 * b + 6, t);
    }
    // Row list i with the given kinds.
    void row_list(uint32_t i, std::vector<uint16_t> kinds) {
        // Lists sit 0x40 bytes apart, which is room for 32 kinds of two bytes. A longer list would
        // run into the next one.
        const uint32_t at = kListArea + 0x40 * i;
        w32(kRowLists + 4 * i, at);
        for (size_t k = 0; k < kinds.size(); ++k) w16(at + 2 * uint32_t(k), kinds[k]);
    }
    void working(std::initializer_list<std::pair<uint32_t, uint8_t>> bytes) {
        // All 20 bytes are cleared first, so a rule not named by the caller is 0 and nothing
        // carries over from an earlier case.
        for (uint32_t k = 0; k < 20; ++k) w8(kWorking + k, 0);
        for (auto [k, v] : bytes) w8(kWorking + k, v);
    }
};

// ---- cursor and pick groups ---------------------------------------------------------------

TEST_F(PrematchOptionPanels, CursorFollowsLinksPastObjectsThatCannotBeChosen) {
    // Six objects, numbered 0 to 5. In link the third argument is the direction: 6 up, 7 down, 8
    // left, 9 right.
    make_panel(6, 6);
    // Up: 0 -> 1 (chosen). Down: 0 -> 2 -> 3 -> 4 with 2, 3 disabled. Left:
    // a cycle 0 -> 5 -> 0 with 5 disabled. Right: 0 -> 1 -> 2 -> 1 ... a chain
    // that never comes back to 0, everything on it disabled.
    link(6, 0, 6, 1);
    link(6, 0, 7, 2);
    link(6, 2, 7, 3);
    link(6, 3, 7, 4);
    link(6, 0, 8, 5);
    link(6, 5, 8, 0);
    struct Case {
        uint32_t buttons;
        std::vector<uint32_t> disabled;
        int32_t to;
    };
    // 0x0C00 holds up and down together and still lands on 1, so up is looked at first. Down with
    // 2 and 3 disabled walks 0, 2, 3 and stops on 4. A button that is no direction leaves the
    // cursor at 0.
    const Case cases[] = {
        {0x0800, {}, 1},          {0x0C00, {}, 1},          {0x0400, {2, 3}, 4}, {0x0200, {5}, 0},
        {0x0100, {1, 2}, 0},      {0x0010, {}, 0},
    };
    // The right-hand chain loops between 1 and 2 without touching 0. A walk that ended only on
    // returning to its start would never finish here; the expected answer is the starting object.
    link(6, 0, 9, 1);
    link(6, 1, 9, 2);
    link(6, 2, 9, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.buttons);
        // Disabled marks stay in the flags, so they are cleared before each case sets its own.
        for (uint32_t j = 0; j < 6; ++j) w16(object(6, j) + of::kFlags, 0);
        for (uint32_t j : c.disabled) disable(6, j);
        w16(record(6) + 4, 0);
        EXPECT_EQ(call_low(func_8011F1A8, {record(6), c.buttons}), c.to);
        EXPECT_EQ(w16(record(6) + 4), 0u) << "the selection is the caller's to store";
    }
}

TEST_F(PrematchOptionPanels, PickGroupsSkipEmptyGroups) {
    struct Case {
        uint8_t sizes[4];
        int32_t pick, result;
    };
    // The result holds the group in the high byte and the group's first pick in the low byte. With
    // sizes 2, 2, pick 3 falls in group 1, which starts at pick 2, hence 0x102 and not 0x103. With
    // sizes 0, 3, pick 0 already belongs to group 1. Picks from the total of 4 upward give 4, and
    // a negative pick gives 0.
    const Case cases[] = {
        {{2, 2, 0, 0}, 0, 0x000}, {{2, 2, 0, 0}, 1, 0x000}, {{2, 2, 0, 0}, 2, 0x102}, {{2, 2, 0, 0}, 3, 0x102},
        {{2, 2, 0, 0}, 4, 4},     {{2, 2, 0, 0}, 9, 4},     {{0, 3, 0, 0}, 0, 0x100}, {{0, 3, 0, 0}, 2, 0x100},
        {{1, 1, 1, 1}, 3, 0x303}, {{2, 2, 0, 0}, -1, 0},
    };
    for (const Case& c : cases) {
        for (uint32_t g = 0; g < 4; ++g) w8(kGroupSizes + g, c.sizes[g]);
        EXPECT_EQ(call_low(func_8011F164, {uint32_t(c.pick)}), c.result) << c.pick;
    }
}

TEST_F(PrematchOptionPanels, MenuPortByPanelAndMode) {
    constexpr uint32_t kPanel9 = 0x80520000;
    // The code reaches panel 9 through this pointer, so it is aimed at scratch memory where each
    // case can write the word at 0x5B2.
    w32(0x8017714C, kPanel9);
    w32(0x800906A0, 2);
    w32(st::kControllers + 8, 3);
    // Two picks per group: counts 0 and 1 are group 0, counts 2 and 3 are group 1. The states
    // ending in 7 below rely on this, where count 1 gives port 0 and count 3 gives port 1.
    for (uint32_t g = 0; g < 4; ++g) w8(kGroupSizes + g, 2);
    struct Case {
        int16_t panel;
        uint16_t state, second, panel9, tail;
        int32_t count, rec3[6];
        int32_t port; // -1: left unchanged
    };
    const Case cases[] = {
        {9, 0, 0, 0x800, 0, 0, {}, 2},
        {9, 0, 0, 0x801, 0, 0, {}, -1},
        {23, 0, 0, 0, 0x5114, 0, {}, 2},
        {23, 0, 0, 0, 0x5116, 0, {}, -1},
        {21, 0, 0, 0, 0, 0, {}, 5},
        {33, 0, 0, 0, 0, 0, {}, 5},
        {12, 0, 0, 0, 0, 0, {}, 0},
        {40, 0, 0, 0, 0, 0, {}, 0},
        {19, 2, 0, 0, 0, 2, {0, 0, 3}, 2},
        {19, 2, 0, 0, 0, 2, {0, 0, 0}, 0},
        {20, 0x103, 5, 0, 0, 3, {0, 4, 0, 0}, 3}, // count 3 is in pick group 1
        {20, 0x103, 4, 0, 0, 3, {0, 4, 0, 2}, 1}, // no groups below 5 in side 1
        {19, 4, 0, 0, 0, 0, {}, 5},
        {19, 6, 0, 0, 0, 4, {0, 0, 0, 0, 0, 1}, 0},
        {19, 6, 0, 0, 0, 5, {0, 0, 0, 0, 0, 1}, 1},
        {19, 0x27, 0, 0, 0, 1, {}, 0},
        {19, 0x27, 0, 0, 0, 3, {}, 1},
        {19, 0x107, 5, 0, 0, 1, {}, 0},
        {19, 0x107, 5, 0, 0, 3, {}, 1},
        {19, 9, 0, 0, 0, 3, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "panel " << c.panel << " state " << std::hex << c.state << " count "
                                        << c.count);
        w16(st::kPanelId, uint16_t(c.panel));
        w16(st::kGameState, c.state);
        w16(st::kSecondCount, c.second);
        w16(kPanel9 + 0x5B2, c.panel9);
        w32(0x80176570, c.tail);
        w32(st::kRecordCount, uint32_t(c.count));
        for (uint32_t k = 0; k < 6; ++k) w8(kRecords + 12 * k + 3, uint8_t(c.rec3[k]));
        // 77 is no port any case expects, so finding it afterwards proves that the function wrote
        // nothing.
        w32(st::kInputPort, 77);
        call_low(func_801224C4_ovl_c, {});
        EXPECT_EQ(int32_t(w32(st::kInputPort)), c.port < 0 ? 77 : c.port);
    }
}

// ---- option panels --------------------------------------------------------------------

TEST_F(PrematchOptionPanels, OptionPanelsLoadAndSaveTheOptionBytes) {
    make_panel(14, 10);
    make_panel(15, 4);
    const uint8_t bytes[8] = {1, 2, 3, 0, 4, 0, 1, 2};
    for (uint32_t i = 0; i < 8; ++i) w8(0x800A4051 + i, bytes[i]);
    // The limit 7 reappears below as 6 in the high byte of the object's flags, because the flags
    // hold the highest value and not the count.
    w16(0x8016FCEE + 10 * 0x1D, 7); // value limit of kind 0x621D
    w16(0x8016FCEE + 10 * 0x1C, 4);
    // A layout takes 8 bytes: template word and kind for object 7, then template word and kind for
    // object 9. The last word, 0x0633, also decides where the cursor starts.
    w16(0x80170648 + 8 * 2 + 0, 0x1234); // the layout for panel 8
    w16(0x80170648 + 8 * 2 + 2, 0x0640);
    w16(0x80170648 + 8 * 2 + 4, 0x4321);
    w16(0x80170648 + 8 * 2 + 6, 0x0633);
    available = {58};
    // One queued entry, whose low byte 8 names the panel this one was opened from and so selects
    // the layout.
    w16(st::kQueueCount, 1);
    w16(st::kQueue, 0x0308); // from panel 8
    // The low four flag bits start set, so the check on object 4 shows that they are cleared
    // before the hidden bit is put back.
    for (uint32_t j = 0; j < 5; ++j) w16(object(14, j) + of::kFlags, 0x0F);

    call_low(func_80148E60, {});
    // The fourth option byte is stored inverted, so loading and saving must both flip it. The step
    // offset of 10 is the fake's ten times the shown value 1.
    const uint32_t q3 = object(14, 3);
    EXPECT_EQ(w8(q3 + of::kArrival), 1) << "stored 0, shown 1";
    EXPECT_EQ(w8(q3 + of::kStep), 1);
    EXPECT_EQ(w16(q3 + of::kStepOffset), 10u);
    EXPECT_EQ(w8(object(15, 2) + of::kRequested), 2);
    EXPECT_EQ(w16(object(14, 4) + of::kFlags) & 0xF, 1u) << "entry 59 not available: hidden";
    EXPECT_EQ(w8(object(14, 4) + of::kArrival), 4) << "yet loaded";
    EXPECT_EQ(w16(object(14, 2) + of::kKind), 0x621Du);
    EXPECT_EQ(w16(object(14, 2) + of::kTemplateWord), 0xF4C9u);
    EXPECT_EQ(w16(object(14, 2) + of::kFlags), 6u * 256);
    EXPECT_EQ(f32(object(14, 5) + of::kY), 30.0f);
    EXPECT_EQ(w16(object(14, 7) + of::kKind), 0x0640u);
    EXPECT_EQ(w16(object(14, 7) + of::kTemplateWord), 0x1234u);
    EXPECT_EQ(w16(object(14, 8) + of::kKind), 0x0634u);
    EXPECT_EQ(f32(object(14, 8) + of::kY), 97.5f);
    EXPECT_EQ(w16(object(14, 9) + of::kKind), 0x0633u);
    EXPECT_EQ(w16(object(14, 9) + of::kTemplateWord), 0x4321u);
    EXPECT_EQ(w16(record(14) + 4), 8u) << "selector 0x633 leaves the cursor on 8";

    // Any other layout: cursor 9, object 7 hidden, object 8 gone.
    w16(st::kQueue, 0x0305);
    call_low(func_80148E60, {});
    EXPECT_EQ(w16(record(14) + 4), 9u);
    EXPECT_EQ(w16(object(14, 7) + of::kFlags) & 1, 1u);
    EXPECT_EQ(w16(object(14, 8) + of::kKind), 0xFFFFu);
    EXPECT_EQ(w16(object(14, 9) + of::kKind), 0x0634u);
    EXPECT_EQ(f32(object(14, 9) + of::kY), 90.0f);

    // Shown 0 for the inverted option: saved back as 1; R object 0 at 0
    // switches the sound flag on, then the option block is written.
    w8(q3 + of::kArrival, 0);
    w8(object(15, 0) + of::kArrival, 0);
    // The calls made while loading are dropped, so the order below covers the save alone.
    calls.clear();
    call_low(func_80148DC0, {});
    EXPECT_EQ(w8(0x800A4054), 1);
    EXPECT_EQ(w8(0x800A4051), 1);
    EXPECT_EQ(w8(0x800A4056), 0);
    // The sound switch comes before the write of the option block.
    EXPECT_EQ(order({0x800039D4, 0x800F67F0}), (std::vector<uint32_t>{0x800039D4, 0x800F67F0}));
    EXPECT_EQ(calls_to(0x800039D4)[0].a0, 1u);
}

TEST_F(PrematchOptionPanels, OptionListCursorEntersAndLeaves) {
    make_panel(15, 5);
    // Entering the list answers with the panel's own number, 15, puts the cursor on object 3 and
    // hands control to the row index kept inside the list object.
    EXPECT_EQ(call_low(func_80149248, {}), 15);
    EXPECT_EQ(calls_to(0x8015FAF0).size(), 1u);
    EXPECT_EQ(w16(record(15) + 4), 3u);
    EXPECT_EQ(w16(record(15) + 0x0A), 1u);
    const uint32_t list = object(15, 3);
    EXPECT_EQ(w16(list + 0x78), 0xFFFFu);
    struct Case {
        int16_t cursor, row;
        uint16_t buttons;
        int32_t result;
        int16_t cursor_after, row_after;
        uint16_t toggle;
    };
    // The list has rows 0 to 7, and -1 means the cursor is outside it. Up from row 0 and down from
    // row 7 both leave to object 4. Up from object 4 enters at row 7, and down from object 0
    // enters at row 0. Button 0x100 toggles only while the cursor is in the list; from object 0 it
    // is left unhandled and returns -1.
    const Case cases[] = {
        {3, 0, 0x800, 15, 4, -1, 0}, {3, 7, 0x400, 15, 4, -1, 0}, {3, 3, 0x400, 15, 3, 4, 0},
        {3, 3, 0x100, 15, 3, 3, 1},  {3, 3, 0, -1, 3, 3, 0},      {4, -1, 0x800, 15, 3, 7, 0},
        {0, -1, 0x400, 15, 3, 0, 0}, {0, -1, 0x100, -1, 0, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cursor << "/" << c.row << " " << std::hex << c.buttons);
        w16(record(15) + 4, uint16_t(c.cursor));
        w16(list + 0x74, uint16_t(c.row));
        w16(list + 0x76, 0);
        w16(st::kPressed, c.buttons);
        w32(st::kSoundCue, 0xFFFFFFFF);
        EXPECT_EQ(call_low(func_801492E0, {}), c.result);
        EXPECT_EQ(h16(record(15) + 4), c.cursor_after);
        EXPECT_EQ(h16(list + 0x74), c.row_after);
        EXPECT_EQ(w16(list + 0x76), c.toggle);
        // A cue goes with every handled press, and an unhandled one must stay silent.
        EXPECT_EQ(int32_t(w32(st::kSoundCue)), c.result == 15 ? 1028 : -1);
    }
    // Leaving undoes the entry: cursor back on object 0, the list hidden and object 0 shown
    // normally again.
    EXPECT_EQ(call_low(func_801491F8, {}), 15);
    EXPECT_EQ(w16(record(15) + 4), 0u);
    EXPECT_EQ(w16(list + of::kFlags) & 1, 1u);
    EXPECT_EQ(w16(object(15, 0) + of::kFlags) & 0xF, 0u);
}

// ---- rule options ------------------------------------------------------------------------

TEST_F(PrematchOptionPanels, RuleDependencies) {
    struct Case {
        // The index of the byte just edited. The function looks at the bytes as they stand after
        // the edit and adjusts the others to agree with it, so the same bytes can give different
        // results depending on which one changed.
        uint32_t changed;
        std::vector<std::pair<uint32_t, uint8_t>> before, after; // after: bytes that must hold
    };
    // Dependencies work both ways. Setting option 2 to 7 raises 11 to 1 and 18 to 9, while finding
    // 11 at 0 clears 1 and 2 again. A value that already satisfies the rule is kept: 11 stays at
    // 2. With 14 at 4, options 15 and 17 are raised to 3 but 16 stays at 5; lowering 15 to 2
    // afterwards drops 14 to 0. Options 7 and 20 trigger nothing, so 11 stays 0 although 1 is 12.
    const std::vector<Case> cases = {
        {1, {{1, 12}}, {{11, 1}}},
        {1, {{1, 12}, {11, 2}}, {{11, 2}}},
        {11, {{1, 12}, {2, 7}}, {{1, 0}, {2, 0}}},
        {2, {{2, 7}}, {{11, 1}, {18, 9}}},
        {3, {{3, 2}}, {{10, 1}}},
        {10, {{3, 2}}, {{3, 0}}},
        {4, {{4, 1}, {5, 1}, {6, 1}}, {{8, 1}}},
        {6, {{4, 1}, {5, 1}}, {{8, 0}}},
        {5, {{5, 1}, {16, 4}}, {{8, 1}}},
        {8, {{0, 1}, {5, 1}, {16, 4}}, {{5, 0}}},
        {8, {{0, 2}, {4, 1}, {5, 1}, {6, 1}}, {{4, 0}, {5, 1}}},
        {8, {{8, 1}, {4, 1}, {5, 1}, {6, 1}}, {{4, 1}}},
        {14, {{14, 4}, {15, 1}, {16, 5}, {17, 2}}, {{15, 3}, {16, 5}, {17, 3}}},
        {15, {{14, 4}, {15, 2}, {16, 3}, {17, 3}}, {{14, 0}}},
        {17, {{14, 4}, {15, 3}, {16, 3}, {17, 3}}, {{14, 4}}},
        {16, {{16, 4}, {5, 1}, {14, 4}, {15, 3}, {17, 3}}, {{8, 1}, {14, 4}}},
        {18, {{18, 9}}, {{19, 1}}},
        {18, {{18, 3}, {2, 7}}, {{2, 0}}},
        {19, {{18, 9}}, {{18, 0}}},
        {7, {{1, 12}}, {{11, 0}}},
        {20, {{1, 12}}, {{11, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "option " << c.changed);
        // Bytes that a case leaves out must be 0, because several cases depend on it: option 11 is
        // tested as just switched off without being listed.
        for (uint32_t k = 0; k < 20; ++k) w8(kWorking + k, 0);
        for (auto [k, v] : c.before) w8(kWorking + k, v);
        call_low(func_80149E40, {c.changed});
        for (auto [k, v] : c.after) EXPECT_EQ(w8(kWorking + k), v) << "S[" << k << "]";
    }
}

TEST_F(PrematchOptionPanels, RuleLegality) {
    struct Case {
        uint16_t state;
        std::vector<std::pair<uint32_t, uint8_t>> bytes;
        int32_t result;
    };
    // -1 means the combination is refused and 0 that it is allowed. Each refused set is followed
    // by near copies with one byte changed, to show that every part of the condition counts. In
    // state 0, for example, 4, 5, 6 at 1 with 1 at 12 and 3 at 2 is refused, but 1 at 11, 3 at 1
    // or 9 at 1 lets it pass. State 0x40 already refuses 3 at 1.
    const std::vector<Case> cases = {
        {0x10, {{0, 1}, {2, 7}, {5, 1}, {9, 0}, {14, 4}, {16, 4}}, -1},
        {0x10, {{0, 1}, {2, 7}, {5, 1}, {9, 1}, {14, 4}, {16, 4}}, 0},
        {0x10, {{0, 1}, {2, 7}, {5, 1}, {14, 3}, {16, 4}}, 0},
        {0x10, {{0, 1}, {4, 1}, {5, 1}, {6, 1}, {1, 12}, {3, 2}}, 0}, // the category rule alone
        {0x00, {{4, 1}, {5, 1}, {6, 1}, {1, 12}, {3, 2}}, -1},
        {0x00, {{4, 1}, {5, 1}, {6, 1}, {1, 12}, {3, 1}}, 0},
        {0x00, {{4, 1}, {5, 1}, {6, 1}, {1, 11}, {3, 2}}, 0},
        {0x00, {{4, 1}, {5, 1}, {6, 1}, {9, 1}, {1, 12}, {3, 2}}, 0},
        {0x40, {{4, 1}, {5, 1}, {6, 1}, {3, 1}}, -1},
        {0x40, {{4, 1}, {5, 1}, {6, 1}, {3, 0}, {1, 12}}, 0},
        {0x40, {{4, 1}, {5, 0}, {6, 1}, {3, 1}}, 0},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        w16(st::kGameState, cases[i].state);
        working({});
        for (auto [k, v] : cases[i].bytes) w8(kWorking + k, v);
        EXPECT_EQ(call_low(func_801493E0, {kWorking}), cases[i].result) << "case " << i;
    }
}

TEST_F(PrematchOptionPanels, RulePanelOpensWithItsRowsAndConfirmMark) {
    // Objects 0 to 11 are the rows, 12 is the confirm entry and 13 an extra entry below it.
    make_panel(17, 14);
    // Each kind gets its own count, option and text, so a row filled from the wrong record shows
    // up. Kind 1 has three values and text 0x7001.
    for (uint8_t b = 0; b < 12; ++b) row_kind(b, uint16_t(b + 2), b, uint16_t(0x7000 + b));
    row_kind(0x10, 3, 19, 0x7010);
    // Kind 0x6210 stands third in list 0. When it is left out the later rows move up by one, so
    // object 2 shows 0x6203 and object 11 is unused.
    row_list(0, {0x6200, 0x6201, 0x6210, 0x6203, 0x6204, 0x6205, 0x6206, 0x6207, 0x6208, 0x6209, 0x620A, 0x620B});
    row_list(1, {0x6201, 0x6200, 0x6202, 0x6203, 0x6204, 0x6205, 0x6206, 0x6207, 0x6208, 0x6209, 0x620A, 0x620B});
    row_list(3, {0x6200, 0x6201, 0x6202, 0x6203, 0x6204, 0x6205, 0x6206, 0x6207, 0x6208, 0x6209});
    // Rule option record: option 3 = 2 and 1 = 12, with 4, 5, 6 at 1: not allowed.
    for (uint32_t k = 0; k < 20; ++k) w8(kRuleRecord + k, 0);
    for (auto [k, v] : {std::pair{1u, 12}, {3u, 2}, {4u, 1}, {5u, 1}, {6u, 1}, {19u, 2}}) w8(kRuleRecord + k, uint8_t(v));
    w32(st::kSelection, uint32_t(-1));
    w16(st::kGameState, 0);
    // Down from confirm leads to 13 and then to 0. With 13 disabled, a cursor pushed off confirm
    // must end on row 0.
    link(17, 12, 7, 13);
    link(17, 13, 7, 0);
    disable(17, 13);

    call_low(func_80149C04, {});
    EXPECT_EQ(w16(record(17) + 0x0A), 11u) << "kind 0x6210 left out with no selection";
    EXPECT_EQ(w16(object(17, 2) + of::kKind), 0x6203u);
    EXPECT_EQ(w16(object(17, 11) + of::kKind), 0xFFFFu);
    EXPECT_EQ(w16(object(17, 11) + of::kFlags) & 1, 1u);
    EXPECT_EQ(w8(object(17, 1) + of::kArrival), 12);
    EXPECT_EQ(w16(object(17, 1) + of::kFlags), 2u * 256) << "three values, read-write";
    EXPECT_EQ(w16(object(17, 1) + of::kTemplateWord), 0x7001u);
    EXPECT_EQ(w16(object(17, 12) + of::kFlags) & 4, 4u);
    EXPECT_EQ(w16(record(17) + 4), 0u) << "the cursor moved down past the hidden object 13";
    EXPECT_EQ(w16(object(17, 13) + of::kFlags) & 1, 1u);

    // Mode 1: every row read-only, no legality change after the cursor's move.
    w16(st::kGameState, 1);
    // With option 3 at 0 the record is an allowed combination, so the confirm entry loses its mark
    // and the cursor can stay on it.
    w8(kRuleRecord + 3, 0);
    w32(st::kSelection, 0);
    call_low(func_80149C04, {});
    EXPECT_EQ(w16(record(17) + 0x0A), 12u);
    EXPECT_EQ(w16(object(17, 2) + of::kKind), 0x6210u);
    EXPECT_EQ(w16(object(17, 0) + of::kFlags) & 8, 8u);
    EXPECT_EQ(w16(object(17, 12) + of::kFlags) & 4, 0u);
    EXPECT_EQ(w16(record(17) + 4), 12u);

    // A rule change that turns option 0 on rebuilds from list 1.
    w16(st::kGameState, 0);
    // Reopened in mode 0, because the rows left by mode 1 are read-only.
    call_low(func_80149C04, {});
    // The edit is made on the row itself. The next call has to collect it into the working bytes,
    // settle the dependencies and then rebuild the rows. List 1 starts with kind 0x6201, so object
    // 0 now shows option 1 with its value 12.
    w8(object(17, 0) + of::kArrival, 1);
    call_low(func_8014A234, {});
    EXPECT_EQ(w8(kWorking + 0), 1);
    EXPECT_EQ(w16(object(17, 0) + of::kKind), 0x6201u);
    EXPECT_EQ(w8(object(17, 0) + of::kArrival), 12) << "rows rebuilt from the working bytes";
    EXPECT_EQ(w8(object(17, 0) + of::kAlpha), 255);

    // Game types 2 and 3 never test the combination.
    w16(st::kGameState, 2);
    // The refused combination is restored and the confirm mark set by hand, so a clear mark
    // afterwards shows that opening the panel removed it and the test was skipped.
    w8(kRuleRecord + 3, 2);
    w16(object(17, 12) + of::kFlags, 4);
    call_low(func_80149C04, {});
    EXPECT_EQ(w16(object(17, 12) + of::kFlags) & 4, 0u);
    EXPECT_EQ(w16(object(17, 13) + of::kFlags) & 1, 0u) << "object 13 shown for game types 2 and 3";
    EXPECT_EQ(w16(record(17) + 4), 12u);
}

TEST_F(PrematchOptionPanels, RulePresetsAndSaveSlots) {
    struct Load {
        uint16_t state;
        uint8_t last_slot;
        std::vector<uint32_t> presets;
    };
    // In the modes that load two presets, the one for the slot used last is loaded second: slot 1
    // gives 23 then 24, slot 0 gives 24 then 23. States 0x20 and 0x40 load a single preset of
    // their own, whatever the last slot was.
    const Load loads[] = {
        {0, 1, {23, 24}}, {0, 0, {24, 23}}, {0x20, 0, {25}}, {0x40, 0, {26}}, {9, 1, {23, 24}}, {11, 0, {24, 23}},
    };
    for (const Load& l : loads) {
        calls.clear();
        w16(st::kGameState, l.state);
        w8(0x800A405A, l.last_slot);
        call_low(func_8014982C, {l.state == 11 ? 1u : 0u});
        std::vector<uint32_t> got;
        for (const auto& c : calls_to(0x800F459C)) got.push_back(c.a0);
        EXPECT_EQ(got, l.presets) << std::hex << l.state;
    }
    // Mode 1 with the flag: the history row's kind finds its preset; with
    // the pairing-stage bit the two rule bytes are forced after it.
    w16(st::kGameState, 0x1001);
    // History rows are 58 bytes long. Row 2 holds kind 0x44 at offset 0x1E, which is found at
    // index 4 of the 14 kinds, and index 4 of the second table gives preset 17.
    w8(0x800A1B90, 2);
    w8(0x800B5D20 + 58 * 2 + 0x1E, 0x44);
    for (uint32_t i = 0; i < 14; ++i) w8(0x8017028C + i, uint8_t(0x40 + i));
    w8(0x8017029C + 4, 17);
    calls.clear();
    call_low(func_8014982C, {1});
    ASSERT_EQ(calls_to(0x800F459C).size(), 1u);
    EXPECT_EQ(calls_to(0x800F459C)[0].a0, 17u);
    // The preset loader is a fake that writes nothing, so 12 and 4 can only come from the function
    // itself. They have to be written after the load, or a real preset would overwrite them.
    EXPECT_EQ(w8(kRuleRecord + 1), 12);
    EXPECT_EQ(w8(kRuleRecord + 3), 4);
    // Mode 11 without the flag copies the list row's rules.
    w16(st::kGameState, 11);
    w8(0x800A1B90, 1);
    // The row's 20 rule bytes start at offset 0x1F. Checking the last one, 100 + 19, shows that
    // the whole block is copied.
    for (uint32_t k = 0; k < 20; ++k) w8(0x800B5D20 + 58 + 0x1F + k, uint8_t(100 + k));
    call_low(func_8014982C, {0});
    EXPECT_EQ(w8(kRuleRecord + 19), 119);
    // Challenge: the challenge record's choice byte, or the default choice
    // byte when there is no record.
    w16(st::kGameState, 0x2000);
    fake(0x801577C4, [](uint8_t*, zarnet_context* c) { c->r2 = 0; });
    w8(0x800A4051, 0x25);
    calls.clear();
    call_low(func_8014982C, {0});
    EXPECT_EQ(calls_to(0x800F459C)[0].a0, 0x15u);

    struct Save {
        uint16_t state;
        uint8_t s0;
        uint32_t slot;
        uint8_t last_slot;
    };
    // States 0x40 and 0x20 have their own slots 3 and 2 and leave the remembered slot at 9. In
    // state 0, option 0 picks slot 0 or 1, and that slot is remembered for the next load.
    const Save saves[] = {{0x40, 1, 3, 9}, {0x20, 1, 2, 9}, {0, 1, 1, 1}, {0, 0, 0, 0}};
    for (const Save& s : saves) {
        calls.clear();
        w16(st::kGameState, s.state);
        // Option 7 at 5 is a marker to show that the working bytes reach the rule record in every
        // mode.
        working({{0, s.s0}, {7, 5}});
        w8(0x800A405A, 9);
        call_low(func_8014A43C, {1});
        EXPECT_EQ(w8(kRuleRecord + 7), 5);
        ASSERT_EQ(calls_to(0x800F7834).size(), 1u);
        EXPECT_EQ(calls_to(0x800F7834)[0].a0, s.slot);
        EXPECT_EQ(w8(0x800A405A), s.last_slot);
    }
    calls.clear();
    call_low(func_8014A43C, {0});
    EXPECT_TRUE(calls_to(0x800F7834).empty()) << "no save without the flag";
}

// ---- row edits ----------------------------------------------------------------------------

TEST_F(PrematchOptionPanels, RowValuesWrapAndPage) {
    make_panel(17, 1);
    const uint32_t o = object(17, 0);
    struct Case {
        uint16_t n;
        int8_t value;
        uint16_t buttons;
        int8_t after;
    };
    // 0x100 and 0x200 page by eight, and only if the target exists: of 12 values, 3 goes to 11 and
    // 9 to 1, but 11 and 7 stay. Five values never page. The single steps wrap instead: 0 goes
    // back to 11, and 11 goes on to 0.
    const Case cases[] = {
        {12, 11, 0x100, 11}, {12, 3, 0x100, 11}, {12, 9, 0x200, 1}, {12, 7, 0x200, 7}, {12, 0, 0x800, 11},
        {12, 0, 0x008, 11},  {12, 11, 0x400, 0}, {12, 5, 0x010, 6}, {5, 2, 0x100, 2},  {5, 2, 0x200, 2},
        {5, 4, 0x004, 0},    {9, 0, 0x100, 8},   {9, 8, 0x200, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << " values, " << int(c.value) << " " << std::hex << c.buttons);
        row_kind(0x30, c.n, 0);
        w16(o + of::kKind, 0x6230);
        // Both value fields get the same number, so the row is at rest and not halfway through a
        // change.
        w8(o + of::kRequested, uint8_t(c.value));
        w8(o + of::kArrival, uint8_t(c.value));
        w16(st::kPressed, c.buttons);
        w32(st::kSoundCue, 0xFFFFFFFF);
        const int32_t r = call_low(func_801496EC, {o});
        EXPECT_EQ(s8(o + of::kArrival), c.after);
        // -1 reports a change, and 0 means the press had no effect. The cue follows the same rule.
        EXPECT_EQ(r, c.after != c.value ? -1 : 0);
        EXPECT_EQ(int32_t(w32(st::kSoundCue)), c.after != c.value ? 1028 : -1);
    }
    // A nonzero bounce marks a row that is in an edit style. Up would otherwise move 4 to 3.
    w16(o + of::kBounce, 3);
    w8(o + of::kRequested, 4);
    w16(st::kPressed, 0x800);
    EXPECT_EQ(call_low(func_801496EC, {o}), 0);
    EXPECT_EQ(s8(o + of::kRequested), 4) << "a styled row ignores every button";
}

TEST_F(PrematchOptionPanels, EditStateMarksTheOtherRows) {
    make_panel(17, 14);
    make_panel(25, 11);
    // Two style entries, 6 bytes apart, each with a signed bounce and its speed. The first call on
    // a row uses the first entry and the next call uses the second.
    w8(0x80171096, uint8_t(-3));
    w8(0x80171097, 0x21);
    w8(0x8017109C, 5);
    w8(0x8017109D, 0x42);
    w16(record(17) + 4, 4);
    const uint32_t o = object(17, 4);
    w8(o + of::kRequested, uint8_t(-2));
    // Bit 2 is already set here and the first call keeps it. Only the style digit changes, from 3
    // to 1.
    w16(o + of::kFlags, 0x0F3F);
    call_low(func_801494CC, {17});
    EXPECT_EQ(w16(o + of::kValue), 1u);
    EXPECT_EQ(int16_t(w16(0x801181C8)), -2);
    EXPECT_EQ(h16(o + of::kBounce), -3);
    EXPECT_EQ(w16(o + of::kFlags), 0x0F1Fu);
    EXPECT_EQ(w8(o + of::kBounceSpeed), 0x21);
    EXPECT_EQ(f32(o + of::kX), -48.0f);
    EXPECT_EQ(w16(o + of::kSize), 0x500u);
    int marked = 0;
    // Object 4 is left out of the count because it carries the same bit from its starting flags.
    for (uint32_t j = 0; j < 14; ++j) marked += (w16(object(17, j) + of::kFlags) & 2) != 0 && j != 4;
    EXPECT_EQ(marked, 13);
    EXPECT_EQ(calls_to(0x8011A2E0).size(), 14u);
    EXPECT_EQ(int32_t(calls_to(0x8011A2E0)[0].a1), -2);

    // The row's counter now moves to 2, which ends the marking: the bit is taken off all 14
    // objects, including the edited row.
    call_low(func_801494CC, {17});
    EXPECT_EQ(w16(o + of::kValue), 2u);
    EXPECT_EQ(w16(o + of::kFlags), 0x0F5Du) << "row style 0x50, the mark cleared";
    EXPECT_EQ(h16(o + of::kBounce), 5);
    for (uint32_t j = 0; j < 14; ++j) EXPECT_EQ(w16(object(17, j) + of::kFlags) & 2, 0u) << j;

    // Panel 25's narrow row keeps its x and scale; other panels do nothing.
    w16(record(25) + 4, 1);
    w16(object(25, 1) + of::kKind, 0x510A);
    f32(object(25, 1) + of::kX, 7.0f);
    call_low(func_801494CC, {25});
    EXPECT_EQ(f32(object(25, 1) + of::kX), 7.0f);
    EXPECT_EQ(w16(object(25, 1) + of::kSize), 0u);
    EXPECT_EQ(w16(object(25, 9) + of::kFlags) & 2, 0u) << "nine rows for the narrow row";
    EXPECT_EQ(w16(object(25, 8) + of::kFlags) & 2, 2u);
    calls.clear();
    // Panel 16 is not one of the panels handled here, so not even a helper call is allowed.
    call_low(func_801494CC, {16});
    EXPECT_TRUE(calls.empty());
}

// ---- button assignment panel ---------------------------------------------------------------

class PrematchButtonPanel : public PrematchOptionPanels {
protected:
    void SetUp() override {
        PrematchOptionPanels::SetUp();
        make_panel(16, 4);
        w32(0x801779D4, object(16, 0));
        // Button index m has mask 0x8000 shifted right by m, so index 6 is 0x0200.
        for (uint32_t m = 0; m < 8; ++m) w16(0x80170514 + 2 * m, uint16_t(0x8000 >> m));
        for (uint32_t k = 0; k < 4; ++k) {
            // Each controller's row is 9 bytes apart, and its first 8 bytes give the button for
            // each action. Starting with action j on button j makes a swap easy to see.
            for (uint32_t j = 0; j < 8; ++j) w8(0x800A33C0 + 9 * k + j, uint8_t(j));
        }
        w16(st::kPanelId, 16);
        // Opening the panel belongs to the setup, because the input calls in the tests need its
        // columns, which start on 1, the done column.
        call_low(func_8014A4D8, {});
    }
    // Sets one controller's input. The moves are packed 2 bytes apart but the pressed buttons 12
    // bytes apart, so the two need different strides.
    void keys(uint32_t k, uint16_t moves, uint16_t pressed) {
        w16(0x8011928C + 2 * k, moves);
        w16(0x8009B156 + 12 * k, pressed);
    }
    // The cursor of row k: 0 is reset, 1 is done and 2 to 9 are actions 0 to 7.
    uint16_t column(uint32_t k) const { return w16(object(16, k) + of::kValue); }
    std::vector<uint32_t> sounds() const {
        std::vector<uint32_t> out;
        for (const auto& c : calls_to(0x80015DC0)) out.push_back(c.a0);
        return out;
    }
};

TEST_F(PrematchButtonPanel, OneControllerConfirmsOnDone) {
    EXPECT_EQ(w16(0x80178FD8 + 2), 16u);
    // The picture for action 3 is 0x50 plus its button index, so it starts at 0x53 and must follow
    // when the button changes.
    EXPECT_EQ(w16(0x80178FD8 + 4 + 2 * 3), 0x53u);
    w32(st::kConnected, 1);
    keys(0, 0, 0);
    calls.clear();
    EXPECT_EQ(call_low(func_8014A55C, {}), 16) << "4 - 3 - 1: stays";
    EXPECT_TRUE(calls_to(0x800F8E90).empty());
    keys(0, 0, 0x8000);
    calls.clear();
    EXPECT_EQ(call_low(func_8014A55C, {}), 512);
    EXPECT_EQ(sounds(), (std::vector<uint32_t>{1048}));
    const auto packs = calls_to(0x800F8E90);
    // All four rows are packed although only one controller is connected.
    ASSERT_EQ(packs.size(), 4u);
    for (uint32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(packs[k].a0, 0x800A33C0 + 9 * k);
        EXPECT_EQ(packs[k].a1, k);
    }
    EXPECT_EQ(order({0x800F8E90, 0x800F67F0}).back(), 0x800F67F0u) << "one save after the four packs";
    EXPECT_EQ(calls_to(0x800F67F0).size(), 1u);
}

TEST_F(PrematchButtonPanel, FourControllersStayOpenWhileARowIsOffDone) {
    w32(st::kConnected, 4);
    // One step down takes row 2 from done to the first action, column 2.
    keys(2, 0x0400, 0);
    calls.clear();
    EXPECT_EQ(call_low(func_8014A55C, {}), 16);
    EXPECT_EQ(column(2), 2u);
    EXPECT_EQ(sounds(), (std::vector<uint32_t>{1025}));
    keys(2, 0, 0);
    keys(0, 0, 0x1000);
    EXPECT_EQ(call_low(func_8014A55C, {}), 16) << "row 2 still off done";
    keys(2, 0, 0x1000); // Start off done brings the row back
    // Row 2 reaches done during this very call, yet the panel still answers 16. It closes only on
    // a later call that finds every row already on done.
    EXPECT_EQ(call_low(func_8014A55C, {}), 16);
    EXPECT_EQ(column(2), 1u);
    // Row 0 still has 0x1000 pressed from before, and this is what confirms now.
    keys(2, 0, 0);
    EXPECT_EQ(call_low(func_8014A55C, {}), 512);
}

TEST_F(PrematchButtonPanel, AssignmentsStayAPermutation) {
    w32(st::kConnected, 1);
    const uint32_t row = 0x800A33C0;
    // Column 5 is action 3; pressing button index 6 (mask 0x0200) takes it
    // from action 6, which gets 3.
    w16(object(16, 0) + of::kValue, 5);
    keys(0, 0, 0x0200);
    calls.clear();
    call_low(func_8014A55C, {});
    EXPECT_EQ(w8(row + 3), 6);
    EXPECT_EQ(w8(row + 6), 3);
    EXPECT_EQ(sounds(), (std::vector<uint32_t>{1032}));
    EXPECT_EQ(w16(0x80178FD8 + 4 + 2 * 3), 0x56u);
    // Counts how often each button is used. Exactly once each means that the swap neither lost nor
    // doubled one.
    std::vector<int> seen(8, 0);
    for (uint32_t j = 0; j < 8; ++j) ++seen[w8(row + j)];
    EXPECT_EQ(seen, std::vector<int>(8, 1));
    // Column 0: up wraps to 9; A resets the row with its own cue.
    w16(object(16, 0) + of::kValue, 0);
    keys(0, 0x0800, 0);
    call_low(func_8014A55C, {});
    EXPECT_EQ(column(0), 9u);
    w16(object(16, 0) + of::kValue, 0);
    keys(0, 0, 0x8000);
    calls.clear();
    call_low(func_8014A55C, {});
    ASSERT_EQ(calls_to(0x800F461C).size(), 1u);
    EXPECT_EQ(calls_to(0x800F461C)[0].a0, 0u);
    EXPECT_EQ(sounds(), (std::vector<uint32_t>{1027}));
    // 0x4000 jumps to the done column and does not close the panel by itself. It uses the cue of
    // an ordinary move.
    keys(0, 0, 0x4000);
    calls.clear();
    call_low(func_8014A55C, {});
    EXPECT_EQ(column(0), 1u);
    EXPECT_EQ(sounds(), (std::vector<uint32_t>{1025}));
}

} // namespace
