// The pre-match return to the previous panel: the popped return point, the
// undo of the panel left, the tail by target, the undo of the last pick with
// its page turn, the panel-9 copy through the fan edition's trampoline, and
// the stub's entry inside the undo against the routine's own path.
#include <functional>

#include "game_code/ovl_c_frames.hpp"
#include "prematch_panels_fixture.hpp"

// Runs the routine at 8011E354 on a hand-built guest state and checks the panel it returns, the
// memory it changes and the calls it makes. Its callees are replaced by fakes whose return values
// each test picks, so only the routine's own decisions are measured. A test calls leave() to set
// the panel and the queue entry, adds its own state, then calls back(), which clears the call log,
// runs the routine and checks the saved registers. Guest memory persists between runs within one
// test, so loops must put back what an earlier pass changed. One test also enters
// func_8011EB80_ovl_c directly and compares the resulting memory with that of a full run.
GAME_DECL(8011E354);
GAME_DECL_IN(8011EB80, ovl_c);

namespace {

using namespace prematch_test;
namespace st = game_code::prematch::state;
namespace of = game_code::prematch::state::object_field;
namespace pp = game_code::ovl_c_frames::previous_panel;

// Start of a table of 50 entries, 12 bytes each: a signed halfword id at +0 and a byte at +2. An
// id of -1 marks an empty entry, and the undo negates the id of the pick it reopens.
constexpr uint32_t kRecords = 0x800A4184;
// Four words, selected by the index at 0x801181B8. Leaving panel 19 or 20 sets the selected word
// to -1 when the index is in range.
constexpr uint32_t kSlotWords = 0x80119118;
constexpr uint32_t kPaging = 0x8017649C;
constexpr uint32_t kFanTable = 0x80380000; // (word 0x80089038) - 560 in the kit
constexpr uint32_t kWorkRecord = 0x80176588;

// Each of these gets the same fake in SetUp. A routine the code under test newly calls has to be
// added here, and its calls then show up in the exact lists that made() is compared with.
constexpr uint32_t kCallees[] = {
    0x8000ABFC, 0x800F6D20, 0x800F7504, 0x800FB030, 0x8011BC24, 0x8011C028, 0x8011F164, 0x80142C3C, 0x80143748,
    0x80145034, 0x80148DC0, 0x801494CC, 0x8014AFBC, 0x8014B3C0, 0x8014D1E4, 0x8014D5E8, 0x80151B10, 0x80159678,
    0x80159874, 0x8015F9CC, 0x8015FE50, 0x801608E4, 0x80160C94, 0x80161464, 0x80161B88, 0x801624E8, 0x8016309C,
    0x80163870, 0x80164CCC, 0x80166C34,
};

using Calls = std::vector<std::pair<uint32_t, uint32_t>>; // (routine, a0)

// The guest areas the routine may write, compared whole.
constexpr std::pair<uint32_t, uint32_t> kImaged[] = {
    {0x800A4000, 0x800A4B00}, {0x80176400, 0x80179200}, {0x80119100, 0x80119140},
    {kTestObjects, kTestObjects + 0x20000}, {kFanTable, kFanTable + 148 * 8}, {0x800B62E0, 0x800B62F0},
};

// Shared harness for the tests below. It holds the programmable fakes and wraps a run so that the
// calling convention is checked every time back() is used.
class PrematchReturn : public PrematchPanels {
protected:
    // Return value by routine address; an address without an entry returns 0. Entries outlive a
    // run, so table-driven tests clear the map before each row.
    std::map<uint32_t, int32_t> results;
    std::map<int16_t, int32_t> groups; // entry id -> group
    std::function<void()> at_group;    // runs inside the group look-up
    // Six distinct values, so a register restored from the wrong frame slot is noticed as well as
    // one not restored at all.
    static constexpr uint32_t kSaved[6] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15};
    static constexpr uint32_t kCaller = 0x80124B00;

    void SetUp() override {
        PrematchPanels::SetUp();
        for (uint32_t a : kCallees) {
            fake(a, [this, a](uint8_t*, zarnet_context* c) {
                const auto it = results.find(a);
                c->r2 = guest(uint32_t(it == results.end() ? 0 : it->second));
            });
        }
        // The group look-up needs its own fake because its result depends on the id in a0, not on
        // the address alone. The id is narrowed to a signed halfword before the search, and
        // unknown ids give group 0.
        fake(0x8000A178, [this](uint8_t*, zarnet_context* c) {
            if (at_group) at_group();
            const auto it = groups.find(int16_t(U32(c->r4)));
            c->r2 = guest(uint32_t(it == groups.end() ? 0 : it->second));
        });
        for (uint32_t p = 0; p < 32; ++p) make_panel(p, 16);
        // The pick table starts empty, so a test that calls picks() gets -1 in the entries behind
        // those it wrote.
        for (uint32_t k = 0; k < 50; ++k) {
            w16(kRecords + 12 * k, 0xFFFF);
            w8(kRecords + 12 * k + 2, 0xFF);
        }
        // A recognisable value: an undo that ran with entry index -1 would write in front of the
        // table, and FirstPickAndNoPick checks that this halfword survives.
        w16(st::kScroll0, 0x1234);
    }
    // Panel p is left; the queue's newest entry is (j << 8) | q, whose
    // object carries action code a.
    void leave(int32_t p, uint32_t q, uint32_t j, int16_t a = -1) {
        // With a count of 3 the newest entry is number 2, hence the halfword at kQueue + 4. For
        // example, leave(6, 4, 3) stores 0x0304, and the run should return panel 4 with 3 in its
        // record at +4 and a count of 2.
        w16(st::kPanelId, uint16_t(p));
        w16(st::kQueueCount, 3);
        w16(st::kQueue + 4, uint16_t(j << 8 | q));
        action(q, j, a);
    }
    // The routine on panel p's record with s0-s5 and ra set; they, and sp,
    // come back.
    int32_t back(int32_t p) {
        // The log has to be emptied first, because callers look at calls.front() and at exact call
        // lists that must belong to this run alone.
        calls.clear();
        reset_context();
        for (int i = 0; i < 6; ++i) reg(16 + i, kSaved[i]);
        ctx.r31 = guest(kCaller);
        arg(0, record(uint32_t(p)));
        // EXPECT rather than ASSERT: the fatal form returns without a value and so does not
        // compile in a function returning int32_t.
        EXPECT_TRUE(run(func_8011E354));
        restored();
        return int32_t(v0());
    }
    // Checks what a MIPS caller relies on: sp, ra and s0 to s5 must hold the values they had on
    // entry. The direct stub entry uses it too, with the same values placed in a frame by hand.
    void restored() {
        EXPECT_EQ(U32(ctx.r29), game_test::kStackTop);
        EXPECT_EQ(U32(ctx.r31), kCaller);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(reg(16 + i), kSaved[i]) << "s" << i;
    }
    // Keeps the call order but drops the group look-ups, so the expected lists hold only calls to
    // the kCallees routines.
    Calls made() const {
        Calls out;
        for (const auto& c : calls) {
            if (c.vram != 0x8000A178) out.emplace_back(c.vram, c.a0);
        }
        return out;
    }
    uint32_t chooser() const { return object(31, 9); }
    // Joins the kImaged ranges into one byte vector in table order. restore() walks the same table
    // with a running index, so an image fits only as long as kImaged is unchanged between the two
    // calls.
    std::vector<uint8_t> image() const {
        std::vector<uint8_t> out;
        for (const auto& [from, to] : kImaged) {
            for (uint32_t a = from; a < to; ++a) out.push_back(w8(a));
        }
        return out;
    }
    void restore(const std::vector<uint8_t>& img) {
        size_t i = 0;
        for (const auto& [from, to] : kImaged) {
            for (uint32_t a = from; a < to; ++a) w8(a, img[i++]);
        }
    }
    // n picks of ids 0x40 + k, the record count c.
    void picks(int32_t n, int32_t c) {
        // Ids are 0x40, 0x41, 0x42 and so on. n and c are separate so that a test can write more
        // entries than are counted: picks(4, 3) leaves 0x43 in entry 3, beyond the count.
        for (int32_t k = 0; k < n; ++k) w16(kRecords + 12 * uint32_t(k), uint16_t(0x40 + k));
        w32(st::kRecordCount, uint32_t(c));
    }
};

TEST_F(PrematchReturn, ReturnPointOfPanelFour) {
    struct Row {
        uint16_t before, after;
    };
    // In these rows the upper bits of the state are dropped and the low four bits stay, except
    // that a low value of 6 becomes 2: 0x0F76 gives 2, while 0x00F4 gives 4.
    for (const Row& r : {Row{0x0709, 0x0009}, Row{0x0F72, 0x0002}, Row{0x0F76, 0x0002}, Row{0x00F4, 0x0004}}) {
        SCOPED_TRACE(r.before);
        leave(6, 4, 3);
        w16(st::kGameState, r.before);
        EXPECT_EQ(back(6), 4);
        EXPECT_EQ(w16(st::kGameState), r.after);
        EXPECT_EQ(w16(record(4) + 4), 3u);
        EXPECT_EQ(w16(record(4) + 0x0E), 136u);
        EXPECT_EQ(w16(record(4) + 0x12), 16u);
        EXPECT_EQ(w16(st::kQueueCount), 2u);
        // The caption call comes before the others and receives both halves of the popped entry,
        // the panel in a0 and the object index in a1.
        EXPECT_EQ(made().front(), (std::pair<uint32_t, uint32_t>{0x80166C34, 4}));
        EXPECT_EQ(calls.front().a1, 3u);
        EXPECT_EQ(w16(st::kPanelChange), 0u);
    }
    // From panel 13 the caption learns of it.
    leave(13, 4, 3);
    back(13);
    EXPECT_TRUE(called(0x80166C34, uint32_t(-0x406)));
}

TEST_F(PrematchReturn, EmptyQueueReadsEntryZero) {
    w16(st::kPanelId, 6);
    w16(st::kQueueCount, 0);
    // Entry 0 is filled although the count is 0: 0x0207 must be read as panel 7, object 2, and the
    // count must not drop below 0.
    w16(st::kQueue, 0x0207);
    EXPECT_EQ(back(6), 7);
    EXPECT_EQ(w16(st::kQueueCount), 0u);
    EXPECT_EQ(w16(record(7) + 4), 2u);
    EXPECT_EQ(w32(st::kRecordCount), 0u); // target 7 clears the count
}

TEST_F(PrematchReturn, SpilledEntryStays) {
    leave(6, 40, 1);
    w16(st::kQueue + 4, 0x0128); // panel 40: no such record
    w16(st::kPanelChange, 0);
    const auto before = image();
    EXPECT_EQ(back(6), 40);
    // The count is put back by hand before the images are compared, so the pop is the only change
    // allowed in the imaged memory when the target is 40.
    w16(st::kQueueCount, 3);
    EXPECT_TRUE(image() == before);
}

TEST_F(PrematchReturn, UndoOfThePanelLeft) {
    struct Row {
        const char* what;
        int32_t p;
        uint32_t q;
        std::function<void()> extra;
        int32_t r;
        Calls made; // after the caption call
        std::function<void()> check;
    };
    // Each extra runs after the loop's common set-up and so overrides it. r is the panel expected
    // back, which differs from q where a prompt result or a refusal replaces the popped target.
    const Row rows[] = {
        {"9 keeps nothing", 9, 6, nullptr, 6, {{0x80143748, 0}}, [this] { EXPECT_EQ(int32_t(w32(st::kSelection)), -1); }},
        {"10 with a pak set", 10, 6, [this] { w16(record(10) + 0x0A, 0x19); }, 6,
         {{0x8000ABFC, 0}, {0x800F7504, 0}, {0x80143748, 0}}, nullptr},
        {"10 without", 10, 6, [this] { w16(record(10) + 0x0A, 0x12); }, 6, {{0x80143748, 0}}, nullptr},
        {"13 counts down", 13, 3,
         [this] {
             // The counter drops from 2 to 1, and the fake's 33 must come back in place of the
             // popped panel 3.
             w32(0x801764DC, 2);
             results[0x80160C94] = 33;
         },
         33, {{0x80160C94, 0x5117}}, [this] { EXPECT_EQ(w32(0x801764DC), 1u); }},
        {"13 with one contender", 13, 3,
         [this] {
             w32(0x800A35AC, 1);
             results[0x80160C94] = 32;
         },
         32, {{0x80160C94, 0x5116}}, [this] { EXPECT_EQ(w32(0x800A35AC), 0u); }},
        {"14", 14, 3, nullptr, 3, {{0x80148DC0, 0}}, nullptr},
        {"15 changed", 15, 3,
         [this] {
             // A non-zero halfword at +0x0A of the record triggers the call, and the word at
             // 0x80118CCC is passed on as its argument. The next row leaves the halfword unset and
             // expects no call.
             w16(record(15) + 0x0A, 1);
             w32(0x80118CCC, 0x80300000);
         },
         3, {{0x800F6D20, 0x80300000}}, nullptr},
        {"15 unchanged", 15, 3, nullptr, 3, {}, nullptr},
        {"18 to 3 in mode 2", 18, 3,
         [this] {
             // In mode 2, bit 2 is taken off the five listed objects of panel 31, so 0x13 becomes
             // 0x11. The mode 1 row below starts with the same flags and expects them untouched.
             w16(st::kGameState, 2);
             w16(record(18) + 0x0A, 5);
             for (uint32_t i : {0u, 1u, 2u, 9u, 12u}) w16(object(31, i) + of::kFlags, 0x13);
             w32(st::kSelection, 0);
         },
         3, {},
         [this] {
             EXPECT_EQ(w16(record(18) + 0x0A), 0u);
             for (uint32_t i : {0u, 1u, 2u, 9u, 12u}) EXPECT_EQ(w16(object(31, i) + of::kFlags), 0x11u) << i;
         }},
        {"18 to 3 in mode 1", 18, 3,
         [this] {
             w16(st::kGameState, 1);
             for (uint32_t i : {0u, 12u}) w16(object(31, i) + of::kFlags, 0x13);
             w32(st::kSelection, 0);
         },
         3, {},
         [this] {
             EXPECT_EQ(w16(object(31, 0) + of::kFlags), 0x13u);
             EXPECT_EQ(w16(object(31, 12) + of::kFlags), 0x13u);
         }},
        {"25 with a name", 25, 3, [this] { w16(object(25, 8) + of::kValue, 1); }, 25, {{0x801494CC, 25}},
         [this] {
             // With a non-zero value in object 8 the routine stays on panel 25, puts the cursor on
             // that object and raises a sound cue. The popped panel 3 gets no tail, and
             // kPanelChange keeps the 7 from the set-up.
             EXPECT_EQ(w16(record(25) + 4), 8u);
             EXPECT_EQ(w32(st::kSoundCue), 0x403u);
             EXPECT_EQ(w16(record(3) + 0x0E), 0u); // no tail
             EXPECT_EQ(w16(st::kPanelChange), 7u);
         }},
        {"24 in edit 2", 24, 3, [this] { w32(st::kGroupEditMode, 2); }, 3,
         {{0x801608E4, 0}, {0x80166C34, uint32_t(-0x422)}}, [this] { EXPECT_EQ(w32(kSlotWords), 0xFFFFFFFFu); }},
        {"24 otherwise", 24, 3, [this] { w32(st::kGroupEditMode, 7); }, 3, {{0x8015FE50, 0}, {0x801608E4, 0}},
         [this] { EXPECT_EQ(w32(st::kGroupEditMode), 1u); }},
        {"26 in edit 4", 26, 3, [this] { w32(st::kGroupEditMode, 4); }, 3, {},
         [this] { EXPECT_EQ(w32(st::kGroupEditMode), 4u); }},
        {"30", 30, 3, nullptr, 3, {{0x800FB030, 0}}, nullptr},
    };
    // Panels are rebuilt for every row because a finished run leaves marks behind, such as the 136
    // at +0x0E, that later rows check for absence.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        make_panel(3, 16);
        make_panel(uint32_t(r.p), 16);
        make_panel(31, 16);
        leave(r.p, r.q, 2);
        w16(st::kGameState, 0);
        w16(st::kPanelChange, 7);
        w32(st::kSoundCue, 0xFFFFFFFF);
        // These words decide which branch is taken, so they return to 0 before extra sets the ones
        // a row needs.
        for (const uint32_t a : {st::kGroupEditMode, st::kSelection, 0x800A35ACu, 0x801764DCu, kSlotWords})
            w32(a, 0);
        results.clear();
        if (r.extra) r.extra();
        EXPECT_EQ(back(r.p), r.r);
        Calls after = made();
        after.erase(after.begin());
        EXPECT_EQ(after, r.made);
        if (r.check) r.check();
    }
}

TEST_F(PrematchReturn, LeavingTheRosterByMode) {
    struct Row {
        uint16_t state;
        std::function<void()> extra;
        std::function<void()> check;
    };
    // The state's low value selects which part of panel 31, 7 or 24 is touched. Common to all rows
    // are the cleared slot word and the chooser kind, checked in the loop.
    const Row rows[] = {
        {3, nullptr, [this] { EXPECT_EQ(w16(chooser() + of::kValue), 1u); }},
        {4, nullptr, [this] { EXPECT_EQ(w16(chooser() + of::kFlags), 2u); }},
        {11, nullptr, [this] { EXPECT_EQ(w16(chooser() + of::kFlags), 2u); }},
        {6, [this] { w8(0x800A41C3, 1); },
         [this] {
             // The byte set at 0x800A41C3 lies 63 bytes into the pick table, which is byte 3 of
             // entry 5, and the chooser value is expected to be 5. Object 4 is checked to show
             // that only the first four objects of panel 7 are changed.
             EXPECT_EQ(w16(chooser() + of::kValue), 5u);
             for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(w16(object(7, i) + of::kHomeX), 1u);
             EXPECT_EQ(w16(object(7, 4) + of::kHomeX), 0u);
         }},
        {7, [this] { w32(0x800A35AC, 0x40); }, [this] { EXPECT_EQ(h16(st::kPairSecond), -1); }},
        {10, [this] { w16(object(24, 7) + of::kValue, 1); },
         [this] {
             EXPECT_EQ(w16(object(24, 7) + of::kValue), 0u);
             EXPECT_EQ(w32(st::kGroupEditMode), 1u);
             EXPECT_TRUE(called(0x80166C34, 24));
             EXPECT_TRUE(called(0x8015F9CC, 0));
         }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.state);
        make_panel(31, 16);
        make_panel(7, 16);
        make_panel(24, 16);
        leave(20, 3, 1);
        w16(st::kGameState, r.state);
        w32(0x800A35AC, 0);
        w32(0x801181B8, 2);
        // With index 2 the word at kSlotWords + 8 is the one concerned; it starts at 5 so that the
        // write of -1 is visible.
        w32(kSlotWords + 8, 5);
        if (r.extra) r.extra();
        EXPECT_EQ(back(20), 3);
        EXPECT_EQ(w32(kSlotWords + 8), 0xFFFFFFFFu);
        EXPECT_EQ(w16(chooser() + of::kKind), 0x82FFu);
        r.check();
    }

    // Mode 7 back to panel 8 runs the strip until it rests.
    leave(20, 8, 1);
    w16(st::kGameState, 7);
    w32(0x800A35AC, 0);
    w8(object(8, 0) + of::kRequested, 0xFD);
    // The fake returns -1 twice and 0 on the third call. Ending at exactly 0 proves that the loop
    // ran until the first 0 and then stopped, since one more call would leave -1.
    int moves = 3;
    fake(0x8011C028, [&](uint8_t*, zarnet_context* c) { c->r2 = guest(--moves > 0 ? 0xFFFFFFFF : 0); });
    back(20);
    EXPECT_EQ(moves, 0);
    // calls[0] is the caption call, so this is the next one. The byte 0xFD must arrive
    // sign-extended, as -3.
    EXPECT_EQ(calls[1].a0, 0xFFFFFFFDu);

    // A slot index outside the four slot words writes none of them.
    leave(19, 3, 1);
    // Index 4 is the first one out of range and would hit the word right behind the four, so the
    // loops fill and check five words.
    w32(0x801181B8, 4);
    for (uint32_t i = 0; i < 5; ++i) w32(kSlotWords + 4 * i, 9);
    back(19);
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(w32(kSlotWords + 4 * i), 9u);
}

TEST_F(PrematchReturn, TailByTarget) {
    struct Row {
        const char* what;
        int32_t p;
        uint32_t q;
        int16_t a;
        std::function<void()> extra;
        int32_t r;
        Calls made; // after the caption call
    };
    // Rows with the same target differ in the panel left, the mode or the action code, which is
    // what picks the tail call. Most codes are passed on negated: 0x450 arrives as -0x450. The row
    // named 9 itself ends on 11 because the fake's result replaces the target.
    const Row rows[] = {
        {"1", 6, 1, -1, nullptr, 1, {{0x80142C3C, 0}}},
        {"6 from 17", 17, 6, -1, nullptr, 6, {}},
        {"9 from 10", 10, 9, -1, [this] { w32(st::kSelection, 3); }, 9, {{0x800FB030, 0}, {0x80159678, 0xFFFFFFFF}}},
        {"9 from 4", 4, 9, -1, [this] { w32(st::kSelection, 3); }, 9, {{0x80159678, 3}}},
        {"9 itself", 9, 9, -1, [this] { results[0x80159874] = 11; }, 11, {{0x80159874, 13}}},
        {"12 from 19 in mode 1", 19, 12, -1, [this] { w16(st::kGameState, 1); }, 12, {{0x80151B10, 0}}},
        {"12 from 4", 4, 12, -1, [this] { w16(st::kGameState, 1); }, 12, {}},
        {"13 itself on 0x450", 13, 13, 0x450, [this] { w32(0x800A35AC, 0x40); }, 13, {{0x80145034, uint32_t(-0x450)}}},
        {"18 itself", 18, 18, -1, nullptr, 18, {{0x80166C34, 0x444}, {0x8014AFBC, 0}}},
        {"18 on 17", 4, 18, 17, [this] { w16(st::kPicksNeeded, 3); }, 18, {{0x8014B3C0, 0}}},
        {"18 with no records", 4, 18, -1, nullptr, 18, {{0x8014B3C0, 1}}},
        {"18 with records", 4, 18, -1, [this] { w32(st::kRecordCount, 2); }, 18, {}},
        {"24", 4, 24, -1, nullptr, 24, {{0x80161464, 0}}},
        {"26 on 0x42C", 4, 26, 0x42C, nullptr, 26, {{0x8016309C, 0}}},
        {"26 on 0x42A", 4, 26, 0x42A, nullptr, 26, {{0x80161B88, uint32_t(-0x42A)}}},
        {"26 on 0x42D", 4, 26, 0x42D, nullptr, 26, {{0x801624E8, uint32_t(-2)}}},
        {"27", 4, 27, 0x433, nullptr, 27, {{0x80163870, uint32_t(-0x433)}}},
        {"28", 4, 28, 0x436, nullptr, 28, {{0x80164CCC, uint32_t(-0x436)}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        make_panel(uint32_t(r.p), 16);
        make_panel(r.q, 16);
        make_panel(31, 16);
        leave(r.p, r.q, 2, r.a);
        w16(st::kGameState, 0);
        w32(st::kRecordCount, 0);
        w32(0x800A35AC, 0);
        w16(st::kPanelChange, 7);
        results.clear();
        if (r.extra) r.extra();
        EXPECT_EQ(back(r.p), r.r);
        Calls after = made();
        after.erase(after.begin());
        EXPECT_EQ(after, r.made);
        EXPECT_EQ(w16(st::kPanelChange), 0u);
        // A real change of panel writes 136 at +0x0E of the new panel's record; staying on the
        // same panel must leave it at 0.
        if (r.r != r.p && r.r < 34) EXPECT_EQ(w16(record(uint32_t(r.r)) + 0x0E), 136u);
        if (r.r == r.p) EXPECT_EQ(w16(record(uint32_t(r.r)) + 0x0E), 0u);
    }
    // Target 18 on code 17: the count from the picks needed, object 0 of
    // panel 18 choosable again.
    make_panel(18, 16);
    leave(4, 18, 2, 17);
    w16(st::kPicksNeeded, 3);
    // 0x35 to 0x30 shows that bits 1 and 4 are cleared while the upper bits are kept.
    w16(object(18, 0) + of::kFlags, 0x35);
    back(4);
    EXPECT_EQ(w32(st::kRecordCount), 3u);
    EXPECT_EQ(w16(object(18, 0) + of::kFlags), 0x30u);
    // Target 5: a record reset; target 22: its flag halfword.
    leave(4, 5, 0);
    make_panel(5, 4);
    // Three filled entries make the reset visible: entry 0 must return to -1 and the count to 0.
    picks(3, 3);
    back(4);
    EXPECT_EQ(w16(kRecords), 0xFFFFu);
    EXPECT_EQ(w32(st::kRecordCount), 0u);
    make_panel(22, 4);
    leave(4, 22, 0);
    w16(record(22) + 0x0A, 9);
    back(4);
    EXPECT_EQ(w16(record(22) + 0x0A), 0u);
}

// ---- the undo of a pick -----------------------------------------------------------

class PrematchUndo : public PrematchReturn {
protected:
    // Panels 19 and 20 get different value ranges, so a copied value reveals its source. The
    // fake's 3 becomes the roster cursor, and later checks therefore expect 0x103 or 0x203, the
    // value of object 3, in object 8.
    void SetUp() override {
        PrematchReturn::SetUp();
        w16(st::kCurrentGroup, 5);
        results[0x8014D1E4] = 3;
        for (uint32_t j = 0; j < 16; ++j) {
            w16(object(19, j) + of::kValue, uint16_t(0x100 + j));
            w16(object(20, j) + of::kValue, uint16_t(0x200 + j));
        }
    }
};

TEST_F(PrematchUndo, BackingOutOfPanelTwenty) {
    for (const bool pairs : {true, false}) {
        SCOPED_TRACE(pairs);
        make_panel(31, 16);
        leave(20, 19, 4);
        // Both passes undo the same pick and differ only in bit 0x20 of the state, which decides
        // whether the previous pick belongs to panel 20 again or to panel 19.
        w16(st::kGameState, pairs ? 0x22 : 0x02);
        picks(4, 3); // entry 3: a tentative pick
        groups[0x42] = 5;
        w16(st::kPanelChange, 0);
        const int32_t r = back(20);
        // Offset 36 is entry 3, the uncounted pick, which is erased. The count then drops from 3
        // to 2, and entry 2 at offset 24 is reopened by negating its id 0x42.
        EXPECT_EQ(h16(kRecords + 36), -1);
        EXPECT_EQ(w32(st::kRecordCount), 2u);
        EXPECT_EQ(h16(kRecords + 24), -0x42);
        EXPECT_EQ(w16(chooser() + of::kKind), 0x8202u);
        EXPECT_EQ(w16(object(19, 4) + of::kDepthOffset), 0xFFu);
        EXPECT_EQ(w16(st::kPanelChange), 1u);
        EXPECT_EQ(w16(st::kRosterCursor), 3u);
        // Group records are 56 bytes long, so group 5 starts 280 bytes into the table.
        EXPECT_EQ(w32(st::kGroupRecord), st::kGroupTable + 56 * 5);
        if (pairs) {
            EXPECT_EQ(r, 20); // same stage, same group: the page stays
            EXPECT_EQ(w16(record(20) + 4), 3u);
            EXPECT_EQ(w16(object(20, 8) + of::kValue), 0x203u);
            EXPECT_EQ(w16(record(20) + 0x0E), 0u);
            EXPECT_EQ(w32(st::kPickStage), 2u);
        } else {
            EXPECT_EQ(r, 19); // stages 2 and 3
            EXPECT_EQ(w32(kPaging), 0u);
            EXPECT_EQ(w16(record(19) + 4), 3u);
            EXPECT_EQ(w16(object(19, 8) + of::kValue), 0x103u);
            EXPECT_EQ(w16(record(19) + 0x0E), 136u);
        }
        // Checks that 0x8014D5E8 runs before 0x8011BC24 and that each is called exactly once.
        EXPECT_EQ(order({0x8014D5E8, 0x8011BC24}), (std::vector<uint32_t>{0x8014D5E8, 0x8011BC24}));
    }
}

TEST_F(PrematchUndo, AnotherGroupTurnsThePage) {
    // The current group is 5, so the differences are -3, 8, 7 and 15. A difference of 7 still
    // scrolls by -96 and 8 scrolls by 96, which makes groups 12 and 13 the two sides of the
    // boundary.
    for (const auto& [g, scroll] : {std::pair{2, -96}, std::pair{13, 96}, std::pair{12, -96}, std::pair{20, 96}}) {
        SCOPED_TRACE(g);
        leave(19, 20, 4);
        w16(st::kGameState, 0x22);
        // Both scroll fields start at 1, a value neither may keep: the new panel's must become 0
        // and the old panel's must take the page offset.
        w16(record(19) + 0x0C, 1);
        w16(record(20) + 0x0C, 1);
        picks(4, 3);
        groups[0x42] = g;
        w32(kPaging, 0);
        EXPECT_EQ(back(19), 20);
        EXPECT_EQ(w32(kPaging), 1u);
        EXPECT_EQ(h16(st::kScroll0), scroll);
        EXPECT_EQ(w16(record(20) + 0x0C), 0u);
        EXPECT_EQ(h16(record(19) + 0x0C), scroll);
        EXPECT_EQ(h16(st::kCurrentGroup), g);
        EXPECT_EQ(calls.back().a0, 1u); // the pages get the paging flag
        // The run has stored g as the current group. Without this reset the next row would measure
        // its difference from g instead of from 5.
        w16(st::kCurrentGroup, 5);
    }
}

TEST_F(PrematchUndo, FirstPickAndNoPick) {
    // Count 1: n = 0, the whole table is reset.
    leave(20, 19, 0);
    picks(2, 1);
    // Marking the last entry tells a reset of the whole table from one that clears only the
    // entries in use.
    w16(kRecords + 12 * 49, 7);
    back(20);
    EXPECT_EQ(w16(kRecords), 0xFFFFu);
    EXPECT_EQ(w16(kRecords + 12 * 49), 0xFFFFu);
    EXPECT_EQ(w32(st::kRecordCount), 0u);
    EXPECT_EQ(w32(st::kPickStage), 0u);

    // Count 0: only the reset; the scroll value in front of the table stays
    // and the count is not taken below 0.
    for (const int32_t c : {0, -1}) {
        leave(20, 19, 0);
        picks(2, c);
        w16(st::kScroll0, 0x1234);
        // The run before this one already wrote 136 here, so it is cleared to prove that the tail
        // runs again with no pick to undo.
        w16(record(19) + 0x0E, 0);
        EXPECT_EQ(back(20), 19);
        EXPECT_EQ(w16(st::kScroll0), 0x1234u);
        EXPECT_EQ(w16(kRecords), 0xFFFFu);
        EXPECT_EQ(w32(st::kRecordCount), 0u);
        EXPECT_EQ(w16(record(19) + 0x0E), 136u);
    }
}

TEST_F(PrematchUndo, FromOtherPanels) {
    // From panel 8 (mode 7): panel 19 from the top, the chooser usable.
    make_panel(31, 16);
    // The queue names panel 20, yet panel 19 is expected back: after the undo the stage of the
    // reopened pick decides the panel, not the popped entry.
    leave(8, 20, 1);
    w16(st::kGameState, 7);
    w16(chooser() + of::kFlags, 3);
    w16(record(19) + 0x0C, 40);
    picks(3, 3);
    EXPECT_EQ(back(8), 19);
    EXPECT_EQ(w16(chooser() + of::kFlags), 1u);
    EXPECT_EQ(w16(record(19) + 0x0C), 0u);
    EXPECT_EQ(w32(st::kRecordCount), 2u);
    EXPECT_EQ(h16(kRecords + 24), -0x42);

    // From panel 23: the count is cleared and nothing else happens.
    make_panel(23, 4);
    leave(23, 19, 1);
    picks(3, 3);
    EXPECT_EQ(back(23), 19);
    EXPECT_EQ(w32(st::kRecordCount), 0u);
    // The id keeps its positive sign, which shows that the pick was not reopened even though the
    // count was cleared.
    EXPECT_EQ(h16(kRecords + 24), 0x42);
    EXPECT_EQ(order({0x8014D5E8}), std::vector<uint32_t>{});

    // Mode 6 with five picks: the count falls back to the entrants.
    leave(6, 19, 1);
    w16(st::kGameState, 6);
    w16(st::kEntrantCount, 3);
    // With 3 entrants the undo works from 3 instead of the 5 recorded picks, so the count ends at
    // 2 and not at 4.
    picks(5, 5);
    back(6);
    EXPECT_EQ(w32(st::kRecordCount), 2u);
    EXPECT_EQ(w16(chooser() + of::kValue), 4u);
    EXPECT_EQ(w16(chooser() + of::kKind), 0x8202u);

    // A full table: entry 50 (the contender bytes) is not written.
    leave(20, 19, 1);
    w16(st::kGameState, 0);
    // Entry 50 would start at 0x800A4184 + 600 = 0x800A43DC, directly behind the table. Clearing
    // the entry after the last pick must therefore be skipped when all 50 are in use.
    picks(50, 50);
    w32(0x800A43DC, 0x11223344);
    back(20);
    EXPECT_EQ(w32(0x800A43DC), 0x11223344u);
    EXPECT_EQ(w32(st::kRecordCount), 49u);
}

// Runs the undo twice from one state: first through the routine, keeping an image at the group
// look-up and one at the end, then from the look-up image through the stub. Equal final images
// show that both paths have the same effect.
TEST_F(PrematchUndo, StubEntryEqualsTheRoutinesPath) {
    std::vector<uint8_t> at_entry, full;
    const auto prepare = [&] {
        leave(19, 20, 4);
        w16(st::kGameState, 0x22);
        picks(4, 3);
        groups[0x42] = 2;
    };
    prepare();
    at_group = [&] {
        // Only the first look-up is kept, because that is the point where the stub takes over.
        if (at_entry.empty()) at_entry = image();
    };
    EXPECT_EQ(back(19), 20);
    full = image();
    at_group = nullptr;

    prepare();
    restore(at_entry);
    w32(kPaging, 1); // set right after the look-up
    reset_context();
    // The stub starts in the middle of the routine, so the frame its epilogue will pop has to
    // exist already, with s0 to s5 and ra at the offsets the routine uses. reset_context() must
    // come before this.
    push_frame(pp::kSize);
    for (uint32_t i = 0; i < 6; ++i) frame_word(int(pp::kS0 + 4 * i), kSaved[i]);
    frame_word(int(pp::kRa), kCaller);
    arg(0, 20);
    // Register 2 is v0, which at this point holds the new group minus the current one: 2 - 5 = -3.
    reg(2, uint32_t(2 - 5));
    ASSERT_TRUE(run(func_8011EB80_ovl_c));
    EXPECT_EQ(int32_t(v0()), 20);
    restored();
    EXPECT_TRUE(image() == full);
}

// ---- panel 9 through the fan edition's trampoline -----------------------------------

TEST_F(PrematchReturn, PanelNineCopiesTheWorkRecord) {
    for (uint32_t i = 0; i < 148; ++i) w8(kWorkRecord + i, uint8_t(i ^ 0x5A));
    // The filler 0xEE cannot occur in the pattern, since i ^ 0x5A gives 0xEE only for i = 180 and
    // the record ends at 147. A byte that was not copied is therefore sure to be noticed.
    for (uint32_t i = 0; i < 148 * 8; ++i) w8(kFanTable + i, 0xEE);
    leave(9, 6, 1);
    w16(object(9, 10) + of::kValue, 0x800);
    w32(st::kSelection, 2);
    results[0x80160C94] = 6;
    EXPECT_EQ(back(9), 6);
    for (uint32_t i = 0; i < 148; ++i) EXPECT_EQ(w8(kFanTable + 148 * 2 + i), uint8_t(i ^ 0x5A)) << i;
    // Selection 2 covers bytes 296 to 443 of the table. The bytes at 295 and 444 must keep the
    // filler, so the copy is neither too long nor shifted.
    EXPECT_EQ(w8(kFanTable + 148 * 2 - 1), 0xEEu);
    EXPECT_EQ(w8(kFanTable + 148 * 3), 0xEEu);
    EXPECT_TRUE(called(0x80160C94, 0x5115));
    EXPECT_TRUE(called(0x80143748, 0)); // the tail of target 6
    EXPECT_EQ(w16(record(6) + 0x0E), 136u);

    // No selection: nothing is copied, the prompt and the tail still run.
    std::vector<uint8_t> before;
    for (uint32_t i = 0; i < 148 * 8; ++i) before.push_back(w8(kFanTable + i));
    leave(9, 6, 1);
    w32(st::kSelection, 0xFFFFFFFF);
    // Cleared because the first run already left 136 in this field.
    w16(record(6) + 0x0E, 0);
    EXPECT_EQ(back(9), 6);
    EXPECT_TRUE(called(0x80160C94, 0x5115));
    // ASSERT stops at the first difference, where EXPECT could report up to 1184 of them.
    for (uint32_t i = 0; i < 148 * 8; ++i) ASSERT_EQ(w8(kFanTable + i), before[i]);
}

} // namespace
