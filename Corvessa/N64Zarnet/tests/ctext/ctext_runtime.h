// Definitions that C text from the C-text backend relies on beyond zarnet.h,
// for compiling it inside the tests. Meanings follow the operation model: 32-bit
// results are sign-extended, doubles keep the console's word order in memory,
// a byte at A lives at A ^ 3.
#pragma once
#include <cfenv>
#include <cmath>
#include <cstdint>

#include "zarnet.h"

// C linkage keeps the function names unmangled.
#define ZARNET_FUNC extern "C"

#define S32(x) ((int32_t)(x))
#define U32(x) ((uint32_t)(x))
#define S64(x) ((int64_t)(x))
#define U64(x) ((uint64_t)(x))
#define SIGNED(x) ((int64_t)(x))

// Adding as unsigned makes overflow wrap instead of being undefined: 0x7FFFFFFF + 1 becomes
// 0xFFFFFFFF80000000.
#define ADD32(a, b) ((gpr)(int32_t)((uint32_t)(a) + (uint32_t)(b)))
#define SUB32(a, b) ((gpr)(int32_t)((uint32_t)(a) - (uint32_t)(b)))
#define MUL_S(a, b) ((a) * (b))
#define MUL_D(a, b) ((a) * (b))
#define DIV_S(a, b) ((a) / (b))
#define DIV_D(a, b) ((a) / (b))

// Expands to a use of rdram, so a variable of that name must be in scope.
#define MEM_WU(a, b) (*ZARNET_MEM_PTR(uint32_t, rdram, (gpr)(a) + (gpr)(int64_t)(b)))
// The low word is cast to uint32_t before the OR; otherwise a negative one would sign-extend over
// the high word.
#define LD(a, b) (((uint64_t)(uint32_t)MEM_W(a, b) << 32) | (uint32_t)MEM_W((int64_t)(a) + 4, b))
// The value is evaluated once, before either half is stored.
#define SD(value, offset, base)                                  \
    do {                                                         \
        uint64_t sd_value_ = (value);                            \
        MEM_W(offset, base) = (int32_t)(sd_value_ >> 32);        \
        MEM_W((int64_t)(offset) + 4, base) = (int32_t)sd_value_; \
    } while (0)

// Unaligned word loads and stores on the aligned word that holds the address.
static inline gpr do_lwl(uint8_t* rdram, gpr old, gpr a, gpr b) {
    // With address bits 1, memory word 0x11223344 and old value 0xAABBCCDD, the shift is 8 and the
    // result 0x223344DD. An aligned address replaces the whole word.
    const gpr addr = a + b;
    const uint32_t shift = 8 * (addr & 3);
    const uint32_t w = (uint32_t)MEM_W(0, addr & ~(gpr)3);
    return (gpr)(int32_t)((w << shift) | ((uint32_t)old & ((1u << shift) - 1)));
}
static inline gpr do_lwr(uint8_t* rdram, gpr old, gpr a, gpr b) {
    // The same inputs as in do_lwl give a shift of 16 and the result 0xAABB1122.
    const gpr addr = a + b;
    const uint32_t shift = 8 * (3 - (addr & 3));
    const uint32_t w = (uint32_t)MEM_W(0, addr & ~(gpr)3);
    return (gpr)(int32_t)((w >> shift) | ((uint32_t)old & ~(0xFFFFFFFFu >> shift)));
}
static inline void do_swl(uint8_t* rdram, gpr offset, gpr base, gpr value) {
    const gpr addr = base + offset;
    const uint32_t shift = 8 * (addr & 3);
    const uint32_t mask = 0xFFFFFFFFu >> shift;
    // A reference, because the bytes outside the mask must be read and written back: storing
    // 0xAABBCCDD over 0x11223344 at address bits 1 leaves 0x11AABBCC.
    int32_t& w = MEM_W(0, addr & ~(gpr)3);
    w = (int32_t)(((uint32_t)w & ~mask) | ((uint32_t)value >> shift));
}
// Mirror of do_swl: the same example leaves 0xCCDD3344.
static inline void do_swr(uint8_t* rdram, gpr offset, gpr base, gpr value) {
    const gpr addr = base + offset;
    const uint32_t shift = 8 * (3 - (addr & 3));
    const uint32_t mask = 0xFFFFFFFFu << shift;
    int32_t& w = MEM_W(0, addr & ~(gpr)3);
    w = (int32_t)(((uint32_t)w & ~mask) | ((uint32_t)value << shift));
}

// The int32_t cast makes raw bits 0xFFFFFFFF convert to -1.0.
#define CVT_S_W(x) ((float)(int32_t)(x))
// lrintf follows the current rounding mode, so set_cop1_cs affects it: 2.5 gives 2 to nearest but
// 3 upward.
#define CVT_W_S(x) ((int32_t)lrintf(x))
#define CVT_D_W(x) ((double)(int32_t)(x))
#define CVT_W_D(x) ((int32_t)lrint(x))
#define CVT_D_S(x) ((double)(x))
#define CVT_S_D(x) ((float)(x))
#define CVT_D_L(x) ((double)(int64_t)(x))
#define CVT_L_D(x) ((int64_t)llrint(x))
#define CVT_S_L(x) ((float)(int64_t)(x))
#define CVT_L_S(x) ((int64_t)llrintf(x))
#define TRUNC_W_S(x) zarnet_arith::trunc_w_s(x)
#define TRUNC_W_D(x) zarnet_arith::trunc_w_d(x)
#define TRUNC_L_S(x) zarnet_arith::trunc_l_s(x)
#define TRUNC_L_D(x) zarnet_arith::trunc_l_d(x)

// Signedness shows in the high half: all-ones times 1 gives hi all ones here, but 0 in DMULTU.
static inline void DMULT(int64_t a, int64_t b, uint64_t* lo, uint64_t* hi) {
    const __int128 r = (__int128)a * b;
    *lo = (uint64_t)r;
    *hi = (uint64_t)(r >> 64);
}
static inline void DMULTU(uint64_t a, uint64_t b, uint64_t* lo, uint64_t* hi) {
    const unsigned __int128 r = (unsigned __int128)a * b;
    *lo = (uint64_t)r;
    *hi = (uint64_t)(r >> 64);
}
static inline void DDIV(int64_t a, int64_t b, uint64_t* lo, uint64_t* hi) {
    *lo = (uint64_t)zarnet_arith::div_s64(a, b);
    *hi = (uint64_t)zarnet_arith::rem_s64(a, b);
}
static inline void DDIVU(uint64_t a, uint64_t b, uint64_t* lo, uint64_t* hi) {
    *lo = zarnet_arith::div_u64(a, b);
    *hi = zarnet_arith::rem_u64(a, b);
}

#define CHECK_FR(ctx, idx) ((void)0)
#define NAN_CHECK(val) ((void)0)
// Empty, since the generated text puts no semicolon after it.
#define TRACE_RETURN()

// The control register's rounding-mode field is the host's rounding mode, as
// in the native backend.
static inline gpr get_cop1_cs() {
    switch (fegetround()) {
        case FE_TOWARDZERO: return 1;
        case FE_UPWARD: return 2;
        case FE_DOWNWARD: return 3;
        default: return 0;
    }
}
static inline void set_cop1_cs(gpr value) {
    // The order must match the numbers get_cop1_cs returns. Masking with 3 keeps the index in
    // range and drops the other bits, so they cannot be read back.
    static const int modes[4] = {FE_TONEAREST, FE_TOWARDZERO, FE_UPWARD, FE_DOWNWARD};
    fesetround(modes[value & 3]);
}
