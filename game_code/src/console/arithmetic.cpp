// The game's 64-bit integer runtime, float conversions and rounding mode.
// 64-bit values travel in register pairs, high word in the lower register.
#include <cfenv>

#include "game_code/game_functions.h"

namespace {

inline uint64_t pair(gpr hi, gpr lo) { return (uint64_t(U32(hi)) << 32) | U32(lo); }

inline void set_pair(gpr& hi, gpr& lo, uint64_t v) {
    hi = S32(v >> 32);
    lo = S32(v);
}

} // namespace

GAME_DECL(80039098);
GAME_DECL(80039194);
GAME_DECL(800393D0);

// Unsigned division core for a divisor of 2^32 or more: v0 = 0, v1 = the
// quotient (it fits 32 bits), a0:a1 = the remainder.
GAME_FUNC(main_1050, 80039098, 0xFC) {
    const uint64_t x = pair(ctx->r4, ctx->r5);
    const uint64_t y = pair(ctx->r6, ctx->r7);
    ctx->r2 = 0;
    ctx->r3 = S32(x / y);
    set_pair(ctx->r4, ctx->r5, x % y);
}

// Unsigned division core for a 32-bit divisor (a2 = 0): v0:v1 = the quotient,
// t1 = the remainder. A zero divisor reaches the division's break.
GAME_FUNC(main_1050, 80039194, 0xCC) {
    const uint64_t x = pair(ctx->r4, ctx->r5);
    const uint32_t y = U32(ctx->r7);
    if (y == 0) {
        do_break(0x80039194);
    }
    set_pair(ctx->r2, ctx->r3, x / y);
    ctx->r9 = S32(x % y);
}

// Unsigned 64-bit division.
GAME_FUNC(main_1050, 800393D0, 0x20) {
    if (U32(ctx->r6) != 0) {
        GAME_TAIL_CALL(80039098);
    }
    GAME_TAIL_CALL(80039194);
}

// Unsigned 64-bit remainder.
GAME_FUNC(main_1050, 800393F0, 0x40) {
    if (U32(ctx->r6) != 0) {
        GAME_CALL(80039098);
        ctx->r2 = ctx->r4;
        ctx->r3 = ctx->r5;
    } else {
        GAME_CALL(80039194);
        ctx->r2 = 0;
        ctx->r3 = ctx->r9;
    }
}

// Signed 64-bit division, truncating toward zero: divides the magnitudes and
// negates the quotient when the signs differ. -2^63 keeps its pattern.
GAME_FUNC(main_1050, 80039260, 0x170) {
    const bool x_negative = (U32(ctx->r4) >> 31) != 0;
    const bool y_negative = (U32(ctx->r6) >> 31) != 0;
    if (x_negative) {
        set_pair(ctx->r4, ctx->r5, 0 - pair(ctx->r4, ctx->r5));
    }
    if (y_negative) {
        set_pair(ctx->r6, ctx->r7, 0 - pair(ctx->r6, ctx->r7));
    }
    if (x_negative == y_negative) {
        GAME_TAIL_CALL(800393D0);
    }
    GAME_CALL(800393D0);
    set_pair(ctx->r2, ctx->r3, 0 - pair(ctx->r2, ctx->r3));
}

// 64-bit multiply with low-word-first operands: a0 x low, a1 x high, a2 y low,
// a3 y high; v0:v1 the product modulo 2^64.
GAME_FUNC(main_1050, 80039064, 0x34) {
    const uint32_t xl = U32(ctx->r4), xh = U32(ctx->r5), yl = U32(ctx->r6), yh = U32(ctx->r7);
    const uint64_t low = uint64_t(xl) * yl;
    ctx->r3 = S32(low);
    ctx->r2 = S32(uint32_t(low >> 32) + xh * yl + xl * yh);
}

// Signed 64-bit to single float, truncating to the 24 leading bits.
GAME_FUNC(main_1050, 80039520, 0xF4) {
    uint64_t x = pair(ctx->r4, ctx->r5);
    uint32_t bits = 0;
    if (x != 0) {
        const uint32_t sign = uint32_t(x >> 63);
        if (sign) {
            x = 0 - x;
        }
        uint32_t exponent = 182;
        uint32_t high = uint32_t(x >> 32);
        if (high < (1u << 24)) {
            while ((x >> 32) < (1u << 23)) {
                x <<= 1;
                --exponent;
            }
            high = uint32_t(x >> 32);
        } else {
            while (high >= (1u << 24)) {
                high >>= 1;
                ++exponent;
            }
        }
        bits = (sign << 31) | (exponent << 23) | (high & 0x7FFFFF);
    }
    ctx->r2 = S32(bits);
    ctx->f0.u32l = bits;
}

// Single float to signed 64-bit, truncating toward zero.
GAME_FUNC(main_1050, 80039430, 0xF0) {
    const uint32_t bits = ctx->f12.u32l;
    const uint32_t e = (bits >> 23) & 0xFF;
    const uint64_t m = (bits & 0x7FFFFF) | 0x800000;
    uint64_t result;
    if (e < 127) {
        result = 0;
    } else if (e - 127 >= 64) {
        set_pair(ctx->r2, ctx->r3, 0x8000000000000000ull);
        return;
    } else if (e <= 150) {
        result = m >> (150 - e);
    } else {
        result = m << (e - 150);
    }
    if (bits >> 31) {
        result = 0 - result;
    }
    set_pair(ctx->r2, ctx->r3, result);
}

// Sets the float rounding mode (console coding 0 nearest, 1 toward zero,
// 2 upward, 3 downward); v0 = the previous mode.
GAME_FUNC(main_1050, 800384A0, 0x10) {
    static constexpr int kHostModes[4] = {FE_TONEAREST, FE_TOWARDZERO, FE_UPWARD, FE_DOWNWARD};
    const int current = std::fegetround();
    uint32_t previous = 0;
    for (uint32_t i = 0; i < 4; ++i) {
        if (kHostModes[i] == current) {
            previous = i;
        }
    }
    std::fesetround(kHostModes[U32(ctx->r4) & 3]);
    ctx->r2 = previous;
}
