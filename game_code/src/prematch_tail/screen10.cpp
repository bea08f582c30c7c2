// Screen 10 of the pre-match tail (ovl_c): its set-up in one of several
// modes, and the list of available entries with up to three sort passes.
//
// The fan edition replaced the set-up's head by a jump through hook word 45:
// a0 = 0 sets up the item page instead; any other mode comes back into the
// body through the resume routine, which opens the body's 40-byte frame,
// keeps s3 at +0x1C and loads s3 with the current screen number.
#include "fan_edition/far_code.hpp"
#include "prematch_screen10.hpp"

using namespace game_code::prematch;
using namespace game_code::prematch::screen10;

GAME_DECL(8000A2B0);
GAME_DECL(8000A2FC);
GAME_DECL(8000A354);
GAME_DECL(8000A3AC);
GAME_DECL(8000AAAC);
GAME_DECL(800F4668);
GAME_DECL(800F51D4);
GAME_DECL(800F53D8);
GAME_DECL(800F8110);
GAME_DECL(800FAFC0);
GAME_DECL(800FB458);
GAME_DECL(800FBBE8);
GAME_DECL(8010128C);
GAME_DECL(8015A150);
GAME_DECL(80166C34);

namespace {

constexpr uint32_t kLayouts = 0x801705D4; // 24 bytes per mode: (kind, +0x5A) for objects 0-5
constexpr uint32_t kGridWords = 0x801764B8; // columns, rows and the two words after them
constexpr uint32_t kSetUpRecords = 0x800B5D20;
constexpr uint32_t kSetUpSize = 58;
constexpr uint32_t kMaxSetUps = 25;
constexpr uint32_t kListStyle = 0x8016C3DC, kSetUpStyle = 0x8016C298, kHeaderStyle = 0x8016C448;
constexpr uint32_t kScreen10Hook = 45;

constexpr uint32_t kEntryList = 0x80108CBC;    // word: the list bytes
constexpr uint32_t kGroups = 17;
constexpr uint32_t kGroupCounts = st::kGroupTable + 0x20;
constexpr uint32_t kSortKeys[] = {0x06, 0x00, 0x08}; // passes 1-3

// The body's frame, opened by the resume routine.
constexpr uint32_t kFrame = 0x28, kS0 = 0x10, kS1 = 0x14, kS2 = 0x18, kS3 = 0x1C, kS4 = 0x20, kRa = 0x24;
constexpr uint32_t kListFrame = 0x48;

float layout_x(const uint8_t* rdram, uint32_t o) { return float(s16(rdram, layout_of(rdram, o))); }
uint32_t layout_style(const uint8_t* rdram, uint32_t o) {
    return st::kStyles + 12 * u8(rdram, layout_of(rdram, o) + 0x0E);
}

// Object 8 as the one-row list of the pak modes.
void pak_list(uint8_t* rdram) {
    const uint32_t o = object_of(rdram, 8);
    set_flags(rdram, o, 1);
    put16(rdram, o + of::kValue, 1);
    put16(rdram, o + of::kHomeX, 0);
    put32(rdram, o + of::kStyle, kListStyle);
    putf(rdram, o + of::kY, float(layout_y(rdram, o)));
}

void show_headers(uint8_t* rdram, bool shown) {
    for (uint32_t k = 6; k <= 7; ++k) {
        if (shown) set_flags(rdram, object_of(rdram, k), 0, 0xF);
        else set_flags(rdram, object_of(rdram, k), 1);
    }
}

// Object 8 as a list of n rows starting at the top.
void list_object(uint8_t* rdram, uint32_t style, uint16_t kind) {
    const uint32_t o = object_of(rdram, 8);
    set_flags(rdram, o, 0, 0xF);
    put16(rdram, o + of::kKind, kind);
    put32(rdram, o + of::kStyle, style);
    putf(rdram, o + of::kY, 0.0f);
}

uint32_t set_ups_in_use(const uint8_t* rdram) {
    uint32_t n = 0;
    while (n < kMaxSetUps && u16(rdram, kSetUpRecords + kSetUpSize * n + 0x12) != 0) ++n;
    return n;
}

// The pak check of modes 0 and 1: true when both reads report a result,
// which is then shown and the pop-up closed.
bool pak_reports(uint8_t* rdram, zarnet_context* ctx) {
    for (int i = 0; i < 2; ++i) {
        const int32_t v = PM_CALL(800F53D8, 0);
        if (v == 0) {
            put32(rdram, kPakResult, 0);
            return false;
        }
        put32(rdram, kPakResult, uint32_t(v));
    }
    PM_CALL(800F51D4);
    PM_CALL(8010128C, u32(rdram, kPakResult) | 0x100, 0);
    PM_CALL(80166C34, uint32_t(-30));
    return true;
}

void lay_out(uint8_t* rdram, uint32_t mode) {
    static constexpr float kHeaderX[] = {-78.0f, -26.0f, 26.0f, 78.0f};
    for (uint32_t j = 0; j < 6; ++j) {
        const uint32_t o = object_of(rdram, j);
        const uint32_t pair = kLayouts + 24 * mode + 4 * j;
        const uint16_t kind = u16(rdram, pair);
        if (kind == 0) {
            set_flags(rdram, o, 1);
            continue;
        }
        set_flags(rdram, o, 0, 0xF);
        put16(rdram, o + of::kKind, kind);
        put16(rdram, o + of::kTemplateWord, u16(rdram, pair + 2));
        if (mode == 2 && j < 4) {
            putf(rdram, o + of::kX, kHeaderX[j]);
            put32(rdram, o + of::kStyle, kHeaderStyle);
        } else {
            putf(rdram, o + of::kX, layout_x(rdram, o));
            put32(rdram, o + of::kStyle, layout_style(rdram, o));
        }
    }
    set_flags(rdram, object_of(rdram, 9), 1);
}

int16_t sort_key(const uint8_t* rdram, uint8_t value, uint32_t offset) {
    return s16(rdram, u32(rdram, kEntryRecords) + 10 * uint32_t(value) + offset);
}

} // namespace

// Sets up screen 10 in mode a0 (the fan edition's routine takes over).
GAME_FUNC(ovl_c, 8015A3D8, 0x10) { FAR_JUMP_ENTRY(kScreen10Hook); }

// The body after the resume routine (frame open, s3 = the current screen);
// a0 the mode; v0 the next screen.
GAME_FUNC(ovl_c, 8015A3E8, 0x3F0) {
    const uint32_t at = sp(ctx);
    put32(rdram, at + kS0, U32(ctx->r16));
    put32(rdram, at + kS1, U32(ctx->r17));
    put32(rdram, at + kS2, U32(ctx->r18));
    put32(rdram, at + kS4, U32(ctx->r20));
    put32(rdram, at + kRa, U32(ctx->r31));
    const uint32_t mode = U32(ctx->r4);
    uint32_t next = U32(ctx->r19);
    if (mode < 2) {
        if (!pak_reports(rdram, ctx)) {
            next = 10;
            if (mode == 1) {
                PM_CALL(8000AAAC);
                PM_CALL(800FAFC0);
                put16(rdram, kMode, 1);
                pak_list(rdram);
                put16(rdram, object_of(rdram, 6) + of::kKind, 0x7A80);
                PM_CALL(800FB458);
                put16(rdram, object_of(rdram, 7) + of::kKind, 0x7A81);
            } else {
                PM_CALL(800F8110, mode);
                pak_list(rdram);
                put16(rdram, object_of(rdram, 6) + of::kKind, 0x7A00);
                PM_CALL(800FBBE8);
                put16(rdram, object_of(rdram, 7) + of::kKind, 0x7A01);
            }
            const uint32_t o7 = object_of(rdram, 7);
            put16(rdram, o7 + of::kValue, 8);
            set_flags(rdram, o7, 0, 4);
            put16(rdram, kFocus, 0);
            put32(rdram, kGridWords, 1);
            for (uint32_t i = 1; i < 4; ++i) put32(rdram, kGridWords + 4 * i, 0);
            for (uint32_t w : {kColumn, kRow, kHeld, kPicked}) put32(rdram, w, 0xFFFFFFFF);
        }
        show_headers(rdram, true);
    } else if (mode == 2) {
        next = 10;
        PM_CALL(800FAFC0);
        put16(rdram, kMode, 2);
        list_object(rdram, kListStyle, 0x3300);
        const uint32_t n = uint32_t(PM_CALL(8015A150, 0));
        const uint32_t o = object_of(rdram, 8);
        put16(rdram, o + of::kValue, uint16_t(n));
        put16(rdram, o + of::kHomeX, 0);
        put16(rdram, o + of::kHomeY, uint16_t(n));
        put16(rdram, kFocus, 0);
        show_headers(rdram, false);
    } else {
        PM_CALL(800FAFC0);
        list_object(rdram, kSetUpStyle, 0x3400);
        const uint32_t n = set_ups_in_use(rdram);
        const uint32_t o = object_of(rdram, 8);
        put16(rdram, o + of::kValue, uint16_t(n));
        put16(rdram, o + of::kHomeX, 0);
        put16(rdram, o + of::kHomeY, uint16_t(n >= 5 ? n - 4 : 0));
        put16(rdram, kFocus, 4);
        next = 10;
        show_headers(rdram, false);
    }
    lay_out(rdram, mode);
    put16(rdram, kMode, uint16_t(mode));
    ctx->r16 = S32(u32(rdram, at + kS0));
    ctx->r17 = S32(u32(rdram, at + kS1));
    ctx->r18 = S32(u32(rdram, at + kS2));
    ctx->r19 = S32(u32(rdram, at + kS3));
    ctx->r20 = S32(u32(rdram, at + kS4));
    ctx->r31 = S32(u32(rdram, at + kRa));
    pop_frame(ctx, kFrame);
    ctx->r2 = S32(next);
}

// Builds the list of available entries and sorts it by passes 1 to a0 (at
// most 3); v0 = the list length.
GAME_FUNC(ovl_c, 8015A150, 0x288) {
    const int32_t last = int32_t(U32(ctx->r4));
    const Saved frame = enter(rdram, ctx, kListFrame);
    const uint32_t list = u32(rdram, kEntryList);
    uint32_t length = 0;
    for (uint32_t g = 0; g < kGroups; ++g) {
        const int32_t count = s16(rdram, kGroupCounts + st::kGroupSize * g);
        for (int32_t u = 0; u < count; ++u) {
            const uint32_t id = uint32_t(PM_CALL(8000A2FC, g, uint32_t(u)));
            if (PM_CALL(8000A2B0, id) == 0) continue;
            const int32_t slot = PM_CALL(8000A3AC, id);
            if (slot != 0 && PM_CALL(800F4668, uint32_t(slot - 1)) == 0) continue;
            put8(rdram, list + length++, uint8_t(PM_CALL(8000A354, g, uint32_t(u))));
        }
    }
    for (int32_t pass = 0; pass != last;) {
        if (++pass > 3) break;
        const uint32_t key = kSortKeys[pass - 1];
        for (int32_t i = int32_t(length) - 2; i >= 0; --i) {
            for (int32_t j = int32_t(length) - 1; j > i; --j) {
                const uint8_t a = u8(rdram, list + uint32_t(i)), b = u8(rdram, list + uint32_t(j));
                if (sort_key(rdram, a, key) < sort_key(rdram, b, key)) {
                    put8(rdram, list + uint32_t(i), b);
                    put8(rdram, list + uint32_t(j), a);
                }
            }
        }
    }
    leave(rdram, ctx, frame);
    ctx->r2 = S32(length);
}
