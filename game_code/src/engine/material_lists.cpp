// Texture-load and fill display lists: the textured and the translucent
// material lists of draw records, image records with their own load list,
// screen images drawn as a grid of texture rectangles, the tiled-image
// appender, the full-screen cover rectangle, and the light colours that
// switch the materials between one- and two-cycle combining.
//
// A draw record without a texel file or a material list gets no material
// list (the list would be read from or written at address 0). A scene
// node's screen-image list is sized for the list it receives, and a later
// image that would not fit the node's block draws nothing.
#include "game_code/game_functions.h"
#include "heap_exhausted.hpp"
#include "texture_access.hpp"

GAME_DECL(8000186C); // register a node's slot in the slot table
GAME_DECL(800018D4); // attach a node to its first slot
GAME_DECL(80001C00); // light colour slot
GAME_DECL(8000F22C); // tiled image
GAME_DECL(80010A34); // hand out display-list commands

using namespace game_code::texture_access;

namespace {

bool tinted(const uint8_t* rdram) { return u16(rdram, kTintFlag) != 0; }

// Render mode A, the combiner and the cycle type of textured materials.
void textured_modes(const uint8_t* rdram, ListWriter& out) {
    out(0xE200001C, 0x0F0A7008);
    if (tinted(rdram)) {
        out(0xFC15FEA3, 0xF00FF23F);
    } else {
        out(0xFC15FE2B, 0xFFFFF3F9);
    }
    out(0xE3000A01, tinted(rdram) ? 0x00100000 : 0);
}

// The cull test of a record whose vertices (at most 8) are loaded.
void cull_prefix(const uint8_t* rdram, ListWriter& out, uint32_t record) {
    const int32_t v = s8(rdram, record + kRecordVertexCount);
    const int32_t first = s8(rdram, record + kRecordFirstVertex);
    if (u32(rdram, record + kRecordVertices) != 0 && v <= 8) {
        out(0x03000000u | ((uint32_t(first) & 0x7FFF) << 1), uint32_t((v + first) * 2) & 0xFFFF);
    }
}

void closing(const uint8_t* rdram, ListWriter& out, uint32_t record) {
    const uint32_t geometry = u32(rdram, record + kRecordGeometry);
    if (geometry != 0) {
        out(0xDE010000, physical(geometry));
    } else {
        out(0xDF000000, 0);
    }
}

// The record's texel file, its size fields set; 0 (said once) when the record
// has no texel file or no material list.
uint32_t material_texture(uint8_t* rdram, uint32_t record) {
    static bool said = false;
    const uint32_t t = u32(rdram, record + kRecordTexels);
    if (t == 0 || u32(rdram, record + kRecordMaterial) == 0) {
        say_once(said, "a draw record without %s gets no textured material list",
                 t == 0 ? "a texture" : "a material list");
        return 0;
    }
    put16(rdram, record + kRecordWidth, uint16_t(1u << (u8(rdram, t + kFileLogWidth) & 31)));
    put16(rdram, record + kRecordHeight, uint16_t(1u << (u8(rdram, t + kFileLogHeight) & 31)));
    return t;
}

} // namespace

// ==== Material lists ===============================================================================

// a0 draw record, a1 0 = with the mode prefix, else with the cull prefix:
// the textured material list at +0x18 (palette and texel loads, tiles), then
// the geometry list or the end.
GAME_FUNC(main_1050, 8000E674, 0x660) {
    const uint32_t record = U32(ctx->r4);
    const uint32_t t = material_texture(rdram, record);
    if (t == 0) return;
    ListWriter out{rdram, u32(rdram, record + kRecordMaterial)};
    if (U32(ctx->r5) == 0) {
        textured_modes(rdram, out);
    } else {
        cull_prefix(rdram, out, record);
    }
    write_texture_load(rdram, out, t, u32(rdram, record + kRecordPalette), u8(rdram, t + kFileTexelSize) == 1);
    closing(rdram, out, record);
}

// a0 draw record with a 4-bit texture: the translucent material list (the
// primitive alpha scales the texels' alpha; always one-cycle).
GAME_FUNC(main_1050, 8000ECD4, 0x420) {
    const uint32_t record = U32(ctx->r4);
    const uint32_t t = material_texture(rdram, record);
    if (t == 0) return;
    ListWriter out{rdram, u32(rdram, record + kRecordMaterial)};
    cull_prefix(rdram, out, record);
    out(0xE200001C, 0x00504240);
    out(0xFA000000, 0x000000D0);
    out(0xFCFFB3FF, 0xFF64FE7F);
    out(0xE3000A01, 0);
    write_texture_load(rdram, out, t, u32(rdram, record + kRecordPalette), false);
    closing(rdram, out, record);
}

// ==== Image records ================================================================================

// a0 image record, a1 texture file, a2 palette file (both nonzero): the files
// in blocks of their own (the palette greyed in grey mode) and a 24-command
// list that loads them. When the heap cannot supply a block, what was taken
// is given back and the record stays as it was.
GAME_FUNC(main_1050, 8000D5FC, 0x330) {
    static bool said = false;
    const uint32_t image = U32(ctx->r4);
    const uint32_t texture = U32(ctx->r5) & 0xFFFF, palette = U32(ctx->r6) & 0xFFFF;
    if (texture == 0 || palette == 0) return;
    FileFrame files(rdram, ctx);
    const uint32_t texture_size = files.size(texture);
    const uint32_t t = heap_allocate(rdram, ctx, texture_size);
    uint32_t p = 0, list = 0;
    if (t != 0) {
        files.load(texture, t);
        const uint32_t palette_size = files.size(palette);
        p = heap_allocate(rdram, ctx, palette_size);
        if (p != 0) {
            files.load(palette, p);
            if (grey_mode(rdram)) grey(rdram, ctx, p, palette_size / 2);
            args(ctx, 0, kImageListCommands);
            GAME_CALL(80010A34);
            list = U32(ctx->r2);
        }
    }
    if (list == 0) {
        if (p != 0) heap_free(rdram, ctx, p);
        if (t != 0) heap_free(rdram, ctx, t);
        say_once(said, "image files %u and %u get no room in the game heap; the image is not loaded", texture,
                 palette);
        return;
    }
    put32(rdram, image + kImageFileSize, texture_size);
    put32(rdram, image + kImageTexels, t);
    put32(rdram, image + kImagePalette, p);
    put32(rdram, image + kImageList, list);
    put16(rdram, image + kImageWidth, uint16_t(1u << (u8(rdram, t + kFileLogWidth) & 31)));
    put16(rdram, image + kImageHeight, uint16_t(1u << (u8(rdram, t + kFileLogHeight) & 31)));
    ListWriter out{rdram, list};
    textured_modes(rdram, out);
    write_texture_load(rdram, out, t, p, u8(rdram, t + kFileTexelSize) == 1);
    out(0xDF000000, 0);
}

// a0 image record in use: its list and files freed, the record cleared.
GAME_FUNC(main_1050, 8000DCA4, 0x74) {
    const uint32_t image = U32(ctx->r4);
    if (u32(rdram, image + kImageFileSize) == 0) return;
    put32(rdram, image + kImageFileSize, 0);
    for (uint32_t word : {kImageList, kImageTexels, kImagePalette}) {
        const uint32_t block = u32(rdram, image + word);
        if (block == 0) continue;
        heap_free(rdram, ctx, block);
        put32(rdram, image + word, 0);
    }
}

// ==== Tiled images =================================================================================

namespace {

struct Tiles {
    uint32_t texels, format, size_code, row_width;
    int32_t tile_width, tile_height, first_column, first_row, column_end, row_end, x, y;

    bool loads() const { return size_code <= 2; }
    // The commands the tiles take (0 for tile sizes of 0 or less).
    uint32_t commands() const {
        if (tile_width <= 0 || tile_height <= 0) return 0;
        auto count = [](int32_t from, int32_t end, int32_t step) -> uint32_t {
            return from >= end ? 0 : uint32_t((int64_t(end) - from + step - 1) / step);
        };
        return count(first_column, column_end, tile_width) * count(first_row, row_end, tile_height) *
               (loads() ? 10u : 3u);
    }
};

uint32_t st(int32_t s, int32_t t) { return (uint32_t(s * 4) & 0xFFF) << 12 | (uint32_t(t * 4) & 0xFFF); }

void write_tiles(uint8_t* rdram, ListWriter& out, const Tiles& a) {
    static bool said = false;
    if (a.tile_width <= 0 || a.tile_height <= 0) {
        say_once(said, "a tiled image with tiles of %d x %d texels draws nothing", a.tile_width, a.tile_height);
        return;
    }
    const double centre = f64(rdram, kTexelCentre);
    const bool four = a.size_code == 0, sixteen = a.size_code == 2;
    const uint32_t size = sixteen ? 2 : 1;
    for (int32_t r = a.first_row, y = a.y; r < a.row_end; r += a.tile_height, y += a.tile_height) {
        for (int32_t c = a.first_column, x = a.x; c < a.column_end; c += a.tile_width, x += a.tile_width) {
            const int32_t uls = c - 1 > 0 ? c - 1 : 0, ult = r - 1 > 0 ? r - 1 : 0;
            const int32_t lrs = c + a.tile_width < a.column_end - 1 ? c + a.tile_width : a.column_end - 1;
            const int32_t lrt = r + a.tile_height < a.row_end - 1 ? r + a.tile_height : a.row_end - 1;
            if (a.loads()) {
                const uint32_t width = four ? a.row_width / 2 : a.row_width;
                const int32_t bytes = four ? (lrs >> 1) - (uls >> 1) + 1 : (lrs - uls + 1) * int32_t(size);
                const uint32_t line = (uint32_t(bytes + 7) >> 3) & 0x1FF;
                const uint32_t load_tile = 0xF5000000 | (a.format & 7) << 21 | size << 19 | line << 9;
                out((sixteen ? 0xFD100000 : 0xFD080000) | (a.format & 7) << 21 | ((width - 1) & 0xFFF),
                    a.texels ^ 0x80000000u);
                out(load_tile, 0x07080200);
                out(0xE6000000, 0);
                out(0xF4000000 | st(four ? uls >> 1 : uls, ult), 0x07000000 | st(four ? lrs >> 1 : lrs, lrt));
                out(0xE7000000, 0);
                out(four ? 0xF5000000 | (a.format & 7) << 21 | line << 9 : load_tile, 0x00080200);
                out(0xF2000000 | st(uls, ult), st(lrs, lrt));
            }
            int32_t lrx = x + a.column_end - c, lry = y + a.row_end - r;
            if (x + a.tile_width < lrx) lrx = x + a.tile_width;
            if (lrx > 480) lrx = 480;
            if (y + a.tile_height < lry) lry = y + a.tile_height;
            if (lry > 240) lry = 240;
            out(0xE4000000 | (uint32_t(lrx) << 14 & 0xFFC000) | (uint32_t(lry) & 0x3FF) << 2,
                (uint32_t(x) & 0x3FF) << 14 | (uint32_t(y) << 2 & 0xFFC));
            const uint32_t s = uint32_t(zarnet_arith::trunc_w_d((double(c) - centre) * 32.0));
            const uint32_t t = uint32_t(zarnet_arith::trunc_w_d((double(r) - centre) * 32.0));
            out(0xE1000000, (s & 0xFFFF) << 16 | (t & 0xFFFF));
            out(0xF1000000, 0x04000400);
        }
    }
}

Tiles tiles_from_stack(const uint8_t* rdram, const zarnet_context* ctx) {
    const uint32_t at = sp(ctx);
    auto word = [&](uint32_t n) { return u32(rdram, at + 16 + 4 * (n - 5)); };
    return {U32(ctx->r5),
            U32(ctx->r6),
            U32(ctx->r7),
            word(5),
            int32_t(word(7)),
            int32_t(word(8)),
            int32_t(word(9)),
            int32_t(word(10)),
            int32_t(word(11)),
            int32_t(word(12)),
            zarnet_arith::trunc_w_s(game_code::bits_to_float(word(13))),
            zarnet_arith::trunc_w_s(game_code::bits_to_float(word(14)))};
}

} // namespace

// a0 address of a list write pointer, a1 texel address, a2 image format, a3
// texel size (0 4-bit, 1 8-bit, 2 16-bit, other: rectangles only); stack
// words 5-14: image row width, (unused), tile width and height, first
// column and row, column and row end, screen x and y (floats). Appends one
// texture rectangle per tile, each tile loaded with a one-texel border.
GAME_FUNC(main_1050, 8000F22C, 0x594) {
    const uint32_t word = U32(ctx->r4);
    ListWriter out{rdram, u32(rdram, word)};
    write_tiles(rdram, out, tiles_from_stack(rdram, ctx));
    put32(rdram, word, out.at);
}

namespace {

// The screen image's frame: stack words 5-14 for the tiled image, the list
// write pointer, ra.
constexpr uint32_t kScreenFrame = 0x48;
constexpr uint32_t kScreenPointer = 0x38;
constexpr uint32_t kScreenRa = 0x44;
constexpr uint32_t kScreenHead = 11, kScreenTail = 4;

// A node's list block: allocated and the node attached and registered when
// it has none.
uint32_t node_list(uint8_t* rdram, zarnet_context* ctx, uint32_t node, uint32_t bytes) {
    uint32_t list = u32(rdram, node + kNodeDisplayList);
    if (list != 0) return list;
    list = heap_allocate(rdram, ctx, bytes);
    if (list == 0) GAME_HEAP_EXHAUSTED(bytes);
    put32(rdram, node + kNodeDisplayList, list);
    args(ctx, node, 0);
    GAME_CALL(800018D4);
    args(ctx, node);
    GAME_CALL(8000186C);
    put8(rdram, node + kNodeSkipColours, 1);
    return list;
}

} // namespace

// a0 scene node, a1 image pair or 0, a2 x and a3 y (float bits): the node's
// list draws the pair's texture at (x, y) as 32 x 32 (8-bit) or 64 x 32
// (4-bit) tiles, or nothing without a pair. The game sizes the node's block
// at its first call from x (2,560 bytes for an image at x = 0); the block
// is made large enough for the list it receives then, and a later, longer
// list that the block cannot hold becomes an empty one (said once).
GAME_FUNC(main_1050, 8000F8D0, 0x3F8) {
    static bool said = false;
    const uint32_t node = U32(ctx->r4), pair = U32(ctx->r5);
    const uint32_t x_bits = U32(ctx->r6), y_bits = U32(ctx->r7);
    const float x = game_code::bits_to_float(x_bits);
    const uint32_t frame = push_frame(ctx, kScreenFrame);
    put32(rdram, frame + kScreenRa, U32(ctx->r31));

    Tiles tiles{};
    uint32_t needed = 8;
    const uint32_t file = pair != 0 ? u32(rdram, pair + kPairTexels) : 0;
    const bool eight = file != 0 && u8(rdram, file + kFileTexelSize) == 1;
    if (pair != 0) {
        const int32_t width = u8(rdram, file + kFileWidthLess1) + 1, height = u8(rdram, file + kFileHeightLess1) + 1;
        tiles = {physical(file + kFileTexels), 2, eight ? 1u : 0u, uint32_t(width), eight ? 32 : 64, 32, 0, 0,
                 width, height, zarnet_arith::trunc_w_s(x),
                 zarnet_arith::trunc_w_s(game_code::bits_to_float(y_bits))};
        needed = 8 * (kScreenHead + tiles.commands() + kScreenTail);
    }
    // The game's size; below the list, or beyond any heap, the list's own.
    uint32_t size = (pair != 0 && x == 0.0f) ? 2560 : uint32_t(zarnet_arith::trunc_w_s(x)) * 8;
    if (size < needed || size > game_code::heap::kEnd - game_code::heap::kStart) size = needed;
    const uint32_t list = node_list(rdram, ctx, node, size);
    ListWriter out{rdram, list};
    if (needed > game_code::heap_calls::heap_block_room(rdram, list)) {
        say_once(said, "a screen image needs a %u-byte list but its node's block is smaller; it is not drawn", needed);
        out(0xDF000000, 0);
    } else if (pair == 0) {
        out(0xDF000000, 0);
    } else {
        out(0xE200001C, 0x0F0A7008);
        out(0xFCFFFFFF, 0xFFFCF279);
        out(0xE3000A01, 0);
        out(0xE3001201, 0);
        out(0xE3000C00, 0);
        out(0xFD100000, physical(u32(rdram, pair + kPairPalette)));
        out(0xE8000000, 0);
        out(0xF5000100, 0x07000000);
        out(0xE6000000, 0);
        out(0xF0000000, eight ? 0x073FC000 : 0x0703C000);
        out(0xE7000000, 0);
        put32(rdram, frame + kScreenPointer, out.at);
        const uint32_t words[10] = {tiles.row_width,
                                    uint32_t(tiles.row_end),
                                    uint32_t(tiles.tile_width),
                                    uint32_t(tiles.tile_height),
                                    0,
                                    0,
                                    uint32_t(tiles.column_end),
                                    uint32_t(tiles.row_end),
                                    x_bits,
                                    y_bits};
        for (uint32_t i = 0; i < 10; ++i) put32(rdram, frame + 16 + 4 * i, words[i]);
        args(ctx, frame + kScreenPointer, tiles.texels, 2, tiles.size_code);
        GAME_CALL(8000F22C);
        out.at = u32(rdram, frame + kScreenPointer);
        out(0xE7000000, 0);
        out(0xE3000C00, 0x00080000);
        out(0xE3001201, 0x00002000);
        out(0xDF000000, 0);
    }
    ctx->r31 = S32(u32(rdram, frame + kScreenRa));
    pop_frame(ctx, kScreenFrame);
}

// a0 scene node, a1 red, a2 green, a3 blue, stack word 5 alpha: the node's
// list (768 bytes, made at the first call with the depth input of its slot
// at -60,000) fills the screen with the colour in 60 rectangles.
GAME_FUNC(main_1050, 8000FCC8, 0x198) {
    const uint32_t node = U32(ctx->r4);
    const uint32_t colour = (U32(ctx->r5) & 0xFF) << 24 | (U32(ctx->r6) & 0xFF) << 16 | (U32(ctx->r7) & 0xFF) << 8 |
                            (u32(rdram, sp(ctx) + 16) & 0xFF);
    if (u32(rdram, node + kNodeDisplayList) == 0) {
        node_list(rdram, ctx, node, 768);
        const uint32_t slot = u32(rdram, node + kNodeFirstSlot);
        if (slot != 0) put32(rdram, slot + kSlotDepthInput, 0xC76A6000);
    }
    ListWriter out{rdram, u32(rdram, node + kNodeDisplayList)};
    out(0xE7000000, 0);
    out(0xFA000000, colour);
    out(0xE200001C, 0x00504240);
    out(0xFCFFFFFF, 0xFFFDF6FB);
    out(0xE3000A01, 0);
    for (uint32_t k = 0; k < 60; ++k) out(0xF677C000 | (4 * k + 4) * 4, 16 * k);
    out(0xE7000000, 0);
    out(0xDF000000, 0);
}

// ==== Light colours ================================================================================

namespace {

constexpr uint32_t kLightFrame = 0x20;
constexpr uint32_t kLightColour = 0x18;
constexpr uint32_t kLightRa = 0x1C;

void set_light(uint8_t* rdram, zarnet_context* ctx, uint32_t slot, const uint8_t (&rgba)[4]) {
    const uint32_t at = sp(ctx) + kLightColour;
    for (uint32_t c = 0; c < 4; ++c) put8(rdram, at + c, rgba[c]);
    args(ctx, slot, at);
    GAME_CALL(80001C00);
}

} // namespace

// a0 red, a1 green, a2 blue, a3 alpha: light colour 0, and the materials
// written from now on tint (two-cycle).
GAME_FUNC(main_1050, 8000E5C0, 0x3C) {
    const uint8_t rgba[4] = {uint8_t(U32(ctx->r4)), uint8_t(U32(ctx->r5)), uint8_t(U32(ctx->r6)),
                             uint8_t(U32(ctx->r7))};
    const uint32_t frame = push_frame(ctx, kLightFrame);
    put32(rdram, frame + kLightRa, U32(ctx->r31));
    set_light(rdram, ctx, 0, rgba);
    put16(rdram, kTintFlag, 1);
    ctx->r31 = S32(u32(rdram, frame + kLightRa));
    pop_frame(ctx, kLightFrame);
}

// Light colours 0-3 back to mid-grey, opaque; no tint.
GAME_FUNC(main_1050, 8000E5FC, 0x78) {
    const uint32_t frame = push_frame(ctx, kLightFrame);
    put32(rdram, frame + kLightRa, U32(ctx->r31));
    for (uint32_t slot = 0; slot < 4; ++slot) set_light(rdram, ctx, slot, kPlainLight);
    put16(rdram, kTintFlag, 0);
    ctx->r31 = S32(u32(rdram, frame + kLightRa));
    pop_frame(ctx, kLightFrame);
}
