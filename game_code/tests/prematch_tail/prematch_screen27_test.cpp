// Screen 27 of the pre-match tail: entering it (plain and as screen 29's
// picker), keeping the value array, opening and closing the three nested
// lists, the picker's choice, the per-frame step and the front-end flow's
// moves of lists 7 and 8. Synthetic objects, layouts, byte lists and value
// arrays; the front-end framework's list routines, the scene logic's
// object helper, the list scroll and the class lookup are fakes.
#include "game_test_kit.hpp"

GAME_DECL(801634F4);
GAME_DECL(80163834);
GAME_DECL(80163870);
GAME_DECL(80164288);
GAME_DECL(801645B8);

namespace {

using namespace game_test;

constexpr uint32_t kObjects = 0x80300000, kLayouts = 0x80302000, kByteList = 0x80303000;
constexpr uint32_t kKept = 0x80304000, kWorking = 0x80305000, kBlock = 0x80306000;
constexpr uint32_t kPickerObjects = 0x80307000, kLayerObjects = 0x80308000;
// 0xFFFFFFFF in kSound means that no sound has been asked for, and bit 15 of kValue makes the step
// answer on its own.
constexpr uint32_t kFocus = 0x8017872C, kValue = 0x80178732, kSound = 0x80179118, kInput = 0x80119286;
constexpr uint32_t kQueueCount = 0x80176628, kMode = 0x80179060;

// k may be -1: the product wraps and the sum lands 136 bytes below the block, at 0x802FFF78, as a
// signed index would.
uint32_t object(int32_t k) { return kObjects + 136 * uint32_t(k); }
uint32_t layout(int32_t k) { return kLayouts + 16 * uint32_t(k); }

class PrematchScreen27 : public GameCodeTest {
protected:
    // The fakes read these when they are called, so a test can change an answer between two calls
    // without setting up a fake again.
    int32_t class_answer = 0, scrolled = 0, count = 0, position = 0, second_kind = 0, acted = 0;
    void SetUp() override {
        GameCodeTest::SetUp();
        w32(0x8017873C, kObjects);
        w32(0x80118E00, kByteList);
        w32(0x8017905C, kKept);
        w32(0x80119110, kWorking);
        w32(0x80176630, kBlock);
        w32(0x801789AC, kPickerObjects);
        w32(0x80178C1C, kLayerObjects);
        // The loop starts at -1 for the step test's focus before the items. The homes follow from
        // k: list 7 is at x 100 + 70 = 170 and y -20 - 7 = -27, and its third halfword, 60 + 7 =
        // 67, turns up at +0x5C. Later expectations come from these sums.
        for (int32_t k = -1; k < 12; ++k) {
            for (uint32_t i = 0; i < 136; i += 4) w32(object(k) + i, 0);
            w32(object(k) + 0x64, layout(k));
            w16(layout(k), uint16_t(int16_t(100 + 10 * k)));
            w16(layout(k) + 2, uint16_t(int16_t(-20 - k)));
            w16(layout(k) + 4, uint16_t(60 + k));
        }
        w16(layout(10), uint16_t(int16_t(-301))); // labels 9 and 10 centre at (190 - 301) / 2 = -55
        for (uint32_t i = 0; i < 256; ++i) w8(kByteList + i, uint8_t(i + 1));
        w16(0x8017838A, 0);
        w16(0x800A4184, 0x0301);
        w32(kMode, 1);
        w16(kValue, 0);
        w16(kFocus, 0);
        w16(kQueueCount, 2);
        w32(kSound, 0xFFFFFFFF);
        fake(0x8000A524, [this](uint8_t*, zarnet_context* c) { c->r2 = class_answer; });
        fake(0x80162AC4, [this](uint8_t*, zarnet_context* c) { c->r2 = scrolled; });
        for (uint32_t list : {0x800FF0F8u, 0x800FF1A4u, 0x800FF40Cu})
            fake(list, [this](uint8_t*, zarnet_context* c) { c->r2 = count; });
        fake(0x800FF7E4, [this](uint8_t*, zarnet_context* c) { c->r2 = position; });
        fake(0x800FFEA0, [this](uint8_t*, zarnet_context* c) { c->r2 = second_kind; });
        fake(0x8010006C, [this](uint8_t*, zarnet_context* c) { c->r2 = acted; });
        for (uint32_t f : {0x800FDFA8u, 0x80100204u, 0x8011A2E0u, 0x800FFCD0u, 0x800FF6A4u}) fake(f);
    }
    int32_t action(int32_t code) {
        calls.clear();
        return call(func_80163870, {uint32_t(code)});
    }
    int32_t step() {
        calls.clear();
        return call(func_80164288, {});
    }
    uint16_t flags(int32_t k) const { return w16(object(k) + 0x4A); }
    float x(int32_t k) const { return f32(object(k) + 0x40); }
    float y(int32_t k) const { return f32(object(k) + 0x44); }
    // The a0 and a1 of the calls come out flat and in call order, so one comparison checks the
    // arguments, the number of calls and their order: {7, 9} is a single call.
    std::vector<uint32_t> args_of(uint32_t vram) const {
        std::vector<uint32_t> out;
        for (const auto& c : calls_to(vram)) {
            out.push_back(c.a0);
            out.push_back(c.a1);
        }
        return out;
    }
};

TEST_F(PrematchScreen27, EnterLaysOutTheItems) {
    struct Case {
        const char* name;
        int32_t mode, answer;
        uint16_t label_kind;
        float label_x;
        bool second_hidden;
    };
    // Both labels show just for a class answer of 0 outside the restricted mode. Otherwise label 9
    // takes kind 1588 and the midpoint, and label 10 stays out.
    const Case cases[] = {
        {"an entry of class 0xC00", 1, 0, 1591, 190.0f, false},
        {"an entry of another class", 1, 1, 1588, -55.0f, true},
        {"the restricted scene mode", 4, 0, 1588, -55.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The 172 halfwords are distinct and have bit 12 set, so the copy made on entering is seen
        // to keep that bit; func_80163834 drops it on the way back.
        for (uint32_t i = 0; i < 172; ++i) w16(kKept + 2 * i, uint16_t(0x1000 + i));
        w16(kBlock, 7);
        w16(kBlock + 0x0C, 9);
        // 0x3F has the two lowest bits set. Items 0 to 5 lose both and give 0x3C, a label that is
        // shown loses the low four and gives 0x30, and lists 6 to 8 keep 0x3F because no list is
        // open yet.
        for (int32_t k = 0; k < 11; ++k) w16(object(k) + 0x4A, 0x3F);
        w32(kMode, uint32_t(c.mode));
        class_answer = c.answer;
        calls.clear();
        call(func_801634F4, {});
        EXPECT_EQ(w16(kWorking), 0x1000);
        EXPECT_EQ(w16(kWorking + 2 * 171), 0x1000 + 171);
        EXPECT_EQ(args_of(0x800FDFA8), (std::vector<uint32_t>{7, 9}));
        EXPECT_EQ(calls_to(0x80100204).size(), 1u);
        EXPECT_EQ(w16(kFocus), 0);
        for (int32_t k = 0; k < 6; ++k) {
            EXPECT_EQ(flags(k), 0x3C) << k;
            EXPECT_EQ(x(k), float(100 + 10 * k)) << k;
            EXPECT_EQ(y(k), float(-20 - k)) << k;
        }
        for (int32_t k : {6, 7, 8}) EXPECT_EQ(flags(k), 0x3F) << k;
        EXPECT_EQ(w16(object(9) + 0x60), c.label_kind);
        EXPECT_EQ(flags(9), 0x30);
        EXPECT_EQ(x(9), c.label_x) << "halfway between the labels, rounded towards zero";
        EXPECT_EQ(flags(10), c.second_hidden ? 0x3F : 0x30);
    }
}

TEST_F(PrematchScreen27, EnterAsPickerOpensAtThePreselectedEntry) {
    struct Case {
        const char* name;
        int32_t n;
        uint16_t value;
        int16_t first;
        int8_t cursor;
    };
    // Byte list entry i is i + 1.
    const Case cases[] = {
        {"within the first page", 10, 3, 0, 2},
        {"near the end of a short list", 10, 8, 4, 3},
        {"in the middle of a long list", 20, 8, 7, 0},
        {"near the end of a long list", 20, 16, 14, 1},
        {"bits 14 and 15 are not part of the value", 20, 0xC010, 14, 1},
        {"an entry the list does not hold", 20, 0x0821, 0, 0},
        {"an empty list", 0, 3, 0, 0},
    };
    // A page holds six. The window stays at 0 for an entry on the first page; otherwise it starts
    // at the entry's index, but no later than n - 6. Value 8 has index 7: among 10 entries that
    // gives first min(7, 4) = 4 and cursor 3, among 20 it gives first 7 and cursor 0. A value that
    // is not in the list, such as 0x0821 among 1 to 20, falls back to 0 and 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int32_t k = 0; k < 11; ++k) w16(object(k) + 0x4A, 0x2E);
        // 99 stands for a stale window; without it the cases that expect 0 would pass even if
        // nothing were written.
        w16(object(7) + 0x74, 99);
        w8(object(7) + 0x4C, 99);
        w16(kValue, c.value);
        count = c.n;
        calls.clear();
        call(func_801634F4, {});
        EXPECT_EQ(w16(kFocus), 7);
        EXPECT_EQ(args_of(0x800FF0F8), (std::vector<uint32_t>{32, 0}));
        EXPECT_EQ(w16(object(7) + 0x60), 0x5A00);
        EXPECT_EQ(w16(object(7) + 0x62), 32);
        EXPECT_EQ(w16(object(7) + 0x76), c.n);
        EXPECT_EQ(int16_t(w16(object(7) + 0x74)), c.first);
        EXPECT_EQ(int8_t(w8(object(7) + 0x4C)), c.cursor);
        EXPECT_EQ(flags(7), 0x0C);
        EXPECT_EQ(x(7), 170.0f);
        EXPECT_EQ(w16(object(7) + 0x5C), 67);
        for (int32_t k : {0, 5, 6, 8, 9, 10}) EXPECT_EQ(flags(k), 0x2F) << k;
        EXPECT_EQ(y(5), -25.0f);
    }
}

TEST_F(PrematchScreen27, KeepDropsBit12) {
    const uint16_t values[] = {0x1005, 0xFFFF, 0x0FFF, 0x0000};
    for (uint32_t i = 0; i < 172; ++i) w16(kWorking + 2 * i, values[i % 4]);
    // This is the halfword just past the 172; a loop that ran one too far would overwrite it.
    w16(kKept + 2 * 172, 0x5555);
    EXPECT_EQ(call(func_80163834, {}), 0);
    const uint16_t kept[] = {0x0005, 0xEFFF, 0x0FFF, 0x0000};
    for (uint32_t i = 0; i < 172; ++i) ASSERT_EQ(w16(kKept + 2 * i), kept[i % 4]) << i;
    EXPECT_EQ(w16(kKept + 2 * 172), 0x5555);
}

TEST_F(PrematchScreen27, ListsOpenAndClose) {
    // Item 3 opens the first list of entry set 0x40.
    w8(0x80109384 + 4 * 3, 0x40);
    w16(kFocus, 3);
    for (int32_t k = 0; k < 11; ++k) w16(object(k) + 0x4A, 0x0F);
    // These are two 6-byte records: the first byte is sign-extended into +0x48 and the second goes
    // to +0x4F. The item takes 0xF0, or -16, with transition 3, and the opening list takes 0x10
    // with transition 5.
    w8(0x80171094, 0xF0);
    w8(0x80171095, 3);
    w8(0x8017109A, 0x10);
    w8(0x8017109B, 5);
    count = 4;
    EXPECT_EQ(action(1072), 27);
    EXPECT_EQ(w16(object(0) + 0x62), 0x40);
    EXPECT_EQ(w16(kFocus), 6);
    EXPECT_EQ(w16(object(6) + 0x60), 0x5903);
    EXPECT_EQ(w16(object(6) + 0x76), 4);
    EXPECT_EQ(w16(object(6) + 0x78), 1);
    EXPECT_EQ(flags(6), 0x50);
    EXPECT_EQ(w16(object(6) + 0x48), 0x10);
    EXPECT_EQ(w8(object(6) + 0x4F), 5);
    EXPECT_EQ(w8(object(6) + 0x56), 255);
    EXPECT_EQ(x(6), 46.0f) << "84 left of the item's home";
    EXPECT_EQ(y(6), -23.0f);
    EXPECT_EQ(w16(object(6) + 0x5C), 66);
    EXPECT_EQ(flags(3), 0x3D) << "the item stays in play and moves";
    EXPECT_EQ(int16_t(w16(object(3) + 0x48)), -16);
    EXPECT_EQ(x(3), 0.0f);
    // The item and the list trade heights: the list starts at the item's y, -20 - 3 = -23, and the
    // item is put at the list's y, -20 - 6 = -26.
    EXPECT_EQ(y(3), -26.0f);
    for (int32_t k : {0, 1, 2, 4, 5, 9, 10}) EXPECT_EQ(flags(k), 0x0F) << k;
    EXPECT_EQ(args_of(0x800FF1A4), (std::vector<uint32_t>{3, 0}));
    EXPECT_EQ(args_of(0x8011A2E0), (std::vector<uint32_t>{object(0), 0, object(1), 0, object(2), 0, object(3), 0,
                                                          object(4), 0, object(5), 0, object(3), uint32_t(-4),
                                                          object(6), 0}));

    // Its entry at first 2 + cursor 1 opens list 0x40 + 0x13 in list 7.
    w16(object(6) + 0x74, 2);
    w8(object(6) + 0x4C, 1);
    w8(0x80118A80 + 3, 0x13);
    w16(object(8) + 0x78, 5);
    count = 12;
    EXPECT_EQ(action(1073), 27);
    EXPECT_EQ(w16(kFocus), 7);
    EXPECT_EQ(w16(object(6) + 0x62), 1);
    EXPECT_EQ(w16(object(6) + 0x5C), 88) << "4 * 66 / 3";
    EXPECT_EQ(flags(6) & 0xF2, 0x32);
    EXPECT_EQ(x(6), 160.0f);
    EXPECT_EQ(w16(object(7) + 0x60), 0x5A00);
    EXPECT_EQ(w16(object(7) + 0x62), 0x53);
    EXPECT_EQ(args_of(0x800FF0F8), (std::vector<uint32_t>{0x53, 0}));
    EXPECT_EQ(w16(object(7) + 0x76), 12);
    EXPECT_EQ(w16(object(7) + 0x5C), 49) << "3 * 66 / 4";
    EXPECT_EQ(flags(7), 0x50);
    EXPECT_EQ(x(7), 160.0f);
    EXPECT_EQ(y(7), -26.0f);
    EXPECT_EQ(w16(object(8) + 0x78), 0xFFFF);

    // The third list opens for the entry under list 7's cursor.
    w16(object(7) + 0x74, 3);
    w8(object(7) + 0x4C, 2);
    // First 3 plus cursor 2 is index 5, and byte list entry 5 is 6, so halfword 6 of the working
    // values is looked up. Of 0x1234 only the low 12 bits, 0x234, go to the position search.
    w16(kWorking + 2 * 6, 0x1234);
    count = 20;
    position = 10;
    EXPECT_EQ(action(1074), 27);
    EXPECT_EQ(w16(kFocus), 8);
    // Bit 15 marks list 7 while the third list is open; closing that list takes it off again.
    EXPECT_EQ(w16(object(7) + 0x62), 0x8053);
    EXPECT_EQ(flags(7) & 0xF0, 0x10);
    EXPECT_EQ(x(7), 170.0f);
    EXPECT_EQ(y(7), -27.0f);
    EXPECT_EQ(w16(object(7) + 0x5C), 67);
    EXPECT_EQ(w16(object(8) + 0x62), 6);
    EXPECT_EQ(args_of(0x800FF40C), (std::vector<uint32_t>{6, 0}));
    EXPECT_EQ(args_of(0x800FF7E4), (std::vector<uint32_t>{0x234, 0}));
    EXPECT_EQ(w16(object(8) + 0x76), 20);
    EXPECT_EQ(w16(object(8) + 0x74), 10);
    EXPECT_EQ(w8(object(8) + 0x4C), 0);
    EXPECT_EQ(flags(8), 0x50);
    EXPECT_EQ(x(8), 170.0f);
    EXPECT_EQ(y(8), -27.0f + 50.0f + 12.0f);
    EXPECT_EQ(w16(kQueueCount), 2);

    // Closing the third list; list 8 leaves play unless it is in use.
    w8(object(8) + 0x4D, 0);
    EXPECT_EQ(action(-1074), 27);
    EXPECT_EQ(w16(object(7) + 0x62), 0x53);
    EXPECT_EQ(w16(object(7) + 0x48), 0x10);
    EXPECT_EQ(flags(8), 0x32);
    EXPECT_EQ(y(8), 35.0f);

    EXPECT_EQ(action(-1073), 27);
    EXPECT_EQ(flags(6) & 0xF3, 0x50);
    EXPECT_EQ(x(6), 0.0f);
    EXPECT_EQ(y(6), -35.0f);
    EXPECT_EQ(flags(7) & 0xF0, 0x30);
    EXPECT_EQ(x(7), 160.0f);
    EXPECT_EQ(w16(object(7) + 0x5C), 49);

    // Closing the first list puts item 3 back (kind 0x5903 names it).
    for (int32_t k = 0; k < 11; ++k) w16(object(k) + 0x4A, 0x0F);
    EXPECT_EQ(action(-1072), 27);
    for (int32_t k : {0, 1, 2, 4, 5, 9, 10}) EXPECT_EQ(flags(k), 0x0C) << k;
    EXPECT_EQ(flags(3), 0x5C);
    EXPECT_EQ(w8(object(3) + 0x56), 255);
    EXPECT_EQ(x(3), 0.0f);
    EXPECT_EQ(y(3), -26.0f);
    EXPECT_EQ(flags(6), 0x3F);
    EXPECT_EQ(x(6), 46.0f);
    EXPECT_EQ(y(6), -23.0f);
    EXPECT_EQ(w16(object(6) + 0x62), 0);
    EXPECT_EQ(w16(object(6) + 0x5C), 66);

    // Label 10 stays out for an entry of another class.
    class_answer = 1;
    w16(object(10) + 0x4A, 0x0F);
    action(-1072);
    EXPECT_EQ(flags(10), 0x0F);

    // Unknown codes change nothing.
    w16(object(7) + 0x62, 0x1111);
    EXPECT_EQ(action(1075), 27);
    EXPECT_EQ(action(0), 27);
    EXPECT_EQ(w16(object(7) + 0x62), 0x1111);
}

TEST_F(PrematchScreen27, ThirdListWindow) {
    struct Case {
        int32_t n, p;
        int16_t first;
        int8_t cursor;
    };
    // A page is nine here. Position 8 still fits the first page; 9 starts a window of its own with
    // cursor 0; 15 is held back to 20 - 9 = 11 and gives cursor 4.
    const Case cases[] = {{20, 3, 0, 3}, {20, 8, 0, 8}, {20, 9, 9, 0}, {20, 15, 11, 4}, {5, 2, 0, 2}, {20, 20, 11, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.p);
        w16(object(7) + 0x62, 0x53);
        w8(object(7) + 0x4C, 1);
        count = c.n;
        position = c.p;
        action(1074);
        EXPECT_EQ(int16_t(w16(object(8) + 0x74)), c.first);
        EXPECT_EQ(int8_t(w8(object(8) + 0x4C)), c.cursor);
    }

    // Not for an entry of another class: the newest return point is dropped, down to 0.
    class_answer = 1;
    // The refused opening must drop the newest return point, since no list was entered: 2 becomes
    // 1, and 0 stays 0 rather than going to -1.
    for (int16_t before : {2, 0}) {
        w16(kQueueCount, uint16_t(before));
        w16(kFocus, 7);
        w16(object(8) + 0x62, 0);
        EXPECT_EQ(action(1074), 27);
        EXPECT_EQ(int16_t(w16(kQueueCount)), before > 0 ? before - 1 : 0);
        EXPECT_EQ(w16(kFocus), 7);
        EXPECT_EQ(w16(object(8) + 0x62), 0);
        EXPECT_TRUE(calls_to(0x800FF40C).empty());
    }
}

TEST_F(PrematchScreen27, PickerHandsTheEntryToScreen29) {
    w16(0x8017899C, 4);
    // Entering as the picker leaves 32 in list 7, and with it code 1074 hands over the choice and
    // returns 512 instead of opening list 8. First 5 plus cursor 3 is index 8, which holds entry
    // 9.
    w16(object(7) + 0x62, 32);
    w16(object(7) + 0x74, 5);
    w8(object(7) + 0x4C, 3);
    for (int32_t second : {0, 1}) {
        SCOPED_TRACE(second);
        second_kind = second;
        w16(kQueueCount, uint16_t(1 - second));
        // Both halfwords get a stale 0x77, because one must receive the entry and the other must
        // be cleared; the second-kind answer decides which.
        w16(0x80119430, 0x77);
        w16(0x80119436, 0x77);
        EXPECT_EQ(action(1074), 512);
        EXPECT_EQ(w16(kPickerObjects + 136 * 4 + 0x62), 9);
        EXPECT_EQ(args_of(0x800FFEA0), (std::vector<uint32_t>{9, 0}));
        EXPECT_EQ(w16(0x80119430), second ? 0 : 9);
        EXPECT_EQ(w16(0x80119436), second ? 9 : 0);
        EXPECT_EQ(w16(kQueueCount), 0);
        EXPECT_EQ(w32(kSound), 1026u);
        EXPECT_EQ(w16(kFocus), 0) << "the lists stay as they are";
    }
}

TEST_F(PrematchScreen27, Step) {
    struct Case {
        const char* name;
        int16_t focus;
        uint16_t value;
        int16_t moving, count, list_value;
        int32_t result;
        uint16_t input_after; // from 0xFFFF
        uint32_t page;        // 0: no scroll
    };
    // A moving list is treated differently by focus: list 6 still scrolls but does not answer on
    // its own, list 7 does neither, and list 8 acts as if it were still. In the input, 0xEFFF has
    // lost bit 0x1000 and 0x6FFF has lost 0x8000 as well. A list_value of 1 is what opening the
    // second list leaves in list 6.
    const Case cases[] = {
        {"the first list scrolls", 6, 0, 0, 4, 0, -1, 0xFFFF, 8},
        {"a one-entry first list takes it", 6, 0, 0, 1, 0, -1, 0xEFFF, 0},
        {"a one-entry first list goes back after the second", 6, 0, 0, 1, 1, -1, 0x6FFF, 0},
        {"answering on its own goes back", 6, 0x8000, 0, 4, 0, -1, 0x6FFF, 0},
        {"a moving first list still scrolls", 6, 0x8000, 3, 1, 0, -1, 0xFFFF, 8},
        {"the second list scrolls", 7, 0, 0, 4, 0, -1, 0xFFFF, 6},
        {"a moving second list waits", 7, 0x8000, 3, 4, 0, -1, 0xFFFF, 0},
        {"the second list answers on its own", 7, 0x8000, 0, 4, 0, -1, 0x6FFF, 0},
        {"the third list scrolls", 8, 0, 3, 4, 0, -1, 0xFFFF, 9},
        {"the third list answers on its own", 8, 0x8000, 3, 4, 0, -1, 0x6FFF, 0},
        {"a moving item", 2, 0x8000, 3, 0, 0, 27, 0xFFFF, 0},
        {"a still item ends answering", 2, 0x8801, 0, 0, 0, -1, 0xFFFF, 0},
        {"a focus before the items", -1, 0x8801, 0, 0, 0, -1, 0xFFFF, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w16(kFocus, uint16_t(c.focus));
        w16(kValue, c.value);
        w16(kInput, 0xFFFF);
        w16(0x80119288, 0);
        w16(object(8) + 0x78, 0xFFFF);
        const uint32_t o = object(c.focus);
        w16(o + 0x48, uint16_t(c.moving));
        w16(o + 0x76, uint16_t(c.count));
        w16(o + 0x62, uint16_t(c.list_value));
        // No extra action may be allowed here: the input 0xFFFF holds C-right, L and R, and list 7
        // would act on them instead of scrolling.
        w16(o + 0x7C, 0);
        for (int32_t s : {0, 1}) {
            scrolled = s;
            w32(kSound, 0xFFFFFFFF);
            EXPECT_EQ(step(), c.result);
            EXPECT_EQ(w16(kInput), c.input_after);
            const auto scrolls = calls_to(0x80162AC4);
            ASSERT_EQ(scrolls.size(), c.page ? 1u : 0u);
            if (c.page) {
                EXPECT_EQ(scrolls[0].a0, o);
                EXPECT_EQ(scrolls[0].a1, c.page);
                EXPECT_EQ(w32(kSound), s ? 1028u : 0xFFFFFFFF);
            }
        }
        if (c.focus < 6 && c.result < 0) {
            EXPECT_EQ(w16(kValue), c.value & 0x7FFF);
            EXPECT_EQ(args_of(0x8011A2E0), (std::vector<uint32_t>{o, 0}));
        }
    }
}

TEST_F(PrematchScreen27, SecondListActs) {
    w16(kFocus, 7);
    w16(object(7) + 0x74, 1);
    w8(object(7) + 0x4C, 1);
    // First 1 plus cursor 1 is index 2, so the entry is 3 and its working value is halfword 3; the
    // helper gets the low 12 bits, 0xABC.
    w16(kWorking + 2 * 3, 0x1ABC);

    // A choice that list 8 left pending is stored first.
    w16(object(8) + 0x78, 4);
    w16(object(8) + 0x7A, 0x22);
    step();
    EXPECT_EQ(args_of(0x800FFCD0), (std::vector<uint32_t>{3, 0xABC}));
    EXPECT_EQ(args_of(0x800FF6A4), (std::vector<uint32_t>{4, 0x22}));
    EXPECT_EQ(calls_to(0x80100204).size(), 1u);
    EXPECT_EQ(w16(object(8) + 0x78), 0xFFFF);
    EXPECT_EQ(calls_to(0x80162AC4).size(), 1u);

    struct Case {
        const char* name;
        uint16_t input, allowed, value;
        int32_t answer, mode;
        uint32_t action; // 0: none asked
        bool scrolls;
    };
    // The action code is the allowed bit shifted left by 8: 0x80 gives 0x8000, 0x20 gives 0x2000
    // and 0x40 gives 0x4000. C-right is tried before L. An action that does nothing falls through
    // to scrolling, so a step either plays sound 1032 or scrolls, not both.
    const Case cases[] = {
        {"C-right when allowed", 0x0001, 0x80, 0, 1, 1, 0x8000, false},
        {"L when allowed", 0x0020, 0x20, 0, 1, 1, 0x2000, false},
        {"R when allowed", 0x0010, 0x40, 0, 1, 1, 0x4000, false},
        {"C-right before L", 0x0021, 0xA0, 0, 1, 1, 0x8000, false},
        {"C-right not allowed falls to L", 0x0021, 0x20, 0, 1, 1, 0x2000, false},
        {"nothing done scrolls", 0x0010, 0x40, 0, 0, 1, 0x4000, true},
        {"not allowed", 0x0010, 0x20, 0, 1, 1, 0, true},
        {"not in picker mode", 0x0010, 0x40, 0x0821, 1, 1, 0, true},
        {"not in the restricted mode", 0x0010, 0x40, 0, 1, 4, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w16(kInput, c.input);
        w16(object(7) + 0x7C, c.allowed);
        w16(kValue, c.value);
        w32(kMode, uint32_t(c.mode));
        w32(kSound, 0xFFFFFFFF);
        acted = c.answer;
        step();
        EXPECT_EQ(args_of(0x8010006C), c.action ? (std::vector<uint32_t>{3, c.action}) : std::vector<uint32_t>{});
        EXPECT_EQ(calls_to(0x80162AC4).size(), c.scrolls ? 1u : 0u);
        EXPECT_EQ(w32(kSound), c.scrolls ? 0xFFFFFFFF : 1032u);
        EXPECT_TRUE(calls_to(0x800FF6A4).empty());
    }
}

TEST_F(PrematchScreen27, FrontEndMoves) {
    w8(0x80171094, 0xF0);
    w8(0x8017109A, 0x10);
    struct Case {
        int32_t mode;
        uint16_t flags7, flags8, value7, value8;
        float y7, y8;
        bool box;
    };
    // From list 7 at (30, 40) with flags 0x0F and values 0x4005 / 0x8006.
    const Case cases[] = {
        {1, 0x0D, 0x5F, 0x4005, 0x0006, 40.0f, 34.0f, false},
        {0, 0x0F, 0x1F, 0x4005, 0x8006, 40.0f, 34.0f, true},
        {3, 0x5F, 0x0F, 0x4005, 0x8006, 34.0f, 0.0f, false},
        {2, 0x1F, 0x0F, 0xC005, 0x8006, 34.0f, 0.0f, true},
        {4, 0x0F, 0x0F, 0x4005, 0x8006, 40.0f, 0.0f, false},
        {-1, 0x0F, 0x0F, 0x4005, 0x8006, 40.0f, 0.0f, false},
    };
    // Modes 1 and 0 place list 8 at list 7's x and 6 above its y (40 - 6 = 34); 3 and 2 move list
    // 7 itself up by 6. Mode 1 also takes bit 15 off list 8's value, and mode 2 puts it on list
    // 7's (0x4005 becomes 0xC005). Modes 0 and 2 give the layer's object 16 its kind. Modes 4 and
    // -1 change nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        for (int32_t k : {7, 8}) {
            w16(object(k) + 0x4A, 0x0F);
            f32(object(k) + 0x40, 0.0f);
            f32(object(k) + 0x44, 0.0f);
        }
        f32(object(7) + 0x40, 30.0f);
        f32(object(7) + 0x44, 40.0f);
        w16(object(7) + 0x62, 0x4005);
        w16(object(8) + 0x62, 0x8006);
        w16(kLayerObjects + 136 * 16 + 0x60, 0);
        call(func_801645B8, {uint32_t(c.mode)});
        EXPECT_EQ(flags(7), c.flags7);
        EXPECT_EQ(flags(8), c.flags8);
        EXPECT_EQ(w16(object(7) + 0x62), c.value7);
        EXPECT_EQ(w16(object(8) + 0x62), c.value8);
        EXPECT_EQ(y(7), c.y7);
        EXPECT_EQ(y(8), c.y8);
        if (c.mode <= 1 && c.mode >= 0) EXPECT_EQ(x(8), 30.0f);
        EXPECT_EQ(w16(kLayerObjects + 136 * 16 + 0x60), c.box ? 0x8109 : 0);
    }

    // Twice 3 moves list 7 up by 12 in all.
    f32(object(7) + 0x44, 40.0f);
    // Each call starts from where the list is now, not from its home, so the moves add up: 40 - 6
    // - 6 = 28.
    call(func_801645B8, {3});
    call(func_801645B8, {3});
    EXPECT_EQ(y(7), 28.0f);
}

} // namespace
