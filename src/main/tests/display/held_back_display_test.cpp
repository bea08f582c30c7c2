// The display the tests put in front of an X server takes its number as X
// servers do: never one whose lock file another process holds (a server
// starting, another run of the tests) or on whose socket file a server
// answers (one that picked its number with -displayfd makes no lock file),
// and it holds a lock of its own while it lives, so no server takes that
// number meanwhile.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "held_back_display.hpp"

namespace {

std::string number_of(const std::string& display) { return display.substr(1); }

std::string read_file(const std::string& path) {
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The number held by another as `how` says, while it lives; `held` false
// when someone else held it already (which holds it as well).
class HeldByAnother {
public:
    enum How { lock_file, server_socket };
    HeldByAnother(How how, const std::string& number) {
        if (how == lock_file) {
            path_ = "/tmp/.X" + number + "-lock";
            char pid[16];
            std::snprintf(pid, sizeof pid, "%10d\n", int(::getpid()));
            const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
            held_ = fd >= 0 && ::write(fd, pid, 11) == 11;
            if (fd >= 0) ::close(fd);
            if (fd < 0) path_.clear();
            return;
        }
        const std::string path = "/tmp/.X11-unix/X" + number;
        listening_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.data(), std::min(path.size(), sizeof address.sun_path - 1));
        if (::bind(listening_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            path_ = path;
            held_ = ::listen(listening_, 4) == 0;
        }
    }
    ~HeldByAnother() {
        if (listening_ >= 0) ::close(listening_);
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    HeldByAnother(const HeldByAnother&) = delete;
    HeldByAnother& operator=(const HeldByAnother&) = delete;
    bool held() const { return held_; }

private:
    std::string path_;
    int listening_ = -1;
    bool held_ = false;
};

TEST(HeldBackDisplay, TakesNoNumberAnotherHoldsAndHoldsItsOwnWhileItLives) {
    char pid[16];
    std::snprintf(pid, sizeof pid, "%10d\n", int(::getpid()));
    for (const auto& [what, how] : {std::pair{"a lock file", HeldByAnother::lock_file},
                                    std::pair{"a server's socket file and no lock", HeldByAnother::server_socket}}) {
        SCOPED_TRACE(what);
        std::string first;
        {
            // The server behind it is not reached until a client connects.
            const qrv_display_test::HeldBackDisplay display(":0");
            ASSERT_FALSE(display.name().empty()) << "no display number between :600 and :999 was free";
            first = display.name();
            EXPECT_EQ(read_file("/tmp/.X" + number_of(first) + "-lock"), pid)
                << "the lock names the process holding the number";
        }
        EXPECT_NE(::access(("/tmp/.X" + number_of(first) + "-lock").c_str(), F_OK), 0)
            << "the lock goes with the display";
        // Held by another now, or by someone else meanwhile: either way not
        // to be taken.
        const HeldByAnother another(how, number_of(first));
        const qrv_display_test::HeldBackDisplay display(":0");
        EXPECT_NE(display.name(), first) << (another.held() ? "" : "(held by someone else meanwhile)");
    }
}

} // namespace
