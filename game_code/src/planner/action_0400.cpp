// Action routine of selection bit 0x0400: the partner checks, the held
// direction toward the quadrant's reference point in wrestler state 138,
// the timing and interference checks, state 106 before a facing opponent,
// then the hand-over to the first routine's tail, the fallback and the
// closing chooser.
#include "planner_actions.hpp"

using namespace game_code::planner;

GAME_DECL(800FDB50);
GAME_DECL(800FE1DC);
GAME_DECL(801035DC);
GAME_DECL(80103B98);
GAME_DECL(80104148);
GAME_DECL(801042A4);
GAME_DECL(80104B3C);
GAME_DECL(80104F7C);
GAME_DECL(80107148);
GAME_DECL(8013F5B0);

namespace {

constexpr uint32_t kPointReach = 0x801552F0;        // double
constexpr uint32_t kDirectionButtons = 0x80153C90; // u16 by eight-way direction
constexpr uint32_t kPoint = 0x18;                  // (x, z) point in the frame
constexpr uint32_t kBuffer = 0x28;                 // 16-byte planar offset in the frame

} // namespace

GAME_FUNC(ovl_d, 80101110, 0x224) {
    Frame frame(ctx, 0x40);
    GAME_CALL(80104148);
    if (answered(ctx)) {
        GAME_CALL(801042A4);
        if (answered(ctx)) return;
    }
    if (option(rdram, 0x10000)) {
        GAME_CALL(80104B3C);
        if (answered(ctx)) return;
    }
    const uint32_t s = self(rdram), o = opponent(rdram), c = current(rdram);
    if (s16(rdram, s + W::kState) == 138) {
        const int32_t q = s16(rdram, c + C::kSelfQuadrant);
        if (double(f32(rdram, c + C::kPointDistances + 4 * uint32_t(q))) > f64(rdram, kPointReach)) {
            reference_point(rdram, q, frame.at(kPoint));
            args(ctx, kSelfPosition, frame.at(kPoint));
            GAME_CALL(8013F5B0);
            const int32_t v = int32_t(U32(ctx->r2));
            put16(rdram, c + C::kHeld, u16(rdram, kDirectionButtons + 2 * uint32_t(v)));
        }
        return;
    }
    GAME_CALL(80104F7C);
    if (answered(ctx)) return;
    GAME_CALL(801035DC);
    if (answered(ctx)) return;
    GAME_CALL(80103B98);
    if (answered(ctx)) return;
    if ((u8(rdram, o + W::kObject) & 0x01) && opponent_code(rdram) == 2 && faced(rdram, ctx, frame.at(kBuffer))) return;
    if (u8(rdram, o + W::kMeterFlags) & 0x04) {
        GAME_CALL(800FE1DC);
        if (answered(ctx)) return;
    }
    GAME_CALL(80107148);
    if (answered(ctx)) return;
    GAME_CALL(800FDB50);
}
