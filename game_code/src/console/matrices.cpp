// Matrix and vector builders: 4x4 float matrices (row-major, row vectors,
// translation in row 3) and the console's fixed-point display-list matrix.
// Float arguments after a pointer arrive as raw bits in a1-a3 and in the
// caller's stack words from sp+16 on.
#include <cmath>

#include "game_code/game_functions.h"
#include "trig.hpp"

using game_code::bits_to_float;
using game_code::call_trig;
using game_code::guest_f32;
using game_code::guest_f64;

GAME_DECL(80034520); // normalise

namespace {

inline gpr addr(uint32_t a) { return zarnet_sext32(a); }

struct Mat {
    float m[4][4];
};

inline float arg_float(gpr reg) { return bits_to_float(U32(reg)); }
inline float stack_float(const uint8_t* rdram, gpr sp, int offset) {
    return zarnet_mem::read_f32(rdram, sp + offset);
}

void store(uint8_t* rdram, uint32_t at, const Mat& m) {
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            zarnet_mem::write_f32(rdram, addr(at + 4 * (4 * i + j)), m.m[i][j]);
        }
    }
}

Mat load(const uint8_t* rdram, uint32_t at) {
    Mat m;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            m.m[i][j] = zarnet_mem::read_f32(rdram, addr(at + 4 * (4 * i + j)));
        }
    }
    return m;
}

Mat identity() {
    Mat m{};
    for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
    return m;
}

void scale_all(Mat& m, float s) {
    for (auto& row : m.m) {
        for (float& v : row) v = v * s;
    }
}

// Inline square root; the game calls its square-root routine only when the
// sum is a NaN, which gives the same value.
inline float root(float v) { return std::sqrt(v); }

// Frame of the routines that call sine and cosine; the game's own sizes are
// not observable by callers.
constexpr int kFrame = 0x40;

} // namespace

// Identity.
GAME_FUNC(main_1050, 800342E0, 0x60) { store(rdram, U32(ctx->r4), identity()); }

// Scale matrix: diagonal (sx, sy, sz, 1).
GAME_FUNC(main_1050, 800344C0, 0x60) {
    Mat m{};
    m.m[0][0] = arg_float(ctx->r5);
    m.m[1][1] = arg_float(ctx->r6);
    m.m[2][2] = arg_float(ctx->r7);
    m.m[3][3] = 1.0f;
    store(rdram, U32(ctx->r4), m);
}

// Translation matrix: identity with row 3 = (x, y, z, 1).
GAME_FUNC(main_1050, 80034580, 0x60) {
    Mat m = identity();
    m.m[3][0] = arg_float(ctx->r5);
    m.m[3][1] = arg_float(ctx->r6);
    m.m[3][2] = arg_float(ctx->r7);
    store(rdram, U32(ctx->r4), m);
}

// Product R = A * B through a 64-byte temporary in the routine's frame, so R
// may be A or B.
GAME_FUNC(main_1050, 800343C0, 0x100) {
    const uint32_t a = U32(ctx->r4), b = U32(ctx->r5), r = U32(ctx->r6);
    ctx->r29 -= 0x48;
    const uint32_t temp = U32(ctx->r29) + 8;
    const Mat A = load(rdram, a), B = load(rdram, b);
    Mat t;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            t.m[i][j] = ((A.m[i][0] * B.m[0][j] + A.m[i][1] * B.m[1][j]) + A.m[i][2] * B.m[2][j]) + A.m[i][3] * B.m[3][j];
        }
    }
    store(rdram, temp, t);
    for (uint32_t w = 0; w < 16; ++w) {
        zarnet_mem::write_u32(rdram, addr(r + 4 * w), zarnet_mem::read_u32(rdram, addr(temp + 4 * w)));
    }
    ctx->r29 += 0x48;
}

// Float matrix (a0) to fixed-point display-list matrix (a1): s15.16 elements,
// integer halves in words 0-7, fraction halves in words 8-15.
GAME_FUNC(main_1050, 80034340, 0x80) {
    const uint32_t src = U32(ctx->r4), dst = U32(ctx->r5);
    for (uint32_t k = 0; k < 8; ++k) {
        const float u = zarnet_mem::read_f32(rdram, addr(src + 8 * k));
        const float w = zarnet_mem::read_f32(rdram, addr(src + 8 * k + 4));
        const uint32_t e0 = uint32_t(zarnet_arith::trunc_w_s(u * 65536.0f));
        const uint32_t e1 = uint32_t(zarnet_arith::trunc_w_s(w * 65536.0f));
        zarnet_mem::write_u32(rdram, addr(dst + 4 * k), (e0 & 0xFFFF0000u) | (e1 >> 16));
        zarnet_mem::write_u32(rdram, addr(dst + 32 + 4 * k), (e0 << 16) | (e1 & 0xFFFFu));
    }
}

// Normalise the vector whose components are at a0, a1, a2 (in place).
GAME_FUNC(main_1050, 80034520, 0x60) {
    const gpr px = ctx->r4, py = ctx->r5, pz = ctx->r6;
    const float x = zarnet_mem::read_f32(rdram, px);
    const float y = zarnet_mem::read_f32(rdram, py);
    const float z = zarnet_mem::read_f32(rdram, pz);
    const float k = 1.0f / root((y * y + x * x) + z * z);
    zarnet_mem::write_f32(rdram, px, x * k);
    zarnet_mem::write_f32(rdram, py, y * k);
    zarnet_mem::write_f32(rdram, pz, z * k);
}

// Transform the point (a1, a2, a3) by M (a0); results through the addresses
// at sp+16, sp+20, sp+24, each stored before the next is computed.
GAME_FUNC(main_1050, 800345E0, 0xB0) {
    const uint32_t m = U32(ctx->r4);
    const float x = arg_float(ctx->r5), y = arg_float(ctx->r6), z = arg_float(ctx->r7);
    for (int c = 0; c < 3; ++c) {
        const float m0 = zarnet_mem::read_f32(rdram, addr(m + 4 * c));
        const float m1 = zarnet_mem::read_f32(rdram, addr(m + 16 + 4 * c));
        const float m2 = zarnet_mem::read_f32(rdram, addr(m + 32 + 4 * c));
        const float m3 = zarnet_mem::read_f32(rdram, addr(m + 48 + 4 * c));
        const float v = ((x * m0 + y * m1) + z * m2) + m3;
        const gpr out = zarnet_sext32(uint32_t(MEM_W(16 + 4 * c, ctx->r29)));
        zarnet_mem::write_f32(rdram, out, v);
    }
}

// Position matrix: rotation by three angles in degrees (a1 r, a2 p, a3 h),
// uniform scale (sp+16) and translation (sp+20, sp+24, sp+28).
GAME_FUNC(main_1050, 80031C90, 0x1D8) {
    const uint32_t mat = U32(ctx->r4);
    const float k = guest_f32(rdram, 0x80048660);
    const float r = arg_float(ctx->r5) * k, p = arg_float(ctx->r6) * k, h = arg_float(ctx->r7) * k;
    const float s = stack_float(rdram, ctx->r29, 16);
    const float x = stack_float(rdram, ctx->r29, 20), y = stack_float(rdram, ctx->r29, 24),
                z = stack_float(rdram, ctx->r29, 28);
    ctx->r29 -= kFrame;
    const float sr = call_trig(rdram, ctx, true, r), cr = call_trig(rdram, ctx, false, r);
    const float sp = call_trig(rdram, ctx, true, p), cp = call_trig(rdram, ctx, false, p);
    const float sh = call_trig(rdram, ctx, true, h), ch = call_trig(rdram, ctx, false, h);
    ctx->r29 += kFrame;
    Mat m;
    m.m[0][0] = (cp * ch) * s;
    m.m[0][1] = (cp * sh) * s;
    m.m[0][2] = (-sp) * s;
    m.m[0][3] = 0.0f;
    m.m[1][0] = (ch * (sp * sr) - sh * cr) * s;
    m.m[1][1] = ((sp * sr) * sh + ch * cr) * s;
    m.m[1][2] = (cp * sr) * s;
    m.m[1][3] = 0.0f;
    m.m[2][0] = (ch * (cr * sp) + sh * sr) * s;
    m.m[2][1] = ((cr * sp) * sh - ch * sr) * s;
    m.m[2][2] = (cp * cr) * s;
    m.m[2][3] = 0.0f;
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    m.m[3][3] = 1.0f;
    store(rdram, mat, m);
}

// Direction alignment: turns -z onto (x, y, z) (a2, a3, sp+16) and rolls by
// the angle in degrees (a1). The caller's argument words sp+8..sp+16 hold the
// normalised direction afterwards.
GAME_FUNC(main_1050, 80030A90, 0x1CC) {
    const uint32_t mat = U32(ctx->r4);
    const float angle = arg_float(ctx->r5);
    const gpr args = ctx->r29;
    MEM_W(8, args) = static_cast<int32_t>(ctx->r6);
    MEM_W(12, args) = static_cast<int32_t>(ctx->r7);
    ctx->r29 -= kFrame;
    ctx->r4 = args + 8;
    ctx->r5 = args + 12;
    ctx->r6 = args + 16;
    GAME_CALL(80034520);
    const float x = zarnet_mem::read_f32(rdram, args + 8);
    const float y = zarnet_mem::read_f32(rdram, args + 12);
    const float z = zarnet_mem::read_f32(rdram, args + 16);
    const float t = angle * guest_f32(rdram, 0x80048650);
    const float s = call_trig(rdram, ctx, true, t);
    const float c = call_trig(rdram, ctx, false, t);
    ctx->r29 += kFrame;
    const float h = root(x * x + z * z);
    Mat m = identity();
    if (h != 0.0f) {
        const float q = 1.0f / h;
        m.m[0][0] = ((-z) * c - x * (y * s)) * q;
        m.m[0][1] = s * h;
        m.m[0][2] = (c * x - (y * s) * z) * q;
        m.m[0][3] = 0.0f;
        m.m[1][0] = (s * z - (c * y) * x) * q;
        m.m[1][1] = h * c;
        m.m[1][2] = ((-s) * x - (c * y) * z) * q;
        m.m[1][3] = 0.0f;
        m.m[2][0] = -x;
        m.m[2][1] = -y;
        m.m[2][2] = -z;
        m.m[2][3] = 0.0f;
        m.m[3][0] = 0.0f;
        m.m[3][1] = 0.0f;
        m.m[3][2] = 0.0f;
        m.m[3][3] = 1.0f;
    }
    store(rdram, mat, m);
}

// Look-at view matrix: eye (a1-a3), target (sp+16..24), up (sp+28..36).
GAME_FUNC(main_1050, 80030F80, 0x380) {
    const uint32_t mat = U32(ctx->r4);
    const float ex = arg_float(ctx->r5), ey = arg_float(ctx->r6), ez = arg_float(ctx->r7);
    const float tx = stack_float(rdram, ctx->r29, 16), ty = stack_float(rdram, ctx->r29, 20),
                tz = stack_float(rdram, ctx->r29, 24);
    const float ux = stack_float(rdram, ctx->r29, 28), uy = stack_float(rdram, ctx->r29, 32),
                uz = stack_float(rdram, ctx->r29, 36);
    const double view_scale = guest_f64(rdram, 0x8004B170);
    const double side_scale = guest_f64(rdram, 0x8004B178);

    float lx = tx - ex, ly = ty - ey, lz = tz - ez;
    float f = static_cast<float>(view_scale / double(root((lx * lx + ly * ly) + lz * lz)));
    lx = lx * f, ly = ly * f, lz = lz * f;

    float rx = uy * lz - uz * ly, ry = uz * lx - ux * lz, rz = ux * ly - uy * lx;
    f = static_cast<float>(side_scale / double(root((rx * rx + ry * ry) + rz * rz)));
    rx = rx * f, ry = ry * f, rz = rz * f;

    float vx = ly * rz - lz * ry, vy = lz * rx - lx * rz, vz = lx * ry - ly * rx;
    f = static_cast<float>(side_scale / double(root((vx * vx + vy * vy) + vz * vz)));
    vx = vx * f, vy = vy * f, vz = vz * f;

    Mat m;
    m.m[0][0] = rx, m.m[0][1] = vx, m.m[0][2] = lx, m.m[0][3] = 0.0f;
    m.m[1][0] = ry, m.m[1][1] = vy, m.m[1][2] = ly, m.m[1][3] = 0.0f;
    m.m[2][0] = rz, m.m[2][1] = vz, m.m[2][2] = lz, m.m[2][3] = 0.0f;
    m.m[3][0] = -((rx * ex + ry * ey) + rz * ez);
    m.m[3][1] = -((vx * ex + vy * ey) + vz * ez);
    m.m[3][2] = -((lx * ex + ly * ey) + lz * ez);
    m.m[3][3] = 1.0f;
    store(rdram, mat, m);
}

// Orthographic projection: l (a1), r (a2), b (a3), t, n, f, scale (sp+16..28).
GAME_FUNC(main_1050, 80031690, 0x130) {
    const uint32_t mat = U32(ctx->r4);
    const float l = arg_float(ctx->r5), r = arg_float(ctx->r6), b = arg_float(ctx->r7);
    const float t = stack_float(rdram, ctx->r29, 16), n = stack_float(rdram, ctx->r29, 20),
                f = stack_float(rdram, ctx->r29, 24), scale = stack_float(rdram, ctx->r29, 28);
    Mat m = identity();
    m.m[0][0] = 2.0f / (r - l);
    m.m[1][1] = 2.0f / (t - b);
    m.m[2][2] = -2.0f / (f - n);
    m.m[3][0] = -(r + l) / (r - l);
    m.m[3][1] = -(t + b) / (t - b);
    m.m[3][2] = -(f + n) / (f - n);
    m.m[3][3] = 1.0f;
    scale_all(m, scale);
    store(rdram, mat, m);
}

// Perspective projection: a1 address of the normalisation halfword or 0,
// fovy in degrees (a2), aspect (a3), near, far, scale (sp+16..24).
GAME_FUNC(main_1050, 80031910, 0x1B0) {
    const uint32_t mat = U32(ctx->r4);
    const uint32_t norm = U32(ctx->r5);
    const float fovy = arg_float(ctx->r6), aspect = arg_float(ctx->r7);
    const float n = stack_float(rdram, ctx->r29, 16), f = stack_float(rdram, ctx->r29, 20),
                scale = stack_float(rdram, ctx->r29, 24);
    Mat m = identity();
    float t = static_cast<float>(guest_f64(rdram, 0x8004B190) * double(fovy));
    t = t * 0.5f;
    ctx->r29 -= kFrame;
    const float c = call_trig(rdram, ctx, false, t);
    const float s = call_trig(rdram, ctx, true, t);
    ctx->r29 += kFrame;
    const float cot = c / s;
    m.m[0][0] = cot / aspect;
    m.m[1][1] = cot;
    m.m[2][2] = (n + f) / (n - f);
    m.m[2][3] = -1.0f;
    m.m[3][2] = ((n + n) * f) / (n - f);
    m.m[3][3] = 0.0f;
    scale_all(m, scale);
    store(rdram, mat, m);

    if (norm != 0) {
        const double d = double(n + f);
        uint16_t value;
        if (guest_f64(rdram, 0x8004B198) >= d) {
            value = 0xFFFF;
        } else {
            double q = guest_f64(rdram, 0x8004B1A0) / d;
            const double boundary = guest_f64(rdram, 0x8004B1A8);
            uint32_t u;
            if (q >= boundary) {
                u = uint32_t(zarnet_arith::trunc_w_d(q - boundary)) | 0x80000000u;
            } else {
                u = uint32_t(zarnet_arith::trunc_w_d(q));
            }
            value = uint16_t(u);
            if (value == 0) {
                value = 1;
            }
        }
        zarnet_mem::write_u16(rdram, addr(norm), value);
    }
}
