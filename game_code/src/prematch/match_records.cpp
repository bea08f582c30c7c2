// Pre-match scene logic (ovl_c): the match records of the match-list screen
// and the live match set-up — storing the set-up into the selected record,
// starting the match of a record, booking a played match's outcome with the
// slot's progress, and the flow request that hands over to the tail.
#include "prematch_match_list.hpp"

using namespace game_code::prematch;
using namespace game_code::prematch::match_list;

GAME_DECL(80032220);
GAME_DECL(800F92AC);
GAME_DECL(800F9564);
GAME_DECL(80149C04);
GAME_DECL(8014A818);
GAME_DECL(8014B3C0);
GAME_DECL(8014C81C);
GAME_DECL(8014F858);
GAME_DECL(8014FA6C);
GAME_DECL(8014FCB4);
GAME_DECL(8011BB8C);
GAME_DECL(8011D958);
GAME_DECL(80165EE0);
GAME_DECL(80166C34);
GAME_DECL_IN(8011BB50, ovl_c);
GAME_DECL_IN(80157A34, ovl_c);

namespace {

constexpr uint32_t kSetUpOptions = 0x800A4A80; // 20 option bytes of the set-up
constexpr uint32_t kOptionBytes = 20;
constexpr uint32_t kSelectionLow = 0x800A4AB3;  // low byte of the selection word
constexpr uint32_t kStateTable = 0x80170670;    // game-state halfwords by record type
constexpr uint32_t kPercentages = 0x80170A94;   // signed bytes by the word below
constexpr uint32_t kPercentIndex = 0x801763FC;  // s32, negative none
constexpr uint32_t kScheduleStep = 0x8009C1D2;
constexpr uint32_t kScheduleTable = 0x80105A80; // words by step; bits 18-19 choose ...
constexpr uint32_t kSetupBytes = 0x80105B44;    // ... one of these four setup bytes
constexpr uint32_t kEventFlags = 0x8009B0D0;    // two bytes and a halfword
constexpr int32_t kStay = 12, kStarted = 17, kLeft = 4;
constexpr uint16_t kStoredRow = 0x505;
constexpr int32_t kPlaces = 40;
constexpr uint32_t kListRowAfterStore = 0x74; // s16 of the list object: the row to select

// The unlock pass after a booked outcome (mode 0, request argument 9);
// v0 the next panel.
int32_t unlock_pass(uint8_t* rdram, zarnet_context* ctx, uint32_t fallback) {
    args(ctx, 0, 9, fallback, 0);
    stack_words(rdram, ctx, {uint32_t(kStay)});
    GAME_CALL_IN(80157A34, ovl_c);
    return int32_t(U32(ctx->r2));
}

// The record's type byte for the set-up of game state g.
uint8_t record_type(uint16_t g) {
    if (g & 0x10) return 0;
    if (g & 0x20) return 1;
    if (g & 0x80) return 3;
    return 2;
}

// The progress of header h after outcome percentage k of its maximum m,
// truncated toward zero and kept to 16 bits, within 1..m.
void adjust_progress(uint8_t* rdram, uint32_t h) {
    const int32_t p = s32(rdram, kPercentIndex);
    if (p < 0) return;
    const int32_t k = s8(rdram, kPercentages + uint32_t(p));
    const uint32_t row = kThresholds + kThresholdSize * u8(rdram, h + kHeaderType);
    const uint16_t m = u16(rdram, row + 0x0A);
    uint16_t v = uint16_t(u16(rdram, h + kHeaderProgress) + k * int32_t(m) / 100);
    if (v == 0) v = 1;
    if (v > m) v = m;
    put16(rdram, h + kHeaderProgress, v);
}

} // namespace

// Stores the set-up just chosen (options, the first four record-table
// entries, the selection index, the type) into the selected record; v0 = 12.
GAME_FUNC_IN(ovl_c, 80151840, 0x1C8) {
    const Saved fr = enter(rdram, ctx, 0x20);
    const int32_t sel = selection(rdram);
    if (record_valid(sel)) {
        const uint32_t r = record(sel);
        PM_CALL(80032220, kSetUpOptions, r + kRecordOptions, kOptionBytes);
        for (uint32_t k = 0; k < 4; ++k) {
            const uint32_t entry = kRecordTable + 12 * k;
            const int16_t id = s16(rdram, entry);
            put16(rdram, r + kRecordIds + 2 * k, id < 0 ? 0 : uint16_t(id));
            put8(rdram, r + kRecordFlags + k, id < 0 ? 0 : u8(rdram, entry + 2));
        }
        if (s32(rdram, st::kSelection) >= 0) {
            put8(rdram, r, 0xFF);
            put8(rdram, r + 1, u8(rdram, kSelectionLow));
        } else if (u8(rdram, r) == 0xFF) {
            put8(rdram, r, 0);
        }
        put8(rdram, r + kRecordType, record_type(u16(rdram, st::kGameState)));
    } else {
        static bool reported = false;
        report_skip(reported, "storing a set-up into a row outside its ten records", sel);
    }
    PM_CALL(8014FA6C, uint32_t(int32_t(s16(rdram, screen_object(rdram, kListObject) + kListRowAfterStore))));
    apply_button_row(rdram, kStoredRow);
    PM_CALL(80166C34, uint32_t(-1108));
    put16(rdram, st::kQueueCount, uint16_t(u16(rdram, st::kQueueSaved) - 1));
    ctx->r2 = kStay;
    leave(rdram, ctx, fr);
}

// a0 list row: with a slot open the record's match is set up and started
// (v0 = 17); otherwise the screen is left for the set-up panels (v0 = 4).
GAME_FUNC_IN(ovl_c, 801516A8, 0x198) {
    const Saved fr = enter(rdram, ctx, 0x20);
    const uint32_t r = record(int32_t(U32(ctx->r4)));
    int32_t result = kLeft;
    if (u16(rdram, kMode) == 2) {
        put32(rdram, st::kSelection, u8(rdram, r) == 0xFF ? u8(rdram, r + 1) : 0xFFFFFFFF);
        const uint8_t type = u8(rdram, r + kRecordType);
        put16(rdram, st::kGameState, uint16_t(u16(rdram, kStateTable + 2 * (type & 7u)) | 0x000B));
        if (type == 2) {
            put16(rdram, st::kEntrantCount, kPlaces);
            put16(rdram, st::kSecondCount, kPlaces);
            put32(rdram, st::kFieldSize, kPlaces);
            put8(rdram, kEventFlags, 0);
            put8(rdram, kEventFlags + 1, 0);
            put16(rdram, kEventFlags + 2, 0);
            for (uint32_t k = 0; k < 4; ++k) {
                PM_CALL(8011D958, k, u16(rdram, r + kRecordIds + 2 * k), u8(rdram, r + kRecordFlags + k));
            }
            PM_CALL(8014A818);
        }
        PM_CALL(80149C04);
        PM_CALL(8014B3C0, 1);
        PM_CALL(8014C81C, 1);
        put8(rdram, st::kMatchSetup, u8(rdram, header(slot(rdram)) + kHeaderType));
        result = kStarted;
    } else {
        put16(rdram, st::kGameState, 11);
        put16(rdram, st::kQueueSaved, u16(rdram, st::kQueueCount));
        PM_CALL(8011BB8C);
        put32(rdram, st::kSelection, 0xFFFFFFFF);
    }
    ctx->r2 = S32(result);
    leave(rdram, ctx, fr);
}

// a0 outcome code (0 none): back on the open slot; a played match moves the
// slot's progress, is booked into the selected record, the slot is saved
// and the unlock pass chooses the next panel (v0; 12 without an outcome).
GAME_FUNC(ovl_c, 8014FE88, 0x264) {
    const int32_t e = int32_t(U32(ctx->r4));
    const Saved fr = enter(rdram, ctx, 0x20);
    const int32_t s = slot(rdram);
    const uint32_t h = header(s);
    static bool reported_slot = false, reported_row = false;
    if (slot_valid(s)) PM_CALL(800F9564, uint32_t(s), h);
    else report_skip(reported_slot, "a slot header outside its three slots", s);
    put16(rdram, kMode, 2);
    for (uint32_t k : {0u, 1u, 2u, 3u, 5u, 6u}) set_flags(rdram, screen_object(rdram, k), 1);
    set_flags(rdram, screen_object(rdram, kListObject), 0, 0xF);
    PM_CALL(8014F858, uint32_t(s), 0xFFFFFFFF);

    int32_t result = kStay;
    if (e != 0) {
        if (slot_valid(s)) adjust_progress(rdram, h);
        const int32_t sel = selection(rdram);
        if (record_valid(sel)) book_outcome(rdram, ctx, record(sel), e);
        else report_skip(reported_row, "an outcome for a row outside its ten records", sel);
        if (slot_valid(s)) PM_CALL(800F92AC, uint32_t(s), h);
        result = unlock_pass(rdram, ctx, kStay);
    }
    put16(rdram, kFocus, 10);
    PM_CALL(8014FCB4);
    ctx->r2 = S32(result);
    leave(rdram, ctx, fr);
}

// a0-a2 the flow request's argument words: the match setup byte from the
// schedule step or the slot's type, then the hand-over to panel 32 (v0).
GAME_FUNC(ovl_c, 8015031C, 0xE4) {
    const uint32_t a0 = U32(ctx->r4), a1 = U32(ctx->r5), a2 = U32(ctx->r6);
    const Saved fr = enter(rdram, ctx, 0x20);
    const int32_t mode = PM_CALL_IN(8011BB50, ovl_c);
    if (mode == 1) {
        const uint32_t step = u8(rdram, kScheduleStep);
        const uint32_t pick = (u32(rdram, kScheduleTable + 4 * step) >> 18) & 3;
        put8(rdram, st::kMatchSetup, u8(rdram, kSetupBytes + pick));
    } else if (mode == 11) {
        put8(rdram, st::kMatchSetup, u8(rdram, header(slot(rdram)) + kHeaderType));
    }
    put32(rdram, st::kRulesWord, 0);
    put32(rdram, st::kRequestArg1, a0);
    put32(rdram, st::kRequestArg2, a1);
    put32(rdram, st::kRequestArg3, a2);
    PM_CALL(80166C34, 0xFFFFFFFF);
    ctx->r2 = S32(PM_CALL(80165EE0, 0x1F));
    leave(rdram, ctx, fr);
}
