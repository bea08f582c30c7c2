// The fan edition's item page: its model (mode, pages, icons) and the hooks
// the pre-match menu reaches while it is shown (wrappers, paging, label,
// text ids, icon lookups). The ovl_c and ovl_a routines around them are
// recording fakes at their addresses.
#include "far_items_fixture.hpp"

GAME_DECL(80386890); // fill a page
GAME_DECL(80386970); // write the icons
GAME_DECL(80386A20); // icon of an item
GAME_DECL(80387070); // mode
GAME_DECL(803870B0); // page of an item
GAME_DECL(80387140); // build the page
GAME_DECL(80387240); // button fix-up
GAME_DECL(803872B0); // page set-up wrapper
GAME_DECL(80387330);
GAME_DECL(80387360); // command wrapper
GAME_DECL(803874D0); // page label text
GAME_DECL(80387510); // text class patch
GAME_DECL(80387550); // page label
GAME_DECL(803875E0); // L/R paging
GAME_DECL(803876E0); // menu step patch
GAME_DECL(803877C0); // current icon lookups
GAME_DECL(80387840);

namespace {

using namespace game_test;
using namespace regs;

// The eight icons are objects 0 to 7, and objects 8 and 9 after them hold the page buttons. kList
// and kMarks are scratch arrays of eight words each, placed back to back, for the routines that
// take their lists as arguments.
constexpr uint32_t kObjects = 0x80200000;
constexpr uint32_t kList = 0x80210000;
constexpr uint32_t kMarks = 0x80210040;
constexpr uint32_t kGameState = 0x800A4160;
constexpr uint32_t kScreen = 0x8003ED34;
constexpr uint32_t kCurrentItem = 0x800A4AB0;
constexpr uint32_t kButtons = 0x80119286;
// Objects lie 136 bytes apart, so object 3 starts 408 bytes after kObjects. The tests use three
// halfwords of each: flags at +0x4A, the kind at +0x60 and one at +0x62 that is cleared when an
// icon is shown.
constexpr uint32_t object(uint32_t i) { return kObjects + 136 * i; }

class ItemPage : public FarItemsTest {
protected:
    // The hooks are called without an object array, so the word at 0x8017714C must point to
    // kObjects before they run. The base set-up goes first, so that this word is written on top of
    // whatever it prepares.
    void SetUp() override {
        FarItemsTest::SetUp();
        w32(0x8017714C, kObjects);
    }
    void classes(std::initializer_list<uint8_t> bytes) {
        uint32_t k = 0;
        for (uint8_t b : bytes) w8(kItemClassBytes + k++, b);
    }
    // Gives all items one class. Tests that need a mixture call this first and then overwrite
    // single bytes, because it replaces the whole table.
    void all_classes(uint8_t c) {
        for (uint32_t k = 0; k < kItemCount; ++k) w8(kItemClassBytes + k, c);
    }
    // Reads words as signed values, so an empty slot of 0xFFFFFFFF compares as -1.
    std::vector<int32_t> words(uint32_t at, uint32_t n = 8) const {
        std::vector<int32_t> out;
        for (uint32_t i = 0; i < n; ++i) out.push_back(int32_t(w32(at + 4 * i)));
        return out;
    }
    // The page block holds the current page number at +0, the number of items shown at +8, the
    // number of pages at +0x0C, eight ids at +0x10 and eight marks at +0x30.
    std::vector<int32_t> page_ids() const { return words(kPageBlock + 0x10); }
    void state(uint16_t s) { w16(kGameState, s); }
    // For an icon the kind is 0x7800 plus the item id, or 0xFFFF when hidden; item 17 gives
    // 0x7811. Objects 8 and 9 hold button numbers such as 1570 in the same halfword.
    uint16_t kind(uint32_t i) const { return w16(object(i) + 0x60); }
};

// ---- model ----------------------------------------------------------------------------

TEST_F(ItemPage, ModeComesFromTheGameStateHalfword) {
    // The low four bits are tested first: a 9 there gives mode 2 even with bit 0x20 set, as in
    // 0x0029. Otherwise bit 0x20 gives mode 1, and its absence gives mode 0. 0xFFDF has every bit
    // but 0x20 and its low digit is not 9, so it is mode 0.
    struct {
        uint16_t state;
        uint32_t mode;
    } rows[] = {{0x0009, 2}, {0x0029, 2}, {0x0019, 2}, {0x0020, 1}, {0x002A, 1}, {0x0000, 0}, {0xFFDF, 0}, {0x0008, 0}};
    for (const auto& c : rows) {
        state(c.state);
        EXPECT_EQ(uint32_t(call(func_80387070, {})), c.mode) << std::hex << c.state;
    }
}

TEST_F(ItemPage, PagesOfEightFilteredByClass) {
    // Mode 0 takes class 0, mode 1 takes class 1 and mode 2 ignores the class. Ids jump from 7 to
    // 16, so index 8 is item 16 and index 22 is item 30. The page total depends on the mode, not
    // on the matches: 3 for modes 0 and 2, 1 for mode 1. A page number outside the total,
    // 0xFFFFFFFF included, shows page 0.
    struct {
        const char* fixture;
        uint32_t mode, page;
        int32_t count;
        uint32_t pages;
        std::vector<int32_t> ids;
    } rows[] = {
        {"all class 0", 0, 0, 8, 3, {0, 1, 2, 3, 4, 5, 6, 7}},
        {"all class 0", 0, 1, 8, 3, {16, 17, 18, 19, 20, 21, 22, 23}},
        {"all class 0", 0, 2, 7, 3, {24, 25, 26, 27, 28, 29, 30, -1}},
        {"all class 0", 0, 3, 8, 3, {0, 1, 2, 3, 4, 5, 6, 7}},
        {"all class 0", 1, 0, 0, 1, {-1, -1, -1, -1, -1, -1, -1, -1}},
        {"all class 0", 2, 2, 7, 3, {24, 25, 26, 27, 28, 29, 30, -1}},
        {"all class 0", 2, 3, 8, 3, {0, 1, 2, 3, 4, 5, 6, 7}},
        {"all class 0", 0, 0xFFFFFFFF, 8, 3, {0, 1, 2, 3, 4, 5, 6, 7}},
        {"odd indexes class 1", 1, 0, 8, 1, {1, 3, 5, 7, 17, 19, 21, 23}},
        {"odd indexes class 1", 1, 1, 8, 1, {1, 3, 5, 7, 17, 19, 21, 23}},
        {"odd indexes class 1", 0, 1, 4, 3, {24, 26, 28, 30, -1, -1, -1, -1}},
        {"odd indexes class 1", 2, 1, 8, 3, {16, 17, 18, 19, 20, 21, 22, 23}},
    };
    for (const auto& c : rows) {
        if (std::string(c.fixture) == "all class 0") {
            all_classes(0);
        } else {
            // Odd indexes in class 1 leave twelve class 0 items. Page 0 takes the first eight of
            // them, so page 1 of mode 0 starts at index 16 and holds 24, 26, 28 and 30, with -1 in
            // the four slots left over.
            for (uint32_t k = 0; k < kItemCount; ++k) w8(kItemClassBytes + k, uint8_t(k & 1));
        }
        // The filler shows that unused slots are actually written with -1 and do not just keep
        // what was there.
        for (uint32_t i = 0; i < 8; ++i) w32(kList + 4 * i, 0x5555);
        EXPECT_EQ(call(func_80386890, {c.mode, c.page, kList, kItemClassBytes}), c.count)
            << c.fixture << " mode " << c.mode << " page " << int32_t(c.page);
        // The routine has two results: the number of items on the page in v0 and the number of
        // pages in v1.
        EXPECT_EQ(v1(), c.pages);
        EXPECT_EQ(words(kList), c.ids) << c.fixture << " mode " << c.mode << " page " << int32_t(c.page);
    }
    // A mode above 2 writes nothing.
    w32(kList, 0x5555);
    EXPECT_EQ(call(func_80386890, {3, 0, kList, kItemClassBytes}), -1);
    EXPECT_EQ(w32(kList), 0x5555u);
}

TEST_F(ItemPage, PageOfAnItemCountsTheItemsBeforeIt) {
    all_classes(0);
    // Ids 2 and 5 equal their indexes, so these two bytes put items 2 and 5 in class 1 and mode 0
    // skips them when counting.
    w8(kItemClassBytes + 2, 1);
    w8(kItemClassBytes + 5, 1);
    // The value's bit 7 is ignored: 0x97 is item 23, index 15, and 15 / 8 gives page 1. In mode 0
    // the two class 1 items drop out: item 18 has index 10, less 2 is 8, so page 1, while item 17
    // comes to 7 and stays on page 0. Ids that name no item, 8, 15 and 31, give page 0.
    struct {
        uint32_t mode, value, page;
    } rows[] = {
        {2, 0x97, 1},  {2, 23, 1},  {2, 24, 2},  {2, 30, 2},  {2, 7, 0},   {2, 16, 1}, {2, 8, 0},
        {2, 15, 0},    {2, 31, 0},  {2, 0x88, 0}, {0, 18, 1},  {0, 17, 0}, // two class-1 items before
        {1, 30, 0},    {1, 5, 0},   {0, 0x9E, 2},
    };
    for (const auto& c : rows) {
        EXPECT_EQ(uint32_t(call(func_803870B0, {c.mode, c.value})), c.page) << "mode " << c.mode << " value 0x"
                                                                            << std::hex << c.value;
    }
}

// A shown icon keeps flag bits 4-15, loses 0-3 and gets bit 2 for a mark; a
// hidden one keeps all its bits and gains bit 0.
TEST_F(ItemPage, IconsTakeIdsMarksAndFlagBits) {
    // Ids 8 and 31 and the value -1 name no item, so their icons must be hidden. The last slot
    // holds the valid id 6 but lies past the count of 7 passed below, so it is hidden as well.
    const uint32_t ids[8] = {3, 16, 30, 8, 31, 0xFFFFFFFF, 5, 6};
    const uint32_t marks[8] = {0, 7, 0, 1, 0, 0, 1, 1};
    for (uint32_t i = 0; i < 8; ++i) {
        w32(kList + 4 * i, ids[i]);
        w32(kMarks + 4 * i, marks[i]);
        // Each icon starts with different low bits, from 1 in icon 0 to 0xF in icon 7, which shows
        // which of them are cleared and which are kept.
        w16(object(i) + 0x4A, 0xABC0 | uint16_t(i * 2 + 1));
        w16(object(i) + 0x62, 0x1111);
    }
    w16(object(8) + 0x4A, 0x2222);
    EXPECT_EQ(call(func_80386970, {kObjects, kList, 7, kMarks}), 1);
    // Any mark other than zero sets bit 2 alone: icon 1 has mark 7 and goes from 0xABC3 to 0xABC4.
    // Icon 3 has a mark too, but its id is no item, so it keeps its flags and its halfword at
    // +0x62.
    const struct {
        uint16_t flags, kind, extra;
    } expected[8] = {
        {0xABC0, 0x7803, 0},      {0xABC4, 0x7810, 0},      {0xABC0, 0x781E, 0},
        {0xABC7 | 1, 0xFFFF, 0x1111}, {0xABC9, 0xFFFF, 0x1111}, {0xABCB, 0xFFFF, 0x1111},
        {0xABC4, 0x7805, 0},      {0xABCF, 0xFFFF, 0x1111}, // beyond the count
    };
    for (uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(w16(object(i) + 0x4A), expected[i].flags) << "icon " << i;
        EXPECT_EQ(kind(i), expected[i].kind) << "icon " << i;
        EXPECT_EQ(w16(object(i) + 0x62), expected[i].extra) << "icon " << i;
    }
    // Writing stops after the eight icons, since the next object is a button.
    EXPECT_EQ(w16(object(8) + 0x4A), 0x2222);
    // There are eight icons, so a count of 9 is refused with -1.
    EXPECT_EQ(call(func_80386970, {kObjects, kList, 9, kMarks}), -1);
    EXPECT_EQ(kind(0), 0x7803);
}

TEST_F(ItemPage, IconOfAnItemReadsTheLowSevenBitsOfTheKind) {
    // Item 16 matches icons 2, 3 and 5, because 0xFF90 also has 0x10 in its low seven bits; the
    // lowest icon wins.
    const uint16_t kinds[8] = {0xFFFF, 0x7803, 0x7810, 0xFF90, 0x7805, 0x7810, 0x0000, 0x781E};
    for (uint32_t i = 0; i < 8; ++i) w16(object(i) + 0x60, kinds[i]);
    // Object 8 would match item 6, but the search covers the eight icons and must give -1.
    w16(object(8) + 0x60, 0x7806);
    // The id is checked as well as the kind: 0x7F gives -1 although icon 0 holds 0xFFFF, whose low
    // seven bits are 0x7F. The id itself is not cut to seven bits, so 0x83 does not find item 3.
    struct {
        uint32_t id;
        int32_t icon;
    } rows[] = {{3, 1}, {16, 2}, {5, 4}, {30, 7}, {0, 6}, {6, -1}, {8, -1}, {31, -1}, {0x7F, -1}, {0x83, -1}};
    for (const auto& c : rows) EXPECT_EQ(call(func_80386A20, {kObjects, c.id}), c.icon) << "id " << c.id;
}

// The builder fills the page of the current page number, asks the overlay for
// the marks of shown items (not in mode 2) and writes the icons.
TEST_F(ItemPage, BuildingThePageFillsTheBlockAndTheIcons) {
    std::vector<uint32_t> marked;
    // The overlay's answer becomes the mark. Giving 3 for item 17 and 0 for the rest lets the last
    // part of the test follow one mark into the block and into icon 1.
    fake(0x801593C4, [&](uint8_t*, zarnet_context* c) {
        marked.push_back(U32(c->r4));
        EXPECT_EQ(U32(c->r5), 0u);
        c->r2 = guest(U32(c->r4) == 17 ? 3 : 0);
    });
    all_classes(0);
    // Old marks are put in the block first, so the final check on all eight words proves that the
    // build replaced them.
    for (uint32_t i = 0; i < 8; ++i) w32(kPageBlock + 0x30 + 4 * i, 0x99);
    struct {
        uint16_t state;
        uint32_t page;
        std::vector<uint32_t> marked;
    } rows[] = {{0x0000, 1, {16, 17, 18, 19, 20, 21, 22, 23}}, {0x0009, 1, {}}, {0x0020, 0, {}}};
    for (const auto& c : rows) {
        state(c.state);
        marked.clear();
        w32(kPageBlock, c.page);
        // The builder calls other routines, so it must save s0, s3 and the return address on its
        // stack and give them back; the hooks that call it rely on that.
        reg(16, 0x16161616);
        reg(19, 0x19191919);
        reg(31, 0x80159000);
        ASSERT_TRUE(run(func_80387140));
        EXPECT_EQ(marked, c.marked) << std::hex << c.state;
        EXPECT_EQ(reg(16), 0x16161616u);
        EXPECT_EQ(reg(19), 0x19191919u);
        EXPECT_EQ(reg(31), 0x80159000u);
        EXPECT_EQ(reg(29), kStackTop);
        EXPECT_EQ(v0(), 1u);
    }
    // Mode 1 with every item of class 0: nothing to show.
    EXPECT_EQ(w32(kPageBlock + 0x08), 0u);
    EXPECT_EQ(w32(kPageBlock + 0x0C), 1u);
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(kind(i), 0xFFFF) << i;
    // Mode 0, page 1: item 17 is marked.
    state(0);
    w32(kPageBlock, 1);
    ASSERT_TRUE(run(func_80387140));
    EXPECT_EQ(page_ids(), (std::vector<int32_t>{16, 17, 18, 19, 20, 21, 22, 23}));
    EXPECT_EQ(words(kPageBlock + 0x30), (std::vector<int32_t>{0, 3, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(kind(1), 0x7811);
    // The mark of 3 appears in the flags as bit 2, not as its own value.
    EXPECT_EQ(w16(object(1) + 0x4A) & 0xF, 4);
    EXPECT_EQ(w32(kPageBlock + 0x08), 8u);
    EXPECT_EQ(w32(kPageBlock + 0x0C), 3u);
}

// ---- hooks ----------------------------------------------------------------------------

class ItemPageHooks : public ItemPage {
protected:
    std::vector<uint32_t> body_a0;  // func_80159688 (page set-up body)
    std::vector<uint32_t> command_a0; // func_80159884 (command body)

    // The ovl_c bodies as the resume routines leave them: the frame and one
    // saved register in place, which the body's epilogue releases.
    void fake_bodies() {
        // The fake reloads s0 from +0x10 and frees 0x20 bytes, so a hook that builds another frame
        // fails the stack and register checks. Its result of 0x600 plus a0 shows that the caller's
        // v0 came from here.
        fake(0x80159688, [this](uint8_t* r, zarnet_context* c) {
            body_a0.push_back(U32(c->r4));
            EXPECT_EQ(U32(c->r16), kObjects);
            c->r16 = guest(zarnet_mem::read_u32(r, c->r29 + 0x10));
            c->r29 = guest(U32(c->r29) + 0x20);
            c->r2 = guest(0x600 + U32(c->r4));
        });
        // Here the frame is 0x58 bytes with s2 saved at +0x38, and s2 must already hold the object
        // array. The result base of 0x700 tells this body apart from the page set-up body.
        fake(0x80159884, [this](uint8_t* r, zarnet_context* c) {
            command_a0.push_back(U32(c->r4));
            EXPECT_EQ(U32(c->r18), kObjects);
            c->r18 = guest(zarnet_mem::read_u32(r, c->r29 + 0x38));
            c->r29 = guest(U32(c->r29) + 0x58);
            c->r2 = guest(0x700 + U32(c->r4));
        });
        fake(0x801593C4);
        fake(0x80015DC0);
    }
    void buttons(uint16_t object8, uint16_t object9 = 0) {
        w16(object(8) + 0x60, object8);
        w16(object(9) + 0x60, object9);
    }
};

// func_80159678's replacement: the item's page becomes current, the body runs
// with a0 unchanged and its v0 is returned after the button fix-up.
TEST_F(ItemPageHooks, PageSetUpShowsThePageOfTheItem) {
    fake_bodies();
    all_classes(0);
    state(0x0009);
    buttons(1570);
    reg(16, 0xABCD);
    reg(31, 0x80159900);
    // Item 25 has index 17, and 17 / 8 gives page 2. Bit 7 is left out when the page is found but
    // still reaches the body.
    arg(0, 0x80 | 25);
    ASSERT_TRUE(run(func_803872B0));
    EXPECT_EQ(w32(kPageBlock), 2u);
    EXPECT_EQ(body_a0, (std::vector<uint32_t>{0x80 | 25}));
    EXPECT_EQ(v0(), 0x600u + (0x80 | 25));
    // State 9 turns button 1570 into 1592.
    EXPECT_EQ(kind(8), 1592); // the fix-up ran after the body
    EXPECT_EQ(reg(16), 0xABCDu);
    EXPECT_EQ(reg(29), kStackTop);
    EXPECT_EQ(reg(31), 0x80159900u);
}

// func_8015A3D8's replacement: a0 = 0 sets the page up with no item; any other
// a0 enters the body after its displaced prologue (frame 0x28, s3 saved at
// +0x1C, s3 = the screen number).
TEST_F(ItemPageHooks, EntryFortyFiveSetsUpWithoutAnItemOrRunsTheBody) {
    fake_bodies();
    std::vector<uint32_t> seen_s3, saved_s3, seen_sp;
    fake(0x8015A3E8, [&](uint8_t* r, zarnet_context* c) {
        seen_s3.push_back(U32(c->r19));
        seen_sp.push_back(U32(c->r29));
        saved_s3.push_back(zarnet_mem::read_u32(r, c->r29 + 0x1C));
    });
    // The screen number is a signed halfword: -3 must arrive in s3 as 0xFFFFFFFD, not as
    // 0x0000FFFD.
    w16(kScreen, uint16_t(-3));
    reg(19, 0x33);
    arg(0, 5);
    ASSERT_TRUE(run(func_80387330));
    EXPECT_EQ(seen_s3, (std::vector<uint32_t>{0xFFFFFFFD}));
    EXPECT_EQ(saved_s3, (std::vector<uint32_t>{0x33}));
    EXPECT_EQ(seen_sp, (std::vector<uint32_t>{kStackTop - 0x28}));
    EXPECT_TRUE(body_a0.empty());

    reset_context();
    arg(0, 0);
    ASSERT_TRUE(run(func_80387330));
    // No item is passed on as -1. It matches no item, so the page number becomes 0.
    EXPECT_EQ(body_a0, (std::vector<uint32_t>{0xFFFFFFFF}));
    EXPECT_EQ(w32(kPageBlock), 0u);
    EXPECT_EQ(reg(29), kStackTop);
}

TEST_F(ItemPageHooks, CommandsTurnPagesClearTheItemOrRunTheBody) {
    fake_bodies();
    all_classes(0);
    // Commands 1572 and 127 go to the next page, wrapping at the page total, and set it up with
    // its first item plus 0x80: page 1 starts at item 16, so 0x90 is passed. Command 14 returns 9
    // and does nothing more. Command 1592 clears the current item and returns 512 if object 8 is
    // that button; otherwise the body gets 13 in its place. Other commands reach the body
    // unchanged.
    struct {
        const char* what;
        uint32_t command;
        uint32_t page_before;
        uint16_t object8;
        int32_t v0;
        uint32_t page_after;
        std::vector<uint32_t> body;    // page set-up calls
        std::vector<uint32_t> bodies;  // command body calls
        int32_t item_after;
    } rows[] = {
        {"next page", 1572, 0, 1570, 9, 1, {0x80 | 16}, {}, 12},
        {"127 on the last page", 127, 2, 1570, 9, 0, {0x80 | 0}, {}, 12},
        {"14", 14, 1, 1570, 9, 1, {}, {}, 12},
        {"1592 on its button", 1592, 1, 1592, 512, 1, {}, {}, -1},
        {"1592 elsewhere", 1592, 1, 1576, 0x700 + 13, 1, {}, {13}, 12},
        {"other", 77, 1, 1570, 0x700 + 77, 1, {}, {77}, 12},
    };
    for (const auto& c : rows) {
        SCOPED_TRACE(c.what);
        body_a0.clear();
        command_a0.clear();
        state(0x0002);
        buttons(c.object8);
        w32(kPageBlock, c.page_before);
        // The wrap uses the total stored in the block, so it is set by hand here; no page has been
        // built yet when the first row runs.
        w32(kPageBlock + 0x0C, 3);
        // The item is set again for each row, so that the -1 left by one row cannot hide a wrong
        // result in the next.
        w32(kCurrentItem, 12);
        reset_context();
        reg(31, 0x80159000);
        arg(0, c.command);
        ASSERT_TRUE(run(func_80387360));
        EXPECT_EQ(int32_t(v0()), c.v0);
        EXPECT_EQ(w32(kPageBlock), c.page_after);
        EXPECT_EQ(body_a0, c.body);
        EXPECT_EQ(command_a0, c.bodies);
        EXPECT_EQ(int32_t(w32(kCurrentItem)), c.item_after);
        EXPECT_EQ(reg(29), kStackTop);
        EXPECT_EQ(reg(31), 0x80159000u);
    }
}

TEST_F(ItemPageHooks, FixUpTurnsThePageButtonsInStateNineOnly) {
    // State nine means a low digit of 9, so 0x0019 and 0x0029 count too. Button 1570 becomes 1592.
    // Button 1571 becomes 1576, and then object 9 becomes 1592 whatever it held. Buttons already
    // at 1576 or 1592 stay as they are, so a second run changes nothing.
    struct {
        uint16_t state, object8, object9;
        uint16_t object8_after, object9_after;
    } rows[] = {
        {0x0009, 1570, 5, 1592, 5}, {0x0029, 1571, 5, 1576, 1592}, {0x0009, 1576, 5, 1576, 5},
        {0x0009, 1592, 5, 1592, 5}, {0x0008, 1570, 5, 1570, 5},    {0x0019, 1571, 7, 1576, 1592},
    };
    for (const auto& c : rows) {
        state(c.state);
        buttons(c.object8, c.object9);
        ASSERT_TRUE(run(func_80387240));
        EXPECT_EQ(kind(8), c.object8_after) << std::hex << c.state << " " << std::dec << c.object8;
        EXPECT_EQ(kind(9), c.object9_after) << std::hex << c.state << " " << std::dec << c.object8;
    }
}

// L alone shows the page before, R alone the page after (three pages); both
// or neither, or any other screen, state or button, do nothing.
TEST_F(ItemPageHooks, LAndRTurnThePages) {
    fake_bodies();
    all_classes(0);
    // Bit 0x20 is L and bit 0x10 is R. Pages wrap both ways: L on page 0 goes to page 2 and R on
    // page 2 goes to page 0. The value 0x0F holds down other buttons but neither of these.
    struct {
        const char* what;
        int16_t screen;
        uint16_t state;
        uint16_t object8;
        uint16_t held;
        uint32_t page;
        int32_t v0;
        uint32_t page_after;
    } rows[] = {
        {"L on page 0", 9, 0x0002, 1570, 0x20, 0, 1, 2},
        {"L on page 2", 9, 0x0002, 1571, 0x20, 2, 1, 1},
        {"L on page 1", 9, 0x0002, 1570, 0x20, 1, 1, 0},
        {"R on page 2", 9, 0x0002, 1570, 0x10, 2, 1, 0},
        {"R on page 0", 9, 0x0002, 1570, 0x10, 0, 1, 1},
        {"both", 9, 0x0002, 1570, 0x30, 1, 0, 1},
        {"neither", 9, 0x0002, 1570, 0x0F, 1, 0, 1},
        {"another screen", 10, 0x0002, 1570, 0x20, 1, 0, 1},
        {"mode 1", 9, 0x0022, 1570, 0x20, 1, 0, 1},
        {"state 9", 9, 0x0009, 1570, 0x20, 1, 0, 1},
        {"another button", 9, 0x0002, 1592, 0x20, 1, 0, 1},
    };
    for (const auto& c : rows) {
        SCOPED_TRACE(c.what);
        // Recorded calls add up over the rows, so each row compares with the number before it.
        const size_t sounds = calls_to(0x80015DC0).size();
        w16(kScreen, uint16_t(c.screen));
        state(c.state);
        buttons(c.object8);
        w16(kButtons, c.held);
        w32(kPageBlock, c.page);
        w32(kPageBlock + 0x0C, 3);
        reset_context();
        reg(31, 0x80124900);
        ASSERT_TRUE(run(func_803875E0));
        EXPECT_EQ(int32_t(v0()), c.v0);
        EXPECT_EQ(w32(kPageBlock), c.page_after);
        const auto played = calls_to(0x80015DC0);
        ASSERT_EQ(played.size(), sounds + (c.v0 == 1 ? 1 : 0));
        if (c.v0 == 1) {
            EXPECT_EQ(played.back().a0, 1028u);
            // The new page must really be built, not just numbered: page 2 starts at index 16, so
            // its first id is 24.
            EXPECT_EQ(page_ids()[0], int32_t(item_id_of_index(8 * c.page_after)));
        }
        EXPECT_EQ(reg(29), kStackTop);
        EXPECT_EQ(reg(31), 0x80124900u);
    }
}

// The patch in the menu step: with s1 < 0 it runs the paging with v0-t9
// saved around it, and only at (and v0 where it goes on with 0x200) changes.
TEST_F(ItemPageHooks, MenuStepPatchKeepsEveryRegisterButAtAndV0) {
    fake_bodies();
    all_classes(0);
    std::map<uint32_t, Registers> seen;
    // The patch leaves by jumping to one of three addresses. A fake at each records the registers
    // on arrival, and these are compared with those on entry.
    for (uint32_t a : {0x80125880u, 0x80126590u, 0x80124A3Cu}) {
        fake(a, [&seen, a](uint8_t*, zarnet_context* c) { seen[a] = Registers::of(*c); });
    }
    struct {
        // With s1 not negative the paging is skipped even though L is held. With s1 negative, the
        // result of the paging chooses between the other two addresses.
        const char* what;
        int32_t s1;
        uint16_t held;
        uint32_t resume;
        bool v0_set;
    } rows[] = {
        {"s1 not negative", 0, 0x20, 0x80125880, true},
        {"paged", -1, 0x20, 0x80126590, false},
        {"not paged", -1, 0x00, 0x80124A3C, true},
    };
    for (const auto& c : rows) {
        SCOPED_TRACE(c.what);
        seen.clear();
        w16(kScreen, 9);
        state(0x0002);
        buttons(1570);
        w16(kButtons, c.held);
        w32(kPageBlock, 0);
        w32(kPageBlock + 0x0C, 3);
        reset_context();
        // Every register gets its own value, so one that is lost or swapped shows up. This has to
        // come before s1 is set, or it would overwrite it.
        distinct_registers();
        reg(S1, uint32_t(c.s1));
        const Registers before = Registers::of(ctx);
        ASSERT_TRUE(run(func_803876E0));
        ASSERT_EQ(seen.size(), 1u);
        ASSERT_EQ(seen.count(c.resume), 1u);
        const Registers& at_resume = seen.at(c.resume);
        if (c.v0_set) EXPECT_EQ(U32(at_resume.r[V0]), 0x200u);
        // The paging is an ordinary call and may change v0 to t9, while the code around the patch
        // still needs them.
        EXPECT_EQ(only_changed(before, at_resume, {AT, V0}), "");
        if (!c.v0_set) EXPECT_EQ(at_resume.r[V0], before.r[V0]);
    }
}

// The page label: the displaced call always, then the label of the page on
// the item page in mode 0 for pages 0-2.
TEST_F(ItemPageHooks, PageLabelIsDrawnOnlyInModeZero) {
    struct DrawCall {
        uint32_t a0, a1, a2, a3, stack, t0;
    };
    std::vector<DrawCall> drawn;
    fake(0x801224C4);
    // The fifth argument is passed on the stack at +0x10, after the four in registers, and is read
    // there.
    fake(0x800E9B68, [&](uint8_t* r, zarnet_context* c) {
        drawn.push_back({U32(c->r4), U32(c->r5), U32(c->r6), U32(c->r7), zarnet_mem::read_u32(r, c->r29 + 0x10),
                         U32(c->r8)});
    });
    // Page 3 and 0xFFFFFFFF have no label, so the range check must treat the page as unsigned or
    // test both ends. State 0x0022 is mode 1 and 0x0009 is mode 2; neither draws.
    struct {
        int16_t screen;
        uint16_t state;
        uint32_t page;
        bool drawn;
    } rows[] = {{9, 0x0002, 0, true},  {9, 0x0002, 2, true},  {9, 0x0002, 3, false}, {9, 0x0022, 1, false},
                {9, 0x0009, 1, false}, {8, 0x0002, 1, false}, {9, 0x0002, 0xFFFFFFFF, false}};
    for (const auto& c : rows) {
        drawn.clear();
        const size_t displaced = calls_to(0x801224C4).size();
        w16(kScreen, uint16_t(c.screen));
        state(c.state);
        w32(kPageBlock, c.page);
        reset_context();
        reg(31, 0x80124880);
        ASSERT_TRUE(run(func_80387550));
        EXPECT_EQ(calls_to(0x801224C4).size(), displaced + 1);
        ASSERT_EQ(drawn.size(), c.drawn ? 1u : 0u) << c.screen << " " << c.state << " " << c.page;
        if (c.drawn) {
            // Text ids run from 0xF7F0 for page 0 to 0xF7F2 for page 2, the same three ids that
            // the text lookup hook answers itself.
            EXPECT_EQ(drawn[0].a0, 0xF7F0 | c.page);
            EXPECT_EQ(drawn[0].a1, 340u);
            EXPECT_EQ(drawn[0].a2, 44u);
            EXPECT_EQ(drawn[0].a3, 1280u);
            EXPECT_EQ(drawn[0].stack, 1u);
            EXPECT_EQ(drawn[0].t0, 1u);
        }
        EXPECT_EQ(reg(29), kStackTop);
        EXPECT_EQ(reg(31), 0x80124880u);
    }
}

TEST_F(ItemPageHooks, LabelTextIdsAreTheThreeRows) {
    // The fake returns the id it was given under a fixed upper half, which shows that other ids
    // reach the game's own lookup unchanged.
    fake(0x8003C5D0, [](uint8_t*, zarnet_context* c) { c->r2 = guest(0x8ABC0000 | U32(c->r4)); });
    // Rows are 16 bytes apart, so 0xF7F2 gives the third at +32. The ids just below and just above
    // the three, 0xF7EF and 0xF7F3, pin both ends of the range.
    struct {
        uint32_t id, v0;
    } rows[] = {{0xF7F0, kPageLabelRows}, {0xF7F1, kPageLabelRows + 16}, {0xF7F2, kPageLabelRows + 32},
                {0xF7F3, 0x8ABCF7F3},     {0xF7EF, 0x8ABCF7EF},          {0xFF05, 0x8ABCFF05}};
    for (const auto& c : rows) EXPECT_EQ(uint32_t(call(func_803874D0, {c.id})), c.v0) << std::hex << c.id;
    EXPECT_EQ(calls_to(0x8003C5D0).size(), 3u);
}

TEST_F(ItemPageHooks, TextClassPatchDrawsTheLabelIdsAsGameIds) {
    std::vector<std::pair<uint32_t, uint32_t>> resumed; // (address, v0)
    for (uint32_t a : {0x8012A818u, 0x8012A840u}) {
        fake(a, [&resumed, a](uint8_t*, zarnet_context* c) { resumed.push_back({a, U32(c->r2)}); });
    }
    // Values 0 to 1493 and 0x730 to 0x732 go on at 0x8012A818 with v0 = 1; the rest go to
    // 0x8012A840 with v0 = 0. The comparison is unsigned, so 0xFFFFFFFF is too large and not below
    // 1494.
    struct {
        uint32_t v0;
        uint32_t resume, v0_after;
    } rows[] = {{0x730, 0x8012A818, 1}, {0x732, 0x8012A818, 1}, {0x733, 0x8012A840, 0}, {0, 0x8012A818, 1},
                {1493, 0x8012A818, 1},  {1494, 0x8012A840, 0},  {0xFFFFFFFF, 0x8012A840, 0}};
    for (const auto& c : rows) {
        resumed.clear();
        reset_context();
        reg(V0, c.v0);
        arg(1, 0x1234ABCD);
        ASSERT_TRUE(run(func_80387510));
        ASSERT_EQ(resumed.size(), 1u);
        EXPECT_EQ(resumed[0].first, c.resume) << std::hex << c.v0;
        EXPECT_EQ(resumed[0].second, c.v0_after) << std::hex << c.v0;
        // On both ways out v1 must hold a1 & 0xFF00, which is 0xAB00 for 0x1234ABCD.
        EXPECT_EQ(v1(), 0xAB00u);
    }
}

// The icon of the current item for two ovl_c routines: its object in s3 (or
// s2), icon 0 when no icon shows it; the other registers they name come back.
TEST_F(ItemPageHooks, CurrentIconLookupsSetTheObjectRegister) {
    std::map<uint32_t, Registers> seen;
    for (uint32_t a : {0x80166708u, 0x801671BCu}) {
        fake(a, [&seen, a](uint8_t*, zarnet_context* c) { seen[a] = Registers::of(*c); });
    }
    // Icons 0 to 7 show items 16 to 23, so item 19 is on icon 3 and its object is 408 bytes in.
    // Items 4 and -1 are on no icon and fall back to icon 0.
    for (uint32_t i = 0; i < 8; ++i) w16(object(i) + 0x60, uint16_t(0x7800 + 16 + i));
    struct {
        uint32_t item;
        uint32_t icon;
    } rows[] = {{19, 3}, {16, 0}, {4, 0}, {0xFFFFFFFF, 0}};
    for (const auto& c : rows) {
        SCOPED_TRACE(c.item);
        seen.clear();
        reset_context();
        distinct_registers();
        // The first routine gets the item in v0 and the array in a0. Both are set before the copy
        // is taken, so the comparison also checks that they survive.
        reg(V0, c.item);
        reg(A0, kObjects);
        Registers before = Registers::of(ctx);
        ASSERT_TRUE(run(func_803877C0));
        const Registers& a = seen.at(0x80166708);
        EXPECT_EQ(U32(a.r[S3]), object(c.icon));
        EXPECT_EQ(U32(a.r[V1]), 136 * c.icon);
        EXPECT_EQ(only_changed(before, a, {S3, V1, T1, T2}), "");

        reset_context();
        distinct_registers();
        // The second routine gets the item in a0 and no array, so it has to load the array pointer
        // itself and leave it in v1.
        reg(A0, c.item);
        before = Registers::of(ctx);
        ASSERT_TRUE(run(func_80387840));
        const Registers& b = seen.at(0x801671BC);
        EXPECT_EQ(U32(b.r[S2]), object(c.icon));
        EXPECT_EQ(U32(b.r[V0]), 136 * c.icon);
        EXPECT_EQ(U32(b.r[V1]), kObjects);
        EXPECT_EQ(only_changed(before, b, {S2, V0, V1, T1, T2}), "");
    }
}

} // namespace
