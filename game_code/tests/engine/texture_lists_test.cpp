// Texture-load and fill display lists: the textured and translucent material
// words for 8- and 4-bit textures, the cull prefix, image records and their
// release, screen images as tiled rectangles with a narrow last column, node
// blocks that hold the list they receive, the full-screen cover and the
// light colours with the tint flag.
#include "texture_fixture.hpp"

// Runs the routines on records, image files and nodes placed in the emulated memory, then reads
// the display lists they leave as pairs of words and compares them command by command. The
// material tests fill one draw record by hand and read the list at a fixed address, while the
// image, node and cover tests follow the address the routine stored. Tests that check the heap
// count, or let a routine make its own block, call serve() first, because it loads the files and
// sets the baseline. Two engine calls are replaced in SetUp, so a node gets a predictable slot
// address and the calls can be counted.
GAME_DECL(8000D5FC);
GAME_DECL(8000DCA4);
GAME_DECL(8000E5C0);
GAME_DECL(8000E5FC);
GAME_DECL(8000E674);
GAME_DECL(8000ECD4);
GAME_DECL(8000F8D0);
GAME_DECL(8000FCC8);

namespace {

using namespace game_test;
using List = std::vector<DlCommand>;

// The words every texture load shares, for the palette at kPalette and the
// texels of the file at kTexture.
const DlCommand kTlutMode{0xE3001001, 0x00008000};
// Holds kPalette without its top bit, as the address appears in the command; the test for image
// records subtracts 0x80000000 for the same reason.
const DlCommand kPaletteImage{0xFD100000, 0x00418000};
const DlCommand kTileSync{0xE8000000, 0};
// Tile 7 at texture memory word 256. Colour-indexed textures look up their palette in that upper
// half, so the texels loaded later at word 0 do not overwrite it.
const DlCommand kPaletteTile{0xF5000100, 0x07000000};
const DlCommand kLoadSync{0xE6000000, 0};
const DlCommand kPipeSync{0xE7000000, 0};
// The address is kTexture plus 8, past the file's header. The image is declared as 16-bit units
// whatever the texture's depth, so the block load counts halfwords and not texels.
const DlCommand kTexelImage{0xFD500000, 0x00410008};
const DlCommand kEnd{0xDF000000, 0};
const DlCommand kModeA{0xE200001C, 0x0F0A7008};
const DlCommand kOneCycleCombiner{0xFC15FE2B, 0xFFFFF3F9};
const DlCommand kTwoCycleCombiner{0xFC15FEA3, 0xF00FF23F};

// Adds the addresses and helpers for list tests; ScreenImages derives from it, so its tests also
// run with the two replaced calls.
class Lists : public TextureTest {
protected:
    static constexpr uint32_t kVertices = 0x80430000;
    static constexpr uint32_t kImage = 0x80450000;
    static constexpr uint32_t kPair = 0x80460000;
    static constexpr uint32_t kNode = 0x80470000;
    static constexpr uint32_t kSlot = 0x80478000;

    void SetUp() override {
        TextureTest::SetUp();
        f64(kTexelCentre, 0.5);
        // Gives a node a slot when its first slot word is still zero and leaves an existing one
        // alone. The slot keeps the node's offset, so a node at kNode + 0x100 gets kSlot + 0x100
        // and two nodes never share one.
        fake(0x800018D4, [this](uint8_t*, zarnet_context* c) {
            if (w32(U32(c->r4) + kNodeFirstSlot) == 0) w32(U32(c->r4) + kNodeFirstSlot, kSlot + U32(c->r4) - kNode);
        });
        // Replaced with no behaviour of its own; the tests look at how often it is called.
        fake(0x8000186C);
    }

    // Leaves the vertex pointer at zero, so a list has no cull command unless the test also calls
    // vertices(). A geometry of zero makes the list end with G_ENDDL instead of branching.
    void record(uint32_t log_w, uint32_t log_h, bool eight, uint32_t geometry) {
        for (uint32_t i = 0; i < kRecordSize; i += 4) w32(kRecordA + i, 0);
        put_bytes(kTexture, texture_file(log_w, log_h, eight, [](uint32_t, uint32_t) { return uint8_t(0); }, 2, 1));
        w32(kRecordA + kRecordTexels, kTexture);
        w32(kRecordA + kRecordPalette, kPalette);
        w32(kRecordA + kRecordMaterial, kMaterial);
        w32(kRecordA + kRecordGeometry, geometry);
    }
    void vertices(uint8_t count, uint8_t first) {
        w32(kRecordA + kRecordVertices, kVertices);
        w8(kRecordA + kRecordVertexCount, count);
        w8(kRecordA + kRecordFirstVertex, first);
    }
    // Usable bytes of a heap block. The word 12 bytes before the block counts 16-byte units with
    // the header's own unit included, so 49 units give (49 - 1) x 16 = 768 bytes.
    uint32_t block_room(uint32_t block) const { return (w32(block - 12) - 1) * 16; }
};

// ---- materials ---------------------------------------------------------------------------------

TEST_F(Lists, TexturedMaterialOfAnEightBitTexture) {
    record(6, 5, true, kGeometry); // 64 x 32, cms 2, cmt 1
    for (const bool tint : {false, true}) {
        w16(kTintFlag, tint ? 1 : 0);
        // With a second argument of 0 the list opens with the three mode commands; the four-bit
        // test passes 1 and its lists start at kTlutMode.
        call(func_8000E674, {kRecordA, 0});
        const List want = {
            kModeA,
            tint ? kTwoCycleCombiner : kOneCycleCombiner,
            {0xE3000A01, tint ? 0x00100000u : 0u},
            kTlutMode,
            kPaletteImage,
            kTileSync,
            kPaletteTile,
            kLoadSync,
            {0xF0000000, 0x073FC000}, // 256 entries
            kPipeSync,
            kTexelImage,
            {0xF5500000, 0x07054260}, // cmt 1, maskt 5, cms 2, masks 6
            kLoadSync,
            {0xF3000000, 0x073FF100}, // 1,024 words, dxt 256
            kPipeSync,
            {0xF5481000, 0x00054260}, // line 8
            {0xF2000000, 0x000FC07C},
            {0xDE010000, 0x00428000},
        };
        // The closing branch to the geometry is part of the comparison, because list_at keeps the
        // command it stops on.
        EXPECT_EQ(list_at(kMaterial), want) << "tint " << tint;
    }
    // record() sets neither size, so 64 and 32 have to come from the call.
    EXPECT_EQ(w16(kRecordA + kRecordWidth), 64u);
    EXPECT_EQ(w16(kRecordA + kRecordHeight), 32u);
}

TEST_F(Lists, FourBitMaterialsAndTheCullPrefix) {
    // Without geometry there is nothing to branch to, so these lists end in kEnd.
    record(5, 5, false, 0); // 32 x 32
    struct Case {
        uint8_t count, first;
        bool with_vertices;
        bool culls;
    };
    // Eight vertices are the largest count here that still gets a cull command; nine get none. A
    // record without a vertex pointer gets none either.
    const Case cases[] = {{4, 2, true, true}, {8, 0, true, true}, {9, 0, true, false}, {4, 2, false, false}};
    for (const Case& c : cases) {
        // The record is shared by the cases, so the pointer written by an earlier one has to be
        // cleared before a case without vertices runs.
        w32(kRecordA + kRecordVertices, 0);
        if (c.with_vertices) vertices(c.count, c.first);
        call(func_8000E674, {kRecordA, 1});
        const List got = list_at(kMaterial);
        const size_t at = c.culls ? 1 : 0;
        // Fifteen is the 18 commands of the eight-bit list less its three mode commands. A cull
        // command adds one in front and shifts the later indices by `at`.
        ASSERT_EQ(got.size(), 15 + at) << int(c.count);
        if (c.culls) {
            // Vertex numbers are doubled in the command. Count 4 and first 2 give 0x03000004 and
            // (4 + 2) x 2 = 12.
            EXPECT_EQ(got[0], (DlCommand{0x03000000u | c.first * 2u, uint32_t(c.count + c.first) * 2u}));
        }
        EXPECT_EQ(got[at], kTlutMode) << int(c.count);
        EXPECT_EQ(got[at + 5], (DlCommand{0xF0000000, 0x0703C000})) << "16 entries";
        // Four bits a texel make 32 x 32 / 2 = 512 bytes, or 256 halfwords, stored as 255. A row
        // is two 64-bit words, so dxt is 2,048 / 2 = 1,024 and the line field below is 2.
        EXPECT_EQ(got[at + 10], (DlCommand{0xF3000000, 0x070FF400})) << "256 words, dxt 1,024";
        EXPECT_EQ(got[at + 12], (DlCommand{0xF5400400, 0x00054250}));
        EXPECT_EQ(got[at + 13], (DlCommand{0xF2000000, 0x0007C07C}));
        EXPECT_EQ(got.back(), kEnd);
    }
}

TEST_F(Lists, TranslucentMaterialIsOneCycleWithPrimitiveAlpha) {
    record(5, 5, false, 0);
    vertices(3, 0);
    // The tint flag would switch the textured material to two cycles. Setting it here shows that
    // the translucent list keeps its one-cycle mode.
    w16(kTintFlag, 1);
    call(func_8000ECD4, {kRecordA});
    const List got = list_at(kMaterial);
    // One cull command and four mode commands come before the same 15 commands as in the four-bit
    // lists, so the palette count sits at 5 + 5 and the final tile at 5 + 12.
    ASSERT_EQ(got.size(), 20u);
    EXPECT_EQ(List(got.begin(), got.begin() + 6), (List{{0x03000000, 6},
                                                        {0xE200001C, 0x00504240},
                                                        {0xFA000000, 0x000000D0},
                                                        {0xFCFFB3FF, 0xFF64FE7F},
                                                        {0xE3000A01, 0},
                                                        kTlutMode}));
    EXPECT_EQ(got[10], (DlCommand{0xF0000000, 0x0703C000}));
    EXPECT_EQ(got[17], (DlCommand{0xF5400400, 0x00054250}));
}

TEST_F(Lists, ARecordWithoutATextureOrListGetsNoMaterial) {
    record(5, 5, false, 0);
    w32(kRecordA + kRecordTexels, 0);
    // A marker where the list would go: if either routine wrote a list despite the missing
    // texture, its first word would replace it.
    w32(kMaterial, 0x12345678);
    // Taken before the calls, so that a write through a zero list pointer would show up as a
    // difference in these bytes.
    const std::vector<uint8_t> low = bytes_at(0x80000000, 64);
    call(func_8000E674, {kRecordA, 0});
    call(func_8000ECD4, {kRecordA});
    EXPECT_EQ(w32(kMaterial), 0x12345678u);
    w32(kRecordA + kRecordTexels, kTexture);
    w32(kRecordA + kRecordMaterial, 0);
    call(func_8000E674, {kRecordA, 0});
    EXPECT_EQ(bytes_at(0x80000000, 64), low) << "nothing written at address 0";
}

// ---- image records ----------------------------------------------------------------------------

TEST_F(Lists, ImageRecordsLoadTheirFilesAndReleaseThem) {
    // The exclusive or gives neighbouring rows different contents, so texels copied to the wrong
    // row or column would not match the file.
    const auto texture = texture_file(5, 5, false, [](uint32_t x, uint32_t y) { return uint8_t((x ^ y) & 15); });
    files.stored(900, texture);
    files.packed(901, palette_file({0x5511, 0x0001, 0xFFFE}));
    serve();
    for (uint32_t i = 0; i < 20; i += 4) w32(kImage + i, 0);
    // Has to be set before the load, because the palette is greyed as it is brought in.
    w16(kGreyMode, 1);

    call(func_8000D5FC, {kImage, 900, 0});
    EXPECT_EQ(heap_in_use(), baseline) << "both files are needed";
    call(func_8000D5FC, {kImage, 900, 901});
    EXPECT_EQ(w16(kImage + kImageWidth), 32u);
    EXPECT_EQ(w16(kImage + kImageHeight), 32u);
    EXPECT_EQ(w32(kImage + kImageFileSize), uint32_t(texture.size()));
    // The addresses are read back because the heap chooses them; the list is then checked against
    // these values and not against constants.
    const uint32_t t = w32(kImage + kImageTexels), p = w32(kImage + kImagePalette), list = w32(kImage + kImageList);
    EXPECT_EQ(bytes_at(t, uint32_t(texture.size())), texture);
    // 0x5511 has channels 10, 20 and 8 with the low bit set: (10 + 20 x 0.5 + 8 x 0.25) x 0.5 =
    // 11, and 11 in all three channels with that bit gives 0x5AD7.
    EXPECT_EQ(halves_at(p, 3), (std::vector<uint16_t>{0x5AD7, 0x0001, 0xD6B4})) << "greyed in grey mode";
    // The block must have room for 24 commands, 192 bytes, although this list uses 18.
    EXPECT_GE(block_room(list), 24u * 8);
    // Three blocks are held: the texture, the palette and the list.
    EXPECT_EQ(heap_in_use(), baseline + 3);
    const List got = list_at(list);
    ASSERT_EQ(got.size(), 18u);
    EXPECT_EQ(List(got.begin(), got.begin() + 4),
              (List{kModeA, kOneCycleCombiner, {0xE3000A01, 0}, kTlutMode}));
    EXPECT_EQ(got[4], (DlCommand{0xFD100000, p - 0x80000000}));
    EXPECT_EQ(got[10], (DlCommand{0xFD500000, t + 8 - 0x80000000}));
    EXPECT_EQ(got[13], (DlCommand{0xF3000000, 0x070FF400}));
    EXPECT_EQ(got.back(), kEnd);

    // Release has to return all three blocks and zero the words, so that the same record can be
    // loaded again below.
    call(func_8000DCA4, {kImage});
    EXPECT_EQ(heap_in_use(), baseline);
    for (uint32_t word : {kImageFileSize, kImageList, kImageTexels, kImagePalette}) EXPECT_EQ(w32(kImage + word), 0u);

    // A palette the heap cannot hold: what was taken goes back.
    fail_after[6] = 0;
    // Six is the byte size of the three-entry palette, so requests of that size are refused while
    // the much larger texture request is served.
    call(func_8000D5FC, {kImage, 900, 901});
    EXPECT_EQ(w32(kImage + kImageFileSize), 0u);
    EXPECT_EQ(heap_in_use(), baseline);
}

// ---- screen images ------------------------------------------------------------------------------

class ScreenImages : public Lists {
protected:
    // A texture file header of width x height texels (and texels behind it).
    void pair(uint32_t width, uint32_t height, bool eight) {
        // Sizes are stored less one, so 40 x 20 becomes 39 and 19. Unlike texture_file, this
        // helper takes widths that are not powers of two, which the narrow last tile needs.
        put_bytes(kTexture, {uint8_t(width - 1), uint8_t(height - 1), uint8_t(eight ? 1 : 0), 0, 0, 0, 7, 7});
        w32(kPair + kPairTexels, kTexture);
        w32(kPair + kPairPalette, kPalette);
    }
    void node(uint32_t n) {
        // A zero display list word is what makes the next draw allocate a block for the node, so a
        // fresh node must be cleared first.
        for (uint32_t i = 0; i < 0x20; i += 4) w32(n + i, 0);
    }
    void draw(uint32_t n, uint32_t pair_record, float x, float y) {
        // The coordinates travel in integer registers, so the floats are passed as their bit
        // patterns.
        call(func_8000F8D0,
             {n, pair_record, game_code::float_to_bits(x), game_code::float_to_bits(y)});
    }
    struct Rect {
        uint32_t ulx, uly, lrx, lry;
        bool operator==(const Rect&) const = default;
    };
    static std::vector<Rect> rects(const List& list) {
        std::vector<Rect> out;
        for (const DlCommand& c : list) {
            // Picks out the texture rectangle commands. Their coordinates carry two fraction bits,
            // which the shifts by 14 and 2 drop: 0x0C80A0 in the first word is a right edge of 50
            // and a bottom edge of 40.
            if (c.w0 >> 24 != 0xE4) continue;
            out.push_back({(c.w1 >> 14) & 0x3FF, (c.w1 >> 2) & 0x3FF, (c.w0 >> 14) & 0x3FF, (c.w0 >> 2) & 0x3FF});
        }
        return out;
    }
};

TEST_F(ScreenImages, TilesCoverTheImageWithANarrowLastColumn) {
    serve();
    pair(40, 20, true);
    node(kNode);
    draw(kNode, kPair, 10.0f, 20.0f);
    const uint32_t list = w32(kNode + kNodeDisplayList);
    ASSERT_NE(list, 0u);
    EXPECT_EQ(w32(kNode + kNodeFirstSlot), kSlot);
    EXPECT_EQ(w8(kNode + kNodeSkipColours), 1u);
    ASSERT_EQ(calls_to(0x800018D4).size(), 1u);
    EXPECT_EQ(calls_to(0x800018D4)[0].a1, 0u);
    EXPECT_EQ(calls_to(0x8000186C).size(), 1u);

    const List got = list_at(list);
    // Eleven setup commands, ten for each of the two tiles and four to restore the modes and end
    // the list.
    ASSERT_EQ(got.size(), 11u + 20 + 4);
    // The 35 commands need 280 bytes, so a block sized from x = 10 alone would be far too short.
    EXPECT_GE(block_room(list), got.size() * 8) << "the block holds the list even though x x 8 is 80 bytes";
    EXPECT_EQ(List(got.begin(), got.begin() + 11), (List{kModeA,
                                                         {0xFCFFFFFF, 0xFFFCF279},
                                                         {0xE3000A01, 0},
                                                         {0xE3001201, 0},
                                                         {0xE3000C00, 0},
                                                         kPaletteImage,
                                                         kTileSync,
                                                         kPaletteTile,
                                                         kLoadSync,
                                                         {0xF0000000, 0x073FC000},
                                                         kPipeSync}));
    EXPECT_EQ(List(got.end() - 4, got.end()),
              (List{kPipeSync, {0xE3000C00, 0x00080000}, {0xE3001201, 0x00002000}, kEnd}));
    // Eight-bit tiles are 32 texels wide: the first covers 10 to 42, and the remaining 8 columns
    // end at 10 + 40 = 50.
    EXPECT_EQ(rects(got), (std::vector<Rect>{{10, 20, 42, 40}, {42, 20, 50, 40}}))
        << "the second tile stops at the image's right edge";
    // The second tile loads columns 31-39 and rows 0-19 (one texel into its neighbour).
    EXPECT_EQ(List(got.begin() + 21, got.begin() + 31), (List{{0xFD480027, 0x80410008},
                                                              {0xF5480400, 0x07080200},
                                                              kLoadSync,
                                                              {0xF407C000, 0x0709C04C},
                                                              kPipeSync,
                                                              {0xF5480400, 0x00080200},
                                                              {0xF207C000, 0x0009C04C},
                                                              {0xE40C80A0, 0x000A8050},
                                                              {0xE1000000, 0x03F0FFF0},
                                                              {0xF1000000, 0x04000400}}));
}

TEST_F(ScreenImages, FourBitImagesLoadHalfWidthRows) {
    serve();
    pair(100, 10, false);
    node(kNode);
    draw(kNode, kPair, 0.0f, 0.0f);
    const List got = list_at(w32(kNode + kNodeDisplayList));
    ASSERT_EQ(got.size(), 11u + 2 * 10 + 4) << "64-texel tiles";
    EXPECT_EQ(got[9], (DlCommand{0xF0000000, 0x0703C000}));
    // The texels are loaded as bytes, so 100 texels are an image 50 bytes wide, stored as 0x31.
    // The load takes bytes 0 to 32, and the tile is then redeclared as four-bit with columns 0 to
    // 64, one past the 64 it draws.
    EXPECT_EQ(List(got.begin() + 11, got.begin() + 18), (List{{0xFD480031, 0x80410008},
                                                              {0xF5480A00, 0x07080200},
                                                              kLoadSync,
                                                              {0xF4000000, 0x07080024},
                                                              kPipeSync,
                                                              {0xF5400A00, 0x00080200},
                                                              {0xF2000000, 0x00100024}}));
    EXPECT_EQ(rects(got), (std::vector<Rect>{{0, 0, 64, 10}, {64, 0, 100, 10}}));
}

TEST_F(ScreenImages, NodeBlocksHoldTheListTheyReceive) {
    serve();
    // x = 0 without an image: the end command lies inside the node's own block.
    node(kNode);
    // A pair address of 0 means no image, which leaves a list of one end command.
    draw(kNode, 0, 0.0f, 0.0f);
    const uint32_t empty = w32(kNode + kNodeDisplayList);
    ASSERT_NE(empty, 0u);
    EXPECT_GE(block_room(empty), 8u);
    EXPECT_EQ(list_at(empty), (List{kEnd}));

    // A block made for a short list: a later image that would overrun it
    // leaves just the end command, and the bytes behind the block are untouched.
    constexpr uint32_t kSecond = kNode + 0x100;
    node(kSecond);
    draw(kSecond, 0, 2.0f, 0.0f);
    const uint32_t small = w32(kSecond + kNodeDisplayList);
    const uint32_t room = block_room(small);
    ASSERT_LT(room, 100u);
    // Taken before the second draw, so that an overrun of the 280-byte list past the block would
    // change these bytes.
    const std::vector<uint8_t> behind = bytes_at(small + room, 32);
    pair(40, 20, true);
    draw(kSecond, kPair, 2.0f, 0.0f);
    EXPECT_EQ(w32(kSecond + kNodeDisplayList), small) << "made once";
    EXPECT_EQ(list_at(small), (List{kEnd}));
    EXPECT_EQ(bytes_at(small + room, 32), behind);
    // Three draws on two nodes make two calls: the third draw finds its node already set up.
    EXPECT_EQ(calls_to(0x8000186C).size(), 2u);
}

// ---- cover and light colours --------------------------------------------------------------------

TEST_F(ScreenImages, TheCoverFillsTheScreenInSixtyRectangles) {
    serve();
    node(kNode);
    // Red is passed as 0x110 and arrives in the colour word as 0x10, so just its low byte counts.
    call(func_8000FCC8, {kNode, 0x110, 0x22, 0x33}, {0x44});
    const uint32_t list = w32(kNode + kNodeDisplayList);
    ASSERT_NE(list, 0u);
    // 768 bytes hold 96 commands, more than the 67 this list uses.
    EXPECT_EQ(block_room(list), 768u);
    // The bit pattern of the float -60000.
    EXPECT_EQ(w32(kSlot + kSlotDepthInput), 0xC76A6000u);
    EXPECT_EQ(w8(kNode + kNodeSkipColours), 1u);
    const List got = list_at(list);
    ASSERT_EQ(got.size(), 67u);
    EXPECT_EQ(List(got.begin(), got.begin() + 5), (List{kPipeSync,
                                                        {0xFA000000, 0x10223344},
                                                        {0xE200001C, 0x00504240},
                                                        {0xFCFFFFFF, 0xFFFDF6FB},
                                                        {0xE3000A01, 0}}));
    EXPECT_EQ(got[5], (DlCommand{0xF677C010, 0}));
    EXPECT_EQ(got[64], (DlCommand{0xF677C3C0, 944}));
    EXPECT_EQ(List(got.end() - 2, got.end()), (List{kPipeSync, kEnd}));

    // Later calls rewrite the same block.
    w32(kSlot + kSlotDepthInput, 0);
    // The slot's depth word was zeroed just above and must stay zero: it is written when the node
    // is set up, not on later calls.
    call(func_8000FCC8, {kNode, 1, 2, 3}, {4});
    EXPECT_EQ(w32(kNode + kNodeDisplayList), list);
    // Offset 12 is the second word of the second command, the primitive colour.
    EXPECT_EQ(w32(list + 12), 0x01020304u);
    EXPECT_EQ(w32(kSlot + kSlotDepthInput), 0u);
}

TEST_F(Lists, LightColoursSwitchTheTint) {
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> set;
    // Copies the four colour bytes while the call is running, so the checks do not depend on what
    // that memory holds after the routine returns.
    fake(0x80001C00, [&](uint8_t*, zarnet_context* c) { set.push_back({U32(c->r4), bytes_at(U32(c->r5), 4)}); });
    call(func_8000E5C0, {0x110, 20, 30, 40});
    EXPECT_EQ(w16(kTintFlag), 1u);
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(set[0], (std::pair<uint32_t, std::vector<uint8_t>>{0, {0x10, 20, 30, 40}}));
    set.clear();
    // Turning the tint off also resets four light slots to the same neutral colour, where the call
    // above set just slot 0.
    call(func_8000E5FC, {});
    EXPECT_EQ(w16(kTintFlag), 0u);
    ASSERT_EQ(set.size(), 4u);
    for (uint32_t slot = 0; slot < 4; ++slot) {
        EXPECT_EQ(set[slot], (std::pair<uint32_t, std::vector<uint8_t>>{slot, {128, 128, 128, 255}}));
    }
    // Register 29 is the stack pointer; it must be back at its starting value after the calls.
    EXPECT_EQ(reg(29), kStackTop) << "the frame is given back";
}

} // namespace
