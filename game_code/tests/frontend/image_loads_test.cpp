// Image resources and colour-index texture loads: the 13-command load with
// its block limits and wrap settings, band and text image loads, counted
// offset tables, the routines that no game code calls and the entries that
// continue a loader in its frame.
#include "drawing_fixture.hpp"
#include "game_code/ovl_a_frames.hpp"
#include "zarnet/overlays.hpp"

// Checks the display-list words that the overlay's image and text loaders write, by running one
// loader on a prepared resource and comparing the commands it appended. The word at kCell holds
// the list's write position: a loader appends there and moves it on, and setting it back to kList
// starts the next case with an empty list. A resource becomes visible to a loader through
// ready_file() or make_text(); for an unknown number the loader must return 0 and leave the
// position alone.
GAME_DECL(800F0774);
GAME_DECL(800F07B4);
GAME_DECL(800F07C8);
GAME_DECL(800F1190);
GAME_DECL(800F11EC);
GAME_DECL(800F15DC);
GAME_DECL(800F1A88);
GAME_DECL(800F1CAC);
GAME_DECL(800F1EB8);
GAME_DECL(800F1ED8);
GAME_DECL(800F1F30);
GAME_DECL(800F1FD8);
GAME_DECL(800F2034);
GAME_DECL(800F20BC);
GAME_DECL(800F20C0);
GAME_DECL(800F2160);
GAME_DECL(800F21D4);
GAME_DECL(800F2298);
GAME_DECL(800F238C);
GAME_DECL(800F246C);
GAME_DECL(800F25B4);
GAME_DECL(800F25DC);
GAME_DECL(800F25F4);
GAME_DECL(800F260C);
GAME_DECL(800F282C);
GAME_DECL(800F2978);
GAME_DECL(800F2A40);
GAME_DECL(800F2AAC);

namespace {

using namespace drawing_test;
namespace image_frame = game_code::ovl_a_frames::image_load;
namespace text_frame = game_code::ovl_a_frames::text_load;

// The images built here begin with 16 bytes of header, followed by the palette at two bytes a
// colour and then the texels. With 256 colours the texels start at +0x210, with 16 colours at
// +0x30.
constexpr uint32_t kImage = 0x80400000;
constexpr uint32_t kTextRecord = 0x80410000;
constexpr uint32_t kTextImage = 0x80450000;

class ImageLoads : public DrawingTest {
protected:
    // The G_LOADBLOCK second word of a load: {lrs, dxt}.
    static std::pair<uint32_t, uint32_t> block_of(const std::vector<DlCommand>& dl) {
        for (const auto& c : dl) {
            // The first word matches when both start coordinates are zero. The second holds lrs in
            // bits 12 to 23 and dxt in bits 0 to 11.
            if (c.w0 == 0xF3000000) return {(c.w1 >> 12) & 0xFFF, c.w1 & 0xFFF};
        }
        // A marker that none of the expected pairs uses, so a list without a block load fails the
        // comparison visibly.
        return {0xBAD, 0xBAD};
    }
};

TEST_F(ImageLoads, ColourIndexLoadOfEightAndFourBitImages) {
    // 32 x 32 8-bit texels, 256 colours.
    make_image(kImage, 32, 32, 8, 256);
    // File number 400 now finds this image. 401 is never made ready and stands for a resource
    // still loading.
    ready_file(400, kImage);
    EXPECT_EQ(call(func_800F1F30, {kCell, 400}), int32_t(kImage));
    // The addresses lose their 0x80000000. The load takes 32 * 32 = 1024 bytes, or 512 units of 16
    // bits, so lrs is 511 (0x1FF). A row is four 64-bit words, so dxt is 2048 / 4 = 512 (0x200).
    // The palette count is likewise one less than 256, and the tile size is 31 * 4 = 0x7C in
    // quarter texels.
    const std::vector<DlCommand> eight = {
        {0xFD100000, 0x00400010}, {0xE8000000, 0}, {0xF5000100, 0x07000000}, {0xE6000000, 0},
        {0xF0000000, 0x073FC000}, {0xE7000000, 0}, {0xFD500000, 0x00400210}, {0xF5500000, 0x07000000},
        {0xE6000000, 0}, {0xF3000000, 0x071FF200}, {0xE7000000, 0}, {0xF5480800, 0}, {0xF2000000, 0x0007C07C}};
    EXPECT_EQ(list(), eight);

    // The same with 4-bit texels and 16 colours.
    make_image(kImage, 32, 32, 4, 16);
    w32(kCell, kList);
    EXPECT_EQ(call(func_800F1F30, {kCell, 400}), int32_t(kImage));
    // Half the bytes: 256 units give lrs 0xFF, two words a row give dxt 0x400 and a tile line of
    // 2, and 16 colours give 15 in the palette load.
    const std::vector<DlCommand> four = {
        {0xFD100000, 0x00400010}, {0xE8000000, 0}, {0xF5000100, 0x07000000}, {0xE6000000, 0},
        {0xF0000000, 0x0703C000}, {0xE7000000, 0}, {0xFD500000, 0x00400030}, {0xF5500000, 0x07000000},
        {0xE6000000, 0}, {0xF3000000, 0x070FF400}, {0xE7000000, 0}, {0xF5400400, 0}, {0xF2000000, 0x0007C07C}};
    EXPECT_EQ(list(), four);

    // Not loaded yet: nothing written, v0 = 0.
    w32(kCell, kList);
    EXPECT_EQ(call(func_800F1F30, {kCell, 401}), 0);
    EXPECT_EQ(w32(kCell), kList);
}

TEST_F(ImageLoads, BlockLimits) {
    // lrs is the number of 16-bit units less one, at most 2047. 6 x 10 bytes are 30 units, hence
    // 29. dxt is 2048 divided by the whole 64-bit words in a row, rounded up: 200 four-bit texels
    // hold 12 whole words, and 2048 / 12 gives 171. A row shorter than one word counts as one,
    // which also avoids a division by zero.
    const struct {
        uint8_t depth;
        uint16_t w, h;
        uint32_t lrs, dxt;
    } cases[] = {
        {8, 6, 10, 29, 2048},     // narrower than 8: dxt 2048
        {4, 12, 10, 29, 2048},    // narrower than 16
        {8, 8, 1, 3, 2048},
        {8, 128, 80, 2047, 128},  // 10,240 texel bytes: the block stops at 2048 units
        {4, 200, 100, 2047, 171},
        {4, 16, 2, 7, 2048},
    };
    // The number is tied to the address once; the loop then rebuilds the image in place at that
    // same address.
    make_image(kImage, 1, 1, 8, 0);
    ready_file(400, kImage);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.depth) << "-bit " << c.w << " x " << c.h);
        make_image(kImage, c.w, c.h, c.depth, 0);
        w32(kCell, kList);
        call(func_800F1F30, {kCell, 400});
        EXPECT_EQ(block_of(list()), std::make_pair(c.lrs, c.dxt));
    }
}

TEST_F(ImageLoads, WrapSettingsGoToBothTiles) {
    make_image(kImage, 32, 32, 8, 256);
    ready_file(400, kImage);
    // Arguments 2 and 1 are the s and t wrap modes, while 5 and 6 on the stack are the s and t
    // masks. Four different numbers expose a swapped pair.
    EXPECT_EQ(call(func_800F1FD8, {kCell, 400, 2, 1}, {5, 6}), int32_t(kImage));
    const auto dl = list();
    ASSERT_EQ(dl.size(), 13u);
    // 0x58250 is made of t mode 1 << 18, t mask 6 << 14, s mode 2 << 8 and s mask 5 << 4. The load
    // tile and the drawing tile must carry the same bits.
    EXPECT_EQ(dl[7], (DlCommand{0xF5500000, 0x07058250}));
    EXPECT_EQ(dl[11], (DlCommand{0xF5480800, 0x00058250}));
    EXPECT_EQ(U32(ctx.r29), kStackTop);
    // The rest is the plain load's.
    const auto wrapped = dl;
    w32(kCell, kList);
    call(func_800F1F30, {kCell, 400});
    auto plain = list();
    // Adding the bits to the plain load and comparing whole lists proves that the other eleven
    // commands don't depend on the wrap settings.
    plain[7].w1 |= 0x58250;
    plain[11].w1 |= 0x58250;
    EXPECT_EQ(plain, wrapped);
}

TEST_F(ImageLoads, BandsOfRows) {
    make_image(kImage, 32, 40, 8, 256);
    ready_file(400, kImage);
    call(func_800F1F30, {kCell, 400});
    const auto whole = list();
    w32(kCell, kList);
    EXPECT_EQ(call(func_800F2298, {kCell, 0, 40, 400}), int32_t(kImage));
    EXPECT_EQ(list(), whole) << "row 0 and the full height is the plain load";

    // The texel address moves by row * width * depth / 8 bytes. Row 3 of 32 bytes adds 96; row 3
    // of five 4-bit texels is 7.5 bytes and adds 7.
    const struct {
        uint8_t depth;
        uint16_t w;
        uint32_t row, rows, texels;
    } cases[] = {
        {8, 32, 3, 4, 0x80400210 + 96}, // 32 bytes a row
        {4, 5, 3, 4, 0x80400030 + 7},   // 2.5 bytes a row: 7.5 truncated
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.depth));
        // The palette size changes with the depth, which is why the two expected addresses start
        // from +0x210 and +0x30.
        make_image(kImage, c.w, 40, c.depth, c.depth == 8 ? 256 : 16);
        w32(kCell, kList);
        call(func_800F2298, {kCell, c.row, c.rows, 400});
        const auto dl = list();
        ASSERT_EQ(dl.size(), 13u);
        // Command 6 names the texel image, and its address is written without the 0x80000000.
        EXPECT_EQ(dl[6].w1, c.texels - 0x80000000);
        // Four rows give 3 * 4 = 12 quarter texels, however tall the image itself is.
        EXPECT_EQ(dl[12].w1 & 0xFFF, (c.rows - 1) * 4) << "tile height of the band";
    }
}

TEST_F(ImageLoads, ImageLookupStoresTexelAndPaletteAddresses) {
    // Two neighbouring output words that get different markers, so a store through the wrong
    // pointer would be noticed.
    constexpr uint32_t kTexels = 0x80250000, kPalette = 0x80250004;
    make_image(kImage, 8, 8, 4, 16);
    ready_file(400, kImage);
    w32(kTexels, 0x11111111);
    w32(kPalette, 0x22222222);
    EXPECT_EQ(call(func_800F1ED8, {401, kTexels, kPalette}), 0);
    EXPECT_EQ(w32(kTexels), 0x11111111u) << "nothing stored while loading";
    EXPECT_EQ(w32(kPalette), 0x22222222u);
    EXPECT_EQ(call(func_800F1ED8, {400, kTexels, kPalette}), int32_t(kImage));
    // Sixteen colours of two bytes put the texels 32 bytes behind the palette.
    EXPECT_EQ(w32(kTexels), kImage + 16 + 32);
    EXPECT_EQ(w32(kPalette), kImage + 16);
    EXPECT_EQ(call(func_800F1EB8, {kImage, kTexels, kPalette}), int32_t(kImage));
}

TEST_F(ImageLoads, CountedOffsetTable) {
    constexpr uint32_t kTable = 0x80260000;
    // Count 261, stored least significant byte first.
    w8(kTable, 0x05);
    w8(kTable + 1, 0x01);
    w8(kTable + 2, 0);
    w8(kTable + 3, 0);
    // Unlike the count, the entries are ordinary words. They hold offsets from the start of the
    // table, not from the end of the entry list.
    for (uint32_t i = 0; i < 261; ++i) w32(kTable + 4 + 4 * i, 0x1000 + 8 * i);
    // Index 260 is the last valid one: 0x1000 + 8 * 260 = 0x1820. Indexes from the count upwards
    // and negative ones return the table address itself, not zero, so a caller can't detect them
    // by testing for null.
    const struct {
        int32_t index;
        uint32_t result;
    } cases[] = {{0, kTable + 0x1000}, {2, kTable + 0x1010}, {260, kTable + 0x1820},
                 {261, kTable},        {-1, kTable},        {int32_t(0x80000000), kTable}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(uint32_t(call(func_800F1190, {kTable, uint32_t(c.index)})), c.result);
    }
}

TEST_F(ImageLoads, TextImageLoads) {
    // Numbered texts are looked up under 0xC0000000 plus the number, and strings under their own
    // address.
    make_text(0xC0000005, kTextRecord, kTextImage, 40, 16, 36);
    make_text(0x80123450, kTextRecord + 0x40, kTextImage, 40, 16, 36);
    make_text(0xC0000006, kTextRecord + 0x80, kTextImage, 10, 3, 10);
    // 40 x 16 four-bit texels are 320 bytes or 160 units, so lrs is 0x9F. The 2.5 words of a row
    // count as 2 for dxt, which gives 0x400. The tile size is 39 * 4 = 0x9C by 15 * 4 = 0x3C.
    const std::vector<DlCommand> load = {
        {0xFD500000, 0x00450000}, {0xF5500000, 0x07000000}, {0xE6000000, 0}, {0xF3000000, 0x0709F400},
        {0xE7000000, 0}, {0xF5400600, 0}, {0xF2000000, 0x0009C03C}};
    auto with_block = text_block();
    with_block.insert(with_block.end(), load.begin(), load.end());
    // A style of zero or more puts the text block in front of the load, and a negative one leaves
    // it out. The two functions treat numbers differently at the top: func_800F282C turns
    // 0x00400005 into text 5.
    const struct {
        const char* name;
        TranslatedFunc* f;
        uint32_t text, style, key, record;
        std::vector<DlCommand> words;
    } cases[] = {
        {"numbered text, style 0", func_800F260C, 5, 0, 0xC0000005, kTextRecord, with_block},
        {"string, negative style: no block", func_800F260C, 0x80123450, 0xFFFF8000, 0x80123450,
         kTextRecord + 0x40, load},
        {"text number with high bits", func_800F282C, 0x00400005, 0x12, 0xC0000005, kTextRecord, with_block},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        w32(kCell, kList);
        EXPECT_EQ(uint32_t(call(c.f, {kCell, c.text, c.style})), c.record);
        // The key handed to the builder shows how the argument was read, independently of the list
        // that came out.
        EXPECT_EQ(calls_to(kTextBuilder).back().a0, c.key);
        EXPECT_EQ(list(), c.words);
        EXPECT_EQ(U32(ctx.r29), kStackTop);
    }
    // A text narrower than 16 texels: dxt 2048.
    w32(kCell, kList);
    call(func_800F282C, {kCell, 6, 0xFFFFFFFF});
    // The style is negative, so the block load sits at index 3. 10 x 3 texels are 15 bytes,
    // rounded up to 8 units, hence lrs 7.
    EXPECT_EQ(list()[3], (DlCommand{0xF3000000, 0x07007800}));
    // No text yet: nothing written.
    w32(kCell, kList);
    EXPECT_EQ(call(func_800F260C, {kCell, 99, 0}), 0);
    EXPECT_EQ(call(func_800F282C, {kCell, 99, 0}), 0);
    EXPECT_EQ(w32(kCell), kList);
    EXPECT_EQ(U32(ctx.r29), kStackTop);
}

// ---- entries that continue a loader in its frame ------------------------------------

TEST_F(ImageLoads, ResumePointsFinishTheirLoaders) {
    make_image(kImage, 32, 32, 8, 256);
    ready_file(400, kImage);
    make_text(0xC0000005, kTextRecord, kTextImage, 40, 16, 36);
    // A second list area, so the words written by the resumed code can't be confused with those of
    // the complete load in kList.
    constexpr uint32_t kOther = kList + 0x4000;

    // func_800F2034: after the lookup, s0 = the resource.
    call(func_800F1FD8, {kCell, 400, 2, 1}, {5, 6});
    const auto wrapped = list();
    w32(kCell, kOther);
    reset_context();
    // Stack arguments belong to the caller's frame, so they are stored before the loader's own
    // frame is pushed below them.
    stack_word(16, 5), stack_word(20, 6);
    uint32_t frame = push_frame(image_frame::kSize);
    frame_word(image_frame::kCallerCell, kCell);
    frame_word(image_frame::kCms, 2);
    frame_word(image_frame::kCmt, 1);
    // The frame keeps its own copy of the write position next to the address of the caller's cell.
    // The resumed code works on the copy and must store it back, otherwise w32(kCell) would not
    // reach the end of the list.
    frame_word(image_frame::kCell, kOther);
    // Differs from the live s0 set below, so finding it in s0 afterwards proves that the register
    // was restored from the frame.
    frame_word(image_frame::kS0, 0x5A5A5A5A);
    frame_word(image_frame::kRa, 0x80001234);
    reg(16, kImage);
    ASSERT_TRUE(run(func_800F2034));
    EXPECT_EQ(read_display_list(rdram, kOther, w32(kCell)), wrapped);
    EXPECT_EQ(v0(), kImage);
    // The resumed code releases a frame it did not open, and the stack pointer must end exactly
    // one frame size higher.
    EXPECT_EQ(U32(ctx.r29), frame + image_frame::kSize);
    EXPECT_EQ(reg(16), 0x5A5A5A5Au);
    EXPECT_EQ(reg(31), 0x80001234u);

    // func_800F2978: s0 = the record, t0 = the G_LOADBLOCK begun.
    w32(kCell, kList);
    call(func_800F282C, {kCell, 5, 0});
    const auto text = list();
    // Seven commands of text block and seven of load. The indexes used below (10 and 11) depend on
    // this split.
    ASSERT_EQ(text.size(), 14u);
    w32(kCell, kOther);
    reset_context();
    frame = push_frame(text_frame::kSize);
    frame_word(text_frame::kCallerCell, kCell);
    // Points past the eleventh command although that one is unfinished: the loader has reserved
    // its place and written just the first word.
    frame_word(text_frame::kCell, kOther + 8 * 11);
    frame_word(text_frame::kS0, 0x5A5A5A5A);
    frame_word(text_frame::kRa, 0x80001234);
    // Commands 0 to 9 are copied from the complete run, as the resumed code does not write them
    // itself.
    for (uint32_t i = 0; i < 10; ++i) {
        w32(kOther + 8 * i, text[i].w0);
        w32(kOther + 8 * i + 4, text[i].w1);
    }
    // First half of command 10, the block load. Its second word has to come from the resumed code
    // through t0.
    w32(kOther + 80, 0xF3000000);
    reg(16, kTextRecord);
    reg(8, kOther + 80);
    ASSERT_TRUE(run(func_800F2978));
    EXPECT_EQ(read_display_list(rdram, kOther, w32(kCell)), text);
    EXPECT_EQ(v0(), kTextRecord);
    EXPECT_EQ(U32(ctx.r29), frame + text_frame::kSize);
    EXPECT_EQ(reg(16), 0x5A5A5A5Au);
}

// ---- routines that nothing calls -------------------------------------------------------

TEST_F(ImageLoads, EveryUncalledRoutineResolvesInTheOverlay) {
    // The lookup works by address within a section, so the overlay is loaded first.
    load_section(game_code::Section::ovl_a);
    const std::pair<uint32_t, TranslatedFunc*> routines[] = {
        {0x800F20C0, func_800F20C0}, {0x800F20BC, func_800F20BC}, {0x800F2160, func_800F2160},
        {0x800F238C, func_800F238C}, {0x800F21D4, func_800F21D4}, {0x800F246C, func_800F246C},
        {0x800F1A88, func_800F1A88}, {0x800F1CAC, func_800F1CAC}, {0x800F2A40, func_800F2A40},
        {0x800F2AAC, func_800F2AAC}, {0x800F25B4, func_800F25B4}, {0x800F25DC, func_800F25DC},
        {0x800F25F4, func_800F25F4}, {0x800F2034, func_800F2034}, {0x800F0774, func_800F0774},
        {0x800F07B4, func_800F07B4}, {0x800F07C8, func_800F07C8}, {0x800F2978, func_800F2978},
    };
    for (const auto& [address, f] : routines) {
        EXPECT_EQ(zarnet::overlays::find_function(int32_t(address)), f) << std::hex << address;
    }
}

TEST_F(ImageLoads, PaletteAndTileVariants) {
    make_image(kImage, 32, 8, 8, 256);
    ready_file(400, kImage);
    // The same six commands open both the full load and the tile variants, so the cases below
    // spell out just what follows them.
    const std::vector<DlCommand> palette = {
        {0xFD100000, 0x00400010}, {0xE8000000, 0}, {0xF5000100, 0x07000000},
        {0xE6000000, 0}, {0xF0000000, 0x073FC000}, {0xE7000000, 0}};
    auto then = [&](std::initializer_list<DlCommand> rest) {
        auto out = palette;
        out.insert(out.end(), rest);
        return out;
    };
    // The load is held as a function and not run while the table is being built: it must start
    // after the loop has set the write position back. The tile image widths are stored less one:
    // 0x0F means 16 units of 16 bits, or 32 bytes. Row 2 adds 64 bytes, giving 0x250, and a
    // 20-byte row takes three 64-bit words in the tile.
    const struct {
        const char* name;
        std::function<int32_t()> load;
        int32_t result;
        std::vector<DlCommand> words;
    } cases[] = {
        {"palette alone", [&] { return call(func_800F246C, {kCell, 400}); }, int32_t(kImage + 16 + 512), palette},
        {"tiles without a load", [&] { return call(func_800F20C0, {kCell, 400}); }, int32_t(kImage),
         then({{0xFD50000F, 0x00400210}, {0xF5500000, 0x07000000}, {0xF5480400, 0}})},
        {"tiles without a load, from the resource", [&] { return call(func_800F2160, {kCell, kImage}); },
         int32_t(kImage), then({{0xFD50000F, 0x00400210}, {0xF5500000, 0x07000000}, {0xF5480400, 0}})},
        {"tiles from row 2", [&] { return call(func_800F238C, {kCell, 2, 400}); }, int32_t(kImage),
         then({{0xFD50000F, 0x00400250}, {0xF5500000, 0x07000000}, {0xF5480400, 0}})},
        {"8-bit texel image, 20-texel rows, 6 bytes in", [&] { return call(func_800F21D4, {kCell, 20, 400, 6}); },
         int32_t(kImage), then({{0xFD48001F, 0x00400216}, {0xF5480600, 0x07000000}, {0xF5480600, 0}})},
        {"G_DL to the overlay's list", [&] { return call(func_800F25B4, {kCell}); }, 0,
         {{0xDE000000, 0x001088B8}}},
        {"still loading", [&] { return call(func_800F20C0, {kCell, 401}); }, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        w32(kCell, kList);
        const int32_t result = c.load();
        // Cases with a zero result leave v0 unchecked and are judged by the list alone.
        if (c.result != 0) EXPECT_EQ(result, c.result);
        EXPECT_EQ(list(), c.words);
        EXPECT_EQ(U32(ctx.r29), kStackTop);
    }
    EXPECT_EQ(call(func_800F25DC, {kCell}), 0);
    EXPECT_EQ(call(func_800F25F4, {kCell}), 0);

    // The 4-bit forms: texels named in 16-bit units, no row length for the
    // texel-image form.
    make_image(kImage, 32, 8, 4, 16);
    w32(kCell, kList);
    call(func_800F20C0, {kCell, 400});
    auto dl = list();
    // The six palette commands are skipped. 32 four-bit texels are 16 bytes or 8 units, stored as
    // 7, and the palette of 16 puts the texels at +0x30.
    EXPECT_EQ(std::vector<DlCommand>(dl.end() - 3, dl.end()),
              (std::vector<DlCommand>{{0xFD500007, 0x00400030}, {0xF5500000, 0x07000000}, {0xF5400400, 0}}));
    w32(kCell, kList);
    call(func_800F21D4, {kCell, 20, 400, 0});
    dl = list();
    EXPECT_EQ(std::vector<DlCommand>(dl.end() - 3, dl.end()),
              (std::vector<DlCommand>{{0xFD40001F, 0x00400030}, {0xF5400000, 0x07000000}, {0xF5400000, 0}}));

    // The release of the image load's frame goes on in the tiles-only load.
    w32(kCell, kList);
    reset_context();
    arg(0, kCell), arg(1, 400);
    // The frame's contents don't matter here. It has to exist because the routine first gives it
    // back and then runs on with a0 and a1 as set above.
    push_frame(image_frame::kSize);
    ASSERT_TRUE(run(func_800F20BC));
    EXPECT_EQ(U32(ctx.r29), kStackTop);
    // Six palette commands and three for the tiles.
    EXPECT_EQ(list().size(), 9u);
}

TEST_F(ImageLoads, TextFragments) {
    make_text(0x80123450, kTextRecord, kTextImage, 40, 16, 36);
    // The block, once the text is there; numbers name no string.
    EXPECT_EQ(uint32_t(call(func_800F2A40, {kCell, 0x80123450, 0, 7})), kTextRecord);
    // The fourth argument reaches the builder as its second one.
    EXPECT_EQ(calls_to(kTextBuilder).back().a1, 7u);
    EXPECT_EQ(list(), text_block());
    w32(kCell, kList);
    EXPECT_EQ(call(func_800F2A40, {kCell, 5, 0, 7}), 0);
    EXPECT_EQ(call(func_800F2AAC, {kCell, 5, 0, 4}), 0);
    EXPECT_EQ(w32(kCell), kList);
    // Rows 4..7 of the text as a 4-bit tile of 20 bytes a row.
    EXPECT_EQ(uint32_t(call(func_800F2AAC, {kCell, 0x80123450, 4, 4})), kTextRecord);
    // 40 four-bit texels are loaded as 20 eight-bit ones, so the load tile ends at 19 * 4 = 0x4C
    // while the drawing tile ends at 39 * 4 = 0x9C. Rows 4 to 7 appear as 0x10 and 0x1C in quarter
    // texels.
    const std::vector<DlCommand> rows = {
        {0xFD480013, 0x00450000}, {0xF5480600, 0x07000000}, {0xE6000000, 0}, {0xF4000010, 0x0704C01C},
        {0xE7000000, 0}, {0xF5400600, 0}, {0xF2000010, 0x0009C01C}};
    EXPECT_EQ(list(), rows);
}

TEST_F(ImageLoads, TileLoaderFormsWithoutALookup) {
    // The sequences take their sizes and addresses from the caller.
    call(func_800F11EC, {kCell, 1, 16, 4}, {0x80400100, 0x80400010});
    const auto dl = list();
    ASSERT_EQ(dl.size(), 13u);
    EXPECT_EQ(dl[6], (DlCommand{0xFD500000, 0x00400100}));
    // 16 x 4 bytes are 64 bytes or 32 units, so lrs is 31. Two words a row give dxt 1024.
    EXPECT_EQ(dl[9], (DlCommand{0xF3000000, 0x0701F400})) << "32 units, 2 words a row";
    EXPECT_EQ(dl[12], (DlCommand{0xF2000000, 0x0003C00C}));
    w32(kCell, kList);
    // Modes 3 and masks 15 fill their bit fields completely (0xFC3F0), which shows that none of
    // them spills into the tile number above.
    call(func_800F15DC, {kCell, 0, 16, 4}, {0x80400100, 0x80400010, 3, 3, 15, 15});
    EXPECT_EQ(list()[7], (DlCommand{0xF5500000, 0x070FC3F0}));
    w32(kCell, kList);
    // Just the length is compared for this form and the next, which differ in where the addresses
    // go: this one takes the texel address in a register, the next takes both on the stack.
    call(func_800F1A88, {kCell, 1, 64, 0x80400100}, {0x80400010});
    EXPECT_EQ(list().size(), 9u);
    w32(kCell, kList);
    call(func_800F1CAC, {kCell, 1, 64, 64}, {0x80400100, 0x80400010});
    EXPECT_EQ(list().size(), 9u);
}

} // namespace
