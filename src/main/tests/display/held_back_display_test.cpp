// The display the tests put in front of an X server takes its number as X
// servers do: never one whose lock file another process holds (a server
// starting, another run of the tests), and it holds the lock of its own
// while it lives, so no server takes that number meanwhile.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "held_back_display.hpp"

namespace {

std::string lock_file_of(const std::string& display) { return "/tmp/.X" + display.substr(1) + "-lock"; }

std::string read_file(const std::string& path) {
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

TEST(HeldBackDisplay, TakesNoNumberAnotherHoldsAndHoldsItsOwnWhileItLives) {
    char pid[16];
    std::snprintf(pid, sizeof pid, "%10d\n", int(::getpid()));
    std::string first;
    {
        // The server behind it is not reached until a client connects.
        const qrv_display_test::HeldBackDisplay display(":0");
        ASSERT_FALSE(display.name().empty()) << "no display number between :600 and :999 was free";
        first = display.name();
        EXPECT_EQ(read_file(lock_file_of(first)), pid) << "the lock names the process holding the number";
    }
    EXPECT_NE(::access(lock_file_of(first).c_str(), F_OK), 0) << "the lock goes with the display";

    // Locked by another (as a server starting does before it listens), or
    // by someone else meanwhile: either way not to be taken.
    const int fd = ::open(lock_file_of(first).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
    const bool ours = fd >= 0;
    if (ours) {
        EXPECT_EQ(::write(fd, pid, 11), 11);
        ::close(fd);
    }
    {
        const qrv_display_test::HeldBackDisplay display(":0");
        EXPECT_NE(display.name(), first);
    }
    if (ours) ::unlink(lock_file_of(first).c_str());
}

} // namespace
