// Pre-match overlay (ovl_c): the colour reels of kind 0x54 (up to six slot
// panels, each with a reel of colour swatches that opens around its current
// colour, the current swatch framed once settled) and the entry selectors
// of kinds 0x55 (one box with a caption, the chosen entry and arrows) and
// 0x57 (a scrolling column of entries around a cursor with a gauge and a
// highlight frame).
#include <vector>

#include "prematch_drawing.hpp"

GAME_DECL(800FD680);
GAME_DECL(800FDBB4);
GAME_DECL(80126F34);
GAME_DECL(8012DE64);
GAME_DECL(8013AAC4);
GAME_DECL(8013AD0C);
GAME_DECL(8013B5B4);
GAME_DECL(8013B74C);

using namespace game_code::prematch;
using game_code::drawing::stack_arg;
using zarnet_arith::trunc_w_d;

namespace {

constexpr uint32_t kDefaultColours = 0x8011912C; // halfword per slot in drawing order
constexpr uint32_t kSlotImages = 0x8016E39C;     // image id by value byte
constexpr uint32_t kValues = 0x74;               // object: one value byte per visible slot
constexpr uint32_t kVariants = 0x8016F6F4;       // 10-byte variant records
constexpr uint32_t kEntryTables = 0x8016F5AC;    // 8-byte entry table descriptors
constexpr uint32_t kTableOffset = 0x78;          // object: halfword
constexpr uint32_t kColumnCodes = 0x80118EC8;    // byte per column entry
constexpr uint32_t kColumnFrame = 0x8016E274;    // signed halfwords top, bottom, left, right

double k(const uint8_t* rdram, uint32_t at) { return f64(rdram, at); }

struct Palette {
    uint32_t at, size;
};
Palette palette_of(uint32_t flags) {
    if ((flags & 0x80) != 0) return {0x8016E38A, 8};
    if ((flags & 0x40) != 0) return {0x8016E380, 4};
    return {0x8016E320, 12};
}

// Colour i of the slot's palette column; 0xFFFF stands for the slot's
// default colour.
uint32_t swatch_colour(const uint8_t* rdram, const Palette& p, uint32_t value, uint32_t i, uint32_t order) {
    const uint32_t h = u16(rdram, p.at + 2 * (value & 0x30) + 2 * i);
    return h == 0xFFFF ? u16(rdram, kDefaultColours + 2 * order) : h;
}

struct Variant {
    uint32_t caption, table;
    int32_t mode;
    uint32_t entries, second_caption, count;
};
Variant variant_of(const uint8_t* rdram, uint32_t object, uint32_t variant) {
    const uint32_t r = kVariants + 10 * variant;
    const uint32_t t = kEntryTables + 8 * (u16(rdram, r + 2) + u16(rdram, object + kTableOffset));
    return {u16(rdram, r), t, s8(rdram, r + 4), u32(rdram, t), u16(rdram, t + 4), u16(rdram, t + 6)};
}

// The first of the table's entries with code w, else its first entry.
uint32_t entry_for(const uint8_t* rdram, const Variant& v, uint32_t w) {
    for (uint32_t i = 0; i < v.count; ++i) {
        if (u16(rdram, v.entries + 6 * i) == w) return v.entries + 6 * i;
    }
    return v.entries;
}

int32_t opening(const uint8_t* rdram, uint32_t object) {
    const int32_t p = s16(rdram, object + object::kPhase);
    return p > 0 ? p : p + 127;
}

} // namespace

// ==== Colour reels (kind 0x5400) ===============================================================

// a0 cell, a1 x pair, a2 y pair, a3 dx, stack +0x10 dy, +0x14 colour
// halfword (5 bits each): the pairs moved in place by (dx, dy) and a
// swatch over them, from half the colour at the top left to the colour
// lightened halfway to white at the bottom right.
GAME_FUNC(ovl_c, 8013AAC4, 0x248) {
    const uint32_t cell = U32(ctx->r4), x = U32(ctx->r5), y = U32(ctx->r6);
    const int32_t dx = int32_t(U32(ctx->r7)), dy = stack_arg(rdram, ctx, 0);
    const uint32_t h = uint32_t(stack_arg(rdram, ctx, 1));
    Box b = read_pairs(rdram, x, y);
    b = {b.left + dx, b.right + dx, b.top + dy, b.bottom + dy};
    write_pairs(rdram, x, y, b);
    const uint32_t c0 = (h << 3) & 0xFF, c1 = (h >> 2) & 0xF8, c2 = (h >> 7) & 0xF8;
    const auto rgba = [](uint32_t r, uint32_t g, uint32_t bl) { return r << 24 | g << 16 | bl << 8 | 0xFF; };
    Out out{rdram, cell};
    if (!out.room(16, 4)) return;
    const uint32_t v = pool(rdram);
    load_vertices(out, ctx, 4, 0, v);
    corners(rdram, v, b);
    colour(rdram, v, rgba(c0 / 2, c1 / 2, c2 / 2));
    colour(rdram, v + 16, rgba(c0, c1, c2));
    colour(rdram, v + 32, rgba(c0, c1, c2));
    colour(rdram, v + 48, rgba((c0 + 255) / 2, (c1 + 255) / 2, (c2 + 255) / 2));
    advance_pool(rdram, 4);
    out.put(slot_quad(0));
}

// a0 cell, a1 object, a2 opening level f: the visible slots' panels (only
// the first at level 0), their reels and their current swatches. A current
// colour index past the palette has no swatch and no frame.
GAME_FUNC(ovl_c, 8013AD0C, 0x834) {
    const uint32_t cell = U32(ctx->r4), object = U32(ctx->r5);
    const int32_t f = int32_t(U32(ctx->r6));
    const uint32_t flags = u16(rdram, object + object::kValue), alpha = u8(rdram, object + object::kAlpha);
    const int32_t cursor = s8(rdram, object + object::kRow), p = s16(rdram, object + object::kPhase);
    const uint32_t layout = layout_of(rdram, object);
    const auto l = [&](uint32_t o) { return int32_t(s16(rdram, layout + o)); };
    const Palette pal = palette_of(flags);
    const Frame fr = open_frame(rdram, ctx, cell);
    Out out{rdram, fr.cell()};
    // The visible slots' value bytes in drawing order.
    std::vector<uint32_t> values;
    for (uint32_t bit = 0; bit < 6; ++bit) {
        if ((flags & 1u << bit) != 0) values.push_back(u8(rdram, object + kValues + uint32_t(values.size())));
    }
    const auto swatch = [&](int32_t dx, int32_t dy, uint32_t colour) {
        write_pairs(rdram, fr.x(), fr.y(), {l(0x00), l(0x08), l(0x02), l(0x0A)});
        args(ctx, fr.cell(), fr.x(), fr.y(), uint32_t(dx));
        stack_words(rdram, ctx, {uint32_t(dy), colour});
        GAME_CALL(8013AAC4);
    };

    out.put(kCombineTexture0, kCombineTexture1);
    for (int32_t s = 0; s < int32_t(values.size()); ++s) {
        if (s > 0 && f == 0) break;
        const int32_t dy = trunc_w_d(s * (k(rdram, 0x80175210) * f) * k(rdram, 0x80175218));
        const int32_t dx = trunc_w_d((127 - f) * k(rdram, 0x80175220));
        write_pairs(rdram, fr.x(), fr.y(), {l(0x10), l(0x20) + dx, l(0x12) + dy, l(0x22) + dy});
        if (s == cursor) {
            shift(rdram, ctx, s16(rdram, object + object::kDirection), fr.x(), fr.y());
        } else {
            out.put(kPrimColor, 0x80808000 | alpha);
        }
        whole_image(rdram, ctx, fr.cell(), 52, fr.x(), fr.y());
        if (s != cursor) out.put(kPrimColor, alpha);
        if (f != 0) {
            const uint32_t image = numbered_record(rdram, ctx, u8(rdram, kSlotImages + values[size_t(s)]), 48);
            if (image != 0) {
                text_block(rdram, ctx, fr.cell());
                write_pairs(rdram, fr.x(), fr.y(), {l(0x10), l(0x18), l(0x12) + dy, l(0x1A) + dy});
                texture_quad(rdram, ctx, fr.cell(), image, fr.x(), fr.y(), 0, 24);
            }
        }
    }
    out.put(kPipeSync, 0);
    out.put(kCombineShade0, kCombineShade1);
    if (f != 0) {
        const double step = f * k(rdram, 0x80175230), scale = k(rdram, 0x80175228);
        for (int32_t s = 0; s < int32_t(values.size()); ++s) {
            const int32_t dy = trunc_w_d(s * (k(rdram, 0x80175238) * f) * scale);
            const int32_t base = trunc_w_d((8 * s - 16) - (s - 2) * step * scale);
            const int32_t c = int32_t(values[size_t(s)] & 0xF);
            for (int32_t n = 24; n >= 2; --n) {
                const int32_t i = (n & 1) == 0 ? c + n / 2 : c - n / 2;
                if (i < 0 || i >= int32_t(pal.size)) continue;
                swatch(trunc_w_d(i * step * scale + base), dy,
                       swatch_colour(rdram, pal, values[size_t(s)], uint32_t(i), uint32_t(s)));
            }
        }
    }
    const double step = k(rdram, 0x80175250) * f, scale = k(rdram, 0x80175240);
    for (int32_t s = 0; s < int32_t(values.size()); ++s) {
        const uint32_t c = values[size_t(s)] & 0xF;
        if (c >= pal.size) continue;
        const int32_t dy = trunc_w_d(s * (k(rdram, 0x80175248) * f) * scale);
        const int32_t dx = trunc_w_d(c * step * scale + (8 * s - 16) - (s - 2) * step * scale);
        if ((flags & 0x300) == 0 && p == 0 && out.room(16, 4)) {
            const uint32_t v = pool(rdram);
            load_vertices(out, ctx, 4, 0, v);
            corners(rdram, v, {dx + l(0x00) - 1, dx + l(0x08) + 1, dy + l(0x02) - 1, dy + l(0x0A) + 1});
            for (uint32_t q = 0; q < 4; ++q) colour(rdram, v + 16 * q, 0xFFFFFFFF);
            advance_pool(rdram, 4);
            out.put(slot_quad(0));
        }
        swatch(dx, dy, swatch_colour(rdram, pal, values[size_t(s)], c, uint32_t(s)));
    }
    out.put(kPipeSync, 0);
    out.put(kCombineTexture0, kCombineTexture1);
    close_frame(rdram, ctx, fr, cell);
}

// Kind 0x5400, a0 cell, a1 object: the reels at the object's opening level
// (0 for opening mode 0x200, and for mode 0x100 once settled).
GAME_FUNC(ovl_c, 8013B540, 0x74) {
    const uint32_t cell = U32(ctx->r4), object = U32(ctx->r5);
    const uint32_t mode = u16(rdram, object + object::kValue) & 0x300;
    const int32_t p = s16(rdram, object + object::kPhase);
    const int32_t f = mode == 0x200 || (mode == 0x100 && p == 0) ? 0 : opening(rdram, object);
    const Frame fr = open_frame(rdram, ctx, cell);
    args(ctx, fr.cell(), object, uint32_t(f));
    GAME_CALL(8013AD0C);
    close_frame(rdram, ctx, fr, cell);
}

// ==== Entry selectors (kinds 0x5500, 0x5700) ====================================================

// a0 cell, a1 object, a2 entry {code, label number, name index}, a3 dy: the
// entry's label centred in 32 texels and its name.
GAME_FUNC(ovl_c, 8013B5B4, 0x198) {
    const uint32_t cell = U32(ctx->r4), object = U32(ctx->r5), entry = U32(ctx->r6);
    const int32_t dy = int32_t(U32(ctx->r7));
    const uint32_t layout = layout_of(rdram, object);
    const auto l = [&](uint32_t o) { return int32_t(s16(rdram, layout + o)); };
    const Frame f = open_frame(rdram, ctx, cell);
    const uint32_t label = CALL_RESULT(80126F34, u16(rdram, entry + 2));
    if (const uint32_t image = cached_record(rdram, ctx, label, 48); image != 0) {
        Box b{l(0x28), l(0x20), l(0x02) + dy, l(0x0A) + dy};
        const int32_t min_width = centred_in(b, s16(rdram, image + 0x10), 32);
        write_pairs(rdram, f.x(), f.y(), b);
        texture_quad(rdram, ctx, f.cell(), image, f.x(), f.y(), 0, min_width);
    }
    const uint32_t name = CALL_RESULT(800FDBB4, u16(rdram, entry + 4));
    if (const uint32_t image = cached_record(rdram, ctx, name, 0x8030); image != 0) {
        write_pairs(rdram, f.x(), f.y(), {l(0x20), l(0x18), l(0x02) + dy, l(0x0A) + dy});
        texture_quad(rdram, ctx, f.cell(), image, f.x(), f.y(), 0, 144);
    }
    close_frame(rdram, ctx, f, cell);
}

// a0 cell, a1 object: the two arrow end-pieces of image 70 (its first and
// last 16 of 128 texel columns), moved by the front-end frame counter.
GAME_FUNC(ovl_c, 8013B74C, 0x268) {
    const uint32_t cell = U32(ctx->r4), object = U32(ctx->r5);
    const uint32_t layout = layout_of(rdram, object);
    const auto l = [&](uint32_t o) { return int32_t(s16(rdram, layout + o)); };
    const Frame f = open_frame(rdram, ctx, cell);
    Out out{rdram, f.cell()};
    if (load_image(rdram, ctx, f.cell(), 70) != 0) {
        write_pairs(rdram, f.x(), f.y(), {l(0x10), l(0x18), l(0x12), l(0x1A)});
        shift(rdram, ctx, s16(rdram, kHighlightPhase), f.x(), f.y());
        const Box b = read_pairs(rdram, f.x(), f.y());
        texel_quad(out, ctx, {b.left, l(0x50), b.top, b.bottom}, 0, 512, 0, 512);
        texel_quad(out, ctx, {l(0x58), b.right, b.top, b.bottom}, 3584, 4096, 0, 512);
    }
    close_frame(rdram, ctx, f, cell);
}

// Kind 0x5500, a0 cell, a1 object, a2 variant: box 55, the arrows when the
// object asks for them (+0x62 bit 15), the variant has a choice mode of 2
// or more and there are two choices or more; the caption, then the second
// caption (arrows form), the entry with the wanted code, or the image of
// that code.
GAME_FUNC(ovl_c, 8013B9B4, 0x464) {
    const uint32_t cell = U32(ctx->r4), object = U32(ctx->r5), variant = U32(ctx->r6);
    const uint32_t layout = layout_of(rdram, object), wanted = u16(rdram, object + object::kValue);
    const uint32_t alpha = u8(rdram, object + object::kAlpha), grey = u8(rdram, object + object::kGrey);
    const auto l = [&](uint32_t o) { return int32_t(s16(rdram, layout + o)); };
    const Variant v = variant_of(rdram, object, variant);
    const Frame f = open_frame(rdram, ctx, cell);
    Out out{rdram, f.cell()};
    out.put(kCombineTexture0, kCombineTexture1);
    if (grey != 0) out.put(kPrimColor, grey_colour(grey) | alpha);
    write_pairs(rdram, f.x(), f.y(), {l(0x00), l(0x18), l(0x02), l(0x1A)});
    shift(rdram, ctx, s16(rdram, object + object::kDirection), f.x(), f.y());
    whole_image(rdram, ctx, f.cell(), 55, f.x(), f.y());
    if (grey != 0) out.put(kPrimColor, alpha);
    if ((wanted & 0x8000) != 0 && v.mode >= 2 && int32_t(CALL_RESULT(800FD680, variant)) >= 2) {
        args(ctx, f.cell(), object);
        GAME_CALL(8013B74C);
    }
    text_block(rdram, ctx, f.cell());
    if (const uint32_t image = text_image(rdram, ctx, v.caption, 0x8030); image != 0) {
        Box b{l(0x00), l(0x08), l(0x02), l(0x0A)};
        const int32_t min_width = centred_in(b, s16(rdram, image + 0x10), 80);
        write_pairs(rdram, f.x(), f.y(), b);
        texture_quad(rdram, ctx, f.cell(), image, f.x(), f.y(), 0, min_width);
    }
    if ((wanted & 0x8000) != 0) {
        if (const uint32_t image = text_image(rdram, ctx, v.second_caption, 0x8030); image != 0) {
            const Box y = read_pairs(rdram, f.x(), f.y());
            Box b{l(0x50), l(0x58), y.top, y.bottom};
            const int32_t min_width = centred_in(b, s16(rdram, image + 0x10), 144);
            write_pairs(rdram, f.x(), f.y(), b);
            texture_quad(rdram, ctx, f.cell(), image, f.x(), f.y(), 0, min_width);
        }
    } else if (v.count > 0) {
        args(ctx, f.cell(), object, entry_for(rdram, v, wanted), 0);
        GAME_CALL(8013B5B4);
    } else if (const uint32_t image = numbered_record(rdram, ctx, wanted, 48); image != 0) {
        write_pairs(rdram, f.x(), f.y(), {l(0x20), l(0x18), l(0x22), l(0x1A)});
        texture_quad(rdram, ctx, f.cell(), image, f.x(), f.y(), 0, 48);
    }
    close_frame(rdram, ctx, f, cell);
}

// Kind 0x5700, a0 cell, a1 object, a2 variant: up to eight rows of the
// column from entry +0x74 around the cursor row, outermost first, spread by
// the opening amount; the settled cursor row framed; a scroll gauge when
// the column (+0x76) holds nine entries or more.
GAME_FUNC(ovl_c, 8013BE18, 0x544) {
    const uint32_t cell = U32(ctx->r4), object = U32(ctx->r5), variant = U32(ctx->r6);
    const uint32_t layout = layout_of(rdram, object), alpha = u8(rdram, object + object::kAlpha);
    const auto l = [&](uint32_t o) { return int32_t(s16(rdram, layout + o)); };
    const Variant v = variant_of(rdram, object, variant);
    const int32_t b = opening(rdram, object), p = s16(rdram, object + object::kPhase);
    const int32_t first = s16(rdram, object + object::kCount0), n = s16(rdram, object + object::kCount1);
    const int32_t cursor = s8(rdram, object + object::kRow), direction = s16(rdram, object + object::kDirection);
    const Frame f = open_frame(rdram, ctx, cell, 0x60);
    const uint32_t copy = f.sp + 0x48;
    Out out{rdram, f.cell()};
    out.put(kCombineTexture0, kCombineTexture1);
    int32_t window = n;
    if (n >= 9) {
        window = 8;
        const int32_t a = v.mode > 1 ? 8 : 7;
        write_pairs(rdram, f.x(), f.y(),
                    {l(0x30), l(0x38), trunc_w_d(l(0x32) + k(rdram, 0x80175258) * b),
                     trunc_w_d(l(0x3A) + k(rdram, 0x80175268) * (a * (k(rdram, 0x80175260) * b)))});
        args(ctx, f.cell(), uint32_t(first), 8, uint32_t(n));
        stack_words(rdram, ctx, {f.x(), f.y()});
        GAME_CALL(8012DE64);
    }
    const int32_t lift = v.mode >= 2 ? 1 : 0;
    for (int32_t m = 18; m >= 1; --m) {
        const int32_t r = (m & 1) == 0 ? cursor + m / 2 : cursor - m / 2;
        if (r < 0 || r >= window) continue;
        const int32_t dy = trunc_w_d(k(rdram, 0x80175278) * ((r + lift) * (k(rdram, 0x80175270) * b)));
        if (p == 0 && r == cursor) {
            rect_from(rdram, kColumnFrame, dy, f.rect());
            framed(rdram, ctx, f.cell(), copy, f.rect(), direction);
        }
        write_pairs(rdram, f.x(), f.y(), {l(0x10), l(0x18), l(0x12) + dy, l(0x1A) + dy});
        if (r == cursor) {
            shift(rdram, ctx, direction, f.x(), f.y());
        } else {
            out.put(kPrimColor, 0x80808000 | alpha);
        }
        whole_image(rdram, ctx, f.cell(), 55, f.x(), f.y());
        if (r != cursor) out.put(kPrimColor, alpha);
        text_block(rdram, ctx, f.cell());
        const uint32_t code = u8(rdram, uint32_t(kColumnCodes + first + r));
        if (v.count > 0) {
            args(ctx, f.cell(), object, entry_for(rdram, v, code), uint32_t(dy));
            GAME_CALL(8013B5B4);
        } else if (const uint32_t image = numbered_record(rdram, ctx, code, 48); image != 0) {
            write_pairs(rdram, f.x(), f.y(), {l(0x20), l(0x18), l(0x22) + dy, l(0x1A) + dy});
            texture_quad(rdram, ctx, f.cell(), image, f.x(), f.y(), 0, 48);
        }
    }
    close_frame(rdram, ctx, f, cell);
}
