// The chooser of the closing chooser for opponent situations 16, 19, 20,
// 23 and 24: the entry-number step, state 104 by the kinds, fixed tests and
// a branch picker whose two own branches choose states 65, 13, 12, 6, 1, 2
// or 14-17 and 4/5 by flagged entries.
#include "planner_access.hpp"

using namespace game_code::planner;

GAME_DECL(801054EC);
GAME_DECL(80109354);
GAME_DECL(801096C0);
GAME_DECL(80109B08);
GAME_DECL(80109CF0);
GAME_DECL(80109E48);
GAME_DECL(8010A034);
GAME_DECL(8010DC20);

namespace {

// Read with the signed byte at kB39 as index, while kChanceOf13 takes its byte as unsigned; keep
// the two conversions apart.
constexpr uint32_t kChanceOf59 = 0x80152CD4; // s16 by b39
constexpr uint32_t kChanceOf13 = 0x80152CDC; // s16 by b37
constexpr uint32_t kLimits = 0x801559A8;     // ten doubles, 8 bytes apart

// n counts from 1, so limit 1 sits at the base and limit 10 at base + 72. All callers compare with
// a strict >, so a distance equal to the limit counts as within reach.
double limit(const uint8_t* rdram, int n) { return f64(rdram, kLimits + 8 * uint32_t(n - 1)); }

// Branches 0 and 1 test this value; the other routines here test distance().
double perceived(const uint8_t* rdram) { return double(f32(rdram, current(rdram) + C::kPerceivedDistance)); }
double distance(const uint8_t* rdram) { return double(f32(rdram, current(rdram) + C::kDistance)); }
int32_t context16(const uint8_t* rdram, uint32_t field) { return s16(rdram, current(rdram) + field); }
uint8_t meter_of(const uint8_t* rdram) { return u8(rdram, self(rdram) + W::kMeterFlags); }
int32_t entry_number(const uint8_t* rdram) {
    return s32(rdram, kEntryNumbers + 4 * uint32_t(index_of(rdram, self(rdram))));
}
bool flagged(const uint8_t* rdram, int32_t n) {
    return entry_flagged(rdram, u32(rdram, current(rdram) + C::kGroup), n);
}
// Reads the r2 left by the latest call, so it must run before anything else that may write r2.
bool answered(const zarnet_context* ctx) { return U32(ctx->r2) != 0; }

// v0 = 1 after switching to `state`.
void switched(uint8_t* rdram, zarnet_context* ctx, int32_t state) {
    // The setter goes through a guest call that may leave its own value in r2, so the 1 has to be
    // stored after it.
    switch_to(rdram, ctx, state);
    ctx->r2 = 1;
}

bool facing(uint8_t* rdram, zarnet_context* ctx) {
    args(ctx, self(rdram), opponent(rdram));
    GAME_CALL(8010DC20);
    return answered(ctx);
}

// State 2 with property bit 0x4000, else 1.
int32_t by_bit_14(const uint8_t* rdram) { return (u16(rdram, current(rdram) + C::kProperties) & 0x4000) ? 2 : 1; }

// The entry-number step's choice by the property bits; 0 answers 0.
int32_t by_property_bits(uint8_t* rdram, zarnet_context* ctx, int32_t e, bool& asked_routine) {
    // The bits are tried in the order 0x1000, 0x2000, 0x0100, 0x0200 and the first one set decides
    // alone: g = 0x1200, unmarked, with e = 104 gives 4 and never reaches the 12.
    const uint16_t g = u16(rdram, current(rdram) + C::kProperties);
    const bool marked = (u8(rdram, current(rdram) + C::kFlags) & 0x10) != 0;
    if (g & 0x1000) {
        if (marked) return !facing(rdram, ctx) ? 111 : by_bit_14(rdram);
        switch (e) {
        case 192: return 14;
        case 194: return 15;
        case 196: return 16;
        case 198: return 17;
        case 104: return 4;
        case 278:
            // The answer stays in r2 and the returned 0 is no verdict; asked_routine tells the
            // caller to look at r2 instead.
            GAME_CALL(801054EC);
            asked_routine = true;
            return 0;
        default: return 0;
        }
    }
    if (g & 0x2000) {
        if (!marked) return 0;
        return facing(rdram, ctx) ? 1 : 111;
    }
    if (g & 0x0100) {
        // Bit 0x0010 skips the facing call: g = 0x4110 gives 2 at once, while g = 0x4100 gives 2
        // or 111 by its answer.
        if (g & 0x0010) return by_bit_14(rdram);
        return !facing(rdram, ctx) ? 111 : by_bit_14(rdram);
    }
    if (g & 0x0200) return 12;
    return 0;
}

} // namespace

// The chooser: the entry-number step, state 104 by the kinds, 60, the
// chances of 126/59, 58 for situation 20 out of reach, then the branch
// picker.
GAME_FUNC(ovl_d, 80109084, 0x2D0) {
    Frame frame(ctx, 24);
    const uint32_t c = current(rdram), s = self(rdram);
    const uint16_t h = selection(rdram);
    if ((h & 0x0001) && u8(rdram, kEntryFlags + uint32_t(index_of(rdram, s))) != 0) {
        GAME_CALL(801096C0);
        // A 0 means that nothing was chosen there, and the tests below go on.
        if (answered(ctx)) return;
    }
    const int32_t e = entry_number(rdram);
    // The chance stands last so that a draw is used up only when all the fixed tests pass; moving
    // it would shift the later draws. Entries 71 and 82 are left out because 801096C0 sends them
    // to 104 without a chance.
    if ((h & 0x8401) && (meter_of(rdram) & 0x04) && !(u8(rdram, s + W::kRecoveryFlags) & 0x04) &&
        (u16(rdram, parameters(rdram) + Param::kExtraBits) & 0x0C) && e != 71 && e != 82 &&
        context16(rdram, C::kSelfValue) <= 29 && context16(rdram, C::kOpponentValue) <= 29 &&
        chance(rdram, ctx, kind_chance(rdram))) {
        return switch_to(rdram, ctx, 104);
    }
    if (meter_of(rdram) & 0x02) return switch_to(rdram, ctx, 60);
    if (!(meter_of(rdram) & 0x04) && context16(rdram, C::kOpponentExtra) >= 81 &&
        chance(rdram, ctx, s16(rdram, kChanceOf59 + 2 * uint32_t(int32_t(s8(rdram, kB39)))))) {
        // The 50 per mille applies only after the first chance has passed, so 126 replaces about
        // one in twenty of the 59s, and only with both bits set.
        const bool rise = option(rdram, 0x100) && (selection(rdram) & 0x0001) && chance(rdram, ctx, 50);
        return switch_to(rdram, ctx, rise ? 126 : 59);
    }
    if (s32(rdram, c + C::kOpponentCode) == 20 && distance(rdram) > limit(rdram, 1)) return switch_to(rdram, ctx, 58);
    GAME_CALL(80109354);
}

// v0 = 1 when it switched (or a callee handled the frame): the opponent's
// situation 20 first, then the meter flags, the entry number and the
// property bits.
GAME_FUNC(ovl_d, 801096C0, 0x444) {
    Frame frame(ctx, 24);
    const uint32_t c = current(rdram), s = self(rdram);
    ctx->r2 = 0;
    // Written before any choice, so it also happens when this routine answers 0 and the caller
    // carries on.
    if (u8(rdram, s + W::kObject) & 0x01) put16(rdram, c + C::kHeld, 16);
    if (opponent_code(rdram) == 20) return switched(rdram, ctx, distance(rdram) > limit(rdram, 4) ? 58 : 65);
    const int32_t e = entry_number(rdram);
    const bool meter_2 = (meter_of(rdram) & 0x04) != 0;
    if (meter_2 && !(u8(rdram, s + W::kRecoveryFlags) & 0x04) && (e == 71 || e == 82)) {
        return switched(rdram, ctx, 104);
    }
    if (meter_of(rdram) & 0x02) return switched(rdram, ctx, 60);
    // Entry number 0 counts as none. This stands ahead of the switch so that property bit 0x0008
    // without meter bit 0x04 stops the fixed entries too.
    if (e == 0 || ((u16(rdram, c + C::kProperties) & 0x0008) && !meter_2)) {
        ctx->r2 = 0;
        return;
    }
    // Reduces r2 to 0 or 1. With asked false it clears whatever an earlier call left there.
    const auto answer_of = [&](bool asked) { ctx->r2 = asked && answered(ctx) ? 1 : 0; };
    switch (e) {
    case 257:
        if (!meter_2) return answer_of(false);
        [[fallthrough]];
    case 256:
        GAME_CALL(80105338);
        return answer_of(true);
    // 252 and 254 are mirror images: the same facing answer leads to opposite states.
    case 252: return switched(rdram, ctx, facing(rdram, ctx) ? 2 : 111);
    case 254: return switched(rdram, ctx, facing(rdram, ctx) ? 111 : 2);
    case 105: return switched(rdram, ctx, 5);
    case 275:
        if (!meter_2) return answer_of(false);
        [[fallthrough]];
    case 273:
        GAME_CALL(8010A034);
        return answer_of(true);
    default: break;
    }
    // Only entries without a case above are held to this limit; it precedes the property bits, so
    // no facing call is made out of reach.
    if (distance(rdram) > limit(rdram, 5)) return switched(rdram, ctx, 58);
    bool asked_routine = false;
    const int32_t next = by_property_bits(rdram, ctx, e, asked_routine);
    // Must come before the test for 0, since a asked routine also returns next = 0.
    if (asked_routine) return answer_of(true);
    if (next == 0) return answer_of(false);
    switched(rdram, ctx, next);
}

// The branch picker: a branch from a parameter byte or a draw, redrawn
// for a marked self record; branches 0-2 without meter bit 2, else states
// 58, 65, 75, 1 or 2.
GAME_FUNC(ovl_d, 80109354, 0x36C) {
    Frame frame(ctx, 24);
    const uint32_t c = current(rdram), s = self(rdram), r = parameters(rdram);
    const int32_t i = index_of(rdram, s);
    // When the skill chance fails, the routine leaves without switching.
    if (!chance(rdram, ctx, s32(rdram, c + C::kSkill))) return;
    const uint32_t byte = context16(rdram, C::kOpponentValue) >= 100 ? kB25 : kB26;
    // 400 per mille take the byte, the rest a draw modulo 3. With even draws, a byte of 1 gives
    // branch 1 about 40% + 20% = 60%.
    int32_t b = chance(rdram, ctx, 400) ? int32_t(u8(rdram, byte)) : zarnet_arith::rem_s32(draw(rdram, ctx), 3);
    // With either bit of 0x60 set, b is not 2 past this line, which rules out both 80109E48 and
    // state 75.
    if ((u16(rdram, s + W::kFlagsA) & 0x60) && b == 2) b = zarnet_arith::rem_s32(draw(rdram, ctx), 2);
    const uint8_t meter = meter_of(rdram);
    if (!(meter & 0x04)) {
        args(ctx, uint32_t(i));
        switch (b) {
        case 0: GAME_CALL(80109B08); break;
        case 1: GAME_CALL(80109CF0); break;
        case 2: GAME_CALL(80109E48); break;
        // The parameter byte is not limited to 0-2; any other value ends here without a switch.
        default: break;
        }
        return;
    }
    const bool situation_20 = s32(rdram, c + C::kOpponentCode) == 20;
    const bool option_2 = (u32(rdram, r + Param::kOptions) & 0x04) != 0;
    if (meter & 0x08) {
        return switch_to(rdram, ctx, distance(rdram) > limit(rdram, 2) ? 58 : situation_20 ? 65 : option_2 ? 1 : 2);
    }
    // Tested before limit 3, so state 75 does not depend on the distance.
    if (b == 2 && s16(rdram, s + W::kMeterCountdown) > 300 && (u16(rdram, r + Param::kExtraBits) & 0x0800) &&
        chance(rdram, ctx, flagged(rdram, 257) ? 450 : 200)) {
        return switch_to(rdram, ctx, 75);
    }
    if (distance(rdram) > limit(rdram, 3)) return switch_to(rdram, ctx, 58);
    if (situation_20) return switch_to(rdram, ctx, 65);
    // Per-mille chance of state 1 over state 2. With option_2 and entry 70 flagged it is 800;
    // without option_2 it stays 0 and state 2 follows.
    int32_t a = 0;
    if (option_2) {
        if (flagged(rdram, 70) || flagged(rdram, 72)) {
            a = 800;
        } else if (u16(rdram, r + Param::kExtraBits) & 0x0001) {
            a = 500;
        }
    }
    // A chance of 0 takes no draw and fails.
    switch_to(rdram, ctx, chance(rdram, ctx, a) ? 1 : 2);
}

// Branch 0 (a0 = i): v0 = 1 after a switch; 0 after the switch to state 6.
GAME_FUNC(ovl_d, 80109B08, 0x1E8) {
    Frame frame(ctx, 24);
    if (opponent_code(rdram) == 20) return switched(rdram, ctx, 65);
    // The two chances multiply: a table value of 500 gives 600 x 500 / 1000 = 300 per mille for
    // state 13.
    if (perceived(rdram) > limit(rdram, 6) && chance(rdram, ctx, 600) &&
        chance(rdram, ctx, s16(rdram, kChanceOf13 + 2 * uint32_t(u8(rdram, kB37))))) {
        return switched(rdram, ctx, 13);
    }
    int32_t pick = 0;
    if (context16(rdram, C::kOpponentValue) >= 100) {
        pick = chance(rdram, ctx, 500) ? 12 : 6;
    } else {
        if ((selection(rdram) & 0x0001) && chance(rdram, ctx, 250)) {
            static constexpr int32_t kEntries[4] = {192, 194, 196, 198};
            for (int32_t k = 0; k < 4; ++k) {
                // The first flagged entry wins: with 196 and 198 both flagged, k = 2 gives state
                // 16. With none flagged, the 900 chance below decides.
                if (flagged(rdram, kEntries[k])) return switched(rdram, ctx, 14 + k);
            }
        }
        pick = chance(rdram, ctx, 900) ? 12 : 6;
    }
    if (pick == 12) return switched(rdram, ctx, perceived(rdram) > limit(rdram, 8) ? 58 : 12);
    if (perceived(rdram) > limit(rdram, 7)) return switched(rdram, ctx, 58);
    switch_to(rdram, ctx, 6);
    // Overrides what the setter left in r2; 80109354 does not read this answer.
    ctx->r2 = 0;
}

// Branch 1 (a0 = i): always switches; v0 = 1.
GAME_FUNC(ovl_d, 80109CF0, 0x158) {
    Frame frame(ctx, 24);
    if (opponent_code(rdram) == 20) return switched(rdram, ctx, 65);
    bool passed;
    if (context16(rdram, C::kOpponentValue) >= 100) {
        passed = chance(rdram, ctx, 500);
    } else {
        if ((selection(rdram) & 0x0001) && chance(rdram, ctx, 250)) {
            // 104 goes first, so state 4 wins when both entries are flagged.
            if (flagged(rdram, 104)) return switched(rdram, ctx, 4);
            if (flagged(rdram, 105)) return switched(rdram, ctx, 5);
        }
        passed = chance(rdram, ctx, 900);
    }
    // Each outcome has its own reach: limit 10 for state 2, limit 9 for state 1, and 58 beyond
    // either.
    if (passed) return switched(rdram, ctx, perceived(rdram) > limit(rdram, 10) ? 58 : 2);
    switched(rdram, ctx, perceived(rdram) > limit(rdram, 9) ? 58 : 1);
}
