// The tails of the routine of selection bits 0x0001/0x0002 that other
// routines share: 106 before an opponent holding something and facing the
// self wrestler, and the choice of 112, 36/37 or 51/55 when the opponent's
// meter flag is up, which is also entered in the middle on its own frame.
#include "game_code/ovl_d_frames.hpp"
#include "planner_actions.hpp"

using namespace game_code::planner;
namespace tail_frame = game_code::ovl_d_frames::first_tail;

GAME_DECL(800FD3DC);
GAME_DECL(800FDB50);
GAME_DECL(800FE854);
GAME_DECL(800FE9E4);
GAME_DECL(801040D0);
GAME_DECL(801064B0);
GAME_DECL(80106A04);
GAME_DECL(80106B9C);
GAME_DECL(80106D68);
GAME_DECL(8013F880);
GAME_DECL(8010AA38);

namespace {

constexpr uint32_t kChance112 = 0x80152724;  // s16 by b38, scaled
constexpr uint32_t kChanceTurn = 0x80152730; // s16 by b38
constexpr uint32_t kChance51 = 0x80152718;   // s16 by b37
constexpr uint32_t kFactors = 0x8015273C;    // f32 by the parameter block's byte +6
constexpr uint32_t kFar = 0x80155190;        // double
constexpr uint32_t kChance12 = 0x80152694;   // s16 by b37
constexpr uint32_t kChance43 = 0x801526A0;   // s16 by b38
constexpr uint32_t kLimits = 0x80155068;     // doubles D1-D8, 8 bytes apart
constexpr uint32_t kNoScan = 0x30;           // parameter block word: bit 2 keeps a wrestler out of the scan

double limit(const uint8_t* rdram, int n) { return f64(rdram, kLimits + 8 * uint32_t(n - 1)); }
float planar_distance(uint8_t* rdram, zarnet_context* ctx, uint32_t a, uint32_t b) {
    args(ctx, a, b, 0);
    GAME_CALL(8013F880);
    return ctx->f0.fl;
}
bool kept_out(const uint8_t* rdram, uint32_t r) { return (u32(rdram, u32(rdram, r + W::kParamRow) + kNoScan) & 0x04) != 0; }
bool both_meter_bit_2(const uint8_t* rdram, uint32_t r, uint32_t s) {
    return (u8(rdram, r + W::kMeterFlags) & u8(rdram, s + W::kMeterFlags) & 0x04) != 0;
}
// A wrestler in state 83 that the scan may look at.
bool in_state_83(const uint8_t* rdram, uint32_t r) {
    return s16(rdram, r + W::kState) == 83 && (u32(rdram, r + W::kFlags50) & 0x04);
}

enum class Scan { none, switched, pressed };

// The other wrestlers in state 83 near the self wrestler or its opponent:
// state 1, or a planned press when one of them is after someone else.
Scan scan_others(uint8_t* rdram, zarnet_context* ctx, int32_t per_mille) {
    const uint32_t s = self(rdram), o = opponent(rdram);
    const int32_t own_opponent = s32(rdram, s + W::kOpponent);
    const auto close_to_opponent = [&](int n) {
        return limit(rdram, n) > double(planar_distance(rdram, ctx, kSelfPosition, kOpponentPosition));
    };
    if (option(rdram, 0x300)) {
        const int32_t k = option(rdram, 0x200) ? index_of(rdram, partner(rdram)) : (index_of(rdram, s) ^ 2);
        const uint32_t r = record_of(k);
        // The slot is looked at first so that a record out of use is not followed.
        if (s16(rdram, r + W::kSlot) == -1 || kept_out(rdram, r) || !(u16(rdram, r + W::kFlagsA) & 0x08) ||
            !in_state_83(rdram, r) || both_meter_bit_2(rdram, r, s)) {
            return Scan::none;
        }
        if (s32(rdram, r + W::kOpponent) == own_opponent) {
            if (close_to_opponent(6)) {
                switch_to(rdram, ctx, 1);
                return Scan::switched;
            }
            return Scan::none;
        }
        if (limit(rdram, 7) > double(planar_distance(rdram, ctx, kSelfPosition, r + W::kBody)) &&
            chance(rdram, ctx, per_mille)) {
            GAME_CALL(801040D0);
            return Scan::pressed;
        }
        return Scan::none;
    }
    for (int32_t k = 0; k < 4; ++k) {
        const uint32_t r = record_of(k);
        if (s16(rdram, r + W::kSlot) == -1 || both_meter_bit_2(rdram, r, s) || kept_out(rdram, r) ||
            index_of(rdram, r) == index_of(rdram, s) || (u16(rdram, r + W::kFlags68) & 0x01) || !in_state_83(rdram, r)) {
            continue;
        }
        const int32_t q = s32(rdram, r + W::kOpponent);
        if (q == own_opponent) {
            if ((u16(rdram, s + W::kFlagsA) & u16(rdram, o + W::kFlagsA) & 0x78) && close_to_opponent(8)) {
                switch_to(rdram, ctx, 1);
                return Scan::switched;
            }
            continue;
        }
        const uint32_t other = record_of(q);
        if (limit(rdram, 8) > double(planar_distance(rdram, ctx, kSelfPosition, other + W::kBody)) &&
            (u16(rdram, s + W::kFlagsA) & u16(rdram, other + W::kFlagsA) & 0x78) && chance(rdram, ctx, per_mille)) {
            GAME_CALL(801040D0);
            return Scan::pressed;
        }
    }
    return Scan::none;
}

// ---- the shared tail, on its frame from any of its entries -----------------------------

void leave_tail(uint8_t* rdram, zarnet_context* ctx, int32_t v0) {
    ctx->r2 = v0;
    ctx->r31 = S32(u32(rdram, sp(ctx) + tail_frame::kRa));
    pop_frame(ctx, tail_frame::kSize);
}

void tail_switch(uint8_t* rdram, zarnet_context* ctx, int32_t state) {
    switch_to(rdram, ctx, state);
    leave_tail(rdram, ctx, 1);
}

// 51/55 for a self wrestler free of both control bits.
void tail_from_control(uint8_t* rdram, zarnet_context* ctx) {
    if (u8(rdram, self(rdram) + W::kControl) & 0x03) return leave_tail(rdram, ctx, 0);
    if (chance(rdram, ctx, by_byte(rdram, kChance51, kB37))) return tail_switch(rdram, ctx, chance(rdram, ctx, 250) ? 51 : 55);
    leave_tail(rdram, ctx, 0);
}

// 36/37 unless 43 is among the five newest states (42 is not).
void tail_from_43(uint8_t* rdram, zarnet_context* ctx) {
    if (in_newest(rdram, 43, 5)) return tail_from_control(rdram, ctx);
    tail_switch(rdram, ctx, chance(rdram, ctx, 500) ? 36 : 37);
}

// Across directions and far (a0 = the current action context): 112 for a
// free hand, else the turn chance, else the control-bit test.
void tail_from_distance(uint8_t* rdram, zarnet_context* ctx) {
    const uint32_t c = U32(ctx->r4);
    if (!(double(f32(rdram, c + C::kPerceivedDistance)) > f64(rdram, kFar))) return tail_from_control(rdram, ctx);
    if (!(u8(rdram, self(rdram) + W::kObject) & 0x01) && chance(rdram, ctx, factor_scaled(rdram, kChance112, kFactors))) {
        return tail_switch(rdram, ctx, 112);
    }
    if (chance(rdram, ctx, by_byte(rdram, kChanceTurn, kB38)) && !in_newest(rdram, 42, 5)) return tail_from_43(rdram, ctx);
    tail_from_control(rdram, ctx);
}

} // namespace

// v0 = 1 when it switched: 106 or a list state before a facing opponent
// that holds something in situation 2.
GAME_FUNC(ovl_d, 800FE9E4, 0xBC) {
    Frame frame(ctx, 0x30);
    ctx->r2 = 0;
    if (!(u8(rdram, opponent(rdram) + W::kObject) & 0x01) || opponent_code(rdram) != 2) {
        ctx->r2 = 0;
        return;
    }
    ctx->r2 = faced(rdram, ctx, frame.at(0x18)) ? 1 : 0;
}

// v0 = 1 when it switched.
GAME_FUNC(ovl_d, 800FE1DC, 0x23C) {
    push_frame(ctx, tail_frame::kSize);
    put32(rdram, sp(ctx) + tail_frame::kRa, U32(ctx->r31));
    const uint32_t c = current(rdram);
    if (!chance(rdram, ctx, s32(rdram, c + C::kSkill))) return leave_tail(rdram, ctx, 0);
    if ((selection(rdram) & 0x0400) && s16(rdram, c + C::kSelfSector) != s16(rdram, c + C::kOpponentSector)) {
        ctx->r4 = S32(c);
        return tail_from_distance(rdram, ctx);
    }
    tail_from_control(rdram, ctx);
}

// The tail from its distance test (a0 = the current action context).
GAME_FUNC_IN(ovl_d, 800FE224, 0x1F4) { tail_from_distance(rdram, ctx); }

// The tail from its control-bit test, a3 = 43 first.
GAME_FUNC_IN(ovl_d, 800FE2C4, 0x154) {
    ctx->r7 = 43;
    tail_from_control(rdram, ctx);
}

// The tail from its control-bit test.
GAME_FUNC(ovl_d, 800FE2CC, 0x14C) { tail_from_control(rdram, ctx); }

// The tail from its test for state 43 among the five newest.
GAME_FUNC_IN(ovl_d, 800FE33C, 0xDC) { tail_from_43(rdram, ctx); }

// The routine of selection bits 0x0001 and 0x0002.
GAME_FUNC(ovl_d, 800FD3DC, 0x774) {
    Frame frame(ctx, 0x30);
    if (prechecked(rdram, ctx)) return;
    const uint32_t s = self(rdram), o = opponent(rdram), c = current(rdram);
    args(ctx, s);
    GAME_CALL(8010AA38);
    if (answered(ctx)) return switch_to(rdram, ctx, 71);
    const auto f = [&] { return double(f32(rdram, c + C::kPerceivedDistance)); };
    const bool second_pair = (selection(rdram) & 0x0002) != 0;
    if (second_pair) {
        if ((u8(rdram, c + C::kFlags) & 0x40) && f() > limit(rdram, 1)) return switch_to(rdram, ctx, 13);
        if (!rule(rdram, 0x404) && chance(rdram, ctx, 200)) {
            if (chance(rdram, ctx, by_byte(rdram, kChance43, kB38)) && !in_history(rdram, 36, 37)) {
                return switch_to(rdram, ctx, 43);
            }
            if (f() > limit(rdram, 2)) return switch_to(rdram, ctx, 13);
        }
    }
    const int32_t code = opponent_code(rdram);
    switch (code) {
    case 26:
    case 27: GAME_CALL(80106B9C); return;
    case 21:
    case 31: GAME_CALL(801064B0); return;
    case 43:
        GAME_CALL(80106A04);
        if (answered(ctx)) return;
        break;
    case 45:
        if (f() > limit(rdram, 3)) {
            args(ctx, 1);
            GAME_CALL(800FE854);
            return;
        }
        if (limit(rdram, 4) > f()) return switch_to(rdram, ctx, chance(rdram, ctx, by_byte(rdram, kChance12, kB37)) ? 12 : 1);
        return switch_to(rdram, ctx, 58);
    default: break;
    }
    if (second_pair && (u8(rdram, s + W::kMeterFlags) & 0x04)) return switch_to(rdram, ctx, f() > limit(rdram, 5) ? 58 : 2);
    GAME_CALL(800FE9E4);
    if (answered(ctx)) return;
    if (!kept_out(rdram, s)) {
        const int32_t skill = s32(rdram, c + C::kSkill);
        const int32_t per_mille = (code == 15 || code == 16 || code == 20) ? skill : skill / 2;
        if (scan_others(rdram, ctx, per_mille) != Scan::none) return;
    }
    GAME_CALL(80106D68);
    if (answered(ctx)) return;
    if (u8(rdram, o + W::kMeterFlags) & 0x04) {
        GAME_CALL(800FE1DC);
        if (answered(ctx)) return;
    }
    GAME_CALL(800FDB50);
}
