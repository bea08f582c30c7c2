// Stand-ins for the cartridge image's constants of the boot segment's float
// math (sine, cosine, arc tangents), so that tests can run the real
// routines: a Taylor set for the polynomial, pi split in two, halves for the
// rounding offsets, and marker values for the out-of-range results. With
// these the routines agree with the host's to about 2e-5.
#pragma once

#include <cmath>
#include <cstdint>
#include <initializer_list>

#include "zarnet.h"

namespace game_test {

constexpr double kSinePolynomial[4] = {-1.0 / 6.0, 1.0 / 120.0, -1.0 / 5040.0, 1.0 / 362880.0};
constexpr double kPiHigh = 3.1415926218032837;
constexpr double kPiLow = 3.178650954705639e-08;
constexpr float kSineHuge = 123.0f, kCosineHuge = 456.0f, kTrigNanResult = 789.0f;

inline void seed_float_math_constants(uint8_t* rdram) {
    auto f64 = [rdram](uint32_t a, double v) { zarnet_mem::write_f64(rdram, zarnet_sext32(a), v); };
    auto f32 = [rdram](uint32_t a, float v) { zarnet_mem::write_f32(rdram, zarnet_sext32(a), v); };
    for (uint32_t i = 0; i < 4; ++i) {
        f64(0x8004B1D8 + 8 * i, kSinePolynomial[i]);
        f64(0x8004B118 + 8 * i, kSinePolynomial[i]);
    }
    f64(0x8004B1F8, 1.0 / M_PI);
    f64(0x8004B138, 1.0 / M_PI);
    f64(0x8004B200, kPiHigh), f64(0x8004B208, kPiLow);
    f64(0x8004B140, kPiHigh), f64(0x8004B148, kPiLow);
    f64(0x8004B218, 0.5), f64(0x8004B220, 0.5), f64(0x8004B158, 0.5), f64(0x8004B160, 0.5);
    f32(0x8004B210, kSineHuge), f32(0x8004B150, kCosineHuge), f32(0x8004B290, kTrigNanResult);
    // Arc tangents: bounds +-1, offsets +-pi/2, final offsets pi/2.
    for (uint32_t base : {0x8004A650u, 0x8004A670u, 0x8004A698u}) {
        f64(base, 1.0), f64(base + 8, -1.0), f64(base + 16, M_PI / 2), f64(base + 24, -M_PI / 2);
    }
    f64(0x8004A690, M_PI / 2);
    f64(0x8004A6B8, M_PI / 2);
}

} // namespace game_test
