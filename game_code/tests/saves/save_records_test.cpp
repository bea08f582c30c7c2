// Record sets A and B (sections 7 and 8), the set records' packed form with
// the usage code and the member lookup, and the list blocks of section 4
// with their packed list items.
#include "save_fixture.hpp"

// Runs the pack, unpack, header and clear routines of the save's records and checks both the
// packed bytes in the image and what comes back from them. A round trip fills the game's working
// memory, packs it, overwrites that memory and unpacks it again, so a value can only return
// through the packed form. The pack routines of the sets and list blocks also write their section
// to SRAM, while the set records are packed between plain buffers. The usage code ties the parts
// together: it searches both sets and the list blocks for references to a set record.
GAME_DECL(800F7648);
GAME_DECL(800F78F4);
GAME_DECL(800F79D0);
GAME_DECL(800F7D80);
GAME_DECL(800F7F54);
GAME_DECL(800F826C);
GAME_DECL(800F82FC);
GAME_DECL(800F8428);
GAME_DECL(800F85AC);
GAME_DECL(800F8808);
GAME_DECL(800F887C);
GAME_DECL(800F8A38);
GAME_DECL(800F8BC0);
GAME_DECL(800F8E1C);
GAME_DECL(800F92AC);
GAME_DECL(800F94F8);
GAME_DECL(800F9564);

namespace {

using namespace save_test;

constexpr uint32_t kGameState = 0x800A4160;
constexpr uint32_t kModeValue = 0x800A4059;
constexpr uint32_t kEntryCount = 0x800A4170;
constexpr uint32_t kSelection = 0x800A4AB0;
constexpr uint32_t kSlots = 0x800A4184;
constexpr uint32_t kPairs = 0x800A3180;
constexpr uint32_t kListItems = 0x800B5D20;
constexpr uint32_t kSetRecords = 0x80300000;
constexpr uint32_t kPacked = 0x80302000;
constexpr uint32_t kUnpacked = 0x80304000;
constexpr uint32_t kHeader = 0x80306000;

// Strides in working memory: 12 bytes for an entry slot, 8 for a pair record, 58 for a list item.
// Their packed forms are smaller.
uint32_t slot(uint32_t k) { return kSlots + 12 * k; }
uint32_t pair(uint32_t n) { return kPairs + 8 * n; }
uint32_t item(uint32_t j) { return kListItems + 58 * j; }
// Entry ids are 0x1000 plus an index; the packed forms keep the index and the unpack adds 0x1000
// again.
uint32_t id_of(uint32_t index) { return 0x1000 + index; }

// The two sets as the tests see them.
struct SetUnderTest {
    const char* name;
    TranslatedFunc* header;
    TranslatedFunc* unpack;
    TranslatedFunc* pack;
    TranslatedFunc* clear;
    // The offset is within the image, length is the set's own data and transfer is what a write
    // sends, which is longer: 306 bytes against 0x140 (320) for A, 134 against 0x90 (144) for B.
    uint32_t offset, length, transfer;
};
const SetUnderTest kSets[] = {
    {"A", func_800F826C, func_800F8428, func_800F85AC, func_800F8808, 0x79A0, 306, 0x140},
    {"B", func_800F887C, func_800F8A38, func_800F8BC0, func_800F8E1C, 0x7AE0, 134, 0x90},
};

class SaveRecords : public SaveTest {
protected:
    void SetUp() override {
        SaveTest::SetUp();
        // Member widths of bytes 2, 4, 3, 5, 6; list-item bit group widths.
        set_bytes(0x801089AC, {3, 5, 4, 6, 8});
        set_bytes(0x80108980, {8, 7, 2, 7, 2, 7, 2, 7, 2, 4, 4, 3, 3, 10});
        // Pair table for 12 members: record of (i, j), i < j, = T[i] + j.
        const int8_t pairs[12] = {-1, 9, 18, 26, 33, 39, 44, 48, 51, 53, 54, 54};
        for (uint32_t i = 0; i < 12; ++i) w8(0x80108ED4 + i, uint8_t(pairs[i]));
    }

    void set_state(uint16_t state, uint8_t mode, uint16_t count, uint32_t selection) {
        w16(kGameState, state);
        w8(kModeValue, mode);
        w16(kEntryCount, count);
        w32(kSelection, selection);
    }

    // Entry slots 0..n-1 with ids and their two bytes.
    void fill_slots(uint32_t n) {
        for (uint32_t k = 0; k < n; ++k) {
            // The index stays within 1 to 114. Byte +3 comes from k >> 1 and is thus equal in both
            // slots of a pair, and bytes 4 to 11 only mark the slot.
            w16(slot(k), uint16_t(id_of(1 + (k * 5) % 114)));
            w8(slot(k) + 2, uint8_t(k & 3));
            w8(slot(k) + 3, uint8_t((k >> 1) & 3));
            for (uint32_t b = 4; b < 12; ++b) w8(slot(k) + b, uint8_t(0xC0 + k));
        }
    }
    // Pair records 0..n-1 with values that fit both forms' widths.
    void fill_pairs(uint32_t n) {
        // Bytes 0, 1 and 3 are kept to four bits; bytes 2 and 5 use all eight and wrap, so record
        // 65 has 65 * 7 = 455, stored as 199.
        for (uint32_t r = 0; r < n; ++r) set_bytes(pair(r), {uint8_t(r & 15), uint8_t((r * 3) & 15), uint8_t(r * 7),
                                                              uint8_t(r & 15), 0x00, uint8_t(r * 9), 0xFF, 0xFF});
    }
};

// ---- record sets ------------------------------------------------------------------

TEST_F(SaveRecords, HeaderBytesOfBothSets) {
    const struct {
        uint16_t state;
        uint8_t mode;
        uint16_t count;
        uint32_t selection;
        uint8_t header, selection_byte;
    } cases[] = {
        {0x0020, 5, 8, 3, 0x7B, 4},
        {0x0010, 0, 1, 0xFFFFFFFF, 0x00, 0}, // no header
        {0x0000, 7, 16, 200, 0xFE, 201},
        {0x0020, 9, 17, 0xFFFFFFFF, 0x03, 0}, // values wider than their bits
    };
    for (const SetUnderTest& set : kSets) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(set.name) + " header " + std::to_string(c.header));
            set_state(c.state, c.mode, c.count, c.selection);
            transfers.clear();
            EXPECT_EQ(call(set.pack, {}), 0);
            EXPECT_EQ(w8(image() + set.offset), c.header);
            EXPECT_EQ(w8(image() + set.offset + 1), c.selection_byte);
            EXPECT_EQ(writes(), (std::vector<Transfer>{{true, set.offset + 32, set.transfer, image() + set.offset}}));
            EXPECT_EQ(w32(kPauseWord), 0u);

            // Values that no header could produce, so that each field shows whether the header
            // routine wrote it.
            set_state(0xFFFF, 0xEE, 0x7777, 0x12345678);
            // A header byte of 0 means that there is no set: the routine returns 0 and leaves the
            // game's values alone. Mode 0 with count 1 and no pair flag packs to this same 0.
            if (c.header == 0) {
                EXPECT_EQ(call(set.header, {}), 0);
                EXPECT_EQ(w16(kGameState), 0xFFFF);
                EXPECT_EQ(w8(kModeValue), 0xEE);
                EXPECT_EQ(w16(kEntryCount), 0x7777);
                EXPECT_EQ(w32(kSelection), 0x12345678u);
                continue;
            }
            EXPECT_EQ(call(set.header, {}), -1);
            // The mask 0xF80F clears bits 4 to 10 of the game state before bit 5 (pair mode) or
            // bit 4 is set; the other bits stay.
            EXPECT_EQ(w16(kGameState), 0xF80F | ((c.header & 1) != 0 ? 0x20 : 0x10));
            EXPECT_EQ(w8(kModeValue), c.mode & 7);
            EXPECT_EQ(w16(kEntryCount), ((c.count - 1) & 15) + 1);
            EXPECT_EQ(int32_t(w32(kSelection)), int32_t(c.selection_byte) - 1);
        }
    }
}

TEST_F(SaveRecords, SetAInPairModeRoundTrip) {
    set_state(0x0020, 3, 12, 6);
    fill_slots(24);
    fill_pairs(66);
    set_bytes(kCurrentVariant, {1, 3, 0, 0, 0, 0, 50, 100, 0, 6});
    const auto slots = bytes(kSlots, 24 * 12);
    EXPECT_EQ(call(func_800F85AC, {}), 0);
    // Pair mode stores variant 2 with its field list, whatever byte 0 says.
    EXPECT_EQ(w8(image() + 0x79A2) & 3, 2);
    EXPECT_TRUE(section_sealed(7));

    // Bits 0 and 11 are set beforehand and must survive, hence 0x0821 after the unpack: 0x0801
    // with pair mode added.
    set_state(0x0801, 0, 0, 0);
    fill(kSlots, 24 * 12, 0);
    fill(kPairs, 66 * 8, 0);
    fill(kCurrentVariant, 20, 0);
    EXPECT_EQ(call(func_800F8428, {}), 0);
    EXPECT_EQ(w16(kGameState), 0x0821);
    EXPECT_EQ(w8(kModeValue), 3);
    EXPECT_EQ(w16(kEntryCount), 12);
    EXPECT_EQ(w32(kSelection), 6u);
    // The variant returns as 2 although 1 was in byte 0 when the set was packed; the other fields
    // are unchanged.
    EXPECT_EQ(bytes(kCurrentVariant, 10), (std::vector<uint8_t>{2, 3, 0, 0, 0, 0, 50, 100, 0, 6}));
    for (uint32_t k = 0; k < 24; ++k) {
        SCOPED_TRACE(k);
        const uint32_t original = k * 12;
        EXPECT_EQ(w16(slot(k)), uint16_t(slots[original] << 8 | slots[original + 1]));
        EXPECT_EQ(w8(slot(k) + 2), slots[original + 2]);
        // Only the first slot of a pair carries byte +3.
        EXPECT_EQ(w8(slot(k) + 3), k % 2 == 0 ? slots[original + 3] : 0);
    }
    // Matrix form: record (i, j) comes back with its members.
    for (uint32_t n : {0u, 10u, 65u}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(bytes(pair(n), 6), (std::vector<uint8_t>{uint8_t(n & 15), uint8_t((n * 3) & 15), uint8_t(n * 7),
                                                            uint8_t(n & 15), 0x00, uint8_t(n * 9)}));
    }
    // In pair mode the unpack puts the two member numbers in bytes 6 and 7, where the original had
    // 0xFF.
    EXPECT_EQ(bytes(pair(65) + 6, 2), (std::vector<uint8_t>{10, 11}));
}

TEST_F(SaveRecords, SetBWithoutPairModeRoundTrip) {
    set_state(0x0010, 1, 4, 0xFFFFFFFF);
    fill_slots(16);
    fill_pairs(16);
    set_bytes(kCurrentVariant, {1, 0, 0, 0x21, 0x42, 0x0A});
    const auto slots = bytes(kSlots, 16 * 12);
    EXPECT_EQ(call(func_800F8BC0, {}), 0);
    fill(kSlots, 16 * 12, 0);
    fill(kPairs, 16 * 8, 0);
    fill(kCurrentVariant, 20, 0);
    EXPECT_EQ(call(func_800F8A38, {}), 0);
    for (uint32_t k = 0; k < 16; ++k) EXPECT_EQ(bytes(slot(k), 4), std::vector<uint8_t>(&slots[12 * k], &slots[12 * k + 4])) << k;
    // Bytes 6 and 7 were cleared above and come back as 0xFF, because these records name no pair
    // of members.
    EXPECT_EQ(bytes(pair(7), 8), (std::vector<uint8_t>{7, 5, 49, 7, 0, 63, 0xFF, 0xFF}));
    EXPECT_EQ(bytes(kCurrentVariant, 6), (std::vector<uint8_t>{1, 0, 0, 0x21, 0x42, 0x0A}));

    // Without pair mode each triple names one slot: its second index and
    // bits 2-3 are what remain.
    const uint32_t triple = image() + 0x7AE0 + 6;
    // Index 5 is dropped and index 7 gives id 0x1007. In 0x39, binary 00111001, bits 2-3 give 2
    // for byte +2, and the bits from 4 up give the 3 in byte +3. The change is made in the image
    // alone, so the unpack evidently reads the image and not SRAM.
    set_bytes(triple, {5, 7, 0x39});
    EXPECT_EQ(call(func_800F8A38, {}), 0);
    EXPECT_EQ(bytes(slot(0), 4), (std::vector<uint8_t>{0x10, 0x07, 2, 3}));
}

TEST_F(SaveRecords, VariantFixUpFollowsThePairModeOfTheGameState) {
    // Variant slot 0 and 2 of the settings block, and the set's own record.
    const std::vector<uint8_t> slot0 = {0, 5, 9}, slot2 = {2, 1, 0, 0, 0, 0, 33, 77, 0, 2};
    set_bytes(0x80300000, slot0);
    call(func_800F7648, {image() + 0x6B50, 0x80300000, 0});
    fill(0x80300000, 20, 0);
    set_bytes(0x80300000, slot2);
    call(func_800F7648, {image() + 0x6B58, 0x80300000, 2});
    const struct {
        uint16_t state;
        uint32_t stored;
        uint8_t variant;
        uint8_t byte1; // slot 0's 5, slot 2's 1, the set's own 2, or untouched (variant 1 has no byte 1)
    } cases[] = {
        {0x0020, 1, 2, 1}, {0x0020, 2, 2, 2}, {0x0010, 2, 0, 5}, {0x0010, 1, 1, 0xEE}, {0x0000, 2, 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.state) + " " + std::to_string(c.stored));
        fill(0x80300000, 20, 0);
        set_bytes(0x80300000, {uint8_t(c.stored), 2, 0, 0x30, 0x31, 0x7, 0x11, 0x22, 0, 0x3});
        call(func_800F7648, {image() + 0x79A2, 0x80300000, c.stored});
        // The 0xEE filling makes an unwritten byte visible: variant 1 leaves byte 1 as it is.
        fill(kCurrentVariant, 20, 0xEE);
        w16(kGameState, c.state);
        EXPECT_EQ(call(func_800F82FC, {}), 0);
        EXPECT_EQ(w8(kCurrentVariant), c.variant);
        EXPECT_EQ(w8(kCurrentVariant + 1), c.byte1);
    }
}

TEST_F(SaveRecords, ClearingASetWritesItsEmptySection) {
    for (const SetUnderTest& set : kSets) {
        SCOPED_TRACE(set.name);
        fill(image() + set.offset, set.length, 0xEE);
        transfers.clear();
        EXPECT_EQ(call(set.clear, {}), 0);
        EXPECT_EQ(bytes(image() + set.offset, set.length), std::vector<uint8_t>(set.length, 0));
        EXPECT_EQ(w8(image() + set.offset + set.length), 0) << "past the set";
        EXPECT_EQ(writes(), (std::vector<Transfer>{{true, set.offset + 32, set.transfer, image() + set.offset}}));
        // A cleared set has header byte 0, so the header routine reports no set.
        EXPECT_EQ(call(set.header, {}), 0);
    }
}

// ---- set records ------------------------------------------------------------------

TEST_F(SaveRecords, SetRecordsRoundTrip) {
    for (uint32_t r = 0; r < 8; ++r) {
        const uint32_t s = kSetRecords + 148 * r;
        for (uint32_t m = 0; m < 6; ++m) {
            const uint32_t q = s + 20 * m;
            w16(q, uint16_t(0x1234 * (r + 1) + m));
            // All values fit their widths: the largest byte 5 is 7 * 8 + 5 = 61, below the 64 that
            // six bits allow.
            set_bytes(q + 2, {uint8_t((r + m) & 7), uint8_t(m & 15), uint8_t((r * 3) & 31), uint8_t(r * 8 + m),
                              uint8_t(0xF0 + m)});
            put_text(q + 7, "M" + std::to_string(r) + std::to_string(m));
        }
        put_text(s + 120, "SET RECORD " + std::to_string(r));
        // Bytes 140 (0x99) and 143 (0x77) are not packed, so a zero there after the unpack shows
        // that they were not carried. Byte 141 becomes a flag: 7 in record 3 returns as 1.
        set_bytes(s + 137, {uint8_t(0x10 + r), uint8_t(0x20 + r), uint8_t(0x30 + r), 0x99, uint8_t(r == 3 ? 7 : 0),
                            uint8_t(0x40 + r), 0x77});
        w16(s + 144, uint16_t(0x80 + r));
        w16(s + 146, 0xABCD);
    }
    // Eight packed records of 108 bytes are 864; the 16 extra bytes would show a write past the
    // end.
    fill(kPacked, 880, 0xEE);
    call(func_800F7F54, {kSetRecords, kPacked});
    EXPECT_EQ(bytes(kPacked + 864, 16), std::vector<uint8_t>(16, 0xEE)) << "past the eight records";
    const uint32_t p3 = kPacked + 108 * 3;
    // 0x83 is the flag of byte 141 in bit 7 with selector 3 below it. Then come byte 142 and bytes
    // 137 to 139. The selector's own bit 7 must be masked off, or every record would seem to have
    // the flag.
    EXPECT_EQ(bytes(p3 + 102, 6), (std::vector<uint8_t>{0x83, 0x43, 0x13, 0x23, 0x33, 0}));

    fill(kUnpacked, 8 * 148, 0xEE);
    call(func_800F7D80, {kUnpacked, kPacked, 0});
    for (uint32_t r = 0; r < 8; ++r) {
        SCOPED_TRACE(r);
        auto expected = bytes(kSetRecords + 148 * r, 148);
        expected[140] = 0;                  // not carried
        expected[141] = r == 3 ? 1 : 0;     // one bit
        expected[143] = 0;
        expected[144] = 0;                  // selector 0x80 + r keeps its low 7 bits
        expected[145] = uint8_t(r);
        expected[146] = expected[147] = 0;  // no usage codes asked for
        // Texts come back with zeros after their end.
        const auto got = bytes(kUnpacked + 148 * r, 148);
        for (uint32_t m = 0; m < 6; ++m) {
            EXPECT_EQ(text_at(kUnpacked + 148 * r + 20 * m + 7), "M" + std::to_string(r) + std::to_string(m));
            // Text fields are compared as text above, so their bytes are copied from the result to
            // keep them out of the byte comparison.
            for (uint32_t b = 7; b < 20; ++b) expected[20 * m + b] = got[20 * m + b];
        }
        EXPECT_EQ(text_at(kUnpacked + 148 * r + 120), "SET RECORD " + std::to_string(r));
        for (uint32_t b = 120; b < 137; ++b) expected[b] = got[b];
        EXPECT_EQ(got, expected);
    }
}

TEST_F(SaveRecords, UsageCodeOfASetRecord) {
    const uint32_t blocks = image() + 0x7390;
    // A block is 274 bytes: 20 of header, ten items of 25, and 4 at its end.
    auto block_item = [&](uint32_t b, uint32_t j) { return blocks + 274 * b + 20 + 25 * j; };
    const struct {
        const char* what;
        std::function<void()> arrange;
        uint32_t record;
        uint32_t code;
    } cases[] = {
        {"B wins over A", [&] { set_bytes(image() + 0x7AE0, {1, 3}); set_bytes(image() + 0x79A0, {0x10, 3}); }, 2, 2},
        {"A alone", [&] { set_bytes(image() + 0x7AE0, {0, 3}); set_bytes(image() + 0x79A0, {0x10, 3}); }, 2, 4},
        {"B selects another", [&] { set_bytes(image() + 0x7AE0, {1, 4}); }, 2, 0},
        {"item 4 of block 1", [&] { set_bytes(block_item(1, 4), {255, 0, 6}); }, 6, 148},
        {"an unused block", [&] { w16(blocks, 0x8000); set_bytes(block_item(0, 0), {255, 0, 6}); }, 6, 0},
        {"a named item", [&] { set_bytes(block_item(2, 9), {255, 1, 6}); }, 6, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears from the start of section 4 to the end of set B (0x7AE0 + 134 = 0x7B66), so no
        // reference from an earlier case is found.
        fill(image() + 0x7390, 0x7B66 - 0x7390, 0);
        c.arrange();
        EXPECT_EQ(call(func_800F78F4, {c.record}), int32_t(c.code));
    }
    // The unpack with usage codes asked for stores them.
    fill(image() + 0x7390, 0x7B66 - 0x7390, 0);
    set_bytes(image() + 0x79A0, {0x10, 6});
    call(func_800F7D80, {kUnpacked, kPacked, 1});
    EXPECT_EQ(w16(kUnpacked + 148 * 5 + 146), 4);
    EXPECT_EQ(w16(kUnpacked + 148 * 4 + 146), 0);
}

TEST_F(SaveRecords, MemberLookup) {
    const struct {
        int32_t selector;
        uint16_t own;
        uint32_t offset;
    } cases[] = {{-1, 0, 0}, {-1, 3, 40}, {0, 5, 0}, {1, 0, 0}, {2, 0, 20}, {6, 0, 100}, {7, 0, 100}, {9, 0, 100},
                 {-1, 200, 100}};
    for (const auto& c : cases) {
        w16(kSetRecords + 144, c.own);
        EXPECT_EQ(uint32_t(call(func_800F79D0, {kSetRecords, uint32_t(c.selector)})), kSetRecords + c.offset)
            << c.selector << " / " << c.own;
    }
}

// ---- list blocks ------------------------------------------------------------------

TEST_F(SaveRecords, ListBlockRoundTrip) {
    put_text(kHeader, "LIST OF THE WEEK");
    w16(kHeader + 26, 0x1234);
    w16(kHeader + 28, 0xBEEF);
    set_bytes(kHeader + 30, {0x42, 0x13, 0xFF, 0xFF});
    fill(kListItems, 580, 0);
    struct Item {
        std::string name;
        uint8_t kind, variant, byte55;
        uint16_t value;
        uint8_t stored_variant;
        uint16_t value_back;
    };
    const Item items[] = {
        {"", 0, 1, 0, 0, 1, 0},                          // reference to set record 5 (below)
        {"FIRST", 1, 0, 2, 900, 2, 900},                 // kind 1: variant 2
        {"PLAIN", 2, 0, 5, 1000, 3, 1000},               // kind 2, byte 55 = 5: a plain number
        {"ENTRY", 2, 0, 4, 0x1011, 3, 0x1011},           // kind 2: an entry id through its index
        {"THIRD", 3, 2, 1, 0x7FF, 0, 0x3FF},             // kind 3: variant 0; the value cut to 10 bits
        {"OWN", 0x40, 3, 0, 12, 3, 12},                  // other kinds keep their own variant
    };
    for (uint32_t j = 0; j < 6; ++j) {
        const Item& it = items[j];
        const uint32_t r = item(j);
        put_text(r, it.name);
        // The fourth id, 0x5555, is not an entry id and must come back as 0.
        for (uint32_t k = 0; k < 4; ++k) w16(r + 18 + 2 * k, uint16_t(k == 3 ? 0x5555 : id_of(10 * j + k + 1)));
        set_bytes(r + 26, {uint8_t(j & 3), 1, 2, 3, it.kind, it.variant});
        set_bytes(r + 52, {uint8_t(j), 15, 7, it.byte55});
        w16(r + 56, it.value);
    }
    // An item without a name has 255 in byte 0 and the set record's number in byte 1. The packed
    // form puts a 0 between them, which is what the usage code looks for.
    set_bytes(item(0), {255, 5});
    // Variant fields of list 2 in the kind-1 item.
    set_bytes(item(1) + 31 + 6, {40, 100});
    transfers.clear();
    EXPECT_EQ(call(func_800F92AC, {1, kHeader}), 0);
    const uint32_t block = image() + 0x7390 + 274;
    // The first word is 0x3234: the low four bits of header byte 31 (0x13) above the low twelve of
    // 0x1234. The word 0xBEEF is stored low byte first at the block's end and must be turned back
    // on unpacking.
    EXPECT_EQ(bytes(block, 2), (std::vector<uint8_t>{0x32, 0x34}));
    EXPECT_EQ(bytes(block + 270, 4), (std::vector<uint8_t>{0xEF, 0xBE, 0x42, 0}));
    EXPECT_EQ(bytes(block + 20, 3), (std::vector<uint8_t>{255, 0, 5}));
    for (uint32_t j = 0; j < 6; ++j) EXPECT_EQ(w8(block + 20 + 25 * j + 21) & 3, items[j].stored_variant) << j;
    EXPECT_EQ(writes(), (std::vector<Transfer>{{true, 0x7390 + 32, 0x340, image() + 0x7390}}));
    EXPECT_TRUE(section_sealed(4));

    fill(kHeader, 34, 0xEE);
    fill(kListItems, 580, 0xEE);
    call(func_800F9564, {1, kHeader});
    EXPECT_EQ(text_at(kHeader), "LIST OF THE WEEK");
    EXPECT_EQ(w16(kHeader + 26), 0x234);
    EXPECT_EQ(bytes(kHeader + 28, 6), (std::vector<uint8_t>{0xBE, 0xEF, 0x42, 3, 0, 0}));
    EXPECT_EQ(bytes(item(0), 17), (std::vector<uint8_t>{255, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    for (uint32_t j = 0; j < 10; ++j) {
        SCOPED_TRACE(j);
        const uint32_t r = item(j);
        if (j >= 6) {
            EXPECT_EQ(w8(r + 30), 0);
            continue;
        }
        const Item& it = items[j];
        if (j > 0) EXPECT_EQ(text_at(r), it.name);
        // The ids come back from their indexes, for example 0x1000 + 10 + 1 for the first one of
        // item 1.
        for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(w16(r + 18 + 2 * k), k == 3 ? 0 : id_of(10 * j + k + 1));
        EXPECT_EQ(bytes(r + 26, 6), (std::vector<uint8_t>{uint8_t(j & 3), 1, 2, 3, it.kind, it.stored_variant}));
        EXPECT_EQ(bytes(r + 52, 4), (std::vector<uint8_t>{uint8_t(j), 15, 7, it.byte55}));
        EXPECT_EQ(w16(r + 56), it.value_back);
        // Bytes 17 and 51 held 0xEE before the unpack, so it must write these zeros itself.
        EXPECT_EQ(w8(r + 17), 0);
        EXPECT_EQ(w8(r + 51), 0);
    }
    EXPECT_EQ(bytes(item(1) + 31 + 6, 2), (std::vector<uint8_t>{40, 100}));

    fill(0x80307000, 30, 0xEE);
    call(func_800F94F8, {1, 0x80307000});
    EXPECT_EQ(text_at(0x80307000), "LIST OF THE WEEK");
    // The name routine fills 26 bytes, the name and then zeros, and leaves the bytes from 26 on
    // alone.
    EXPECT_EQ(bytes(0x80307000 + 16, 12),
              (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xEE, 0xEE}));
}

TEST_F(SaveRecords, AnUnusedListBlockIsMarkedForTheUsageCode) {
    fill(kHeader, 34, 0);
    // Bit 3 of byte 31 becomes the top bit of the block's first word, which marks the block as
    // unused; the usage code then skips its items even though item 2 names record 4.
    w8(kHeader + 31, 8);
    fill(kListItems, 580, 0);
    set_bytes(item(2), {255, 4});
    call(func_800F92AC, {0, kHeader});
    EXPECT_EQ(bytes(image() + 0x7390, 2), (std::vector<uint8_t>{0x80, 0x00}));
    EXPECT_EQ(call(func_800F78F4, {4}), 0);
    w8(kHeader + 31, 0);
    call(func_800F92AC, {0, kHeader});
    // The same items in a used block are found: 128 for block 0, plus item 2.
    EXPECT_EQ(call(func_800F78F4, {4}), 128 + 2);
}

} // namespace
