// The program's window opens where the display query says there is room
// (the query is a seam; the X server is Xvfb's 1920x1080 screen), and under
// a window manager its frame fits the usable area too (a desktop of the
// test's own: a small Xvfb screen and openbox).
#include <gtest/gtest.h>

#include <SDL.h>
#include <poll.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "qrv/gfx.hpp"
#include "zarnetui/ui_state.hpp"

// Last: Xlib's macros (None, Bool, Status), which SDL_syswm.h brings too,
// clash with names of ours.
#include <SDL_syswm.h>
#include <X11/Xatom.h>

#include "own_desktop.hpp"

namespace {

using qrv_display_test::OwnDesktop;
using qrv_display_test::program_on_path;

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
        qrv::set_frame_estimate_query(nullptr);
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

// Until a window manager says how large its frame is, the window leaves
// room for the assumed one: smaller, and asked for at the frame's corner.
TEST_F(FirstWindow, WithoutAFrameYetLeavesRoomForTheAssumedOne) {
    qrv::set_usable_area_query([](int& x, int& y, int& w, int& h) {
        x = 0, y = 24, w = 1366, h = 744;
        return true;
    });
    qrv::set_frame_estimate_query([] { return qrv::usual_window_frame; });
    const Geometry g = open();
    const qrv::WindowPlacement p = qrv::first_window_placement(0, 24, 1366, 744, qrv::usual_window_frame);
    // No window manager here: the window stays where it was asked to open.
    EXPECT_EQ(g.x, p.x - qrv::usual_window_frame.left);
    EXPECT_EQ(g.y, p.y - qrv::usual_window_frame.top);
    EXPECT_EQ(g.width, p.width);
    EXPECT_EQ(g.height, p.height);
    EXPECT_LT(g.height, 744);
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

// ---- under a window manager -----------------------------------------------------

struct Desktop {
    const char* name;
    int width, height, panel;
};

// Each case runs in a process of its own (it points DISPLAY at its desktop).
class FirstWindowUnderAWindowManager : public ::testing::TestWithParam<Desktop> {
protected:
    void SetUp() override {
        if (!program_on_path("Xvfb") || !program_on_path("openbox")) {
            GTEST_SKIP() << "needs Xvfb and openbox (scripts/setup.sh installs them)";
        }
        desktop_.emplace(GetParam().width, GetParam().height, GetParam().panel);
        ASSERT_FALSE(desktop_->display().empty()) << "Xvfb did not start";
        if (const char* display = std::getenv("DISPLAY")) suite_display_ = display;
        setenv("DISPLAY", desktop_->display().c_str(), 1);
        display_changed_ = true;
    }
    void TearDown() override {
        zarnetui::set_window(nullptr);
        if (qrv::window != nullptr) SDL_DestroyWindow(qrv::window);
        qrv::window = nullptr;
        if (sdl_started_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        desktop_.reset();
        if (suite_display_) {
            setenv("DISPLAY", suite_display_->c_str(), 1);
        } else if (display_changed_) {
            unsetenv("DISPLAY");
        }
    }

    // SDL looks for a window manager when its video starts.
    void start_sdl() {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        sdl_started_ = true;
    }

    // What create_window does, with the program's own display queries.
    void open() {
        qrv::gfx_callbacks().create_window(nullptr);
        ASSERT_NE(qrv::window, nullptr);
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        ASSERT_TRUE(SDL_GetWindowWMInfo(qrv::window, &info)) << SDL_GetError();
        x_window_ = info.info.x11.window;
        sdl_connection_ = ConnectionNumber(info.info.x11.display);
    }

    // Takes the window's events and fits the window to its frame, as the
    // frame pump does, until `done`; false when it never is (the bound only
    // guards against a hang: each round waits for the window system's next
    // event). The wait is on SDL's connection itself: SDL_WaitEventTimeout
    // wakes itself through a second connection, and a wake-up the server
    // takes after the window is destroyed ends the process when SDL closes
    // that connection.
    bool pump_until(const std::function<bool()>& done) const {
        for (int round = 0; round < 3000; ++round) {
            SDL_Event event;
            while (SDL_PollEvent(&event)) {
            }
            qrv::fit_first_window_to_frame();
            if (done()) return true;
            pollfd fd{sdl_connection_, POLLIN, 0};
            ::poll(&fd, 1, 10);
        }
        return false;
    }

    static qrv::WindowFrame frame() {
        qrv::WindowFrame f;
        SDL_GetWindowBordersSize(qrv::window, &f.top, &f.left, &f.bottom, &f.right);
        return f;
    }
    static qrv::WindowPlacement client() {
        qrv::WindowPlacement p{};
        SDL_GetWindowPosition(qrv::window, &p.x, &p.y);
        SDL_GetWindowSize(qrv::window, &p.width, &p.height);
        return p;
    }
    SDL_Rect outer() const { return desktop_->outer_rectangle(x_window_); }
    // The panel's strip off the top of the screen.
    SDL_Rect usable_area() const {
        const Desktop& d = GetParam();
        return {0, d.panel, d.width, d.height - d.panel};
    }
    // The window as large as it fits with its reported frame: it and its
    // frame as the X server has them.
    bool fitted() const {
        const qrv::WindowFrame f = frame();
        if (f == qrv::WindowFrame{}) return false;
        const SDL_Rect a = usable_area();
        const qrv::WindowPlacement p = qrv::first_window_placement(a.x, a.y, a.w, a.h, f);
        const SDL_Rect o = outer();
        return client() == p && o.x == p.x - f.left && o.y == p.y - f.top && o.w == p.width + f.left + f.right &&
               o.h == p.height + f.top + f.bottom;
    }
    void expect_inside_the_usable_area() const {
        const SDL_Rect a = usable_area(), o = outer();
        EXPECT_GE(o.x, a.x);
        EXPECT_GE(o.y, a.y);
        EXPECT_LE(o.x + o.w, a.x + a.w);
        EXPECT_LE(o.y + o.h, a.y + a.h);
    }

    // Another client (the desktop's connection) sets _NET_FRAME_EXTENTS on
    // the window as a window manager would (format 32), or in bytes (8).
    void set_frame_extents(int format, std::vector<long> values) const {
        Display* x = desktop_->connection();
        const Atom extents = XInternAtom(x, "_NET_FRAME_EXTENTS", False);
        std::vector<unsigned char> bytes(values.begin(), values.end());
        const unsigned char* data = format == 8 ? bytes.data() : reinterpret_cast<const unsigned char*>(values.data());
        XChangeProperty(x, x_window_, extents, XA_CARDINAL, format, PropModeReplace, data,
                        static_cast<int>(values.size()));
        XFlush(x);
    }
    // Another client moves the window (XMoveWindow), as a pager or a
    // script does; without a window manager the window goes there.
    void move_by_another_client(int x, int y) const {
        XMoveWindow(desktop_->connection(), x_window_, x, y);
        XFlush(desktop_->connection());
    }
    // Every request the program has sent on SDL's connection has been
    // carried out, and SDL has read what came back.
    void settle() const {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (SDL_GetWindowWMInfo(qrv::window, &info)) XSync(info.info.x11.display, False);
        SDL_PumpEvents();
    }
    static std::string text(const qrv::WindowPlacement& p) {
        return std::to_string(p.x) + "," + std::to_string(p.y) + " " + std::to_string(p.width) + "x" +
               std::to_string(p.height);
    }
    static std::string text(const SDL_Rect& r) {
        return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.w) + "x" + std::to_string(r.h);
    }
    bool on_the_screen() const {
        const SDL_Rect o = outer();
        const Desktop& d = GetParam();
        return o.x >= 0 && o.y >= 0 && o.x + o.w <= d.width && o.y + o.h <= d.height;
    }

    std::optional<OwnDesktop> desktop_;
    std::optional<std::string> suite_display_;
    bool display_changed_ = false;
    bool sdl_started_ = false;
    ::Window x_window_ = 0;
    int sdl_connection_ = -1;
};

TEST_P(FirstWindowUnderAWindowManager, OpensWithItsFrameInsideTheUsableArea) {
    ASSERT_TRUE(desktop_->start_window_manager()) << desktop_->failure();
    ASSERT_NO_FATAL_FAILURE(start_sdl());
    SDL_Rect area{};
    ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &area), 0) << SDL_GetError();
    const SDL_Rect expected = usable_area();
    ASSERT_TRUE(area.x == expected.x && area.y == expected.y && area.w == expected.w && area.h == expected.h)
        << area.x << "," << area.y << " " << area.w << "x" << area.h;
    ASSERT_NO_FATAL_FAILURE(open());
    EXPECT_TRUE(pump_until([this] { return fitted(); }))
        << "client " << client().x << "," << client().y << " " << client().width << "x" << client().height
        << ", outer " << outer().x << "," << outer().y << " " << outer().w << "x" << outer().h;
    EXPECT_GT(frame().top, 0);
    expect_inside_the_usable_area();
}

// A window manager that starts after the window (a frame the window system
// reports late, and a panel's strip reserved meanwhile) still gets it fitted.
TEST_P(FirstWindowUnderAWindowManager, AFrameThatComesLateRefitsTheWindow) {
    ASSERT_NO_FATAL_FAILURE(start_sdl());
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_TRUE(desktop_->start_window_manager()) << desktop_->failure();
    EXPECT_TRUE(pump_until([this] { return fitted(); }))
        << "client " << client().x << "," << client().y << " " << client().width << "x" << client().height
        << ", outer " << outer().x << "," << outer().y << " " << outer().w << "x" << outer().h;
    expect_inside_the_usable_area();
}

// A window moved before its frame is known (as the user may) stays where it
// was put: the frame only moves it aside as the window manager takes it.
TEST_P(FirstWindowUnderAWindowManager, AWindowMovedBeforeItsFrameCameIsLeftAlone) {
    ASSERT_NO_FATAL_FAILURE(start_sdl());
    ASSERT_NO_FATAL_FAILURE(open());
    const qrv::WindowPlacement opened = client();
    SDL_SetWindowPosition(qrv::window, 30, 40);
    ASSERT_TRUE(pump_until([] { return client().x == 30 && client().y == 40; }));
    ASSERT_TRUE(desktop_->start_window_manager()) << desktop_->failure();
    // Each round fits the window once the frame is known, before the check.
    ASSERT_TRUE(pump_until([] { return frame() != qrv::WindowFrame{}; }));
    const qrv::WindowFrame f = frame();
    const qrv::WindowPlacement now = client();
    EXPECT_EQ(now.width, opened.width);
    EXPECT_EQ(now.height, opened.height);
    // Where it was put, or moved aside by its frame as the window manager
    // took it (that move may come with the frame or after it).
    EXPECT_TRUE((now.x == 30 && now.y == 40) || (now.x == 30 + f.left && now.y == 40 + f.top))
        << now.x << "," << now.y;
}

// ---- what other clients do to the window ------------------------------------------

// _NET_FRAME_EXTENTS is the window manager's to set, but any client may set
// it, in any format: one in bytes (SDL reads it as four longs whatever its
// format) gives the window no frame, and the window stays where it opened.
// Nor does it move the window when F11 covers the screen and puts it back.
TEST_P(FirstWindowUnderAWindowManager, FrameExtentsInBytesFromAnotherClientLeaveTheWindowOnTheScreen) {
    ASSERT_NO_FATAL_FAILURE(start_sdl());
    ASSERT_NO_FATAL_FAILURE(open());
    settle();
    const qrv::WindowPlacement opened = client();
    const SDL_Rect opened_outer = outer();
    set_frame_extents(8, {1, 1, 20, 5});
    ASSERT_TRUE(pump_until([] { return frame() != qrv::WindowFrame{}; })) << "SDL never read the property";
    settle();
    EXPECT_EQ(text(client()), text(opened));
    EXPECT_EQ(text(outer()), text(opened_outer));

    qrv::PortInputHost host;
    host.toggle_fullscreen();
    const Desktop& d = GetParam();
    EXPECT_TRUE(pump_until([&] { return text(outer()) == text(SDL_Rect{0, 0, d.width, d.height}); }))
        << "full screen: " << text(outer());
    host.toggle_fullscreen();
    EXPECT_TRUE(pump_until([&] { return text(client()) == text(opened) && text(outer()) == text(opened_outer); }))
        << "windowed: " << text(client()) << ", outer " << text(outer());
    EXPECT_TRUE(on_the_screen()) << text(outer());
}

// The control: under openbox, which has framed the window and so had it
// fitted, the same property leaves it as it is.
TEST_P(FirstWindowUnderAWindowManager, FrameExtentsInBytesAfterTheFitLeaveTheWindowAsItIs) {
    ASSERT_TRUE(desktop_->start_window_manager()) << desktop_->failure();
    ASSERT_NO_FATAL_FAILURE(start_sdl());
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_TRUE(pump_until([this] { return fitted(); })) << text(client()) << ", outer " << text(outer());
    const qrv::WindowPlacement placed = client();
    const qrv::WindowFrame real = frame();
    set_frame_extents(8, {1, 1, 20, 5});
    ASSERT_TRUE(pump_until([real] { return frame() != real; })) << "SDL never read the property";
    settle();
    EXPECT_EQ(text(client()), text(placed));
    EXPECT_TRUE(on_the_screen()) << text(outer());
}

// Without a window manager, a move by another client is the window's place
// from then on: a frame another client claims afterwards does not move it,
// also where the move looks like a window manager's placement (by the
// frame's offset) or ends where the window opened. The control: a move
// anywhere else.
TEST_P(FirstWindowUnderAWindowManager, WithoutAWindowManagerAMoveIsNotUndoneByAFrameClaimedLater) {
    struct Case {
        const char* name;
        int dx, dy;     // where another client moves the window, from where it opened
        bool and_back;  // and then back to where it opened
    };
    const Case cases[] = {
        {"moved by the frame's offset", 1, 20, false},
        {"moved away and back", 40, 50, true},
        {"moved elsewhere", 40, 50, false},
    };
    ASSERT_NO_FATAL_FAILURE(start_sdl());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(open());
        settle();
        const qrv::WindowPlacement opened = client();
        move_by_another_client(opened.x + c.dx, opened.y + c.dy);
        ASSERT_TRUE(pump_until([&] { return client().x == opened.x + c.dx && client().y == opened.y + c.dy; }))
            << text(client());
        if (c.and_back) {
            move_by_another_client(opened.x, opened.y);
            ASSERT_TRUE(pump_until([&] { return client() == opened; })) << text(client());
        }
        const qrv::WindowPlacement moved = client();
        set_frame_extents(32, {1, 1, 20, 5});
        ASSERT_TRUE(pump_until([] { return frame() == qrv::WindowFrame{20, 1, 5, 1}; })) << "SDL never read it";
        settle();
        EXPECT_EQ(text(client()), text(moved));
        zarnetui::set_window(nullptr);
        SDL_DestroyWindow(qrv::window);
        qrv::window = nullptr;
    }
}

INSTANTIATE_TEST_SUITE_P(Desktops, FirstWindowUnderAWindowManager,
                         ::testing::Values(Desktop{"Screen1024x600", 1024, 600, 0},
                                           Desktop{"Screen1366x768UnderAPanel", 1366, 768, 28}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
