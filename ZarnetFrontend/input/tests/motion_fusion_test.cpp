#include <gtest/gtest.h>

#include <limits>

#include "zarnetinput/motion_fusion.hpp"

using zarnetinput::GamepadMotion;

namespace {

void expect_vec(const GamepadMotion::Vec3& v, float x, float y, float z, float tolerance) {
    EXPECT_NEAR(v[0], x, tolerance);
    EXPECT_NEAR(v[1], y, tolerance);
    EXPECT_NEAR(v[2], z, tolerance);
}

TEST(MotionFusion, LearnsTheGyroBiasWhileThePadRests) {
    GamepadMotion motion;
    for (int i = 0; i < 600; ++i) {  // 6 s at 100 Hz, lying flat with a drifting gyro
        motion.process_motion(2.0f, -1.0f, 0.5f, 0.0f, 1.0f, 0.0f, 0.01f);
    }
    expect_vec(motion.gyro_bias(), 2.0f, -1.0f, 0.5f, 0.05f);
    expect_vec(motion.calibrated_gyro(), 0.0f, 0.0f, 0.0f, 0.05f);

    // Real motion is not learnt as bias.
    for (int i = 0; i < 100; ++i) {
        motion.process_motion(90.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.01f);
    }
    EXPECT_NEAR(motion.calibrated_gyro()[0], 88.0f, 0.1f);
}

TEST(MotionFusion, GyroTurnsGravityAndTheAccelerometerPullsItBack) {
    GamepadMotion motion;
    expect_vec(motion.gravity(), 0.0f, -1.0f, 0.0f, 0.0f);
    motion.process_motion(0, 0, 0, 0.0f, 1.0f, 0.0f, 0.01f);
    expect_vec(motion.gravity(), 0.0f, -1.0f, 0.0f, 1e-6f);

    // In free fall (no usable acceleration) only the gyro moves gravity:
    // a quarter turn about Z swings it onto −X in the pad's frame.
    for (int i = 0; i < 100; ++i) {
        motion.process_motion(0.0f, 0.0f, 90.0f, 0.0f, 0.0f, 0.0f, 0.01f);
    }
    expect_vec(motion.gravity(), -1.0f, 0.0f, 0.0f, 0.01f);

    // At rest the accelerometer wins: gravity settles opposite to it.
    for (int i = 0; i < 500; ++i) {
        motion.process_motion(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.01f);
    }
    expect_vec(motion.gravity(), 0.0f, 0.0f, -1.0f, 0.01f);
}

TEST(MotionFusion, LongOrBrokenTimeStepsAreBounded) {
    GamepadMotion motion;
    motion.process_motion(0, 0, 0, 0.0f, 1.0f, 0.0f, 0.01f);
    // The first event after a pause carries the whole pause: 5 s must not spin
    // gravity by 450 degrees.
    motion.process_motion(0.0f, 0.0f, 90.0f, 0.0f, 0.0f, 0.0f, 5.0f);
    GamepadMotion::Vec3 g = motion.gravity();
    EXPECT_NEAR(g[0], -0.156f, 0.01f);  // 9 degrees
    motion.process_motion(0.0f, 0.0f, 90.0f, 0.0f, 0.0f, 0.0f, std::numeric_limits<float>::quiet_NaN());
    motion.process_motion(0.0f, 0.0f, 90.0f, 0.0f, 0.0f, 0.0f, -1.0f);
    expect_vec(motion.gravity(), g[0], g[1], g[2], 1e-6f);
}

} // namespace
