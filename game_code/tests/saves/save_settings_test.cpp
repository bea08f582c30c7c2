// The settings block and the small packed save records: pair records in
// list and matrix form, the settings block through SRAM, texts and list
// groups, variant records (generic, the settings block's slots, the fan
// edition's set records and the packer's loop entries), octets and the
// availability mask.
#include "game_code/ovl_a_frames.hpp"
#include "save_fixture.hpp"

GAME_DECL(800F5C2C);
GAME_DECL(800F6220);
GAME_DECL(800F6334);
GAME_DECL(800F6474);
GAME_DECL(800F64B8);
GAME_DECL(800F6608);
GAME_DECL(800F6760);
GAME_DECL(800F677C);
GAME_DECL(800F67F0);
GAME_DECL(800F6970);
GAME_DECL(800F6ADC);
GAME_DECL(800F6B7C);
GAME_DECL(800F6C44);
GAME_DECL(800F6D20);
GAME_DECL(800F6DD0);
GAME_DECL(800F6F9C);
GAME_DECL(800F7080);
GAME_DECL(800F7648);
// This address and 800F76B4 lie inside the packer that starts at 800F7648. They are entries into
// its field loop, so they need a frame and registers that are already set up.
GAME_DECL(800F76A0);
GAME_DECL(800F76B4);
GAME_DECL(800F76E4);
GAME_DECL(800F7784);
GAME_DECL(800F7834);
GAME_DECL(800F7B0C);
GAME_DECL(800F7BF0);
GAME_DECL(800F7CC8);
GAME_DECL(800F8E90);
GAME_DECL(800F8F38);
GAME_DECL(800FC054);

namespace {

using namespace save_test;
namespace frames = game_code::ovl_a_frames;

// One 8-byte record for each unordered pair of 8 members, which makes 28 records or 224 bytes.
constexpr uint32_t kPairs = 0x800A3180;
// Records are 9 bytes apart, but only the first 8 bytes hold values; the tests check that
// unpacking leaves the ninth alone.
constexpr uint32_t kOctetRecords = 0x800A33C0;
constexpr uint32_t kShortTexts = 0x80115F20;
// 17 groups of 56 bytes: eight 4-byte entries, a count at +32 and a text at +34.
constexpr uint32_t kListGroups = 0x800A4510;
// Holds a pointer, not the data itself; the fan edition's set records are found relative to the
// address stored here.
constexpr uint32_t kRelocatedBase = 0x80089038;

uint32_t pair(int32_t n) { return kPairs + 8 * uint32_t(n); }

class SaveSettings : public SaveTest {
protected:
    // The bytes go in guest order: four single bytes, a big-endian halfword at +4, then the two
    // members at +6 and +7, with 0xFF for no member.
    void set_pair(int32_t n, std::vector<uint8_t> fields) { set_bytes(pair(n), fields); }
};

// Pairs are numbered row by row with the smaller member first, and the order of the arguments does
// not matter. Member 0 takes numbers 0 to 6, member 1 takes 7 to 12 and member 2 starts at 13 with
// (2,3), so (2,5) is 15. Two equal members form no pair and give -1.
TEST_F(SaveSettings, PairIndex) {
    const struct {
        int32_t a, b, number;
    } cases[] = {{5, 2, 15}, {2, 5, 15}, {3, 3, -1}, {0, 1, 0}, {0, 7, 6}, {1, 2, 7}, {6, 7, 27}};
    for (const auto& c : cases) {
        EXPECT_EQ(call(func_800F6474, {uint32_t(c.a), uint32_t(c.b)}), c.number) << c.a << ", " << c.b;
    }
}

// The list form takes 40 bits a record, filled from the lowest bit up: both members in 5 bits
// each, then +0 and +1 in 4 each, +2 in 8, +3 in 6 and the halfword in 8. In record 0, "none" is
// stored as 31 and member 3 follows, so the first byte is 31 | (3 & 7) << 5 = 0xFF & 0x7F = 0x7F.
TEST_F(SaveSettings, PairRecordsInListForm) {
    // +0 9, +1 15, +2 200, +3 -5, +4 0x01AB, members none and 3.
    set_pair(0, {9, 15, 200, 0xFB, 0x01, 0xAB, 0xFF, 3});
    set_pair(1, {1, 2, 3, 4, 0x00, 0x05, 4, 0xFF});
    // Two records pack into 10 bytes, so the marker in the eleventh shows whether the packer wrote
    // too far.
    fill(0x80300000, 12, 0xEE);
    call(func_800F6220, {0x80300000, 2});
    EXPECT_EQ(bytes(0x80300000, 11), (std::vector<uint8_t>{0x7F, 0xE4, 0x23, 0xEF, 0xAB, 0xE4, 0x87, 0x0C, 0x10, 0x05,
                                                            0xEE}));
    fill(kPairs, 16, 0x55);
    call(func_800F6334, {0x80300000, 2});
    // Values wider than their fields come back cut; a member of 31 is none.
    EXPECT_EQ(bytes(pair(0), 8), (std::vector<uint8_t>{9, 15, 200, 0x3B, 0x00, 0xAB, 0xFF, 3}));
    EXPECT_EQ(bytes(pair(1), 8), (std::vector<uint8_t>{1, 2, 3, 4, 0x00, 0x05, 4, 0xFF}));
    // A count of zero must leave the buffer as it was, so its first byte is still the 0x7F packed
    // above.
    call(func_800F6220, {0x80300000, 0});
    call(func_800F6334, {0x80300000, 0});
    EXPECT_EQ(w8(0x80300000), 0x7F);
}

// The matrix form stores no members, since a record's place already names its pair. That leaves 32
// bits a record: 4, 4, 8 and 6 bits for the single bytes and 10 for the halfword, two more than
// the list form gives it.
TEST_F(SaveSettings, PairRecordsInMatrixForm) {
    // With fewer than two members there are no pairs, so neither direction may write. The watched
    // 240 bytes are the 28 records plus 8 bytes on either side.
    for (int32_t m : {0, 1}) {
        fill(0x80300000, 8, 0xEE);
        fill(kPairs - 8, 240, 0x55);
        call(func_800F64B8, {0x80300000, uint32_t(m)});
        call(func_800F6608, {0x80300000, uint32_t(m)});
        EXPECT_EQ(bytes(0x80300000, 8), std::vector<uint8_t>(8, 0xEE)) << m;
        EXPECT_EQ(bytes(kPairs - 8, 240), std::vector<uint8_t>(240, 0x55)) << m;
    }
    // Members 0..2: pairs (0,1), (0,2), (1,2) are records 0, 1 and 7.
    set_pair(0, {1, 2, 3, 4, 0x03, 0xFF, 9, 9});
    set_pair(1, {5, 6, 7, 8, 0x00, 0x10, 9, 9});
    set_pair(7, {15, 15, 255, 63, 0x03, 0xFF, 9, 9});
    call(func_800F64B8, {0x80300000, 3});
    // Record 0 gives 1 | 2 << 4 = 0x21, then 3, then 4 | (0x3FF & 3) << 6 = 0xC4, and the upper 8
    // bits of the halfword as 0xFF.
    EXPECT_EQ(bytes(0x80300000, 4), (std::vector<uint8_t>{0x21, 0x03, 0xC4, 0xFF}));
    fill(kPairs, 64, 0);
    call(func_800F6608, {0x80300000, 3});
    // The members were 9 and 9 before packing; 0 and 1 come from the position in the matrix.
    EXPECT_EQ(bytes(pair(0), 8), (std::vector<uint8_t>{1, 2, 3, 4, 0x03, 0xFF, 0, 1}));
    EXPECT_EQ(bytes(pair(1), 8), (std::vector<uint8_t>{5, 6, 7, 8, 0x00, 0x10, 0, 2}));
    EXPECT_EQ(bytes(pair(7), 8), (std::vector<uint8_t>{15, 15, 255, 63, 0x03, 0xFF, 1, 2}));
    // Record 2 is pair (0,3), which is outside a matrix of three members, so unpacking must skip
    // it.
    EXPECT_EQ(bytes(pair(2), 8), std::vector<uint8_t>(8, 0));
}

TEST_F(SaveSettings, OptionValueGoesToSram) {
    ASSERT_TRUE(run(func_800FC054));
    // Clears the log after the setup call so that the check below sees only the transfers of the
    // tested call.
    transfers.clear();
    EXPECT_EQ(call(func_800F677C, {0x1234}), 0);
    EXPECT_EQ(call(func_800F6760, {}), 0x1234);
    // Changing one value writes the whole 0x380-byte section. SRAM addresses are 32 higher than
    // the matching offsets in the image.
    EXPECT_EQ(writes(), (std::vector<Transfer>{{true, 0x6B50 + 32, 0x380, image() + 0x6B50}}));
    // The value is stored low byte first, unlike the guest's own big-endian halfwords, and sits at
    // an odd offset.
    EXPECT_EQ(sram(0x6B6F + 32, 2), (std::vector<uint8_t>{0x34, 0x12}));
    EXPECT_TRUE(section_sealed(1));
    EXPECT_EQ(w32(kPauseWord), 0u);
}

TEST_F(SaveSettings, SettingsRoundTripThroughSram) {
    ASSERT_TRUE(run(func_800FC054));
    w8(0x8003ED42, 3);
    const std::vector<uint8_t> available = {0x01, 0x80, 0, 0x42, 0, 0, 0x10, 0, 0x1F};
    set_bytes(kAvailability, available);
    const std::vector<uint8_t> options = {0xFE, 1, 3, 0, 1, 0, 5, 2, 4, 2};
    set_bytes(0x800A4051, options);
    // The octets are packed straight into the image here, before the settings call sends the
    // section to SRAM. Starting each record at a different value makes a mixed-up slot show.
    for (uint32_t k = 0; k < 4; ++k) {
        for (uint32_t i = 0; i < 8; ++i) w8(kOctetRecords + 9 * k + i, uint8_t((k + i) & 7));
        call(func_800F8E90, {kOctetRecords + 9 * k, k});
    }
    transfers.clear();
    EXPECT_EQ(call(func_800F67F0, {}), 0);
    ASSERT_EQ(writes().size(), 1u);
    // The byte from 0x8003ED42 comes first, directly followed by the nine availability bytes as
    // they were set, not as all ones.
    EXPECT_EQ(sram(0x6B71 + 32, 10), (std::vector<uint8_t>{3, 0x01, 0x80, 0, 0x42, 0, 0, 0x10, 0, 0x1F}));

    // A later visit: the image from SRAM, the globals from the image.
    fill(image() + 0x6B50, 0x380, 0xEE);
    // Reloads section 1 over the wiped image, so what is unpacked below can only have come through
    // SRAM.
    call(func_800F5C2C, {1});
    fill(0x8003ED42, 1, 0);
    fill(kAvailability, 9, 0);
    fill(0x800A4051, 10, 0xEE);
    fill(kOctetRecords, 36, 0xEE);
    EXPECT_EQ(call(func_800F6970, {}), 0);
    EXPECT_EQ(w8(0x8003ED42), 3);
    EXPECT_EQ(bytes(kAvailability, 9), std::vector<uint8_t>(9, 0xFF)) << "every number available after the unpack";
    // Each option byte cut to its width (the first holds 3 bits).
    EXPECT_EQ(bytes(0x800A4051, 10), (std::vector<uint8_t>{6, 1, 3, 0, 1, 0, 5, 2, 4, 0}));
    for (uint32_t k = 0; k < 4; ++k) {
        std::vector<uint8_t> expected;
        for (uint32_t i = 0; i < 8; ++i) expected.push_back(uint8_t((k + i) & 7));
        expected.push_back(0xEE);
        EXPECT_EQ(bytes(kOctetRecords + 9 * k, 9), expected) << k;
    }
    // This test does not set these texts or the group name; the expected strings belong to the
    // data the fixture provides.
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(text_at(kShortTexts + 17 * i), "S" + std::to_string(200 + i));
    EXPECT_EQ(text_at(kListGroups + 56 * 3 + 34), "GROUP 3");
    // This flag is global to the test program, so it is put back for the tests that run
    // afterwards.
    game_test::g_unlock_all_wrestlers = false;
}

// Eight 3-bit values fill three bytes from the lowest bit up: 1 | 2 << 3 | 3 << 6 gives 0xD1 in
// the first byte, with the third value running on into the second.
TEST_F(SaveSettings, Octets) {
    const struct {
        std::vector<uint8_t> values;
        std::vector<uint8_t> packed;
    } cases[] = {{{1, 2, 3, 4, 5, 6, 7, 0}, {0xD1, 0x58, 0x1F}},
                 {{7, 7, 7, 7, 7, 7, 7, 7}, {0xFF, 0xFF, 0xFF}},
                 {{0, 0, 0, 0, 0, 0, 0, 0}, {0x00, 0x00, 0x00}},
                 {{9, 0x0F, 0, 0, 0, 0, 0, 0}, {0x39, 0x00, 0x00}}}; // only 3 bits of each value
    for (const auto& c : cases) {
        set_bytes(0x80300000, c.values);
        fill(image() + 0x6B60, 12, 0xEE);
        call(func_800F8E90, {0x80300000, 2});
        // Slots are 3 bytes apart from 0x6B60, so slot 2 begins at 0x6B66. The bytes on both sides
        // belong to slots 1 and 3 and must keep their marker.
        EXPECT_EQ(bytes(image() + 0x6B66, 3), c.packed);
        EXPECT_EQ(w8(image() + 0x6B65), 0xEE);
        EXPECT_EQ(w8(image() + 0x6B69), 0xEE);
        fill(0x80300100, 9, 0xEE);
        call(func_800F8F38, {0x80300100, 2});
        std::vector<uint8_t> back;
        for (uint8_t v : c.values) back.push_back(v & 7);
        back.push_back(0xEE);
        EXPECT_EQ(bytes(0x80300100, 9), back);
    }
}

// Short texts are 17 bytes apart. An index above 4 gives text 1, not the last one: both 5 and 7
// lead to offset 17.
TEST_F(SaveSettings, TextsAndListGroups) {
    const struct {
        int32_t i;
        uint32_t address;
    } short_texts[] = {{0, kShortTexts}, {4, kShortTexts + 68}, {5, kShortTexts + 17}, {7, kShortTexts + 17},
                       {-1, kShortTexts - 17}};
    for (const auto& c : short_texts) EXPECT_EQ(uint32_t(call(func_800F6ADC, {uint32_t(c.i)})), c.address) << c.i;

    ASSERT_TRUE(run(func_800FC054));
    for (uint32_t i = 0; i < 5; ++i) put_text(kShortTexts + 17 * i, "SHORT " + std::to_string(i));
    transfers.clear();
    EXPECT_EQ(call(func_800F6B7C, {}), 0);
    EXPECT_EQ(writes().size(), 1u);
    fill(kShortTexts, 85, 0xEE);
    call(func_800F6C44, {});
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(text_at(kShortTexts + 17 * i), "SHORT " + std::to_string(i));

    for (uint32_t t = 0; t < 16; ++t) {
        put_text(0x80300000 + 33 * t, "TEXT NUMBER " + std::to_string(t) + " OF THE BLOCK");
    }
    transfers.clear();
    EXPECT_EQ(call(func_800F6D20, {0x80300000}), 0);
    EXPECT_EQ(writes().size(), 1u);
    fill(0x80301000, 70, 0xEE);
    // The second argument counts pairs of texts: 3 fetches texts 2 * 3 and 2 * 3 + 1. They land 33
    // bytes apart, so byte 66 is the first that must stay untouched.
    call(func_800F6DD0, {0x80301000, 3});
    EXPECT_EQ(text_at(0x80301000), "TEXT NUMBER 6 OF THE BLOCK");
    EXPECT_EQ(text_at(0x80301000 + 33), "TEXT NUMBER 7 OF THE BLOCK");
    EXPECT_EQ(w8(0x80301000 + 66), 0xEE);

    // Groups: a full one, an empty one; indexes travel as bytes.
    fill(kListGroups, 17 * 56, 0);
    for (uint32_t j = 0; j < 8; ++j) {
        // An entry holds 0x1000 plus the index in its first halfword and the plain index in its
        // second. Entry 0 is 0x100A and 10.
        w16(kListGroups + 4 * j, uint16_t(0x1000 + 10 + j));
        w16(kListGroups + 4 * j + 2, uint16_t(10 + j));
    }
    w16(kListGroups + 32, 8);
    put_text(kListGroups + 34, "TWENTY CHARACTERS AB");
    put_text(kListGroups + 56 + 34, "EMPTY");
    transfers.clear();
    EXPECT_EQ(call(func_800F6F9C, {}), 0);
    EXPECT_EQ(writes().size(), 1u);
    EXPECT_EQ(bytes(image() + 0x6D37 + 15, 8), (std::vector<uint8_t>{10, 11, 12, 13, 14, 15, 16, 17}));
    const auto packed = bytes(kListGroups, 17 * 56);
    fill(kListGroups, 17 * 56, 0xEE);
    EXPECT_EQ(call(func_800F7080, {}), 0);
    // Compares whole groups after wiping them with 0xEE. The first halfwords must return although
    // the image holds the indexes as single bytes, and the unused entries must be written back as
    // zero.
    EXPECT_EQ(bytes(kListGroups, 17 * 56), packed);
    EXPECT_EQ(w16(kListGroups + 56 + 32), 0);
}

// A packed record is 4 bytes, low byte first: the variant number in the lowest 2 bits, then the
// listed fields one after another, each cut to its width. Variant 1 here gives 1 | 0x13 << 2 |
// 0x14 << 10 | 5 << 18 = 0x0014504D.
TEST_F(SaveSettings, VariantRecordsFollowTheirFieldLists) {
    const struct {
        const char* name;
        uint32_t variant;
        std::vector<uint8_t> record;
        std::vector<uint8_t> packed;
        std::vector<uint8_t> back; // unpacked over 0xEE
    } cases[] = {
        {"empty list", 3, {9, 9, 9}, {0x03, 0, 0, 0}, {3, 0xEE, 0xEE}},
        {"9 in 3 bits", 0, {0, 9, 0}, {0x04, 0, 0, 0}, {0, 1, 0}},
        {"number from a2", 1, {2, 0, 0, 0x13, 0x14, 0x15}, {0x4D, 0x50, 0x14, 0x00}, {1, 0xEE, 0xEE, 0x13, 0x14, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fill(0x80300000, 20, 0);
        set_bytes(0x80300000, c.record);
        fill(0x80300100, 5, 0xEE);
        call(func_800F7648, {0x80300100, 0x80300000, c.variant});
        EXPECT_EQ(bytes(0x80300100, 4), c.packed);
        EXPECT_EQ(w8(0x80300104), 0xEE);
        fill(0x80300200, 20, 0xEE);
        EXPECT_EQ(uint32_t(call(func_800F76E4, {0x80300100, 0x80300200})), c.variant);
        std::vector<uint8_t> back = c.back;
        back.resize(20, 0xEE);
        EXPECT_EQ(bytes(0x80300200, 20), back);
    }
}

TEST_F(SaveSettings, AFieldListPastTheRecordOrThirtyBitsWritesNothingOutside) {
    // Offset 25 lies past the record, and the widths add up to 45 bits: the
    // field at bit 28 keeps 4 of its 9 bits, the last one none. The record
    // and the packed buffer end where guest memory ends.
    set_field_list(1, {19, 8, 25, 6, 2, 12, 3, 9, 4, 8, 0, 0});
    const uint32_t record = 0x80800000 - 24, buffer = 0x80800000 - 4;
    fill(record, 24, 0);
    w8(record + 19, 0xA5);
    w8(record + 2, 0x3C);
    w8(record + 3, 0xFF);
    w8(record + 4, 0x77);
    reset_context();
    // Moves the stack 1 MB below the end of guest memory, so that no frame overlaps the record and
    // buffer placed there.
    ctx.r29 = guest(0x80700000);
    arg(0, buffer);
    arg(1, record);
    arg(2, 1);
    ASSERT_TRUE(run(func_800F7648));
    // 1 | 0xA5 << 2 | 0 << 10 | 0x3C << 16 | 0xF << 28
    EXPECT_EQ(bytes(buffer, 4), (std::vector<uint8_t>{0x95, 0x02, 0x3C, 0xF0}));

    const uint32_t packed = 0x80300000, into = 0x80800000 - 20;
    // The top four bits are now 7 instead of 15, and the 0xFF bytes after the record would show up
    // in fields 3 or 4 if the unpacker read beyond 32 bits.
    set_bytes(packed, {0x95, 0x02, 0x3C, 0x70, 0xFF, 0xFF, 0xFF, 0xFF});
    fill(into, 20, 0xEE);
    reset_context();
    ctx.r29 = guest(0x80700000);
    arg(0, packed);
    arg(1, into);
    ASSERT_TRUE(run(func_800F76E4));
    EXPECT_EQ(v0(), 1u);
    std::vector<uint8_t> expected(20, 0xEE);
    expected[0] = 1;
    expected[19] = 0xA5;
    expected[2] = 0x3C;
    expected[3] = 0x07; // the 4 bits left of its 9
    expected[4] = 0;    // no bits were left for it
    EXPECT_EQ(bytes(into, 20), expected);
}

TEST_F(SaveSettings, VariantSlotsOfTheSettingsBlock) {
    ASSERT_TRUE(run(func_800FC054));
    // Slot 2 stores variant 2 with list 2 whatever byte 0 says.
    for (uint32_t b = 0; b < 20; ++b) w8(kCurrentVariant + b, uint8_t(32 + b));
    w8(kCurrentVariant, 0);
    transfers.clear();
    EXPECT_EQ(call(func_800F7834, {2}), 0);
    // 2 | (33 & 3) << 2 | 38 << 4 | 39 << 10 | (41 & 7) << 17 = 0x00029E66. Slot 2 is at 0x6B50 +
    // 4 * 2.
    EXPECT_EQ(bytes(image() + 0x6B58, 4), (std::vector<uint8_t>{0x66, 0x9E, 0x02, 0x00}));
    EXPECT_EQ(writes(), (std::vector<Transfer>{{true, 0x6B50 + 32, 0x380, image() + 0x6B50}}));
    EXPECT_EQ(sram(0x6B58 + 32, 4), (std::vector<uint8_t>{0x66, 0x9E, 0x02, 0x00}));
    fill(kCurrentVariant, 20, 0);
    EXPECT_EQ(call(func_800F7784, {2}), 0);
    std::vector<uint8_t> expected(20, 0);
    expected[0] = 2;
    expected[1] = 33 & 3;
    expected[6] = 38;
    expected[7] = 39;
    expected[9] = 41 & 7;
    EXPECT_EQ(bytes(kCurrentVariant, 20), expected);
}

// The variant comes from the game state and the current record together: state 0x0020 gives
// variant 2 although byte 0 is 0, while state 0 goes with the 1 in byte 0.
TEST_F(SaveSettings, FanEditionSetRecordsHoldTheCurrentVariant) {
    load_section(game_code::Section::hack_tramp);
    w32(kRelocatedBase, 0x80388860);
    const struct {
        uint16_t game_state;
        uint8_t byte0;
        uint32_t variant;
        std::vector<uint8_t> packed;
    } cases[] = {{0x0020, 0, 2, {0x66, 0x9E, 0x02, 0x00}}, {0x0000, 1, 1, {0x4D, 0x50, 0x14, 0x00}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variant);
        for (uint32_t b = 0; b < 20; ++b) w8(kCurrentVariant + b, uint8_t(32 + b));
        if (c.variant == 1) {
            for (uint32_t b = 0; b < 20; ++b) w8(kCurrentVariant + b, uint8_t(16 + b));
        }
        w8(kCurrentVariant, c.byte0);
        w16(0x800A4160, c.game_state);
        // Set record 3 begins at base - 560 + 148 * 3; its variant at +137.
        const uint32_t at = 0x80388860 - 423 + 148 * 3;
        fill(at - 1, 6, 0xEE);
        reset_context();
        // Gives the saved registers recognisable values, since the caller relies on 16 to 18, the
        // stack pointer and the return address being unchanged after the call.
        for (int r : {16, 17, 18}) reg(r, 0x01010101u * uint32_t(r));
        const Registers before = Registers::of(ctx);
        arg(0, 3);
        ASSERT_TRUE(run(func_800F7BF0));
        std::vector<uint8_t> around = {0xEE};
        around.insert(around.end(), c.packed.begin(), c.packed.end());
        around.push_back(0xEE);
        EXPECT_EQ(bytes(at - 1, 6), around);
        for (int r : {16, 17, 18, 29, 31}) EXPECT_EQ(Registers::of(ctx).r[r], before.r[r]) << "r" << r;

        const auto current = bytes(kCurrentVariant, 20);
        fill(kCurrentVariant, 20, 0);
        reset_context();
        for (int r : {16, 17, 18}) reg(r, 0x01010101u * uint32_t(r));
        arg(0, 3);
        ASSERT_TRUE(run(func_800F7CC8));
        for (int r : {16, 17, 18, 29, 31}) EXPECT_EQ(Registers::of(ctx).r[r], before.r[r]) << "r" << r;
        EXPECT_EQ(w8(kCurrentVariant), c.variant);
        // The record was zeroed before unpacking, so an offset that is not in the variant's list
        // must still read 0.
        for (uint8_t off : {1, 3, 4, 5, 6, 7, 9}) {
            const bool listed = c.variant == 2 ? (off == 1 || off == 6 || off == 7 || off == 9)
                                               : (off == 3 || off == 4 || off == 5);
            if (!listed) EXPECT_EQ(w8(kCurrentVariant + off), 0) << int(off);
        }
        EXPECT_EQ(w8(kCurrentVariant + (c.variant == 2 ? 6 : 3)), current[c.variant == 2 ? 6 : 3]);
    }
}

TEST_F(SaveSettings, PackerLoopEntriesFinishLikeAFullRun) {
    // Variant 1: fields 3 (8 bits), 4 (8 bits), 5 (4 bits).
    for (uint32_t b = 0; b < 20; ++b) w8(0x80300000 + b, uint8_t(16 + b));
    // The table holds one list pointer per variant, 4 bytes each, so variant 1 is at +4.
    const uint32_t list = w32(0x80108970 + 4);
    auto marked = [this] {
        reset_context();
        for (int r : {16, 17, 18, 19}) reg(r, 0x01010101u * uint32_t(r));
        reg(31, 0x80123450);
    };
    marked();
    arg(0, 0x80300100);
    arg(1, 0x80300000);
    arg(2, 1);
    ASSERT_TRUE(run(func_800F7648));
    // The full run sets the standard: each later entry must end with the same packed bytes and the
    // same registers.
    const Registers full = Registers::of(ctx);
    const auto packed = bytes(0x80300100, 4);

    // At the field loop after `done` fields: frame as the packer left it.
    const struct {
        // The position starts at 2, after the variant number, and grows by the widths 8, 8 and 4,
        // giving 2, 10, 18 and 22. At 22 only the end of the list is left to read.
        TranslatedFunc* entry;
        uint32_t done;
        uint32_t position;
        std::vector<uint8_t> so_far;
    } cases[] = {{func_800F76A0, 0, 2, {0x01, 0, 0, 0}},
                 {func_800F76B4, 1, 10, {0x4D, 0x00, 0, 0}},
                 {func_800F76A0, 2, 18, {0x4D, 0x50, 0x00, 0}},
                 {func_800F76B4, 3, 22, {0x4D, 0x50, 0x14, 0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.done);
        marked();
        const uint32_t frame = push_frame(frames::variant_pack::kSize);
        // The function's ending reloads registers 16 to 19 from these slots, so they hold the
        // caller's values while the registers themselves get the loop's working values below.
        for (uint32_t i = 0; i < 4; ++i) frame_word(frames::variant_pack::kS0 + 4 * i, 0x01010101u * (16 + i));
        frame_word(frames::variant_pack::kRa, 0x80123450);
        frame_word(frames::variant_pack::kPosition, c.position);
        set_bytes(0x80300100, c.so_far);
        // A list entry is 2 bytes, so the pointer moves on by 2 for each field already done.
        reg(16, list + 2 * c.done);
        reg(17, 0x80300000);
        reg(18, 0x80300100);
        reg(19, frame + frames::variant_pack::kPosition);
        // Differs on purpose from the return address in the frame: ending with 0x80123450 shows
        // that it was reloaded.
        reg(31, 0x800F7000);
        ASSERT_TRUE(run(c.entry));
        EXPECT_EQ(bytes(0x80300100, 4), packed);
        for (int r : {16, 17, 18, 19, 29, 31}) EXPECT_EQ(Registers::of(ctx).r[r], full.r[r]) << "r" << r;
    }
}

TEST_F(SaveSettings, AvailabilityMaskOfTheRequirementTable) {
    // Starts all 23 rows with a requirement that is not met, so a row not listed below must leave
    // its bit clear. The requirement is the signed byte at +3 of a 4-byte row.
    for (uint32_t i = 0; i < 23; ++i) w8(0x80108C58 + 4 * i + 3, 64);
    fill(kAvailability, 9, 0);
    w8(kAvailability + 0, 0x01);     // number 0
    w8(kAvailability + 7, 0xC0);     // numbers 62 and 63
    // A negative requirement is met without looking at the mask. Otherwise number n is bit n % 8
    // of byte n / 8, and 63 is refused even though its bit is set, which makes 62 the highest
    // number that can count. The expected result is 0x00400017, from rows 0, 1, 2, 4 and 22.
    const struct {
        uint32_t entry;
        int8_t requirement;
        bool met;
    } rows[] = {{0, -1, true}, {1, -128, true}, {2, 0, true}, {3, 1, false}, {4, 62, true},
                {5, 63, false}, {6, 127, false}, {22, -2, true}};
    uint32_t expected = 0;
    for (const auto& r : rows) {
        w8(0x80108C58 + 4 * r.entry + 3, uint8_t(r.requirement));
        if (r.met) expected |= 1u << r.entry;
    }
    EXPECT_EQ(uint32_t(call(func_800F7B0C, {})), expected);
}

} // namespace
