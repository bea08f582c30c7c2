// The arithmetic of the fan edition's ribbon effect (hack_match): its random
// numbers, float to fixed point, integer to float and integer square root,
// all in integer operations as the effect's code does them. s7 holds the
// effect's work block, whose word +0x1404 is the random seed.
#include "guest.hpp"
#include "game_code/game_functions.h"

using namespace game_code::guest;

namespace {

constexpr uint32_t kSeed = 0x1404;

} // namespace

// v0 = a random number 0 .. a0 - 1 (0 for a0 = 0) from the block's
// generator.
GAME_FUNC(hack_match, 801BC2AC, 0x34) {
    const uint32_t seed_at = U32(ctx->r23) + kSeed;
    const uint32_t seed = u32(rdram, seed_at) * 1103515245u + 12345u;
    put32(rdram, seed_at, seed);
    const uint32_t r = (seed >> 16) & 0x7FFF;
    ctx->r2 = S32(int32_t(r * U32(ctx->r4)) >> 15);
}

// v0 = the float with bits a0 times 2^a1, truncated toward zero; shifts
// take their amount & 31, as the console's do.
GAME_FUNC(hack_match, 801BC2E0, 0x34) {
    const uint32_t bits = U32(ctx->r4);
    if ((bits & 0x7FFFFFFF) == 0) {
        ctx->r2 = 0;
        return;
    }
    const uint32_t m = (bits & 0x7FFFFF) | 0x800000;
    const int32_t s = int32_t((bits >> 23) & 0xFF) + int32_t(U32(ctx->r5)) - 150;
    uint32_t v;
    if (s >= 0) v = m << (uint32_t(s) & 31);
    else if (-s < 32) v = m >> uint32_t(-s);
    else v = 0;
    ctx->r2 = S32(bits & 0x80000000 ? 0u - v : v);
}

// v0 = the float bits of the signed integer a0, bits below the mantissa
// dropped.
GAME_FUNC(hack_match, 801BC34C, 0x14) {
    const int32_t value = int32_t(U32(ctx->r4));
    if (value == 0) {
        ctx->r2 = 0;
        return;
    }
    const uint32_t sign = value < 0 ? 0x80000000u : 0u;
    const uint32_t v = value < 0 ? 0u - uint32_t(value) : uint32_t(value);
    uint32_t b = 31;
    while (!(v >> b)) --b;
    const uint32_t mantissa = (b < 24 ? v << (23 - b) : v >> (b - 23)) & 0x7FFFFF;
    ctx->r2 = S32(sign | (127 + b) << 23 | mantissa);
}

// v0 = the floor of the square root of the unsigned a0, digit by digit.
GAME_FUNC(hack_match, 801BC3D0, 0xC) {
    uint32_t value = U32(ctx->r4), root = 0, bit = 0x40000000;
    while (bit > value) bit >>= 2;
    while (bit != 0) {
        if (value >= root + bit) {
            value -= root + bit;
            root = (root >> 1) + bit;
        } else {
            root >>= 1;
        }
        bit >>= 2;
    }
    ctx->r2 = S32(root);
}
