// Shorthands for the fan edition's far fragments (section hack_far).
//
// A far routine is an entry plus fragments that jump to each other; each
// fragment finds its working values in registers (and in the routine's guest
// frame), as the one before it left them, so it can be entered on its own.
// Fragments therefore keep no host state across a jump: they read and write
// the register file through r()/set() by console register name.
#pragma once

#include <cfenv>
#include <cstdint>
#include <initializer_list>

#include "game_code/fan_edition.hpp"
#include "game_code/game_functions.h"
#include "guest.hpp"

namespace game_code::far {

enum Reg : int {
    AT = 1, V0 = 2, V1 = 3, A0 = 4, A1 = 5, A2 = 6, A3 = 7,
    T0 = 8, T1 = 9, T2 = 10, T3 = 11, T4 = 12, T5 = 13, T6 = 14, T7 = 15,
    S0 = 16, S1 = 17, S2 = 18, S3 = 19, S4 = 20, S5 = 21, S6 = 22, S7 = 23,
    T8 = 24, T9 = 25, SP = 29, S8 = 30, RA = 31,
};

inline uint32_t r(const zarnet_context* ctx, Reg n) { return U32((&ctx->r0)[n]); }
inline int32_t rs(const zarnet_context* ctx, Reg n) { return int32_t(U32((&ctx->r0)[n])); }
inline void set(zarnet_context* ctx, Reg n, uint32_t v) { (&ctx->r0)[n] = S32(v); }

// Word k of the hook address table, read at the time of use.
inline uint32_t hook_word(const uint8_t* rdram, uint32_t k) { return guest::u32(rdram, fan::hook_entry(k)); }

// Saves registers `regs` at sp + `offset` on, one word each, and loads them back.
inline void save_words(uint8_t* rdram, const zarnet_context* ctx, uint32_t offset, std::initializer_list<Reg> regs) {
    uint32_t at = guest::sp(ctx) + offset;
    for (Reg n : regs) {
        guest::put32(rdram, at, r(ctx, n));
        at += 4;
    }
}
inline void load_words(const uint8_t* rdram, zarnet_context* ctx, uint32_t offset, std::initializer_list<Reg> regs) {
    uint32_t at = guest::sp(ctx) + offset;
    for (Reg n : regs) {
        set(ctx, n, guest::u32(rdram, at));
        at += 4;
    }
}

// W + offset, with W read from the work-area pointer word now.
inline uint32_t w_address(const uint8_t* rdram, int32_t offset) {
    return guest::u32(rdram, fan::kWorkAreaPointer) + uint32_t(offset);
}

// Single-precision float registers (even numbers only: the far code runs
// with the 32-register float file folded into pairs).
inline float fs(const zarnet_context* ctx, int n) { return (&ctx->f0)[n].fl; }
inline void set_fs(zarnet_context* ctx, int n, float v) { (&ctx->f0)[n].fl = v; }

// f0, f2, ... f(2 * (count - 1)) as single words at sp + offset on, and back.
inline void save_floats(uint8_t* rdram, const zarnet_context* ctx, uint32_t offset, int count) {
    for (int i = 0; i < count; ++i) guest::put32(rdram, guest::sp(ctx) + offset + 4 * i, (&ctx->f0)[2 * i].u32l);
}
inline void load_floats(const uint8_t* rdram, zarnet_context* ctx, uint32_t offset, int count) {
    for (int i = 0; i < count; ++i) (&ctx->f0)[2 * i].u32l = guest::u32(rdram, guest::sp(ctx) + offset + 4 * i);
}

// The float control word as the far code saves it: only its rounding-mode
// field (0 nearest, 1 toward zero, 2 upward, 3 downward) lives in the host.
inline uint32_t float_control_word() {
    switch (std::fegetround()) {
    case FE_TOWARDZERO: return 1;
    case FE_UPWARD: return 2;
    case FE_DOWNWARD: return 3;
    default: return 0;
    }
}
// Puts back the rounding mode held in the low two bits of a saved word.
inline void restore_rounding_mode(uint32_t word) {
    static constexpr int kHostModes[4] = {FE_TONEAREST, FE_TOWARDZERO, FE_UPWARD, FE_DOWNWARD};
    std::fesetround(kHostModes[word & 3]);
}

// The row an item record's row count n makes current: n - 1 up to 6 rows,
// the last row beyond (callers handle n = 0).
constexpr uint32_t current_row(uint32_t n) { return n > 6 ? 5 : n - 1; }

} // namespace game_code::far

// A call of, or a jump to, the far routine named by hook address table entry k.
#define FAR_CALL_ENTRY(k) LOOKUP_FUNC(::game_code::far::hook_word(rdram, (k)))(rdram, ctx)
#define FAR_JUMP_ENTRY(k) GAME_TAIL_LOOKUP(::game_code::far::hook_word(rdram, (k)))
// A jump to W + offset (W read at the time of the jump), target in t9.
#define FAR_JUMP_W(offset)                                                                                   \
    ctx->r25 = S32(::game_code::far::w_address(rdram, (offset)));                                             \
    GAME_TAIL_LOOKUP(U32(ctx->r25))
// A call of W + offset.
#define FAR_CALL_W(offset)                                                                                   \
    do {                                                                                                     \
        ctx->r25 = S32(::game_code::far::w_address(rdram, (offset)));                                         \
        LOOKUP_FUNC(U32(ctx->r25))(rdram, ctx);                                                              \
    } while (0)
// A call of a routine that several overlays hold at one address.
#define GAME_CALL_LOOKUP(vram) LOOKUP_FUNC(vram)(rdram, ctx)

// A function that sits where no code of the game ever jumps (an older
// routine, rows of data): it only returns.
#define FAR_NEVER_RUN(addr, size) \
    GAME_FUNC(hack_far, addr, size) {}
