// The tails of the routine of selection bits 0x0001/0x0002 that other
// routines share: 106 before an opponent holding something and facing the
// self wrestler, and the choice of 112, 36/37 or 51/55 when the opponent's
// meter flag is up.
#include "planner_actions.hpp"

using namespace game_code::planner;

GAME_DECL(800FE1DC);
GAME_DECL(800FE9E4);

namespace {

constexpr uint32_t kChance112 = 0x80152724;  // s16 by b38, scaled
constexpr uint32_t kChanceTurn = 0x80152730; // s16 by b38
constexpr uint32_t kChance51 = 0x80152718;   // s16 by b37
constexpr uint32_t kFactors = 0x8015273C;    // f32 by the parameter block's byte +6
constexpr uint32_t kFar = 0x80155190;        // double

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
GAME_FUNC(ovl_d, 800FE1DC, 0x278) {
    Frame frame(ctx, 0x18);
    const uint32_t s = self(rdram), c = current(rdram);
    const auto done = [&](int32_t state) {
        switch_to(rdram, ctx, state);
        ctx->r2 = 1;
    };
    if (!chance(rdram, ctx, s32(rdram, c + C::kSkill))) {
        ctx->r2 = 0;
        return;
    }
    if ((selection(rdram) & 0x0400) && s16(rdram, c + C::kSelfSector) != s16(rdram, c + C::kOpponentSector) &&
        double(f32(rdram, c + C::kPerceivedDistance)) > f64(rdram, kFar)) {
        if (!(u8(rdram, s + W::kObject) & 0x01)) {
            const float factor = f32(rdram, kFactors + 4 * uint32_t(int32_t(s8(rdram, parameters(rdram) + 6))));
            const int32_t v = int16_t(int32_t(float(by_byte(rdram, kChance112, kB38)) * factor));
            if (chance(rdram, ctx, v)) return done(112);
        }
        if (chance(rdram, ctx, by_byte(rdram, kChanceTurn, kB38)) && !in_newest(rdram, 42, 5) &&
            !in_newest(rdram, 43, 5)) {
            return done(chance(rdram, ctx, 500) ? 36 : 37);
        }
    }
    if (u8(rdram, s + W::kControl) & 0x03) {
        ctx->r2 = 0;
        return;
    }
    if (chance(rdram, ctx, by_byte(rdram, kChance51, kB37))) return done(chance(rdram, ctx, 250) ? 51 : 55);
    ctx->r2 = 0;
}
