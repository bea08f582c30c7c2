// Move selection and move resolution (which entry a wrestler runs, what a
// connecting move does to both wrestlers), the queries and per-wrestler
// updates the handlers ask for (pairing tag, input lock, move availability,
// the counter and its cues, the planner's action context), the per-wrestler
// move tables built from cartridge files 631/633 and a bit-packed
// description, the wrestler state step and the move measurement pass.
#include <algorithm>
#include <cstdio>

#include "game_code/ovl_d_frames.hpp"
#include "match_calls.hpp"
#include "zarnet/overlays.hpp"

using namespace game_code::match;
namespace counter_frame = game_code::ovl_d_frames::counter;

GAME_DECL_IN(800FBC64, ovl_d);
GAME_DECL_IN(800FBCD0, ovl_d);

namespace {

// Globals and overlay data read here.
constexpr uint32_t kCounterOn = 0x800B5D15;        // u8
constexpr uint32_t kOptionByte0 = 0x800A4048;      // u8, kind 0
constexpr uint32_t kOptionByte1 = 0x800A2430;      // u8, kind 1
constexpr uint32_t kOptionByte2 = 0x8009D5C0;      // s8, kind 2
constexpr uint32_t kAmounts[3] = {0x80152500, 0x80152508, 0x80152510}; // s8 by option byte
constexpr uint32_t kActionContexts = 0x8016C1E0;   // 152 bytes per wrestler
constexpr uint32_t kLevels = 0x8009B0C0;           // s16 per wrestler
constexpr uint32_t kLevelRowByte = 0x800A4051;     // u8
constexpr uint32_t kSkillRows = 0x801525E0;        // five s32 per row
constexpr uint32_t kSkills = 0x80152644;           // s32 per level
constexpr uint32_t kPlannerEntries = 0x80175130;   // s32 per wrestler
constexpr uint32_t kMeasureStep = 0x801524FC;      // s32 mode of the next measurement step
constexpr uint32_t kMeasureEntries = 0x801524D8;   // s16 per mode
constexpr uint32_t kMeasureRows = 0x80174F40;      // 120 bytes per wrestler
constexpr uint32_t kMeasureFactors = 0x80154520;   // f32 by the row's factor index
constexpr uint32_t kPositionLists = 0x8003D924;    // three list addresses
constexpr uint32_t kCodeWidths = 0x8003D930;       // s16 per code
constexpr uint32_t kCodeArrays = 0x8003EA8C;       // u32 per code
constexpr uint32_t kFixedList = 0x80154540;        // (entry, code, index), ended by -1
constexpr uint32_t kFixedAlways = 0x801545A6;      // the entries before it always apply
constexpr uint32_t kDerivedList = 0x801545B8;      // (source, target or count, delta)
constexpr uint32_t kHalfPermissions = 0x801546A8;  // (entry, 2 bytes, bits)
constexpr uint32_t kPermissions = 0x80154720;

// Work blocks of the move table set-up and the files they hold.
constexpr uint32_t kFile631 = 631, kFile631Size = 73696; // 32-byte move records
constexpr uint32_t kFile633 = 633, kFile633Size = 32322; // s16 record numbers
constexpr int32_t kMoveRecords = int32_t(kFile631Size / 32);
constexpr int32_t kRecordNumbers = int32_t(kFile633Size / 2);
constexpr uint32_t kDescriptionBuffer = 256;

uint32_t entry_of(int32_t slot, int32_t e) { return kMoveTables + kMoveTableSize * uint32_t(slot) + 32 * uint32_t(e); }
uint32_t source_of(int32_t slot, int32_t e) { return kSourceIndexes + kIndexTableSize * uint32_t(slot) + 2 * uint32_t(e); }
uint32_t record_index_of(int32_t slot, int32_t e) { return kRecordIndexes + kIndexTableSize * uint32_t(slot) + 2 * uint32_t(e); }
uint32_t tally_of(int32_t t, int32_t i) { return kTallies + 8 * uint32_t(t) + 2 * uint32_t(i); }

// ---- selection helpers ---------------------------------------------------------------

// follow-up(X, Y): the entry after `base` plus the 2-bit value that Y's
// follow-up row gives for record index v.
int32_t follow_up(const uint8_t* rdram, uint32_t y, int32_t base, int32_t v) {
    const int32_t k = s8(rdram, param_row(rdram, y) + Param::kFollowRow);
    const uint8_t byte = u8(rdram, kFollowUps + 720 * uint32_t(k) + uint32_t(v / 4));
    return base + 1 + ((byte >> (6 - 2 * (v & 3))) & 3);
}
int32_t follow_up_of(const uint8_t* rdram, uint32_t x, uint32_t y) {
    return follow_up(rdram, y, s16(rdram, x + W::kSelected), s16(rdram, x + W::kSelectedRecord));
}

int32_t own_index(const uint8_t* rdram, uint32_t r) { return s16(rdram, r + W::kIndex); }

// The acting wrestler starts the move's motion, the other the next one.
void pair_motions(uint8_t* rdram, zarnet_context* ctx, uint32_t from, uint32_t acting, uint32_t other) {
    start_motion(rdram, ctx, acting, move_motion(rdram, ctx, from, 0), 1);
    start_motion(rdram, ctx, other, move_motion(rdram, ctx, from, 1), 1);
}

bool turns_around(uint8_t* rdram, zarnet_context* ctx, uint32_t receiver, uint32_t acting) {
    args(ctx, receiver, acting);
    GAME_CALL(800FB160);
    return U32(ctx->r2) == 1;
}

// The tag value of a tag move's code m (180 + m); codes the table leaves
// open tag nothing.
uint32_t tag_of(int32_t m) {
    switch (m) {
    case 3:
    case 4: return 1;
    case 7: return 2;
    case 9: return 4;
    case 11: return 8;
    case 13: return 16;
    case 15: return 32;
    case 17: return 64;
    case 19: return 128;
    case 21: return 256;
    case 23: return 512;
    default: return 0;
    }
}

// ---- the counter ------------------------------------------------------------------------

bool counter_active(const uint8_t* rdram) {
    return (u32(rdram, kRuleWord) & 0x10000) != 0 && (u8(rdram, kStateByte) & 0x0C) == 0;
}

// The counter update's body, on its frame (s0 = record, s1 = kind), then
// the return.
void counter_body(uint8_t* rdram, zarnet_context* ctx) {
    const uint32_t r = U32(ctx->r16);
    const int32_t kind = int32_t(U32(ctx->r17));
    if (u8(rdram, kCounterOn) != 0) {
        int32_t d = 0;
        if (kind == 1 || kind == 0) {
            const uint8_t k = u8(rdram, kind == 1 ? kOptionByte1 : kOptionByte0);
            if (k >= 1 && k <= 3) d = -s8(rdram, kAmounts[kind] + k);
        } else if (kind == 2) {
            const int8_t k = s8(rdram, kOptionByte2);
            if (k != 0) d = -s8(rdram, kAmounts[2] + uint32_t(int32_t(k)));
        }
        const int32_t t = s32(rdram, r + W::kCounter) + d;
        if (t <= 0) {
            put32(rdram, r + W::kCounter, 0);
            args(ctx, 1);
            GAME_CALL(80015DC0);
            or16(rdram, r + W::kFlags68, 0x0200);
        } else {
            put32(rdram, r + W::kCounter, uint32_t(t));
        }
        if (d != 0 && (u16(rdram, r + W::kFlags68) & 0x0200) == 0) {
            args(ctx, uint32_t(d < 0 ? -d : d));
            switch (kind) {
            case 1: GAME_CALL(800EF93C); break;
            case 0: GAME_CALL(800EFADC); break;
            default: GAME_CALL(800EFA0C); break;
            }
        }
        const uint8_t k1 = u8(rdram, kOptionByte1);
        if (k1 >= 1 && k1 <= 3 && s32(rdram, r + W::kCounter) <= s8(rdram, kAmounts[1] + k1)) {
            or16(rdram, r + W::kFlagsD, 0x1000);
        }
    }
    if ((kind == 0 && u8(rdram, kOptionByte0) != 0) || (kind == 1 && u8(rdram, kOptionByte1) != 0)) {
        or16(rdram, r + W::kFlagsD, 0x0800);
    }
    close_saved_frame(rdram, ctx, counter_frame::kSize, counter_frame::kS0, counter_frame::kSaved, counter_frame::kRa);
}

} // namespace

// ---- selection -----------------------------------------------------------------------------

// Selects entry a2 of slot a1's move table for record a0, with its source
// and record indexes and three marks in +0x62.
GAME_FUNC(ovl_d, 800FA104, 0x12C) {
    const uint32_t r = arg_of(ctx, 0);
    const int32_t n = int32_t(arg_of(ctx, 1)), e = int32_t(arg_of(ctx, 2));
    put8(rdram, r + W::kSelectedSlot, uint8_t(n));
    put16(rdram, r + W::kSelected, uint16_t(e));
    const uint32_t entry = entry_of(n, e);
    put32(rdram, r + W::kEntry, entry);
    put16(rdram, r + W::kSelectedSource, u16(rdram, source_of(n, e)));
    put16(rdram, r + W::kSelectedRecord, u16(rdram, record_index_of(n, e)));
    const uint32_t row = param_row(rdram, r);
    const int16_t e16 = int16_t(e);
    uint16_t d = u16(rdram, r + W::kFlagsD) & ~0x0007;
    if (u16(rdram, entry + Entry::kFlags) & 0x8000) d |= 0x0001;
    if (e16 == s16(rdram, row + Param::kEntryA) || e16 == s16(rdram, row + Param::kEntryB)) d |= 0x0002;
    if ((e >= 70 && e <= 72) || (e >= 81 && e <= 83)) d |= 0x0004;
    put16(rdram, r + W::kFlagsD, d);
}

// Selects entry a1 of the common move table.
GAME_FUNC(ovl_d, 800FA2D8, 0x24) {
    const uint32_t r = arg_of(ctx, 0);
    const int32_t e = int32_t(arg_of(ctx, 1));
    put16(rdram, r + W::kSelected, uint16_t(e));
    put32(rdram, r + W::kEntry, kCommonMoves + 32 * uint32_t(e));
    put8(rdram, r + W::kSelectedSlot, uint8_t(u16(rdram, r + W::kIndex)));
}

// The follow-up entry of X (a0) against Y (a1): after entry a2 of X's own
// table, or after X's selected entry when a2 is 0.
GAME_FUNC(ovl_d, 800FA230, 0xA8) {
    const uint32_t x = arg_of(ctx, 0), y = arg_of(ctx, 1);
    const int32_t e = int32_t(arg_of(ctx, 2));
    if (e != 0) {
        ctx->r2 = S32(follow_up(rdram, y, e, s16(rdram, record_index_of(own_index(rdram, x), e))));
    } else {
        ctx->r2 = S32(follow_up_of(rdram, x, y));
    }
}

// Clears wrestler a0's three tallies.
GAME_FUNC(ovl_d, 800FA2FC, 0x3C) {
    const int32_t i = int32_t(arg_of(ctx, 0));
    for (int32_t t = 0; t < 3; ++t) put16(rdram, tally_of(t, i), 0);
}

// Counts tally a1 (0-2) of record a0 up; it stops at 0xFFFF.
GAME_FUNC(ovl_d, 800FA338, 0x84) {
    const uint32_t r = arg_of(ctx, 0);
    const int32_t t = int32_t(arg_of(ctx, 1));
    if (t < 0 || t > 2) return;
    const uint32_t at = tally_of(t, own_index(rdram, r));
    const uint16_t v = u16(rdram, at);
    if (v != 0xFFFF) put16(rdram, at, uint16_t(v + 1));
}

// Whether the receiver a0 turns the move of a1 around (v0 = 1, +0x71 = 2):
// the move allows it, the receiver can, and the rule says so.
GAME_FUNC(ovl_d, 800FB160, 0x94) {
    Frame frame(ctx, 24);
    const uint32_t r = arg_of(ctx, 0), s = arg_of(ctx, 1);
    put8(rdram, s + W::kResult, 0);
    put8(rdram, r + W::kResult, 0);
    ctx->r2 = 0;
    if ((entry_flags(rdram, s) & 1) == 0) return;
    if ((u32(rdram, param_row(rdram, r) + Param::kOptions) & 0x1000) == 0) return;
    if ((u8(rdram, r + W::kMeterFlags) & 0x0C) != 0 || (u8(rdram, s + W::kMeterFlags) & 0x0C) == 0) {
        if (rule_applies(rdram, ctx, r, s, 10)) {
            put8(rdram, r + W::kResult, 2);
            ctx->r2 = 1;
            return;
        }
    }
    ctx->r2 = 0;
}

// Resolution of the block's wrestler's connecting move: joint states,
// entries and motions for both wrestlers; v0 = 1 when it set states.
GAME_FUNC(ovl_d, 800FA8B8, 0x8A8) {
    Frame frame(ctx, 32);
    const uint32_t block = arg_of(ctx, 0);
    const uint32_t a = u32(rdram, block + Block::kRecord), b = u32(rdram, block + Block::kOpponent);
    const uint8_t c = u8(rdram, a + W::kEndByte);
    if (c == 16 || c == 17) {
        end_motion(rdram, ctx, a);
        end_motion(rdram, ctx, b);
        pair_set_restep(rdram, ctx, a, 96, b, 97);
        ctx->r2 = 1;
        return;
    }
    and8(rdram, a + W::kResult, uint8_t(~7));
    and8(rdram, b + W::kResult, uint8_t(~7));
    const uint32_t e = u32(rdram, a + W::kEntry);
    const int16_t code = s16(rdram, e + Entry::kCode);
    if (code == 0 && c == 6) {
        end_motion(rdram, ctx, a);
        end_motion(rdram, ctx, b);
        const uint32_t b50 = u32(rdram, b + W::kFlags50);
        state_reset(rdram, a, 84, false);
        put16(rdram, a + W::kSubState, 2);
        put32(rdram, a + W::kFlags50, (b50 & 0x4) | 0x880);
        put16(rdram, a + W::kPhase, (b50 & 0x4) ? 210 : 150);
        start_motion(rdram, ctx, a, 7006, 1);
        put16(rdram, b + W::kPhase, 0);
        put32(rdram, b + W::kFlags50, 0);
        state_reset(rdram, b, 85, false);
        put16(rdram, b + W::kSubState, 2);
        start_motion(rdram, ctx, b, 7007, 1);
        ctx->r2 = 1;
        return;
    }
    const uint32_t flags = u32(rdram, e + Entry::kFlags);
    if (flags & 0x1E00) {
        args(ctx, a);
        GAME_CALL(80141384);
        args(ctx, b);
        GAME_CALL(80141384);
        put16(rdram, b + W::kHoldSource,
              u16(rdram, source_of(s8(rdram, a + W::kSelectedSlot), s16(rdram, a + W::kSelected))));
        const int32_t h = (flags & 0x200) ? 2 : 0;
        pair_set_restep(rdram, ctx, a, 75 + h, b, 76 + h);
        args(ctx, a, 0);
        GAME_CALL(800FA338);
        ctx->r2 = 1;
        return;
    }
    if (code == 0) {
        ctx->r2 = 0;
        return;
    }
    const uint16_t ucode = uint16_t(code);
    if (ucode == 186 || ucode == 188 || ucode == 190 || ucode == 192 || ucode == 194 || ucode == 196 || ucode == 198) {
        put32(rdram, a + W::kHeld1, 0xFFFFFFFFu);
        and16(rdram, a + W::kFlagsB, uint16_t(~0x0004));
        end_motion(rdram, ctx, a);
        state_reset(rdram, a, ucode <= 190 ? 35 : 7, true);
        put16(rdram, a + W::kSubState, 1);
        ctx->r2 = 1;
        return;
    }
    end_motion(rdram, ctx, a);
    end_motion(rdram, ctx, b);
    const int32_t own = own_index(rdram, a);
    if (code >= 180 && code <= 203) {
        put32(rdram, a + W::kTag, tag_of(code - 180));
        pair_set(rdram, ctx, a, 109, b, 110);
        ctx->r2 = 1;
        return;
    }
    if (code >= 108 && code <= 123) {
        select_entry(rdram, ctx, a, own, code);
        pair_motions(rdram, ctx, a, a, b);
        put32(rdram, a + W::kFlags50, u32(rdram, a + W::kFlags50) | 0x100);
        if (turns_around(rdram, ctx, b, a)) select_entry(rdram, ctx, b, own, follow_up_of(rdram, a, b));
        pair_set(rdram, ctx, a, 88, b, 89);
        ctx->r2 = 1;
        return;
    }
    int32_t l = code;
    if (code >= 73 && code <= 76) l = 73 + draw(rdram, ctx) % 4;
    if (code >= 77 && code <= 80) l = 77 + draw(rdram, ctx) % 4;
    select_entry(rdram, ctx, a, own, l);
    const bool can_turn = (u32(rdram, param_row(rdram, b) + Param::kOptions) & 0x1000) != 0;
    const bool pick = l >= 73 && l <= 80;
    if (!pick && can_turn) {
        if ((entry_flags(rdram, a) & 0x2000) == 0) select_entry(rdram, ctx, a, own, 159);
        if (turns_around(rdram, ctx, b, a)) {
            if (s16(rdram, a + W::kSelected) == 159) {
                select_entry(rdram, ctx, b, own_index(rdram, b), 160);
            } else {
                select_entry(rdram, ctx, b, own, follow_up_of(rdram, a, b));
            }
        }
        pair_motions(rdram, ctx, a, a, b);
        pair_set(rdram, ctx, a, 102, b, 103);
        ctx->r2 = 1;
        return;
    }
    if (pick && can_turn) {
        if ((entry_flags(rdram, a) & 0x2000) == 0) select_entry(rdram, ctx, a, own, 161);
        if (turns_around(rdram, ctx, b, a)) {
            const int16_t selected = s16(rdram, a + W::kSelected);
            select_entry(rdram, ctx, b, own_index(rdram, b), selected == 161 ? 162 : selected >= 77 ? 85 : 84);
            pair_motions(rdram, ctx, b, b, a);
            pair_set(rdram, ctx, b, 104, a, 105);
            ctx->r2 = 1;
            return;
        }
    }
    pair_motions(rdram, ctx, a, a, b);
    pair_set(rdram, ctx, a, 104, b, 105);
    ctx->r2 = 1;
}

// Follow-up of a hold move (entry flags 0x1800): v0 = 1 when it set the pair
// states 98/99.
GAME_FUNC(ovl_d, 800FB1F4, 0x1E0) {
    Frame frame(ctx, 32);
    const uint32_t block = arg_of(ctx, 0);
    const uint32_t a = u32(rdram, block + Block::kRecord), b = u32(rdram, block + Block::kOpponent);
    if ((entry_flags(rdram, a) & 0x1800) == 0) {
        ctx->r2 = 0;
        return;
    }
    const int32_t own = own_index(rdram, a);
    if (u16(rdram, a + W::kFlagsA) & 0x0060) {
        select_entry(rdram, ctx, a, s32(rdram, block + Block::kIndex), 287);
        select_entry(rdram, ctx, b, own, follow_up_of(rdram, a, b));
        pair_motions(rdram, ctx, a, a, b);
        ctx->r2 = 0;
        return;
    }
    select_entry(rdram, ctx, b, own, follow_up_of(rdram, a, b));
    pair_set(rdram, ctx, a, 98, b, 99);
    ctx->r2 = 1;
}

// The state a posture code leads to, set with the re-step request.
GAME_FUNC(ovl_d, 800FB3D4, 0x2B8) {
    const uint32_t r = arg_of(ctx, 0);
    const uint8_t p = u8(rdram, r + W::kEndByte);
    put8(rdram, r + W::kPosture, p);
    auto set = [&](int32_t state, int16_t sub) {
        state_reset(rdram, r, state, true);
        if (sub != 0) put16(rdram, r + W::kSubState, uint16_t(sub));
    };
    switch (int8_t(p)) {
    case 0:
    case 1:
    case 2:
        set(51, 0);
        put16(rdram, r + W::kFlagsC, uint16_t((u16(rdram, r + W::kFlagsC) | 0x0010) & ~0x0020));
        return;
    case 3: set(54, 0); return;
    case 4: set(53, 0); return;
    case 7:
    case 8:
        set(24, 3);
        put16(rdram, r + W::kFlagsC, uint16_t((u16(rdram, r + W::kFlagsC) & ~0x0001) | (p == 8 ? 1 : 0)));
        return;
    case 10: set(55, 1); return;
    default: break;
    }
    if (uint8_t(p - 20) < 28) {
        set(52, 0);
        put16(rdram, r + W::kFlagsC, uint16_t((u16(rdram, r + W::kFlagsC) & ~0x0001) | (p & 1)));
        const bool low = p == 44 || p == 45;
        put16(rdram, r + W::kFlagsA, uint16_t((u16(rdram, r + W::kFlagsA) & ~0x0400) | (low ? 0x0400 : 0)));
        put16(rdram, r + W::kHalf80, 0);
        put8(rdram, r + W::kByte7A, 0);
        return;
    }
    set(1, 0);
}

// ---- queries -----------------------------------------------------------------------------------

// Pairing tag of wrestler a0 by its state: 2, 16, 1, 4 or 0.
GAME_FUNC(ovl_d, 800FB68C, 0xB4) {
    const uint32_t r = record_of(int32_t(arg_of(ctx, 0)));
    switch (s16(rdram, r + W::kState)) {
    case 77: ctx->r2 = 2; break;
    case 7: ctx->r2 = (u16(rdram, r + W::kFlagsD) & 0x0010) ? 16 : 0; break;
    case 88: ctx->r2 = (u32(rdram, r + W::kFlags50) & 4) ? 1 : 0; break;
    case 109: ctx->r2 = 4; break;
    default: ctx->r2 = 0; break;
    }
}

// Opponent index of wrestler a0.
GAME_FUNC(ovl_d, 800FB740, 0x2C) { ctx->r2 = S32(u32(rdram, record_of(int32_t(arg_of(ctx, 0))) + W::kOpponent)); }

// With +0x60 bit 11: the placement moves to the body point and onto the
// ring edge of the sector (v0 = 1); else v0 = 0.
GAME_FUNC(ovl_d, 800FB76C, 0xCC) {
    const uint32_t r = arg_of(ctx, 0);
    if ((u16(rdram, r + W::kFlagsC) & 0x0800) == 0) {
        ctx->r2 = 0;
        return;
    }
    put32(rdram, r + W::kPosX, u32(rdram, r + W::kBody));
    put32(rdram, r + W::kPosZ, u32(rdram, r + W::kBody + 8));
    switch (s16(rdram, r + W::kSector)) {
    case 0: putf(rdram, r + W::kPosZ, 265.0f); break;
    case 1: putf(rdram, r + W::kPosX, 265.0f); break;
    case 2: putf(rdram, r + W::kPosZ, -265.0f); break;
    case 3: putf(rdram, r + W::kPosX, -265.0f); break;
    default: break;
    }
    ctx->r2 = 1;
}

// Whether the wrestler may be acted on.
GAME_FUNC(ovl_d, 800FB838, 0x70) {
    const uint32_t r = arg_of(ctx, 0);
    if ((u32(rdram, kOptionWord) & 0x400) && (u32(rdram, kRuleWord) & 0x400) && (u8(rdram, r + W::kControl) & 0x08) &&
        (u16(rdram, r + W::kFlagsA) & 0x0020)) {
        ctx->r2 = 0;
        return;
    }
    const uint16_t h = u16(rdram, r + W::kFlags68);
    ctx->r2 = (h & 0x41) == 0 ? 1 : (h >> 1) & 1;
}

// Input lock: the match state byte's bits 0x48, or the entry request bit
// 0x200 while any record is in use.
GAME_FUNC(ovl_d, 800FB8A8, 0x64) {
    if (u8(rdram, kStateByte) & 0x48) {
        ctx->r2 = 1;
        return;
    }
    ctx->r2 = 0;
    if ((u16(rdram, kEntryBits) & 0x0200) == 0) return;
    for (int k = 0; k < kWrestlers; ++k) {
        if (s16(rdram, record_of(k) + W::kSlot) != -1) ctx->r2 = 1;
    }
}

// The opponent in states 52/53 gets the frame count of the wrestler's motion
// added to its +0x30.
GAME_FUNC(ovl_d, 800FB90C, 0x34) {
    const uint32_t block = arg_of(ctx, 0);
    const uint32_t a = u32(rdram, block + Block::kRecord), b = u32(rdram, block + Block::kOpponent);
    if ((s16(rdram, b + W::kState) & ~1) == 52) put16(rdram, b + W::kPress, uint16_t(u16(rdram, b + W::kPress) + u8(rdram, a + W::kFrameCount)));
}

// Whether move entry a2 is available to A (a0) against B (a1).
GAME_FUNC(ovl_d, 800FB940, 0x324) {
    const uint32_t a = arg_of(ctx, 0), b = arg_of(ctx, 1);
    const int32_t e = int32_t(arg_of(ctx, 2));
    const uint32_t w = u32(rdram, a + W::kFlags50);
    const uint16_t c = u16(rdram, param_row(rdram, a) + Param::kExtraBits);
    const bool a_ready = (u8(rdram, a + W::kMeterFlags) & 0x04) != 0;
    const uint16_t b5c = u16(rdram, b + W::kFlagsA);
    const bool both = (w & 5) == 5;
    bool result = false;
    switch (e) {
    case 70: result = (w & 0x805) == 0x805 && !(w & 0x80) && (c & 0x1); break;
    case 71: result = (w & 0x806) == 0x806 && !(w & 0x80) && (c & 0x4); break;
    case 81: result = (w & 0x805) == 0x805 && (w & 0x80) && (c & 0x2); break;
    case 82: result = (w & 0x806) == 0x806 && (w & 0x80) && (c & 0x8); break;
    case 102:
    case 103:
        result = (c & 0x10) && a_ready && (b5c & 0x0800) && (u16(rdram, b + W::kFlags5A) & 0x220) &&
                 (u16(rdram, a + W::kFlagsA) & b5c & 0x28);
        break;
    case 128: result = (w & 0x100) && (c & 0x80) && both; break;
    case 138: result = (w & 0x180) == 0x180 && (c & 0x100) && both; break;
    case 147: result = (w & 0x200) && (c & 0x200) && both; break;
    case 151: result = (w & 0x400) && (c & 0x400) && both; break;
    case 257: result = (c & 0x800) && a_ready && !(b5c & 0x0200); break;
    case 262:
        ctx->r2 = 0;
        if (c & 0x1000) {
            GAME_TAIL_CALL_IN(800FBC64, ovl_d);
        }
        return;
    case 275: result = (c & 0x2000) && a_ready && !(b5c & 0x0200); break;
    default: break;
    }
    ctx->r2 = result ? 1 : 0;
}

// Entry 262's test after its parameter-row bit: v0 = 1 when A (a0) has
// +0x6F bit 2 and B (a1) +0x5C bit 9; otherwise v0 stays as entered.
GAME_FUNC_IN(ovl_d, 800FBC64, 0x34) {
    const uint32_t a = arg_of(ctx, 0), b = arg_of(ctx, 1);
    if ((u8(rdram, a + W::kMeterFlags) & 0x04) && (u16(rdram, b + W::kFlagsA) & 0x0200)) ctx->r2 = 1;
}

// Counter update of record a0 by kind a1 (0-2), while the rule word's bit
// 0x10000 is on and the match is not ending.
GAME_FUNC(ovl_d, 800FBC98, 0x38) {
    const uint32_t r = arg_of(ctx, 0), kind = arg_of(ctx, 1);
    open_saved_frame(rdram, ctx, counter_frame::kSize, counter_frame::kS0, counter_frame::kSaved, counter_frame::kRa);
    ctx->r16 = S32(r);
    ctx->r17 = S32(kind);
    if (!counter_active(rdram)) {
        close_saved_frame(rdram, ctx, counter_frame::kSize, counter_frame::kS0, counter_frame::kSaved,
                          counter_frame::kRa);
        return;
    }
    counter_body(rdram, ctx);
}

// The counter update's body after its flag-word test, on its parent's frame.
GAME_FUNC_IN(ovl_d, 800FBCD0, 0x228) { counter_body(rdram, ctx); }

// Re-posts the counter cue that +0x62 bits 11-12 ask for and clears them.
GAME_FUNC(ovl_d, 800FBEF8, 0x98) {
    Frame frame(ctx, 24);
    const uint32_t r = arg_of(ctx, 0);
    if (!counter_active(rdram)) return;
    const uint16_t f = u16(rdram, r + W::kFlagsD) & 0x1800;
    if (f == 0) return;
    args(ctx, f == 0x1800 ? 0 : f == 0x1000 ? 2 : 1);
    GAME_CALL(800EFBD4);
    and16(rdram, r + W::kFlagsD, uint16_t(~0x1800));
}

// Always 0.
GAME_FUNC(ovl_d, 800FBF90, 0x10) { ctx->r2 = 0; }

// The planner's action context of wrestler a0: level, skill with a random
// spread (10-990), a random mode, the planner's set-ups and the entry the
// planner starts from.
GAME_FUNC(ovl_d, 800FBFA0, 0x234) {
    Frame frame(ctx, 24);
    const int32_t i = int32_t(arg_of(ctx, 0));
    const uint32_t c = kActionContexts + 152 * uint32_t(i);
    const int32_t level = s16(rdram, kLevels + 2 * uint32_t(i));
    put32(rdram, c + 0x1C, uint32_t(level));
    if (u32(rdram, kOptionWord) & 0x1000) {
        put32(rdram, c + 0x20, u32(rdram, kSkillRows + 20 * uint32_t(u8(rdram, kLevelRowByte)) + 4 * uint32_t(level)));
    } else {
        put32(rdram, c + 0x20, u32(rdram, kSkills + 4 * uint32_t(level)));
        if (level == 3) put32(rdram, c + 0x1C, 5);
        if (level == 4) put32(rdram, c + 0x1C, 6);
    }
    const int32_t spread = draw(rdram, ctx) % 40 - 20;
    put8(rdram, c + 0x88, 0);
    put32(rdram, c, 0);
    put16(rdram, c + 0x8E, 0);
    int32_t skill = s32(rdram, c + 0x20) + spread;
    if (skill < 10) skill = 10;
    if (skill > 990) skill = 990;
    put32(rdram, c + 0x20, uint32_t(skill));
    put16(rdram, c + 0x5E, uint16_t(draw(rdram, ctx) % 8));
    args(ctx, uint32_t(i));
    GAME_CALL(8010A560);
    const uint32_t row = kParamRows + Param::kSize * uint32_t(i);
    const uint32_t word = kPlannerEntries + 4 * uint32_t(i);
    put32(rdram, word, 0);
    if (s16(rdram, row + Param::kEntryA) != 0) {
        put32(rdram, word, uint32_t(int32_t(s16(rdram, row + Param::kEntryA))));
    } else if (s16(rdram, row + Param::kEntryB) != 0) {
        put32(rdram, word, uint32_t(int32_t(s16(rdram, row + Param::kEntryB))));
    }
    const int32_t source = s16(rdram, source_of(i, 236));
    if (s16(rdram, kMotionBase + 2 * uint32_t(source)) + 8278 == 11600) put32(rdram, word, 236);
    args(ctx, uint32_t(i));
    GAME_CALL(8010A7B0);
    args(ctx, uint32_t(i));
    GAME_CALL(8010A868);
}

// ---- move tables ----------------------------------------------------------------------------

namespace {

// One slot's tables with the two files in heap blocks. Writes stay inside the
// slot's 548 entries and copies read only records that the files hold, so
// data that names entries, numbers or records past them changes nothing
// outside the tables.
class MoveTables {
public:
    MoveTables(uint8_t* rdram, int32_t slot, uint32_t records, uint32_t numbers)
        : rdram_(rdram), slot_(slot), records_(records), numbers_(numbers) {}

    static bool valid_entry(int32_t e) { return e >= 0 && e < kMoveEntries; }
    int16_t source(int32_t e) const { return s16(rdram_, source_of(slot_, e)); }
    uint32_t entry(int32_t e) const { return entry_of(slot_, e); }

    // Entry e copies the move record that number `number` of file 633 names;
    // false (nothing written) when the number or its record is not in the
    // files.
    bool copy(int32_t e, int32_t number) {
        if (!valid_entry(e) || number < 0 || number >= kRecordNumbers) return false;
        const int16_t record = s16(rdram_, numbers_ + 2 * uint32_t(number));
        if (record < 0 || record >= kMoveRecords) return false;
        put16(rdram_, source_of(slot_, e), uint16_t(number));
        put16(rdram_, record_index_of(slot_, e), uint16_t(record));
        const uint32_t from = records_ + 32 * uint32_t(record), to = entry(e);
        for (uint32_t i = 0; i < 32; i += 4) put32(rdram_, to + i, u32(rdram_, from + i));
        return true;
    }

private:
    uint8_t* rdram_;
    int32_t slot_;
    uint32_t records_, numbers_;
};

// Number `index` of code `code`'s selectable numbers.
int32_t code_number(const uint8_t* rdram, int32_t code, uint32_t index) {
    return s16(rdram, u32(rdram, kCodeArrays + 4 * uint32_t(code)) + 2 * index);
}

uint64_t read_bits(uint8_t* rdram, zarnet_context* ctx, uint32_t description, uint32_t count) {
    args(ctx, description, count, 1);
    GAME_CALL(80004F64);
    return (uint64_t(U32(ctx->r2)) << 32) | U32(ctx->r3);
}

uint64_t low_bits(uint64_t v, uint32_t n) { return n >= 64 ? v : v & ((uint64_t(1) << n) - 1); }
uint64_t shifted(uint64_t v, uint32_t n) { return n >= 64 ? 0 : v >> n; }

void clear_slot(uint8_t* rdram, int32_t n) {
    for (int32_t e = 0; e < kMoveEntries; ++e) {
        const uint32_t at = entry_of(n, e);
        for (uint32_t o = 0; o < 0x1B; ++o) put8(rdram, at + o, 0);
        put32(rdram, at + Entry::kFlags, 0);
        put8(rdram, kCompanions + uint32_t(kMoveEntries) * uint32_t(n) + uint32_t(e), 0);
        put16(rdram, source_of(n, e), 0);
        put16(rdram, record_index_of(n, e), 0);
    }
}

uint32_t heap_alloc(uint8_t* rdram, zarnet_context* ctx, uint32_t size) {
    args(ctx, size);
    GAME_CALL(80000898);
    return U32(ctx->r2);
}
void heap_free(uint8_t* rdram, zarnet_context* ctx, uint32_t block) {
    args(ctx, block);
    GAME_CALL(80000A00);
}

// A description file loaded into the 256-byte buffer at `buffer` (its file
// description at `description`): false, with a message, for a file larger
// than the buffer, which the load would write past into the caller's frame.
bool load_description(uint8_t* rdram, zarnet_context* ctx, uint32_t file, uint32_t description, uint32_t buffer) {
    args(ctx, description, file);
    GAME_CALL(80003DC4);
    const uint32_t size = u32(rdram, description + 8);
    if (size > kDescriptionBuffer) {
        std::fprintf(stderr, "[gorm64vx] ROM file %u holds %u bytes, more than the %u of a wrestler description; not loaded\n",
                     file, size, kDescriptionBuffer);
        return false;
    }
    args(ctx, description, file, buffer);
    GAME_CALL(80003E88);
    return true;
}

} // namespace

// Builds slot a0's move tables from the packed description a1 and completes
// the parameter row a2 with permission bits. Without heap room for both files
// the slot keeps its cleared tables.
GAME_FUNC(ovl_d, 8014D03C, 0xBF4) {
    Frame frame(ctx, 48);
    const int32_t n = int32_t(arg_of(ctx, 0));
    const uint32_t description = arg_of(ctx, 1), row = arg_of(ctx, 2);
    clear_slot(rdram, n);
    const uint32_t records = heap_alloc(rdram, ctx, kFile631Size);
    const uint32_t numbers = heap_alloc(rdram, ctx, kFile633Size);
    if (records == 0 || numbers == 0) {
        if (numbers != 0) heap_free(rdram, ctx, numbers);
        if (records != 0) heap_free(rdram, ctx, records);
        std::fprintf(stderr, "[gorm64vx] No heap room for the move files of wrestler slot %d; its move tables stay empty\n", n);
        return;
    }
    const uint32_t file_record = frame.at(0x18);
    args(ctx, file_record, kFile631, records);
    GAME_CALL(80003E88);
    args(ctx, file_record, kFile633, numbers);
    GAME_CALL(80003E88);
    MoveTables tables(rdram, n, records, numbers);
    const uint32_t options = u32(rdram, row + Param::kOptions);
    uint32_t list = u32(rdram, kPositionLists);
    if (options & 0x2) list = u32(rdram, kPositionLists + 4);
    if (options & 0x4) list = u32(rdram, kPositionLists + 8);
    args(ctx, description, 0, 0);
    GAME_CALL(80004F64);
    for (uint32_t at = list; s16(rdram, at) != -1; at += 10) {
        const int32_t id = s16(rdram, at);
        int32_t width = 0;
        for (uint32_t c = 1; c <= 4; ++c) width = std::max<int32_t>(width, s16(rdram, kCodeWidths + 2 * uint32_t(int32_t(s16(rdram, at + 2 * c))))); 
        const uint32_t w = uint32_t(width);
        const uint64_t v = read_bits(rdram, ctx, description, w + 5);
        const uint32_t index = uint32_t(low_bits(v, w));
        const uint32_t k = uint32_t(shifted(v, w) & 3), f = uint32_t(shifted(v, w + 2) & 7);
        const int32_t code = s16(rdram, at + 2 + 2 * k);
        if (!tables.copy(id, code_number(rdram, code, index))) continue;
        const uint32_t entry = tables.entry(id);
        if ((f & 1) == 0) {
            put8(rdram, entry + Entry::kByte0A, 0);
        } else if (u8(rdram, entry + Entry::kByte0A) == 0) {
            put8(rdram, entry + Entry::kByte0A, 3);
        }
        if ((f & 2) == 0) {
            put8(rdram, entry + Entry::kByte09, 0);
        } else if (u8(rdram, entry + Entry::kByte09) == 0) {
            put8(rdram, entry + Entry::kByte09, 3);
        }
        if (f & 4) put32(rdram, entry + Entry::kFlags, u32(rdram, entry + Entry::kFlags) | 0x8000);
    }
    for (uint32_t at = kFixedList; s16(rdram, at) != -1; at += 6) {
        if (at >= kFixedAlways && (options & 0x4) == 0) continue;
        tables.copy(s16(rdram, at), code_number(rdram, s16(rdram, at + 2), uint32_t(int32_t(s16(rdram, at + 4)))));
    }
    for (uint32_t at = kDerivedList; s16(rdram, at) != -1; at += 6) {
        const int32_t src = s16(rdram, at), t = s16(rdram, at + 2), d = s16(rdram, at + 4);
        if (!MoveTables::valid_entry(src)) continue;
        if (t >= 1) {
            if (MoveTables::valid_entry(t)) tables.copy(t, int16_t(tables.source(src) + d));
            continue;
        }
        const int32_t count = std::max(1, -t);
        for (int32_t k = 1; k <= count && MoveTables::valid_entry(src + k); ++k) {
            tables.copy(src + k, int16_t(tables.source(src + k - 1) + d));
        }
    }
    int32_t m = 0;
    for (int32_t i = 0; i < 292 && m <= 255; ++i) {
        if ((u8(rdram, tables.entry(i) + Entry::kCompanion) & 0x1E) == 0) continue;
        put8(rdram, kCompanions + uint32_t(kMoveEntries) * uint32_t(n) + uint32_t(i), uint8_t(m));
        tables.copy(292 + m, int16_t(tables.source(i) + 1));
        ++m;
    }
    for (uint32_t at = kHalfPermissions; s16(rdram, at) != -1; at += 8) {
        const int32_t id = s16(rdram, at);
        if (MoveTables::valid_entry(id) && tables.source(id) != 0) {
            put16(rdram, row + Param::kExtraBits, uint16_t(u16(rdram, row + Param::kExtraBits) | u32(rdram, at + 4)));
        }
    }
    for (uint32_t at = kPermissions; s16(rdram, at) != -1; at += 8) {
        const int32_t id = s16(rdram, at);
        if (MoveTables::valid_entry(id) && tables.source(id) != 0) {
            put32(rdram, row + Param::kPermissions, u32(rdram, row + Param::kPermissions) | u32(rdram, at + 4));
        }
    }
    uint32_t permissions = u32(rdram, row + Param::kPermissions);
    if (u32(rdram, tables.entry(235) + Entry::kFlags) & 0x8) permissions |= 0x1;
    if (u32(rdram, tables.entry(265) + Entry::kFlags) & 0x20) permissions |= 0x4;
    if (u32(rdram, tables.entry(266) + Entry::kFlags) & 0x20) permissions |= 0x8;
    put32(rdram, row + Param::kPermissions, permissions);
    heap_free(rdram, ctx, numbers);
    heap_free(rdram, ctx, records);
}

// The same from a description stored as cartridge file a1.
GAME_FUNC_IN(ovl_d, 8014CFF0, 0x4C) {
    Frame frame(ctx, 0x130);
    const uint32_t n = arg_of(ctx, 0), file = arg_of(ctx, 1), row = arg_of(ctx, 2);
    const uint32_t description = frame.at(0x18), buffer = frame.at(0x28);
    if (!load_description(rdram, ctx, file, description, buffer)) return;
    args(ctx, n, buffer, row);
    GAME_CALL(8014D03C);
}

// Unpacks the packed parameters a1 into slot a0's parameter row.
GAME_FUNC(ovl_d, 8014CFC0, 0x30) {
    Frame frame(ctx, 24);
    args(ctx, kParamRows + Param::kSize * arg_of(ctx, 0), arg_of(ctx, 1));
    GAME_CALL(800051CC);
}

// The same from cartridge file a1.
GAME_FUNC(ovl_d, 8014CF70, 0x50) {
    Frame frame(ctx, 0x130);
    const uint32_t n = arg_of(ctx, 0), file = arg_of(ctx, 1);
    const uint32_t description = frame.at(0x18), buffer = frame.at(0x28);
    if (!load_description(rdram, ctx, file, description, buffer)) return;
    args(ctx, kParamRows + Param::kSize * n, buffer);
    GAME_CALL(800051CC);
}

// ---- the state step --------------------------------------------------------------------------

// One step of wrestler a0's state machine: the current-wrestler block is
// filled from its record and input row, the per-step flags cleared, the
// common updates run, and the handler of its state (from the handler table)
// is called with the block.
GAME_FUNC(ovl_d, 800F3A00, 0x488) {
    const int32_t k = int32_t(arg_of(ctx, 0));
    const uint32_t r = record_of(k), row = kInputRows + kInputRowSize * uint32_t(k) + Row::kCurrent;
    const uint32_t b = kBlock;
    push_frame(ctx, 24);
    put32(rdram, b + Block::kIndex, uint32_t(k));
    const uint32_t links[4] = {W::kOpponent, W::kPartner, W::kHolder, W::kRelated};
    for (uint32_t i = 0; i < 4; ++i) {
        const int32_t index = s32(rdram, r + links[i]);
        put32(rdram, b + Block::kOpponentIndex + 4 * i, uint32_t(index));
        put32(rdram, b + Block::kOpponent + 4 * i, record_of(index));
    }
    put32(rdram, b + Block::kRecord, r);
    put16(rdram, b + Block::kHeld, u16(rdram, row));
    put16(rdram, b + Block::kPressed, u16(rdram, row + 2));
    put16(rdram, b + Block::kRow0A, u16(rdram, row + 0x0A));
    put16(rdram, b + Block::kRow0C, u16(rdram, row + 0x0C));
    put16(rdram, b + Block::kRow0E, u16(rdram, row + 0x0E));
    put32(rdram, b + Block::kStickX, uint32_t(int32_t(s16(rdram, row + 4))));
    put32(rdram, b + Block::kStickY, uint32_t(int32_t(s16(rdram, row + 6))));
    put32(rdram, b + Block::kInput, uint32_t(int32_t(s8(rdram, row + 8))));
    put8(rdram, r + W::kPartnerCopy, u8(rdram, record_of(s32(rdram, r + W::kPartner)) + W::kFlags72));
    put16(rdram, r + W::kStateFrames, uint16_t(u16(rdram, r + W::kStateFrames) + 1));
    and8(rdram, r + W::kPartnerMode, 0xE7);
    and8(rdram, r + W::kFlags72, 0xC8);
    and16(rdram, r + W::kFlagsA, 0xF478);
    and16(rdram, r + W::kFlagsB, 0xFFFE);
    and8(rdram, r + W::kMeterFlags, 0xEF);
    and16(rdram, r + W::kFlags5A, 0x7FFF);
    and16(rdram, r + W::kFlagsC, 0x94BF);
    and16(rdram, r + W::kFlagsD, 0xFF97);
    put8(rdram, r + W::kByte6D, 0);
    put32(rdram, r + W::kWordA4, 0);
    put8(rdram, r + W::kFlags76, 0);
    put32(rdram, kFlagWord, u32(rdram, kFlagWord) | u32(rdram, kWrestlerMasks + 4 * uint32_t(k)));
    if (u16(rdram, b + Block::kHeld) & 0x2000) or16(rdram, r + W::kFlagsD, 0x0008);
    GAME_CALL(800FB8A8);
    if (U32(ctx->r2) != 0) {
        or16(rdram, r + W::kFlagsA, 0x0001);
        put16(rdram, b + Block::kHeld, 0);
        put16(rdram, b + Block::kPressed, 0);
        put32(rdram, b + Block::kInput, 0);
    }
    if (u8(rdram, r + W::kSwitch) & 1) or16(rdram, r + W::kFlagsA, 0x0001);
    args(ctx, r, u32(rdram, b + Block::kOpponent), b + Block::kHeading, b + Block::kDistance);
    GAME_CALL(800F9320);
    put16(rdram, r + W::kSector, uint16_t(sector_of(rdram, ctx, r + W::kPosX)));
    auto record = [&] { return u32(rdram, b + Block::kRecord); };
    args(ctx, record(), 1);
    GAME_CALL(80135E28);
    args(ctx, record(), 2);
    GAME_CALL(801309F4);
    args(ctx, record());
    GAME_CALL(801487D8);
    args(ctx, record());
    GAME_CALL(80148838);
    args(ctx, record(), 1);
    GAME_CALL(801306C0);
    args(ctx, record());
    GAME_CALL(8013100C);
    args(ctx, record(), u16(rdram, b + Block::kHeld), u16(rdram, b + Block::kPressed), 0);
    GAME_CALL(80144414);
    args(ctx, b);
    GAME_CALL(8013E660);
    const int32_t state = s16(rdram, record() + W::kState);
    const uint32_t handler = u32(rdram, kHandlers + 4 * uint32_t(state));
    if (zarnet::overlays::find_function(int32_t(handler)) == nullptr) {
        // The lookup below ends the program; say which wrestler and state led there.
        std::fprintf(stderr, "[gorm64vx] Wrestler %d is in state %d, whose handler 0x%08X is not a known routine\n", k,
                     state, handler);
    }
    pop_frame(ctx, 24);
    args(ctx, b);
    GAME_TAIL_LOOKUP(handler);
}

// ---- the measurement pass ------------------------------------------------------------------

// One step of the move measurement of wrestler a0, by the shared step
// counter: frames and reach of a move, an averaged or computed value, or the
// flag pass; v0 = 1 when this step completed the pass of 17.
GAME_FUNC(ovl_d, 800FA3BC, 0x4FC) {
    Frame frame(ctx, 32);
    const int32_t i = int32_t(arg_of(ctx, 0));
    const uint32_t r = record_of(i);
    const int32_t m = s32(rdram, kMeasureStep);
    const int32_t s = s16(rdram, kMeasureEntries + 2 * uint32_t(m));
    const uint32_t row = kMeasureRows + 120 * uint32_t(i), slot = row + 8 * uint32_t(m);
    auto factor = [&] {
        return double(f32(rdram, kMeasureFactors + 4 * uint32_t(int32_t(s8(rdram, param_row(rdram, r) + Param::kFactor)))));
    };
    auto value = [&] { return double(s16(rdram, u32(rdram, r + W::kEntry) + Entry::kValue)); };
    put16(rdram, kMotionSounds, 0);
    put16(rdram, r + W::kFlagsA, 0x0008);
    putf(rdram, r + W::kPosX, 0.0f);
    putf(rdram, r + W::kPosZ, 0.0f);
    put32(rdram, r + W::kFacing, 0);
    if (m == 11) {
        int32_t n = 0;
        put16(rdram, row + 0x5C, 0);
        putf(rdram, row + 0x58, 0.0f);
        for (int32_t e = 256; e <= 264; ++e) {
            select_entry(rdram, ctx, r, i, e);
            if (s16(rdram, r + W::kSelectedSource) == 0) continue;
            start_motion(rdram, ctx, r, move_motion(rdram, ctx, r, 0), 0);
            put16(rdram, row + 0x5C, uint16_t(s16(rdram, row + 0x5C) + u8(rdram, r + W::kPoseFrame)));
            putf(rdram, row + 0x58, float(double(f32(rdram, row + 0x58)) + value() * 2.0 * factor()));
            ++n;
        }
        if (n != 0) {
            put16(rdram, row + 0x5C, uint16_t(s16(rdram, row + 0x5C) / n));
            putf(rdram, row + 0x58, f32(rdram, row + 0x58) / float(n));
        }
    } else if (m == 12 || m == 13) {
        select_entry(rdram, ctx, r, i, s);
        start_motion(rdram, ctx, r, move_motion(rdram, ctx, r, 0), 0);
        put16(rdram, slot + 4, u8(rdram, r + W::kPoseFrame));
        putf(rdram, slot, float(value() * 2.0 * factor()));
    } else if (m == 15 || m == 16) {
        select_entry(rdram, ctx, r, i, s);
        start_motion(rdram, ctx, r, move_motion(rdram, ctx, r, 1), 0);
        if (u8(rdram, r + W::kHeightClass) != 2) {
            const uint32_t flags = entry_of(i, s) + Entry::kFlags;
            put32(rdram, flags, u32(rdram, flags) | 0x2000000);
        }
    } else if ((m >= 0 && m <= 10) || m == 14) {
        int32_t motion = s;
        if (m != 14) {
            select_entry(rdram, ctx, r, i, s);
            motion = move_motion(rdram, ctx, r, 0);
        }
        start_motion(rdram, ctx, r, motion, 0);
        for (int32_t k = 0; k < int32_t(u8(rdram, r + W::kPoseFrame)); ++k) {
            args(ctx, uint32_t(i), uint32_t(int32_t(s16(rdram, r + W::kMotion))), uint32_t(k), r + W::kPosX);
            put32(rdram, frame.at(0x10), 0);
            put32(rdram, frame.at(0x14), 0);
            GAME_CALL(80011CFC);
        }
        const int32_t j = s8(rdram, u32(rdram, r + W::kEntry) + Entry::kJoint);
        const uint32_t point = kJointData + kJointDataSize * uint32_t(i) + kJointSize * uint32_t(j);
        putf(rdram, slot, planar_offset(rdram, ctx, r + W::kPosX, point, 0));
        put16(rdram, slot + 4, u8(rdram, r + W::kPoseFrame));
    }
    put16(rdram, r + W::kFlagsA, 0);
    start_motion(rdram, ctx, r, 6807, 0);
    put16(rdram, kMotionSounds, 1);
    const bool wrapped = m + 1 >= 17;
    put32(rdram, kMeasureStep, uint32_t(wrapped ? 0 : m + 1));
    ctx->r2 = wrapped ? 1 : 0;
}
