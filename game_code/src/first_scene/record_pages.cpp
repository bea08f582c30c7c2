// First front-end scene (ovl_b): the figure mode -3 case of the figure
// record handler, for the saved-record pages: figure 0 plays the record's
// motion or is held at a frame of it, and on long pages the figures step
// forward near the page's end.
#include "first_scene_access.hpp"

using namespace game_code::first_scene;

GAME_DECL(80014FC8);
GAME_DECL(801239D8);
GAME_DECL(80123A14);
GAME_DECL(80123A60);

namespace {

constexpr uint32_t kHeldFrame = 0x801157F8;
constexpr int32_t kShortPage = 961;
constexpr int32_t kLeadIn = 120;

} // namespace

// Entered from the handler with s2 = the record, s3 = the figure number.
GAME_FUNC(ovl_b, 801215E0, 0xC4) {
    const uint32_t r = U32(ctx->r18);
    put16(rdram, r + 0x2FE, 2);
    if (u32(rdram, r + 0x260) != 0) {
        GAME_TAIL_CALL(80123A60);
    }
    const int32_t length = s32(rdram, kPageLength), view = s32(rdram, kViewStep);
    if (length < kShortPage || view == 2) {
        if (view != 0) {
            ctx->r4 = 20;
            ctx->r9 = S32(s32(rdram, kHeldFrame) * 9 / 20);
            ctx->r3 = S32(u32(rdram, kCurrentSlot));
            ctx->r2 = 12629;
            GAME_TAIL_CALL(80014FC8);
        }
        if (U32(ctx->r19) == 0) {
            ctx->r2 = 12584;
            ctx->r9 = S32(u32(rdram, kHeldFrame));
            GAME_TAIL_CALL(801239D8);
        }
        GAME_TAIL_CALL(80123A60);
    }
    const int32_t past = s32(rdram, kStateClock) - (length - kLeadIn);
    if (past > 0) {
        ctx->r10 = S32(past);
        GAME_TAIL_CALL(80123A14);
    }
    GAME_TAIL_CALL(80123A60);
}
