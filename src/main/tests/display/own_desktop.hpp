// A desktop of a display test's own: an Xvfb screen and a window manager
// (openbox, fluxbox, metacity or twm) on it, for tests of what a window
// manager does to our windows.
#pragma once

#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// Last: Xlib's macros (None, Bool, Status) clash with names of ours.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace qrv_display_test {

struct SpawnOptions {
    int keep_fd = -1;      // stays open in the program
    int out_fd = -1;       // its standard output (else dropped, as its errors are)
    bool own_group = false;  // in a process group of its own, which a kill of the group ends
};

// Runs `argv` with the test's environment plus `env` (NAME=value, before the
// test's own: the first of a name wins); it dies with the test's process.
inline pid_t spawn_program(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                           SpawnOptions options = {}) {
    std::vector<std::string> environment = env;
    for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only async-signal-safe calls up to the exec.
        if (options.own_group) ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);
        if (null_fd >= 0) {
            ::dup2(null_fd, 0);
            ::dup2(options.out_fd >= 0 ? options.out_fd : null_fd, 1);
            ::dup2(null_fd, 2);
        }
        if (options.keep_fd >= 0) ::fcntl(options.keep_fd, F_SETFD, 0);
        // Nothing else of the process that starts it stays open in it: a
        // program started in a test's child would otherwise hold the
        // child's output pipes, and a program it starts in turn (fluxbox's
        // wallpaper message box) keep them open after the child has ended.
        const unsigned keep = options.keep_fd >= 3 ? static_cast<unsigned>(options.keep_fd) : 2u;
        if (keep > 3) ::close_range(3, keep - 1, 0);
        ::close_range(keep + 1, ~0u, 0);
        ::execvpe(args[0], args.data(), envp.data());
        ::_exit(127);
    }
    if (null_fd >= 0) ::close(null_fd);
    return pid;
}

// twm announces nothing on the root window (no _NET_SUPPORTED): it offers no
// full screen.
enum class WindowManager { openbox, fluxbox, metacity, twm };

inline const char* program_of(WindowManager manager) {
    switch (manager) {
    case WindowManager::fluxbox: return "fluxbox";
    case WindowManager::metacity: return "metacity";
    case WindowManager::twm: return "twm";
    default: return "openbox";
    }
}

// A desktop of the test's own: an Xvfb screen of the given size and, once
// started, a window manager on it. openbox is configured to keep a strip
// along the top free as a panel does (its margins shrink the usable area,
// _NET_WORKAREA) and, when asked, to switch windows on Alt+Tab; fluxbox
// switches windows on Alt+Tab, with neither toolbar nor slit (the panel's
// strip is openbox's only); metacity runs with its defaults, no compositor
// and its settings in memory (no session bus). Each is killed when it goes,
// and dies with the test's process should it end first. The window
// manager's files (configuration, log) stay in a folder of the desktop's
// own.
class OwnDesktop {
public:
    OwnDesktop(int width, int height, int panel, bool alt_tab = false) {
        std::string pattern = (std::filesystem::temp_directory_path() / "qrv-desktop-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) return;
        folder_ = pattern;
        std::filesystem::create_directories(folder_ / "config" / "openbox");
        std::ofstream(folder_ / "config" / "openbox" / "rc.xml")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<openbox_config xmlns=\"http://openbox.org/3.4/rc\">\n"
               "  <margins><top>"
            << panel << "</top></margins>\n"
            << (alt_tab ? "  <keyboard><keybind key=\"A-Tab\"><action name=\"NextWindow\"/></keybind></keyboard>\n" : "")
            << "</openbox_config>\n";
        std::filesystem::create_directories(folder_ / "fluxbox");
        std::ofstream(folder_ / "fluxbox" / "init") << "session.keyFile: " << (folder_ / "fluxbox" / "keys").string()
                                                    << "\nsession.screen0.toolbar.visible: false\n"
                                                       "session.screen0.slit.autoHide: true\n";
        std::ofstream(folder_ / "fluxbox" / "keys") << "Mod1 Tab :NextWindow {groups} (workspace=[current])\n";
        // twm has the user place each new window by hand unless told, and
        // ends when a font of its own defaults is missing. SDL makes every
        // window transient for the root window, which twm gives a title bar
        // only when told, as its own default configuration does.
        std::ofstream(folder_ / "twmrc") << "RandomPlacement\nUsePPosition \"on\"\nDecorateTransients\n"
                                            "TitleFont \"fixed\"\nResizeFont \"fixed\"\nMenuFont \"fixed\"\n"
                                            "IconFont \"fixed\"\nIconManagerFont \"fixed\"\n";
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
    std::string display() const { return connection_ != nullptr || closed_ ? display_ : std::string(); }
    pid_t server_pid() const { return server_; }
    // Closes the desktop's own connection, the server running on (it never
    // resets): for a test that ends the server, since closing a connection
    // whose server has gone ends the process, as Xlib does.
    void close_connection() {
        if (connection_ == nullptr) return;
        XCloseDisplay(connection_);
        connection_ = nullptr;
        closed_ = true;
    }
    Display* connection() const { return connection_; }
    // In a fork of the test's process (a program run in a child process)
    // that starts the window manager itself: a connection of the fork's own
    // for the wait, so the one it inherited, the test's, is left in step. The
    // inherited one is neither used nor closed.
    void take_own_connection() { connection_ = XOpenDisplay(display_.c_str()); }

    // Starts the window manager and waits until it takes windows (the wait's
    // bound only guards against one that never does); false when it did not,
    // with why in failure(). openbox drops the windows asked for while it
    // starts, after it has announced itself on the root window, so its own
    // signal is waited for: the command it runs once started
    // ("--startup"), which writes to a pipe of the desktop's. fluxbox and
    // metacity take the requests queued before they announce themselves
    // (they select them first, or adopt the windows already there), so
    // their announcement and the usable area they set say it; twm announces
    // nothing, and takes the requests from when it redirects them.
    bool start_window_manager(WindowManager manager = WindowManager::openbox) {
        const std::string home = folder_.string();
        const std::vector<std::string> env{"DISPLAY=" + display_, "HOME=" + home,
                                           "XDG_CONFIG_HOME=" + home + "/config", "XDG_CACHE_HOME=" + home + "/cache",
                                           "XDG_DATA_HOME=" + home + "/data", "QRV_DESKTOP_READY=" + home + "/ready"};
        if (manager == WindowManager::fluxbox) {
            manager_ = spawn({"fluxbox", "-rc", home + "/fluxbox/init"}, env, -1);
            if (manager_ <= 0) return fail("fluxbox could not be started");
            return wait_for_announcement("fluxbox");
        }
        if (manager == WindowManager::metacity) {
            std::vector<std::string> metacity_env = env;
            metacity_env.push_back("GSETTINGS_BACKEND=memory");
            manager_ = spawn({"metacity", "--sm-disable", "--compositor=none"}, metacity_env, -1);
            if (manager_ <= 0) return fail("metacity could not be started");
            return wait_for_announcement("metacity");
        }
        if (manager == WindowManager::twm) {
            manager_ = spawn({"twm", "-f", home + "/twmrc"}, env, -1);
            if (manager_ <= 0) return fail("twm could not be started");
            return wait_for_redirection("twm");
        }
        const std::string ready = home + "/ready";
        if (::mkfifo(ready.c_str(), 0600) != 0) return fail("the pipe for openbox's start could not be made");
        // Open before openbox writes: a writer's open waits for a reader.
        const int reader = ::open(ready.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (reader < 0) return fail("the pipe for openbox's start could not be opened");
        manager_ = spawn({"openbox", "--sm-disable", "--startup", "sh -c 'echo started > \"$QRV_DESKTOP_READY\"'"},
                         env, -1);
        bool started = false;
        for (int waited = 0; manager_ > 0 && waited < 1200 && !started; ++waited) {
            pollfd fd{reader, POLLIN, 0};
            ::poll(&fd, 1, 100);
            char c = 0;
            started = ::read(reader, &c, 1) == 1;
            if (!started && ::waitpid(manager_, nullptr, WNOHANG) == manager_) manager_ = -1;
        }
        ::close(reader);
        if (manager_ <= 0) return fail("openbox ended as it started");
        if (!started) return fail("openbox did not run its start-up command within 120 s");
        return wait_for_announcement("openbox");
    }

    // Ends the window manager with `signal` and waits until its check window
    // (_NET_SUPPORTING_WM_CHECK) has gone, as it goes with the window
    // manager's last connection: SIGTERM lets it end as it ends by itself,
    // SIGKILL leaves its announcement on the root window naming that window.
    // Only for one that announces itself; false when it did not end.
    bool end_window_manager(int signal) {
        const ::Window check = announced_check();
        if (manager_ <= 0 || check == 0) return fail("no window manager that announces itself runs");
        XSelectInput(connection_, check, StructureNotifyMask);
        XSync(connection_, False);
        ::kill(manager_, signal);
        for (int waited = 0; waited < 1200; ++waited) {
            pollfd fd{ConnectionNumber(connection_), POLLIN, 0};
            if (XPending(connection_) == 0) ::poll(&fd, 1, 100);
            bool gone = false;
            while (XPending(connection_) > 0) {
                XEvent event;
                XNextEvent(connection_, &event);
                gone = gone || (event.type == DestroyNotify && event.xdestroywindow.window == check);
            }
            if (gone) {
                // Reaped where it is the test's own child (not in a fork).
                if (::waitpid(manager_, nullptr, 0) == manager_) manager_ = -1;
                return true;
            }
        }
        return fail(std::string("the window manager's check window was still there 120 s after signal ") +
                    std::to_string(signal));
    }

    // Starts another window manager of the kind in place of the one there
    // (--replace: metacity and openbox take over the windows of the one
    // they replace, which ends) and waits until it has announced itself and
    // then listed `client` among the windows it manages (_NET_CLIENT_LIST,
    // which a window manager sets once it has taken the windows there:
    // metacity does not frame a window in full screen).
    bool replace_window_manager(WindowManager manager, ::Window client) {
        const ::Window before = announced_check();
        const ::Window root = DefaultRootWindow(connection_);
        XSelectInput(connection_, root, PropertyChangeMask);
        XSync(connection_, False);
        const std::string home = folder_.string();
        std::vector<std::string> env{"DISPLAY=" + display_, "HOME=" + home, "XDG_CONFIG_HOME=" + home + "/config",
                                     "XDG_CACHE_HOME=" + home + "/cache", "XDG_DATA_HOME=" + home + "/data"};
        if (manager == WindowManager::metacity) {
            env.push_back("GSETTINGS_BACKEND=memory");
            manager_ = spawn({"metacity", "--sm-disable", "--compositor=none", "--replace"}, env, -1);
        } else if (manager == WindowManager::openbox) {
            manager_ = spawn({"openbox", "--sm-disable", "--replace"}, env, -1);
        } else {
            return fail(std::string(program_of(manager)) + " replaces no window manager");
        }
        if (manager_ <= 0) return fail(std::string(program_of(manager)) + " could not be started");
        const Atom check = XInternAtom(connection_, "_NET_SUPPORTING_WM_CHECK", False);
        const Atom clients = XInternAtom(connection_, "_NET_CLIENT_LIST", False);
        bool announced = false;
        for (int waited = 0; waited < 1200; ++waited) {
            pollfd fd{ConnectionNumber(connection_), POLLIN, 0};
            if (XPending(connection_) == 0) ::poll(&fd, 1, 100);
            while (XPending(connection_) > 0) {
                XEvent event;
                XNextEvent(connection_, &event);
                if (event.type != PropertyNotify || event.xproperty.window != root) continue;
                if (event.xproperty.atom == check) {
                    const ::Window now = announced_check();
                    announced = now != 0 && now != before;
                } else if (announced && event.xproperty.atom == clients && lists(root, clients, client)) {
                    return true;
                }
            }
        }
        return fail(std::string(program_of(manager)) + (announced ? " did not list the window" : " did not announce itself") +
                    " in the last one's place within 120 s");
    }

    // The window the root window's _NET_SUPPORTING_WM_CHECK names (0 when
    // none does), whether or not it still exists.
    ::Window announced_check() const {
        const Atom check = XInternAtom(connection_, "_NET_SUPPORTING_WM_CHECK", False);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        ::Window named = 0;
        if (XGetWindowProperty(connection_, DefaultRootWindow(connection_), check, 0, 1, False, XA_WINDOW, &type,
                               &format, &count, &after, &data) == Success &&
            type == XA_WINDOW && format == 32 && count == 1) {
            named = static_cast<::Window>(*reinterpret_cast<const unsigned long*>(data));
        }
        if (data != nullptr) XFree(data);
        return named;
    }

    // Why start_window_manager failed.
    const std::string& failure() const { return failure_; }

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
    bool fail(std::string why) {
        failure_ = std::move(why);
        return false;
    }

    // The window manager's announcement on the root window and the usable
    // area it sets.
    bool wait_for_announcement(const char* name) {
        const ::Window root = DefaultRootWindow(connection_);
        XSelectInput(connection_, root, PropertyChangeMask);
        const Atom check = XInternAtom(connection_, "_NET_SUPPORTING_WM_CHECK", False);
        const Atom workarea = XInternAtom(connection_, "_NET_WORKAREA", False);
        for (int waited = 0; waited < 1200; ++waited) {
            if (has_property(root, check) && has_property(root, workarea)) return true;
            if (::waitpid(manager_, nullptr, WNOHANG) == manager_) {
                manager_ = -1;
                return fail(std::string(name) + " ended as it started");
            }
            pollfd fd{ConnectionNumber(connection_), POLLIN, 0};
            if (XPending(connection_) == 0) ::poll(&fd, 1, 100);
            while (XPending(connection_) > 0) {
                XEvent event;
                XNextEvent(connection_, &event);
            }
        }
        return fail(std::string(name) + " did not announce itself and its usable area on the root window within 120 s");
    }

    // A window manager that announces nothing: it takes windows once it
    // redirects the root window's children to itself.
    bool wait_for_redirection(const char* name) {
        const ::Window root = DefaultRootWindow(connection_);
        for (int waited = 0; waited < 1200; ++waited) {
            XWindowAttributes a{};
            XGetWindowAttributes(connection_, root, &a);
            if ((a.all_event_masks & SubstructureRedirectMask) != 0) return true;
            if (::waitpid(manager_, nullptr, WNOHANG) == manager_) {
                manager_ = -1;
                return fail(std::string(name) + " ended as it started");
            }
            ::poll(nullptr, 0, 100);
        }
        return fail(std::string(name) + " did not take the root window's children within 120 s");
    }

    // Its output is dropped; `keep_fd` stays open in it.
    static pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int keep_fd) {
        return spawn_program(argv, env, {.keep_fd = keep_fd});
    }

    // Whether the window list `name` of `window` holds `item`.
    bool lists(::Window window, Atom name, ::Window item) const {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        bool found = false;
        if (XGetWindowProperty(connection_, window, name, 0, 4096, False, XA_WINDOW, &type, &format, &count, &after,
                               &data) == Success &&
            type == XA_WINDOW && format == 32) {
            const auto* items = reinterpret_cast<const unsigned long*>(data);
            for (unsigned long i = 0; i < count; ++i) found = found || items[i] == item;
        }
        if (data != nullptr) XFree(data);
        return found;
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
    bool closed_ = false;  // close_connection: the display is still there
    std::string failure_;
};

inline bool program_on_path(const char* name) {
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

} // namespace qrv_display_test
