// The game's single-precision sine and cosine (radians) called from a
// translated routine. They keep their argument at sp+0, so the caller holds
// a guest frame.
#pragma once

#include "game_code/game_functions.h"

GAME_DECL(80030E30); // cosine
GAME_DECL(80032080); // sine

namespace game_code {

inline float call_trig(uint8_t* rdram, zarnet_context* ctx, bool sine, float x) {
    ctx->f12.fl = x;
    if (sine) {
        GAME_CALL(80032080);
    } else {
        GAME_CALL(80030E30);
    }
    return ctx->f0.fl;
}

} // namespace game_code
