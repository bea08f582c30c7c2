// Matrix routines of the figure and scene code: 4x4 single floats, row-major,
// translation in row 3, points as row vectors. Angles are degrees, turned to
// radians by the float at 0x8003FDC0; sine and cosine are the game's own.
// Float arguments after the matrix arrive as raw bits in a1-a3 and in the
// caller's stack words from sp+16 on.
#include "console/trig.hpp"
#include "game_code/game_functions.h"
#include "guest.hpp"

GAME_DECL(80030A90); // alignment matrix
GAME_DECL(80031690); // orthographic projection
GAME_DECL(80031C90); // position matrix from three angles
GAME_DECL(800342E0); // identity
GAME_DECL(800344C0); // scale matrix

using namespace game_code::guest;
using game_code::bits_to_float;
using game_code::call_trig;
using game_code::float_to_bits;

namespace {

constexpr uint32_t kDegreesToRadians = 0x8003FDC0; // float
constexpr uint32_t kProjectionScale = 0x8004AA40;  // double

// Frame of the routines that call sine and cosine (which keep their
// argument in the caller's frame).
constexpr uint32_t kTrigFrame = 0x28;

float arg_float(gpr reg) { return bits_to_float(U32(reg)); }
float stack_float(const uint8_t* rdram, const zarnet_context* ctx, uint32_t offset) {
    return f32(rdram, sp(ctx) + offset);
}

void put_rows(uint8_t* rdram, uint32_t m, const float (&v)[16]) {
    for (uint32_t i = 0; i < 16; ++i) putf(rdram, m + 4 * i, v[i]);
}

struct SinCos {
    float s, c;
};
SinCos sin_cos(uint8_t* rdram, zarnet_context* ctx, float degrees) {
    const float t = degrees * f32(rdram, kDegreesToRadians);
    const float s = call_trig(rdram, ctx, true, t);
    return {s, call_trig(rdram, ctx, false, t)};
}

// One row times (x, y, z, 1), summed in the game's order.
float row_dot(const uint8_t* rdram, uint32_t m, uint32_t row, float x, float y, float z) {
    const uint32_t r = m + 16 * row;
    return f32(rdram, r + 12) + ((y * f32(rdram, r + 4) + x * f32(rdram, r)) + z * f32(rdram, r + 8));
}

} // namespace

// Builds and discards a camera-style matrix in its own frame; nothing calls it.
GAME_FUNC(main_1050, 80010A9C, 0xC4) {
    const uint32_t frame = push_frame(ctx, 112);
    put32(rdram, frame + 0x1C, U32(ctx->r31));
    const uint32_t m = frame + 32;
    put32(rdram, frame + 16, 0);
    args(ctx, m, 0, 0, 0);
    GAME_CALL(80030A90);
    for (uint32_t w = 16; w < 32; w += 4) put32(rdram, frame + w, 0);
    args(ctx, m, 0, 0, 0);
    GAME_CALL(80031C90);
    args(ctx, m, 0, 0, 0);
    GAME_CALL(800344C0);
    putf(rdram, frame + 16, 120.0f);
    putf(rdram, frame + 20, 100.0f);
    putf(rdram, frame + 24, 4000.0f);
    putf(rdram, frame + 28, 1.0f);
    args(ctx, m, float_to_bits(-160.0f), float_to_bits(160.0f), float_to_bits(-120.0f));
    GAME_CALL(80031690);
    ctx->r31 = S32(u32(rdram, frame + 0x1C));
    pop_frame(ctx, 112);
}

// a0 matrix, a1-a3 angles x, y, z: the rotation from three angles.
GAME_FUNC(main_1050, 80010B60, 0x174) {
    const uint32_t m = U32(ctx->r4);
    const float ax = arg_float(ctx->r5), ay = arg_float(ctx->r6), az = arg_float(ctx->r7);
    push_frame(ctx, kTrigFrame);
    const auto [sx, cx] = sin_cos(rdram, ctx, ax);
    const auto [sy, cy] = sin_cos(rdram, ctx, ay);
    const auto [sz, cz] = sin_cos(rdram, ctx, az);
    pop_frame(ctx, kTrigFrame);
    put_rows(rdram, m,
             {cy * cz, cx * sz + sx * sy * cz, sx * sz - cx * sy * cz, 0.0f,   //
              -(cy * sz), cx * cz - sx * sy * sz, sx * cz + cx * sy * sz, 0.0f, //
              sy, -(sx * cy), cx * cy, 0.0f,                                    //
              0.0f, 0.0f, 0.0f, 1.0f});
}

// a0 matrix, a1-a3 x, y, z: the translation row; the rest is kept.
GAME_FUNC(main_1050, 80010CD4, 0x10) {
    const uint32_t m = U32(ctx->r4);
    put32(rdram, m + 48, U32(ctx->r5));
    put32(rdram, m + 52, U32(ctx->r6));
    put32(rdram, m + 56, U32(ctx->r7));
}

// a0 matrix, a1 angle: the rotation about y.
GAME_FUNC(main_1050, 80010CE4, 0x98) {
    const uint32_t m = U32(ctx->r4);
    const float angle = arg_float(ctx->r5);
    push_frame(ctx, kTrigFrame);
    const auto [s, c] = sin_cos(rdram, ctx, angle);
    pop_frame(ctx, kTrigFrame);
    put_rows(rdram, m, {c, 0.0f, -s, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, s, 0.0f, c, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f});
}

// a0 matrix, a1 angle, a2 factor, a3 near, sp+16 far: a projection-style
// matrix; nothing calls it.
GAME_FUNC(main_1050, 80010D7C, 0xDC) {
    const uint32_t m = U32(ctx->r4);
    const float angle = arg_float(ctx->r5), factor = arg_float(ctx->r6), near = arg_float(ctx->r7);
    const float far = stack_float(rdram, ctx, 16);
    const uint32_t frame = push_frame(ctx, kTrigFrame);
    put32(rdram, frame + 0x24, U32(ctx->r31));
    args(ctx, m);
    GAME_CALL(800342E0);
    const float t = angle * f32(rdram, kDegreesToRadians) * 0.5f;
    const float q = call_trig(rdram, ctx, true, t) / call_trig(rdram, ctx, false, t);
    ctx->r31 = S32(u32(rdram, frame + 0x24));
    pop_frame(ctx, kTrigFrame);
    const double k = f64(rdram, kProjectionScale) / ((2.0 * double(near)) * double(far));
    putf(rdram, m + 0, q * factor);
    putf(rdram, m + 20, q);
    putf(rdram, m + 40, 0.0f);
    putf(rdram, m + 44, float(double(near - far) * k));
    putf(rdram, m + 56, -1.0f);
    putf(rdram, m + 60, float(double(near + far) * k));
}

// a0 matrix (three rows), a1-a3 point, sp+16/20/24 addresses of the results:
// each row times (x, y, z, 1), stored before the next is computed.
GAME_FUNC(main_1050, 80010E58, 0xAC) {
    const uint32_t m = U32(ctx->r4);
    const float x = arg_float(ctx->r5), y = arg_float(ctx->r6), z = arg_float(ctx->r7);
    for (uint32_t r = 0; r < 3; ++r) putf(rdram, u32(rdram, sp(ctx) + 16 + 4 * r), row_dot(rdram, m, r, x, y, z));
}

// a0 matrix, a1-a3 point, sp+16/20 addresses: the transformed x and z.
GAME_FUNC(main_1050, 80010F04, 0x7C) {
    const uint32_t m = U32(ctx->r4);
    const float x = arg_float(ctx->r5), y = arg_float(ctx->r6), z = arg_float(ctx->r7);
    const float col[2] = {
        f32(rdram, m + 48) + ((y * f32(rdram, m + 16) + x * f32(rdram, m)) + z * f32(rdram, m + 32)),
        f32(rdram, m + 56) + ((y * f32(rdram, m + 24) + x * f32(rdram, m + 8)) + z * f32(rdram, m + 40))};
    putf(rdram, u32(rdram, sp(ctx) + 16), col[0]);
    putf(rdram, u32(rdram, sp(ctx) + 20), col[1]);
}
