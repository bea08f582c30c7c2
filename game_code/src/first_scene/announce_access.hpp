// What the announcement screens of the first front-end scene (ovl_b)
// share: their globals and the text drawing by number or string.
#pragma once

#include <algorithm>

#include "front_end_pages.hpp"

GAME_DECL(80006CD4);
GAME_DECL(80006D50);
GAME_DECL(800E9B68);
GAME_DECL(800E9EE8);

namespace game_code::first_scene::announce {

constexpr uint32_t kScreenText = 0x8012C464;  // the screen's text number, 0 none
constexpr uint32_t kScreenBusy = 0x80119264;  // > 0 presenting, 0 may close, -1 pressed
constexpr uint32_t kSlotCode = 0x801190E8;
constexpr uint32_t kScreenEntries = 0x80118A70; // two words
constexpr uint32_t kClassWords = 0x80105A80;  // + 4n: bits 0xF0 = the class
constexpr uint32_t kEntryRows = 0x80105888;   // + 8e: type, description, two captions

inline uint32_t record_class(const uint8_t* rdram, uint32_t n) { return u32(rdram, kClassWords + 4 * n) & 0xF0; }

// The frame's text routine: text number or string t at (x, y).
inline void draw(uint8_t* rdram, zarnet_context* ctx, uint32_t t, uint32_t x, uint32_t y, uint32_t flags, uint32_t style) {
    args(ctx, t, x, y, flags);
    stack_words(rdram, ctx, {style});
    GAME_CALL(800E9B68);
}

// The lines of `text` centred on y 120 `spacing` apart; line i shows once
// d >= 16 i.
inline void draw_text_lines(uint8_t* rdram, zarnet_context* ctx, uint32_t text, int32_t d, int32_t spacing,
                            uint32_t flags, uint32_t style) {
    if (text == 0) return;
    args(ctx, text);
    GAME_CALL(80006D50);
    const int32_t lines = int32_t(U32(ctx->r2));
    uint32_t at = text;
    for (int32_t i = 0; i < lines; ++i) {
        if (d >= 16 * i) draw(rdram, ctx, at, 240, uint32_t((240 - spacing * (lines - 1)) / 2 + spacing * i), flags, style);
        args(ctx, at);
        GAME_CALL(80006CD4);
        at = U32(ctx->r2);
    }
}

// The same for text number `number`.
inline void draw_lines(uint8_t* rdram, zarnet_context* ctx, uint32_t number, int32_t d, int32_t spacing, uint32_t flags,
                       uint32_t style) {
    args(ctx, number);
    GAME_CALL(800E9EE8);
    draw_text_lines(rdram, ctx, U32(ctx->r2), d, spacing, flags, style);
}

} // namespace game_code::first_scene::announce
