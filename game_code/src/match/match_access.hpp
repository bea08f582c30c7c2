// Shared by the match overlay's helper routines: calls of the neighbouring
// routines with their arguments and results, the angle arithmetic that the
// routines also do inline, guest stack frames for locals that callees read,
// and the state reset that the setters and their inline copies write.
#pragma once

#include <cmath>

#include "game_code/match.hpp"
#include "guest.hpp"

// Boot-segment math (square root, sine, cosine, two-argument arc tangent)
// and the main random generator.
GAME_DECL(80030A80);
GAME_DECL(80032080);
GAME_DECL(80030E30);
GAME_DECL(80004228);
GAME_DECL(80032050);

// Geometry and angles.
GAME_DECL(8013F500);
GAME_DECL(8013F598);
GAME_DECL(8013F67C);
GAME_DECL(8013F6AC);
GAME_DECL(8013F6E0);
GAME_DECL(8013F7B8);
GAME_DECL(8013F830);
GAME_DECL(8013F880);
GAME_DECL(8013FB14);
GAME_DECL(8013FEF0);
GAME_DECL(801400F8);

// Random pool.
GAME_DECL(80140944);
GAME_DECL(801408D8);

// Record accessors, setters and tests.
GAME_DECL(80130730);
GAME_DECL(80130EC8);
GAME_DECL(800F8EE0);
GAME_DECL(800F8F34);
GAME_DECL(800F8F88);
GAME_DECL(800F9074);
GAME_DECL(800F9138);
GAME_DECL(800F9260);
GAME_DECL(800F96D0);
GAME_DECL(800F98C4);
GAME_DECL(800F9D88);
GAME_DECL(80148610);
GAME_DECL(80149590);

// Confinement and separation.
GAME_DECL(8013E56C);
GAME_DECL(8013E7AC);
GAME_DECL(8013EDB4);

// Motions, movement and pad maps.
GAME_DECL(80141490); // motion end byte in 20..47
GAME_DECL(80142BE0); // moves a wrestler by an x/z offset
GAME_DECL(80142C74); // moves a wrestler by an x/y/z offset
GAME_DECL(801443C8); // diagonal code of pad bits

// Routines of other work (pending until translated).
GAME_DECL(800EF3B4); // empty routine of the display cues

namespace game_code::match {

using namespace game_code::guest;

// ---- angles --------------------------------------------------------------------

// The low 12 bits, sign-extended: -2048..2047.
constexpr int32_t wrap12(int32_t a) {
    return (a & 0x800) != 0 ? int32_t(uint32_t(a) | 0xFFFFF000u) : int32_t(uint32_t(a) & 0x7FFu);
}

// A difference brought once into -2048..+2048.
constexpr int32_t wrap_difference(int32_t d) {
    if (d > 2048) return int32_t(uint32_t(d) - 4096u);
    if (d < -2048) return int32_t(uint32_t(d) + 4096u);
    return d;
}

constexpr int32_t difference(int32_t a, int32_t b) { return wrap_difference(int32_t(uint32_t(a) - uint32_t(b))); }

// The double at `factor` times an angle, rounded to single: the argument of
// a sine or cosine.
inline float angle_argument(const uint8_t* rdram, int32_t angle, uint32_t factor) {
    return float(double(angle) * f64(rdram, factor));
}

// An arc tangent in radians times the double at `factor`, truncated.
inline int32_t angle_of_radians(const uint8_t* rdram, float radians, uint32_t factor) {
    return zarnet_arith::trunc_w_d(double(radians) * f64(rdram, factor));
}

// ---- guest stack frames ------------------------------------------------------

// A routine's frame on the guest stack, for locals that a callee reads or
// writes through their console address; released at the end of the scope.
class Frame {
public:
    Frame(zarnet_context* ctx, uint32_t size) : ctx_(ctx), size_(size), base_(push_frame(ctx, size)) {}
    ~Frame() { pop_frame(ctx_, size_); }
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;
    uint32_t at(uint32_t offset) const { return base_ + offset; }

private:
    zarnet_context* ctx_;
    uint32_t size_;
    uint32_t base_;
};

// Stack argument `n` bytes above the caller's sp (16, 20, ...).
inline uint32_t stack_arg(const uint8_t* rdram, const zarnet_context* ctx, uint32_t offset) {
    return u32(rdram, sp(ctx) + offset);
}

// ---- boot-segment math ----------------------------------------------------------

inline float game_sqrt(uint8_t* rdram, zarnet_context* ctx, float v) {
    ctx->f12.fl = v;
    GAME_CALL(80030A80);
    return ctx->f0.fl;
}
inline float game_sin(uint8_t* rdram, zarnet_context* ctx, float r) {
    ctx->f12.fl = r;
    GAME_CALL(80032080);
    return ctx->f0.fl;
}
inline float game_cos(uint8_t* rdram, zarnet_context* ctx, float r) {
    ctx->f12.fl = r;
    GAME_CALL(80030E30);
    return ctx->f0.fl;
}
// The angle of (first, second) in radians: atan2(first, second).
inline float game_atan2(uint8_t* rdram, zarnet_context* ctx, float first, float second) {
    ctx->f12.fl = first;
    ctx->f14.fl = second;
    GAME_CALL(80004228);
    return ctx->f0.fl;
}

// ---- calls of the helper routines --------------------------------------------------

inline int32_t angle_sum(uint8_t* rdram, zarnet_context* ctx, int32_t a, int32_t b) {
    args(ctx, uint32_t(a), uint32_t(b));
    GAME_CALL(8013F500);
    return int32_t(U32(ctx->r2));
}
inline int32_t angle_difference(uint8_t* rdram, zarnet_context* ctx, int32_t a, int32_t b) {
    args(ctx, uint32_t(a), uint32_t(b));
    GAME_CALL(8013F67C);
    return int32_t(U32(ctx->r2));
}
// Planar x/z offset from the point at `from` to the one at `to`; the 16-byte
// record is written when `record` is not 0. Returns the length.
inline float planar_offset(uint8_t* rdram, zarnet_context* ctx, uint32_t from, uint32_t to, uint32_t record) {
    args(ctx, from, to, record);
    GAME_CALL(8013F880);
    return ctx->f0.fl;
}
// Distance from the ellipse's centre to its rim toward the point.
inline float rim_distance(uint8_t* rdram, zarnet_context* ctx, uint32_t ellipse, uint32_t point) {
    args(ctx, ellipse, point);
    GAME_CALL(8013FEF0);
    return ctx->f0.fl;
}
inline void body_ellipse(uint8_t* rdram, zarnet_context* ctx, uint32_t record, uint32_t ellipse) {
    args(ctx, record, ellipse, 0);
    GAME_CALL(801400F8);
}
// The vector of `length` along `heading`: x at +0, z at +8.
inline void polar(uint8_t* rdram, zarnet_context* ctx, int32_t heading, float length, uint32_t point) {
    args(ctx, uint32_t(heading), float_to_bits(length), point);
    GAME_CALL(8013F7B8);
}
inline int32_t sector_of(uint8_t* rdram, zarnet_context* ctx, uint32_t point) {
    args(ctx, point);
    GAME_CALL(800F9D88);
    return int32_t(U32(ctx->r2));
}
inline bool chance(uint8_t* rdram, zarnet_context* ctx, int32_t per_mille) {
    args(ctx, uint32_t(per_mille));
    GAME_CALL(801408D8);
    return U32(ctx->r2) != 0;
}
inline void move_xz(uint8_t* rdram, zarnet_context* ctx, uint32_t record, uint32_t offset) {
    args(ctx, record, offset);
    GAME_CALL(80142BE0);
}
inline void move_xyz(uint8_t* rdram, zarnet_context* ctx, uint32_t record, uint32_t offset) {
    args(ctx, record, offset);
    GAME_CALL(80142C74);
}
inline bool motion_end_in_contact_range(uint8_t* rdram, zarnet_context* ctx, uint32_t record) {
    args(ctx, record);
    GAME_CALL(80141490);
    return U32(ctx->r2) == 1;
}
inline void set_state(uint8_t* rdram, zarnet_context* ctx, uint32_t record, int32_t state) {
    args(ctx, record, uint32_t(state));
    GAME_CALL(800F8F34);
}

// ---- the state reset ----------------------------------------------------------------

// What every state setter writes (and the routines that copy it inline): the
// state, per-state counters and flags reset; `restep` asks the match flow to
// step the wrestler again in this frame.
inline void state_reset(uint8_t* rdram, uint32_t r, int32_t state, bool restep) {
    const uint16_t b = u16(rdram, r + W::kFlagsB);
    const uint16_t d = u16(rdram, r + W::kFlagsD);
    const uint16_t a = u16(rdram, r + W::kFlagsA);
    put16(rdram, r + W::kState, uint16_t(state));
    put16(rdram, r + W::kSubState, 0);
    put16(rdram, r + W::kStateFlags, 0);
    put16(rdram, r + W::kProgress, 0);
    put16(rdram, r + W::kStateFrames, 0);
    put16(rdram, r + W::kFlagsB, uint16_t(b & ~0x0001));
    put16(rdram, r + W::kFlagsD, uint16_t(d & ~0x0010));
    put16(rdram, r + W::kFlagsA, uint16_t(a | 0x0001));
    put16(rdram, r + W::kFlagsC, uint16_t(u16(rdram, r + W::kFlagsC) & ~0x0020));
    put16(rdram, r + W::kFlagsB, restep ? uint16_t(b | 0x0011) : uint16_t((b & ~0x0001) | 0x0010));
}

// A divisor that can push: finite and not zero. Table data with 0.0 would
// otherwise move a wrestler to an infinite or undefined place for good.
inline bool pushing_divisor(float d) { return std::isfinite(d) && d != 0.0f; }

} // namespace game_code::match
