// Shared helpers of the ribbon effect's routines, and their frames: s0..s(n-1), s8 and ra saved at the
// routine's start and restored by its return.
#pragma once

#include "game_code/game_functions.h"
#include "guest.hpp"

namespace game_code::ribbon {

// The register as a signed 32-bit value.
inline int32_t sr(gpr v) { return int32_t(U32(v)); }
// The work block O, which s7 holds throughout.
inline uint32_t o(const zarnet_context* ctx) { return U32(ctx->r23); }
// Products, shifts and magnitudes that wrap as the console's do.
inline int32_t mul(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }
inline int32_t shl(int32_t a, uint32_t n) { return int32_t(uint32_t(a) << (n & 31)); }
inline int32_t magnitude(int32_t v) { return v < 0 ? int32_t(0u - uint32_t(v)) : v; }

struct FrameLayout {
    uint32_t size, s0;
    int saved;
    uint32_t s8, ra;
};

inline void open_frame(uint8_t* rdram, zarnet_context* ctx, const FrameLayout& f) {
    const uint32_t base = guest::push_frame(ctx, f.size);
    const gpr* s = &ctx->r16;
    for (int i = 0; i < f.saved; ++i) guest::put32(rdram, base + f.s0 + 4 * uint32_t(i), U32(s[i]));
    guest::put32(rdram, base + f.s8, U32(ctx->r30));
    guest::put32(rdram, base + f.ra, U32(ctx->r31));
}

inline void close_frame(uint8_t* rdram, zarnet_context* ctx, const FrameLayout& f) {
    const uint32_t base = guest::sp(ctx);
    gpr* s = &ctx->r16;
    for (int i = 0; i < f.saved; ++i) s[i] = S32(guest::u32(rdram, base + f.s0 + 4 * uint32_t(i)));
    ctx->r30 = S32(guest::u32(rdram, base + f.s8));
    ctx->r31 = S32(guest::u32(rdram, base + f.ra));
    guest::pop_frame(ctx, f.size);
}

} // namespace game_code::ribbon
