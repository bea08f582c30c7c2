// What every wrestler state handler of the match overlay starts from: the
// current-wrestler block in a0, the stepped record from it, its sub-state,
// motion starts and the end-of-motion routine.
#pragma once

#include "match_flow/match_flow.hpp"

GAME_DECL(801409B0);

namespace game_code::match {

struct StateHandler {
    uint8_t* rdram;
    zarnet_context* ctx;
    uint32_t block, r;

    StateHandler(uint8_t* rd, zarnet_context* c) : StateHandler(rd, c, U32(c->r4)) {}
    // A handler entered in its middle, with the block in another register.
    StateHandler(uint8_t* rd, zarnet_context* c, uint32_t b)
        : rdram(rd), ctx(c), block(b), r(u32(rd, block + Block::kRecord)) {}

    int16_t sub() const { return s16(rdram, r + W::kSubState); }
    void set_sub(int32_t s) const { put16(rdram, r + W::kSubState, uint16_t(s)); }
    void next() const { set_sub(sub() + 1); }
    int16_t countdown() const { return s16(rdram, r + W::kFramesLeft); }
    bool running() const { return countdown() > 0; }
    void motion(int32_t m, int32_t parameter) const { start_motion(rdram, ctx, r, m, parameter); }
    void state(int32_t s) const { set_state(rdram, ctx, r, s); }
    // The end-of-motion routine with `flags`: true once the motion has ended.
    bool ended(uint32_t flags) const {
        args(ctx, block, flags);
        GAME_CALL(801409B0);
        return U32(ctx->r2) == 1;
    }
};

} // namespace game_code::match
