// Pre-match overlay (ovl_c), the first draw routines of scene-object kinds
// (called by the scene-object draw dispatcher with a0 = its display-list
// cell, a1 = the object, a2 = the kind's low byte): the entry name plate
// (0x30), the gauge (0x0C) and title panel (0x21) wrappers, the pulsing
// frames (0x81), the two-sided number card (0x08), the caption pair with
// its highlight frame (0x09) and the group name plates (0x32).
//
// Each works on a local cell in its guest frame and stores it back into
// the dispatcher's cell at the end.
#include <algorithm>

#include "game_code/ovl_c_frames.hpp"
#include "prematch_texts.hpp"

using namespace game_code::prematch;
using game_code::drawing::stack_arg;
using zarnet_arith::div_s32;
using zarnet_arith::trunc_w_d;
namespace frame_object = game_code::ovl_c_frames::frame_object;

GAME_DECL(80009A7C); // an entry's record, which starts with its text
GAME_DECL(8000A524); // 1 unless the entry's class is 0xC00
GAME_DECL(800E9EB8); // the text descriptor of a text id in a style
GAME_DECL(8012DE64);
GAME_DECL(8012E768);
GAME_DECL(8012F264);
GAME_DECL(80128FF8);
GAME_DECL(8015BF60); // the opening width of a card entry

namespace {

constexpr uint32_t kFadeTable = 0x80170048;   // 16 words by direction index
constexpr uint32_t kDigitImage = 89;          // ten 32 x 48 digits, stacked
constexpr uint32_t kCardList = 0x801700D0;
constexpr uint32_t kPlateImage = 70;
constexpr uint32_t kRowCodes = 0x80178FD8;    // halfword group number per plate
constexpr uint32_t kHighlightRect = 10;       // frame rectangle of the caption pair

// Doubles of the frame objects and the plate grid.
constexpr uint32_t kTargets = 0x80175020; // top, bottom, left, right
constexpr uint32_t kBlend = 0x80175040;
constexpr uint32_t kBarOffset = 0x80175048, kBarScale = 0x80175050;
constexpr uint32_t kGridScale = 0x80175058, kGridColumn = 0x80175060, kGridRow = 0x80175068;
constexpr uint32_t kPickColumn = 0x80175070, kPickRow = 0x80175078, kPickScale = 0x80175080;

constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kBlack = 0x000000FF;
constexpr uint32_t kMidGrey = 0x80808000;

int32_t mul(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }

// The opening amount of a phase p: p while opening, p + 127 after.
int32_t opening(int32_t p) { return p > 0 ? p : p + 127; }

// The layout halfwords at +0x00/+0x02/+0x08/+0x0A (base 0) or
// +0x10/+0x12/+0x18/+0x1A (base 0x10) as pairs.
Box layout_box(const uint8_t* rdram, uint32_t layout, uint32_t base) {
    return {s16(rdram, layout + base), s16(rdram, layout + base + 8), s16(rdram, layout + base + 2),
            s16(rdram, layout + base + 10)};
}

// Four vertices of a quad at the pool over the frame's pairs, texels
// s0..s1 and t0..t1, after G_VTX into slots 0-3; then the quad.
void textured_quad(Out& out, zarnet_context* ctx, const Frame& f, int32_t s0, int32_t s1, int32_t t0, int32_t t1) {
    uint8_t* rdram = out.rdram;
    if (!out.room(16, 4)) return;
    const uint32_t at = pool(rdram);
    load_vertices(out, ctx, 4, 0, at);
    corners(rdram, at, read_pairs(rdram, f.x(), f.y()));
    corner_texels(rdram, at, s0, s1, t0, t1);
    advance_pool(rdram, 4);
    out.put(slot_quad(0));
}

// A caption descriptor drawn over the frame's pairs with `texture_quad`.
void caption(uint8_t* rdram, zarnet_context* ctx, const Frame& f, uint32_t d, uint32_t slot, int32_t min_width) {
    texture_quad(rdram, ctx, f.cell(), d, f.x(), f.y(), slot, min_width);
}

} // namespace

// ==== Entry name plate (kinds 0x3000-0x30FF) ==========================================

// The plate in the layout's +0x10 box (turned by the object's direction):
// a shaded bar for content codes with a high nibble, else plate image 50
// (class 0xC00 entries) or 49; over it the caption in the +0x00 box: none
// (bit 12), text 0xF33F (bit 15), 0xF100 (bit 14) or the entry's record
// text, kept at its texel scale when the layout gives a wider nominal
// width.
GAME_FUNC(ovl_c, 8012D93C, 0x528) {
    const uint32_t cell = U32(ctx->r4), object = U32(ctx->r5);
    const uint32_t kind = u16(rdram, object + object::kKind), content = u16(rdram, object + object::kValue);
    const uint32_t alpha = u8(rdram, object + object::kAlpha), grey = u8(rdram, object + object::kGrey);
    const uint32_t layout = layout_of(rdram, object);
    const Frame f = open_frame(rdram, ctx, cell);
    Out out{rdram, f.cell()};

    uint32_t key = 0;
    if ((content & 0x1000) == 0) {
        if (content & 0x8000) {
            key = text_of(rdram, ctx, 0xF33F);
        } else if (content & 0x4000) {
            key = text_of(rdram, ctx, 0xF100);
        } else {
            args(ctx, content, kind & 3);
            GAME_CALL(80009A7C);
            key = U32(ctx->r2);
        }
    }
    write_pairs(rdram, f.x(), f.y(), layout_box(rdram, layout, 0x10));
    shift(rdram, ctx, s16(rdram, object + object::kDirection), f.x(), f.y());
    const uint32_t at = pool(rdram);
    if (out.room(8, 4)) load_vertices(out, ctx, 4, 4, at);
    const uint32_t tint = grey != 0 ? grey_colour(grey) : 0;
    const bool bar = (content & 0xF000) != 0;
    if (bar && out.room(8 * 4)) {
        out.put(kPrimColor, (alpha * 192 >> 8) | tint);
        corners(rdram, at, read_pairs(rdram, f.x(), f.y()));
        colour(rdram, at, kBlack);
        colour(rdram, at + 16, kWhite);
        colour(rdram, at + 32, kWhite);
        colour(rdram, at + 48, kBlack);
        advance_pool(rdram, 4);
        out.put(kCombineShade0, kCombineShade1);
        out.put(slot_quad(4));
        out.put(kPipeSync, 0);
    }
    out.put(kCombineTexture0, kCombineTexture1);
    if (!bar) {
        out.put(kPrimColor, alpha | tint);
        args(ctx, content);
        GAME_CALL(8000A524);
        const uint32_t image = load_image(rdram, ctx, f.cell(), U32(ctx->r2) == 0 ? 50 : 49);
        if (image != 0 && out.room(8)) {
            corners(rdram, at, read_pairs(rdram, f.x(), f.y()));
            corner_texels(rdram, at, 0, u16(rdram, image + 4) * 32, 0, u16(rdram, image + 6) * 32);
            advance_pool(rdram, 4);
            out.put(slot_quad(4));
        }
    }
    out.put(kPrimColor, alpha);
    const uint32_t d = key != 0 ? cached_record(rdram, ctx, key, 0x8030) : 0;
    if (d != 0) {
        text_block(rdram, ctx, f.cell());
        Box b = layout_box(rdram, layout, 0);
        const int32_t nominal = s16(rdram, layout + 0x0C), v = s16(rdram, d + 0x10);
        int32_t min_width = 0;
        if (nominal != 0 && nominal > v) {
            min_width = centre_shrink(b, v, nominal);
        } else if (nominal != 0) {
            min_width = nominal;
        }
        write_pairs(rdram, f.x(), f.y(), b);
        caption(rdram, ctx, f, d, 0, min_width);
    }
    close_frame(rdram, ctx, f, cell);
}

// ==== Gauge and title panel (kinds 0x0C00, 0x2100) ====================================

// The gauge in the layout's +0x00 box: start = the kind's low byte, full
// scale = byte +0x62, amount = byte +0x63.
GAME_FUNC(ovl_c, 8012E280, 0x104) {
    const uint32_t cell = U32(ctx->r4), object = U32(ctx->r5);
    const Frame f = open_frame(rdram, ctx, cell);
    Out out{rdram, f.cell()};
    out.put(kPipeSync, 0);
    out.put(kCombineTexture0, kCombineTexture1);
    out.put(0xE3001001, 0x00008000);
    out.put(kPrimColor, u8(rdram, object + object::kAlpha));
    write_pairs(rdram, f.x(), f.y(), layout_box(rdram, layout_of(rdram, object), 0));
    args(ctx, f.cell(), u8(rdram, object + object::kKindLow), u8(rdram, object + object::kValueLow),
         u8(rdram, object + object::kValue));
    stack_words(rdram, ctx, {f.x(), f.y()});
    GAME_CALL(8012DE64);
    close_frame(rdram, ctx, f, cell);
}

// The title panel at the object's grey level and alpha; kinds with low
// nibble 0 fade its picture by the fade table at the direction index.
GAME_FUNC(ovl_c, 8012FB1C, 0xC8) {
    const uint32_t cell = U32(ctx->r4), object = U32(ctx->r5);
    const uint32_t kind = u16(rdram, object + object::kKind);
    const uint32_t d = uint32_t(s16(rdram, object + object::kDirection)) & 15;
    const int32_t picture = (kind & 0xF) == 0 ? 255 - 24 * s32(rdram, kFadeTable + 4 * d) : 255;
    const Frame f = open_frame(rdram, ctx, cell);
    text_block(rdram, ctx, f.cell());
    args(ctx, f.cell(), u8(rdram, object + object::kGrey), u8(rdram, object + object::kAlpha), uint32_t(picture));
    GAME_CALL(80128FF8);
    Out{rdram, f.cell()}.put(kPerspective, kPerspectiveOn);
    close_frame(rdram, ctx, f, cell);
}

// ==== Frame objects (kinds 0x8100-0x81FF) =================================================

// A frame round a rectangle of the frame table (entry = the kind's low
// byte): 0x8109 only ends the list, as does a missing frame image; 0x8126
// moves toward its target rectangle with the opening amount; 0x810E/0x810F
// cut the right side to a bar width. Then the fan edition's stage at
// 0x80104D40, which continues at func_8012E768 (frame and registers in
// ovl_c_frames.hpp).
GAME_FUNC(ovl_c, 8012E500, 0x268) {
    const uint32_t cell = U32(ctx->r4), object = U32(ctx->r5);
    const uint32_t kind = u16(rdram, object + object::kKind);
    const uint32_t at = push_frame(ctx, frame_object::kSize);
    put32(rdram, at + frame_object::kS0, U32(ctx->r16));
    put32(rdram, at + frame_object::kS0 + 4, U32(ctx->r17));
    put32(rdram, at + frame_object::kRa, U32(ctx->r31));
    put32(rdram, at + frame_object::kCell, u32(rdram, cell));
    ctx->r16 = S32(object);
    ctx->r17 = S32(cell);
    const uint32_t local = at + frame_object::kCell, rect = at + frame_object::kRect;
    Out out{rdram, local};
    const auto end = [&] {
        put32(rdram, cell, u32(rdram, local));
        ctx->r16 = S32(u32(rdram, at + frame_object::kS0));
        ctx->r17 = S32(u32(rdram, at + frame_object::kS0 + 4));
        ctx->r31 = S32(u32(rdram, at + frame_object::kRa));
        pop_frame(ctx, frame_object::kSize);
    };
    if (kind == 0x8109 || load_image(rdram, ctx, local, u16(rdram, kFrameImage)) == 0) {
        out.put(kEndDl, 0);
        end();
        return;
    }
    if (kind == 0x8126) {
        frame_rect(rdram, u8(rdram, object + object::kValueLow), rect);
        const double amount = opening(s16(rdram, object + object::kPhase));
        const double blend = f64(rdram, kBlend);
        for (uint32_t k = 0; k < 4; ++k) {
            const int32_t side = s32(rdram, rect + 4 * k);
            const double target = f64(rdram, kTargets + 8 * k);
            put32(rdram, rect + 4 * k, uint32_t(trunc_w_d((target - side) * amount * blend + side)));
        }
        frame_grid(rdram, ctx, local, rect, s16(rdram, object + object::kDirection));
        end();
        return;
    }
    frame_rect(rdram, kind & 0xFF, rect);
    if (kind == 0x810E || kind == 0x810F) {
        args(ctx, u16(rdram, object + object::kValue));
        GAME_CALL(8015BF60);
        const int32_t width = int32_t(U32(ctx->r2));
        if (width <= 23) {
            const double offset = f64(rdram, kBarOffset);
            const int32_t right = s32(rdram, rect + 12);
            put32(rdram, rect + 12, uint32_t(trunc_w_d(f64(rdram, kBarScale) * ((right + offset) * width) - offset)));
        }
    }
    GAME_TAIL_LOOKUP(0x80104D40);
}

// The last stage of the frame routine (v0 = the page's current object):
// unless that object's pulse is off (+0x4C), the frame pulses with the
// drawn object's alpha: a primitive alpha and a growth of f / 128 of half
// its size; then the grid vertices.
GAME_FUNC(ovl_c, 8012E768, 0x174) {
    const uint32_t current = U32(ctx->r2), object = U32(ctx->r16), cell = U32(ctx->r17);
    const uint32_t at = sp(ctx);
    const uint32_t local = at + frame_object::kCell, rect = at + frame_object::kRect;
    Out out{rdram, local};
    if (s8(rdram, current + object::kRow) == 0) {
        const int32_t alpha = u8(rdram, object + object::kAlpha);
        int32_t f = 0;
        if (alpha < 128) {
            out.put(kPrimColor, uint32_t(254 - 2 * alpha) & 0xFF);
            f = alpha;
        } else if (alpha < 255) {
            out.put(kPrimColor, uint32_t(2 * alpha) & 0xFF);
            f = 255 - alpha;
        }
        const int32_t top = s32(rdram, rect), bottom = s32(rdram, rect + 4);
        const int32_t left = s32(rdram, rect + 8), right = s32(rdram, rect + 12);
        const int32_t sy = mul((bottom - top) / 2, f) / 128, sx = mul((right - left) / 2, f) / 128;
        put32(rdram, rect, uint32_t(top - sy));
        put32(rdram, rect + 4, uint32_t(bottom + sy));
        put32(rdram, rect + 8, uint32_t(left - sx));
        put32(rdram, rect + 12, uint32_t(right + sx));
    }
    frame_grid(rdram, ctx, local, rect, s16(rdram, object + object::kDirection));
    put32(rdram, cell, u32(rdram, local));
    ctx->r16 = S32(u32(rdram, at + frame_object::kS0));
    ctx->r17 = S32(u32(rdram, at + frame_object::kS0 + 4));
    ctx->r31 = S32(u32(rdram, at + frame_object::kRa));
    pop_frame(ctx, frame_object::kSize);
}

// ==== Number card (kinds 0x0800-0x08FF) =======================================================

namespace {

// One face of the number card: one digit on slots 0-3, or tens on 0-3 and
// units on 4-7 overlapping by 16 about the card's centre. The back face
// flips t and winds the triangles the other way.
void card_face(Out& out, zarnet_context* ctx, const Frame& f, int32_t number, bool back) {
    uint8_t* rdram = out.rdram;
    const Box b = read_pairs(rdram, f.x(), f.y());
    const int32_t t_top = back ? 47 * 32 : 0, t_bottom = back ? 0 : 47 * 32;
    const int32_t tens = number / 10, units = number - 10 * tens;
    const auto quad = [&](uint32_t slot) {
        out.put(back ? quad_words(slot + 2, slot + 3, slot + 1, slot) : slot_quad(slot));
    };
    if (tens == 0) {
        if (!out.room(8, 4)) return;
        const uint32_t at = pool(rdram);
        load_vertices(out, ctx, 4, 0, at);
        corners(rdram, at, b);
        corner_texels(rdram, at, 0, 31 * 32, t_top, t_bottom);
        advance_pool(rdram, 4);
        load_band(rdram, ctx, f.cell(), 48 * number, 48, kDigitImage);
        quad(0);
        return;
    }
    if (!out.room(8, 8)) return;
    const uint32_t at = pool(rdram);
    load_vertices(out, ctx, 8, 0, at);
    corners(rdram, at, {b.left - 16, 8, b.top, b.bottom});
    corner_texels(rdram, at, 0, 31 * 32, t_top, t_bottom);
    corners(rdram, at + 64, {-8, b.right + 16, b.top, b.bottom});
    corner_texels(rdram, at + 64, 0, 31 * 32, t_top, t_bottom);
    advance_pool(rdram, 8);
    load_band(rdram, ctx, f.cell(), 48 * units, 48, kDigitImage);
    quad(4);
    load_band(rdram, ctx, f.cell(), 48 * tens, 48, kDigitImage);
    quad(0);
}

} // namespace

// A card with a number on each face: a and b (+0x4D, +0x4E) times the
// kind's bits 4-7 (0 = 1) plus its low nibble; an odd a swaps the faces.
// Offsets follow the highlight phase (+0x74 = 1), none (2) or the object's
// direction.
GAME_FUNC(ovl_c, 8012E8DC, 0x6B4) {
    const uint32_t cell = U32(ctx->r4), object = U32(ctx->r5);
    const uint32_t kind = u16(rdram, object + object::kKind);
    const int32_t a = s8(rdram, object + object::kFirst), b = s8(rdram, object + object::kSecond);
    const int32_t mode = s16(rdram, object + object::kCount0);
    const Frame f = open_frame(rdram, ctx, cell);
    Out out{rdram, f.cell()};
    out.call(kCardList);
    write_pairs(rdram, f.x(), f.y(), layout_box(rdram, layout_of(rdram, object), 0));
    const int32_t d = mode == 1 ? s16(rdram, kHighlightPhase) : mode == 2 ? 0 : s16(rdram, object + object::kDirection);
    shift(rdram, ctx, d, f.x(), f.y());
    const int32_t m = (kind >> 4 & 0xF) != 0 ? int32_t(kind >> 4 & 0xF) : 1, base = int32_t(kind & 0xF);
    const int32_t first = mul(a, m) + base, second = mul(b, m) + base;
    const bool swap = (a & 1) != 0;
    card_face(out, ctx, f, swap ? second : first, false);
    card_face(out, ctx, f, swap ? first : second, true);
    close_frame(rdram, ctx, f, cell);
}

// ==== Caption pair (kinds 0x0900-0x09FF) =====================================================

namespace {

// A caption descriptor fitted into a layout box at 64 texels per box width
// (narrower texts centred at that scale, wider ones squeezed in).
void fitted_caption(uint8_t* rdram, zarnet_context* ctx, const Frame& f, uint32_t d, Box b, int32_t scale,
                    uint32_t slot) {
    const int32_t v = s16(rdram, d + 0x10);
    const int32_t min_width = v < scale ? centre_shrink(b, v, scale) : scale;
    write_pairs(rdram, f.x(), f.y(), b);
    caption(rdram, ctx, f, d, slot, min_width);
}

} // namespace

// Two captions: text 0xF0FA (kind bit 7) or 0xF0F9 in the +0x10 box and
// text 0xF0F4 + the kind's low nibble in the +0x00 box; framed while the
// object is highlighted (+0x74 = 1).
GAME_FUNC(ovl_c, 8012EF90, 0x2D4) {
    const uint32_t cell = U32(ctx->r4), object = U32(ctx->r5);
    const uint32_t kind = u16(rdram, object + object::kKind), layout = layout_of(rdram, object);
    const Frame f = open_frame(rdram, ctx, cell);
    Out out{rdram, f.cell()};
    if (s16(rdram, object + object::kCount0) == 1 && load_image(rdram, ctx, f.cell(), u16(rdram, kFrameImage)) != 0) {
        frame_rect(rdram, kHighlightRect, f.rect());
        frame_grid(rdram, ctx, f.cell(), f.rect(), s16(rdram, kHighlightPhase));
        out.call(kFrameList);
    }
    text_block(rdram, ctx, f.cell());
    if (const uint32_t d = text_image(rdram, ctx, kind & 0x80 ? 0xF0FA : 0xF0F9, 0x8030); d != 0) {
        fitted_caption(rdram, ctx, f, d, layout_box(rdram, layout, 0x10), 64, 0);
    }
    if (const uint32_t d = text_image(rdram, ctx, 0xF0F4 + (kind & 0xF), 0x8020); d != 0) {
        fitted_caption(rdram, ctx, f, d, layout_box(rdram, layout, 0), 64, 0);
    }
    close_frame(rdram, ctx, f, cell);
}

// ==== Group name plates (kinds 0x3200-0x32FF) ================================================

// a0 cell, a1 object, a2 direction index, a3 group, stack +0x10 x offset,
// +0x14 y offset: the body of a plate of image 70 (texel columns 15-111)
// between the layout's caps, and over it the group's name fitted at 160
// texels per box width (vertices from slot 4 when it is wide).
GAME_FUNC(ovl_c, 8012F264, 0x2B8) {
    const uint32_t cell = U32(ctx->r4), object = U32(ctx->r5), group = U32(ctx->r7);
    const int32_t d = int32_t(U32(ctx->r6));
    const int32_t dx = stack_arg(rdram, ctx, 0), dy = stack_arg(rdram, ctx, 1);
    const uint32_t layout = layout_of(rdram, object);
    const Frame f = open_frame(rdram, ctx, cell);
    Out out{rdram, f.cell()};
    write_pairs(rdram, f.x(), f.y(),
                {s16(rdram, layout + 0x08) + dx, s16(rdram, layout + 0x10) + dx, s16(rdram, layout + 0x12) + dy,
                 s16(rdram, layout + 0x0A) + dy});
    shift(rdram, ctx, d, f.x(), f.y());
    textured_quad(out, ctx, f, 15 * 32, 111 * 32, 0, 15 * 32);
    const uint32_t name = cached_record(rdram, ctx, kGroupNames + 56 * group, 0x8030);
    if (name != 0) {
        text_block(rdram, ctx, f.cell());
        out.put(kPrimColor, u8(rdram, object + object::kAlpha));
        const Box b{s16(rdram, layout + 0x20) + dx, s16(rdram, layout + 0x28) + dx, s16(rdram, layout + 0x22) + dy,
                    s16(rdram, layout + 0x2A) + dy};
        const int32_t v = s16(rdram, name + 0x10);
        // Up to 159 texels are centred at their scale; wider names fill the box.
        Box fitted = b;
        const int32_t min_width = v <= 159 ? centre_shrink(fitted, v, 160) : 160;
        write_pairs(rdram, f.x(), f.y(), fitted);
        caption(rdram, ctx, f, name, 4, min_width);
    }
    close_frame(rdram, ctx, f, cell);
}

// One plate with its caps for group (kind & 0x1F), or (bit 7 of the kind's
// low byte) a two-column grid of the plates of the row code table, greyed,
// and the selected plate last in full colour, framed once the fade phase
// has settled. A grid whose first column holds no plate has no place for
// the selected plate: it is drawn at the grid's origin without a frame.
GAME_FUNC(ovl_c, 8012F51C, 0x600) {
    const uint32_t cell = U32(ctx->r4), object = U32(ctx->r5), low = U32(ctx->r6);
    const uint32_t alpha = u8(rdram, object + object::kAlpha), grey = u8(rdram, object + object::kGrey);
    const int32_t d = s16(rdram, object + object::kDirection);
    const uint32_t layout = layout_of(rdram, object);
    const Frame f = open_frame(rdram, ctx, cell);
    Out out{rdram, f.cell()};
    out.put(kCombineTexture0, kCombineTexture1);
    uint32_t group = 0;
    int32_t dx = 0, dy = 0;
    const auto plate = [&](int32_t direction, uint32_t g, int32_t x, int32_t y) {
        args(ctx, f.cell(), object, uint32_t(direction), g);
        stack_words(rdram, ctx, {uint32_t(x), uint32_t(y)});
        GAME_CALL(8012F264);
    };
    if (low < 0x80) {
        out.put(kPrimColor, alpha);
        load_image(rdram, ctx, f.cell(), kPlateImage);
        const int32_t phase = s16(rdram, kHighlightPhase);
        write_pairs(rdram, f.x(), f.y(), layout_box(rdram, layout, 0));
        shift(rdram, ctx, phase, f.x(), f.y());
        textured_quad(out, ctx, f, 0, 15 * 32, 0, 15 * 32);
        write_pairs(rdram, f.x(), f.y(), layout_box(rdram, layout, 0x10));
        shift(rdram, ctx, phase, f.x(), f.y());
        textured_quad(out, ctx, f, 111 * 32, 127 * 32, 0, 15 * 32);
        group = low & 0x1F;
    } else {
        const int32_t phase = s16(rdram, object + object::kPhase);
        const double amount = opening(phase);
        const int32_t rows0 = s16(rdram, object + object::kCount0), rows1 = s16(rdram, object + object::kCount1);
        const int32_t selected = s16(rdram, object + object::kSelected);
        uint32_t n = 0;
        for (int32_t c = 0; c < 2; ++c) {
            const int32_t rows = c == 0 ? rows0 : rows1;
            for (int32_t r = 0; r < rows; ++r, ++n) {
                if (r + c * rows0 == selected) continue;
                if (!out.room(8)) break; // the frame is full: nothing more of the grid
                out.put(kPrimColor, kMidGrey | alpha);
                load_image(rdram, ctx, f.cell(), kPlateImage);
                const double scale = f64(rdram, kGridScale);
                plate(0, u16(rdram, kRowCodes + 2 * n), trunc_w_d(c * (f64(rdram, kGridColumn) * amount) * scale),
                      trunc_w_d(r * (f64(rdram, kGridRow) * amount) * scale));
            }
        }
        group = u16(rdram, kRowCodes + 2 * uint32_t(selected));
        if (rows0 > 0) {
            const double scale = f64(rdram, kPickScale);
            dx = trunc_w_d(selected / rows0 * (f64(rdram, kPickColumn) * amount) * scale);
            dy = trunc_w_d(selected % rows0 * (f64(rdram, kPickRow) * amount) * scale);
            if (phase == 0 && load_image(rdram, ctx, f.cell(), u16(rdram, kFrameImage)) != 0) {
                write_pairs(rdram, f.rect() + 8, f.rect(),
                            {s16(rdram, layout + 0x08) + dx, s16(rdram, layout + 0x10) + dx,
                             s16(rdram, layout + 0x12) + dy, s16(rdram, layout + 0x0A) + dy});
                frame_grid(rdram, ctx, f.cell(), f.rect(), d);
                out.call(kFrameList);
            }
        }
    }
    out.put(kPrimColor, grey_colour(grey) | alpha);
    load_image(rdram, ctx, f.cell(), kPlateImage);
    plate(d, group, dx, dy);
    close_frame(rdram, ctx, f, cell);
}
