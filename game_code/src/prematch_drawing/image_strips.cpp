// Pre-match overlay (ovl_c): image strips (one to three images of the strip
// table side by side, each the middle columns of a texture mirrored at
// column 64) and the kinds that show them: 0x7B00 (a panel and one strip
// entry) and 0x8300 (a record's strip and name). Then the entry rows:
// one row (0x3100), a list of eight with a gauge (0x3300), four cards with
// a gauge (0x3400) and the entry plate (0x8400).
#include "game_code/ovl_c_frames.hpp"
#include "prematch_drawing.hpp"

using namespace game_code::prematch;
using zarnet_arith::div_s32;
namespace strip_frame = game_code::ovl_c_frames::strip;
namespace record_frame = game_code::ovl_c_frames::record_strip;

GAME_DECL(800F1FD8);
GAME_DECL(8013509C);
GAME_DECL(801311B8);
GAME_DECL(80131234);
GAME_DECL(80131238);
GAME_DECL(8009FEE8);
GAME_DECL(80009A7C);
GAME_DECL(8000A178);
GAME_DECL(8000A270);
GAME_DECL(8000A524);
GAME_DECL(800E9EB8);
GAME_DECL(800F260C);
GAME_DECL(80126D8C);
GAME_DECL(8012DE64);
GAME_DECL(801327F0);
GAME_DECL(80140E94);

namespace {

constexpr uint32_t kStrips = 0x80108C58; // {image id, -, -, panel choice} by entry
constexpr uint32_t kRecordSize = 148;

void save(uint8_t* rdram, const zarnet_context* ctx, uint32_t at) {
    for (uint32_t i = 0; i < 8; ++i) put32(rdram, at + 4 * i, U32((&ctx->r16)[i]));
    put32(rdram, at + 32, U32(ctx->r30));
}
void restore(const uint8_t* rdram, zarnet_context* ctx, uint32_t at) {
    for (uint32_t i = 0; i < 8; ++i) (&ctx->r16)[i] = S32(u32(rdram, at + 4 * i));
    ctx->r30 = S32(u32(rdram, at + 32));
}

// The pairs (L+0x10, L+0x18) and (L+0x12, L+0x1A).
void strip_pairs(uint8_t* rdram, uint32_t layout, uint32_t x, uint32_t y) {
    write_pairs(rdram, x, y,
                {s16(rdram, layout + 0x10), s16(rdram, layout + 0x18), s16(rdram, layout + 0x12),
                 s16(rdram, layout + 0x1A)});
}

void strip(uint8_t* rdram, zarnet_context* ctx, uint32_t cell, uint32_t mode, uint32_t x, uint32_t y) {
    args(ctx, cell, mode, x, y);
    GAME_CALL(801311B8);
}

} // namespace

// a0 cell, a1 mode, a2 x pair, a3 y pair: mode 21 shows strip entries 0-2
// at columns 40-87, mode 22 entries 0-1 at 32-95, any other mode m entry m
// whole; the images share the x pair evenly.
GAME_FUNC(ovl_c, 801311B8, 0x80) {
    const uint32_t cell = U32(ctx->r4), mode = U32(ctx->r5);
    const uint32_t at = push_frame(ctx, strip_frame::kSize);
    save(rdram, ctx, at + strip_frame::kS0);
    put32(rdram, at + strip_frame::kRa, U32(ctx->r31));
    put32(rdram, at + strip_frame::kCaller, cell);
    put32(rdram, at + strip_frame::kCell, u32(rdram, cell));
    ctx->r20 = ctx->r6;
    ctx->r30 = ctx->r7;
    if (mode == 21 || mode == 22) {
        ctx->r19 = mode == 21 ? 3 : 2;
        ctx->r21 = 0;
        ctx->r3 = mode == 21 ? 24 : 32;
        GAME_TAIL_CALL(80131238);
    }
    ctx->r19 = 1;
    ctx->r21 = S32(mode);
    GAME_TAIL_CALL(80131234);
}

// The one-image body: half width 64.
GAME_FUNC(ovl_c, 80131234, 0x4) {
    ctx->r3 = 64;
    GAME_TAIL_CALL(80131238);
}

// The strip body, v1 = the half width h: each loaded image over its share of
// the x pair, texels (64 - h) to (63 + h) across, 32 rows down; a missing
// image leaves its share empty.
GAME_FUNC(ovl_c, 80131238, 0x210) {
    const uint32_t at = sp(ctx);
    const uint32_t local = at + strip_frame::kCell;
    const int32_t n = int32_t(U32(ctx->r19)), h = int32_t(U32(ctx->r3));
    const uint32_t first = U32(ctx->r21), x = U32(ctx->r20), y = U32(ctx->r30);
    Out out{rdram, local};
    for (int32_t i = 0; i < n; ++i) {
        if (!out.room(kImageLoadBytes)) break;
        args(ctx, local, u16(rdram, kStrips + 4 * (first + uint32_t(i))), 1, 0);
        game_code::drawing::stack_words(rdram, ctx, {6, 0});
        GAME_CALL(800F1FD8);
        if (U32(ctx->r2) == 0 || !out.room(16, 4)) continue;
        Box b = read_pairs(rdram, x, y);
        const int32_t width = b.right - b.left;
        const int32_t left = b.left + div_s32(int32_t(uint32_t(width) * uint32_t(i)), n);
        const int32_t right = b.left + div_s32(int32_t(uint32_t(width) * uint32_t(i + 1)), n);
        b.left = left;
        b.right = right;
        const uint32_t v = pool(rdram);
        load_vertices(out, ctx, 4, 0, v);
        corners(rdram, v, b);
        corner_texels(rdram, v, (64 - h) * 32, (63 + h) * 32, 0, 992);
        advance_pool(rdram, 4);
        out.put(slot_quad(0));
    }
    put32(rdram, u32(rdram, at + strip_frame::kCaller), u32(rdram, local));
    restore(rdram, ctx, at + strip_frame::kS0);
    ctx->r31 = S32(u32(rdram, at + strip_frame::kRa));
    pop_frame(ctx, strip_frame::kSize);
}

// Kind 0x7B00, a0 cell, a1 object: panel 55 or 56 (by the strip entry's
// panel byte) shifted by the object's direction, and strip entry +0x61
// unshifted over the same layout box.
GAME_FUNC(ovl_c, 80132308, 0x124) {
    const uint32_t cell = U32(ctx->r4), object = U32(ctx->r5);
    const uint32_t n = u8(rdram, object + object::kKindLow), layout = layout_of(rdram, object);
    const Frame f = open_frame(rdram, ctx, cell, 0x58);
    Out{rdram, f.cell()}.put(kCombineTexture0, kCombineTexture1);
    strip_pairs(rdram, layout, f.x(), f.y());
    shift(rdram, ctx, s16(rdram, object + object::kDirection), f.x(), f.y());
    args(ctx, f.cell(), s8(rdram, kStrips + 4 * n + 3) < 0 ? 55 : 56, f.x(), f.y());
    GAME_CALL(8013509C);
    strip_pairs(rdram, layout, f.x(), f.y());
    strip(rdram, ctx, f.cell(), n, f.x(), f.y());
    close_frame(rdram, ctx, f, cell);
}

// Kind 0x8300, a0 cell, a1 object: the frame, then through the fan
// edition's trampoline (which supplies the record table) to the record.
GAME_FUNC(ovl_c, 8013242C, 0x80) {
    const uint32_t cell = U32(ctx->r4), object = U32(ctx->r5);
    const uint32_t layout = layout_of(rdram, object);
    const uint32_t at = push_frame(ctx, record_frame::kSize);
    for (uint32_t i = 0; i < 3; ++i) put32(rdram, at + record_frame::kS1 + 4 * i, U32((&ctx->r17)[i]));
    put32(rdram, at + record_frame::kRa, U32(ctx->r31));
    const uint32_t local = at + record_frame::kCell;
    put32(rdram, local, u32(rdram, cell));
    Out out{rdram, local};
    out.put(kCombineTexture0, kCombineTexture1);
    strip_pairs(rdram, layout, at + record_frame::kX, at + record_frame::kY);
    ctx->r17 = S32(local);
    ctx->r18 = S32(at + record_frame::kY);
    ctx->r19 = S32(cell);
    ctx->r5 = S32(u16(rdram, object + object::kKind) & 0x7F);
    ctx->r7 = S32(out.at());
    ctx->r2 = S32(int32_t(s16(rdram, layout + 0x1A)));
    GAME_TAIL_CALL(8009FEE8);
}

// v1 = the record table, a1 = the record: the record's strip, the fixed
// block and its name (none when empty), at most 144 texels wide and
// narrower names centred.
GAME_FUNC(ovl_c, 801324AC, 0x114) {
    const uint32_t at = sp(ctx);
    const uint32_t record = U32(ctx->r3) + kRecordSize * U32(ctx->r5);
    const uint32_t local = U32(ctx->r17), y = U32(ctx->r18), cell = U32(ctx->r19);
    const uint32_t x = at + record_frame::kX;
    strip(rdram, ctx, local, u8(rdram, record + 0x8E), x, y);
    text_block(rdram, ctx, local);
    if (u8(rdram, record + 0x78) != 0) {
        if (const uint32_t image = cached_record(rdram, ctx, record + 0x78, 0x20); image != 0) {
            const int32_t w = s16(rdram, image + 0x10);
            int32_t width = 144;
            if (w < 144) {
                Box b = read_pairs(rdram, x, y);
                const int32_t d = b.right - b.left;
                const int32_t o = d - div_s32(int32_t(uint32_t(d) * uint32_t(w)), 144);
                b.left += o / 2;
                b.right -= o / 2;
                write_pairs(rdram, x, y, b);
                width = w;
            }
            texture_quad(rdram, ctx, local, image, x, y, 0, width);
        }
    }
    put32(rdram, cell, u32(rdram, local));
    for (uint32_t i = 0; i < 3; ++i) (&ctx->r17)[i] = S32(u32(rdram, at + record_frame::kS1 + 4 * i));
    ctx->r31 = S32(u32(rdram, at + record_frame::kRa));
    pop_frame(ctx, record_frame::kSize);
}

// ==== Entry rows (kinds 0x3100, 0x3300, 0x3400, 0x8400) =================================

namespace {

constexpr uint32_t kRowRecords = 0x80108CB8; // word: 10-byte records by entry
constexpr uint32_t kEntryList = 0x80108CBC;  // word: entry indexes in order
constexpr uint32_t kCards = 0x800B5D20;      // 58-byte card records
constexpr uint32_t kPlateImage = 0x80119170; // word: the plate's default image key
constexpr uint32_t kGroupCount = 17;

uint32_t load_text(uint8_t* rdram, zarnet_context* ctx, uint32_t cell, uint32_t key) {
    if (!Out{rdram, cell}.room(kImageLoadBytes + kTextBlockBytes)) return 0;
    args(ctx, cell, key, 48);
    GAME_CALL(800F260C);
    return U32(ctx->r2);
}

// The image over (L+l, L+r) and the y pair at `y`, at least w wide.
void fitted(uint8_t* rdram, zarnet_context* ctx, const Frame& f, uint32_t layout, uint32_t image, uint32_t l,
            uint32_t r, int32_t w) {
    if (image == 0) return;
    put32(rdram, f.x(), uint32_t(int32_t(s16(rdram, layout + l))));
    put32(rdram, f.x() + 4, uint32_t(int32_t(s16(rdram, layout + r))));
    texture_quad(rdram, ctx, f.cell(), image, f.x(), f.y(), 0, w);
}

void row(uint8_t* rdram, zarnet_context* ctx, uint32_t cell, uint32_t object, uint32_t n, int32_t offset,
         uint32_t style) {
    args(ctx, cell, object, n, uint32_t(offset));
    stack_words(rdram, ctx, {style});
    GAME_CALL(801327F0);
}

void gauge(uint8_t* rdram, zarnet_context* ctx, const Frame& f, uint32_t first, uint32_t shown, uint32_t total) {
    args(ctx, f.cell(), first, shown, total);
    stack_words(rdram, ctx, {f.x(), f.y()});
    GAME_CALL(8012DE64);
}

} // namespace

// a0 cell, a1 object, a2 entry n, a3 y offset, stack +0x10 style: the row
// panel, the text of the entry's row record, for style 0 its group name
// (entries of a group only), and the entry's image.
GAME_FUNC(ovl_c, 801327F0, 0x334) {
    const uint32_t cell = U32(ctx->r4), object = U32(ctx->r5), n = U32(ctx->r6);
    const int32_t offset = int32_t(U32(ctx->r7));
    const uint32_t style = uint32_t(game_code::drawing::stack_arg(rdram, ctx, 0));
    const uint32_t layout = layout_of(rdram, object), alpha = u8(rdram, object + object::kAlpha);
    const Frame f = open_frame(rdram, ctx, cell, 0x58);
    Out out{rdram, f.cell()};
    args(ctx, n);
    GAME_CALL(8000A270);
    const uint32_t id = U32(ctx->r2);
    out.put(kPrimColor, grey_colour(u8(rdram, object + object::kGrey)) | alpha);
    out.put(kCombineTexture0, kCombineTexture1);
    write_pairs(rdram, f.x(), f.y(),
                {s16(rdram, layout), s16(rdram, layout + (style != 0 ? 0x48 : 0x78)), offset + s16(rdram, layout + 0x02),
                 offset + s16(rdram, layout + 0x4A)});
    args(ctx, f.cell(), 50, f.x(), f.y());
    GAME_CALL(8013509C);
    out.put(kPrimColor, alpha);
    text_block(rdram, ctx, f.cell());
    const uint32_t record = u32(rdram, kRowRecords) + 10 * n;
    args(ctx, record, style != 0 ? 1 : 0);
    GAME_CALL(80126D8C);
    const uint32_t text = U32(ctx->r2);
    uint32_t right;
    if (style != 0) {
        fitted(rdram, ctx, f, layout, load_text(rdram, ctx, f.cell(), text), 0x10, 0x78, 144);
        right = 0x10;
    } else {
        fitted(rdram, ctx, f, layout, load_text(rdram, ctx, f.cell(), text), 0x60, 0x30, 128);
        if ((id & 0xF00) <= 0xCFF) {
            args(ctx, id);
            GAME_CALL(8000A178);
            // An entry outside every group (255) has no name to show.
            if (const uint32_t g = U32(ctx->r2); g < kGroupCount) {
                fitted(rdram, ctx, f, layout, load_text(rdram, ctx, f.cell(), kGroupNames + 56 * g), 0x68, 0x48, 96);
            }
        }
        right = 0x18;
    }
    args(ctx, id, 0);
    GAME_CALL(80009A7C);
    fitted(rdram, ctx, f, layout, load_text(rdram, ctx, f.cell(), U32(ctx->r2)), 0x00, right, 128);
    close_frame(rdram, ctx, f, cell);
}

// Kind 0x3100: the row of entry (kind low byte), style 0.
GAME_FUNC(ovl_c, 80132B24, 0x44) {
    const uint32_t cell = U32(ctx->r4), object = U32(ctx->r5);
    const Frame f = open_frame(rdram, ctx, cell, 0x28);
    row(rdram, ctx, f.cell(), object, u8(rdram, object + object::kKindLow), 0, 0);
    close_frame(rdram, ctx, f, cell);
}

// Kind 0x3300: eight rows of the entry list from position (kind low byte),
// 16 apart, and the list's gauge.
GAME_FUNC(ovl_c, 80132B68, 0x110) {
    const uint32_t cell = U32(ctx->r4), object = U32(ctx->r5);
    const uint32_t first = u8(rdram, object + object::kKindLow), layout = layout_of(rdram, object);
    const uint32_t list = u32(rdram, kEntryList);
    const Frame f = open_frame(rdram, ctx, cell, 0x58);
    for (uint32_t j = 0; j < 8; ++j) {
        row(rdram, ctx, f.cell(), object, u8(rdram, list + first + j), -16 + 16 * int32_t(j), 1);
    }
    write_pairs(rdram, f.x(), f.y(),
                {s16(rdram, layout + 0x80), s16(rdram, layout + 0x48), s16(rdram, layout + 0x82) - 16,
                 s16(rdram, layout + 0x4A) + 96});
    gauge(rdram, ctx, f, first, 8, u16(rdram, object + object::kValue));
    close_frame(rdram, ctx, f, cell);
}

// Kind 0x3400: the present ones of four cards from (kind low byte), 38
// apart at fixed places, and a gauge for lists of more than four.
GAME_FUNC(ovl_c, 80132C78, 0x124) {
    const uint32_t cell = U32(ctx->r4), object = U32(ctx->r5);
    const uint32_t first = u8(rdram, object + object::kKindLow), layout = layout_of(rdram, object);
    const uint32_t total = u16(rdram, object + object::kValue);
    const Frame f = open_frame(rdram, ctx, cell, 0x58);
    for (uint32_t j = 0; j < 4; ++j) {
        const uint32_t n = first + j;
        if (u16(rdram, kCards + 58 * n + 0x12) == 0) continue;
        args(ctx, f.cell(), object, n, uint32_t(-38 + 38 * int32_t(j)));
        stack_words(rdram, ctx, {129});
        GAME_CALL(80140E94);
    }
    if (int32_t(int16_t(total)) >= 5) {
        const int32_t base = s16(rdram, layout + 0x62);
        write_pairs(rdram, f.x(), f.y(), {s16(rdram, layout + 0x60), s16(rdram, layout + 0x68), base - 38, base + 114});
        gauge(rdram, ctx, f, first, 4, total);
    }
    close_frame(rdram, ctx, f, cell);
}

// Kind 0x8400: the plate (image 50 for class 0xC00 entries, else 49), the
// slot text 0xF161 + slot (none with bit 2, which widens the image area)
// and the entry's image (bit 4) or the default one, at most 84 texels
// wide and narrower ones centred.
GAME_FUNC(ovl_c, 801325C0, 0x230) {
    const uint32_t cell = U32(ctx->r4), object = U32(ctx->r5);
    const uint32_t k = u16(rdram, object + object::kKind), id = u16(rdram, object + object::kValue);
    const uint32_t layout = layout_of(rdram, object);
    const Frame f = open_frame(rdram, ctx, cell, 0x58);
    Out{rdram, f.cell()}.put(kCombineTexture0, kCombineTexture1);
    strip_pairs(rdram, layout, f.x(), f.y());
    args(ctx, id);
    GAME_CALL(8000A524);
    args(ctx, f.cell(), U32(ctx->r2) == 0 ? 50 : 49, f.x(), f.y());
    GAME_CALL(8013509C);
    text_block(rdram, ctx, f.cell());
    const auto x_pair = [&](uint32_t l, uint32_t r) {
        put32(rdram, f.x(), uint32_t(int32_t(s16(rdram, layout + l))));
        put32(rdram, f.x() + 4, uint32_t(int32_t(s16(rdram, layout + r))));
    };
    if ((k & 4) != 0) {
        x_pair(0x00, 0x28);
    } else {
        args(ctx, 0xF161 + (k & 3), 48);
        GAME_CALL(800E9EB8);
        if (const uint32_t image = U32(ctx->r2); image != 0) {
            x_pair(0x00, 0x08);
            texture_quad(rdram, ctx, f.cell(), image, f.x(), f.y(), 0, 8);
        }
        x_pair(0x20, 0x28);
    }
    uint32_t key = u32(rdram, kPlateImage);
    if ((k & 0x10) != 0) {
        args(ctx, id, k & 3);
        GAME_CALL(80009A7C);
        key = U32(ctx->r2);
    }
    if (const uint32_t image = cached_record(rdram, ctx, key, 48); image != 0) {
        const int32_t w = s16(rdram, image + 0x10);
        int32_t width = 84;
        if (w <= 83) {
            Box b = read_pairs(rdram, f.x(), f.y());
            const int32_t d = b.right - b.left;
            const int32_t o = d - div_s32(int32_t(uint32_t(d) * uint32_t(w)), 84);
            b.left += o / 2;
            b.right -= o / 2;
            write_pairs(rdram, f.x(), f.y(), b);
            width = w;
        }
        texture_quad(rdram, ctx, f.cell(), image, f.x(), f.y(), 0, width);
    }
    close_frame(rdram, ctx, f, cell);
}
