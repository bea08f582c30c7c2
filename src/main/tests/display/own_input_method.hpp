// An input method of a display test's own: a D-Bus session bus and an input
// method daemon (ibus, with no panel) for one X display, with the engine the
// test names, as a desktop user with an input method has them. The program
// finds the daemon through the address file the daemon writes under the
// configuration folder given here, so it must run with env() set.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "filedialog_testing/session_bus.hpp"
#include "own_desktop.hpp"

namespace qrv_display_test {

class OwnInputMethod {
public:
    explicit OwnInputMethod(const std::string& display) {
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
        env_ = {"DISPLAY=" + display, "HOME=" + home, "XDG_CONFIG_HOME=" + home + "/config",
                "XDG_CACHE_HOME=" + home + "/cache", "DBUS_SESSION_BUS_ADDRESS=" + bus_->address()};
        // Its own process group: the engines it starts go with it.
        daemon_ = spawn_program({"ibus-daemon", "--panel=disable", "--emoji-extension=disable", "--config=disable"},
                                env_, {.own_group = true});
        if (daemon_ <= 0) failure_ = "ibus-daemon could not be started";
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

    // Makes `engine` the daemon's engine once the daemon answers; false when
    // it never did, with why in failure(). The command that sets it may say
    // it failed when it could not also set the engine's keyboard layout, so
    // the daemon is asked which engine it has.
    bool set_engine(const std::string& engine) {
        if (!failure_.empty()) return false;
        for (int round = 0; round < 600; ++round) {
            if (::waitpid(daemon_, nullptr, WNOHANG) == daemon_) {
                daemon_ = -1;
                failure_ = "ibus-daemon ended as it started";
                return false;
            }
            run({"ibus", "engine", engine});
            if (run({"ibus", "engine"}) == engine + "\n") return true;
            ::poll(nullptr, 0, 100);
        }
        failure_ = "ibus-daemon did not take the engine " + engine + " (asked 600 times)";
        return false;
    }

    const std::string& failure() const { return failure_; }
    // What the program needs to find the daemon (NAME=value).
    const std::vector<std::string>& env() const { return env_; }

private:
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

    std::filesystem::path folder_;
    std::unique_ptr<filedialog_testing::PrivateSessionBus> bus_;
    std::vector<std::string> env_;
    pid_t daemon_ = -1;
    std::string failure_;
};

} // namespace qrv_display_test
