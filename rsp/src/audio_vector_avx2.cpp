#include "audio_vector.hpp"

#include <immintrin.h>

namespace qrv::audio::vec {

bool haveAvx2() {
    static const bool have = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return have;
}

namespace {

// One codebook entry as a matrix: output j of a group of 8 is the sum over
// the 10 inputs (s[-2], s[-1], r0..r7) of column[input][j] * input. Columns
// are held as 64-bit lanes (outputs 0-3, then 4-7) because a scale of up to
// 15 makes the sums exceed 32 bits; the products come from the low 32 bits.
struct DecodeMatrix {
    __m256i column[10][2];
};

__attribute__((target("avx2"))) void buildMatrix(const int16_t* book, DecodeMatrix& m) {
    alignas(32) int64_t c[10][8];
    for (int j = 0; j < 8; ++j) {
        c[0][j] = book[j];
        c[1][j] = book[8 + j];
        for (int k = 0; k < 8; ++k) {
            c[2 + k][j] = k == j ? 2048 : (k < j ? book[8 + j - 1 - k] : 0);
        }
    }
    for (int i = 0; i < 10; ++i) {
        m.column[i][0] = _mm256_load_si256(reinterpret_cast<const __m256i*>(&c[i][0]));
        m.column[i][1] = _mm256_load_si256(reinterpret_cast<const __m256i*>(&c[i][4]));
    }
}

// (acc >> 11) saturated to 16 bits, left in the low 32 bits of each lane:
// clamping first keeps the value within 32 bits, where the shift is exact.
__attribute__((target("avx2"))) inline __m256i clampShift11(__m256i acc) {
    const __m256i lo = _mm256_set1_epi64x(-(int64_t(1) << 26));
    const __m256i hi = _mm256_set1_epi64x((int64_t(1) << 26) - 1);
    acc = _mm256_blendv_epi8(acc, lo, _mm256_cmpgt_epi64(lo, acc));
    acc = _mm256_blendv_epi8(acc, hi, _mm256_cmpgt_epi64(acc, hi));
    return _mm256_srai_epi32(acc, 11);
}

} // namespace

__attribute__((target("avx2"))) void decodeAdpcmAvx2(const uint8_t* in, uint32_t frames, const int16_t* table,
                                                     uint32_t tableBytes, int16_t* out) {
    static const int16_t kZeroBook[16] = {};
    DecodeMatrix matrices[16];
    uint16_t built = 0;
    const __m256i evenDwords = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);

    // The two samples before a group, broadcast; each product takes the low
    // 32 bits of its lane, which hold the sample.
    __m256i s2 = _mm256_set1_epi64x(out[-2]);
    __m256i s1 = _mm256_set1_epi64x(out[-1]);
    for (uint32_t f = 0; f < frames; ++f, in += 9, out += 16) {
        const int shift = in[0] >> 4;
        const uint32_t predictor = in[0] & 0xF;
        DecodeMatrix& m = matrices[predictor];
        if (!(built & (1u << predictor))) {
            buildMatrix((predictor + 1) * 32 <= tableBytes ? table + predictor * 16 : kZeroBook, m);
            built |= uint16_t(1u << predictor);
        }
        for (int half = 0; half < 2; ++half) {
            // The residual terms do not wait for the group before.
            __m256i acc0 = _mm256_setzero_si256();
            __m256i acc1 = _mm256_setzero_si256();
            for (int k = 0; k < 8; ++k) {
                const uint8_t byte = in[1 + half * 4 + k / 2];
                const int nibble = (((k & 1) ? (byte & 0xF) : (byte >> 4)) ^ 8) - 8;
                const __m256i v = _mm256_set1_epi32(nibble * (1 << shift));
                acc0 = _mm256_add_epi64(acc0, _mm256_mul_epi32(v, m.column[2 + k][0]));
                acc1 = _mm256_add_epi64(acc1, _mm256_mul_epi32(v, m.column[2 + k][1]));
            }
            acc0 = _mm256_add_epi64(acc0, _mm256_add_epi64(_mm256_mul_epi32(s2, m.column[0][0]),
                                                           _mm256_mul_epi32(s1, m.column[1][0])));
            acc1 = _mm256_add_epi64(acc1, _mm256_add_epi64(_mm256_mul_epi32(s2, m.column[0][1]),
                                                           _mm256_mul_epi32(s1, m.column[1][1])));
            acc0 = clampShift11(acc0);
            acc1 = clampShift11(acc1);
            const __m128i a = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(acc0, evenDwords));
            const __m128i b = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(acc1, evenDwords));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + half * 8), _mm_packs_epi32(a, b));
            s2 = _mm256_permute4x64_epi64(acc1, 0xAA); // output 6
            s1 = _mm256_permute4x64_epi64(acc1, 0xFF); // output 7
        }
    }
}

__attribute__((target("avx2"))) void resampleCubicAvx2(const int16_t* s, uint32_t frac, uint32_t step,
                                                       const int16_t* taps, uint32_t count, int16_t* out) {
    // Each gathered dword is a pair of neighbouring samples or taps, so one
    // multiply-add gives two of the four products.
    const int* before = reinterpret_cast<const int*>(s - 3);
    const int* after = reinterpret_cast<const int*>(s - 1);
    const int* tapPairs = reinterpret_cast<const int*>(taps);
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256i pos = _mm256_add_epi32(_mm256_set1_epi32(int(frac)), _mm256_mullo_epi32(lanes, _mm256_set1_epi32(int(step))));
    const __m256i advance = _mm256_set1_epi32(int(step * 8));
    const __m256i fraction = _mm256_set1_epi32(0xFFFF);
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i half = _mm256_set1_epi32(0x4000);
    for (uint32_t i = 0; i < count; i += 8, pos = _mm256_add_epi32(pos, advance)) {
        const __m256i k = _mm256_srli_epi32(pos, 16);
        const __m256i row = _mm256_slli_epi32(_mm256_srli_epi32(_mm256_and_si256(pos, fraction), 6), 1);
        const __m256i lo = _mm256_i32gather_epi32(before, k, 2);
        const __m256i hi = _mm256_i32gather_epi32(after, k, 2);
        const __m256i t0 = _mm256_i32gather_epi32(tapPairs, row, 4);
        const __m256i t1 = _mm256_i32gather_epi32(tapPairs, _mm256_add_epi32(row, one), 4);
        __m256i y = _mm256_add_epi32(_mm256_madd_epi16(lo, t0), _mm256_madd_epi16(hi, t1));
        y = _mm256_srai_epi32(_mm256_add_epi32(y, half), 15);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         _mm_packs_epi32(_mm256_castsi256_si128(y), _mm256_extracti128_si256(y, 1)));
    }
}

namespace {

// bus[0..7] += (side * level) >> 15, saturated to 16 bits.
__attribute__((target("avx2"))) inline void addToBus(int16_t* bus, __m256i side, __m256i level) {
    const __m256i sum = _mm256_add_epi32(
        _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bus))),
        _mm256_srai_epi32(_mm256_mullo_epi32(side, level), 15));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bus),
                     _mm_packs_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1)));
}

} // namespace

__attribute__((target("avx2"))) void envMixerAvx2(const int16_t* in, const int32_t* left, const int32_t* right,
                                                  uint32_t groups, int32_t dry, int32_t wet, int16_t* mainL,
                                                  int16_t* mainR, int16_t* fxL, int16_t* fxR) {
    const __m256i dryLevel = _mm256_set1_epi32(dry);
    const __m256i wetLevel = _mm256_set1_epi32(wet);
    for (uint32_t g = 0; g < groups; ++g) {
        const uint32_t i = g * 8;
        const __m256i x = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)));
        const __m256i l = _mm256_srai_epi32(_mm256_mullo_epi32(x, _mm256_set1_epi32(left[g])), 15);
        const __m256i r = _mm256_srai_epi32(_mm256_mullo_epi32(x, _mm256_set1_epi32(right[g])), 15);
        addToBus(mainL + i, l, dryLevel);
        addToBus(mainR + i, r, dryLevel);
        addToBus(fxL + i, l, wetLevel);
        addToBus(fxR + i, r, wetLevel);
    }
}

} // namespace qrv::audio::vec
