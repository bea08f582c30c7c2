// Entry records and entry files: the accessors of the record blocks, the
// fan edition's fix-up, loading and freeing entry files 107 and 108, the
// entry-data start-up, building the main records and the extra entries
// through doubles of the front end's packers and of the far code's variant
// builder, and building steps that stop when the heap has no room.
#include "entry_fixture.hpp"

// Follows the entry records through their life: the record blocks and entry files are allocated,
// records are built from ROM entries, strings and packed files, and the blocks are freed again.
// serve_entry_data supplies the files and fake_packers records what the front end's routines are
// given, so the tests can check the input of each packing step. Order matters: the start-up has to
// create the main blocks before the records are built, and the extra entries copy a packed area
// from the template in main slot 0. Heap counts taken before and after show that temporary files
// are released, on failing paths too.
GAME_DECL(8000AD80);
GAME_DECL(8000ADEC);
GAME_DECL(8000AC4C);
GAME_DECL(8000ACB4);
GAME_DECL(8000A858);
GAME_DECL(8000A8B4);
GAME_DECL(8000A970);
GAME_DECL(8000AA6C);
GAME_DECL(8000AAAC);
GAME_DECL(8000ABFC);
GAME_DECL(8000B3E4);
GAME_DECL(8000B1A4);
GAME_DECL(8000AEA0);
GAME_DECL(8000B06C);
GAME_DECL(8000B104);
GAME_DECL(8000B16C);
GAME_DECL(8000B184);
GAME_DECL(8000B628);

namespace {

using namespace game_test;

constexpr uint32_t kStorePacked = 0x800FE490;
constexpr uint32_t kConvertVariant = 0x800FDC40;

class EntryRecordsTest : public EntryTest {
protected:
    // Fixed addresses stand for blocks in tests that only need the pointers set; the building
    // tests take theirs from the heap through entries() and variants().
    static constexpr uint32_t kMain = 0x80530000, kVariants = 0x80540000;
    static constexpr uint32_t kExtra = 0x80550000, kExtraVariants = 0x80558000;
    static constexpr uint32_t kWorkArea = 0x80600000;

    uint32_t entries() const { return w32(kEntryBlock); }
    uint32_t variants() const { return w32(kVariantBlock); }

    // Main blocks from the start-up, records built with the packers faked.
    void build_main_records() {
        serve_entry_data();
        fake_packers();
        // A result of 1 means this call created the blocks, which func_8000B3E4 needs in order to
        // write anything.
        EXPECT_EQ(call(func_8000A970, {}), 1);
        call(func_8000B3E4, {});
    }
};

TEST_F(EntryRecordsTest, AccessorsFollowTheBlocksThatExist) {
    struct Row {
        uint64_t index;
        uint32_t variant;
        uint32_t none, main_only, both; // entry records
        uint32_t v_none, v_main_only, v_both;
    };
    const uint32_t e = kDefaultEntry, v = kDefaultVariant;
    // Index 0 gives the default record in every state, although the main block has a slot 0.
    // Indexes 1 to 114 belong to the main block and 115 to 130 to the extra one, counted from 115:
    // 130 is extra record 15. Variants are reduced to two bits, so 7 becomes 3 and the last extra
    // variant record is 4 * 15 + 3 = 63.
    const Row rows[] = {
        {0, 0, e, e, e, v, v, v},
        {5, 0, e, kMain + 5 * 192, kMain + 5 * 192, v, kVariants + 62 * 20, kVariants + 62 * 20},
        {7, 6, e, kMain + 7 * 192, kMain + 7 * 192, v, kVariants + 62 * 30, kVariants + 62 * 30},
        {114, 3, e, kMain + 114 * 192, kMain + 114 * 192, v, kVariants + 62 * 459, kVariants + 62 * 459},
        {115, 1, e, e, kExtra, v, v, kExtraVariants + 62 * 1},
        {120, 0, e, e, kExtra + 5 * 192, v, v, kExtraVariants + 62 * 20},
        {130, 7, e, e, kExtra + 15 * 192, v, v, kExtraVariants + 62 * 63},
        {131, 0, e, e, e, v, v, v},
        {uint64_t(-5), 0, e, e, e, v, v, v},
    };
    // State 0 has no blocks, state 1 the main pair, state 2 both pairs. An extra index falls back
    // to the default record as long as the extra pointers are zero.
    for (int state = 0; state < 3; ++state) {
        w32(kEntryBlock, state >= 1 ? kMain : 0);
        w32(kVariantBlock, state >= 1 ? kVariants : 0);
        w32(kExtraEntryBlock, state == 2 ? kExtra : 0);
        w32(kExtraVariantBlock, state == 2 ? kExtraVariants : 0);
        for (const Row& row : rows) {
            const uint32_t entry = state == 0 ? row.none : state == 1 ? row.main_only : row.both;
            const uint32_t variant = state == 0 ? row.v_none : state == 1 ? row.v_main_only : row.v_both;
            EXPECT_EQ(uint32_t(call_wide(func_8000AD80, gpr(row.index))), entry) << state << ": " << row.index;
            EXPECT_EQ(uint32_t(call_wide(func_8000AC4C, gpr(row.index), row.variant)), variant)
                << state << ": " << row.index;
        }
        // By id: ROM entries and extra ids.
        EXPECT_EQ(uint32_t(call_wide(func_8000ACB4, id_of(7), 6)), state == 0 ? v : kVariants + 62 * 30);
        // Id 0xD06 maps to index 120, the sixth extra record.
        EXPECT_EQ(uint32_t(call_wide(func_8000ADEC, 0xD06)), state == 2 ? kExtra + 5 * 192 : e);
    }
}

TEST_F(EntryRecordsTest, TheFanEditionFixUpRewritesTheRowByte) {
    w32(kEntryBlock, kMain);
    struct Row {
        uint8_t rom_byte, row, expected;
    } rows[] = {{0x23, 3, 0x23}, {0x23, 4, 4}, {0x13, 0x13, 0x13}, {0x40, 0, 0x40}};
    // The record's row byte is replaced by the ROM byte when it equals that byte's low five bits:
    // 0x23 & 0x1F is 3, so 3 becomes 0x23, while 4 does not match and stays. 0x40 has low bits 0,
    // so even a row of 0 is rewritten.
    for (const Row& row : rows) {
        w8(record_at(9) + RomEntry::kRow, row.rom_byte);
        w8(kMain + 9 * 192 + Entry::kRow, row.row);
        // The rewrite happens inside the accessor, so looking a record up by id can change the
        // record.
        EXPECT_EQ(uint32_t(call(func_8000ADEC, {id_of(9)})), kMain + 9 * 192);
        EXPECT_EQ(w8(kMain + 9 * 192 + Entry::kRow), row.expected) << int(row.rom_byte) << " " << int(row.row);
    }
}

TEST_F(EntryRecordsTest, EntryFilesLoadOnceAndAreFreed) {
    serve_entry_data();
    const uint32_t before = heap_in_use();
    call(func_8000A858, {});
    const uint32_t sources = w32(kVariantFile), strings = w32(kStringTable);
    ASSERT_NE(sources, 0u);
    ASSERT_NE(strings, 0u);
    call(func_8000A858, {});
    // The second load finds the pointers set and allocates nothing: the count is still two blocks,
    // the variant source file and the string table.
    EXPECT_EQ(heap_in_use(), before + 2);
    EXPECT_EQ(w32(kVariantFile), sources);
    EXPECT_EQ(w8(sources + 49 * 300 + 29), variant_source_byte(300, 29)) << "the packed file is unpacked";
    // The string table starts with 16-bit offsets measured from its own beginning, so entry 123 is
    // found through the halfword at +246.
    EXPECT_EQ(read_string(strings + w16(strings + 2 * 123)), "S123");
    call(func_8000A8B4, {});
    EXPECT_EQ(w32(kVariantFile), 0u);
    EXPECT_EQ(w32(kStringTable), 0u);
    EXPECT_EQ(heap_in_use(), before);
}

TEST_F(EntryRecordsTest, StartUpCreatesTheBlocksOnceAndRebuildsTheGroupsEachTime) {
    serve_entry_data();
    // The fill makes the clearing visible, since zeros that were there already would prove nothing
    // about the default records.
    for (uint32_t i = 0; i < 192; ++i) w8(kDefaultEntry + i, 0xEE);
    for (uint32_t i = 0; i < 62; ++i) w8(kDefaultVariant + i, 0xEE);
    const uint32_t before = heap_in_use();
    EXPECT_EQ(call(func_8000A970, {}), 1);
    EXPECT_EQ(bytes_at(kDefaultEntry, 192), std::vector<uint8_t>(192, 0));
    EXPECT_EQ(bytes_at(kDefaultVariant, 62), std::vector<uint8_t>(62, 0));
    EXPECT_NE(entries(), 0u);
    EXPECT_NE(variants(), 0u);
    EXPECT_EQ(w32(kBlocksCreated), 1u);
    EXPECT_EQ(w32(kStringTable), 0u) << "the string table is freed again";
    // The two blocks left are the entry and variant blocks; the string table was needed for the
    // group names and is already released.
    EXPECT_EQ(heap_in_use(), before + 2);
    EXPECT_EQ(read_string(kGroupTable + kGroupSize * 4 + kGroupName), "S254");

    const uint32_t main = entries();
    // The edited name has to be overwritten by the second call. That call returns 0 and keeps the
    // block, yet still loads the strings, rebuilds the groups and frees the table, which leaves
    // the heap count as it was.
    put_string(kGroupTable + kGroupSize * 4 + kGroupName, "EDITED");
    EXPECT_EQ(call(func_8000A970, {}), 0);
    EXPECT_EQ(entries(), main);
    EXPECT_EQ(read_string(kGroupTable + kGroupSize * 4 + kGroupName), "S254");
    EXPECT_EQ(heap_in_use(), before + 2);

    call(func_8000AA6C, {});
    EXPECT_EQ(entries(), 0u);
    EXPECT_EQ(variants(), 0u);
    EXPECT_EQ(heap_in_use(), before);
}

TEST_F(EntryRecordsTest, BuildingTheMainRecords) {
    build_main_records();
    EXPECT_EQ(w32(kVariantFile), 0u);
    EXPECT_EQ(w32(kStringTable), 0u);
    for (uint32_t n = 0; n < kRomEntries; ++n) {
        for (uint32_t j = 0; j < 4; ++j) {
            // Each entry owns four consecutive 62-byte variant records, all with the same two
            // names: strings 2n and 2n + 1.
            const uint32_t v = variants() + 62 * (4 * n + j);
            ASSERT_EQ(read_string(v), string_of(2 * n)) << n << "/" << j;
            ASSERT_EQ(read_string(v + 25), string_of(2 * n + 1)) << n << "/" << j;
            // The name fields are 25 and 15 bytes long, so bytes 24 and 39 are their last ones and
            // have to be zero for the strings to end inside them.
            ASSERT_EQ(w8(v + 24), 0);
            ASSERT_EQ(w8(v + 39), 0);
        }
        const uint32_t d = entries() + 192 * n;
        ASSERT_EQ(w16(d + Entry::kValue), n + 3) << n;
        ASSERT_EQ(w8(d + Entry::kRow), n + 1) << n;
    }
    // Every variant went through the converter with its own source record.
    const auto converted = packer_calls_to(kConvertVariant);
    ASSERT_EQ(converted.size(), 4 * kRomEntries);
    EXPECT_EQ(converted[4 * 9 + 2].a1, variants() + 62 * (4 * 9 + 2));
    EXPECT_EQ(converted[4 * 9 + 2].first[0], variant_source_byte(4 * 9 + 2, 0));
    // Byte 54 of the temporary comes from source byte 8, which shows that the converter gets the
    // rearranged form and not a copy of the source record.
    EXPECT_EQ(converted[4 * 9 + 2].first[54], variant_source_byte(4 * 9 + 2, 8));
    // The template from its three file pairs, then one call per entry.
    const auto stored = packer_calls_to(kStorePacked);
    // Slot 0 is the template and takes three file pairs, the other entries one each, hence 3 +
    // (kRomEntries - 1) calls. Entry 1 is call 3, so entry 10 is call 3 + 9, with its profile from
    // file 2210.
    ASSERT_EQ(stored.size(), 3 + (kRomEntries - 1));
    EXPECT_EQ(stored[0].a0, entries());
    EXPECT_EQ(stored[1].second, filler(2403, kPackedProfileArea));
    EXPECT_EQ(stored[3 + 9].a0, entries() + 192 * 10);
    EXPECT_EQ(stored[3 + 9].second, filler(2210, kPackedProfileArea));
}

TEST_F(EntryRecordsTest, OneRecordFromTheTemplateOrAsTheTemplate) {
    serve_entry_data();
    fake_packers();
    std::vector<uint8_t> choices_seen;
    // This double replaces the recording one for the same address and keeps the choices of the
    // latest call, so after the template build it holds the third pair.
    fake(kStorePacked, [&](uint8_t*, zarnet_context* c) { choices_seen = bytes_at(U32(c->r6), kPackedChoicesArea); });
    w32(kEntryBlock, kMain);
    // Slot 0 gets a distinct pattern so that the copied area can be recognised in the new record.
    for (uint32_t i = 0; i < 192; ++i) w8(kMain + i, uint8_t(0x80 + i));
    const uint32_t d = kScratch + 0x400;
    for (uint32_t i = 0; i < 200; ++i) w8(d + i, 0xCC);

    call(func_8000B1A4, {id_of(7), d});
    // The sums are the ROM entry's bytes for index 7, placed in the record's order; 1, 4 and 5 are
    // the same bytes for the template test's sake of comparison and do not depend on the index.
    const std::vector<uint8_t> head = {0, 7 + 3, 0, 7 + 4, 7 + 5, 7 + 6, 0, 1, 4, 5, 7 + 1, 7 + 2};
    EXPECT_EQ(bytes_at(d, 12), head);
    // A record is 12 bytes of its own, 161 copied from the template and 19 cleared, 192 in total;
    // the 0xCC at +192 shows that the build stops there.
    EXPECT_EQ(bytes_at(d + 12, 161), bytes_at(kMain + 12, 161));
    EXPECT_EQ(bytes_at(d + 173, 19), std::vector<uint8_t>(19, 0));
    EXPECT_EQ(w8(d + 192), 0xCC);
    EXPECT_EQ(choices_seen, filler(2007, kPackedChoicesArea));
    // The default values are packed for the template alone; an ordinary record inherits their
    // effect through the copy.
    EXPECT_TRUE(packer_calls_to(0x800FE33C).empty());

    // The template: default forms, then the three template file pairs.
    call(func_8000B1A4, {0, d});
    EXPECT_EQ(bytes_at(d + 12, 161), std::vector<uint8_t>(161, 0)) << "no copy from slot 0";
    const auto values = packer_calls_to(0x800FE33C);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].a1, d + 173);
    std::vector<uint8_t> form(100, 0);
    // The default form is fifty big-endian halfwords, so a small value sits in the odd byte.
    // Halfwords 21 to 30 are 3, halfword 40 is 9 and halfword 43 is 123.
    for (uint32_t o = 42; o <= 60; o += 2) form[o + 1] = 3;
    form[81] = 9;
    form[87] = 123;
    EXPECT_EQ(values[0].first, form);
    const auto forms = packer_calls_to(0x800FE188);
    ASSERT_EQ(forms.size(), 1u);
    EXPECT_EQ(forms[0].first, std::vector<uint8_t>(344, 0));
    EXPECT_EQ(forms[0].a1, d + 12);
    EXPECT_EQ(choices_seen, filler(2404, kPackedChoicesArea)) << "the last template pair";
}

TEST_F(EntryRecordsTest, VariantSourceBytesIntoTheTemporary) {
    fake_packers();
    const uint32_t s = kScratch + 0x200, v = kScratch + 0x300;
    for (uint32_t i = 0; i < 49; ++i) w8(s + i, uint8_t(100 + i));
    // {temporary byte, source byte} of both forms.
    const std::vector<std::pair<uint32_t, uint32_t>> common = {
        {0, 0},   {1, 1},   {3, 2},   {4, 3},   {5, 4},   {6, 5},   {7, 6},   {8, 7},   {10, 34}, {11, 29},
        {30, 12}, {31, 13}, {32, 14}, {33, 18}, {34, 19}, {36, 20}, {37, 21}, {39, 15}, {42, 16}, {43, 17},
        {45, 22}, {46, 23}, {48, 24}, {49, 25}, {51, 26}, {52, 27}, {53, 28}, {54, 8},  {55, 9},  {56, 10},
        {57, 11}};
    struct Row {
        uint8_t byte29;
        // Source byte 29 chooses the form: 129 takes its remaining bytes from 40 to 48, 0 takes
        // them from 30 to 39. The byte itself lands in temporary byte 11 in both forms.
        std::vector<std::pair<uint32_t, uint32_t>> rest;
    } rows[] = {
        {129, {{9, 40}, {12, 41}, {15, 46}, {18, 47}, {21, 48}, {19, 42}, {20, 43}, {22, 44}, {23, 45}}},
        {0, {{9, 30}, {12, 32}, {15, 33}, {18, 35}, {21, 37}, {24, 38}, {27, 39}}},
    };
    for (const Row& row : rows) {
        packer_calls.clear();
        w8(s + 29, row.byte29);
        call(func_8000AEA0, {v, s});
        // Temporary bytes in neither list have to be zero, so the 62-byte buffer must be cleared
        // before the bytes are placed.
        std::vector<uint8_t> expected(62, 0);
        for (auto [t, b] : common) expected[t] = w8(s + b);
        for (auto [t, b] : row.rest) expected[t] = w8(s + b);
        ASSERT_EQ(packer_calls.size(), 1u);
        EXPECT_EQ(packer_calls[0].first, expected) << int(row.byte29);
        EXPECT_EQ(packer_calls[0].a1, v);
    }
}

TEST_F(EntryRecordsTest, ExtraEntriesThroughTheFarCodesVariantBuilder) {
    build_main_records();
    // The main build has already filled the log; clearing it lets the count of 16 below stand for
    // the extra records alone.
    packer_calls.clear();
    // Main slot 0 gets a recognisable packed area, which the extra records are later checked to
    // have copied.
    for (uint32_t i = 0; i < 161; ++i) w8(entries() + 12 + i, uint8_t(i + 1));
    w32(game_code::fan::kWorkAreaPointer, kWorkArea);
    int entered = 0;
    // The builder's address is computed from the work-area pointer, 0x700 below it. Extra entry k
    // is based on ROM entry 99 + k, so the sixteen extras cover ROM entries 99 to 114, with four
    // variants apiece. The registers checked here are what the builder relies on: s2 holds the
    // variant record, s0 the ROM record and v0 the offset 4 * (99 + k).
    fake(kWorkArea - 0x700, [&](uint8_t* r, zarnet_context* c) {
        const uint32_t sp = U32(c->r29);
        const uint32_t v = U32(c->r4), j = U32(c->r5);
        const uint32_t k = uint32_t(entered) / 4;
        EXPECT_EQ(j, uint32_t(entered) % 4);
        EXPECT_EQ(U32(c->r18), v);
        EXPECT_EQ(U32(c->r16), record_at(99 + k));
        EXPECT_EQ(U32(c->r2), 4 * (99 + k));
        EXPECT_EQ(v, w32(kExtraVariantBlock) + 62 * (4 * k + j));
        EXPECT_EQ(zarnet_mem::read_u32(r, guest(sp + 16)), 0x5000u) << "s0 saved";
        EXPECT_EQ(zarnet_mem::read_u32(r, guest(sp + 24)), 0x5002u) << "s2 saved";
        zarnet_mem::write_u8(r, guest(v + 41), uint8_t(0xA0 + entered));
        // Clobbering s1 and ra shows that the resumed code restores both from the frame, not from
        // the registers; the checks after the run expect 0x5001 and the return address.
        c->r17 = c->r31 = 0; // the far code's own use of them
        ++entered;
        // The builder does not return but continues at one of two addresses. func_8000B104 still
        // writes the names, func_8000B16C skips them, so odd extras keep empty names.
        if (k % 2 == 0) func_8000B104(r, c);
        else func_8000B16C(r, c);
    });
    reset_context();
    reg(16, 0x5000);
    reg(17, 0x5001);
    reg(18, 0x5002);
    ASSERT_TRUE(run(func_8000AAAC));
    EXPECT_EQ(entered, 64);
    EXPECT_EQ(reg(16), 0x5000u);
    EXPECT_EQ(reg(17), 0x5001u);
    EXPECT_EQ(reg(18), 0x5002u);
    EXPECT_EQ(reg(31), kReturnAddress);
    EXPECT_EQ(reg(29), kStackTop);

    const uint32_t extra_variants = w32(kExtraVariantBlock), extra = w32(kExtraEntryBlock);
    for (uint32_t k = 0; k < 16; ++k) {
        const uint32_t v = extra_variants + 62 * 4 * k + 62 * 3;
        // The marker is 0xA0 plus the running call number; for k = 5 and variant 3 that is 0xA0 +
        // 23.
        EXPECT_EQ(w8(v + 41), 0xA0 + 4 * k + 3);
        EXPECT_EQ(read_string(v), k % 2 == 0 ? string_of(2 * (99 + k)) : "") << k;
        EXPECT_EQ(read_string(v + 25), k % 2 == 0 ? string_of(2 * (99 + k) + 1) : "") << k;
        EXPECT_EQ(w8(extra + 192 * k + Entry::kRow), 99 + k + 1);
    }
    const auto stored = packer_calls_to(kStorePacked);
    ASSERT_EQ(stored.size(), 16u);
    EXPECT_EQ(stored[5].a0, extra + 192 * 5);
    // The template's packed area reached the extra records.
    EXPECT_EQ(bytes_at(extra + 192 * 5 + 12, 161), bytes_at(entries() + 12, 161));
    EXPECT_EQ(w32(kVariantFile), 0u);
    EXPECT_EQ(w32(kStringTable), 0u);
    EXPECT_EQ(uint32_t(call(func_8000AD80, {120})), extra + 5 * 192);

    const uint32_t in_use = heap_in_use();
    call(func_8000ABFC, {});
    EXPECT_EQ(w32(kExtraEntryBlock), 0u);
    EXPECT_EQ(w32(kExtraVariantBlock), 0u);
    EXPECT_EQ(heap_in_use(), in_use - 2);
}

TEST_F(EntryRecordsTest, NamesOfVariantZeroGoToTheOthers) {
    w32(kVariantBlock, kVariants);
    const uint32_t v = kVariants + 62 * 4 * 12;
    for (uint32_t i = 0; i < 4 * 62; ++i) w8(v + i, uint8_t(i));
    // The copy is the first 40 bytes, the 25 and 15 of the two names. Byte 40 and what follows
    // belong to the single variants and stay.
    call(func_8000B628, {id_of(12)});
    for (uint32_t k = 1; k < 4; ++k) {
        EXPECT_EQ(bytes_at(v + 62 * k, 40), bytes_at(v, 40)) << k;
        EXPECT_EQ(w8(v + 62 * k + 40), uint8_t(62 * k + 40)) << "the rest stays";
    }
    // An id without records leaves the default records alone.
    for (uint32_t i = 0; i < 62; ++i) w8(kDefaultVariant + i, uint8_t(i + 1));
    for (uint32_t i = 0; i < 192; ++i) w8(kDefaultEntry + i, 0xDD);
    call(func_8000B628, {0x777});
    call(func_8000B628, {0xD04});
    EXPECT_EQ(bytes_at(kDefaultEntry, 192), std::vector<uint8_t>(192, 0xDD));
    EXPECT_EQ(w8(kDefaultVariant), 1);
}

TEST_F(EntryRecordsTest, ThePackedFormUnpackedIntoTheFrame) {
    fake(0x800FE224, [](uint8_t*, zarnet_context* c) { c->r2 = 0x4D; });
    EXPECT_EQ(call(func_8000B184, {kMain + 192 * 3}), 0x4D);
    const auto c = calls_to(0x800FE224);
    ASSERT_EQ(c.size(), 1u);
    // The routine makes a 368-byte frame and unpacks into it from sp + 16; the source is the
    // record's packed area at +12.
    EXPECT_EQ(c[0].a0, kStackTop - 368 + 16);
    EXPECT_EQ(c[0].a1, kMain + 192 * 3 + 12);
    EXPECT_EQ(reg(29), kStackTop);
}

TEST_F(EntryRecordsTest, BuildingStepsStopWhenTheHeapHasNoRoom) {
    serve_entry_data();
    fake_packers();
    struct Row {
        const char* what;
        uint32_t failing;
    } rows[] = {{"entry block", kEntryBlockSize}, {"variant block", kVariantBlockSize}};
    for (const Row& row : rows) {
        // Allocations of a listed size fail, so each row picks one block by its size. When the
        // variant block fails, the entry block created before it has to be freed, or the heap
        // count would not return to its start.
        failing_sizes = {{row.failing, true}};
        const uint32_t before = heap_in_use();
        EXPECT_EQ(call(func_8000A970, {}), 0) << row.what;
        EXPECT_NE(run_stderr().find("entry-data start-up"), std::string::npos) << row.what;
        EXPECT_EQ(entries(), 0u);
        EXPECT_EQ(variants(), 0u);
        EXPECT_EQ(heap_in_use(), before) << row.what;
        // Without blocks the build reports the fact and returns before packing, but it still has
        // to release the entry files.
        call(func_8000B3E4, {});
        EXPECT_NE(run_stderr().find("the record blocks do not exist"), std::string::npos) << row.what;
        EXPECT_EQ(heap_in_use(), before) << "files released";
    }
    EXPECT_TRUE(packer_calls.empty());

    // Entry file 107 missing.
    failing_sizes = {{49 * 4 * kRomEntries, true}};
    EXPECT_EQ(call(func_8000A970, {}), 1);
    call(func_8000B3E4, {});
    EXPECT_NE(run_stderr().find("entry file 107"), std::string::npos);
    EXPECT_TRUE(packer_calls.empty());

    // The extra blocks.
    for (uint32_t size : {kExtraEntryBlockSize, kExtraVariantBlockSize}) {
        failing_sizes = {{size, true}};
        const uint32_t before = heap_in_use();
        call(func_8000AAAC, {});
        EXPECT_NE(run_stderr().find("extra entries"), std::string::npos);
        EXPECT_EQ(w32(kExtraEntryBlock), 0u);
        EXPECT_EQ(w32(kExtraVariantBlock), 0u);
        EXPECT_EQ(heap_in_use(), before);
    }

    // One record built without the template.
    failing_sizes.clear();
    // With the main blocks freed there is no slot 0 to copy from. The build writes the record's
    // own bytes, row 3 + 1 = 4 among them, reports the template and stops before packing.
    call(func_8000AA6C, {});
    call(func_8000B1A4, {id_of(3), kScratch + 0x400});
    EXPECT_NE(run_stderr().find("template"), std::string::npos);
    EXPECT_EQ(w8(kScratch + 0x400 + Entry::kRow), 4) << "the record's own bytes are set";
    EXPECT_TRUE(packer_calls_to(kStorePacked).empty());
}

} // namespace
