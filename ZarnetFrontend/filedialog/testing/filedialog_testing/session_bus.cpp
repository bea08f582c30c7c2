/*
 * Gives a test its own session bus and temporary folders, both cleaned up with their objects.
 * PrivateSessionBus writes a config, spawns dbus-daemon on a socket in a new folder and reads the
 * address back through a pipe. Construction blocks until that line or the end of the pipe arrives.
 * A bus that can't be started leaves address() empty, while TempFolder throws when it can't make
 * its folder.
 */
#include "filedialog_testing/session_bus.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <system_error>
#include <vector>

extern char** environ;

namespace filedialog_testing {

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zarnet-dialog-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "cannot make the folder " + pattern);
    }
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

PrivateSessionBus::PrivateSessionBus() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zarnet-bus-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return;
    folder_ = pattern;
    const std::filesystem::path config = folder_ / "session.conf";
    // The policy lets any client own any name, so a test can claim the portal's.
    std::ofstream(config)
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n"
           "  <type>session</type>\n"
           "  <listen>unix:path="
        << (folder_ / "bus").string()
        << "</listen>\n"
           "  <auth>EXTERNAL</auth>\n"
           "  <policy context=\"default\">\n"
           "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
           "    <allow eavesdrop=\"true\"/>\n"
           "    <allow own=\"*\"/>\n"
           "  </policy>\n"
           "</busconfig>\n";

    int address_pipe[2];
    if (pipe2(address_pipe, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The copy on descriptor 3 is passed on to the daemon, and --print-address=3 writes to it.
    posix_spawn_file_actions_adddup2(&actions, address_pipe[1], 3);
    // Its complaints about resource limits are no news to a test.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args = {"dbus-daemon", "--config-file=" + config.string(), "--nofork", "--nopidfile",
                                     "--print-address=3"};
    std::vector<char*> argv;
    // argv points into the strings of args, which must stay unchanged until the spawn.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int error = posix_spawnp(&pid_, "dbus-daemon", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's write end still open, a daemon that dies early would never bring the read
    // below to an end.
    close(address_pipe[1]);
    if (error != 0) {
        // The destructor signals and reaps only a positive pid.
        pid_ = -1;
        close(address_pipe[0]);
        return;
    }
    // The daemon prints its address once it listens.
    std::string line;
    char c;
    for (;;) {
        const ssize_t n = read(address_pipe[0], &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || c == '\n') break;
        line.push_back(c);
    }
    close(address_pipe[0]);
    address_ = line;
}

PrivateSessionBus::~PrivateSessionBus() {
    if (pid_ > 0) {
        // The daemon is reaped before its folder goes, so it leaves no zombie and no longer uses
        // the socket there.
        kill(pid_, SIGTERM);
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    std::error_code ec;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
}

}  // namespace filedialog_testing
