// The item tables and name files, the packed blocks F and G of the entry
// record, and the conversions between the entry record, the expanded form
// and an object slot's asset table.
#include <gtest/gtest-spi.h>

#include "game_code/game_heap.hpp"
#include "pick_fixture.hpp"

// Checks translated routines by setting up console memory from the host, running one routine at
// its address name and comparing what it left in memory or returned. Input files, cached file
// addresses and called console routines are replaced by host values and fakes, so a result depends
// on what the test wrote. The packed blocks are compared with a second bit writer kept here, then
// unpacked again by the game's own reader. The conversion tests build on that: a fake supplies the
// expanded form, the pack routine stores it in the entry record, and the unpack routine hands it
// to another fake that records it. The slot asset tests start from such a packed record, so block
// G or F must be written before the routine runs.
GAME_DECL(800FDD2C);
GAME_DECL(800FDC7C);
GAME_DECL(800FDF20);
GAME_DECL(800FDF54);
GAME_DECL(800FDC40);
GAME_DECL(800FE188);
GAME_DECL(800FE224);
GAME_DECL(800FE2C4);
GAME_DECL(800FE33C);
GAME_DECL(800FE3B4);
GAME_DECL(800FE424);
GAME_DECL(800FDFA8);
GAME_DECL(800FE0C8);
GAME_DECL(800FE490);
GAME_DECL(800FE884);
GAME_DECL(800FEC2C);

namespace {

using namespace pick_test;

// ---- item tables and name files ------------------------------------------------------------

class ItemTables : public PickTest {};

// Files 97 and 98 are expected in memory unchanged, while file 631 is reduced: 2302 records of 32
// bytes become records of 8 bytes. Bytes 6, 9 and 10 of a source record go to bytes 0, 1 and 2,
// and its last four bytes become the flags word at offset 4.
TEST_F(ItemTables, SetUpLoadsTheFilesAndBuildsEveryItemRecord) {
    rom_files[97] = std::vector<uint8_t>(40, 0x97);
    rom_files[98] = std::vector<uint8_t>(60, 0x98);
    std::vector<uint8_t> source(2302 * 32);
    // The i / 256 term shifts the pattern from one 256-byte stretch to the next. Without it the
    // bytes would repeat every 256, and a record read from a multiple of 8 records away would look
    // right.
    for (size_t i = 0; i < source.size(); ++i) source[i] = uint8_t(i * 7 + i / 256);
    rom_files[631] = source;
    // Cleared first, so a nonzero word afterwards was written by the routine and not left by the
    // fixture.
    for (uint32_t w : {kGroupTableWord, kItemMapWord, kItemRecordsWord}) w32(w, 0);
    call(func_800FDD2C, {});

    const uint32_t groups = w32(kGroupTableWord), map = w32(kItemMapWord), records = w32(kItemRecordsWord);
    ASSERT_NE(groups, 0u);
    EXPECT_EQ(bytes(groups, 40), rom_files[97]);
    EXPECT_EQ(bytes(map, 60), rom_files[98]);
    // The first, an inner and the last record. A wrong stride or a count one short shows up at
    // 2301.
    for (uint32_t g : {0u, 1000u, 2301u}) {
        const size_t s = 32 * size_t(g);
        EXPECT_EQ(w8(records + 8 * g), source[s + 6]) << g;
        EXPECT_EQ(w8(records + 8 * g + 1), source[s + 9]) << g;
        EXPECT_EQ(w8(records + 8 * g + 2), source[s + 10]) << g;
        // The flags are put together high byte first, in the console's byte order, so the check
        // doesn't depend on the host's.
        const uint32_t flags = uint32_t(source[s + 28]) << 24 | uint32_t(source[s + 29]) << 16 |
                               uint32_t(source[s + 30]) << 8 | source[s + 31];
        EXPECT_EQ(w32(records + 8 * g + 4), flags) << g;
    }
    // Record 2301 comes from the file's last 32 bytes, 73,632..73,663.
    EXPECT_EQ(w8(records + 8 * 2301), source[73632 + 6]);
    // Every working block is a block of its own.
    std::vector<uint32_t> blocks;
    // After sorting, two words that share a block stand next to each other, and the lowest address
    // is in front. One search and one comparison with the heap start therefore cover all eight
    // pointers.
    for (uint32_t w : {kGroupTableWord, kItemMapWord, kItemRecordsWord, kSelectionWordsWord, kEntryTableWord,
                       kFilterOutputWord, kChoicePositionsWord, kChoiceItemsWord}) {
        blocks.push_back(w32(w));
    }
    std::sort(blocks.begin(), blocks.end());
    EXPECT_EQ(std::adjacent_find(blocks.begin(), blocks.end()), blocks.end());
    EXPECT_GE(blocks.front(), game_code::heap::kStart);
}

TEST_F(ItemTables, AHeapWithoutRoomEndsTheGameWithAMessage) {
    // 0x300000 is 3,145,728, the size that the message must name.
    rom_files[97] = std::vector<uint8_t>(0x300000, 0); // more than the whole heap
    reset_context();
    // The kit reports a routine that ends the program as a test failure. The macro turns that
    // around: the test passes if exactly one such failure with this text is raised.
    EXPECT_NONFATAL_FAILURE(run(func_800FDD2C), "the routine ended the program");
    EXPECT_NE(run_stderr().find("func_800FDD2C: the game heap has no block of 3145728 bytes"), std::string::npos);
}

TEST_F(ItemTables, NameBlocksWhileOneFileIsStillLoading) {
    // The fill value shows which of the six words the routine writes. It must differ from 0, since
    // 0 is what a file that isn't cached yet gives.
    for (uint32_t k = 0; k < 6; ++k) w32(kNameBlockWords + 4 * k, 0xA0A0A0A0);
    cached[99] = 0x80420000;
    cached[100] = 0x80422000;
    EXPECT_EQ(call(func_800FDC7C, {}), 0);
    EXPECT_EQ(w32(kNameBlockWords), 0x80420000u);
    EXPECT_EQ(w32(kNameBlockWords + 4), 0x80422000u);
    EXPECT_EQ(w32(kNameBlockWords + 8), 0u);
    // The routine stops at the first file without an address: words 0 and 1 get theirs, word 2
    // gets 0, and words 3 to 5 keep the fill value. The return value 0 means that the set is
    // incomplete.
    for (uint32_t k = 3; k < 6; ++k) EXPECT_EQ(w32(kNameBlockWords + 4 * k), 0xA0A0A0A0u) << k;

    // The addresses go on in steps of 0x2000, so file 104 is at 0x80420000 + 0x2000 * 5 =
    // 0x8042A000, which the sixth word must hold.
    for (uint32_t f = 101; f <= 104; ++f) cached[f] = 0x80420000 + 0x2000 * (f - 99);
    EXPECT_EQ(call(func_800FDC7C, {}), -1);
    EXPECT_EQ(w32(kNameBlockWords + 20), 0x8042A000u);
}

TEST_F(ItemTables, File105EntriesAndPerItemBytes) {
    cached[105] = 0x80430000;
    // File 105 starts with 16-bit offsets from its own start. Entry 128 holds 0x0400, so the
    // result is 0x80430000 + 0x400.
    w16(0x80430000 + 2 * 128, 0x0400);
    cache_lookups = 0;
    EXPECT_EQ(uint32_t(call(func_800FDF54, {128})), 0x80430400u);
    EXPECT_EQ(cache_lookups, 1);
    // 0xFFFFFFFF stands for -1 and must be turned away like 129. The check is made before the file
    // is looked up, as the unchanged lookup count shows.
    for (uint32_t n : {129u, 0xFFFFFFFFu}) {
        EXPECT_EQ(call(func_800FDF54, {n}), 0) << n;
    }
    EXPECT_EQ(cache_lookups, 1) << "no lookup above 128";
    cached.erase(105);
    EXPECT_EQ(call(func_800FDF54, {3}), 0);

    // The lookup takes two steps: item 7 maps to 300, and 300 is the index into the byte table. An
    // index of 0xFFFFFFFF gives 0.
    w16(kItemMap + 2 * 7, 300);
    w8(0x8010B49C + 300, 0x5C);
    EXPECT_EQ(call(func_800FDF20, {7}), 0x5C);
    EXPECT_EQ(call(func_800FDF20, {0xFFFFFFFF}), 0);
}

TEST_F(ItemTables, NameCopyBuildsThenCopiesByte57) {
    fake(0x8001C42C);
    // Byte 57 of the source ends up at byte 40 of the destination, just before the address
    // destination + 41 that is passed to the faked routine.
    w8(0x80440000 + 57, 0x77);
    call(func_800FDC40, {0x80440000, 0x80441000});
    ASSERT_EQ(calls_to(0x8001C42C).size(), 1u);
    EXPECT_EQ(calls_to(0x8001C42C)[0].a1, 0x80441000u + 41);
    EXPECT_EQ(w8(0x80441000 + 40), 0x77);
}

// ---- blocks F and G ------------------------------------------------------------------------------

// LSB-first bit stream written here, apart from the game's writer.
std::vector<uint8_t> reference_pack(const std::vector<std::pair<uint32_t, uint32_t>>& fields, size_t bytes) {
    std::vector<uint8_t> out(bytes, 0);
    uint32_t p = 0;
    for (auto [value, width] : fields) {
        for (uint32_t k = 0; k < width; ++k, ++p) {
            if (value >> k & 1) out[p / 8] |= uint8_t(1u << (p % 8));
        }
    }
    return out;
}

// Separate areas for the unpacked input, the packed block and the words read back, so a round trip
// can't pass by finding its own input.
constexpr uint32_t kWords = 0x80440000;
constexpr uint32_t kBlock = 0x80441000;
constexpr uint32_t kBack = 0x80442000;

class PackedBlocks : public PickTest {};

// A selection word has its position in the low bits and three option bits in bits 13 to 15. The
// block stores the position cut to the width of its entry, followed directly by the option bits.
TEST_F(PackedBlocks, BlockFKeepsEachPositionToItsWidthAndTheThreeOptionBits) {
    std::vector<std::pair<uint32_t, uint32_t>> fields;
    for (uint32_t i = 0; i < 172; ++i) {
        // Adding 0x1FFF per step changes the top three bits from word to word, so the option bits
        // vary along with the positions. Word 1 is 0x1FFF + 0x3A5 = 0x23A4, with option bits 001.
        const uint16_t w = uint16_t(0x1FFF * i + 0x3A5 * (i % 7));
        w16(kWords + 2 * i, w);
        fields.push_back({w, width_f(i)});
        fields.push_back({uint32_t(w >> 13), 3});
    }
    fill(kBlock, 161, 0xFF); // stale bits never survive
    call(func_800FE188, {kWords, kBlock});
    EXPECT_EQ(bytes(kBlock, 161), reference_pack(fields, 161));

    call(func_800FE224, {kBack, kBlock});
    for (uint32_t i = 0; i < 172; ++i) {
        const uint16_t w = w16(kWords + 2 * i);
        // What lies between the position's width and bit 13 is lost in packing. With a width of 2,
        // 0x23A4 comes back as 0x2000.
        const uint16_t expected = uint16_t((w & ((1u << width_f(i)) - 1)) | (w & 0xE000));
        ASSERT_EQ(w16(kBack + 2 * i), expected) << "selection word " << i;
    }
    // This reader returns one position without its option bits. It has to add up the widths in
    // front of the entry, so the first, second, an inner and the last index are tried.
    for (uint32_t k : {0u, 1u, 90u, 171u}) {
        EXPECT_EQ(uint32_t(call(func_800FE2C4, {kBlock, k})), w16(kWords + 2 * k) & ((1u << width_f(k)) - 1)) << k;
    }
    // 171 is the last index. Anything above it, including -1 read as unsigned, gives 0.
    for (uint32_t k : {172u, 0xFFFFFFFFu}) EXPECT_EQ(call(func_800FE2C4, {kBlock, k}), 0) << k;
}

// Block G packs 50 fields back to back in 19 bytes, without option bits. A value is cut to the
// width of its field and can't spill into the next one.
TEST_F(PackedBlocks, BlockGFieldsAreCutToTheirWidths) {
    std::vector<std::pair<uint32_t, uint32_t>> fields;
    for (uint32_t j = 0; j < 50; ++j) {
        const uint16_t v = uint16_t(0xFFF0 + j * 3); // wider than every field
        w16(kWords + 2 * j, v);
        fields.push_back({v, width_g(j)});
    }
    // The stale bits must be overwritten, while the four bytes behind the block serve as a guard
    // and must keep 0xEE.
    fill(kBlock, 19, 0xFF);
    fill(kBlock + 19, 4, 0xEE);
    call(func_800FE33C, {kWords, kBlock});
    EXPECT_EQ(bytes(kBlock, 19), reference_pack(fields, 19));
    EXPECT_EQ(bytes(kBlock + 19, 4), std::vector<uint8_t>(4, 0xEE)) << "nothing past the block";
    call(func_800FE3B4, {kBack, kBlock});
    for (uint32_t j = 0; j < 50; ++j) {
        EXPECT_EQ(w16(kBack + 2 * j), w16(kWords + 2 * j) & ((1u << width_g(j)) - 1)) << j;
    }
    // The single-field reader must agree with the full unpack. Field 49 is the halfword at byte 98
    // of the unpacked words, field 33 the one at byte 66, and index 50 is out of range.
    EXPECT_EQ(uint32_t(call(func_800FE424, {kBlock, 49})), w16(kBack + 98));
    EXPECT_EQ(uint32_t(call(func_800FE424, {kBlock, 33})), w16(kBack + 66));
    EXPECT_EQ(call(func_800FE424, {kBlock, 50}), 0);
}

// ---- conversions -------------------------------------------------------------------------------

constexpr uint32_t kRecord = 0x80450000; // 192-byte entry record
constexpr uint32_t kX = 0x80451000, kY = 0x80452000, kOut = 0x80453000;
constexpr uint32_t kSlotRecord = 0x80454000;

// Holds the expanded form on the host: 50 halfword fields and 1752 bytes of item slots, which are
// 292 slots of 6 bytes. The fake at 0x80004D0C copies the _in vectors to console memory when the
// pack routine asks for them, and the fake at 0x80004CD0 fills the _out vectors when the unpack
// routine hands over its result. Tests therefore set the inputs before the pack call and read the
// outputs after the unpack call.
class Conversions : public PickTest {
protected:
    std::vector<uint16_t> fields_in = std::vector<uint16_t>(50, 0);
    std::vector<uint8_t> slots_in = std::vector<uint8_t>(1752, 0);
    std::vector<uint16_t> fields_out;
    std::vector<uint8_t> slots_out;

    void SetUp() override {
        PickTest::SetUp();
        // Groups: 0 empty; 1 = {10, 11, 12}; 2 = {20, 21}; 3 = {30..33}; 4 = {40}.
        set_groups({{}, {10, 11, 12}, {20, 21}, {30, 31, 32, 33}, {40}});
        for (uint32_t e = 0; e < 172; ++e) {
            // Gives entries different item lists by their number. Entry 9 gets groups 2 and 4, so
            // its list is 20, 21, 40; entry 5 gets group 2 alone, so its list is 20, 21. A
            // selection's position counts through the groups in this order.
            set_default_groups(e, {uint8_t(1 + e % 4), uint8_t(e % 3 == 0 ? 4 : 0), 0, 0});
            // The offset of 100 keeps entry numbers and slot numbers apart: a routine that used
            // entry 9 as a slot would miss slot 109.
            w16(kItemSlotMap + 2 * e, uint16_t(e + 100));
        }
        // Lists end at a 0. Entries 142 and 143 in class 0 and 142 in class 2 are there for the
        // include flag, which treats the two classes differently.
        set_class_list(0, {5, 142, 143, 7, 0});
        set_class_list(1, {3, 9, 12, 0});
        set_class_list(2, {4, 142, 8, 0});
        set_preference_list(0, {7, 0});
        set_preference_list(1, {12, 9, 0});
        set_preference_list(2, {0});
        // Turns an id into an index: 0x1001 to 0x1082 give 1 to 130, other ids give 0. The next
        // fake is its inverse over the same range, so an id such as 0x1005 survives a round trip
        // as index 5.
        fake(0x8000A2B0, [](uint8_t*, zarnet_context* c) {
            const uint32_t id = U32(c->r4) & 0xFFFF;
            c->r2 = zarnet_sext32(id > 0x1000 && id <= 0x1000 + 130 ? id - 0x1000 : 0);
        });
        fake(0x8000A270, [](uint8_t*, zarnet_context* c) {
            const uint32_t index = U32(c->r4);
            c->r2 = zarnet_sext32(index >= 1 && index <= 130 ? 0x1000 + index : 0);
        });
        // The register checks confirm that the routine passes its second and third arguments on in
        // the right places. The two output areas are chosen by the routine, so their addresses are
        // taken from the registers.
        fake(0x80004D0C, [this](uint8_t*, zarnet_context* c) {
            EXPECT_EQ(U32(c->r4), kX);
            EXPECT_EQ(U32(c->r6), kY);
            for (uint32_t j = 0; j < 50; ++j) w16(U32(c->r7) + 2 * j, fields_in[j]);
            for (uint32_t i = 0; i < 1752; ++i) w8(U32(c->r5) + i, slots_in[i]);
        });
        // Copies the result while the call is running, because the routine's work areas need not
        // stay valid after it returns. The fields are cleared first, so repeated unpacks don't
        // pile up.
        fake(0x80004CD0, [this](uint8_t*, zarnet_context* c) {
            EXPECT_EQ(U32(c->r5), kOut + 4);
            EXPECT_EQ(U32(c->r7), kOut + 204);
            fields_out.clear();
            for (uint32_t j = 0; j < 50; ++j) fields_out.push_back(w16(U32(c->r6) + 2 * j));
            slots_out = bytes(U32(c->r4), 1752);
        });
    }

    // Fills the 6-byte slot of an entry: the item number high byte first, then three flag bytes;
    // the sixth byte stays as it was. Entry 9 starts at byte 6 * 109 = 654, and item 21 is stored
    // there as 0x00, 0x15.
    void slot_record(uint32_t entry, int16_t item, bool a, bool b, bool mark) {
        const uint32_t at = 6 * (entry + 100);
        slots_in[at] = uint8_t(uint16_t(item) >> 8);
        slots_in[at + 1] = uint8_t(item);
        slots_in[at + 2] = a;
        slots_in[at + 3] = b;
        slots_in[at + 4] = mark;
    }
    std::array<uint8_t, 4> table_entry(uint32_t e) const {
        return {w8(kEntryTable + 4 * e), w8(kEntryTable + 4 * e + 1), w8(kEntryTable + 4 * e + 2),
                w8(kEntryTable + 4 * e + 3)};
    }
    // The defaults are 5 bytes apart but an entry table row has 4, so the fifth byte is left out
    // of the comparison.
    std::array<uint8_t, 4> defaults(uint32_t e) const {
        return {w8(kSelectionDefaults + 5 * e), w8(kSelectionDefaults + 5 * e + 1), w8(kSelectionDefaults + 5 * e + 2),
                w8(kSelectionDefaults + 5 * e + 3)};
    }
    // Unpacks the whole of block F from byte 12 of the record and returns one word with its option
    // bits. Block F takes 161 bytes, so block G starts at byte 173 and ends with the record at 173
    // + 19 = 192.
    uint32_t block_f_word(uint32_t e) {
        call(func_800FE224, {0x80458000, kRecord + 12});
        return w16(0x80458000 + 2 * e);
    }
};

TEST_F(Conversions, FillByClassAndIncludeFlag) {
    struct Case {
        uint32_t cls, include;
        std::vector<uint32_t> filled;
    };
    // With the flag at 0, class 0 leaves out 142 and 143, but class 2 keeps its 142.
    const Case cases[] = {
        {0, 0, {5, 7}},
        {0, 1, {5, 142, 143, 7}},
        {2, 0, {4, 142, 8}},
        {5, 0, {5, 7}},          // values above 3 count as class 0
        {0xFFFFFFFF, 1, {5, 142, 143, 7}},
    };
    for (const Case& c : cases) {
        // The fill value proves that entries outside the class are set to zero, not just left
        // alone.
        fill(kEntryTable, 688, 0xEE);
        call(func_800FDFA8, {c.cls, c.include});
        for (uint32_t e = 0; e < 172; ++e) {
            const bool want = std::find(c.filled.begin(), c.filled.end(), e) != c.filled.end();
            const std::array<uint8_t, 4> expected = want ? defaults(e) : std::array<uint8_t, 4>{};
            ASSERT_EQ(table_entry(e), expected) << "class " << c.cls << " entry " << e;
        }
    }
    // Class 3 has no list. It covers 1 to 171, still without 142 when the include flag is 0.
    call(func_800FDFA8, {3, 0});
    EXPECT_EQ(table_entry(0), (std::array<uint8_t, 4>{}));
    EXPECT_EQ(table_entry(1), defaults(1)) << "class 3 is every entry 1..171";
    EXPECT_EQ(table_entry(142), (std::array<uint8_t, 4>{}));
    EXPECT_EQ(table_entry(171), defaults(171));
}

TEST_F(Conversions, ListWalksStopAtBytesThatNameNoEntry) {
    // An unterminated class list runs into a byte of 172 or more.
    set_class_list(2, {4, 9, 200, 11, 0});
    fill(kEntryTable + 688, 16, 0xCD);
    // 200 isn't below 172, so the walk ends there: entry 9 is filled, and 11, which comes after
    // it, isn't.
    call(func_800FDFA8, {2, 0});
    EXPECT_EQ(table_entry(9), defaults(9));
    EXPECT_EQ(table_entry(11), (std::array<uint8_t, 4>{}));
    EXPECT_EQ(bytes(kEntryTable + 688, 16), std::vector<uint8_t>(16, 0xCD));
    // A first byte of 0 still visits entry 0 once.
    set_class_list(1, {0, 0});
    // The end test comes after an entry has been handled, so a list that begins with 0 fills entry
    // 0 before it stops.
    call(func_800FDFA8, {1, 0});
    EXPECT_EQ(table_entry(0), defaults(0));
}

TEST_F(Conversions, SelectionWordCopyByClass) {
    constexpr uint32_t kSource = 0x80456000, kDest = 0x80457000;
    // Source and destination words differ in their option bits, 0x2000 against 0x4000, so a word
    // shows where it came from even where the positions are equal.
    for (uint32_t i = 0; i < 172; ++i) {
        w16(0x80455000 + 2 * i, uint16_t(0x2000 | (i & 3)));
        w16(0x80455400 + 2 * i, uint16_t(0x4000 | 1));
    }
    call(func_800FE188, {0x80455000, kSource});
    for (uint32_t c : {1u, 3u}) {
        // The destination is packed anew for each class; otherwise words copied for class 1 would
        // still be there when class 3 is checked.
        call(func_800FE188, {0x80455400, kDest});
        call(func_800FE0C8, {kSource, kDest, c});
        call(func_800FE224, {0x80458000, kDest});
        for (uint32_t e : {0u, 3u, 9u, 12u, 100u}) {
            // Class 1 copies its list 3, 9, 12 and leaves 0 and 100 at 0x4001. Class 3 copies from
            // entry 1 up, so entry 0 keeps its old word.
            const bool copied = c == 3 ? e >= 1 : (e == 3 || e == 9 || e == 12);
            EXPECT_EQ(w16(0x80458000 + 2 * e), copied ? 0x2000 | (e & 3) : 0x4001) << "class " << c << " entry " << e;
        }
    }
}

// Follows one expanded form through the record and back. Ids become indices, item slots become
// entry numbers, and items become positions in the lists of their entries; unpacking reverses all
// three. The one value that doesn't return is slot 999, which no entry has: it is stored as 0 and
// comes back as slot 100.
TEST_F(Conversions, PackThenUnpackRestoresTheExpandedForm) {
    fields_in[0] = 1; // class 1: entries 3, 9, 12
    fields_in[1] = 2;
    fields_in[31] = 0x1005;
    fields_in[34] = 0x1080;
    fields_in[40] = 109; // item slot of entry 9
    fields_in[43] = 999; // no entry has it
    fields_in[20] = 3;
    // Entry 3: groups 4 ({40}) and 1... defaults of 3 are {4, 4}: items 40, 40.
    // Entry 9: {2, 4}: items 20, 21, 40; entry 12: {1, 4}: items 10, 11, 12, 40.
    slot_record(9, 21, true, false, true);
    // Item 40 is fourth in the list of entry 12, so it is packed as position 3. In the list of
    // entry 3 it stands twice, and the first match gives position 0.
    slot_record(12, 40, false, true, false);
    slot_record(3, 40, false, false, false);
    // Words of entries outside the class survive the pack.
    std::vector<uint16_t> before(172);
    for (uint32_t i = 0; i < 172; ++i) before[i] = uint16_t(i % 3);
    for (uint32_t i = 0; i < 172; ++i) w16(0x80455000 + 2 * i, before[i]);
    call(func_800FE188, {0x80455000, kRecord + 12});

    call(func_800FE490, {kRecord, kY, kX});
    EXPECT_EQ(call(func_800FE424, {kRecord + 173, 31}), 5);
    EXPECT_EQ(call(func_800FE424, {kRecord + 173, 34}), 0x80);
    EXPECT_EQ(call(func_800FE424, {kRecord + 173, 40}), 9);
    EXPECT_EQ(call(func_800FE424, {kRecord + 173, 43}), 0);
    // Item 21 is at position 1 of 20, 21, 40. The first flag becomes 0x2000 and the mark 0x8000;
    // the second flag, seen at entry 12, becomes 0x4000.
    EXPECT_EQ(block_f_word(9), 1u | 0x2000 | 0x8000);
    EXPECT_EQ(block_f_word(12), 3u | 0x4000);
    EXPECT_EQ(block_f_word(3), 0u);
    // Entry 50 isn't in class 1, so its word from before the pack, 50 % 3 = 2, must still be
    // there.
    EXPECT_EQ(block_f_word(50), before[50] & 3u);
    EXPECT_EQ(table_entry(0), (std::array<uint8_t, 4>{})) << "the pack leaves the defaults of 1..171";
    // Entry 142 is filled here, so the pack leaves the table in its form with the include flag
    // set.
    EXPECT_EQ(table_entry(142), defaults(142));

    call(func_800FE884, {kRecord + 173, kRecord + 12, kOut});
    // Stops the test if the writing fake was not reached, before the empty vector is indexed.
    ASSERT_EQ(fields_out.size(), 50u);
    EXPECT_EQ(fields_out[0], 1);
    EXPECT_EQ(fields_out[31], 0x1005);
    EXPECT_EQ(fields_out[34], 0x1080);
    EXPECT_EQ(fields_out[40], 109);
    EXPECT_EQ(fields_out[43], 100) << "entry 0's item slot";
    EXPECT_EQ(fields_out[20], 3);
    for (uint32_t e : {3u, 9u, 12u}) {
        const uint32_t at = 6 * (e + 100);
        EXPECT_EQ(std::vector<uint8_t>(slots_out.begin() + at, slots_out.begin() + at + 5),
                  std::vector<uint8_t>(slots_in.begin() + at, slots_in.begin() + at + 5))
            << "entry " << e;
    }
}

TEST_F(Conversions, UnpackOfAFullPositionAndAnOddClass) {
    // Position 0xFFF with all three option bits: item 0, three flags.
    std::vector<uint16_t> g50(50, 0), s172(172, 0);
    g50[0] = 1;
    for (uint32_t j = 0; j < 50; ++j) w16(0x80455000 + 2 * j, g50[j]);
    call(func_800FE33C, {0x80455000, kRecord + 173});
    // The position is cut to the entry's width when packed, but even then it lies past the three
    // items of entry 9. Such a position gives item 0, while the three flags are still taken over.
    s172[9] = 0xFFFF;
    for (uint32_t i = 0; i < 172; ++i) w16(0x80455400 + 2 * i, s172[i]);
    // A width-limited 0xFFF still reads beyond the list.
    call(func_800FE188, {0x80455400, kRecord + 12});
    call(func_800FE884, {kRecord + 173, kRecord + 12, kOut});
    const uint32_t at = 6 * 109;
    EXPECT_EQ(std::vector<uint8_t>(slots_out.begin() + at, slots_out.begin() + at + 5),
              (std::vector<uint8_t>{0, 0, 1, 1, 1}));

    // Class 5 converts as class 0 and stays inside the class lists.
    g50[0] = 5;
    for (uint32_t j = 0; j < 50; ++j) w16(0x80455000 + 2 * j, g50[j]);
    call(func_800FE33C, {0x80455000, kRecord + 173});
    // Only word 5 is changed, so entry 9 still has its position and flags from the first half.
    // That makes the last check meaningful: the word is in the block, but class 0 doesn't list the
    // entry.
    w16(0x80455400 + 2 * 5, 1);
    call(func_800FE188, {0x80455400, kRecord + 12});
    call(func_800FE884, {kRecord + 173, kRecord + 12, kOut});
    EXPECT_EQ(slots_out[6 * 105 + 1], 21) << "entry 5 of class 0's list: items 20, 21";
    EXPECT_EQ(slots_out[6 * 109 + 4], 0) << "entry 9 belongs to class 1 only";
}

// Object slot asset fields from the entry record of the shown entry.
class SlotAssets : public Conversions {
protected:
    // The routine finds the record through the id in the halfword at byte 612 of the slot. The
    // fake checks that id and answers with the shared record, so a test only has to pack into
    // kRecord.
    void SetUp() override {
        Conversions::SetUp();
        fake(0x8000ADEC, [](uint8_t*, zarnet_context* c) {
            EXPECT_EQ(U32(c->r4) & 0xFFFF, 0x1007u);
            c->r2 = zarnet_sext32(kRecord);
        });
        w16(kSlotRecord + 612, 0x1007);
    }
    // Sets the named fields and clears the others, then packs block G as a whole, so nothing
    // carries over from an earlier case.
    void set_fields(std::initializer_list<std::pair<uint32_t, uint16_t>> values) {
        for (uint32_t j = 0; j < 50; ++j) w16(0x80455000 + 2 * j, 0);
        for (auto [j, v] : values) w16(0x80455000 + 2 * j, v);
        call(func_800FE33C, {0x80455000, kRecord + 173});
    }
};

// Fields 0, 1, 2 and 8 choose separate groups of bits. Field 0 gives 0x2 for 1 and 0x4 for 2,
// otherwise 0x1. Field 1 gives 0x20, 0x10, 0x80 and 0x200 for 1 to 4, otherwise 0x8. Field 2 picks
// 0x400 or 0x800. Field 8 adds 0x4000 << n for the values 1, 2, 4 and 5 tried here, and nothing
// for 0 and 6.
TEST_F(SlotAssets, FlagsWordFromTheEntryFields) {
    struct Case {
        uint16_t f0, f1, f2, f8;
        uint32_t flags;
    };
    const Case cases[] = {
        {1, 1, 0, 0, 0x2 | 0x20 | 0x400},       {2, 2, 1, 1, 0x4 | 0x10 | 0x800 | 0x8000},
        {0, 3, 0, 2, 0x1 | 0x80 | 0x400 | 0x10000}, {3, 4, 1, 5, 0x1 | 0x200 | 0x800 | 0x80000},
        {7, 0, 0, 6, 0x1 | 0x8 | 0x400},        {1, 7, 0, 4, 0x2 | 0x8 | 0x400 | 0x40000},
    };
    set_record(0, 0, 0, 0, 0);
    for (const Case& c : cases) {
        set_fields({{0, c.f0}, {1, c.f1}, {2, c.f2}, {8, c.f8}});
        // All bits are set beforehand, so the check fails if the routine merely adds its bits to
        // the old word.
        w32(kSlotRecord, 0xFFFFFFFF);
        reset_context();
        // The routine is run with registers set by hand, because s0 and s3 belong to the caller
        // and must come back unchanged, as must the stack pointer.
        reg(16, 0x16161616);
        reg(19, 0x19191919);
        arg(0, kSlotRecord);
        ASSERT_TRUE(run(func_800FEC2C));
        EXPECT_EQ(w32(kSlotRecord), c.flags) << c.f0 << "/" << c.f1 << "/" << c.f2 << "/" << c.f8;
        EXPECT_EQ(reg(16), 0x16161616u) << "s0 restored";
        EXPECT_EQ(reg(19), 0x19191919u) << "s3 restored";
        EXPECT_EQ(reg(29), kStackTop) << "frame released";
    }
}

TEST_F(SlotAssets, AssetIdsOfTheClassEntriesAndTheSavedEntryTable) {
    set_class_list(1, {3, 9, 12, 122, 124, 0});
    set_fields({{0, 1}, {6, 0}});
    std::vector<uint16_t> s172(172, 0);
    // Positions are turned into items through the entry's groups: position 2 of 20, 21, 40 is item
    // 40, whose asset id must appear in slot 109.
    s172[9] = 2;     // entry 9 {2, 4}: item 40
    s172[12] = 1;    // entry 12 {1, 4}: item 11
    s172[3] = 0x2000 | 7; // beyond entry 3's list: item 0
    s172[122] = 1;   // entry 122 {3, 0}: item 31
    s172[123] = 0x77;
    s172[124] = 0;   // entry 124 {1, 0}: item 10
    for (uint32_t i = 0; i < 172; ++i) w16(0x80455400 + 2 * i, s172[i]);
    call(func_800FE188, {0x80455400, kRecord + 12});
    // Item 31, chosen by entry 122, has the bit and item 10, chosen by entry 124, has not, so the
    // 2 at byte 594 comes from entry 122.
    set_record(31, 0, 0, 0, 0x1000000);
    set_record(10, 0, 0, 0, 0);
    // The table is filled with a pattern that no conversion would produce, so the last check shows
    // that its old contents return.
    fill(kEntryTable, 688, 0x5A);
    // 584 bytes are 292 asset ids of 2 bytes, one per item slot. They end at byte 588, where the
    // positions taken from the record begin.
    fill(kSlotRecord + 4, 584, 0xEE);
    call(func_800FEC2C, {kSlotRecord});

    EXPECT_EQ(w16(kSlotRecord + 4 + 2 * 109), id_of(40));
    EXPECT_EQ(w16(kSlotRecord + 4 + 2 * 112), id_of(11));
    EXPECT_EQ(w16(kSlotRecord + 4 + 2 * 103), id_of(0));
    EXPECT_EQ(w16(kSlotRecord + 4 + 2 * 150), 0) << "other slots cleared";
    EXPECT_EQ(w16(kSlotRecord + 588), s172[122] & 0x1FFF & ((1u << width_f(122)) - 1));
    EXPECT_EQ(w16(kSlotRecord + 592), 0);
    EXPECT_EQ(w16(kSlotRecord + 594), 2) << "entry 122's item record has bit 0x1000000";
    EXPECT_EQ(bytes(kEntryTable, 688), std::vector<uint8_t>(688, 0x5A)) << "the table is put back";
}

} // namespace
