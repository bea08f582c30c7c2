// Pre-match overlay (ovl_c): the scrolling lists of kinds 0x58-0x5B (a
// window of up to eight, six or nine rows around a cursor row, drawn from
// the outermost row inward, spreading apart as the object opens, with a
// highlight frame on the settled cursor row, a heading and a scroll gauge)
// and the fields of their rows: numbers, names, mark and level texts of
// catalogue entries, each as a shaded bar in the first pass and as an image
// in the second.
#include <algorithm>

#include "game_code/ovl_c_frames.hpp"
#include "prematch_drawing.hpp"

GAME_DECL(800FF878);
GAME_DECL(800FF8BC);
GAME_DECL(800FF9F8);
GAME_DECL(800FFCD0);
GAME_DECL(800FFF10);
GAME_DECL(8012DE64);
GAME_DECL(8013C35C);
GAME_DECL(8013C614);
GAME_DECL(8013C984);
GAME_DECL(8013CBA0);
GAME_DECL(8013CDF4);
GAME_DECL(8013CF54);
GAME_DECL(8013D054);
GAME_DECL(8013D088);
GAME_DECL(8013D0AC);

using namespace game_code::prematch;
using game_code::drawing::stack_arg;
using zarnet_arith::div_s32;
namespace pass_frame = game_code::ovl_c_frames::list_pass;

namespace {

constexpr uint32_t kGroupCodes = 0x80119110;   // word: halfword item code per group
constexpr uint32_t kEntryGroups = 0x80118E00;  // word: group byte per entry
constexpr uint32_t kCatalogueIndex = 0x801192B4; // word: halfword per entry
constexpr uint32_t kShownNumbers = 0x80119098; // word: halfword per entry
constexpr uint32_t kPlainLevel = 0x8016E16C;
constexpr uint32_t kFirstMark = 0x8016E170;
constexpr uint32_t kSetMark = 0x8016E174;
constexpr uint32_t kSecondFlag = 0x8016E178;
constexpr uint32_t kFirstFlag = 0x8016E17C;
constexpr uint32_t kMarks = 0x8016E180; // three texts by the record's flag bits
constexpr uint32_t kLevelTexts = 0x8016E1A4;
constexpr uint32_t kHeadings = 0x8016E15C;  // halfword text id per variant (form 0x58)
constexpr uint32_t kRowTexts = 0x80109386;  // halfword text id per variant (form 0x59), 4 apart
constexpr uint32_t kRowOffsets = 0x80118A80; // byte per entry
constexpr uint32_t kFrameRects59 = 0x8016E294; // signed halfwords top, bottom, left, right
constexpr uint32_t kFrameRects5A = 0x8016E29C;
constexpr uint32_t kFrameRects5B = 0x8016E2A4;
constexpr uint32_t kNumberKey = 0x40000000;

int32_t mul(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }

// The text of a catalogue record's level: bands at 36, 26, 16, 6 and 1;
// negative levels share the 1-5 band and level 0 has its own.
uint32_t level_text(const uint8_t* rdram, uint32_t record) {
    const int32_t level = s8(rdram, record);
    const uint32_t band = level >= 36 ? 0 : level >= 26 ? 1 : level >= 16 ? 2 : level >= 6 ? 3 : level != 0 ? 4 : 5;
    return u32(rdram, kLevelTexts + 4 * band);
}

uint32_t mark_text(const uint8_t* rdram, uint32_t record) {
    const uint32_t bits = u32(rdram, record + 4);
    return (bits & 0x80) != 0 ? kMarks : (bits & 0x200) != 0 ? kMarks + 4 : kMarks + 8;
}

void field(uint8_t* rdram, zarnet_context* ctx, uint32_t cell, uint32_t place, uint32_t k, uint32_t key, int32_t m,
           int32_t dy, uint32_t flags) {
    args(ctx, cell, place, k, key);
    stack_words(rdram, ctx, {uint32_t(m), uint32_t(dy), flags});
    GAME_CALL(8013C35C);
}

// Rows of a window of `limit` rows around row c, outermost first: c + n/2
// for even n, c - n/2 for odd n, n = `reach` down to 1.
template <typename Row>
void scan_rows(int32_t c, int32_t reach, int32_t limit, Row row) {
    for (int32_t n = reach; n >= 1; --n) {
        const int32_t r = (n & 1) == 0 ? c + n / 2 : c - n / 2;
        if (r >= 0 && r < limit) row(r);
    }
}

} // namespace

// ==== Fields of the list rows ===================================================================

// a0 cell, a1 places P (8-byte {x, height}), a2 k, a3 key, stack +0x10
// capacity m, +0x14 y offset, +0x18 flags (bit 0 image pass, bit 1 centred
// gauge, bit 15 inset): one field over x P[0]..P[k], y dy - 6 .. P[k] +
// dy. The bar pass draws a shaded bar; the image pass the key's image. A
// key of 0 in the image pass keeps nothing: the cell is not stored.
GAME_FUNC(ovl_c, 8013C35C, 0x2B8) {
    const uint32_t cell = U32(ctx->r4), places = U32(ctx->r5), k = U32(ctx->r6), key = U32(ctx->r7);
    const int32_t m = stack_arg(rdram, ctx, 0), dy = stack_arg(rdram, ctx, 1);
    const uint32_t flags = uint32_t(stack_arg(rdram, ctx, 2));
    Box b{s16(rdram, places), s16(rdram, places + 8 * k), dy - 6, s16(rdram, places + 8 * k + 2) + dy};
    if ((flags & 1) == 0) {
        const Frame f = open_frame(rdram, ctx, cell);
        Out out{rdram, f.cell()};
        if (out.room(16, 4)) {
            const uint32_t v = pool(rdram);
            load_vertices(out, ctx, 4, 0, v);
            corners(rdram, v, b);
            colour(rdram, v, 0x40404080);
            colour(rdram, v + 16, 0xBFBFBF80);
            colour(rdram, v + 32, 0xBFBFBF80);
            colour(rdram, v + 48, 0x40404080);
            advance_pool(rdram, 4);
            out.put(slot_quad(0));
        }
        close_frame(rdram, ctx, f, cell);
        return;
    }
    if (key == 0) return;
    const uint32_t image = cached_record(rdram, ctx, int32_t(key) >= 0 ? key | 0x80000000 : key, flags & 0xF734);
    if (image == 0) return;
    const Frame f = open_frame(rdram, ctx, cell);
    if ((flags & 0x8000) != 0) b = {b.left + 2, b.right - 2, b.top + 1, b.bottom - 1};
    const int32_t v = s16(rdram, image + 0x10);
    int32_t min_width = std::max(m, v);
    if ((flags & 2) != 0) min_width = m == 0 ? 0 : m <= v ? m : centre_shrink(b, v, m);
    write_pairs(rdram, f.x(), f.y(), b);
    texture_quad(rdram, ctx, f.cell(), image, f.x(), f.y(), 0, min_width);
    close_frame(rdram, ctx, f, cell);
}

// a0 cell, a1 object, a2 row number (entry + 1), a3 group G, stack +0x10
// y offset, +0x14 pass: the fields of a row of form 0x5A, the group's item
// and its catalogue record.
GAME_FUNC(ovl_c, 8013C614, 0x370) {
    const uint32_t cell = U32(ctx->r4), object = U32(ctx->r5), number = U32(ctx->r6), g = U32(ctx->r7);
    const int32_t dy = stack_arg(rdram, ctx, 0);
    const uint32_t p = uint32_t(stack_arg(rdram, ctx, 1));
    const uint32_t l = layout_of(rdram, object);
    const uint32_t item = u16(rdram, u32(rdram, kGroupCodes) + 2 * g);
    const Frame f = open_frame(rdram, ctx, cell);
    const uint32_t record = CALL_RESULT(800FFCD0, g, item & 0xFFF);
    uint32_t held = 0x1E80;
    if (CALL_RESULT(800FF9F8, g, 0xFFFFFFFF) != 0 && CALL_RESULT(800FFF10, g) != 0) held = u32(rdram, record + 4) & 0x1E80;
    const bool plain = s16(rdram, object + object::kValue) < 0 && s16(rdram, object + object::kPhase) == 0;
    const uint32_t mark = plain ? 0 : mark_text(rdram, record);
    const uint32_t level = plain ? kPlainLevel : level_text(rdram, record);
    const uint32_t fl = p | 0x30;
    const auto put = [&](uint32_t place, uint32_t k, uint32_t key, int32_t m, int32_t y, uint32_t flags) {
        field(rdram, ctx, f.cell(), l + place, k, key, m, y, flags);
    };
    if ((p & 1) != 0 && (item & 0x8000) != 0) put(0x28, 1, kFirstMark, 8, dy + 12, p | 0x100);
    if (number != 0) put(0x00, 1, number | kNumberKey, 24, dy, fl);
    put(0x08, 3, CALL_RESULT(800FF8BC, g, 0xFFFFFFFF), 320, dy, fl);
    put(0x50, 1, mark, 8, dy + 12, fl);
    put(0x38, 1, level, 8, dy + 12, fl);
    if (!plain) {
        put(0x40, 1, held == 0 ? kFirstFlag : 0, 8, dy + 12, fl | 0x400 | ((item & 0x2000) != 0 ? 0 : 0x100));
        put(0x48, 1, held == 0 ? kSecondFlag : 0, 8, dy + 12, fl | 0x100 | ((item & 0x4000) != 0 ? 0 : 0x400));
    }
    put(0x28, 1, (item & 0xFFF) | kNumberKey, 24, dy + 12, fl);
    put(0x30, 1, CALL_RESULT(800FF8BC, g, item & 0xFFF), 256, dy + 12, fl | 0x700);
    close_frame(rdram, ctx, f, cell);
}

// a0 cell, a1 object, a2 entry j, a3 y offset, stack +0x10 flags: the
// fields of a row of form 0x5B, entry j's catalogue record.
GAME_FUNC(ovl_c, 8013C984, 0x21C) {
    const uint32_t cell = U32(ctx->r4), object = U32(ctx->r5), j = U32(ctx->r6);
    const int32_t dy = int32_t(U32(ctx->r7));
    const uint32_t flags = uint32_t(stack_arg(rdram, ctx, 0));
    const uint32_t l = layout_of(rdram, object);
    const uint32_t c = u16(rdram, u32(rdram, kCatalogueIndex) + 2 * j);
    const uint32_t d = u16(rdram, u32(rdram, kShownNumbers) + 2 * j);
    const Frame f = open_frame(rdram, ctx, cell);
    const uint32_t record = CALL_RESULT(800FFCD0, 0xFFFFFFFF, c);
    const auto put = [&](uint32_t place, uint32_t key, int32_t m, uint32_t fl) {
        field(rdram, ctx, f.cell(), l + place, 1, key, m, dy, fl);
    };
    put(0x28, d + kNumberKey, 24, flags);
    put(0x30, CALL_RESULT(800FF8BC, 0xFFFFFFFF, c), 256, flags);
    put(0x50, mark_text(rdram, record), 8, flags);
    put(0x38, level_text(rdram, record), 8, flags);
    put(0x40, u8(rdram, record + 2) != 0 ? kSetMark : 0, 8, flags | 0x402);
    put(0x48, u8(rdram, record + 1) != 0 ? kSetMark : 0, 8, flags | 0x102);
    close_frame(rdram, ctx, f, cell);
}

// ==== Scrolling lists ===========================================================================

// a0 cell, a1 object, a2 row form (0x5800-0x5B00), a3 y offset, stack
// +0x10 row style (1 cursor row of a moving list, 2 not the cursor row,
// 4 the other panel; 0 the settled cursor row, moved by the direction
// index): the row's panel. Another form keeps nothing.
GAME_FUNC(ovl_c, 8013CBA0, 0x254) {
    const uint32_t cell = U32(ctx->r4), object = U32(ctx->r5), form = U32(ctx->r6);
    const int32_t dy = int32_t(U32(ctx->r7));
    const uint32_t style = uint32_t(stack_arg(rdram, ctx, 0));
    const uint32_t alpha = u8(rdram, object + object::kAlpha), layout = layout_of(rdram, object);
    const auto l = [&](uint32_t o) { return int32_t(s16(rdram, layout + o)); };
    Box b{};
    uint32_t panel = 55;
    if (form == 0x5800) {
        b = {l(0x60), l(0x68), dy - 6, dy + l(0x6A)};
        panel = (style & 4) != 0 ? 53 : 57;
    } else if (form == 0x5900) {
        b = {l(0x70), l(0x78), dy - 6, dy + l(0x7A)};
        panel = 57;
    } else if (form == 0x5A00) {
        b = {l(0x00), l(0x58), dy - 6, dy + l(0x5A) + 12};
        panel = (style & 4) != 0 ? 56 : 55;
    } else if (form == 0x5B00) {
        b = {l(0x28), l(0x58), dy - 6, dy + l(0x5A)};
    } else {
        return;
    }
    const Frame f = open_frame(rdram, ctx, cell);
    Out out{rdram, f.cell()};
    out.put(kPipeSync, 0);
    out.put(kOtherModeH | 0x001001, 0x00008000);
    out.put(kCombineTexture0, kCombineTexture1);
    if (form == 0x5A00) cached_record(rdram, ctx, 56, 0);
    write_pairs(rdram, f.x(), f.y(), b);
    if ((style & 3) == 0) shift(rdram, ctx, s16(rdram, object + object::kDirection), f.x(), f.y());
    out.put(kPrimColor, ((style & 2) != 0 ? 0x80808000 : grey_colour(u8(rdram, object + object::kGrey))) | alpha);
    whole_image(rdram, ctx, f.cell(), panel, f.x(), f.y());
    close_frame(rdram, ctx, f, cell);
}

// a0 cell, a1 object, a2 gauge offset: the scroll gauge of the object's
// form (a window of 6, 8 or 9 rows; none for form 0x58).
GAME_FUNC(ovl_c, 8013CDF4, 0x160) {
    const uint32_t cell = U32(ctx->r4), object = U32(ctx->r5);
    const int32_t dy = int32_t(U32(ctx->r6));
    const uint32_t layout = layout_of(rdram, object), form = u16(rdram, object + object::kKind) & 0xFF00;
    const auto l = [&](uint32_t o) { return int32_t(s16(rdram, layout + o)); };
    const Frame f = open_frame(rdram, ctx, cell);
    Out out{rdram, f.cell()};
    Box b{l(0x80), l(0x98), l(0x82), l(0x82) + dy};
    out.put(kPipeSync, 0);
    out.put(kCombineTexture0, kCombineTexture1);
    out.put(kOtherModeH | 0x001001, 0x00008000);
    out.put(kPrimColor, u8(rdram, object + object::kAlpha));
    int32_t window = 0;
    if (form == 0x5A00) {
        window = 6;
    } else if (form == 0x5900) {
        window = 8;
        b.left -= 28;
        b.right -= 28;
    } else if (form == 0x5B00) {
        window = 9;
    }
    if (window != 0) {
        write_pairs(rdram, f.x(), f.y(), b);
        args(ctx, f.cell(), uint32_t(int32_t(s16(rdram, object + object::kCount0))), uint32_t(window),
             uint32_t(int32_t(s16(rdram, object + object::kCount1))));
        stack_words(rdram, ctx, {f.x(), f.y()});
        GAME_CALL(8012DE64);
    }
    close_frame(rdram, ctx, f, cell);
}

// a0 cell, a1 object, a2 pass mode: odd modes set up the image pass
// (texture times primitive, the fixed block), even modes a tinted bar pass
// (purple for 2, teal for 4, black otherwise, at a third of the alpha).
GAME_FUNC(ovl_c, 8013CF54, 0x100) {
    const uint32_t cell = U32(ctx->r4), object = U32(ctx->r5), mode = U32(ctx->r6);
    const uint32_t at = push_frame(ctx, pass_frame::kSize);
    put32(rdram, at + pass_frame::kS0, U32(ctx->r16));
    put32(rdram, at + pass_frame::kRa, U32(ctx->r31));
    put32(rdram, at + pass_frame::kCell, u32(rdram, cell));
    ctx->r16 = S32(cell);
    const uint32_t local = at + pass_frame::kCell, alpha = u8(rdram, object + object::kAlpha);
    Out out{rdram, local};
    out.put(kPipeSync, 0);
    if ((mode & 1) != 0) {
        out.put(kPrimColor, alpha);
        out.put(kCombineTexture0, kCombineTexture1);
        text_block(rdram, ctx, local);
        GAME_TAIL_CALL(8013D0AC);
    }
    const uint32_t third = alpha / 3;
    ctx->r2 = S32(mode == 2 ? 0x80008000 | third : mode == 4 ? 0x00808000 | third : third);
    GAME_TAIL_CALL(8013D054);
}

// The bar pass's primitive colour v0, then the shade combiner.
GAME_FUNC(ovl_c, 8013D054, 0x34) {
    Out{rdram, sp(ctx) + pass_frame::kCell}.put(kPrimColor, U32(ctx->r2));
    GAME_TAIL_CALL(8013D088);
}

// Colour = shade, alpha = primitive.
GAME_FUNC(ovl_c, 8013D088, 0x24) {
    Out{rdram, sp(ctx) + pass_frame::kCell}.put(kCombineShade0, kCombineShade1);
    GAME_TAIL_CALL(8013D0AC);
}

// The local cell into the caller's cell (s0); s0, ra and the frame back.
GAME_FUNC(ovl_c, 8013D0AC, 0x20) {
    const uint32_t at = sp(ctx);
    put32(rdram, U32(ctx->r16), u32(rdram, at + pass_frame::kCell));
    ctx->r16 = S32(u32(rdram, at + pass_frame::kS0));
    ctx->r31 = S32(u32(rdram, at + pass_frame::kRa));
    pop_frame(ctx, pass_frame::kSize);
}

// Kinds 0x58-0x5B, a0 cell, a1 object, a2 variant: the list of the kind's
// form around the cursor row (+0x4C), rows spreading with the opening
// amount, the settled cursor row framed, and the scroll gauge of a list
// longer than its window.
GAME_FUNC(ovl_c, 8013D0CC, 0x8FC) {
    const uint32_t cell = U32(ctx->r4), object = U32(ctx->r5), variant = U32(ctx->r6);
    const uint32_t form = u16(rdram, object + object::kKind) & 0xFF00, flags = u16(rdram, object + object::kValue);
    const uint32_t layout = layout_of(rdram, object);
    const int32_t p = s16(rdram, object + object::kPhase), d = p > 0 ? p : p + 127;
    const int32_t c = u8(rdram, object + object::kRow);
    const int32_t v = s16(rdram, object + object::kCount0), n = s16(rdram, object + object::kCount1);
    const int32_t direction = s16(rdram, object + object::kDirection);
    const Frame f = open_frame(rdram, ctx, cell, 0x60);
    const uint32_t copy = f.sp + 0x48;
    const auto background = [&](uint32_t row_form, int32_t dy, uint32_t style) {
        args(ctx, f.cell(), object, row_form, uint32_t(dy));
        stack_words(rdram, ctx, {style});
        GAME_CALL(8013CBA0);
    };
    const auto pass = [&](uint32_t mode) {
        args(ctx, f.cell(), object, mode);
        GAME_CALL(8013CF54);
    };
    const auto text_field = [&](uint32_t place, uint32_t k, uint32_t text, int32_t dy, uint32_t fl) {
        field(rdram, ctx, f.cell(), layout + place, k, text, 0x90, dy, fl);
    };
    const auto gauge = [&](int32_t dy) {
        args(ctx, f.cell(), object, uint32_t(dy));
        GAME_CALL(8013CDF4);
    };
    // The highlight frame of the settled cursor row.
    const auto highlight = [&](uint32_t rects, int32_t dy) {
        rect_from(rdram, rects, dy, f.rect());
        framed(rdram, ctx, f.cell(), copy, f.rect(), direction);
    };
    const auto row_style = [&](int32_t r) -> uint32_t { return r == c ? (p != 0 ? 1 : 0) : 2; };

    if (form == 0x5800) {
        background(0x5800, 0, variant == 6 ? 4 : 0);
        pass(1);
        text_field(0x60, 1, text_of(rdram, ctx, u16(rdram, kHeadings + 2 * variant)), 0, 0x8033);
    } else if (form == 0x5900) {
        if (p == 0 || flags != 0) {
            background(0x5800, 0, 1);
            pass(1);
            text_field(0x60, 2, text_of(rdram, ctx, 0xF2CD + variant), 0, 0x8033);
        }
        scan_rows(c, 16, std::min(n, 8), [&](int32_t r) {
            const int32_t dy = div_s32(mul(mul(19, d), r), 127);
            if (p == 0 && r == c) highlight(kFrameRects59, dy);
            background(0x5900, dy, row_style(r));
            pass(1);
            const uint32_t id = u16(rdram, kRowTexts + 4 * variant) + u8(rdram, uint32_t(kRowOffsets + v + r));
            text_field(0x70, 1, text_of(rdram, ctx, id), dy, 0x8031);
        });
        if (n >= 9) gauge(div_s32(mul(152, d), 127));
    } else if (form == 0x5A00 || form == 0x5B00) {
        const bool a = form == 0x5A00;
        const bool fixed = (flags & 0x8000) != 0;
        const bool single = (fixed && p == 0) || n == 0;
        const int32_t start = single ? v + c : v;
        const int32_t limit = single ? 1 : std::min(n, a ? 6 : 9);
        const int32_t count = single ? 0 : n;
        scan_rows(c, a ? 12 : 19, limit, [&](int32_t r) {
            const int32_t dy = div_s32(mul(mul(a ? 25 : 13, d), r), 127);
            const int32_t e = start + r;
            if (a) {
                if (p == 0 && !fixed && r == c) highlight(kFrameRects5A, dy);
                const uint32_t g = u8(rdram, u32(rdram, kEntryGroups) + uint32_t(e));
                uint32_t style = fixed ? 3 : row_style(r);
                if ((u16(rdram, u32(rdram, kGroupCodes) + 2 * g) & 0x1000) != 0) style += 4;
                background(0x5A00, dy, style);
                const uint32_t h = CALL_RESULT(800FF878, g);
                for (uint32_t k = 0; k < 2; ++k) {
                    pass(k | 2 * h);
                    args(ctx, f.cell(), object, uint32_t(e + 1), g);
                    stack_words(rdram, ctx, {uint32_t(dy), k});
                    GAME_CALL(8013C614);
                }
            } else {
                if (p == 0 && r == c && count != 0) highlight(kFrameRects5B, dy);
                background(0x5B00, dy, row_style(r) | (fixed ? 3 : 0));
                for (uint32_t k = 0; k < 2; ++k) {
                    pass(k);
                    args(ctx, f.cell(), object, uint32_t(e), uint32_t(dy));
                    stack_words(rdram, ctx, {k | 0x30});
                    GAME_CALL(8013C984);
                }
            }
        });
        if (!single && (a ? n > 6 : n >= 10)) gauge(div_s32(mul(a ? 150 : 117, d), 127));
    }
    close_frame(rdram, ctx, f, cell);
}
