// Command routine of the pre-match item page (ovl_c): refresh the icons,
// select an item, start a new row of the current item, leave the page, or
// act on one of the page's buttons.
//
// The head at 0x80159874 jumps through hook word 46 to the fan edition's
// command wrapper; the body is entered through the far resume routine with
// its 88-byte frame open, s2 saved at +0x38 and s2 = the icon array. The
// record fields the body reads or writes are reached through trampolines
// that add the relocated table base, so the body is cut into the resume
// functions after them. Both exits restore s0-s6, ra and f20 from the frame.
//
// Writes through the current item (its result bytes) happen only for ids
// 0-30; any other id behaves as "no item".
#include "fan_edition/far_code.hpp"
#include "prematch/prematch_calls.hpp"

using namespace game_code::prematch;
using namespace game_code::prematch::logic;
namespace of = game_code::prematch::state::object_field;

GAME_DECL(80006C78);
GAME_DECL(8000A2B0);
GAME_DECL(80032540);
GAME_DECL(8009FF74);
GAME_DECL(8009FF88);
GAME_DECL(8009FF9C);
GAME_DECL(8009FFB0);
GAME_DECL(8009FFC4);
GAME_DECL(8009FFD8);
GAME_DECL(8009FFEC);
GAME_DECL(800A0000);
GAME_DECL(800E9EE8);
GAME_DECL(800F677C);
GAME_DECL(800F79D0);
GAME_DECL(800F8144);
GAME_DECL(8010128C);
GAME_DECL(8011A2E0);
GAME_DECL(801434A8);
GAME_DECL(801593C4);
GAME_DECL(80160C94);
GAME_DECL(80166498);
GAME_DECL(8015A120);
GAME_DECL(8015A124);
GAME_DECL(80159F88);
GAME_DECL_IN(8011BB50, ovl_c);

namespace {

constexpr uint32_t kCommandHook = 46;
constexpr uint32_t kRecordSize = 148;
constexpr int32_t kToRowCount = -416, kToSecond = -419, kToResult = -418, kToInUse = -440;
constexpr uint32_t kScreen9 = 0x80177138;
constexpr uint32_t kScreen9Focus = 0x8017713C;
constexpr uint32_t kScreen11Objects = 0x801773BC, kScreen11Focus = 0x801773AC;
constexpr uint32_t kLayerArray = 0x80178C1C;
constexpr uint32_t kStaging = 0x80179120, kStagingSize = 20;
constexpr uint32_t kRowText = 0x80118E18, kRowTextSize = 13;
constexpr uint32_t kRowOrdinal = 0x801764D8;
constexpr uint32_t kButtonKinds = 0x801705C4; // kind and +0x5A of objects 8 and 9 while an item is selected
constexpr uint32_t kIconPair = 0x8017109A, kAwayPair = 0x80171094;
constexpr uint32_t kSaveTarget = 0x80178FCC;
constexpr uint32_t kLayerCounter = 0x8017811A;
constexpr uint32_t kSetUpIndex = 0x800906A0;
constexpr uint32_t kSetUpRecords = 0x8009FCE0; // 28 bytes each
constexpr uint32_t kScreen10Body = 0x8015A3D8;
constexpr uint32_t kPageSound = 1026;
constexpr uint16_t kSaved = 0x800;
constexpr int32_t kRowField = 0x5114, kNewItemField = 0x5113;

// The body's frame: s0, s1 at +0x30, s2 (stored by the resume routine) at
// +0x38, s3-s6 from +0x3C, ra at +0x4C, f20 at +0x50.
constexpr uint32_t kFrame = 0x58, kS0 = 0x30, kS2 = 0x38, kS3 = 0x3C, kRa = 0x4C, kF20 = 0x50;

bool has_record(int32_t id) { return id >= 0 && id <= 30; }
int32_t current(const uint8_t* rdram) { return s32(rdram, st::kSelection); }
uint32_t icons(const zarnet_context* ctx) { return U32(ctx->r18); }
uint32_t object_of(const zarnet_context* ctx, uint32_t k) { return icons(ctx) + object::kSize * k; }

uint16_t flags(const uint8_t* rdram, uint32_t o) { return u16(rdram, o + of::kFlags); }
void set_flags(uint8_t* rdram, uint32_t o, uint32_t f) { put16(rdram, o + of::kFlags, uint16_t(f)); }
// The transition pair (bounce, speed) of an object.
void transition(uint8_t* rdram, uint32_t o, uint32_t pair) {
    put16(rdram, o + of::kBounce, uint16_t(int16_t(s8(rdram, pair))));
    put8(rdram, o + of::kBounceSpeed, u8(rdram, pair + 1));
}
float home_y(const uint8_t* rdram, uint32_t o) { return float(s16(rdram, u32(rdram, o + of::kTemplate) + 2)); }

void decrement_queue(uint8_t* rdram) {
    const int16_t n = s16(rdram, st::kQueueCount);
    if (n > 0) put16(rdram, st::kQueueCount, uint16_t(n - 1));
}

// Command 13: marks, mode bits and the away transition of the icons; the
// extra buttons back to their page kinds; object 10 back home.
void refresh(uint8_t* rdram, zarnet_context* ctx) {
    const int32_t focus = s16(rdram, kScreen9Focus);
    for (uint32_t i = 0; i < 8; ++i) {
        const uint32_t o = object_of(ctx, i);
        uint32_t f = flags(rdram, o);
        uint32_t k = u16(rdram, o + of::kKind);
        if (int32_t(i) == focus) {
            k &= 0xFF7F;
            f &= ~8u;
        } else if (k != 0xFFFF) {
            if (PM_CALL(801593C4, k & 0xFF, 0) != 0) f |= 4;
            f &= 0xFFF5;
        }
        put16(rdram, o + of::kKind, uint16_t(k));
        set_flags(rdram, o, (f | 0x50) & 0xFF5F);
        transition(rdram, o, kIconPair);
    }
    put16(rdram, object_of(ctx, 8) + of::kKind, 1570);
    put16(rdram, object_of(ctx, 9) + of::kKind, 1572);
    const uint32_t o10 = object_of(ctx, 10);
    set_flags(rdram, o10, (flags(rdram, o10) & 0xFF0F) | 0x30);
    transition(rdram, o10, kAwayPair);
    const uint32_t j = u16(rdram, o10 + of::kValue);
    putf(rdram, o10 + of::kY, home_y(rdram, object_of(ctx, j)));
    put16(rdram, kScreen9Focus, uint16_t(j));
    put16(rdram, o10 + of::kValue, 0);
}

// Commands 11, 1571 and 1591: after a save the records are packed and the
// layer's badge set; otherwise the selection is finished.
int32_t leave_page(uint8_t* rdram, zarnet_context* ctx) {
    const uint32_t o10 = object_of(ctx, 10);
    int32_t result;
    if (u16(rdram, o10 + of::kValue) == kSaved) {
        result = 1112;
        GAME_CALL(800F8144);
        PM_CALL(800F677C, u32(rdram, kSaveTarget));
        put16(rdram, o10 + of::kValue, 0);
        put16(rdram, kLayerCounter, 0);
        const uint32_t badge = u32(rdram, kLayerArray) + object::kSize * 12;
        set_flags(rdram, badge, flags(rdram, badge) | 2);
        const int32_t g = PM_CALL_IN(8011BB50, ovl_c);
        if (g == 4 || g == 5) result = 1;
    } else {
        PM_CALL(80166498, uint32_t(-1098));
        result = PM_CALL(801434A8);
        decrement_queue(rdram);
    }
    put32(rdram, st::kSoundCue, kPageSound);
    return result;
}

// The current item's row count field, as the trampolines address it.
uint32_t row_count_offset(const uint8_t* rdram) { return uint32_t(current(rdram)) * kRecordSize + uint32_t(kToRowCount); }

// Staging row +0x02-+0x05 from the match set-up; v = the name index of the
// row text (negative: none).
int32_t stage_set_up(uint8_t* rdram, zarnet_context* ctx) {
    const uint16_t state = u16(rdram, st::kGameState);
    const uint32_t i = u32(rdram, kSetUpIndex);
    if (state & 0x40) {
        const uint32_t rec = kSetUpRecords + 28 * i;
        const uint32_t p = u32(rdram, rec + 0x18);
        put8(rdram, kStaging + 2, uint8_t(PM_CALL(8000A2B0, u16(rdram, st::kRosterIds + 2 * p))));
        put8(rdram, kStaging + 4, u8(rdram, st::kRosterVariants + u32(rdram, rec + 0x18)));
        put8(rdram, kStaging + 5, 0);
        put8(rdram, kStaging + 3, 0);
        return u8(rdram, rec) != 0 ? -1 : int32_t(u8(rdram, st::kRosterLevels + u32(rdram, rec + 0x18)));
    }
    put8(rdram, kStaging + 2, uint8_t(PM_CALL(8000A2B0, u32(rdram, st::kParticipants + 4 * i))));
    if (state & 0x20) {
        put8(rdram, kStaging + 3, uint8_t(PM_CALL(8000A2B0, u32(rdram, st::kParticipants + 4 + 4 * i))));
        put8(rdram, kStaging + 4, u8(rdram, st::kCompanions + 4 * i));
        put8(rdram, kStaging + 5, u8(rdram, st::kCompanions + 4 + 4 * i));
    } else {
        put8(rdram, kStaging + 5, 0);
        put8(rdram, kStaging + 3, 0);
        put8(rdram, kStaging + 4, uint8_t(u32(rdram, st::kCompanions + 4 * i)));
    }
    return u32(rdram, st::kControllers + 4 * i) != 0 ? -1 : int32_t(s16(rdram, st::kSlotLevels + 2 * i));
}

// The rest of command 14 once the result byte is written: pack, the queue
// count down by up to two, v0 = 512.
void finish_result(uint8_t* rdram, zarnet_context* ctx) {
    GAME_CALL(800F8144);
    const int16_t n = s16(rdram, st::kQueueCount);
    if (n > 0) put16(rdram, st::kQueueCount, uint16_t(n > 1 ? n - 2 : n - 1));
    ctx->r20 = 512;
}

} // namespace

// ---- head and body -----------------------------------------------------------------------------

// Runs command a0 on the item page (the fan edition's wrapper calls the body).
GAME_FUNC(ovl_c, 80159874, 0x10) { FAR_JUMP_ENTRY(kCommandHook); }

// The body after the far resume routine: a0 = the command.
GAME_FUNC(ovl_c, 80159884, 0x11C) {
    const uint32_t at = sp(ctx);
    put32(rdram, at + kS0, U32(ctx->r16));
    put32(rdram, at + kS0 + 4, U32(ctx->r17));
    for (uint32_t i = 0; i < 4; ++i) put32(rdram, at + kS3 + 4 * i, U32((&ctx->r19)[i]));
    put32(rdram, at + kRa, U32(ctx->r31));
    putd(rdram, at + kF20, ctx->f20.d);
    const int32_t command = int32_t(U32(ctx->r4));
    ctx->r19 = ctx->r4;
    ctx->r20 = 9;
    ctx->r21 = S32(kScreen9);
    switch (command) {
    case 13:
        refresh(rdram, ctx);
        GAME_TAIL_CALL(8015A120);
    case 12:
        ctx->r4 = S32(row_count_offset(rdram));
        GAME_TAIL_CALL(8009FF88);
    case 11:
    case 1571:
    case 1591:
        ctx->r17 = 0;
        ctx->r20 = S32(uint32_t(leave_page(rdram, ctx)));
        GAME_TAIL_CALL(8015A120);
    case 1570:
        put32(rdram, kRowOrdinal, uint32_t(-1));
        put32(rdram, st::kSelection, uint32_t(-1));
        ctx->r20 = PM_CALL(801434A8);
        put32(rdram, st::kSoundCue, kPageSound);
        GAME_TAIL_CALL(8015A120);
    case 1576:
        PM_CALL(8010128C, 1033, 0);
        GAME_TAIL_CALL(8015A120);
    case 127:
        ctx->r17 = 0;
        ctx->r3 = 0;
        GAME_TAIL_CALL(8009FF74);
    case 14:
        if (!has_record(current(rdram))) {
            finish_result(rdram, ctx);
            GAME_TAIL_CALL(8015A120);
        }
        ctx->r3 = S32(uint32_t(current(rdram)) * kRecordSize + uint32_t(kToResult));
        GAME_TAIL_CALL(8009FFC4);
    case 1572:
        PM_CALL(80166498, uint32_t(-1099));
        args(ctx, 0);
        LOOKUP_FUNC(int32_t(kScreen10Body))(rdram, ctx);
        ctx->r20 = ctx->r2;
        put32(rdram, st::kSoundCue, kPageSound);
        GAME_TAIL_CALL(8015A120);
    default:
        GAME_TAIL_CALL(80159F88);
    }
}

// ---- command 127: the first free record of items 0-7 -------------------------------------------

// The next record (v1 += 148).
GAME_FUNC(ovl_c, 801599A0, 0xC) {
    ctx->r3 = S32(U32(ctx->r3) + kRecordSize);
    GAME_TAIL_CALL(8009FF74);
}

// After the trampoline: v0 = the table base + v1, s1 = the item tested.
GAME_FUNC(ovl_c, 801599AC, 0x238) {
    if (u8(rdram, U32(ctx->r2) + uint32_t(kToInUse)) == 0) {
        put32(rdram, st::kSelection, U32(ctx->r17));
        ctx->r5 = S32(U32(ctx->r17) * kRecordSize + uint32_t(kToRowCount));
        GAME_TAIL_CALL(800A0000);
    }
    ctx->r17 = S32(U32(ctx->r17) + 1);
    if (int32_t(U32(ctx->r17)) < 8) GAME_TAIL_CALL(801599A0);
    GAME_TAIL_CALL(8015A120);
}

// After the trampoline: at = the free record's row count.
GAME_FUNC(ovl_c, 80159F74, 0x14) {
    put16(rdram, U32(ctx->r1), 0);
    ctx->r20 = PM_CALL(80160C94, kNewItemField);
    GAME_TAIL_CALL(8015A120);
}

// ---- command 12: a new row for the current item ------------------------------------------------

// After the trampoline: a1 = the row count.
GAME_FUNC(ovl_c, 80159BE4, 0xC) {
    ctx->r5 = S32(uint32_t(int32_t(s16(rdram, U32(ctx->r5)))));
    GAME_TAIL_CALL(8009FF9C);
}

// After the trampoline: v0 = the record table; s2 = the record's last row.
GAME_FUNC(ovl_c, 80159BF0, 0x30) {
    const uint32_t record = U32(ctx->r2) + uint32_t(current(rdram)) * kRecordSize;
    ctx->r18 = PM_CALL(800F79D0, record, U32(ctx->r5));
    ctx->r3 = S32(row_count_offset(rdram));
    GAME_TAIL_CALL(8009FFB0);
}

// After the trampoline: at = the row count. The staging row from the
// match set-up, the row text from the name or the last row, then the
// field editor.
GAME_FUNC(ovl_c, 80159C20, 0x294) {
    const int32_t ordinal = int32_t(s16(rdram, U32(ctx->r1))) + 1;
    put32(rdram, kRowOrdinal, uint32_t(ordinal));
    PM_CALL(80032540, kStaging, kStagingSize);
    const int32_t name = stage_set_up(rdram, ctx);
    ctx->r17 = S32(uint32_t(name));
    PM_CALL(80032540, kRowText, kRowTextSize);
    if (name >= 0) {
        const uint32_t text = uint32_t(PM_CALL(800E9EE8, uint32_t(name) + 0xF109));
        PM_CALL(80006C78, kRowText, text);
    } else if (s32(rdram, kRowOrdinal) >= 2) {
        PM_CALL(80006C78, kRowText, U32(ctx->r18) + 7);
    }
    ctx->r20 = PM_CALL(80160C94, kRowField);
    GAME_TAIL_CALL(8015A120);
}

// ---- command 14: the current item's result bytes -----------------------------------------------

// After the trampoline: at = the result byte.
GAME_FUNC(ovl_c, 80159EB4, 0x40) {
    const uint32_t array = u32(rdram, kScreen11Objects);
    const uint32_t focus = uint32_t(int32_t(s16(rdram, kScreen11Focus)));
    put8(rdram, U32(ctx->r1), uint8_t(u16(rdram, array + object::kSize * focus + of::kKind)));
    const uint32_t offset = uint32_t(current(rdram)) * kRecordSize + uint32_t(kToSecond);
    if (u16(rdram, st::kGameState) & 0x20) {
        ctx->r3 = S32(offset);
        GAME_TAIL_CALL(8009FFD8);
    }
    ctx->r2 = S32(offset);
    GAME_TAIL_CALL(8009FFEC);
}

// After the trampolines: at = the second-entry byte.
GAME_FUNC(ovl_c, 80159EF4, 0x2C) {
    put8(rdram, U32(ctx->r1), 1);
    finish_result(rdram, ctx);
    GAME_TAIL_CALL(8015A120);
}

GAME_FUNC(ovl_c, 80159F20, 0x54) {
    put8(rdram, U32(ctx->r1), 0);
    finish_result(rdram, ctx);
    GAME_TAIL_CALL(8015A120);
}

// ---- any other command: select that item -------------------------------------------------------

GAME_FUNC(ovl_c, 80159F88, 0x198) {
    const uint32_t id = U32(ctx->r19);
    ctx->f20.fl = -32.0f;
    ctx->r22 = 0xFF1F;
    put32(rdram, st::kSelection, id);
    const int32_t focus = s16(rdram, kScreen9Focus);
    for (uint32_t i = 0; i < 8; ++i) {
        const uint32_t o = object_of(ctx, i);
        uint32_t a1 = 0;
        if (int32_t(i) == focus) {
            put16(rdram, o + of::kKind, uint16_t(u16(rdram, o + of::kKind) | 0x80));
            set_flags(rdram, o, flags(rdram, o) | 8);
            a1 = uint32_t(-1);
        } else {
            set_flags(rdram, o, flags(rdram, o) | 0x0A);
        }
        PM_CALL(8011A2E0, o, a1);
        set_flags(rdram, o, (flags(rdram, o) | 0x10) & 0xFF1F);
        transition(rdram, o, kAwayPair);
        putf(rdram, o + of::kY, -32.0f);
    }
    for (uint32_t j = 0; j < 2; ++j) {
        const uint32_t o = object_of(ctx, 8 + j);
        const uint16_t k = u16(rdram, kButtonKinds + 4 * j);
        if (k != 0) {
            set_flags(rdram, o, flags(rdram, o) & ~0xFu);
            put16(rdram, o + of::kKind, k);
            put16(rdram, o + of::kTemplateWord, u16(rdram, kButtonKinds + 4 * j + 2));
        } else {
            set_flags(rdram, o, flags(rdram, o) | 1);
        }
    }
    const uint32_t o10 = object_of(ctx, 10);
    put16(rdram, o10 + of::kKind, uint16_t(0x7900 | id));
    put8(rdram, o10 + of::kAlpha, 0xFF);
    put16(rdram, o10 + of::kValue, uint16_t(focus));
    set_flags(rdram, o10, (flags(rdram, o10) & 0xFF00) | 0x50);
    transition(rdram, o10, kIconPair);
    putf(rdram, o10 + of::kY, home_y(rdram, object_of(ctx, uint32_t(focus))));
    put16(rdram, kScreen9Focus, 8);
    GAME_TAIL_CALL(8015A120);
}

// ---- exits -------------------------------------------------------------------------------------

// v0 = s4, then the common exit.
GAME_FUNC(ovl_c, 8015A120, 0x4) {
    ctx->r2 = ctx->r20;
    GAME_TAIL_CALL(8015A124);
}

GAME_FUNC(ovl_c, 8015A124, 0x2B4) {
    const uint32_t at = sp(ctx);
    ctx->r16 = S32(u32(rdram, at + kS0));
    ctx->r17 = S32(u32(rdram, at + kS0 + 4));
    ctx->r18 = S32(u32(rdram, at + kS2));
    for (uint32_t i = 0; i < 4; ++i) (&ctx->r19)[i] = S32(u32(rdram, at + kS3 + 4 * i));
    ctx->r31 = S32(u32(rdram, at + kRa));
    ctx->f20.d = f64(rdram, at + kF20);
    pop_frame(ctx, kFrame);
}
