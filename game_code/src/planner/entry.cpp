// The action planner's entry: for one computer-driven wrestler it points the
// planner globals at its action context and records, clears the planned
// input, refreshes the measurements and the noisy perceived values, sorts
// both wrestlers' states into situation codes, runs the situation reactions
// and the three watchdogs, keeps the clock, stall watch and history, and runs
// the handler of the planner state from the action handler table. Also the
// history queries and the noise.
//
// Every call of the noise draws one number from the match pool, so the
// order of the perceived values is part of the behaviour.
#include "game_code/ovl_d_frames.hpp"
#include "planner_access.hpp"

using namespace game_code::planner;
namespace entry_frame = game_code::ovl_d_frames::planner_entry;

GAME_DECL_IN(800FC3C4, ovl_d);
GAME_DECL_IN(800FCCC0, ovl_d);

namespace {

bool valid_index(int32_t k) { return k >= 0 && k < kWrestlers; }

// The entry trusts the records' links; a link outside 0-3 would send the
// planner's pointers and writes outside the records.
bool links_valid(const uint8_t* rdram, int32_t i) {
    if (!valid_index(i)) return false;
    const uint32_t s = record_of(i);
    if (s16(rdram, s + W::kIndex) != i) return false;
    const int32_t o = s32(rdram, s + W::kOpponent), p = s32(rdram, s + W::kPartner);
    if (!valid_index(o) || !valid_index(p)) return false;
    return valid_index(s32(rdram, record_of(p) + W::kOpponent)) && valid_index(s32(rdram, record_of(o) + W::kPartner));
}

void clear_input(uint8_t* rdram, uint32_t c) {
    put8(rdram, c + C::kStickX, 0);
    put16(rdram, c + C::kHeld, 0);
    put16(rdram, c + C::kPressed, 0);
    put8(rdram, c + C::kStickY, 0);
}

float noise(uint8_t* rdram, zarnet_context* ctx, float x, float rate) {
    ctx->f12.fl = x;
    ctx->f14.fl = rate;
    GAME_CALL(8010DC6C);
    return ctx->f0.fl;
}

// A perceived value of a signed halfword, stored as a halfword truncated
// toward zero.
void perceive(uint8_t* rdram, zarnet_context* ctx, uint32_t to, uint32_t from, float rate) {
    put16(rdram, to, uint16_t(zarnet_arith::trunc_w_s(noise(rdram, ctx, float(s16(rdram, from)), rate))));
}

int32_t count_in_history(uint8_t* rdram, zarnet_context* ctx, int32_t i, int32_t state) {
    args(ctx, uint32_t(i), uint32_t(state), 16, 0);
    GAME_CALL(800FCC98);
    return int32_t(U32(ctx->r2));
}

void pick_from_room_list(uint8_t* rdram, zarnet_context* ctx) {
    args(ctx, u8(rdram, kB39) == 2 ? Tables::kRoomLists[0] : Tables::kRoomLists[1]);
    GAME_CALL(8010D590);
}

// Step 13: reactions to the self wrestler's own state.
void self_state_reactions(uint8_t* rdram, zarnet_context* ctx, uint32_t c, uint32_t s, uint32_t o) {
    const int16_t state = s16(rdram, s + W::kState);
    if (state == 27 || state == 28) {
        const int32_t self_value = s16(rdram, c + C::kSelfValue), other_value = s16(rdram, c + C::kOpponentValue);
        if (s32(rdram, c + C::kLevel) == 6) return;
        if (s32(rdram, s + W::kOpponent) == s32(rdram, s + W::kPartner)) return;
        if (!(u16(rdram, c + C::kSelection) & 0x8413)) return;
        if (self_value - other_value < -99) return;
        if (self_value < 51) return;
        if (other_value < 31) return;
        if (s16(rdram, c + C::kOpponentMeter) >= 90) return;
        const int32_t j = s16(rdram, o + W::kIndex);
        if (count_in_history(rdram, ctx, j, 27) > 2) return;
        if (count_in_history(rdram, ctx, j, 28) > 2) return;
        pick_from_room_list(rdram, ctx);
    } else if (state == 49) {
        if (u8(rdram, s + W::kControl) & 0x01) return;
        if (rule(rdram, 0x10000)) {
            pick_from_room_list(rdram, ctx);
        } else if (u16(rdram, o + W::kFlagsA) & 0x200) {
            put32(rdram, c + C::kOpponentCode, 15);
        }
    }
}

// Step 15: reactions to the self situation code.
void situation_reactions(uint8_t* rdram, zarnet_context* ctx, uint32_t c) {
    const int32_t state = s32(rdram, c + C::kState);
    switch (s32(rdram, c + C::kSelfCode)) {
    case 3: switch_to(rdram, ctx, 33); break;
    case 6: switch_to(rdram, ctx, 32); break;
    case 7:
    case 15:
    case 21:
    case 43:
    case 45: switch_if_new(rdram, ctx, 34); break;
    case 13:
        if (state == 29 || state == 113 || state == 114 || state == 124 || state == 125 || state == 130 ||
            state == 135) {
            break;
        }
        switch_if_new(rdram, ctx, 28);
        break;
    case 16:
    case 17:
    case 18: switch_if_new(rdram, ctx, 63); break;
    case 25: switch_if_new(rdram, ctx, 64); break;
    case 26:
        if (state == 75 || state == 76) break;
        switch_to(rdram, ctx, 75);
        put32(rdram, c + C::kStep, 4);
        break;
    case 29:
        if (state != 130) switch_if_new(rdram, ctx, 18);
        break;
    case 35: switch_if_new(rdram, ctx, 79); break;
    case 36: switch_if_new(rdram, ctx, 80); break;
    case 38: switch_to(rdram, ctx, 31); break;
    case 39:
    case 40: switch_if_new(rdram, ctx, 116); break;
    case 41:
    case 42: switch_if_new(rdram, ctx, 117); break;
    default: break;
    }
}

// Step 20: a planner state held for 300 frames is given up (not 30 or 116).
void stall_watch(uint8_t* rdram, zarnet_context* ctx, uint32_t c, int32_t j) {
    const uint32_t seen = kStallState + 2 * uint32_t(j), count = kStallCount + 2 * uint32_t(j);
    const int32_t state = s32(rdram, c + C::kState);
    if (state != s16(rdram, seen)) {
        put16(rdram, seen, uint16_t(state));
        put16(rdram, count, 0);
        return;
    }
    const int16_t n = int16_t(s16(rdram, count) + 1);
    put16(rdram, count, uint16_t(n));
    if (n >= 300 && state != 30 && state != 116) {
        switch_if_new(rdram, ctx, 0);
        put16(rdram, seen, uint16_t(s32(rdram, c + C::kState)));
        put16(rdram, count, 0);
    }
}

// Step 22: the handler of the planner state. A state past the table (bad
// data) is turned into state 0 and its handler.
void run_handler(uint8_t* rdram, zarnet_context* ctx, uint32_t c) {
    static bool said = false;
    uint32_t state = u32(rdram, c + C::kState);
    if (state >= uint32_t(Tables::kStates)) {
        if (!said) {
            said = true;
            std::fprintf(stderr,
                         "[gorm64vx] Planner state %d of wrestler %d has no handler (the table holds %d); state 0 "
                         "is taken\n",
                         int32_t(state), int32_t(s16(rdram, self(rdram) + W::kIndex)), Tables::kStates);
        }
        switch_to(rdram, ctx, 0);
        state = u32(rdram, c + C::kState);
    }
    const uint32_t h = u32(rdram, Tables::kHandlers + 4 * state);
    LOOKUP_FUNC(h)(rdram, ctx);
}

// Steps 6 to 22, on the entry's frame; v0 = the current context, a0 = the
// self record.
void entry_tail(uint8_t* rdram, zarnet_context* ctx) {
    const uint32_t c = U32(ctx->r2), s = U32(ctx->r4);
    const uint32_t o = opponent(rdram);
    const uint32_t sp_now = sp(ctx);

    args(ctx, s, s, u32(rdram, c + C::kSelfCode));
    GAME_CALL(8010D030);
    put32(rdram, c + C::kSelfCode, U32(ctx->r2));
    args(ctx, o, s, u32(rdram, c + C::kOpponentCode));
    GAME_CALL(8010D030);
    put32(rdram, c + C::kOpponentCode, U32(ctx->r2));

    const uint32_t point = sp_now + entry_frame::kPoint, body = sp_now + entry_frame::kBody;
    for (int32_t k = 0; k < 4; ++k) {
        reference_point(rdram, k, point);
        putf(rdram, c + C::kPointDistances + 4 * uint32_t(k), planar_offset(rdram, ctx, s + W::kBody, point, 0));
    }
    body_ellipse(rdram, ctx, o, body);
    const float f = rim_distance(rdram, ctx, body, s + W::kBody);
    putf(rdram, c + C::kReach, float(double(f) + f64(rdram, Tables::kReachMargin)));

    put16(rdram, c + C::kSelfQuadrant, uint16_t(quadrant_of(rdram, ctx, s)));
    put16(rdram, c + C::kOpponentQuadrant, uint16_t(quadrant_of(rdram, ctx, o)));
    put16(rdram, c + C::kSelfSector, uint16_t(sector_of(rdram, ctx, s + W::kBody)));
    put16(rdram, c + C::kOpponentSector, uint16_t(sector_of(rdram, ctx, o + W::kBody)));

    for (uint32_t k = 0; k < 16; k += 4) {
        put32(rdram, kSelfPosition + k, u32(rdram, s + W::kBody + k));
        put32(rdram, kOpponentPosition + k, u32(rdram, o + W::kBody + k));
    }
    const uint32_t block = u32(rdram, s + W::kParamRow);
    for (const ParameterByte& b : kParameterBytes) put8(rdram, b.global, u8(rdram, block + b.block_offset));

    and16(rdram, s + W::kFlagsB, 0xFFFE);

    self_state_reactions(rdram, ctx, c, s, o);

    // Step 14: 151 frames down in wrestler state 4 (or 3 without +0x5A bits 0x28).
    const int16_t ws = s16(rdram, s + W::kState);
    if (ws == 4 || (ws == 3 && !(u16(rdram, s + W::kFlags5A) & 0x28))) {
        const int16_t n = int16_t(s16(rdram, c + C::kDownFrames) + 1);
        put16(rdram, c + C::kDownFrames, uint16_t(n));
        if (n >= 151) switch_to(rdram, ctx, 0);
    } else {
        put16(rdram, c + C::kDownFrames, 0);
    }

    situation_reactions(rdram, ctx, c);

    if (s32(rdram, c + C::kOpponentCode) == 46) switch_if_new(rdram, ctx, 128);
    if (s16(rdram, s + W::kState) == 169 && (u16(rdram, c + C::kSelection) & 0x0001) &&
        s16(rdram, o + W::kState) == 52 && (u16(rdram, o + W::kStateFlags) & 0x02)) {
        switch_if_new(rdram, ctx, 129);
    }

    // Step 18: 151 frames with +0x6A bit 3 and +0x5C bit 4.
    if ((u8(rdram, s + W::kControl) & 0x08) && (u16(rdram, s + W::kFlagsA) & 0x10)) {
        const int32_t n = s32(rdram, c + C::kFlagFrames) + 1;
        put32(rdram, c + C::kFlagFrames, uint32_t(n));
        if (n > 150) {
            put32(rdram, c + C::kFlagFrames, 0);
            switch_to(rdram, ctx, 0);
        }
    } else {
        put32(rdram, c + C::kFlagFrames, 0);
    }

    const int32_t j = s16(rdram, s + W::kIndex);
    args(ctx, uint32_t(j));
    GAME_CALL(800FCB24);
    stall_watch(rdram, ctx, c, j);
    args(ctx, uint32_t(j));
    GAME_CALL(800FCBC4);

    run_handler(rdram, ctx, c);
    close_saved_frame(rdram, ctx, entry_frame::kSize, entry_frame::kS0, entry_frame::kSaved, entry_frame::kRa);
}

} // namespace

// ---- the entry ------------------------------------------------------------------------------

// Plans wrestler a0 (its low byte, signed) for this frame.
GAME_FUNC(ovl_d, 800FC1D4, 0x950) {
    static bool said = false;
    const int32_t i = int8_t(arg_of(ctx, 0));
    if (!links_valid(rdram, i)) {
        if (valid_index(i)) {
            clear_input(rdram, context_of(i));
            and16(rdram, record_of(i) + W::kFlagsB, 0xFFFE);
        }
        say_once(said, "The action planner was called for a wrestler whose index or links are not 0-3; it plans "
                       "nothing for it");
        return;
    }
    open_saved_frame(rdram, ctx, entry_frame::kSize, entry_frame::kS0, entry_frame::kSaved, entry_frame::kRa);

    const uint32_t c = context_of(i), s = record_of(i);
    const uint32_t o = record_of(s32(rdram, s + W::kOpponent)), p = record_of(s32(rdram, s + W::kPartner));
    put32(rdram, kSelf, s);
    put32(rdram, kPartner, p);
    put32(rdram, kRecordBase, kRecords);
    put32(rdram, kCurrent, c);
    put32(rdram, kOpponent, o);
    put32(rdram, kPartnersOpponent, record_of(s32(rdram, p + W::kOpponent)));
    put32(rdram, kOpponentsPartner, record_of(s32(rdram, o + W::kPartner)));

    clear_input(rdram, c);
    const int32_t own = s16(rdram, s + W::kIndex);
    put32(rdram, c + C::kGroup, kMoveTables + kMoveTableSize * uint32_t(own));
    put32(rdram, c + C::kBlock, kBlocks + kBlockSize * uint32_t(own));
    planar_offset(rdram, ctx, s + W::kBody, o + W::kBody, c + C::kOffsetX);
    GAME_CALL(8010D714);

    ctx->r2 = S32(c);
    ctx->r4 = S32(s);
    entry_tail(rdram, ctx);
}

// The entry from the self record's classification on, on the entry's frame
// (v0 = the current context, a0 = the self record).
GAME_FUNC_IN(ovl_d, 800FC3C4, 0x760) { entry_tail(rdram, ctx); }

// ---- perceived values ---------------------------------------------------------------------

// Perceived values with noise (in this order, one draw each), the selection
// bits from the self and opponent flag pairs, and context flag bits 4-6.
GAME_FUNC(ovl_d, 8010D714, 0x480) {
    Frame frame(ctx, 32);
    const uint32_t c = current(rdram), s = self(rdram), o = opponent(rdram);
    perceive(rdram, ctx, c + C::kSelfValue, s + W::kValue, 0.1f);
    perceive(rdram, ctx, c + C::kOpponentValue, o + W::kValue, 0.3f);
    perceive(rdram, ctx, c + C::kSelfMeter, s + W::kMeter, 0.1f);
    perceive(rdram, ctx, c + C::kOpponentMeter, o + W::kMeter, 0.2f);
    putf(rdram, c + C::kPerceivedDistance, noise(rdram, ctx, f32(rdram, c + C::kDistance), 0.2f));
    for (uint32_t k = 0; k < 5; ++k) {
        putf(rdram, c + C::kSelfFactors + 4 * k, noise(rdram, ctx, f32(rdram, s + W::kFactors + 4 * k), 0.1f));
    }
    const int16_t os = s16(rdram, o + W::kState);
    if (os == 24 || os == 52 || os == 53 || os == 55) {
        perceive(rdram, ctx, c + C::kOpponentExtra, o + W::kPress, 0.3f);
    } else {
        put16(rdram, c + C::kOpponentExtra, os == 49 ? 60 : 0);
    }

    // One bit per pair: the self flag picks the nibble, the opponent's the bit.
    put16(rdram, c + C::kSelection, 0);
    const uint16_t sf = u16(rdram, s + W::kFlagsA), of = u16(rdram, o + W::kFlagsA);
    int nibble = -1;
    if (sf & 0x08) {
        nibble = 0;
    } else if (sf & 0x10) {
        nibble = 1;
    } else if (sf & 0x20) {
        nibble = 2;
    } else if (sf & 0x40) {
        nibble = 3;
    }
    if (nibble >= 0) {
        const int bit = (of & 0x08) ? 0 : (of & 0x10) ? 1 : (of & 0x20) ? 2 : 3;
        put16(rdram, c + C::kSelection, uint16_t(1u << (4 * nibble + bit)));
    }

    const uint32_t own = u32(rdram, s + W::kParamRow), other = u32(rdram, o + W::kParamRow);
    const bool guarded = (u32(rdram, own + Param::kOptions) & 0x2000) &&
                         ((u32(rdram, other + Param::kOptions) & 0x2000) || (u8(rdram, s + W::kMeterFlags) & 0x04));
    const bool shared = option(rdram, 0x200) && !rule(rdram, 0x40) && !(u8(rdram, s + W::kControl) & 0x08);
    const bool teamed = option(rdram, 0x400) && rule(rdram, 0x400);
    uint8_t flags = uint8_t(u8(rdram, c + C::kFlags) & ~0x70);
    if (guarded) flags |= 0x10;
    if (shared) flags |= 0x20;
    if (teamed) flags |= 0x40;
    put8(rdram, c + C::kFlags, flags);
}

// f0 = the value f12 with noise at rate f14: a spread that shrinks as the
// planner skill grows (at most value x rate) around the value, from one
// draw; never below 0.
GAME_FUNC(ovl_d, 8010DC6C, 0xE4) {
    Frame frame(ctx, 24);
    const float x = ctx->f12.fl, rate = ctx->f14.fl;
    const double k = f64(rdram, Tables::kNoiseK), c2 = f64(rdram, Tables::kNoiseC2), c3 = f64(rdram, Tables::kNoiseC3);
    const double d = c2 - double(s32(rdram, current(rdram) + C::kSkill)) * k;
    float spread = float(d) * x;
    const float cap = x * rate;
    if (spread > cap) spread = cap;
    const int32_t v = draw(rdram, ctx);
    float result = float((double(x) + k * double(spread) * double(v)) - c3 * double(spread));
    if (result < 0.0f) result = 0.0f;
    ctx->f0.fl = result;
}

// v0 = the quadrant of record a0's position: 0 for x > 0 and z > 0, 1 for
// x > 0 and z <= 0, 2 for both <= 0, 3 for x <= 0 and z > 0 (NaN is not
// greater).
GAME_FUNC(ovl_d, 8010D6B4, 0x60) {
    const uint32_t r = arg_of(ctx, 0);
    const float x = f32(rdram, r + W::kBody), z = f32(rdram, r + W::kBody + 8);
    if (x > 0.0f) {
        ctx->r2 = z > 0.0f ? 0 : 1;
    } else {
        ctx->r2 = z > 0.0f ? 3 : 2;
    }
}

// ---- clock and histories ----------------------------------------------------------------------

// The planner clock of wrestler a0 (frames, units of 30 frames, units of
// 1800 frames) runs while the self record's +0x5C bit 5 is set and +0x68
// bit 0 clear; otherwise it is cleared.
GAME_FUNC(ovl_d, 800FCB24, 0xA0) {
    const uint32_t q = kClock + 3 * arg_of(ctx, 0);
    const uint32_t s = self(rdram);
    if (!(u16(rdram, s + W::kFlagsA) & 0x20) || (u16(rdram, s + W::kFlags68) & 0x01)) {
        put8(rdram, q, 0), put8(rdram, q + 1, 0), put8(rdram, q + 2, 0);
        return;
    }
    put8(rdram, q + 2, uint8_t(u8(rdram, q + 2) + 1));
    if (s8(rdram, q + 2) >= 30) {
        put8(rdram, q + 2, 0);
        put8(rdram, q + 1, uint8_t(u8(rdram, q + 1) + 1));
    }
    if (s8(rdram, q + 1) >= 60) {
        put8(rdram, q + 1, 0);
        put8(rdram, q, uint8_t(u8(rdram, q) + 1));
    }
}

// Pushes the current planner state onto wrestler a0's planner-state history
// unless it is 0 or already the newest entry.
GAME_FUNC(ovl_d, 800FCBC4, 0x68) {
    const uint32_t row = kStateHistory + kStateHistoryRow * arg_of(ctx, 0);
    const int32_t state = state_of(rdram);
    if (state == 0 || state == s16(rdram, row)) return;
    for (uint32_t k = kStateHistoryLength - 1; k >= 1; --k) put16(rdram, row + 2 * k, u16(rdram, row + 2 * (k - 1)));
    put16(rdram, row, uint16_t(state));
}

// v0 = 1 when planner state a0 is among the a1 newest entries (at most 10)
// of the self wrestler's planner-state history.
GAME_FUNC(ovl_d, 800FCC2C, 0x6C) {
    const int32_t state = int32_t(arg_of(ctx, 0));
    int32_t n = int32_t(arg_of(ctx, 1));
    if (n > kStateHistoryLength) n = kStateHistoryLength;
    const uint32_t row = kStateHistory + kStateHistoryRow * uint32_t(index_of(rdram, self(rdram)));
    ctx->r2 = 0;
    for (int32_t k = 0; k < n; ++k) {
        if (s16(rdram, row + 2 * uint32_t(k)) == state) {
            ctx->r2 = 1;
            return;
        }
    }
}

namespace {

// The count of state a1 (low halfword) in wrestler a0's history from
// position `from` on, up to a2 entries (at most 16); v0 = it for mode a3 = 0.
void count_rest(uint8_t* rdram, zarnet_context* ctx, int32_t count, int32_t from) {
    const uint32_t row = kWrestlerHistory + kWrestlerHistoryRow * arg_of(ctx, 0);
    const int16_t state = int16_t(arg_of(ctx, 1));
    int32_t n = int32_t(arg_of(ctx, 2));
    if (n > kWrestlerHistoryLength) n = kWrestlerHistoryLength;
    for (int32_t k = from; k < n; ++k) {
        if (s16(rdram, row + 2 * uint32_t(k)) == state) ++count;
    }
    ctx->r8 = S32(uint32_t(count));
    ctx->r9 = S32(uint32_t(n > from ? n : from));
    ctx->r2 = arg_of(ctx, 3) == 0 ? S32(uint32_t(count)) : 0;
}

} // namespace

// v0 = how often wrestler state a1 stands among the a2 newest entries (at
// most 16) of wrestler a0's state history when a3 is 0; 0 for any other a3.
GAME_FUNC(ovl_d, 800FCC98, 0x78) {
    if (int32_t(arg_of(ctx, 2)) > kWrestlerHistoryLength) {
        push_frame(ctx, game_code::ovl_d_frames::history_count::kSize);
        count_rest(rdram, ctx, 0, 0);
        pop_frame(ctx, game_code::ovl_d_frames::history_count::kSize);
        return;
    }
    count_rest(rdram, ctx, 0, 0);
}

// The count's loop from position t1 with t0 counted so far, on the lowered
// sp, which it raises again.
GAME_FUNC_IN(ovl_d, 800FCCC0, 0x50) {
    count_rest(rdram, ctx, int32_t(U32(ctx->r8)), int32_t(U32(ctx->r9)));
    pop_frame(ctx, game_code::ovl_d_frames::history_count::kSize);
}
