// Where the first window opens on displays of several sizes.
#include <gtest/gtest.h>

#include "qrv/gfx.hpp"

namespace {

TEST(FirstWindowPlacement, FitsTheDefaultSizeIntoTheUsableAreaKeepingItsAspect) {
    struct Case {
        const char* display;
        int area_x, area_y, area_width, area_height;
        qrv::WindowPlacement expected;
    };
    const Case cases[] = {
        {"1366x768", 0, 0, 1366, 768, {171, 0, 1024, 768}},
        {"1366x768 under a 28 px top panel", 0, 28, 1366, 740, {190, 28, 986, 740}},
        {"1280x720", 0, 0, 1280, 720, {160, 0, 960, 720}},
        {"1920x1080 keeps the default size", 0, 0, 1920, 1080, {320, 60, 1280, 960}},
        {"1280x960 exactly", 0, 0, 1280, 960, {0, 0, 1280, 960}},
        {"a second display right of the first", 1920, 0, 2560, 1440, {2560, 240, 1280, 960}},
        {"tall and narrow: the width decides", 0, 0, 700, 1200, {0, 337, 700, 525}},
        {"800x480 scales to the minimum", 0, 0, 800, 480, {80, 0, 640, 480}},
        {"below the minimum: the minimum, at the top left", 10, 20, 600, 400, {10, 20, 640, 480}},
        {"wide enough but too low", 0, 0, 1920, 400, {640, 0, 640, 480}},
        {"an empty area", 0, 0, 0, 0, {0, 0, 640, 480}},
    };
    for (const Case& c : cases) {
        const qrv::WindowPlacement got = qrv::first_window_placement(c.area_x, c.area_y, c.area_width, c.area_height);
        EXPECT_EQ(got.x, c.expected.x) << c.display;
        EXPECT_EQ(got.y, c.expected.y) << c.display;
        EXPECT_EQ(got.width, c.expected.width) << c.display;
        EXPECT_EQ(got.height, c.expected.height) << c.display;
        // Inside the area whenever the area can hold the minimum size.
        if (c.area_width >= qrv::window_min_width && c.area_height >= qrv::window_min_height) {
            EXPECT_GE(got.x, c.area_x) << c.display;
            EXPECT_GE(got.y, c.area_y) << c.display;
            EXPECT_LE(got.x + got.width, c.area_x + c.area_width) << c.display;
            EXPECT_LE(got.y + got.height, c.area_y + c.area_height) << c.display;
        }
    }
}

} // namespace
