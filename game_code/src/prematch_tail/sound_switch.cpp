// The pre-match tail's sound data switch (ovl_c): at most one of the sound
// front end's two data sets stays loaded while the pre-match screens run.
#include "prematch/prematch_calls.hpp"

using namespace game_code::prematch;
using namespace game_code::prematch::logic;

GAME_DECL(800166CC);
GAME_DECL(800168F0);
GAME_DECL(80016DC4);
GAME_DECL(80016FCC);

namespace {

constexpr uint32_t kLoaded = 0x8017662C; // s32: 0 none, -1 set A, 1 set B
constexpr uint32_t kFrame = 0x20;

int32_t loaded(const uint8_t* rdram) { return s32(rdram, kLoaded); }

void unload(uint8_t* rdram, zarnet_context* ctx) {
    if (loaded(rdram) < 0) PM_CALL(800168F0);
    else if (loaded(rdram) > 0) PM_CALL(80016FCC);
    put32(rdram, kLoaded, 0);
}

} // namespace

// Loads set A (a0 = 0) or set B (a0 passed to its loader), unloading the
// other first; v0 = the state afterwards.
GAME_FUNC(ovl_c, 80160844, 0xA0) {
    const uint32_t a0 = U32(ctx->r4);
    const Saved frame = enter(rdram, ctx, kFrame);
    const int32_t state = loaded(rdram);
    const bool want_b = a0 != 0;
    if (want_b ? state <= 0 : state >= 0) {
        if (state != 0) unload(rdram, ctx);
        if (want_b) {
            if (PM_CALL(80016DC4, a0) != 0) put32(rdram, kLoaded, 1);
        } else if (PM_CALL(800166CC, 2) != 0) {
            put32(rdram, kLoaded, 0xFFFFFFFF);
        }
    }
    leave(rdram, ctx, frame);
    ctx->r2 = loaded(rdram);
}

// Unloads whichever set is loaded.
GAME_FUNC(ovl_c, 801608E4, 0x48) {
    const Saved frame = enter(rdram, ctx, kFrame);
    unload(rdram, ctx);
    leave(rdram, ctx, frame);
}
