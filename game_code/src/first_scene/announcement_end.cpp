// First front-end scene (ovl_b): the end of an announcement screen. The
// fade-out hands over to the fan edition's code, which picks the next state
// and comes back through one of the entries here on this routine's frame.
#include "front_end_pages.hpp"
#include "game_code/ovl_b_frames.hpp"

using namespace game_code::first_scene;
using namespace game_code::first_scene::pages;
namespace af = game_code::ovl_b_frames::announce_fade;

GAME_DECL(800F8808);
GAME_DECL(800F8E1C);
GAME_DECL(80100280);
GAME_DECL(80120F90);

namespace {

constexpr uint32_t kNextStateHook = 0x80089028; // hook address table word
constexpr uint8_t kQueueEnd = 0xFF;
constexpr uint32_t kQueueBytes = 0x3C; // up to the next-state word
constexpr int32_t kLeave = 99;
constexpr int32_t kAnnounce = 31;

// Releases the frame: v0 stays, s0 and ra come back.
void fade_epilogue(uint8_t* rdram, zarnet_context* ctx) {
    const uint32_t at = sp(ctx);
    ctx->r16 = S32(u32(rdram, at + af::kS0));
    ctx->r31 = S32(u32(rdram, at + af::kRa));
    pop_frame(ctx, af::kSize);
}

// The queue drops its head: each byte takes the next one's value up to the
// end byte (bounded by the queue's room).
void drop_head(uint8_t* rdram) {
    for (uint32_t i = 0; i + 1 < kQueueBytes; ++i) {
        const uint32_t a = kAnnounceQueue + i;
        if (u8(rdram, a) == kQueueEnd) break;
        put8(rdram, a, u8(rdram, a + 1));
    }
}

} // namespace

// v0 = 0 while the fade-out runs; once it has completed, the fan edition's
// code behind the hook word picks the next state.
GAME_FUNC(ovl_b, 80120F4C, 0x38) {
    const uint32_t at = push_frame(ctx, af::kSize);
    put32(rdram, at + af::kS0, U32(ctx->r16));
    put32(rdram, at + af::kRa, U32(ctx->r31));
    args(ctx, 255, 8);
    GAME_CALL(80100280);
    if (v0(ctx) != 0) {
        ctx->r2 = 0;
        return fade_epilogue(rdram, ctx);
    }
    GAME_TAIL_LOOKUP(u32(rdram, kNextStateHook));
}

GAME_FUNC(ovl_b, 80120F84, 0xC) {
    put16(rdram, kEndHalfword, 1);
    GAME_TAIL_CALL(80120F90);
}

// v0 = the next state from the announcement mode; s0 = the state the fan
// edition's code proposed.
GAME_FUNC(ovl_b, 80120F90, 0x120) {
    const int32_t m = s32(rdram, kAnnounceMode);
    if (m == 7) {
        ctx->r2 = 1;
        ctx->r16 = S32(kLeave);
    } else if (m == 9) {
        drop_head(rdram);
    } else if (m == 0) {
        const uint32_t screen = game_state(rdram) & 0xF;
        if (screen == 5) {
            GAME_CALL(800F8E1C);
        } else if (screen == 4) {
            GAME_CALL(800F8808);
        }
        put16(rdram, kGameState, uint16_t(game_state(rdram) & ~0x1000u));
        if (s32(rdram, kPhase) == 9) put16(rdram, kEndHalfword, 9);
    }
    if (u8(rdram, kAnnounceQueue) == kQueueEnd) {
        if (s32(rdram, kPhase) == 33) {
            ctx->r2 = kLeave;
            put16(rdram, kEndHalfword, 0);
        } else {
            ctx->r2 = ctx->r16;
        }
    } else {
        put32(rdram, kAnnounceMode, 9);
        ctx->r2 = kAnnounce;
    }
    fade_epilogue(rdram, ctx);
}

// v0 = s0, then func_80120F4C's epilogue.
GAME_FUNC(ovl_b, 801210B0, 0x14) {
    ctx->r2 = ctx->r16;
    fade_epilogue(rdram, ctx);
}
