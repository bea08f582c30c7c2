// Screen 26's tabs: the categories a tab lays out on objects 0-7, the tab
// and label moves on opening and closing, the restricted layout; and the
// copy of one category into another.
#include "prematch_screen26_fixture.hpp"

GAME_DECL(80161B88);
GAME_DECL(80162124);

namespace {

using namespace prematch_screen26_test;

// The tab tests call func_80161B88 with a positive code to open a tab and with its negative to
// close it, then read the outcome from the halfwords of objects 0 to 15.
class PrematchScreen26Tabs : public Screen26Test {
protected:
    void prepare() override {
        // Category k holds k + 1, so a value can't be mistaken for an index: category 4 holds 5
        // and category 9 holds 10, the numbers the copy test looks for. The list answer is keyed
        // by category and value, and its second argument comes back as the group at +0x78.
        for (uint32_t k = 0; k < 26; ++k) {
            w8(kCommitted + k, uint8_t(k + 1));
            lists[{k, int32_t(k + 1)}] = list_answer(9, k % 4, 2);
        }
        // 0xFF is read as a signed byte, so this category's list is looked up under -1. Its group
        // is 2, not 3 % 4 = 3, which proves that the entry for -1 was the one used.
        w8(kCommitted + 3, 0xFF); // a category without a value yet
        lists[{3, -1}] = list_answer(9, 2, 0);
        // Current entry 2 has id 0x1234.
        w16(0x8017838A, 2);
        w16(0x800A4184 + 24, 0x1234);
        // Labels 14 and 15 centred at (-9 + 4) / 2, truncated towards zero.
        w16(kLayouts + 8 * 14, uint16_t(-9));
        w16(kLayouts + 8 * 15, 4);
        // The 0xA5 in the high byte must survive, and F in bits 4 to 7 is a transition number that
        // these tests never expect to be written, so a new transition shows. Of the low bits, 0
        // means out of play, 1 hidden and 3 dimmed; here just bit 2 is set.
        for (uint32_t k = 0; k < 16; ++k) w16(obj(k) + 0x4A, 0xA5F4);
    }
};

TEST_F(PrematchScreen26Tabs, OpeningLaysOutTheTabsCategories) {
    struct Case {
        uint32_t code, tab, first, last;
        uint8_t layout; // object 11's byte +0x4C
        int32_t layout_call; // a0 of the layout switch, -1 none
    };
    // Code 1065 appears twice because object 11's layout byte picks its range: 0 gives categories
    // 13 to 19, 1 gives 20 to 24.
    const Case cases[] = {
        {1066, 12, 0, 5, 0, -1},
        {1067, 13, 6, 12, 0, -1},
        {1065, 11, 13, 19, 0, 0},
        {1065, 11, 20, 24, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code + 100 * c.layout);
        reset();
        w8(obj(11) + 0x4C, c.layout);
        call(func_80161B88, {c.code});

        const auto layout_calls = calls_to(0x80161264);
        if (c.layout_call < 0) {
            EXPECT_TRUE(layout_calls.empty());
        } else {
            ASSERT_EQ(layout_calls.size(), 1u);
            EXPECT_EQ(layout_calls[0].a0, uint32_t(c.layout_call));
        }
        ASSERT_EQ(calls_to(0x8000A524).size(), 1u);
        EXPECT_EQ(calls_to(0x8000A524)[0].a0, 0x1234u) << "class test of the current entry";

        // Categories 13 to 19 fill seven objects and leave object 7 over; 20 to 24 fill five and
        // leave 5 to 7 over. A spare object gets kind 0xFFFF and gains bit 0, and its transition
        // bits stay as they were.
        const uint32_t n = c.last - c.first + 1;
        for (uint32_t j = 0; j < 8; ++j) {
            SCOPED_TRACE(j);
            const uint32_t o = obj(j);
            if (j >= n) {
                EXPECT_EQ(w16(o + 0x60), 0xFFFF);
                EXPECT_EQ(w16(o + 0x4A), 0xA5F5) << "out of play";
                continue;
            }
            const uint32_t k = c.first + j;
            EXPECT_EQ(w16(o + 0x60), 0x5500 + k);
            EXPECT_EQ(w16(o + 0x62), k == 3 ? 0xFFFF : k + 1) << "committed value, sign-extended";
            EXPECT_EQ(w16(o + 0x78), k == 3 ? 2 : k % 4) << "group of the value";
            EXPECT_EQ(f32(o + 0x44), float(200 + c.tab)) << "starts at the tab";
            EXPECT_EQ(w8(o + 0x56), 255);
            EXPECT_EQ(w16(o + 0x4A), 0xA550) << "in play, transition 5, not dimmed";
            EXPECT_EQ(pair(o), kPair5);
            EXPECT_EQ(scene_calls(o), std::vector<int32_t>{0});
        }
        for (uint32_t t = 11; t <= 13; ++t) {
            SCOPED_TRACE(t);
            const uint32_t o = obj(t);
            if (t != c.tab) {
                EXPECT_EQ(w16(o + 0x4A), 0xA5F6) << "hidden";
                continue;
            }
            EXPECT_EQ(f32(o + 0x44), -48.0f);
            EXPECT_EQ(w16(o + 0x4A), 0xA51C) << "transition 1, bit 3 set, state bits kept";
            EXPECT_EQ(pair(o), kPair1);
            EXPECT_EQ(scene_calls(o), std::vector<int32_t>{-4});
        }
        EXPECT_EQ(w16(obj(14) + 0x62), 1);
        EXPECT_EQ(w16(obj(14) + 0x60), 1588);
        // Label 14 now stands alone: label 15 gains bit 1 (4 becomes 6), and both are put at the
        // midpoint -2.
        EXPECT_EQ(w16(obj(14) + 0x4A), 0xA514);
        EXPECT_EQ(w16(obj(15) + 0x4A), 0xA516);
        EXPECT_EQ(f32(obj(14) + 0x40), -2.0f);
        EXPECT_EQ(f32(obj(15) + 0x40), -2.0f);
        EXPECT_EQ(focus(), 0u);
    }
}

TEST_F(PrematchScreen26Tabs, RestrictedLayoutDimsTheCategoriesAndFocusesTheLabel) {
    // Mode 4 is the restricted one. The class test is skipped, the categories get bit 3 (0xA558
    // instead of 0xA550), label 14 keeps its kind, and the focus goes to that label instead of the
    // first category.
    w32(0x80179060, 4);
    w16(obj(14) + 0x60, 0x634);
    call(func_80161B88, {1066});
    EXPECT_TRUE(calls_to(0x8000A524).empty());
    for (uint32_t j = 0; j < 6; ++j) EXPECT_EQ(w16(obj(j) + 0x4A), 0xA558) << j;
    EXPECT_EQ(w16(obj(14) + 0x60), 0x634);
    EXPECT_EQ(w16(obj(15) + 0x4A), 0xA5F4);
    EXPECT_EQ(focus(), 14u);
}

TEST_F(PrematchScreen26Tabs, ClosingFoldsTheCategoriesIntoTheTab) {
    for (const int32_t restricted : {0, 1}) {
        SCOPED_TRACE(restricted);
        reset();
        if (restricted) w32(0x80179060, 4);
        for (uint32_t k : {11u, 12u, 15u}) w16(obj(k) + 0x4A, 0xA5F6);
        w16(obj(14) + 0x62, 1);
        w16(obj(14) + 0x60, 0x634);
        call(func_80161B88, {uint32_t(-1067)});
        EXPECT_EQ(w16(obj(14) + 0x62), 0);
        EXPECT_EQ(w16(obj(13) + 0x4A), 0xA554) << "transition 5 with bit 3 cleared";
        EXPECT_EQ(pair(obj(13)), kPair5);
        EXPECT_EQ(w16(obj(11) + 0x4A), 0xA5F4) << "shown again";
        EXPECT_EQ(w16(obj(12) + 0x4A), 0xA5F4);
        EXPECT_EQ(focus(), 13u);
        for (uint32_t j = 0; j < 8; ++j) {
            SCOPED_TRACE(j);
            // Tab 13 holds categories 6 to 12, seven of them, so object 7 is left alone.
            if (j < 7) {
                EXPECT_EQ(w16(obj(j) + 0x4A), 0xA534) << "transition 3";
                EXPECT_EQ(pair(obj(j)), kPair1);
                EXPECT_EQ(f32(obj(j) + 0x44), 213.0f);
                EXPECT_EQ(scene_calls(obj(j)), std::vector<int32_t>{0});
            } else {
                EXPECT_EQ(w16(obj(j) + 0x4A), 0xA5F4);
            }
        }
        if (restricted) {
            EXPECT_EQ(w16(obj(14) + 0x60), 0x634);
            EXPECT_EQ(w16(obj(15) + 0x4A), 0xA5F6);
        } else {
            EXPECT_EQ(w16(obj(14) + 0x60), 1591);
            EXPECT_EQ(w16(obj(14) + 0x4A), 0xA554);
            EXPECT_EQ(w16(obj(15) + 0x4A), 0xA554) << "bit 1 cleared too";
            EXPECT_EQ(pair(obj(15)), kPair5);
        }
        EXPECT_TRUE(calls_to(0x80161264).empty());
    }
}

TEST_F(PrematchScreen26Tabs, OtherCodesChangeNothing) {
    set_focus(5);
    // 1064 and 1068 lie just outside the opening codes 1065 to 1067, and -1068 just past the
    // closing ones.
    for (const uint32_t code : {0u, 1064u, 1068u, uint32_t(-1068)}) {
        call(func_80161B88, {code});
        for (uint32_t k = 0; k < 16; ++k) EXPECT_EQ(w16(obj(k) + 0x4A), 0xA5F4) << code;
        EXPECT_EQ(focus(), 5u);
    }
    EXPECT_TRUE(calls.empty());
}

TEST_F(PrematchScreen26Tabs, CopyOfOneCategoryIntoAnother) {
    // Category 4 on object 1, category 9 on object 6; objects 7 and 8 hold
    // stale kinds behind an object out of play.
    for (uint32_t j = 0; j <= 8; ++j) {
        w16(obj(j) + 0x4A, 0xA5F0);
        w16(obj(j) + 0x60, uint16_t(0x5500 + 20 + j));
    }
    w16(obj(1) + 0x60, 0x5504);
    w16(obj(6) + 0x60, 0x5509);
    w16(obj(6) + 0x62, 0x0033);
    // Each category has two index bytes: category 9's are at 18 and 19, and they must arrive at
    // category 4's, 8 and 9.
    w8(kIndices + 18, 0x21);
    w8(kIndices + 19, 0x12);
    call(func_80162124, {4, 9});
    EXPECT_EQ(w16(obj(1) + 0x62), 0x33);
    EXPECT_EQ(w8(kCommitted + 4), 10);
    EXPECT_EQ(w8(kIndices + 8), 0x21);
    EXPECT_EQ(w8(kIndices + 9), 0x12);
    EXPECT_EQ(w8(kEntries + 3 * entry_of(4)), 10);
    const auto slots = calls_to(0x801610C8);
    ASSERT_EQ(slots.size(), 1u);
    EXPECT_EQ(slots[0].a0, 4u);
    EXPECT_EQ(slots[0].a1, 3u);
    EXPECT_EQ(slots[0].a2, kIndices + 8);

    // The source behind an object out of play is not found: nothing copied.
    reset();
    for (uint32_t j = 0; j <= 8; ++j) w16(obj(j) + 0x60, uint16_t(0x5500 + 20 + j));
    w16(obj(1) + 0x60, 0x5504);
    w16(obj(6) + 0x60, 0x5509);
    w16(obj(6) + 0x62, 0x0033);
    // The search ends at object 4, whose bit 1 is set, so it never reaches the source on object 6.
    // The target on object 1 lies before that point, yet category 4 must keep its 5: there is no
    // half copy.
    for (uint32_t j = 0; j <= 8; ++j) w16(obj(j) + 0x4A, j == 4 ? 2 : 0);
    call(func_80162124, {4, 9});
    EXPECT_EQ(w16(obj(1) + 0x62), 0);
    EXPECT_EQ(w8(kCommitted + 4), 5);
    EXPECT_TRUE(calls_to(0x801610C8).empty());
}

} // namespace
