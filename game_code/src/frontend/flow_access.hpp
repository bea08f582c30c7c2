// The front-end flow state machine's globals and the drawing, input and
// sound shorthands that its screens (the controller-pak manager, the
// result list, the item preview and the text pages) share.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>

#include "game_code/game_functions.h"
#include "pick_tables.hpp"

GAME_DECL(800E9B68); // fading draw request: a0 key, a1 x, a2 y, a3 data word, stack mode
GAME_DECL(800E9C74); // its copy
GAME_DECL(800E9D80); // one-shot request: a0 id
GAME_DECL(800E9EE8); // text lookup

namespace game_code::flow {

using namespace game_code::guest;
using game_code::pick::walk_stopped;

// ---- flow words -----------------------------------------------------------------

constexpr uint32_t kStateWord = 0x800A33B4;
constexpr uint32_t kCounter = 0x8009B0C8;
constexpr uint32_t kFadeLevel = 0x80118A94;
constexpr uint32_t kSoundRequest = 0x80118140;
constexpr uint32_t kArgument = 0x800A3FCC;
constexpr uint32_t kCursor = 0x8009D5D0;
constexpr uint32_t kMode = 0x800A4020;
constexpr uint32_t kExitWord = 0x8003ED30;
constexpr uint32_t kScreenHalf = 0x8003ED34;
constexpr uint32_t kReturnHalf = 0x8003ED36;
constexpr uint32_t kPromptChoice = 0x80118130;
constexpr uint32_t kPakStatus = 0x80118134;
constexpr uint32_t kPakPort = 0x80118138;
constexpr uint32_t kVariantFlag = 0x8011813C;
constexpr uint32_t kCountdown = 0x80176628; // s16
constexpr uint32_t kResultPhase = 0x80119264;
constexpr uint32_t kResultRows = 0x80118180;
constexpr uint32_t kRowCount = 0x800A4170; // s16
constexpr uint32_t kGameState = 0x800A4160;

// ---- buttons (the menu input record's merged halfwords) ---------------------------

constexpr uint32_t kHeld = 0x80119284;
constexpr uint32_t kPressed = 0x80119286;
constexpr uint32_t kRepeat = 0x80119288;
constexpr uint32_t kButtonA = 0x8000, kButtonB = 0x4000, kButtonZ = 0x2000, kStart = 0x1000;
constexpr uint32_t kUp = 0x0800, kDown = 0x0400, kButtonL = 0x0020, kCLeft = 0x0002;
constexpr uint32_t kConfirm = kButtonA | kButtonB | kStart;

inline bool pressed(const uint8_t* rdram, uint32_t mask) { return (u16(rdram, kPressed) & mask) != 0; }
inline bool held(const uint8_t* rdram, uint32_t mask) { return (u16(rdram, kHeld) & mask) != 0; }
inline bool repeated(const uint8_t* rdram, uint32_t mask) { return (u16(rdram, kRepeat) & mask) != 0; }

inline int32_t word(const uint8_t* rdram, uint32_t a) { return s32(rdram, a); }
inline void set_word(uint8_t* rdram, uint32_t a, int32_t v) { put32(rdram, a, uint32_t(v)); }
inline void sound(uint8_t* rdram, int32_t id) { set_word(rdram, kSoundRequest, id); }
inline void go(uint8_t* rdram, int32_t state) {
    set_word(rdram, kStateWord, state);
    set_word(rdram, kCounter, 0);
}

// a0-a3 from `values` (0 for the rest).
inline void call_args(zarnet_context* ctx, std::initializer_list<uint32_t> values) {
    gpr* reg = &ctx->r4;
    uint32_t i = 0;
    for (uint32_t v : values) reg[i++] = S32(v);
    for (; i < 4; ++i) reg[i] = 0;
}

// A call of the routine at `addr` with up to four arguments; its v0.
#define FLOW_CALL(addr, ...)                                                                                   \
    [&] {                                                                                                      \
        ::game_code::flow::call_args(ctx, {__VA_ARGS__});                                                      \
        GAME_CALL(addr);                                                                                       \
        return int32_t(U32(ctx->r2));                                                                          \
    }()

// The countdown 0x80176628 moves down by one while it is positive.
inline void decrement_countdown(uint8_t* rdram) {
    const int16_t c = s16(rdram, kCountdown);
    if (c > 0) put16(rdram, kCountdown, uint16_t(c - 1));
}

// ---- drawing ---------------------------------------------------------------------------

// A fading draw request through `request` (mode word as the first stack word).
template <typename Request>
void request_with_mode(uint8_t* rdram, zarnet_context* ctx, uint32_t key, int32_t x, int32_t y, uint32_t data,
                       uint32_t mode, Request request) {
    const uint32_t frame = push_frame(ctx, 24);
    put32(rdram, frame + 16, mode);
    args(ctx, key, uint32_t(x), uint32_t(y), data);
    request();
    pop_frame(ctx, 24);
}

inline void draw_text(uint8_t* rdram, zarnet_context* ctx, uint32_t key, int32_t x, int32_t y, uint32_t data,
                      uint32_t mode) {
    request_with_mode(rdram, ctx, key, x, y, data, mode, [&] { GAME_CALL(800E9B68); });
}

inline void draw_copy(uint8_t* rdram, zarnet_context* ctx, uint32_t key, int32_t x, int32_t y, uint32_t data,
                      uint32_t mode) {
    request_with_mode(rdram, ctx, key, x, y, data, mode, [&] { GAME_CALL(800E9C74); });
}

inline void draw_number(uint8_t* rdram, zarnet_context* ctx, int32_t n, int32_t x, int32_t y, uint32_t data,
                        uint32_t mode) {
    request_with_mode(rdram, ctx, uint32_t(n), x, y, data, mode, [&] { GAME_CALL(800E9D80); });
}

// The text list whose address the overlay data word `list_word` holds:
// {u16 text id, s16 x, s16 y, u16 data word, u16 mode word} records up
// to a text id of 0.
inline void draw_list(uint8_t* rdram, zarnet_context* ctx, uint32_t list_word) {
    const uint32_t list = u32(rdram, list_word);
    for (uint32_t i = 0;; ++i) {
        const uint32_t rec = list + 10 * i;
        const uint32_t id = u16(rdram, rec);
        if (id == 0 || walk_stopped(i, list)) return;
        draw_text(rdram, ctx, id, s16(rdram, rec + 2), s16(rdram, rec + 4), u16(rdram, rec + 6), u16(rdram, rec + 8));
    }
}

// The two-row yes/no prompt with question `question` at row `y`: +1
// accepted, -1 declined, 0 no answer yet.
int32_t yes_no_prompt(uint8_t* rdram, zarnet_context* ctx, uint32_t question, int32_t y);

} // namespace game_code::flow
