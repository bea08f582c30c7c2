// Pre-match scene logic (ovl_c): the card of a schedule step. The step's
// schedule word chooses a card row that gives each match record its type;
// the records are then filled pass by pass by the schedule's pickers, and
// every participant is marked as the player's entry, the second entry or a
// holder of the record's holder slot.
#include "schedule_card.hpp"

using namespace game_code::prematch::card;

GAME_DECL_IN(80152910, ovl_c);
GAME_DECL_IN(80152FC0, ovl_c);
GAME_DECL_IN(80153670, ovl_c);
GAME_DECL_IN(80153C80, ovl_c);
GAME_DECL_IN(80154184, ovl_c);
GAME_DECL_IN(801544B0, ovl_c);

namespace {

constexpr uint32_t kCardTypes = 0x8017028C; // type byte by bits 0-3 of a card rule
constexpr uint32_t kCardKinds = 0x801702AC; // the type pattern of each fill pass
constexpr int32_t kPasses = 10, kPlayerPass = 4;

// Selectors 0-6 name rows 0-6; from 7 on every third row.
uint32_t card_row(uint32_t selector) { return selector < 7 ? selector : (selector - 7) * 3 + 7; }

// The second side's first id: +0x16 in a team match, +0x14 otherwise.
uint32_t second_side(uint32_t r, uint8_t t) { return r + (match_class(t) == 1 ? 0x16 : 0x14); }

// Whether pass p fills record r (type t, pick rule h); the pickers mark
// what they draw in the used bitsets.
bool fill(uint8_t* rdram, zarnet_context* ctx, int32_t p, uint8_t pattern, uint32_t r, uint8_t t, int16_t h) {
    const uint32_t rule = uint32_t(int32_t(h));
    if (p < 3) {
        if ((t & 0x78) != pattern) return false;
        PM_CALL_IN(80152FC0, ovl_c, r, rule);
    } else if (p == 3) {
        if ((t & 0x08) == 0) return false;
        PM_CALL_IN(80153670, ovl_c, r, rule);
    } else if (p < 7) {
        if ((t & 0x81) != pattern) return false;
        PM_CALL_IN(80152910, ovl_c, r + kRecordIds, match_class(t) == 1 ? 0xC0 : 0x50, 1);
        PM_CALL_IN(80152910, ovl_c, second_side(r, t), rule, 1);
    } else if (p < 9) {
        if ((t & 0xDB) != pattern) return false;
        PM_CALL_IN(80152910, ovl_c, r + kRecordIds, rule, 1);
        PM_CALL_IN(80152910, ovl_c, second_side(r, t), rule, 1);
    } else {
        put16(rdram, r + 0x14, u16(rdram, kPlayerEntry));
        put16(rdram, r + 0x12, u16(rdram, kSecondEntry));
    }
    return true;
}

} // namespace

// a0 = schedule step: clears the used bitsets and gives the ten match
// records the type bytes of the step's card row. v0 = the row offset.
GAME_FUNC_IN(ovl_c, 80154E88, 0xF4) {
    const uint32_t step = U32(ctx->r4);
    for (uint32_t i = 0; i < 16; ++i) {
        put8(rdram, kUsedTeamBytes + i, 0);
        put8(rdram, kUsedPlaces + i, 0);
    }
    const uint32_t n = card_row((u32(rdram, kScheduleTable + 4 * step) & 0xF000) >> 12);
    for (int32_t i = 0; i < kListRecords; ++i) {
        const int16_t h = card_rule(rdram, int32_t(n) * kListRecords + i);
        const uint32_t r = record(i);
        if (h < 0) {
            put8(rdram, r + kRecordCode, 0);
            put8(rdram, r + kRecordType, 0);
        } else {
            put8(rdram, r + kRecordType, u8(rdram, kCardTypes + (uint32_t(h) & 0xF)));
        }
    }
    ctx->r2 = S32(n * kListRecords);
}

// a0 = row offset: fills the participants of the card's records. A bracket
// card (record 0 of type bit 0x40) draws its eight entrants; every other
// card runs the ten passes of the card kind table, the player's entry
// placed by the fifth when no picker has drawn it yet.
GAME_FUNC_IN(ovl_c, 80154A3C, 0x44C) {
    const uint32_t rules = kCardRows + 2 * U32(ctx->r4);
    const Saved fr = enter(rdram, ctx, 0x38);
    for (int32_t i = 0; i < kListRecords; ++i) {
        for (uint32_t b = kRecordIds; b < kRecordType; ++b) put8(rdram, record(i) + b, 0);
    }
    if (record_type(rdram, 0) & 0x40) {
        PM_CALL_IN(801544B0, ovl_c, kRecords, 0);
        leave(rdram, ctx, fr);
        return;
    }
    uint32_t done = 0;
    for (int32_t p = 0; p < kPasses; ++p) {
        const uint8_t pattern = u8(rdram, kCardKinds + uint32_t(p));
        if (p == kPlayerPass) {
            const uint32_t x = uint32_t(PM_CALL(8000A2B0, u16(rdram, kPlayerEntry)));
            if (x == 0 || used(rdram, x)) continue;
            // No record may take the player: nothing is placed and no record
            // counts as filled.
            const int32_t r = PM_CALL_IN(80153C80, ovl_c, done, rules);
            if (r >= 0 && r < kListRecords) done |= 1u << r;
            continue;
        }
        for (int32_t i = 0; i < kListRecords; ++i) {
            const int16_t h = s16(rdram, rules + 2 * uint32_t(i));
            if (((done >> i) & 1) || h < 0) continue;
            if (fill(rdram, ctx, p, pattern, record(i), record_type(rdram, i), h)) done |= 1u << i;
        }
    }
    leave(rdram, ctx, fr);
}

// Marks every participant of the card: 0x10 with the player's variant for
// the player's entry, 0x20 with the second entry's variant (kept only in a
// team match), 0x40 for a holder of the record's holder slot. A 25-place
// event's record gets its line-up instead.
GAME_FUNC_IN(ovl_c, 801548CC, 0x170) {
    const Saved fr = enter(rdram, ctx, 0x30);
    const uint16_t player = u16(rdram, kPlayerEntry), second = u16(rdram, kSecondEntry);
    for (int32_t i = 0; i < kListRecords; ++i) {
        const uint32_t r = record(i);
        const uint8_t t = u8(rdram, r + kRecordType);
        if (match_class(t) == 2) {
            PM_CALL_IN(80154184, ovl_c, r, 0);
            continue;
        }
        const uint32_t k = (t & 0x30u) >> 4; // holder slot + 1
        for (uint32_t j = 0; j < 4; ++j) {
            const uint16_t id = u16(rdram, r + kRecordIds + 2 * j);
            uint8_t f = id == player   ? uint8_t(0x10 | u8(rdram, kPlayerVariant))
                        : id == second ? uint8_t(0x20 | u8(rdram, kSecondVariant))
                                       : 0;
            if (match_class(t) != 1) f &= 0x1F;
            const uint32_t x = uint32_t(PM_CALL(8000A2B0, uint32_t(int32_t(int16_t(id)))));
            if (k != 0 && (x == u8(rdram, kHolders + k - 1) || (k >= 2 && x == u8(rdram, kHolderSeconds + k - 1))))
                f |= 0x40;
            put8(rdram, r + kRecordFlags + j, f);
        }
    }
    leave(rdram, ctx, fr);
}
