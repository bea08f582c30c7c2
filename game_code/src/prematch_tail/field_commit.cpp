// Field commit of the pre-match tail (ovl_c): stores the field the editor
// of screen 23 edited, with the follow-up work of some fields (saving,
// opening the next field, adding a row to the current item's record).
//
// The fan edition patched three branches with trampolines that add the
// relocated table base, so the routine is cut into the resume functions
// after them; all share the first piece's 48-byte frame (s0 the field id,
// s1 the result, s2 the caller's result, s3 the field's flags, s4 the row
// ordinal) and return to its caller through the common end.
//
// Rows are added to, and texts written into, the current item's record
// only for ids 0-30; any other id behaves as "no item".
#include "prematch_field_editor.hpp"

using namespace game_code::prematch;
using namespace game_code::prematch::logic;
using namespace game_code::prematch::field_editor;
namespace of = game_code::prematch::state::object_field;

GAME_DECL(80006C78);
GAME_DECL(800094BC);
GAME_DECL(80032220);
GAME_DECL(800A0064);
GAME_DECL(800A0078);
GAME_DECL(800A008C);
GAME_DECL(800F6760);
GAME_DECL(800F677C);
GAME_DECL(800F6B7C);
GAME_DECL(800F6F9C);
GAME_DECL(800F79D0);
GAME_DECL(8011E2BC);
GAME_DECL(801441F8);
GAME_DECL(80144420);
GAME_DECL(801449BC);
GAME_DECL(80145CF8);
GAME_DECL(801500EC);
GAME_DECL(80159678);
GAME_DECL(80159874);
GAME_DECL(8015BC60);
GAME_DECL(8015BE18);
GAME_DECL(8015BF90);
GAME_DECL(8015D23C);
GAME_DECL(80160C94);
GAME_DECL_IN(80151840, ovl_c);

namespace {

constexpr uint32_t kRecordSize = 148, kRowSize = 20;
constexpr uint32_t kRecordCopy = 0x80176588;
constexpr uint32_t kRowRepeat = kStaging + 6, kRowName = kStaging + 7, kNameBytes = 12;
constexpr uint32_t kRowText = 0x80118E18;
constexpr uint32_t kBlankPair = 0x801710A4;
constexpr uint32_t kStateRecords = 0x8017641C; // 34 bytes by the state byte
constexpr uint32_t kStateByte = 0x800A4AB4;
constexpr uint32_t kItemIcons = 0x8017714C;
constexpr uint32_t kRowButtons = 0x801705CC; // kind and +0x5A of objects 8 and 9 after a row
constexpr int32_t kNoScreen = 512;
constexpr int32_t kToResult = -418;

constexpr uint32_t kFrame = 0x30, kSaved = 0x14, kRa = 0x2C; // s0-s4, ra

bool has_record(int32_t id) { return id >= 0 && id <= 30; }
int32_t item(const uint8_t* rdram) { return s32(rdram, st::kSelection); }
void redraw_menu(uint8_t* rdram, zarnet_context* ctx) { PM_CALL(8011E2BC, 23, uint32_t(int32_t(s16(rdram, kFocusRow)))); }

int32_t result_of(const zarnet_context* ctx) { return int32_t(U32(ctx->r17)); }
void set_result(zarnet_context* ctx, int32_t r) { ctx->r17 = S32(uint32_t(r)); }

// Step 7 and the way out of every piece.
void finish(uint8_t* rdram, zarnet_context* ctx) {
    if (result_of(ctx) == kNoScreen && (U32(ctx->r19) & 8)) PM_CALL(801500EC, U32(ctx->r16));
    const int32_t r = result_of(ctx);
    const uint32_t at = sp(ctx);
    for (uint32_t i = 0; i < 5; ++i) (&ctx->r16)[i] = S32(u32(rdram, at + kSaved + 4 * i));
    ctx->r31 = S32(u32(rdram, at + kRa));
    pop_frame(ctx, kFrame);
    ctx->r2 = r;
}

// The working text with trailing blank pairs removed; true when nothing is left.
bool trim_is_empty(uint8_t* rdram) {
    uint32_t n = 0;
    while (n < kTextSize && u8(rdram, kWorking + n) != 0) n += 2;
    const uint8_t b0 = u8(rdram, kBlankPair), b1 = u8(rdram, kBlankPair + 1);
    while (n >= 2 && u8(rdram, kWorking + n - 2) == b0 && u8(rdram, kWorking + n - 1) == b1) {
        put8(rdram, kWorking + n - 2, 0);
        put8(rdram, kWorking + n - 1, 0);
        n -= 2;
    }
    return n == 0;
}

// The next field of a new row: its date.
void open_date(uint8_t* rdram, zarnet_context* ctx) {
    set_result(ctx, int32_t(U32(ctx->r18)));
    put32(rdram, kPacked, uint32_t(PM_CALL(800F6760)));
    PM_CALL(80160C94, 0x5115);
}

} // namespace

// Stores the edited field; a0 = the result when nothing is committed.
GAME_FUNC(ovl_c, 8015CDE8, 0xA4) {
    const uint32_t at = push_frame(ctx, kFrame);
    for (uint32_t i = 0; i < 5; ++i) put32(rdram, at + kSaved + 4 * i, U32((&ctx->r16)[i]));
    put32(rdram, at + kRa, U32(ctx->r31));
    ctx->r18 = ctx->r4;
    put32(rdram, st::kSoundCue, 0x418);
    set_result(ctx, kNoScreen);
    const uint32_t id = u32(rdram, kFieldId);
    ctx->r16 = S32(id);
    ctx->r19 = PM_CALL(8015BF90, id);
    const int32_t m = s8(rdram, kStateByte);
    const uint32_t packed = u32(rdram, kPacked);
    if (id == 0x510E) {
        put16(rdram, kStateRecords + 34 * uint32_t(m), uint16_t(packed));
        PM_CALL(800F677C, packed);
        return finish(rdram, ctx);
    }
    if (id == 0x5115) {
        if (!has_record(item(rdram))) return finish(rdram, ctx);
        ctx->r20 = S32(u32(rdram, kRowOrdinal));
        ctx->r2 = S32(uint32_t(item(rdram)) * kRecordSize);
        ctx->r5 = S32(kRecordCopy);
        ctx->r6 = S32(kRecordSize);
        GAME_TAIL_CALL(800A0064);
    }
    if (id == 0x510F) {
        put8(rdram, kStateRecords + 2 + 34 * uint32_t(m), uint8_t(packed));
        return finish(rdram, ctx);
    }
    if (trim_is_empty(rdram) && id != 0x5112) {
        put32(rdram, st::kSoundCue, 0x403);
        set_result(ctx, int32_t(U32(ctx->r18)));
        return finish(rdram, ctx);
    }
    put32(rdram, kCommitFlag, 1);
    const uint32_t d = uint32_t(PM_CALL(8015BE18, id));
    if (d != 0) {
        PM_CALL(800094BC, d, 48);
        PM_CALL(80032220, kWorking, d, capacity(rdram, ctx) + 1);
    }
    switch (id) {
    case 0x510B: GAME_CALL(800F6F9C); break;
    case 0x510C: GAME_CALL(800F6B7C); break;
    case 0x5112: set_result(ctx, PM_CALL_IN(80151840, ovl_c)); break;
    case 0x5113:
        if (!has_record(item(rdram))) break;
        ctx->r2 = S32(uint32_t(item(rdram)) * kRecordSize);
        ctx->r3 = 23;
        GAME_TAIL_CALL(800A0078);
    case 0x5114:
        PM_CALL(80006C78, kRowName, kRowText);
        if (s32(rdram, kRowOrdinal) >= 2 && has_record(item(rdram))) {
            ctx->r4 = S32(uint32_t(item(rdram)) * kRecordSize);
            ctx->r5 = S32(u32(rdram, kRowOrdinal) - 1);
            GAME_TAIL_CALL(800A008C);
        }
        open_date(rdram, ctx);
        break;
    case 0x5116:
        put32(rdram, 0x800A35AC, 1);
        redraw_menu(rdram, ctx);
        GAME_CALL(801441F8);
        GAME_CALL(80144420);
        GAME_CALL(80145CF8);
        set_result(ctx, PM_CALL(801449BC, 0));
        break;
    case 0x5117:
        redraw_menu(rdram, ctx);
        put32(rdram, kRowCounter, u32(rdram, kRowCounter) + 1);
        set_result(ctx, PM_CALL(801449BC, 0));
        break;
    default: break;
    }
    finish(rdram, ctx);
}

// After the trampoline (0x5115): v1 = the record table, v0 = 148 * the
// item. The new row goes into the record, the page is set up for the item.
GAME_FUNC(ovl_c, 8015CE8C, 0x310) {
    const uint32_t n = uint32_t(item(rdram));
    const uint32_t r = U32(ctx->r3) + U32(ctx->r2);
    PM_CALL(80032220, r, kRecordCopy, kRecordSize);
    put16(rdram, kStaging, uint16_t(u32(rdram, kPacked)));
    int32_t k = int32_t(U32(ctx->r20));
    if (u8(rdram, kRowRepeat) != 0) {
        k -= 1;
    } else if (k >= 7) {
        for (uint32_t slot = 1; slot < 5; ++slot) PM_CALL(80032220, r + kRowSize * (slot + 1), r + kRowSize * slot, kRowSize);
    }
    const uint32_t row = uint32_t(PM_CALL(800F79D0, r, uint32_t(k)));
    PM_CALL(80032220, kStaging, row, kRowSize);
    if (k < 121) put16(rdram, r + 0x90, uint16_t(k));
    set_result(ctx, PM_CALL(80159678, n | 0x80));
    PM_CALL(80159874, n);
    const uint32_t icons = u32(rdram, kItemIcons);
    put16(rdram, icons + object::kSize * 10 + of::kValue, 0x800);
    for (uint32_t j = 0; j < 2; ++j) {
        const uint32_t o = icons + object::kSize * (8 + j);
        const uint16_t kind = u16(rdram, kRowButtons + 4 * j);
        const uint16_t flags = u16(rdram, o + of::kFlags);
        if (kind != 0) {
            put16(rdram, o + of::kFlags, uint16_t(flags & ~0xFu));
            put16(rdram, o + of::kKind, kind);
            put16(rdram, o + of::kTemplateWord, u16(rdram, kRowButtons + 4 * j + 2));
        } else {
            put16(rdram, o + of::kFlags, uint16_t(flags | 1));
        }
    }
    redraw_menu(rdram, ctx);
    finish(rdram, ctx);
}

// After the trampoline (0x5113): at = the table base + 148 * the item,
// v1 = 23. The item's text is marked, the six-row list opened again.
GAME_FUNC(ovl_c, 8015D19C, 0xA0) {
    put8(rdram, U32(ctx->r1) + uint32_t(kToResult), uint8_t(U32(ctx->r3)));
    redraw_menu(rdram, ctx);
    GAME_CALL(8015BC60);
    set_result(ctx, 11);
    finish(rdram, ctx);
}

// a1 = the item's latest row: the new row repeats it when the names match.
GAME_FUNC(ovl_c, 8015D23C, 0x54) {
    const uint32_t e = U32(ctx->r5);
    bool same = true;
    for (uint32_t i = 0; i < kNameBytes; ++i) {
        const uint8_t a = u8(rdram, kRowName + i), b = u8(rdram, e + 7 + i);
        if (a != b) {
            same = false;
            break;
        }
        if (a == 0) break;
    }
    const uint8_t count = u8(rdram, e + 6);
    put8(rdram, kRowRepeat, same ? uint8_t(count >= 99 ? count : count + 1) : 0);
    open_date(rdram, ctx);
    finish(rdram, ctx);
}

// After the trampoline (0x5114, ordinal >= 2): v0 = the record table,
// a0 = 148 * the item, a1 = the ordinal - 1.
GAME_FUNC(ovl_c, 8015D290, 0x170) {
    ctx->r5 = PM_CALL(800F79D0, U32(ctx->r2) + U32(ctx->r4), U32(ctx->r5));
    GAME_TAIL_CALL(8015D23C);
}
