// The pre-match start and cancel button handlers, panel by panel: where the
// selection moves, what is pushed as a return point, which routine runs and
// what comes back, with the sound cue.
#include <functional>

#include "prematch_panels_fixture.hpp"

// Drives the start handler func_8011F7F0 and the cancel handler func_801201A0 through rows of
// panel, selection and expected outcome. For each row prepare() rebuilds the panel and the
// return-point queue, the handler is called once, and check() compares its answer, the selection,
// the cue and the queue. The routines that the handlers call are fakes answering from results,
// which a row fills through its extra step. Both handlers take the panel's record first; start
// then takes the action code, cancel the address of the selected object.
GAME_DECL(8011F7F0);
GAME_DECL(801201A0);

namespace {

using namespace prematch_test;
namespace st = game_code::prematch::state;
namespace of = game_code::prematch::state::object_field;

struct Row {
    const char* what;
    int32_t p;
    int16_t sel;
    uint16_t kind;
    int16_t action;
    uint16_t value;
    std::function<void()> extra; // more set-up
    // In rows that only move the selection this is the panel's own number, and the cue is 0x401.
    // Other rows expect a code such as 0x200, the number of another panel, or what a faked routine
    // answered.
    int32_t r;
    int16_t sel_after;
    // -1 means that the cue word still holds the 0xFFFFFFFF stored by prepare().
    int32_t cue;
    // The high byte is the selection and the low byte the panel: 0x718 is object 7 of panel 24
    // (0x18).
    int32_t pushed; // the entry pushed, -1 none
};

class PrematchButtons : public PrematchPanels {
protected:
    std::map<uint32_t, int32_t> results;
    // While this is 0 the fake leaves the mode word alone. prepare() clears results but not this,
    // so a value set by one row lasts for the later rows of the same test.
    int32_t group_edit_after = 0; // what the group edit leaves in the edit mode word
    void SetUp() override {
        PrematchPanels::SetUp();
        // These routines answer 0 unless the row's extra step puts another value in results.
        for (uint32_t a : {0x801494CCu, 0x8014A348u, 0x80148498u, 0x8014D830u, 0x8014DE8Cu, 0x801504B4u, 0x8015AD70u,
                           0x8015FEE0u, 0x80160C94u, 0x80161564u, 0x80162A24u, 0x8016309Cu, 0x80164CCCu, 0x80165920u,
                           0x80166C34u}) {
            fake(a, [this, a](uint8_t*, zarnet_context* c) {
                const auto it = results.find(a);
                c->r2 = guest(uint32_t(it == results.end() ? 0 : it->second));
                // The handler sees this value in the mode word once the faked group edit returns,
                // so a test can choose how the edit ended.
                if (a == 0x8014DE8Cu && group_edit_after != 0) w32(st::kGroupEditMode, uint32_t(group_edit_after));
            });
        }
    }
    // Panel p with 24 objects, the selection on sel with its kind, action and value.
    void prepare(const Row& r) {
        // Clearing here keeps one row's answers and recorded calls out of the next; extra fills
        // results again further down.
        results.clear();
        calls.clear();
        make_panel(uint32_t(r.p), 24);
        w16(st::kPanelId, uint16_t(r.p));
        w16(record(uint32_t(r.p)) + 4, uint16_t(r.sel));
        const uint32_t o = object(uint32_t(r.p), uint32_t(r.sel));
        w16(o + of::kKind, r.kind);
        w16(o + of::kValue, r.value);
        action(uint32_t(r.p), uint32_t(r.sel), r.action);
        // Two entries mean that a return point exists, and a push lands in entry 2. Rows that need
        // an empty or nearly full queue overwrite the count in extra.
        w16(st::kQueueCount, 2);
        // 0xEEEE marks untouched entries; no row expects it as a pushed value, so check() can tell
        // whether entry 2 was written.
        for (uint32_t i = 0; i < 64; ++i) w16(st::kQueue + 2 * i, 0xEEEE);
        w32(st::kSoundCue, 0xFFFFFFFF);
        // This must stay last: the extra steps override defaults written above, such as the queue
        // count, object flags and kinds.
        if (r.extra) r.extra();
    }
    void check(const Row& r, int32_t got) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(got, r.r);
        EXPECT_EQ(h16(record(uint32_t(r.p)) + 4), r.sel_after);
        EXPECT_EQ(int32_t(w32(st::kSoundCue)), r.cue);
        if (r.pushed >= 0) {
            const int16_t count = h16(st::kQueueCount);
            // The count has already moved past the new entry, so the entry is at count - 1. A
            // count of 0 means that the push filled entry 63 and wrapped.
            const uint32_t at = count == 0 ? 63 : uint32_t(count - 1);
            EXPECT_EQ(w16(st::kQueue + 2 * at), uint32_t(r.pushed));
        } else {
            // Byte offset 4 is entry 2, where a push would have gone with the count that prepare()
            // sets.
            EXPECT_EQ(w16(st::kQueue + 4), 0xEEEEu);
        }
        // The handler must hand back the stack pointer and return address it was called with,
        // whichever path it took.
        EXPECT_EQ(U32(ctx.r29), game_test::kStackTop);
        EXPECT_EQ(U32(ctx.r31), game_test::kReturnAddress);
    }
    void choosable_only(int32_t p, std::initializer_list<uint32_t> open) {
        // Everything is disabled first and the listed objects are then reopened by clearing all
        // their flags, so an empty list leaves nothing to choose.
        for (uint32_t j = 0; j < 24; ++j) disable(uint32_t(p), j);
        for (uint32_t j : open) w16(object(uint32_t(p), j) + of::kFlags, 0);
    }
};

TEST_F(PrematchButtons, StartMovesToTheConfirmingObjectThenActs) {
    // The first two rows show the usual two presses: on object 3 start only moves to object 7 and
    // returns 24; on object 7 it returns 0x423 and pushes 0x718. The last two rows bracket a
    // limit: code 0x450 leads to panel 14 when the word is 16 and stays on panel 5 when it is 15.
    const Row rows[] = {
        {"24 on 3 moves to 7", 24, 3, 0, -1, 0, nullptr, 24, 7, 0x401, -1},
        {"24 on 7 confirms", 24, 7, 0, -1, 0, nullptr, 0x423, 7, -1, 0x718},
        {"2 prompt answers 14", 2, 1, 0, -1, 0, [this] { results[0x80160C94] = 14; }, 14, 1, 0x418, 0x102},
        {"2 prompt answers 5", 2, 1, 0, -1, 0, [this] { results[0x80160C94] = 5; }, 5, 1, 0x402, 0x102},
        {"8 with a return point", 8, 2, 0, -1, 0, nullptr, 8, 2, -1, -1},
        {"10 on kind 0x637", 10, 3, 0x637, 0x431, 0, nullptr, 0x431, 3, -1, 0x30A},
        {"10 with 4 or 5 open", 10, 1, 0, 0x401, 0, [this] { choosable_only(10, {5}); }, 10, 4, 0x401, -1},
        {"10 nothing open", 10, 1, 0, 0x401, 0, [this] { choosable_only(10, {}); }, 0x200, 1, -1, 0x10A},
        {"14 on kind 0x634", 14, 2, 0x634, -1, 0, nullptr, 0x41F, 2, -1, 0x20E},
        {"14 to 8", 14, 2, 0, -1, 0, [this] { w16(object(14, 8) + of::kKind, 0x634); }, 14, 8, 0x401, -1},
        {"14 to 9", 14, 2, 0, -1, 0, nullptr, 14, 9, 0x401, -1},
        {"15 on 4", 15, 4, 0, -1, 0, nullptr, 0x200, 4, -1, 0x40F},
        {"17 on 12", 17, 12, 0, -1, 0, nullptr, 0x41D, 12, -1, 0xC11},
        {"17 to 12", 17, 3, 0, -1, 0, nullptr, 17, 12, 0x401, -1},
        {"25 on 9", 25, 9, 0, -1, 0, nullptr, 0x427, 9, -1, 0x919},
        {"26 range code", 26, 3, 0, 0x42A, 0, nullptr, 26, 14, 0x401, -1},
        {"26 other code", 26, 3, 0, 0x428, 0, nullptr, 0x428, 3, -1, 0x31A},
        {"27 code 0x434", 27, 5, 0, 0x434, 0, nullptr, 0x434, 5, -1, 0x51B},
        {"28 code 0x43A on 0x638", 28, 5, 0x638, 0x43A, 0, nullptr, 28, 21, 0x401, -1},
        {"29 code 0x43B", 29, 5, 0, 0x43B, 1, [this] { results[0x80165920] = 0x77; }, 0x77, 5, -1, -1},
        {"other panel, code 0x442", 5, 0, 0, 0x442, 0, nullptr, 0x442, 0, -1, -1},
        {"other panel, code 0x400", 5, 0, 0, 0x400, 0, nullptr, 0x400, 0, -1, -1},
        {"other panel, 0x450 with 16", 5, 2, 0, 0x450, 0, [this] { w32(0x800A35AC, 16); }, 14, 2, 0x418, 0x205},
        {"other panel, 0x450 with 15", 5, 2, 0, 0x450, 0, [this] { w32(0x800A35AC, 15); }, 5, 2, -1, -1},
    };
    for (const Row& r : rows) {
        prepare(r);
        // The action is widened with its sign, so -1 reaches the handler as 0xFFFFFFFF.
        check(r, call(func_8011F7F0, {record(uint32_t(r.p)), uint32_t(int32_t(r.action))}));
    }
}

TEST_F(PrematchButtons, StartSpecialCases) {
    // Panel 8 without a return point: this panel becomes the only one.
    Row r{"8 empty", 8, 2, 0, -1, 0, [this] { w16(st::kQueueCount, 0); }, 14, 2, 0x418, 0x208};
    prepare(r);
    check(r, call(func_8011F7F0, {record(8), 0xFFFFFFFF}));
    // The push went into entry 0 of the empty queue, which check() has already read back as 0x208.
    EXPECT_EQ(w16(st::kQueueCount), 1u);

    // A push at count 63 stores entry 63 and wraps the count to 0.
    r = {"24 at 63", 24, 7, 0, -1, 0, [this] { w16(st::kQueueCount, 63); }, 0x423, 7, -1, 0x718};
    prepare(r);
    check(r, call(func_8011F7F0, {record(24), 0xFFFFFFFF}));
    EXPECT_EQ(w16(st::kQueueCount), 0u);

    // Code 0x400 with input bit 0x2000: a flow request instead.
    r = {"0x400 with 0x2000", 5, 0, 0, 0x400, 0, [this] {
             w16(st::kInputBits, 0x2000);
             // A value other than 0 is needed here, or the check that the handler clears this word
             // would prove nothing.
             w32(0x801763F0, 9);
         }, 5, 0, -1, -1};
    prepare(r);
    check(r, call(func_8011F7F0, {record(5), 0x400}));
    EXPECT_EQ(w32(st::kFlowRequest), 70u);
    EXPECT_EQ(w32(st::kRequestArg1), 1u);
    EXPECT_EQ(w32(0x801763F0), 0u);

    // Panel 26's code 0x42D: the publication mode from the kind, then the board.
    r = {"26 0x42D", 26, 4, 0x0305, 0x42D, 0, nullptr, 0x200, 4, 0x418, 0x41A};
    prepare(r);
    check(r, call(func_8011F7F0, {record(26), 0x42D}));
    // Kind 0x0305 gives -15 - 5 = -20, the 5 being the low byte of the kind.
    EXPECT_EQ(int32_t(w32(st::kPublication)), -15 - 5);
    EXPECT_TRUE(called(0x80162A24, object(26, 0)));
    EXPECT_TRUE(called(0x8016309C, 2));
}

TEST_F(PrematchButtons, CancelMovesToTheBackObjectThenLeaves) {
    // Rows that answer 0x200 expect no push here, unlike those in the start table. The panel 10
    // rows show the order of preference: object 5 when 4 and 5 are open, object 4 when it is the
    // only one, and 0x200 when neither is.
    const Row rows[] = {
        {"15 on 2 moves to 4", 15, 2, 0, -1, 0, nullptr, 15, 4, 0x401, -1},
        {"15 on 4 goes back", 15, 4, 0, -1, 0, nullptr, 0x200, 4, -1, -1},
        {"13 with a return point", 13, 1, 0, -1, 0, nullptr, 0x200, 1, -1, -1},
        {"13 without", 13, 1, 0, -1, 0, [this] { w16(st::kQueueCount, 0); }, 14, 1, 0x418, 0x10D},
        {"21 on 7", 21, 7, 0, -1, 0, nullptr, 0x458, 7, -1, -1},
        {"21 on 6", 21, 6, 0, -1, 0, nullptr, 21, 7, 0x401, -1},
        {"22 on 1", 22, 1, 0, -1, 0, nullptr, 0x458, 1, -1, -1},
        {"3 goes back", 3, 0, 0, -1, 0, nullptr, 0x200, 0, -1, -1},
        {"34 goes back", 34, 0, 0, -1, 0, nullptr, 0x200, 0, -1, -1},
        {"16 stays", 16, 0, 0, -1, 0, nullptr, 16, 0, -1, -1},
        {"6 to 5", 6, 2, 0, -1, 0, nullptr, 6, 5, 0x401, -1},
        {"6 editing", 6, 2, 0, -1, 0, [this] { w8(object(6, 4) + of::kRequested, 1); }, 6, 2, -1, -1},
        {"10 back object 5 open", 10, 1, 0, -1, 0, [this] { choosable_only(10, {4, 5}); }, 10, 5, 0x401, -1},
        {"10 only 4 open", 10, 1, 0, -1, 0, [this] { choosable_only(10, {4}); }, 10, 4, 0x401, -1},
        {"10 none open", 10, 1, 0, -1, 0, [this] { choosable_only(10, {}); }, 0x200, 1, -1, -1},
        {"10 kind 0x638", 10, 1, 0x638, -1, 0, [this] { results[0x8015AD70] = 12; }, 12, 1, -1, 0x10A},
        {"8 first pick open", 8, 1, 0, 0x440, 0, [this] {
             w32(0x801764B8, 0xFFFFFFFF);
             w32(0x8009D5F0, 2);
             w16(object(8, 0) + of::kValue, 1);
         }, 8, 22, 0x401, -1},
        {"8 first pick made", 8, 1, 0, 0x440, 0, [this] {
             w32(0x801764B8, 3);
             results[0x80148498] = 0x441;
         }, 0x441, 1, -1, -1},
        {"12 button row", 12, 3, 0, -1, 0, [this] { w16(st::kButtonRow, 0x100); }, 12, 10, 0x401, -1},
        {"12 on 10 with 0x400", 12, 10, 0, -1, 0, [this] { w16(st::kButtonRow, 0x500); }, 12, 11, 0x401, -1},
        {"12 row without 0x100", 12, 10, 0, -1, 0, [this] { w16(st::kButtonRow, 0x200); }, 0x200, 10, -1, -1},
        {"24 slot 8 open", 24, 2, 0, -1, 0, nullptr, 24, 8, 0x401, -1},
        {"24 cancel object, value 0", 24, 7, 0x634, -1, 0, nullptr, 0x200, 7, -1, -1},
        {"26 sel 9", 26, 9, 0, -1, 0, nullptr, 0x200, 9, -1, -1},
        {"26 to 15", 26, 2, 0, -1, 0, nullptr, 26, 15, 0x401, -1},
        {"27 kind 0x637", 27, 8, 0x637, -1, 0, [this] { disable(27, 10); }, 27, 9, 0x401, -1},
        {"27 otherwise back", 27, 8, 0, -1, 0, nullptr, 0x200, 8, -1, -1},
        {"29 to 13", 29, 2, 0, -1, 0, nullptr, 29, 13, 0x401, -1},
    };
    for (const Row& r : rows) {
        prepare(r);
        check(r, call(func_801201A0, {record(uint32_t(r.p)), object(uint32_t(r.p), uint32_t(r.sel))}));
    }
}

TEST_F(PrematchButtons, CancelUndoesEditsInProgress) {
    // Panel 14 on an edited row: the text entry's byte goes back, the row is redrawn.
    // r stays 14, so the exit's 0x418 follows the edit's 0x403.
    Row r{"14 edit", 14, 3, 0, 0x41C, 1, [this] { w16(0x801181C8, 0x1234); }, 14, 3, 0x418, -1};
    prepare(r);
    check(r, call(func_801201A0, {record(14), object(14, 3)}));
    // The requested value is one byte, so only the low half of the halfword 0x1234 arrives.
    EXPECT_EQ(w8(object(14, 3) + of::kRequested), 0x34);
    EXPECT_TRUE(called(0x801494CC, 14));

    // Panel 24 on its cancel object with object 7's value 3: the prompt's answer, slot words cleared.
    r = {"24 value 3", 24, 5, 0x638, -1, 0, [this] {
             w16(object(24, 7) + of::kValue, 3);
             results[0x8015FEE0] = 9;
             // The four words start at 5, so that finding -1 in them afterwards shows that the
             // handler cleared them.
             for (uint32_t i = 0; i < 4; ++i) w32(0x80119118 + 4 * i, 5);
         }, 9, 5, -1, -1};
    prepare(r);
    check(r, call(func_801201A0, {record(24), object(24, 5)}));
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(w32(0x80119118 + 4 * i), 0xFFFFFFFFu);
    EXPECT_TRUE(called(0x8015FEE0, uint32_t(-2)));

    // Group edit on panel 19: the edit mode turns negative and the group edit ends.
    for (const int32_t after : {0x81, -0x82}) {
        // The two values cover both exits: with 0x81 left in the mode word the handler returns
        // 0x200, with -0x82 it stays on panel 19. The cue and the two words checked below are the
        // same either way.
        r = {"19 edit", 19, 2, 0, -1, 0, [this, after] {
                 w32(st::kGroupEditMode, 0x82);
                 group_edit_after = after;
             }, after == 0x81 ? 0x200 : 19, 2, 0x403, -1};
        prepare(r);
        check(r, call(func_801201A0, {record(19), object(19, 2)}));
        EXPECT_EQ(int32_t(w32(st::kPublication)), -2);
        EXPECT_EQ(int32_t(w32(0x8011911C)), -2);
    }

    // Panel 19 on a roster object (kind 0x3280..0x32FF): the row's saved value back.
    r = {"19 roster object", 19, 2, 0x32A5, -1, 0, [this] {
             // The saved halfword is at +0x7C and the live one at +0x7A; cancel copies the first
             // over the second.
             w16(object(19, 2) + 0x7C, 0x55);
         }, 19, 2, 0x403, -1};
    prepare(r);
    check(r, call(func_801201A0, {record(19), object(19, 2)}));
    EXPECT_EQ(w16(object(19, 2) + 0x7A), 0x55u);
    EXPECT_TRUE(called(0x8014D830, 19));
}

} // namespace
