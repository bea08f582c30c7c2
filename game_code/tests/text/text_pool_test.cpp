// Text objects: the start-up from ROM files 1, 2, 3 and 15 and the
// shut-down, identity by key, flags, hash and length, the per-frame budget,
// heap failures, outline passes, the slant, releases (string-cache records
// included), marking, and the fixed display-list block.
#include <set>

#include "game_code/game_heap.hpp"
#include "text_fixture.hpp"

GAME_DECL(80000898);
GAME_DECL(80006E20);
GAME_DECL(80008A08);
GAME_DECL(80008B78);
GAME_DECL(80008EBC);
GAME_DECL(80009278);
GAME_DECL(800092DC);
GAME_DECL(80009340);
GAME_DECL(800094BC);
GAME_DECL(80009628);
GAME_DECL(800096E0);
GAME_DECL(800097F4);

namespace {

using namespace game_test;

constexpr uint32_t kS = TextTest::kStrings;

class TextPool : public TextTest {
protected:
    std::vector<uint8_t> table_file, font_file, icon_file, large_file;
    uint32_t baseline = 0;
    // Heap sizes that fail, and how many calls of each size to let through first.
    std::map<uint32_t, int> fail_after;
    std::vector<uint32_t> heap_asks;

    void SetUp() override {
        TextTest::SetUp();
        table_file = bytes_at(kTwoByteTable, 2 * (kGlyphs + 1));
        font_file = bytes_at(kDefaultFont, kDefaultRecord * kGlyphs);
        for (uint32_t i = 0; i < kIconBytes * 16; ++i) icon_file.push_back(uint8_t(i * 7));
        for (uint32_t i = 0; i < kLargeRecord * kGlyphs; ++i) large_file.push_back(uint8_t(i * 3 + 1));
        RomFiles files;
        files.stored(kTableFile, table_file);
        files.packed(kDefaultFontFile, font_file);
        files.stored(kIconFile, icon_file);
        files.packed(kLargeFontFile, large_file);
        load_rom_files(files);
        baseline = heap_in_use();
        fake(0x80000898, [this](uint8_t* r, zarnet_context* c) {
            const uint32_t size = U32(c->r4);
            heap_asks.push_back(size);
            auto it = fail_after.find(size);
            if (it != fail_after.end() && it->second-- <= 0) {
                c->r2 = 0;
                return;
            }
            func_80000898(r, c);
        });
    }

    uint32_t heap_in_use() const { return w32(game_code::heap::kInUseCount); }
    void start(bool large = true) { call(func_800096E0, {large ? 0u : 1u}); }
    uint32_t object(uint32_t i) const { return w32(kPoolWord) + kObjectSize * i; }
    uint32_t build(uint32_t key, uint32_t flags) { return uint32_t(call(func_80008EBC, {key, flags})); }
    uint32_t string(const std::string& s, uint32_t at = kS) {
        put_string(at, s);
        return at;
    }
    std::vector<std::string> art(uint32_t object) const {
        return image_art(w32(object + kObjectImage), w16(object + kObjectPitch), w16(object + kObjectHeight));
    }
    static uint32_t hash(const std::string& s) {
        uint32_t h = 0;
        for (size_t i = 0; i < s.size(); ++i) h += uint32_t(uint8_t(s[i])) << ((uint8_t(s[i]) + i) & 15);
        return h;
    }
    // Keys of every record that holds one.
    std::vector<uint32_t> keys() const {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < kPoolObjects; ++i) {
            if (w32(object(i)) != 0) out.push_back(w32(object(i)));
        }
        return out;
    }
};

// ---- start-up and shut-down ---------------------------------------------------------------

TEST_F(TextPool, StartUpLoadsTheFontsAndTablesAndMakesThePool) {
    for (uint32_t i = 0; i < kTwoByteArea; ++i) w8(kTwoByteTable + i, 0xEE);
    for (uint32_t i = 0; i < kDefaultRecord * kGlyphs; ++i) w8(kDefaultFont + i, 0xEE);
    w32(kStartUpWord, 0x1234);
    start();
    std::vector<uint8_t> table = table_file;
    table.resize(kTwoByteArea, 0);
    EXPECT_EQ(bytes_at(kTwoByteTable, kTwoByteArea), table) << "the area is cleared before the table is loaded";
    EXPECT_EQ(bytes_at(kDefaultFont, uint32_t(font_file.size())), font_file);
    EXPECT_EQ(bytes_at(kIcons, uint32_t(icon_file.size())), icon_file);
    const uint32_t large = w32(kLargeFontWord);
    ASSERT_NE(large, 0u);
    EXPECT_EQ(bytes_at(large, uint32_t(large_file.size())), large_file);
    ASSERT_NE(w32(kPoolWord), 0u);
    ASSERT_NE(w32(kStringCacheWord), 0u);
    EXPECT_TRUE(keys().empty());
    for (uint32_t r = 0; r < kCacheRecords; ++r) {
        const uint32_t record = w32(kStringCacheWord) + kCacheRecord * r;
        EXPECT_EQ(w32(record + kCacheFirstKey) | w32(record + kCacheSecondKey), 0u) << r;
    }
    EXPECT_EQ(w32(kStartUpWord), 0u);
    EXPECT_EQ(heap_in_use(), baseline + 3) << "large font, pool and cache";
    call(func_800097F4, {});
    EXPECT_EQ(heap_in_use(), baseline);
    EXPECT_EQ(w32(kLargeFontWord), 0u);

    start(false);
    EXPECT_EQ(w32(kLargeFontWord), 0u);
    EXPECT_EQ(heap_in_use(), baseline + 2);
    call(func_800097F4, {});

    fail_after[uint32_t(large_file.size())] = 0;
    start();
    EXPECT_EQ(w32(kLargeFontWord), 0u) << "no block: the large font stays off";
    EXPECT_EQ(heap_in_use(), baseline + 2);
}

TEST_F(TextPool, ShutDownReleasesEveryObjectAndBlock) {
    start();
    build(string("AB"), 0);
    build(string("ABC", kS + 8), 0x20);
    build(kNumberKey | 12, 0);
    build(string("B", kS + 16), 0x8);
    call(func_800094BC, {kS + 8, 0x20});
    ASSERT_EQ(keys().size(), 4u);
    call(func_800097F4, {});
    EXPECT_EQ(heap_in_use(), baseline);
}

// ---- identity --------------------------------------------------------------------------------

TEST_F(TextPool, ObjectsAreFoundByKeyFlagsHashAndLength) {
    start();
    const uint32_t a = build(string("AB"), 0x100);
    ASSERT_NE(a, 0u);
    EXPECT_EQ(w32(a + kObjectKey), kS);
    EXPECT_EQ(w16(a + kObjectFlags), 0x100u);
    EXPECT_EQ(w16(a + kObjectLength), 2u);
    EXPECT_EQ(w32(a + kObjectHash), hash("AB"));
    const uint32_t in_use = heap_in_use();

    EXPECT_EQ(build(kS, 0x10100), a) << "only the low 16 bits of the flags count";
    EXPECT_EQ(heap_in_use(), in_use) << "found, not built again";
    const uint32_t b = build(kS, 0x200);
    EXPECT_NE(b, a) << "other flags, another object";
    string("BA");
    const uint32_t c = build(kS, 0x100);
    EXPECT_NE(c, a) << "same length, another hash";
    string("ABC");
    const uint32_t d = build(kS, 0x100);
    EXPECT_NE(d, c);
    EXPECT_EQ(std::set<uint32_t>({a, b, c, d}).size(), 4u);

    // Number keys: bits 22-29 name another object with the same image.
    const uint32_t n1 = build(kNumberKey | 5, 0);
    const uint32_t n2 = build(kNumberKey | 0x400000 | 5, 0);
    EXPECT_NE(n1, n2);
    EXPECT_EQ(w32(n1 + kObjectKey), kNumberKey | 5) << "the key is put back after rendering";
    EXPECT_EQ(w16(n1 + kObjectLength), 0u);
    EXPECT_EQ(w32(n1 + kObjectHash), 0u);
    EXPECT_EQ(art(n1), art(n2));
}

TEST_F(TextPool, NumbersAreFormattedWithTheFlagsAsDecoration) {
    start();
    const std::string digits = "IBCD I BCDIBCDIB"; // digits drawn with the test font's glyphs
    for (uint32_t i = 0; i < digits.size(); ++i) w8(kDigits + i, uint8_t(digits[i]));
    const uint32_t n = build(kNumberKey | 12, 0x80);
    ASSERT_NE(n, 0u);
    // "B.Cs": B 6, "." and "s" glyph 0 (4 each), C 5, plus 1.
    EXPECT_EQ(w16(n + kObjectTextWidth), 20u);
    EXPECT_EQ(read_string(kStackTop - 0x50 + 0x18), "B.Cs") << "formatted in the build's frame";
}

// ---- budget and heap ------------------------------------------------------------------------

TEST_F(TextPool, TheFrameBudgetLimitsNewImages) {
    start();
    const uint32_t text = string(std::string(65, 'B')); // 400 x 15 / 2 = 3,000 bytes
    struct Case {
        uint32_t budget, flags;
        bool built;
        uint32_t after;
    };
    const Case cases[] = {
        {30000, 0, false, 30000},
        {29000, 0, true, 32000},
        {29768, 0, false, 29768},       // 32,768 is already too much
        {0, 0, true, 3000},             // the frame's first build is not limited
        {1, 0x20, true, 1 + 3800 + 1900}, // outline border 2: 400 x 19 / 2 plus half of it
    };
    for (const Case& c : cases) {
        w32(kBuildBudget, c.budget);
        const uint32_t o = build(text, c.flags);
        EXPECT_EQ(o != 0, c.built) << c.budget;
        EXPECT_EQ(w32(kBuildBudget), c.after) << c.budget;
        if (o == 0) {
            EXPECT_TRUE(keys().empty()) << "the claimed record stays free";
        } else {
            EXPECT_EQ(w32(o + kObjectImageSize), c.flags ? 3800u : 3000u);
            call(func_80009278, {o});
        }
    }
}

TEST_F(TextPool, BuildsFailWithoutAnImageAndSkipTheOutlineWithoutScratch) {
    start();
    const uint32_t text = string("D");
    const uint32_t size = 16 * 15 / 2;
    fail_after[size] = 0;
    EXPECT_EQ(build(text, 0), 0u);
    EXPECT_TRUE(keys().empty());
    EXPECT_EQ(w32(object(0) + kObjectImage), 0u);
    // A number's key is cleared too (it pointed at the build's scratch text).
    EXPECT_EQ(build(kNumberKey | 1, 0), 0u);
    EXPECT_TRUE(keys().empty());

    // Outline mode 0x30: the second block of the image's size is the scratch.
    const uint32_t outline_size = 16 * 17 / 2;
    fail_after.clear();
    fail_after[outline_size] = 1;
    const uint32_t o = build(text, 0x30);
    ASSERT_NE(o, 0u);
    const auto a = art(o);
    uint32_t lit = 0;
    for (const auto& row : a) lit += uint32_t(std::count_if(row.begin(), row.end(), [](char ch) { return ch != '.'; }));
    EXPECT_EQ(lit, 1u) << "no outline pass without the scratch image";
}

// ---- outline and slant -------------------------------------------------------------------------

TEST_F(TextPool, OutlinePassesGrowRingsAroundThePixel) {
    start();
    const uint32_t text = string("D");
    struct Case {
        uint32_t flags;
        uint32_t border;
        std::vector<char> rings; // colour of the ring at distance 1, 2, ...
    };
    const Case cases[] = {
        {0x10, 8, {'6', '5', '4', '3', '2', '1'}}, // the graded outline: a diamond of radius 6
        {0x20 | 0x2000, 2, {'C', 'C'}},            // outline colour 12, two passes
        {0x30 | 0x5000, 1, {'F'}},                 // thin: one pass in colour 15
        {0x30 | 0x0500, 1, {'1'}},                 // text colour 1, outline colour 1
    };
    for (const Case& c : cases) {
        const uint32_t o = build(text, c.flags);
        ASSERT_NE(o, 0u) << std::hex << c.flags;
        const auto a = art(o);
        const char ink = (c.flags & 0x0F00) == 0x0500 ? '1' : 'F';
        for (int32_t y = 0; y < int32_t(a.size()); ++y) {
            for (int32_t x = 0; x < int32_t(a[y].size()); ++x) {
                const int32_t d = std::abs(x - int32_t(c.border)) + std::abs(y - int32_t(c.border));
                const char want = d == 0 ? ink : d <= int32_t(c.rings.size()) ? c.rings[d - 1] : '.';
                ASSERT_EQ(a[y][x], want) << std::hex << c.flags << std::dec << " at " << x << "," << y;
            }
        }
        call(func_80009278, {o});
    }
}

class TextSlant : public TextPool {
protected:
    static constexpr uint32_t kObject = 0x80360000;
    // An image of `pitch` x `height` whose row y has pixels 4-7 in colour
    // y % 15 + 1 (the first four pixels stay empty, as a text border does).
    void image(uint32_t at, uint32_t pitch, uint32_t height) {
        w32(kObject + kObjectImage, at);
        w16(kObject + kObjectPitch, uint16_t(pitch));
        w16(kObject + kObjectHeight, uint16_t(height));
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < pitch; x += 2) {
                const uint8_t v = x >= 4 && x < 8 ? uint8_t(y % 15 + 1) : 0;
                w8(at + y * pitch / 2 + x / 2, uint8_t(v << 4 | v));
            }
        }
    }
    static std::string row(uint32_t pitch, uint32_t y, int32_t shift) {
        std::string r(pitch, '.');
        for (int32_t x = 4; x < 8; ++x) r[size_t(x + shift)] = "0123456789ABCDEF"[y % 15 + 1];
        return r;
    }
};

TEST_F(TextSlant, RowsShiftByTheirPlaceInTheLine) {
    constexpr uint32_t at = 0x80361000;
    const std::pair<uint32_t, int32_t> borders_flags[] = {{2, 0}, {1, 0x8000}};
    use_large_font();
    for (const auto& [border, flags] : borders_flags) {
        const uint32_t h = flags ? 24 : 14, height = 40;
        image(at, 32, height);
        w32(kBorder, border);
        call(func_80008A08, {kObject, uint32_t(flags)});
        const auto a = image_art(at, 32, height);
        for (uint32_t y = 0; y < height; ++y) {
            const bool slanted = y >= border && y <= height - border;
            const int32_t shift = slanted ? int32_t((h - (y - border) % h - 1) / 4) : 0;
            EXPECT_EQ(a[y], row(32, y, shift)) << "border " << border << " row " << y;
        }
    }
}

TEST_F(TextSlant, ABorderOfZeroStopsAtTheLastRow) {
    // The image ends where guest memory ends: rows 0 ... height would reach
    // one row past it.
    constexpr uint32_t pitch = 32, height = 16;
    constexpr uint32_t at = 0x80800000 - pitch * height / 2;
    image(at, pitch, height);
    w32(kBorder, 0);
    call(func_80008A08, {kObject, 0});
    const auto a = image_art(at, pitch, height);
    EXPECT_EQ(a[0], row(pitch, 0, 3));
    EXPECT_EQ(a[13], row(pitch, 13, 0));
    EXPECT_EQ(a[15], row(pitch, 15, 3));
}

TEST_F(TextSlant, SlantedTextObjects) {
    start();
    // A space first puts the bar in columns 4-5, clear of the columns the
    // shift empties.
    const uint32_t o = build(string(" I"), 0x8);
    ASSERT_NE(o, 0u);
    EXPECT_EQ(w16(o + kObjectTextWidth), 4u + 3 + 1 + 8) << "slant reserves 8 columns";
    const auto a = art(o);
    // The bar's rows 0-12 lean: rows 0-1 by 3, 2-5 by 2, 6-9 by 1, 10-12 by 0.
    const int32_t shifts[13] = {3, 3, 2, 2, 2, 2, 1, 1, 1, 1, 0, 0, 0};
    for (uint32_t y = 0; y < 13; ++y) EXPECT_EQ(a[y].find("FF"), size_t(4 + shifts[y])) << y;
}

TEST_F(TextPool, TheUnusedWideningPass) {
    constexpr uint32_t kObject = 0x80360000, at = 0x80361000;
    w32(kObject + kObjectImage, at);
    w16(kObject + kObjectPitch, 8);
    w16(kObject + kObjectHeight, 1);
    put_bytes(at, {0x00, 0xA0, 0x0A, 0x5A});
    w8(kCurrentColour, 10);
    call(func_80008B78, {kObject});
    // Low nibbles before a high nibble of the colour fill first, then high
    // nibbles before a low nibble of it.
    EXPECT_EQ(bytes_at(at, 4), (std::vector<uint8_t>{0x0A, 0xA0, 0xAA, 0x5A}));
}

// ---- releases ---------------------------------------------------------------------------------

TEST_F(TextPool, ReleasesFreeImagesAndStringCacheRecords) {
    start();
    const uint32_t cache = w32(kStringCacheWord);
    const uint32_t r0 = uint32_t(call(func_80006E20, {1, 2}));
    const uint32_t r1 = uint32_t(call(func_80006E20, {3, 4}));
    ASSERT_EQ(r0, cache);
    put_string(r0, "AB");
    put_string(r1, "ABB");
    const uint32_t in_use = heap_in_use();

    const uint32_t o = build(r0, 0);
    call(func_80009278, {o});
    EXPECT_EQ(w32(o), 0u);
    EXPECT_EQ(heap_in_use(), in_use);
    EXPECT_EQ(w32(r0 + kCacheFirstKey) | w32(r0 + kCacheSecondKey), 0u);
    EXPECT_EQ(w8(r0), 0xFF);
    EXPECT_EQ(w32(r1 + kCacheFirstKey), 3u) << "the next record is not touched";

    // A string that starts inside a record frees that record.
    const uint32_t inner = build(r1 + 1, 0);
    call(func_80009278, {inner});
    EXPECT_EQ(w32(r1 + kCacheFirstKey) | w32(r1 + kCacheSecondKey), 0u);
    EXPECT_EQ(w8(r1), 0xFF);
    EXPECT_EQ(w8(r1 + 1), 'B');

    // In the last record the key words past the record would lie in the next
    // heap block's header; only the last record's own words change.
    const uint32_t last = cache + kCacheRecord * (kCacheRecords - 1);
    put_string(last + 10, "B");
    w32(last + kCacheFirstKey, 7);
    const std::vector<uint8_t> after = bytes_at(cache + kCacheBytes, 16);
    call(func_80009278, {build(last + 10, 0)});
    EXPECT_EQ(bytes_at(cache + kCacheBytes, 16), after);
    EXPECT_EQ(w32(last + kCacheFirstKey), 0u);
    EXPECT_EQ(w8(last), 0xFF);
    call(func_800097F4, {});
    EXPECT_EQ(heap_in_use(), baseline) << "the heap is still whole";
}

TEST_F(TextPool, MarkingAndReleasingByKey) {
    start();
    const uint32_t cache = w32(kStringCacheWord);
    const uint32_t r0 = uint32_t(call(func_80006E20, {1, 2}));
    put_string(r0, "AB");
    const uint32_t o = build(r0, 0x100);
    const uint32_t image = w32(o + kObjectImage);
    const uint32_t in_use = heap_in_use();

    EXPECT_EQ(call(func_800094BC, {r0, 0x100}), -1);
    EXPECT_EQ(w32(o), kMarkedKey);
    EXPECT_EQ(w8(r0), 0xFF) << "the cache record is freed at once";
    EXPECT_EQ(w32(r0 + kCacheFirstKey), 0u);
    EXPECT_EQ(heap_in_use(), in_use) << "the image stays until the sweep";
    EXPECT_EQ(w32(o + kObjectImage), image);
    call(func_800092DC, {});
    EXPECT_EQ(w32(o), 0u);
    EXPECT_EQ(heap_in_use(), in_use - 1);
    (void)cache;

    // No object for the text: a free record is claimed (length and hash set)
    // but nothing is marked.
    const uint32_t text = string("ABC");
    EXPECT_EQ(call(func_800094BC, {text, 0}), -1);
    EXPECT_TRUE(keys().empty());
    EXPECT_EQ(w16(object(0) + kObjectLength), 3u);
    EXPECT_EQ(w32(object(0) + kObjectHash), hash("ABC"));

    // Released at once by key.
    const uint32_t b = build(text, 0);
    const uint32_t before = heap_in_use();
    EXPECT_EQ(call(func_80009340, {text, 0}), -1);
    EXPECT_EQ(w32(b), 0u);
    EXPECT_EQ(heap_in_use(), before - 1);

    // A full pool has neither.
    for (uint32_t i = 0; i < kPoolObjects; ++i) w32(object(i), 0x80390000 + i);
    EXPECT_EQ(call(func_800094BC, {string("ABCD"), 0}), 0);
    EXPECT_EQ(build(kS, 0), 0u);
    for (uint32_t i = 0; i < kPoolObjects; ++i) w32(object(i), 0);
}

TEST_F(TextPool, TheFixedBlockIsAppended) {
    for (uint32_t i = 0; i < 14; ++i) w32(kFixedBlock + 4 * i, 0xE7000000 + i);
    constexpr uint32_t word = 0x80370000, list = 0x80370100;
    w32(word, list);
    EXPECT_EQ(uint32_t(call(func_80009628, {word})), list + 56);
    EXPECT_EQ(w32(word), list + 56);
    for (uint32_t i = 0; i < 14; ++i) EXPECT_EQ(w32(list + 4 * i), 0xE7000000 + i);
}

} // namespace
