// The pre-match mode options (panel 4) and what confirming one sets, the
// reset of the selection state, the two small object routines, and the
// option lists of panel 3 with their dimming by connected controllers,
// including the list fill's entries against the full run.
#include <algorithm>
#include <map>
#include <set>

#include "game_code/ovl_c_frames.hpp"
#include "prematch_panels_fixture.hpp"

// Runs translated routines over a synthetic memory image and checks the words, flags and cursors
// they leave behind. The fixture replaces some of the routines they call with fakes that answer
// from its own members, so a test shapes the outcome by filling those members before the call.
// Tables and option lists go into guest memory first, then object flags, kinds and the panel's
// cursor, and then the routine runs. The tests walk tables of cases and write the state they check
// again for each one, because guest memory carries over between cases.
GAME_DECL(80142BF0);
GAME_DECL(80142C3C);
GAME_DECL(80142D48);
GAME_DECL(80142E90);
GAME_DECL(801430CC);
GAME_DECL(80143158);
GAME_DECL(80143260);
GAME_DECL(801432E4);
GAME_DECL(801432EC);

namespace {

using namespace prematch_test;
namespace st = game_code::prematch::state;
namespace of = game_code::prematch::state::object_field;
namespace olf = game_code::ovl_c_frames::option_list;

constexpr uint32_t kModeKinds = 0x801704E0;
constexpr uint32_t kProperties = 0x8016F898;
constexpr uint32_t kContenders = 0x800A35AC;
constexpr uint32_t kCaller = 0x80124B00;

class PrematchModeOptions : public PrematchPanels {
protected:
    // Return value by address of the faked routine. An address with no entry returns 0, so a test
    // sets just the results it depends on.
    std::map<uint32_t, int32_t> results;
    // Group numbers for which the fake at 0x8014D0E0 answers -1. For other numbers it answers 0,
    // which makes the reset look further.
    std::set<int32_t> usable_groups;
    // The fake at 0x800FAB28 copies this into the contender word when it runs; 0 plays the case of
    // nothing stored.
    uint32_t stored_contenders = 0;

    void SetUp() override {
        PrematchPanels::SetUp();
        // The address is captured by value because the lambda outlives the loop variable. The map
        // is read when the fake is called, so results may be filled after SetUp.
        for (uint32_t a : {0x80166C34u, 0x801449BCu, 0x80166498u, 0x80159678u, 0x8011AFF4u}) {
            fake(a, [this, a](uint8_t*, zarnet_context* c) {
                const auto it = results.find(a);
                c->r2 = guest(uint32_t(it == results.end() ? 0 : it->second));
            });
        }
        fake(0x800FAB28, [this](uint8_t*, zarnet_context*) { w32(kContenders, stored_contenders); });
        fake(0x8014D0E0, [this](uint8_t*, zarnet_context* c) {
            c->r2 = guest(usable_groups.count(int32_t(U32(c->r4))) ? 0xFFFFFFFF : 0);
        });
        for (uint32_t p : {1u, 3u, 4u, 19u, 20u}) make_panel(p, 10);
        // Option e: kind 0x600 + e, value 0x50 + e (seven options: the lists
        // follow the table).
        for (uint32_t e = 0; e < 7; ++e) {
            // Four bytes per option: seven entries fill 28 bytes from 0x801704E0 and end at
            // 0x801704FC, where the mode 2 list starts. An eighth entry would overwrite that list.
            w16(kModeKinds + 4 * e, uint16_t(0x600 + e));
            w16(kModeKinds + 4 * e + 2, uint16_t(0x50 + e));
        }
        // Template x positions 10, 20 ... 60. The even spacing makes a centred option easy to
        // tell: halfway between places 1 and 2 is 25, which no template holds.
        for (uint32_t j = 0; j < 6; ++j) w16(templ(3, j), uint16_t(10 * (j + 1)));
        // Closes objects 0 to 5 into a ring in the direction panel 3's cursor search takes, so 5
        // leads back to 0.
        for (uint32_t j = 0; j < 6; ++j) link(3, j, 7, (j + 1) % 6);
        w32(st::kConnected, 4);
    }
    // Writes the bytes as given and adds no terminator: a caller that needs one must pass it. The
    // values are signed so that -1 lands as 0xFF.
    void list(uint32_t at, std::vector<int8_t> bytes) {
        for (size_t i = 0; i < bytes.size(); ++i) w8(at + uint32_t(i), uint8_t(bytes[i]));
    }
    bool hidden(uint32_t p, uint32_t j) const { return (w16(object(p, j) + of::kFlags) & 1) != 0; }
};

// The state is masked with 0xF80F before a list is chosen, so 0x07F2 counts as mode 2 and is
// stored back as 0x0002.
TEST_F(PrematchModeOptions, ModeOptionObjectsByModeWithCursorReset) {
    list(0x801704FC, {1, 2, -1});          // mode 2
    list(0x80170504, {3, -1});             // mode 7
    list(0x80170508, {-2});                // mode 11: nothing
    list(0x80170510, {4, 5, 6, 0, 1, 2}); // others: longer than the panel
    struct Case {
        uint16_t state;
        int16_t cursor;
        std::vector<uint16_t> kinds; // shown options
        int16_t cursor_after;
    };
    // The cursor survives when its object is shown: with two options, cursor 1 stays but cursor 2
    // returns to 0. The last case shows five options from a list of six, so cursor 4 is still
    // valid.
    const Case cases[] = {
        {0x07F2, 1, {0x601, 0x602}, 1}, {0x0002, 2, {0x601, 0x602}, 0}, {0x0007, 0, {0x603}, 0},
        {0x000B, 3, {}, 0},             {0x0001, 4, {0x604, 0x605, 0x606, 0x600, 0x601}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.state);
        w16(st::kGameState, c.state);
        w16(record(4) + 4, uint16_t(c.cursor));
        // Stale flags and a stale kind show which objects are rewritten: a shown object must end
        // with flags 0, and the sixth must keep 0x1234.
        for (uint32_t j = 0; j < 6; ++j) {
            w16(object(4, j) + of::kFlags, 0x000C);
            w16(object(4, j) + of::kKind, 0x1234);
        }
        call_low(func_80142D48, {});
        EXPECT_EQ(w16(st::kGameState), c.state & 0xF80F);
        for (uint32_t j = 0; j < 5; ++j) {
            if (j < c.kinds.size()) {
                EXPECT_EQ(w16(object(4, j) + of::kKind), c.kinds[j]) << j;
                // Checks the second halfword of the same table entry: option 4 has kind 0x604 and
                // so must carry 0x54.
                EXPECT_EQ(w16(object(4, j) + of::kTemplateWord), c.kinds[j] - 0x600 + 0x50) << j;
                EXPECT_EQ(w16(object(4, j) + of::kFlags), 0u) << j;
            } else {
                EXPECT_TRUE(hidden(4, j)) << j;
            }
        }
        EXPECT_EQ(w16(object(4, 5) + of::kKind), 0x1234) << "the sixth object is no option";
        EXPECT_EQ(h16(record(4) + 4), c.cursor_after);
    }
}

// The kind of the object under the cursor decides the counts and the state bit: 0x60A adds 0x10,
// 0x60B adds 0x20, 0x60C adds 0x40 and 0x60E adds 0x80.
TEST_F(PrematchModeOptions, ConfirmSetsNeedsAndStateByKind) {
    struct Case {
        uint16_t state, kind;
        int16_t needs, second;
        uint16_t state_after;
        int32_t result;
    };
    // A value unlike the usual 2, so the result tells which way the routine ended: the two cases
    // in mode 11 return what this fake returned.
    results[0x80159678] = 0x1F;
    const Case cases[] = {
        {0x0002, 0x60A, 2, 9, 0x0012, 2},    {0x0002, 0x60B, 4, 9, 0x0022, 2},   {0x0003, 0x60C, 4, 4, 0x0043, 2},
        {0x0003, 0x60E, 3, 9, 0x0083, 2},    {0x0003, 0x601, 9, 5, 0x0016, 2},   {0x000B, 0x60B, 4, 9, 0x002B, 0x1F},
        {0x000B, 0x60C, 4, 4, 0x004B, 0x1F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.state << " " << c.kind);
        w16(st::kGameState, c.state);
        // 9 marks a count as untouched. Kind 0x60A, for example, sets the needs to 2 and must
        // leave the second count at 9.
        w16(st::kPicksNeeded, 9);
        w16(st::kSecondCount, 9);
        w16(st::kEntrantCount, 9);
        w16(record(4) + 4, 2);
        w16(object(4, 2) + of::kKind, c.kind);
        EXPECT_EQ(call_low(func_80142E90, {}), c.result);
        EXPECT_EQ(h16(st::kPicksNeeded), c.needs);
        EXPECT_EQ(h16(st::kSecondCount), c.second);
        EXPECT_EQ(w16(st::kGameState), c.state_after);
        // Kind 0x601 is the case that changes the mode digit as well: 0x0003 becomes 0x0016, and
        // the entrant count is set to 5 along with the second count.
        EXPECT_EQ(h16(st::kEntrantCount), c.state_after == 0x16 ? 5 : 9);
    }
}

TEST_F(PrematchModeOptions, ModeZeroGoesBackAndModeSevenLoadsStoredContenders) {
    w16(st::kPanelId, 4);
    // A queue of 3 drops to 2, while an empty queue stays at 0 and must not go negative.
    for (int16_t q : {3, 0}) {
        w16(st::kGameState, 0x0000);
        w16(st::kQueueCount, uint16_t(q));
        calls.clear();
        EXPECT_EQ(call_low(func_80142E90, {}), 0x200);
        EXPECT_EQ(h16(st::kQueueCount), std::max(0, q - 1));
        EXPECT_TRUE(called(0x80166C34, 4));
    }

    results[0x801449BC] = 13;
    struct Case {
        uint16_t kind;
        uint32_t stored;
        uint16_t bit;
        uint32_t which;
        int32_t result;
    };
    // The two kinds differ in the state bit and in the argument passed to the loader, 0 or 1. The
    // second has stored data, so its result is the 13 returned by the faked grid routine.
    const Case cases[] = {{0x6B0, 0, 0x10, 0, 2}, {0x6B1, 0x5, 0x20, 1, 13}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        calls.clear();
        w16(st::kGameState, 0x0007);
        w16(record(4) + 4, 0);
        w16(object(4, 0) + of::kKind, c.kind);
        // Neither 0 nor -1, so the check below can tell an untouched pair from one that was reset.
        w16(st::kPairFirst, 7);
        stored_contenders = c.stored;
        EXPECT_EQ(call_low(func_80142E90, {}), c.result);
        EXPECT_EQ(w16(st::kGameState), 0x0007 | c.bit);
        EXPECT_TRUE(called(0x800FAB28, c.which));
        if (c.stored == 0) {
            EXPECT_FALSE(called(0x801449BC, 0)) << "no grid without stored data";
            EXPECT_EQ(h16(st::kPairFirst), 7);
        } else {
            // Bit 0x80 is added to the loaded word: 0x5 becomes 0x85. The pair is set to -1 on
            // this path as well.
            EXPECT_EQ(w32(kContenders), c.stored | 0x80);
            EXPECT_EQ(h16(st::kPairFirst), -1);
            EXPECT_EQ(h16(st::kPairSecond), -1);
            EXPECT_EQ(order({0x801449BC, 0x80166498}), (std::vector<uint32_t>{0x801449BC, 0x80166498}));
            EXPECT_TRUE(called(0x80166498, uint32_t(-1030)));
        }
    }
}

// Groups are tried upward from 0 to 16, stopping at the first usable one. If none of the 17 is
// usable, the group falls back to 0.
TEST_F(PrematchModeOptions, SelectionResetFindsTheFirstUsableGroupWithinTheTable) {
    struct Case {
        std::set<int32_t> usable;
        int16_t group;
        size_t looks;
    };
    // The number of looks proves the bounds: group 3 takes four looks, group 16 takes all 17, and
    // the empty set also stops after 17 instead of reading past the table.
    const Case cases[] = {{{0, 5}, 0, 1}, {{3, 9}, 3, 4}, {{16}, 16, 17}, {{}, 0, 17}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        usable_groups = c.usable;
        calls.clear();
        for (uint32_t a : {0x800B62E8u, 0x8003ED44u, 0x80179060u, 0x800980A0u}) w32(a, 0x77);
        w16(st::kQueueCount, 5);
        w16(st::kRosterCursor, 3);
        w16(st::kPairFirst, 2);
        w16(st::kPairSecond, 3);
        for (uint32_t p : {19u, 20u}) {
            w16(object(p, 8) + of::kValue, 0x99);
            w16(record(p) + 4, 6);
        }
        // Nine objects are marked but eight are reset. 0x00F3 must become 0x00F0, so the low two
        // bits go and the upper ones stay; the ninth object guards the loop's end.
        for (uint32_t k = 0; k < 9; ++k) w16(object(1, k) + of::kFlags, 0x00F3);
        call_low(func_80142C3C, {});
        EXPECT_EQ(h16(st::kCurrentGroup), c.group);
        // Records are 56 bytes apart, so group 3 lies 168 bytes after the first.
        EXPECT_EQ(w32(st::kGroupRecord), 0x800A4510u + 56 * uint32_t(c.group));
        EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const auto& k) { return k.vram == 0x8014D0E0; }),
                  ptrdiff_t(c.looks));
        for (uint32_t a : {0x800B62E8u, 0x8003ED44u, 0x80179060u, 0x800980A0u}) EXPECT_EQ(w32(a), 0u) << std::hex << a;
        EXPECT_EQ(h16(st::kQueueCount), 0);
        EXPECT_EQ(h16(st::kRosterCursor), 0);
        EXPECT_EQ(h16(st::kPairFirst), 0);
        EXPECT_EQ(h16(st::kPairSecond), 0);
        for (uint32_t p : {19u, 20u}) {
            EXPECT_EQ(w16(object(p, 8) + of::kValue), 0u);
            EXPECT_EQ(w16(record(p) + 4), 0u);
        }
        for (uint32_t k = 0; k < 8; ++k) EXPECT_EQ(w16(object(1, k) + of::kFlags), 0x00F0u) << k;
        EXPECT_EQ(w16(object(1, 8) + of::kFlags), 0x00F3u);
        EXPECT_EQ(order({0x8011AFF4, 0x80166C34}), (std::vector<uint32_t>{0x8011AFF4, 0x80166C34}));
        EXPECT_TRUE(called(0x80166C34, 0xFFFFFFFF));
    }
}

TEST_F(PrematchModeOptions, MotionPresetAndHomeSteps) {
    // Two bytes per preset: a signed bounce and its speed. Preset 3 is therefore at offset 6.
    w8(0x80171094 + 2 * 3, 0xF6); // -10
    w8(0x80171095 + 2 * 3, 7);
    const uint32_t o = object(4, 0);
    w16(o + of::kFlags, 0x00F1);
    // The third argument gives flag bits to set and the fourth bits to clear: 0x00F1 with 0x0300
    // added and 0x0011 removed is 0x03E0.
    call_low(func_80142BF0, {o, 3, 0x0300, 0x0011});
    EXPECT_EQ(h16(o + of::kBounce), -10);
    EXPECT_EQ(w8(o + of::kBounceSpeed), 7u);
    EXPECT_EQ(w16(o + of::kFlags), 0x03E0u);

    struct Case {
        uint32_t which;
        uint8_t a, b;     // home steps before
        uint8_t a2, b2;   // after
    };
    // Request 1 depends on the first object: a step of 3 gives the pair 1 and 0, a step of 0 gives
    // 0 and 1. Requests 2 and 3 set fixed pairs, and 4 keeps both steps.
    const Case cases[] = {{1, 3, 5, 1, 0}, {1, 0, 5, 0, 1}, {2, 0, 0, 1, 1}, {3, 0, 0, 2, 1}, {4, 0xFF, 5, 0xFF, 5}};
    const uint32_t a = object(4, 1), b = object(4, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.which);
        w8(a + of::kRequested, c.a);
        w8(b + of::kRequested, c.b);
        call_low(func_801430CC, {a, b, c.which});
        EXPECT_EQ(w8(a + of::kRequested), c.a2);
        EXPECT_EQ(w8(b + of::kRequested), c.b2);
        // The step is a signed byte, so 0xFF means -1 and gives -128. The offsets are expected
        // even for request 4, which leaves the steps alone.
        EXPECT_EQ(h16(a + of::kStepOffset), int8_t(c.a2) * 128);
        EXPECT_EQ(h16(b + of::kStepOffset), int8_t(c.b2) * 128);
    }
}

// Covers one pass over the list: 0x27 leaves a gap and -1 ends the list, with the remaining
// objects hidden and given kind 0xFFFF. An option followed by a gap moves halfway towards it, so
// place 1 goes from 20 to 25.
TEST_F(PrematchModeOptions, PanelThreeListsWithGapsHidingAndDimming) {
    // Options needing 0..3 controllers: option e needs e & 3.
    for (uint32_t e = 0; e < 16; ++e) w8(kProperties + 6 * e, uint8_t(e & 3));
    w32(st::kConnected, 1);
    list(0x80170678, {0, 1, -1});
    list(0x8017067C, {0x27, 4, -1});
    // Seven options for six places: option 12 must be left out. With one controller connected,
    // option 2 is the one here that needs more.
    list(0x80170684, {2, 0, 0x27, 5, 4, 8, 12, -1});
    list(0x8017068C, {-1});
    struct Case {
        uint16_t state;
        std::vector<uint16_t> kinds; // objects 0..5
        std::vector<float> x;        // objects 0..2 afterwards (-1 untouched)
        std::vector<bool> dimmed;    // objects 0..5 (shown ones)
        int16_t cursor;
    };
    const Case cases[] = {
        {0x0010, {0x700, 0x701, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, {10, 20, -1}, {false, false}, 0},
        {0x0030, {0x700, 0x701, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, {10, 20, -1}, {false, false}, 0},
        // A gap first: no option before it to centre.
        {0x0080, {0xFFFF, 0x704, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, {-1, 20, -1}, {false, false}, 1},
        // Option 2 needs two controllers: dimmed, and the cursor moves down
        // from 0 to the first choosable one. Six places take six bytes.
        {0x0020, {0x702, 0x700, 0xFFFF, 0x705, 0x704, 0x708}, {10, 25, -1}, {true, false, false, false, false, false}, 1},
        {0x0040, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, {-1, -1, -1}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.state);
        w16(st::kGameState, c.state);
        for (uint32_t j = 0; j < 7; ++j) {
            w16(object(3, j) + of::kFlags, 0x0008);
            w16(object(3, j) + of::kKind, 0x0777);
            // -1 is no template position, so it shows which objects had their x written; gaps and
            // hidden objects keep it.
            f32(object(3, j) + of::kX, -1);
        }
        // The fill puts the cursor back to 0 before dimming may move it, so this 4 must not
        // survive. With all six objects hidden the search finds nothing and the cursor stays 0.
        w16(record(3) + 4, 4);
        EXPECT_EQ(call_low(func_80143260, {}), 3);
        for (uint32_t j = 0; j < 6; ++j) {
            EXPECT_EQ(w16(object(3, j) + of::kKind), c.kinds[j]) << j;
            EXPECT_EQ(hidden(3, j), c.kinds[j] == 0xFFFF) << j;
            if (c.kinds[j] != 0xFFFF)
                EXPECT_EQ((w16(object(3, j) + of::kFlags) & 8) != 0, j < c.dimmed.size() && c.dimmed[j]) << j;
            else
                EXPECT_EQ(w16(object(3, j) + of::kFlags) & 8, 8) << "hidden objects keep their dimmed bit";
        }
        for (uint32_t j = 0; j < 3; ++j) EXPECT_EQ(f32(object(3, j) + of::kX), c.x[j]) << j;
        EXPECT_EQ(w16(object(3, 6) + of::kKind), 0x0777) << "no seventh option";
        EXPECT_EQ(h16(record(3) + 4), c.cursor);
    }
}

// The translated routine can also be entered partway through. Such an entry finds no frame of its
// own making, so the test has to build the stack frame and registers that the code before it would
// have left.
TEST_F(PrematchModeOptions, ListFillEntriesMatchTheFullRun) {
    w32(st::kConnected, 1);
    for (uint32_t e = 0; e < 16; ++e) w8(kProperties + 6 * e, uint8_t(e & 3));
    list(0x80170678, {2, 0x27, 1, -1});
    list(0x80170684, {6, 1, -1});
    // Takes eight objects, two more than the panel fills, and the eight record bytes that include
    // the cursor, so a write beyond the sixth object shows up too.
    auto image = [this] {
        std::vector<uint8_t> out;
        for (uint32_t a = object(3, 0); a < object(3, 8); ++a) out.push_back(w8(a));
        for (uint32_t a = record(3); a < record(3) + 8; ++a) out.push_back(w8(a));
        return out;
    };
    auto prepare = [this] {
        for (uint32_t j = 0; j < 8; ++j) {
            w16(object(3, j) + of::kFlags, 0);
            w16(object(3, j) + of::kKind, 0x0777);
        }
        w16(record(3) + 4, 3);
    };
    struct Case {
        uint16_t state;
        TranslatedFunc* entry;
        uint32_t list;
    };
    // The first entry gets 0 as its list and so has to supply the address itself; the second
    // relies on the address given in register 3.
    const Case cases[] = {{0x0010, func_801432E4, 0}, {0x0020, func_801432EC, 0x80170684}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        w16(st::kGameState, c.state);
        prepare();
        EXPECT_EQ(call_low(func_80143260, {}), 3);
        const auto full = image();

        prepare();
        reset_context();
        const uint32_t top = reg(29);
        // The routine's end pops this frame and returns through the saved address, so both must be
        // in place before the jump.
        push_frame(olf::kSize);
        frame_word(int(olf::kRa), kCaller);
        arg(0, object(3, 0));
        reg(3, c.list);
        ASSERT_TRUE(run(c.entry));
        EXPECT_EQ(int32_t(v0()), 3);
        // A wrong frame size or return slot would show here: the stack must be level again and the
        // return address restored.
        EXPECT_EQ(reg(29), top);
        EXPECT_EQ(reg(31), kCaller);
        EXPECT_TRUE(image() == full);
    }
}

// Dimming compares the controllers an option needs with the number connected, here 1, so kinds
// 0x702 and 0x703 are dimmed while 0x700 and 0x701 are not.
TEST_F(PrematchModeOptions, DimmingMovesTheCursorOnlyOffAnUnchoosableObject) {
    for (uint32_t e = 0; e < 16; ++e) w8(kProperties + 6 * e, uint8_t(e & 3));
    w32(st::kConnected, 1);
    make_panel(18, 10);
    // Objects 1 to 8 form the ring, with 8 leading back to 1. Object 0 is outside it, as panels
    // other than 3 start at object 1.
    for (uint32_t j = 1; j <= 8; ++j) link(18, j, 9, j % 8 + 1);
    struct Case {
        uint32_t panel;
        int16_t cursor;
        std::vector<uint16_t> kinds; // objects 0..8
        int16_t cursor_after;
        std::vector<uint32_t> dimmed;
    };
    const Case cases[] = {
        // Panel 3 looks at objects 0..5 and moves down.
        {3, 0, {0x702, 0x703, 0x701, 0x700, 0x702, 0x702, 0x702, 0x702, 0x702}, 2, {0, 1, 4, 5}},
        // Others look at objects 1..8 and move right; object 0 is left alone.
        {18, 1, {0x702, 0x702, 0x701, 0xFFFF, 0x703, 0x701, 0x701, 0x701, 0x702}, 2, {1, 4, 8}},
        // A choosable cursor object stays, whatever else was dimmed.
        {18, 2, {0x702, 0x702, 0x701, 0x702, 0x702, 0x701, 0x701, 0x701, 0x701}, 2, {1, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.panel);
        for (uint32_t j = 0; j < 9; ++j) {
            w16(object(c.panel, j) + of::kKind, c.kinds[j]);
            w16(object(c.panel, j) + of::kFlags, 0);
        }
        w16(record(c.panel) + 4, uint16_t(c.cursor));
        call_low(func_80143158, {c.panel});
        for (uint32_t j = 0; j < 9; ++j) {
            // Indexes outside the searched range are checked as well: objects 6 to 8 of panel 3
            // hold kind 0x702 yet must stay undimmed.
            const bool dim = std::find(c.dimmed.begin(), c.dimmed.end(), j) != c.dimmed.end();
            EXPECT_EQ((w16(object(c.panel, j) + of::kFlags) & 8) != 0, dim) << j;
        }
        EXPECT_EQ(h16(record(c.panel) + 4), c.cursor_after);
    }
}

} // namespace
