// Shared pieces of the GPU tests that draw through the headless renderer:
// one renderer per test suite with the validation layer on (every message
// fails the test that produced it), the one-cycle combiner encoders and the
// distance used for edge tolerances.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "lumir_headless.h"

namespace lumir_test {

class HeadlessSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        renderer = Lumir::testing::HeadlessRenderer::create(error, true, [](const char *message) {
            std::lock_guard lock(mutex);
            messages.emplace_back(message);
        });
    }
    static void TearDownTestSuite() { renderer.reset(); }
    void SetUp() override { ASSERT_NE(renderer, nullptr) << "no Vulkan device for the headless renderer"; }
    void TearDown() override {
        std::lock_guard lock(mutex);
        for (const std::string &message : messages) ADD_FAILURE() << "Vulkan validation: " << message;
        messages.clear();
    }

    static inline std::unique_ptr<Lumir::testing::HeadlessRenderer> renderer;
    static inline std::mutex mutex;
    static inline std::vector<std::string> messages;
};

// Combiner words by their one-cycle fields (the second cycle's): colour a
// and c in the first word, the rest in the second.
constexpr uint32_t combineLow(uint32_t a, uint32_t c) { return a << 5 | c; }
constexpr uint32_t combineHigh(uint32_t b, uint32_t d, uint32_t aa, uint32_t ab, uint32_t ac, uint32_t ad) {
    return b << 24 | aa << 21 | ac << 18 | d << 6 | ab << 3 | ad;
}

// Distance of (x, y) from the segment (ax, ay)-(bx, by).
inline double segmentDistance(double x, double y, double ax, double ay, double bx, double by) {
    const double dx = bx - ax, dy = by - ay;
    const double t = std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(x - (ax + t * dx), y - (ay + t * dy));
}

} // namespace lumir_test
