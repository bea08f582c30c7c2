// Value entries and colour slots of the edited entry: palette mapping, the
// colour writers, the slot writer, the layout switch and the round trip
// between the 62-byte field and the committed values. Synthetic category
// rows and palette; the front end's field accessors are fakes.
#include <map>

#include "game_test_kit.hpp"

// Checks how an entry's values and colours move between the 62-byte form and the committed values
// and palette indices. The 62-byte form holds three bytes per entry: a value, then two colour
// bytes. Loading goes from the variant through the edit buffer to the committed values and indices
// and fills the field; writing back fills the edit buffer and has it packed into the variant.
// Entries 3-7 are shared, and the layout byte decides whether categories 13-17 or 20-24 own them.
GAME_DECL(80160DE0);
GAME_DECL(80160FF4);
GAME_DECL(801610C8);
GAME_DECL(80161264);
GAME_DECL(80161464);
GAME_DECL(80161564);
GAME_DECL(80161960);

namespace {

using namespace game_test;

constexpr uint32_t kField = 0x80300000;   // the value entries of the first record
constexpr uint32_t kEdit = 0x80300100;    // the edit buffer's entries
constexpr uint32_t kVariant = 0x80300200; // the selected variant
constexpr uint32_t kObjects = 0x80310000; // screen 26
// kLayout is kIndices + 27, the second index of category 13, whose pair starts at 26. In the
// 62-byte form the layout is likewise entry 3's second colour byte, byte 11.
constexpr uint32_t kCommitted = 0x80118CB0, kIndices = 0x80119140, kLayout = 0x8011915B;

// Entries by category: 0-2 -> 0-2, 3-12 -> 10-19, 13-19 -> 3-9, 20-24 -> 3-7.
uint32_t entry(uint32_t k) { return k <= 2 ? k : k <= 12 ? k + 7 : k <= 19 ? k - 10 : k - 17; }
// Gives even numbers from 0x10 to 0x6E for the 48 colours, so an odd byte is never a palette
// colour.
uint8_t palette(uint32_t i) { return uint8_t(0x10 + 2 * i); }
uint32_t object(uint32_t k) { return kObjects + 136 * k; }

class PrematchValueEntries : public GameCodeTest {
protected:
    std::map<uint32_t, int32_t> value_counts;

    void SetUp() override {
        GameCodeTest::SetUp();
        for (uint32_t k = 0; k < 26; ++k) {
            const uint32_t row = 0x8016F6F4 + 10 * k;
            // Byte 6 is where the category's pair starts among the indices: 8 for category 4, 26
            // for category 13. Byte 7 is its number of colour slots, with categories 5 and 6
            // covering none and one.
            w8(row + 6, uint8_t(k <= 12 ? 2 * k : k <= 19 ? 0x1A + 2 * (k - 13) : 0));
            w8(row + 7, k == 5 ? 0 : k == 6 ? 1 : 2);
            w8(row + 8, uint8_t(entry(k)));
            w8(row + 9, 0);
        }
        for (uint32_t i = 0; i < 48; ++i) w8(0x8016E39C + i, palette(i));
        // Only the first 48 bytes count as palette. The rest include the unknown colours used
        // below, such as 0x11 at index 113, so a search that ran too far would return 113 instead
        // of 0.
        for (uint32_t i = 48; i < 256; ++i) w8(0x8016E39C + i, uint8_t(0xA0 + i));
        w32(0x80178FD0, kEdit);
        w32(0x80119170, kVariant);
        w32(0x80178604, kObjects);
        for (uint32_t k = 0; k < 12; ++k)
            for (uint32_t i = 0; i < 136; i += 4) w32(object(k) + i, 0);
        fake(0x800FD1D8, [](uint8_t*, zarnet_context* c) { c->r2 = S32(kField); });
        // Copies the 62 bytes unchanged from the first argument to the second, so tests can write
        // the variant directly in the edit buffer's form.
        fake(0x800FDC04, [](uint8_t* r, zarnet_context* c) {
            for (uint32_t i = 0; i < 62; ++i)
                zarnet_mem::write_u8(r, S32(U32(c->r5) + i), zarnet_mem::read_u8(r, S32(U32(c->r4) + i)));
        });
        // The default of 100 is above every committed value used here, so only categories listed
        // in value_counts can be reset.
        fake(0x800FD680, [this](uint8_t*, zarnet_context* c) {
            const auto it = value_counts.find(U32(c->r4));
            c->r2 = it == value_counts.end() ? 100 : it->second;
        });
        fake(0x800FDC40);
    }
    std::vector<uint8_t> bytes(uint32_t at, uint32_t n) const {
        std::vector<uint8_t> out;
        for (uint32_t i = 0; i < n; ++i) out.push_back(w8(at + i));
        return out;
    }
    void clear(uint32_t at, uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) w8(at + i, 0);
    }
};

TEST_F(PrematchValueEntries, ColourBytesToIndices) {
    struct Case {
        const char* name;
        uint32_t k;
        std::vector<std::pair<uint32_t, uint8_t>> edit; // edit-buffer byte, value
        std::vector<uint8_t> indices;
    };
    const Case cases[] = {
        {"palette colours", 4, {{3 * 11 + 1, palette(5)}, {3 * 11 + 2, palette(47)}}, {5, 47, 0, 0}},
        {"unknown colours read as 0", 4, {{3 * 11 + 1, 0x11}, {3 * 11 + 2, 0x99}}, {0, 0, 0, 0}},
        {"category 0 is unmapped", 0, {{1, 0x99}}, {0x99, 0, 0, 0}},
        {"category 13: its second byte, then category 0's first", 13, {{1, 0x21}, {3 * 3 + 2, 0x33}}, {0x21, 0x33, 0, 0}},
        {"category 16 reads category 13's first byte", 16, {{3 * 3 + 1, 0x44}}, {0x44, 0, 0, 0}},
        {"category 21: two pairs", 21,
         {{3 * 6 + 1, palette(1)}, {3 * 6 + 2, palette(2)}, {3 * 7 + 1, palette(3)}, {3 * 7 + 2, palette(4)}},
         {1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clear(kEdit, 62);
        // Cleared so that indices the routine does not fill compare as 0.
        clear(0x80300400, 4);
        for (const auto& [at, v] : c.edit) w8(kEdit + at, v);
        const int32_t v = call(func_80160DE0, {c.k, 0x80300400});
        EXPECT_EQ(bytes(0x80300400, 4), c.indices);
        // The result holds only the first two indices, the second in the high byte: 5 and 47 give
        // 0x2F05. Category 21's other two are found only in memory.
        EXPECT_EQ(v, c.indices[1] << 8 | c.indices[0]);
    }
}

TEST_F(PrematchValueEntries, IndicesToColourBytes) {
    struct Case {
        const char* name;
        uint32_t k, first, second;
        std::vector<std::pair<uint32_t, uint8_t>> edit;
    };
    // Raw categories bypass the palette. An index with no byte to go to is dropped, so the 7 of
    // category 0 and the 9 of category 15 must not appear anywhere.
    const Case cases[] = {
        {"palette colours", 4, 5, 47, {{3 * 11 + 1, palette(5)}, {3 * 11 + 2, palette(47)}}},
        {"category 0 raw", 0, 0x99, 7, {{1, 0x99}}},
        {"category 13 raw", 13, 0x21, 0x33, {{3 * 3 + 2, 0x33}, {1, 0x21}}},
        {"category 15 raw into category 13", 15, 0x44, 9, {{3 * 3 + 1, 0x44}}},
        {"category 21 into category 16", 21, 1, 2, {{3 * 6 + 1, palette(1)}, {3 * 6 + 2, palette(2)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clear(kEdit, 62);
        call(func_80160FF4, {c.k, c.first, c.second});
        // Comparing all 62 bytes also catches a write to a neighbouring entry.
        std::vector<uint8_t> expected(62, 0);
        for (const auto& [at, v] : c.edit) expected[at] = v;
        EXPECT_EQ(bytes(kEdit, 62), expected);
    }

    // A colour that is not in the palette comes back as palette colour 0.
    clear(kEdit, 62);
    // 0x13 is read as index 0 and written back as 0x10, so this round trip loses the original
    // byte.
    w8(kEdit + 3 * 11 + 1, 0x13);
    call(func_80160DE0, {4, 0x80300400});
    call(func_80160FF4, {4, w8(0x80300400), w8(0x80300401)});
    EXPECT_EQ(w8(kEdit + 3 * 11 + 1), palette(0));
}

TEST_F(PrematchValueEntries, SlotWriter) {
    w8(0x80300500, 3);
    w8(0x80300501, 4);
    w8(0x80300502, 5);
    struct Case {
        const char* name;
        uint8_t code;
        uint32_t mask;
        std::vector<std::pair<uint32_t, uint8_t>> field;
    };
    // Mask bit n selects slot n, and source bytes are used up only by set bits. Mask 2 thus puts
    // the first source byte, 3, into the second slot, and mask 0xD spreads 3, 4 and 5 over slots
    // 0, 2 and 3.
    const Case cases[] = {
        {"own entry, both slots", 0, 3, {{3 * 11 + 1, palette(3)}, {3 * 11 + 2, palette(4)}}},
        {"second slot only", 0, 2, {{3 * 11 + 2, palette(3)}}},
        {"redirected to category 0", 0x41, 1, {{1, palette(3)}}},
        {"redirected to category 13", 0x81, 3, {{3 * 3 + 1, palette(3)}, {3 * 3 + 2, palette(4)}}},
        {"slots 2 and 3 fill category 17", 10, 0xD,
         {{3 * 6 + 1, palette(3)}, {3 * 7 + 1, palette(4)}, {3 * 7 + 2, palette(5)}}},
        {"255 writes nothing", 255, 0xF, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clear(kField, 62);
        w8(0x8016F6F4 + 10 * 4 + 9, c.code);
        // Codes 10 and 255 are tried with masks that reach bit 3, so their row gets four slots.
        w8(0x8016F6F4 + 10 * 4 + 7, c.code == 10 || c.code == 255 ? 4 : 2);
        call(func_801610C8, {4, c.mask, 0x80300500});
        std::vector<uint8_t> expected(62, 0);
        for (const auto& [at, v] : c.field) expected[at] = v;
        EXPECT_EQ(bytes(kField, 62), expected);
    }
}

TEST_F(PrematchValueEntries, LayoutSwitch) {
    for (uint32_t k = 0; k < 26; ++k) w8(kCommitted + k, uint8_t(0x40 + k));
    w8(0x8011915E, 0x77);
    w8(0x8011916A, 1);
    w8(0x8011916B, 2);
    w8(0x8011916C, 3);
    w8(0x8011916D, 4);
    w8(0x8011916E, 0x66);

    // Already in that layout: nothing.
    for (uint32_t i = 0; i < 62; ++i) w8(kField + i, 0xEE);
    w8(kLayout, 2);
    // Preset to a value that is neither result, so the 0 for no change and the 1 for a switch must
    // both have been written by the routine.
    reg(3, 9);
    arg(0, 2);
    ASSERT_TRUE(run(func_80161264));
    EXPECT_EQ(reg(3), 0u);
    EXPECT_EQ(bytes(kField, 62), std::vector<uint8_t>(62, 0xEE));

    // To layout 2 from 1: committed 13-19 into entries 3-9.
    w8(kLayout, 1);
    reg(3, 9);
    arg(0, 2);
    ASSERT_TRUE(run(func_80161264));
    EXPECT_EQ(reg(3), 1u);
    // Entry 3 starts at byte 9, so category 13's 0x4D lands there and category 19's 0x53 at byte
    // 27.
    for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(w8(kField + 9 + 3 * i), 0x40 + 13 + i) << i;
    EXPECT_EQ(w8(kField + 10), 0x77);
    EXPECT_EQ(w8(kField + 11), 2);
    EXPECT_EQ(w8(kLayout), 2);

    // To layout 1: committed 20-24 and four palette colours.
    call(func_80161264, {1});
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(w8(kField + 9 + 3 * i), 0x40 + 20 + i) << i;
    EXPECT_EQ(w8(kField + 10), 0x66);
    // Bytes 19 and 20 are entry 6's colours, 21 is entry 7's value from category 24, and 22 and 23
    // are entry 7's colours.
    EXPECT_EQ(bytes(kField + 19, 5), (std::vector<uint8_t>{palette(1), palette(2), 0x40 + 24, palette(3), palette(4)}));
    EXPECT_EQ(w8(kField + 11), 1);

    // A committed value at or above its category's count is reset, with the
    // first screen-26 object of that category; the scan stops at kind 0xFFFF.
    value_counts = {{3, 0x43}, {7, 0x48}, {9, 0x10}};
    // The low byte of a kind is the category, so objects 1 and 2 both belong to category 3. Its
    // value 0x43 equals the count and is reset, while category 7's 0x47 is below 0x48 and stays.
    // Category 9's 0x49 is reset too, but object 4 lies behind the end marker and keeps its 5.
    w16(object(0) + 0x60, 0x0102);
    w16(object(1) + 0x60, 0x0203);
    w16(object(2) + 0x60, 0x0303);
    w16(object(3) + 0x60, 0xFFFF);
    w16(object(4) + 0x60, 0x0409);
    for (uint32_t k : {1u, 2u, 4u}) {
        w16(object(k) + 0x62, 5);
        w16(object(k) + 0x76, 5);
        w16(object(k) + 0x78, 5);
    }
    call(func_80161264, {0});
    EXPECT_EQ(w8(kCommitted + 3), 0);
    EXPECT_EQ(w8(kCommitted + 7), 0x47) << "below its count";
    EXPECT_EQ(w8(kCommitted + 9), 0);
    EXPECT_EQ(w16(object(1) + 0x62), 0);
    EXPECT_EQ(w16(object(1) + 0x78), 0);
    EXPECT_EQ(w16(object(2) + 0x62), 5) << "only the first object of the category";
    EXPECT_EQ(w16(object(4) + 0x62), 5) << "past the end marker";
}

TEST_F(PrematchValueEntries, RoundTripThroughTheWorkingForm) {
    // The variant as the edit buffer receives it: values 0x20 + e, colours
    // from the palette, and one colour outside it.
    for (uint32_t e = 0; e < 20; ++e) {
        w8(kVariant + 3 * e, uint8_t(0x20 + e));
        w8(kVariant + 3 * e + 1, palette(e));
        w8(kVariant + 3 * e + 2, palette(47 - e));
    }
    w8(kVariant + 1, 3);                 // category 0's colour byte is a raw index
    w8(kVariant + 3 * 15 + 2, 0x13);     // category 8's second colour is not in the palette
    w8(kVariant + 60, 0xAB);
    w8(kVariant + 3 * 3 + 2, 0); // category 13's second byte: the layout (0, the second one)
    // Starts in another layout, so the 0 expected afterwards has to come from the variant's byte
    // 11.
    w8(kLayout, 1);
    call(func_80161564, {});
    EXPECT_EQ(w8(object(11) + 0x4C), 0);
    for (uint32_t k = 0; k < 20; ++k) EXPECT_EQ(w8(kCommitted + k), 0x20 + entry(k)) << k;
    EXPECT_EQ(w8(kLayout), 0);

    const auto field = bytes(kField, 62);
    for (uint32_t k = 0; k < 20; ++k) EXPECT_EQ(field[3 * entry(k)], 0x20 + entry(k)) << k;
    EXPECT_EQ(field[1], palette(3)) << "category 0's raw byte indexes the palette";
    EXPECT_EQ(field[3 * 11 + 1], palette(11));
    // Category 4 lives in entry 11, whose second colour was set to palette(47 - 11).
    EXPECT_EQ(field[3 * 11 + 2], palette(36));
    EXPECT_EQ(field[3 * 15 + 2], palette(0)) << "an unknown colour is written back as palette colour 0";
    EXPECT_EQ(field[3 * 12 + 1], 0) << "category 5 has no colour slots";
    EXPECT_EQ(field[3 * 13 + 1], palette(13));
    EXPECT_EQ(field[3 * 13 + 2], 0) << "category 6 has one";
    EXPECT_EQ(field[10], palette(3)) << "entry 3's first colour rides with category 15";
    EXPECT_EQ(field[11], 0) << "the layout in force";
    EXPECT_EQ(field[60], 0);

    // Written back: values and colours into the edit buffer, then packed.
    for (uint32_t i = 0; i < 62; ++i) w8(kVariant + i, 0xCC);
    clear(kEdit, 62);
    w8(kCommitted + 4, 0x55);
    // Indices 8 and 9 are category 4's pair, so its new value and both colours should meet in
    // entry 11 of the edit buffer.
    w8(kIndices + 8, 9);
    w8(kIndices + 9, 10);
    call(func_80161960, {});
    EXPECT_EQ(w8(kEdit + 3 * 11), 0x55);
    EXPECT_EQ(w8(kEdit + 3 * 11 + 1), palette(9));
    EXPECT_EQ(w8(kEdit + 3 * 11 + 2), palette(10));
    EXPECT_EQ(w8(kEdit + 3 * 4), 0x20 + 4) << "category 14's value";
    // The fake for packing writes nothing, so these zeros come from the routine itself; the 0xCC
    // left at byte 40 shows that the clearing starts at 41.
    EXPECT_EQ(bytes(kVariant + 41, 21), std::vector<uint8_t>(21, 0));
    EXPECT_EQ(w8(kVariant + 40), 0xCC);
    const auto packed = calls_to(0x800FDC40);
    ASSERT_EQ(packed.size(), 1u);
    EXPECT_EQ(packed[0].a0, kEdit);
    EXPECT_EQ(packed[0].a1, kVariant);
}

TEST_F(PrematchValueEntries, Layout1DataForcesCategories13To16) {
    for (uint32_t e = 0; e < 20; ++e) w8(kVariant + 3 * e, uint8_t(0x20 + e));
    w8(kVariant + 3 * 3 + 2, 1); // category 13's second byte: layout 1
    call(func_80161564, {});
    EXPECT_EQ(w8(object(11) + 0x4C), 1);
    // In layout 1, entries 3-6 hold the values of categories 20-23, so the variant has none for
    // categories 13-16 and they receive these fixed ones.
    EXPECT_EQ(bytes(kCommitted + 13, 4), (std::vector<uint8_t>{1, 0x5B, 2, 13}));
    // Categories 20-24 read entries 3-7, giving 0x23 to 0x27.
    for (uint32_t k = 20; k <= 24; ++k) EXPECT_EQ(w8(kCommitted + k), 0x20 + entry(k)) << k;
    EXPECT_EQ(w8(kLayout), 1);
    EXPECT_EQ(w8(kField + 11), 1);
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(w8(kField + 9 + 3 * i), 0x20 + 3 + i) << i;
}

} // namespace
