// Screen fills, veils, fades, flashes, curtains, the full-screen image and
// the opening box: their command words and where their lists end.
#include "drawing_fixture.hpp"

GAME_DECL(800EA8D8);
GAME_DECL(800EA9D8);
GAME_DECL(800EAB34);
GAME_DECL(800EAD58);
GAME_DECL(800EADEC);
GAME_DECL(800EB030);
GAME_DECL(800EB0E0);

namespace {

using namespace drawing_test;

const DlCommand kPipeSync{0xE7000000, 0};
// This combiner setting outputs the primitive colour alone, so a veil's whole colour and alpha lie
// in the 0xFA command that follows it.
const DlCommand kCombine{0xFCFFFFFF, 0xFFFDF6FB};

// Each test rewinds the list through its cell. The cell holds the address where the next command
// goes, so storing kList there makes written() and list() start from nothing for the next case.
class ScreenFills : public DrawingTest {
protected:
    // The primitive colour of the veil behind the cell (its third command).
    uint32_t veil_colour() const {
        const auto dl = list();
        // A list too short to hold a colour gives 0xBAD, which no case expects, so the test fails
        // instead of reading past the end.
        return dl.size() > 2 ? dl[2].w1 : 0xBAD;
    }
};

TEST_F(ScreenFills, RectangleFillIsClippedToTheScreen) {
    const struct {
        int32_t left, top, right, bottom;
        std::vector<Rect> first_last;
        // Rows are 4 lines high and the last may be shorter, so the count is the clipped height
        // over 4, rounded up: 0 to 239 gives 60, 30 to 37 gives 2, and an empty or reversed height
        // gives 0.
        size_t rows;
    } cases[] = {
        {-10, -10, 600, 300, {{0, 0, 479, 4}, {0, 236, 479, 239}}, 60},
        {10, 20, 100, 21, {{10, 20, 100, 21}, {10, 20, 100, 21}}, 1},
        {10, 30, 100, 37, {{10, 30, 100, 34}, {10, 34, 100, 37}}, 2},
        {0, 50, 479, 50, {}, 0},
        {0, 60, 479, 50, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.left << "," << c.top << " " << c.right << "," << c.bottom);
        w32(kCell, kList);
        call(func_800EA8D8, {kCell, uint32_t(c.left), uint32_t(c.top), uint32_t(c.right)}, {uint32_t(c.bottom)});
        const auto dl = list();
        // Two 8-byte pipe syncs frame the list and each row takes three commands, so 60 rows make
        // 16 + 1440 = 1456 bytes.
        EXPECT_EQ(written(), 16 + 24 * c.rows);
        EXPECT_EQ(dl.front(), kPipeSync);
        EXPECT_EQ(dl.back(), kPipeSync);
        const auto r = rects_of(dl);
        ASSERT_EQ(r.size(), c.rows);
        // With no rows, front() and back() would read an empty vector, so the corner checks are
        // skipped.
        if (c.rows != 0) {
            EXPECT_EQ(r.front(), c.first_last[0]);
            EXPECT_EQ(r.back(), c.first_last[1]);
        }
    }
    // Each row: the rectangle, S = T = 0, steps of 1.0.
    w32(kCell, kList);
    call(func_800EA8D8, {kCell, 10, 20, 100}, {21});
    // Rectangle corners are in quarter pixels, lower right first: 0x190 / 4 = 100 and 0x54 / 4 =
    // 21, then 0x28 / 4 = 10 and 0x50 / 4 = 20.
    EXPECT_EQ(list(), (std::vector<DlCommand>{kPipeSync, {0xE4190054, 0x00028050}, {0xE1000000, 0},
                                              {0xF1000000, 0x04000400}, kPipeSync}));
}

TEST_F(ScreenFills, ColourVeilCoversTheScreenInSixtyRows) {
    call(func_800EA9D8, {kCell, 0x112, 0x34, 0x56}, {0x178});
    const auto dl = list();
    // The veil puts a sync, the combiner and the colour before the 182 commands of a full-screen
    // fill: 185 commands of 8 bytes. The sync at index 3 is the fill's own first one.
    EXPECT_EQ(written(), 1480u);
    ASSERT_EQ(dl.size(), 185u);
    EXPECT_EQ(dl[0], kPipeSync);
    EXPECT_EQ(dl[1], kCombine);
    EXPECT_EQ(dl[2], (DlCommand{0xFA000000, 0x12345678})) << "the low byte of each argument";
    EXPECT_EQ(dl[3], kPipeSync);
    EXPECT_EQ(dl[4], (DlCommand{0xE477C010, 0x00000000}));
    EXPECT_EQ(dl[181], (DlCommand{0xE477C3BC, 0x000003B0})) << "the last row ends at line 239";
    EXPECT_EQ(dl[184], kPipeSync);
    EXPECT_EQ(rects_of(dl).size(), 60u);
}

TEST_F(ScreenFills, FadeValuesChooseTheVeil) {
    // Three ranges meet here. From 0 up the veil is white and its alpha wraps, so 300 gives 0x2C.
    // From -1 to -255 black grows opaque. From -256 down the alpha stays 0xFF and the grey rises
    // from black, -300 giving 300 - 256 = 0x2C, so -255 and -256 join without a jump.
    const struct {
        int32_t v;
        uint32_t colour;
    } cases[] = {
        {0, 0xFFFFFF00},    {100, 0xFFFFFF64}, {300, 0xFFFFFF2C}, // white, alpha v & 0xFF
        {-1, 0x00000001},   {-255, 0x000000FF},                   // black, alpha -v
        {-256, 0x000000FF}, {-300, 0x2C2C2CFF}, {-511, 0xFFFFFFFF}, // opaque grey -v - 256
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.v);
        w32(kCell, kList);
        call(func_800EAD58, {kCell, uint32_t(c.v)});
        EXPECT_EQ(written(), 1480u);
        EXPECT_EQ(veil_colour(), c.colour);
        EXPECT_EQ(U32(ctx.r29), kStackTop);
    }
}

// A level up to 127 gives component 0, and one above it gives the low byte of twice the level: 200
// becomes 400 = 0x190, kept as 0x90, and 130 becomes 0x04. When all three components are 0 no
// command is written; otherwise the alpha is 0xFF.
TEST_F(ScreenFills, FlashFromThreeLevels) {
    const struct {
        int16_t c[3];
        uint32_t colour; // 0: nothing drawn
    } cases[] = {
        {{0, 0, 0}, 0},
        {{127, 127, 127}, 0},
        {{128, 128, 128}, 0}, // the components wrap to 0
        {{200, 0, 130}, 0x900004FF},
        {{255, 255, 255}, 0xFEFEFEFF},
        {{-5, 140, 0}, 0x001800FF},
    };
    constexpr uint32_t kLevels = 0x80250000;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.c[0] << " " << c.c[1] << " " << c.c[2]);
        w32(kCell, kList);
        // The levels are signed 16-bit values two bytes apart; the cast keeps the bits of -5,
        // which has to count as below 128 and not as a large level.
        for (int i = 0; i < 3; ++i) w16(kLevels + 2 * i, uint16_t(c.c[i]));
        // The levels' address goes in the third argument. The second is filler, and no expected
        // word depends on it.
        call(func_800EB030, {kCell, 0xDEAD, kLevels});
        // Zero can stand for "nothing drawn" because each colour that is drawn ends in alpha 0xFF.
        if (c.colour == 0) {
            EXPECT_EQ(written(), 0u);
        } else {
            EXPECT_EQ(written(), 1480u);
            EXPECT_EQ(veil_colour(), c.colour);
        }
    }
}

TEST_F(ScreenFills, CurtainsFromTheCurtainTable) {
    // Each pair gives the line where the top band ends and the line where the bottom band starts.
    // Pair 0 leaves both bands empty, and pair 2 has a top end beyond the screen.
    const uint8_t table[][2] = {{0, 239}, {10, 230}, {250, 238}};
    for (uint32_t k = 0; k < 3; ++k) {
        w8(0x8010585C + 2 * k, table[k][0]);
        w8(0x8010585D + 2 * k, table[k][1]);
    }
    const struct {
        uint32_t v;
        uint32_t alpha;
        std::vector<Rect> top, bottom;
    } cases[] = {
        {0x080, 0x80, {}, {}},
        {0x1C0, 0xC0, {{0, 0, 479, 4}, {0, 4, 479, 8}, {0, 8, 479, 10}},
         {{0, 230, 479, 234}, {0, 234, 479, 238}, {0, 238, 479, 239}}},
        // A top band below the screen is cut at line 239.
        {0x2FF, 0xFF, {}, {{0, 238, 479, 239}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.v);
        w32(kCell, kList);
        call(func_800EAB34, {kCell, c.v});
        const auto dl = list();
        // Seven commands is the shortest list, reached when both bands are empty: sync, combiner,
        // colour, and a pair of syncs for each of the two fills.
        ASSERT_GE(dl.size(), 7u);
        EXPECT_EQ(dl[0], kPipeSync);
        EXPECT_EQ(dl[1], kCombine);
        EXPECT_EQ(dl[2], (DlCommand{0xFA000000, c.alpha})) << "black";
        EXPECT_EQ(dl[3], kPipeSync);
        EXPECT_EQ(dl.back(), kPipeSync);
        // The bands are split by two pipe syncs.
        const size_t top_rows = c.v == 0x2FF ? 60 : c.top.size();
        // Skips the four opening commands and three per top row, landing on the sync that closes
        // the top fill; the next one opens the bottom fill. For 0x1C0 that is 4 + 9 = 13.
        const auto split = dl.begin() + 4 + 3 * top_rows;
        EXPECT_EQ(*split, kPipeSync);
        EXPECT_EQ(*(split + 1), kPipeSync);
        const auto top = rects_of(std::vector<DlCommand>(dl.begin(), split));
        const auto bottom = rects_of(std::vector<DlCommand>(split, dl.end()));
        ASSERT_EQ(top.size(), top_rows);
        if (c.v == 0x2FF) {
            EXPECT_EQ(top.back(), (Rect{0, 236, 479, 239}));
        } else {
            EXPECT_EQ(top, c.top);
        }
        EXPECT_EQ(bottom, c.bottom);
    }
}

TEST_F(ScreenFills, FullScreenImageEndsTheList) {
    constexpr uint32_t kImage = 0x80300000;
    w32(0x8011917C, kImage);
    // The low byte of this word is the level drawn: 0x34 comes out as the alpha of white here, and
    // 0x80 as an opaque grey in the second half.
    w32(0x801041B4, 0x1234);
    // The rectangle code scales its row positions by this double, so 1.0 keeps a 24-row strip 24
    // lines high.
    f64(0x8010C140, 1.0);
    // The first command turns bilinear filtering back on, which the head of the list switched off.
    const std::vector<DlCommand> tail = {
        {0xE3001201, 0x00002000}, {0xDE000000, 0x80105728}, {0xDF000000, 0}};

    // No inset, no blend: rectangles of the whole image, white with alpha.
    w32(0x801041B0, 0);
    call(func_800EADEC, {kCell, 0});
    auto dl = list();
    const std::vector<DlCommand> head = {
        {0xDE000000, 0x001055B0}, {0xE3001201, 0}, {0xE3001001, 0}, {0xFC119623, 0xFF2FFFFF},
        {0xE200001C, 0x004041C8}, {0xFA000000, 0xFFFFFF34}, {0xE3000C00, 0}};
    // The ranges taken from both ends below need a list longer than head and tail together.
    ASSERT_GT(dl.size(), head.size() + tail.size());
    EXPECT_EQ(std::vector<DlCommand>(dl.begin(), dl.begin() + 7), head);
    EXPECT_EQ(std::vector<DlCommand>(dl.end() - 3, dl.end()), tail) << "the list ends in G_ENDDL";
    const auto r = rects_of(dl);
    ASSERT_EQ(r.size(), 80u) << "8 strips across, 10 down";
    EXPECT_EQ(r.front(), (Rect{0, 0, 64, 24}));
    EXPECT_EQ(r.back(), (Rect{448, 216, 479, 239}));
    // The first command after the seven of the head names the image; its width field holds the
    // width less one, 0x1DF = 479.
    EXPECT_EQ(dl[7].w0, 0xFD1001DFu) << "RGBA 16-bit, 480 wide";

    // An inset of 8 with blending: quads of the shrunk image, grey.
    w32(kCell, kList);
    // Inset and second argument change together, so the words below belong to the pair. The image
    // shrinks by 8 on each side: 480 - 8 = 472 and 240 - 8 = 232.
    w32(0x801041B0, 8);
    w32(0x801041B4, 0x80);
    call(func_800EADEC, {kCell, 1});
    dl = list();
    EXPECT_EQ(dl[4], (DlCommand{0xE200001C, 0x00442048}));
    EXPECT_EQ(dl[5], (DlCommand{0xFA000000, 0x808080FF}));
    // Perspective correction is on for the vertex quads, while the rectangles above ran with it
    // off.
    EXPECT_EQ(dl[6], (DlCommand{0xE3000C00, 0x00080000}));
    EXPECT_EQ(dl[7], (DlCommand{0xDE000000, 0x00105630}));
    const auto q = quads_of(dl);
    ASSERT_FALSE(q.empty());
    EXPECT_EQ(q.front().x0, 8);
    EXPECT_EQ(q.front().y0, 8);
    EXPECT_EQ(q.back().x1, 472);
    EXPECT_EQ(q.back().y1, 232);
    EXPECT_EQ(std::vector<DlCommand>(dl.end() - 3, dl.end()), tail);
}

class OpeningBox : public DrawingTest {
protected:
    static constexpr uint32_t kBorder = 0x80420000;  // ROM file 260
    static constexpr uint32_t kPicture = 0x80430000; // ROM file 5 + 256
    void SetUp() override {
        DrawingTest::SetUp();
        make_image(kBorder, 32, 32, 8, 256);
        make_image(kPicture, 128, 32, 4, 16);
        // 0x125 is 293, and 293 modulo the 32-texel border leaves 5.
        w32(0x801041A8, 0x125); // frame counter: the border scrolls by 5
    }
    // The 5 picks the picture, file 5 + 256 = 261. The centre follows, and n goes on the stack.
    void box(int32_t n) { call(func_800EB0E0, {kCell, 5, 240, 120}, {uint32_t(n)}); }
};

TEST_F(OpeningBox, OpenBoxAroundItsCentre) {
    ready_file(260, kBorder);
    ready_file(261, kPicture);
    box(0);
    const auto dl = list();
    // 188 commands of set-up and veil, then 13 to load and 9 to draw each image: 188 + 2 * 22 =
    // 232. The border's quad starts at 201, the picture's load at 210 and its quad at 223.
    ASSERT_EQ(dl.size(), 232u);
    EXPECT_EQ(dl[0], (DlCommand{0xDE000000, 0x001055B0}));
    // One call comes before the veil, so its colour is the fourth command here instead of the
    // third.
    EXPECT_EQ(dl[3], (DlCommand{0xFA000000, 0x00000000})) << "no darkening at n = 0";
    EXPECT_EQ(dl[186], (DlCommand{0xDE000000, 0x00105668}));
    EXPECT_EQ(dl[187], (DlCommand{0xDE000000, 0x00105630}));
    // The border wraps every 32 texels in s and t.
    EXPECT_EQ(dl[195], (DlCommand{0xF5500000, 0x07014050}));
    // The mask fields of s and t are both 5, and 2^5 = 32 texels.
    EXPECT_EQ(dl[199], (DlCommand{0xF5480800, 0x00014050}));
    // +-382 x +-63 around (240, 120); the border's texels scroll with the
    // frame counter.
    const std::vector<DlCommand> border = {
        {0x02180000, 0xFDC800E4}, {0x02180002, 0x09B800E4}, {0x02180004, 0xFDC802DC}, {0x02180006, 0x09B802DC},
        {0x02140000, 0x03600000}, {0x02140002, 0x13600000}, {0x02140004, 0x03600400}, {0x02140006, 0x13600400},
        {0x07000206, 0x00000604}};
    // Positions are in quarter pixels: 0xFDC8 is -568, or -142 = 240 - 382. Texels are in 32nds: s
    // starts at 0x360 / 32 = 27, which is 32 - 5, and ends 128 texels later at 0x1360 / 32 = 155.
    EXPECT_EQ(std::vector<DlCommand>(dl.begin() + 201, dl.begin() + 210), border);
    EXPECT_EQ(dl[210], (DlCommand{0xFD100000, 0x00430010})) << "the picture's palette";
    EXPECT_EQ(std::vector<DlCommand>(dl.begin() + 223, dl.begin() + 227),
              std::vector<DlCommand>(border.begin(), border.begin() + 4));
    const std::vector<DlCommand> picture_texels = {
        {0x02140000, 0x00000000}, {0x02140002, 0x10000000}, {0x02140004, 0x00000400}, {0x02140006, 0x10000400},
        {0x07000206, 0x00000604}};
    // The picture shares the border's corners, but its texels start at 0 and do not scroll.
    EXPECT_EQ(std::vector<DlCommand>(dl.begin() + 227, dl.end()), picture_texels);
}

TEST_F(OpeningBox, ClosedBoxAndMissingImages) {
    ready_file(260, kBorder);
    ready_file(261, kPicture);
    // n = 511: the corners meet at the centre; the screen is dark.
    box(511);
    auto dl = list();
    EXPECT_EQ(dl[3], (DlCommand{0xFA000000, 0x000000FF}));
    const auto q = quads_of(dl);
    // A box closed to a point still emits both quads, so the command count does not depend on n.
    ASSERT_EQ(q.size(), 2u);
    for (const auto& quad : q) {
        EXPECT_EQ(quad.x0, 240);
        EXPECT_EQ(quad.x1, 240);
        EXPECT_EQ(quad.y0, 120);
        EXPECT_EQ(quad.y1, 120);
    }

    // One of the two still loading: the other is drawn alone.
    for (const uint32_t loading : {260u, 261u}) {
        SCOPED_TRACE(loading);
        // Clears what the previous pass made ready, or the file meant to be loading would still be
        // found.
        reset_cache();
        if (loading != 260) ready_file(260, kBorder);
        if (loading != 261) ready_file(261, kPicture);
        w32(kCell, kList);
        box(0);
        dl = list();
        EXPECT_EQ(quads_of(dl).size(), 1u);
        ASSERT_EQ(dl.size(), 188u + 13 + 9);
        // The first command of the single load names a palette, 16 bytes into its image, which
        // tells which of the two was drawn.
        EXPECT_EQ(dl[188].w1, loading == 260 ? 0x00430010u : 0x00420010u);
    }
}

} // namespace
