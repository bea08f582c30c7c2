// What the front-end states and pages of the first scene (ovl_b) share: the
// per-slot participant words, the figure words they fill and the steps
// several states run.
#pragma once

#include "first_scene_access.hpp"

GAME_DECL(800169C8);
GAME_DECL(800F3594);
GAME_DECL(800F3800);
GAME_DECL(800FC94C);

namespace game_code::first_scene::pages {

inline uint32_t game_state(const uint8_t* rdram) { return u16(rdram, kGameState); }
inline uint32_t match_setup(const uint8_t* rdram) { return u8(rdram, kMatchSetup); }
inline uint32_t participant(const uint8_t* rdram, uint32_t k) { return u32(rdram, kParticipants + 4 * k); }
inline uint32_t companion(const uint8_t* rdram, uint32_t k) { return u32(rdram, kCompanions + 4 * k); }
inline uint32_t costume(const uint8_t* rdram, uint32_t k) { return u32(rdram, kCostumes + 4 * k); }
inline uint32_t current_slot(const uint8_t* rdram) { return u32(rdram, kCurrentSlot); }
inline int32_t partner_flag(const uint8_t* rdram) { return s32(rdram, kPartnerFlag); }
inline int32_t entrance_phase(const uint8_t* rdram, uint32_t i) { return s32(rdram, kEntrancePhases + 4 * i); }
inline void put_phase(uint8_t* rdram, uint32_t i, int32_t v) { put32(rdram, kEntrancePhases + 4 * i, uint32_t(v)); }

// The address of the slot order byte at position p: the table's part for
// the game mode (bits tested in this order).
inline uint32_t slot_order(const uint8_t* rdram, uint32_t p) {
    const uint32_t state = game_state(rdram);
    const uint32_t d = (state & 0x10) ? 0 : (state & 0x20) ? 2 : (state & 0x80) ? 7 : 6;
    return kSlotOrder + d + p;
}

// The four model words and the figure mode word take one negative code.
inline void figure_mode(uint8_t* rdram, int32_t code) {
    for (uint32_t i = 0; i < 4; ++i) put32(rdram, kModelWords + 4 * i, uint32_t(code));
    put32(rdram, kFigureMode, uint32_t(code));
}

// Figure i's words.
inline void put_figure(uint8_t* rdram, uint32_t i, uint32_t model, uint32_t display) {
    put32(rdram, kModelWords + 4 * i, model);
    put32(rdram, kDisplayWords + 4 * i, display);
}

// The flash fades by a growing step until it is gone.
inline void flash_countdown(uint8_t* rdram) {
    int32_t level = s32(rdram, kFlashLevel);
    if (level == 0) return;
    const int32_t speed = s32(rdram, kFlashSpeed);
    level -= speed;
    put32(rdram, kFlashSpeed, uint32_t(speed + 2));
    put32(rdram, kFlashLevel, uint32_t(level > 0 ? level : 0));
}

// The flash starts at its brightest.
inline void flash_on(uint8_t* rdram) {
    put32(rdram, kFlashLevel, 255);
    put32(rdram, kFlashSpeed, 1);
}

// ovl_a's scene lighting of the figure pages: a light straight above at
// `height`, lower on the participant-profile pages than elsewhere.
constexpr uint32_t kPageLightHeight = 1000, kProfileLightHeight = 300;
inline void page_lighting(uint8_t* rdram, zarnet_context* ctx, uint32_t height = kPageLightHeight) {
    args(ctx, uint32_t(-1), 0, height, 0);
    stack_words(rdram, ctx, {255, 128});
    GAME_CALL(800FC94C);
}

// ovl_a's view transitions: started by the player (func_800F3594, which
// answers whether one runs when asked with -1, -1) or by the scene's list.
inline void start_view(uint8_t* rdram, zarnet_context* ctx, uint32_t a0, uint32_t a1) {
    args(ctx, a0, a1);
    GAME_CALL(800F3594);
}
inline void view(uint8_t* rdram, zarnet_context* ctx, uint32_t a0, uint32_t a1) {
    args(ctx, a0, a1);
    GAME_CALL(800F3800);
}

// Voice v; a query with -1 answers a negative halfword once none plays.
inline void voice(uint8_t* rdram, zarnet_context* ctx, uint32_t v) {
    args(ctx, v);
    GAME_CALL(800169C8);
}
inline bool voice_ended(uint8_t* rdram, zarnet_context* ctx) {
    voice(rdram, ctx, uint32_t(-1));
    return int16_t(U32(ctx->r2)) < 0;
}

} // namespace game_code::first_scene::pages
