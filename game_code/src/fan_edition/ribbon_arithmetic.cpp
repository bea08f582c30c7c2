// The ribbon effect's arithmetic (hack_match) in integer operations as the
// effect does them, one function per branch target: the block's random
// generator, float to fixed point, integer to float and the integer square
// root. Shifts take their amount & 31, as the console's do.
#include "game_code/game_functions.h"
#include "game_code/ribbon.hpp"
#include "guest.hpp"

using namespace game_code::guest;
using namespace game_code::ribbon;

GAME_DECL(801BC314);
GAME_DECL(801BC31C);
GAME_DECL(801BC32C);
GAME_DECL(801BC330);
GAME_DECL(801BC338);
GAME_DECL(801BC33C);
GAME_DECL(801BC344);
GAME_DECL(801BC360);
GAME_DECL(801BC368);
GAME_DECL(801BC36C);
GAME_DECL(801BC37C);
GAME_DECL(801BC384);
GAME_DECL(801BC390);
GAME_DECL(801BC3A0);
GAME_DECL(801BC3A8);
GAME_DECL(801BC3C8);
GAME_DECL(801BC3DC);
GAME_DECL(801BC3E8);
GAME_DECL(801BC3F4);
GAME_DECL(801BC418);

// v0 = a random number 0 .. a0 - 1 (0 for a0 = 0) from the block's
// generator.
GAME_FUNC(hack_match, 801BC2AC, 0x34) {
    const uint32_t seed_at = U32(ctx->r23) + kSeed;
    const uint32_t seed = u32(rdram, seed_at) * 1103515245u + 12345u;
    put32(rdram, seed_at, seed);
    const uint32_t r = (seed >> 16) & 0x7FFF;
    ctx->r2 = S32(int32_t(r * U32(ctx->r4)) >> 15);
}

// ---- float to fixed point ------------------------------------------------------------------
//
// v0 = the float with bits a0 times 2^a1, truncated toward zero. t0 = the
// mantissa with its hidden bit, t1 = the shift left (negative: right).

GAME_FUNC(hack_match, 801BC2E0, 0x34) {
    const uint32_t bits = U32(ctx->r4);
    if ((bits & 0x7FFFFFFF) == 0) GAME_TAIL_CALL(801BC344);
    ctx->r8 = S32((bits & 0x7FFFFF) | 0x800000);
    ctx->r9 = S32(int32_t((bits >> 23) & 0xFF) + int32_t(U32(ctx->r5)) - 150);
    GAME_TAIL_CALL(801BC314);
}

GAME_FUNC(hack_match, 801BC314, 0x8) {
    if (int32_t(U32(ctx->r9)) < 0) GAME_TAIL_CALL(801BC31C);
    ctx->r2 = S32(U32(ctx->r8) << (U32(ctx->r9) & 31));
    GAME_TAIL_CALL(801BC330);
}

// A right shift of 32 or more leaves nothing.
GAME_FUNC(hack_match, 801BC31C, 0x10) {
    ctx->r9 = S32(0u - U32(ctx->r9));
    if (U32(ctx->r9) >= 32) GAME_TAIL_CALL(801BC344);
    GAME_TAIL_CALL(801BC32C);
}

GAME_FUNC(hack_match, 801BC32C, 0x4) {
    ctx->r2 = S32(U32(ctx->r8) >> U32(ctx->r9));
    GAME_TAIL_CALL(801BC330);
}

// The sign of a0.
GAME_FUNC(hack_match, 801BC330, 0x8) {
    if (int32_t(U32(ctx->r4)) >= 0) GAME_TAIL_CALL(801BC33C);
    GAME_TAIL_CALL(801BC338);
}

GAME_FUNC(hack_match, 801BC338, 0x4) {
    ctx->r2 = S32(0u - U32(ctx->r2));
    GAME_TAIL_CALL(801BC33C);
}

GAME_FUNC(hack_match, 801BC33C, 0x8) {}

GAME_FUNC(hack_match, 801BC344, 0x8) { ctx->r2 = 0; }

// ---- integer to float ----------------------------------------------------------------------
//
// v0 = the float bits of the signed integer a0, bits below the mantissa
// dropped. t0 = the sign, t1 = the magnitude, t2 = its highest set bit.

GAME_FUNC(hack_match, 801BC34C, 0x14) {
    ctx->r2 = 0;
    if (U32(ctx->r4) == 0) GAME_TAIL_CALL(801BC3C8);
    ctx->r8 = S32(U32(ctx->r4) & 0x80000000u);
    GAME_TAIL_CALL(801BC360);
}

GAME_FUNC(hack_match, 801BC360, 0x8) {
    ctx->r9 = ctx->r4;
    if (int32_t(U32(ctx->r4)) >= 0) GAME_TAIL_CALL(801BC36C);
    GAME_TAIL_CALL(801BC368);
}

GAME_FUNC(hack_match, 801BC368, 0x4) {
    ctx->r9 = S32(0u - U32(ctx->r4));
    GAME_TAIL_CALL(801BC36C);
}

GAME_FUNC(hack_match, 801BC36C, 0x10) {
    ctx->r10 = 31;
    GAME_TAIL_CALL(801BC37C);
}

GAME_FUNC(hack_match, 801BC37C, 0x8) {
    if ((U32(ctx->r9) >> (U32(ctx->r10) & 31)) != 0) GAME_TAIL_CALL(801BC390);
    GAME_TAIL_CALL(801BC384);
}

GAME_FUNC(hack_match, 801BC384, 0xC) {
    ctx->r10 = S32(U32(ctx->r10) - 1);
    GAME_TAIL_CALL(801BC37C);
}

// Sign and exponent into v0; the magnitude shifted to the mantissa's place.
GAME_FUNC(hack_match, 801BC390, 0x10) {
    const uint32_t b = U32(ctx->r10) & 31;
    ctx->r2 = S32(U32(ctx->r8) | (127 + b) << 23);
    if (b >= 24) GAME_TAIL_CALL(801BC3A0);
    ctx->r9 = S32(U32(ctx->r9) << (23 - b));
    GAME_TAIL_CALL(801BC3A8);
}

GAME_FUNC(hack_match, 801BC3A0, 0x8) {
    ctx->r9 = S32(U32(ctx->r9) >> ((U32(ctx->r10) - 23) & 31));
    GAME_TAIL_CALL(801BC3A8);
}

GAME_FUNC(hack_match, 801BC3A8, 0x20) {
    ctx->r2 = S32(U32(ctx->r2) | (U32(ctx->r9) & 0x7FFFFF));
    GAME_TAIL_CALL(801BC3C8);
}

GAME_FUNC(hack_match, 801BC3C8, 0x8) {}

// ---- integer square root -------------------------------------------------------------------
//
// v0 = the floor of the square root of the unsigned a0, digit by digit:
// v0 = the root so far, v1 = the bit under test, a0 = what is left.

GAME_FUNC(hack_match, 801BC3D0, 0xC) {
    ctx->r3 = S32(0x40000000u);
    ctx->r2 = 0;
    GAME_TAIL_CALL(801BC3DC);
}

// The bit lowered by factors of 4 until it does not exceed the value.
GAME_FUNC(hack_match, 801BC3DC, 0xC) {
    if (U32(ctx->r3) <= U32(ctx->r4)) GAME_TAIL_CALL(801BC3E8);
    ctx->r3 = S32(U32(ctx->r3) >> 2);
    GAME_TAIL_CALL(801BC3DC);
}

GAME_FUNC(hack_match, 801BC3E8, 0xC) {
    if (U32(ctx->r3) == 0) GAME_TAIL_CALL(801BC418);
    GAME_TAIL_CALL(801BC3F4);
}

GAME_FUNC(hack_match, 801BC3F4, 0x24) {
    const uint32_t value = U32(ctx->r4), root = U32(ctx->r2), bit = U32(ctx->r3);
    if (value >= root + bit) {
        ctx->r4 = S32(value - (root + bit));
        ctx->r2 = S32((root >> 1) + bit);
    } else {
        ctx->r2 = S32(root >> 1);
    }
    ctx->r3 = S32(bit >> 2);
    GAME_TAIL_CALL(801BC3E8);
}

GAME_FUNC(hack_match, 801BC418, 0xC) {}
