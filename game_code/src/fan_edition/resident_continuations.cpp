// The colour-scaling switch and two continuation blocks that the fan edition
// placed in the resident segment: the first front-end scene enters them with
// its own registers live, and they jump on into the scene overlays by address.
#include "game_code/game_functions.h"
#include "guest.hpp"

using namespace game_code::guest;

namespace {

constexpr uint32_t kColourScaling = 0x8003FDB0;
constexpr uint32_t kMotionHeaders = 0x800707C0; // 4 bytes per motion file from 6800 on
constexpr uint32_t kMatchSetup = 0x800B5D14;
constexpr uint32_t kSceneValue = 0x80119178;
constexpr int32_t kFirstMotion = 6800;
constexpr int32_t kLastHeldFrame = 71;

} // namespace

// a0 (low 16 bits) 0: palettes are scaled when loaded; anything else turns
// that off. v0 = 1.
GAME_FUNC(main_1050, 80015D14, 0x28) {
    put16(rdram, kColourScaling, (U32(ctx->r4) & 0xFFFF) == 0 ? 1 : 0);
    ctx->r2 = 1;
}

// v0 motion file, v1 and s3 pick other files, s2 scene record, t1 frame:
// holds the figure at the frame while it is inside the motion and at most 71.
GAME_FUNC(main_1050, 80014FC8, 0x4C) {
    if (ctx->r3 != 0) ctx->r2 = 12615;
    uint32_t offset;
    if (ctx->r19 != 0) {
        ctx->r2 = 12640;
        offset = 50560;
    } else {
        offset = 4 * U32(ctx->r2);
    }
    ctx->r8 = S32(u32(rdram, kMotionHeaders) + offset);
    // Halfword +2 of the file's header entry.
    ctx->r10 = s16(rdram, U32(ctx->r8) - uint32_t(4 * kFirstMotion - 2));
    const int32_t frame = int32_t(U32(ctx->r9)), length = int32_t(U32(ctx->r10));
    if (frame < length) {
        ctx->r3 = 130;
        if (frame <= kLastHeldFrame) {
            const uint32_t record = U32(ctx->r18);
            put16(rdram, record + 0x2FE, 130);
            put16(rdram, record + 0x2F4, uint16_t(frame));
            [[clang::musttail]] return get_function(int32_t(0x801239D8u))(rdram, ctx);
        }
    } else {
        ctx->r3 = frame <= kLastHeldFrame ? 1 : 0;
    }
    [[clang::musttail]] return get_function(int32_t(0x80123A60u))(rdram, ctx);
}

// The match setup byte picks the scene's value (8, 9, 6, 8, 9; 9 past 4);
// continues with a0 = -1.
GAME_FUNC(main_1050, 80015014, 0x38) {
    const uint32_t m = u8(rdram, kMatchSetup);
    put32(rdram, kSceneValue, m <= 4 ? (0x98698u >> (4 * m)) & 0xF : 9);
    ctx->r4 = -1;
    [[clang::musttail]] return get_function(int32_t(0x8011EB80u))(rdram, ctx);
}
