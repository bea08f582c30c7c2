// HLSL-style vector and matrix value types for the renderer.
//
// Every type is a plain aggregate with the exact byte layout of its HLSL
// counterpart in a tightly packed record: float3 is 12 bytes, float4x4 is 64
// bytes of four rows. GPU records embed these types and are uploaded as-is,
// so the layouts are pinned below and must never gain padding or members.
//
// Conventions (the same as the console's matrices after conversion):
// - matrices are row-major; m[r][c] is row r, column c;
// - vectors are rows and multiply from the left: mul(v, M);
// - mul(A, B) is the matrix product A x B, which applies A first;
// - a translation sits in row 3.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace hlsl {

template <typename T, int N> struct vec;

template <typename T> struct vec<T, 2> {
    T x, y;
    constexpr T &operator[](int i) { return (&x)[i]; }
    constexpr const T &operator[](int i) const { return (&x)[i]; }
};

template <typename T> struct vec<T, 3> {
    T x, y, z;
    constexpr T &operator[](int i) { return (&x)[i]; }
    constexpr const T &operator[](int i) const { return (&x)[i]; }
};

template <typename T> struct vec<T, 4> {
    T x, y, z, w;
    constexpr T &operator[](int i) { return (&x)[i]; }
    constexpr const T &operator[](int i) const { return (&x)[i]; }
    constexpr vec<T, 3> xyz() const { return {x, y, z}; }
};

using float2 = vec<float, 2>;
using float3 = vec<float, 3>;
using float4 = vec<float, 4>;
using int2 = vec<int32_t, 2>;
using int3 = vec<int32_t, 3>;
using int4 = vec<int32_t, 4>;
using uint2 = vec<uint32_t, 2>;
using uint3 = vec<uint32_t, 3>;
using uint4 = vec<uint32_t, 4>;

// Component-wise arithmetic. Loops over N fold away at -O2.
#define HLSL_VEC_BINARY(op)                                                                   \
    template <typename T, int N> constexpr vec<T, N> operator op(vec<T, N> a, vec<T, N> b) {  \
        vec<T, N> r{};                                                                        \
        for (int i = 0; i < N; i++) r[i] = a[i] op b[i];                                      \
        return r;                                                                             \
    }                                                                                         \
    template <typename T, int N> constexpr vec<T, N> operator op(vec<T, N> a, T s) {          \
        vec<T, N> r{};                                                                        \
        for (int i = 0; i < N; i++) r[i] = a[i] op s;                                         \
        return r;                                                                             \
    }                                                                                         \
    template <typename T, int N> constexpr vec<T, N> operator op(T s, vec<T, N> a) {          \
        vec<T, N> r{};                                                                        \
        for (int i = 0; i < N; i++) r[i] = s op a[i];                                         \
        return r;                                                                             \
    }                                                                                         \
    template <typename T, int N> constexpr vec<T, N> &operator op##=(vec<T, N> &a, vec<T, N> b) { \
        return a = a op b;                                                                    \
    }                                                                                         \
    template <typename T, int N> constexpr vec<T, N> &operator op##=(vec<T, N> &a, T s) {     \
        return a = a op s;                                                                    \
    }
HLSL_VEC_BINARY(+)
HLSL_VEC_BINARY(-)
HLSL_VEC_BINARY(*)
HLSL_VEC_BINARY(/)
#undef HLSL_VEC_BINARY

template <typename T, int N> constexpr vec<T, N> operator-(vec<T, N> a) {
    vec<T, N> r{};
    for (int i = 0; i < N; i++) r[i] = -a[i];
    return r;
}

template <typename T, int N> constexpr bool operator==(vec<T, N> a, vec<T, N> b) {
    for (int i = 0; i < N; i++) {
        if (!(a[i] == b[i])) return false;
    }
    return true;
}

template <typename T, int N> constexpr T dot(vec<T, N> a, vec<T, N> b) {
    T s{};
    for (int i = 0; i < N; i++) s += a[i] * b[i];
    return s;
}

inline float length(float2 v) { return std::sqrt(dot(v, v)); }
inline float length(float3 v) { return std::sqrt(dot(v, v)); }
inline float length(float4 v) { return std::sqrt(dot(v, v)); }
template <int N> inline vec<float, N> normalize(vec<float, N> v) { return v / length(v); }

constexpr float3 cross(float3 a, float3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

template <typename T, int N> constexpr vec<T, N> min(vec<T, N> a, vec<T, N> b) {
    vec<T, N> r{};
    for (int i = 0; i < N; i++) r[i] = b[i] < a[i] ? b[i] : a[i];
    return r;
}

template <typename T, int N> constexpr vec<T, N> max(vec<T, N> a, vec<T, N> b) {
    vec<T, N> r{};
    for (int i = 0; i < N; i++) r[i] = a[i] < b[i] ? b[i] : a[i];
    return r;
}

template <int N> inline vec<float, N> abs(vec<float, N> a) {
    vec<float, N> r{};
    for (int i = 0; i < N; i++) r[i] = std::fabs(a[i]);
    return r;
}

template <int N> constexpr vec<float, N> lerp(vec<float, N> a, vec<float, N> b, float t) { return a + (b - a) * t; }

// Quaternion x, y, z, w (w is the real part).
struct quaternion {
    float x, y, z, w;
    constexpr float &operator[](int i) { return (&x)[i]; }
    constexpr const float &operator[](int i) const { return (&x)[i]; }
    static constexpr quaternion identity() { return {0.0f, 0.0f, 0.0f, 1.0f}; }
    constexpr float4 xyzw() const { return {x, y, z, w}; }
};

constexpr float dot(quaternion a, quaternion b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

// Row-major R x C matrix of floats.
template <int R, int C> struct mat {
    vec<float, C> rows[R];
    constexpr vec<float, C> &operator[](int r) { return rows[r]; }
    constexpr const vec<float, C> &operator[](int r) const { return rows[r]; }

    static constexpr mat identity() {
        mat m{};
        for (int i = 0; i < R && i < C; i++) m.rows[i][i] = 1.0f;
        return m;
    }
};

using float3x3 = mat<3, 3>;
using float4x4 = mat<4, 4>;

template <int R, int C> constexpr bool operator==(const mat<R, C> &a, const mat<R, C> &b) {
    for (int r = 0; r < R; r++) {
        if (!(a[r] == b[r])) return false;
    }
    return true;
}

template <int R, int C> constexpr mat<R, C> operator+(const mat<R, C> &a, const mat<R, C> &b) {
    mat<R, C> m{};
    for (int r = 0; r < R; r++) m[r] = a[r] + b[r];
    return m;
}

template <int R, int C> constexpr mat<R, C> operator-(const mat<R, C> &a, const mat<R, C> &b) {
    mat<R, C> m{};
    for (int r = 0; r < R; r++) m[r] = a[r] - b[r];
    return m;
}

template <int R, int C> constexpr mat<R, C> operator*(const mat<R, C> &a, float s) {
    mat<R, C> m{};
    for (int r = 0; r < R; r++) m[r] = a[r] * s;
    return m;
}

// Matrix product A x B (A applied first to a row vector).
template <int R, int K, int C> constexpr mat<R, C> mul(const mat<R, K> &a, const mat<K, C> &b) {
    mat<R, C> m{};
    for (int r = 0; r < R; r++) {
        for (int k = 0; k < K; k++) {
            m[r] = m[r] + b[k] * a[r][k];
        }
    }
    return m;
}

// Row vector times matrix.
template <int R, int C> constexpr vec<float, C> mul(vec<float, R> v, const mat<R, C> &m) {
    vec<float, C> out{};
    for (int r = 0; r < R; r++) out = out + m[r] * v[r];
    return out;
}

template <int R, int C> constexpr mat<C, R> transpose(const mat<R, C> &a) {
    mat<C, R> m{};
    for (int r = 0; r < R; r++) {
        for (int c = 0; c < C; c++) m[c][r] = a[r][c];
    }
    return m;
}

constexpr float determinant(const float3x3 &m) {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

namespace detail {
// Cofactor expansion of a 4x4 matrix through its 2x2 minors; shared by
// determinant and inverse so both agree on rounding.
struct Minors4 {
    float s0, s1, s2, s3, s4, s5, c0, c1, c2, c3, c4, c5;
    constexpr explicit Minors4(const float4x4 &m)
        : s0(m[0][0] * m[1][1] - m[1][0] * m[0][1]), s1(m[0][0] * m[1][2] - m[1][0] * m[0][2]),
          s2(m[0][0] * m[1][3] - m[1][0] * m[0][3]), s3(m[0][1] * m[1][2] - m[1][1] * m[0][2]),
          s4(m[0][1] * m[1][3] - m[1][1] * m[0][3]), s5(m[0][2] * m[1][3] - m[1][2] * m[0][3]),
          c0(m[2][0] * m[3][1] - m[3][0] * m[2][1]), c1(m[2][0] * m[3][2] - m[3][0] * m[2][2]),
          c2(m[2][0] * m[3][3] - m[3][0] * m[2][3]), c3(m[2][1] * m[3][2] - m[3][1] * m[2][2]),
          c4(m[2][1] * m[3][3] - m[3][1] * m[2][3]), c5(m[2][2] * m[3][3] - m[3][2] * m[2][3]) {}
    constexpr float determinant() const { return s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0; }
};
} // namespace detail

constexpr float determinant(const float4x4 &m) { return detail::Minors4(m).determinant(); }

// General inverse; a singular matrix gives infinities or NaN.
constexpr float4x4 inverse(const float4x4 &m) {
    const detail::Minors4 k(m);
    const float inv = 1.0f / k.determinant();
    float4x4 r{};
    r[0][0] = (m[1][1] * k.c5 - m[1][2] * k.c4 + m[1][3] * k.c3) * inv;
    r[0][1] = (-m[0][1] * k.c5 + m[0][2] * k.c4 - m[0][3] * k.c3) * inv;
    r[0][2] = (m[3][1] * k.s5 - m[3][2] * k.s4 + m[3][3] * k.s3) * inv;
    r[0][3] = (-m[2][1] * k.s5 + m[2][2] * k.s4 - m[2][3] * k.s3) * inv;
    r[1][0] = (-m[1][0] * k.c5 + m[1][2] * k.c2 - m[1][3] * k.c1) * inv;
    r[1][1] = (m[0][0] * k.c5 - m[0][2] * k.c2 + m[0][3] * k.c1) * inv;
    r[1][2] = (-m[3][0] * k.s5 + m[3][2] * k.s2 - m[3][3] * k.s1) * inv;
    r[1][3] = (m[2][0] * k.s5 - m[2][2] * k.s2 + m[2][3] * k.s1) * inv;
    r[2][0] = (m[1][0] * k.c4 - m[1][1] * k.c2 + m[1][3] * k.c0) * inv;
    r[2][1] = (-m[0][0] * k.c4 + m[0][1] * k.c2 - m[0][3] * k.c0) * inv;
    r[2][2] = (m[3][0] * k.s4 - m[3][1] * k.s2 + m[3][3] * k.s0) * inv;
    r[2][3] = (-m[2][0] * k.s4 + m[2][1] * k.s2 - m[2][3] * k.s0) * inv;
    r[3][0] = (-m[1][0] * k.c3 + m[1][1] * k.c1 - m[1][2] * k.c0) * inv;
    r[3][1] = (m[0][0] * k.c3 - m[0][1] * k.c1 + m[0][2] * k.c0) * inv;
    r[3][2] = (-m[3][0] * k.s3 + m[3][1] * k.s1 - m[3][2] * k.s0) * inv;
    r[3][3] = (m[2][0] * k.s3 - m[2][1] * k.s1 + m[2][2] * k.s0) * inv;
    return r;
}

// Layouts that GPU records rely on.
static_assert(sizeof(float2) == 8 && sizeof(float3) == 12 && sizeof(float4) == 16);
static_assert(sizeof(uint2) == 8 && sizeof(int4) == 16 && sizeof(uint4) == 16);
static_assert(sizeof(quaternion) == 16);
static_assert(sizeof(float3x3) == 36 && sizeof(float4x4) == 64);
static_assert(alignof(float4x4) == 4 && offsetof(float4, w) == 12);
static_assert(std::is_trivially_copyable_v<float4x4> && std::is_standard_layout_v<float4x4>);
static_assert(std::is_trivially_copyable_v<float3> && std::is_standard_layout_v<float3>);

} // namespace hlsl
