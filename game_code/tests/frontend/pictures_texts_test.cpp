// Anchored pictures and text objects: the palette loads, the anchors and
// scales, the rectangle, scaled, animated and revealed texts, and the
// frames that draw nothing while a resource is not there.
#include "drawing_fixture.hpp"
#include "game_code/ovl_a_frames.hpp"

// Runs the game's picture and text drawing routines on emulated memory and compares the
// display-list commands they write with expected ones. The helpers place an image or text in
// memory, the wrappers pass four register arguments and three stack words to a routine, and the
// list is read back as raw commands, quads or rectangles. The word at kCell holds the address
// where the next command goes, and drawing advances it. A test that draws again therefore first
// points kCell at the start of a list, or the new commands would follow the old ones.
GAME_DECL(800E8B6C);
GAME_DECL(800E8E9C);
GAME_DECL(800E9064);
GAME_DECL(800E92C0);
GAME_DECL(800E95C8);
GAME_DECL(800E96E4);
GAME_DECL(800E984C);

namespace {

using namespace drawing_test;
namespace anim = game_code::ovl_a_frames::animated_text;

// Commands carry these addresses without their top 0x80: a palette 0x10 bytes into kPicture
// appears as 0x00400010.
constexpr uint32_t kPicture = 0x80400000;
constexpr uint32_t kTextRecord = 0x80410000;
constexpr uint32_t kTextImage = 0x80450000;
constexpr uint32_t kTextNumber = 5;

// Each is a G_DL command calling a fixed list. kScaledSetUp opens pictures as well as the scaled
// and revealed texts, kQuadSetUp comes before drawing with quads, and kScaledEnd closes those
// texts.
const DlCommand kScaledSetUp{0xDE000000, 0x00105668};
const DlCommand kQuadSetUp{0xDE000000, 0x00105630};
const DlCommand kScaledEnd{0xDE000000, 0x00105698};

// The wrappers list the stack words in the order the routines find them, at offsets 16, 20 and 24
// from the stack pointer. Signed coordinates are cast to the 32-bit words that registers hold.
class PicturesTexts : public DrawingTest {
protected:
    void SetUp() override {
        DrawingTest::SetUp();
        f64(0x8010C140, 1.0);
        // Text 5: a 36 x 16 text in a 40-texel-wide image.
        make_text(0xC0000000 | kTextNumber, kTextRecord, kTextImage, 40, 16, 36);
    }
    // The scale is in units of 1/256, so 0x100 is natural size and 0x80 is half. Flag 0x20 drops
    // the 480/320 widening and draws rectangles instead of quads. No expectation depends on the
    // middle stack word, 0xDEAD.
    void picture(uint32_t key, int32_t x, int32_t y, uint32_t scale, uint32_t flags) {
        call(func_800E8B6C, {kCell, key, uint32_t(x), uint32_t(y)}, {scale, 0xDEAD, flags});
    }
    // A larger squash gives a flatter text: 257 keeps the natural height, 0 doubles it and 512
    // leaves nothing to draw.
    void rectangle_text(uint32_t key, int32_t x, int32_t y, int32_t squash, uint32_t style, uint32_t flags) {
        call(func_800E8E9C, {kCell, key, uint32_t(x), uint32_t(y)}, {uint32_t(squash), style, flags});
    }
    // Bits 0x3000 of the flags choose the mode: 0 is the squashed rectangle text, 0x1000 and
    // 0x2000 are scaled texts, and 0x3000 is the revealed text. The level runs from 0 to 255.
    void animated(uint32_t key, int32_t x, int32_t y, int32_t level, uint32_t flags, uint32_t style = 0) {
        call(func_800E95C8, {kCell, key, uint32_t(x), uint32_t(y)}, {uint32_t(level), style, flags});
    }
    // A picture of 64 x 32 8-bit texels with 256 colours, as ROM file 300.
    void ready_picture(uint8_t depth = 8, uint16_t colours = 256) {
        make_image(kPicture, 64, 32, depth, colours);
        ready_file(300, kPicture);
    }
};

// ---- pictures ------------------------------------------------------------------

TEST_F(PicturesTexts, PictureCentredAndWidened) {
    ready_picture();
    picture(300, 240, 120, 0x100, 0x800 | 0x400);
    const auto dl = list();
    ASSERT_EQ(dl.size(), 43u);
    // The palette load comes first, between the two set-ups. Its count field holds the last entry:
    // 255 << 14 gives the 0x3FC000 in the F0 command.
    const std::vector<DlCommand> head = {
        kScaledSetUp,
        {0xFD100000, 0x00400010}, {0xE8000000, 0}, {0xF5000100, 0x07000000}, {0xE6000000, 0},
        {0xF0000000, 0x073FC000}, {0xE7000000, 0},
        {0xE3000C00, 0x00080000},
        kQuadSetUp,
    };
    EXPECT_EQ(std::vector<DlCommand>(dl.begin(), dl.begin() + 9), head);
    // 96 x 32 from (192, 104): widened by 480/320, two strips of 24 rows.
    const std::vector<Quad> quads = {{192, 104, 288, 128, 0, 0, 63, 23}, {192, 128, 288, 136, 0, 24, 63, 31}};
    EXPECT_EQ(quads_of(dl), quads);
    // The palette starts at 0x10 and takes 256 * 2 = 0x200 bytes, which puts the first texel at
    // 0x210.
    EXPECT_EQ(dl[10].w1, 0x00400210u) << "texels after the 256-colour palette";
}

// Without widening the 64 x 32 picture is centred at 240 - 32 = 208 and 120 - 16 = 104. The last
// rectangle ends on the final pixel, 208 + 63 = 271 and 104 + 31 = 135, while the first one's
// lower edge is the row where the second begins, 128.
TEST_F(PicturesTexts, PictureUnscaledWithRectangles) {
    ready_picture();
    picture(300, 240, 120, 0x100, 0x20 | 0x800 | 0x400);
    const auto dl = list();
    ASSERT_GT(dl.size(), 8u);
    EXPECT_EQ(dl[7], (DlCommand{0xE3000C00, 0x00000000})) << "perspective correction off";
    EXPECT_EQ(rects_of(dl), (std::vector<Rect>{{208, 104, 271, 128}, {208, 128, 271, 135}}));
}

TEST_F(PicturesTexts, PicturePaletteByTexelSize) {
    // Each image is made with 16 colours, so the 256-entry load at 8 bits shows that the count
    // follows the texel size. The low bits of image_word0 are the row length in bytes less one: 64
    // texels take 32 bytes at 4 bits (0x1F) and 64 bytes at 8 bits (0x3F).
    const struct {
        uint8_t depth;
        bool tlut;
        uint32_t tlut_word, image_word0;
    } cases[] = {
        {4, true, 0x0703C000, 0xFD68001F}, // 16 colours, 4-bit strips (half the width)
        {8, true, 0x073FC000, 0xFD68003F}, // 256 colours, IA 8-bit strips
        {16, false, 0, 0xFD68001F},        // no palette, drawn as 4-bit
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.depth));
        w32(kCell, kList);
        make_image(kPicture, 64, 32, c.depth, 16);
        // File 300 is registered on the first pass only; later passes rewrite the image at the
        // same address.
        if (next_cache_entry == 0) ready_file(300, kPicture);
        picture(300, 100, 100, 0x100, 0x20);
        const auto dl = list();
        EXPECT_EQ(count_of(dl, 0xF0), c.tlut ? 1u : 0u);
        if (c.tlut) EXPECT_EQ(dl[5].w1, c.tlut_word);
        // The palette load takes six commands, so without it the strip's image command moves from
        // index 8 to index 2.
        const size_t image = c.tlut ? 8 : 2;
        ASSERT_GT(dl.size(), image);
        EXPECT_EQ(dl[image].w0, c.image_word0);
    }
}

TEST_F(PicturesTexts, PictureAnchorsTakeOneFlagPerAxis) {
    ready_picture();
    // The picture is drawn 96 x 32. Flag 0x100 moves it left by its full width (240 - 96 = 144)
    // and 0x800 by half (192); 0x200 moves it up by its full height (88) and 0x400 by half (104).
    // With both flags of an axis set, the shifts do not add up.
    const struct {
        uint32_t flags;
        int32_t x, y;
    } cases[] = {
        {0, 240, 120},     {0x100, 144, 120}, {0x800, 192, 120}, {0x900, 192, 120}, // 0x800 wins
        {0x200, 240, 88},  {0x400, 240, 104}, {0x600, 240, 104},                     // 0x400 wins
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.flags);
        w32(kCell, kList);
        picture(300, 240, 120, 0x100, c.flags);
        const auto q = quads_of(list());
        ASSERT_FALSE(q.empty());
        EXPECT_EQ(q[0].x0, c.x);
        EXPECT_EQ(q[0].y0, c.y);
    }
    // Half scale: 48 x 16, in two strips of 24 texel rows.
    w32(kCell, kList);
    picture(300, 0, 0, 0x80, 0);
    EXPECT_EQ(quads_of(list()), (std::vector<Quad>{{0, 0, 48, 12, 0, 0, 63, 23}, {0, 12, 48, 16, 0, 24, 63, 31}}));
}

// ---- texts with rectangles ----------------------------------------------------------

TEST_F(PicturesTexts, RectangleTextOfANumberedText) {
    rectangle_text(kTextNumber, 100, 50, 257, 0xABCD0012, 0);
    ASSERT_EQ(calls_to(kTextBuilder).size(), 1u);
    EXPECT_EQ(calls_to(kTextBuilder)[0].a0, 0xC0000005u) << "a number is tagged";
    // Only the low 16 bits of the style reach the text builder, so 0xABCD0012 arrives as 0x0012.
    EXPECT_EQ(calls_to(kTextBuilder)[0].a1, 0x0012u);
    auto expected = text_block();
    expected.push_back({0xE3000C00, 0});
    // 4-bit strip: 40-texel rows, half a byte each.
    expected.insert(expected.end(), {{0xFD680013, 0x00450000}, {0xF5680600, 0x07080200}, {0xE6000000, 0},
                                     {0xF4000000, 0x0704E03C}, {0xE7000000, 0}, {0xF5600600, 0x00080200},
                                     {0xF2000000, 0x0009C03C}});
    // Corners are in quarter pixels: 0x190 / 4 = 100 and 0xC8 / 4 = 50, up to 0x22C / 4 = 139 and
    // 0x104 / 4 = 65. The right edge follows the 40-texel image row, not the 36-pixel text width.
    expected.insert(expected.end(), {{0xE422C104, 0x001900C8}, {0xE1000000, 0}, {0xF1000000, 0x04000400}});
    EXPECT_EQ(list(), expected);

    // Flag 0x10 asks for the style with bit 15.
    w32(kCell, kList);
    rectangle_text(kTextNumber, 100, 50, 257, 0x12, 0x10);
    EXPECT_EQ(calls_to(kTextBuilder).back().a1, 0x8012u);
}

TEST_F(PicturesTexts, RectangleTextSquashAndAnchors) {
    // Drawn height (512 - squash) * H / 255, step H * 1024 / drawn height.
    const struct {
        // With H = 16, squash 0 gives 512 * 16 / 255 = 32 rows and step 16 * 1024 / 32 = 0x200;
        // squash 384 gives 8 rows and step 0x800. At 512 the height is 0 and could not divide the
        // step, so the list stops after eight commands of 8 bytes.
        int32_t squash;
        size_t rects;
        uint32_t step;
    } squashes[] = {{257, 1, 0x04000400}, {0, 1, 0x04000200}, {384, 1, 0x04000800}, {512, 0, 0}};
    for (const auto& c : squashes) {
        SCOPED_TRACE(c.squash);
        w32(kCell, kList);
        rectangle_text(kTextNumber, 100, 50, c.squash, 0, 0);
        const auto dl = list();
        EXPECT_EQ(rects_of(dl).size(), c.rects);
        if (c.rects != 0) EXPECT_EQ(dl.back(), (DlCommand{0xF1000000, c.step}));
        // A squash of 512 leaves no height: the block and the mode only.
        if (c.rects == 0) EXPECT_EQ(written(), 64u);
    }
    // Anchors combine: 36 x 16 text.
    const struct {
        // Unlike a picture's, these shifts add up, and they use the text width 36 rather than the
        // image width 40: 0x900 gives 200 - 18 - 36 = 146, and 0x600 gives 100 - 8 - 16 = 76.
        uint32_t flags;
        int32_t x, y;
    } anchors[] = {{0x800, 182, 100}, {0x100, 164, 100}, {0x900, 146, 100},
                   {0x400, 200, 92},  {0x200, 200, 84},  {0x600, 200, 76}};
    for (const auto& c : anchors) {
        SCOPED_TRACE(testing::Message() << std::hex << c.flags);
        w32(kCell, kList);
        rectangle_text(kTextNumber, 200, 100, 257, 0, c.flags);
        const auto r = rects_of(list());
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].ulx, c.x);
        EXPECT_EQ(r[0].uly, c.y);
    }
}

TEST_F(PicturesTexts, AnimatedModeZeroIsTheRectangleTextSquashedByTheLevel) {
    const struct {
        int32_t level;
        uint32_t flags;
        // Flag 0x20 ignores the level and uses 255, which still gives the natural height: (512 -
        // 255) * 16 / 255 = 16.
        int32_t squash;
    } cases[] = {{0, 0, 0}, {100, 0x800, 100}, {255, 0, 255}, {40, 0x20, 255}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.level << " flags " << std::hex << c.flags);
        w32(kCell, kList);
        rectangle_text(kTextNumber, 120, 60, c.squash, 0, c.flags);
        const auto direct = list();
        // The second drawing goes to its own list 0x8000 bytes further on, so the two can be
        // compared command by command.
        w32(kCell, kList + 0x8000);
        animated(kTextNumber, 120, 60, c.level, c.flags);
        EXPECT_EQ(read_display_list(rdram, kList + 0x8000, w32(kCell)), direct);
        EXPECT_EQ(U32(ctx.r29), kStackTop) << "the frame is released";
    }
}

TEST_F(PicturesTexts, AnimatedScaledModesShrinkAsTheLevelRises) {
    // 36 x 16 at (200, 100), centred.
    const struct {
        // The factor applies to both sides and is rounded down. At 320 / 255 the text is 45 x 20
        // and starts at 200 - 22 = 178 and 100 - 10 = 90; at 768 / 255 it is 108 x 48 and starts
        // at 146 and 76. These modes centre the text without any anchor flag.
        uint32_t mode;
        int32_t level;
        Quad quad;
    } cases[] = {
        {0x1000, 0, {178, 90, 223, 110, 0, 0, 35, 15}},   // 320 / 255
        {0x1000, 255, {182, 92, 218, 108, 0, 0, 35, 15}}, // 257 / 255
        {0x2000, 0, {146, 76, 254, 124, 0, 0, 35, 15}},   // 768 / 255
        {0x2000, 255, {182, 92, 218, 108, 0, 0, 35, 15}}, // 258 / 255
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.mode << std::dec << " level " << c.level);
        w32(kCell, kList);
        // The key must already carry the 0xC0000000 tag, because only mode 0 adds it to a plain
        // number.
        animated(0xC0000000 | kTextNumber, 200, 100, c.level, c.mode);
        const auto dl = list();
        ASSERT_GE(dl.size(), 12u);
        EXPECT_EQ(dl[0], kScaledSetUp);
        EXPECT_EQ(dl[1], kQuadSetUp);
        EXPECT_EQ(std::vector<DlCommand>(dl.begin() + 2, dl.begin() + 9), text_block());
        EXPECT_EQ(dl.back(), kScaledEnd);
        EXPECT_EQ(quads_of(dl), (std::vector<Quad>{c.quad}));
    }
}

TEST_F(PicturesTexts, ScaledTextWidths) {
    // 300 x 16 doubled is wider than 405: capped with its height alike
    // (32 * 405 / 600 = 21) before any level scaling; flag 0x20 leaves the
    // level out.
    make_text(0xC0000000 | 6, kTextRecord + 0x40, kTextImage, 304, 16, 300);
    // Flag 0x10 does the doubling. Halves are rounded down, so the capped 405 x 21 box starts 202
    // left of and 10 above the given point.
    call(func_800E9064, {kCell, 0xC0000006, 240, 100}, {255, 0, 0x10 | 0x20});
    auto q = quads_of(list());
    // The text is split over five quads, so its outer box runs from the first quad's top left to
    // the last one's bottom right.
    ASSERT_EQ(q.size(), 5u);
    EXPECT_EQ(q.front().x0, 240 - 202);
    EXPECT_EQ(q.front().y0, 100 - 10);
    EXPECT_EQ(q.back().x1, 240 - 202 + 405);
    EXPECT_EQ(q.back().y1, 100 - 10 + 21);
    // Styles with bit 15 are widened by 480/320: 36 -> 54.
    w32(kCell, kList);
    make_text(0xC0000000 | 7, kTextRecord + 0x80, kTextImage, 40, 16, 36);
    call(func_800E9064, {kCell, 0xC0000007, 100, 100}, {255, 0x8000, 0});
    q = quads_of(list());
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].x0, 100 - 27);
    EXPECT_EQ(q[0].x1, 100 + 27);
}

TEST_F(PicturesTexts, RevealedTexts) {
    // The level is a share of 255 applied to screen and texels separately. At 128, columns give 36
    // * 128 / 255 = 18 pixels showing 40 * 128 / 255 = 20 texels; rows give 8 of 16. With flag
    // 0x200 the text's top rows are drawn against the bottom edge, so the text seems to rise into
    // place.
    const struct {
        const char* name;
        int32_t level;
        uint32_t flags;
        std::vector<Quad> quads;
    } cases[] = {
        {"all columns", 255, 0, {{182, 92, 218, 108, 0, 0, 39, 15}}},
        {"half the columns from the left", 128, 0, {{182, 92, 200, 108, 0, 0, 19, 15}}},
        {"half the rows rising from the bottom", 128, 0x200, {{182, 100, 218, 108, 0, 0, 39, 7}}},
        {"level 0", 0, 0, {}},
        {"level 0, rows", 0, 0x200, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        w32(kCell, kList);
        animated(0xC0000000 | kTextNumber, 200, 100, c.level, 0x3000 | c.flags);
        const auto dl = list();
        ASSERT_GE(dl.size(), 10u);
        EXPECT_EQ(dl[0], kScaledSetUp);
        EXPECT_EQ(dl[1], kQuadSetUp);
        EXPECT_EQ(std::vector<DlCommand>(dl.begin() + 2, dl.begin() + 9), text_block());
        EXPECT_EQ(dl.back(), kScaledEnd);
        EXPECT_EQ(quads_of(dl), c.quads);
        if (c.quads.empty()) EXPECT_EQ(dl.size(), 10u) << "three G_DL and the block, nothing drawn";
    }
}

TEST_F(PicturesTexts, RevealedTextOfNoRowsOrColumnsDrawsNothing) {
    // Such a text would be divided by its row count or row length.
    make_text(0xC0000000 | 8, kTextRecord + 0x40, kTextImage, 40, 0, 36);
    make_text(0xC0000000 | 9, kTextRecord + 0x80, kTextImage, 0, 16, 36);
    // Each key is paired with the direction that would divide by its zero: text 8 has no rows and
    // is revealed by rows, text 9 has an empty image row and is revealed by columns. The set-ups,
    // block and end are still written.
    for (const auto& [key, flags] : {std::pair{0xC0000008u, 0x200u}, std::pair{0xC0000009u, 0u}}) {
        SCOPED_TRACE(testing::Message() << std::hex << key);
        w32(kCell, kList);
        call(func_800E92C0, {kCell, key, 200, 100}, {255, 0, flags});
        auto expected = std::vector<DlCommand>{kScaledSetUp, kQuadSetUp};
        for (const auto& c : text_block()) expected.push_back(c);
        expected.push_back(kScaledEnd);
        EXPECT_EQ(list(), expected);
    }
}

TEST_F(PicturesTexts, NothingIsDrawnWhileAResourceIsMissing) {
    ready_picture();
    // An unchanged kCell means not even a set-up command was written, unlike a text revealed at
    // level 0, which still writes ten. The scale 0x10000 counts as 0 because its low 16 bits are
    // zero.
    const struct {
        const char* name;
        std::function<void()> draw;
    } cases[] = {
        {"picture still loading", [&] { picture(301, 10, 10, 0x100, 0); }},
        {"picture of scale 0", [&] { picture(300, 10, 10, 0x10000, 0); }},
        {"rectangle text", [&] { rectangle_text(77, 10, 10, 257, 0, 0); }},
        {"animated, mode 0", [&] { animated(77, 10, 10, 10, 0); }},
        {"animated, mode 0x1000", [&] { animated(77, 10, 10, 10, 0x1000); }},
        {"animated, mode 0x2000", [&] { animated(77, 10, 10, 10, 0x2000); }},
        {"animated, mode 0x3000", [&] { animated(77, 10, 10, 10, 0x3000); }},
        // The scaled modes pass a number on untagged: it names a ROM file.
        {"animated text number in a scaled mode", [&] { animated(kTextNumber, 10, 10, 10, 0x1000); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        w32(kCell, kList);
        c.draw();
        EXPECT_EQ(w32(kCell), kList) << describe_display_list(rdram, kList, w32(kCell));
        EXPECT_EQ(U32(ctx.r29), kStackTop);
    }
}

// Mode 0's path and the common end, entered in the animated text's frame,
// finish the routine as a whole run does.
TEST_F(PicturesTexts, AnimatedTextEntriesFinishLikeAFullRun) {
    animated(kTextNumber, 120, 60, 30, 0x400);
    const auto whole = list();
    ASSERT_FALSE(whole.empty());

    const uint32_t other = kList + 0x8000;
    w32(kCell, other);
    reset_context();
    // Level, style and flags belong to the caller's stack area, above the frame pushed next; they
    // match the arguments of the full run.
    stack_word(16, 30), stack_word(20, 0), stack_word(24, 0x400);
    const uint32_t frame = push_frame(anim::kSize);
    frame_word(anim::kCallerCell, kCell);
    frame_word(anim::kKey, kTextNumber);
    frame_word(anim::kX, 120);
    frame_word(anim::kY, 60);
    // The frame keeps its own copy of the list position. It has to start at the same address as
    // the word at kCell, since the end of the routine overwrites that word with the copy.
    frame_word(anim::kCell, other);
    frame_word(anim::kRa, 0x80001234);
    ASSERT_TRUE(run(func_800E96E4));
    EXPECT_EQ(read_display_list(rdram, other, w32(kCell)), whole);
    // Leaving must release exactly kSize bytes and reload the return address from the frame, as
    // this entry skips the code that would have saved it.
    EXPECT_EQ(U32(ctx.r29), frame + anim::kSize);
    EXPECT_EQ(U32(ctx.r31), 0x80001234u);

    // The common end alone stores the local position.
    reset_context();
    push_frame(anim::kSize);
    frame_word(anim::kCallerCell, kCell);
    // No drawing happens here, so the address found in kCell afterwards can only have come from
    // the frame.
    frame_word(anim::kCell, 0x80260008);
    frame_word(anim::kRa, 0x80001234);
    ASSERT_TRUE(run(func_800E984C));
    EXPECT_EQ(w32(kCell), 0x80260008u);
    EXPECT_EQ(U32(ctx.r29), kStackTop);
}

} // namespace
