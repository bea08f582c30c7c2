// The program's window opens where the display query says there is room
// (the query is a seam; the X server is Xvfb's 1920x1080 screen).
#include <gtest/gtest.h>

#include <SDL.h>

#include "qrv/gfx.hpp"
#include "zarnetui/ui_state.hpp"

namespace {

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};

class FirstWindow : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError(); }
    void TearDown() override {
        zarnetui::set_window(nullptr);
        if (qrv::window != nullptr) SDL_DestroyWindow(qrv::window);
        qrv::window = nullptr;
        qrv::set_usable_area_query(nullptr);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    Geometry open() {
        qrv::gfx_callbacks().create_window(nullptr);
        Geometry g;
        if (qrv::window == nullptr) return g;
        SDL_GetWindowPosition(qrv::window, &g.x, &g.y);
        SDL_GetWindowSize(qrv::window, &g.width, &g.height);
        return g;
    }
};

TEST_F(FirstWindow, OpensScaledDownInsideASmallDisplaysUsableArea) {
    qrv::set_usable_area_query([](int& x, int& y, int& w, int& h) {
        x = 0, y = 24, w = 1366, h = 744;  // 1366x768 under a panel
        return true;
    });
    const Geometry g = open();
    EXPECT_EQ(g.x, 187);
    EXPECT_EQ(g.y, 24);
    EXPECT_EQ(g.width, 992);
    EXPECT_EQ(g.height, 744);
    int min_w = 0, min_h = 0;
    SDL_GetWindowMinimumSize(qrv::window, &min_w, &min_h);
    EXPECT_EQ(min_w, qrv::window_min_width);
    EXPECT_EQ(min_h, qrv::window_min_height);
}

TEST_F(FirstWindow, WithoutAKnownUsableAreaOpensAtTheDefaultSizeCentred) {
    qrv::set_usable_area_query([](int&, int&, int&, int&) { return false; });
    const Geometry g = open();
    EXPECT_EQ(g.width, qrv::window_width);
    EXPECT_EQ(g.height, qrv::window_height);
    EXPECT_EQ(g.x, (1920 - qrv::window_width) / 2);
    EXPECT_EQ(g.y, (1080 - qrv::window_height) / 2);
}

TEST_F(FirstWindow, TheRealQueryKeepsTheDefaultSizeOnALargeDisplay) {
    const Geometry g = open();
    EXPECT_EQ(g.width, qrv::window_width);
    EXPECT_EQ(g.height, qrv::window_height);
    SDL_Rect area{};
    ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &area), 0) << SDL_GetError();
    EXPECT_GE(g.x, area.x);
    EXPECT_GE(g.y, area.y);
    EXPECT_LE(g.x + g.width, area.x + area.w);
    EXPECT_LE(g.y + g.height, area.y + area.h);
}

} // namespace
