// Gyro and accelerometer fusion for one controller: a gyro bias that is
// learnt while the pad lies still, and a gravity estimate that the gyro turns
// every step and the accelerometer pulls back (a complementary filter).
//
// Frame: the controller's own axes as SDL reports them. Units: gyro rates in
// degrees per second, accelerations in g, time steps in seconds.
#pragma once

#include <array>

namespace zarnetinput {

class GamepadMotion {
public:
    using Vec3 = std::array<float, 3>;

    // One sensor step. A step longer than 0.1 s counts as 0.1 s (the first
    // event after a pause carries the whole pause).
    void process_motion(float gyro_x, float gyro_y, float gyro_z, float accel_x, float accel_y, float accel_z,
                        float delta_seconds);

    // The last gyro rates minus the learnt bias, degrees per second.
    Vec3 calibrated_gyro() const { return calibrated_gyro_; }
    // Unit vector of gravity (pointing down, the opposite of what a resting
    // accelerometer reads); (0, -1, 0) before the first reading.
    Vec3 gravity() const { return gravity_; }
    Vec3 gyro_bias() const { return bias_; }

private:
    Vec3 calibrated_gyro_{};
    Vec3 gravity_{0.0f, -1.0f, 0.0f};
    Vec3 bias_{};
    Vec3 last_accel_{};
    float still_seconds_ = 0.0f;
    bool has_gravity_ = false;
};

} // namespace zarnetinput
