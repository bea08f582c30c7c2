// Entry properties read by id, from the entry and variant records while the
// blocks exist and from the entry cache after; the scale conversion; the
// forwarders to the front end's packed-area readers; filling a cache slot.
#include "entry_fixture.hpp"

// Runs the translated property readers and checks which memory each answer comes from.
// install_records sets up one main record with both block pointers, and install_cache fills slots
// of the entry cache. A zero block pointer sends a read to the cache or, for the forms without a
// cache, to the default record. The cache search takes the first slot with the id, or slot 0 when
// no slot has it. The last test joins the two sources: it fills a slot from the records, clears
// the pointers and reads the properties again, some of them now narrowed to one byte.
GAME_DECL(80009A7C);
GAME_DECL(80009B10);
GAME_DECL(80009BA8);
GAME_DECL(80009C74);
GAME_DECL(80009C98);
GAME_DECL(80009CC4);
GAME_DECL(80009D50);
GAME_DECL(80009E6C);
GAME_DECL(80009E90);
GAME_DECL(80009F44);
GAME_DECL(80009F4C);
GAME_DECL(80009FF4);
GAME_DECL(8000A014);
GAME_DECL(8000A04C);
GAME_DECL(8000B748);

namespace {

using namespace game_test;

class EntryPropertiesTest : public EntryTest {
protected:
    static constexpr uint32_t kMain = 0x80530000, kVariants = 0x80540000;
    // A slot's id and variant are not inside the slot but in the parallel arrays kCacheIds (2
    // bytes per slot) and kCacheVariants (1 byte per slot), so the same index f has to be used in
    // all three places.
    static uint32_t slot(uint32_t f) { return kCacheSlots + kCacheSlotSize * f; }

    // Entry id_of(5) with stored value h, bytes +4/+5 = 0x01/0x02, the small
    // array 9, 8, 7, 6 and row 2 of the 6-byte table (halfword 0xFFFE).
    void install_records(uint16_t h = 105) {
        w32(kEntryBlock, kMain);
        w32(kVariantBlock, kVariants);
        // Main records are 192 bytes apart, so index 5 starts at kMain + 960.
        const uint32_t d = kMain + 192 * 5;
        w16(d + Entry::kValue, h);
        w16(d + Entry::kSecondValue, 0x1234);
        w8(d + Entry::kLow, 0x01);
        w8(d + Entry::kHigh, 0x02);
        put_bytes(d + Entry::kSmall, {9, 8, 7, 6});
        w8(d + Entry::kRow, 2);
        // Rows are 6 bytes wide, so row 2 starts at +12, and its first halfword is the one read.
        // 0xFFFE has its top bit set to tell sign extension (-2) from zero extension (65534).
        w16(kSixByteTable + 6 * 2, 0xFFFE);
    }
    // Cache ids: 0x0102 in slots 3 (variant 2) and 7 (variant 1); slot 0 of
    // some other id.
    void install_cache() {
        w16(kCacheIds + 2 * 0, 0x0555);
        // The same id sits in two slots, with variant 2 before variant 1, so a search that honours
        // the variant ends in slot 7 and one that ignores it ends in slot 3.
        w16(kCacheIds + 2 * 3, 0x0102);
        w8(kCacheVariants + 3, 2);
        w16(kCacheIds + 2 * 7, 0x0102);
        w8(kCacheVariants + 7, 1);
        // The low digit of each byte is the slot number and the high digit marks the field, so a
        // result such as 0x33 shows both that the scaled byte was read and that it came from slot
        // 3.
        for (uint32_t f : {0u, 3u, 7u}) {
            w8(slot(f) + Cache::kTableValue, uint8_t(0x80 + f));
            w8(slot(f) + Cache::kLow, uint8_t(0x10 + f));
            w8(slot(f) + Cache::kHigh, uint8_t(0x20 + f));
            w8(slot(f) + Cache::kScaled, uint8_t(0x30 + f));
        }
    }
};

TEST_F(EntryPropertiesTest, ScaleConversion) {
    // From 170 to 210 the result is (x - 170) * 255 / 40 with the fraction dropped: 171 gives 6,
    // 190 gives 127 and 200 gives 191. It stays at 255 up to 250, falls back to 0 at 251 and
    // climbs again to 337 at 255, so the scale is not monotonic and its top does not fit in a
    // byte. Inputs below 170, negative ones included, give 0.
    const std::pair<int32_t, int32_t> rows[] = {{169, 0},   {170, 0},   {171, 6},   {200, 191}, {210, 255},
                                                {211, 255}, {250, 255}, {251, 0},   {252, 82},  {253, 165},
                                                {254, 255}, {255, 337}, {190, 127}, {0, 0},     {-40, 0}};
    for (auto [x, y] : rows) EXPECT_EQ(call(func_80009CC4, {uint32_t(x)}), y) << x;
}

TEST_F(EntryPropertiesTest, PropertiesFromTheRecords) {
    install_records();
    const uint32_t id = id_of(5);
    // The record holds 105; adding 150 makes 255, which the scale turns into 337. func_80009C74
    // returns the sum itself, without the scale.
    EXPECT_EQ(call(func_80009D50, {id}), 337) << "stored 105";
    EXPECT_EQ(call(func_80009C74, {id}), 255);
    EXPECT_EQ(call(func_80009CC4, {255}), call(func_80009D50, {id}));
    EXPECT_EQ(call(func_80009E6C, {id}), 0x1234 + 70);
    EXPECT_EQ(call(func_80009C98, {id, 2}), 7);
    EXPECT_EQ(call(func_80009E90, {id}), 0x0201) << "+5 is the high byte";
    EXPECT_EQ(call(func_80009F44, {id}), -2);
    // The variant number is reduced to its low two bits: 5 becomes 1, so the record is 4 * 5 + 1 =
    // 21. The second name and the variant data are then at +25 and +41 of that 62-byte record.
    EXPECT_EQ(uint32_t(call(func_80009A7C, {id, 5})), kVariants + 62 * 21);
    EXPECT_EQ(uint32_t(call(func_80009B10, {id, 5})), kVariants + 62 * 21 + 25);
    EXPECT_EQ(uint32_t(call(func_80009BA8, {id, 5})), kVariants + 62 * 21 + 41);

    // Stored values across the scale's pieces agree with the conversion of
    // value + 150.
    for (uint16_t h : {0, 19, 20, 40, 60, 61, 100, 101, 102, 103, 104, 300}) {
        install_records(h);
        EXPECT_EQ(call(func_80009D50, {id}), call(func_80009CC4, {uint32_t(h) + 150})) << h;
    }

    // Without the blocks the forms without a cache read the default record.
    w32(kEntryBlock, 0);
    w16(kDefaultEntry + Entry::kValue, 50);
    w8(kDefaultEntry + Entry::kSmall + 1, 44);
    EXPECT_EQ(call(func_80009C74, {id}), 200);
    EXPECT_EQ(call(func_80009C98, {id, 1}), 44);
}

TEST_F(EntryPropertiesTest, PropertiesFromTheCache) {
    install_cache();
    struct Row {
        const char* what;
        TranslatedFunc* routine;
        uint32_t id, variant;
        uint32_t expected;
    } rows[] = {
        {"variant data, variant 1", func_80009BA8, 0x0102, 1, slot(7) + Cache::kData},
        {"variant data, no slot with variant 3", func_80009BA8, 0x0102, 3, slot(3) + Cache::kData},
        {"variant data, any variant", func_80009BA8, 0x0102, 0xFFFFFFFF, slot(3) + Cache::kData},
        {"first name ignores the variant", func_80009A7C, 0x0102, 1, slot(3) + Cache::kFirstName},
        {"second name", func_80009B10, 0x0102, 1, slot(3) + Cache::kSecondName},
        {"scaled value", func_80009D50, 0x0102, 0, 0x33},
        {"low and high byte", func_80009E90, 0x0102, 0, 0x2313},
        {"an id in no slot: variant data", func_80009BA8, 0x0999, 1, slot(0) + Cache::kData},
        {"an id in no slot: first name", func_80009A7C, 0x0999, 1, slot(0) + Cache::kFirstName},
        {"an id in no slot: second name", func_80009B10, 0x0999, 1, slot(0) + Cache::kSecondName},
        {"an id in no slot: scaled value", func_80009D50, 0x0999, 0, 0x30},
        {"an id in no slot: bytes", func_80009E90, 0x0999, 0, 0x2010},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(uint32_t(call(row.routine, {row.id, row.variant})), row.expected) << row.what;
    }
}

TEST_F(EntryPropertiesTest, RegisterWidths) {
    install_cache();
    // Slot 9 holds the variant byte 0xFF, so that a register value of 0xFF can be told from the
    // wildcard: the former has to find this slot, and a negative register has to stop at slot 3.
    w16(kCacheIds + 2 * 9, 0x0102);
    w8(kCacheVariants + 9, 0xFF);
    w16(kCacheIds + 2 * 11, 0x0333);
    struct Row {
        const char* what;
        TranslatedFunc* routine;
        gpr a0, a1, v0_in;
        // These cases set the 64-bit registers directly, because the comparisons use the whole
        // register. Expected addresses have 0x100000000 subtracted, which gives the sign-extended
        // form that a 32-bit address above 0x7FFFFFFF has in a 64-bit register.
        int64_t v0;
    } rows[] = {
        {"a negative variant register matches any variant", func_80009BA8, 0x0102, gpr(-1), 0,
         slot(3) + Cache::kData - 0x100000000},
        {"variant 0xFF matches only the byte 0xFF", func_80009BA8, 0x0102, 0xFF, 0,
         slot(9) + Cache::kData - 0x100000000},
        {"a zero-extended -1 is a large variant that no byte equals", func_80009BA8, 0x0102, 0xFFFFFFFF, 0,
         slot(3) + Cache::kData - 0x100000000},
        {"a cache byte 0x83 is -125", func_80009F4C, 0x0102, 0, 0, -125},
        {"a cache byte of an unknown id: slot 0's 0x80", func_80009F4C, 0x0444, 0, 0, -128},
        {"an id with bit 32 set is in no slot", func_80009E90, gpr(0x100000102), 0, 0, 0x2010},
    };
    for (const Row& row : rows) {
        reset_context();
        ctx.r4 = row.a0;
        ctx.r5 = row.a1;
        // func_80009F4C takes the entry block pointer in r2 as an input: 0 here selects the cache,
        // and kMain further down selects the record path.
        ctx.r2 = row.v0_in;
        ASSERT_TRUE(run(row.routine));
        EXPECT_EQ(int64_t(ctx.r2), row.v0) << row.what;
    }

    // The table halfword of the record path, sign-extended.
    install_records();
    for (auto [half, expected] : {std::pair<uint16_t, int64_t>{0xFFFE, -2}, {0x8000, -32768}, {0x7FFF, 32767}}) {
        w16(kSixByteTable + 6 * 2, half);
        EXPECT_EQ(call_wide(func_80009F44, id_of(5)), expected);
        reset_context();
        ctx.r4 = id_of(5);
        ctx.r2 = kMain;
        ASSERT_TRUE(run(func_80009F4C));
        EXPECT_EQ(int64_t(ctx.r2), expected);
    }
}

TEST_F(EntryPropertiesTest, ForwardersToTheFrontEndsReaders) {
    install_records();
    fake(0x800FE424, [](uint8_t*, zarnet_context* c) { c->r2 = 0x11; });
    fake(0x800FE2C4, [](uint8_t*, zarnet_context* c) { c->r2 = 0x22; });
    fake(0x80004BF8, [](uint8_t*, zarnet_context* c) { c->r2 = 0x33; });
    EXPECT_EQ(call(func_8000A014, {id_of(5), 9}), 0x11);
    EXPECT_EQ(call(func_8000A04C, {id_of(5), 4}), 0x22);
    EXPECT_EQ(call(func_80009FF4, {id_of(5)}), 0x33);
    // 0x777 has no index, so the forwarder passes the packed area of the default record and still
    // makes the call.
    EXPECT_EQ(call(func_8000A014, {0x777, 1}), 0x11);
    const auto values = calls_to(0x800FE424), form = calls_to(0x800FE2C4);
    ASSERT_EQ(values.size(), 2u);
    // The two packed areas of a record start at +173 and +12. The second argument goes through
    // unchanged, and func_80009FF4 hands on the id itself instead of an address.
    EXPECT_EQ(values[0].a0, kMain + 192 * 5 + 173);
    EXPECT_EQ(values[0].a1, 9u);
    EXPECT_EQ(values[1].a0, kDefaultEntry + 173);
    ASSERT_EQ(form.size(), 1u);
    EXPECT_EQ(form[0].a0, kMain + 192 * 5 + 12);
    EXPECT_EQ(form[0].a1, 4u);
    EXPECT_EQ(calls_to(0x80004BF8)[0].a0, id_of(5));
}

TEST_F(EntryPropertiesTest, FillingACacheSlot) {
    install_records();
    // The fan edition's fix-up turns row 2 into row 34 (0x22 & 0x1F == 2).
    w8(record_at(5) + RomEntry::kRow, 0x22);
    // 0x1281 is wider than the cache field, so the slot keeps 0x81. The halfword stands in row
    // 0x22 alone, which means the fill has to go through the fix-up to find it.
    w16(kSixByteTable + 6 * 0x22, 0x1281);
    const uint32_t v = kVariants + 62 * (4 * 5 + 1);
    for (uint32_t i = 0; i < 62; ++i) w8(v + i, uint8_t(0x40 + i));
    fake(0x800FE884);
    const uint32_t s = slot(12);
    // The 0xEE pattern shows which bytes the fill leaves alone.
    for (uint32_t i = 0; i < kCacheSlotSize; ++i) w8(s + i, 0xEE);

    call(func_8000B748, {id_of(5), 5, s});
    EXPECT_EQ(w8(s + Cache::kTableValue), 0x81);
    EXPECT_EQ(w8(s + Cache::kLow), 0x01);
    EXPECT_EQ(w8(s + Cache::kHigh), 0x02);
    // 337 is 0x151, and the slot has one byte for it: 0x51, which is 81.
    EXPECT_EQ(w8(s + Cache::kScaled), 81) << "the low byte of 337";
    EXPECT_EQ(bytes_at(s + Cache::kFirstName, 25), bytes_at(v, 25));
    EXPECT_EQ(bytes_at(s + Cache::kSecondName, 15), bytes_at(v + 25, 15));
    EXPECT_EQ(bytes_at(s + Cache::kData, 21), bytes_at(v + 41, 21));
    EXPECT_EQ(w8(s + Cache::kChoices), 0xEE) << "the packed areas are the front end's to write";
    const auto packed = calls_to(0x800FE884);
    ASSERT_EQ(packed.size(), 1u);
    EXPECT_EQ(packed[0].a0, kMain + 192 * 5 + 173);
    EXPECT_EQ(packed[0].a1, kMain + 192 * 5 + 12);
    EXPECT_EQ(packed[0].a2, s);

    // An id without an index writes nothing.
    const uint32_t other = slot(13);
    for (uint32_t i = 0; i < kCacheSlotSize; ++i) w8(other + i, 0xEE);
    // An id without an index returns before the first write and before the front end is called, so
    // the call count stays at 1.
    call(func_8000B748, {0x777, 0, other});
    EXPECT_EQ(bytes_at(other, kCacheSlotSize), std::vector<uint8_t>(kCacheSlotSize, 0xEE));
    EXPECT_EQ(calls_to(0x800FE884).size(), 1u);

    // After the front end frees the blocks, the properties come from the slot.
    w16(kCacheIds + 2 * 12, uint16_t(id_of(5)));
    w32(kEntryBlock, 0);
    w32(kVariantBlock, 0);
    // The cached answers differ from the record's where the slot is narrower: 81 in place of 337,
    // and -127 in place of 0x1281, since the byte 0x81 is sign-extended.
    EXPECT_EQ(call(func_80009D50, {id_of(5)}), 81);
    EXPECT_EQ(call(func_80009F44, {id_of(5)}), int32_t(int8_t(0x81)));
    EXPECT_EQ(call(func_80009E90, {id_of(5)}), 0x0201);
    EXPECT_EQ(uint32_t(call(func_80009BA8, {id_of(5), 1})), s + Cache::kData);
}

} // namespace
