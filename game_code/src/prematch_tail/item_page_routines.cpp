// Item page routines of the pre-match overlay (ovl_c), as the fan edition
// patched them: the heads of 0x80159550 and 0x80159678 jump through hook
// words 42 and 44; the mark value, the page set-up body, the clearing of the
// current item and of one item record each run up to a trampoline that
// forms an address from the relocated table base and resume after it.
//
// Writes through the current item happen only for ids 0-30 (the items that
// have records); any other id behaves as "no item".
#include "fan_edition/far_code.hpp"
#include "prematch/prematch_calls.hpp"

using namespace game_code::prematch;
using namespace game_code::prematch::logic;
namespace of = game_code::prematch::state::object_field;

GAME_DECL(80032540);
GAME_DECL(800F8110);
GAME_DECL(800F8144);
GAME_DECL(8009FF24);
GAME_DECL(8009FF38);
GAME_DECL(80159584);
GAME_DECL(801593C4);
GAME_DECL(8009FF4C);
GAME_DECL(8009FF60);
GAME_DECL(800A0014);
GAME_DECL(800A00E0);
GAME_DECL(80159874);
GAME_DECL_IN(8011BB50, ovl_c);

namespace {

constexpr uint32_t kRecordSize = 148;
constexpr uint32_t kScreen9 = 0x80177138;
constexpr uint32_t kScreen9Focus = 0x8017713C;
constexpr uint32_t kScreen10Mode = 0x8017727A;
constexpr uint32_t kExtraButtons = 0x801705BC; // kind and +0x5A of objects 8 and 9
constexpr uint32_t kSetUpRecords = 0x800B5D20; // 58 bytes each
constexpr uint32_t kStateByte = 0x800A4AB4;
constexpr uint32_t kOptionRecord = 0x8009B150;
constexpr uint32_t kPageHead = 0x80159550;
constexpr uint32_t kPageHook = 42, kSetUpHook = 44;
constexpr int32_t kNoIcon = 8;

// Frames: the mark value's own 40 bytes (s0-s3, ra), the page set-up body's
// 32 bytes opened by the far resume routine with s0 at +0x10, and the two
// clearing routines' 32 and 24 bytes.
constexpr uint32_t kMarkFrame = 0x28, kMarkRa = 0x20;
constexpr uint32_t kSetUpFrame = 0x20, kSetUpS1 = 0x14, kSetUpS2 = 0x18, kSetUpRa = 0x1C;
constexpr uint32_t kClearFrame = 0x20, kClearRa = 0x18;
constexpr uint32_t kRecordFrame = 0x18, kRecordRa = 0x10;

bool has_record(int32_t id) { return id >= 0 && id <= 30; }

void set_flags(uint8_t* rdram, uint32_t o, uint32_t f) { put16(rdram, o + of::kFlags, uint16_t(f)); }
uint16_t flags(const uint8_t* rdram, uint32_t o) { return u16(rdram, o + of::kFlags); }

int32_t mark_value(const uint8_t* rdram, int32_t g, int32_t id, uint32_t flag, uint32_t record) {
    const uint16_t h = u16(rdram, record + 0x92);
    int32_t r = 0;
    if (h & 0x80) {
        r = int16_t(h);
    } else if (flag != 0 && (h & 6)) {
        r = h;
    } else if (g != 5 && h == 2) {
        r = 2;
    } else if (h == 4 && g != 4) {
        r = 4;
    } else if (g == 11) {
        for (uint32_t k = 0; k < 10; ++k) {
            const uint32_t s = kSetUpRecords + 58 * k;
            if (u16(rdram, s + 0x12) == 0) break;
            if (u8(rdram, s) == 0xFF && u8(rdram, s + 1) == uint8_t(id)) {
                r = (int32_t(s8(rdram, kStateByte)) | 8) * 16;
                break;
            }
        }
    }
    if (flag == 0) {
        const bool second = u8(rdram, record + 0x8D) != 0;
        const bool mode_bit = (u16(rdram, st::kGameState) & 0x20) != 0;
        if (second != mode_bit) r |= 1;
    }
    return r;
}

// Steps 2-8 of the page set-up, after the records are (re)loaded.
void page_set_up(uint8_t* rdram, zarnet_context* ctx) {
    const int32_t a0 = int32_t(U32(ctx->r17));
    const uint32_t icons = U32(ctx->r16);
    LOOKUP_FUNC(int32_t(kPageHead))(rdram, ctx);
    for (uint32_t j = 0; j < 2; ++j) {
        const uint32_t o = icons + object::kSize * (8 + j);
        const uint16_t k = u16(rdram, kExtraButtons + 4 * j);
        if (k != 0) {
            set_flags(rdram, o, flags(rdram, o) & ~0xFu);
            put16(rdram, o + of::kKind, k);
            put16(rdram, o + of::kTemplateWord, u16(rdram, kExtraButtons + 4 * j + 2));
        } else {
            set_flags(rdram, o, flags(rdram, o) | 1);
        }
    }
    const uint32_t o10 = icons + object::kSize * 10;
    set_flags(rdram, o10, flags(rdram, o10) | 1);
    put16(rdram, o10 + of::kValue, 0);
    for (uint32_t k = 0; k < 8; ++k) {
        const uint32_t o = icons + object::kSize * k;
        const uint32_t l = u32(rdram, o + of::kTemplate);
        putf(rdram, o + of::kX, float(s16(rdram, l)));
        putf(rdram, o + of::kY, float(s16(rdram, l + 2)));
    }
    put16(rdram, kScreen9Focus, kNoIcon);
    if (a0 >= 0) {
        const uint16_t want = uint16_t((uint32_t(a0) & 0x7F) | 0x7800);
        for (uint32_t k = 0; k < 8; ++k) {
            if (u16(rdram, icons + object::kSize * k + of::kKind) == want) {
                put16(rdram, kScreen9Focus, uint16_t(k));
                break;
            }
        }
    }
    const uint32_t at = sp(ctx);
    ctx->r16 = S32(u32(rdram, at + 0x10));
    ctx->r17 = S32(u32(rdram, at + kSetUpS1));
    ctx->r18 = S32(u32(rdram, at + kSetUpS2));
    ctx->r31 = S32(u32(rdram, at + kSetUpRa));
    pop_frame(ctx, kSetUpFrame);
    ctx->r2 = 9;
}

} // namespace

// ---- heads through the hook --------------------------------------------------------------------

// Builds the page (the fan edition's page builder; it never comes back here).
GAME_FUNC(ovl_c, 80159550, 0x34) { FAR_JUMP_ENTRY(kPageHook); }

// Sets up the page around item a0 (the fan edition's wrapper calls the body).
GAME_FUNC(ovl_c, 80159678, 0x10) { FAR_JUMP_ENTRY(kSetUpHook); }

// ---- mark value --------------------------------------------------------------------------------

// The mark value of item a0 (a1 nonzero: without the second-entry bit).
GAME_FUNC(ovl_c, 801593C4, 0x30) {
    const uint32_t at = push_frame(ctx, kMarkFrame);
    for (uint32_t i = 0; i < 4; ++i) put32(rdram, at + 0x10 + 4 * i, U32((&ctx->r16)[i]));
    put32(rdram, at + kMarkRa, U32(ctx->r31));
    ctx->r16 = ctx->r4;
    ctx->r19 = ctx->r5;
    ctx->r2 = S32(U32(ctx->r4) * kRecordSize);
    GAME_TAIL_CALL(8009FF24);
}

// After the trampoline: v1 = the record table, v0 = 148 * id.
GAME_FUNC(ovl_c, 801593F4, 0x15C) {
    const int32_t id = int32_t(U32(ctx->r16));
    const uint32_t flag = U32(ctx->r19);
    ctx->r18 = S32(U32(ctx->r3) + U32(ctx->r2));
    const uint32_t record = U32(ctx->r18);
    const int32_t g = PM_CALL_IN(8011BB50, ovl_c);
    const int32_t r = mark_value(rdram, g, id, flag, record);
    const uint32_t at = sp(ctx);
    for (uint32_t i = 0; i < 4; ++i) (&ctx->r16)[i] = S32(u32(rdram, at + 0x10 + 4 * i));
    ctx->r31 = S32(u32(rdram, at + kMarkRa));
    pop_frame(ctx, kMarkFrame);
    ctx->r2 = S32(uint32_t(r));
}

// ---- the replaced page builder's loop -----------------------------------------------------------
// No code reaches these two: the fan edition replaced the start of their
// routine. s1 = the item id, s4 = 148 * s1, s0 = the next icon's flags,
// s2 = the icons filled; the routine's own frame was never built, so the
// loop's end returns as it stands.

GAME_FUNC(ovl_c, 80159584, 0x8) { GAME_TAIL_CALL(8009FF38); }

// After the trampoline: v0 = the table base + s4.
GAME_FUNC(ovl_c, 8015958C, 0xEC) {
    if (u8(rdram, U32(ctx->r2) - 440) != 0) {
        const uint32_t o = U32(ctx->r16) - of::kFlags;
        const uint32_t id = U32(ctx->r17);
        set_flags(rdram, o, flags(rdram, o) & ~0xFu);
        put16(rdram, o + of::kValue, 0);
        put16(rdram, o + of::kKind, uint16_t(0x7800 + id));
        const bool marked = PM_CALL(801593C4, id, 0) != 0;
        set_flags(rdram, o, (flags(rdram, o) & ~4u) | (marked ? 4 : 0));
        ctx->r16 = S32(U32(ctx->r16) + object::kSize);
        ctx->r18 = S32(U32(ctx->r18) + 1);
    }
    ctx->r17 = S32(U32(ctx->r17) + 1);
    ctx->r20 = S32(U32(ctx->r20) + kRecordSize);
    if (int32_t(U32(ctx->r17)) <= 7) GAME_TAIL_CALL(80159584);
    const uint32_t filled = U32(ctx->r18);
    if (filled < 8) {
        const uint32_t o = U32(ctx->r16) - of::kFlags;
        set_flags(rdram, o, flags(rdram, o) & ~0xFu);
        put16(rdram, o + of::kKind, 0x78FF);
        put16(rdram, o + of::kValue, 0);
        for (uint32_t k = 1; filled + k < 8; ++k) {
            const uint32_t rest = o + object::kSize * k;
            put16(rdram, rest + of::kKind, 0xFFFF);
            set_flags(rdram, rest, flags(rdram, rest) | 1);
        }
    }
}

// ---- page set-up -------------------------------------------------------------------------------

// The body after the far resume routine (frame open, s0 = the icons): a0 an
// item id, bit 7 keeping the records in memory, negative for none.
GAME_FUNC(ovl_c, 80159688, 0x30) {
    const uint32_t at = sp(ctx);
    put32(rdram, at + kSetUpS1, U32(ctx->r17));
    put32(rdram, at + kSetUpS2, U32(ctx->r18));
    put32(rdram, at + kSetUpRa, U32(ctx->r31));
    ctx->r17 = ctx->r4;
    ctx->r18 = S32(kScreen9);
    const int32_t a0 = int32_t(U32(ctx->r4));
    if (a0 < 0 || !(a0 & 0x80)) GAME_TAIL_CALL(8009FF4C);
    page_set_up(rdram, ctx);
}

// After the trampoline: a0 = the record table, reloaded from the save image.
GAME_FUNC(ovl_c, 801596B8, 0x138) {
    GAME_CALL(800F8110);
    page_set_up(rdram, ctx);
}

// ---- clearing ----------------------------------------------------------------------------------

// Clears the current item's rows and status, rebuilds the icons and the
// page, packs the records into the save block; v0 = the request count.
GAME_FUNC(ovl_c, 801597F0, 0x30) {
    const uint32_t at = push_frame(ctx, kClearFrame);
    put32(rdram, at + kClearRa, U32(ctx->r31));
    ctx->r4 = S32(u32(rdram, st::kSelection) * kRecordSize);
    ctx->r5 = S32(kRecordSize);
    GAME_TAIL_CALL(8009FF60);
}

// After the trampoline: v0 = the record table.
GAME_FUNC(ovl_c, 80159820, 0x54) {
    if (has_record(s32(rdram, st::kSelection))) {
        ctx->r4 = S32(U32(ctx->r2) + U32(ctx->r4));
        GAME_CALL(800A00E0);
    }
    PM_CALL(80159874, 13);
    LOOKUP_FUNC(int32_t(kPageHead))(rdram, ctx);
    GAME_CALL(800F8144);
    put16(rdram, kScreen9Focus, kNoIcon);
    int16_t n = s16(rdram, st::kQueueCount);
    if (n >= 1) put16(rdram, st::kQueueCount, uint16_t(--n));
    ctx->r31 = S32(u32(rdram, sp(ctx) + kClearRa));
    pop_frame(ctx, kClearFrame);
    ctx->r2 = n;
}

// Clears item record a0 and marks screen 10's column as changed; v0 = 0.
GAME_FUNC(ovl_c, 8015AD00, 0x54) {
    const int32_t id = int32_t(U32(ctx->r4));
    const uint32_t at = push_frame(ctx, kRecordFrame);
    put32(rdram, at + kRecordRa, U32(ctx->r31));
    put16(rdram, kScreen10Mode, uint16_t(u16(rdram, kScreen10Mode) | (id < 8 ? 64 : 32)));
    ctx->r4 = S32(uint32_t(id) * kRecordSize);
    GAME_TAIL_CALL(800A0014);
}

// After the trampoline: v0 = the record table.
GAME_FUNC(ovl_c, 8015AD54, 0x1C) {
    const uint32_t at = sp(ctx);
    PM_CALL(80032540, U32(ctx->r2) + U32(ctx->r4), kRecordSize);
    ctx->r31 = S32(u32(rdram, at + kRecordRa));
    pop_frame(ctx, kRecordFrame);
    ctx->r2 = 0;
}

// -1 when the option record's byte +2 is 1, else 512.
GAME_FUNC(ovl_c, 8015ACE0, 0x20) { ctx->r2 = u8(rdram, u32(rdram, kOptionRecord) + 2) == 1 ? -1 : 512; }
