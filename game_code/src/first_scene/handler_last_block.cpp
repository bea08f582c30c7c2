// First front-end scene (ovl_b): the code block the figure record handler
// runs as its last call (the fan edition's separately loaded cluster, read
// from the cartridge once), and the hand-over to the fan edition's routine
// for figure mode -10.
#include "first_scene_access.hpp"

using namespace game_code::first_scene;

GAME_DECL(80000660);
GAME_DECL(80000898);
GAME_DECL(80030300);

namespace {

constexpr uint32_t kBlockWord = 0x8002C608;
constexpr uint32_t kBlockBytes = 8448;
constexpr uint32_t kCodeBytes = 4352;
constexpr uint32_t kObjectMarker = 0x1400;
// The cartridge offset is the main segment's instruction pair that loads
// the ROM file table's offset (high immediate, signed low immediate) plus
// the cluster's place after it.
constexpr uint32_t kOffsetHigh = 0x80003CDA;
constexpr uint32_t kOffsetLow = 0x80003CDE;
constexpr uint32_t kClusterBase = 0x01BDF0C0;
constexpr int32_t kModeTenRoutine = 12736; // below the far-code work area

} // namespace

// Loads the code block on the first call and calls it; v0 is kept.
GAME_FUNC(ovl_b, 8011E424, 0xB8) {
    const Frame fr = open_frame(rdram, ctx);
    put32(rdram, fr.scratch(0), U32(ctx->r2));
    uint32_t block = u32(rdram, kBlockWord);
    if (block == 0) {
        args(ctx, kBlockBytes);
        GAME_CALL(80000898);
        block = v0(ctx);
        if (block != 0) {
            put32(rdram, kBlockWord, block);
            put32(rdram, block + kObjectMarker, 0);
            const uint32_t rom =
                kClusterBase + (uint32_t(u16(rdram, kOffsetHigh)) << 16) + uint32_t(int32_t(s16(rdram, kOffsetLow)));
            args(ctx, rom, block, kCodeBytes);
            GAME_CALL(80000660);
            args(ctx, u32(rdram, kBlockWord), kCodeBytes);
            GAME_CALL(80030300);
        }
    }
    if (block != 0) {
        args(ctx, block);
        LOOKUP_FUNC(block)(rdram, ctx);
    }
    ctx->r2 = S32(u32(rdram, fr.scratch(0)));
    close_frame(rdram, ctx, fr);
}

// Figure mode -10: the fan edition's routine takes over with the handler's
// registers.
GAME_FUNC(ovl_b, 8011DA10, 0x14) {
    ctx->r25 = S32(u32(rdram, kFarWork) - uint32_t(kModeTenRoutine));
    GAME_TAIL_LOOKUP(U32(ctx->r25));
}
