// Value entries and colour slots of the edited entry (ovl_c): the 62-byte
// value-entry field (three bytes per entry: value and two colour bytes) and
// the scene's working form of it (a committed value per category and
// colour-index bytes into a 48-colour palette), with the conversions
// between them and the switch between the field's two layouts.
#include "prematch/prematch_calls.hpp"

using namespace game_code::prematch;
using namespace game_code::prematch::logic;

GAME_DECL(800FD1D8);
GAME_DECL(800FD680);
GAME_DECL(800FDC04);
GAME_DECL(80160DE0);
GAME_DECL(80160FF4);
GAME_DECL(80161264);
GAME_DECL(80161464);

namespace {

constexpr uint32_t kCategories = 0x8016F6F4, kCategorySize = 10, kCategoryCount = 26;
constexpr uint32_t kCommitted = 0x80118CB0;
constexpr uint32_t kIndices = 0x80119140, kIndexBytes = 48;
constexpr uint32_t kPalette = 0x8016E39C, kPaletteSize = 48;
constexpr uint32_t kLayout = 0x8011915B;
constexpr uint32_t kEditBuffer = 0x80178FD0, kSelectedVariant = 0x80119170; // words
constexpr uint32_t kScreen26Objects = 0x80178604;
constexpr uint32_t kFieldSize = 62;
constexpr uint32_t kFrame = 0x28;

int32_t index_offset(const uint8_t* rdram, uint32_t k) { return s8(rdram, kCategories + kCategorySize * k + 6); }
uint8_t slot_count(const uint8_t* rdram, uint32_t k) { return u8(rdram, kCategories + kCategorySize * k + 7); }
uint32_t entry_of(const uint8_t* rdram, uint32_t k) { return u8(rdram, kCategories + kCategorySize * k + 8); }
uint8_t slot_code(const uint8_t* rdram, uint32_t k) { return u8(rdram, kCategories + kCategorySize * k + 9); }

// Byte j of category k's entry in the field at `base`.
uint32_t entry_byte(const uint8_t* rdram, uint32_t base, uint32_t k, uint32_t j) {
    return base + 3 * entry_of(rdram, k) + j;
}
uint32_t edit_buffer(const uint8_t* rdram) { return u32(rdram, kEditBuffer); }
uint32_t value_entries(uint8_t* rdram, zarnet_context* ctx) { return uint32_t(PM_CALL(800FD1D8, 0)); }
uint32_t index_pair(const uint8_t* rdram, uint32_t k) { return uint32_t(int32_t(kIndices) + index_offset(rdram, k)); }

// The palette index of a colour byte: the stored colour compares as a
// signed byte with the unsigned palette bytes; 0 when nothing matches.
uint8_t palette_index(const uint8_t* rdram, uint32_t colour_at) {
    const int32_t colour = s8(rdram, colour_at);
    for (uint32_t i = 0; i < kPaletteSize; ++i) {
        if (int32_t(u8(rdram, kPalette + i)) == colour) return uint8_t(i);
    }
    return 0;
}
uint8_t palette(const uint8_t* rdram, int32_t index) { return u8(rdram, uint32_t(int32_t(kPalette) + index)); }

uint32_t screen26_object(const uint8_t* rdram, uint32_t k) { return u32(rdram, kScreen26Objects) + object::kSize * k; }
bool layout1_loaded(const uint8_t* rdram) { return u8(rdram, screen26_object(rdram, 11) + 0x4C) == 1; }

void committed_from_entries(uint8_t* rdram, zarnet_context* ctx, uint32_t from, uint32_t to) {
    const uint32_t e = edit_buffer(rdram);
    for (uint32_t k = from; k <= to; ++k) {
        put8(rdram, kCommitted + k, u8(rdram, entry_byte(rdram, e, k, 0)));
        if (slot_count(rdram, k) != 0) PM_CALL(80160DE0, k, index_pair(rdram, k));
    }
}

} // namespace

// Category a0's colour indices written to a1 from the edit buffer; v0 =
// (second << 8) | first.
GAME_FUNC(ovl_c, 80160DE0, 0x214) {
    const uint32_t k = U32(ctx->r4), dst = U32(ctx->r5);
    const uint32_t e = edit_buffer(rdram);
    switch (k) {
    case 0:
        put8(rdram, dst, u8(rdram, entry_byte(rdram, e, 0, 1)));
        break;
    case 13:
        put8(rdram, dst + 1, u8(rdram, entry_byte(rdram, e, 13, 2)));
        put8(rdram, dst, u8(rdram, entry_byte(rdram, e, 0, 1)));
        break;
    case 15:
    case 16:
        put8(rdram, dst, u8(rdram, entry_byte(rdram, e, 13, 1)));
        break;
    case 21:
        put8(rdram, dst, palette_index(rdram, entry_byte(rdram, e, 16, 1)));
        put8(rdram, dst + 1, palette_index(rdram, entry_byte(rdram, e, 16, 2)));
        put8(rdram, dst + 2, palette_index(rdram, entry_byte(rdram, e, 17, 1)));
        put8(rdram, dst + 3, palette_index(rdram, entry_byte(rdram, e, 17, 2)));
        break;
    default:
        put8(rdram, dst, palette_index(rdram, entry_byte(rdram, e, k, 1)));
        put8(rdram, dst + 1, palette_index(rdram, entry_byte(rdram, e, k, 2)));
        break;
    }
    ctx->r2 = S32(uint32_t(u8(rdram, dst + 1)) << 8 | u8(rdram, dst));
}

// Category a0's colour bytes in the edit buffer from indices a1 and a2.
GAME_FUNC(ovl_c, 80160FF4, 0xD4) {
    const uint32_t k = U32(ctx->r4);
    const int32_t first = int32_t(U32(ctx->r5)), second = int32_t(U32(ctx->r6));
    const uint32_t e = edit_buffer(rdram);
    switch (k) {
    case 0:
        put8(rdram, entry_byte(rdram, e, 0, 1), uint8_t(first));
        break;
    case 13:
        put8(rdram, entry_byte(rdram, e, 13, 2), uint8_t(second));
        put8(rdram, entry_byte(rdram, e, 0, 1), uint8_t(first));
        break;
    case 15:
    case 16:
        put8(rdram, entry_byte(rdram, e, 13, 1), uint8_t(first));
        break;
    default: {
        const uint32_t owner = k == 21 ? 16 : k;
        put8(rdram, entry_byte(rdram, e, owner, 1), palette(rdram, first));
        put8(rdram, entry_byte(rdram, e, owner, 2), palette(rdram, second));
        break;
    }
    }
}

// Writes the colour slots of category a0 set in mask a1, taking one index
// per set slot from a2, into the value entries.
GAME_FUNC(ovl_c, 801610C8, 0x19C) {
    const uint32_t k = U32(ctx->r4), mask = U32(ctx->r5);
    uint32_t src = U32(ctx->r6);
    const Saved frame = enter(rdram, ctx, kFrame);
    const uint32_t a = value_entries(rdram, ctx);
    const uint8_t code = slot_code(rdram, k);
    if (code != 255) {
        const uint32_t owner = code == 0x41 ? 0 : code == 0x81 ? 13 : code == 10 ? 16 : k;
        for (uint32_t i = 0; i < slot_count(rdram, k); ++i) {
            if (!(mask & (1u << i))) continue;
            const uint32_t entry = i >= 2 ? 17 : owner;
            put8(rdram, entry_byte(rdram, a, entry, 1 + (i & 1)), palette(rdram, u8(rdram, src++)));
        }
    }
    leave(rdram, ctx, frame);
}

// Converts the value entries to layout a0 (1, or the second layout for any
// other value); v1 = 1 when converted, 0 when already in that layout.
GAME_FUNC(ovl_c, 80161264, 0x200) {
    const uint32_t m = U32(ctx->r4);
    const Saved frame = enter(rdram, ctx, kFrame);
    if (u8(rdram, kLayout) == uint8_t(m)) {
        leave(rdram, ctx, frame);
        ctx->r3 = 0;
        return;
    }
    const uint32_t a = value_entries(rdram, ctx);
    const auto committed = [&](uint32_t k) { return u8(rdram, kCommitted + k); };
    if (m == 1) {
        for (uint32_t i = 0; i < 5; ++i) put8(rdram, a + 9 + 3 * i, committed(20 + i));
        put8(rdram, a + 10, u8(rdram, 0x8011916E));
        put8(rdram, a + 19, palette(rdram, u8(rdram, 0x8011916A)));
        put8(rdram, a + 20, palette(rdram, u8(rdram, 0x8011916B)));
        put8(rdram, a + 22, palette(rdram, u8(rdram, 0x8011916C)));
        put8(rdram, a + 23, palette(rdram, u8(rdram, 0x8011916D)));
    } else {
        for (uint32_t i = 0; i < 7; ++i) put8(rdram, a + 9 + 3 * i, committed(13 + i));
        put8(rdram, a + 10, u8(rdram, 0x8011915E));
    }
    put8(rdram, a + 11, uint8_t(m));
    put8(rdram, kLayout, uint8_t(m));
    for (uint32_t k = 0; k < kCategoryCount; ++k) {
        if (s8(rdram, kCommitted + k) < PM_CALL(800FD680, k)) continue;
        put8(rdram, kCommitted + k, 0);
        for (uint32_t j = 0; j < 8; ++j) {
            const uint32_t o = screen26_object(rdram, j);
            const uint16_t kind = u16(rdram, o + 0x60);
            if (kind == 0xFFFF) break;
            if ((kind & 0xFF) != k) continue;
            put16(rdram, o + 0x62, 0);
            put16(rdram, o + 0x76, 0);
            put16(rdram, o + 0x78, 0);
            break;
        }
    }
    leave(rdram, ctx, frame);
    ctx->r3 = 1;
}

// Rebuilds the value entries from the committed values and colour indices,
// then re-applies the layout.
GAME_FUNC(ovl_c, 80161464, 0x100) {
    const Saved frame = enter(rdram, ctx, kFrame);
    const uint32_t a = value_entries(rdram, ctx);
    for (uint32_t i = 0; i < kFieldSize; ++i) put8(rdram, a + i, 0);
    for (uint32_t c = 0; c <= 12; ++c) {
        put8(rdram, entry_byte(rdram, a, c, 0), u8(rdram, kCommitted + c));
        const uint8_t slots = slot_count(rdram, c);
        if (slots != 0) put8(rdram, entry_byte(rdram, a, c, 1), palette(rdram, u8(rdram, index_pair(rdram, c))));
        if (slots == 2) put8(rdram, entry_byte(rdram, a, c, 2), palette(rdram, u8(rdram, index_pair(rdram, c) + 1)));
    }
    const uint8_t old = u8(rdram, kLayout);
    put8(rdram, kLayout, 2);
    PM_CALL(80161264, old);
    leave(rdram, ctx, frame);
}

// Rebuilds the committed values and colour indices from the selected
// variant.
GAME_FUNC(ovl_c, 80161564, 0x1FC) {
    const Saved frame = enter(rdram, ctx, kFrame);
    for (uint32_t k = 0; k < kCategoryCount; ++k) put8(rdram, kCommitted + k, 0);
    for (uint32_t i = 0; i < kIndexBytes; ++i) put8(rdram, kIndices + i, 0);
    PM_CALL(800FDC04, u32(rdram, kSelectedVariant), edit_buffer(rdram));
    committed_from_entries(rdram, ctx, 0, 12);
    PM_CALL(80160DE0, 13, 0x8011915A);
    const uint32_t o11 = screen26_object(rdram, 11);
    if (u8(rdram, kLayout) != 0) {
        for (uint32_t k = 20; k <= 24; ++k)
            put8(rdram, kCommitted + k, u8(rdram, entry_byte(rdram, edit_buffer(rdram), k, 0)));
        PM_CALL(80160DE0, 21, 0x8011916A);
        PM_CALL(80160DE0, 15, 0x8011916E);
        put8(rdram, o11 + 0x4C, 1);
        const uint8_t forced[] = {1, 0x5B, 2, 13};
        for (uint32_t i = 0; i < 4; ++i) put8(rdram, kCommitted + 13 + i, forced[i]);
    } else {
        committed_from_entries(rdram, ctx, 13, 19);
        put8(rdram, o11 + 0x4C, 0);
    }
    PM_CALL(80161464);
    leave(rdram, ctx, frame);
}

// Writes the committed values and colour indices back into the selected
// variant.
GAME_FUNC(ovl_c, 80161960, 0x228) {
    const Saved frame = enter(rdram, ctx, kFrame);
    const uint32_t e = edit_buffer(rdram);
    for (uint32_t c = 0; c <= 12; ++c) {
        put8(rdram, entry_byte(rdram, e, c, 0), u8(rdram, kCommitted + c));
        PM_CALL(80160FF4, c, u8(rdram, kIndices + 2 * c), u8(rdram, kIndices + 2 * c + 1));
    }
    const bool layout1 = layout1_loaded(rdram);
    if (layout1) {
        for (uint32_t k = 20; k <= 24; ++k) put8(rdram, entry_byte(rdram, e, k, 0), u8(rdram, kCommitted + k));
        PM_CALL(80160FF4, 21, u8(rdram, 0x8011916A), u8(rdram, 0x8011916B));
        PM_CALL(80160FF4, 17, u8(rdram, 0x8011916C), u8(rdram, 0x8011916D));
        PM_CALL(80160FF4, 15, u8(rdram, 0x8011916E), u8(rdram, 0x8011916F));
    } else {
        for (uint32_t k = 13; k <= 19; ++k) {
            put8(rdram, entry_byte(rdram, e, k, 0), u8(rdram, kCommitted + k));
            const uint32_t pair = 0x8011915A + 2 * (k - 13);
            PM_CALL(80160FF4, k, uint32_t(int32_t(s8(rdram, pair))), uint32_t(int32_t(s8(rdram, pair + 1))));
        }
    }
    PM_CALL(80160FF4, 13, uint32_t(int32_t(s8(rdram, 0x8011915A))), layout1 ? 1 : 0);
    const uint32_t variant = u32(rdram, kSelectedVariant);
    for (uint32_t i = 41; i <= 61; ++i) put8(rdram, variant + i, 0);
    args(ctx, e, variant);
    LOOKUP_FUNC(int32_t(0x800FDC40))(rdram, ctx);
    leave(rdram, ctx, frame);
}
