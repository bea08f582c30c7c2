// Pre-match overlay (ovl_c): the record header of kind 0x7800: a panel
// telling whether the record is filled, the record's strip, its name, the
// fields of its latest item and an optional extra row; without a filled
// record a plain panel with a fixed text. Then three small kinds: a cell
// of a strip image (0x2400), ten shaded bars with their labels (0x7400) and
// an image band over vertices an earlier object loaded (0x7500); and the
// slot panel of kind 0x7300 with its ten rows.
#include <algorithm>

#include "game_code/ovl_c_frames.hpp"
#include "prematch_drawing.hpp"

using namespace game_code::prematch;
using zarnet_arith::div_s32;
namespace header_frame = game_code::ovl_c_frames::record_header;

GAME_DECL(800E9E64);
GAME_DECL(800E9EB8);
GAME_DECL(800F260C);
GAME_DECL(80009B10);
GAME_DECL(80126B3C);
GAME_DECL(8012FDA8);
GAME_DECL(8011DC50);
GAME_DECL(800F79D0);
GAME_DECL(8013509C);
GAME_DECL(80130CD0);
GAME_DECL(80130E40);
GAME_DECL(801311B8);
GAME_DECL(80131448);
GAME_DECL(8009FE84);

namespace {

constexpr uint32_t kExtraLayout = 0x8016C3EC; // word
constexpr uint32_t kExtraItem = 0x80179120;
constexpr uint32_t kExtraNumber = 0x801764D8; // word
constexpr uint32_t kEmptyText = 0xF199;
constexpr uint32_t kNoRecord = 0xFF, kExtraRow = 0x40, kNoFields = 0x80;

void pairs(uint8_t* rdram, uint32_t at, uint32_t layout, uint32_t a, uint32_t b) {
    put32(rdram, at, uint32_t(int32_t(s16(rdram, layout + a))));
    put32(rdram, at + 4, uint32_t(int32_t(s16(rdram, layout + b))));
}

// The header from its frame; record = 0 when the object names none.
void header(uint8_t* rdram, zarnet_context* ctx, uint32_t record) {
    const uint32_t at = sp(ctx);
    const uint32_t object = U32(ctx->r17), layout = U32(ctx->r19), cell = U32(ctx->r22);
    const int32_t offset = int32_t(U32(ctx->r20));
    const uint32_t local = at + header_frame::kCell, x = at + header_frame::kX, y = at + header_frame::kY;
    const uint32_t low = u8(rdram, object + object::kKindLow), alpha = u8(rdram, object + object::kAlpha);
    const bool present = record != 0 && u8(rdram, record + 0x78) != 0;
    const uint32_t count = present ? u16(rdram, record + 0x90) : 0;
    uint32_t latest = 0;
    if (present) {
        args(ctx, record, count);
        GAME_CALL(800F79D0);
        latest = U32(ctx->r2);
    }
    const auto finish = [&](bool store) {
        if (store) put32(rdram, cell, u32(rdram, local));
        for (uint32_t i = 0; i < 8; ++i) (&ctx->r16)[i] = S32(u32(rdram, at + header_frame::kS0 + 4 * i));
        ctx->r31 = S32(u32(rdram, at + header_frame::kRa));
        pop_frame(ctx, header_frame::kSize);
    };
    if (!present && u16(rdram, object + object::kValue) != 0) return finish(false);
    const uint32_t panel = !present ? 53 : u8(rdram, record + 0x8D) != 0 ? 52 : 51;
    Out out{rdram, local};
    out.put(kPrimColor, grey_colour(u8(rdram, object + object::kGrey)) | alpha);
    out.put(kCombineTexture0, kCombineTexture1);
    const auto reset_y = [&] {
        put32(rdram, y, uint32_t(offset + s16(rdram, layout + 0x02)));
        put32(rdram, y + 4, uint32_t(offset + s16(rdram, layout + 0x4A)));
    };
    pairs(rdram, x, layout, 0x00, 0x48);
    reset_y();
    if (present && (low & kExtraRow) != 0) {
        put32(rdram, y + 4, u32(rdram, y + 4) + 16);
    } else {
        shift(rdram, ctx, s16(rdram, object + object::kDirection), x, y);
    }
    args(ctx, local, panel, x, y);
    GAME_CALL(8013509C);
    reset_y();
    if (present && u8(rdram, record + 0x8E) <= 22) {
        if ((low & kNoFields) != 0) out.put(kPrimColor, alpha);
        pairs(rdram, x, layout, 0x00, 0x10);
        args(ctx, local, u8(rdram, record + 0x8E), x, y);
        GAME_CALL(801311B8);
    }
    out.put(kPrimColor, alpha);
    text_block(rdram, ctx, local);
    if (present) {
        if (const uint32_t image = cached_record(rdram, ctx, record + 0x78, 0x8030); image != 0) {
            pairs(rdram, x, layout, 0x18, 0x20);
            const int32_t w = s16(rdram, image + 0x10);
            int32_t width = 144;
            if (w < 144) {
                // A narrow name keeps its right edge.
                const int32_t a = s32(rdram, x), b = s32(rdram, x + 4);
                put32(rdram, x, uint32_t(b + div_s32(int32_t(uint32_t(w) * uint32_t(a - b)), 144)));
                width = w;
            }
            texture_quad(rdram, ctx, local, image, x, y, 0, width);
        }
        if (count != 0 && (low & kNoFields) == 0) {
            args(ctx, local, layout, y, latest);
            stack_words(rdram, ctx, {count});
            GAME_CALL(80130CD0);
        }
        if ((low & kExtraRow) != 0) {
            const uint32_t number = u32(rdram, kExtraNumber) - (u8(rdram, kExtraItem + 6) != 0 ? 1 : 0);
            args(ctx, local, object, u32(rdram, kExtraLayout), kExtraItem);
            stack_words(rdram, ctx, {16, number, uint32_t(-1)});
            GAME_CALL(80130E40);
        }
    } else {
        args(ctx, kEmptyText, 48);
        GAME_CALL(800E9EB8);
        if (const uint32_t image = U32(ctx->r2); image != 0) {
            pairs(rdram, x, layout, 0x00, 0x38);
            const int32_t w = s16(rdram, image + 0x10);
            int32_t width = 256;
            if (w <= 255) {
                const int32_t a = s32(rdram, x), b = s32(rdram, x + 4), d = b - a;
                const int32_t p = (d - div_s32(int32_t(uint32_t(d) * uint32_t(w)), 256)) / 2;
                put32(rdram, x, uint32_t(a + p));
                put32(rdram, x + 4, uint32_t(b - p));
                width = w;
            }
            texture_quad(rdram, ctx, local, image, x, y, 0, width);
        }
    }
    finish(true);
}

} // namespace

// Kind 0x7800, a0 cell, a1 object: the header at y offset 0.
GAME_FUNC(ovl_c, 801318C0, 0x38) {
    const uint32_t cell = U32(ctx->r4), object = U32(ctx->r5);
    const Frame f = open_frame(rdram, ctx, cell, 0x20);
    args(ctx, f.cell(), object, 0);
    GAME_CALL(80131448);
    close_frame(rdram, ctx, f, cell);
}

// a0 cell, a1 object, a2 y offset: the frame, then for an object that
// names a record through the fan edition's trampoline (which supplies the
// record table) to func_801314BC.
GAME_FUNC(ovl_c, 80131448, 0x74) {
    const uint32_t cell = U32(ctx->r4), object = U32(ctx->r5), offset = U32(ctx->r6);
    const uint32_t at = push_frame(ctx, header_frame::kSize);
    for (uint32_t i = 0; i < 8; ++i) put32(rdram, at + header_frame::kS0 + 4 * i, U32((&ctx->r16)[i]));
    put32(rdram, at + header_frame::kRa, U32(ctx->r31));
    put32(rdram, at + header_frame::kCell, u32(rdram, cell));
    ctx->r17 = S32(object);
    ctx->r19 = S32(layout_of(rdram, object));
    ctx->r20 = S32(offset);
    ctx->r22 = S32(cell);
    const uint32_t low = u8(rdram, object + object::kKindLow);
    if (low == kNoRecord) return header(rdram, ctx, 0);
    ctx->r3 = S32(low & 0x3F);
    ctx->r2 = S32(148 * (low & 0x3F));
    GAME_TAIL_CALL(8009FE84);
}

// v0 + v1 = the record.
GAME_FUNC(ovl_c, 801314BC, 0x404) { header(rdram, ctx, U32(ctx->r2) + U32(ctx->r3)); }

// Kind 0x2400, a0 cell, a1 object: cell +0x61 (24 rows each) of image 16
// over the layout's box shifted by the highlight phase; nothing at all
// without the image.
GAME_FUNC(ovl_c, 8012FBE4, 0x1C4) {
    const uint32_t cell = U32(ctx->r4), object = U32(ctx->r5);
    const int32_t b = u8(rdram, object + object::kKindLow);
    const uint32_t layout = layout_of(rdram, object);
    const Frame f = open_frame(rdram, ctx, cell);
    Out out{rdram, f.cell()};
    if (load_image(rdram, ctx, f.cell(), 16) != 0) {
        out.put(kCombineTexture0, kCombineTexture1);
        pairs(rdram, f.x(), layout, 0x00, 0x08);
        pairs(rdram, f.y(), layout, 0x02, 0x0A);
        shift(rdram, ctx, s16(rdram, kHighlightPhase), f.x(), f.y());
        if (out.room(16, 4)) {
            const uint32_t v = pool(rdram);
            load_vertices(out, ctx, 4, 0, v);
            corners(rdram, v, read_pairs(rdram, f.x(), f.y()));
            corner_texels(rdram, v, 0, 992, 768 * b, 768 * b + 736);
            advance_pool(rdram, 4);
            out.put(slot_quad(0));
        }
    }
    close_frame(rdram, ctx, f, cell);
}

// Kind 0x7400, a0 cell, a1 object: ten bars shaded white-black-black-white
// 12 apart from 60 above the layout's row, then the labels 0xF138-0xF141
// over them (a missing label leaves its bar bare).
GAME_FUNC(ovl_c, 801308E8, 0x30C) {
    const uint32_t cell = U32(ctx->r4), object = U32(ctx->r5);
    const uint32_t alpha = u8(rdram, object + object::kAlpha), layout = layout_of(rdram, object);
    const Frame f = open_frame(rdram, ctx, cell, 0x58);
    Out out{rdram, f.cell()};
    out.put(kPipeSync, 0);
    out.put(kPrimColor, (alpha * 96) >> 8);
    out.put(kCombineShade0, kCombineShade1);
    const auto rows = [&](uint32_t top, uint32_t bottom, int32_t o) {
        put32(rdram, f.y(), uint32_t(s16(rdram, layout + top) + o));
        put32(rdram, f.y() + 4, uint32_t(s16(rdram, layout + bottom) + o));
    };
    for (int32_t i = 0; i < 10; ++i) {
        if (!out.room(16, 4)) break;
        pairs(rdram, f.x(), layout, 0x00, 0x10);
        rows(0x02, 0x12, -60 + 12 * i);
        const uint32_t v = pool(rdram);
        load_vertices(out, ctx, 4, 0, v);
        const Box b = read_pairs(rdram, f.x(), f.y());
        position(rdram, v, b.left, b.top);
        position(rdram, v + 16, b.right, b.top);
        position(rdram, v + 32, b.left, b.bottom);
        position(rdram, v + 48, b.right, b.bottom);
        colour(rdram, v, 0xFFFFFFFF);
        colour(rdram, v + 16, 0x000000FF);
        colour(rdram, v + 32, 0x000000FF);
        colour(rdram, v + 48, 0xFFFFFFFF);
        advance_pool(rdram, 4);
        out.put(slot_quad(0));
    }
    out.put(kPipeSync, 0);
    out.put(kCombineTexture0, kCombineTexture1);
    out.put(kPrimColor, alpha);
    for (int32_t i = 0; i < 10; ++i) {
        if (!out.room(kImageLoadBytes)) break;
        args(ctx, f.cell(), 0xF138 + uint32_t(i), 48);
        GAME_CALL(800E9E64);
        const uint32_t image = U32(ctx->r2);
        if (image == 0) continue;
        pairs(rdram, f.x(), layout, 0x00, 0x08);
        rows(0x02, 0x0A, -60 + 12 * i);
        texture_quad(rdram, ctx, f.cell(), image, f.x(), f.y(), 4, 80);
    }
    close_frame(rdram, ctx, f, cell);
}

// Kind 0x7500, a0 cell, a1 object: rows 64 (q & 3) on of image ((q >> 2) &
// 3) of the band table, q = +0x62, drawn over vertices 0-3 (low byte odd)
// or 4-7 that an object before it loaded; the quad is drawn even without
// the image.
GAME_FUNC(ovl_c, 80130BF4, 0x98) {
    constexpr uint32_t kBands = 0x8016E444;
    const uint32_t cell = U32(ctx->r4), object = U32(ctx->r5);
    const uint32_t q = u16(rdram, object + object::kValue);
    const Frame f = open_frame(rdram, ctx, cell);
    Out out{rdram, f.cell()};
    out.put(kCombineTexture0, kCombineTexture1);
    load_band(rdram, ctx, f.cell(), int32_t((q & 3) << 6), 64, u16(rdram, kBands + 2 * ((q >> 2) & 3)));
    if ((u8(rdram, object + object::kKindLow) & 1) != 0) {
        out.put(0x07000206, 0x00000604);
    } else {
        out.put(0x07080A0E, 0x00080E0C);
    }
    close_frame(rdram, ctx, f, cell);
}

// ==== Slot panel (kind 0x7300) ===========================================================

namespace {

constexpr uint32_t kSlots = 0x8009FCE0;     // 28 bytes by slot
constexpr uint32_t kSlotImages = 0x8016A5AC; // halfword by slot
constexpr uint32_t kRowValues = 0x80179068;  // 11 words by slot
constexpr uint32_t kEntryIds = 0x800B5CC0, kEntryVariants = 0x800A3FA0;
constexpr uint32_t kIconName = 0x80175088, kNegativeLabel = 0x8017508C;

// func_800F260C: the 4-bit texture of a key (text address or number).
uint32_t load_text(uint8_t* rdram, zarnet_context* ctx, uint32_t cell, uint32_t key, uint32_t flags) {
    if (!Out{rdram, cell}.room(kImageLoadBytes + kTextBlockBytes)) return 0;
    args(ctx, cell, key, flags);
    GAME_CALL(800F260C);
    return U32(ctx->r2);
}

Box layout_box(const uint8_t* rdram, uint32_t layout, uint32_t l, uint32_t r, uint32_t t, uint32_t b) {
    return {s16(rdram, layout + l), s16(rdram, layout + r), s16(rdram, layout + t), s16(rdram, layout + b)};
}

} // namespace

// a0 cell, a1 row value v, a2 row r, a3 layout: an icon row (v > 0 with bit
// 24: the icon and labels v & 0x3FFFF and (v >> 6) & 0x3FFFF by their low
// six bits) or a one-label row (v itself; the fixed text when negative);
// row 9 names its labels through the code text. Labels run right to left.
GAME_FUNC(ovl_c, 8012FDA8, 0x380) {
    const uint32_t cell = U32(ctx->r4), v = U32(ctx->r5), r = U32(ctx->r6), layout = U32(ctx->r7);
    const Frame f = open_frame(rdram, ctx, cell, 0x48);
    Out out{rdram, f.cell()};
    const int32_t top = s16(rdram, layout + 0x0A) + 12 * int32_t(r), bottom = s16(rdram, layout + 0x12) + 12 * int32_t(r);
    const bool icon = int32_t(v) > 0 && (v & 0x01000000) != 0;
    const auto label = [&](uint32_t left, uint32_t right, uint32_t p, int32_t m, bool single) {
        uint32_t key;
        const bool fixed = single && int32_t(p) < 0;
        if (fixed) {
            key = kNegativeLabel;
        } else if (r == 9) {
            args(ctx, p);
            GAME_CALL(80126B3C);
            key = U32(ctx->r2);
        } else {
            key = (single ? p : p & 0x3F) | 0xC0000000;
        }
        const uint32_t image = load_text(rdram, ctx, f.cell(), key, 0x80000032);
        if (image == 0) return;
        const int32_t shown = s16(rdram, image + 0x10);
        const int32_t w = fixed ? shown : std::max(m, shown);
        texel_quad(out, ctx, {s16(rdram, layout + left), s16(rdram, layout + right), top, bottom}, w * 32, 0, 0, 448);
    };
    if (icon) {
        if (load_text(rdram, ctx, f.cell(), kIconName, 0x80000030) != 0) {
            texel_quad(out, ctx, {s16(rdram, layout + 0x30), s16(rdram, layout + 0x38), top, bottom}, 0, 448, 0, 448);
        }
        label(0x00, 0x30, v & 0x3FFFF, 35, false);
        label(0x38, 0x08, (v >> 6) & 0x3FFFF, 35, false);
    } else {
        label(0x00, 0x08, v, 80, true);
    }
    close_frame(rdram, ctx, f, cell);
}

// Kind 0x7300, a0 cell, a1 object: the panel of slot h = kind & 3:
// background and slot images, the result text turned a quarter (codes 1
// and 2), the status text, the slot entry's image and the ten rows.
GAME_FUNC(ovl_c, 80130128, 0x554) {
    const uint32_t cell = U32(ctx->r4), object = U32(ctx->r5);
    const uint32_t alpha = u8(rdram, object + object::kAlpha), h = u16(rdram, object + object::kKind) & 3;
    const uint32_t layout = layout_of(rdram, object), slot = kSlots + 28 * h;
    const Frame f = open_frame(rdram, ctx, cell, 0x58);
    Out out{rdram, f.cell()};
    const auto box = [&](uint32_t l, uint32_t r, uint32_t t, uint32_t b) { return layout_box(rdram, layout, l, r, t, b); };
    const auto place_image = [&](uint32_t image, uint32_t l, uint32_t r, uint32_t t, uint32_t b) {
        write_pairs(rdram, f.x(), f.y(), box(l, r, t, b));
        texture_quad(rdram, ctx, f.cell(), image, f.x(), f.y(), 4, s16(rdram, image + 0x10));
    };
    out.put(kCombineTexture0, kCombineTexture1);
    out.put(kPrimColor, (alpha * 160) >> 8);
    load_image(rdram, ctx, f.cell(), u16(rdram, kSlotImages + 2 * h));
    texel_quad(out, ctx, box(0x00, 0x28, 0x02, 0x2A), 0, 2016, 0, 2016);
    out.put(kPrimColor, (alpha * 80) >> 8);
    load_image(rdram, ctx, f.cell(), 78 + h);
    texel_quad(out, ctx, box(0x40, 0x58, 0x42, 0x5A), 0, 1024, 0, 512);
    text_block(rdram, ctx, f.cell());
    args(ctx, h);
    GAME_CALL(8011DC50);
    const uint32_t code = U32(ctx->r2);
    if (code == 1 || code == 2) {
        out.put(kPrimColor, code == 2 ? alpha >> 1 : (alpha * 224) >> 8);
        const uint32_t text = text_of(rdram, ctx, code == 2 ? 0xF5E6 : 0xF5E5);
        if (const uint32_t image = load_text(rdram, ctx, f.cell(), text, 0x80008000); image != 0 && out.room(24, 4)) {
            const int32_t w = s16(rdram, image + 0x10), ht = s16(rdram, image + 0x0E);
            out.put(kPrimColor, (alpha * 80) >> 8);
            const uint32_t v = pool(rdram);
            load_vertices(out, ctx, 4, 0, v);
            corners(rdram, v, box(0x00, 0x08, 0x0A, 0x1A));
            texel(rdram, v, 0, (ht - 1) * 32);
            texel(rdram, v + 16, 0, 0);
            texel(rdram, v + 32, (w - 1) * 32, (ht - 1) * 32);
            texel(rdram, v + 48, (w - 1) * 32, 0);
            advance_pool(rdram, 4);
            out.put(slot_quad(0));
        }
    }
    out.put(kPrimColor, alpha);
    const uint32_t status = u8(rdram, slot) == 0 ? 0xF5E3 : u8(rdram, slot + 1) != 0 ? 0xF5E4 : 0xF5E2;
    args(ctx, status, 48);
    GAME_CALL(800E9EB8);
    if (const uint32_t image = U32(ctx->r2); image != 0) place_image(image, 0x50, 0x58, 0x52, 0x5A);
    const uint32_t e = u32(rdram, slot + 0x18);
    args(ctx, u16(rdram, kEntryIds + 2 * e), u8(rdram, kEntryVariants + e));
    GAME_CALL(80009B10);
    if (const uint32_t image = cached_record(rdram, ctx, U32(ctx->r2), 48); image != 0) {
        place_image(image, 0x40, 0x48, 0x42, 0x4A);
    }
    for (uint32_t r = 0; r < 10; ++r) {
        args(ctx, f.cell(), u32(rdram, kRowValues + 44 * h + 4 * r), r, layout);
        GAME_CALL(8012FDA8);
    }
    close_frame(rdram, ctx, f, cell);
}
