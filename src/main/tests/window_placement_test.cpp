// Where the first window opens on displays of several sizes, and how it is
// fitted again once its window manager's frame is known.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "qrv/gfx.hpp"

namespace {

TEST(FirstWindowPlacement, FitsTheDefaultSizeIntoTheUsableAreaKeepingItsAspect) {
    struct Case {
        const char* display;
        int area_x, area_y, area_width, area_height;
        qrv::WindowFrame frame;
        qrv::WindowPlacement expected;
    };
    constexpr qrv::WindowFrame none{};
    // A title bar of 20 px, a border of 1 px at the sides and 5 px below.
    constexpr qrv::WindowFrame thin{20, 1, 5, 1};
    const Case cases[] = {
        {"1366x768", 0, 0, 1366, 768, none, {171, 0, 1024, 768}},
        {"1366x768 under a 28 px top panel", 0, 28, 1366, 740, none, {190, 28, 986, 740}},
        {"1280x720", 0, 0, 1280, 720, none, {160, 0, 960, 720}},
        {"1920x1080 keeps the default size", 0, 0, 1920, 1080, none, {320, 60, 1280, 960}},
        {"1280x960 exactly", 0, 0, 1280, 960, none, {0, 0, 1280, 960}},
        {"a second display right of the first", 1920, 0, 2560, 1440, none, {2560, 240, 1280, 960}},
        {"tall and narrow: the width decides", 0, 0, 700, 1200, none, {0, 337, 700, 525}},
        {"800x480 scales to the minimum", 0, 0, 800, 480, none, {80, 0, 640, 480}},
        {"below the minimum: the minimum, at the top left", 10, 20, 600, 400, none, {10, 20, 640, 480}},
        {"wide enough but too low", 0, 0, 1920, 400, none, {640, 0, 640, 480}},
        {"an empty area", 0, 0, 0, 0, none, {0, 0, 640, 480}},
        // The frame comes out of the room first; the client area sits inside it.
        {"1366x768 in a frame", 0, 0, 1366, 768, thin, {188, 20, 990, 743}},
        {"1024x600 in a frame", 0, 0, 1024, 600, thin, {129, 20, 766, 575}},
        {"1366x768 under a panel, in a frame", 0, 28, 1366, 740, thin, {206, 48, 953, 715}},
        {"1920x1080 keeps the default size in a frame", 0, 0, 1920, 1080, thin, {320, 67, 1280, 960}},
        {"1280x960 exactly, in a frame: the frame's room decides", 0, 0, 1280, 960, thin,
         {17, 20, 1246, 935}},
        {"uneven sides: centred frame and all", 100, 0, 1920, 1080, {30, 10, 0, 50}, {400, 75, 1280, 960}},
        {"a second display, in a frame", 1920, 0, 1366, 768, thin, {2108, 20, 990, 743}},
        {"room for the minimum only with its frame too", 0, 0, 642, 505, thin, {1, 20, 640, 480}},
        {"no room below for the minimum in its frame: the frame at the top", 10, 20, 800, 480, thin,
         {90, 40, 640, 480}},
        {"a frame larger than the area", 0, 0, 40, 30, {50, 50, 50, 50}, {50, 50, 640, 480}},
    };
    for (const Case& c : cases) {
        const qrv::WindowPlacement got =
            qrv::first_window_placement(c.area_x, c.area_y, c.area_width, c.area_height, c.frame);
        EXPECT_EQ(got.x, c.expected.x) << c.display;
        EXPECT_EQ(got.y, c.expected.y) << c.display;
        EXPECT_EQ(got.width, c.expected.width) << c.display;
        EXPECT_EQ(got.height, c.expected.height) << c.display;
        // The window and its frame inside the area whenever the area can
        // hold both at the minimum size; otherwise its title bar at the top.
        const int outer_width = qrv::window_min_width + c.frame.left + c.frame.right;
        const int outer_height = qrv::window_min_height + c.frame.top + c.frame.bottom;
        if (c.area_width >= outer_width && c.area_height >= outer_height) {
            EXPECT_GE(got.x - c.frame.left, c.area_x) << c.display;
            EXPECT_GE(got.y - c.frame.top, c.area_y) << c.display;
            EXPECT_LE(got.x + got.width + c.frame.right, c.area_x + c.area_width) << c.display;
            EXPECT_LE(got.y + got.height + c.frame.bottom, c.area_y + c.area_height) << c.display;
        } else {
            EXPECT_EQ(got.y - c.frame.top, c.area_y) << c.display;
        }
    }
}

// The window opened for an assumed frame; once the real one is known it is
// placed for that frame, unless it has been moved or resized meanwhile.
TEST(FirstWindowPlacement, ARealFrameRefitsOnlyAWindowStillAsItOpened) {
    constexpr qrv::WindowFrame thin{20, 1, 5, 1};
    // 1024x600 without an assumed frame: the bare placement, asked for at
    // its own position. Under a window manager of north-west gravity the
    // client area then sits one frame below and right of that position.
    const qrv::FirstWindowRequest bare{{112, 0, 800, 600}, 112, 0};
    // With the usual frame assumed: asked for at the frame's corner.
    const qrv::FirstWindowRequest assumed{{136, 32, 752, 564}, 132, 0};
    // Assumed right: the window manager puts it where it belongs.
    const qrv::FirstWindowRequest exact{{129, 20, 766, 575}, 128, 0};
    const qrv::WindowPlacement fit{129, 20, 766, 575};
    struct Case {
        const char* name;
        const qrv::FirstWindowRequest* request;
        int area_y, area_height;  // of a display 1024 wide
        qrv::WindowPlacement now;
        std::optional<qrv::WindowPlacement> expected;
    };
    const Case cases[] = {
        {"where it was asked to open", &bare, 0, 600, {112, 0, 800, 600}, fit},
        {"moved by its frame, as window managers place it", &bare, 0, 600, {113, 20, 800, 600}, fit},
        {"the assumed frame, placed by the window manager", &assumed, 0, 600, {133, 20, 752, 564}, fit},
        {"the assumed frame, where it was asked to open", &assumed, 0, 600, {132, 0, 752, 564}, fit},
        {"a panel reserved since it opened", &bare, 28, 572, {113, 20, 800, 600},
         qrv::WindowPlacement{147, 48, 729, 547}},
        {"already right for its frame", &exact, 0, 600, fit, std::nullopt},
        {"moved by the user", &bare, 0, 600, {40, 50, 800, 600}, std::nullopt},
        {"resized by the user", &bare, 0, 600, {113, 20, 700, 500}, std::nullopt},
        {"moved by a frame other than the one reported", &bare, 0, 600, {114, 22, 800, 600}, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<qrv::WindowPlacement> got =
            qrv::refit_first_window(*c.request, 0, c.area_y, 1024, c.area_height, thin, c.now);
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.name;
        if (got) {
            EXPECT_EQ(got->x, c.expected->x) << c.name;
            EXPECT_EQ(got->y, c.expected->y) << c.name;
            EXPECT_EQ(got->width, c.expected->width) << c.name;
            EXPECT_EQ(got->height, c.expected->height) << c.name;
        }
    }
}

// _NET_FRAME_EXTENTS is any client's to set: only four values that a
// window manager's frame could have inside the usable area make a frame.
TEST(FirstWindowPlacement, FrameExtentsMakeAFrameOnlyAsAWindowManagerWouldSetThem) {
    struct Case {
        const char* name;
        std::vector<uint32_t> values;  // left, right, top, bottom
        int area_width, area_height;
        std::optional<qrv::WindowFrame> expected;
    };
    const Case cases[] = {
        {"a title bar and thin borders", {1, 1, 20, 5}, 1024, 600, qrv::WindowFrame{20, 1, 5, 1}},
        {"uneven sides, each in its place", {3, 7, 30, 11}, 1366, 768, qrv::WindowFrame{30, 3, 11, 7}},
        {"no frame at all", {0, 0, 0, 0}, 1024, 600, qrv::WindowFrame{}},
        {"a quarter of the height and width", {256, 256, 150, 150}, 1024, 600, qrv::WindowFrame{150, 256, 150, 256}},
        {"a title bar over a quarter of the height", {1, 1, 151, 5}, 1024, 600, std::nullopt},
        {"a border over a quarter of the width", {1, 257, 20, 5}, 1024, 600, std::nullopt},
        {"a side of 2^32 - 1 (-1 as a signed value)", {0xFFFFFFFFu, 1, 20, 5}, 1024, 600, std::nullopt},
        {"three values", {1, 1, 20}, 1024, 600, std::nullopt},
        {"five values", {1, 1, 20, 5, 0}, 1024, 600, std::nullopt},
        {"none (another type or format)", {}, 1024, 600, std::nullopt},
        {"an area of no size", {0, 0, 0, 0}, 0, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<qrv::WindowFrame> got = qrv::frame_from_extents(c.values, c.area_width, c.area_height);
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.name;
        if (got) {
            EXPECT_EQ(got->top, c.expected->top) << c.name;
            EXPECT_EQ(got->left, c.expected->left) << c.name;
            EXPECT_EQ(got->bottom, c.expected->bottom) << c.name;
            EXPECT_EQ(got->right, c.expected->right) << c.name;
        }
    }
}

} // namespace
