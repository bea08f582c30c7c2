// Texture tile loads, strip rectangles, vertex quads, scaled and waving quad
// strips: the exact command words they append behind a display-list cell.
#include <cmath>
#include <utility>

#include "drawing_fixture.hpp"

GAME_DECL(800E7768);
GAME_DECL(800E7B60);
GAME_DECL(800E7D34);
GAME_DECL(800E870C);
GAME_DECL(800E8194);
GAME_DECL(800F2C58);
GAME_DECL(800F2E34);

namespace {

using namespace drawing_test;

constexpr uint32_t kImage = 0x80300000;
constexpr uint32_t kRectangleScale = 0x8010C140;

class TileStrips : public DrawingTest {
protected:
    void SetUp() override {
        DrawingTest::SetUp();
        f64(kRectangleScale, 1.0);
    }
    // func_800E7768(cell, image, code, x; y, row length, H, W, DH).
    void rectangles(uint32_t code, int32_t x, int32_t y, int32_t w, int32_t h, int32_t dh, int32_t row_length = -1) {
        call(func_800E7768, {kCell, kImage, code, uint32_t(x)},
             {uint32_t(y), uint32_t(row_length < 0 ? w : row_length), uint32_t(h), uint32_t(w), uint32_t(dh)});
    }
    // func_800E7D34(cell, image, code, x; y, W, H, DW, DH, row length).
    void quads(TranslatedFunc* f, uint32_t code, int32_t x, int32_t y, int32_t w, int32_t h, int32_t dw,
               int32_t dh) {
        call(f, {kCell, kImage, code, uint32_t(x)},
             {uint32_t(y), uint32_t(w), uint32_t(h), uint32_t(dw), uint32_t(dh), uint32_t(w)});
    }
};

// ---- tile loads ---------------------------------------------------------------

struct TileCase {
    const char* name;
    uint32_t image, code, width;
    int32_t uls, ult, lrs, lrt;
    std::vector<DlCommand> words;
};

TEST_F(TileStrips, TileLoadsWriteSevenCommandsPerFormat) {
    const TileCase cases[] = {
        {"IA 8-bit texels 10..73 x 5..30",
         0x80200000, 1, 128, 10, 5, 73, 30,
         {{0xFD68007F, 0x00200000}, {0xF5681000, 0x07080200}, {0xE6000000, 0}, {0xF4028014, 0x07124078},
          {0xE7000000, 0}, {0xF5681000, 0x00080200}, {0xF2028014, 0x00124078}}},
        {"IA 8-bit row of 57 texels takes 8 words",
         0x80200000, 1, 57, 0, 0, 56, 0,
         {{0xFD680038, 0x00200000}, {0xF5681000, 0x07080200}, {0xE6000000, 0}, {0xF4000000, 0x070E0000},
          {0xE7000000, 0}, {0xF5681000, 0x00080200}, {0xF2000000, 0x000E0000}}},
        {"RGBA 16-bit 64 x 24",
         0x80300000, 2, 64, 0, 0, 63, 23,
         {{0xFD10003F, 0x00300000}, {0xF5102000, 0x07080200}, {0xE6000000, 0}, {0xF4000000, 0x070FC05C},
          {0xE7000000, 0}, {0xF5102000, 0x00080200}, {0xF2000000, 0x000FC05C}}},
        // Half the width and half the S range are loaded; the tile size keeps
        // whole texels.
        {"4-bit from an odd column",
         0x80200000, 0, 100, 9, 3, 73, 26,
         {{0xFD680031, 0x00200000}, {0xF5680800, 0x07080200}, {0xE6000000, 0}, {0xF401200C, 0x07092068},
          {0xE7000000, 0}, {0xF5600800, 0x00080200}, {0xF202400C, 0x00124068}}},
        {"any other code is 4-bit",
         0x80200000, 7, 100, 9, 3, 73, 26,
         {{0xFD680031, 0x00200000}, {0xF5680800, 0x07080200}, {0xE6000000, 0}, {0xF401200C, 0x07092068},
          {0xE7000000, 0}, {0xF5600800, 0x00080200}, {0xF202400C, 0x00124068}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        w32(kCell, kList);
        call(func_800F2C58, {kCell, c.image, c.code, c.width},
             {999, uint32_t(c.uls), uint32_t(c.ult), uint32_t(c.lrs), uint32_t(c.lrt)});
        EXPECT_EQ(list(), c.words);
    }
}

// The 4-bit branch, entered with the tile load's registers and v0 = where
// the commands go, finishes the load as the whole routine does.
TEST_F(TileStrips, FourBitBranchFinishesTheLoad) {
    const std::initializer_list<uint32_t> stack = {0, 9, 3, 73, 26};
    call(func_800F2C58, {kCell, kImage, 0, 100}, stack);
    const auto whole = list();
    ASSERT_EQ(whole.size(), 7u);
    w32(kCell, kList + 0x1000);
    reset_context();
    int offset = 16;
    for (uint32_t w : stack) stack_word(std::exchange(offset, offset + 4), w);
    arg(0, kCell), arg(1, kImage), arg(2, 0), arg(3, 100);
    reg(2, kList + 0x1000);
    ASSERT_TRUE(run(func_800F2E34));
    EXPECT_EQ(read_display_list(rdram, kList + 0x1000, w32(kCell)), whole);
}

// ---- strip rectangles -------------------------------------------------------------

TEST_F(TileStrips, RectanglesOfAHundredTexelImage) {
    rectangles(2, 10, 20, 100, 24, 24);
    const std::vector<DlCommand> expected = {
        // Columns 0..64 (one texel of border), drawn at 10..74.
        {0xFD100063, 0x00300000}, {0xF5102200, 0x07080200}, {0xE6000000, 0}, {0xF4000000, 0x0710005C},
        {0xE7000000, 0}, {0xF5102200, 0x00080200}, {0xF2000000, 0x0010005C},
        {0xE41280AC, 0x00028050}, {0xE1000000, 0x00000000}, {0xF1000000, 0x04000400},
        // Columns 63..99, drawn at 74..109 (x + W - 1).
        {0xFD100063, 0x00300000}, {0xF5101400, 0x07080200}, {0xE6000000, 0}, {0xF40FC000, 0x0718C05C},
        {0xE7000000, 0}, {0xF5101400, 0x00080200}, {0xF20FC000, 0x0018C05C},
        {0xE41B40AC, 0x00128050}, {0xE1000000, 0x08000000}, {0xF1000000, 0x04000400},
    };
    EXPECT_EQ(list(), expected);
}

struct StripCase {
    const char* name;
    uint32_t code;
    int32_t x, y, w, h, dh;
    std::vector<Rect> rects;
    std::vector<uint32_t> st; // RDPHALF_1 words (S << 16 | T)
};

TEST_F(TileStrips, RectangleStripLayouts) {
    const StripCase cases[] = {
        {"24-row strips down a tall image", 2, 0, 0, 64, 50, 50,
         {{0, 0, 63, 24}, {0, 24, 63, 48}, {0, 48, 63, 49}},
         {0x00000000, 0x00000300, 0x00000600}},
        {"48-row strips of 4-bit texels", 0, 0, 0, 130, 50, 50,
         {{0, 0, 64, 48}, {64, 0, 128, 48}, {128, 0, 129, 48}, {0, 48, 64, 49}, {64, 48, 128, 49}, {128, 48, 129, 49}},
         {0x00000000, 0x08000000, 0x10000000, 0x00000600, 0x08000600, 0x10000600}},
        {"left of the screen: starts at texel column -x", 2, -70, 0, 100, 24, 24,
         {{0, 0, 29, 23}},
         {0x08C00000}},
        {"wholly left of the screen", 2, -100, 0, 100, 24, 24, {}, {}},
        {"wholly above the screen", 2, 0, -30, 64, 24, 24, {}, {}},
        {"drawn twice as high", 2, 0, 0, 64, 48, 96,
         {{0, 0, 63, 48}, {0, 48, 63, 94}},
         {0x00000000, 0x00000300}},
        // The texel step would divide by it.
        {"drawn height 0", 2, 0, 0, 64, 48, 0, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        w32(kCell, kList);
        rectangles(c.code, c.x, c.y, c.w, c.h, c.dh);
        const auto dl = list();
        EXPECT_EQ(written(), 80 * c.rects.size()) << "80 bytes a strip, nothing for skipped strips";
        EXPECT_EQ(rects_of(dl), c.rects);
        std::vector<uint32_t> st;
        for (const auto& cmd : dl) {
            if (cmd.w0 == 0xE1000000) st.push_back(cmd.w1);
        }
        EXPECT_EQ(st, c.st);
    }
}

TEST_F(TileStrips, RectangleStepFollowsTheDrawnHeight) {
    // dT/dy = H * 1024 / DH in s5.10; the numerator constant scales rows.
    const struct {
        int32_t h, dh;
        double numerator;
        uint32_t step;
        int32_t second_row_top;
    } cases[] = {{48, 48, 1.0, 0x04000400, 24}, {48, 96, 1.0, 0x04000200, 48}, {48, 24, 1.0, 0x04000800, 12},
                 {48, 48, 2.0, 0x04000400, 48}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.h << " rows drawn " << c.dh << " numerator " << c.numerator);
        w32(kCell, kList);
        f64(kRectangleScale, c.numerator);
        rectangles(2, 0, 0, 64, c.h, c.dh);
        const auto dl = list();
        ASSERT_EQ(rects_of(dl).size(), 2u);
        EXPECT_EQ(rects_of(dl)[1].uly, c.second_row_top);
        EXPECT_EQ(dl[9], (DlCommand{0xF1000000, c.step}));
    }
}

// ---- vertex quads ----------------------------------------------------------------

TEST_F(TileStrips, VertexQuadMovesFourVerticesAndDrawsTwoTriangles) {
    call(func_800E7B60, {kCell, 0, 10, 20}, {74, 44, 0, 0, 63, 23});
    const std::vector<DlCommand> expected = {
        {0x02180000, 0x00280050}, {0x02180002, 0x01280050}, {0x02180004, 0x002800B0}, {0x02180006, 0x012800B0},
        {0x02140000, 0x00000000}, {0x02140002, 0x07E00000}, {0x02140004, 0x000002E0}, {0x02140006, 0x07E002E0},
        {0x07000206, 0x00000604},
    };
    EXPECT_EQ(list(), expected);

    // From slot 1, and a y above the screen keeps its 16 bits.
    w32(kCell, kList);
    call(func_800E7B60, {kCell, 1, 0, uint32_t(-3)}, {1, 1, 0, 0, 1, 1});
    const auto dl = list();
    EXPECT_EQ(dl[0], (DlCommand{0x02180002, 0x0000FFF4}));
    EXPECT_EQ(dl[8], (DlCommand{0x07020408, 0x00020806}));
}

// ---- scaled quads -----------------------------------------------------------------

struct QuadCase {
    const char* name;
    int32_t x, y, w, h, dw, dh;
    std::vector<Quad> quads;
};

TEST_F(TileStrips, ScaledQuadStrips) {
    const QuadCase cases[] = {
        // Width x1.5, height x2: the inclusive bounds' extra strips at
        // col = W and row = H have edges that meet, and are not emitted.
        {"one strip scaled", 100, 50, 64, 24, 96, 48, {{100, 50, 196, 98, 0, 0, 63, 23}}},
        {"two columns, two rows", 0, 0, 100, 30, 100, 30,
         {{0, 0, 64, 24, 0, 0, 63, 23}, {64, 0, 100, 24, 64, 0, 99, 23}, {0, 24, 64, 30, 0, 24, 63, 29},
          {64, 24, 100, 30, 64, 24, 99, 29}}},
        {"partly off the left edge: emitted whole", -200, 230, 256, 24, 256, 24, {{-8, 230, 56, 254, 192, 0, 255, 23}}},
        {"past the right edge", 480, 0, 64, 24, 64, 24, {}},
        {"below the bottom edge", 0, 240, 64, 24, 64, 24, {}},
        {"nothing drawn wide", 0, 0, 64, 24, 0, 24, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        w32(kCell, kList);
        quads(func_800E7D34, 2, c.x, c.y, c.w, c.h, c.dw, c.dh);
        const auto dl = list();
        ASSERT_FALSE(dl.empty());
        EXPECT_EQ(dl[0], (DlCommand{0xDE000000, 0x00105630}));
        EXPECT_EQ(written(), 8 + 136 * c.quads.size());
        EXPECT_EQ(quads_of(dl), c.quads);
    }
}

TEST_F(TileStrips, QuadsOfNoTexelsWriteOnlyTheSetUpCall) {
    // Negative sizes draw nothing; a size of 0 would divide by it.
    const std::pair<int32_t, int32_t> sizes[] = {{-1, 24}, {64, -1}, {0, 24}, {64, 0}};
    for (TranslatedFunc* f : {func_800E7D34, func_800E870C, func_800E8194}) {
        for (const auto& [w, h] : sizes) {
            SCOPED_TRACE(testing::Message() << w << " x " << h);
            w32(kCell, kList);
            if (f == func_800E8194) {
                call(f, {kCell, kImage, 2, 0}, {0, 0, uint32_t(w), uint32_t(h), 64, 24, 64, 0, 0, 1});
            } else {
                quads(f, 2, 0, 0, w, h, 64, 24);
            }
            EXPECT_EQ(list(), (std::vector<DlCommand>{{0xDE000000, 0x00105630}}));
        }
    }
}

TEST_F(TileStrips, TheCopyOfTheScaledQuadsDrawsTheSame) {
    quads(func_800E7D34, 0, 30, 40, 150, 70, 200, 100);
    const auto first = list();
    EXPECT_GT(first.size(), 1u);
    w32(kCell, kList + 0x4000);
    quads(func_800E870C, 0, 30, 40, 150, 70, 200, 100);
    EXPECT_EQ(read_display_list(rdram, kList + 0x4000, w32(kCell)), first);
}

// ---- waving quads -----------------------------------------------------------------

TEST_F(TileStrips, WaveDisplacesTheStripEdgesBySinesOfThePhase) {
    // The phase p (0..1023) is turned into an angle of p * 360 * factor:
    // here a quarter turn every 256 steps at the top edges, twice that at
    // the bottom edges.
    const double top_factor = 2 * M_PI / (360.0 * 1024.0);
    f64(0x8010C148, top_factor);
    f64(0x8010C150, 2 * top_factor);
    std::vector<float> angles;
    fake(0x80032080, [&](uint8_t*, zarnet_context* c) {
        angles.push_back(c->f12.fl);
        c->f0.fl = std::sin(c->f12.fl);
    });
    // 64 x 8 texels at (100, 50) unscaled, phase rate 32 per line, amplitude
    // 10 at the top rising to 30 at the bottom.
    call(func_800E8194, {kCell, kImage, 2, 0}, {100, 50, 64, 8, 64, 8, 64, 10, 30, 32});

    ASSERT_EQ(angles.size(), 4u) << "two edges per strip row";
    EXPECT_FLOAT_EQ(angles[0], 0.0f);
    EXPECT_FLOAT_EQ(angles[1], float(M_PI / 2)); // bottom of row 0: phase 128
    EXPECT_FLOAT_EQ(angles[2], float(M_PI / 4)); // top of row 1: phase 128
    EXPECT_FLOAT_EQ(angles[3], float(M_PI));     // bottom of row 1: phase 256
    const int32_t top1 = int32_t(20 * std::sin(float(M_PI / 4)));
    const int32_t bottom1 = int32_t(30 * std::sin(float(M_PI)));
    const std::vector<Quad> expected = {
        {100, 50, 164 + 20, 54, 0, 0, 63, 3},
        {100 + top1, 54, 164 + bottom1, 58, 0, 4, 63, 7},
    };
    const auto dl = list();
    EXPECT_EQ(dl[0], (DlCommand{0xDE000000, 0x00105630}));
    EXPECT_EQ(quads_of(dl), expected);
    EXPECT_EQ(written(), 8 + 2 * 136);
    // Loads of 4-row strips with a texel of border.
    EXPECT_EQ(dl[5], (DlCommand{0xF4000000, 0x070FC010})) << "row 0: texel rows 0..4";
    EXPECT_EQ(dl[5 + 17], (DlCommand{0xF400000C, 0x070FC01C})) << "row 1: texel rows 3..7";
}

TEST_F(TileStrips, WaveClipsOnItsUndisplacedEdges) {
    fake(0x80032080, [](uint8_t*, zarnet_context* c) { c->f0.fl = 1.0f; });
    f64(0x8010C148, 0.0);
    f64(0x8010C150, 0.0);
    // A strip left of the screen stays out although a displacement of 50
    // would bring it in; one that reaches in is drawn with both edges moved.
    const struct {
        int32_t x;
        std::vector<Quad> quads;
    } cases[] = {{-70, {}}, {-60, {{-10, 0, 54, 4, 0, 0, 63, 3}}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        w32(kCell, kList);
        call(func_800E8194, {kCell, kImage, 2, 0}, {uint32_t(c.x), 0, 64, 4, 64, 4, 64, 50, 50, 1});
        EXPECT_EQ(quads_of(list()), c.quads);
        EXPECT_EQ(written(), 8 + 136 * c.quads.size());
    }
}

} // namespace
