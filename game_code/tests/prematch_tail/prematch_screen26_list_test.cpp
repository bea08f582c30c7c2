// Screen 26's value list and colour object: where a list opens, taking its
// entry into the colour object, closing the colour object, the commit, and
// closing the list with and without its choice (values out of range reset,
// colour slots stored back, shared colours mirrored).
#include "prematch_screen26_fixture.hpp"

// Follows one category through its list: opening it, trying an entry, visiting the colour object,
// and closing with the choice kept or dropped. 801624E8 takes a category to open its list, -1 to
// go on to the colour object and -2 to come back; 8016309C closes the list, with 1 to confirm and
// 0 to cancel. Object 9 is the list and names its opener in field 0x62, and object 10 is the
// colour object. The entry being tried goes into the value entries at once, while the committed
// byte changes only on confirm, which is what lets cancel restore the old value.
GAME_DECL(801624E8);
GAME_DECL(80162A24);
GAME_DECL(8016309C);

namespace {

using namespace prematch_screen26_test;

class PrematchScreen26List : public Screen26Test {
protected:
    // Runs inside reset(), so a test that resets halfway gets this layout back and must plant its
    // own state again. The low byte of field 0x60 is the category, and object 7 has none. Value
    // list entry n reads 0x80 + n, which keeps entries distinct from the small starting values.
    void prepare() override {
        // Tab 1067 is open: categories 6-12 on objects 0-6.
        for (uint32_t j = 0; j < 8; ++j) {
            w16(obj(j) + 0x60, j < 7 ? uint16_t(0x5506 + j) : 0xFFFF);
            w16(obj(j) + 0x62, uint16_t(j + 1));
            w16(obj(j) + 0x4A, 0x0050);
            f32(obj(j) + 0x40, float(j));
            f32(obj(j) + 0x44, float(50 + j));
        }
        for (uint32_t i = 0; i < 64; ++i) w8(kValueList + i, uint8_t(0x80 + i));
    }
    // Category 8's list, opened by object 2 with 9 entries of group 1 and
    // now showing 20 entries of group 4, the cursor on entry 6.
    void list_opened_by_object_2() {
        set_list(8, 20, 4, 0, 6);
        w16(obj(9) + 0x62, 2);
        w16(obj(9) + 0x7A, 9);
        w16(obj(9) + 0x7C, 1);
        // The high bit marks the object whose list is open; the low byte still holds its value, 3.
        w16(obj(2) + 0x62, 0x8003);
    }
};

TEST_F(PrematchScreen26List, OpeningPlacesThePositionOnAPageOfEight) {
    struct Case {
        uint32_t count, position, first, cursor;
    };
    // Positions below 8 stay on the first page. Later ones become the first row themselves, as
    // long as a full page still fits: with 20 entries the last start is 20 - 8 = 12, so position
    // 15 gets cursor 3. Nine entries allow only start 1, and five fit on one page.
    const Case cases[] = {
        {20, 15, 12, 3}, {20, 12, 12, 0}, {20, 9, 9, 0}, {20, 8, 8, 0},
        {20, 7, 0, 7},   {20, 0, 0, 0},   {9, 8, 1, 7},  {5, 4, 0, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " entries at " << c.position);
        reset();
        set_focus(1);
        // Must follow reset(), which clears the answers. The 2 in the key is object 1's current
        // value, which the open passes to the builder to find its position.
        lists[{7, 2}] = list_answer(c.count, 3, c.position);
        call(func_801624E8, {7});
        EXPECT_EQ(w16(obj(9) + 0x74), c.first);
        EXPECT_EQ(w8(obj(9) + 0x4C), c.cursor);
        EXPECT_EQ(w16(obj(9) + 0x76), c.count);
        EXPECT_EQ(w16(obj(9) + 0x7A), c.count);
    }
}

TEST_F(PrematchScreen26List, OpeningMovesTheCategoryAndShowsListAndColours) {
    set_focus(1);
    w16(obj(1) + 0x4A, 0x1234);
    w16(obj(14) + 0x4A, 0);
    w16(obj(10) + 0x4A, 0x00F7);
    lists[{7, 2}] = list_answer(20, 3, 15);
    call(func_801624E8, {7});

    const uint32_t l = obj(9), s = obj(1), c = obj(10);
    EXPECT_EQ(w16(l + 0x60), 0x5707);
    EXPECT_EQ(w16(l + 0x62), 1) << "the opener";
    EXPECT_EQ(w8(l + 0x56), 255);
    // Only the transition digit changes, from 3 to 5; the other digits are the opener's.
    EXPECT_EQ(w16(l + 0x4A), 0x1254) << "the opener's flags, transition 5";
    EXPECT_EQ(pair(l), kPair5);
    EXPECT_EQ(f32(l + 0x40), 1.0f) << "starts on the opener";
    EXPECT_EQ(f32(l + 0x44), 51.0f);
    for (uint32_t at : {l + 0x78, l + 0x7C, s + 0x78}) EXPECT_EQ(w16(at), 3) << std::hex << at;

    EXPECT_EQ(w16(s + 0x62), 0x8002);
    // Object k's layout is (10 * k + 3, 200 + k), so (93, 209) is object 9's place: the list
    // starts where the opener stood and the opener takes the list's place.
    EXPECT_EQ(f32(s + 0x40), 93.0f) << "the list's home";
    EXPECT_EQ(f32(s + 0x44), 209.0f);
    EXPECT_EQ(mode(s), 1u);
    EXPECT_EQ(pair(s), kPair1);

    for (uint32_t j = 0; j < 8; ++j) {
        SCOPED_TRACE(j);
        if (j == 1) {
            EXPECT_TRUE(scene_calls(obj(j)).empty());
            continue;
        }
        EXPECT_EQ(w16(obj(j) + 0x4A) & 2, 2) << "hidden";
        EXPECT_EQ(scene_calls(obj(j)), std::vector<int32_t>{1});
    }
    EXPECT_EQ(scene_calls(kMarker), std::vector<int32_t>{-1});
    EXPECT_EQ(focus(), 9u);

    EXPECT_EQ(w16(c + 0x60), 0x5407);
    EXPECT_EQ(w8(c + 0x56), 255);
    EXPECT_EQ(w16(c + 0x62), 0x200);
    // The low flag digit 7 is cleared and the transition digit becomes 5, whatever an earlier use
    // left there.
    EXPECT_EQ(w16(c + 0x4A), 0x0050);
    EXPECT_EQ(f32(c + 0x40), 103.0f);
    EXPECT_EQ(f32(c + 0x44), 51.0f) << "level with the list";
    EXPECT_EQ(calls_to(0x80162318).size(), 1u);
    EXPECT_EQ(w16(obj(14) + 0x4A), 2);
    EXPECT_EQ(w32(kSound), 1048u);
}

TEST_F(PrematchScreen26List, EntryIntoTheColourObjectAndBack) {
    // First row 2 plus cursor 3 is entry 5, which reads 0x85 in the value list.
    set_list(7, 20, 3, 2, 3);
    w16(obj(9) + 0x62, 1);
    w16(obj(10) + 0x62, 0x0325);
    w8(obj(10) + 0x4C, 2);
    w8(kCommitted + 7, 0x11);
    call(func_801624E8, {uint32_t(-1)});
    EXPECT_EQ(w16(obj(1) + 0x62), 0x85) << "entry 5 of the list";
    EXPECT_EQ(w8(kEntries + 3 * entry_of(7)), 0x85);
    EXPECT_EQ(f32(obj(9) + 0x40), 1.0f);
    EXPECT_EQ(mode(obj(9)), 3u);
    EXPECT_EQ(w8(obj(10) + 0x4C), 0);
    EXPECT_EQ(w16(obj(10) + 0x62), 0x0025);
    EXPECT_EQ(mode(obj(10)), 5u);
    EXPECT_EQ(calls_to(0x80162318).size(), 1u);
    EXPECT_EQ(focus(), 10u);
    EXPECT_EQ(w8(kCommitted + 7), 0x11) << "not committed yet";

    // Closing the colour object: the category shows its committed value
    // again and the colour slots go into the value entries.
    reset();
    set_list(7, 20, 3, 2, 4);
    w16(obj(9) + 0x62, 1);
    w16(obj(9) + 0x4A, 0xABCD);
    w16(obj(10) + 0x60, 0x5407);
    w8(kCommitted + 7, 0x11);
    call(func_801624E8, {uint32_t(-2)});
    EXPECT_EQ(w16(obj(9) + 0x4A), 0xAB10);
    EXPECT_EQ(pair(obj(9)), kPair5);
    EXPECT_EQ(w8(obj(9) + 0x56), 255);
    // The object and the value entry part here: the object shows the committed 0x11, still marked
    // as opener, while the entry takes 0x86 from list position 2 + 4 = 6.
    EXPECT_EQ(w16(obj(1) + 0x62), 0x8011);
    EXPECT_EQ(w8(kEntries + 3 * entry_of(7)), 0x86);
    EXPECT_EQ(w16(obj(10) + 0x62), 0x100);
    const auto slots = calls_to(0x801610C8);
    ASSERT_EQ(slots.size(), 1u);
    EXPECT_EQ(slots[0].a0, 7u);
    EXPECT_EQ(slots[0].a1, 0x100u);
    EXPECT_EQ(slots[0].a2, obj(10) + 0x74);
    EXPECT_EQ(mode(obj(10)), 1u);
    EXPECT_EQ(pair(obj(10)), kPair1);
}

TEST_F(PrematchScreen26List, CommitAnswersTheChangeTest) {
    // Position 10 + 1 = 11 gives the value 0x8B. The commit hands back the change test's answer
    // unaltered, hence the unusual -1.
    set_list(9, 20, 0, 10, 1);
    change_answer = -1;
    EXPECT_EQ(call(func_80162A24, {}), -1);
    EXPECT_EQ(w8(kEntries + 3 * entry_of(9)), 0x80 + 11);
    ASSERT_EQ(calls_to(0x80162318).size(), 1u);
    EXPECT_EQ(calls_to(0x80162318)[0].a0, obj(10));
    EXPECT_EQ(calls_to(0x800FD26C).size(), 1u);
}

TEST_F(PrematchScreen26List, ConfirmTakesTheEntryAndResetsValuesOutOfRange) {
    list_opened_by_object_2();
    // Category 10 (object 4) and category 25 (laid out nowhere) hold values
    // beyond their counts; object 5's value happens to equal 10.
    w8(kCommitted + 10, 7);
    w8(kCommitted + 25, 3);
    // A count of 7 allows values 0 to 6, so a committed 7 is just out of range. Category 25 shows
    // that the check also covers categories without an object on the open tab.
    value_counts[10] = 7;
    value_counts[25] = 2;
    value_counts[8] = 0x87; // the new value itself is in range
    for (uint32_t j : {4u, 5u}) {
        w16(obj(j) + 0x76, 0x44);
        w16(obj(j) + 0x78, 0x55);
    }
    w16(obj(5) + 0x62, 10);
    call(func_8016309C, {1});

    EXPECT_EQ(w16(obj(2) + 0x62), 0x86);
    EXPECT_EQ(w8(kCommitted + 8), 0x86);
    // The list's saved count and group move on to those of the confirmed entry, so they no longer
    // describe the state at opening.
    EXPECT_EQ(w16(obj(9) + 0x7A), 20);
    EXPECT_EQ(w16(obj(9) + 0x7C), 4);
    EXPECT_EQ(w8(kCommitted + 10), 0);
    EXPECT_EQ(w8(kCommitted + 25), 0);
    for (uint32_t at : {0x62u, 0x76u, 0x78u}) EXPECT_EQ(w16(obj(4) + at), 0) << std::hex << at;
    EXPECT_EQ(w16(obj(5) + 0x62), 10) << "only the object of the reset category";
    EXPECT_EQ(w16(obj(5) + 0x78), 0x55);
    EXPECT_EQ(calls_to(0x80161464).size(), 1u);
    EXPECT_EQ(calls_to(0x800FD680).size(), 26u);
    EXPECT_EQ(w8(kEntries + 3 * entry_of(8)), 0) << "the value entries are rebuilt elsewhere";
}

TEST_F(PrematchScreen26List, CancelRestoresTheValueAndTheGroup) {
    list_opened_by_object_2();
    w8(kCommitted + 8, 3);
    w8(kCommitted + 10, 7);
    value_counts[10] = 7;
    // Stands for the tried entry that cancel has to overwrite. The count 9 and group 1 come back
    // from the list's fields 0x7A and 0x7C, where opening saved them.
    w8(kEntries + 3 * entry_of(8), 0x86);
    call(func_8016309C, {0});

    EXPECT_EQ(w16(obj(2) + 0x62), 3) << "its own low byte";
    EXPECT_EQ(w8(kCommitted + 8), 3);
    EXPECT_EQ(w8(kEntries + 3 * entry_of(8)), 3);
    EXPECT_EQ(w16(obj(2) + 0x76), 9);
    EXPECT_EQ(w16(obj(2) + 0x78), 1);
    EXPECT_EQ(w16(obj(9) + 0x4A) & 2, 2);
    EXPECT_EQ(w8(kCommitted + 10), 7) << "no range check on cancel";
    EXPECT_TRUE(calls_to(0x800FD680).empty());
    EXPECT_TRUE(calls_to(0x80161464).empty());
}

TEST_F(PrematchScreen26List, ClosingPutsObjectsBackAndStoresTheColourSlots) {
    list_opened_by_object_2();
    for (uint32_t j = 0; j < 8; ++j) w16(obj(j) + 0x4A, 0x0052);
    w16(obj(14) + 0x4A, 0x0002);
    // The colour object of category 8: slots 1, 3 and 4 from offset 6.
    const uint32_t c = obj(10);
    w16(c + 0x60, 0x5408);
    // The low bits 0x1A name slots 1, 3 and 4. The object keeps its indices packed as three bytes,
    // and closing spreads them out: 0x21 goes to 6 + 1, 0x22 to 6 + 3 and 0x23 to 6 + 4. The 0xEE
    // bytes reveal a write to any other slot.
    w16(c + 0x62, 0x011A);
    w8(row(8) + 6, 6);
    w8(row(8) + 7, 3);
    for (uint32_t i = 0; i < 6; ++i) w8(kIndices + 6 + i, 0xEE);
    for (uint32_t n = 0; n < 3; ++n) w8(c + 0x74 + n, uint8_t(0x21 + n));
    call(func_8016309C, {1});

    const uint8_t stored[] = {0xEE, 0x21, 0xEE, 0x22, 0x23, 0xEE};
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(w8(kIndices + 6 + i), stored[i]) << i;
    EXPECT_EQ(w16(c + 0x62), 0x021A) << "a fresh colour object is marked shown";
    EXPECT_EQ(f32(c + 0x40), 103.0f);
    EXPECT_EQ(f32(c + 0x44), 202.0f) << "the opener's home";
    EXPECT_EQ(mode(c), 3u);
    // Object 2's layout place is (23, 202): the list goes back to where its opener belongs.
    EXPECT_EQ(f32(obj(9) + 0x40), 23.0f);
    EXPECT_EQ(f32(obj(9) + 0x44), 202.0f);
    EXPECT_EQ(mode(obj(9)), 3u);
    EXPECT_EQ(mode(obj(2)), 5u);
    EXPECT_EQ(pair(obj(2)), kPair5);
    for (uint32_t j = 0; j < 8; ++j) {
        SCOPED_TRACE(j);
        if (j == 2) {
            EXPECT_TRUE(scene_calls(obj(j)).empty());
            continue;
        }
        EXPECT_EQ(w16(obj(j) + 0x4A), 0x0050) << "shown again";
        EXPECT_EQ(scene_calls(obj(j)), std::vector<int32_t>{0});
    }
    EXPECT_EQ(w16(obj(14) + 0x4A), 0);
    EXPECT_EQ(scene_calls(kMarker), std::vector<int32_t>{0});
    EXPECT_TRUE(calls_to(0x80161464).empty());
}

TEST_F(PrematchScreen26List, SharedColoursAreMirrored) {
    struct Case {
        uint32_t k, to, from;
    };
    const Case cases[] = {
        {13, 0x80119140, 0x8011915A}, {0, 0x8011915A, 0x80119140},
        {15, 0x80119160, 0x8011915E}, {16, 0x8011915E, 0x80119160},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.k);
        reset();
        set_list(c.k, 20, 0, 0, 0);
        // Each cell starts with the low byte of its own address, so a copy shows its source: for
        // category 13 the cell at 0x80119140 ends up as 0x5A. The mirroring must happen on cancel
        // too, which is what the call below asks for.
        for (uint32_t a : {0x80119140u, 0x8011915Au, 0x8011915Eu, 0x80119160u}) w8(a, uint8_t(a));
        call(func_8016309C, {0});
        for (uint32_t a : {0x80119140u, 0x8011915Au, 0x8011915Eu, 0x80119160u})
            EXPECT_EQ(w8(a), a == c.to ? uint8_t(c.from) : uint8_t(a)) << std::hex << a;
    }
    // Other categories mirror nothing.
    reset();
    set_list(3, 20, 0, 0, 0);
    for (uint32_t a : {0x80119140u, 0x8011915Au, 0x8011915Eu, 0x80119160u}) w8(a, uint8_t(a));
    call(func_8016309C, {0});
    for (uint32_t a : {0x80119140u, 0x8011915Au, 0x8011915Eu, 0x80119160u}) EXPECT_EQ(w8(a), uint8_t(a));
}

} // namespace
