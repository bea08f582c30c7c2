// Pre-match overlay (ovl_c): the row list of kind 0x5C (five or six rows
// of one of three lists, each a panel with its label and a number or an
// entry's name, spreading down as the object opens; it ends its own list)
// and the grid board of kind 0x6A (a header and up to five columns of
// entry names, or a summary line with a bar, marks and a caption of three
// boxes).
#include "prematch_drawing.hpp"

GAME_DECL(80009B10);
GAME_DECL(8000A270);
GAME_DECL(800E9E64);
GAME_DECL(800F260C);
GAME_DECL(800F282C);
GAME_DECL(8011DA18);
GAME_DECL(8011DA54);
GAME_DECL(8013D9C8);
GAME_DECL(8014D030);

using namespace game_code::prematch;
using game_code::drawing::stack_arg;
using zarnet_arith::div_s32;

namespace {

constexpr uint32_t kRowLists = 0x8016E144;    // 8-byte headers {rows, panel image, text flags}
constexpr uint32_t kRowValues = 0x801181C8;   // halfword per row: the right column
constexpr uint32_t kStyleImages = 0x8016A5AA; // halfword per board style
constexpr uint32_t kFirstStyleCaption = 0x801752AC;
constexpr uint32_t kStyleTexts = 0xF137;

int32_t mul(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }

// A text image loaded by id, number or address into the list, when the
// frame has room for it.
void load_text(uint8_t* rdram, zarnet_context* ctx, uint32_t cell, int kind, uint32_t what) {
    if (!Out{rdram, cell}.room(kImageLoadBytes)) return;
    args(ctx, cell, what, 0x30);
    switch (kind) {
    case 0: GAME_CALL(800E9E64); break;
    case 1: GAME_CALL(800F260C); break;
    default: GAME_CALL(800F282C); break;
    }
}

} // namespace

// ==== Row list (kind 0x5C00) ====================================================================

// a0 cell, a1 object, a2 y offset, a3 left key, stack +0x10 right key,
// +0x14 right box (bits 0-7 width, bit 8 a number), +0x18 lookup flags
// (bit 0 the selected row): the row's label at its natural scale in 80
// texels, and its right text centred in the box width.
GAME_FUNC(ovl_c, 8013D9C8, 0x1E0) {
    const uint32_t cell = U32(ctx->r4), object = U32(ctx->r5), left = U32(ctx->r7);
    const int32_t yo = int32_t(U32(ctx->r6));
    const uint32_t right = uint32_t(stack_arg(rdram, ctx, 0)), w = uint32_t(stack_arg(rdram, ctx, 1));
    uint32_t flags = uint32_t(stack_arg(rdram, ctx, 2));
    const uint32_t layout = layout_of(rdram, object);
    const auto l = [&](uint32_t o) { return int32_t(s16(rdram, layout + o)); };
    const Frame f = open_frame(rdram, ctx, cell);
    if (const uint32_t image = cached_record(rdram, ctx, left, flags & 0xFFFE); image != 0) {
        write_pairs(rdram, f.x(), f.y(), {l(0x00), l(0x08), l(0x02) + yo, l(0x0A) + yo});
        texture_quad(rdram, ctx, f.cell(), image, f.x(), f.y(), 0, 80);
    }
    if ((w & 0x100) != 0) flags |= 0x8000;
    if (const uint32_t image = cached_record(rdram, ctx, right, flags & 0xFFFE); image != 0) {
        write_pairs(rdram, f.x(), f.y(), {l(0x20), l(0x28), l(0x22) + yo, l(0x2A) + yo});
        if ((flags & 1) != 0) shift(rdram, ctx, s16(rdram, object + object::kDirection), f.x(), f.y());
        Box b = read_pairs(rdram, f.x(), f.y());
        const int32_t min_width = centred_in(b, s16(rdram, image + 0x10), int32_t(w & 0xFF));
        write_pairs(rdram, f.x(), f.y(), b);
        texture_quad(rdram, ctx, f.cell(), image, f.x(), f.y(), 0, min_width);
    }
    close_frame(rdram, ctx, f, cell);
}

// Kind 0x5C00, a0 cell, a1 object: rows 5 (4 for kind bit 0) down to 0 of
// list c (+0x62), each but the hidden row (+0x74) a panel at 13 * a * step
// / 127 below its layout place; the selected row (+0x4C) is moved by the
// direction index, the others dimmed. Ends with G_ENDDL.
GAME_FUNC(ovl_c, 8013DBA8, 0x320) {
    const uint32_t cell = U32(ctx->r4), object = U32(ctx->r5);
    const uint32_t kind = u16(rdram, object + object::kKind), c = u16(rdram, object + object::kValue);
    const int32_t p = s16(rdram, object + object::kPhase), a = p > 0 ? p : p + 127;
    const int32_t selected = s8(rdram, object + object::kRow), hidden = s16(rdram, object + object::kCount0);
    const uint32_t alpha = u8(rdram, object + object::kAlpha), layout = layout_of(rdram, object);
    const uint32_t r = c < 2 ? kRowLists + 8 * c : kRowLists + 16;
    const auto l = [&](uint32_t o) { return int32_t(s16(rdram, layout + o)); };
    const Frame f = open_frame(rdram, ctx, cell);
    Out out{rdram, f.cell()};
    for (int32_t u = (kind & 1) == 0 ? 5 : 4; u >= 0; --u) {
        const uint32_t e = u32(rdram, r) + 4 * uint32_t(u);
        const uint32_t id = u16(rdram, e);
        if (id == 0 || u == hidden) continue;
        out.put(kPipeSync, 0);
        out.put(kOtherModeH | 0x001001, 0x00008000);
        const int32_t h = div_s32(mul(mul(a, 13), u16(rdram, e + 2)), 127);
        write_pairs(rdram, f.x(), f.y(), {l(0x10), l(0x18), l(0x12) + h, l(0x1A) + h});
        if (u == selected) {
            shift(rdram, ctx, s16(rdram, object + object::kDirection), f.x(), f.y());
        } else {
            out.put(kPrimColor, 0x80808000 | alpha);
        }
        whole_image(rdram, ctx, f.cell(), u16(rdram, r + 4), f.x(), f.y());
        if (u != selected) out.put(kPrimColor, alpha);
        text_block(rdram, ctx, f.cell());
        const uint32_t v = u16(rdram, kRowValues + 2 * uint32_t(u));
        uint32_t key = 0, box = 0x30;
        if (c < 2) {
            key = 0xC0000000 | (uint32_t(int32_t(int16_t(v))) & 0x3FFFFF);
            box = 0x130;
        } else if (v == 0) {
            key = text_of(rdram, ctx, 0xF33F);
        } else if (CALL_RESULT(8014D030, CALL_RESULT(8000A270, v)) != 0) {
            key = CALL_RESULT(80009B10, CALL_RESULT(8000A270, v), 0);
        } else {
            key = text_of(rdram, ctx, 0xF340);
        }
        const uint32_t label = text_of(rdram, ctx, id);
        args(ctx, f.cell(), object, uint32_t(h), label);
        stack_words(rdram, ctx, {key, box, u16(rdram, r + 6) | (u == selected ? 1u : 0u)});
        GAME_CALL(8013D9C8);
    }
    out.put(kEndDl, 0);
    close_frame(rdram, ctx, f, cell);
}

// ==== Grid board (kind 0x6A00) ==================================================================

// Kind 0x6Axx, a0 cell, a1 object of style v (kind bits 0-3): a header and
// n (+0x4C) cells of entry names from record z (+0x63), five to a row, all
// backgrounds before any name; with kind bit 7 the summary line: panel 51,
// a bar of length l (+0x62), n marks and the style's caption, the word of
// its state and the number n.
GAME_FUNC(ovl_c, 8013F368, 0xAA8) {
    const uint32_t cell = U32(ctx->r4), object = U32(ctx->r5);
    const uint32_t kind = u16(rdram, object + object::kKind), v = kind & 0xF;
    const int32_t n = s8(rdram, object + object::kRow);
    const uint32_t alpha = u8(rdram, object + object::kAlpha), layout = layout_of(rdram, object);
    const auto l = [&](uint32_t o) { return int32_t(s16(rdram, layout + o)); };
    const uint32_t style_image = u16(rdram, kStyleImages + 2 * v);
    const Frame f = open_frame(rdram, ctx, cell);
    Out out{rdram, f.cell()};
    if ((kind & 0x80) == 0) {
        const uint32_t first = u8(rdram, object + object::kValueLow);
        out.put(kPrimColor, alpha);
        const auto cell_box = [&](int32_t i) {
            const int32_t dx = 48 * (i % 5), dy = 12 * (i / 5);
            return Box{l(0x30) + dx, l(0x38) + dx, l(0x32) + dy, l(0x3A) + dy};
        };
        const Box header{l(0x00), l(0x30), l(0x32), l(0x3A)};
        load_image(rdram, ctx, f.cell(), style_image);
        texel_quad(out, ctx, header, 0, 2048, 0, 2048);
        for (int32_t i = 0; i < n; ++i) texel_quad(out, ctx, cell_box(i), 0, 2048, 0, 2048);
        text_block(rdram, ctx, f.cell());
        load_text(rdram, ctx, f.cell(), 0, kStyleTexts + v);
        texel_quad(out, ctx, header, 0, 768, 0, 448);
        for (int32_t i = 0; i < n; ++i) {
            const uint32_t key = CALL_RESULT(8011DA18, first + uint32_t(i));
            const uint32_t image = cached_record(rdram, ctx, key, 0x30);
            if (image == 0) continue;
            Box b = cell_box(i);
            const int32_t min_width = centred_in(b, s16(rdram, image + 0x10), 80);
            write_pairs(rdram, f.x(), f.y(), b);
            texture_quad(rdram, ctx, f.cell(), image, f.x(), f.y(), 0, min_width);
        }
        close_frame(rdram, ctx, f, cell);
        return;
    }
    out.put(kPrimColor, grey_colour(u8(rdram, object + object::kGrey)) | alpha);
    write_pairs(rdram, f.x(), f.y(), {l(0x00), l(0x20), l(0x02), l(0x22)});
    shift(rdram, ctx, s16(rdram, object + object::kDirection), f.x(), f.y());
    whole_image(rdram, ctx, f.cell(), 51, f.x(), f.y());
    load_image(rdram, ctx, f.cell(), style_image);
    const int32_t top = l(0x1A), bottom = l(0x22);
    const int32_t length = u8(rdram, object + object::kValue);
    out.put(kPrimColor, 0x80808000 + (alpha >> 1));
    texel_quad(out, ctx, {l(0x10), l(0x10) + 6 * length, top, bottom}, 0, 2048, 0, 2048);
    out.put(kPrimColor, alpha);
    for (int32_t i = 0; i < n; ++i) texel_quad(out, ctx, {l(0x00) + 6 * i, l(0x40) + 6 * i, top, bottom}, 0, 2048, 0, 2048);
    text_block(rdram, ctx, f.cell());
    if (v != 0) {
        load_text(rdram, ctx, f.cell(), 0, kStyleTexts + v);
        texel_quad(out, ctx, {l(0x00), l(0x08), top, bottom}, 0, 1024, 0, 448);
        const bool on = CALL_RESULT(8011DA54, v - 1) != 0;
        load_text(rdram, ctx, f.cell(), 0, on ? 0xF17E : 0xF180);
    } else {
        load_text(rdram, ctx, f.cell(), 1, kFirstStyleCaption);
    }
    texel_quad(out, ctx, {l(0x08), l(0x28), top, bottom}, 0, 2560, 0, 448);
    load_text(rdram, ctx, f.cell(), 2, uint32_t(n));
    texel_quad(out, ctx, {l(0x28), l(0x18), top, bottom}, 0, 1024, 0, 448);
    close_frame(rdram, ctx, f, cell);
}
