// The program's window opens where the display query says there is room
// (the query is a seam; the X server is Xvfb's 1920x1080 screen), and under
// a window manager its frame fits the usable area too (a desktop of the
// test's own: a small Xvfb screen and openbox).
#include <gtest/gtest.h>

#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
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
#include <X11/Xlib.h>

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

// A desktop of the test's own: an Xvfb screen of the given size and, once
// started, openbox on it, configured to keep a strip along the top free as
// a panel does (its margins shrink the usable area, _NET_WORKAREA). Both are
// killed when it goes, and die with the test's process should it end first.
// openbox's files (configuration, log) stay in a folder of the desktop's own.
class OwnDesktop {
public:
    OwnDesktop(int width, int height, int panel) {
        std::string pattern = (std::filesystem::temp_directory_path() / "qrv-desktop-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) return;
        folder_ = pattern;
        std::filesystem::create_directories(folder_ / "config" / "openbox");
        std::ofstream(folder_ / "config" / "openbox" / "rc.xml")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<openbox_config xmlns=\"http://openbox.org/3.4/rc\">\n"
               "  <margins><top>"
            << panel << "</top></margins>\n</openbox_config>\n";
        int fds[2];
        if (::pipe(fds) != 0) return;
        const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        server_ = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp",
                         "-noreset"},
                        {}, fds[1]);
        ::close(fds[1]);
        std::string number;
        char c = 0;
        while (server_ > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (number.empty()) return;
        display_ = ":" + number;
        connection_ = XOpenDisplay(display_.c_str());
    }
    ~OwnDesktop() {
        if (connection_ != nullptr) XCloseDisplay(connection_);
        for (pid_t pid : {manager_, server_}) {
            if (pid <= 0) continue;
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        std::error_code ignored;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
    }
    OwnDesktop(const OwnDesktop&) = delete;
    OwnDesktop& operator=(const OwnDesktop&) = delete;

    // Empty when Xvfb could not be started.
    std::string display() const { return connection_ != nullptr ? display_ : std::string(); }
    Display* connection() const { return connection_; }

    // Starts openbox and waits until it has taken the screen and set the
    // usable area (the wait's bound only guards against one that never
    // does); false when it did not.
    bool start_window_manager() {
        const std::string home = folder_.string();
        manager_ = spawn({"openbox", "--sm-disable"},
                         {"DISPLAY=" + display_, "XDG_CONFIG_HOME=" + home + "/config",
                          "XDG_CACHE_HOME=" + home + "/cache", "XDG_DATA_HOME=" + home + "/data"},
                         -1);
        if (manager_ <= 0) return false;
        const ::Window root = DefaultRootWindow(connection_);
        XSelectInput(connection_, root, PropertyChangeMask);
        const Atom check = XInternAtom(connection_, "_NET_SUPPORTING_WM_CHECK", False);
        const Atom workarea = XInternAtom(connection_, "_NET_WORKAREA", False);
        for (int waited = 0; waited < 600; ++waited) {
            if (has_property(root, check) && has_property(root, workarea)) return true;
            if (::waitpid(manager_, nullptr, WNOHANG) == manager_) {
                manager_ = -1;
                return false;
            }
            pollfd fd{ConnectionNumber(connection_), POLLIN, 0};
            if (XPending(connection_) == 0) ::poll(&fd, 1, 100);
            while (XPending(connection_) > 0) {
                XEvent event;
                XNextEvent(connection_, &event);
            }
        }
        return false;
    }

    // The outer rectangle of a top-level window as the X server has it: the
    // window manager's frame around it, or the window itself without one.
    SDL_Rect outer_rectangle(::Window window) const {
        for (;;) {
            ::Window root = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            if (XQueryTree(connection_, window, &root, &parent, &children, &count) == 0) break;
            if (children != nullptr) XFree(children);
            if (parent == root || parent == 0) break;
            window = parent;
        }
        XWindowAttributes a{};
        XGetWindowAttributes(connection_, window, &a);
        return {a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width};
    }

private:
    // Runs `argv` with the test's environment plus `env`; `keep_fd` stays
    // open in the program. Its output is dropped.
    static pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int keep_fd) {
        std::vector<std::string> environment = env;
        for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);  // the first of a name wins
        std::vector<char*> args, envp;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        const pid_t parent = ::getpid();
        const pid_t pid = ::fork();
        if (pid == 0) {
            // Only async-signal-safe calls up to the exec.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent) ::_exit(127);
            if (null_fd >= 0) {
                ::dup2(null_fd, 1);
                ::dup2(null_fd, 2);
            }
            if (keep_fd >= 0) ::fcntl(keep_fd, F_SETFD, 0);
            ::execvpe(args[0], args.data(), envp.data());
            ::_exit(127);
        }
        if (null_fd >= 0) ::close(null_fd);
        return pid;
    }

    bool has_property(::Window window, Atom name) const {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const bool found = XGetWindowProperty(connection_, window, name, 0, 1, False, AnyPropertyType, &type, &format,
                                              &count, &after, &data) == Success &&
                           count > 0;
        if (data != nullptr) XFree(data);
        return found;
    }

    std::filesystem::path folder_;
    pid_t server_ = -1, manager_ = -1;
    std::string display_;
    Display* connection_ = nullptr;
};

bool program_on_path(const char* name) {
    const char* path = std::getenv("PATH");
    std::string rest = path != nullptr ? path : "";
    while (!rest.empty()) {
        const size_t colon = rest.find(':');
        const std::string folder = rest.substr(0, colon);
        if (!folder.empty() && ::access((folder + "/" + name).c_str(), X_OK) == 0) return true;
        if (colon == std::string::npos) break;
        rest.erase(0, colon + 1);
    }
    return false;
}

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

    std::optional<OwnDesktop> desktop_;
    std::optional<std::string> suite_display_;
    bool display_changed_ = false;
    bool sdl_started_ = false;
    ::Window x_window_ = 0;
    int sdl_connection_ = -1;
};

TEST_P(FirstWindowUnderAWindowManager, OpensWithItsFrameInsideTheUsableArea) {
    ASSERT_TRUE(desktop_->start_window_manager()) << "openbox did not start";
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
    ASSERT_TRUE(desktop_->start_window_manager()) << "openbox did not start";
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
    ASSERT_TRUE(desktop_->start_window_manager()) << "openbox did not start";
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

INSTANTIATE_TEST_SUITE_P(Desktops, FirstWindowUnderAWindowManager,
                         ::testing::Values(Desktop{"Screen1024x600", 1024, 600, 0},
                                           Desktop{"Screen1366x768UnderAPanel", 1366, 768, 28}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
