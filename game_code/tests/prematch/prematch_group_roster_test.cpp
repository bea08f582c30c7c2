// The group roster panel (member items, the nearest choosable item, the
// entry with its two tails against the full run, the group list and its row
// cursor) and the group edit (the mode word's steps and the exchange in the
// group table), over a group table made by the test and read and rebuilt by
// the real group routines.
#include <map>
#include <set>

#include "game_code/entry_layout.hpp"
#include "game_code/ovl_c_frames.hpp"
#include "prematch_panels_fixture.hpp"

GAME_DECL(8014D2C8);
GAME_DECL(8014D530);
GAME_DECL(8014D5E8);
// This routine and the next continue a run whose stack frame is already open and close that frame
// themselves, so the tail test builds the frame by hand instead of using call_low.
GAME_DECL(8014D6EC);
GAME_DECL(8014D704);
GAME_DECL(8014D830);
GAME_DECL(8014DC70);
GAME_DECL(8014DD64);
GAME_DECL(8014DE8C);

namespace {

using namespace prematch_test;
namespace st = game_code::prematch::state;
namespace of = game_code::prematch::state::object_field;
namespace grf = game_code::ovl_c_frames::group_roster;

constexpr uint32_t kPanel = 19;
// The table has 17 groups of 56 bytes. A group starts with eight places of four bytes, each an id
// and its index as halfwords, and its member count is the halfword at 0x20.
constexpr uint32_t kTable = 0x800A4510;
// One halfword: the id that the member fill shows for places past a group's count.
constexpr uint32_t kDefaultMember = 0x8003EFC0;
// Halfword group numbers, one per row of the opened list.
constexpr uint32_t kGroupList = 0x80178FD8;
// The picks: records of 12 bytes with the id in the first halfword and the variant in the byte
// after it. An empty record holds 0xFFFF and 0xFF.
constexpr uint32_t kRecords = 0x800A4184;
constexpr uint32_t kCaller = 0x80124B00;
// Both are replaced by fakes, so the tests can count the calls and read the caption number without
// a real save or text.
constexpr uint32_t kSave = 0x800F6F9C, kCaption = 0x80166C34;
constexpr uint32_t kNoRecord = 0x80530000;

// Entry ids of the extra class: their index is id - 0xC8E without any ROM
// record, which the real group writer looks up.
constexpr uint16_t kA = 0xD01, kB = 0xD02, kC = 0xD03, kD = 0xD04, kE = 0xD05, kF = 0xD06, kG = 0xD07, kH = 0xD08;
// Id 0 is an empty place and keeps index 0 instead of wrapping below zero; 0xD01 gives 0xD01 -
// 0xC8E = 0x73.
constexpr uint16_t index_of(uint16_t id) { return id == 0 ? 0 : uint16_t(id - 0xC8E); }

// Stands up panel 19 with twelve items over a cleared group table. Items 0-7 are the members, item
// 8 is the label that also carries the group list, and item 11 is the extra item.
class PrematchGroupRoster : public PrematchPanels {
protected:
    std::set<uint32_t> locked;              // ids whose availability bit is clear
    std::map<uint32_t, int32_t> variants;   // the free-variant answers, 0 unless named

    // The fakes read locked and variants when they are called, so a test can replace either
    // between cases without installing the fakes again.
    void SetUp() override {
        PrematchPanels::SetUp();
        fake(0x8000A2B0, [](uint8_t*, zarnet_context* c) { c->r2 = guest(U32(c->r4) & 0xFF); });
        fake(0x8000A3AC, [this](uint8_t*, zarnet_context* c) { c->r2 = guest(locked.count(U32(c->r4)) ? 1 : 0); });
        fake(0x800F4668, [](uint8_t*, zarnet_context* c) { c->r2 = 0; });
        // An id without an entry answers 0, a free member in variant 0. The cases use -1 for a
        // member that is already taken.
        fake(0x8011D4E0, [this](uint8_t*, zarnet_context* c) {
            const auto it = variants.find(U32(c->r4));
            c->r2 = guest(uint32_t(it == variants.end() ? 0 : it->second));
        });
        fake(kSave);
        fake(kCaption);
        make_panel(kPanel, 12);
        for (uint32_t a = kTable; a < kTable + 17 * 56; a += 4) w32(a, 0);
        w16(kDefaultMember, 0);
        // Every ROM entry slot names one record without an id, so the group
        // writer's index look-up of an empty place (id 0) finds none.
        namespace entry = game_code::entry;
        for (uint32_t k = 0; k < entry::kRomEntries; ++k) w32(entry::kRomEntryTable + 4 * k, kNoRecord);
        w16(kNoRecord + entry::RomEntry::kId, 0xFFFF);
        // Clears 50 pick records, so that a member counts as picked only where a test says so.
        for (uint32_t k = 0; k < 50; ++k) {
            w16(kRecords + 12 * k, 0xFFFF);
            w8(kRecords + 12 * k + 2, 0xFF);
        }
        w32(st::kGroupEditMode, 1);
        current(0);
    }
    // Writes all eight places, so nothing from an earlier case survives. The count is the length
    // of the list with its zeros: {A, B, C, 0, D} is a group of five with a hole at place 3. Pass
    // at most eight ids, or the count exceeds the places written.
    void group(uint32_t g, std::vector<uint16_t> ids) {
        for (uint32_t j = 0; j < 8; ++j) {
            const uint16_t id = j < ids.size() ? ids[j] : 0;
            w16(kTable + 56 * g + 4 * j, id);
            w16(kTable + 56 * g + 4 * j + 2, index_of(id));
        }
        w16(kTable + 56 * g + 0x20, uint16_t(ids.size()));
    }
    // Returns all eight places whatever the count is, so an id left behind the last member shows
    // up in a comparison.
    std::vector<uint16_t> members(uint32_t g) const {
        std::vector<uint16_t> out;
        for (uint32_t j = 0; j < 8; ++j) out.push_back(w16(kTable + 56 * g + 4 * j));
        return out;
    }
    // The group number and the address of its record are separate variables and have to agree.
    // Group 5 gives 0x800A4510 + 5 * 56 = 0x800A4628.
    void current(uint32_t g) {
        w16(st::kCurrentGroup, uint16_t(g));
        w32(st::kGroupRecord, kTable + 56 * g);
    }
    // Fills the record only. The number of picks is in kRecordCount, which a test sets itself
    // where it matters.
    void pick(uint32_t k, uint16_t id, uint8_t variant) {
        w16(kRecords + 12 * k, id);
        w8(kRecords + 12 * k + 2, variant);
    }
    static uint32_t item(uint32_t j) { return object(kPanel, j); }
    // The selected item is a signed halfword at offset 4 of the panel's record.
    int16_t selection() const { return h16(record(kPanel) + 4); }
    void select(int16_t s) { w16(record(kPanel) + 4, uint16_t(s)); }
    uint16_t kind(uint32_t j) const { return w16(item(j) + of::kKind); }
    uint16_t value(uint32_t j) const { return w16(item(j) + of::kValue); }
    uint16_t flags(uint32_t j) const { return w16(item(j) + of::kFlags); }
    void flags(uint32_t j, uint16_t f) { w16(item(j) + of::kFlags, f); }
};

// ---- the member items ------------------------------------------------------------------------

TEST_F(PrematchGroupRoster, MemberItemsWithLockedTakenAndFreePlaces) {
    // A member's kind is 0x3000 + 16 * place + variant, where the place is the one in the group,
    // not the item: C at place 2 in variant 2 is 0x3022 even when it stands in item 0. A free
    // place has kind 0x3000 and the value 0x1000 + item number.
    struct Item {
        uint16_t kind, value, flags;
    };
    // The low flag bits tell the items apart: 0xF0 can be chosen, 0xF4 is a member already taken,
    // and 0xF3 is an empty item.
    const Item empty{0x3000, 0, 0xF3};
    struct Case {
        const char* name;
        int32_t mode;
        std::vector<uint16_t> ids;
        std::set<uint32_t> locked;
        std::map<uint32_t, int32_t> variants;
        uint16_t fallback; // id of the places past the count
        std::vector<Item> items;
    };
    // In mode 130 a group of five gets 8 - 5 = 3 free places, placed after the last shown member.
    // With two members locked, they are items 3-5 and items 6 and 7 stay empty. With the fallback
    // id, eight members already fill items 0-7 and no free place fits.
    const Case cases[] = {
        {"locked first places: the third member in item 0", 1, {kA, kB, kC, 0, kD}, {kA, kB}, {{kC, 2}}, 0,
         {{0x3022, kC, 0xF0}, {0x3040, kD, 0xF0}, empty, empty, empty, empty, empty, empty}},
        // Picks: entry 1 holds A in variant 2, entry 3 in variant 3, entry 4
        // (not one of the first four) holds B.
        {"taken members keep the newest of the first four picks' variants", 1, {kA, kB}, {}, {{kA, -1}, {kB, -1}}, 0,
         {{0x3003, kA, 0xF4}, {0x3010, kB, 0xF4}, empty, empty, empty, empty, empty, empty}},
        {"mode 130: a group of five gets three free places", 130, {kA, kB, kC, kD, kE}, {}, {{kB, 1}}, 0,
         {{0x3000, kA, 0xF0}, {0x3011, kB, 0xF0}, {0x3020, kC, 0xF0}, {0x3030, kD, 0xF0}, {0x3040, kE, 0xF0},
          {0x3000, 0x1005, 0xF0}, {0x3000, 0x1006, 0xF0}, {0x3000, 0x1007, 0xF0}}},
        {"mode 130: locked members leave the free places and empty items", 130, {kA, kB, kC, kD, kE}, {kB, kD}, {}, 0,
         {{0x3000, kA, 0xF0}, {0x3020, kC, 0xF0}, {0x3040, kE, 0xF0}, {0x3000, 0x1003, 0xF0},
          {0x3000, 0x1004, 0xF0}, {0x3000, 0x1005, 0xF0}, empty, empty}},
        {"mode 130: shown places past the count make no free places beyond item 7", 130, {kA, kB, kC, kD, kE}, {}, {},
         kH,
         {{0x3000, kA, 0xF0}, {0x3010, kB, 0xF0}, {0x3020, kC, 0xF0}, {0x3030, kD, 0xF0}, {0x3040, kE, 0xF0},
          {0x3050, kH, 0xF0}, {0x3060, kH, 0xF0}, {0x3070, kH, 0xF0}}},
    };
    // These picks stay for all the cases but change a kind only where the variant answer is -1. In
    // the mode 130 cases A is free, so it shows variant 0 despite its two records.
    pick(1, kA, 2);
    pick(3, kA, 3);
    pick(4, kB, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        locked = c.locked;
        variants = c.variants;
        w32(st::kGroupEditMode, uint32_t(c.mode));
        group(6, c.ids);
        current(6);
        w16(kDefaultMember, c.fallback);
        // Every field starts with a value the fill would not produce, so one it fails to write is
        // noticed. Item 0 alone has alpha 0x80, which makes it visible that free places take their
        // alpha from there.
        for (uint32_t j = 0; j < 12; ++j) {
            w16(item(j) + of::kKind, 0x1234);
            w16(item(j) + of::kValue, 0x5555);
            flags(j, 0x00F6);
            w8(item(j) + of::kAlpha, j == 0 ? 0x80 : 0x11);
        }
        call_low(func_8014D2C8, {kPanel});
        for (uint32_t j = 0; j < 8; ++j) {
            SCOPED_TRACE(j);
            EXPECT_EQ(kind(j), c.items[j].kind);
            EXPECT_EQ(value(j), c.items[j].value);
            EXPECT_EQ(flags(j), c.items[j].flags);
            // The ids used here, such as 0xD01, are below 0x1000 and free places start at 0x1000,
            // so the value alone tells which of the two checks applies.
            if (c.items[j].value != 0 && c.items[j].value < 0x1000) EXPECT_EQ(w16(item(j) + of::kDepthOffset), 0xFFu);
            if (c.items[j].value >= 0x1000) EXPECT_EQ(w8(item(j) + of::kAlpha), 0x80u) << "object 0's alpha";
        }
        // Item 8 follows directly after the member items, so a fill that ran one item too far
        // would change it.
        EXPECT_EQ(kind(8), 0x1234u) << "the label is no member item";
        EXPECT_EQ(value(8), 0x5555u);
    }
}

// At equal distance the lower item wins: from 4, items 3 and 5 give 3. The start itself counts
// even beyond the members, so 9 gives 9, but the search around it covers only items 0-7: from 3, a
// choosable item 9 is not found and the answer is -1. Starts outside the panel, such as -30 or 40,
// still find a member.
TEST_F(PrematchGroupRoster, NearestChoosableItem) {
    struct Case {
        std::set<uint32_t> choosable; // of items 0..11
        int32_t from, nearest;
    };
    const Case cases[] = {
        {{3, 5}, 4, 3},   {{5}, 4, 5},      {{2, 6}, 4, 2},  {{6, 11}, 11, 11}, {{7}, 11, 7},
        {{9}, 9, 9},      {{9}, 3, -1},     {{0}, -1, 0},    {{}, 3, -1},       {{0}, 7, 0},
        {{7}, -30, 7},    {{0}, 40, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.from);
        // Flag 2 is what makes an item not choosable here.
        for (uint32_t j = 0; j < 12; ++j) flags(j, c.choosable.count(j) ? 0x00F0 : 0x0002);
        EXPECT_EQ(call_low(func_8014D530, {uint32_t(c.from), record(kPanel)}), c.nearest);
    }
}

// ---- the entry -------------------------------------------------------------------------------

class PrematchGroupRosterEntry : public PrematchGroupRoster {
protected:
    // The three members have different variants, so the variant left in kNextVariant shows which
    // member was selected. Group 5 is empty and leaves no member to select.
    void SetUp() override {
        PrematchGroupRoster::SetUp();
        variants = {{kA, 1}, {kB, 3}, {kC, 2}};
        group(4, {kA, kB, kC});
        group(5, {});
    }
    // Sets values that the entry either has to replace or has to leave alone. Selection 99 and
    // next variant 7 must go, while 0x6666, 0x7777 and 0x55 remain visible wherever a mode does
    // not write the label or the extra item.
    void prepare(int32_t mode, uint32_t g, int16_t restore) {
        w32(st::kGroupEditMode, uint32_t(mode));
        current(g);
        w16(st::kRosterCursor, uint16_t(restore));
        w16(st::kNextVariant, 7);
        select(99);
        for (uint32_t j = 0; j < 12; ++j) flags(j, 0x00F0);
        flags(8, 0x00F0);
        flags(11, 0x00F6);
        w16(item(8) + of::kValue, 0x6666);
        w16(item(11) + of::kKind, 0x3402);
        w16(item(11) + of::kValue, 0x7777);
        w16(item(11) + of::kHomeX, 0x55);
    }
    // Collects what the entry may change: the twelve items, the first eight bytes of the panel's
    // record and the two cursor variables. item(12) serves only as the end address.
    std::vector<uint8_t> image() const {
        std::vector<uint8_t> out;
        for (uint32_t a = item(0); a < item(12); ++a) out.push_back(w8(a));
        for (uint32_t a = record(kPanel); a < record(kPanel) + 8; ++a) out.push_back(w8(a));
        for (uint32_t a : {st::kRosterCursor, st::kNextVariant}) out.push_back(uint8_t(w16(a))), out.push_back(uint8_t(w16(a) >> 8));
        return out;
    }
};

// The label takes the value of the selected item, for example C's id when item 2 is selected, and
// keeps its own when it is selected itself. A restore cursor that cannot be used moves the
// selection but is kept: 5 selects item 2 and stays 5. Only -1 in mode 128 is replaced, by 0.
TEST_F(PrematchGroupRosterEntry, SelectionLabelAndExtraItemByMode) {
    struct Case {
        const char* name;
        int32_t mode;
        uint32_t group;
        int16_t restore;
        int16_t selection, restore_after;
        uint16_t label_flags, extra_flags, extra_value, label_value;
        int16_t variant;
        int32_t result;
    };
    const Case cases[] = {
        {"-1 in mode 128 selects the extra item", 128, 4, -1, 11, 0, 0x00F8, 0x00F0, 0x8000, 0x8000, 0, 2},
        {"-1 in mode 1 goes to the nearest member", 1, 4, -1, 0, -1, 0x00F0, 0x00F0, 0x4000, kA, 1, 1},
        {"a member stays selected", 1, 4, 2, 2, 2, 0x00F0, 0x00F0, 0x4000, kC, 2, 2},
        {"an empty item moves to the nearest member", 1, 4, 5, 2, 5, 0x00F0, 0x00F0, 0x4000, kC, 2, 2},
        {"other modes: label and extra item not choosable", 129, 4, 1, 1, 1, 0x00F8, 0x00FF, 0x7777, kB, 3, 3},
        {"an empty panel selects the label", 4, 5, -1, 8, -1, 0x00F8, 0x00FF, 0x7777, 0x6666, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prepare(c.mode, c.group, c.restore);
        EXPECT_EQ(call_low(func_8014D5E8, {kPanel}), c.result);
        // The routine opens its own stack frame, so the stack pointer has to be back at its
        // starting value.
        EXPECT_EQ(reg(29), 0x80700000u) << "the frame is closed";
        EXPECT_EQ(selection(), c.selection);
        EXPECT_EQ(h16(st::kRosterCursor), c.restore_after);
        EXPECT_EQ(flags(8), c.label_flags);
        EXPECT_EQ(flags(11), c.extra_flags);
        EXPECT_EQ(value(11), c.extra_value);
        // The extra item's home position is reset together with its value. Modes that skip the
        // item leave both at the prepared 0x7777 and 0x55.
        EXPECT_EQ(w16(item(11) + of::kHomeX), c.extra_value == 0x7777 ? 0x55u : 0u);
        // The label's kind carries the group number: group 4 gives 0x3204.
        EXPECT_EQ(kind(8), 0x3200 + c.group);
        EXPECT_EQ(value(8), c.label_value);
        EXPECT_EQ(h16(st::kNextVariant), c.variant);
        EXPECT_EQ(value(0), c.group == 4 ? kA : 0u) << "the members are filled";
    }
}

// Runs the whole entry, then starts again from the same state, does the steps before the tail by
// hand and enters the tail. Both ways must give the same result and the same memory image.
TEST_F(PrematchGroupRosterEntry, TailsMatchTheFullRun) {
    struct Case {
        int32_t mode;
        int16_t restore;
        TranslatedFunc* entry;
    };
    // func_8014D6EC is the entry's path for modes other than 1 and 128;
    // func_8014D704 is entered here after that path's flag bits.
    const Case cases[] = {{129, 5, func_8014D6EC}, {4, -1, func_8014D6EC}, {130, 2, func_8014D704}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        prepare(c.mode, 4, c.restore);
        const int32_t full_result = call_low(func_8014D5E8, {kPanel});
        const auto full = image();

        // The second preparation undoes the full run. The steps that follow match what the entry
        // has done by the time it reaches the tail: variant cleared, selection restored, members
        // filled.
        prepare(c.mode, 4, c.restore);
        w16(st::kNextVariant, 0);
        select(c.restore);
        call_low(func_8014D2C8, {kPanel});
        // func_8014D704 comes after the flag step, so its bits are set here: 8 on the label (0xF0
        // to 0xF8) and 9 on the extra item (0xF6 to 0xFF).
        if (c.entry == func_8014D704) {
            flags(8, uint16_t(flags(8) | 8));
            flags(11, uint16_t(flags(11) | 9));
        }
        reset_context();
        reg(29, 0x80700000);
        const uint32_t top = reg(29);
        // The tail pops a frame it did not push. The saved s0 and return address get recognizable
        // values, so the checks below prove that both are reloaded from this frame.
        push_frame(grf::kSize);
        frame_word(int(grf::kS0), 0x5050);
        frame_word(int(grf::kRa), kCaller);
        // The tail expects the panel's record in s0 and the address of the first item in a1.
        reg(16, record(kPanel));
        arg(1, item(0));
        ASSERT_TRUE(run(c.entry));
        EXPECT_EQ(int32_t(v0()), full_result);
        EXPECT_EQ(reg(29), top);
        EXPECT_EQ(reg(31), kCaller);
        EXPECT_EQ(reg(16), 0x5050u);
        EXPECT_TRUE(image() == full);
    }
}

// ---- the group list --------------------------------------------------------------------------

TEST_F(PrematchGroupRoster, GroupListOpensAndTakesTheChosenGroup) {
    struct Case {
        const char* name;
        int32_t mode;
        std::vector<uint16_t> listed;
        int16_t row;        // of the current group 5
        int16_t pick;       // the row chosen
        uint16_t opened_flags, closed_flags; // the label's
        int16_t selection;  // after closing, from the saved 3
    };
    const Case cases[] = {
        {"browsing lists groups with a free member", 1, {2, 5, 7}, 1, 2, 0x0018, 0x0018, 0},
        {"mode 130 lists every group with a free place", 130, {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 16},
         5, 7, 0x0010, 0x0018, 3},
    };
    // Two pairs of bounce and speed. The first, 5 and 3, is used on closing; the second on
    // opening, where the byte 0xF0 is read as signed and gives -16.
    w8(0x80171094, 0x05);
    w8(0x80171095, 3);
    w8(0x8017109A, 0xF0);
    w8(0x8017109B, 9);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w32(st::kGroupEditMode, uint32_t(c.mode));
        for (uint32_t g = 0; g < 17; ++g) group(g, {});
        // Browsing leaves out group 0, whose members are both taken, and the groups without
        // members. Mode 130 asks only for a free place, so empty groups are listed and just group
        // 9, with eight members, is missing.
        group(0, {kA, kB});
        variants = {{kA, -1}, {kB, -1}, {kH, -1}};
        group(2, {kC});
        group(5, {kD, kE, kF});
        group(7, {kG});
        group(9, {kH, kH, kH, kH, kH, kH, kH, kH});
        current(5);
        for (uint32_t j = 0; j < 12; ++j) flags(j, 0x00F0);
        flags(8, 0x00A8);
        w16(item(8) + of::kKind, 0x3205);
        select(3);
        w32(st::kSoundCue, 0xFFFFFFFF);

        call_low(func_8014D830, {kPanel});
        EXPECT_EQ(kind(8), 0x3285u);
        EXPECT_EQ(flags(8), c.opened_flags);
        EXPECT_EQ(h16(item(8) + of::kBounce), -16);
        EXPECT_EQ(w8(item(8) + of::kBounceSpeed), 9u);
        for (uint32_t i = 0; i < c.listed.size(); ++i) EXPECT_EQ(w16(kGroupList + 2 * i), c.listed[i]) << i;
        const int16_t n = int16_t(c.listed.size());
        // The rows are split into two columns and the first gets the odd one: 3 rows give 2 and 1,
        // 16 give 8 and 8.
        EXPECT_EQ(h16(item(8) + 0x74), n - n / 2);
        EXPECT_EQ(h16(item(8) + 0x76), n / 2);
        EXPECT_EQ(h16(item(8) + 0x7A), c.row);
        EXPECT_EQ(h16(item(8) + 0x7C), c.row);
        // The old selection is kept in the label while the list is open, because the selection
        // itself moves to item 8.
        EXPECT_EQ(h16(item(8) + 0x78), 3);
        EXPECT_EQ(selection(), 8);
        // While the list is open, only the label can be chosen.
        for (uint32_t j = 0; j < 12; ++j) EXPECT_EQ(flags(j) & 2, j == 8 ? 0 : 2) << j;
        EXPECT_EQ(w32(st::kSoundCue), 0x418u);

        // Stands in for the row cursor: the second call reads the chosen row from here.
        w16(item(8) + 0x7A, uint16_t(c.pick));
        call_low(func_8014D830, {kPanel});
        const uint16_t g = c.listed[uint32_t(c.pick)];
        EXPECT_EQ(w16(st::kCurrentGroup), g);
        EXPECT_EQ(w32(st::kGroupRecord), kTable + 56u * g);
        EXPECT_EQ(kind(8), 0x32C0u + g);
        EXPECT_EQ(flags(8), c.closed_flags);
        EXPECT_EQ(h16(item(8) + of::kBounce), 5);
        EXPECT_EQ(w8(item(8) + of::kBounceSpeed), 3u);
        // Both cases choose group 7, row 2 of one list and row 7 of the other, so G is expected
        // either way.
        EXPECT_EQ(value(0), kG) << "the chosen group's members";
        // Group 7 has one member. In mode 130 item 3 is a free place and the saved selection
        // holds; when browsing it is empty, so the selection moves to item 0.
        EXPECT_EQ(selection(), c.selection);
        for (uint32_t j = 0; j < 12; ++j) EXPECT_EQ(flags(j) & 2, 0) << j;
        EXPECT_EQ(w32(st::kSoundCue), 0x414u);
    }
}

// With columns of 4 and 3, rows 0-3 are on the left and 4-6 on the right. Left and right both
// change the column at the same height: row 1 goes to 1 + 4 = 5 and row 5 back to 1. Row 3 would
// go to 7, past the end, and stops at 6.
TEST_F(PrematchGroupRoster, GroupListRowCursor) {
    struct Case {
        int16_t first, second, row;
        uint16_t pad;
        int16_t row_after;
        bool cue;
    };
    const Case cases[] = {
        {4, 3, 3, 0x0100, 6, true},  // right from the first column's last row: the last row
        {4, 3, 1, 0x0200, 5, true},  // left into the second column
        {4, 3, 5, 0x0100, 1, true},  // back to the first column
        {4, 3, 6, 0x0400, 0, true},  // down on the last row wraps
        {4, 3, 0, 0x0800, 6, true},  // up on row 0 wraps
        {4, 3, 2, 0x0C00, 1, true},  // up wins over down
        {4, 3, 2, 0x0000, 2, false}, // no button
        {1, 0, 0, 0x0800, 0, true},  // one row: the sound, no move
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " pad " << std::hex << c.pad);
        w16(item(8) + 0x74, uint16_t(c.first));
        w16(item(8) + 0x76, uint16_t(c.second));
        w16(item(8) + 0x7A, uint16_t(c.row));
        w16(st::kPressed, c.pad);
        w32(st::kSoundCue, 0xFFFFFFFF);
        // The result is the panel number when the row changed and -1 when it did not. With a
        // single row, up wraps onto itself: the sound is cued but the result is -1.
        EXPECT_EQ(call_low(func_8014DC70, {kPanel}), c.row_after == c.row ? -1 : int32_t(kPanel));
        EXPECT_EQ(h16(item(8) + 0x7A), c.row_after);
        EXPECT_EQ(w32(st::kSoundCue), c.cue ? 0x404u : 0xFFFFFFFFu);
    }
}

// ---- the group edit --------------------------------------------------------------------------

TEST_F(PrematchGroupRoster, GroupEditSteps) {
    struct Case {
        int32_t mode, mode_after;
        int16_t selection, selection_after;
        uint16_t label_flags, extra_flags;
        uint32_t caption; // 0 none
        size_t saves;
        int16_t queue_after; // from 3
    };
    const Case cases[] = {
        {1, 129, 2, 0, 0x0038, 0x003F, 0, 0, 3},     {129, 130, 2, 2, 0x0030, 0x0036, 0, 0, 3},
        {130, 129, 2, 2, 0x0030, 0x0036, 1047, 1, 1}, {-129, 1, 2, 11, 0x0030, 0x0030, 1048, 0, 3},
        {-130, 129, 2, 2, 0x0030, 0x0036, 1047, 0, 3}, {4, 4, 6, 2, 0x0030, 0x0036, 0, 0, 3},
        {128, 128, 2, 2, 0x0030, 0x0036, 0, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        calls.clear();
        // Groups, picks and counters are set again for each case, because an exchange changes the
        // table and empties the pick records.
        group(2, {kC});
        group(5, {kD, kE, kF});
        current(5);
        pick(0, kC, 0);
        pick(1, kE, 0);
        w32(st::kRecordCount, 2);
        w16(st::kQueueCount, 3);
        w32(st::kGroupEditMode, uint32_t(c.mode));
        for (uint32_t j = 0; j < 12; ++j) flags(j, 0x0030);
        flags(11, 0x0036);
        w8(item(11) + of::kAlpha, 0x40);
        w16(item(11) + of::kValue, 0x7777);
        w16(item(11) + of::kHomeX, 0x55);
        select(c.selection);

        call_low(func_8014DE8C, {kPanel});
        EXPECT_EQ(int32_t(w32(st::kGroupEditMode)), c.mode_after);
        EXPECT_EQ(selection(), c.selection_after);
        EXPECT_EQ(flags(8), c.label_flags);
        EXPECT_EQ(flags(11), c.extra_flags);
        EXPECT_EQ(calls_to(kCaption).size(), c.caption ? 1u : 0u);
        if (c.caption) EXPECT_EQ(calls_to(kCaption)[0].a0, c.caption);
        EXPECT_EQ(calls_to(kSave).size(), c.saves);
        EXPECT_EQ(h16(st::kQueueCount), c.queue_after);
        // Leaving through -129 brings the extra item back: opaque, with its mode 1 value, at home
        // position 0 and selected.
        if (c.mode == -129) {
            EXPECT_EQ(w8(item(11) + of::kAlpha), 0xFFu);
            EXPECT_EQ(value(11), 0x4000u);
            EXPECT_EQ(w16(item(11) + of::kHomeX), 0u);
        }
        // The refill: group 5 as the exchange left it.
        EXPECT_EQ(value(1), c.saves ? kC : kE);
        // Group 5 has three members, so item 3 is the first free place, and it is offered only in
        // mode 130.
        EXPECT_EQ(value(3), c.mode_after == 130 ? 0x1003u : 0u);
    }
}

// An exchange takes 2 from the queue count but does not go below 0, so 1 gives 0. A count that is
// already negative stays as it is.
TEST_F(PrematchGroupRoster, ExchangeQueueCounts) {
    const std::pair<int16_t, int16_t> cases[] = {{1, 0}, {2, 0}, {5, 3}, {0, 0}, {-1, -1}};
    for (const auto& [before, after] : cases) {
        SCOPED_TRACE(before);
        group(2, {kC});
        group(5, {kD, kE});
        current(5);
        pick(0, kC, 0);
        pick(1, kE, 0);
        w32(st::kRecordCount, 2);
        w32(st::kGroupEditMode, 130);
        w16(st::kQueueCount, uint16_t(before));
        call_low(func_8014DE8C, {kPanel});
        EXPECT_EQ(h16(st::kQueueCount), after);
    }
}

// The last two picks are exchanged. A second pick of 0x1000 or more is a free place of the current
// group: the first member moves there and its old group closes the gap, so {B, C, G} becomes {B,
// G}. Two real ids trade places, within one group or across two.
TEST_F(PrematchGroupRoster, ExchangeInTheGroupTable) {
    struct Case {
        const char* name;
        uint16_t first, second;
        std::vector<uint16_t> group2, group5, group6; // before
        std::vector<uint16_t> after2, after5, after6;
        uint32_t current;
    };
    const Case cases[] = {
        {"a free place: place 7 of the current group, an empty place behind", kC, 0x1007, {kB, kC, kG}, {kD, kE},
         {kA, kH, kF, 0xD10, 0xD11, 0xD12, 0xD13}, {kB, kG}, {kD, kE}, {kA, kH, kF, 0xD10, 0xD11, 0xD12, 0xD13, kC}, 6},
        {"a free place of a group of five: after its members once rebuilt", kC, 0x1005, {kB, kC, kG}, {},
         {kA, kH, kF, 0xD10, 0xD11}, {kB, kG}, {}, {kA, kH, kF, 0xD10, 0xD11, kC}, 6},
        {"two members of one group change places", kF, kD, {}, {kD, kE, kF}, {}, {}, {kF, kE, kD}, {}, 5},
        {"members of two groups change places", kC, kE, {kB, kC, kG}, {kD, kE, kF}, {}, {kB, kE, kG}, {kD, kC, kF},
         {}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        group(2, c.group2);
        group(5, c.group5);
        group(6, c.group6);
        current(c.current);
        // An older pick in front of the pair shows that the exchange works from the end of the
        // records and leaves earlier ones alone.
        pick(0, 0xD20, 1);
        pick(1, c.first, 2);
        pick(2, c.second, 3);
        w32(st::kRecordCount, 3);
        call_low(func_8014DD64, {});
        const std::vector<uint16_t> want[] = {c.after2, c.after5, c.after6};
        const uint32_t groups[] = {2, 5, 6};
        for (uint32_t k = 0; k < 3; ++k) {
            SCOPED_TRACE(groups[k]);
            std::vector<uint16_t> full = want[k];
            full.resize(8, 0);
            EXPECT_EQ(members(groups[k]), full);
            // Id and index have to move together; a place with the new id and the old index would
            // fail here.
            for (uint32_t j = 0; j < 8; ++j) EXPECT_EQ(w16(kTable + 56 * groups[k] + 4 * j + 2), index_of(full[j])) << j;
            EXPECT_EQ(w16(kTable + 56 * groups[k] + 0x20), want[k].size());
        }
        // One save covers the whole exchange, even when two groups change.
        EXPECT_EQ(calls_to(kSave).size(), 1u) << "saved once";
        // The count drops from 3 to 1, and the two used records are emptied as well.
        EXPECT_EQ(w32(st::kRecordCount), 1u);
        EXPECT_EQ(w16(kRecords), 0xD20u) << "older picks stay";
        for (uint32_t k : {1u, 2u}) {
            EXPECT_EQ(w16(kRecords + 12 * k), 0xFFFFu) << k;
            EXPECT_EQ(w8(kRecords + 12 * k + 2), 0xFFu) << k;
        }
    }
}

} // namespace
