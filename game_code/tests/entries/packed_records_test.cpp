// Packed profile and choice-slot records: the bit writer and reader against
// an independent bit model, the 44-field profile with its conversion to the
// 50 values and back through packing tables that invert the unpacking
// rules, and the choice slots packed by layout and candidate groups.
#include <random>

#include "entry_fixture.hpp"

// Checks packing and unpacking of profiles and choice slots in small steps: the bit writer and
// reader first, then the profile, the choices, and both together. Expected streams come from
// BitModel and from hand-written bits, not from the code under test, so a mistake shared by packer
// and unpacker still shows. The tests install their own packing tables, choice groups and layouts
// in memory before a call. Writer and reader keep their position in globals, so a stream starts
// with a mode 0 call. Value 0 of the profile also selects the layout of the choices, which ties
// the two records together.
GAME_DECL(80004D60);
GAME_DECL(80004F64);
GAME_DECL(800051CC);
GAME_DECL(80006608);
GAME_DECL(8000593C);
GAME_DECL(80005578);
GAME_DECL(8000632C);
GAME_DECL(80004CD0);
GAME_DECL(80004D0C);
GAME_DECL(80004BF8);

namespace {

using namespace game_test;

// Fields of the packed profile: offset in the field record, bytes, bits.
struct FieldSpec {
    // The offset and size describe the unpacked field record, the bits its place in the stream;
    // the order of the list is the order of the stream.
    uint32_t offset, size, bits;
};
const std::vector<FieldSpec>& profile_fields() {
    static const std::vector<FieldSpec> fields = [] {
        std::vector<FieldSpec> f = {{0, 1, 3}, {1, 1, 4}, {2, 1, 3}, {3, 1, 4}, {4, 1, 4}, {5, 1, 3}, {6, 1, 3},
                                    {7, 1, 3}, {8, 1, 5}};
        // Offsets 9 to 19 are eleven fields of 4 bits. With them the list has 44 fields and 229
        // bits, which take 29 bytes.
        for (uint32_t o = 9; o <= 19; ++o) f.push_back({o, 1, 4});
        for (FieldSpec s : std::initializer_list<FieldSpec>{{20, 1, 3}, {21, 1, 5}, {22, 1, 3}, {23, 1, 3},
                                                            {24, 1, 4}, {25, 1, 3}, {26, 1, 3}, {28, 2, 9},
                                                            {30, 1, 4}, {31, 1, 4}, {32, 2, 9}, {34, 1, 4},
                                                            {35, 1, 3}, {36, 1, 3}, {37, 1, 4}, {38, 1, 4},
                                                            {39, 1, 3}, {40, 2, 12}, {42, 2, 12}, {44, 2, 12},
                                                            {46, 2, 12}, {48, 4, 32}, {52, 4, 1}, {56, 2, 1}}) {
            f.push_back(s);
        }
        return f;
    }();
    return fields;
}

class PackedRecordsTest : public EntryTest {
protected:
    static constexpr uint32_t kBuffer = kScratch;
    static constexpr uint32_t kProfile = kScratch + 0x100;
    static constexpr uint32_t kFields = kScratch + 0x200;
    static constexpr uint32_t kOut = kScratch + 0x300;
    static constexpr uint32_t kBlock = kScratch + 0x1000;
    static constexpr uint32_t kBlock2 = kScratch + 0x2000;
    static constexpr uint32_t kLayouts = kScratch + 0x3000;
    static constexpr uint32_t kLists = kScratch + 0x4000;

    int32_t write(uint64_t value, int32_t n, uint32_t mode = 1) {
        // The 64-bit value travels as two words, high word first, with the width and mode after
        // them. Mode 0 resets the position; the result is the number of bytes used so far, rounded
        // up.
        return call(func_80004D60, {kBuffer, 0, uint32_t(value >> 32), uint32_t(value)}, {uint32_t(n), mode});
    }
    uint64_t read(int32_t n, uint32_t mode = 1) {
        call(func_80004F64, {kBuffer, uint32_t(n), mode});
        // The reader returns its value in a register pair, the high word in v0 and the low word in
        // v1.
        return uint64_t(v0()) << 32 | v1();
    }

    // Packing tables that hold the inverse of the unpacking rules.
    void install_packing_tables() {
        auto words = [this](uint32_t at, std::vector<uint32_t> bits) {
            // 99 marks a value that stands for no flag and gives a zero word. Value 8 = 0, for
            // example, sets none of bits 15 to 19, while value 8 = 1 sets bit 15.
            for (uint32_t i = 0; i < bits.size(); ++i) w32(at + 4 * i, bits[i] == 99 ? 0 : 1u << bits[i]);
        };
        words(kFlagsOfValue0, {0, 1, 2});
        words(kFlagsOfValue1, {3, 5, 4, 7, 9});
        words(kFlagsOfValue2, {10, 11, 12});
        words(kFlagsOfValue5, {13, 99});
        words(kFlagsOfValue6, {99, 14});
        words(kFlagsOfValue8, {99, 15, 16, 17, 18, 19});
        words(kFlagsOfValue9, {20, 21, 22, 99});
        words(kFlagsOfValue15, {23, 24});
        words(kFlagsOfValue16, {25, 26});
        words(kFlagsOfValue35, {27, 99});
        // Each table is indexed by the value and gives the field: value 12 = 3 packs as 0 in field
        // +2, and value 11 = 1 packs as 4 in field +3.
        put_bytes(kBytesOfValue12, {1, 2, 3, 0});
        put_bytes(kBytesOfValue11, {2, 4, 6});
    }

    // A field record that round-trips: one bit of each exclusive flag group,
    // fields within their widths, +2 and +3 from the values the tables give.
    std::vector<uint64_t> well_formed_fields(uint32_t seed) {
        // A fixed seed makes the record repeatable, and changing the order of the pick calls
        // changes the data of each seed.
        std::mt19937 rng(seed);
        auto pick = [&](uint32_t n) { return uint32_t(rng() % n); };
        std::vector<uint64_t> v;
        // The 32-bit flag word is left at 0 here, since 1u << 32 is not defined; it is put
        // together below.
        for (const FieldSpec& f : profile_fields()) v.push_back(f.bits >= 32 ? 0 : pick(1u << f.bits));
        auto set = [&](uint32_t offset, uint64_t value) {
            for (size_t i = 0; i < profile_fields().size(); ++i) {
                if (profile_fields()[i].offset == offset) v[i] = value;
            }
        };
        set(2, pick(4));
        set(3, 2 + 2 * pick(3));
        set(0, 1 + pick(7)); // value 3 = +0 - 1 stays non-negative
        set(7, 1 + pick(7));
        uint32_t flags = 0;
        const uint32_t one_of[][5] = {{0, 1, 2}, {3, 5, 4, 7, 9}, {10, 11, 12}, {23, 24}, {25, 26}};
        const uint32_t sizes[] = {3, 5, 3, 2, 2};
        // One bit per group is what makes the round trip exact. With two bits set, the unpacker
        // keeps one value and the packer could restore only that bit. Bits 6 and 8 are in no group
        // and stay 0.
        for (int g = 0; g < 5; ++g) flags |= 1u << one_of[g][pick(sizes[g])];
        const uint32_t optional[][5] = {{15, 16, 17, 18, 19}, {20, 21, 22}};
        const uint32_t optional_sizes[] = {5, 3};
        for (int g = 0; g < 2; ++g) {
            // k equal to the group's size means no bit at all, which these two groups can express:
            // value 8 = 0 and value 9 = 3.
            const uint32_t k = pick(optional_sizes[g] + 1);
            if (k < optional_sizes[g]) flags |= 1u << optional[g][k];
        }
        for (uint32_t bit : {13u, 14u, 27u}) flags |= pick(2) << bit;
        set(48, flags);
        return v;
    }
    static BitModel pack_model(const std::vector<uint64_t>& v) {
        BitModel m;
        for (size_t i = 0; i < v.size(); ++i) m.put(v[i], profile_fields()[i].bits);
        return m;
    }
    static uint64_t field(const std::vector<uint64_t>& v, uint32_t offset) {
        for (size_t i = 0; i < v.size(); ++i) {
            if (profile_fields()[i].offset == offset) return v[i];
        }
        return 0;
    }
    int16_t value(uint32_t n) const { return int16_t(w16(kProfile + 2 * n)); }

    // Choice groups g: width, id range [lo, hi), id list.
    void group(uint32_t g, int16_t width, int16_t lo, std::vector<int16_t> ids) {
        w16(kGroupWidths + 2 * g, uint16_t(width));
        // The table holds lower bounds only; the upper bound of group g is the lower bound of
        // group g + 1.
        w16(kGroupRanges + 2 * g, uint16_t(lo));
        const uint32_t list = kLists + 0x100 * g;
        w32(kGroupIdLists + 4 * g, list);
        for (size_t i = 0; i < ids.size(); ++i) w16(list + 2 * uint32_t(i), uint16_t(ids[i]));
        // 0xFFFF ends the id list. Layouts use the same end mark in place of a slot number.
        w16(list + 2 * uint32_t(ids.size()), 0xFFFF);
    }
    // Layout t: records {slot, c0-c3}.
    void layout(uint32_t t, std::vector<std::array<int16_t, 5>> records) {
        const uint32_t at = kLayouts + 0x200 * t;
        w32(kSlotLayouts + 4 * t, at);
        for (size_t i = 0; i < records.size(); ++i) {
            for (uint32_t k = 0; k < 5; ++k) w16(at + kLayoutRecord * uint32_t(i) + 2 * k, uint16_t(records[i][k]));
        }
        w16(at + kLayoutRecord * uint32_t(records.size()), 0xFFFF);
    }
    // A choice slot is 6 bytes: the id, three flag bytes and byte +5, which this helper does not
    // write.
    void slot(uint32_t block, uint32_t n, int16_t id, uint8_t f2, uint8_t f3, uint8_t f4) {
        w16(block + 6 * n, uint16_t(id));
        w8(block + 6 * n + 2, f2);
        w8(block + 6 * n + 3, f3);
        w8(block + 6 * n + 4, f4);
    }
    // Groups 1-4 of widths 3, 5, 0, 2 with ids 10-17, 100-131, 300 and
    // 400-403; group 0 holds id 0 and 7 with width 1.
    void install_choice_groups() {
        std::vector<int16_t> g1, g2, g4;
        for (int16_t i = 0; i < 8; ++i) g1.push_back(int16_t(10 + i));
        // Group 2 is listed downwards, so an index differs from the distance to the lower bound:
        // id 114 is index 17, not 14.
        for (int16_t i = 0; i < 32; ++i) g2.push_back(int16_t(131 - i));
        for (int16_t i = 0; i < 4; ++i) g4.push_back(int16_t(400 + i));
        group(0, 1, 0, {0, 7});
        group(1, 3, 10, g1);
        group(2, 5, 100, g2);
        // A group of one id needs no index bits, hence width 0.
        group(3, 0, 300, {300});
        group(4, 2, 400, g4);
        // Group 4 has no successor among the installed groups, so its upper bound is written by
        // hand.
        w16(kGroupRanges + 2 * 5, 404);
    }
};

TEST_F(PackedRecordsTest, WriterAndReaderVectors) {
    for (uint32_t i = 0; i < 8; ++i) w8(kBuffer + i, 0);
    EXPECT_EQ(write(0, 0, 0), 0);
    write(5, 3);
    write(9, 4);
    EXPECT_EQ(write(2, 3), 2);
    // 5, 9 and 2 are 101, 1001 and 010. Joined from the top bit down they make 10110010 10, that
    // is 0xB2 0x80. Ten bits use two bytes, the result of the last write.
    EXPECT_EQ(bytes_at(kBuffer, 3), (std::vector<uint8_t>{0xB2, 0x80, 0x00}));

    put_bytes(kBuffer, {0xAB, 0xCD});
    read(0, 0);
    EXPECT_EQ(read(12), 0xABCu);
    EXPECT_EQ(read(4), 0xDu);
    EXPECT_EQ(read(0), 0u);
    // A width of zero or less gives 0 and does not move the reader, so after 16 bits it still
    // stands at byte 2, bit 0.
    EXPECT_EQ(read(-3), 0u);
    EXPECT_EQ(w16(kReaderByte), 2);
    EXPECT_EQ(w16(kReaderBit), 0);
}

TEST_F(PackedRecordsTest, WidthsUpTo40BitsMatchTheBitModel) {
    // Runs of fields of every width from odd bit positions, with values in
    // both register words, read back whole.
    for (uint32_t i = 0; i < 64; ++i) w8(kBuffer + i, 0);
    BitModel model;
    std::mt19937_64 rng(61);
    std::vector<std::pair<uint64_t, uint32_t>> fields;
    write(0, 0, 0);
    // The first two widths put the 40-bit field at bit 4, so it touches six bytes; the widths
    // above 32 need both words of the register pair.
    for (uint32_t n : {3u, 1u, 40u, 7u, 8u, 9u, 33u, 32u, 12u, 5u, 16u}) {
        const uint64_t v = rng() & ((uint64_t(1) << n) - 1);
        fields.push_back({v, n});
        model.put(v, n);
        EXPECT_EQ(uint32_t(write(v, int32_t(n))), (model.size() + 7) / 8) << n;
    }
    EXPECT_EQ(bytes_at(kBuffer, uint32_t(model.bytes().size())), model.bytes());
    read(0, 0);
    for (const auto& [v, n] : fields) EXPECT_EQ(read(int32_t(n)), v) << n;
}

TEST_F(PackedRecordsTest, ProfileReadAndConversion) {
    // The field record is read in order; flag rows take the last listed bit.
    struct Row {
        const char* what;
        uint32_t flags;
        uint32_t f2, f3;
        // "Last listed" is the order of the rule, not the height of the bit. Value 1 goes through
        // bits 3, 5, 4, 7, 9, so with bits 5 and 4 both set it becomes 2, from bit 4. With no bit
        // of its group set, value 8 is 0 and value 9 is 3.
        std::vector<std::pair<uint32_t, int16_t>> values;
    } rows[] = {
        {"bits 3 and 9: value 1 = 4, no bit of 15-19: value 8 = 0", (1u << 3) | (1u << 9), 0, 5,
         {{1, 4}, {8, 0}, {9, 3}, {5, 1}, {6, 0}, {35, 1}, {11, 0}, {12, 3}}},
        {"bits 0, 2, 5, 4, 11, 13, 14, 16, 19, 21, 24, 26, 27",
         (1u << 0) | (1u << 2) | (1u << 5) | (1u << 4) | (1u << 11) | (1u << 13) | (1u << 14) | (1u << 16) |
             (1u << 19) | (1u << 21) | (1u << 24) | (1u << 26) | (1u << 27),
         3, 2, {{0, 2}, {1, 2}, {2, 1}, {5, 0}, {6, 1}, {8, 5}, {9, 1}, {15, 1}, {16, 1}, {35, 0}, {11, 0}, {12, 2}}},
        {"+3 = 4 and 6", 0, 1, 4, {{11, 1}, {12, 0}}},
        {"+3 = 6", 0, 2, 6, {{11, 2}, {12, 1}}},
    };
    for (const Row& row : rows) {
        std::vector<uint64_t> v = well_formed_fields(1);
        for (size_t i = 0; i < v.size(); ++i) {
            const uint32_t o = profile_fields()[i].offset;
            if (o == 48) v[i] = row.flags;
            if (o == 2) v[i] = row.f2;
            if (o == 3) v[i] = row.f3;
        }
        put_bytes(kBuffer, pack_model(v).bytes());
        // The 0xEE fill keeps a value that the conversion did not write from passing by chance.
        for (uint32_t i = 0; i < 100; ++i) w8(kProfile + i, 0xEE);
        call(func_80006608, {kBuffer, kProfile});
        for (const auto& [n, expected] : row.values) EXPECT_EQ(value(n), expected) << row.what << ": value " << n;
        // Plain fields and the ones with an offset of 1.
        EXPECT_EQ(value(3), int16_t(field(v, 0) - 1)) << row.what;
        EXPECT_EQ(value(14), int16_t(field(v, 7) - 1)) << row.what;
        EXPECT_EQ(value(4), int16_t(field(v, 1))) << row.what;
        EXPECT_EQ(value(36), int16_t(field(v, 21))) << row.what;
        EXPECT_EQ(value(40), int16_t(field(v, 28))) << row.what;
        EXPECT_EQ(value(34), int16_t(field(v, 46))) << row.what;
        EXPECT_EQ(value(49), int16_t(field(v, 39))) << row.what;
    }

    // The field record itself, at every width.
    const std::vector<uint64_t> v = well_formed_fields(2);
    put_bytes(kBuffer, pack_model(v).bytes());
    call(func_800051CC, {kBuffer, kFields});
    for (size_t i = 0; i < v.size(); ++i) {
        const FieldSpec& f = profile_fields()[i];
        // The record mixes bytes, halfwords and words, so each field is read at its own size; a
        // wrong width in the unpacker would disturb the neighbours.
        const uint64_t got = f.size == 1 ? w8(kFields + f.offset) : f.size == 2 ? w16(kFields + f.offset) : w32(kFields + f.offset);
        EXPECT_EQ(got, v[i]) << "field +" << f.offset;
    }
}

TEST_F(PackedRecordsTest, UnpackThenPackKeepsEveryBitButTheDerivedOnes) {
    install_packing_tables();
    for (uint32_t seed = 10; seed < 16; ++seed) {
        std::vector<uint64_t> v = well_formed_fields(seed);
        // Bit 28 and the two 1-bit fields hold something the packer replaces.
        for (size_t i = 0; i < v.size(); ++i) {
            const uint32_t o = profile_fields()[i].offset;
            if (o == 48) v[i] |= uint64_t(seed & 1) << 28;
            // Starting these two from 1 shows that the packer writes 0 and does not carry them
            // over.
            if (o == 52 || o == 56) v[i] = 1;
        }
        const BitModel in = pack_model(v);
        ASSERT_EQ(in.size(), 229u);
        put_bytes(kBuffer, in.bytes());
        call(func_80006608, {kBuffer, kProfile});
        for (uint32_t i = 0; i < 40; ++i) w8(kOut + i, 0xEE);
        EXPECT_EQ(call(func_8000593C, {kProfile, kOut}), 29);
        EXPECT_EQ(bytes_at(kOut + 29, 11), std::vector<uint8_t>(11, 0)) << "the rest of the 40 bytes is cleared";

        std::vector<uint64_t> expected = v;
        for (size_t i = 0; i < expected.size(); ++i) {
            const uint32_t o = profile_fields()[i].offset;
            // Three things are derived when packing: field +4 is half of field +3, so 6 gives 3
            // whatever was unpacked; bit 28 of the flags tells whether field +46 is not 0; the two
            // 1-bit fields become 0.
            if (o == 4) expected[i] = field(v, 3) / 2;
            if (o == 48) expected[i] = (v[i] & ~(1ull << 28)) | (field(v, 46) != 0 ? 1ull << 28 : 0);
            if (o == 52 || o == 56) expected[i] = 0;
        }
        const BitModel out = BitModel::of(bytes_at(kOut, 29), 229);
        size_t at = 0;
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(out.get(at, profile_fields()[i].bits), expected[i])
                << "seed " << seed << " field +" << profile_fields()[i].offset;
            at += profile_fields()[i].bits;
        }
    }
}

TEST_F(PackedRecordsTest, TheTenBitChoiceExampleAndAnEmptySlot) {
    install_choice_groups();
    // Candidates of widths 3, 5, 0, 2; then a slot whose candidates are
    // groups 0 (holding 0) and 1.
    group(0, 1, 0, {7, 0});
    layout(0, {{4, 1, 2, 3, 4}, {9, 0, 1, 1, 1}});
    for (uint32_t n = 0; n < kChoiceSlots; ++n) slot(kBlock, n, 0, 0, 0, 0);
    // A slot packs as flags +2, +3, +4, two bits of candidate and the index, as wide as the widest
    // candidate. Id 114 lies in group 2, the second candidate: 101, 01, then 17 in 5 bits, 10001.
    slot(kBlock, 4, 131 - 17, 1, 0, 1); // candidate 1, index 17, flags +2 and +4
    w16(kProfile, 0);
    // Slot 4 takes 10 bits and slot 9 takes 3 + 2 + 3 = 8, together 18 bits or 3 bytes.
    EXPECT_EQ(call(func_80005578, {kBlock, kOut, kProfile}), 3);
    // 1010110001, then flags 000, k 00 and in 3 bits index 1 of group 0's
    // list, where 0 stands.
    BitModel expected;
    expected.put(0b1010110001, 10);
    expected.put(0b00000001, 8);
    EXPECT_EQ(bytes_at(kOut, 3), expected.bytes());

    // An empty slot in a group list without 0 packs as index 0.
    group(0, 1, 0, {5, 6});
    call(func_80005578, {kBlock, kOut, kProfile});
    EXPECT_EQ(BitModel::of(bytes_at(kOut, 3), 18).get(10, 8), 0u);
}

TEST_F(PackedRecordsTest, ChoicesRoundTripAndIdsOutsideTheirGroups) {
    install_choice_groups();
    // The candidates differ in order and width: slot 5 finds id 12 in its second candidate, and
    // slot 40, whose candidates all have width 0, packs in 5 bits.
    layout(1, {{0, 1, 2, 4, 0}, {5, 2, 1, 0, 0}, {291, 4, 3, 1, 2}, {17, 1, 4, 0, 0}, {40, 3, 3, 3, 3}});
    for (uint32_t n = 0; n < kChoiceSlots; ++n) slot(kBlock, n, 0, 0, 0, 0);
    slot(kBlock, 0, 402, 0, 1, 0);
    slot(kBlock, 5, 12, 1, 1, 1);
    slot(kBlock, 291, 300, 0, 0, 1);
    slot(kBlock, 17, 999, 1, 0, 0); // in no candidate's range: id 0 of candidate 0
    slot(kBlock, 40, 300, 1, 1, 0);
    slot(kBlock, 100, 11, 1, 1, 1); // not in the layout: dropped
    w16(kProfile, 1);
    call(func_80005578, {kBlock, kOut, kProfile});

    // The target starts with other ids and set flags, so slots that are not in the layout show
    // whether the unpacker clears them.
    for (uint32_t n = 0; n < kChoiceSlots; ++n) slot(kBlock2, n, 0x5555, 1, 1, 1);
    w8(kBlock2 + 6 * 100 + 5, 1);
    call(func_8000632C, {kOut, kBlock2, kProfile});
    struct Row {
        uint32_t n;
        int16_t id;
        // Slot 17 comes back as id 10, the first id of group 1, which is its candidate 0. Its
        // flags were packed separately and survive, although the id 999 does not.
        uint8_t f2, f3, f4;
    } rows[] = {{0, 402, 0, 1, 0}, {5, 12, 1, 1, 1}, {291, 300, 0, 0, 1}, {17, 10, 1, 0, 0},
                {40, 300, 1, 1, 0}, {100, 0, 0, 0, 0}, {1, 0, 0, 0, 0}};
    for (const Row& row : rows) {
        EXPECT_EQ(int16_t(w16(kBlock2 + 6 * row.n)), row.id) << row.n;
        EXPECT_EQ(bytes_at(kBlock2 + 6 * row.n + 2, 3), (std::vector<uint8_t>{row.f2, row.f3, row.f4})) << row.n;
    }
    EXPECT_EQ(w8(kBlock2 + 6 * 100 + 5), 1) << "byte +5 is left alone";
}

TEST_F(PackedRecordsTest, ALayoutSelectorAboveTwoUsesLayoutZero) {
    install_choice_groups();
    layout(0, {{3, 1, 0, 0, 0}});
    // Layout 1 holds a different slot, so using it by mistake would give different bits.
    layout(1, {{4, 2, 0, 0, 0}});
    // Word 7 of the layout table would be the widths of groups 8 and 9,
    // both 0: no address at all.
    ASSERT_EQ(kSlotLayouts + 4 * 7, kGroupWidths + 2 * 8);
    for (uint32_t n = 0; n < kChoiceSlots; ++n) slot(kBlock, n, 0, 0, 0, 0);
    slot(kBlock, 3, 15, 0, 1, 1);
    w16(kProfile, 7);
    call(func_80005578, {kBlock, kOut, kProfile});
    const std::vector<uint8_t> packed7 = bytes_at(kOut, 8);
    w16(kProfile, 0);
    call(func_80005578, {kBlock, kOut, kProfile});
    EXPECT_EQ(bytes_at(kOut, 8), packed7);

    // A save whose selector is 7 unpacks as layout 0, inside its tables.
    for (uint16_t t : {uint16_t(7), uint16_t(0xFFFF)}) {
        w16(kProfile, t);
        for (uint32_t n = 0; n < kChoiceSlots; ++n) slot(kBlock2, n, 0x5555, 1, 1, 1);
        call(func_8000632C, {kOut, kBlock2, kProfile});
        EXPECT_EQ(w16(kBlock2 + 6 * 3), 15) << t;
        EXPECT_EQ(bytes_at(kBlock2 + 6 * 3 + 2, 3), (std::vector<uint8_t>{0, 1, 1})) << t;
    }
}

TEST_F(PackedRecordsTest, GroupZeroAmongTheCandidatesWidensOnlyTheUnpacking) {
    // Kept as the console does it: packing leaves group id 0 out of the
    // width, unpacking does not.
    install_choice_groups();
    // With w(0) = 4 the packer writes 3 + 5 bits per slot and the unpacker reads 4 + 5, where the
    // 5 are three flags and two candidate bits. After the first slot the two would be out of step,
    // so the streams agree only while group 0 is no wider than the other candidates of a slot.
    w16(kGroupWidths, 4); // w(0) larger than w(1) = 3
    layout(2, {{6, 1, 0, 0, 0}, {7, 1, 0, 0, 0}});
    for (uint32_t n = 0; n < kChoiceSlots; ++n) slot(kBlock, n, 0, 0, 0, 0);
    slot(kBlock, 6, 13, 0, 0, 0);
    w16(kProfile, 2);
    call(func_80005578, {kBlock, kOut, kProfile});
    EXPECT_EQ(w16(kWriterByte) * 8 + w16(kWriterBit), 2 * (3 + 5));
    call(func_8000632C, {kOut, kBlock2, kProfile});
    EXPECT_EQ(w16(kReaderByte) * 8 + w16(kReaderBit), 2 * (4 + 5));
    // With w(0) = 0 both sides use width 3, and id 13 comes back from the same packed bytes.
    w16(kGroupWidths, 0);
    call(func_8000632C, {kOut, kBlock2, kProfile});
    EXPECT_EQ(w16(kReaderByte) * 8 + w16(kReaderBit), 2 * (3 + 5));
    EXPECT_EQ(w16(kBlock2 + 6 * 6), 13);
}

TEST_F(PackedRecordsTest, ProfileAndChoicesTogether) {
    install_packing_tables();
    install_choice_groups();
    layout(0, {{2, 1, 2, 0, 0}, {8, 4, 0, 0, 0}});
    put_bytes(kBuffer, pack_model(well_formed_fields(30)).bytes());
    call(func_80006608, {kBuffer, kProfile});
    // The random profile may select another layout, so value 0 is set to the one installed here.
    // It is then packed with the profile through the flag table.
    w16(kProfile, 0);
    for (uint32_t n = 0; n < kChoiceSlots; ++n) slot(kBlock, n, 0, 0, 0, 0);
    slot(kBlock, 2, 120, 1, 0, 0);
    slot(kBlock, 8, 401, 0, 0, 1);
    const uint32_t choices = kOut, packed_profile = kOut + 0x100;
    // The result is the size of the packed profile, 29 bytes, not that of the choices.
    EXPECT_EQ(call(func_80004CD0, {kBlock, choices, kProfile, packed_profile}), 29);

    const uint32_t profile2 = kProfile + 0x80;
    call(func_80004D0C, {choices, kBlock2, packed_profile, profile2});
    // The whole 100-byte value record is compared, since both copies come from the same
    // conversion.
    EXPECT_EQ(bytes_at(profile2, 100), bytes_at(kProfile, 100));
    EXPECT_EQ(w16(kBlock2 + 6 * 2), 120);
    EXPECT_EQ(w8(kBlock2 + 6 * 2 + 2), 1);
    EXPECT_EQ(w16(kBlock2 + 6 * 8), 401);
    EXPECT_EQ(w8(kBlock2 + 6 * 8 + 4), 1);
}

TEST_F(PackedRecordsTest, EntryPropertyByte) {
    struct Row {
        int32_t table_value;
        int32_t expected;
    } rows[] = {{32, 90}, {33, 90}, {36, 90}, {34, 0x44}, {-2, 0x44}};
    int32_t table_value = 0;
    // The double captures table_value by reference, so each row changes its answer without
    // installing it again.
    fake(0x80009F44, [&](uint8_t*, zarnet_context* c) { c->r2 = zarnet_sext32(uint32_t(table_value)); });
    fake(0x8000ADEC, [](uint8_t*, zarnet_context* c) { c->r2 = zarnet_sext32(EntryTest::kScratch); });
    w8(kScratch + Entry::kProperty, 0x44);
    // For table values 32, 33 and 36 the result is the constant 90; otherwise it is the property
    // byte of the record, here 0x44.
    for (const Row& row : rows) {
        table_value = row.table_value;
        EXPECT_EQ(call(func_80004BF8, {0x105}), row.expected) << row.table_value;
    }
    EXPECT_EQ(calls_to(0x8000ADEC).size(), 2u) << "only when the table value is not 32, 33 or 36";
    EXPECT_EQ(calls_to(0x8000ADEC)[0].a0, 0x105u);
}

} // namespace
