// Guest-memory shorthands for translated routines that work on globals named
// by console address, and the guest stack frames they keep.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "game_code/game_functions.h"

namespace game_code::guest {

inline gpr at(uint32_t a) { return zarnet_sext32(a); }

// Halfword and word accesses carry their call site for the alignment check of
// test builds (see zarnet.h); in the program the site parameters do not exist.
inline uint32_t u32(const uint8_t* rdram, uint32_t a ZARNET_SITE_PARAMS) {
    return zarnet_mem::read_u32(rdram, at(a) ZARNET_SITE_ARGS);
}
inline int32_t s32(const uint8_t* rdram, uint32_t a ZARNET_SITE_PARAMS) {
    return int32_t(u32(rdram, a ZARNET_SITE_ARGS));
}
inline uint16_t u16(const uint8_t* rdram, uint32_t a ZARNET_SITE_PARAMS) {
    return zarnet_mem::read_u16(rdram, at(a) ZARNET_SITE_ARGS);
}
inline int16_t s16(const uint8_t* rdram, uint32_t a ZARNET_SITE_PARAMS) {
    return int16_t(u16(rdram, a ZARNET_SITE_ARGS));
}
inline uint8_t u8(const uint8_t* rdram, uint32_t a) { return zarnet_mem::read_u8(rdram, at(a)); }
inline int8_t s8(const uint8_t* rdram, uint32_t a) { return int8_t(u8(rdram, a)); }
inline float f32(const uint8_t* rdram, uint32_t a ZARNET_SITE_PARAMS) {
    return zarnet_mem::read_f32(rdram, at(a) ZARNET_SITE_ARGS);
}
inline double f64(const uint8_t* rdram, uint32_t a ZARNET_SITE_PARAMS) {
    return zarnet_mem::read_f64(rdram, at(a) ZARNET_SITE_ARGS);
}

inline void put32(uint8_t* rdram, uint32_t a, uint32_t v ZARNET_SITE_PARAMS) {
    zarnet_mem::write_u32(rdram, at(a), v ZARNET_SITE_ARGS);
}
inline void put16(uint8_t* rdram, uint32_t a, uint16_t v ZARNET_SITE_PARAMS) {
    zarnet_mem::write_u16(rdram, at(a), v ZARNET_SITE_ARGS);
}
inline void put8(uint8_t* rdram, uint32_t a, uint8_t v) { zarnet_mem::write_u8(rdram, at(a), v); }
inline void putf(uint8_t* rdram, uint32_t a, float v ZARNET_SITE_PARAMS) {
    zarnet_mem::write_f32(rdram, at(a), v ZARNET_SITE_ARGS);
}
inline void putd(uint8_t* rdram, uint32_t a, double v ZARNET_SITE_PARAMS) {
    zarnet_mem::write_f64(rdram, at(a), v ZARNET_SITE_ARGS);
}

// Argument registers a0-a3 for the next call.
inline void args(zarnet_context* ctx, uint32_t a0, uint32_t a1 = 0, uint32_t a2 = 0, uint32_t a3 = 0) {
    ctx->r4 = S32(a0);
    ctx->r5 = S32(a1);
    ctx->r6 = S32(a2);
    ctx->r7 = S32(a3);
}

// The stack pointer, and the routine's frame below it.
inline uint32_t sp(const zarnet_context* ctx) { return U32(ctx->r29); }
inline uint32_t push_frame(zarnet_context* ctx, uint32_t size) {
    ctx->r29 = S32(U32(ctx->r29) - size);
    return U32(ctx->r29);
}
inline void pop_frame(zarnet_context* ctx, uint32_t size) { ctx->r29 = S32(U32(ctx->r29) + size); }

} // namespace game_code::guest
