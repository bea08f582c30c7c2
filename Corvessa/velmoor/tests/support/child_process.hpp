// Runs a piece of code in a forked child and reports how it ended, with what
// it printed on each stream. For fatal paths whose text goes to standard
// output, which GoogleTest's death tests do not capture.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

namespace zarnet_test {

struct ChildResult {
    bool exited = false;   // ended through exit/_Exit
    int exit_status = -1;  // valid when exited
    int signal = 0;        // the terminating signal otherwise
    std::string out;
    std::string err;
};

inline std::string drain_fd(int fd) {
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) {
        text.append(buf, static_cast<size_t>(n));
    }
    return text;
}

// `body` runs in the child; if it returns, the child exits with status 0.
inline ChildResult run_in_child(const std::function<void()>& body) {
    ChildResult result;
    std::fflush(stdout);
    std::fflush(stderr);
    int out_pipe[2], err_pipe[2];
    if (::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0) {
        return result;
    }
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out_pipe[1], 1);
        ::dup2(err_pipe[1], 2);
        ::close(out_pipe[0]);
        ::close(err_pipe[0]);
        body();
        std::fflush(stdout);
        std::fflush(stderr);
        ::_exit(0);
    }
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    // Outputs are small; read stderr after stdout without risk of deadlock.
    result.out = drain_fd(out_pipe[0]);
    result.err = drain_fd(err_pipe[0]);
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status)) {
        result.exited = true;
        result.exit_status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return result;
}

} // namespace zarnet_test
