// Pre-match overlay (ovl_c): the character grid of kind 0x7C (a panel, six
// rows of the six-row text block, a scroll bar and a pulsing cursor, with
// a translucent fill and the enlarged character in one cursor style) and
// the text entry field of kind 0x7D (a panel with a capacity bar, the text
// typed so far, a caret and the field's caption). Both write their
// vertices by hand and share the prebuilt frame list of the cursor.
#include <algorithm>

#include "prematch_drawing.hpp"

// Two overlay routines append display-list commands through a working copy of the caller's cell,
// and both fill their vertices in a shared pool before drawing them by slot number. Each reads its
// arguments from the registers first, opens a stack frame, emits its drawing back to front and
// ends in close_frame. The cursor column is shared state: above 14 it turns off the cursor parts
// of the grid and the caret of the field. Both load an outer and an inner box into slots 24-31
// before they call the common frame list, so that order has to be kept.
GAME_DECL(800F260C);
GAME_DECL(8012DE64);
GAME_DECL(801270A0);
GAME_DECL(801278A8);
GAME_DECL(80127E84);
GAME_DECL(8015BF78);
GAME_DECL(8015BF90);
GAME_DECL(8015C5D4);

using namespace game_code::prematch;
using zarnet_arith::div_s32;

namespace {

constexpr uint32_t kCursorColumn = 0x80176568; // signed word; above 14: no cursor
constexpr uint32_t kCursorRow = 0x8017656C;
constexpr uint32_t kGridCounter = 0x801700F8;
constexpr uint32_t kRowCount = 0x801764BC;
constexpr uint32_t kCursorFrame = 0x8016E480; // draws slots 24-27 to 28-31 as a frame
constexpr uint32_t kPointFilter = 0xE3001201;
constexpr uint32_t kBilinear = 0x00002000;
constexpr uint32_t kRed = 0xFF0000FF, kWhite = 0xFFFFFFFF, kBlack = 0x000000FF;

// The product is formed unsigned, so an overflow wraps to 32 bits instead of being undefined.
int32_t mul(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }

// Writes two adjacent words, used here for the left/right and top/bottom pairs that the drawing
// routines take by address.
void pair(uint8_t* rdram, uint32_t at, int32_t a, int32_t b) {
    put32(rdram, at, uint32_t(a));
    put32(rdram, at + 4, uint32_t(b));
}

// A text image of 4-bit colour indexes into tile 0: seven commands.
void text_image_load(Out& out, uint32_t record) {
    uint8_t* rdram = out.rdram;
    const int32_t w = s16(rdram, record + 0x0C), h = s16(rdram, record + 0x0E);
    // At 4 bits a texel, 16 texels fill one 64-bit word, so k is the number of words in a row. The
    // step below is 2048 / k rounded up: w = 192 gives k = 12 and 2059 / 12 = 171. A width under
    // 16 gives k = 0 and takes 2048, which avoids a division by zero.
    const int32_t k = w / 16;
    const uint32_t dxt = k > 0 ? uint32_t(div_s32(2047 + k, k)) : 2048;
    // The block is loaded as 16-bit units, four texels each, rounded up: 240 x 16 texels make 960
    // units. The cap of 2048 keeps the count minus one within its 12-bit field.
    const int32_t words = std::min(div_s32(mul(w, h) + 3, 4), 2048);
    out.put(0xFD500000, u32(rdram, record + 4) - 0x80000000u);
    out.put(0xF5500000, 0x07000000);
    out.put(kLoadSync, 0);
    out.put(kLoadBlock, 0x07000000 | (uint32_t(words - 1) << 12) | dxt);
    out.put(kPipeSync, 0);
    // The tile is described again as 4-bit for drawing, after the 16-bit load. The row length sits
    // from bit 9 up, so w = 240 gives 8128, masked to 7680, which is 15 words.
    out.put(0xF5400000 | ((uint32_t(w) * 32 + 448) & 0x3FE00), 0);
    out.put(kTileSize, ((uint32_t(w - 1) * 4) << 12 & 0xFFC000) | (uint32_t(h - 1) * 4 & 0xFFC));
}

// The text image load of func_800F260C; its record or 0.
uint32_t load_text(uint8_t* rdram, zarnet_context* ctx, uint32_t cell, uint32_t key, uint32_t style) {
    // Room is checked before the call. Callers take 0 as "no image" and leave out the quad that
    // would use it.
    if (!Out{rdram, cell}.room(kImageLoadBytes)) return 0;
    args(ctx, cell, key, style);
    GAME_CALL(800F260C);
    return U32(ctx->r2);
}

// Four vertices at `v` over the box, each of its own colour.
void coloured(uint8_t* rdram, uint32_t v, const Box& b, uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3) {
    corners(rdram, v, b);
    colour(rdram, v, c0);
    colour(rdram, v + 16, c1);
    colour(rdram, v + 32, c2);
    colour(rdram, v + 48, c3);
}

} // namespace

// ==== Character grid (kind 0x7C) =================================================

// a0 cell, a1 object: the grid of the page code +0x61 from its first
// visible row (+0x62, the signed +0x74 for page 0x45).
GAME_FUNC(ovl_c, 80132D9C, 0xBB0) {
    const uint32_t cell = U32(ctx->r4), object = U32(ctx->r5);
    const uint32_t alpha = u8(rdram, object + object::kAlpha), page = u8(rdram, object + object::kKindLow);
    const uint32_t layout = layout_of(rdram, object);
    const auto half = [&](uint32_t o) { return int32_t(s16(rdram, layout + o)); };
    // The counter advances once per call whether or not a cursor is shown, and sets the pulse
    // further down.
    const int32_t counter = s32(rdram, kGridCounter) + 1;
    put32(rdram, kGridCounter, uint32_t(counter));
    const Frame f = open_frame(rdram, ctx, cell);
    Out out{rdram, f.cell()};
    out.put(kPipeSync, 0);
    out.put(kCombineTexture0, kCombineTexture1);
    out.put(kPrimColor, alpha / 2);
    load_image(rdram, ctx, f.cell(), 0x35);
    texel_quad(out, ctx, {half(0x00), half(0x08), half(0x02), half(0x0A)}, 0, 32 * half(0x0C), 0, 32 * half(0x0E));
    const int32_t first = page == 0x45 ? s16(rdram, object + object::kCount0) : u16(rdram, object + object::kValue);

    // Style 0 means no cursor, -1 the frame alone, and 1 the frame with the fill and the enlarged
    // character. It also gates the scroll bar.
    int32_t style = 0;
    const int32_t column = s32(rdram, kCursorColumn);
    if (column <= 14) {
        // c0 and c1 are the left and right edges of the cursor's cell in a grid 208 units wide; d
        // is the number of equal columns, or 0 for the grouped layout.
        int32_t c0, c1, d = 0;
        switch (page) {
        case 0x40: d = 5; break;
        case 0x44:
        case 0x48: d = 6; break;
        case 0x45: d = 7; break;
        case 0x49: d = 3; break;
        default: break;
        }
        if (d != 0) {
            // Both edges are divided from the full product, so a cell's right edge equals the next
            // cell's left edge despite rounding. With d = 5, column 2 spans 83 to 124.
            c0 = div_s32(mul(208, column), d);
            c1 = div_s32(mul(208, column) + 208, d);
        } else {
            // Half steps: a half-cell gap after each group of five.
            int32_t g = 2 * column;
            if (page & 0x80) {
                g += 2;
            } else if (column >= 5 && column <= 9) {
                g += 1;
            } else if (column >= 10) {
                g += 2;
            }
            c0 = div_s32(mul(208, g), 32);
            c1 = div_s32(mul(208, g) + 416, 32);
        }
        const int32_t r0 = mul(14, s32(rdram, kCursorRow)), r1 = r0 + 14;
        // The margin runs 3, 4, 5, 6 and jumps back to 3, holding each value for two calls:
        // counter 13 gives (6 & 3) + 3 = 5.
        const int32_t p = ((counter / 2) & 3) + 3;
        if (out.room(8, 12)) {
            const uint32_t v = pool(rdram);
            // Slots 20-23 take the enlarged character, 24-27 the outer box of the frame and 28-31
            // the inner box, one unit smaller on each side. They are drawn at the very end, so
            // nothing emitted in between may reload these slots.
            load_vertices(out, ctx, 12, 20, v);
            corners(rdram, v, {c0 - 5, c1 + 5, r0 - 5, r1 + 5});
            corner_texels(rdram, v, 0, 768, 0, 768);
            coloured(rdram, v + 64, {c0 - p, c1 + p, r0 - p, r1 + p}, kRed, kRed, kRed, kRed);
            coloured(rdram, v + 128, {c0 - p + 1, c1 + p - 1, r0 - p + 1, r1 + p - 1}, kRed, kRed, kRed, kRed);
            advance_pool(rdram, 12);
        }
        style = (page & 0x40) ? -1 : 1;
    }
    out.put(kPrimColor, alpha);
    const int32_t rows = s32(rdram, kRowCount);
    // Six rows are visible, so the bar appears from the seventh row on, and only together with a
    // cursor.
    if (style != 0 && rows >= 7) {
        pair(rdram, f.x(), half(0x10), half(0x18));
        pair(rdram, f.y(), half(0x12), half(0x1A));
        args(ctx, f.cell(), uint32_t(first), 6, uint32_t(rows));
        stack_words(rdram, ctx, {f.x(), f.y()});
        GAME_CALL(8012DE64);
    }
    text_block(rdram, ctx, f.cell());
    args(ctx, page, uint32_t(first));
    GAME_CALL(80127E84);
    if (const uint32_t texts = U32(ctx->r2); texts != 0) {
        out.put(kPointFilter, 0);
        const uint32_t flags = (page & 0x40) ? 0x30 : 0x34;
        for (int32_t i = 0; i < 6; ++i) {
            const uint32_t record = cached_record(rdram, ctx, texts + 64 * uint32_t(i), flags);
            // Nine commands are needed: seven for the image load and two for the quad. A row
            // without a record or room is skipped and the following rows are still tried.
            if (record == 0 || !out.room(9 * 8, 4)) continue;
            text_image_load(out, record);
            // Row 2 starts one unit higher, at 27 instead of 28, while its bottom stays at 42.
            const int32_t top = i == 2 ? 27 : 14 * i;
            texel_quad(out, ctx, {half(0x20), half(0x28), top, 14 * i + 14}, 0, 7200, 0, 480);
        }
    }
    out.put(kPipeSync, 0);
    // Point sampling was set for the text rows, so the filter is put back before the cursor parts
    // are drawn.
    out.put(kPointFilter, kBilinear);
    if (style != 0) {
        out.put(kCombineShade0, kCombineShade1);
        // The translucent fill goes under the frame, and full alpha is restored before the frame
        // is drawn.
        if (style > 0) {
            out.put(kPrimColor, alpha / 2);
            out.put(slot_quad(24));
        }
        out.put(kPrimColor, alpha);
        out.call(kCursorFrame);
        if (style > 0) {
            // The result of each call feeds the next: the first value selects the second, which is
            // the key of the character image. The character is drawn last, over fill and frame.
            GAME_CALL(8015C5D4);
            args(ctx, U32(ctx->r2));
            GAME_CALL(801278A8);
            if (load_text(rdram, ctx, f.cell(), U32(ctx->r2), 0x8034) != 0) out.put(slot_quad(20));
        }
    }
    close_frame(rdram, ctx, f, cell);
}

// ==== Text entry field (kind 0x7D) ================================================

namespace {

constexpr uint32_t kFirstBuffer = 0x801189E0; // kind bit 7
constexpr uint32_t kSecondBuffer = 0x80118A02;
constexpr uint32_t kCaretPosition = 0x80176574;
constexpr uint32_t kCaretBlink = 0x80176480;
constexpr uint32_t kCaretColumns = 0x8016E1CC; // start and end byte per caret position

// The caption of field F (kind bit 7 set: always 0xF15A).
uint32_t caption(uint8_t* rdram, zarnet_context* ctx, uint32_t kind, uint32_t object) {
    // Field numbers without a case keep this default id. Number 23 bypasses the id lookup and
    // takes its caption from a routine given the object's value.
    uint32_t id = 0xF15B;
    if (kind & 0x80) {
        id = 0xF15A;
    } else {
        switch (kind & 0x7F) {
        case 13: id = 0xF186; break;
        case 14: id = 0xF187; break;
        case 15: id = 0xF18A; break;
        case 17: id = 0xF189; break;
        case 18: id = 0xF18B; break;
        case 19: id = 0xF194; break;
        case 20: id = 0xF195; break;
        case 21: id = 0xF196; break;
        case 22: id = 0xF1C6; break;
        case 23:
            args(ctx, u16(rdram, object + object::kValue));
            GAME_CALL(801270A0);
            return U32(ctx->r2);
        default: break;
        }
    }
    return text_of(rdram, ctx, id);
}

// The same field index goes to one of two routines: the caller uses one result as the capacity and
// the other as the caret's mode bits.
uint32_t field_byte(uint8_t* rdram, zarnet_context* ctx, uint32_t field, bool caret_mode) {
    args(ctx, field + 0x5100);
    if (caret_mode) {
        GAME_CALL(8015BF90);
    } else {
        GAME_CALL(8015BF78);
    }
    return U32(ctx->r2);
}

// How many characters the first n bytes of the text hold.
int32_t characters_in(uint8_t* rdram, zarnet_context* ctx, uint32_t text, uint32_t n) {
    args(ctx, text, n);
    LOOKUP_FUNC(0x8015DF3C)(rdram, ctx);
    return int32_t(U32(ctx->r2));
}

} // namespace

// a0 cell, a1 object: the field of kind low bits F. Without a texture of
// the text nothing of it is kept: the cell is not stored.
GAME_FUNC(ovl_c, 8013394C, 0xB9C) {
    constexpr uint32_t kSize = 0x58, kSecondCell = 0x48;
    const uint32_t cell = U32(ctx->r4), object = U32(ctx->r5);
    const uint32_t kind = u16(rdram, object + object::kKind), field = kind & 0x7F;
    const uint32_t alpha = u8(rdram, object + object::kAlpha), grey = u8(rdram, object + object::kGrey);
    const uint32_t layout = layout_of(rdram, object);
    const auto half = [&](uint32_t o) { return int32_t(s16(rdram, layout + o)); };
    const bool plain = (kind & 0x80) != 0;
    const Frame f = open_frame(rdram, ctx, cell, kSize);
    const uint32_t title = caption(rdram, ctx, kind, object);
    const uint32_t buffer = plain ? kFirstBuffer : kSecondBuffer;
    const int32_t capacity = int32_t(field_byte(rdram, ctx, field, false));
    Out out{rdram, f.cell()};

    const int32_t left = half(0x10), area = half(0x18) - left;
    // The bar's length is capacity / 32 of the area, full from 32 on: capacity 8 in an area of 160
    // gives 40. The limit, here 60, is the width that maps onto the whole bar; its + 4 keeps it
    // from being zero as a divisor at capacity 0.
    const int32_t bar = capacity <= 31 ? div_s32(mul(capacity, area), 32) : area;
    int32_t limit = 7 * capacity + 4;
    if (out.room(8, 6)) {
        // Slots 0-3 are the caption panel and slots 4 and 5 the far end of the bar. Later quads
        // join the panel's left or right edge to that end, so no separate bar vertices are needed.
        const uint32_t v = pool(rdram);
        load_vertices(out, ctx, 6, 0, v);
        coloured(rdram, v, {half(0x00), half(0x08), half(0x02), half(0x0A)}, kWhite, kBlack, kBlack, kWhite);
        corner_texels(rdram, v, 0, 4064, 0, 992);
        position(rdram, v + 64, left + bar, -7);
        texel(rdram, v + 64, 4064, 0);
        colour(rdram, v + 64, kWhite);
        position(rdram, v + 80, left + bar, 7);
        texel(rdram, v + 80, 4064, 480);
        colour(rdram, v + 80, kBlack);
        advance_pool(rdram, 6);
    }
    out.put(kPrimColor, grey_colour(grey) | alpha);
    out.put(kCombineTexture0, kCombineTexture1);
    load_image(rdram, ctx, f.cell(), 0x33);
    out.put(quad_words(0, 4, 5, 2));
    out.put(kPipeSync, 0);
    out.put(kPrimColor, alpha / 4);
    out.put(kCombineShade0, kCombineShade1);
    out.put(slot_quad(0));

    const uint32_t text = cached_record(rdram, ctx, buffer, 0x80000034);
    if (text == 0) {
        // Nothing of the field is kept this frame.
        ctx->r31 = S32(u32(rdram, f.sp + kSize - 4));
        pop_frame(ctx, kSize);
        return;
    }
    bool caret = false;
    int32_t caret_left = 0, caret_right = 0;
    const int32_t text_width = s16(rdram, text + 0x10);
    if (plain) {
        out.put(quad_words(1, 4, 5, 3));
    } else {
        if (capacity > 0 && out.room(16, 4)) {
            // 14 halved gives 7 width units per step of capacity: capacity 8, bar 40 and limit 60
            // give 2240 / 60 = 37.
            const int32_t x1 = div_s32(mul(capacity, 14 * bar) >> 1, limit);
            const uint32_t v = pool(rdram);
            load_vertices(out, ctx, 4, 8, v);
            coloured(rdram, v, {left + 1, left + 1 + x1, -6, 8}, kWhite, kBlack, kBlack, kWhite);
            advance_pool(rdram, 4);
            out.put(slot_quad(8));
        }
        // The caret shows while the blink byte is 64 or more.
        if (s32(rdram, kCursorColumn) <= 14 && (u8(rdram, kCaretBlink) & 0xC0) != 0) {
            const uint32_t mode = field_byte(rdram, ctx, field, true);
            const uint32_t c = u32(rdram, kCaretPosition);
            int32_t a, b;
            // a and b are the caret's edges in the same steps as the capacity. Bit 0 takes them
            // from the table and wins over bit 1, which uses a fixed pitch of 6. Otherwise the
            // characters before the caret count two steps each: three characters give 6 to 8,
            // which is 28 to 37 on a bar of 40 with limit 60.
            if (mode & 1) {
                a = u8(rdram, kCaretColumns + 2 * c);
                b = u8(rdram, kCaretColumns + 2 * c + 1);
            } else if (mode & 2) {
                a = mul(6, int32_t(c));
                b = a + 4;
            } else {
                const int32_t k = characters_in(rdram, ctx, kSecondBuffer, c);
                a = 2 * k;
                b = 2 * k + 2;
                // The limit is raised before the edges are scaled, so in this mode the caret uses
                // the same limit as the text drawn below.
                limit = std::max(limit, text_width);
            }
            const int32_t xa = div_s32(mul(14 * bar, a) >> 1, limit);
            const int32_t xb = std::min(div_s32(mul(14 * bar, b) >> 1, limit), bar);
            caret_left = left + 1 + xa;
            caret_right = left + 1 + xb;
            out.put(kPrimColor, alpha / 2);
            if (out.room(16, 4)) {
                const uint32_t v = pool(rdram);
                load_vertices(out, ctx, 4, 16, v);
                coloured(rdram, v, {caret_left, caret_right, -6, 8}, kWhite, kWhite, kWhite, kWhite);
                advance_pool(rdram, 4);
                out.put(slot_quad(16));
            }
            caret = true;
        }
    }
    limit = std::max(limit, text_width);
    out.put(kPipeSync, 0);
    out.put(kCombineTexture0, kCombineTexture1);
    out.put(kPrimColor, alpha);
    text_block(rdram, ctx, f.cell());
    pair(rdram, f.x(), left, left + bar);
    pair(rdram, f.y(), half(0x12), half(0x1A));
    texture_quad(rdram, ctx, f.cell(), text, f.x(), f.y(), 4, limit);

    const uint32_t second = f.sp + kSecondCell;
    // From here the list position lives in the second cell. The frame's first cell is out of date
    // until it is copied back, so further commands must go through the second one, not through
    // out.
    put32(rdram, second, u32(rdram, f.cell()));
    if (const uint32_t image = load_text(rdram, ctx, second, title, 0x30); image != 0) {
        pair(rdram, f.x(), half(0x00), half(0x08));
        pair(rdram, f.y(), half(0x02), half(0x0A));
        texture_quad(rdram, ctx, second, image, f.x(), f.y(), 4, 48);
    }
    Out last{rdram, second};
    // The caret's frame comes last, over text and caption, with the outer box in slots 24-27 and
    // the inner in 28-31 as the shared list expects.
    if (caret && last.room(16, 8)) {
        const uint32_t v = pool(rdram);
        load_vertices(last, ctx, 8, 24, v);
        coloured(rdram, v, {caret_left - 1, caret_right + 1, -7, 9}, kRed, kRed, kRed, kRed);
        coloured(rdram, v + 64, {caret_left, caret_right, -6, 8}, kRed, kRed, kRed, kRed);
        advance_pool(rdram, 8);
        last.call(kCursorFrame);
    }
    // Without this copy, close_frame would work from the position before the caption and the
    // caret's frame.
    put32(rdram, f.cell(), u32(rdram, second));
    close_frame(rdram, ctx, f, cell);
}
