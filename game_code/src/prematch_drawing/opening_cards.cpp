// Pre-match overlay (ovl_c): the opening cards of kind 0x51 (a background
// that opens to the right, a caption, and an image or value tiles as the
// card's content) with the content routine of the slot table's records,
// and the value tiles: three stacked tiles, a scrolling column of eight
// values with its gauge, or a grid of two rows by eight columns, sliding
// into place with the tile fade.
#include "game_code/ovl_c_frames.hpp"
#include "prematch_drawing.hpp"

GAME_DECL(80009A7C);
GAME_DECL(800EA304);
GAME_DECL(800EA4A4);
GAME_DECL(800EA744);
GAME_DECL(800F6ADC);
GAME_DECL(8012DE64);
GAME_DECL(80134C8C);
GAME_DECL(8015BF60);
GAME_DECL(80139290);
GAME_DECL(8013937C);
GAME_DECL(80139394);
GAME_DECL(801393A0);
GAME_DECL(80139694);
GAME_DECL(80139CBC);

using namespace game_code::prematch;
using game_code::drawing::stack_arg;
using zarnet_arith::div_s32;
using zarnet_arith::trunc_w_d;
namespace content_frame = game_code::ovl_c_frames::slot_content;

namespace {

constexpr uint32_t kSlotTable = 0x80176400; // 34-byte slot records
constexpr uint32_t kSlotSize = 34;
constexpr uint32_t kCurrentSlot = 0x800A4AB4; // byte
constexpr uint32_t kNoSlotName = 0x80175158;  // text of a short-name index above 4
constexpr uint32_t kCardArt = 0x8016ABBC;     // halfword by card: art entry (0 = none)
constexpr uint32_t kArtEntries = 0x8016A5D0;  // {resource, caption}
constexpr uint32_t kCaptions = 0x8016A8C0;    // {text id, parameter}
constexpr uint32_t kTileFrame = 0x8016E25C;   // signed halfwords top, bottom, left, right
constexpr uint32_t kTileRows = 0x8016E4B8;    // {height factor, image of mode 0, image of mode 1}
constexpr uint32_t kGridNames = 0x80119398;   // word per column and row
constexpr uint32_t kGridMarks = 0x801181C8;   // four signed halfwords: marked columns
constexpr uint32_t kMarkTexts = 0x8016E3E8;   // halfword text id per marked column
constexpr uint32_t kTooLarge = 0xF340;        // text of a value past the numbered images
constexpr uint32_t kTilePanel = 57;

int32_t mul(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }
double k(const uint8_t* rdram, uint32_t at) { return f64(rdram, at); }

// The text id of value u in tile mode m.
uint32_t value_text(const uint8_t* rdram, int32_t m, int32_t u) {
    switch (m) {
    case 3: return uint32_t(u + 0xFF00);
    case 2: return uint32_t(u + 0xF226);
    case 5: return u16(rdram, uint32_t(0x80104E50 + 4 * u));
    default: return u16(rdram, uint32_t(0x8002BBF2 + 6 * u8(rdram, uint32_t(0x8002BE20 + u))));
    }
}

uint32_t opening_width(uint8_t* rdram, zarnet_context* ctx, uint32_t kind) {
    args(ctx, kind);
    GAME_CALL(8015BF60);
    return U32(ctx->r2);
}

void put_rect(uint8_t* rdram, uint32_t rect, int32_t top, int32_t bottom, int32_t left, int32_t right) {
    put32(rdram, rect, uint32_t(top));
    put32(rdram, rect + 4, uint32_t(bottom));
    put32(rdram, rect + 8, uint32_t(left));
    put32(rdram, rect + 12, uint32_t(right));
}

} // namespace

// ==== Contents of the slot table's records ==================================================

// a0 card kind K, a1 slot s: v0 = the content of K for record s (its name,
// a formatted line, a short name or a number text).
GAME_FUNC(ovl_c, 80139290, 0xEC) {
    const uint32_t kind = U32(ctx->r4), record = kSlotTable + kSlotSize * U32(ctx->r5);
    const uint32_t at = push_frame(ctx, content_frame::kSize);
    put32(rdram, at + content_frame::kRa, U32(ctx->r31));
    switch (kind) {
    case 0x510D: ctx->r2 = S32(record); break;
    case 0x510E:
        args(ctx, u16(rdram, record + 0x1C), 0);
        GAME_CALL(800EA304);
        break;
    case 0x5110:
        if (u8(rdram, record + 0x1F) >= 5) {
            ctx->r2 = S32(kNoSlotName);
        } else {
            args(ctx, u8(rdram, record + 0x1F));
            GAME_CALL(800F6ADC);
        }
        break;
    case 0x5111:
        args(ctx, u16(rdram, record + 0x1A), 0);
        GAME_CALL(800EA744);
        break;
    default:
        ctx->r3 = S32(record);
        GAME_TAIL_CALL(8013937C);
    }
    GAME_TAIL_CALL(80139394);
}

// The short value of the record in v1.
GAME_FUNC(ovl_c, 8013937C, 0x18) {
    args(ctx, u8(rdram, U32(ctx->r3) + 0x1E), 0);
    GAME_CALL(800EA4A4);
    GAME_TAIL_CALL(80139394);
}

// The common return: ra and the frame back.
GAME_FUNC(ovl_c, 80139394, 0xC) {
    ctx->r31 = S32(u32(rdram, sp(ctx) + content_frame::kRa));
    pop_frame(ctx, content_frame::kSize);
}

// ==== Value tiles ============================================================================

// a0 cell, a1 object, a2 layout L, a3 x offset, stack +0x10 y offset, +0x14
// image, +0x18 card right x X1, +0x1C minimum width, +0x20 flags (0: frame
// and panel in the object's grey, moved by the direction index; bit 0: no
// frame, grey panel; bit 1: neither): one tile.
GAME_FUNC(ovl_c, 801393A0, 0x2F4) {
    const uint32_t cell = U32(ctx->r4), object = U32(ctx->r5), layout = U32(ctx->r6);
    const int32_t dx = int32_t(U32(ctx->r7)), dy = stack_arg(rdram, ctx, 0);
    const uint32_t image = uint32_t(stack_arg(rdram, ctx, 1));
    const int32_t x1 = stack_arg(rdram, ctx, 2), min_width = stack_arg(rdram, ctx, 3);
    const uint32_t flags = uint32_t(stack_arg(rdram, ctx, 4));
    const uint32_t alpha = u8(rdram, object + object::kAlpha), grey = u8(rdram, object + object::kGrey);
    const int32_t direction = s16(rdram, object + object::kDirection);
    const auto l = [&](uint32_t o) { return int32_t(s16(rdram, layout + o)); };
    const Frame f = open_frame(rdram, ctx, cell, 0x60);
    const uint32_t copy = f.sp + 0x48;
    Out out{rdram, f.cell()};
    if (flags == 0) {
        const int32_t w = int32_t(opening_width(rdram, ctx, u16(rdram, object + object::kKind)));
        const int32_t r0 = s16(rdram, kTileFrame + 6);
        const int32_t right =
            w >= 24 ? r0 : trunc_w_d(k(rdram, 0x80175168) * ((r0 + k(rdram, 0x80175160)) * w) - k(rdram, 0x80175160));
        put_rect(rdram, f.rect(), s16(rdram, kTileFrame) + dy, s16(rdram, kTileFrame + 2) + dy,
                 s16(rdram, kTileFrame + 4) + dx, right + dx);
        framed(rdram, ctx, f.cell(), copy, f.rect(), direction);
    }
    if ((flags & 2) == 0) {
        write_pairs(rdram, f.x(), f.y(), {l(0x20) + dx - 4, x1 + dx, l(0x22) + dy, l(0x2A) + dy});
        if ((flags & 1) != 0) {
            out.put(kPrimColor, 0x80808000 | alpha);
        } else {
            out.put(kPrimColor, grey_colour(grey) | alpha);
            shift(rdram, ctx, direction, f.x(), f.y());
        }
        whole_image(rdram, ctx, f.cell(), kTilePanel, f.x(), f.y());
    }
    out.put(kPrimColor, alpha);
    text_block(rdram, ctx, f.cell());
    write_pairs(rdram, f.x(), f.y(), {l(0x20) + dx, x1 + dx - 4, l(0x22) + dy, l(0x2A) + dy});
    texture_quad(rdram, ctx, f.cell(), image, f.x(), f.y(), 0, min_width);
    close_frame(rdram, ctx, f, cell);
}

// a0 cell, a1 object, a2 row j, a3 column k, stack +0x10 tile fade t, +0x14
// X1, +0x18 minimum width, +0x1C tile flags: one cell of the grid, with the
// row's panel, frame and column mark on row 0.
GAME_FUNC(ovl_c, 80139694, 0x628) {
    const uint32_t cell = U32(ctx->r4), object = U32(ctx->r5);
    const int32_t j = int32_t(U32(ctx->r6)), col = int32_t(U32(ctx->r7));
    const int32_t t = stack_arg(rdram, ctx, 0), x1 = stack_arg(rdram, ctx, 1), min_width = stack_arg(rdram, ctx, 2);
    const uint32_t flags = uint32_t(stack_arg(rdram, ctx, 3));
    const uint32_t layout = layout_of(rdram, object);
    const uint32_t alpha = u8(rdram, object + object::kAlpha), grey = u8(rdram, object + object::kGrey);
    const int32_t direction = s16(rdram, object + object::kDirection);
    const bool single = u16(rdram, object + object::kValue) == 2;
    const auto l = [&](uint32_t o) { return int32_t(s16(rdram, layout + o)); };
    const double k188 = k(rdram, 0x80175188);
    const int32_t dx = trunc_w_d((j - k(rdram, 0x80175178)) * x1 * t * k188);
    const int32_t dy = trunc_w_d((k(rdram, 0x80175180) + col) * (k(rdram, 0x80175170) * t) * k188);
    const Frame f = open_frame(rdram, ctx, cell, 0x70);
    const uint32_t copy = f.sp + 0x48, grown = f.sp + 0x50;
    Out out{rdram, f.cell()};
    if (j == 0) {
        const int32_t top = l(0x22) + dy, bottom = l(0x2A) + dy;
        if (single || (flags & 1) != 0) {
            out.put(kPrimColor, 0x80808000 | alpha);
            write_pairs(rdram, f.x(), f.y(), {l(0x20) + dx - 18, l(0x20) + dx - 4, top, bottom});
            whole_image(rdram, ctx, f.cell(), kTilePanel, f.x(), f.y());
            out.put(kPrimColor, grey_colour(grey) | alpha);
        } else {
            out.put(kPrimColor, grey_colour(grey) | alpha);
            const int32_t right = trunc_w_d(k(rdram, 0x80175190) * t * x1 * k188 + x1);
            put_rect(rdram, f.rect(), top, bottom, l(0x20) + dx - 18, right);
            for (uint32_t w = 0; w < 16; w += 4) put32(rdram, grown + w, u32(rdram, f.rect() + w));
            framed(rdram, ctx, f.cell(), copy, grown, direction);
            shift(rdram, ctx, direction, f.rect() + 8, f.rect());
            const Box moved{s32(rdram, f.rect() + 8), s32(rdram, f.rect() + 12), s32(rdram, f.rect()),
                            s32(rdram, f.rect() + 4)};
            const int32_t p = l(0x20) + dx - 4;
            write_pairs(rdram, f.x(), f.y(), {trunc_w_d(x1 - k(rdram, 0x80175198) + p), moved.right, moved.top, moved.bottom});
            whole_image(rdram, ctx, f.cell(), kTilePanel, f.x(), f.y());
            texel_quad(out, ctx, {p, x1 + p, moved.top, moved.bottom}, 0, 4096, 0, 1024);
            texel_quad(out, ctx, {moved.left, p, moved.top, moved.bottom}, 0, 4096, 0, 1024);
            write_pairs(rdram, f.x(), f.y(), {p - 14, p, top, bottom});
        }
        if (!single) {
            for (uint32_t m = 0; m < 4; ++m) {
                if (col != s16(rdram, kGridMarks + 2 * m)) continue;
                if (const uint32_t image = text_image(rdram, ctx, u16(rdram, kMarkTexts + 2 * m), 48); image != 0) {
                    if ((flags & 2) != 0) out.put(kPrimColor, grey_colour(grey) | alpha);
                    text_block(rdram, ctx, f.cell());
                    texture_quad(rdram, ctx, f.cell(), image, f.x(), f.y(), 0, 16);
                }
                break;
            }
        }
    }
    const uint32_t name = u32(rdram, kGridNames + 8 * uint32_t(col) + 4 * uint32_t(j));
    if (const uint32_t image = cached_record(rdram, ctx, name, 48); image != 0) {
        args(ctx, f.cell(), object, layout, uint32_t(dx));
        stack_words(rdram, ctx, {uint32_t(dy), image, uint32_t(x1), uint32_t(min_width), flags});
        GAME_CALL(801393A0);
    }
    close_frame(rdram, ctx, f, cell);
}

// a0 cell, a1 object, a2 tile fade t, a3 tile mode m, stack +0x10 X1,
// +0x14 minimum width: the tiles of mode m.
GAME_FUNC(ovl_c, 80139CBC, 0x5BC) {
    const uint32_t cell = U32(ctx->r4), object = U32(ctx->r5);
    const int32_t t = int32_t(U32(ctx->r6)), m = int32_t(U32(ctx->r7));
    const int32_t x1 = stack_arg(rdram, ctx, 0), min_width = stack_arg(rdram, ctx, 1);
    const uint32_t layout = layout_of(rdram, object);
    const int32_t v = s16(rdram, object + object::kCount0), c = s16(rdram, object + object::kCount1);
    const Frame f = open_frame(rdram, ctx, cell);
    const auto tile = [&](int32_t dy, uint32_t image, uint32_t flags) {
        args(ctx, f.cell(), object, layout, 0);
        stack_words(rdram, ctx, {uint32_t(dy), image, uint32_t(x1), uint32_t(min_width), flags});
        GAME_CALL(801393A0);
    };
    const auto grid_cell = [&](int32_t j, int32_t col, uint32_t flags) {
        args(ctx, f.cell(), object, uint32_t(j), uint32_t(col));
        stack_words(rdram, ctx, {uint32_t(t), uint32_t(x1), uint32_t(min_width), flags});
        GAME_CALL(80139694);
    };
    if (m == 0 || m == 1) {
        const uint32_t e = m == 1 ? 1 : 0;
        const uint32_t style = 0x8830 | e << 6;
        const int32_t limit = e != 0 ? 300 : 250;
        for (uint32_t r = 0; r < 3; ++r) {
            const uint32_t id = u16(rdram, kTileRows + 6 * r + 2 * (e + 1));
            uint32_t image = 0;
            if (id != 0) {
                image = numbered_record(rdram, ctx, id, style);
            } else if (v > limit) {
                image = text_image(rdram, ctx, kTooLarge, style);
            } else {
                image = numbered_record(rdram, ctx, uint32_t(v), style);
            }
            if (image == 0) continue;
            const int32_t h = s16(rdram, kTileRows + 6 * r);
            tile(trunc_w_d(k(rdram, 0x801751A8) * (k(rdram, 0x801751A0) * t * h)), image, r < 2 ? 1 : 0);
        }
    } else if (m >= 2 && m <= 5) {
        const int32_t b = u8(rdram, object + object::kRow), s = v - b;
        for (int32_t i = 0; i < 8; ++i) {
            if (i == s) continue;
            if (const uint32_t image = text_image(rdram, ctx, value_text(rdram, m, b + i), 0x8030); image != 0) {
                tile(trunc_w_d(k(rdram, 0x801751B8) * (i * (k(rdram, 0x801751B0) * t))), image, 1);
            }
        }
        if (s >= 0 && s <= 7) {
            if (const uint32_t image = text_image(rdram, ctx, value_text(rdram, m, v), 0x8030); image != 0) {
                tile(trunc_w_d(k(rdram, 0x801751C8) * (s * (k(rdram, 0x801751C0) * t))), image, 0);
            }
        }
        if (c >= 9) {
            write_pairs(rdram, f.x(), f.y(), {x1 + 4, x1 + 12, -7, trunc_w_d(k(rdram, 0x801751D0) * t + k(rdram, 0x801751D8))});
            args(ctx, f.cell(), uint32_t(b), 8, uint32_t(c));
            stack_words(rdram, ctx, {f.x(), f.y()});
            GAME_CALL(8012DE64);
        }
    } else if (m == 6) {
        const bool single = u16(rdram, object + object::kValue) == 2;
        const int32_t column = v, row = c;
        for (int32_t col = 0; col < 8; ++col) {
            if (single) {
                for (int32_t j = 0; j < 2; ++j) {
                    if (!(j == row && col == column)) grid_cell(j, col, 1);
                }
            } else if (col != column) {
                grid_cell(0, col, 1);
                grid_cell(1, col, 1);
            }
        }
        if (column >= 0) {
            if (single) {
                grid_cell(row, column, 0);
            } else {
                grid_cell(0, column, 2);
                grid_cell(1, column, 2);
            }
        }
    }
    close_frame(rdram, ctx, f, cell);
}

// ==== Cards of kind 0x51 =======================================================================

// Kind 0x51xx, a0 cell, a1 object: card K = kind & 0xFF7F opening to the
// width its opening byte gives, its background art and caption, then the
// content image at the card's gauge width or, with a tile mode and a
// nonzero fade, the value tiles. Cards outside 0x5100-0x510A and
// 0x510D-0x5111 and closed cards append nothing.
GAME_FUNC(ovl_c, 8013A278, 0x84C) {
    const uint32_t cell = U32(ctx->r4), object = U32(ctx->r5);
    const uint32_t kind = u16(rdram, object + object::kKind), card = kind & 0xFF7F;
    const uint32_t id = u16(rdram, object + object::kValue);
    const int32_t v = s16(rdram, object + object::kCount0), p = s16(rdram, object + object::kPhase);
    const uint32_t alpha = u8(rdram, object + object::kAlpha), grey = u8(rdram, object + object::kGrey);
    const uint32_t layout = layout_of(rdram, object);
    const auto l = [&](uint32_t o) { return int32_t(s16(rdram, layout + o)); };

    uint32_t key = 0, style = 0x8030;
    int32_t mode = -1;
    if (card >= 0x510D && card <= 0x5111) {
        args(ctx, card, u8(rdram, kCurrentSlot));
        GAME_CALL(80139290);
        key = U32(ctx->r2);
    } else if (card == 0x5100) {
        args(ctx, id & 0xFFF, (id >> 12) & 3);
        GAME_CALL(80009A7C);
        key = U32(ctx->r2);
    } else if (card == 0x5101) {
        key = u32(rdram, 0x80119170);
    } else if (card == 0x5102) {
        key = 0x80118E18;
    } else if (card == 0x5103) {
        key = 0x80118E3A;
    } else if (card == 0x5104 || card == 0x5105) {
        mode = int32_t(card - 0x5104);
        key = uint32_t(v) | 0xC0000000;
        if (v > (mode == 0 ? 250 : 300)) {
            key = text_of(rdram, ctx, kTooLarge);
        } else {
            style = mode == 0 ? 0x8830 : 0x8870;
        }
    } else if (card >= 0x5106 && card <= 0x510A) {
        mode = int32_t(card - 0x5106) + 2;
    } else {
        return;
    }
    int32_t fade = 0;
    if (mode >= 0) {
        if (key == 0 && mode != 6) key = text_of(rdram, ctx, value_text(rdram, mode, v));
        if (id != 0) fade = p >= 0 ? 127 - p : -p;
    }
    const int32_t w = int32_t(opening_width(rdram, ctx, card));
    if (w == 0) return;

    const Frame f = open_frame(rdram, ctx, cell, 0x58);
    const uint32_t second = f.sp + 0x48;
    Out out{rdram, f.cell()};
    Box b{l(0x20), l(0x28), l(0x22), l(0x2A)};
    if (w < 24) b.right = b.left + div_s32(mul(w, b.right - b.left), 24);
    const int32_t x1_card = b.right;
    write_pairs(rdram, f.x(), f.y(), b);

    if (const uint32_t art = u16(rdram, kCardArt + 2 * (card & 0x7F)); art != 0) {
        const uint32_t entry = kArtEntries + 4 * (art & 0xFF);
        out.put(kCombineTexture0, kCombineTexture1);
        put32(rdram, f.x(), uint32_t(l(0x10)));
        uint32_t a = alpha;
        if ((kind & 0x80) != 0) a = uint32_t(div_s32(mul(p > 0 ? p : p + 127, int32_t(alpha)), 127)) & 0xFF;
        if (grey != 0) out.put(kPrimColor, grey_colour(grey) | a);
        load_image(rdram, ctx, f.cell(), u16(rdram, entry));
        if (fade == 0) shift(rdram, ctx, s16(rdram, object + object::kDirection), f.x(), f.y());
        texel_quad(out, ctx, read_pairs(rdram, f.x(), f.y()), 0, 32 * l(0x1C), 0, 32 * l(0x1E));
        if (grey != 0) out.put(kPrimColor, a);
        uint32_t caption = 0;
        if (card == 0x5100) {
            caption = 101 + ((id >> 12) & 3);
        } else if (const uint32_t c = u16(rdram, entry + 2); c != 0) {
            caption = c & 0xFF;
        }
        if (caption != 0) {
            const uint32_t text = text_of(rdram, ctx, u16(rdram, kCaptions + 4 * caption));
            put32(rdram, second, u32(rdram, f.cell()));
            args(ctx, second, object, layout, text);
            stack_words(rdram, ctx, {u16(rdram, kCaptions + 4 * caption + 2), 0});
            GAME_CALL(80134C8C);
            put32(rdram, f.cell(), u32(rdram, second));
        }
        out.put(kPrimColor, alpha);
    }

    int32_t min_width = 0;
    const int32_t capacity = l(0x2C);
    if (card != 0x5100) {
        min_width = w >= 24 ? capacity : div_s32(mul(capacity, w), 24);
    } else if (capacity != 0 && key != 0) {
        if (const uint32_t image = cached_record(rdram, ctx, key, style); image != 0) {
            Box x = read_pairs(rdram, f.x(), f.y());
            min_width = centred_in(x, s16(rdram, image + 0x10), capacity);
            write_pairs(rdram, f.x(), f.y(), x);
        }
    }
    if (fade != 0) {
        args(ctx, f.cell(), object, uint32_t(fade), uint32_t(mode));
        stack_words(rdram, ctx, {uint32_t(x1_card), uint32_t(min_width)});
        GAME_CALL(80139CBC);
    } else if (key != 0) {
        if (const uint32_t image = cached_record(rdram, ctx, key, style); image != 0) {
            text_block(rdram, ctx, f.cell());
            put32(rdram, f.x(), uint32_t(l(0x20)));
            put32(rdram, f.x() + 4, uint32_t(s32(rdram, f.x() + 4) - 4));
            texture_quad(rdram, ctx, f.cell(), image, f.x(), f.y(), 0, min_width);
        }
    }
    close_frame(rdram, ctx, f, cell);
}
