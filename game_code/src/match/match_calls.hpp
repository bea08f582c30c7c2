// Shared by the wrestler machinery of the match overlay (motions, poses,
// movement and pad maps, glides, move tables, selection and resolution,
// queries, the state step, effect slots, the replay, the measurement pass):
// the routines they call, calls with their arguments and results, and the
// saved-register frames of routines that are also entered in the middle.
#pragma once

#include "match_access.hpp"

// Main segment: heap, files, bit reader, motions, poses, sounds, objects.
GAME_DECL(80000898);
GAME_DECL(80000A00);
GAME_DECL(80003DC4);
GAME_DECL(80003E88);
GAME_DECL(80004F64);
GAME_DECL(800051CC);
GAME_DECL(8001178C);
GAME_DECL(80011CFC);
GAME_DECL(800123FC);
GAME_DECL(80014658);
GAME_DECL(800159A8);
GAME_DECL(80015DC0);
GAME_DECL(8001F6AC);
GAME_DECL(80021D94);
GAME_DECL(8003AFA0); // the fan edition's slow-motion hook

// Display cues, action planner, match flow.
GAME_DECL(800EF93C);
GAME_DECL(800EFA0C);
GAME_DECL(800EFADC);
GAME_DECL(800EFBD4);
GAME_DECL(8010A560);
GAME_DECL(8010A7B0);
GAME_DECL(8010A868);
GAME_DECL(801256C4);
GAME_DECL(80126050);

// Helpers of the match overlay.
GAME_DECL(80130650);
GAME_DECL(801306C0);
GAME_DECL(801309F4);
GAME_DECL(8013100C);
GAME_DECL(80135B60);
GAME_DECL(80135E28);
GAME_DECL(8013E40C);
GAME_DECL(8013E660);
GAME_DECL(8013EAF8);
GAME_DECL(8013F4B4);
GAME_DECL(8013F524);
GAME_DECL(8013F5E4);
GAME_DECL(8013F930);
GAME_DECL(8013FA64);
GAME_DECL(8013FE30);
GAME_DECL(8014088C);
GAME_DECL(801487D8);
GAME_DECL(80148838);
GAME_DECL(8014DF78);
GAME_DECL(800F8FF0);
GAME_DECL(800F9090);
GAME_DECL(800F90F0);
GAME_DECL(800F9320);
GAME_DECL(800F955C);

// The wrestler machinery itself.
GAME_DECL(80140BC0);
GAME_DECL(8014133C);
GAME_DECL(80141384);
GAME_DECL(801413FC);
GAME_DECL(801414A0);
GAME_DECL(801416A0);
GAME_DECL(8014173C);
GAME_DECL(80140ED8);
GAME_DECL(80141AD0);
GAME_DECL(80141C90);
GAME_DECL(80141E0C);
GAME_DECL(80142D40);
GAME_DECL(80142EE0);
GAME_DECL(80144340);
GAME_DECL(80144414);
GAME_DECL_IN(80144020, ovl_d);
GAME_DECL(80150C28);
GAME_DECL(80151554);
GAME_DECL(8014D03C);
GAME_DECL(800FA104);
GAME_DECL(800FA230);
GAME_DECL(800FA2D8);
GAME_DECL(800FA338);
GAME_DECL(800FA8B8);
GAME_DECL(800FB160);
GAME_DECL(800FB3D4);
GAME_DECL(800FB8A8);
GAME_DECL(800FBC98);

namespace game_code::match {

// ---- saved-register frames ----------------------------------------------------

// Opens a frame of `size` bytes with s0..s(n-1) saved from `s_at` and ra at
// `ra_at`, as the routine's start does; returns the new sp.
inline uint32_t open_saved_frame(uint8_t* rdram, zarnet_context* ctx, uint32_t size, uint32_t s_at, int n,
                                 uint32_t ra_at) {
    const uint32_t base = push_frame(ctx, size);
    const gpr* s = &ctx->r16;
    for (int i = 0; i < n; ++i) put32(rdram, base + s_at + 4 * uint32_t(i), U32(s[i]));
    put32(rdram, base + ra_at, U32(ctx->r31));
    return base;
}

// The routine's return: s0..s(n-1) and ra back from the frame, which is
// released.
inline void close_saved_frame(uint8_t* rdram, zarnet_context* ctx, uint32_t size, uint32_t s_at, int n,
                              uint32_t ra_at) {
    const uint32_t base = sp(ctx);
    gpr* s = &ctx->r16;
    for (int i = 0; i < n; ++i) s[i] = S32(u32(rdram, base + s_at + 4 * uint32_t(i)));
    ctx->r31 = S32(u32(rdram, base + ra_at));
    pop_frame(ctx, size);
}

// ---- small helpers -------------------------------------------------------------

inline uint32_t arg_of(const zarnet_context* ctx, int n) { return U32((&ctx->r4)[n]); }
inline void or16(uint8_t* rdram, uint32_t at, uint16_t bits) { put16(rdram, at, uint16_t(u16(rdram, at) | bits)); }
inline void and16(uint8_t* rdram, uint32_t at, uint16_t mask) { put16(rdram, at, uint16_t(u16(rdram, at) & mask)); }
inline void or8(uint8_t* rdram, uint32_t at, uint8_t bits) { put8(rdram, at, uint8_t(u8(rdram, at) | bits)); }
inline void and8(uint8_t* rdram, uint32_t at, uint8_t mask) { put8(rdram, at, uint8_t(u8(rdram, at) & mask)); }

// A range of console RAM that can be written (KSEG0, 8 MiB).
inline bool in_guest_ram(uint32_t address, uint32_t size) {
    return address >= 0x80000000u && address < 0x80800000u && size <= 0x80800000u - address;
}

// ---- calls -----------------------------------------------------------------------

inline void start_motion(uint8_t* rdram, zarnet_context* ctx, uint32_t r, int32_t motion, int32_t mode) {
    args(ctx, r, uint32_t(motion), uint32_t(mode));
    GAME_CALL(80140BC0);
}
inline int32_t move_motion(uint8_t* rdram, zarnet_context* ctx, uint32_t r, int32_t offset) {
    args(ctx, r, uint32_t(offset));
    GAME_CALL(80141E0C);
    return int32_t(U32(ctx->r2));
}
inline int32_t motion_of_kind(uint8_t* rdram, zarnet_context* ctx, uint32_t block, int32_t kind, int32_t heading) {
    args(ctx, block, uint32_t(kind), uint32_t(heading));
    GAME_CALL(8014173C);
    return int32_t(U32(ctx->r2));
}
inline void end_motion(uint8_t* rdram, zarnet_context* ctx, uint32_t r) {
    args(ctx, r);
    GAME_CALL(8014133C);
}
inline float meter_factor(uint8_t* rdram, zarnet_context* ctx, uint32_t r, int32_t index) {
    args(ctx, r, uint32_t(index));
    GAME_CALL(80130650);
    return ctx->f0.fl;
}
inline int32_t draw(uint8_t* rdram, zarnet_context* ctx) {
    GAME_CALL(8014088C);
    return int32_t(U32(ctx->r2));
}
// Heading of the x/z offset from the point at `from` to the one at `to`.
inline int32_t heading_between(uint8_t* rdram, zarnet_context* ctx, uint32_t from, uint32_t to) {
    args(ctx, from, to);
    GAME_CALL(8013F930);
    return int32_t(U32(ctx->r2));
}
// `origin` (0: the origin) plus the offset at `offset` turned by `heading`,
// x and z into `out`.
inline void rotate_point(uint8_t* rdram, zarnet_context* ctx, uint32_t origin, uint32_t offset, int32_t heading,
                         uint32_t out) {
    args(ctx, origin, offset, uint32_t(heading), out);
    GAME_CALL(8013FE30);
}
inline int32_t contact_placement(uint8_t* rdram, zarnet_context* ctx, uint32_t r, float margin) {
    args(ctx, r, float_to_bits(margin));
    GAME_CALL(8013E40C);
    return int32_t(U32(ctx->r2));
}
inline void select_entry(uint8_t* rdram, zarnet_context* ctx, uint32_t r, int32_t slot, int32_t entry) {
    args(ctx, r, uint32_t(slot), uint32_t(entry));
    GAME_CALL(800FA104);
}
inline void move_effect(uint8_t* rdram, zarnet_context* ctx, uint32_t source, uint32_t target, uint32_t other) {
    args(ctx, source, target, other);
    GAME_CALL(801256C4);
}
inline bool rule_applies(uint8_t* rdram, zarnet_context* ctx, uint32_t r, uint32_t s, int32_t rule) {
    args(ctx, r, s, uint32_t(rule));
    GAME_CALL(80126050);
    return U32(ctx->r2) != 0;
}
inline void pair_set(uint8_t* rdram, zarnet_context* ctx, uint32_t a, int32_t a_state, uint32_t b, int32_t b_state) {
    args(ctx, a, uint32_t(a_state), b, uint32_t(b_state));
    GAME_CALL(800F9090);
}
inline void pair_set_restep(uint8_t* rdram, zarnet_context* ctx, uint32_t a, int32_t a_state, uint32_t b,
                            int32_t b_state) {
    args(ctx, a, uint32_t(a_state), b, uint32_t(b_state));
    GAME_CALL(800F90F0);
}
// The effect table's entry s restarted at the values from `values` (x, y,
// z, then four words).
inline void effect_entry(uint8_t* rdram, zarnet_context* ctx, int32_t s, int32_t owner, int32_t kind,
                         uint32_t values) {
    args(ctx, uint32_t(s), uint32_t(owner), uint32_t(kind), values);
    GAME_CALL(80021D94);
}

// The selected move entry's flag word of record r.
inline uint32_t entry_flags(const uint8_t* rdram, uint32_t r) { return u32(rdram, u32(rdram, r + W::kEntry) + Entry::kFlags); }
inline uint32_t param_row(const uint8_t* rdram, uint32_t r) { return u32(rdram, r + W::kParamRow); }

} // namespace game_code::match
