// Text layout: glyph lookup in the default and the large font, drawing one
// glyph into a four-bit image, the escapes that embed icons, skips, colour
// changes and entry names, measuring and rendering a text object's string,
// the position map of a string's characters, and the number formatter.
//
// Images hold two pixels per byte, the even pixel in the high nibble; drawing
// ORs colour values in, so an image is cleared before it is rendered.
// Escapes are stepped over by their fixed lengths; one whose argument bytes
// hold the string's terminating zero ends the string there instead of
// stepping past the zero.
#include "game_code/game_functions.h"
#include "text_access.hpp"

GAME_DECL(80009B10); // entry text: a0 entry id, a1 variant; v0 = its string

using namespace game_code::text_access;

namespace {

// Text and outline colours by flags bits 8-10 and 12-14.
constexpr uint8_t kTextColours[8] = {15, 10, 12, 13, 11, 1, 6, 7};
constexpr uint8_t kOutlineColours[8] = {1, 10, 12, 13, 11, 15, 6, 7};

bool large_font(const uint8_t* rdram, uint32_t flags) {
    return (flags & kLargeFont) != 0 && u32(rdram, kLargeFontWord) != 0;
}

int32_t line_height(const uint8_t* rdram, uint32_t flags) {
    return large_font(rdram, flags) ? int32_t(kLargeLineHeight) : int32_t(kDefaultLineHeight);
}

struct Glyph {
    uint32_t record;
    int32_t c; // 2 x glyph number; -1 for a two-byte character the table lacks
};

// The glyph record of the character at `at`: a one-byte character missing
// from the list draws glyph 0, a two-byte one the fallback record.
Glyph lookup(const uint8_t* rdram, uint32_t at, uint32_t flags) {
    const uint8_t b = u8(rdram, at);
    int32_t c;
    if (is_lead(b)) {
        const int32_t n = find_two_byte(rdram, b, u8(rdram, at + 1));
        c = n < 0 ? -1 : 2 * n;
    } else {
        const int32_t n = find_one_byte(rdram, b);
        c = n < 0 ? 0 : 2 * n;
    }
    if (large_font(rdram, flags)) {
        return {c < 0 ? kLargeFallback : u32(rdram, kLargeFontWord) + 33 * uint32_t(c), c};
    }
    return {c < 0 ? kDefaultFallback : kDefaultFont + 14 * uint32_t(c), c};
}

// Ink columns first..last - 1 are drawn, last is the spacing column.
struct Extent {
    int32_t first, last;
    bool empty;
    int32_t advance;
};

Extent extent(const uint8_t* rdram, uint32_t record, uint32_t flags) {
    const bool large = large_font(rdram, flags);
    if (flags & kFixedAdvance) return large ? Extent{0, 23, false, 24} : Extent{1, 14, false, 14};
    int32_t first, last;
    if (large) {
        first = u8(rdram, record);
        last = u8(rdram, record + 1);
    } else {
        first = u8(rdram, record + 1) >> 4;
        last = u8(rdram, record + 1) & 15;
    }
    if (last < first) return {first, last, true, large ? 6 : 4};
    return {first, last, false, last - first + 1};
}

int32_t glyph_advance(const uint8_t* rdram, uint32_t at, uint32_t flags) {
    return extent(rdram, lookup(rdram, at, flags).record, flags).advance;
}

// ORs the four-bit value v into pixel (x, y) of an image `pitch` pixels wide.
void put_pixel(uint8_t* rdram, uint32_t image, int32_t pitch, int32_t x, int32_t y, uint8_t v) {
    const uint32_t at = image + uint32_t(pitch * y / 2) + uint32_t(x >> 1);
    put8(rdram, at, uint8_t(u8(rdram, at) | ((x & 1) == 0 ? uint8_t(v << 4) : v)));
}

// func_80007660: the glyph of the character at `at` drawn with the current
// colour at (x, y); its advance.
int32_t draw_glyph(uint8_t* rdram, uint32_t at, uint32_t image, int32_t x, int32_t y, int32_t pitch,
                   uint32_t flags) {
    const uint32_t record = lookup(rdram, at, flags).record;
    const Extent e = extent(rdram, record, flags);
    if (e.empty) return e.advance;
    const uint8_t v = u8(rdram, kCurrentColour);
    const int32_t d = (flags & kMirrored) ? -1 : 1;
    const bool large = large_font(rdram, flags);
    const int32_t rows_from = large ? 1 : 0;
    const int32_t rows_to = large ? int32_t(kLargeRows) : int32_t(kDefaultRows) - 1;
    for (int32_t r = rows_from; r <= rows_to; ++r) {
        uint32_t bits, top;
        if (large) {
            const uint32_t row = record + 3 + 3 * uint32_t(r - 1);
            bits = uint32_t(u8(rdram, row)) << 16 | uint32_t(u8(rdram, row + 1)) << 8 | u8(rdram, row + 2);
            top = 23;
        } else {
            const uint32_t row = record + 2 + 2 * uint32_t(r);
            bits = uint32_t(u8(rdram, row)) << 8 | u8(rdram, row + 1);
            top = 15;
        }
        for (int32_t k = e.first; k < e.last; ++k) {
            if (((bits >> (top - uint32_t(k))) & 1) == 0) put_pixel(rdram, image, pitch, x + (k - e.first) * d, y + r, v);
        }
    }
    return e.last - e.first + 1;
}

// Icon k's 20 x 14 top-left pixels ORed in at (x, y), flipped when mirrored.
void draw_icon(uint8_t* rdram, uint32_t k, uint32_t image, int32_t x, int32_t y, int32_t pitch, uint32_t flags) {
    const uint32_t icon = kIcons + kIconBytes * k;
    const int32_t d = (flags & kMirrored) ? -1 : 1;
    for (uint32_t r = 0; r < kIconRowsDrawn; ++r) {
        for (uint32_t c = 0; c < kIconColumnsDrawn; ++c) {
            const uint8_t b = u8(rdram, icon + kIconRowBytes * r + c / 2);
            const uint8_t p = (c & 1) == 0 ? uint8_t(b >> 4) : uint8_t(b & 15);
            if (p != 0) put_pixel(rdram, image, pitch, x + int32_t(c) * d, y + int32_t(r), p);
        }
    }
}

// ---- escapes ---------------------------------------------------------------------------

enum class Kind { end, newline, glyph, doubled, icon, skip, entry, colour };

struct Step {
    Kind kind;
    uint32_t bytes;
    uint32_t at;    // glyph: the character drawn; entry: its three argument characters
    uint32_t value; // icon number, skip, colour letter
};

Step next_step(const uint8_t* rdram, uint32_t at) {
    const uint8_t b = u8(rdram, at);
    if (b == 0) return {Kind::end, 0, at, 0};
    if (b == kNewline) return {Kind::newline, 1, at, 0};
    if (b == '$' || b == '#' || b == '%' || b == 0x40) {
        const uint8_t n = u8(rdram, at + 1);
        if (n == 0) return {Kind::end, 0, at, 0};
        if (n == b) return {Kind::doubled, 2, at + 1, b};
        switch (b) {
        case '$': return {Kind::icon, 2, at, digit_value(n)};
        case '#': return {Kind::skip, 2, at, digit_value(n)};
        case 0x40: return {Kind::colour, 2, at, n};
        default:
            if (u8(rdram, at + 2) == 0 || u8(rdram, at + 3) == 0) return {Kind::end, 0, at, 0};
            return {Kind::entry, 4, at + 1, 0};
        }
    }
    return {Kind::glyph, is_lead(b) ? 2u : 1u, at, 0};
}

// The colour that the letter after 0x40 selects.
uint8_t colour_change(const uint8_t* rdram, uint8_t letter) {
    const uint8_t base = u8(rdram, kBaseColour);
    switch (letter | 0x20) {
    case 'b': return 13;
    case 'c': return 7;
    case 'g': return 12;
    case 'k': return 1;
    case 'o': return 9;
    case 'p': return 6;
    case 'r': return 10;
    case 'w': return 15;
    case 'y': return 11;
    case 'h': return base == 15 ? 11 : base;
    default: return base;
    }
}

// func_80007390: entry id and variant named by the three argument characters
// at `at`.
struct EntryName {
    uint32_t id, variant;
};

EntryName entry_name(const uint8_t* rdram, uint32_t at) {
    const uint8_t c1 = u8(rdram, at);
    if (c1 == 'P' || c1 == 'p') {
        const uint32_t slot = participant_slot(rdram, u8(rdram, at + 2));
        return {u32(rdram, kParticipantIds + 4 * slot), u32(rdram, kParticipantVariants + 4 * slot)};
    }
    return {digit_value(c1) * 256 + digit_value(u8(rdram, at + 1)) * 16 + digit_value(u8(rdram, at + 2)), 0};
}

// The string of the entry named at `at`.
uint32_t entry_text(uint8_t* rdram, zarnet_context* ctx, uint32_t at) {
    const EntryName name = entry_name(rdram, at);
    args(ctx, name.id, name.variant);
    GAME_CALL(80009B10);
    return U32(ctx->r2);
}

// func_800074B8: the sum of the advances of the entry text's characters.
int32_t entry_width(uint8_t* rdram, zarnet_context* ctx, uint32_t at, uint32_t flags) {
    int32_t width = 0;
    for (uint32_t p = entry_text(rdram, ctx, at); u8(rdram, p) != 0; p += char_length(rdram, p)) {
        width += glyph_advance(rdram, p, flags);
    }
    return width;
}

// ---- measuring and rendering -----------------------------------------------------------

// func_800078DC: text width (+16), image height (+14), image width (+12, a
// multiple of 16 with at least two spare columns) and image size (+8) of the
// object's string with the border at 0x8006FD04.
void measure(uint8_t* rdram, zarnet_context* ctx, uint32_t object, uint32_t flags) {
    const int32_t h = line_height(rdram, flags);
    int32_t height = h, w = 0, widest = 0;
    for (uint32_t at = u32(rdram, object + kObjectKey);;) {
        const Step step = next_step(rdram, at);
        if (step.kind == Kind::end) break;
        switch (step.kind) {
        case Kind::newline:
            if (flags & kSingleLine) goto measured;
            w = 0;
            height += h;
            break;
        case Kind::glyph:
        case Kind::doubled: w += glyph_advance(rdram, step.at, flags); break;
        case Kind::icon: w += int32_t(kIconAdvance); break;
        case Kind::skip: w += int32_t(step.value); break;
        case Kind::entry: w += entry_width(rdram, ctx, step.at, flags); break;
        default: break;
        }
        if (w > widest) widest = w;
        at += step.bytes;
    }
measured:
    const int32_t border = s32(rdram, kBorder);
    int32_t width = widest + 1 + 2 * border;
    const int32_t image_height = height + 2 * border + 1;
    if (flags & kSlant) width += large_font(rdram, flags) ? 16 : 8;
    const int32_t pitch = (width + 17) & 0xFFF0;
    put16(rdram, object + kObjectTextWidth, uint16_t(width));
    put16(rdram, object + kObjectHeight, uint16_t(image_height));
    put16(rdram, object + kObjectPitch, uint16_t(pitch));
    put32(rdram, object + kObjectImageSize, uint32_t(pitch * image_height / 2));
}

// func_80007D44: the object's string drawn into its (cleared) image with the
// colours of the flags.
void render(uint8_t* rdram, zarnet_context* ctx, uint32_t object, uint32_t flags) {
    const uint8_t colour = kTextColours[(flags >> 8) & 7];
    put8(rdram, kCurrentColour, colour);
    put8(rdram, kBaseColour, colour);
    put8(rdram, kOutlineColour, kOutlineColours[(flags >> 12) & 7]);
    const int32_t border = s32(rdram, kBorder);
    const int32_t width = u16(rdram, object + kObjectTextWidth);
    const int32_t pitch = u16(rdram, object + kObjectPitch);
    const uint32_t image = u32(rdram, object + kObjectImage);
    const bool mirrored = (flags & kMirrored) != 0;
    const int32_t d = mirrored ? -1 : 1;
    const int32_t h = line_height(rdram, flags);
    int32_t x = mirrored ? width - border : border, y = border;
    for (uint32_t at = u32(rdram, object + kObjectKey);;) {
        const Step step = next_step(rdram, at);
        if (step.kind == Kind::end) break;
        switch (step.kind) {
        case Kind::newline:
            if (flags & kSingleLine) return;
            y += h;
            x = mirrored ? width : 0;
            break;
        case Kind::glyph:
        case Kind::doubled: x += d * draw_glyph(rdram, step.at, image, x, y, pitch, flags); break;
        case Kind::icon:
            draw_icon(rdram, step.value, image, x, y, pitch, flags);
            x += d * int32_t(kIconAdvance);
            break;
        case Kind::skip: x += d * int32_t(step.value); break;
        case Kind::colour: put8(rdram, kCurrentColour, colour_change(rdram, uint8_t(step.value))); break;
        case Kind::entry:
            for (uint32_t p = entry_text(rdram, ctx, step.at); u8(rdram, p) != 0; p += char_length(rdram, p)) {
                x += d * draw_glyph(rdram, p, image, x, y, pitch, flags);
            }
            break;
        default: break;
        }
        at += step.bytes;
    }
}

// func_800086F4 with a table of `room` words: entries at byte offsets of
// `room` or more are not stored (the walk and its result are the same).
uint32_t position_map(uint8_t* rdram, uint32_t string, uint32_t flags, uint32_t table, uint32_t m, uint32_t room) {
    for (uint32_t i = 0; i < m && i < room; ++i) put32(rdram, table + 4 * i, 0);
    uint32_t line = 0, last = 0;
    int32_t x = 0;
    for (uint32_t i = 0;;) {
        const Step step = next_step(rdram, string + i);
        int32_t advance = 0;
        bool stop = step.kind == Kind::end;
        switch (step.kind) {
        case Kind::newline:
            if (flags & kSingleLine) {
                advance = 4;
                stop = true;
            }
            break;
        case Kind::glyph: advance = glyph_advance(rdram, step.at, flags); break;
        case Kind::doubled:
            if (step.value == '$') advance = int32_t(kIconAdvance);
            if (step.value == '%') advance = glyph_advance(rdram, step.at, flags);
            break;
        case Kind::icon: advance = int32_t(kIconAdvance); break;
        case Kind::skip: advance = int32_t(step.value); break;
        case Kind::entry: advance = 4; break;
        default: break;
        }
        last = line << 24 | (uint32_t(advance) & 0xFF) << 16 | (uint32_t(x) & 0xFFFF);
        if (i < room) put32(rdram, table + 4 * i, last);
        if (stop || i >= m) break;
        i += step.bytes;
        if (step.kind == Kind::newline) {
            ++line;
            x = 0;
        } else {
            x += advance;
        }
    }
    return last & 0xFFFFFF;
}

} // namespace

// ==== Glyphs =====================================================================================

// a0 character address, a1 text flags: v0 = its glyph record, v1 = 2 x its
// glyph number (-1 for a two-byte character the table lacks).
GAME_FUNC(main_1050, 80007254, 0x13C) {
    const Glyph g = lookup(rdram, U32(ctx->r4), U32(ctx->r5));
    ctx->r2 = S32(g.record);
    ctx->r3 = S32(uint32_t(g.c));
}

// a0 character address, a1 image, a2 x, a3 y, stack words pitch and text
// flags: draws the glyph; v0 = its advance.
GAME_FUNC(main_1050, 80007660, 0x260) {
    const uint32_t sp0 = sp(ctx);
    ctx->r2 = S32(uint32_t(draw_glyph(rdram, U32(ctx->r4), U32(ctx->r5), int32_t(U32(ctx->r6)),
                                      int32_t(U32(ctx->r7)), s32(rdram, sp0 + 16), u32(rdram, sp0 + 20))));
}

// a0 icon number: v0 = the icon's address. Nothing calls it.
GAME_FUNC(main_1050, 800078C0, 0x1C) { ctx->r2 = S32(kIcons + kIconBytes * U32(ctx->r4)); }

// ==== Entry escapes ==============================================================================

// a0 the three argument characters of a "%" escape: v0 = the entry id,
// v1 = its variant.
GAME_FUNC(main_1050, 80007390, 0x128) {
    const EntryName name = entry_name(rdram, U32(ctx->r4));
    ctx->r2 = S32(name.id);
    ctx->r3 = S32(name.variant);
}

// a0 the argument characters, a1 text flags: v0 = the entry text's width.
GAME_FUNC(main_1050, 800074B8, 0x1A8) {
    const uint32_t at = U32(ctx->r4), flags = U32(ctx->r5);
    ctx->r2 = S32(uint32_t(entry_width(rdram, ctx, at, flags)));
}

// ==== Measuring, rendering, the position map ======================================================

// a0 text object, a1 text flags: measures its string.
GAME_FUNC(main_1050, 800078DC, 0x468) { measure(rdram, ctx, U32(ctx->r4), U32(ctx->r5)); }

// a0 text object, a1 text flags: renders its string into its image.
GAME_FUNC(main_1050, 80007D44, 0x6E0) { render(rdram, ctx, U32(ctx->r4), U32(ctx->r5)); }

// a0 string, a1 text flags, a2 word table, a3 count m: the position map
// (line << 24 | advance << 16 | x at each character's byte offset); v0 = the
// last entry's advance << 16 | x.
GAME_FUNC(main_1050, 800086F4, 0x314) {
    ctx->r2 = S32(position_map(rdram, U32(ctx->r4), U32(ctx->r5), U32(ctx->r6), U32(ctx->r7), 0xFFFFFFFF));
}

namespace {
constexpr uint32_t kMapFrame = 0x418;
constexpr uint32_t kMapScratch = 0x10;
constexpr uint32_t kMapEntries = 256;
constexpr uint32_t kMapRa = 0x414;
} // namespace

// a0 string, a1 text flags, a2 count m: the position map into a 256-entry
// scratch in the routine's frame; v0 as above. Entries past the scratch are
// not stored.
GAME_FUNC(main_1050, 800086D0, 0x24) {
    const uint32_t string = U32(ctx->r4), flags = U32(ctx->r5) & 0xFFFF, m = U32(ctx->r6);
    const uint32_t frame = push_frame(ctx, kMapFrame);
    put32(rdram, frame + kMapRa, U32(ctx->r31));
    const uint32_t v = position_map(rdram, string, flags, frame + kMapScratch, m, kMapEntries);
    pop_frame(ctx, kMapFrame);
    ctx->r2 = S32(v);
}

// ==== Numbers ====================================================================================

// a0 destination, a1 value, a2 flags: the value as text (a set bit 21 means a
// negative 22-bit number) with the prefix, fractional digit and suffix its
// decoration (flags & 0x8C0) asks for; v0 = the terminating zero's address.
GAME_FUNC(main_1050, 80008424, 0x1E4) {
    uint32_t at = U32(ctx->r4), value = U32(ctx->r5);
    const uint32_t decoration = U32(ctx->r6) & kDecoration;
    if (value & (1u << 21)) {
        put8(rdram, at++, '-');
        value = (0u - value) & kNumberBits;
    }
    if (decoration == 0x880) put8(rdram, at++, 0x76);
    if (decoration == 0x040) put8(rdram, at++, 0x28);
    uint32_t p = 1;
    while (uint64_t(p) * 10 <= value) p *= 10;
    if (p == 1 && decoration == 0x080) p = 10;
    for (uint32_t q = p; q >= 1; q /= 10) {
        if (q == 1 && decoration == 0x080) put8(rdram, at++, u8(rdram, kSeparator));
        put8(rdram, at++, u8(rdram, kDigits + (value / q) % 10));
        put8(rdram, at, 0);
    }
    uint32_t suffix = 0;
    switch (decoration) {
    case 0x040: suffix = kSuffix040; break;
    case 0x080: suffix = kSuffix080; break;
    case 0x0C0: suffix = kSuffix0C0; break;
    case 0x8C0: suffix = kSuffix8C0; break;
    case 0x800: suffix = kSuffix800; break;
    case 0x840: suffix = kSuffix840; break;
    case 0x880: suffix = kSuffix880; break;
    default: break;
    }
    if (suffix != 0) {
        for (;; ++at, ++suffix) {
            const uint8_t b = u8(rdram, suffix);
            put8(rdram, at, b);
            if (b == 0) break;
        }
    }
    ctx->r2 = S32(at);
}
