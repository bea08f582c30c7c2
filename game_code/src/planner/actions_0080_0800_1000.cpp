// Three action routines of match setup 4: bit 0x0080 (states 6, 7, 36, 59,
// 70, 133 by direction and distance), bit 0x0800 (the timing check, 40/41,
// 112, the near branch) and bit 0x1000 (39, 45, 112, the near and far
// branches).
#include "planner_actions.hpp"

using namespace game_code::planner;

GAME_DECL(80104F7C);
GAME_DECL(801000FC);
GAME_DECL(80106B9C);
GAME_DECL(80108FB4);
GAME_DECL(8010A034);
GAME_DECL(8010ABE4);
GAME_DECL(80148610);

namespace {

constexpr uint32_t kNearChance = 0x80152590;   // s16 by b37
constexpr uint32_t kSecondChance = 0x8015259C; // s16 by b34
constexpr uint32_t kReachChances = 0x801525A8; // s16 by b35 (state 7) or b36 (state 24)
constexpr uint32_t kChanceOf59 = 0x801525B0;   // s16 by b39
constexpr uint32_t kChance112 = 0x8015295C;    // s16 by b38, scaled
constexpr uint32_t kChance112Plain = 0x80152968;
constexpr uint32_t kFactors = 0x801525B8; // f32 by the parameter block's byte +6
constexpr uint32_t kDefaultList = 0x8015257C;

bool marked_5(const uint8_t* rdram, const View& v) { return (u8(rdram, v.c + C::kFlags) & 0x20) != 0; }
bool opponent_on_other_side(const uint8_t* rdram, const View& v) {
    return (u8(rdram, v.s + W::kControl) & 0x01) && (u8(rdram, v.o + W::kControl) & 0x02) &&
           (u8(rdram, v.o + W::kSwitch) & 0x02);
}
// One of the two states is certain; the even draw only decides which.
void forty(uint8_t* rdram, zarnet_context* ctx) { switch_to(rdram, ctx, chance(rdram, ctx, 500) ? 40 : 41); }

} // namespace

// Bit 0x0080.
GAME_FUNC(ovl_d, 80101A68, 0x244) {
    Frame frame(ctx, 0x20);
    const View v = view_of(rdram);
    if (rule(rdram, 0x400) && (u8(rdram, v.s + W::kControl) & 0x08)) return switch_to(rdram, ctx, 36);
    if (prechecked(rdram, ctx)) return;
    if (marked_5(rdram, v)) {
        args(ctx, v.s);
        GAME_CALL(80148610);
        const uint32_t q = u32(rdram, kOpponentsPartner);
        const int32_t i = index_of(rdram, v.s);
        // answered() still refers to 80148610 here, since the reads in between are not given the
        // context and cannot change r2. A call placed between them would break the test.
        if (!answered(ctx) && (i & 2) && s16(rdram, v.c + C::kSelfQuadrant) == 0 &&
            (u8(rdram, v.o + W::kControl) & 0x08) && s32(rdram, v.o + W::kOpponent) != i &&
            (u16(rdram, q + W::kFlagsA) & 0x10) && (u16(rdram, q + W::kSector) & 0x02)) {
            // Once all the tests above hold, the routine ends here, with 70 or with no switch; the
            // choice by direction is not reached.
            GAME_CALL(8010ABE4);
            if (answered(ctx)) switch_to(rdram, ctx, 70);
            return;
        }
    }
    if (same_direction(rdram)) {
        // Unlike the 0x0800 and 0x1000 routines, a failed skill test does not lead to the default
        // list; the routine ends with no state chosen.
        if (!skill_passes(rdram, ctx)) return;
        // A distance equal to the limit counts as far and gives 133 before the opponent's code is
        // looked at.
        if (!(v.perceived < f64(rdram, 0x801553A8))) return switch_to(rdram, ctx, 133);
        switch (opponent_code(rdram)) {
        case 8:
        case 11:
            // The draw comes before the control bit. With the bit set 36 gets 350 per mille and 7
            // the rest; without it the result is 7 whatever was drawn.
            return switch_to(rdram, ctx,
                             chance(rdram, ctx, 350) && (u8(rdram, v.s + W::kControl) & 0x08) ? 36 : 7);
        case 15:
        case 16:
        case 20: return switch_to(rdram, ctx, 133);
        case 17:
        case 18: return switch_to(rdram, ctx, 6);
        default: return switch_to(rdram, ctx, chance(rdram, ctx, by_byte(rdram, kNearChance, kB37)) ? 6 : 133);
        }
    }
    // With mark 5 and different directions, no state is chosen.
    if (marked_5(rdram, v)) return;
    if (v.holding) return switch_to(rdram, ctx, 36);
    switch_to(rdram, ctx, chance(rdram, ctx, by_byte(rdram, kChanceOf59, kB39)) ? 59 : 36);
}

// Bit 0x0800.
GAME_FUNC(ovl_d, 80101CAC, 0x680) {
    Frame frame(ctx, 0x28);
    // The timing check has to come first: once it has switched to 36 or 37, the pre-check and the
    // choices below must not replace that state.
    GAME_CALL(80104F7C);
    if (answered(ctx)) return;
    if (prechecked(rdram, ctx)) return;
    const View v = view_of(rdram);
    if (opponent_on_other_side(rdram, v)) return switch_to(rdram, ctx, 37);
    if (v.holding && s8(rdram, kB38) == 3 && (v.of & 0x08)) return switch_to(rdram, ctx, 41);
    // Decided before the direction is compared, so this meter bit leads to 40 or 41 for either
    // outcome of same_direction.
    if (u8(rdram, v.s + W::kMeterFlags) & 0x02) return forty(rdram, ctx);
    if (!same_direction(rdram)) {
        if (v.holding) return switch_to(rdram, ctx, 36);
        // The scaled chance is dropped to 0 by self flag 0x01, or by mark 5 when partner_gate
        // fails. The gate is called only with the mark set, and the draw below is made even with
        // 0.
        int32_t p = factor_scaled(rdram, kChance112, kFactors);
        if (u16(rdram, v.s + W::kFlags68) & 0x01) p = 0;
        if (marked_5(rdram, v) && !partner_gate(rdram, ctx)) p = 0;
        if (chance(rdram, ctx, p)) return switch_to(rdram, ctx, 112);
        return switch_to(rdram, ctx, chance(rdram, ctx, by_byte(rdram, kChanceOf59, kB39)) ? 59 : 36);
    }
    if (!skill_passes(rdram, ctx)) return pick_from_list(rdram, ctx, kDefaultList);
    // Serves twice: as the gate to the next block and, for code 8, as a new draw between 56 and
    // 57.
    const int32_t a = by_byte(rdram, kNearChance, kB37);
    const int32_t code = opponent_code(rdram);
    // Passing this gate does not guarantee a state. If the side picked by the second draw is
    // barred by the opponent's flags, the hold or the distance, control goes on to the cases by
    // code.
    if (code != 15 && !(v.of & 0x01) && chance(rdram, ctx, a)) {
        if (chance(rdram, ctx, by_byte(rdram, kSecondChance, kB34))) {
            if (!(v.of & 0x04)) {
                if (v.perceived < f64(rdram, 0x801553E8)) {
                    return switch_to(rdram, ctx, v.holding && code == 16 ? 12 : 6);
                }
                if (v.holding && v.perceived > f64(rdram, 0x801553F0)) {
                    // Only the corner quadrants 0 and 3 have a side mask.
                    const int32_t q = s16(rdram, v.c + C::kSelfQuadrant);
                    // For the other quadrants the mask is 0 and the test below cannot pass.
                    // Quadrant 3 needs bit 0x200 in the opponent's word and quadrant 0 needs
                    // 0x100.
                    const uint16_t m = q == 3 ? 0x200 : q == 0 ? 0x100 : 0;
                    if (m & u16(rdram, v.o + W::kWordA4)) return switch_to(rdram, ctx, 13);
                }
            }
        } else if (v.perceived < f64(rdram, 0x801553F8) && !v.holding && !(v.of & 0x02)) {
            return switch_to(rdram, ctx, 1);
        }
    }
    switch (code) {
    case 8:
        if (v.perceived < f64(rdram, 0x80155450) && !(u8(rdram, v.o + W::kObject) & 0x01)) {
            return switch_to(rdram, ctx, chance(rdram, ctx, a) ? 56 : 57);
        }
        return pick_from_list(rdram, ctx, kDefaultList);
    case 15:
    case 16:
    case 20:
        // Self flag 0x01 rules out 40 and 41. That leaves only 1, for a near opponent without bit
        // 0x02; otherwise the routine ends with no switch.
        if (!(u16(rdram, v.s + W::kFlags68) & 0x01)) return forty(rdram, ctx);
        if (v.perceived < f64(rdram, 0x80155458) && !(v.of & 0x02)) switch_to(rdram, ctx, 1);
        return;
    // Code 26 is not handed over here but takes the default case, unlike in the 0x1000 routine.
    case 27: GAME_CALL(80106B9C); return;
    default:
        if (chance(rdram, ctx, 200)) return forty(rdram, ctx);
        return pick_from_list(rdram, ctx, kDefaultList);
    }
}

// Bit 0x1000.
GAME_FUNC(ovl_d, 8010232C, 0x644) {
    Frame frame(ctx, 0x28);
    const View v = view_of(rdram);
    // Stands before the pre-check, so flag 0x01 gives 45 without consulting it.
    if (u16(rdram, v.s + W::kFlags68) & 0x01) return switch_to(rdram, ctx, 45);
    if (prechecked(rdram, ctx)) return;
    if (marked_5(rdram, v)) {
        GAME_CALL(801000FC);
        return;
    }
    if (opponent_on_other_side(rdram, v)) return switch_to(rdram, ctx, 39);
    if (!skill_passes(rdram, ctx)) return pick_from_list(rdram, ctx, kDefaultList);
    // The control bit is required for both alternatives: the hold with b38 at 3, or the meter bit.
    if ((u8(rdram, v.s + W::kControl) & 0x08) &&
        ((v.holding && s8(rdram, kB38) == 3) || (u8(rdram, v.s + W::kMeterFlags) & 0x02))) {
        return switch_to(rdram, ctx, 39);
    }
    const int32_t code = opponent_code(rdram);
    const bool facing_self = index_of(rdram, v.s) == s32(rdram, v.o + W::kOpponent);
    const double other_z = double(f32(rdram, kOpponentPosition + 8));
    // Per mille for entering the main block after the switch: 500 in the default case, 1000 for
    // codes 16 and 20. When the draw fails, only the hold test and the closing chances remain.
    int32_t c = 500;
    switch (code) {
    case 8:
        // Codes 8 and 11 never reach the main block: if the target, the distance or the draw
        // fails, they end in the default list. Both read kReachChances, by b35 here and by b36 for
        // code 11.
        if (facing_self && v.perceived < f64(rdram, 0x801554B0) &&
            chance(rdram, ctx, by_byte(rdram, kReachChances, kB35))) {
            return switch_to(rdram, ctx, 7);
        }
        return pick_from_list(rdram, ctx, kDefaultList);
    case 11:
        if (facing_self && v.perceived < f64(rdram, 0x801554B8) &&
            chance(rdram, ctx, by_byte(rdram, kReachChances, kB36))) {
            return switch_to(rdram, ctx, 24);
        }
        return pick_from_list(rdram, ctx, kDefaultList);
    case 15:
        // Above this limit 80108FB4 is asked first, and 39 follows only if it does not answer.
        if (other_z > f64(rdram, 0x801554C0)) {
            args(ctx, 2);
            GAME_CALL(80108FB4);
            if (answered(ctx)) return;
        }
        return switch_to(rdram, ctx, 39);
    case 16:
    case 20: c = 1000; break;
    case 26:
    case 27: GAME_CALL(80106B9C); return;
    default: break;
    }
    if (chance(rdram, ctx, c)) {
        if (v.perceived < f64(rdram, 0x801554C8) && !(v.of & 0x01) &&
            chance(rdram, ctx, by_byte(rdram, kNearChance, kB37))) {
            // A failed draw and a set bit 0x04 both lead to the try at state 1, so one barred
            // state does not end the block as it does in the 0x0010 partner branch.
            if (chance(rdram, ctx, by_byte(rdram, kSecondChance, kB34)) && !(v.of & 0x04)) {
                return switch_to(rdram, ctx, code == 16 ? 12 : 6);
            }
            if (!(v.of & 0x02)) return switch_to(rdram, ctx, 1);
        }
        if (other_z > f64(rdram, 0x801554D0)) {
            GAME_CALL(8010A034);
            if (answered(ctx)) return;
        }
        if (v.perceived > f64(rdram, 0x801554D8) &&
            f64(rdram, 0x801554E0) > double(absolute_float(rdram, ctx, f32(rdram, kOpponentPosition))) &&
            (u32(rdram, v.o + W::kWordA4) & 0x800)) {
            return switch_to(rdram, ctx, 13);
        }
        // A 44 in the history bars 39 and sends control on to the chances below.
        if (!in_history(rdram, 44)) return switch_to(rdram, ctx, 39);
    }
    // Holding rules out both 112 and 59. The chance for 112 is used here as stored, while the
    // 0x0800 routine scales its own by a factor.
    if (v.holding) return pick_from_list(rdram, ctx, kDefaultList);
    if (chance(rdram, ctx, by_byte(rdram, kChance112Plain, kB38))) return switch_to(rdram, ctx, 112);
    if (chance(rdram, ctx, by_byte(rdram, kChanceOf59, kB39))) return switch_to(rdram, ctx, 59);
    pick_from_list(rdram, ctx, kDefaultList);
}
