// Pre-match panel helpers: group step and page swap, strip and grid of
// panel 8, the queue of return points, the record table with its variant
// logic and random pick, and the entry eligibility tests.
#include <set>

#include "game_code/prematch_state.hpp"
#include "prematch_kit.hpp"

GAME_DECL(8011BDB8);
GAME_DECL(8011BE8C);
GAME_DECL(8011C028);
GAME_DECL(8011C1BC);
GAME_DECL(8011E2BC);
GAME_DECL(8011E324);
GAME_DECL(8011BB8C);
GAME_DECL(8011D4E0);
GAME_DECL(8011D588);
GAME_DECL(8011D6E0);
GAME_DECL(8011D920);
GAME_DECL(8011D958);
GAME_DECL(8011DA18);
GAME_DECL(8011E1B4);
GAME_DECL(8014D030);
GAME_DECL(8014D0E0);
GAME_DECL(8014D1E4);
GAME_DECL_IN(8011DA24, ovl_c);
GAME_DECL_IN(8011DA70, ovl_c);
GAME_DECL_IN(8011DAA8, ovl_c);
GAME_DECL_IN(8011DB60, ovl_c);
GAME_DECL(8011DB90);

namespace {

using namespace prematch_test;
namespace st = game_code::prematch::state;
namespace of = game_code::prematch::state::object_field;

// Fifty entries of 12 bytes: a signed 16-bit id at +0, where -1 marks an empty entry, and a
// variant byte at +2.
constexpr uint32_t kRecords = 0x800A4184;
constexpr uint32_t kPanel8Objects = 0x80500000;
constexpr uint32_t kPanel8Templates = 0x80510000;
constexpr uint32_t kSeed = 0x80048670;

class PrematchPanelLogic : public PrematchTest {
protected:
    // Groups the faked test 8014D0E0 accepts. The set is looked up at call time, so a test may
    // change it between calls.
    std::set<int32_t> selectable_groups;
    // When set, the fake passes the call on to the real 8014D0E0, which then reads the group data
    // the test has written.
    bool real_group_test = false;

    void SetUp() override {
        PrematchTest::SetUp();
        fake(0x8014D0E0, [this](uint8_t* r, zarnet_context* c) {
            if (real_group_test) return func_8014D0E0(r, c);
            // The answer is all ones for yes, matching the -1 that the real routine returns, not
            // 1.
            c->r2 = guest(selectable_groups.count(int32_t(U32(c->r4))) ? 0xFFFFFFFF : 0);
        });
        spy(0x80031C90, 4);
        w32(0x80177014, kPanel8Objects);
        for (uint32_t k = 0; k < 24; ++k) {
            const uint32_t o = kPanel8Objects + 136 * k;
            // Clearing has to come before the template pointer is stored, as it covers the whole
            // 136-byte object.
            for (uint32_t i = 0; i < 136; i += 4) w32(o + i, 0);
            w32(o + of::kTemplate, kPanel8Templates + 22 * k);
            // The template's first halfword is the object's base x, 10 apart, so a moved object
            // can be told by its position: object 8 starts at 80.
            w16(kPanel8Templates + 22 * k, uint16_t(10 * k));
        }
    }
    int16_t h(uint32_t a) const { return int16_t(w16(a)); }
    // Writes the id and variant and leaves the other bytes of the entry alone; a test that needs
    // the byte at +3 sets it itself.
    void record(uint32_t k, int16_t id, uint8_t variant) {
        w16(kRecords + 12 * k, uint16_t(id));
        w8(kRecords + 12 * k + 2, variant);
    }
    // Gives each entry the id and variant that the reset routine 8011BB8C leaves behind.
    void empty_records() {
        for (uint32_t k = 0; k < 50; ++k) record(k, -1, 0xFF);
    }
};

// ---- group step and pages ---------------------------------------------------------------

TEST_F(PrematchPanelLogic, GroupStepWrapsSkipsAndStopsAfterOneRound) {
    struct Case {
        int16_t from;
        int32_t d;
        std::set<int32_t> groups;
        int16_t to;
        // How many groups the step had to test before it stopped.
        size_t asked;
    };
    // From 3 by +1 with group 9 open, groups 4 to 9 are tested, which makes 6. With none open, 17
    // tests come back round to group 3, which stays. A step of 0 or 7 still walks forward one
    // group at a time: from 3 to 2 takes 13 tests up to group 16 and 3 more from group 0.
    const Case cases[] = {
        {16, 1, {0, 5}, 0, 1},      {0, -1, {16}, 16, 1},   {3, 1, {9}, 9, 6},
        {3, 0, {4}, 4, 1},          {3, -1, {}, 3, 17},     {3, 7, {2}, 2, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " by " << c.d);
        calls.clear();
        selectable_groups = c.groups;
        w16(st::kCurrentGroup, uint16_t(c.from));
        // Nonzero start values, so that a cleared speed and an untouched scroll offset both show.
        w16(st::kScrollSpeed0, 5);
        w16(st::kScroll0, 44);
        call_low(func_8011BE8C, {uint32_t(c.d)});
        EXPECT_EQ(h(st::kCurrentGroup), c.to);
        EXPECT_EQ(calls_to(0x8014D0E0).size(), c.asked);
        // The record pointer follows the group at 56 bytes each, and is set even when the group
        // did not change: group 9 gives 0x800A4708.
        EXPECT_EQ(w32(st::kGroupRecord), 0x800A4510u + 56 * uint32_t(c.to));
        EXPECT_EQ(h(st::kScrollSpeed0), 0);
        if (c.d != 1 && c.d != -1) EXPECT_EQ(h(st::kScroll0), 44) << "no page swap";
    }
}

TEST_F(PrematchPanelLogic, PageSwapStartsAndSettles) {
    selectable_groups = {1};
    w16(st::kCurrentGroup, 0);
    w16(st::kPanelId, 19);
    w32(0x8017649C, 1);
    // A nonzero offset on the incoming page, so that its reset to 0 can be seen.
    w16(st::panel(20) + 0x0E, 50);
    EXPECT_EQ(call_low(func_8011BE8C, {1}), 20);
    EXPECT_EQ(h(st::kScroll0), 96);
    EXPECT_EQ(h(st::panel(19) + 0x0C), 96);
    EXPECT_EQ(h(st::panel(20) + 0x0E), 0);
    std::vector<int16_t> offsets;
    std::vector<uint16_t> moving;
    for (int k = 0; k < 7; ++k) {
        // Dropping the earlier calls each round leaves just the last round's two draw calls for
        // the checks after the loop.
        spied.clear();
        call_low(func_8011BDB8, {});
        offsets.push_back(h(st::kScroll0));
        moving.push_back(w16(st::panel(19) + 0x0A));
        EXPECT_EQ(w16(st::panel(20) + 0x0A), moving.back());
    }
    // The offset falls by 6, 12, 18, 24 and 30 from 96 down to 6; the next step of 36 would
    // overshoot and is cut at 0.
    EXPECT_EQ(offsets, (std::vector<int16_t>{90, 78, 60, 36, 6, 0, 0}));
    // Both pages carry the moving flag, which drops in the same call that reaches 0.
    EXPECT_EQ(moving, (std::vector<uint16_t>{1, 1, 1, 1, 1, 0, 0}));
    // Page 19 now sits at 96 - 0, page 20 at 0.
    const auto& m = spied_calls(0x80031C90);
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].a[0], st::panel(19) + 0x74);
    // Positions are passed on the stack as raw float bits, hence the conversion; 0.0f has the bits
    // 0, so the second page compares with plain 0.
    EXPECT_EQ(m[0].stack[1], int32_t(game_code::float_to_bits(96.0f)));
    EXPECT_EQ(m[1].stack[1], 0);
    EXPECT_EQ(m[1].stack[2], int32_t(game_code::float_to_bits(214.0f)));
}

// ---- strip and grid ----------------------------------------------------------------------

TEST_F(PrematchPanelLogic, StripRunsToItsTarget) {
    // The target comes from a halfword table indexed by the argument, here entry 3.
    w16(0x8016A588 + 2 * 3, 100);
    w16(st::kEntrantCount, 9);
    std::vector<int16_t> positions;
    std::vector<int32_t> results;
    for (int k = 0; k < 6; ++k) {
        results.push_back(call_low(func_8011C028, {3}));
        positions.push_back(h(st::kScroll0));
    }
    // The step grows by 8 a call: 8, 16, 24, 32. The fifth step of 40 would reach 120 and is held
    // at the target of 100.
    EXPECT_EQ(positions, (std::vector<int16_t>{8, 24, 48, 80, 100, 100}));
    // -1 means still moving; the arrival call already returns 0, and so does a call at rest.
    EXPECT_EQ(results, (std::vector<int32_t>{-1, -1, -1, -1, 0, 0}));
    EXPECT_EQ(f32(kPanel8Objects + of::kX), 100.0f) << "the arrival call places the objects";
    EXPECT_EQ(f32(kPanel8Objects + of::kY), 24.0f);
    // Base x 80 plus the scroll of 100. Object 8 lies before the shifted run and object 17 after
    // it, so the two bound the range that moves left.
    EXPECT_EQ(f32(kPanel8Objects + 136 * 8 + of::kX), 180.0f);
    EXPECT_EQ(f32(kPanel8Objects + 136 * 9 + of::kX), 190.0f - 120.0f) << "nine rows: objects 9-16 move left";
    EXPECT_EQ(f32(kPanel8Objects + 136 * 17 + of::kX), 270.0f);
    // Back from 100 to a target of 0.
    w16(0x8016A588 + 2 * 3, 0);
    call_low(func_8011C028, {3});
    // The speed was reset on arrival, so the way back starts with a step of 8 again.
    EXPECT_EQ(h(st::kScroll0), 92);
}

TEST_F(PrematchPanelLogic, GridFollowsTheCursorsWithinItsRows) {
    w16(st::kEntrantCount, 8);
    // A cursor far outside the eight rows, which would force a scroll if the row count were not
    // tested first.
    w16(st::kPairFirst, 30);
    EXPECT_EQ(call_low(func_8011C1BC, {}), 0);
    EXPECT_EQ(h(st::kScroll1), 0) << "eight rows or fewer never scroll";

    w16(st::kEntrantCount, 20);
    // Cursors 3 and 4 at position 0: inside the window, nothing moves.
    w16(st::kPairFirst, 3);
    w16(st::kPairSecond, 4);
    EXPECT_EQ(call_low(func_8011C1BC, {}), 0);
    EXPECT_EQ(w16(kPanel8Objects + 136 * 19 + of::kKind), 0x0C00u);

    // Row cursor 19, column cursor 2: the rows scroll to the end (168).
    w16(st::kPairFirst, 19);
    w16(st::kPairSecond, 2);
    std::vector<int16_t> rows;
    int32_t r = -1;
    // The limit of 12 calls keeps the test from hanging if the scroll never settles.
    for (int k = 0; k < 12 && r != 0; ++k) {
        r = call_low(func_8011C1BC, {});
        rows.push_back(h(st::kScroll1));
        EXPECT_GE(h(st::kScroll1), 0);
        EXPECT_LE(h(st::kScroll1), 168);
    }
    // Steps of 8, 16, 24, 32, 40 and 48 add up to exactly 168, which is 12 hidden rows of 14 each.
    // One further call finds nothing to do and returns 0.
    EXPECT_EQ(rows, (std::vector<int16_t>{8, 24, 48, 80, 120, 168, 168}));
    EXPECT_EQ(h(st::kScrollSpeed1), 0);
    // The low part holds the first visible row, 168 / 14 = 12.
    EXPECT_EQ(w16(kPanel8Objects + 136 * 19 + of::kKind), 0x0C00u + 12);
    // Rows 12 ... 19 visible, the rest not (row i is object 1 + i).
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(w16(kPanel8Objects + 136 * (1 + i) + of::kValue), i >= 12 ? 0u : 1u) << i;
}

// ---- return points ------------------------------------------------------------------------

TEST_F(PrematchPanelLogic, QueueWrapsAfterSixtyFourAndLooksBack) {
    w16(st::kQueueCount, uint16_t(-3));
    // An entry packs the second argument into the high byte and the panel id into the low byte: 2
    // and 5 give 0x0205.
    EXPECT_EQ(call_low(func_8011E2BC, {5, 2}), 0x0205);
    EXPECT_EQ(w16(st::kQueueCount), 1u) << "a negative count counts as 0";
    EXPECT_EQ(w16(st::kQueue), 0x0205u);
    // The parts are joined by OR, not by addition: 0x1F3 with 0x100 stays 0x1F3, where a sum would
    // give 0x2F3.
    EXPECT_EQ(call_low(func_8011E2BC, {0x1F3, 1}), 0x1F3);
    EXPECT_EQ(w16(st::kQueue + 2), 0x01F3u) << "a panel id above 0xFF spills";
    struct Look {
        uint32_t d;
        int32_t panel;
    };
    // Distance 0 is the newest entry. Looking back returns the low byte, so 0x1F3 comes back as
    // 0xF3, and a distance beyond the stored count gives -1.
    for (const Look& l : {Look{0, 0xF3}, Look{1, 5}, Look{2, -1}, Look{7, -1}}) {
        EXPECT_EQ(call_low(func_8011E324, {l.d}), l.panel) << l.d;
    }
    w16(st::kQueueCount, 0);
    for (uint32_t k = 0; k < 64; ++k) call_low(func_8011E2BC, {k, 0});
    EXPECT_EQ(w16(st::kQueueCount), 0u);
    EXPECT_EQ(w16(st::kQueue + 126), 63u) << "the 64th entry at index 63";
    // The entries are still in memory, but after the wrap the count is 0 and the look-back treats
    // the queue as empty.
    EXPECT_EQ(call_low(func_8011E324, {0}), -1);
}

// ---- record table ---------------------------------------------------------------------------

TEST_F(PrematchPanelLogic, ResetReadersAndSwap) {
    // Filled first, so that the reset has something to clear in each entry.
    for (uint32_t k = 0; k < 50; ++k) record(k, int16_t(k + 1), 1);
    w32(st::kRecordCount, 9);
    w32(st::kPickStage, 3);
    call_low(func_8011BB8C, {});
    for (uint32_t k = 0; k < 50; ++k) {
        EXPECT_EQ(call_low(func_8011DB60_ovl_c, {k}), -1);
        EXPECT_EQ(call_low(func_8011DB90, {k}), 0xFF);
        EXPECT_EQ(w8(kRecords + 12 * k + 4), 0xFFu);
        EXPECT_EQ(w8(kRecords + 12 * k + 5), 50u);
        EXPECT_EQ(w8(kRecords + 12 * k + 11), 0u);
    }
    EXPECT_EQ(call_low(func_8011D920, {}), 0);
    EXPECT_EQ(w32(st::kRecordCount), 0u);
    EXPECT_EQ(w32(st::kPickStage), 0u);
    EXPECT_EQ(w32(0x800A4180), 0u) << "the word before the table is not an entry";
    // An index outside 0 to 49 reads as 0, which differs from the -1 id of an empty entry.
    EXPECT_EQ(call_low(func_8011DB60_ovl_c, {50}), 0);
    EXPECT_EQ(call_low(func_8011DB90, {0xFFFFFFFF}), 0);

    for (uint32_t k = 0; k < 4; ++k) {
        record(k, int16_t(0x100 + k), uint8_t(k));
        w8(kRecords + 12 * k + 3, uint8_t(10 + k));
    }
    EXPECT_EQ(call_low(func_8011D920, {}), 4);
    w16(st::kGameState, 0x20);
    EXPECT_EQ(call_low(func_8011DA70_ovl_c, {1}), 12) << "pairs: entry 2k";
    // With state bit 0x20 the swap moves pairs: entries 0 and 1 trade places with entries 2 and 3.
    call_low(func_8011E1B4, {0, 1});
    EXPECT_EQ(h(kRecords), 0x102);
    EXPECT_EQ(h(kRecords + 12), 0x103);
    EXPECT_EQ(h(kRecords + 24), 0x100);
    EXPECT_EQ(h(kRecords + 36), 0x101);
    // The byte at +3 travels with the id: the value 12 came from entry 2.
    EXPECT_EQ(w8(kRecords + 3), 12u);
    w16(st::kGameState, 0);
    EXPECT_EQ(call_low(func_8011DA70_ovl_c, {1}), 13) << "entry 1 now holds the old entry 3";
    // Swapping an entry with itself must not lose its contents.
    call_low(func_8011E1B4, {2, 2});
    EXPECT_EQ(h(kRecords + 24), 0x100);
}

TEST_F(PrematchPanelLogic, OccupancyAndNextFreeVariant) {
    empty_records();
    // Id 0x200 has variants 0 and 2 taken and 0x300 has all four, while 0x400 appears in no entry.
    record(0, 0x200, 0);
    record(7, 0x200, 2);
    for (uint8_t v = 0; v < 4; ++v) record(10 + v, 0x300, v);
    struct Case {
        uint16_t state;
        int32_t mode_word;
        uint32_t id, cur;
        // Occupancy is 0 for an unused id, 1 while variants remain free and -1 when the id cannot
        // be taken again.
        int32_t step, occupancy, next;
    };
    // The search starts beside the current variant and wraps within 0 to 3: from 3 by +1 it meets
    // 0, which is taken, and settles on 1. With no variant free, the current one is returned. In
    // state 1 or with mode bit 0x80, a single record of the id blocks it, so 0x200 gives -1.
    const Case cases[] = {
        {0, 0, 0x200, 0, 1, 1, 1},    {0, 0, 0x200, 1, 1, 1, 3},     {0, 0, 0x200, 3, 1, 1, 1},
        {0, 0, 0x200, 3, -1, 1, 1},   {0, 0, 0x300, 2, 1, -1, 2},    {0, 0, 0x300, 1, -1, -1, 1},
        {0, 0, 0x400, 0, 1, 0, 1},    {1, 0, 0x200, 2, 1, -1, 2},    {1, 0, 0x400, 3, 1, 0, 0},
        {0, 0x80, 0x200, 2, 1, -1, 2}, {0, 0x80, 0x400, 1, -1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.id << " state " << c.state << " word " << c.mode_word
                                        << " cur " << c.cur << " step " << std::dec << c.step);
        w16(st::kGameState, c.state);
        w32(st::kGroupEditMode, uint32_t(c.mode_word));
        EXPECT_EQ(call_low(func_8011D4E0, {c.id}), c.occupancy);
        EXPECT_EQ(call_low(func_8011D588, {c.id, c.cur, uint32_t(c.step)}), c.next);
    }
}

TEST_F(PrematchPanelLogic, PropertyLookupsThroughTheRangeTestedReaders) {
    empty_records();
    record(2, 0x0D05, 6);
    record(4, 0x0D01, 1);
    record(5, 0x0D02, 3);
    // Each fake packs its own tag, the id and the variant into the answer, so one number shows
    // which look-up ran and with what arguments.
    fake(0x80009A7C, [](uint8_t*, zarnet_context* c) { c->r2 = guest(0xA0000 | U32(c->r4) << 4 | U32(c->r5)); });
    fake(0x80009B10, [](uint8_t*, zarnet_context* c) { c->r2 = guest(0xB0000 | U32(c->r4) << 4 | U32(c->r5)); });
    // The shift makes the result depend on argument order, so swapped halves of a pair would be
    // noticed.
    fake(0x801265B0, [](uint8_t*, zarnet_context* c) { c->r2 = guest(U32(c->r4) ^ U32(c->r5) << 1); });
    EXPECT_EQ(call_low(func_8011DA18, {2}), 0xBD052) << "variant 6 & 3";
    EXPECT_EQ(call_low(func_8011DAA8_ovl_c, {2}), 0xAD052);
    EXPECT_EQ(call_low(func_8011DA18, {60}), 0xB0000) << "past the table: id 0, variant 0";
    w16(st::kGameState, 0x20);
    // In pair mode index 2 means entries 4 and 5. Both are looked up through 80009B10, even though
    // the single case of this reader uses 80009A7C.
    EXPECT_EQ(call_low(func_8011DAA8_ovl_c, {2}), int32_t(0xBD011u ^ 0xBD023u << 1));
    // The second entry runs inside a 24-byte frame its caller made, and
    // releases it.
    reset_context();
    ctx.r29 = guest(kLowStack);
    const uint32_t frame = push_frame(24);
    // The return address sits at +0x14 of the frame; the routine must load it into r31 before it
    // releases the 24 bytes.
    stack_word(0x14, 0x80123456);
    arg(0, 2);
    ASSERT_TRUE(run(func_8011DA24_ovl_c));
    EXPECT_EQ(v0(), 0xBD052u);
    EXPECT_EQ(U32(ctx.r29), frame + 24);
    EXPECT_EQ(U32(ctx.r31), 0x80123456u);
}

// ---- random pick -------------------------------------------------------------------------------

class PrematchRandomPick : public PrematchPanelLogic {
protected:
    std::set<int32_t> acceptable; // entry indexes whose id passes every test

    void SetUp() override {
        PrematchPanelLogic::SetUp();
        count_draws();
        empty_records();
        fake(0x8000A270, [](uint8_t*, zarnet_context* c) { c->r2 = guest(0x0D00 + U32(c->r4)); });
        // Spreads ids over groups 0 to 19 although only 0 to 16 exist, so some draws land in a
        // group that must be refused.
        fake(0x8000A178, [](uint8_t*, zarnet_context* c) { c->r2 = guest((U32(c->r4) & 0xFF) % 20); });
        fake(0x8014D030, [this](uint8_t*, zarnet_context* c) {
            c->r2 = guest(acceptable.count(int32_t(U32(c->r4) - 0x0D00)) ? 0xFFFFFFFF : 0);
        });
        fake(0x8014D1E4, [](uint8_t*, zarnet_context* c) { c->r2 = guest(U32(c->r5) & 3); });
        for (int32_t g = 0; g < 17; ++g) selectable_groups.insert(g);
        w16(st::kPanelId, 19);
        w16(st::kCurrentGroup, 4);
        w16(st::panel(19) + 0x06, 7);
        w32(0x8017649C, 1);
    }
    // The index the generator's next draws give, and how many draws, until
    // one lands in `accepted`.
    std::pair<int32_t, int> expected_pick(uint32_t seed, const std::set<int32_t>& accepted) const {
        for (int n = 1;; ++n) {
            const uint32_t x = seed * 4;
            // The product wraps at 32 bits and the shift leaves at most 30, so the signed
            // remainder below is never negative. A seed of 1 gives 6 * 7 >> 2 = 10.
            seed = ((x + 2) * (x + 3)) >> 2;
            const int32_t i = int32_t(seed) % 99;
            if (accepted.count(i)) return {i, n};
        }
    }
};

TEST_F(PrematchRandomPick, SeededPickSetsGroupCursorAndPanel) {
    acceptable = {24, 60, 77}; // groups 4, 0, 17 (17 is no group)
    w32(kSeed, 12345);
    // Index 77 is left out here, so a draw that hits it counts as one more redraw.
    const auto [index, draws_needed] = expected_pick(12345, {24, 60});
    call_low(func_8011D6E0, {});
    EXPECT_EQ(draws(), draws_needed);
    const int32_t g = (index & 0xFF) % 20;
    EXPECT_EQ(h(st::kCurrentGroup), g);
    EXPECT_EQ(h(st::kRosterCursor), index & 3);
    EXPECT_EQ(w32(0x8017649C), 0u);
    // Staying in group 4 puts the cursor on the current page; a pick in another group leaves that
    // page with fixed values instead.
    if (g == 4) {
        EXPECT_EQ(h(st::panel(19) + 0x06), index & 3);
    } else {
        EXPECT_EQ(h(st::panel(19) + 0x06), 9);
        EXPECT_EQ(h(st::panel(19) + 0x0E), 0);
    }
}

TEST_F(PrematchRandomPick, TakenEntriesAndEmptyGroupsAreRedrawn) {
    acceptable = {24, 60};
    record(0, 0x0D00 + 24, 0);
    w32(st::kGroupEditMode, 0x80); // any variant: one record of the id takes it
    selectable_groups.erase(0);     // index 60's group
    w32(kSeed, 777);
    // Index 24 is taken and the group of 60 is closed. The pick must notice this before drawing,
    // as redrawing could never succeed, and leave group, cursor and seed unchanged.
    call_low(func_8011D6E0, {});
    EXPECT_EQ(draws(), 0) << "nothing acceptable: no draw";
    EXPECT_EQ(h(st::kCurrentGroup), 4);
    EXPECT_EQ(h(st::panel(19) + 0x06), 7);
    EXPECT_EQ(w32(0x8017649C), 1u);
    selectable_groups.insert(0);
    // Starts from 777 again, because the first call drew nothing and so did not advance the seed.
    const auto [index, draws_needed] = expected_pick(777, {60});
    call_low(func_8011D6E0, {});
    EXPECT_EQ(index, 60);
    EXPECT_EQ(draws(), draws_needed);
    EXPECT_EQ(h(st::kCurrentGroup), 0);
}

// ---- eligibility ----------------------------------------------------------------------------------

class PrematchEligibility : public PrematchPanelLogic {
protected:
    // Looked up with operator[], so an id missing from either map answers 0: unregistered in the
    // first, not listed in the second.
    std::map<uint32_t, uint32_t> index_of, unlock_of;
    std::set<uint32_t> open_bits;

    void SetUp() override {
        PrematchPanelLogic::SetUp();
        fake(0x8000A2B0, [this](uint8_t*, zarnet_context* c) { c->r2 = guest(index_of[U32(c->r4) & 0xFFFF]); });
        fake(0x8000A3AC, [this](uint8_t*, zarnet_context* c) { c->r2 = guest(unlock_of[U32(c->r4) & 0xFFFF]); });
        fake(0x800F4668, [this](uint8_t*, zarnet_context* c) { c->r2 = guest(open_bits.count(U32(c->r4)) ? 1 : 0); });
        fake(0x8000A2FC, [this](uint8_t*, zarnet_context* c) {
            c->r2 = guest(w16(0x800A4510 + 56 * U32(c->r4) + 4 * U32(c->r5)));
        });
        empty_records();
        index_of = {{0xD01, 1}, {0xD02, 2}, {0xD03, 3}, {0xD04, 4}, {0xD05, 0}};
        unlock_of = {{0xD02, 8}, {0xD03, 9}};
        // The bit asked for is the unlock number less one: 8 for 0xD02 needs bit 7, which is open,
        // and 9 for 0xD03 needs bit 8, which is closed.
        open_bits = {7};
    }
    // Members are 4 bytes apart and the count sits at +0x20, so a group holds at most eight ids
    // before they would overwrite the count.
    void group(uint32_t g, std::vector<uint16_t> ids) {
        for (size_t i = 0; i < ids.size(); ++i) w16(0x800A4510 + 56 * g + 4 * uint32_t(i), ids[i]);
        w16(0x800A4510 + 56 * g + 0x20, uint16_t(ids.size()));
    }
};

TEST_F(PrematchEligibility, EntriesGroupsAndRanks) {
    // Registered and not listed, listed and open, listed and closed,
    // unregistered (index 0).
    for (const auto& [id, result] : std::vector<std::pair<uint32_t, int32_t>>{
             {0xD01, -1}, {0xD02, -1}, {0xD03, 0}, {0xD05, 0}}) {
        EXPECT_EQ(call_low(func_8014D030, {id}), result) << std::hex << id;
    }
    // The loop above did ask for availability bits; its calls must go before the check for none.
    calls.clear();
    call_low(func_8014D030, {0xD01});
    EXPECT_TRUE(calls_to(0x800F4668).empty()) << "an unlisted entry needs no availability bit";

    real_group_test = true;
    group(2, {0xD03, 0xD05, 0xD02, 0xD04});
    group(3, {});
    group(5, {0xD01, 0xD01, 0xD01, 0xD01, 0xD01, 0xD01, 0xD01, 0xD01});
    // The rank counts selectable members ahead of the id: 0xD03 is closed and 0xD05 unregistered,
    // so 0xD04 comes second with rank 1. An id outside the group gets 0, the same as the first
    // rank.
    EXPECT_EQ(call_low(func_8014D1E4, {2, 0xD04}), 1) << "0xD02 is the first selectable member";
    EXPECT_EQ(call_low(func_8014D1E4, {2, 0xD02}), 0);
    EXPECT_EQ(call_low(func_8014D1E4, {2, 0xD07}), 0);
    EXPECT_EQ(call_low(func_8014D0E0, {2}), -1);
    EXPECT_EQ(call_low(func_8014D0E0, {3}), 0);
    w32(st::kGroupEditMode, 130);
    EXPECT_EQ(call_low(func_8014D0E0, {3}), -1) << "mode 130: an empty group has free places";
    record(0, 0xD01, 0); // any-variant mode: the id is taken
    EXPECT_EQ(call_low(func_8014D0E0, {5}), 0) << "a full group whose members are all taken";
}

} // namespace
