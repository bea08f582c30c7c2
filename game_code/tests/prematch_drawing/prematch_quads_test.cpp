// Screen-space quad builders of the pre-match overlay, the room check of the
// frame's display list and vertex area, and the draw contract around the
// draw routines: command words and vertex bytes against the hand-worked
// values (cell +8 per command, pool +16 per vertex; the pool starts filled
// with 0xA5, so fields a builder must not write show it).
#include <set>

#include "prematch_kit.hpp"

// The routines that the tests below call directly as func_ plus the address; the others are
// reached through dispatch() or looked up by address.
GAME_DECL(8012C980);
GAME_DECL(8012CC04);
GAME_DECL(8012CE4C);
GAME_DECL(8012CEB4);
GAME_DECL(8012D6D8);
GAME_DECL(8012DE64);
GAME_DECL(8012E384);
GAME_DECL(8013509C);

namespace {

using namespace prematch_test;

constexpr uint32_t kPairs = 0x80300000; // x pair, then y pair
// Texel address that the texture loads must carry. The one-block load holds it as a physical
// address: 0x80600000 ^ 0x80000000 = 0x00600000.
constexpr uint32_t kTexels = 0x80600000;

// Fixture for the builders that take their rectangle through pointers. The tests fill four words
// at kPairs, pass kPairs as the x pair and kPairs + 8 as the y pair, and can read the words back
// to see whether a builder moved the caller's rectangle.
class PrematchQuadBuilders : public PrematchTest {
protected:
    // Stores signed coordinates as raw 32-bit words in the order left, right, top, bottom.
    // FrameGridGrowsTheCallersRectangleAndLoadsSixteenVertices writes its words by hand because
    // that routine expects top, bottom, left, right.
    void pairs(int32_t left, int32_t right, int32_t top, int32_t bottom, uint32_t at = kPairs) {
        w32(at, uint32_t(left));
        w32(at + 4, uint32_t(right));
        w32(at + 8, uint32_t(top));
        w32(at + 12, uint32_t(bottom));
    }
    // A spy in place of every routine of the kind table.
    void spy_on_every_routine(int stack) {
        // Several kinds can share one routine address, so the set lets the first occurrence
        // install the spy and skips the repeats.
        std::set<uint32_t> done;
        for (const auto& k : kind_table()) {
            if (done.insert(k.vram).second) spy(k.vram, stack);
        }
    }
    // Reads the four words back as signed values, so negative edges compare correctly.
    std::vector<int32_t> pair_words(uint32_t at = kPairs) const {
        return {int32_t(w32(at)), int32_t(w32(at + 4)), int32_t(w32(at + 8)), int32_t(w32(at + 12))};
    }
    // Four textured vertices in corner order.
    static std::vector<Vertex> corners(int16_t l, int16_t r, int16_t t, int16_t b, int16_t s0, int16_t s1,
                                       int16_t t0, int16_t t1) {
        // The order is top-left, top-right, bottom-left, bottom-right. Swapping s0 with s1 or t0
        // with t1 in the call describes a mirrored image without moving the corners.
        return {textured(l, t, s0, t0), textured(r, t, s1, t0), textured(l, b, s0, t1), textured(r, b, s1, t1)};
    }
};

// ---- layout quads and the default path ------------------------------------------

TEST_F(PrematchQuadBuilders, LayoutQuadTakesTheWholeImageOrTheLayoutsWholeTexels) {
    // Fields 0x10 to 0x16 are the first corner's x, y, s and t, and 0x18 to 0x1E the opposite
    // corner's. The s/t values carry low bits on purpose, to show that they get cut off.
    const uint32_t o = object(0x0000, {{0x10, 10}, {0x12, 20}, {0x14, 0x1234}, {0x16, 0x0041}, {0x18, 74},
                                       {0x1A, 52}, {0x1C, 0x07FF}, {0x1E, int16_t(0x8020)}});
    // The pairs are offsets added to the layout's corners: x 10 - 1 = 9 and 74 + 2 = 76, y 20 - 3
    // = 17 and 52 + 4 = 56.
    pairs(-1, 2, -3, 4);
    struct Case {
        const char* name;
        bool image;
        std::vector<Vertex> expected;
    };
    // Texture coordinates have five fraction bits, so a 64 x 32 image spans 64 * 32 = 2048 by 32 *
    // 32 = 1024. Without an image the layout's own values lose their low five bits: 0x1234 becomes
    // 0x1220, 0x07FF becomes 0x07E0, and 0x8020 stays as it is.
    const Case cases[] = {
        {"image of 64 x 32", true, corners(9, 76, 17, 56, 0, 2048, 0, 1024)},
        {"no image: the layout's s/t without their fraction", false,
         corners(9, 76, 17, 56, 0x1220, 0x07E0, 0x0040, int16_t(0x8020))},
    };
    const uint32_t picture = image(77, 64, 32);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        begin_frame();
        call(func_8012C980, {kCell, layout_of(o), c.image ? picture : 0, kPairs}, {kPairs + 8});
        // This builder loads vertices and emits no quad command; drawing them is left to whatever
        // follows in the list.
        EXPECT_EQ(list(), (std::vector<DlCommand>{vtx(4, 0, vertex_at(0))}));
        EXPECT_EQ(vertices(), c.expected);
    }
}

TEST_F(PrematchQuadBuilders, DefaultPathDrawsTheKindsImageTurnedByTheObjectsDirection) {
    const uint32_t o = object(0x2205, {{0x10, 100}, {0x12, 50}, {0x18, 140}, {0x1A, 70}}, 0x8016C000);
    w16(o + pm::object::kDirection, 3);
    // The image number comes from a table of 16-bit entries indexed by the whole kind, so kind
    // 0x2205 selects image 300.
    w16(0x8016A5A0 + 2 * 0x2205, 300);
    image(300, 32, 16);
    dispatch(o);
    const Offsets d = offsets(3);
    // The order matters: the object's prebuilt list comes last because it draws with the image and
    // the four vertices loaded before it.
    EXPECT_EQ(list(), (std::vector<DlCommand>{image_load(300), vtx(4, 0, vertex_at(0)), dl(0x8016C000)}));
    // The direction stored in the object selects the offsets, and each edge of the layout moves by
    // its own offset. The s/t range is still the whole 32 x 16 image.
    EXPECT_EQ(vertices(), corners(int16_t(100 + d.left), int16_t(140 + d.right), int16_t(50 + d.top),
                                  int16_t(70 + d.bottom), 0, 1024, 0, 512));
}

// ---- text bars --------------------------------------------------------------------

TEST_F(PrematchQuadBuilders, TextBarExtentsAndMirroringByMode) {
    const uint32_t d = descriptor(0xC0000001, 80, 12, 64);
    struct Case {
        int32_t mode;
        int16_t left, right, s_left, s_right;
    };
    // The s range ends at 64 * 32 = 2048, taken from the descriptor's last width of 64 and not
    // from its 80 columns. Mode 0 centres the bar on x = 0, while modes 1 and -1 put it on the
    // left or right of 0 with s running backwards.
    const Case cases[] = {{0, -64, 64, 0, 2048}, {1, -127, 0, 2048, 0}, {-1, 0, 127, 2048, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        begin_frame();
        call(func_8012CC04, {kCell, d, 127, uint32_t(c.mode)});
        EXPECT_EQ(list(), (std::vector<DlCommand>{vtx(4, 0, vertex_at(0)), slot_quad(0)}));
        // The bar is centred on y = 0, so 12 rows give -6 to 6, and t ends at 12 * 32 = 384.
        // Colours match along the diagonals: the top-left and bottom-right corners are black, the
        // other two white, all with full alpha.
        const std::vector<Vertex> expected = {
            {c.left, -6, 0, kUnwritten16, c.s_left, 0, 0x000000FF},
            {c.right, -6, 0, kUnwritten16, c.s_right, 0, 0xFFFFFFFF},
            {c.left, 6, 0, kUnwritten16, c.s_left, 384, 0xFFFFFFFF},
            {c.right, 6, 0, kUnwritten16, c.s_right, 384, 0x000000FF},
        };
        EXPECT_EQ(vertices(), expected);
    }
}

// The bar of a text id that has no image appends nothing (its descriptor
// would be read at address 0).
TEST_F(PrematchQuadBuilders, TextBarOfATextWithoutImageDrawsNothing) {
    id_text(0xF200, "bar");
    call(func_8012CE4C, {kCell, 0xF200, 100, 0x8000}, {0});
    EXPECT_TRUE(list().empty());
    EXPECT_EQ(vertices_taken(), 0u);

    // The same text now gets a descriptor. The first call appended nothing, so the test continues
    // in the same frame and the new bar still starts at vertex 0.
    descriptor(texts[0xF200], 80, 12, 64);
    call(func_8012CE4C, {kCell, 0xF200, 127, 0x8000}, {0});
    const auto words = list();
    // Stops the test before back() could be called on an empty list. The commands ahead of the
    // closing quad are not compared here.
    ASSERT_GE(words.size(), 2u);
    EXPECT_EQ(words.back(), slot_quad(0));
    EXPECT_EQ(vertex(1).x, 64);
}

// ---- 4-bit textures ------------------------------------------------------------------

TEST_F(PrematchQuadBuilders, NarrowTextureIsOneBlockLoadAndOneQuad) {
    // Slot 7 is passed to show that this path does not use it: the vertices are still loaded from
    // slot 0 and drawn by slot_quad(0). The return value is the number of vertices, here 4.
    const uint32_t d = descriptor(0xC0000002, 100, 30, 100);
    pairs(10, 110, 20, 50);
    EXPECT_EQ(call(func_8012CEB4, {kCell, d, kPairs, kPairs + 8}, {7, 0}), 4);
    // In the block load, 0x2ED is the last texel word, 750 - 1 = 749, and 0x156 is the dxt of 342.
    // The line count 7 is shifted left by 9 to give 0xE00. The tile size holds the last column and
    // row times four: 99 * 4 = 0x18C and 29 * 4 = 0x074.
    const std::vector<DlCommand> expected = {
        {0xFD500000, kTexels ^ 0x80000000}, {0xF5500000, 0x07000000}, {0xE6000000, 0},
        // (100 * 30 + 3) >> 2 = 750 texel words, dxt (2047 + 6) / 6 = 342
        {0xF3000000, 0x072ED156}, {0xE7000000, 0},
        // line (100 + 14) >> 4 = 7
        {0xF5400E00, 0}, {0xF2000000, 0x0018C074},
        vtx(4, 0, vertex_at(0)), slot_quad(0),
    };
    EXPECT_EQ(list(), expected);
    // s runs to the full width, 100 * 32 = 3200, but t stops at the last row, 29 * 32.
    EXPECT_EQ(vertices(), corners(10, 110, 20, 50, 0, 3200, 0, 29 * 32));
}

// One texture and the strips expected from it. Every split adds a vertex pair that both
// neighbouring strips use, so edges and s have the same length and loads has one entry fewer.
struct WideCase {
    const char* name;
    int16_t w, h, v;
    int32_t min_width;
    uint32_t slot;
    uint16_t flags;
    int32_t left, right;
    std::vector<int32_t> edges;                 // x of each vertex pair
    std::vector<int16_t> s;                     // s of each vertex pair
    std::vector<std::pair<int32_t, int32_t>> loads; // columns of each strip
};

TEST_F(PrematchQuadBuilders, WideTextureIsCutIntoStrips) {
    // Splits fall at multiples of 112 columns for 30 rows and of 128 for 19 rows. A strip loads
    // one column beyond each inner edge, so a split at 112 gives columns 0 to 113 and 111 to 120.
    // The last s is that of the last drawn column, 119 * 32, although its x is the full edge. A
    // larger minimum width sets the scale: 100 of 200 columns over 400 pixels end at x = 200.
    const WideCase cases[] = {
        {"120 wide, 100 drawn: no split", 120, 30, 100, 0, 0, 0, 20, 220, {20, 220}, {0, 99 * 32}, {{0, 100}}},
        {"120 drawn: one split at column 112", 120, 30, 120, 0, 0, 0, 0, 120,
         {0, 112, 120}, {0, 112 * 32, 119 * 32}, {{0, 113}, {111, 120}}},
        {"19 rows: strips of 128", 304, 19, 300, 0, 0, 0, 0, 300,
         {0, 128, 256, 300}, {0, 128 * 32, 256 * 32, 299 * 32}, {{0, 129}, {127, 257}, {255, 300}}},
        {"minimum width wider than the text", 120, 30, 100, 200, 3, 0, 0, 400, {0, 200}, {0, 99 * 32}, {{0, 100}}},
        {"other diagonal from slot 4", 120, 30, 120, 0, 4, 2, 0, 120,
         {0, 112, 120}, {0, 112 * 32, 119 * 32}, {{0, 113}, {111, 120}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        begin_frame();
        spied.clear();
        const uint32_t d = descriptor(0xC0000003, c.w, c.h, c.v, c.flags);
        pairs(c.left, c.right, 40, 60);
        // Two vertices, top and bottom, per edge. The routine returns this count, so 300 drawn
        // columns with edges at 0, 128, 256 and 300 give 8.
        const uint32_t n = uint32_t(2 * c.edges.size());
        EXPECT_EQ(call(func_8012CEB4, {kCell, d, kPairs, kPairs + 8}, {c.slot, uint32_t(c.min_width)}), int32_t(n));
        // All pairs are loaded by one vertex command before the first strip; after that, a texture
        // load and a quad alternate.
        std::vector<DlCommand> expected = {vtx(n, c.slot, vertex_at(0))};
        for (size_t i = 0; i < c.loads.size(); ++i) {
            // The next strip begins two slots further on, reusing the previous right-hand pair as
            // its left one. From slot 4, the first strip uses 4 to 7 and the second 6 to 9.
            const uint32_t v = c.slot + 2 * uint32_t(i);
            expected.push_back(tile_load(c.loads[i].first, c.loads[i].second));
            // Bit 2 of the descriptor's flags rotates the vertex order by one, which makes the
            // quad split along its other diagonal.
            expected.push_back(c.flags & 2 ? quad(v + 2, v, v + 1, v + 3) : quad(v, v + 2, v + 3, v + 1));
        }
        EXPECT_EQ(list(), expected);
        std::vector<Vertex> pairs_expected;
        for (size_t i = 0; i < c.edges.size(); ++i) {
            // Pairs are stored top first, then bottom, going from left to right. This differs from
            // the row order of corners().
            pairs_expected.push_back(textured(int16_t(c.edges[i]), 40, c.s[i], 0));
            pairs_expected.push_back(textured(int16_t(c.edges[i]), 60, c.s[i], int16_t((c.h - 1) * 32)));
        }
        EXPECT_EQ(vertices(), pairs_expected);
        for (const auto& load : spied_calls(0x800F2C58)) {
            EXPECT_EQ(load.a[1], kTexels);
            EXPECT_EQ(load.a[2], 0u);
            // The load gets the texture's full width, not the drawn one: 304 in the case that
            // draws 300 columns.
            EXPECT_EQ(int32_t(load.a[3]), c.w);
            EXPECT_EQ(load.stack[2], 0);   // first row
            EXPECT_EQ(load.stack[4], c.h); // last row
        }
    }
}

TEST_F(PrematchQuadBuilders, TextureThatDrawsNothingLeavesCellAndPool) {
    struct Case {
        const char* name;
        bool descriptor;
        int16_t w, h, v;
        int32_t min_width;
    };
    // The limit counts splits, not strips. 1025 columns at 128 per strip would be cut at 128, 256
    // and so on up to 1024, which makes eight. In the last two cases neither the drawn width nor
    // the minimum width is positive, so there is no width to scale by.
    const Case cases[] = {
        {"no descriptor", false, 0, 0, 0, 0},
        {"eight splits needed (V = 8u + 1)", true, 1100, 19, 8 * 128 + 1, 0},
        {"wide with no drawn width", true, 200, 30, 0, 0},
        {"wide with negative widths", true, 200, 30, -5, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        begin_frame();
        const uint32_t d = c.descriptor ? descriptor(0xC0000004, c.w, c.h, c.v) : 0;
        pairs(0, 300, 0, 20);
        EXPECT_EQ(call(func_8012CEB4, {kCell, d, kPairs, kPairs + 8}, {0, uint32_t(c.min_width)}), 0);
        EXPECT_TRUE(list().empty());
        EXPECT_EQ(vertices_taken(), 0u);
    }
    // Seven splits are still drawn.
    const uint32_t d = descriptor(0xC0000005, 1100, 19, 8 * 128, 0);
    // 1024 columns are cut at 128 to 896, giving seven splits, eight strips and nine vertex pairs,
    // hence 18 vertices.
    pairs(0, 1024, 0, 20);
    EXPECT_EQ(call(func_8012CEB4, {kCell, d, kPairs, kPairs + 8}, {0, 0}), 18);
}

// ---- shaded bars and gauges --------------------------------------------------------------

TEST_F(PrematchQuadBuilders, ShadedBarUnderThreeEighthsOfTheAlpha) {
    // The bar's opacity comes from the primitive colour and not from its vertices, whose alpha
    // stays 0xFF: 255 * 3 / 8 = 95.6, cut to 95.
    const uint32_t o = object(0x1000);
    w8(o + pm::object::kAlpha, 255);
    pairs(5, 95, 10, 30);
    for (const bool restore : {false, true}) {
        SCOPED_TRACE(restore);
        begin_frame();
        call(func_8012D6D8, {kCell, o, kPairs, kPairs + 8}, {2, restore ? 1u : 0u});
        // The vertex command is spelled out because it targets slot 2: 4 << 12 is the count, and
        // the low byte is (2 + 4) * 2 = 0x0C. The texture combine mode is put back afterwards, so
        // that textured quads can follow the bar.
        std::vector<DlCommand> expected = {kPipeSync, prim(95), kCombineShade, {0x0100400C, vertex_at(0)},
                                           quad(2, 3, 5, 4), kPipeSync, kCombineTexture};
        // The last argument decides whether the object's own alpha is set again. Without it, the
        // primitive colour stays at 95 for whatever is drawn next.
        if (restore) expected.push_back(prim(255));
        EXPECT_EQ(list(), expected);
        const std::vector<Vertex> bar = {shaded(5, 10, 0xFFFFFFFF), shaded(95, 10, 0x000000FF),
                                         shaded(5, 30, 0x000000FF), shaded(95, 30, 0xFFFFFFFF)};
        EXPECT_EQ(vertices(), bar);
    }
}

// One gauge state. a and e are the two ends of the track between the caps, fill0 and fill1 the
// ends of the filled part, all as y positions.
struct GaugeCase {
    const char* name;
    int32_t start, amount, full;
    int32_t top, bottom;
    std::vector<DlCommand> quads; // after G_VTX
    int32_t a, e, fill0, fill1;
};

TEST_F(PrematchQuadBuilders, GaugeTrackFillAndCaps) {
    image(0x5D, 64, 16);
    w16(pm::kHighlightPhase, 5);
    // The track runs from 20 + 16 = 36 to 120 - 16 = 104. The fill starts at 36 + 68 * 2 / 10 = 49
    // and ends at 36 + 68 * 5 / 10 = 70. In the short gauge both ends are clamped to the
    // rectangle, a = 30 and e = 20, so the length is -10; -10 * 1 / 4 is cut to -2, giving 28, and
    // -10 * 2 / 4 gives 25.
    const GaugeCase cases[] = {
        // Square caps of 16; the fill from 2 to 5 of 10 over 68 rows.
        {"caps at both ends", 2, 3, 10, 20, 120, {slot_quad(0), slot_quad(4), slot_quad(8), slot_quad(12)},
         36, 104, 49, 70},
        {"empty start: no top cap", 0, 4, 10, 20, 120, {slot_quad(0), slot_quad(4), slot_quad(12)}, 36, 104, 36, 63},
        {"full: no bottom cap", 6, 4, 10, 20, 120, {slot_quad(0), slot_quad(4), slot_quad(8)}, 36, 104, 76, 104},
        // Shorter than its width: the track runs upward from the bottom.
        {"short gauge", 1, 1, 4, 20, 30, {slot_quad(0), slot_quad(4), slot_quad(8), slot_quad(12)}, 30, 20, 28, 25},
    };
    const Offsets d = offsets(5);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        begin_frame();
        spied.clear();
        pairs(100, 116, c.top, c.bottom);
        call(func_8012DE64, {kCell, uint32_t(c.start), uint32_t(c.amount), uint32_t(c.full)}, {kPairs, kPairs + 8});
        // Sixteen vertices are loaded in every case. A cap that is not wanted loses its quad
        // command, not its vertices, so the slot numbers of the other parts stay fixed.
        std::vector<DlCommand> expected = {image_load(0x5D), vtx(16, 0, vertex_at(0))};
        expected.insert(expected.end(), c.quads.begin(), c.quads.end());
        EXPECT_EQ(list(), expected);
        // The caller's pairs follow the highlight phase.
        const int32_t l = 100 + d.left, r = 116 + d.right, t = c.top + d.top, b = c.bottom + d.bottom;
        EXPECT_EQ(pair_words(), (std::vector<int32_t>{l, r, t, b}));
        // The image holds four 16-column parts side by side, and each range ends at its last
        // texel, 15 * 32 = 480 past its start. The track uses the third part and keeps the
        // original x edges 100 and 116, unmoved by the highlight.
        std::vector<Vertex> expected_vertices = corners(100, 116, int16_t(c.a), int16_t(c.e), 1024, 1504, 0, 480);
        const auto add = [&](std::vector<Vertex> more) {
            expected_vertices.insert(expected_vertices.end(), more.begin(), more.end());
        };
        add(corners(100, 116, int16_t(c.fill0), int16_t(c.fill1), 512, 992, 0, 480));
        // The caps take the moved outer edges but meet the track at the unmoved a and e, so the
        // highlight stretches them while the track stays still.
        add(corners(int16_t(l), int16_t(r), int16_t(t), int16_t(c.a), 0, 480, 0, 480));
        // The bottom cap runs t from 480 down to 0, which flips it vertically.
        add(corners(int16_t(l), int16_t(r), int16_t(c.e), int16_t(b), 1536, 2016, 480, 0));
        EXPECT_EQ(vertices(), expected_vertices);
    }
}

TEST_F(PrematchQuadBuilders, GaugeWithoutAmountScaleOrImageDrawsNothing) {
    struct Case {
        const char* name;
        int32_t amount, full;
        bool image;
    };
    const Case cases[] = {{"no amount", 0, 10, true}, {"no full scale", 3, 0, true}, {"no image", 3, 10, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        begin_frame();
        // Removes the image registered by the previous case; otherwise the last case would still
        // find it.
        records.clear();
        if (c.image) image(0x5D, 64, 16);
        pairs(100, 116, 20, 120);
        call(func_8012DE64, {kCell, 1, uint32_t(c.amount), uint32_t(c.full)}, {kPairs, kPairs + 8});
        EXPECT_TRUE(list().empty());
        EXPECT_EQ(vertices_taken(), 0u);
        // The highlight offsets are written into the caller's pairs only when the gauge is drawn,
        // so an early exit must leave them as they were.
        EXPECT_EQ(pair_words(), (std::vector<int32_t>{100, 116, 20, 120}));
    }
}

// ---- frame grids and images -------------------------------------------------------------

TEST_F(PrematchQuadBuilders, FrameGridGrowsTheCallersRectangleAndLoadsSixteenVertices) {
    // Grid lines in texels: a 12-texel border on either side of the 32-texel image, with the
    // stretchable middle from 12 to 20.
    const uint8_t grid[4] = {0, 12, 20, 32};
    for (uint32_t i = 0; i < 4; ++i) w8(0x801700C8 + i, grid[i]);
    const uint32_t rect = kPairs;
    w32(rect, 100), w32(rect + 4, 140), w32(rect + 8, 50), w32(rect + 12, 250);
    call(func_8012E384, {kCell, rect, 6});
    const Offsets d = offsets(6);
    // The rectangle first grows by 4 on each side, 100 to 96 and 140 to 144 for instance, and then
    // moves by the offsets of the phase passed as the third argument.
    const int32_t top = 96 + d.top, bottom = 144 + d.bottom, left = 46 + d.left, right = 254 + d.right;
    EXPECT_EQ(pair_words(rect), (std::vector<int32_t>{top, bottom, left, right}));
    EXPECT_EQ(list(), (std::vector<DlCommand>{vtx(16, 0, vertex_at(0))}));
    // The borders keep their 12 pixels at either end whatever the size of the rectangle; the
    // middle cell takes up the rest.
    const int32_t columns[4] = {left, left + 12, right - 12, right};
    const int32_t rows[4] = {top, top + 12, bottom - 12, bottom};
    std::vector<Vertex> expected;
    for (uint32_t i = 0; i < 4; ++i) {
        for (uint32_t j = 0; j < 4; ++j) {
            // Vertices are stored row by row, the column index running fastest. Drawing commands
            // that use these slots rely on that order.
            expected.push_back(textured(int16_t(columns[j]), int16_t(rows[i]), int16_t(grid[j] * 32),
                                        int16_t(grid[i] * 32)));
        }
    }
    EXPECT_EQ(vertices(), expected);
}

TEST_F(PrematchQuadBuilders, WholeImageReturnsTheListPosition) {
    image(40, 16, 8);
    pairs(1, 17, 2, 10);
    // Three commands of 8 bytes put the returned position 24 past the start.
    EXPECT_EQ(uint32_t(call(func_8013509C, {kCell, 40, kPairs, kPairs + 8})), list_start() + 24);
    EXPECT_EQ(list(), (std::vector<DlCommand>{image_load(40), vtx(4, 0, vertex_at(0)), slot_quad(0)}));
    EXPECT_EQ(vertices(), corners(1, 17, 2, 10, 0, 512, 0, 256));

    begin_frame();
    // With no image under that number, the returned position is the unchanged start, so a caller
    // can carry on from it in either case.
    EXPECT_EQ(uint32_t(call(func_8013509C, {kCell, 41, kPairs, kPairs + 8})), list_start());
    EXPECT_TRUE(list().empty());
    EXPECT_EQ(vertices_taken(), 0u);
}

// ---- room of the frame ----------------------------------------------------------------------

class PrematchFrameRoom : public PrematchQuadBuilders {
protected:
    // List half 1 ends where RDRAM ends: a write past it faults.
    static constexpr uint32_t kTopBuffer = 0x80800000 - 2 * pm::kListHalf;
    // The last position that drawing may reach. The bytes above it are kept for the commands that
    // close the frame.
    static constexpr uint32_t kLimit = 0x80800000 - pm::kClosingReserve;

    // The buffer address and parity have to be in place before begin_frame(), which picks the half
    // from them. Image 40 and its rectangle are then ready for whole_image().
    void SetUp() override {
        PrematchQuadBuilders::SetUp();
        w32(pm::kListBase, kTopBuffer);
        w32(pm::kParity, 0);
        begin_frame(); // half 1
        image(40, 16, 8);
        pairs(1, 17, 2, 10);
    }
    int32_t whole_image() { return call_low(func_8013509C, {kCell, 40, kPairs, kPairs + 8}); }
};

TEST_F(PrematchFrameRoom, AnObjectThatFitsExactlyBeforeTheReserveIsDrawn) {
    // The image load may take up to 112 bytes; the quad 16 more.
    w32(kCell, kLimit - 112);
    whole_image();
    // Reads from the moved position, since the test jumped there without writing the words before
    // it.
    EXPECT_EQ(read_display_list(rdram, kLimit - 112, w32(kCell)),
              (std::vector<DlCommand>{image_load(40), vtx(4, 0, vertex_at(0)), slot_quad(0)}));
    EXPECT_EQ(run_stderr(), "");
}

TEST_F(PrematchFrameRoom, AFullFrameLeavesTheRestOutUntilTheNextFrame) {
    // Eight bytes short of the 112 that the image load asks for, which is one command too few.
    w32(kCell, kLimit - 104);
    whole_image();
    EXPECT_EQ(w32(kCell), kLimit - 104);
    EXPECT_EQ(vertices_taken(), 0u);
    EXPECT_NE(run_stderr().find("display list or vertex area is full"), std::string::npos) << run_stderr();

    // A quad that would fit is left out as well: the frame is full.
    call_low(func_8012CC04, {kCell, descriptor(0xC0000009, 8, 8, 8), 10, 0});
    EXPECT_EQ(w32(kCell), kLimit - 104);
    EXPECT_EQ(vertices_taken(), 0u);
    EXPECT_EQ(run_stderr(), "") << "reported once";

    // The next frame starts in the other half and draws again.
    begin_frame();
    whole_image();
    EXPECT_EQ(list().size(), 3u);
}

TEST_F(PrematchFrameRoom, AFullVertexAreaLeavesTheQuadOut) {
    // Leaves room for three vertices of 16 bytes, while the grid needs 256. The list has space,
    // yet it must stay empty too: a vertex command without its vertices would load stale data.
    w32(pm::kPool, pool_start() + pm::kPoolHalf - 48);
    call_low(func_8012E384, {kCell, kPairs, 0});
    EXPECT_TRUE(list().empty());
    EXPECT_EQ(w32(pm::kPool), pool_start() + pm::kPoolHalf - 48);
}

TEST_F(PrematchFrameRoom, ListsOutsideTheFramesBuffersAreNotLimited) {
    constexpr uint32_t kOther = 0x80500000;
    // A position outside the frame's own two halves has no known end to measure against, so
    // drawing goes ahead and the cell advances by three commands.
    w32(kCell, kOther);
    whole_image();
    EXPECT_EQ(w32(kCell), kOther + 24);
}

// ---- the draw contract --------------------------------------------------------------------

// Every kind of the table reaches its routine with the dispatcher's
// arguments.
TEST_F(PrematchQuadBuilders, DispatcherArgumentsOfEveryKind) {
    spy_on_every_routine(2);
    // Entries are 4 bytes wide and indexed by the kind's low byte. The first half replaces the
    // text id, and the second is handed on as the first stack argument.
    w16(0x8016A8C0 + 4 * 0xBE, 0xF1AB); // text table entry 0xF0BE
    w16(0x8016A8C2 + 4 * 0xBE, 0x0031);
    for (const auto& k : kind_table()) {
        SCOPED_TRACE(testing::Message() << std::hex << unsigned(k.high));
        begin_frame();
        spied.clear();
        // The low byte 0x5A is what ordinary kinds must receive as a2. Kind 0xF0 gets 0xBE
        // instead, so that it hits the table entry prepared above.
        const uint16_t kind = uint16_t(k.high << 8 | (k.high == 0xF0 ? 0xBE : 0x5A));
        const uint32_t o = object(kind);
        w16(o + pm::object::kValue, 0x1234);
        // A negative direction, stored in 16 bits as 0xFFFD, shows that the dispatcher extends the
        // sign: the routine must see -3 and not 65533.
        w16(o + pm::object::kDirection, uint16_t(-3));
        dispatch(o);
        const auto& calls = spied_calls(k.vram);
        ASSERT_EQ(calls.size(), 1u);
        const Spied& c = calls[0];
        EXPECT_NE(c.a[0], kCell) << "a0 is the dispatcher's own cell";
        EXPECT_EQ(w32(c.a[0]), w32(kCell)) << "whose position goes back into the caller's";
        EXPECT_EQ(c.a[1], o);
        // Kinds 0x08 and 0x7C get the object's value field and the object itself in place of the
        // low byte. From 0xF0 on the arguments are the layout, a text id, the table's extra value
        // and the direction; only 0xF0 translates its id, and the rest pass their whole kind with
        // 0.
        if (k.high == 0x08) {
            EXPECT_EQ(c.a[2], 0x1234u);
        } else if (k.high == 0x7C) {
            EXPECT_EQ(c.a[2], o);
        } else if (k.high >= 0xF0) {
            EXPECT_EQ(c.a[2], layout_of(o));
            EXPECT_EQ(c.a[3], k.high == 0xF0 ? 0xF1ABu : kind);
            EXPECT_EQ(c.stack[0], k.high == 0xF0 ? 0x31 : 0);
            EXPECT_EQ(c.stack[1], -3);
        } else {
            EXPECT_EQ(c.a[2], 0x5Au);
        }
        if (k.high < 0xF0) EXPECT_EQ(c.a[3], o);
    }
}

TEST_F(PrematchQuadBuilders, DispatcherEndsAndPrebuiltListsByKind) {
    struct Case {
        uint16_t kind;
        std::vector<DlCommand> expected;
    };
    const Case cases[] = {
        {0x0600, {kEndDl}},
        {0xFF00, {kEndDl, dl(0x8016C100)}},
        {0x5C00, {}},
        {0x6200, {}},
        {0x6500, {}},
        {0xF000, {}},
        {0xF300, {}},
        {0x1300, {dl(0x8016C100)}},
        {0x13FF, {dl(0x8016C100)}},
    };
    // With the routines replaced by spies, the list shows what the dispatcher appends by itself.
    // Every case has a prebuilt list, so an empty result means that the kind ignores it.
    spy_on_every_routine(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.kind);
        begin_frame();
        dispatch(object(c.kind, {}, 0x8016C100));
        EXPECT_EQ(list(), c.expected);
    }
    // No prebuilt list, no G_DL.
    begin_frame();
    dispatch(object(0x1300));
    EXPECT_TRUE(list().empty());
}

// Every routine of the kind table is this overlay's own, found at its
// address.
TEST_F(PrematchQuadBuilders, DrawRoutinesOfThisOverlayAreFoundAtTheirAddresses) {
    for (const auto& k : kind_table()) {
        // Compares the function itself and not just its presence, so a routine registered under
        // the wrong address fails.
        EXPECT_EQ(zarnet::overlays::find_function(int32_t(k.vram)), k.func) << std::hex << k.vram;
    }
    // For these addresses the test checks that some function is registered, not which one.
    for (const uint32_t vram : {0x8012E8DCu, 0x8012EF90u, 0x8012E280u, 0x8012FB1Cu, 0x8012D93Cu, 0x8012F51Cu,
                                0x8012E500u, 0x8012CB84u}) {
        EXPECT_NE(zarnet::overlays::find_function(int32_t(vram)), nullptr) << std::hex << vram;
    }
}

} // namespace
