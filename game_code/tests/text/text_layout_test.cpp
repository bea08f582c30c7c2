// Text layout: glyph lookup in both fonts, glyph extents and drawing,
// escapes (icons, skips, colours, entry names), measuring and rendering
// text objects into four-bit images, the position map, and the number
// formatter.
#include "text_fixture.hpp"

GAME_DECL(80007254);
GAME_DECL(80007390);
GAME_DECL(800074B8);
GAME_DECL(80007660);
GAME_DECL(800078C0);
GAME_DECL(800078DC);
GAME_DECL(80007D44);
GAME_DECL(80008424);
GAME_DECL(800086D0);
GAME_DECL(800086F4);

namespace {

using namespace game_test;

// Every test rewrites strings from this base, while the object, image and table have areas of
// their own in guest memory. 0x1000 bytes separate the object from the image and 0xF000 separate
// the image from the table, so a map write cannot disturb an image under test.
constexpr uint32_t kS = TextTest::kStrings;
constexpr uint32_t kObject = 0x80340000;
constexpr uint32_t kImage = 0x80341000;
constexpr uint32_t kTable = 0x80350000;

// Puts one text object at kObject through the guest routines: measure() fills in its sizes, and
// render() then draws with them. The object, the image and kBorder stay in guest memory between
// calls, so each helper sets them again before use.
class Layout : public TextTest {
protected:
    struct Measured {
        // Width, height and pitch are in pixels, size in bytes. At two pixels a byte, size is
        // pitch * height / 2: 32 * 29 / 2 = 464.
        uint32_t width, height, pitch, size;
    };
    // Returns what func_800078DC wrote to the object: a 32-bit size at offset 8, then 16-bit
    // pitch, height and width at 12, 14 and 16. The border is a global word, not an argument, so
    // it is stored on each call and a value from an earlier case cannot leak in.
    Measured measure(const std::string& text, uint32_t flags, int32_t border = 0) {
        put_string(kS, text);
        w32(kObject, kS);
        w32(kBorder, uint32_t(border));
        call(func_800078DC, {kObject, flags});
        return {w16(kObject + 16), w16(kObject + 14), w16(kObject + 12), w32(kObject + 8)};
    }
    // Measures, clears the image and renders; the image as art.
    std::vector<std::string> render(const std::string& text, uint32_t flags, int32_t border = 0) {
        const Measured m = measure(text, flags, border);
        // The image address goes in after measuring, because only then is the number of bytes to
        // clear known. Clearing keeps pixels of an earlier render out of the returned art.
        w32(kObject + 4, kImage);
        for (uint32_t i = 0; i < m.size; ++i) w8(kImage + i, 0);
        call(func_80007D44, {kObject, flags});
        return image_art(kImage, m.pitch, m.height);
    }
    // Gives pixel (c, r) the colour (c + r) % 15 + 1, which is never 0, so a missing pixel shows
    // as '.' and a shift by one row or column changes the colours. All 24 columns and 16 rows are
    // filled, so drawing more than the visible part of an icon shows up too.
    void icon_pattern(uint32_t k) {
        const uint32_t icon = kIcons + kIconBytes * k;
        for (uint32_t r = 0; r < 16; ++r) {
            for (uint32_t c = 0; c < 24; c += 2) {
                // Two pixels share a byte with the left one in the high nibble, which is why c
                // steps by 2. At r = 0, c = 0 the byte is 0x12.
                const uint32_t hi = (c + r) % 15 + 1, lo = (c + 1 + r) % 15 + 1;
                w8(icon + kIconRowBytes * r + c / 2, uint8_t(hi << 4 | lo));
            }
        }
    }
};

// ---- glyphs ---------------------------------------------------------------------------------

TEST_F(Layout, GlyphLookupInBothFonts) {
    put_string(kS, "A");
    put_string(kS + 4, "Z");
    put_string(kS + 8, two_byte(12));
    // A two-byte character without a glyph. Unlike an unlisted single byte, which gets glyph 0, it
    // is expected to yield the fallback record and -1.
    put_bytes(kS + 12, {0x81, 0x30, 0});
    struct Case {
        uint32_t at, flags;
        bool large;
        uint32_t record;
        // Second result, twice the glyph's index: glyph 12 gives 24, and its record lies 12 * 28
        // bytes into the default font or 12 * 66 into the large one.
        int32_t c;
    };
    const Case cases[] = {
        {kS, 0, false, kDefaultFont + 28, 2},
        {kS + 4, 0, false, kDefaultFont, 0}, // not in the list: glyph 0
        {kS + 8, 0, false, kDefaultFont + 28 * 12, 24},
        {kS + 12, 0, false, kDefaultFallback, -1},
        {kS, 0x8000, false, kDefaultFont + 28, 2}, // flag without a large font loaded
        {kS, 0x8000, true, kLargeBlock + 66, 2},
        {kS + 8, 0x8000, true, kLargeBlock + 66 * 12, 24},
        {kS + 12, 0x8000, true, kLargeFallback, -1},
        {kS + 4, 0x8000, true, kLargeBlock, 0},
    };
    for (const Case& c : cases) {
        // Zero here means no large font is loaded, and flag 0x8000 must then still give a
        // default-font record.
        w32(kLargeFontWord, c.large ? kLargeBlock : 0);
        EXPECT_EQ(uint32_t(call(func_80007254, {c.at, c.flags})), c.record) << std::hex << c.at << " " << c.flags;
        EXPECT_EQ(int32_t(v1()), c.c) << std::hex << c.at << " " << c.flags;
    }
}

TEST_F(Layout, GlyphExtentsAdvancesAndInk) {
    use_large_font();
    // First and last ink columns are 2 and 6, so the proportional advance is 6 - 2 + 1 = 5 and
    // column 2 is drawn at x = 0. With the fixed-width flag 0x4 the columns keep their places and
    // the advance is 24.
    large_glyph(1, 2, 6, {"..####", "..#"});
    // The last column lies before the first, which marks an empty glyph. It draws nothing, and the
    // large font then advances by 6.
    large_glyph(2, 9, 3, {});
    struct Case {
        const char* text;
        uint32_t flags;
        int32_t advance;
        std::vector<std::string> rows; // image rows from row 0, 16 pixels
    };
    const Case cases[] = {
        {"A", 0, 8, {"FF..............", "F.F.............", "F..F............", "................"}},
        {" ", 0, 4, {"................"}},                     // last below first: empty
        {"B", 0x4, 14, {"FFFF............", "................"}}, // fixed: columns 1-13
        {"A", 0x4, 14, {"..FF.....F......", "..F.F..........."}}, // column 10 is ink here
        {"I", 0x2, 3, {".............FF."}},                   // mirrored from x = 14
        {"A", 0x8000, 5, {"................", "FFFF............", "F..............."}},
        {"B", 0x8000, 6, {"................"}},                 // large, empty
        {"A", 0x8004, 24, {"................", "..FFFF.........."}},
        {"A", 0x0100, 8, {"AA..............", "A.A............."}}, // the current colour, not the flags
    };
    for (const Case& c : cases) {
        for (uint32_t i = 0; i < 16 * 24 / 2; ++i) w8(kImage + i, 0);
        put_string(kS, c.text);
        // The glyph routine draws in whatever colour this byte holds, so the test must set it
        // itself. Colour 10 appears as 'A' in the art, 15 as 'F'.
        w8(kCurrentColour, (c.flags & 0x100) ? 10 : 15);
        // Mirrored drawing runs leftwards from x: column c lands at x - c, so the two-pixel bar of
        // "I" covers 14 and 13.
        const int32_t x = (c.flags & 0x2) ? 14 : 0;
        EXPECT_EQ(call(func_80007660, {kS, kImage, uint32_t(x), 0}, {16, c.flags}), c.advance)
            << c.text << " " << std::hex << c.flags;
        EXPECT_EQ(crop(image_art(kImage, 16, 24), c.rows.size(), 16), c.rows) << c.text << " " << std::hex << c.flags;
    }
}

TEST_F(Layout, IconsAreTwentyByFourteenAndMirrored) {
    icon_pattern(1);
    EXPECT_EQ(uint32_t(call(func_800078C0, {3})), kIcons + 3 * 192);
    const auto art = render("$1", 0);
    ASSERT_EQ(art.size(), 15u);
    for (uint32_t r = 0; r < 15; ++r) {
        for (uint32_t c = 0; c < 32; ++c) {
            // Row 14 and the columns from 20 on must be blank although the icon's data goes on
            // there.
            const uint32_t expected = (r < 14 && c < 20) ? (c + r) % 15 + 1 : 0;
            ASSERT_EQ(art[r][c], expected == 0 ? '.' : "0123456789ABCDEF"[expected]) << r << "," << c;
        }
    }
    const auto mirrored = render("$1", 0x2);
    // The text is 21 wide; the icon's column c lands at 21 - c.
    for (uint32_t c = 0; c < 20; ++c) EXPECT_EQ(mirrored[3][21 - c], "0123456789ABCDEF"[(c + 3) % 15 + 1]) << c;
    EXPECT_EQ(mirrored[3][1], '.');
}

// ---- measuring ------------------------------------------------------------------------------

TEST_F(Layout, EscapesInTheTextWidth) {
    // Entry texts are keyed by id and variant. "AB" is 8 + 6 = 14 wide, which is the width
    // expected for "%123".
    entry_texts[{0x123, 0}] = "AB";
    // The argument of "#" is one base-36 digit in either case: "A" skips 10 pixels and "z" 35. In
    // "W#5W" that makes 16 + 5 + 16 = 37, and in "A\nBB" the wider line counts, 12 against 8.
    const std::pair<const char*, uint32_t> cases[] = {
        {"#A", 10}, {"#z", 35}, {"#!", 0}, {"#9", 9}, {"##", 4},       // skips and the "#" glyph
        {"$3", 20}, {"$$", 3},                                         // an icon, the "$" glyph
        {"%%", 7},  {"%123", 14}, {"%1", 0},                           // entry text; "%1" ends inside
        {"@@", 2},  {"@R", 0},    {"A@RB", 14}, {"A$", 8}, {"A#", 8}, // lone escapes at the end
        {"W#5W", 37}, {"A\nBB", 12},
    };
    // The measured width is one more than the sum of the advances.
    for (const auto& [text, width] : cases) EXPECT_EQ(measure(text, 0).width, width + 1) << '"' << text << '"';
    // Only "%123" may ask for an entry text. "%%" is a glyph, and "%1" reaches the zero before its
    // three digits are complete.
    EXPECT_EQ(calls_to(0x80009B10).size(), 1u);
    EXPECT_EQ(calls_to(0x80009B10)[0].a0, 0x123u);
}

TEST_F(Layout, MeasuringSizesTheImage) {
    struct Case {
        const char* text;
        uint32_t flags;
        int32_t border;
        Measured m;
    };
    use_large_font();
    large_glyph(1, 0, 9, {});
    // Height is the line height times the lines, plus 1 and twice the border: 2 * 14 + 1 + 2 * 2 =
    // 33. Slant adds 8 to the width, or 16 with the large font. The pitch is a multiple of 16 but
    // not simply the width rounded up: 11 gives 16, while 15 already gives 32.
    const Case cases[] = {
        {"AB\nC", 0, 0, {15, 29, 32, 464}},
        {"AB\nC", 0x1, 0, {15, 15, 32, 240}},          // single line
        {"AB\nC", 0, 2, {19, 33, 32, 528}},
        {"AB\nC", 0x8, 0, {23, 29, 32, 464}},          // slant room
        {"", 0, 0, {1, 15, 16, 120}},
        {"", 0, 8, {17, 31, 32, 496}},
        {"A", 0x8000, 0, {11, 25, 16, 200}},           // large font: line height 24
        {"A", 0x8008, 1, {29, 27, 32, 432}},           // large slant room 16
        {"WWWWWWWWWWWWWWWWWW", 0, 0, {289, 15, 304, 2280}},
    };
    for (const Case& c : cases) {
        const Measured m = measure(c.text, c.flags, c.border);
        EXPECT_EQ(m.width, c.m.width) << c.text << " " << std::hex << c.flags;
        EXPECT_EQ(m.height, c.m.height) << c.text << " " << std::hex << c.flags;
        EXPECT_EQ(m.pitch, c.m.pitch) << c.text << " " << std::hex << c.flags;
        EXPECT_EQ(m.size, c.m.size) << c.text << " " << std::hex << c.flags;
    }
}

// ---- rendering ------------------------------------------------------------------------------

TEST_F(Layout, RenderedImages) {
    const auto art = render("AB", 0);
    EXPECT_EQ(crop(art, 4, 16), (std::vector<std::string>{"FF......FFFFF...", "F.F.....F.......", "F..F............",
                                                          "................"}));
    const auto mirrored = render("AB", 0x2);
    EXPECT_EQ(crop(mirrored, 3, 16), (std::vector<std::string>{"...FFFFF......FF", ".......F.....F.F",
                                                               "............F..F"}));
    // A second line starts at the image's edge, not at the border.
    const auto lines = render("B\nB", 0x300, 2);
    EXPECT_EQ(crop(lines, 18, 8)[2], "..DDDDD.");
    EXPECT_EQ(crop(lines, 18, 8)[16], "DDDDD...");
    EXPECT_EQ(crop(lines, 18, 8)[17], "D.......");
}

TEST_F(Layout, ColoursFromTheFlagsAndFromEscapes) {
    // Colours by the three-bit value in the flags, from bit 8 for text and bit 12 for the outline.
    // The two tables differ only at 0 and 5, where 15 and 1 change places.
    const uint8_t text[8] = {15, 10, 12, 13, 11, 1, 6, 7};
    const uint8_t outline[8] = {1, 10, 12, 13, 11, 15, 6, 7};
    for (uint32_t v = 0; v < 8; ++v) {
        // An empty text is enough, since the colour bytes are set from the flags even when no
        // glyph is drawn.
        render("", v << 8 | v << 12);
        EXPECT_EQ(w8(kCurrentColour), text[v]) << v;
        EXPECT_EQ(w8(kBaseColour), text[v]) << v;
        EXPECT_EQ(w8(kOutlineColour), outline[v]) << v;
    }
    struct Case {
        const char* text;
        uint32_t flags;
        char first, second; // colours of "I" drawn before and after the escape
    };
    const Case cases[] = {
        {"I@RI", 0, 'F', 'A'},     {"I@rI", 0x100, 'A', 'A'}, {"I@QI", 0x300, 'D', 'D'}, {"I@bI", 0, 'F', 'D'},
        {"I@HI", 0, 'F', 'B'},     {"I@hI", 0x100, 'A', 'A'}, {"I@KI", 0, 'F', '1'},     {"I@YI", 0, 'F', 'B'},
        {"I@G@WI", 0x100, 'A', 'F'}, {"I@@I", 0, 'F', 'F'},
    };
    for (const Case& c : cases) {
        const auto art = render(c.text, c.flags);
        // Colour escapes take no width, so the second bar starts at 3, the advance of "I"; the "@"
        // glyph moves it to 3 + 2 = 5.
        const size_t second = std::string(c.text) == "I@@I" ? 5 : 3; // "@@" draws the "@" glyph (2 wide)
        EXPECT_EQ(art[0][0], c.first) << c.text;
        EXPECT_EQ(art[0][second], c.second) << c.text;
    }
}

TEST_F(Layout, EntryTextsByIdAndByParticipant) {
    w32(kParticipantIds + 0, 0x501);
    w32(kParticipantVariants + 0, 1);
    // Four bytes per participant, so offset 12 is participant 3.
    w32(kParticipantIds + 12, 0x504);
    w32(kParticipantVariants + 12, 3);
    struct Case {
        const char* args;
        uint32_t chosen;
        uint32_t id, variant;
    };
    // Three base-36 digits are weighted by 256, 16 and 1, so 'Z' (35) in the middle adds 0x230.
    // After "P" or "p" the last digit picks the participant: 0 means the chosen one, and n means
    // participant n - 1, so "p14" reads participant 3.
    const Case cases[] = {
        {"123", 0, 0x123, 0}, {"aZ9", 0, 0xA00 + 0x230 + 9, 0}, {"P10", 0, 0x501, 1}, {"P10", 3, 0x504, 3},
        {"p14", 0, 0x504, 3}, {"P11", 0, 0x501, 1},
    };
    for (const Case& c : cases) {
        put_string(kS, c.args);
        w32(kChosenParticipant, c.chosen);
        EXPECT_EQ(uint32_t(call(func_80007390, {kS})), c.id) << c.args;
        EXPECT_EQ(v1(), c.variant) << c.args;
    }
    entry_texts[{0x501, 1}] = "A" + two_byte(13);
    entry_texts[{0x504, 3}] = "B";
    put_string(kS, "P10");
    w32(kChosenParticipant, 0);
    EXPECT_EQ(call(func_800074B8, {kS, 0}), 8 + 9) << "glyph advances only";

    // Rendered from the current x; what follows moves on by the whole width.
    const auto art = render("B%P14B", 0);
    // Three bars of 5 pixels, 6 apart: the entry text "B" advances like an ordinary character, and
    // the "B" after it starts at 12.
    EXPECT_EQ(crop(art, 1, 20)[0], "FFFFF.FFFFF.FFFFF...");
}

// ---- the position map ---------------------------------------------------------------------

TEST_F(Layout, PositionMapEntries) {
    entry_texts[{0x001, 0}] = "WW";
    // Offsets matter here: the icon escape is at 3, the newline at 5, the entry escape at 7 and
    // the closing zero at 20.
    put_string(kS, "A#3$1\nB%001C@R$$##%%");
    const uint32_t m = 40;
    // The filler shows which words the routine touches: inside the count they must become zero or
    // an entry, and the word just past it must keep the filler.
    for (uint32_t i = 0; i < m + 4; ++i) w32(kTable + 4 * i, 0xEEEEEEEE);
    const uint32_t v = uint32_t(call(func_800086F4, {kS, 0, kTable, m}));
    auto entry = [](uint32_t line, uint32_t advance, uint32_t x) { return line << 24 | advance << 16 | x; };
    // An escape has one entry, at its first character, and its argument bytes stay zero. Advances
    // here differ from the measured widths: "%001" counts 4 although "WW" is 32 wide, "$$" counts
    // 20 like an icon, and "##" counts 0.
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {
        {0, entry(0, 8, 0)},    {1, entry(0, 3, 8)},   {3, entry(0, 20, 11)}, {5, entry(0, 0, 31)},
        {6, entry(1, 6, 0)},    {7, entry(1, 4, 6)},   {11, entry(1, 5, 10)}, {12, entry(1, 0, 15)},
        {14, entry(1, 20, 15)}, {16, entry(1, 0, 35)}, {18, entry(1, 7, 35)}, {20, entry(1, 0, 42)},
    };
    std::vector<uint32_t> want(m, 0);
    for (const auto& [i, e] : expected) want[i] = e;
    std::vector<uint32_t> got;
    for (uint32_t i = 0; i < m; ++i) got.push_back(w32(kTable + 4 * i));
    EXPECT_EQ(got, want);
    EXPECT_EQ(w32(kTable + 4 * m), 0xEEEEEEEEu);
    // The result leaves out the line number: word 20 holds 0x0100002A, the result is 42.
    EXPECT_EQ(v, 42u) << "the zero's entry: advance 0, the total width";

    // Single line: the newline's entry has advance 4 and ends the map.
    for (uint32_t i = 0; i < 8; ++i) w32(kTable + 4 * i, 0xEEEEEEEE);
    EXPECT_EQ(uint32_t(call(func_800086F4, {kS, 1, kTable, 8})), entry(0, 4, 31));
    EXPECT_EQ(w32(kTable + 4 * 5), entry(0, 4, 31));
    EXPECT_EQ(w32(kTable + 4 * 6), 0u);

    // The count ends the map after the first entry at or past it; only m
    // words are cleared.
    for (uint32_t i = 0; i < 8; ++i) w32(kTable + 4 * i, 0xEEEEEEEE);
    // Offset 2 is the skip's argument, so the first entry at or past the count is the icon's at 3,
    // and word 2 between them is neither cleared nor written.
    EXPECT_EQ(uint32_t(call(func_800086F4, {kS, 0, kTable, 2})), entry(0, 20, 11));
    EXPECT_EQ(w32(kTable + 4 * 1), entry(0, 3, 8));
    EXPECT_EQ(w32(kTable + 4 * 2), 0xEEEEEEEEu);
    EXPECT_EQ(w32(kTable + 4 * 3), entry(0, 20, 11));
    EXPECT_EQ(w32(kTable + 4 * 4), 0xEEEEEEEEu);
}

TEST_F(Layout, ThePositionMapScratchHoldsItsEntries) {
    // 300 characters and a count of 300: the 256-entry scratch in the routine's
    // frame would be overrun; its frame sits where guest memory ends.
    put_string(kS, std::string(300, 'B'));
    // The reference result comes from a table in open memory, which has room for all 300 entries:
    // 300 * 6 = 1800.
    const uint32_t unbounded = uint32_t(call(func_800086F4, {kS, 0, kTable, 300}));
    EXPECT_EQ(unbounded, 1800u) << "the zero's entry at offset 300";
    reset_context();
    // Puts the stack pointer at the end of guest memory, so the 0x418-byte frame is the last thing
    // in it and a write beyond the frame leaves memory. The register takes the address
    // sign-extended.
    ctx.r29 = zarnet_sext32(0x80800000);
    arg(0, kS);
    arg(1, 0xFFFF0000);
    arg(2, 300);
    ASSERT_TRUE(run(func_800086D0));
    EXPECT_EQ(v0(), unbounded);
    EXPECT_EQ(reg(29), 0x80800000u);
    // Offset 0x414 is the frame's last word, right above the scratch, so an overrun of the entries
    // would damage it first.
    EXPECT_EQ(w32(0x80800000 - 0x418 + 0x414), 0x80000000u) << "ra kept in the frame";

    put_string(kS, "AB");
    reset_context();
    arg(0, kS);
    arg(1, 0);
    arg(2, 10);
    ASSERT_TRUE(run(func_800086D0));
    // A count above the length changes nothing: the map ends at the zero, with 8 + 6 = 14.
    EXPECT_EQ(v0(), 14u);
}

TEST_F(Layout, StringsEndingInsideAnEscapeStopAtTheirZero) {
    // The last bytes of guest memory hold "A", an escape character and the
    // zero: stepping over the escape's argument would read past the end.
    for (const char escape : {'$', '#', '%', '@'}) {
        constexpr uint32_t at = 0x80800000 - 3;
        put_bytes(at, {'A', uint8_t(escape), 0});
        w32(kObject, at);
        w32(kBorder, 0);
        call(func_800078DC, {kObject, 0});
        EXPECT_EQ(w16(kObject + 16), 9u) << escape;
        w32(kObject + 4, kImage);
        // 128 bytes cover the image: a width of 9 gives a pitch of 16, and 16 * 15 / 2 = 120.
        for (uint32_t i = 0; i < 128; ++i) w8(kImage + i, 0);
        call(func_80007D44, {kObject, 0});
        // A lone escape adds no width, so only the 8 of "A" remains. The render above has no art
        // to compare; it only has to finish without reading past the zero.
        EXPECT_EQ(uint32_t(call(func_800086F4, {at, 0, kTable, 16})), 8u) << escape;
    }
    // Two of the three digits are present, so the zero comes at the last argument position and the
    // width stays 0.
    put_bytes(0x80800000 - 4, {'%', '1', '2', 0});
    EXPECT_EQ(uint32_t(call(func_800086F4, {0x80800000 - 4, 0, kTable, 16})), 0u);
}

// ---- numbers ----------------------------------------------------------------------------------

TEST_F(Layout, NumberFormats) {
    struct Case {
        uint32_t value, flags;
        const char* text;
    };
    // Bit 21 acts as the sign: 0x3FFFFF prints as 0x3FFFFF - 0x400000 = -1, while 1000000000 has
    // that bit clear and prints in full. Bits 0x040, 0x080 and 0x800 together choose one of eight
    // decorations. With 0x080 alone the value counts tenths, so 35 becomes "3.5s"; a minus sign
    // goes before the "v" prefix.
    const Case cases[] = {
        {0, 0, "0"},
        {5, 0x080, "0.5s"},
        {35, 0x080, "3.5s"},
        {0, 0x080, "0.0s"},
        {123, 0, "123"},
        {0x3FFFFF, 0, "-1"},
        {0x200000, 0, "-2097152"},
        {0x3FFFFE, 0x880, "-v2!"},
        {1234567, 0x040, "(1234567)"},
        {42, 0x880, "v42!"},
        {7, 0x0C0, "7pts"},
        {10, 0x8C0, "10kg"},
        {3, 0x800, "3cm"},
        {100, 0x840, "100lb"},
        {99, 0x1234 & ~0x8C0u, "99"}, // other flag bits do not decorate
        {1000000000, 0, "1000000000"},
    };
    for (const Case& c : cases) {
        // Nonzero filler makes a missing end zero visible, because read_string would then run on
        // into it.
        for (uint32_t i = 0; i < 24; ++i) w8(kS + i, 0xEE);
        const uint32_t end = uint32_t(call(func_80008424, {kS, c.value, c.flags}));
        EXPECT_EQ(read_string(kS), c.text) << c.value << " " << std::hex << c.flags;
        // The result points at the closing zero, not past it, so a caller can append text there.
        EXPECT_EQ(end, kS + std::string(c.text).size()) << c.text;
    }
}

} // namespace
