// The default tables freeze at their first read, for the whole process. This
// executable never reads them itself: every scenario runs in a forked child
// that starts from the unfrozen tables.
#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>

#include "child_process.hpp"
#include "zarnetinput/input_mapping.hpp"

using namespace zarnetinput;

namespace {

// The freeze is process-wide, so each scenario runs in a child of its own.
TEST(DefaultBindings, SettersBeforeFirstReadThenFrozen) {
    auto result = zarnet_test::run_in_child([] {
        set_default_mapping_for_keyboard(GameInput::A, {{1, 5}});
        set_default_mapping_for_keyboard(GameInput::A, {{1, 6}, {1, 7}});  // the second call wins
        set_default_mapping_for_controller(GameInput::B, {});
        const auto& a = get_default_mapping_for_input(InputDevice::Keyboard, GameInput::A);
        std::printf("%zu %d %d|", a.size(), a[0].input_id, a[1].input_id);
        std::printf("%zu|", get_default_mapping_for_input(InputDevice::Controller, GameInput::B).size());
        try {
            set_default_mapping_for_keyboard(GameInput::A, {{1, 8}});
            std::printf("no throw");
        } catch (const std::runtime_error& e) {
            std::printf("%s|%d", e.what(), get_default_mapping_for_input(InputDevice::Keyboard, GameInput::A)[0].input_id);
        }
    });
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.out, "2 6 7|0|Cannot set default mapping after it has been used.|6");
}

TEST(DefaultBindings, ReadingWithNoDeviceAlsoFreezes) {
    auto result = zarnet_test::run_in_child([] {
        std::printf("%zu ", get_default_mapping_for_input(InputDevice::COUNT, GameInput::A).size());
        try {
            set_default_mapping_for_controller(GameInput::A, {{3, 1}});
            std::printf("no throw");
        } catch (const std::runtime_error&) {
            std::printf("frozen");
        }
    });
    EXPECT_EQ(result.out, "0 frozen");
}

} // namespace
