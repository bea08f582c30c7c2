// First front-end scene (ovl_b): which C button the controller of a
// participant slot holds, as the number of that participant's saved record;
// the set-up and the record display use it to open the record display.
#include "first_scene_access.hpp"

using namespace game_code::first_scene;

GAME_DECL(80009C98);
GAME_DECL(8011DC44);
GAME_DECL(8011DD0C);

namespace {

constexpr uint32_t kSlotControllers = 0x800A24B0;
constexpr uint32_t kControllerRecords = 0x8009B150; // 12 bytes each, from controller 1
constexpr uint32_t kSlotSelection = 0x8009D5DC;
constexpr uint32_t kRecordDisplay = 27;

} // namespace

// a0 = slot k: v0 = the saved-record number for the first held C button
// (up, down, left, right), -1 for none, -10 without a controller.
GAME_FUNC(ovl_b, 8011DC44, 0xC8) {
    const uint32_t k = U32(ctx->r4);
    const int32_t controller = s32(rdram, kSlotControllers + 4 * k);
    if (controller <= 0) {
        ctx->r2 = S32(-10);
        return;
    }
    const uint32_t held = u16(rdram, kControllerRecords + 12 * uint32_t(controller - 1) + 4);
    const uint32_t buttons[] = {0x0008, 0x0004, 0x0002, 0x0001};
    for (uint32_t c = 0; c < 4; ++c) {
        if (held & buttons[c]) {
            args(ctx, u32(rdram, kParticipants + 4 * k), c);
            GAME_TAIL_CALL(80009C98);
        }
    }
    ctx->r2 = S32(-1);
}

// a0 = p: the C-button record of the slot the game mode names (plus p when
// two players share the page), or -1.
GAME_FUNC(ovl_b, 8011DD0C, 0xF0) {
    const uint32_t p = U32(ctx->r4);
    const uint32_t state = u16(rdram, kGameState), m = state & 0xF0, w = u32(rdram, kSlotSelection);
    int32_t k = -1;
    if (m == 0x40) {
        k = -1;
    } else if (m == 0x10) {
        k = (w & 1) ? 0 : (w & 2) ? 1 : -1;
    } else if (m == 0x80) {
        k = (w & 1) ? 0 : (w & 2) ? 1 : (w & 4) ? 2 : -1;
    } else {
        k = (w & 0x200) ? 0 : (w & 0x100) ? 2 : -1;
    }
    if (k < 0) {
        ctx->r2 = S32(-1);
        return;
    }
    if (state & 0x20) k += int32_t(p);
    args(ctx, uint32_t(k));
    GAME_TAIL_CALL(8011DC44);
}

// v0 = 27 (the record display) when a participant's controller holds a C
// button, else 0.
GAME_FUNC(ovl_b, 8011DDFC, 0x70) {
    const Frame fr = open_frame(rdram, ctx);
    args(ctx, 0);
    GAME_CALL(8011DD0C);
    bool held = int32_t(U32(ctx->r2)) >= 0;
    if (u16(rdram, kGameState) & 0x20) {
        args(ctx, 1);
        GAME_CALL(8011DD0C);
        held = held || int32_t(U32(ctx->r2)) >= 0;
    }
    ctx->r2 = held ? kRecordDisplay : 0;
    close_frame(rdram, ctx, fr);
}
