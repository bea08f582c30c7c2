// Action routine of selection bit 0x0008 (match setup 4 only): a bonus code
// from the parameter block, the near branch, state 59 near the self side
// and the closing state 44, else a pick from the default threshold list.
#include "planner_actions.hpp"

using namespace game_code::planner;

GAME_DECL(801052C0);
GAME_DECL(80105338);
GAME_DECL(80106B9C);

namespace {

constexpr uint32_t kChanceA = 0x80152944;     // s16 by b38
constexpr uint32_t kChanceZ = 0x80152950;     // s16 by b38
constexpr uint32_t kNearFirst = 0x80152590;   // s16 by b37
constexpr uint32_t kNearSecond = 0x8015259C;  // s16 by b34
constexpr uint32_t kChanceOf59 = 0x801525B0;  // s16 by b39
constexpr uint32_t kDefaultList = 0x8015257C;
constexpr uint32_t kHoldingList = 0x80152930;
constexpr uint32_t kOwnScale = 0x801552F8; // doubles
constexpr uint32_t kOtherScale = 0x80155300;
constexpr uint32_t kRepeatScale = 0x80155308;
constexpr uint32_t kReach24 = 0x80155378;
constexpr uint32_t kReach7 = 0x80155380;
constexpr uint32_t kBonusDepth = 0x80155388;
constexpr uint32_t kNear = 0x80155390;
constexpr uint32_t kFar13 = 0x80155398;
constexpr uint32_t kDepth59 = 0x801553A0;

// The cast drops the fraction toward zero, so 333 scaled by 1.25 gives 416.
int32_t trunc_scaled(int32_t v, double by) { return int32_t(double(v) * by); }

// How many of the 16 entries of wrestler r's wrestler-state history are `state`.
int32_t in_wrestler_history(const uint8_t* rdram, uint32_t r, int32_t state) {
    const uint32_t row = kWrestlerHistory + kWrestlerHistoryRow * uint32_t(index_of(rdram, r));
    int32_t n = 0;
    for (int k = 0; k < kWrestlerHistoryLength; ++k) n += s16(rdram, row + 2 * uint32_t(k)) == state;
    return n;
}

bool acted_75(uint8_t* rdram, zarnet_context* ctx) {
    GAME_CALL(80105338);
    return answered(ctx);
}

// From the self side near the ropes: 59; else 44 by chance Z unless 38 or
// 39 was planned lately; else the default list.
void closing(uint8_t* rdram, zarnet_context* ctx, int32_t z) {
    // The roll for 59 comes last, so it is made only when the depth and the object bit already
    // allow that state.
    if (double(f32(rdram, kSelfPosition + 8)) < f64(rdram, kDepth59) &&
        !(u8(rdram, self(rdram) + W::kObject) & 0x01) && chance(rdram, ctx, by_byte(rdram, kChanceOf59, kB39))) {
        return switch_to(rdram, ctx, 59);
    }
    if (chance(rdram, ctx, z) && !in_history(rdram, 38, 39)) return switch_to(rdram, ctx, 44);
    pick_from_list(rdram, ctx, kDefaultList);
}

} // namespace

GAME_FUNC(ovl_d, 80101334, 0x734) {
    Frame frame(ctx, 0x28);
    GAME_CALL(8010355C);
    if (answered(ctx)) return;
    const uint32_t s = self(rdram), o = opponent(rdram), c = current(rdram);
    const uint32_t b = parameters(rdram);
    int32_t a = by_byte(rdram, kChanceA, kB38);
    // z is the chance of the closing state 44 and a the chance of the bonus branch. The bonus of
    // 100 is added before the scaling, and when both wrestlers have meter bit 0x04 the two factors
    // apply one after the other, truncating each time.
    int32_t z = by_byte(rdram, kChanceZ, kB38) + (rule(rdram, 0x100) ? 100 : 0);
    const bool own_bit_2 = (u8(rdram, s + W::kMeterFlags) & 0x04) != 0;
    if (own_bit_2) z = trunc_scaled(z, f64(rdram, kOwnScale)), a = trunc_scaled(a, f64(rdram, kOwnScale));
    if (u8(rdram, o + W::kMeterFlags) & 0x04) {
        z = trunc_scaled(z, f64(rdram, kOtherScale)), a = trunc_scaled(a, f64(rdram, kOtherScale));
    }
    const int32_t n = in_wrestler_history(rdram, o, 27);
    // The count itself multiplies z, so the effect grows with repetition: with a factor of 0.5,
    // four entries double z. Fewer than three entries leave it unchanged.
    if (n >= 3) z = int32_t(f64(rdram, kRepeatScale) * double(z) * double(n));
    // k is the bonus code: 1 allows 80105338, 2 allows state 47, 3 allows both, and 0 skips the
    // bonus. Codes 2, 8 and 11 leave the switch with k still 0.
    int32_t k = 0;
    GAME_CALL(801052C0);
    const int32_t r = int32_t(U32(ctx->r2));
    // A failed skill roll goes straight to the default list, so neither 59 nor 44 can come from
    // the closing in that case.
    if (!chance(rdram, ctx, s32(rdram, c + C::kSkill))) return pick_from_list(rdram, ctx, kDefaultList);

    const int32_t code = opponent_code(rdram);
    const double perceived = double(f32(rdram, c + C::kPerceivedDistance));
    const bool facing_self = index_of(rdram, s) == s32(rdram, o + W::kOpponent);
    const uint16_t bits38 = u16(rdram, b + Param::kExtraBits);
    const uint32_t bits34 = u32(rdram, b + Param::kPermissions);
    switch (code) {
    case 2:
    case 8:
        // Out of reach, or with the opponent set on someone else, codes 2 and 8 go on to the near
        // branch and the closing.
        if (facing_self && perceived < f64(rdram, kReach7)) {
            if (u8(rdram, o + W::kObject) & 0x01) return pick_from_list(rdram, ctx, kHoldingList);
            return switch_to(rdram, ctx, 7);
        }
        break;
    case 11:
        if (facing_self && perceived < f64(rdram, kReach24)) return switch_to(rdram, ctx, 24);
        break;
    case 15:
        if (r == 1) a += 200;
        // The self wrestler's own meter bit decides which parameter word grants the bonus. In this
        // case the extra bits can grant only 1, so state 47 is out of reach while that bit is set.
        if (own_bit_2) {
            k += (bits38 >> 12) & 1;
        } else {
            k += (bits34 >> 6) & 1;
            if (bits34 & 0x40000) k += 2;
        }
        break;
    case 26:
    case 27:
        // The routine ends here whatever 80106B9C returns.
        GAME_CALL(80106B9C);
        return;
    default:
        if (r == 1 && (code == 16 || code == 20)) a += 200;
        if (own_bit_2) {
            k += (bits38 >> 11) & 1;
            if (bits38 & 0x2000) k += 2;
        } else {
            // Bit 5 adds 1 and bit 17 adds 2, so a word of 0x20020 gives k = 3.
            k += (bits34 >> 5) & 1;
            if (bits34 & 0x20000) k += 2;
        }
        break;
    }

    // The opponent's third position float must also be below the bonus depth. If the roll or this
    // test fails, the near branch still gets its turn.
    if (chance(rdram, ctx, a) && double(f32(rdram, kOpponentPosition + 8)) < f64(rdram, kBonusDepth)) {
        switch (k) {
        case 1:
            if (acted_75(rdram, ctx)) return;
            break;
        case 2: return switch_to(rdram, ctx, 47);
        case 3:
            // Code 3 ends the routine either way, since a lost roll or a refusal by 80105338 falls
            // back to 47. Code 1 has no such fallback and goes on below when refused.
            if (chance(rdram, ctx, 500) && acted_75(rdram, ctx)) return;
            return switch_to(rdram, ctx, 47);
        default: break;
        }
    }

    const uint16_t of = u16(rdram, o + W::kFlagsA);
    if (code != 15 && !(of & 0x01)) {
        // Two rolls split the near case: the first decides whether to act, the second chooses
        // between the 12/6 pair and state 1. The opponent's flag 0x04 blocks the pair and 0x02
        // blocks state 1, and a blocked choice drops to the closing. Distances from kNear up to
        // and including kFar13 also go there.
        if (perceived < f64(rdram, kNear)) {
            if (chance(rdram, ctx, by_byte(rdram, kNearFirst, kB37))) {
                if (chance(rdram, ctx, by_byte(rdram, kNearSecond, kB34))) {
                    if (!(of & 0x04)) {
                        // This is the per mille share of state 12 against 6, so code 16 picks 12
                        // in 850 of 1000 rolls and codes 17 and 18 in 600.
                        const int32_t p = code == 16 ? 850 : (code == 17 || code == 18) ? 600 : 200;
                        return switch_to(rdram, ctx, chance(rdram, ctx, p) ? 12 : 6);
                    }
                } else if (!(of & 0x02)) {
                    return switch_to(rdram, ctx, 1);
                }
            }
        } else if (perceived > f64(rdram, kFar13) && !(of & 0x04) && (u32(rdram, o + W::kWordA4) & 0x400) &&
                   chance(rdram, ctx, 300)) {
            return switch_to(rdram, ctx, 13);
        }
    }
    closing(rdram, ctx, z);
}
