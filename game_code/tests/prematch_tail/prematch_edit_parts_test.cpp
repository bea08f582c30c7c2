// Loading entry parts into the edit buffers, installing a variant into a
// 788-byte record's field and writing the buffers back. The entry record
// routines, the ROM entry loader and the front end's pack, unpack and colour
// routines are recording fakes over fixed guest blocks.
#include <algorithm>
#include <vector>

#include "game_test_kit.hpp"

GAME_DECL(8015F594);
GAME_DECL(8015FA48);
GAME_DECL(801603C0);

namespace {

using namespace game_test;

constexpr uint32_t kVariantsBuffer = 0x80400000, kEditedBuffer = 0x80401000, kUnpackedBuffer = 0x80402000;
constexpr uint32_t kDerivedBuffer = 0x80403000, kColourBuffer = 0x80404000, kTextBuffer = 0x80405000;
constexpr uint32_t kStoredRecord = 0x80410000;   // the entry's 192-byte record
constexpr uint32_t kStoredVariants = 0x80411000; // its four 62-byte records, 0x100 apart
constexpr uint32_t kField = 0x80420000;          // func_800FD1D8's field, + 0x100 per record
constexpr uint32_t kId = 0x0123;

class PrematchEditParts : public GameCodeTest {
protected:
    std::vector<uint32_t> lookups; // addresses reached through the lookup
    uint32_t rom_return = 0;       // the saved return address the ROM loader saw

    void SetUp() override {
        GameCodeTest::SetUp();
        w32(0x8011926C, kVariantsBuffer);
        w32(0x80118EB4, kEditedBuffer);
        w32(0x80176630, kUnpackedBuffer);
        w32(0x8017905C, kDerivedBuffer);
        w32(0x80178FD0, kColourBuffer);
        w32(0x80118CCC, kTextBuffer);
        w32(0x80119170, kVariantsBuffer + 62);
        fake(0x8000ADEC, [](uint8_t*, zarnet_context* c) { c->r2 = S32(kStoredRecord); });
        fake(0x8000ACB4, [](uint8_t*, zarnet_context* c) { c->r2 = S32(kStoredVariants + 0x100 * U32(c->r5)); });
        fake(0x800FD1D8, [](uint8_t*, zarnet_context* c) { c->r2 = S32(kField + 0x100 * U32(c->r4)); });
        // The ROM loader writes a recognisable record and variants.
        fake(0x8000B1A4, [this](uint8_t*, zarnet_context* c) {
            for (uint32_t i = 0; i < 192; ++i) w8(U32(c->r5) + i, uint8_t(0x40 + i));
        });
        fake(0x8000B06C, [this](uint8_t*, zarnet_context* c) {
            rom_return = U32(c->r31);
            for (uint32_t i = 0; i < 62; ++i) w8(U32(c->r6) + i, uint8_t(0xC0 + 16 * U32(c->r5) + (i & 15)));
        });
        // The colour conversion copies its 62 bytes with bit 7 set.
        fake(0x800FDC04, [this](uint8_t*, zarnet_context* c) {
            for (uint32_t i = 0; i < 62; ++i) w8(U32(c->r5) + i, uint8_t(w8(U32(c->r4) + i) | 0x80));
        });
        for (uint32_t a : {0x800FE33Cu, 0x800FE224u, 0x800FE188u})
            fake(a, [this, a](uint8_t*, zarnet_context*) { lookups.push_back(a); });
        for (uint32_t a : {0x8000A858u, 0x8000A8B4u, 0x800FE0C8u, 0x800F716Cu, 0x800F6D20u}) fake(a);
        // The frame's block unpacks to a pattern; the edit buffer's stays.
        fake(0x800FE3B4, [this](uint8_t*, zarnet_context* c) {
            if (U32(c->r4) == kUnpackedBuffer) return;
            for (uint32_t i = 0; i < 100; ++i) w8(U32(c->r4) + i, uint8_t(0x60 + i));
        });
        for (uint32_t i = 0; i < 192; ++i) w8(kStoredRecord + i, uint8_t(i));
        for (uint32_t v = 0; v < 4; ++v)
            for (uint32_t i = 0; i < 62; ++i) w8(kStoredVariants + 0x100 * v + i, uint8_t(0x10 * (v + 1) + (i & 15)));
        w16(kStoredRecord + 0, 0x0203); // halfword 0: the block's first halfword is set by the unpack fake
    }
    void fill(uint32_t at, uint32_t n, uint8_t b) {
        for (uint32_t i = 0; i < n; ++i) w8(at + i, b);
    }
    void load(uint32_t first, uint32_t target, uint32_t mask) {
        calls.clear();
        lookups.clear();
        const uint32_t sp = reg(29);
        reg(16, 0x4242);
        arg(0, kId);
        arg(1, first);
        arg(2, target);
        arg(3, mask);
        ASSERT_TRUE(run(func_8015F594));
        EXPECT_EQ(reg(29), sp);
        EXPECT_EQ(reg(16), 0x4242u);
    }
};

// Which buffer variants a load touches: the source range and the target.
TEST_F(PrematchEditParts, VariantRangeAndTarget) {
    struct Case {
        int32_t first, target;
        std::vector<int> touched;  // buffer variants written
        std::vector<int> source;   // the entry variant each came from
    };
    const Case cases[] = {
        {-1, -1, {0, 1, 2, 3}, {0, 1, 2, 3}},
        {2, -1, {2}, {2}},
        {2, 1, {1}, {2}},
        {0, 7, {3}, {0}}, // the target is taken modulo 4
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << " -> " << c.target);
        fill(kVariantsBuffer, 248, 0xEE);
        fill(kEditedBuffer, 192, 0xEE);
        load(uint32_t(c.first), uint32_t(c.target), 0x03);
        for (int v = 0; v < 4; ++v) {
            const auto it = std::find(c.touched.begin(), c.touched.end(), v);
            const uint32_t b = kVariantsBuffer + 62 * uint32_t(v);
            if (it == c.touched.end()) {
                EXPECT_EQ(w8(b), 0xEE) << v;
                EXPECT_EQ(w8(b + 61), 0xEE) << v;
                continue;
            }
            const int s = c.source[size_t(it - c.touched.begin())];
            for (uint32_t i = 0; i < 62; ++i) ASSERT_EQ(w8(b + i), uint8_t(0x10 * (s + 1) + (i & 15))) << v << " byte " << i;
        }
        // Part 0 brings the record's first twelve bytes.
        EXPECT_EQ(w8(kEditedBuffer + 11), 11);
        EXPECT_EQ(w8(kEditedBuffer + 12), 0xEE);
    }
    // Part 1 alone: bytes 40-61 only.
    fill(kVariantsBuffer, 248, 0xEE);
    fill(kEditedBuffer, 192, 0xEE);
    load(uint32_t(-1), uint32_t(-1), 0x02);
    EXPECT_EQ(w8(kVariantsBuffer + 39), 0xEE);
    EXPECT_EQ(w8(kVariantsBuffer + 40), 0x10 + 8);
    EXPECT_EQ(w8(kEditedBuffer), 0xEE);
}

TEST_F(PrematchEditParts, SourcesPartsAndRederiving) {
    // From the ROM entry files, defaults of parts 2 and 7.
    fill(kVariantsBuffer, 248, 0);
    load(uint32_t(-1), uint32_t(-1), 0x84);
    ASSERT_EQ(calls_to(0x8000B06C).size(), 4u);
    EXPECT_EQ(calls_to(0x8000A858).size(), 1u);
    EXPECT_EQ(calls_to(0x8000A8B4).size(), 1u);
    EXPECT_TRUE(calls_to(0x8000ADEC).empty());
    EXPECT_NE(rom_return, 0x8015FA88u);
    const auto derived = calls_to(0x800FE0C8);
    ASSERT_EQ(derived.size(), 1u);
    EXPECT_EQ(derived[0].a1, kEditedBuffer + 12);
    EXPECT_EQ(derived[0].a2, 3u);
    EXPECT_EQ(w8(kVariantsBuffer), 0); // part 0 not asked
    // Both blocks unpacked; the buffers re-derived through the lookup; the
    // selected variant's colours into record 0's field.
    const auto unpacked = calls_to(0x800FE3B4);
    ASSERT_EQ(unpacked.size(), 2u);
    EXPECT_EQ(unpacked[1].a0, kUnpackedBuffer);
    EXPECT_EQ(unpacked[1].a1, kEditedBuffer + 173);
    EXPECT_EQ(lookups, (std::vector<uint32_t>{0x800FE33C, 0x800FE224}));
    ASSERT_EQ(calls_to(0x800FDC04).size(), 1u);
    EXPECT_EQ(calls_to(0x800FDC04)[0].a0, kVariantsBuffer + 62);
    EXPECT_EQ(calls_to(0x800FDC04)[0].a1, kColourBuffer);
    EXPECT_EQ(w8(kField + 5), w8(kColourBuffer + 5));

    // From the entry's records: part 2 with the block's first halfword as
    // the count; parts 3 and 4 copy the block's halfwords.
    fill(kUnpackedBuffer, 100, 0xEE);
    load(uint32_t(-1), uint32_t(-1), 0x0C);
    EXPECT_EQ(calls_to(0x8000ADEC).size(), 1u);
    EXPECT_EQ(calls_to(0x800FE0C8)[0].a2, 0x6061u);
    EXPECT_EQ(w8(kUnpackedBuffer + 73), 0x60 + 73); // halfwords 0-36 from the frame's block ...
    EXPECT_EQ(w8(kUnpackedBuffer + 74), 0xEE);
    load(uint32_t(-1), uint32_t(-1), 0x10);
    EXPECT_EQ(w8(kUnpackedBuffer + 99), 0x60 + 99); // ... and 37-49
}

// The install takes the variant from the entry's records, or from the ROM
// loader with 0x8015FA88 as its return address, and converts it.
TEST_F(PrematchEditParts, VariantInstall) {
    struct Case {
        uint32_t record, variant;
        bool rom;
        uint8_t first;
    };
    const Case cases[] = {{1, 2, false, 0x30 | 0x80}, {2, 6, true, (0xC0 + 32) | 0x80}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variant);
        calls.clear();
        rom_return = 0;
        fill(kField + 0x100 * c.record, 62, 0);
        const uint32_t sp = reg(29), ra = reg(31);
        reg(18, 0x3131);
        arg(0, c.record);
        arg(1, kId);
        arg(2, c.variant);
        ASSERT_TRUE(run(func_8015FA48));
        EXPECT_EQ(reg(29), sp);
        EXPECT_EQ(reg(31), ra);
        EXPECT_EQ(reg(18), 0x3131u);
        EXPECT_EQ(rom_return, c.rom ? 0x8015FA88u : 0u);
        EXPECT_EQ(calls_to(0x8000ACB4).size(), c.rom ? 0u : 1u);
        EXPECT_EQ(w8(kField + 0x100 * c.record), c.first);
        EXPECT_EQ(w8(kField + 0x100 * c.record + 61), uint8_t((c.first & 0x70) + 13) | 0x80);
    }
}

TEST_F(PrematchEditParts, WriteBackReportsChangedNames) {
    struct Case {
        const char* name;
        uint32_t offset;
        uint8_t value;
        int32_t changed;
    };
    const Case cases[] = {
        {"same", 0, 0, 0},
        {"first text differs", 3, 'x', 1},
        {"second text differs", 26, 'x', 1},
        {"byte 24 is not compared", 24, 'x', 0},
        {"past a common zero", 10, 'x', 0},
        {"byte 39 is not compared", 39, 'x', 0},
    };
    w16(0x8017838A, 2);
    w16(0x800A4180 + 24 + 4, kId);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Stored variant 0: "Brand" (zero at 5) and "Oak" at 25.
        fill(kStoredVariants, 62, 0);
        const char* a = "Brand";
        for (uint32_t i = 0; a[i]; ++i) w8(kStoredVariants + i, uint8_t(a[i]));
        const char* b = "Oak";
        for (uint32_t i = 0; b[i]; ++i) w8(kStoredVariants + 25 + i, uint8_t(b[i]));
        for (uint32_t i = 0; i < 62; ++i) w8(kVariantsBuffer + i, w8(kStoredVariants + i));
        if (c.offset != 0) w8(kVariantsBuffer + c.offset, c.value);
        for (uint32_t i = 0; i < 192; ++i) w8(kEditedBuffer + i, uint8_t(0xA0 + (i & 15)));
        calls.clear();
        lookups.clear();
        EXPECT_EQ(call(func_801603C0, {}), c.changed);
        EXPECT_EQ(lookups, (std::vector<uint32_t>{0x800FE188, 0x800FE33C}));
        for (uint32_t v = 0; v < 4; ++v) EXPECT_EQ(w8(kStoredVariants + 0x100 * v + 7), w8(kVariantsBuffer + 62 * v + 7));
        EXPECT_EQ(w8(kStoredRecord + 191), 0xAF);
        ASSERT_EQ(calls_to(0x800F716C).size(), 1u);
        EXPECT_EQ(calls_to(0x800F716C)[0].a0, kId);
        ASSERT_EQ(calls_to(0x800F6D20).size(), 1u);
        EXPECT_EQ(calls_to(0x800F6D20)[0].a0, kTextBuffer);
    }
}

} // namespace
