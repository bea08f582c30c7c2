// The tally block and section 3 (shares, current and total records, list
// positions, the tail by mode), the member lists of sections 5 and 6 with
// the single packer's loop entries, and the entry tallies of section 9.
#include <gtest/gtest-spi.h>

#include "game_code/game_heap.hpp"
#include "game_code/ovl_a_frames.hpp"
#include "save_fixture.hpp"

// These are the routines that the tests call through their guest addresses. func_800F9810 packs
// the tally block into section 3 and func_800F9CEC loads it back; func_800FAF14 and func_800FAB28
// do the same for the member lists, and func_800FB324 and func_800FAFC0 for the entry tallies.
GAME_DECL(800F7648);
GAME_DECL(800F9720);
GAME_DECL(800F9810);
GAME_DECL(800F9CEC);
GAME_DECL(800FA540);
GAME_DECL(800FAB28);
GAME_DECL(800FAB5C);
GAME_DECL(800FAC04);
GAME_DECL(800FAC18);
GAME_DECL(800FAF14);
GAME_DECL(800FAFC0);
GAME_DECL(800FB030);
GAME_DECL(800FB074);
GAME_DECL(800FB324);

namespace {

using namespace save_test;
namespace frames = game_code::ovl_a_frames;

// The parts of the block lie end to end, so these addresses depend on one another. The 40
// long-list bytes end at 0x8009C203, one gap byte follows, and 40 records of 6 bytes reach
// 0x8009C2F4, where the short list starts. Its 36 bytes and 18 records end at 0x8009C384, where
// the two current records and the total follow, 6 bytes each.
constexpr uint32_t kTallyBlock = 0x8009C1C8;
constexpr uint32_t kLongList = 0x8009C1DB;
constexpr uint32_t kLongTallies = 0x8009C204;
constexpr uint32_t kShortList = 0x8009C2F4;
constexpr uint32_t kShortTallies = 0x8009C318;
constexpr uint32_t kCurrentLong = 0x8009C384;
constexpr uint32_t kCurrentShort = 0x8009C38A;
constexpr uint32_t kTotal = 0x8009C390;
constexpr uint32_t kGameState = 0x800A4160;
constexpr uint32_t kEntryCount = 0x800A4170;
constexpr uint32_t kSlots = 0x800A4184;
constexpr uint32_t kPairs = 0x800A3180;
constexpr uint32_t kListItems = 0x800B5D20;
constexpr uint32_t kReadSlot = 0x8011DB60;
constexpr uint32_t kWriteSlot = 0x8011D980;
constexpr uint32_t kPoints = 0x80168110;
constexpr uint32_t kMembers = 0x800A342A;
constexpr uint32_t kCompanions = 0x800A43DC;
constexpr uint32_t kSecondCompanions = 0x800A43EC;
constexpr uint32_t kTallyBuffer = 0x80108CB8;
constexpr uint32_t kOrderBuffer = 0x80108CBC;

// For an index below 256 the id's bytes are 0x10 and then the index, so id_of(95) shows up as
// {0x10, 95} in the byte comparisons.
uint32_t id_of(uint32_t index) { return 0x1000 + index; }
uint32_t item(uint32_t i) { return kListItems + 58 * i; }
// Fifty slots of 12 bytes end at 0x800A43DC, which is kCompanions, so a write to slot 50 would
// land in the companion bytes.
uint32_t slot(uint32_t k) { return kSlots + 12 * k; }
uint32_t member(uint32_t i) { return kMembers + 24 * i; }

// The slot routines and kPoints are replaced by host functions. Both slot fakes work on the table
// that slot() addresses, so a test can seed slots and read them back directly. MemberLists derives
// from this class and inherits the fakes.
class SaveTallies : public SaveTest {
protected:
    void SetUp() override {
        SaveTest::SetUp();
        set_bytes(0x801089A4, {1, 7, 6, 6, 6, 6});
        set_bytes(0x80108980, {8, 7, 2, 7, 2, 7, 2, 7, 2, 4, 4, 3, 3, 10});
        // An index above 49 reads as 0, so a scan that leaves the table finds no id there. The
        // result is sign-extended because a 64-bit MIPS register holds a 32-bit value in that
        // form.
        fake(kReadSlot, [this](uint8_t*, zarnet_context* c) {
            const uint32_t k = U32(c->r4);
            c->r2 = zarnet_sext32(k > 49 ? 0 : w16(slot(k)));
        });
        // Bytes 2 and 3 take the last two arguments. The tail tests read the same bytes for the
        // marks that the loader sets after these writes. The index is not limited here, so a write
        // beyond slot 49 would show up as changed memory.
        fake(kWriteSlot, [this](uint8_t*, zarnet_context* c) {
            const uint32_t k = U32(c->r4);
            w16(slot(k), uint16_t(U32(c->r5)));
            w8(slot(k) + 2, uint8_t(U32(c->r6)));
            w8(slot(k) + 3, uint8_t(U32(c->r7)));
            c->r2 = 0;
        });
        fake(kPoints);
    }

    uint32_t section(uint32_t offset) const { return image() + offset; }

    // Bits of the bit-stream format, written on host side.
    void set_bits(uint32_t at, uint32_t position, uint32_t width, uint32_t value) {
        // Bits count from the lowest bit of each byte, and the value's lowest bit goes first.
        // Value 35 (binary 100011) in 6 bits at position 14 sets bits 6 and 7 of byte 1 and bit 3
        // of byte 2. Zero bits are cleared too, so a field can be written over 0xFF bytes.
        for (uint32_t b = 0; b < width; ++b) {
            const uint32_t bit = position + b, byte = at + bit / 8;
            const uint8_t mask = uint8_t(1u << (bit % 8));
            w8(byte, uint8_t((value >> b & 1) != 0 ? w8(byte) | mask : w8(byte) & ~mask));
        }
    }

    void set_tally(uint32_t record, std::vector<uint8_t> counts) { set_bytes(record, counts); }

    // A tally block with every carried field set, lists of indexes 1..40
    // (long) and 100..65 (short), and ten list items.
    void fill_tally_block() {
        // The filler goes in first, so bytes that no statement below sets hold 0x77, a value that
        // none of the fields set here uses.
        fill(kTallyBlock, 482, 0x77);
        for (uint32_t p = 0; p < 40; ++p) w8(kLongList + p, uint8_t(p + 1));
        for (uint32_t q = 0; q < 36; ++q) w8(kShortList + q, uint8_t(100 - q));
        w16(kTallyBlock + 0, uint16_t(id_of(95))); // short list position 5
        w16(kTallyBlock + 2, uint16_t(id_of(17)));
        w16(kTallyBlock + 4, 0x5555); // no entry
        w16(kTallyBlock + 6, uint16_t(id_of(114)));
        set_bytes(0x8009C1D0, {2, 3, 0xAB});
        w8(0x8009C1D4, 1);
        set_bytes(0x8009C1D6, {1, 2, 3, 4, 5});
        // The counts of a long record add up to 64 + p and none exceeds 63. The share p * 1000 /
        // (64 + p) rises with p, so a record loaded into the wrong place is noticed.
        for (uint32_t p = 0; p < 40; ++p) set_tally(kLongTallies + 6 * p, {uint8_t(p), uint8_t(p + 1), uint8_t(63 - p)});
        for (uint32_t q = 0; q < 18; ++q) set_tally(kShortTallies + 6 * q, {uint8_t(q + 2), uint8_t(q * 3), 4});
        set_bytes(0x8009C396, {1, 2, 3, 4, 5, 6});
        set_bytes(0x8009C39C, {0x10, 0x11, 0x12, 0x13, 0x14});
        set_bytes(0x8009C3A1, {0, 1, 62, 63, 255, 7, 8, 9});
        fill(kListItems, 580, 0);
        for (uint32_t i = 0; i < 10; ++i) {
            const bool short_list = i % 2 == 0;
            // Bit 0 of the kind selects the short list. Adding 4 * i varies the other bits but
            // keeps bit 0 set and stays clear of 0x40, the bit that asks for a tail: item 8 gets
            // 0x21.
            w8(item(i) + 30, uint8_t(short_list ? 0x01 + 4 * i : 0x02));
            w8(item(i) + 55, uint8_t(3 * i));
            // Either formula gives list position i: 100 - i is at position i of the short list,
            // and i + 1 is at position i of the long one.
            const uint32_t in_list = short_list ? 100 - i : i + 1;
            w16(item(i) + 18, uint16_t(id_of(in_list)));
            w16(item(i) + 20, uint16_t(id_of(short_list ? 3 : 99))); // in the other list only
            w16(item(i) + 22, 0x5555);
            w16(item(i) + 24, uint16_t(id_of(short_list ? 65 : 40))); // each list's last position
        }
    }
};

// ---- the tally block ----------------------------------------------------------------

TEST_F(SaveTallies, ShareAndTotalOfTallyRecords) {
    // The share is the first count in thousandths of the record's sum, rounded down: 3 of 4 gives
    // 750 and 1 of 3 gives 333. A record of zeros has the share 0 and must not divide by its sum.
    const struct {
        std::vector<uint8_t> counts;
        uint16_t share;
    } cases[] = {{{3, 1, 0}, 750}, {{0, 0, 0}, 0}, {{1, 1, 1}, 333}, {{255, 255, 255}, 333}, {{200, 0, 0}, 1000}};
    for (const auto& c : cases) {
        set_bytes(0x80300000, c.counts);
        // The share is set to a wrong value first, so that the expected 0 of the empty record has
        // to be written by the routine.
        w16(0x80300004, 0xEEEE);
        call(func_800F9720, {0x80300000});
        EXPECT_EQ(w16(0x80300004), c.share) << int(c.counts[0]) << " " << int(c.counts[1]) << " " << int(c.counts[2]);
    }
    // The total record's counts wrap at 256.
    set_bytes(kCurrentLong, {100, 3, 7});
    set_bytes(kCurrentShort, {200, 3, 250});
    // With 0 in place of a record address the routine adds the two current records. 100 + 200 =
    // 300 is kept as 44 and 7 + 250 = 257 as 1. The share then uses the wrapped counts, 44000 / 51
    // = 862, and not the true sums.
    call(func_800F9720, {0});
    EXPECT_EQ(bytes(kTotal, 3), (std::vector<uint8_t>{44, 6, 1}));
    EXPECT_EQ(w16(kTotal + 4), 44 * 1000 / 51);
}

TEST_F(SaveTallies, SectionThreeRoundTrip) {
    fill_tally_block();
    transfers.clear();
    ASSERT_TRUE(run(func_800F9810));
    // The write goes to the section's image offset plus 32, as it does for the other sections in
    // these tests.
    EXPECT_EQ(writes(), (std::vector<Transfer>{{true, 0x7240 + 32, 0x150, image() + 0x7240}}));
    EXPECT_TRUE(section_sealed(3));
    EXPECT_EQ(w32(kPauseWord), 0u);
    // Item 0's kind lacks bit 0x40: no tail.
    EXPECT_EQ(bytes(section(0x7240 + 207), 113), std::vector<uint8_t>(113, 0));

    // Block and items are overwritten between packing and loading, so each value compared below
    // has to come from the section or be set by the loader.
    fill(kTallyBlock, 482, 0xEE);
    fill(kListItems, 580, 0xEE);
    call(func_800F9CEC, {0});
    EXPECT_EQ(bytes(kTallyBlock, 8), (std::vector<uint8_t>{0x10, 95, 0x10, 17, 0, 0, 0x10, 114}));
    // The bytes at 0x8009C1D3 and 0x8009C1D5 were filler when the section was packed, and they
    // load as 0.
    EXPECT_EQ(bytes(0x8009C1D0, 11), (std::vector<uint8_t>{2, 3, 0xAB, 0, 1, 0, 1, 2, 3, 4, 5}));
    for (uint32_t p = 0; p < 40; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(w8(kLongList + p), p + 1);
        const uint32_t r = kLongTallies + 6 * p;
        // Only the first 20 long records travel in the section, and they travel without their
        // shares, which the loader works out again. Record 3 is {3, 4, 60}, so its share is 3000 /
        // 67 = 44.
        if (p < 20) {
            const uint32_t total = p + (p + 1) + (63 - p);
            EXPECT_EQ(bytes(r, 6), (std::vector<uint8_t>{uint8_t(p), uint8_t(p + 1), uint8_t(63 - p), 0,
                                                         uint8_t((p * 1000 / total) >> 8), uint8_t(p * 1000 / total)}));
        } else {
            EXPECT_EQ(bytes(r, 6), std::vector<uint8_t>(6, 0)) << "not carried";
        }
    }
    EXPECT_EQ(w8(0x8009C203), 0);
    for (uint32_t q = 0; q < 18; ++q) {
        SCOPED_TRACE(q);
        const uint32_t r = kShortTallies + 6 * q;
        // Of the 18 short records the first 10 are carried. Record 2 is {4, 6, 4} with the share
        // 4000 / 14 = 285.
        if (q < 10) {
            EXPECT_EQ(bytes(r, 3), (std::vector<uint8_t>{uint8_t(q + 2), uint8_t(q * 3), 4}));
            EXPECT_EQ(w16(r + 4), (q + 2) * 1000 / (q + 2 + q * 3 + 4));
        } else {
            EXPECT_EQ(bytes(r, 6), std::vector<uint8_t>(6, 0));
        }
    }
    // The first id sits at position 5 of the short list only: its record 2,
    // and record 17 of the short list (zero) as the long one.
    EXPECT_EQ(bytes(kCurrentShort, 6), bytes(kShortTallies + 12, 6));
    EXPECT_EQ(bytes(kCurrentLong, 6), std::vector<uint8_t>(6, 0));
    // The long current record is zero here, so the total equals the short one.
    EXPECT_EQ(bytes(kTotal, 3), (std::vector<uint8_t>{4, 6, 4}));
    EXPECT_EQ(w16(kTotal + 4), 4000 / 14);
    EXPECT_EQ(bytes(0x8009C396, 6), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(bytes(0x8009C39C, 5), (std::vector<uint8_t>{0x10, 0x11, 0x12, 0x13, 0x14}));
    // 255 is kept as 63, and 63 reads back as 255.
    EXPECT_EQ(bytes(0x8009C3A1, 9), (std::vector<uint8_t>{0, 1, 62, 255, 255, 7, 8, 9, 0}));
    for (uint32_t i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        const bool short_list = i % 2 == 0;
        EXPECT_EQ(w8(item(i) + 55), 3 * i);
        EXPECT_EQ(w16(item(i) + 18), id_of(short_list ? 100 - i : i + 1));
        EXPECT_EQ(w16(item(i) + 20), 0) << "in the other list only";
        EXPECT_EQ(w16(item(i) + 22), 0) << "no entry";
        EXPECT_EQ(w16(item(i) + 24), id_of(short_list ? 65 : 40));
        EXPECT_EQ(w8(item(i) + 30), 0) << "kinds are not carried";
    }
}

// A long record belongs to one list position, a short record to two. Index 7 is at long position 6
// and uses record 6; index 98 is at short position 2 and uses record 1. Index 41 lies between the
// ranges of the two lists and 0 stands for the id 0x5555, so both leave zero records.
TEST_F(SaveTallies, CurrentTalliesOfTheFirstId) {
    const struct {
        uint32_t index;
        uint32_t long_record;  // position in the long list, or none
        uint32_t short_record; // record of the short list, or none
    } cases[] = {{98, 99, 1}, {7, 6, 99}, {41, 99, 99}, {0, 99, 99}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        fill_tally_block();
        w16(kTallyBlock, uint16_t(c.index == 0 ? 0x5555 : id_of(c.index)));
        ASSERT_TRUE(run(func_800F9810));
        // What lies after the block is no tally record.
        fill(kTallyBlock + 482, 0x40, 0x5A);
        call(func_800F9CEC, {0});
        EXPECT_EQ(bytes(kCurrentLong, 6),
                  c.long_record == 99 ? std::vector<uint8_t>(6, 0) : bytes(kLongTallies + 6 * c.long_record, 6));
        EXPECT_EQ(bytes(kCurrentShort, 6),
                  c.short_record == 99 ? std::vector<uint8_t>(6, 0) : bytes(kShortTallies + 6 * c.short_record, 6));
    }
}

// A position takes 6 bits and can reach 63, while the short list ends at 35. Position 35 must
// still give 100 - 35 = 65, and 36, 40 and 63 must give 0 instead of whatever bytes follow the
// list.
TEST_F(SaveTallies, EditedListPositionsPastTheirListGiveNoEntry) {
    fill_tally_block();
    ASSERT_TRUE(run(func_800F9810));
    // Item 0: short list, positions 40, 35, 63 and 36.
    const uint32_t group = section(0x7240 + 167);
    fill(group, 4, 0);
    set_bits(group, 0, 1, 1);
    set_bits(group, 8, 6, 40);
    set_bits(group, 14, 6, 35);
    set_bits(group, 20, 6, 63);
    set_bits(group, 26, 6, 36);
    call(func_800F9CEC, {0});
    EXPECT_EQ(w16(item(0) + 18), 0);
    EXPECT_EQ(w16(item(0) + 20), id_of(65));
    EXPECT_EQ(w16(item(0) + 22), 0);
    EXPECT_EQ(w16(item(0) + 24), 0);
}

// Bit 0x40 of item 0's kind asks for a tail. Byte 207 is both its mode and, from 2 up, the entry
// count that the load restores; with 0 or 1 the count becomes 8. In these cases kPoints is called
// exactly when the byte is 0.
TEST_F(SaveTallies, TailModes) {
    struct Case {
        const char* what;
        uint8_t kind;
        uint16_t state;
        uint16_t count;
        uint8_t mode;      // byte 207
        uint16_t count_after;
        size_t point_calls;
    };
    const Case cases[] = {
        {"entry slots", 0x41, 0x1000, 2, 2, 2, 0},
        {"matrix", 0x50, 0x0000, 5, 0, 8, 1},
        {"list", 0x40, 0x0000, 5, 1, 8, 0},
        {"count 3 as a list", 0x40, 0x1000, 3, 3, 3, 0},
        {"no tail", 0x01, 0x1000, 2, 0, 8, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fill_tally_block();
        w8(item(0) + 30, c.kind);
        w16(kGameState, c.state);
        w16(kEntryCount, c.count);
        for (uint32_t k = 0; k < 50; ++k) set_bytes(slot(k), {0x10, uint8_t(11 + k), 0, 0});
        for (uint32_t r = 0; r < 28; ++r) set_bytes(kPairs + 8 * r, {uint8_t(r & 15), 1, uint8_t(r), 2, 0, 3, 0, 0});
        ASSERT_TRUE(run(func_800F9810));
        EXPECT_EQ(w8(section(0x7240 + 207)), c.mode);
        if (c.mode == 2) EXPECT_EQ(bytes(section(0x7240 + 208), 5), (std::vector<uint8_t>{11, 12, 13, 14, 0}));

        // The pair records are cleared after packing, so the record compared at the end of the
        // loop can only come from the tail.
        fill(kPairs, 28 * 8, 0);
        for (uint32_t k = 0; k < 50; ++k) set_bytes(slot(k), {0x10, uint8_t(11 + k), 0, 0});
        // The section was packed with 95 as the first id. The marks below are expected on slot 2,
        // which holds 13, so this load has to go by the id in memory.
        w16(kTallyBlock, uint16_t(id_of(13)));
        calls.clear();
        call(func_800F9CEC, {uint32_t(-1)});
        EXPECT_EQ(w16(kEntryCount), c.count_after);
        EXPECT_EQ(calls_to(kPoints).size(), c.point_calls);
        if (c.mode == 2) {
            const auto written = calls_to(kWriteSlot);
            // Two groups of two make four writes. The tail keeps only the low bytes 11 to 14, and
            // the loader adds 0x1000 again.
            ASSERT_EQ(written.size(), 4u);
            for (uint32_t k = 0; k < 4; ++k) {
                EXPECT_EQ(written[k].a0, k);
                EXPECT_EQ(written[k].a1, id_of(11 + k));
                EXPECT_EQ(written[k].a2, 0u);
                EXPECT_EQ(written[k].a3, 0u);
            }
            // Group of two: slot 2 holds the first id.
            EXPECT_EQ(w16(kGameState), 0x1021);
            EXPECT_EQ(bytes(slot(2) + 2, 2), (std::vector<uint8_t>{0x12, 1}));
            EXPECT_EQ(w8(slot(3) + 2), 0x23);
            EXPECT_EQ(bytes(slot(0) + 2, 2), (std::vector<uint8_t>{0, 0}));
        } else if (c.mode == 3) {
            // Kind 0x40 lacks bit 0, so a group has one slot. The state word ends in 0x11 instead
            // of 0x21, and slot 3 gets no partner mark.
            EXPECT_EQ(w16(kGameState), 0x1011);
            EXPECT_EQ(bytes(slot(2) + 2, 2), (std::vector<uint8_t>{0x12, 1})) << "group of one: slot 2 is n = 2";
            EXPECT_EQ(w8(slot(3) + 2), 0);
        } else if (c.kind & 0x40) {
            // The pair records came back from the tail.
            EXPECT_EQ(bytes(kPairs + 8 * 5, 6), (std::vector<uint8_t>{5, 1, 5, 2, 0, 3}));
        }
    }
}

TEST_F(SaveTallies, AnEditedTailCountTouchesOnlyTheFiftyEntrySlots) {
    fill_tally_block();
    w8(item(0) + 30, 0x41); // groups of two
    ASSERT_TRUE(run(func_800F9810));
    w8(section(0x7240 + 207), 255);
    const uint16_t first = w16(kTallyBlock);
    // Every 12-byte step from the table on holds the first id, far past
    // slot 49 (which the count 255 would reach as slot 508).
    const uint32_t end = kSlots + 12 * 512;
    for (uint32_t a = kSlots; a < end; a += 12) {
        w16(a, first);
        set_bytes(a + 2, {0xA0, 0xA1});
    }
    const auto beyond = bytes(kSlots + 12 * 50, end - (kSlots + 12 * 50));
    call(func_800F9CEC, {uint32_t(-1)});
    EXPECT_EQ(w16(kEntryCount), 255);
    EXPECT_EQ(bytes(slot(48) + 2, 2), (std::vector<uint8_t>{0x12, 1}));
    EXPECT_EQ(w8(slot(49) + 2), 0x23);
    EXPECT_EQ(bytes(kSlots + 12 * 50, end - (kSlots + 12 * 50)), beyond);
}

// ---- member lists -------------------------------------------------------------------

struct MemberCase {
    // The two sections adjoin: 0x76D0 plus a transfer of 0x160 bytes is 0x7830, the offset of the
    // second format.
    uint32_t format;
    uint32_t offset, transfer;
};

class MemberLists : public SaveTallies {
protected:
    // The 416 bytes hold a 26-byte head, 16 members of 24 bytes, two spare bytes and the word at
    // 0x800A35AC. Member 4 gets no text and member 15 an id without an entry, so one list covers
    // both exceptions.
    void fill_members() {
        fill(0x800A3410, 416, 0);
        put_text(0x800A3410, "THE MEMBER LIST");
        w32(0x800A35AC, 0x123);
        for (uint32_t i = 0; i < 16; ++i) {
            const uint32_t m = member(i);
            if (i != 4) put_text(m, "MEMBER " + std::to_string(i));
            w16(m + 14, uint16_t(i == 15 ? 0x5555 : id_of(i + 1)));
            w16(m + 16, uint16_t(id_of(50 + i)));
            set_bytes(m + 18, {uint8_t(i & 3), uint8_t(3 - (i & 3)), uint8_t(i), uint8_t(2 * i), uint8_t(3 * i), 0x99});
            w8(kCompanions + i, uint8_t(i));
            w8(kSecondCompanions + i, uint8_t(15 - i));
        }
        for (uint32_t r = 0; r < 16; ++r) set_bytes(kPairs + 8 * r, {uint8_t(r), 1, 2, 3, 0, uint8_t(r), 0, 1});
    }
};

TEST_F(MemberLists, BothFormatsRoundTrip) {
    const MemberCase cases[] = {{0, 0x76D0, 0x160}, {1, 0x7830, 0x170}};
    for (const MemberCase& c : cases) {
        SCOPED_TRACE(c.format);
        const bool paired = c.format != 0;
        fill_members();
        set_bytes(kCurrentVariant, {1, 0, 0, 0x21, 0x42, 0x0A, 33, 77, 0, 2});
        transfers.clear();
        EXPECT_EQ(call(func_800FAF14, {c.format}), 0);
        EXPECT_EQ(writes(), (std::vector<Transfer>{{true, c.offset + 32, c.transfer, image() + c.offset}}));
        // Only the low byte of the word 0x123 is stored, which is why it loads as 0x23.
        EXPECT_EQ(w8(image() + c.offset), 0x23);
        // The paired format always stores variant 2.
        EXPECT_EQ(w8(image() + c.offset + (paired ? 275 : 259)) & 3, paired ? 2 : 1);

        fill(0x800A3410, 416, 0xEE);
        fill(kCompanions, 32, 0xEE);
        fill(kPairs, 16 * 8, 0);
        fill(kCurrentVariant, 20, 0);
        EXPECT_EQ(call(func_800FAB28, {c.format}), 0);
        EXPECT_EQ(w32(0x800A35AC), 0x23u);
        EXPECT_EQ(text_at(0x800A3410), "THE MEMBER LIST");
        EXPECT_EQ(w16(0x800A4172), 15) << "member 4 has no text";
        for (uint32_t i = 0; i < 16; ++i) {
            SCOPED_TRACE(i);
            const uint32_t m = member(i);
            EXPECT_EQ(text_at(m), i == 4 ? "" : "MEMBER " + std::to_string(i));
            EXPECT_EQ(w16(m + 14), i == 15 ? 0 : id_of(i + 1));
            EXPECT_EQ(w16(m + 16), paired ? id_of(50 + i) : 0);
            EXPECT_EQ(bytes(m + 18, 6), (std::vector<uint8_t>{uint8_t(i & 3), uint8_t(paired ? 3 - (i & 3) : 0),
                                                              uint8_t(i), uint8_t(2 * i), uint8_t(3 * i), 0}));
            // Companion values 11, 12 and 13 come back as 14, while the second row keeps the same
            // values unchanged.
            EXPECT_EQ(w8(kCompanions + i), i >= 11 && i <= 13 ? 14 : i);
            EXPECT_EQ(w8(kSecondCompanions + i), 15 - i);
        }
        EXPECT_EQ(bytes(kPairs + 8 * 9, 8), (std::vector<uint8_t>{9, 1, 2, 3, 0, 9, 0, 1}));
        if (paired) {
            // Variant 2 does not write bytes 2 to 5, so the zeros there are left from the fill
            // above. Bytes 6 to 9 are carried.
            EXPECT_EQ(bytes(kCurrentVariant, 10), (std::vector<uint8_t>{2, 0, 0, 0, 0, 0, 33, 77, 0, 2}));
        } else {
            EXPECT_EQ(bytes(kCurrentVariant, 6), (std::vector<uint8_t>{1, 0, 0, 0x21, 0x42, 0x0A}));
        }
    }
}

// A list stores only the fields of its own variant, and the loader takes the others from the
// settings slots. Variant 0 brings bytes 1 and 2 and variant 1 brings bytes 3 to 5. Variant 2
// writes bytes 0 and 1 and leaves the 0xEE filler after them.
TEST_F(MemberLists, VariantRecordOfTheList) {
    // Variant slots 0 and 1 of the settings block.
    fill(0x80300000, 20, 0);
    set_bytes(0x80300000, {0, 6, 17});
    call(func_800F7648, {image() + 0x6B50, 0x80300000, 0});
    set_bytes(0x80300000, {1, 0, 0, 0x51, 0x52, 0x3});
    call(func_800F7648, {image() + 0x6B54, 0x80300000, 1});
    const struct {
        uint32_t format, stored;
        std::vector<uint8_t> record;
        std::vector<uint8_t> expected;
    } cases[] = {
        // Variant 0 over slot 1; variant 1 over slot 0 (its 6 and 17 stay).
        {0, 0, {0, 2, 5}, {0, 2, 5, 0x51, 0x52, 0x3}},
        {0, 1, {1, 0, 0, 0x21, 0x42, 0x0A}, {1, 6, 17, 0x21, 0x42, 0x0A}},
        {1, 2, {2, 3, 0, 0, 0, 0}, {2, 3, 0xEE, 0xEE, 0xEE, 0xEE}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        fill(0x80300000, 20, 0);
        set_bytes(0x80300000, c.record);
        call(func_800F7648, {image() + (c.format == 0 ? 0x77D3 : 0x7943), 0x80300000, c.stored});
        fill(kCurrentVariant, 20, 0xEE);
        call(func_800FA540, {c.format});
        EXPECT_EQ(bytes(kCurrentVariant, 6), c.expected);
    }
}

// Each case enters the packer in the middle of its field loop with the state an earlier part would
// have left. The section and the compared registers must then match a run from the start.
TEST_F(MemberLists, PackerLoopEntriesFinishLikeAFullRun) {
    fill_members();
    set_bytes(kCurrentVariant, {1, 0, 0, 0x21, 0x42, 0x0A});
    const uint32_t list = w32(0x80108970 + 4);
    // Registers 16 to 19 must survive a call under the MIPS convention, so they get recognizable
    // values, and register 31 gets a return address.
    auto marked = [this] {
        reset_context();
        for (int r : {16, 17, 18, 19}) reg(r, 0x01010101u * uint32_t(r));
        reg(31, 0x80123450);
    };
    marked();
    ASSERT_TRUE(run(func_800FAB5C));
    const Registers full = Registers::of(ctx);
    const auto packed = bytes(image() + 0x76D0, 343);

    // At the field loop after `done` fields: the section as the packer's
    // head left it, the fields so far, the frame and registers.
    const uint32_t buffer = image() + 0x76D0 + 259;
    // The variant takes bits 0 and 1. Field 0x21 follows at bit 2 and turns 0x01 into 0x85; 0x42
    // at bit 10 gives 0x08 and 0x01; the 4-bit 0x0A at bit 18 turns that 0x01 into 0x29 and ends
    // at bit 22.
    const struct {
        TranslatedFunc* entry;
        uint32_t done, position;
        std::vector<uint8_t> so_far;
    } cases[] = {{func_800FAC04, 0, 2, {0x01, 0, 0, 0}},
                 {func_800FAC18, 1, 10, {0x85, 0x00, 0, 0}},
                 {func_800FAC04, 2, 18, {0x85, 0x08, 0x01, 0}},
                 {func_800FAC18, 3, 22, {0x85, 0x08, 0x29, 0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.done);
        fill(image() + 0x76D0, 343, 0);
        set_bytes(image() + 0x76D0, std::vector<uint8_t>(packed.begin(), packed.begin() + 19));
        set_bytes(buffer, c.so_far);
        marked();
        const uint32_t frame = push_frame(frames::member_pack::kSize);
        for (uint32_t i = 0; i < 4; ++i) frame_word(frames::member_pack::kS0 + 4 * i, 0x01010101u * (16 + i));
        frame_word(frames::member_pack::kRa, 0x80123450);
        frame_word(frames::member_pack::kPosition, c.position);
        reg(16, list + 2 * c.done);
        reg(17, kCurrentVariant);
        reg(18, buffer);
        reg(19, frame + frames::member_pack::kPosition);
        // This differs from the return address saved in the frame, so the comparison of register
        // 31 shows that the exit restores it from there.
        reg(31, 0x800FA000);
        ASSERT_TRUE(run(c.entry));
        EXPECT_EQ(bytes(image() + 0x76D0, 343), packed);
        for (int r : {16, 17, 18, 19, 29, 31}) EXPECT_EQ(Registers::of(ctx).r[r], full.r[r]) << "r" << r;
    }
}

// ---- entry tallies --------------------------------------------------------------------

TEST_F(SaveTallies, EntryTalliesRoundTripThroughSectionNine) {
    // The first run provides the two buffers, whose addresses are read only afterwards. The tally
    // buffer has 131 records of 10 bytes: 115 entries, then the 160 bytes that the load must not
    // touch.
    ASSERT_TRUE(run(func_800FAFC0));
    const uint32_t tallies = w32(kTallyBuffer), order = w32(kOrderBuffer);
    ASSERT_NE(tallies, 0u);
    ASSERT_NE(order, 0u);
    auto tally = [&](uint32_t n) { return tallies + 10 * n; };
    for (uint32_t n = 0; n < 115; ++n) {
        w16(tally(n), uint16_t(n % 128));
        w16(tally(n) + 2, uint16_t((n * 3) % 128));
        w16(tally(n) + 4, uint16_t(n % 5));
    }
    const struct {
        uint32_t n;
        uint16_t a, b, c;
        // Each count keeps 7 bits. Entry 13 stores 130 as 2 and 0x8001 as 1, so its total is 2 +
        // 127 + 1 = 130 and its share 2000 / 130 = 15.
        std::vector<uint16_t> loaded; // counts, total, share
    } cases[] = {{10, 3, 1, 0, {3, 1, 0, 4, 750}},       {11, 0, 0, 0, {0, 0, 0, 0, 0}},
                 {12, 1, 1, 1, {1, 1, 1, 3, 333}},       {13, 130, 127, 0x8001, {2, 127, 1, 130, 15}},
                 {114, 127, 127, 127, {127, 127, 127, 381, 333}}};
    for (const auto& c : cases) {
        w16(tally(c.n), c.a);
        w16(tally(c.n) + 2, c.b);
        w16(tally(c.n) + 4, c.c);
    }
    fill(tally(115), 160, 0xEE);
    for (uint32_t k = 0; k < 25; ++k) {
        fill(item(k), 58, 0);
        set_bytes(item(k) + 26, {uint8_t(k & 3), 1, 2, 3, uint8_t(k % 3), 0});
        w16(item(k) + 18, uint16_t(id_of(k + 1)));
        set_bytes(item(k) + 52, {uint8_t(k & 15), 1, 2, 3});
        w16(item(k) + 56, uint16_t(k * 20));
    }
    transfers.clear();
    EXPECT_EQ(call(func_800FB324, {tallies}), 0);
    EXPECT_EQ(writes(), (std::vector<Transfer>{{true, 0x7B70 + 32, 0x220, image() + 0x7B70}}));
    EXPECT_TRUE(section_sealed(9));

    fill(tallies, 115 * 10, 0);
    fill(kListItems, 25 * 58, 0xEE);
    // The order bytes are reversed beforehand, so the load has to write 0 to 130 again.
    for (uint32_t i = 0; i < 131; ++i) w8(order + i, uint8_t(130 - i));
    ASSERT_TRUE(run(func_800FAFC0));
    EXPECT_EQ(w32(kTallyBuffer), tallies) << "the same buffers";
    EXPECT_EQ(w32(kOrderBuffer), order);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        std::vector<uint16_t> got;
        for (uint32_t f = 0; f < 5; ++f) got.push_back(w16(tally(c.n) + 2 * f));
        EXPECT_EQ(got, c.loaded);
    }
    EXPECT_EQ(w16(tally(40)), 40);
    EXPECT_EQ(w16(tally(40) + 2), 120);
    EXPECT_EQ(bytes(tally(115), 160), std::vector<uint8_t>(160, 0xEE)) << "the pak's tallies stay";
    for (uint32_t i = 0; i < 131; ++i) ASSERT_EQ(w8(order + i), i);
    for (uint32_t k : {0u, 13u, 24u}) {
        SCOPED_TRACE(k);
        EXPECT_EQ(w16(item(k) + 18), id_of(k + 1));
        EXPECT_EQ(bytes(item(k) + 26, 5), (std::vector<uint8_t>{uint8_t(k & 3), 1, 2, 3, uint8_t(k % 3)}));
        EXPECT_EQ(w16(item(k) + 56), k % 3 == 2 ? 0 : k * 20) << "kind 2 converts the value through an index";
        EXPECT_EQ(w8(item(k) + 31), 0);
    }
}

// A tally is three 7-bit counts, so entry n starts at bit 21 * n and entry 114 at 2,394. The 0xFF
// bytes around it would alter the counts if the reader were one bit off. The last two bytes of the
// target stay 0xEE because a record has 10 bytes.
TEST_F(SaveTallies, OneTallyReadAloneFromItsBits) {
    const uint32_t stream = image() + 0x7B70;
    fill(stream, 302, 0xFF);
    // Tally 114 at bits 2,394..2,414.
    set_bits(stream, 2394, 7, 5);
    set_bits(stream, 2401, 7, 100);
    set_bits(stream, 2408, 7, 0);
    fill(0x80300000, 12, 0xEE);
    call(func_800FB074, {114, 0x80300000});
    EXPECT_EQ(bytes(0x80300000, 12), (std::vector<uint8_t>{0, 5, 0, 100, 0, 0, 0, 105, 0, 47, 0xEE, 0xEE}));
    call(func_800FB074, {0, 0x80300000});
    EXPECT_EQ(bytes(0x80300000, 10), (std::vector<uint8_t>{0, 127, 0, 127, 0, 127, 0x01, 0x7D, 0x01, 0x4D}));
}

// Freeing clears both pointers, and a second call finds them zero and leaves the heap's count
// alone.
TEST_F(SaveTallies, BuffersAreFreedOnceAndTakenWithoutFailing) {
    ASSERT_TRUE(run(func_800FAFC0));
    const uint32_t in_use = w32(game_code::heap::kInUseCount);
    ASSERT_TRUE(run(func_800FB030));
    EXPECT_EQ(w32(kTallyBuffer), 0u);
    EXPECT_EQ(w32(kOrderBuffer), 0u);
    EXPECT_EQ(w32(game_code::heap::kInUseCount), in_use - 2);
    ASSERT_TRUE(run(func_800FB030));
    EXPECT_EQ(w32(game_code::heap::kInUseCount), in_use - 2);

    fake(0x80000898, [](uint8_t*, zarnet_context* c) { c->r2 = 0; });
    // run itself reports a test failure when the program ends, so that failure is expected here by
    // its text, while the inner check covers the returned false.
    EXPECT_NONFATAL_FAILURE(EXPECT_FALSE(run(func_800FAFC0)), "ended the program");
    EXPECT_NE(run_stderr().find("no block of 1310 bytes"), std::string::npos) << run_stderr();
}

} // namespace
