// Pre-match overlay (ovl_c): the slot boards of kinds 0x82 (a background
// strip and up to seven slots after the scene logic's board records: icons
// of empty slots, names of occupied ones and numbered labels) and 0x07 (a
// fixed arrangement of two to four icons chosen by the kind's low byte, or
// one caption). Each builds its quads in the vertex pool and loads them
// with one G_VTX.
#include "prematch_drawing.hpp"

GAME_DECL(8011DA18);
GAME_DECL(8011DA54);
GAME_DECL(8011F164);
GAME_DECL(80126A90);

using namespace game_code::prematch;
using zarnet_arith::div_s32;

namespace {

constexpr uint32_t kImageA = 0x8016A5C4;       // halfword: board image A
constexpr uint32_t kImageB = 0x8016A5C6;       // halfword: board image B
constexpr uint32_t kPairs = 0x8016F7F8;        // signed byte pairs (x, y), 4/3 pixel units
constexpr uint32_t kArrangementStart = 0x8016F824; // first pair by slot count
constexpr uint32_t kArrangements = 0x8016F82C; // four signed bytes: icons, or a caption
constexpr uint32_t kArrangementOf = 0x8016F899; // byte per kind low byte, 6 apart
constexpr uint32_t kBoardRecords = 0x800A4180; // 12-byte records
constexpr uint32_t kSideCounts = 0x800A4170;   // two signed halfwords
constexpr uint32_t kGroupSizes = 0x8009B0D0;   // byte per group
constexpr uint32_t kIconWords = 0x800A24B0;    // word per slot (kind low byte 0xF0)
constexpr int32_t kIconWidth = 768;            // 24 texels

int32_t mul(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }

// The 18 x 12 box of the slot centred on pair P.
Box icon_box(const uint8_t* rdram, uint32_t pair) {
    const int32_t x = s8(rdram, pair), y = s8(rdram, pair + 1);
    return {div_s32(mul(x - 12, 48), 64), div_s32(mul(x + 12, 48), 64), div_s32(mul(y - 8, 12), 16),
            div_s32(mul(y + 8, 12), 16)};
}

// The 48 x 16 text box of the slot centred on pair P.
Box text_box(const uint8_t* rdram, uint32_t pair) {
    const int32_t x = div_s32(mul(s8(rdram, pair), 48), 64), y = div_s32(mul(s8(rdram, pair + 1), 12), 16);
    return {x - 24, x + 24, y - 8, y + 8};
}

bool empty_slot(const uint8_t* rdram, int32_t k) { return s16(rdram, uint32_t(kBoardRecords + 12 * k + 4)) < 0; }

// Four vertices of a board quad at the pool, when the frame has room.
bool board_quad(uint8_t* rdram, uint32_t cell, const Box& b, int32_t s0, int32_t s1, int32_t t0, int32_t t1) {
    if (!Out{rdram, cell}.room(0, 4)) return false;
    const uint32_t v = pool(rdram);
    corners(rdram, v, b);
    corner_texels(rdram, v, s0, s1, t0, t1);
    advance_pool(rdram, 4);
    return true;
}

} // namespace

// Kind 0x8200, a0 cell, a1 object of board variant v (+0x62 & 15) and low
// byte b: the background strip of image A or B, then the slots of the
// variant's arrangement. Variants 11-15 name no arrangement and draw the
// strip alone.
GAME_FUNC(ovl_c, 8013DEC8, 0xDBC) {
    const uint32_t cell = U32(ctx->r4), object = U32(ctx->r5);
    const uint32_t raw = u8(rdram, object + object::kKindLow), v = u16(rdram, object + object::kValue) & 0xF;
    const uint32_t layout = layout_of(rdram, object);
    const auto l = [&](uint32_t o) { return int32_t(s16(rdram, layout + o)); };
    const uint32_t image_a = u16(rdram, kImageA), image_b = u16(rdram, kImageB);
    const Frame f = open_frame(rdram, ctx, cell);
    Out out{rdram, f.cell()};
    cached_record(rdram, ctx, image_a, 0);
    cached_record(rdram, ctx, image_b, 0);

    uint32_t image = image_a, style = 0x8030;
    int32_t q = -1, k0 = 0, t = 1, first = 0, count = 0;
    int32_t b = int32_t(raw);
    const int32_t b1 = raw == 0xFF ? 0 : int32_t(raw);
    switch (v) {
    case 0: count = 2; break;
    case 1: first = 5, count = 4; break;
    case 2: {
        first = 0, count = 2, image = image_b, b = b1;
        const uint32_t r = CALL_RESULT(8011F164, uint32_t(b1));
        t = int32_t((r >> 8) & 0xFF);
        k0 = int32_t(r & 0xFF);
        q = 0x84;
        break;
    }
    case 3: first = 2, count = 3; break;
    case 4:
        count = s16(rdram, b1 < 5 ? kSideCounts : kSideCounts + 2);
        first = u8(rdram, uint32_t(kArrangementStart + count));
        image = image_b, style = 0x8020, b = b1;
        k0 = 5 * (b1 / 5);
        q = k0 == 0 ? 37 : 38;
        break;
    case 5: first = 0, count = 2, t = 5; break;
    case 6: first = 18, count = 1, image = image_b, style = 0x8020, b = b1, k0 = b1, q = 3; break;
    case 7: first = 19, count = 2, image = image_b, style = 0x8020, b = b1, k0 = b1 & ~1, q = 20; break;
    case 8: first = 19, count = 2, image = image_b, style = 0x8020, b = b1, k0 = 0, q = 0; break;
    case 9: first = 0, count = 2, style = 0x30, b = b1, q = 7; break;
    case 10: first = 5, count = 4, style = 0x30, b = b1, q = 23; break;
    default: break; // no arrangement: the strip alone
    }
    const uint32_t pairs = kPairs + 2 * uint32_t(first);
    const int32_t phase = s16(rdram, kHighlightPhase);
    const auto moved = [&](Box box) {
        write_pairs(rdram, f.x(), f.y(), box);
        shift(rdram, ctx, phase, f.x(), f.y());
        return read_pairs(rdram, f.x(), f.y());
    };

    out.put(kCombineTexture0, kCombineTexture1);
    const uint32_t vertices = pool(rdram);
    uint32_t n = 0;
    if (board_quad(rdram, f.cell(), {l(0x00), l(0x08), l(0x02), l(0x0A)}, 0, 4064, 0, 512)) n = 4;
    const bool icons = (b & 0x80) != 0 || q < 0;
    int32_t slots = 0; // slots whose icon vertices were written
    if (v == 2) {
        const int32_t g = int32_t(CALL_RESULT(8011DA54, uint32_t(t)));
        for (uint32_t i = 0; i < 2; ++i) {
            if (!board_quad(rdram, f.cell(), moved(icon_box(rdram, pairs + 2 * i)), kIconWidth * g, kIconWidth * (g + 1), 512, 1024)) break;
            n += 4;
        }
    } else if (icons && n != 0) {
        for (int32_t i = 0; i < count; ++i) {
            const int32_t k = k0 + i * t;
            Box box = icon_box(rdram, pairs + 2 * uint32_t(i));
            if (k0 + i == b) box = moved(box);
            const int32_t g = b == 0xF0 ? s32(rdram, uint32_t(kIconWords + 4 * k)) : int32_t(CALL_RESULT(8011DA54, uint32_t(k)));
            if (!board_quad(rdram, f.cell(), box, kIconWidth * g, kIconWidth * (g + 1), 512, 1024)) break;
            n += 4;
            ++slots;
        }
    }
    if (n != 0) load_vertices(out, ctx, n, 0, vertices);
    load_image(rdram, ctx, f.cell(), image);
    if (n != 0) out.put(slot_quad(0));

    // A label or name centred in its text box, from vertex slot 4.
    const auto slot_text = [&](uint32_t record, Box box, int32_t scale, bool shifted) {
        if (shifted) box = moved(box);
        const int32_t min_width = centred_in(box, s16(rdram, record + 0x10), scale);
        write_pairs(rdram, f.x(), f.y(), box);
        texture_quad(rdram, ctx, f.cell(), record, f.x(), f.y(), 4, min_width);
    };
    const int32_t label_scale = (style & 0x8000) != 0 ? 120 : 80;
    if (v == 2) {
        out.put(kPipeSync, 0);
        if (n > 4) out.put(slot_quad(4));
        text_block(rdram, ctx, f.cell());
        const uint32_t label = CALL_RESULT(80126A90, uint32_t(q), uint32_t(b - k0) | uint32_t(u8(rdram, uint32_t(kGroupSizes + t))) << 8);
        out.put(kPipeSync, 0);
        if (const uint32_t record = cached_record(rdram, ctx, label, style & 0x8030); record != 0) {
            slot_text(record, text_box(rdram, pairs + 2), label_scale, true);
        }
    } else {
        if (icons) {
            for (int32_t i = 0; i < slots; ++i) {
                if ((b & 0x80) == 0 && !empty_slot(rdram, k0 + i)) continue;
                out.put(kPipeSync, 0);
                out.put(slot_quad(4 + 4 * uint32_t(i)));
            }
        }
        if ((b & 0xC0) == 0) {
            text_block(rdram, ctx, f.cell());
            for (int32_t i = 0; i < count; ++i) {
                const int32_t k = k0 + i;
                const Box box = text_box(rdram, pairs + 2 * uint32_t(i));
                if (empty_slot(rdram, k)) {
                    if (q < 0) continue;
                    const uint32_t label = CALL_RESULT(80126A90, uint32_t(q), uint32_t(k));
                    out.put(kPipeSync, 0);
                    if (const uint32_t record = cached_record(rdram, ctx, label, style & 0x8030); record != 0) {
                        slot_text(record, box, label_scale, k == b);
                    }
                } else {
                    const uint32_t key = CALL_RESULT(8011DA18, uint32_t(k));
                    out.put(kPipeSync, 0);
                    if (const uint32_t record = cached_record(rdram, ctx, key, 0x20); record != 0) {
                        slot_text(record, box, 80, false);
                    }
                }
            }
        }
    }
    close_frame(rdram, ctx, f, cell);
}

// Kind 0x0700, a0 cell, a1 object of low byte b: the background moved by
// the direction index with two to four icons of its arrangement (a
// negative third icon ends it after two, a negative fourth after three),
// or, for an arrangement whose first icon is 5 or more, one caption.
GAME_FUNC(ovl_c, 8013EC84, 0x6E4) {
    const uint32_t cell = U32(ctx->r4), object = U32(ctx->r5);
    const uint32_t b = u8(rdram, object + object::kKindLow), layout = layout_of(rdram, object);
    const uint32_t alpha = u8(rdram, object + object::kAlpha), grey = u8(rdram, object + object::kGrey);
    const bool dimmed = (u16(rdram, object + 0x4A) & 8) != 0;
    const auto l = [&](uint32_t o) { return int32_t(s16(rdram, layout + o)); };
    const Frame f = open_frame(rdram, ctx, cell);
    Out out{rdram, f.cell()};
    out.put(kCombineTexture0, kCombineTexture1);
    write_pairs(rdram, f.x(), f.y(), {l(0x00), l(0x08), l(0x02), l(0x0A)});
    shift(rdram, ctx, s16(rdram, object + object::kDirection), f.x(), f.y());
    const uint32_t vertices = pool(rdram);
    uint32_t n = board_quad(rdram, f.cell(), read_pairs(rdram, f.x(), f.y()), 0, 32 * l(0x0C), 0, 32 * l(0x0E)) ? 4 : 0;
    const uint32_t record = kArrangements + 4 * u8(rdram, kArrangementOf + 6 * b);
    const auto icon = [&](uint32_t i) { return int32_t(s8(rdram, record + i)); };
    if (icon(0) < 5) {
        const uint32_t slots = icon(2) < 0 ? 2 : icon(3) < 0 ? 3 : 4;
        const uint32_t pairs = slots == 2 ? kPairs : slots == 3 ? kPairs + 4 : kPairs + 10;
        uint32_t drawn = 0;
        for (uint32_t i = 0; i < slots && n != 0; ++i) {
            const int32_t g = icon(i);
            if (!board_quad(rdram, f.cell(), icon_box(rdram, pairs + 2 * i), kIconWidth * g, kIconWidth * (g + 1), 512, 1024)) break;
            n += 4;
            ++drawn;
        }
        if (n != 0) load_vertices(out, ctx, n, 0, vertices);
        load_image(rdram, ctx, f.cell(), u16(rdram, kImageA));
        if (dimmed) {
            out.put(kPrimColor, ((grey + 255) >> 1) * 0x01010100 + alpha);
        } else if (grey != 0) {
            out.put(kPrimColor, grey * 0x01010100 + alpha);
        }
        if (n != 0) out.put(slot_quad(0));
        if (dimmed) {
            out.put(kPrimColor, 0x80808000 | (alpha >> 1));
        } else if (grey != 0) {
            out.put(kPrimColor, alpha);
        }
        for (uint32_t i = 0; i < drawn; ++i) out.put(slot_quad(4 + 4 * i));
    } else {
        if (n != 0) load_vertices(out, ctx, 4, 0, vertices);
        load_image(rdram, ctx, f.cell(), u16(rdram, kImageB));
        if (grey != 0) out.put(kPrimColor, grey * 0x01010100 + alpha);
        if (n != 0) out.put(slot_quad(0));
        if (grey != 0) out.put(kPrimColor, alpha);
        text_block(rdram, ctx, f.cell());
        if (const uint32_t image = text_image(rdram, ctx, icon(0) == 5 ? 0xF0DC : 0xF0E8, 0x8020); image != 0) {
            Box box{l(0x10), l(0x18), l(0x12), l(0x1A)};
            const int32_t min_width = centred_in(box, s16(rdram, image + 0x10), l(0x1C));
            write_pairs(rdram, f.x(), f.y(), box);
            texture_quad(rdram, ctx, f.cell(), image, f.x(), f.y(), 0, min_width);
        }
    }
    close_frame(rdram, ctx, f, cell);
}
