// Action routine of selection bits 0x0100/0x0200 and the timing check that
// it, the 0x0400 routine and a setup-4 routine run first: late in a counted
// match or past a reference time, a flagged wrestler turns to 36 or 37.
#include "planner_actions.hpp"

using namespace game_code::planner;

GAME_DECL(80104F7C);
GAME_DECL(80106B9C);

namespace {

constexpr uint32_t kLimitMode1 = 0x801527C8; // s16 by b38, shared with the 0x0004 routine
constexpr uint32_t kLimitMode2 = 0x801527D4;
constexpr uint32_t kDepthMode1 = 0x80155680; // doubles
constexpr uint32_t kDepthMode2 = 0x80155688;
constexpr uint32_t kReferenceTimes[2] = {0x801529A4, 0x801529B4}; // 3-byte clock entries by b38
constexpr uint32_t kChance112 = 0x801528D0;  // s16 by b38
constexpr uint32_t kChanceTurn = 0x801528DC; // s16 by b38
constexpr uint32_t kChanceNear = 0x801528E8; // s16 by b38
constexpr uint32_t kChanceSide = 0x801528F4; // s16 by b37
constexpr uint32_t kChanceHit = 0x80152900;  // s16 by b34
constexpr uint32_t kChance48 = 0x8015290C;   // s16 by b39
constexpr uint32_t kFactors = 0x80152914;    // f32 by the parameter block's byte +6
constexpr uint32_t kFarList = 0x801528A4;
constexpr uint32_t kNearList = 0x801528C4;
constexpr uint32_t kNear = 0x801552D8; // doubles
constexpr uint32_t kFar = 0x801552E0;

// The fixed true lets timing switch and report it in one statement.
bool switched(uint8_t* rdram, zarnet_context* ctx, int32_t state) {
    switch_to(rdram, ctx, state);
    return true;
}
// 36 when the chance with `per_mille` passes, else 37.
void turn(uint8_t* rdram, zarnet_context* ctx, int32_t per_mille) {
    switch_to(rdram, ctx, chance(rdram, ctx, per_mille) ? 36 : 37);
}

// True is returned only after a switch to 36 or 37. Each false leaves the state alone, so the
// calling routine can go on with its own choice.
bool timing(uint8_t* rdram, zarnet_context* ctx) {
    const uint32_t s = self(rdram);
    if (!(u8(rdram, s + W::kControl) & 0x08) || !(u16(rdram, s + W::kFlagsA) & 0x20)) return false;
    if (u16(rdram, s + W::kFlags68) & 0x01) return false;
    const uint8_t mode = u8(rdram, kModeByte);
    if (mode == 1 || mode == 2) {
        const int32_t count = s32(rdram, kCount);
        // d grows with the distance from the limit. With a limit of 6, a count of 8 gives d = 3
        // and a chance of 1000 / 3 = 333 per mille, a count of 10 gives d = 5 and no switch, and 6
        // or less gives the full 1000.
        int32_t d = count - by_byte(rdram, mode == 1 ? kLimitMode1 : kLimitMode2, kB38) + 1;
        if (d >= 5) return false;
        // Counts below the limit would make d zero or negative; raising it to 1 keeps the division
        // below valid.
        if (d <= 0) d = 1;
        // Under 3 the result is 37 with no draw and no look at the position.
        if (count < 3) return switched(rdram, ctx, 37);
        if (!chance(rdram, ctx, 1000 / d)) return false;
        if (double(f32(rdram, kSelfPosition + 8)) > f64(rdram, mode == 1 ? kDepthMode1 : kDepthMode2)) {
            return switched(rdram, ctx, 37);
        }
        turn(rdram, ctx, 500);
        return true;
    }
    if (mode != 0) return false;
    // Selection bit 0x0400 changes two things: meter bit 0x04 then blocks the check, and the final
    // turn is drawn with 1000 instead of 500 per mille for 36.
    const bool bit_10 = (selection(rdram) & 0x0400) != 0;
    if (bit_10 && (u8(rdram, s + W::kMeterFlags) & 0x04)) return false;
    // Each entry is 3 bytes long: with rule 0x100 and b38 at 2, e is 0x801529B4 + 6 = 0x801529BA.
    const uint32_t e = kReferenceTimes[rule(rdram, 0x100) ? 1 : 0] + 3 * uint32_t(int32_t(s8(rdram, kB38)));
    const uint32_t g = kClock + 3 * uint32_t(index_of(rdram, s));
    // The difference in 30-frame units.
    const int32_t x = 60 * (s8(rdram, g) - s8(rdram, e)) + (s8(rdram, g + 1) - s8(rdram, e + 1));
    // Only the first two bytes of each clock entry count. A clock of 3, 2 against a reference of
    // 2, 58 gives x = 60 - 56 = 4 and 700 per mille. At x = -9 the chance is 50, at 0 it is 500,
    // and from 10 on it is 1000 or more.
    if (x < -9 || !chance(rdram, ctx, 50 * x + 500)) return false;
    turn(rdram, ctx, bit_10 ? 1000 : 500);
    return true;
}


// State 1 unless the self wrestler holds an effect slot.
void one_unless_holding(uint8_t* rdram, zarnet_context* ctx) {
    // While holding nothing happens, and near_branch returns right after the call, so no state is
    // chosen.
    if (!(u8(rdram, self(rdram) + W::kObject) & 0x01)) switch_to(rdram, ctx, 1);
}

void near_branch(uint8_t* rdram, zarnet_context* ctx) {
    const uint32_t s = self(rdram), o = opponent(rdram);
    const int32_t k = opponent_code(rdram);
    const uint16_t of = u16(rdram, o + W::kFlagsA);
    // Once this test passes, the branch ends inside the block. An opponent with neither 0x08 nor
    // 0x10 set then leaves the self wrestler without a switch.
    if (k != 15 && !(of & 0x03) && chance(rdram, ctx, by_byte(rdram, kChanceNear, kB38))) {
        if (of & 0x08) return one_unless_holding(rdram, ctx);
        if (!(of & 0x10)) return;
        if (chance(rdram, ctx, by_byte(rdram, kChanceHit, kB34))) return switch_to(rdram, ctx, k == 16 ? 12 : 6);
        return one_unless_holding(rdram, ctx);
    }
    const int32_t base = by_byte(rdram, kChanceTurn, kB38);
    int32_t p;
    if (k == 8) {
        // Code 8 is settled here without using the base chance: the list when the opponent is
        // after someone else, otherwise 56 or 57.
        if (index_of(rdram, s) != s32(rdram, o + W::kOpponent)) return pick_from_list(rdram, ctx, kNearList);
        return switch_to(rdram, ctx, chance(rdram, ctx, by_byte(rdram, kChanceSide, kB37)) ? 56 : 57);
    } else if (k == 15 || k == 16 || k == 20) {
        // A base of 300 becomes 600 for these three codes and 150 for the remaining ones.
        p = 2 * base;
    } else {
        p = base / 2;
    }
    if (chance(rdram, ctx, p)) return turn(rdram, ctx, 500);
    pick_from_list(rdram, ctx, kNearList);
}

void far_branch(uint8_t* rdram, zarnet_context* ctx) {
    const uint32_t s = self(rdram), o = opponent(rdram), c = current(rdram);
    const uint16_t of = u16(rdram, o + W::kFlagsA);
    // Bit 0x10 must be set and both 0x01 and 0x04 clear: flags of 0x10 pass, 0x14 do not. The draw
    // comes last and is made only when the sectors and the distance fit.
    if ((of & 0x10) && !(of & 0x05) && s16(rdram, c + C::kSelfSector) == s16(rdram, c + C::kOpponentSector) &&
        double(f32(rdram, c + C::kPerceivedDistance)) > f64(rdram, kFar) &&
        chance(rdram, ctx, by_byte(rdram, kChanceSide, kB37))) {
        return switch_to(rdram, ctx, 13);
    }
    const bool holding = (u8(rdram, s + W::kObject) & 0x01) != 0;
    if (!holding) {
        int32_t p = factor_scaled(rdram, kChance112, kFactors);
        if (u16(rdram, s + W::kFlags68) & 0x01) p = 0;
        if ((u8(rdram, c + C::kFlags) & 0x20) && !partner_gate(rdram, ctx)) p = 0;
        if (chance(rdram, ctx, p)) return switch_to(rdram, ctx, 112);
    }
    // This draw is made even while holding, whereas 112 above and 48 below are then left out.
    if (chance(rdram, ctx, by_byte(rdram, kChanceTurn, kB38))) return turn(rdram, ctx, 500);
    if (!holding && chance(rdram, ctx, by_byte(rdram, kChance48, kB39))) return switch_to(rdram, ctx, 48);
    pick_from_list(rdram, ctx, kFarList);
}

} // namespace

// v0 = 1 when the timing check switched to 36 or 37.
GAME_FUNC(ovl_d, 80104F7C, 0x344) {
    Frame frame(ctx, 0x20);
    // r2 is written only after timing has returned, because the calls inside it may leave their
    // own results there.
    ctx->r2 = timing(rdram, ctx) ? 1 : 0;
}

GAME_FUNC(ovl_d, 8010057C, 0x654) {
    Frame frame(ctx, 0x28);
    GAME_CALL(80104F7C);
    // The short circuit keeps the pre-check from running after the timing check has already
    // switched.
    if (answered_one(ctx) || prechecked(rdram, ctx)) return;
    const uint32_t s = self(rdram), o = opponent(rdram);
    if ((u8(rdram, s + W::kControl) & 0x01) && (u8(rdram, o + W::kControl) & 0x02) &&
        (u8(rdram, o + W::kSwitch) & 0x02)) {
        return switch_to(rdram, ctx, 37);
    }
    const int32_t k = opponent_code(rdram);
    if (k == 26 || k == 27) {
        GAME_CALL(80106B9C);
        return;
    }
    // The context's skill value is used directly as the per mille. A failed draw ends in the far
    // list whatever the distance is.
    if (!chance(rdram, ctx, s32(rdram, current(rdram) + C::kSkill))) return pick_from_list(rdram, ctx, kFarList);
    if (u8(rdram, s + W::kControl) & 0x08) {
        if ((u8(rdram, s + W::kObject) & 0x01) && s8(rdram, kB38) == 3 && (u16(rdram, o + W::kFlagsA) & 0x08)) {
            return switch_to(rdram, ctx, 37);
        }
        if (u8(rdram, s + W::kMeterFlags) & 0x02) return turn(rdram, ctx, 500);
    }
    // A distance equal to the limit goes to the far branch.
    if (double(f32(rdram, current(rdram) + C::kPerceivedDistance)) < f64(rdram, kNear)) return near_branch(rdram, ctx);
    far_branch(rdram, ctx);
}
