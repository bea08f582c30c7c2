// Shorthands of the pre-match scene logic (ovl_c): the shared words by
// address, the guest frame of a routine that calls others, and the number
// of objects a panel may walk.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "frontend/drawing.hpp"
#include "game_code/game_functions.h"
#include "game_code/prematch.hpp"
#include "game_code/prematch_state.hpp"
#include "guest.hpp"

namespace game_code::prematch::logic {

using namespace game_code::guest;
using game_code::drawing::stack_words;
namespace st = game_code::prematch::state;

// A frame holding ra in its last word; outgoing stack words from sp+16.
struct Saved {
    uint32_t sp, size;
};
inline Saved enter(uint8_t* rdram, zarnet_context* ctx, uint32_t size) {
    const uint32_t at = push_frame(ctx, size);
    put32(rdram, at + size - 4, U32(ctx->r31));
    return {at, size};
}
inline void leave(uint8_t* rdram, zarnet_context* ctx, Saved s) {
    ctx->r31 = S32(u32(rdram, s.sp + s.size - 4));
    pop_frame(ctx, s.size);
}

// The descriptor's object count of panel record r, cut where the object
// pool ends: object creation stops at the pool's last object, so a table
// that asks for more leaves the rest of its panel uncreated and unwalked.
inline uint32_t panel_objects(const uint8_t* rdram, uint32_t r) {
    const uint32_t count = u8(rdram, u32(rdram, r + st::panel_field::kDescriptor) + 4);
    const uint32_t pool = u32(rdram, st::kObjectPool);
    const uint32_t first = u32(rdram, r + st::panel_field::kObjects);
    const uint32_t end = pool + st::kMaxObjects * object::kSize;
    if (first < pool || first >= end) return first == end ? 0 : count;
    return std::min(count, (end - first) / object::kSize);
}

inline uint32_t object_at(const uint8_t* rdram, uint32_t r, uint32_t j) {
    return u32(rdram, r + st::panel_field::kObjects) + object::kSize * j;
}

// One cursor step on panel record r for the first direction in `buttons`
// (up, down, left, right): along the templates' link past objects that
// cannot be chosen (low nibble of +0x4A set). The start index when nothing
// moves: no direction, a walk back to the start, or a chain that does not
// come back within the panel's object count.
inline int32_t cursor_step(const uint8_t* rdram, uint32_t r, uint32_t buttons) {
    const int32_t b = s16(rdram, r + st::panel_field::kHighlight);
    uint32_t link;
    if (buttons & 0x0800) link = 6;
    else if (buttons & 0x0400) link = 7;
    else if (buttons & 0x0200) link = 8;
    else if (buttons & 0x0100) link = 9;
    else return b;
    const uint32_t templates = u32(rdram, u32(rdram, r + st::panel_field::kDescriptor));
    const uint32_t bound = panel_objects(rdram, r);
    int32_t n = u8(rdram, templates + st::kTemplateSize * uint32_t(b) + link);
    for (uint32_t steps = 0; n != b && steps < bound; ++steps) {
        if ((u16(rdram, object_at(rdram, r, uint32_t(n)) + 0x4A) & 0xF) == 0) return n;
        n = u8(rdram, templates + st::kTemplateSize * uint32_t(n) + link);
    }
    return b;
}

// The result bit number of result word w: the first of its outcome bits
// that is set, else 11 for a rules-word 0x1000 outcome, else 1.
inline int32_t result_bit(const uint8_t* rdram, uint32_t w) {
    constexpr uint32_t kBits[] = {0x400, 0, 0x1000, 0x2000, 0x4000, 0x8000, 0x10000, 0x20000, 0x40000, 0x80000, 0x800000};
    for (int32_t n = 0; n < 11; ++n) {
        if (kBits[n] != 0 && (w & kBits[n])) return n;
    }
    return (w & 0x1E000000) && (u32(rdram, st::kRulesWord) & 0x1000) ? 11 : 1;
}

} // namespace game_code::prematch::logic
