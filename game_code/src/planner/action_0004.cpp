// Action routine of selection bit 0x0004: state 43 by two table chances
// that parameter bytes index and both wrestlers' flags scale, the
// situation-driven list picks, state 54, and the closing choice of 59 or a
// threshold list.
#include "planner_actions.hpp"

using namespace game_code::planner;

GAME_DECL(80106A04);
GAME_DECL(801052C0);
GAME_DECL(8010A0DC);
GAME_DECL(8010A2F0);

namespace {

// Signed halfword tables by parameter byte (no bound check: the bytes come
// from the wrestler's parameter block).
constexpr uint32_t kLimitMode1 = 0x801527C8; // by b38
constexpr uint32_t kChanceB = 0x801527CC;    // by b38
constexpr uint32_t kLimitMode2 = 0x801527D4; // by b38
constexpr uint32_t kChanceA = 0x801527D8;    // by b38
constexpr uint32_t kChanceOf54 = 0x801527E4; // by b36
constexpr uint32_t kChanceOf59 = 0x801527EC; // by b39
constexpr uint32_t kClosingList = 0x801527B8;
constexpr uint32_t kOwnScale = 0x801551D8;   // doubles
constexpr uint32_t kOtherScale = 0x801551E0;
constexpr uint32_t kNear54 = 0x80155210;

// The picker takes the self wrestler's index as its argument. The routine below stops on a true
// result and carries on with its later choices on a false one.
bool pick_by_index(uint8_t* rdram, zarnet_context* ctx, bool second) {
    args(ctx, uint32_t(index_of(rdram, self(rdram))));
    if (second) {
        GAME_CALL(8010A2F0);
    } else {
        GAME_CALL(8010A0DC);
    }
    return answered(ctx);
}
bool history_test(const uint8_t* rdram) { return in_history(rdram, 36, 37); }

} // namespace

GAME_FUNC(ovl_d, 800FEAA0, 0x6C8) {
    Frame frame(ctx, 0x28);
    if (prechecked(rdram, ctx)) return;
    if (rule(rdram, 0x04)) return closing_choice(rdram, ctx, kChanceOf59, kClosingList);
    const uint32_t s = self(rdram), o = opponent(rdram), c = current(rdram);
    // With control bit 0x08 clear on both wrestlers the tables are not consulted: the state is 43
    // at once, or an even roll between 51 and 35 when a low bit of the partner copy is set.
    if (!(u8(rdram, s + W::kControl) & 0x08) && !(u8(rdram, o + W::kControl) & 0x08)) {
        if (!(u8(rdram, s + W::kPartnerCopy) & 0x03)) return switch_to(rdram, ctx, 43);
        return switch_to(rdram, ctx, chance(rdram, ctx, 500) ? 51 : 35);
    }
    const int32_t i = index_of(rdram, s);
    if (option(rdram, 0x200)) {
        // Every other slot marked, in use or not.
        int marked = 0;
        for (int32_t k = 0; k < 4; ++k) {
            if (k != i && (u16(rdram, record_of(k) + W::kFlagsA) & 0x20)) ++marked;
        }
        // Three is the highest possible count because the own slot is skipped, so one unmarked
        // slot is enough to leave this path. A recent 36 or 37 also sends control on to the table
        // chances.
        if (marked == 3 && !history_test(rdram)) return switch_to(rdram, ctx, 43);
    }
    // From here a is the chance of state 43 and b the chance of the index picks. The bonus of 150
    // goes in before the scaling, so the factors below apply to it too.
    int32_t a = by_byte(rdram, kChanceA, kB38) + (rule(rdram, 0x100) ? 150 : 0);
    int32_t b = by_byte(rdram, kChanceB, kB38);
    if (u8(rdram, s + W::kMeterFlags) & 0x04) {
        a = scaled(a, f64(rdram, kOwnScale)), b = scaled(b, f64(rdram, kOwnScale));
    }
    if (u8(rdram, o + W::kMeterFlags) & 0x04) {
        a = scaled(a, f64(rdram, kOtherScale)), b = scaled(b, f64(rdram, kOtherScale));
    }
    const int32_t code = opponent_code(rdram);
    if (code == 43) {
        GAME_CALL(80106A04);
        if (U32(ctx->r2) == 1) return;
    }
    // The result is copied out of r2 right away because later calls return through the same
    // register.
    GAME_CALL(801052C0);
    const int32_t r = int32_t(U32(ctx->r2));
    if (!chance(rdram, ctx, s32(rdram, c + C::kSkill))) return closing_choice(rdram, ctx, kChanceOf59, kClosingList);
    switch (code) {
    case 11:
        // Zeroing both chances means that when 54 is refused, the shared rolls below run with 0
        // instead of the table values.
        a = 0, b = 0;
        if (s32(rdram, o + W::kOpponent) == i &&
            double(f32(rdram, c + C::kPerceivedDistance)) < f64(rdram, kNear54) &&
            chance(rdram, ctx, by_byte(rdram, kChanceOf54, kB36))) {
            return switch_to(rdram, ctx, 54);
        }
        break;
    case 15:
        // The raised b stays in force after the switch, so a failed roll or pick here gets a
        // second roll there. A table value of 300 with r = 1 is rolled as 500 both times.
        if (r == 1) b += 200;
        if (chance(rdram, ctx, b) && pick_by_index(rdram, ctx, false)) return;
        break;
    case 16:
    case 20:
        if (r == 1) b += 300;
        if (chance(rdram, ctx, b) && pick_by_index(rdram, ctx, true)) return;
        break;
    case 17:
    case 18:
        // This averages b with 200 * r: b = 300 gives 250 for r = 1 and 150 for r = 0. The default
        // case does the same but leaves a whole.
        b = (b + 200 * r) / 2, a = a / 2;
        break;
    default: b = (b + 200 * r) / 2; break;
    }
    if (chance(rdram, ctx, b)) {
        // About three times in ten 80105950 is tried first, and a result other than 1 still leads
        // to the index pick.
        if (chance(rdram, ctx, 300)) {
            args(ctx, 2);
            GAME_CALL(80105950);
            if (U32(ctx->r2) == 1) return;
        }
        if (pick_by_index(rdram, ctx, true)) return;
    }
    const uint8_t mode = u8(rdram, kModeByte);
    // In modes 1 and 2 the count has to exceed the table limit for 43 to stay possible. With a
    // limit of 5, a count of 5 clears a and a count of 6 keeps it.
    if (mode == 1 && !(s32(rdram, kCount) > by_byte(rdram, kLimitMode1, kB38))) a = 0;
    if (mode == 2 && !(s32(rdram, kCount) > by_byte(rdram, kLimitMode2, kB38))) a = 0;
    if (chance(rdram, ctx, a) && !history_test(rdram)) return switch_to(rdram, ctx, 43);
    closing_choice(rdram, ctx, kChanceOf59, kClosingList);
}
