// Save defaults and the entry slots of section 0: the defaults of every
// section, the slot-by-slot repair, the packed entry record with the fan
// edition's extension bit, one entry packed and written, every entry
// unpacked; default octet records, variant-record fetches and the
// availability test.
#include <algorithm>

#include "game_code/ovl_a_frames.hpp"
#include "save_fixture.hpp"

// Runs the routines that build default save sections and that pack, repair, write and unpack entry
// slots, then compares guest memory and SRAM with expected bytes. The tests share one image
// reached through a global pointer, and many prefill it with 0xEE or 0x55, so that a byte left
// alone can be told from a byte set to zero. Round trips take a host copy of the entry records,
// clear the guest records and unpack the image over them; the copy has to come before the
// clearing, or there is nothing left to compare with.
GAME_DECL(800F40F0);
GAME_DECL(800F4204);
GAME_DECL(800F4210);
GAME_DECL(800F432C);
GAME_DECL(800F4338);
GAME_DECL(800F44E8);
GAME_DECL(800F4520);
GAME_DECL(800F459C);
GAME_DECL(800F461C);
GAME_DECL(800F4668);
GAME_DECL(800F46A4);
GAME_DECL(800F46F0);
GAME_DECL(800F6C44);
GAME_DECL(800F6E54);
GAME_DECL(800F7080);
GAME_DECL(800F716C);
GAME_DECL(800F7504);
GAME_DECL(800FC054);

namespace {

using namespace save_test;
namespace frames = game_code::ovl_a_frames;

// Four records of 9 bytes stand here, then five texts of 17 bytes and 17 groups of 56 bytes at the
// next two addresses. The group address repeats the one the fixture's group builder writes to, so
// the two must stay equal.
constexpr uint32_t kOctetRecords = 0x800A33C0;
constexpr uint32_t kShortTexts = 0x80115F20;
constexpr uint32_t kListGroups = 0x800A4510;

// Packed forms of built-in variant records 0..3 under the fixture's field
// lists, worked out by hand (record k byte b = 16 k + b).
const std::vector<uint8_t> kBuiltInPacked[4] = {
    {0x44, 0x00, 0x00, 0x00}, // 0 | 1 << 2 | 2 << 5
    {0x4D, 0x50, 0x14, 0x00}, // 1 | 0x13 << 2 | 0x14 << 10 | 5 << 18
    {0x66, 0x9E, 0x02, 0x00}, // 2 | 1 << 2 | 0x26 << 4 | 0x27 << 10 | 1 << 17
    {0x03, 0x00, 0x00, 0x00},
};

class SaveDefaults : public SaveTest {
protected:
    // A failed assertion in here ends only this helper, so the calling test goes on to its own
    // checks.
    void defaults(uint32_t section) {
        reset_context();
        arg(0, section);
        ASSERT_TRUE(run(func_800F46F0));
    }
    // Indexes are 1-based: 114 slots of 215 bytes end at 24510 = 0x5FBE, exactly where the
    // extended slots begin. Sixteen of those, 184 bytes each for indexes 99 to 114, end at 0x6B3E,
    // where section 0's check word stands. Index 0, or an extended index below 99, would give an
    // address outside its table.
    uint32_t slot(uint32_t index) const { return image() + 215 * (index - 1); }
    uint32_t extended(uint32_t index) const { return image() + 0x5FBE + 184 * (index - 99); }

    // Entry record and secondary records of `index` as filled from `seed`.
    std::vector<uint8_t> entry_data(uint32_t index) const {
        auto out = bytes(entry_record(index), 192);
        for (uint32_t k = 0; k < 4; ++k) {
            const auto s = bytes(secondary(index, k), 62);
            out.insert(out.end(), s.begin(), s.end());
        }
        return out;
    }
    // What the slots carry of an entry: bytes 12..191 of its record only
    // with an extended slot.
    std::vector<uint8_t> slot_data(uint32_t index, std::vector<uint8_t> data) const {
        if (index < 99) std::fill(data.begin() + 12, data.begin() + 192, 0);
        return data;
    }
    // Element 0 stays empty so that entry indexes can be used directly.
    std::vector<std::vector<uint8_t>> all_entry_data() const {
        std::vector<std::vector<uint8_t>> out(115);
        for (uint32_t i = 1; i <= 114; ++i) out[i] = entry_data(i);
        return out;
    }
    // Covers indexes 0 to 130, the whole range the fixture reserves, and not just the 114 that
    // have slots.
    void clear_entry_data() {
        fill(kEntryRecords, 192 * 131, 0);
        fill(kSecondaries, 62 * 4 * 131, 0);
    }
};

TEST_F(SaveDefaults, SettingsBlock) {
    fill(image(), 0x9D00, 0xEE);
    // Calls logged during setup must go, or the check on the first call would see one of those.
    calls.clear();
    defaults(1);
    // The string table is loaded first and released last.
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front().vram, kLoadStrings);
    EXPECT_EQ(calls.back().vram, kReleaseStrings);
    EXPECT_EQ(calls_to(kBuildGroups).size(), 1u);
    const uint32_t base = image();
    EXPECT_EQ(w8(base + 0x6B6F), 60);
    EXPECT_EQ(w8(base + 0x6B70), 100);
    EXPECT_EQ(bytes(base + 0x6B71, 10), std::vector<uint8_t>(10, 0)) << "mode byte and availability copies";
    for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(bytes(base + 0x6B50 + 4 * k, 4), kBuiltInPacked[k]) << k;
    EXPECT_EQ(bytes(0x800A4051, 10), (std::vector<uint8_t>{5, 1, 2, 1, 0, 1, 6, 3, 7, 1}));
    // 5 | 2 << 3 | 1 << 5 | 1 << 6 | 0 << 7 | 6 << 8 | 1 << 11 | 3 << 12 | 7 << 14 | 1 << 17
    EXPECT_EQ(bytes(base + 0x6B6C, 3), (std::vector<uint8_t>{0x75, 0xFE, 0x03}));
    for (uint32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(bytes(kOctetRecords + 9 * k, 9), (std::vector<uint8_t>{7, 6, 5, 4, 3, 2, 1, 0, 10})) << k;
        // 7 | 6 << 3 | 5 << 6 | 4 << 9 | 3 << 12 | 2 << 15 | 1 << 18
        EXPECT_EQ(bytes(base + 0x6B60 + 3 * k, 3), (std::vector<uint8_t>{0x77, 0x39, 0x05})) << k;
    }
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(text_at(kShortTexts + 17 * i), "S" + std::to_string(200 + i));
    // The packed texts and groups read back through the settings readers.
    fill(kShortTexts, 85, 0x55);
    ASSERT_TRUE(run(func_800F6C44));
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(text_at(kShortTexts + 17 * i), "S" + std::to_string(200 + i));
    reset_context();
    arg(0, 0x80300000);
    ASSERT_TRUE(run(func_800F6E54));
    // Each group is a pair of 33-byte texts. The string number comes from the fixture's table and
    // the second text uses the next number, so group 2 reads S320 and S321.
    for (uint32_t g = 0; g < 8; ++g) {
        EXPECT_EQ(text_at(0x80300000 + 66 * g), "S" + std::to_string(300 + 10 * g));
        EXPECT_EQ(text_at(0x80300000 + 66 * g + 33), "S" + std::to_string(301 + 10 * g));
    }
    fill(kListGroups, 17 * 56, 0x55);
    ASSERT_TRUE(run(func_800F7080));
    for (uint32_t g = 0; g < 17; ++g) {
        const uint32_t group = kListGroups + 56 * g;
        EXPECT_EQ(text_at(group + 34), "GROUP " + std::to_string(g));
        EXPECT_EQ(w16(group + 32), g % 9) << g;
        for (uint32_t j = 0; j < 8; ++j) {
            // Group g lists g % 9 members and zeroes the rest. Group 10 has one member, index 1 +
            // 80 % 114 = 81 with id 0x1051; groups 0 and 9 have none.
            const uint32_t index = j < g % 9 ? 1 + (g * 8 + j) % 114 : 0;
            EXPECT_EQ(w16(group + 4 * j + 2), index);
            EXPECT_EQ(w16(group + 4 * j), index != 0 ? 0x1000 + index : 0);
        }
    }
}

TEST_F(SaveDefaults, ListBlocksOfSectionFour) {
    fill(image() + 0x7380, 0x360, 0xEE);
    defaults(4);
    for (uint32_t r = 0; r < 3; ++r) {
        // Three blocks of 274 bytes make 822 = 0x336, the checked length of section 4. They end at
        // 0x76C6, so the two guard bytes below sit directly before the first block and after the
        // last.
        const uint32_t block = image() + 0x7390 + 274 * r;
        EXPECT_EQ(bytes(block, 2), (std::vector<uint8_t>{0x80, 0x00})) << r;
        EXPECT_EQ(w8(block + 272), 0xFF) << r;
        EXPECT_EQ(bytes(block + 2, 9), std::vector<uint8_t>(9, 0)) << "empty text";
        EXPECT_EQ(w8(block + 273), 0) << r;
    }
    EXPECT_EQ(w8(image() + 0x738F), 0xEE);
    EXPECT_EQ(w8(image() + 0x76C6), 0xEE);
}

TEST_F(SaveDefaults, ClearedSectionsAndTheirVariantRecords) {
    struct Case {
        uint32_t section, first, end;
        uint32_t variant_at; // 0: none
        // Each range runs from the section's offset for its checked length: section 5 covers
        // 0x76D0 to 0x76D0 + 0x157 = 0x7827. The last two numbers place a packed variant record
        // inside the cleared bytes and name the built-in record expected there.
        int variant;
    } cases[] = {{2, 0x6ED0, 0x7230, 0, 0},      {3, 0x7240, 0x7380, 0, 0},      {5, 0x76D0, 0x7827, 0x77D3, 0},
                 {6, 0x7830, 0x7997, 0x7943, 2}, {7, 0x79A0, 0x7AD2, 0x79A2, 2}, {8, 0x7AE0, 0x7B66, 0x7AE2, 2},
                 {9, 0x7B70, 0x7D7F, 0, 0},      {10, 0x7D90, 0x7DD0, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.section);
        // Refilled for each case, because the guard bytes around a section may belong to one
        // cleared earlier.
        fill(image(), 0x9D00, 0xEE);
        fill(kCurrentVariant, 20, 0xEE);
        defaults(c.section);
        for (uint32_t at = c.first; at < c.end; ++at) {
            if (c.variant_at != 0 && at >= c.variant_at && at < c.variant_at + 4) continue;
            ASSERT_EQ(w8(image() + at), 0) << std::hex << at;
        }
        if (c.variant_at != 0) EXPECT_EQ(bytes(image() + c.variant_at, 4), kBuiltInPacked[c.variant]);
        EXPECT_EQ(w8(image() + c.first - 1), 0xEE);
        EXPECT_EQ(w8(image() + c.end), 0xEE) << "the check word is the caller's";
        // Section 7 also loads built-in record 2, at 2 * 20 bytes into the table, as the current
        // variant. The other sections must leave that global alone.
        if (c.section == 7) {
            EXPECT_EQ(bytes(kCurrentVariant, 20), bytes(0x80108A5C + 40, 20));
        } else {
            EXPECT_EQ(bytes(kCurrentVariant, 20), std::vector<uint8_t>(20, 0xEE));
        }
    }
}

TEST_F(SaveDefaults, SectionsOutsideTheRangeChangeNothing) {
    fill(image(), 0x9D00, 0xEE);
    const uint32_t in_use = w32(0x800A404C);
    // The fixture's section table does have real regions for 11 and 14, so writing defaults for
    // them would show up in the image.
    for (uint32_t section : {11u, 14u, uint32_t(-1)}) {
        defaults(section);
        EXPECT_EQ(w32(0x800A404C), in_use) << "the work block is freed";
    }
    EXPECT_EQ(bytes(image(), 0x9D00), std::vector<uint8_t>(0x9D00, 0xEE));
}

TEST_F(SaveDefaults, PackedEntryRecordWithTheExtensionBit) {
    const uint32_t record = entry_record(3), packed = 0x80300000;
    w16(record, 0x1ABC);
    w16(record + 2, 0x01FF); // wider than its 8 bits
    w8(record + 4, 0x2A);
    w8(record + 5, 0x81);
    w8(record + 10, 0x1F);
    w8(record + 11, 0x45); // bit 6 travels in bit 5 of packed byte 2
    w8(record + 6, 5);
    w8(record + 7, 2);
    w8(record + 8, 7);
    w8(record + 9, 3);
    fill(packed, 8, 0xFF);
    reset_context();
    reg(16, 0x16161616);
    reg(17, 0x17171717);
    const Registers before = Registers::of(ctx);
    arg(0, packed);
    arg(1, record);
    ASSERT_TRUE(run(func_800F4210));
    // The widths add up to 56 bits, so byte 7 keeps its 0xFF. Byte 2 holds the top five bits of
    // 0xFF (0x1F) and the low three of 0x2A (binary 010, giving 0x40), which makes 0x5F; the
    // extension bit adds 0x20 for 0x7F. That position is bit 0 of the +4 field, which is why 0x2A
    // reads back as 0x2B below.
    EXPECT_EQ(bytes(packed, 8), (std::vector<uint8_t>{0xBC, 0xFA, 0x7F, 0x25, 0xF0, 0xAB, 0xFA, 0xFF}));
    for (int r : {16, 17, 29, 31}) EXPECT_EQ(Registers::of(ctx).r[r], before.r[r]) << "r" << r;

    fill(entry_record(4), 12, 0);
    w8(entry_record(4) + 4, 0xC0);
    reset_context();
    // The same register values as in the first run, since the final loop still compares with the
    // snapshot taken there.
    reg(16, 0x16161616);
    reg(17, 0x17171717);
    arg(0, packed);
    arg(1, entry_record(4));
    ASSERT_TRUE(run(func_800F40F0));
    EXPECT_EQ(bytes(entry_record(4), 12), (std::vector<uint8_t>{0x1A, 0xBC, 0x00, 0xFF, 0x2B, 0x81, 5, 2, 7, 3, 0x0F,
                                                                 0x45}))
        << "bit 0 of +4 shares the extension bit; bits 6 and 7 of +4 are cleared";
    for (int r : {16, 17, 29, 31}) EXPECT_EQ(Registers::of(ctx).r[r], before.r[r]) << "r" << r;
}

TEST_F(SaveDefaults, EpiloguesEnteredFromTheFanEditionReleaseThePackersFrame) {
    for (TranslatedFunc* epilogue : {func_800F432C, func_800F4204}) {
        reset_context();
        // Taken before the frame is pushed, as the epilogue has to bring the stack pointer back to
        // this value and reload r16 from the frame.
        const uint32_t entry_sp = U32(ctx.r29);
        push_frame(frames::entry_pack::kSize);
        frame_word(frames::entry_pack::kS0, 0x80123450);
        reg(16, 0x80300000);
        ASSERT_TRUE(run(epilogue));
        EXPECT_EQ(U32(ctx.r16), 0x80123450u);
        EXPECT_EQ(U32(ctx.r29), entry_sp);
    }
}

TEST_F(SaveDefaults, SectionZeroAndItsSlotRepair) {
    const auto old_data = all_entry_data();
    defaults(0);
    for (uint32_t i = 1; i <= 114; ++i) {
        ASSERT_EQ(reference_check_word(bytes(slot(i), 211)), be32(slot(i) + 211)) << i;
        // The 211 checked bytes are 7 for the packed entry record and four blocks of 51 for the
        // secondary records; this is the block for k = 2.
        const uint32_t sub = slot(i) + 7 + 51 * 2;
        EXPECT_EQ(w8(sub + 50), w8(secondary(i, 2) + 40)) << "byte 40 replaces the text's last byte";
        EXPECT_EQ(bytes(sub, 21), bytes(secondary(i, 2) + 41, 21));
    }
    for (uint32_t i = 99; i <= 114; ++i) {
        EXPECT_EQ(bytes(extended(i), 180), bytes(entry_record(i) + 12, 180)) << i;
        EXPECT_EQ(reference_check_word(bytes(extended(i), 180)), be32(extended(i) + 180)) << i;
    }
    const auto formatted = bytes(image(), 0x6B3E);

    // New entry data; slot 5 and extended slot 101 damaged.
    fill_entry_records(40);
    const auto new_data = all_entry_data();
    // Flipping one bit always changes the check sum, so exactly these two slots fail their check.
    // The repair must rebuild them from the current entry data and leave every other byte as it
    // was.
    w8(slot(5) + 30, uint8_t(w8(slot(5) + 30) ^ 1));
    w8(extended(101) + 7, uint8_t(w8(extended(101) + 7) ^ 0x80));
    ASSERT_TRUE(run(func_800F4338));
    const auto repaired = bytes(image(), 0x6B3E);
    for (uint32_t at = 0; at < 0x6B3E; ++at) {
        const bool in_slot5 = at >= 215 * 4 && at < 215 * 5;
        const bool in_ext101 = at >= 0x5FBE + 184 * 2 && at < 0x5FBE + 184 * 3;
        if (!in_slot5 && !in_ext101) ASSERT_EQ(repaired[at], formatted[at]) << "byte " << std::hex << at;
    }
    clear_entry_data();
    ASSERT_TRUE(run(func_800F7504));
    for (uint32_t i = 1; i <= 114; ++i) {
        const auto& expected = i == 5 ? new_data[i] : old_data[i];
        // The two parts of an entry have separate check words, so damage to the extended slot
        // leaves the packed slot with its old contents.
        if (i == 101) {
            // The extended part is new, the packed slot old.
            EXPECT_EQ(bytes(entry_record(i) + 12, 180), std::vector<uint8_t>(new_data[i].begin() + 12,
                                                                               new_data[i].begin() + 192));
            EXPECT_EQ(bytes(entry_record(i), 12), std::vector<uint8_t>(old_data[i].begin(), old_data[i].begin() + 12));
            continue;
        }
        ASSERT_EQ(entry_data(i), slot_data(i, expected)) << "entry " << i;
    }
}

TEST_F(SaveDefaults, OneEntryPackedAndWrittenInAlignedRanges) {
    ASSERT_TRUE(run(func_800FC054));
    struct Case {
        uint32_t id;
        // Ranges widen to 32-byte boundaries. Slot 98 covers 0x5177 to 0x524E, giving 0x5160 to
        // 0x5260. The check word at 0x6B3E crosses 0x6B40, so it needs 0x40 bytes.
        std::vector<std::pair<uint32_t, uint32_t>> ranges;
    } cases[] = {
        {0x1001, {{0x0000, 0xE0}, {0x6B20, 0x40}}},
        {0x1000 + 98, {{0x5160, 0x100}, {0x6B20, 0x40}}},
        {0x1000 + 99, {{0x5240, 0x100}, {0x5FA0, 0xE0}, {0x6B20, 0x40}}},
        {0x1000 + 114, {{0x5EE0, 0xE0}, {0x6A80, 0xC0}, {0x6B20, 0x40}}},
        {0xD01, {}},  // index 115: its slot would lie past section 0
        {0xDFF, {}},  // index 369
        {0x2000, {}}, // no index
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const uint32_t index = c.id >= 0x1000 && c.id < 0x2000 ? c.id - 0x1000 : 0;
        // A new seed makes the packed bytes differ from those already in the image.
        if (index != 0) fill_entry_record(index, 200);
        const auto image_before = bytes(image(), 0x9D00);
        transfers.clear();
        calls.clear();
        EXPECT_EQ(call(func_800F716C, {c.id}), 0);
        std::vector<Transfer> expected;
        // The image sits 32 bytes into SRAM, so SRAM offsets are shifted while RAM addresses are
        // not. An id without a usable slot expects no transfers at all.
        for (auto [offset, size] : c.ranges) expected.push_back({true, offset + 32, size, image() + offset});
        EXPECT_EQ(transfers, expected);
        EXPECT_EQ(calls_to(kPause).size(), c.ranges.size());
        EXPECT_EQ(calls_to(kResume).size(), c.ranges.size());
        EXPECT_EQ(w32(kPauseWord), 0u);
        if (index == 0) {
            EXPECT_EQ(bytes(image(), 0x9D00), image_before);
            continue;
        }
        for (uint32_t n = 0; n <= 10; ++n) EXPECT_TRUE(section_sealed(n)) << "section " << n;
        const uint32_t offset = 215 * (index - 1);
        EXPECT_EQ(sram(offset + 32, 215), bytes(image() + offset, 215));
        EXPECT_EQ(sram(0x6B3E + 32, 4), bytes(image() + 0x6B3E, 4)) << "section 0's check word";
        if (index >= 99) EXPECT_EQ(sram(0x5FBE + 184 * (index - 99) + 32, 184), bytes(extended(index), 184));
    }
    // The packed entry comes back through the unpacker.
    const auto data = all_entry_data();
    clear_entry_data();
    ASSERT_TRUE(run(func_800F7504));
    for (uint32_t index : {1u, 98u, 99u, 114u}) EXPECT_EQ(entry_data(index), slot_data(index, data[index])) << index;
}

TEST_F(SaveDefaults, OctetRecordsAndVariantFetches) {
    fill(kOctetRecords, 36, 0xEE);
    call(func_800F461C, {2});
    EXPECT_EQ(bytes(kOctetRecords + 18, 9), (std::vector<uint8_t>{7, 6, 5, 4, 3, 2, 1, 0, 10}));
    EXPECT_EQ(w8(kOctetRecords + 17), 0xEE);
    EXPECT_EQ(w8(kOctetRecords + 27), 0xEE);
    // The odd address shows that the destination need not be aligned.
    call(func_800F44E8, {0x80300001});
    EXPECT_EQ(bytes(0x80300001, 9), (std::vector<uint8_t>{7, 6, 5, 4, 3, 2, 1, 0, 10}));

    // Below 23: the built-in record. From 23: variant slot n - 23 of the
    // settings block, whose byte 0 then names the slot, not the variant.
    call(func_800F4520, {22, 0x80300100});
    EXPECT_EQ(bytes(0x80300100, 20), bytes(0x80108A5C + 20 * 22, 20));
    set_bytes(image() + 0x6B50 + 8, kBuiltInPacked[1]);
    fill(0x80300200, 20, 0xEE);
    call(func_800F4520, {25, 0x80300200});
    // Slot 25 - 23 = 2 lies 8 bytes into the packed records. Only byte 0 and the fields of variant
    // 1 are written, so the rest keeps 0xEE; byte 5 comes back as 5 because only 4 bits were
    // stored.
    std::vector<uint8_t> expected(20, 0xEE);
    expected[0] = 2;
    expected[3] = 0x13;
    expected[4] = 0x14;
    expected[5] = 0x05;
    EXPECT_EQ(bytes(0x80300200, 20), expected);
    call(func_800F459C, {3});
    EXPECT_EQ(bytes(kCurrentVariant, 20), bytes(0x80108A5C + 60, 20));
}

TEST_F(SaveDefaults, AvailabilityWithTheUnlockOption) {
    fill(kAvailability, 9, 0);
    // Number n is bit n % 8 of byte n / 8: 10 is 0x04 in byte 1, 21 is 0x20 in byte 2 and 68 is
    // 0x10 in byte 8.
    w8(kAvailability + 1, 0x04);
    w8(kAvailability + 2, 0x20);
    w8(kAvailability + 8, 0x10);
    const struct {
        int32_t n;
        uint32_t off, on;
    } cases[] = {{-1, 0, 0},       {0, 0, 1},         {9, 0, 1},         {10, 4, 1},
                 {20, 0, 1},       {21, 0x20, 0x20},  {68, 0x10, 0x10},  {69, 0, 0}};
    for (const auto& c : cases) {
        game_test::g_unlock_all_wrestlers = false;
        EXPECT_EQ(uint32_t(call(func_800F4668, {uint32_t(c.n)})), c.off) << c.n << " off";
        game_test::g_unlock_all_wrestlers = true;
        EXPECT_EQ(uint32_t(call(func_800F4668, {uint32_t(c.n)})), c.on) << c.n << " on";
    }
    game_test::g_unlock_all_wrestlers = false;
    fill(kAvailability, 9, 0);
    // The call sets the bit and returns its earlier state, so the first gives 0 and the second
    // 0x10. Numbers out of range return 0 and must leave all nine bytes alone.
    EXPECT_EQ(call(func_800F46A4, {68}), 0);
    EXPECT_EQ(w8(kAvailability + 8), 0x10);
    EXPECT_EQ(call(func_800F46A4, {68}), 0x10);
    EXPECT_EQ(call(func_800F4668, {68}), 0x10);
    for (int32_t n : {69, 71, -1}) EXPECT_EQ(call(func_800F46A4, {uint32_t(n)}), 0) << n;
    EXPECT_EQ(bytes(kAvailability, 9), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0x10}));
}

} // namespace
