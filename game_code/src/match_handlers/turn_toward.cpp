// Turn-toward wrestler state handlers of the match overlay: the wrestler
// picks a direction code, turns toward a heading while the shared pad step
// runs, and changes state once that step reports an end. Also the placement
// of a pair of records one behind the other that the match flow uses.
#include "handler_access.hpp"

using namespace game_code::match;

GAME_DECL(800F9494);
GAME_DECL(80142F64);
GAME_DECL(801509CC);
GAME_DECL(8013F6E0);
GAME_DECL(8013F564);

namespace {

constexpr uint32_t kFourWayHeadings = 0x80153C10; // s32 heading by direction code 0-3
constexpr uint32_t kFourWaySteps = 0x80153C50;    // u16 pad-step parameter by code 0-3
constexpr uint32_t kEightWaySteps = 0x80153C90;   // u16 pad-step parameter by code 0-7
constexpr int32_t kTurnLimit = 341;

struct Turning : StateHandler {
    using StateHandler::StateHandler;

    int16_t code() const { return s16(rdram, r + W::kSavedSector); }
    void set_code(int32_t d) const { put16(rdram, r + W::kSavedSector, uint16_t(d)); }
    int32_t body_code() const { return sector_of(rdram, ctx, r + W::kBody); }
    void turn_to(int32_t heading, uint32_t flags) const {
        args(ctx, r, uint32_t(heading), kTurnLimit, flags);
        GAME_CALL(800F9494);
    }
    uint32_t pad_step(uint32_t table) const {
        const uint16_t parameter = u16(rdram, table + 2 * uint32_t(int32_t(code())));
        args(ctx, block, parameter, 0, u32(rdram, block + Block::kDistance));
        GAME_CALL(80142F64);
        return U32(ctx->r2);
    }
    int32_t code_heading() const { return s32(rdram, kFourWayHeadings + 4 * uint32_t(int32_t(code()))); }
    uint16_t four_way_parameter() const { return u16(rdram, kFourWaySteps + 2 * uint32_t(int32_t(code()))); }
};

} // namespace

// Turns toward the opponent; the direction code is the eight-way code of the
// wrestler's place seen from the arena's centre, facing inward.
GAME_FUNC(ovl_d, 801327C0, 0xEC) {
    const Turning h(rdram, ctx);
    if (h.sub() != 0 && h.sub() != 1) return;
    or16(rdram, h.r + W::kFlagsA, 0x0001);
    args(ctx, h.r);
    GAME_CALL(801509CC);
    switch (h.sub()) {
    case 0: {
        ctx->f12.fl = f32(rdram, h.r + W::kPosX);
        ctx->f14.fl = f32(rdram, h.r + W::kPosZ);
        GAME_CALL(8013F6E0);
        args(ctx, U32(ctx->r2));
        GAME_CALL(8013F564);
        h.set_code(int32_t(U32(ctx->r2)));
        h.next();
        break;
    }
    case 1:
        h.turn_to(s32(rdram, h.block + Block::kHeading), 0x200);
        if (h.pad_step(kEightWaySteps) != 0) {
            h.set_code(h.body_code());
            h.state(120);
        }
        break;
    default: break;
    }
}

// Turns toward the heading of the four-way code of the wrestler's body point.
GAME_FUNC(ovl_d, 801328AC, 0xD0) {
    const Turning h(rdram, ctx);
    if (h.sub() != 0 && h.sub() != 1) return;
    or16(rdram, h.r + W::kFlagsA, 0x0001);
    switch (h.sub()) {
    case 0:
        h.set_code(h.body_code());
        h.next();
        break;
    case 1:
        h.turn_to(h.code_heading(), 0);
        if ((h.pad_step(kFourWaySteps) & 0xFFFF) != 0) h.state(119);
        break;
    default: break;
    }
}

// As 801328AC with the direction code brought to one of two sides by the
// wrestler's index, and an end only for the bits of the step's parameter.
GAME_FUNC(ovl_d, 8013297C, 0x124) {
    const Turning h(rdram, ctx);
    switch (h.sub()) {
    case 0: {
        int32_t d = h.body_code();
        if (s32(rdram, h.block + Block::kIndex) == 2) {
            if (d == 0) d = 3;
            else if (d == 1) d = 2;
        } else {
            if (d == 2) d = 1;
            else if (d == 3) d = 0;
        }
        h.set_code(d);
        h.next();
        break;
    }
    case 1: {
        h.turn_to(h.code_heading(), 0);
        const uint16_t parameter = h.four_way_parameter();
        if ((h.pad_step(kFourWaySteps) & parameter) != 0) h.state(119);
        break;
    }
    default: break;
    }
}

// Puts record B on its body point shifted by a fixed offset along its
// heading, then record A further ahead of B along the same heading.
GAME_FUNC(ovl_d, 8012F734, 0x90) {
    const uint32_t a = arg_of(ctx, 0), b = arg_of(ctx, 1);
    Frame frame(ctx, 56);
    const uint32_t near = frame.at(0x18), far = frame.at(0x28);
    putf(rdram, near, 1.43f);
    putf(rdram, near + 8, 27.77f);
    putf(rdram, far, 0.0f);
    putf(rdram, far + 8, 73.5f);
    const int32_t heading = s32(rdram, b + W::kFacing);
    rotate_point(rdram, ctx, b + W::kBody, near, heading, b + W::kPosX);
    rotate_point(rdram, ctx, b + W::kPosX, far, heading, a + W::kPosX);
}
