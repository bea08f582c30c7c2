// Textures and palettes: colour-indexed texture files and their RGBA5551
// palettes loaded into a draw record's own buffers, into reusable image
// pairs, or shared between records through the reference-counted texture
// list; images pasted into a record's texture with palette offsets;
// mirrored textures; palettes and vertex colours turned grey while the grey
// mode is on; and palettes turned into intensity-alpha ramps.
//
// A load whose heap block the heap cannot supply stops there: the record
// keeps no buffer in that word (and gets no new material list), instead of
// having the file written at address 0.
#include "game_code/game_functions.h"
#include "texture_access.hpp"

GAME_DECL(8000E674); // textured material list
GAME_DECL(8000FFEC); // mirror a texture file

using namespace game_code::texture_access;

namespace {

void say_no_room(uint32_t file, uint32_t bytes) {
    static bool said = false;
    say_once(said, "ROM file %u gets no block of %u bytes from the game heap; the texture or palette is not loaded",
             file, bytes);
}

void write_material(uint8_t* rdram, zarnet_context* ctx, uint32_t record) {
    args(ctx, record, 0);
    GAME_CALL(8000E674);
}

} // namespace

// ==== Loads into draw records ======================================================================

// a0 draw record, a1 texture file, a2 palette file (0 = none): both into the
// record's own buffers (a texel buffer of at least 2,056 bytes, replaced when
// a file outgrows it; a palette buffer of at least 32 bytes, replaced for
// files above 32), the palette greyed in grey mode, then the record's
// textured material list.
GAME_FUNC(main_1050, 8000C4F0, 0x158) {
    const uint32_t record = U32(ctx->r4);
    const uint32_t texture = U32(ctx->r5) & 0xFFFF, palette = U32(ctx->r6) & 0xFFFF;
    FileFrame files(rdram, ctx);
    if (texture != 0) {
        uint32_t size = files.size(texture);
        const uint32_t old = u32(rdram, record + kRecordTexels);
        if (old != 0 && size > u32(rdram, record + kRecordTexelCapacity)) {
            heap_free(rdram, ctx, old);
            put32(rdram, record + kRecordTexels, 0);
        }
        if (u32(rdram, record + kRecordTexels) == 0) {
            if (size < kTexelBufferMinimum) size = kTexelBufferMinimum;
            const uint32_t block = heap_allocate(rdram, ctx, size);
            if (block == 0) return say_no_room(texture, size);
            put32(rdram, record + kRecordTexels, block);
            put32(rdram, record + kRecordTexelCapacity, size);
        }
        files.load(texture, u32(rdram, record + kRecordTexels));
    }
    if (palette != 0) {
        uint32_t size = files.size(palette);
        const uint32_t old = u32(rdram, record + kRecordPalette);
        if (old != 0 && size > kPaletteBufferMinimum) {
            heap_free(rdram, ctx, old);
            put32(rdram, record + kRecordPalette, 0);
        }
        if (u32(rdram, record + kRecordPalette) == 0) {
            if (size < kPaletteBufferMinimum) size = kPaletteBufferMinimum;
            const uint32_t block = heap_allocate(rdram, ctx, size);
            if (block == 0) return say_no_room(palette, size);
            put32(rdram, record + kRecordPalette, block);
        }
        files.load(palette, u32(rdram, record + kRecordPalette));
        if (grey_mode(rdram)) grey(rdram, ctx, u32(rdram, record + kRecordPalette), size / 2);
    }
    write_material(rdram, ctx, record);
}

namespace {

// The texture-list entry of ROM file `number`, made (file loaded, palettes
// greyed in grey mode, count 0) when there is none; 0 when the heap cannot
// supply it.
uint32_t list_entry(uint8_t* rdram, zarnet_context* ctx, FileFrame& files, uint32_t number, bool palette) {
    uint32_t last = 0;
    for (uint32_t e = u32(rdram, kTextureListHead); e != 0; e = u32(rdram, e + kEntryNext)) {
        if (u16(rdram, e + kEntryNumber) == number) return e;
        last = e;
    }
    const uint32_t entry = heap_allocate(rdram, ctx, kEntrySize);
    if (entry == 0) {
        say_no_room(number, kEntrySize);
        return 0;
    }
    const uint32_t size = files.size(number);
    const uint32_t file = heap_allocate(rdram, ctx, size);
    if (file == 0) {
        heap_free(rdram, ctx, entry);
        say_no_room(number, size);
        return 0;
    }
    put32(rdram, entry + kEntryNext, 0);
    put32(rdram, last != 0 ? last + kEntryNext : kTextureListHead, entry);
    put32(rdram, entry + kEntryFile, file);
    files.load(number, file);
    if (palette && grey_mode(rdram)) grey(rdram, ctx, file, size / 2);
    put16(rdram, entry + kEntryNumber, uint16_t(number));
    put16(rdram, entry + kEntryCount, 0);
    return entry;
}

} // namespace

// a0 draw record, a1 texture file, a2 palette file: both taken through the
// texture list (one more reference each), then the textured material list.
GAME_FUNC(main_1050, 8000C648, 0x1DC) {
    const uint32_t record = U32(ctx->r4);
    const uint32_t numbers[2] = {U32(ctx->r5) & 0xFFFF, U32(ctx->r6) & 0xFFFF};
    const uint32_t words[2] = {kRecordTexels, kRecordPalette};
    FileFrame files(rdram, ctx);
    for (int i = 0; i < 2; ++i) {
        const uint32_t entry = list_entry(rdram, ctx, files, numbers[i], i == 1);
        if (entry == 0) return;
        put16(rdram, entry + kEntryCount, uint16_t(u16(rdram, entry + kEntryCount) + 1));
        put32(rdram, record + words[i], u32(rdram, entry + kEntryFile));
    }
    write_material(rdram, ctx, record);
}

// a0 draw record: its texel and palette words each drop one texture-list
// reference (the last frees the file and the entry) and are cleared.
GAME_FUNC(main_1050, 8000C824, 0x148) {
    const uint32_t record = U32(ctx->r4);
    for (uint32_t word : {kRecordTexels, kRecordPalette}) {
        const uint32_t file = u32(rdram, record + word);
        if (file == 0) continue;
        uint32_t before = 0, e = u32(rdram, kTextureListHead);
        while (e != 0 && u32(rdram, e + kEntryFile) != file) {
            before = e;
            e = u32(rdram, e + kEntryNext);
        }
        if (e != 0) {
            const uint16_t count = u16(rdram, e + kEntryCount);
            put16(rdram, e + kEntryCount, uint16_t(count - 1));
            if (count == 1) {
                put32(rdram, before != 0 ? before + kEntryNext : kTextureListHead, u32(rdram, e + kEntryNext));
                heap_free(rdram, ctx, u32(rdram, e + kEntryFile));
                heap_free(rdram, ctx, e);
            }
        }
        put32(rdram, record + word, 0);
    }
}

// ==== Image pairs ==================================================================================

// a0 image pair, a1 texture file, a2 palette file (0 = none): loaded into
// buffers kept across loads (at least 2,056 and 32 bytes, replaced when a
// file is larger).
GAME_FUNC(main_1050, 8000F7C0, 0x110) {
    const uint32_t pair = U32(ctx->r4);
    const uint32_t numbers[2] = {U32(ctx->r5) & 0xFFFF, U32(ctx->r6) & 0xFFFF};
    const uint32_t words[2] = {kPairTexels, kPairPalette};
    const uint32_t minimum[2] = {kTexelBufferMinimum, kPaletteBufferMinimum};
    FileFrame files(rdram, ctx);
    for (int i = 0; i < 2; ++i) {
        if (numbers[i] == 0) continue;
        const uint32_t size = files.size(numbers[i]);
        const uint32_t old = u32(rdram, pair + words[i]);
        if (old != 0 && size > minimum[i]) {
            heap_free(rdram, ctx, old);
            put32(rdram, pair + words[i], 0);
        }
        if (u32(rdram, pair + words[i]) == 0) {
            const uint32_t bytes = size > minimum[i] ? size : minimum[i];
            const uint32_t block = heap_allocate(rdram, ctx, bytes);
            if (block == 0) return say_no_room(numbers[i], bytes);
            put32(rdram, pair + words[i], block);
        }
        files.load(numbers[i], u32(rdram, pair + words[i]));
    }
}

// a0 image pair: both buffers freed and cleared.
GAME_FUNC(main_1050, 8000FF9C, 0x50) {
    const uint32_t pair = U32(ctx->r4);
    for (uint32_t word : {kPairTexels, kPairPalette}) {
        const uint32_t block = u32(rdram, pair + word);
        if (block == 0) continue;
        heap_free(rdram, ctx, block);
        put32(rdram, pair + word, 0);
    }
}

// ==== Pastes =======================================================================================

namespace {

// An image file and a palette file in temporary heap blocks, freed (palette
// first) when the object goes.
struct Temporary {
    uint8_t* rdram;
    zarnet_context* ctx;
    uint32_t image = 0, image_size = 0, palette = 0, palette_size = 0;

    bool load(FileFrame& files, uint32_t image_file, uint32_t palette_file) {
        image_size = files.size(image_file);
        image = heap_allocate(rdram, ctx, image_size);
        if (image == 0) return false;
        files.load(image_file, image);
        palette_size = files.size(palette_file);
        palette = heap_allocate(rdram, ctx, palette_size);
        if (palette == 0) return false;
        files.load(palette_file, palette);
        return true;
    }
    ~Temporary() {
        if (palette != 0) heap_free(rdram, ctx, palette);
        if (image != 0) heap_free(rdram, ctx, image);
    }
};

uint8_t nibble(uint8_t byte, bool high) { return high ? uint8_t(byte >> 4) : uint8_t(byte & 15); }
uint8_t with_nibble(uint8_t byte, bool high, uint8_t v) {
    return high ? uint8_t((byte & 0x0F) | v << 4) : uint8_t((byte & 0xF0) | v);
}

} // namespace

// a0 draw record with an 8-bit texture, a1 image file, a2 palette file, a3
// palette base; stack words: colour count n, row, skip (low bytes, the last
// two signed). Pastes the image's opaque texels (indices held below n, plus
// the base) over the texture and copies n palette entries to the base.
// Rows above the texture (a row far enough up that none of the image lies
// on it) paste nothing.
GAME_FUNC(main_1050, 8000C96C, 0x4A8) {
    const uint32_t record = U32(ctx->r4);
    const uint32_t image_file = U32(ctx->r5) & 0xFFFF, palette_file = U32(ctx->r6) & 0xFFFF;
    const uint32_t base = U32(ctx->r7) & 0xFF;
    const uint32_t at = sp(ctx);
    const int32_t n = int32_t(u32(rdram, at + 16) & 0xFF);
    const int32_t row = int8_t(u32(rdram, at + 20));
    int32_t skip = int8_t(u32(rdram, at + 24));
    if (skip < 0) skip = 0;
    const uint32_t dest = u32(rdram, record + kRecordTexels);
    const int32_t w = u16(rdram, record + kRecordWidth), h = u16(rdram, record + kRecordHeight);
    if (u8(rdram, dest + kFileTexelSize) != 1 || image_file == 0 || palette_file == 0) return;

    FileFrame files(rdram, ctx);
    Temporary source{rdram, ctx};
    if (!source.load(files, image_file, palette_file)) return;
    const uint32_t image = source.image;
    const int32_t source_width = int32_t(1u << (u8(rdram, image + kFileLogWidth) & 31));
    const uint32_t source_height = 1u << (u8(rdram, image + kFileLogHeight) & 31);
    if (source_width != w || row > h) return;

    int32_t rows, to_row = 0, from_row = 0;
    if (skip != 0) {
        rows = h - skip > 0 ? h - skip : 0;
        to_row = from_row = skip;
    } else {
        const int32_t room = h - (row < 0 ? -row : row);
        rows = room <= 0 ? 0 : int32_t(source_height < uint32_t(room) ? source_height : uint32_t(room));
        if (row >= 0) to_row = row;
        else from_row = -row;
    }
    const bool eight = u8(rdram, image + kFileTexelSize) == 1;
    for (int32_t y = 0; y < rows; ++y) {
        const uint32_t to = dest + kFileTexels + uint32_t((to_row + y) * w);
        for (int32_t x = 0; x < w; ++x) {
            int32_t i;
            if (eight) {
                i = u8(rdram, image + kFileTexels + uint32_t((from_row + y) * w + x));
            } else {
                const uint8_t b = u8(rdram, image + kFileTexels + uint32_t((from_row + y) * (w / 2) + x / 2));
                i = nibble(b, (x & 1) == 0);
            }
            if (i > n - 1) i = n - 1;
            if (u16(rdram, source.palette + 2 * (uint32_t(i) & 0xFF)) != 0) {
                put8(rdram, to + uint32_t(x), uint8_t(uint32_t(i) + base));
            }
        }
    }
    uint32_t b = (2 * uint32_t(n)) & 0xFF;
    if (b > source.palette_size) b = source.palette_size & 0xFF;
    const int32_t room = 512 - 2 * int32_t(base);
    const int32_t length = int32_t(b) < room ? int32_t(b) : room;
    const uint32_t to = u32(rdram, record + kRecordPalette) + 2 * base;
    for (int32_t k = 0; k < length; ++k) put8(rdram, to + uint32_t(k), u8(rdram, source.palette + uint32_t(k)));
    if (length > 0 && grey_mode(rdram)) grey(rdram, ctx, to, uint32_t(length) / 2);
}

// a0 draw record with a 4-bit texture, a1 image file, a2 palette file, a3
// palette base; stack words (low bytes): colour count n, first source colour,
// mode. Pastes the 4-bit image nibble by nibble (mode nonzero: the image's
// opaque pixels over the texture; 0: into the texture's transparent pixels),
// indices plus the base held at 15, over the texture's rows only, and copies
// palette entries from `first` to the base.
GAME_FUNC(main_1050, 8000CE14, 0x344) {
    const uint32_t record = U32(ctx->r4);
    const uint32_t image_file = U32(ctx->r5) & 0xFFFF, palette_file = U32(ctx->r6) & 0xFFFF;
    const uint32_t base = U32(ctx->r7) & 0xFF;
    const uint32_t at = sp(ctx);
    const uint32_t n = u32(rdram, at + 16) & 0xFF, first = u32(rdram, at + 20) & 0xFF;
    const uint32_t mode = u32(rdram, at + 24) & 0xFF;
    const uint32_t dest = u32(rdram, record + kRecordTexels);
    const uint32_t w = u16(rdram, record + kRecordWidth), h = u16(rdram, record + kRecordHeight);
    if (u8(rdram, dest + kFileTexelSize) == 1 || image_file == 0 || palette_file == 0) return;

    FileFrame files(rdram, ctx);
    Temporary source{rdram, ctx};
    if (!source.load(files, image_file, palette_file)) return;
    const uint32_t image = source.image;
    if ((1u << (u8(rdram, image + kFileLogWidth) & 31)) != w || u8(rdram, image + kFileTexelSize) == 1) return;
    uint32_t rows = 1u << (u8(rdram, image + kFileLogHeight) & 31);
    if (rows > h) rows = h;
    const uint32_t palette = u32(rdram, record + kRecordPalette);
    for (uint32_t y = 0; y < rows; ++y) {
        for (uint32_t x = 0; x < w / 2; ++x) {
            const uint32_t offset = kFileTexels + y * (w / 2) + x;
            const uint8_t from = u8(rdram, image + offset);
            uint8_t to = u8(rdram, dest + offset);
            for (bool high : {true, false}) {
                const uint8_t s = nibble(from, high);
                const uint8_t v = uint8_t(s + base > 15 ? 15 : s + base);
                const bool paste = mode != 0 ? u16(rdram, source.palette + 2u * s) != 0
                                             : u16(rdram, palette + 2u * nibble(to, high)) == 0;
                if (paste) to = with_nibble(to, high, v);
            }
            put8(rdram, dest + offset, to);
        }
    }
    const uint32_t m = source.palette_size < n ? source.palette_size / 2 : n;
    const int32_t room = 32 - 2 * int32_t(base);
    const int32_t length = int32_t((2 * m) & 0xFF) < room ? int32_t((2 * m) & 0xFF) : room;
    const uint32_t to = palette + 2 * base;
    for (int32_t k = 0; k < length; ++k) put8(rdram, to + uint32_t(k), u8(rdram, source.palette + 2 * first + uint32_t(k)));
    if (length > 0 && grey_mode(rdram)) grey(rdram, ctx, to, uint32_t(length) / 2);
}

// ==== Mirror =======================================================================================

// a0 draw record: its texture mirrored left to right.
GAME_FUNC(main_1050, 8000D158, 0x1C) {
    args(ctx, u32(rdram, U32(ctx->r4) + kRecordTexels));
    GAME_CALL(8000FFEC);
}

// a0 texture file: mirrored left to right in place (4-bit rows with each
// byte's two texels swapped). The game's row buffer is taken from the heap
// and given back as it was; the rows are turned the same without it.
GAME_FUNC(main_1050, 8000FFEC, 0x194) {
    const uint32_t file = U32(ctx->r4);
    const uint32_t w = 1u << (u8(rdram, file + kFileLogWidth) & 31);
    const uint32_t h = 1u << (u8(rdram, file + kFileLogHeight) & 31);
    const bool eight = u8(rdram, file + kFileTexelSize) == 1;
    const uint32_t buffer = heap_allocate(rdram, ctx, w);
    const uint32_t bytes = eight ? w : w / 2;
    for (uint32_t y = 0; y < h; ++y) {
        const uint32_t row = file + kFileTexels + y * bytes;
        for (uint32_t l = 0, r = bytes; l + 1 < r; ++l, --r) {
            const uint8_t a = u8(rdram, row + l), b = u8(rdram, row + r - 1);
            put8(rdram, row + l, eight ? b : uint8_t(b << 4 | b >> 4));
            put8(rdram, row + r - 1, eight ? a : uint8_t(a << 4 | a >> 4));
        }
        if (!eight && (bytes & 1) != 0) {
            const uint8_t m = u8(rdram, row + bytes / 2);
            put8(rdram, row + bytes / 2, uint8_t(m << 4 | m >> 4));
        }
    }
    heap_free(rdram, ctx, buffer);
}

// ==== Grey and intensity-alpha palettes ============================================================

namespace {

// The game's double-to-unsigned conversion: values at or above the limit
// lose it before truncation and get bit 31.
uint32_t to_unsigned(double v, double limit) {
    if (v >= limit) return uint32_t(zarnet_arith::trunc_w_d(v - limit)) | 0x80000000u;
    return uint32_t(zarnet_arith::trunc_w_d(v));
}

} // namespace

// a0 RGBA5551 entries, a1 count: each becomes the grey level
// (R + G x green weight + B x blue weight) x scale in all three channels,
// alpha kept. Levels above 31 spill into the neighbouring channel bits.
GAME_FUNC(main_1050, 8000C294, 0x178) {
    const uint32_t at = U32(ctx->r4), count = U32(ctx->r5) & 0xFFFF;
    const double green = f64(rdram, kGreyGreen), limit = f64(rdram, kGreyUnsignedLimit);
    const double blue = f64(rdram, kGreyBlue), scale = f64(rdram, kGreyScale);
    for (uint32_t i = 0; i < count; ++i) {
        const uint16_t e = u16(rdram, at + 2 * i);
        const uint32_t r = e >> 11, g = (e >> 6) & 31, b = (e >> 1) & 31;
        const uint32_t gg = to_unsigned(double(g) * green, limit) & 0xFFFF;
        const uint32_t bb = to_unsigned(double(b) * blue, limit) & 0xFFFF;
        const uint32_t v = to_unsigned(double(r + gg + bb) * scale, limit);
        put16(rdram, at + 2 * i, uint16_t(v << 11 | v << 6 | v << 1 | (e & 1)));
    }
}

// a0 vertex array, a1 count (signed halfword): in grey mode each vertex's
// colour bytes (read as signed) become one grey level.
GAME_FUNC(main_1050, 8000C40C, 0xE4) {
    const uint32_t vertices = U32(ctx->r4);
    const int32_t count = int16_t(U32(ctx->r5));
    if (u16(rdram, kGreyMode) != 1 || count == 0) return;
    const double green = f64(rdram, kVertexGreyGreen), blue = f64(rdram, kVertexGreyBlue);
    const double scale = f64(rdram, kVertexGreyScale);
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t v = vertices + kVertexSize * uint32_t(i);
        const int32_t r = s8(rdram, v + 12);
        const int32_t g = int8_t(zarnet_arith::trunc_w_d(double(s8(rdram, v + 13)) * green));
        const int32_t b = int8_t(zarnet_arith::trunc_w_d(double(s8(rdram, v + 14)) * blue));
        const uint8_t level = uint8_t(zarnet_arith::trunc_w_d(double(r + g + b) * scale));
        for (uint32_t c = 12; c < 15; ++c) put8(rdram, v + c, level);
    }
}

namespace {

// Channel a1 (0 red, 1 green, other blue) of a 16-entry palette as 8 bits
// with the low three clear.
uint32_t channel(uint16_t e, uint32_t which) {
    if (which == 0) return (e >> 8) & 0xF8;
    if (which == 1) return (e >> 3) & 0xF8;
    return (e << 2) & 0xF8;
}

} // namespace

// a0 16-entry palette, a1 channel: each entry becomes intensity (c | 7) and
// alpha 255 - (255 - c)^2 / 256 of its channel value c (0 stays 0).
GAME_FUNC(main_1050, 8001084C, 0x9C) {
    const uint32_t at = U32(ctx->r4), which = U32(ctx->r5) & 0xFF;
    for (uint32_t i = 0; i < 16; ++i) {
        const uint32_t c = channel(u16(rdram, at + 2 * i), which);
        put16(rdram, at + 2 * i, uint16_t(c == 0 ? 0 : (c | 7) << 8 | (255 - ((255 - c) * (255 - c) >> 8))));
    }
}

// The linear form: channel value k (5 bits) gives intensity 4k + 131 and
// alpha 2k + 193. Nothing calls it.
GAME_FUNC(main_1050, 800107B8, 0x94) {
    const uint32_t at = U32(ctx->r4), which = U32(ctx->r5) & 0xFF;
    for (uint32_t i = 0; i < 16; ++i) {
        const uint32_t k = channel(u16(rdram, at + 2 * i), which) >> 3;
        put16(rdram, at + 2 * i, uint16_t(k == 0 ? 0 : (4 * k + 131) << 8 | (2 * k + 193)));
    }
}
