// The six-row text block over a character table made by the test, the
// character grid (0x7C) and text entry field (0x7D) that show it, and the
// ten-row list panel (0x64), drawn through the draw harness.
#include <array>

#include "prematch_kit.hpp"

// 80127A94 turns an entry index into the number of sections begun by then, 801279F8 turns a
// section number into its first entry, and 80127E84 fills the six-row block and returns its
// address. All three answer 0 while the character table cannot be found.
GAME_DECL(80127A94);
GAME_DECL(80127E84);
GAME_DECL(801279F8);

namespace {

using namespace prematch_test;

// Six rows of 64 bytes, 384 in all, each row a zero-terminated string.
constexpr uint32_t kBlock = 0x80175F08;
// Says what the block holds: the list number times 0x100 plus the page or first entry, so list 3
// at page 1 is 0x301. A call that arrives at the key already stored keeps the rows as they are.
constexpr uint32_t kBlockKey = 0x8016B1E0;
constexpr uint32_t kTable = 0x80320000; // image resource 4: the character table
constexpr uint32_t kSectionCodes = 0x8016AC48;
constexpr uint32_t kFillCode = 0x8016ACA4;
constexpr uint32_t kPrefix = 0x8016B1E4;
// Twelve bytes a list: six halfword text ids, one for each row of the block.
constexpr uint32_t kTextLists = 0x8016ABF4;
// With twelve entries the largest second byte is 0x40 + 16 * 11 + 14 = 0xFE. A thirteenth entry
// would run past 0xFF and wrap.
constexpr uint32_t kEntries = 12;

// Entry i of the test's table: code (0x82, 0x40 + i), then characters
// (0x83, 0x40 + 16 i + c) for c = 1..14, then two bytes never shown.
std::string entry_bytes(uint32_t i) {
    std::string s = {char(0x82), char(0x40 + i)};
    // Fourteen more two-byte characters bring the entry to 30 bytes. The entry number is part of
    // each second byte, so a row taken from the wrong entry cannot compare equal.
    for (uint32_t c = 1; c < 15; ++c) s += {char(0x83), char(0x40 + 16 * i + c)};
    return s;
}

// A call of the texture builder: the pairs as it was handed them, the
// first slot and the minimum width.
struct Handed {
    int32_t x0, x1, y0, y1, slot, min;
    bool operator==(const Handed&) const = default;
};
void PrintTo(const Handed& h, std::ostream* os) {
    *os << "(" << h.x0 << ".." << h.x1 << ", " << h.y0 << ".." << h.y1 << ") slot " << h.slot << " min " << h.min;
}

class PrematchTextGrid : public PrematchTest {
protected:
    // Filled by the spy on 0x8012CEB4 in call order; tests that draw several times clear it
    // themselves.
    std::vector<Handed> textures;

    void SetUp() override {
        PrematchTest::SetUp();
        clear_slots();
        for (uint32_t i = 0; i < kEntries; ++i) {
            const std::string e = entry_bytes(i);
            for (uint32_t b = 0; b < 30; ++b) w8(kTable + 32 * i + b, uint8_t(e[b]));
            // Two printable bytes rather than zeros, so that a copy running past the 30 bytes
            // shows up at the end of the row string.
            w16(kTable + 32 * i + 30, 0x7E7E);
        }
        // A zero where a thirteenth entry would begin closes the table, which matters for the
        // searches with codes that no entry has.
        w8(kTable + 32 * kEntries, 0);
        // Lookups of key 4 now find the table; erasing this record is how a test takes the table
        // away.
        records[4] = kTable;
        // Sections start at entries 0, 3 and 7.
        for (const uint32_t i : {0u, 3u, 7u}) w16(kSectionCodes + 2 * (i == 0 ? 0 : i == 3 ? 1 : 2), 0x8240 + i);
        w16(kSectionCodes + 6, 0xFFFF);
        w16(kFillCode, 0x824B); // the last entry, never shown here
        const uint8_t prefix[6] = {'<', '-', 'f', 'F', '-', '>'};
        for (uint32_t k = 0; k < 6; ++k) w8(kPrefix + k, prefix[k]);
        // No call made here produces this key, so the first request in a test builds the rows
        // instead of keeping them.
        w32(kBlockKey, 0xFFFFFFFF);
        // The x and y pairs are passed by address, so their values are copied out during the call,
        // before the drawing code can reuse that memory.
        spy(0x8012CEB4, 2, [this](const Spied& s, zarnet_context* c) {
            textures.push_back({int32_t(w32(s.a[2])), int32_t(w32(s.a[2] + 4)), int32_t(w32(s.a[3])),
                                int32_t(w32(s.a[3] + 4)), s.stack[0], s.stack[1]});
            c->r2 = 4;
        });
    }
    std::string row(uint32_t r) const { return string_at(kBlock + 64 * r); }
    // A character row as the block shows it: the prefix (bytes 2-3 the
    // section code when given), then the entry's first 30 bytes.
    std::string character_row(uint32_t entry, int section = -1) const {
        std::string s = "<-fF->";
        // A section's code is the code of the entry it starts with, so the entry number is enough:
        // 3 turns "fF" in the prefix into the bytes 0x82 0x43.
        if (section >= 0) s[2] = char(0x82), s[3] = char(0x40 + section);
        return s + entry_bytes(entry);
    }
};

// ---- the six-row text block ---------------------------------------------------------------

TEST_F(PrematchTextGrid, CharacterRowsMarkTheSectionsTheyStart) {
    struct Case {
        uint32_t first;
        std::vector<int> sections; // per row: the section code shown, or -1
    };
    // From first entry 2 the rows show entries 2 to 7, so the sections starting at 3 and 7 are
    // marked in rows 1 and 5. Entry 0 is out of view, and row 0 keeps the plain prefix.
    const Case cases[] = {{0, {0, -1, -1, 3, -1, -1}}, {2, {-1, 3, -1, -1, -1, 7}}, {3, {3, -1, -1, -1, 7, -1}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(uint32_t(call(func_80127E84, {0x80, c.first})), kBlock);
        for (uint32_t r = 0; r < 6; ++r) EXPECT_EQ(row(r), character_row(c.first + r, c.sections[r])) << r;
        EXPECT_EQ(w32(kBlockKey), 0x800 + c.first);
        EXPECT_EQ(w32(0x80175F00), kTable);
    }
}

TEST_F(PrematchTextGrid, FillEntryRowAndAMissingFillCode) {
    std::string fill = "<-fF->";
    // Fifteen two-byte fill characters are 30 bytes, the same length as the entry they replace.
    for (int i = 0; i < 15; ++i) fill += "fF";
    // Entry 5 is the fill entry: its row shows fifteen fill characters.
    w16(kFillCode, 0x8245);
    call(func_80127E84, {0x80, 0});
    EXPECT_EQ(row(4), character_row(4));
    EXPECT_EQ(row(5), fill);
    // A fill code no entry has makes entry 0 the fill entry.
    w16(kFillCode, 0x9999);
    // The key is still 0x800 from the first call, and asking for it again would keep the old rows
    // with the old fill code. Going to another index first changes the key, so the next call
    // rebuilds.
    call(func_80127E84, {0x80, 0x8000});
    call(func_80127E84, {0x80, 0});
    // Entry 0 starts a section, yet as the fill entry it shows the plain prefix without the
    // section code.
    EXPECT_EQ(row(0), fill);
}

TEST_F(PrematchTextGrid, WithoutTheCharacterTableNothingChanges) {
    records.erase(4);
    // A recognisable value, to show that the failed call leaves the key alone as well as answering
    // 0.
    w32(kBlockKey, 0x1234);
    EXPECT_EQ(call(func_80127E84, {0x80, 0}), 0);
    // With the table present this would be 3, and the next call would be 2, so both zeros do come
    // from the missing table.
    EXPECT_EQ(call(func_801279F8, {1}), 0);
    EXPECT_EQ(call(func_80127A94, {5}), 0);
    EXPECT_EQ(w32(kBlockKey), 0x1234u);
}

TEST_F(PrematchTextGrid, IndexRoutines) {
    EXPECT_EQ(call(func_801279F8, {1}), 3);
    EXPECT_EQ(call(func_801279F8, {2}), 7);
    EXPECT_EQ(call(func_801279F8, {3}), 0); // no entry has code 0xFFFF
    // Pairs of an entry index and the count of section starts at or before it. Entry 6 has the
    // starts 0 and 3 behind it, which gives 2; index -1 lies before the first start and gives 0.
    const std::pair<int32_t, int32_t> counts[] = {{-1, 0}, {0, 1}, {2, 1}, {3, 2}, {6, 2}, {7, 3}, {11, 3}};
    for (const auto& [m, n] : counts) EXPECT_EQ(call(func_80127A94, {uint32_t(m)}), n) << m;
}

TEST_F(PrematchTextGrid, NumberGridShowsThirtyYears) {
    EXPECT_EQ(uint32_t(call(func_80127E84, {0x40, 0})), kBlock);
    // Each year 24 pixels wide, pushed right by 20 pixels of spacing.
    EXPECT_EQ(row(0), "#K1950#K1951#K1952#K1953#K1954");
    EXPECT_EQ(row(5), "#K1975#K1976#K1977#K1978#K1979");
    EXPECT_EQ(w32(kBlockKey), 0x700u);
    // A page step moves the grid by one row of five years, not by a whole screen: page 2 starts at
    // 1950 + 2 * 5 = 1960.
    call(func_80127E84, {0x40, 2});
    EXPECT_EQ(row(0), "#K1960#K1961#K1962#K1963#K1964");
}

TEST_F(PrematchTextGrid, KeysThatCoincideKeepTheBlock) {
    call(func_80127E84, {0x40, 3});
    // Forgets the calls of the first build, so that the last check covers just the requests after
    // it.
    calls.clear();
    EXPECT_EQ(uint32_t(call(func_80127E84, {0x07, 3})), kBlock); // list 7, key 0x703
    EXPECT_EQ(row(0), "#K1965#K1966#K1967#K1968#K1969");
    call(func_80127E84, {0x80, 0});
    EXPECT_EQ(uint32_t(call(func_80127E84, {0x08, 0})), kBlock); // list 8, key 0x800
    EXPECT_EQ(row(0), character_row(0, 0));
    EXPECT_TRUE(calls_to(0x800E9EE8).empty());
}

TEST_F(PrematchTextGrid, TextListsStayInTheirRows) {
    // List 3 (mode 0x44): a 100-byte text, a two-byte character across the
    // 64th byte, an empty id.
    const std::string long_text(100, 'a');
    // The two-byte character would fill bytes 62 and 63, but byte 63 is needed for the terminator.
    // The whole character has to go, since half of it would leave a broken code, so the row ends
    // at 62.
    std::string straddle(62, 'x');
    straddle += "\x82\xA0yy";
    id_text(0xF200, long_text);
    id_text(0xF201, straddle);
    id_text(0xF203, "short");
    const uint16_t ids[6] = {0xF200, 0xF201, 0, 0xF203, 0xF203, 0xF203};
    for (uint32_t r = 0; r < 6; ++r) w16(kTextLists + 12 * 3 + 2 * r, ids[r]);
    // Filling the block with a nonzero byte proves that the terminators are written. Row 2 with id
    // 0 could otherwise look empty without having been touched.
    for (uint32_t a = kBlock; a < kBlock + 384; ++a) w8(a, 0xEE);
    EXPECT_EQ(uint32_t(call(func_80127E84, {0x44, 1})), kBlock);
    EXPECT_EQ(row(0), std::string(63, 'a'));
    EXPECT_EQ(row(1), std::string(62, 'x'));
    // Id 0 gives an empty row and the list goes on, unlike an id whose text is empty, which ends
    // the build.
    EXPECT_EQ(row(2), "");
    EXPECT_EQ(row(3), "short");
    EXPECT_EQ(w32(kBlockKey), 0x301u);
}

TEST_F(PrematchTextGrid, ListFourIsCutInsideRowTwoOnly) {
    for (uint32_t r = 0; r < 6; ++r) w16(kTextLists + 12 * 4 + 2 * r, 0xF300);
    id_text(0xF300, std::string(50, 'b'));
    struct Case {
        int32_t n;
        size_t row2;
    };
    // The cut lands at byte 16 + 4n of row 2, and nowhere outside it.
    const Case cases[] = {{0, 16}, {2, 24}, {-4, 0}, {8, 48}, {12, 50}, {40, 50}, {-5, 50}};
    // Offsets outside 0 to 63 are ignored, and the rows around row 2 would show a stray cut. For n
    // = 12 it would be byte 64, emptying row 3; for n = 40 byte 176, shortening row 4 to 48; for n
    // = -5 byte -4, a zero at byte 60 of row 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        for (uint32_t a = kBlock; a < kBlock + 384; ++a) w8(a, 0xEE);
        w32(kBlockKey, 0xFFFFFFFF);
        call(func_80127E84, {0x45, uint32_t(c.n)});
        EXPECT_EQ(row(2).size(), c.row2);
        for (const uint32_t r : {0u, 1u, 3u, 4u, 5u}) EXPECT_EQ(row(r), std::string(50, 'b'));
        for (uint32_t r = 0; r < 6; ++r) {
            // The text takes bytes 0 to 49 and its terminator byte 50; the rest of the row must
            // keep the filler.
            for (uint32_t b = 51; b < 64; ++b) EXPECT_EQ(w8(kBlock + 64 * r + b), 0xEE) << r << "/" << b;
        }
    }
}

TEST_F(PrematchTextGrid, AnEmptyTextStopsTheList) {
    id_text(0xF400, "one");
    id_text(0xF401, "");
    const uint16_t ids[6] = {0xF400, 0xF401, 0xF400, 0xF400, 0xF400, 0xF400};
    for (uint32_t r = 0; r < 6; ++r) w16(kTextLists + 12 * 5 + 2 * r, ids[r]);
    w32(kBlockKey, 0x1234);
    // Row 0 is already written when the empty text ends the build. The key stays at its old value,
    // so the half-filled block is not mistaken for list 5 later.
    EXPECT_EQ(call(func_80127E84, {0x49, 0}), 0);
    EXPECT_EQ(row(0), "one");
    EXPECT_EQ(w32(kBlockKey), 0x1234u);
}

// ---- the character grid (0x7C) --------------------------------------------------------------

constexpr uint32_t kCursorColumn = 0x80176568, kCursorRow = 0x8017656C, kCounter = 0x801700F8;
constexpr uint32_t kRowCount = 0x801764BC;
constexpr uint32_t kRows = 0x80330000; // what the grid's text block answers

class PrematchCharacterGrid : public PrematchTextGrid {
protected:
    // Read when the fake is called, so a test can change it between frames; 0 plays the part of a
    // missing text block.
    uint32_t rows_answer = kRows;
    void SetUp() override {
        PrematchTextGrid::SetUp();
        image(0x35, 64, 32);
        fake(0x80127E84, [this](uint8_t*, zarnet_context* c) { c->r2 = guest(rows_answer); });
        spy(0x8012DE64, 2);
        fake(0x8015C5D4, [](uint8_t*, zarnet_context* c) { c->r2 = guest(0x80340000); });
        fake(0x801278A8, [](uint8_t*, zarnet_context* c) { c->r2 = guest(0x80341000); });
        // The marker puts the glyph call into the display list, where its order against the other
        // commands can be checked.
        spy(0x800F260C, 0, [this](const Spied& s, zarnet_context* c) {
            marker(c, {0xF260C000, s.a[2]});
            c->r2 = 1;
        });
        // With this start the first cursor drawn in a test has the smallest pulse, 3.
        w32(kCounter, 0xFFFFFFFF);
    }
    uint32_t grid(uint8_t page, int32_t column, uint32_t row = 0) {
        w32(kCursorColumn, uint32_t(column));
        w32(kCursorRow, row);
        const uint32_t o = object(uint16_t(0x7C00 | page),
                                  {{0x00, 10}, {0x02, 20}, {0x08, 230}, {0x0A, 110}, {0x0C, 100}, {0x0E, 40},
                                   {0x10, 232}, {0x12, 20}, {0x18, 240}, {0x1A, 110}, {0x20, 12}, {0x28, 220}});
        w8(o + pm::object::kAlpha, 200);
        // The two possible start rows differ on purpose: page 0 takes 4 from here, while page 0x45
        // takes 9 from the next field.
        w16(o + pm::object::kValue, 4);
        w16(o + pm::object::kCount0, 9);
        return o;
    }
};

TEST_F(PrematchCharacterGrid, CursorColumnsByPageCode) {
    struct Case {
        uint8_t page;
        int32_t column;
        int32_t c0, c1;
    };
    // On the pages from 0x40 to 0x49 the columns share 208 pixels: with five on page 0x40, column
    // 3 runs from 3 * 208 / 5 = 124 to 4 * 208 / 5 = 166, fractions dropped. Page 0 has columns of
    // 13 pixels with half a column more after the fifth and the tenth, so column 5 starts at 65 +
    // 6 = 71 and column 10 at 130 + 13 = 143.
    const Case cases[] = {
        {0x40, 3, 124, 166}, {0x44, 3, 104, 138}, {0x48, 3, 104, 138}, {0x45, 3, 89, 118},
        {0x49, 3, 208, 277}, {0x00, 3, 39, 52},   {0x00, 5, 71, 84},   {0x00, 9, 123, 136},
        {0x00, 10, 143, 156}, {0x00, 14, 195, 208}, {0x80, 3, 52, 65}, {0x00, -1, -13, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.page) << std::dec << " E " << c.column);
        begin_frame();
        dispatch(grid(c.page, c.column, 2));
        // Panel vertices 0-3, then the cursor's twelve.
        const Vertex square = vertex(4), right = vertex(5);
        // The textured square has a fixed margin of 5 around the cell; the pulse moves just the
        // shaded frame. Rows are 14 pixels high, so row 2 spans 28 to 42.
        EXPECT_EQ(square.x, c.c0 - 5);
        EXPECT_EQ(right.x, c.c1 + 5);
        EXPECT_EQ(square.y, 28 - 5);
        EXPECT_EQ(vertex(6).y, 42 + 5);
    }
}

TEST_F(PrematchCharacterGrid, CursorPulseAndFrames) {
    // The frame grows by one pixel every second frame and falls back to 3 after eight; the last
    // two values cover that return.
    const int16_t pulses[] = {3, 3, 4, 4, 5, 5, 6, 6, 3, 3};
    for (const int16_t p : pulses) {
        begin_frame();
        dispatch(grid(0x00, 0, 1));
        EXPECT_EQ(vertex(4 + 4), shaded(int16_t(0 - p), int16_t(14 - p), 0xFF0000FF));
        EXPECT_EQ(vertex(4 + 11), shaded(int16_t(13 + p - 1), int16_t(28 + p - 1), 0xFF0000FF));
        EXPECT_EQ(vertex(4), textured(-5, 9, 0, 0));
        EXPECT_EQ(vertex(7), textured(18, 33, 768, 768));
    }
}

TEST_F(PrematchCharacterGrid, FullStreamWithTheGlyphCursor) {
    w32(kRowCount, 12);
    // Row 1 alone gets a texture descriptor, so a single text quad is expected although the block
    // has six rows.
    const uint32_t r1 = descriptor(kRows + 64, 225, 15, 225, 0, 0x80601000);
    const uint32_t o = grid(0x00, 2, 1);
    dispatch(o);
    // A line of 225 four-bit texels has 225 / 16 = 14 whole 64-bit words. The load needs 2048 / 14
    // rounded up, which is 2061 / 14 = 147.
    const uint32_t dxt = (2047 + 14) / 14;
    const std::vector<DlCommand> expected = [&] {
        std::vector<DlCommand> e = {kPipeSync, kCombineTexture, prim(100), image_load(0x35),
                                    vtx(4, 0, vertex_at(0)), slot_quad(0), vtx(12, 20, vertex_at(4)), prim(200)};
        for (const auto& b : fixed_block()) e.push_back(b);
        e.push_back({0xE3001201, 0});
        e.insert(e.end(), {{0xFD500000, 0x00601000}, {0xF5500000, 0x07000000}, {0xE6000000, 0},
                           {0xF3000000, 0x07000000 | uint32_t((225 * 15 + 3) / 4 - 1) << 12 | dxt}, kPipeSync,
                           {0xF5400000 | ((225 * 32 + 448) & 0x3FE00), 0}, {0xF2000000, 0x00380038},
                           vtx(4, 0, vertex_at(16)), slot_quad(0)});
        // The cursor follows the text so that it lies on top. Filtering, switched off for the
        // text, is turned back on first, and the glyph call must come before the quad at slot 20,
        // which shows it. Vertices 4 to 15 went into slots 20 to 31, so slot 24 is the first frame
        // vertex.
        e.insert(e.end(), {kPipeSync, {0xE3001201, 0x2000}, kCombineShade, prim(100), slot_quad(24), prim(200),
                           dl(0x8016E480), {0xF260C000, 0x8034}, slot_quad(20)});
        return e;
    }();
    EXPECT_EQ(list(), expected);
    (void)r1;
    // The text row's quad: row 1 of the six.
    EXPECT_EQ(vertex(16), textured(12, 14, 0, 0));
    // The texture coordinates count 32 to a texel: 225 * 32 = 7200 and 15 * 32 = 480. The 225
    // texels are squeezed into the 208 pixels between x 12 and 220.
    EXPECT_EQ(vertex(19), textured(220, 28, 7200, 480));
    // The scroll bar: six rows of twelve from row 4.
    const auto& bar = spied_calls(0x8012DE64);
    ASSERT_EQ(bar.size(), 1u);
    EXPECT_EQ(bar[0].a[1], 4u);
    EXPECT_EQ(bar[0].a[2], 6u);
    EXPECT_EQ(bar[0].a[3], 12u);
    // The bar receives its x and y pairs by address; this reads the left x and the next line the
    // bottom y.
    EXPECT_EQ(w32(uint32_t(bar[0].stack[0])), 232u);
    EXPECT_EQ(w32(uint32_t(bar[0].stack[1]) + 4), 110u);
    // The glyph is looked up on the character under the cursor.
    EXPECT_EQ(calls_to(0x801278A8).at(0).a0, 0x80340000u);
}

TEST_F(PrematchCharacterGrid, NoCursorAboveColumnFourteenAndNoRows) {
    struct Case {
        const char* name;
        int32_t column;
        uint32_t rows;
        uint8_t page;
    };
    // The third case keeps the cursor but has no glyph: its frame is drawn without the inner fill,
    // the glyph call and the textured square.
    const Case cases[] = {{"column 15", 15, kRows, 0x00}, {"no text block", 15, 0, 0x00},
                          {"frame-only style", 3, 0, 0x41}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        begin_frame();
        spied.clear();
        w32(kRowCount, 12);
        rows_answer = c.rows;
        dispatch(grid(c.page, c.column));
        std::vector<DlCommand> e = {kPipeSync, kCombineTexture, prim(100), image_load(0x35), vtx(4, 0, vertex_at(0)),
                                    slot_quad(0)};
        if (c.column <= 14) e.push_back(vtx(12, 20, vertex_at(4)));
        e.push_back(prim(200));
        for (const auto& b : fixed_block()) e.push_back(b);
        // Filtering is switched off just when there are rows to draw, but it is turned back on in
        // either case.
        if (c.rows != 0) e.push_back({0xE3001201, 0});
        e.insert(e.end(), {kPipeSync, {0xE3001201, 0x2000}});
        if (c.column <= 14) e.insert(e.end(), {kCombineShade, prim(200), dl(0x8016E480)});
        EXPECT_EQ(list(), e);
        // The scroll bar goes with the cursor, not with the text: column 15 with rows has none,
        // column 3 without rows has one.
        EXPECT_EQ(spied_calls(0x8012DE64).size(), c.column <= 14 ? 1u : 0u);
    }
    // Page 0x45 shows rows from the signed halfword +0x74.
    begin_frame();
    dispatch(grid(0x45, 20));
    EXPECT_EQ(calls_to(0x80127E84).back().a0, 0x45u);
    EXPECT_EQ(calls_to(0x80127E84).back().a1, 9u);
}

// ---- the text entry field (0x7D) ------------------------------------------------------------

constexpr uint32_t kEntryFields = 0x80170994;
constexpr uint32_t kCaretPosition = 0x80176574, kCaretBlink = 0x80176480;

class PrematchEntryField : public PrematchTextGrid {
protected:
    int32_t characters = 5;
    void SetUp() override {
        PrematchTextGrid::SetUp();
        image(0x33, 128, 32);
        // Records are four bytes each and indexed by the low seven bits of the kind; byte 1 is the
        // capacity and byte 2 the caret mode.
        fake(0x8015BF78, [this](uint8_t*, zarnet_context* c) { c->r2 = w8(kEntryFields + 1 + 4 * (U32(c->r4) & 0x7F)); });
        fake(0x8015BF90, [this](uint8_t*, zarnet_context* c) { c->r2 = w8(kEntryFields + 2 + 4 * (U32(c->r4) & 0x7F)); });
        fake(0x8015DF3C, [this](uint8_t*, zarnet_context* c) { c->r2 = uint32_t(characters); });
        spy(0x800F260C, 0, [this](const Spied& s, zarnet_context* c) {
            marker(c, {0xF260C000, s.a[1]});
            c->r2 = guest(0x80290100);
        });
        name_texts({0xF15A, 0xF15B, 0xF186});
        w32(kCursorColumn, 0);
        w8(kCaretBlink, 0x40);
    }
    // Kinds 0x7D0D and 0x7D8D share record 13, because bit 0x80 is not part of the index. That bit
    // selects the plain field without bar and caret.
    uint32_t field(uint16_t kind, uint8_t capacity, uint8_t mode) {
        w8(kEntryFields + 1 + 4 * (kind & 0x7F), capacity);
        w8(kEntryFields + 2 + 4 * (kind & 0x7F), mode);
        const uint32_t o = object(kind, {{0x00, 0}, {0x02, -10}, {0x08, 200}, {0x0A, 10}, {0x10, 10}, {0x12, 2},
                                         {0x18, 170}, {0x1A, 18}});
        w8(o + pm::object::kAlpha, 200);
        w8(o + pm::object::kGrey, 0x80);
        return o;
    }
};

TEST_F(PrematchEntryField, WithoutATextTextureNothingIsKept) {
    const uint32_t o = field(0x7D0D, 16, 2);
    dispatch(o);
    EXPECT_TRUE(list().empty());
    EXPECT_EQ(vertices_taken(), 6u); // the panel's vertices were taken all the same
}

TEST_F(PrematchEntryField, CapacityBarAndCaretModes) {
    descriptor(0x80118A02, 160, 16, 150);
    w8(0x8016E1CC + 4, 4), w8(0x8016E1CD + 4, 9);
    struct Case {
        const char* name;
        uint8_t capacity, mode;
        uint32_t caret;
        int32_t bar, bar_end;       // L, and the capacity bar's right x (-1: none)
        int32_t caret_l, caret_r;   // caret x
        int32_t min_width;
    };
    // W = 160; L = 16 * 160 / 32 = 80, limit 7 * 16 + 4 = 116.
    const Case cases[] = {
        {"fixed width", 16, 2, 1, 80, 11 + 77, 11 + 28, 11 + 48, 150},
        {"end clipped to L", 16, 2, 3, 80, 11 + 77, 11 + 86, 11 + 80, 150},
        {"column table", 16, 1, 2, 80, 11 + 77, 11 + 19, 11 + 43, 150},
        {"counted characters", 16, 0, 9, 80, 11 + 77, 11 + 37, 11 + 44, 150},
        {"capacity 0", 0, 2, 1, 0, -1, 11, 11, 150},
        {"capacity 32", 32, 2, 0, 160, 11 + 157, 11, 11 + 19, 228},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        begin_frame();
        textures.clear();
        w32(kCaretPosition, c.caret);
        dispatch(field(0x7D0D, c.capacity, c.mode));
        const auto l = list();
        EXPECT_EQ(vertex(4).x, 10 + c.bar);
        // The panel takes vertices 0 to 5. The bar takes four more if there is one, so with
        // capacity 0 the caret and its frame move down by four.
        uint32_t next = 6;
        if (c.bar_end >= 0) {
            EXPECT_EQ(vertex(next), shaded(11, -6, 0xFFFFFFFF));
            EXPECT_EQ(vertex(next + 3), shaded(int16_t(c.bar_end), 8, 0xFFFFFFFF));
            next += 4;
        }
        EXPECT_EQ(vertex(next), shaded(int16_t(c.caret_l), -6, 0xFFFFFFFF));
        EXPECT_EQ(vertex(next + 3), shaded(int16_t(c.caret_r), 8, 0xFFFFFFFF));
        // The caret's red frame after the caption.
        EXPECT_EQ(vertex(next + 4), shaded(int16_t(c.caret_l - 1), -7, 0xFF0000FF));
        EXPECT_EQ(vertex(next + 11), shaded(int16_t(c.caret_r), 8, 0xFF0000FF));
        EXPECT_EQ(l.back(), dl(0x8016E480));
        ASSERT_EQ(textures.size(), 2u);
        EXPECT_EQ(textures[0], (Handed{10, 10 + c.bar, 2, 18, 4, c.min_width}));
        EXPECT_EQ(textures[1], (Handed{0, 200, -10, 10, 4, 48}));
    }
}

TEST_F(PrematchEntryField, PlainFieldHasNoBarNorCaret) {
    descriptor(0x801189E0, 160, 16, 40);
    dispatch(field(0x7D8D, 16, 2));
    // The panel image covers the part left of x = 90, where the text area ends. The shade at 50, a
    // quarter of the alpha, then goes over the whole panel and once more over the part to the
    // right.
    std::vector<DlCommand> e = {vtx(6, 0, vertex_at(0)), prim(0x80808000 | 200), kCombineTexture, image_load(0x33),
                                quad(0, 4, 5, 2), kPipeSync, prim(50), kCombineShade, slot_quad(0), quad(1, 4, 5, 3),
                                kPipeSync, kCombineTexture, prim(200)};
    for (const auto& b : fixed_block()) e.push_back(b);
    e.push_back({0xF260C000, texts[0xF15A]});
    EXPECT_EQ(list(), e);
    // 4064 and 992 are 127 and 31 texels at 32 steps each, the last column and row of the 128 by
    // 32 image.
    EXPECT_EQ(vertices(), (std::vector<Vertex>{{0, -10, 0, kUnwritten16, 0, 0, 0xFFFFFFFF},
                                               {200, -10, 0, kUnwritten16, 4064, 0, 0x000000FF},
                                               {0, 10, 0, kUnwritten16, 0, 992, 0x000000FF},
                                               {200, 10, 0, kUnwritten16, 4064, 992, 0xFFFFFFFF},
                                               {90, -7, 0, kUnwritten16, 4064, 0, 0xFFFFFFFF},
                                               {90, 7, 0, kUnwritten16, 4064, 480, 0x000000FF}}));
    ASSERT_EQ(textures.size(), 2u);
    // The text is 40 wide, so the limit 7 * 16 + 4 = 116 is the larger and becomes the minimum
    // width.
    EXPECT_EQ(textures[0], (Handed{10, 90, 2, 18, 4, 116}));
}

// ---- the ten-row list panel (0x64) -------------------------------------------------------

constexpr uint32_t kActiveLists = 0x801041AC;
constexpr uint32_t kRowCodes = 0x80178FD8;

class PrematchTenRows : public PrematchTextGrid {
protected:
    void SetUp() override {
        PrematchTextGrid::SetUp();
        fake(0x800E9EB8, [this](uint8_t*, zarnet_context* c) { c->r2 = guest(record_of(U32(c->r4))); });
        // Must match the phase given to offsets() where the highlight is checked.
        w16(pm::kHighlightPhase, 3);
    }
    uint32_t ten_rows(uint16_t kind, uint16_t selected) {
        const uint32_t o = object(kind, {{0x00, 5}, {0x02, 6}, {0x18, 25}, {0x1A, 26}, {0x1C, 16}, {0x1E, 16},
                                         {0x20, 0}, {0x22, 1}, {0x38, 200}, {0x3A, 150}, {0x3C, 64}, {0x3E, 32},
                                         {0x40, 40}, {0x42, 30}, {0x48, 140}, {0x4A, 31}, {0x60, 130}, {0x62, 41},
                                         {0x68, 190}, {0x6A, 42}});
        w8(o + pm::object::kAlpha, 200);
        w16(o + pm::object::kValue, selected);
        return o;
    }
};

TEST_F(PrematchTenRows, InactiveListIsADimPanel) {
    // The word is not simply the list number: 2 leaves list 2 inactive, while 4 makes list 1
    // active.
    w32(kActiveLists, 2);
    dispatch(ten_rows(0x6402, 0));
    EXPECT_EQ(list(), (std::vector<DlCommand>{kPipeSync, vtx(4, 4, vertex_at(0)), kCombineShade, kPipeSync, prim(50),
                                              slot_quad(4)}));
    EXPECT_EQ(vertices(), (std::vector<Vertex>{{0, 1, 0, kUnwritten16, 0, 0, 0xFFFFFFFF},
                                               {200, 1, 0, kUnwritten16, 2048, 0, 0x000000FF},
                                               {0, 150, 0, kUnwritten16, 0, 1024, 0x000000FF},
                                               {200, 150, 0, kUnwritten16, 2048, 1024, 0xFFFFFFFF}}));
}

TEST_F(PrematchTenRows, RowsTextsAndTheHighlight) {
    w32(kActiveLists, 4);
    w16(0x8016A5AC + 2, 70);
    image(70, 64, 32);
    image(25, 16, 160);
    image(90, 96, 16);
    // Row 0: single text 0x12 (label 1) 60 wide; row 1: single text 0x02
    // (label 0) 130 wide; row 2: label 3 with item 5.
    w16(0x8016E3CC + 0, 0xF500), w16(0x8016E3CC + 2, 0xF501), w16(0x8016E3CC + 6, 0xF503);
    // The item's text id and its style bits sit in two parallel tables, both indexed by the item
    // number 5.
    w16(0x8016E3E0 + 10, 0xF510), w16(0x8016E3F0 + 10, 0x0400);
    descriptor(0xF501, 64, 12, 60);
    descriptor(0xF500, 144, 12, 130);
    descriptor(0xF503, 64, 12, 50);
    descriptor(0xF510, 32, 12, 20);
    // 0xFFFF marks a row with nothing in it. The codes of list 1 start 32 bytes into the table.
    for (uint32_t r = 0; r < 10; ++r) w16(kRowCodes + 32 + 2 * r, 0xFFFF);
    w16(kRowCodes + 32 + 0, 0x12), w16(kRowCodes + 32 + 2, 0x02), w16(kRowCodes + 32 + 4, 0x35);
    const auto handed = [&] {
        std::vector<std::array<int32_t, 5>> out;
        for (const auto& t : textures) out.push_back({t.x0, t.x1, t.y0, t.y1, t.min});
        return out;
    };
    const Offsets d = offsets(3);
    // 12 lies beyond the ten rows, which checks that no row moves and that the highlight is still
    // placed by plain arithmetic.
    for (const uint16_t selected : {uint16_t(0), uint16_t(12)}) {
        SCOPED_TRACE(selected);
        begin_frame();
        textures.clear();
        // The lookups are checked by position further down, so calls from the previous round must
        // be gone.
        calls.clear();
        dispatch(ten_rows(0x6401, selected));
        // Row 0 moved when selected, then narrowed about its middle to 60
        // of 120; row 1 full width at 120.
        const bool moved = selected == 0;
        const int32_t x0 = moved ? 40 + d.left : 40, x1 = moved ? 190 + d.right : 190;
        // Unmoved, the row is 150 wide and its text takes 150 * 60 / 120 = 75 of that, so (150 -
        // 75) / 2 = 37 comes off each side and it spans 77 to 153. The 130 wide text of row 1 is
        // over 120, so it keeps the full width.
        const int32_t cut = ((x1 - x0) - (x1 - x0) * 60 / 120) / 2;
        const std::vector<std::array<int32_t, 5>> expected = {
            {x0 + cut, x1 - cut, moved ? 30 + d.top : 30, moved ? 42 + d.bottom : 42, 60},
            {40, 190, 42, 54, 120},
            {40, 130, 54, 65, 96},
            {140, 190, 55, 66, 16},
        };
        EXPECT_EQ(handed(), expected);
        // The label of a label-and-item row asks for the item's style bits.
        EXPECT_EQ(calls_to(0x800E9EB8)[2].a1, 0x8430u);
        // The highlight bar sits on row H even when no row is there.
        const Vertex bar = vertex(8);
        EXPECT_EQ(bar.x, 40 + d.left);
        // For selection 12 this is 30 + 144 plus the offset, below the last row.
        EXPECT_EQ(bar.y, 30 + 12 * selected + d.top);
        const auto l = list();
        // Just the start of the list is compared: the panel at half alpha, the band, then the
        // highlight bar, which has to come before the texts to lie under them.
        const std::vector<DlCommand> head = {kPipeSync, vtx(4, 4, vertex_at(0)), kCombineTexture, image_load(70),
                                             kPipeSync, prim(100), slot_quad(4), kPipeSync, prim(200),
                                             band_load(25, 32), vtx(4, 0, vertex_at(4)), slot_quad(0),
                                             image_load(90), vtx(4, 0, vertex_at(8)), slot_quad(0)};
        EXPECT_EQ(std::vector<DlCommand>(l.begin(), l.begin() + long(head.size())), head);
    }
}

} // namespace
