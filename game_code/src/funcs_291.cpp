// Action routine of selection bit 0x0020: states 6, 36, 42, 66 or 70 by
// the wrestlers' side numbers (+0x82), the perceived distance, a table
// chance and the self wrestler's planner-state history.
#include "planner_actions.hpp"

using namespace game_code::planner;

GAME_DECL(8010ABE4);

namespace {

constexpr uint32_t kSideChances = 0x80152924; // s16 by b38
constexpr uint32_t kNear = 0x801552E8;        // double

void tail_a(uint8_t* rdram, zarnet_context* ctx) {
    if (chance(rdram, ctx, 150)) switch_to(rdram, ctx, 66);
}
void tail_b(uint8_t* rdram, zarnet_context* ctx) {
    if (in_history(rdram, 42, 43)) return tail_a(rdram, ctx);
    switch_to(rdram, ctx, 36);
}
void tail_c(uint8_t* rdram, zarnet_context* ctx) {
    if (chance(rdram, ctx, 150)) return switch_to(rdram, ctx, 66);
    if (in_history(rdram, 42, 43)) return;
    switch_to(rdram, ctx, 36);
}

} // namespace

GAME_FUNC(ovl_d, 80100BD0, 0x540) {
    Frame frame(ctx, 24);
    const uint32_t s = self(rdram), o = opponent(rdram), c = current(rdram);
    const bool bit_3 = (u8(rdram, s + W::kControl) & 0x08) != 0;
    if (rule(rdram, 0x400) && bit_3) return switch_to(rdram, ctx, 36);
    if (prechecked(rdram, ctx)) return;
    const int32_t p = by_byte(rdram, kSideChances, kB38);
    // The table chance is drawn before the history is looked at.
    const auto chance_without_36_37 = [&] {
        return chance(rdram, ctx, p) && !in_history(rdram, 36, 37);
    };
    if (s16(rdram, s + W::kSector) != s16(rdram, o + W::kSector)) {
        if (chance_without_36_37()) return switch_to(rdram, ctx, 42);
        if (bit_3) switch_to(rdram, ctx, 36);
        return;
    }
    if (!(double(f32(rdram, c + C::kPerceivedDistance)) < f64(rdram, kNear))) {
        if (chance_without_36_37()) return switch_to(rdram, ctx, 42);
        return tail_c(rdram, ctx);
    }
    if (chance(rdram, ctx, 300)) return switch_to(rdram, ctx, 6);
    if ((u16(rdram, s + W::kFlagsA) & 0x10) && (u8(rdram, c + C::kFlags) & 0x20)) {
        GAME_CALL(8010ABE4);
        if (answered(ctx)) return switch_to(rdram, ctx, 70);
    }
    if (!chance(rdram, ctx, 300)) return tail_a(rdram, ctx);
    if (!chance_without_36_37()) return tail_b(rdram, ctx);
    switch_to(rdram, ctx, 42);
}
