// The last three action routines of match setup 4 (bits 0x2000, 0x4000,
// 0x8000) and the fallback that the 0x8000 and 0x0400 routines try before
// the closing chooser: 112, 48, 50, 51 or 36/37 by distance and direction.
#include "planner_actions.hpp"

using namespace game_code::planner;

GAME_DECL(800FDB50);
GAME_DECL(800FE1DC);
GAME_DECL(80106B9C);
GAME_DECL(80107148);
GAME_DECL(8010ABE4);
GAME_DECL(80148610);

namespace {

constexpr uint32_t kNearChance = 0x80152590;   // s16 by b37
constexpr uint32_t kSecondChance = 0x8015259C; // s16 by b34
constexpr uint32_t kReachChances = 0x801525A8; // s16 by b35
constexpr uint32_t kChanceOf59 = 0x801525B0;   // s16 by b39
constexpr uint32_t kFactors = 0x801525B8;      // f32 by the parameter block's byte +6
constexpr uint32_t kDefaultList = 0x8015257C;
constexpr uint32_t kBuffer = 0x18; // the 16-byte planar offset in the routines' frames

// False without the mark, and then 80148610 is not called. With it, the case holds only if that
// call does not answer and the self index is 2 or 3.
bool partner_case(uint8_t* rdram, zarnet_context* ctx, const View& v) {
    if (!(u8(rdram, v.c + C::kFlags) & 0x20)) return false;
    args(ctx, v.s);
    GAME_CALL(80148610);
    return !answered(ctx) && (index_of(rdram, v.s) & 2);
}
// The common opening: state 45 while the self wrestler's flag 0x01 is set,
// else the shared pre-check. True when either of them decided.
bool decided_early(uint8_t* rdram, zarnet_context* ctx, const View& v) {
    if (u16(rdram, v.s + W::kFlags68) & 0x01) {
        switch_to(rdram, ctx, 45);
        return true;
    }
    return prechecked(rdram, ctx);
}

// 112 by chance s, else 59 by chance t, neither tried while holding;
// `otherwise` (the default list when negative) when held or both fail.
void far_choice(uint8_t* rdram, zarnet_context* ctx, const View& v, int32_t s, int32_t t, int32_t otherwise) {
    // The second draw happens only after the first has failed. With s = 300 and t = 200, 112 comes
    // up in 30 percent of the cases, 59 in 14 and the last choice in 56.
    if (!v.holding) {
        if (chance(rdram, ctx, s)) return switch_to(rdram, ctx, 112);
        if (chance(rdram, ctx, t)) return switch_to(rdram, ctx, 59);
    }
    if (otherwise < 0) return pick_from_list(rdram, ctx, kDefaultList);
    switch_to(rdram, ctx, otherwise);
}

// The fallback's choice once its distance test passed; `half` halves
// every chance but the one of state 50.
void fallback_choice(uint8_t* rdram, zarnet_context* ctx, bool half) {
    // Integer division drops the remainder, so 25 becomes 12 when halved.
    const auto p = [half](int32_t v) { return half ? v / 2 : v; };
    // Holding skips 112 and 48 but leaves 36, 37, 50 and the list open.
    if (!(u8(rdram, self(rdram) + W::kObject) & 0x01)) {
        if (chance(rdram, ctx, p(factor_scaled(rdram, 0x80152C54, 0x80152C80)))) return switch_to(rdram, ctx, 112);
        if (chance(rdram, ctx, p(by_byte(rdram, 0x80152C78, kB39)))) return switch_to(rdram, ctx, 48);
    }
    if (chance(rdram, ctx, p(by_byte(rdram, 0x80152C60, kB38)))) {
        return switch_to(rdram, ctx, chance(rdram, ctx, 500) ? 36 : 37);
    }
    if (chance(rdram, ctx, by_byte(rdram, 0x80152C6C, kB38))) return switch_to(rdram, ctx, 50);
    // The list closes the chain, so the function does not return without a switch or a list pick;
    // 80107148 relies on that when it reports 1.
    pick_from_list(rdram, ctx, 0x80152C40);
}

} // namespace

// Bit 0x2000.
GAME_FUNC(ovl_d, 80102970, 0x45C) {
    Frame frame(ctx, 0x28);
    const View v = view_of(rdram);
    if (decided_early(rdram, ctx, v)) return;
    // The partner case can end in 134 or 70, but without either the routine goes on to its
    // ordinary choice. The 0x8000 routine instead ends inside its own partner block.
    if (partner_case(rdram, ctx, v)) {
        if (double(f32(rdram, kSelfPosition + 8)) > f64(rdram, 0x801554E8)) return switch_to(rdram, ctx, 134);
        GAME_CALL(8010ABE4);
        if (answered(ctx)) return switch_to(rdram, ctx, 70);
    }
    if (!skill_passes(rdram, ctx)) return pick_from_list(rdram, ctx, kDefaultList);
    // Both chances are read up front since they serve twice: in full for different directions and
    // halved at the end.
    const int32_t s = factor_scaled(rdram, 0x80152974, kFactors), t = by_byte(rdram, kChanceOf59, kB39);
    if (!same_direction(rdram)) return far_choice(rdram, ctx, v, s, t, 39);
    const int32_t code = opponent_code(rdram);
    if (code == 8 && v.perceived < f64(rdram, 0x801554F0) && chance(rdram, ctx, by_byte(rdram, kReachChances, kB35))) {
        return switch_to(rdram, ctx, 7);
    }
    // Only code 26 is handed over here; 27 goes on through the distance tests.
    if (code == 26) {
        GAME_CALL(80106B9C);
        return;
    }
    if (v.perceived < f64(rdram, 0x801554F8) && !(v.of & 0x01) && chance(rdram, ctx, by_byte(rdram, kNearChance, kB37))) {
        // If the draw fails or bit 0x04 is set, state 1 is tried next. Should bit 0x02 bar that as
        // well, control goes on to the distance test below.
        if (chance(rdram, ctx, by_byte(rdram, kSecondChance, kB34)) && !(v.of & 0x04)) {
            return switch_to(rdram, ctx, chance(rdram, ctx, 500) ? 12 : 6);
        }
        if (!(v.of & 0x02)) return switch_to(rdram, ctx, 1);
    }
    if (!(v.perceived > f64(rdram, 0x80155500))) return pick_from_list(rdram, ctx, kDefaultList);
    // These are new draws from the same two tables as in the near block, so a failure there does
    // not carry over.
    if (chance(rdram, ctx, by_byte(rdram, kNearChance, kB37)) &&
        chance(rdram, ctx, by_byte(rdram, kSecondChance, kB34)) && !(v.of & 0x04)) {
        return switch_to(rdram, ctx, 13);
    }
    // Chances are half of those for different directions, for example 150 instead of 300, and the
    // -1 selects the default list in place of a fixed state.
    far_choice(rdram, ctx, v, s / 2, t / 2, -1);
}

// Bit 0x4000.
GAME_FUNC(ovl_d, 80102DCC, 0x490) {
    Frame frame(ctx, 0x28);
    const View v = view_of(rdram);
    if (decided_early(rdram, ctx, v)) return;
    // This step toward 45 comes before the skill test, so 45 can be chosen even when that test
    // would fail.
    if (!rule(rdram, 0x404)) {
        int32_t a = by_byte(rdram, 0x8015298C, kB38) + (rule(rdram, 0x100) ? 150 : 0);
        // The two meter factors are applied one after the other when both bits are set, and each
        // product is cut to a whole number.
        if (u8(rdram, v.s + W::kMeterFlags) & 0x04) a = int32_t(double(a) * f64(rdram, 0x80155508));
        if (u8(rdram, v.o + W::kMeterFlags) & 0x04) a = int32_t(double(a) * f64(rdram, 0x80155510));
        // Must follow the scaling: the hold replaces the computed chance with 1000 whatever the
        // table, the rule and the meters gave.
        if (v.holding) a = 1000;
        if (chance(rdram, ctx, a)) return switch_to(rdram, ctx, 45);
    }
    if (!skill_passes(rdram, ctx)) return pick_from_list(rdram, ctx, kDefaultList);
    const int32_t s = factor_scaled(rdram, 0x80152980, kFactors), t = by_byte(rdram, kChanceOf59, kB39);
    if (!same_direction(rdram)) return far_choice(rdram, ctx, v, s, t, 38);
    const int32_t code = opponent_code(rdram);
    // The chance is drawn before the distance is compared, the reverse of the 0x2000 routine, so a
    // draw is made for code 8 at any distance.
    if (code == 8 && chance(rdram, ctx, by_byte(rdram, kReachChances, kB35)) &&
        v.perceived < f64(rdram, 0x80155518)) {
        return switch_to(rdram, ctx, v.holding && s8(rdram, kB38) == 3 ? 54 : 7);
    }
    if (code == 11 && v.perceived < f64(rdram, 0x80155520)) return switch_to(rdram, ctx, 54);
    // Every path within this limit returns: the list for a hold or for opponent bits 0x01 or 0x04,
    // then 6 under a second distance limit and two draws, and 98 for the rest.
    if (v.perceived < f64(rdram, 0x80155528)) {
        if ((v.of & 0x05) || v.holding) return pick_from_list(rdram, ctx, kDefaultList);
        if (v.perceived < f64(rdram, 0x80155530) && chance(rdram, ctx, by_byte(rdram, kNearChance, kB37)) &&
            chance(rdram, ctx, by_byte(rdram, kSecondChance, kB34))) {
            return switch_to(rdram, ctx, 6);
        }
        return switch_to(rdram, ctx, 98);
    }
    far_choice(rdram, ctx, v, s / 2, t / 2, -1);
}

// Bit 0x8000.
GAME_FUNC(ovl_d, 8010325C, 0x300) {
    Frame frame(ctx, 0x30);
    const View v = view_of(rdram);
    if (decided_early(rdram, ctx, v)) return;
    if (partner_case(rdram, ctx, v)) {
        const uint32_t q = u32(rdram, kOpponentsPartner);
        // All of these tests must hold for the partner block to apply. It then ends the routine
        // even when neither 134 nor 70 is chosen; otherwise the choice below goes on as usual.
        if ((u8(rdram, v.o + W::kControl) & 0x08) && s32(rdram, v.o + W::kOpponent) != index_of(rdram, v.s) &&
            (u16(rdram, q + W::kFlagsA) & 0x10) && (u16(rdram, q + W::kSector) & 0x02)) {
            if (double(f32(rdram, kSelfPosition + 8)) > f64(rdram, 0x80155538)) return switch_to(rdram, ctx, 134);
            GAME_CALL(8010ABE4);
            if (answered(ctx)) switch_to(rdram, ctx, 70);
            return;
        }
    }
    const int32_t code = opponent_code(rdram);
    int32_t p = by_byte(rdram, 0x80152998, kB38);
    // Halved for these three codes, so a table value of 250 gives 125 per mille for state 39.
    if (code == 15 || code == 16 || code == 20) p = int16_t(p / 2);
    // The draw stands last and is made only when the meter bit is clear and the history has no 44.
    if (!(u8(rdram, v.s + W::kMeterFlags) & 0x04) && !in_history(rdram, 44) && chance(rdram, ctx, p)) {
        return switch_to(rdram, ctx, 39);
    }
    // The 16-byte buffer runs from 0x18 to 0x28, inside the 0x30 bytes asked for above; a smaller
    // frame would no longer hold it.
    if ((u8(rdram, v.o + W::kObject) & 0x01) && code == 2 && faced(rdram, ctx, frame.at(kBuffer))) return;
    if (u8(rdram, v.o + W::kMeterFlags) & 0x04) {
        GAME_CALL(800FE1DC);
        if (answered(ctx)) return;
    }
    // The fallback runs after the special cases and before 800FDB50, which is reached only when
    // the fallback reports no choice.
    GAME_CALL(80107148);
    if (answered_one(ctx)) return;
    GAME_CALL(800FDB50);
}

// v0 = 1 when it switched (or picked from its list).
GAME_FUNC(ovl_d, 80107148, 0x350) {
    Frame frame(ctx, 0x28);
    ctx->r2 = 0;
    if (!skill_passes(rdram, ctx)) {
        // Set again because the skill test may have left its own result in r2, and the caller
        // reads that register as the answer.
        ctx->r2 = 0;
        return;
    }
    const uint32_t c = current(rdram);
    const double d = double(f32(rdram, c + C::kPerceivedDistance));
    const int32_t g = s16(rdram, c + C::kSelfSector), h = s16(rdram, c + C::kOpponentSector);
    // Equal sectors use their own distance limit and halved chances. In both branches a distance
    // that is not above the limit returns 0 without a draw.
    if (g == h) {
        if (!(d > f64(rdram, 0x80155820))) {
            ctx->r2 = 0;
            return;
        }
        fallback_choice(rdram, ctx, true);
    } else {
        if (!(d > f64(rdram, 0x80155818))) {
            ctx->r2 = 0;
            return;
        }
        // The XOR with 2 pairs sector 0 with 2 and 1 with 3: for g = 1 only h = 3 fits. Both
        // wrestlers also need flag 0x01 for 51; otherwise the choice is made with full chances.
        if ((u16(rdram, self(rdram) + W::kFlags68) & 0x01) && (u16(rdram, opponent(rdram) + W::kFlags68) & 0x01) &&
            h == (g ^ 2)) {
            switch_to(rdram, ctx, 51);
        } else {
            fallback_choice(rdram, ctx, false);
        }
    }
    // Written last, after the calls that switch or pick, so that their results in r2 cannot hide
    // the answer.
    ctx->r2 = 1;
}
