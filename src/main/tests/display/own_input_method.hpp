// An input method of a display test's own: a D-Bus session bus and an input
// method daemon for one X display, with the engine the test names, as a
// desktop user with an input method has them. ibus runs with no panel, as
// desktops start it (its X input method server on, the program's
// XMODIFIERS=@im=ibus); its hangul engine starts in Hangul mode, keeping or
// not its workaround of forwarding the key that ends a syllable. fcitx5 runs
// with a profile of the US keyboard and hangul, active in every input
// context from the start (SDL_IM_MODULE=fcitx), or with the keyboard alone
// (its layout the desktop's). nabi is an input method reached over the X
// protocol (XMODIFIERS=@im=nabi), in its starting mode, which hands keys back.
// The program finds the daemon through its configuration folder and the bus
// given here, so it must run with env() set.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "filedialog_testing/session_bus.hpp"
#include "own_desktop.hpp"

namespace qrv_display_test {

enum class InputMethodDaemon { ibus, fcitx5, nabi };

inline const char* program_of(InputMethodDaemon daemon) {
    switch (daemon) {
    case InputMethodDaemon::fcitx5: return "fcitx5";
    case InputMethodDaemon::nabi: return "nabi";
    case InputMethodDaemon::ibus: break;
    }
    return "ibus-daemon";
}

struct InputMethodSetup {
    InputMethodDaemon daemon = InputMethodDaemon::ibus;
    // ibus: the engine ("m17n:t:latn-post", "hangul", "xkb:us::eng"); fcitx5:
    // "hangul" (on from the start) or "keyboard" (the desktop's layout,
    // `layout` in fcitx5's words: "us", "us-intl", "de"); nabi: none.
    std::string engine;
    // ibus's hangul engine forwards the Space, Tab or Enter that ends a
    // syllable (its default), which SDL drops.
    bool hangul_forwards_keys = true;
    std::string layout = "us";
};

class OwnInputMethod {
public:
    OwnInputMethod(const std::string& display, InputMethodSetup setup) : setup_(std::move(setup)), display_(display) {
        std::string pattern = (std::filesystem::temp_directory_path() / "qrv-input-method-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            failure_ = "no folder for the input method";
            return;
        }
        folder_ = pattern;
        bus_ = std::make_unique<filedialog_testing::PrivateSessionBus>();
        if (bus_->address().empty()) {
            failure_ = "dbus-daemon did not start";
            return;
        }
        const std::string home = folder_.string();
        const std::filesystem::path config = folder_ / "config";
        env_ = {"DISPLAY=" + display, "HOME=" + home, "XDG_CONFIG_HOME=" + config.string(),
                "XDG_CACHE_HOME=" + home + "/cache", "DBUS_SESSION_BUS_ADDRESS=" + bus_->address()};
        std::vector<std::string> daemon_env = env_;
        std::vector<std::string> argv;
        if (setup_.daemon == InputMethodDaemon::nabi) {
            argv = {"nabi"};
            env_.push_back("XMODIFIERS=@im=nabi");
        } else if (setup_.daemon == InputMethodDaemon::fcitx5) {
            // fcitx5 sets the group's layout on the server itself.
            const std::string keyboard = "keyboard-" + setup_.layout;
            std::filesystem::create_directories(config / "fcitx5");
            std::ofstream(config / "fcitx5" / "profile")
                << "[Groups/0]\nName=Default\nDefault Layout=" << setup_.layout << "\nDefaultIM="
                << (setup_.engine == "hangul" ? "hangul" : keyboard) << "\n\n[Groups/0/Items/0]\nName=" << keyboard
                << "\nLayout=\n\n[Groups/0/Items/1]\nName=hangul\nLayout=\n\n[GroupOrder]\n0=Default\n";
            std::ofstream(config / "fcitx5" / "config")
                << "[Behavior]\nActiveByDefault=" << (setup_.engine == "hangul" ? "True" : "False") << "\n";
            // Only what typing needs: no panel, tray, notifications or
            // helpers of its own.
            argv = {"fcitx5", "--disable=classicui,kimpanel,notificationitem,notifications,clipboard,emoji,"
                              "quickphrase,spell,unicode,imselector,wayland,waylandim,xim"};
            env_.push_back("SDL_IM_MODULE=fcitx");
        } else {
            // The hangul engine reads its settings from GSettings, here a
            // key file of the test's own, and will not start without a
            // configuration service.
            std::filesystem::create_directories(config / "glib-2.0" / "settings");
            std::ofstream(config / "glib-2.0" / "settings" / "keyfile")
                << "[org/freedesktop/ibus/engine/hangul]\ninitial-input-mode='hangul'\nuse-event-forwarding="
                << (setup_.hangul_forwards_keys ? "true" : "false") << "\n";
            daemon_env.push_back("GSETTINGS_BACKEND=keyfile");
            argv = {"ibus-daemon", "--panel=disable", "--emoji-extension=disable", "--xim",
                    "--config=/usr/libexec/ibus-memconf"};
            env_.push_back("XMODIFIERS=@im=ibus");
        }
        // Its own process group: the engines it starts go with it.
        daemon_ = spawn_program(argv, daemon_env, {.own_group = true});
        if (daemon_ <= 0) failure_ = std::string(argv[0]) + " could not be started";
    }
    ~OwnInputMethod() {
        if (daemon_ > 0) {
            ::kill(-daemon_, SIGKILL);
            ::kill(daemon_, SIGKILL);
            ::waitpid(daemon_, nullptr, 0);
        }
        bus_.reset();
        std::error_code ignored;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
    }
    OwnInputMethod(const OwnInputMethod&) = delete;
    OwnInputMethod& operator=(const OwnInputMethod&) = delete;

    // Once the daemon answers with the engine set; false when it never did,
    // with why in failure().
    bool ready() {
        if (!failure_.empty()) return false;
        for (int round = 0; round < 600; ++round) {
            if (::waitpid(daemon_, nullptr, WNOHANG) == daemon_) {
                daemon_ = -1;
                failure_ = std::string(program_of(setup_.daemon)) + " ended as it started";
                return false;
            }
            if (setup_.daemon == InputMethodDaemon::nabi) {
                // Its name among the root window's input method servers.
                if (serves_input_method("@server=nabi")) return true;
            } else if (setup_.daemon == InputMethodDaemon::fcitx5) {
                // The name SDL asks for input contexts, taken once its
                // front end for them is loaded.
                const std::string owned =
                    run({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/",
                         "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.portal.Fcitx"});
                if (owned.find("boolean true") != std::string::npos) return true;
            } else {
                // The command that sets the engine may say it failed when it
                // could not also set the engine's keyboard layout, so the
                // daemon is asked which engine it has.
                run({"ibus", "engine", setup_.engine});
                if (run({"ibus", "engine"}) == setup_.engine + "\n") return true;
            }
            ::poll(nullptr, 0, 100);
        }
        failure_ = std::string(program_of(setup_.daemon)) + " did not take the engine " + setup_.engine +
                   " (asked 600 times)";
        return false;
    }

    const std::string& failure() const { return failure_; }
    // What the program needs to find the daemon (NAME=value).
    const std::vector<std::string>& env() const { return env_; }

private:
    bool serves_input_method(const char* server) const {
        Display* x = XOpenDisplay(display_.c_str());
        if (x == nullptr) return false;
        bool found = false;
        const Atom wanted = XInternAtom(x, server, False);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(x, DefaultRootWindow(x), XInternAtom(x, "XIM_SERVERS", False), 0, 64, False, XA_ATOM,
                               &type, &format, &count, &after, &data) == Success &&
            data != nullptr && format == 32) {
            const auto* atoms = reinterpret_cast<const unsigned long*>(data);
            for (unsigned long i = 0; i < count; ++i) found = found || atoms[i] == wanted;
        }
        if (data != nullptr) XFree(data);
        XCloseDisplay(x);
        return found;
    }

    // A command that ends by itself (bounded: one that hangs is killed).
    std::string run(const std::vector<std::string>& argv) const {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return {};
        const pid_t pid = spawn_program(argv, env_, {.out_fd = fds[1]});
        ::close(fds[1]);
        std::string out;
        char buffer[256];
        for (int round = 0; pid > 0 && round < 300; ++round) {
            pollfd fd{fds[0], POLLIN, 0};
            if (::poll(&fd, 1, 100) <= 0) continue;
            const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
            if (n <= 0) break;
            out.append(buffer, size_t(n));
        }
        ::close(fds[0]);
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        return out;
    }

    InputMethodSetup setup_;
    std::string display_;
    std::filesystem::path folder_;
    std::unique_ptr<filedialog_testing::PrivateSessionBus> bus_;
    std::vector<std::string> env_;
    pid_t daemon_ = -1;
    std::string failure_;
};

} // namespace qrv_display_test
