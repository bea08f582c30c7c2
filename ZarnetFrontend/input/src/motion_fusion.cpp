#include "zarnetinput/motion_fusion.hpp"

#include <algorithm>
#include <cmath>

namespace zarnetinput {

namespace {

using Vec3 = GamepadMotion::Vec3;

constexpr float max_step = 0.1f;
// How fast the accelerometer corrects the gravity estimate (seconds).
constexpr float gravity_time_constant = 0.5f;
// Stillness: acceleration within this of 1 g and steady, gyro below this.
constexpr float still_accel_tolerance = 0.05f;
constexpr float still_accel_change = 0.02f;
constexpr float still_gyro_limit = 10.0f;  // deg/s, raw including bias
constexpr float still_settle_seconds = 0.5f;
constexpr float bias_time_constant = 1.0f;
constexpr float degrees_to_radians = 0.017453292f;

float length(const Vec3& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

Vec3 normalized(const Vec3& v) {
    float l = length(v);
    return l > 0.0f ? Vec3{v[0] / l, v[1] / l, v[2] / l} : v;
}

// Turns `v` by the rotation vector `r` (radians) with Rodrigues' formula.
Vec3 rotate(const Vec3& v, const Vec3& r) {
    float angle = length(r);
    if (angle < 1e-9f) {
        return v;
    }
    Vec3 k{r[0] / angle, r[1] / angle, r[2] / angle};
    float c = std::cos(angle), s = std::sin(angle);
    float dot = k[0] * v[0] + k[1] * v[1] + k[2] * v[2];
    Vec3 cross{k[1] * v[2] - k[2] * v[1], k[2] * v[0] - k[0] * v[2], k[0] * v[1] - k[1] * v[0]};
    Vec3 out;
    for (int i = 0; i < 3; ++i) {
        out[i] = v[i] * c + cross[i] * s + k[i] * dot * (1.0f - c);
    }
    return out;
}

} // namespace

void GamepadMotion::process_motion(float gyro_x, float gyro_y, float gyro_z, float accel_x, float accel_y,
                                   float accel_z, float delta_seconds) {
    const float dt = std::isfinite(delta_seconds) ? std::clamp(delta_seconds, 0.0f, max_step) : 0.0f;
    const Vec3 raw{gyro_x, gyro_y, gyro_z};
    const Vec3 accel{accel_x, accel_y, accel_z};
    const float accel_length = length(accel);

    // Bias: learnt only after the pad has rested for a while.
    Vec3 accel_change{accel[0] - last_accel_[0], accel[1] - last_accel_[1], accel[2] - last_accel_[2]};
    bool still = std::fabs(accel_length - 1.0f) < still_accel_tolerance && length(accel_change) < still_accel_change &&
                 length(raw) < still_gyro_limit;
    still_seconds_ = still ? still_seconds_ + dt : 0.0f;
    last_accel_ = accel;
    if (still_seconds_ >= still_settle_seconds) {
        float a = 1.0f - std::exp(-dt / bias_time_constant);
        for (int i = 0; i < 3; ++i) {
            bias_[i] += (raw[i] - bias_[i]) * a;
        }
    }
    for (int i = 0; i < 3; ++i) {
        calibrated_gyro_[i] = raw[i] - bias_[i];
    }

    // Gravity: the pad turning by ω makes gravity turn by −ω in its frame.
    Vec3 turn{-calibrated_gyro_[0] * degrees_to_radians * dt, -calibrated_gyro_[1] * degrees_to_radians * dt,
              -calibrated_gyro_[2] * degrees_to_radians * dt};
    gravity_ = normalized(rotate(gravity_, turn));
    if (accel_length > 0.5f && accel_length < 1.5f) {
        Vec3 measured{-accel[0] / accel_length, -accel[1] / accel_length, -accel[2] / accel_length};
        if (!has_gravity_) {
            gravity_ = measured;
            has_gravity_ = true;
        } else {
            float a = 1.0f - std::exp(-dt / gravity_time_constant);
            gravity_ = normalized({gravity_[0] + (measured[0] - gravity_[0]) * a,
                                   gravity_[1] + (measured[1] - gravity_[1]) * a,
                                   gravity_[2] + (measured[2] - gravity_[2]) * a});
        }
    }
}

} // namespace zarnetinput
