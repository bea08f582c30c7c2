/* Compute-heavy routines compiled twice: for the console's CPU (then run
 * through the live recompiler) and for the host (the native reference).
 * Everything comes in through arguments: no globals, no library calls. */
#include <stdint.h>

#ifndef KERNEL
#define KERNEL(name) name
#endif

/* A Fletcher-style checksum with a rotate per byte. */
uint32_t KERNEL(checksum)(const uint8_t* data, uint32_t size) {
    uint32_t a = 1, b = 0, mix = 0x9E3779B9u;
    for (uint32_t i = 0; i < size; ++i) {
        a = (a + data[i]) % 65521u;
        b = (b + a) % 65521u;
        mix = ((mix << 5) | (mix >> 27)) ^ (uint32_t)data[i] * 0x01000193u;
    }
    return ((b << 16) | a) ^ mix;
}

/* out = a x b for n x n single-precision matrices (row-major). */
void KERNEL(matmul)(const float* a, const float* b, float* out, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        for (uint32_t j = 0; j < n; ++j) {
            float sum = 0.0f;
            for (uint32_t k = 0; k < n; ++k) sum += a[i * n + k] * b[k * n + j];
            out[i * n + j] = sum;
        }
    }
}

/* Shell sort of signed words, ascending. */
void KERNEL(sort_words)(int32_t* v, uint32_t n) {
    for (uint32_t gap = n / 2; gap > 0; gap /= 2) {
        for (uint32_t i = gap; i < n; ++i) {
            const int32_t x = v[i];
            uint32_t j = i;
            while (j >= gap && v[j - gap] > x) {
                v[j] = v[j - gap];
                j -= gap;
            }
            v[j] = x;
        }
    }
}

/* Bitwise CRC-32 (reflected polynomial 0xEDB88320), a branch-free step per bit. */
uint32_t KERNEL(crc32)(const uint8_t* data, uint32_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (uint32_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

/* An 8-tap single-precision filter: out[i] = sum of in[i + k] * taps[k]. */
void KERNEL(fir8)(const float* in, float* out, const float* taps, uint32_t n) {
    for (uint32_t i = 0; i + 8 <= n; ++i) {
        float acc = 0.0f;
        for (uint32_t k = 0; k < 8; ++k) acc += in[i + k] * taps[k];
        out[i] = acc;
    }
}

/* A damped spring stepped in double precision; state = {x, v, k, damping, dt,
 * peak}: the loop keeps the largest displacement seen. */
void KERNEL(spring)(double* state, uint32_t steps) {
    double x = state[0], v = state[1], peak = state[5];
    const double k = state[2], damping = state[3], dt = state[4];
    for (uint32_t i = 0; i < steps; ++i) {
        const double a = -k * x - damping * v;
        v += a * dt;
        x += v * dt;
        const double m = x < 0.0 ? -x : x;
        if (m > peak) peak = m;
    }
    state[0] = x;
    state[1] = v;
    state[5] = peak;
}
