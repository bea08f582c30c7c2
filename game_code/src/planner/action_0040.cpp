// Action routine of selection bit 0x0040: like the 0x0004 routine, two table
// chances and the opponent's situation, with a four-way direction split, the
// geometry choice of states 97/99, and states 42, 36 or 115 by the history.
#include "planner_actions.hpp"

using namespace game_code::planner;

GAME_DECL(801055CC);
GAME_DECL(80106A04);
GAME_DECL(801052C0);
GAME_DECL(80105338);
GAME_DECL(8010ABE4);

namespace {

constexpr uint32_t kChanceB = 0x80152800;    // s16 by b38
constexpr uint32_t kChanceA = 0x8015280C;    // s16 by b38
constexpr uint32_t kChanceOf59 = 0x80152818; // s16 by b39
constexpr uint32_t kClosingList = 0x801527F4;
// Doubles of the geometry choice.
constexpr uint32_t kDepthLimit = 0x801556C8;
constexpr uint32_t kPairFar = 0x801556D0;
constexpr uint32_t kPairFarFactor = 0x801556D8;
constexpr uint32_t kPairNear = 0x801556E0;
constexpr uint32_t kPairNearLimit = 0x801556E8;
constexpr uint32_t kPairFactor = 0x801556F0;
constexpr uint32_t kOtherFar = 0x801556F8;
constexpr uint32_t kOtherNear = 0x80155700;
constexpr uint32_t kOtherNearLimit = 0x80155708;
constexpr uint32_t kLastLimit = 0x80155710;

uint32_t permissions(const uint8_t* rdram) { return u32(rdram, parameters(rdram) + Param::kPermissions); }
bool self_flagged(const uint8_t* rdram) { return (u8(rdram, self(rdram) + W::kControl) & 0x08) != 0; }
bool marked_5(const uint8_t* rdram) { return (u8(rdram, current(rdram) + C::kFlags) & 0x20) != 0; }
// A zero mode byte makes this false whatever the count holds. The comparison is strict: with a
// bound of 5, a count of 4 passes and 5 does not.
bool late_in_count(const uint8_t* rdram, int32_t below) {
    return u8(rdram, kModeByte) != 0 && s32(rdram, kCount) < below;
}

// State 97 when parameter bit 15 is set and the opponent's first or second
// position float is within `limit` of 0.
bool near_test(uint8_t* rdram, zarnet_context* ctx, uint32_t limit) {
    if (!(permissions(rdram) & 0x8000)) return false;
    const double l = f64(rdram, limit);
    // One coordinate within the limit is enough. With a limit of 10, positions 3 and 50 pass,
    // while 10 and 50 fail because the comparison is strict.
    if (!(double(absolute_float(rdram, ctx, f32(rdram, kOpponentPosition))) < l) &&
        !(double(absolute_float(rdram, ctx, f32(rdram, kOpponentPosition + 4))) < l)) {
        return false;
    }
    switch_to(rdram, ctx, 97);
    return true;
}

// The ending shared by the table branches: 115 after 42/43, else 36 for a
// flagged self wrestler.
void history_ending(uint8_t* rdram, zarnet_context* ctx) {
    // When neither test holds, no state is switched to here and the calling routine simply ends.
    if (in_history(rdram, 42, 43)) return switch_to(rdram, ctx, 115);
    if (self_flagged(rdram)) switch_to(rdram, ctx, 36);
}

} // namespace

GAME_FUNC(ovl_d, 800FF168, 0x630) {
    Frame frame(ctx, 0x28);
    // This stands before the prechecks, so under rule 0x400 a flagged self wrestler goes to 36
    // without them being run.
    if (rule(rdram, 0x400) && self_flagged(rdram)) return switch_to(rdram, ctx, 36);
    if (prechecked(rdram, ctx)) return;
    if (rule(rdram, 0x04)) return closing_choice(rdram, ctx, kChanceOf59, kClosingList);
    const uint32_t s = self(rdram), o = opponent(rdram), c = current(rdram);
    // The partner gate is asked last, after both flag tests have passed.
    if (marked_5(rdram) && !(u8(rdram, o + W::kControl) & 0x08) && partner_gate(rdram, ctx)) {
        return switch_to(rdram, ctx, 42);
    }
    const int32_t code = opponent_code(rdram);
    if (code == 43) {
        GAME_CALL(80106A04);
        if (answered_one(ctx)) return;
    }
    if (marked_5(rdram)) {
        GAME_CALL(8010ABE4);
        if (answered(ctx)) return switch_to(rdram, ctx, 70);
    }
    if (!option(rdram, 0x400) && self_flagged(rdram) && late_in_count(rdram, 5)) return switch_to(rdram, ctx, 36);
    GAME_CALL(801052C0);
    const int32_t r = int32_t(U32(ctx->r2));
    int32_t a = by_byte(rdram, kChanceA, kB38) + (rule(rdram, 0x100) ? 150 : 0);
    int32_t b = by_byte(rdram, kChanceB, kB38);
    // m is the permission bit that must be set before 80105338 is tried below; code 15 swaps it
    // for 0x100.
    uint32_t m = 0x80;
    if (!chance(rdram, ctx, s32(rdram, c + C::kSkill))) return history_ending(rdram, ctx);
    // With differing directions b is not used and a is rolled at its full value, because the
    // halving for codes 17 and 18 comes later.
    if (!same_direction(rdram)) {
        if (chance(rdram, ctx, a) && !in_history(rdram, 36, 37)) return switch_to(rdram, ctx, 42);
        if (self_flagged(rdram) || (marked_5(rdram) && partner_gate(rdram, ctx))) return switch_to(rdram, ctx, 36);
        // The self flag was just found clear, so the ending can add only 115 here.
        return history_ending(rdram, ctx);
    }
    switch (code) {
    case 15:
        if (r == 1) b += 200;
        m = 0x100;
        break;
    case 16:
        if (r == 1) b += 300;
        break;
    case 20:
        if (chance(rdram, ctx, by_byte(rdram, kChanceOf59, kB39)) && !(u8(rdram, s + W::kMeterFlags) & 0x04)) {
            return switch_to(rdram, ctx, 59);
        }
        if (r == 1) b += 300;
        break;
    case 17:
    case 18:
        // The average pulls b toward 200 * r: with r = 1, b = 400 falls to 300 while b = 100 rises
        // to 150.
        b = (b + 200 * r) / 2, a = a / 2;
        break;
    default: b = (b + 200 * r) / 2; break;
    }
    if (chance(rdram, ctx, b)) {
        // An even roll picks which routine is tried, and the other one is not used as a
        // substitute. If nothing answers with 1, the roll for 42 follows.
        if (chance(rdram, ctx, 500)) {
            GAME_CALL(801055CC);
            if (answered_one(ctx)) return;
        } else if (permissions(rdram) & m) {
            GAME_CALL(80105338);
            if (answered_one(ctx)) return;
        }
    }
    if (chance(rdram, ctx, a) && !in_history(rdram, 36, 37)) return switch_to(rdram, ctx, 42);
    history_ending(rdram, ctx);
}

// v0 = 1 after switching to 97 or 99 by the wrestlers' positions along the
// self wrestler's four-way direction.
GAME_FUNC(ovl_d, 801055CC, 0x380) {
    Frame frame(ctx, 0x20);
    // This zero serves the early returns. Later exits write r2 again, so the result does not
    // depend on what the calls in between left there.
    ctx->r2 = 0;
    const uint32_t c = current(rdram);
    if (self_flagged(rdram) && late_in_count(rdram, 4)) return;
    if (double(f32(rdram, kOpponentPosition + 8)) > f64(rdram, kDepthLimit) || !same_direction(rdram)) return;
    // An odd sector compares the second position floats and an even one the first, so sector 3
    // uses offset 4 and sector 2 uses offset 0.
    const uint32_t along = (s16(rdram, c + C::kSelfSector) & 1) ? 4 : 0;
    const double d =
        double(absolute_float(rdram, ctx, f32(rdram, kSelfPosition + along) - f32(rdram, kOpponentPosition + along)));
    const double h = double(s16(rdram, c + C::kOpponentExtra));
    // The result is written after the switch so that the state change cannot overwrite it.
    const auto done = [&](int32_t state) {
        switch_to(rdram, ctx, state);
        ctx->r2 = 1;
    };
    const auto last = [&] { ctx->r2 = near_test(rdram, ctx, kLastLimit) ? 1 : 0; };
    const int32_t code = opponent_code(rdram);
    if (code == 15 || code == 16 || code == 20) {
        // A far opponent gives 99 only if h also exceeds the scaled distance and the permission
        // bit is set. Otherwise control goes on to the second comparison of h, as it does for a
        // middle distance.
        if (d > f64(rdram, kPairFar)) {
            if (h > d * f64(rdram, kPairFarFactor) && (permissions(rdram) & 0x10000)) return done(99);
        } else if (d < f64(rdram, kPairNear) && near_test(rdram, ctx, kPairNearLimit)) {
            ctx->r2 = 1;
            return;
        }
        // h must exceed a share of the distance before the last limit is tried: with d = 100 and a
        // factor of 0.5, h has to be above 50.
        if (!(h > d * f64(rdram, kPairFactor))) {
            ctx->r2 = 0;
            return;
        }
        return last();
    }
    // The remaining codes do not look at h. A far opponent without permission for 99 still gets
    // the last test for 97.
    if (d > f64(rdram, kOtherFar)) {
        if (permissions(rdram) & 0x10000) return done(99);
    } else if (d < f64(rdram, kOtherNear)) {
        if (!(permissions(rdram) & 0x8000)) {
            ctx->r2 = 0;
            return;
        }
        // A miss at this limit is not final, since the closing call tests the same positions
        // against kLastLimit.
        if (near_test(rdram, ctx, kOtherNearLimit)) {
            ctx->r2 = 1;
            return;
        }
    }
    last();
}
