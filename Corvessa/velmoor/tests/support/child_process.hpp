// Runs a piece of code in a child process and reports how it ended, with
// what it printed on each stream. For fatal paths whose text goes to standard
// output, which GoogleTest's death tests do not capture, and for code whose
// switches are read once per process.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace zarnet_test {

struct ChildResult {
    bool exited = false;   // ended through exit/_Exit
    int exit_status = -1;  // valid when exited
    int signal = 0;        // the terminating signal otherwise
    std::string out;
    std::string err;
};

// Reads both pipes to their ends together, so a child filling one of them
// never waits on a parent blocked on the other, then reaps `pid`.
inline ChildResult collect_child(pid_t pid, int out_fd, int err_fd) {
    ChildResult result;
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    std::string* texts[2] = {&result.out, &result.err};
    int open_count = 2;
    while (open_count > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buf[4096];
            const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                texts[i]->append(buf, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
    for (const pollfd& f : fds) {
        if (f.fd >= 0) ::close(f.fd);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) {
        result.exited = true;
        result.exit_status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return result;
}

// The threads of this process (its entries in /proc/self/task).
inline int running_threads() {
    DIR* tasks = ::opendir("/proc/self/task");
    if (tasks == nullptr) return -1;
    int count = 0;
    while (const dirent* entry = ::readdir(tasks)) {
        if (entry->d_name[0] != '.') ++count;
    }
    ::closedir(tasks);
    return count;
}

// The names of this process's other threads, for messages.
inline std::string other_thread_names() {
    std::string names;
    DIR* tasks = ::opendir("/proc/self/task");
    if (tasks == nullptr) return names;
    const std::string self = std::to_string(::gettid());
    while (const dirent* entry = ::readdir(tasks)) {
        if (entry->d_name[0] == '.' || self == entry->d_name) continue;
        std::string name;
        if (std::FILE* comm = std::fopen(("/proc/self/task/" + std::string(entry->d_name) + "/comm").c_str(), "r")) {
            char line[64] = {};
            if (std::fgets(line, sizeof line, comm) != nullptr) name = line;
            std::fclose(comm);
        }
        while (!name.empty() && name.back() == '\n') name.pop_back();
        names += (names.empty() ? "\"" : ", \"") + name + "\"";
    }
    ::closedir(tasks);
    return names;
}

// `body` runs in a fork of this process; if it returns, the child exits with
// status 0. The child inherits everything this process has set up, switches
// already read included: see run_in_fresh_child for those.
//
// Only a process with one thread may call it: a fork copies the memory of
// the other threads but not the threads, so a lock one of them held (the
// allocator's, stdio's) stays held in the child for ever. The call fails the
// test instead; fork before starting threads, or use run_in_fresh_child.
inline ChildResult run_in_child(const std::function<void()>& body) {
#if defined(__SANITIZE_THREAD__)
    constexpr int own_threads = 2;  // the thread checker's background thread
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
    constexpr int own_threads = 2;
#else
    constexpr int own_threads = 1;
#endif
#else
    constexpr int own_threads = 1;
#endif
    // A thread just joined leaves the list a moment after the join returns:
    // wait until it has gone. The five seconds only bound the failing case, so
    // a loaded machine never fails a test whose threads were all joined.
    int threads = running_threads();
    for (int wait = 0; threads > own_threads && wait < 5000; ++wait) {
        ::usleep(1000);
        threads = running_threads();
    }
    if (threads > own_threads) {
        ADD_FAILURE() << "run_in_child with " << threads << " threads running (others: " << other_thread_names()
                      << "): the child could wait for ever on a lock another thread held at the fork; fork before "
                         "starting threads, or use run_in_fresh_child";
        return {};
    }
    std::fflush(stdout);
    std::fflush(stderr);
    int out_pipe[2], err_pipe[2];
    if (::pipe(out_pipe) != 0) {
        return {};
    }
    if (::pipe(err_pipe) != 0) {
        ::close(out_pipe[0]);
        ::close(out_pipe[1]);
        return {};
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
    return collect_child(pid, out_pipe[0], err_pipe[0]);
}

// The user an ordinary-user child becomes when the test runs as root.
inline constexpr uid_t ordinary_user_id = 65534;

// Runs `body` in a fork of this process (run_in_child's rules hold) as a
// user whom file permissions bind: a child of root first drops to
// ordinary_user_id (user, group, no supplementary groups), so the files it
// must reach have to allow that user (chown them when geteuid() is 0); any
// other user stays who it is. `body` returns what went wrong, "" for
// nothing; the child prints it on standard error and ends with status 1.
inline ChildResult run_as_ordinary_user(const std::function<std::string()>& body) {
    return run_in_child([&] {
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(ordinary_user_id) != 0 || ::setuid(ordinary_user_id) != 0)) {
            std::fprintf(stderr, "could not become user %u: %s\n", unsigned(ordinary_user_id), std::strerror(errno));
            std::fflush(stderr);
            ::_exit(1);
        }
        const std::string failures = body();
        if (!failures.empty()) {
            std::fprintf(stderr, "%s\n", failures.c_str());
            std::fflush(stderr);
            ::_exit(1);
        }
    });
}

namespace fresh_child_detail {

// Names the copy's test and call, and where the call's output goes:
// "<suite>.<test>/<call>/<out fd>/<err fd>".
inline constexpr char kVariable[] = "ZARNET_FRESH_CHILD";

struct Role {
    bool child = false;
    std::string test;
    int call = -1;
    int out_fd = -1, err_fd = -1;
};

// In the copy, the test ending without reaching its call: reported as a
// failure of the call rather than as a quiet success.
class CallNotReached : public ::testing::EmptyTestEventListener {
public:
    explicit CallNotReached(int err_fd) : err_fd_(err_fd) {}
    void OnTestEnd(const ::testing::TestInfo&) override {
        static const char text[] = "the test ended in the fresh copy before reaching its call\n";
        (void)!::write(err_fd_, text, sizeof text - 1);
        ::_exit(125);
    }

private:
    int err_fd_;
};

// Read at start-up, and taken out of the environment so that programs the
// copy starts (death tests' copies included) do not see it.
inline const Role& role() {
    static const Role value = [] {
        Role r;
        const char* text = std::getenv(kVariable);
        if (text == nullptr) return r;
        std::string s = text;
        ::unsetenv(kVariable);
        int fields[3];
        for (int i = 2; i >= 0; --i) {
            const size_t slash = s.rfind('/');
            if (slash == std::string::npos) return r;
            fields[i] = std::atoi(s.c_str() + slash + 1);
            s.resize(slash);
        }
        r.child = true;
        r.test = s;
        r.call = fields[0];
        r.out_fd = fields[1];
        r.err_fd = fields[2];
        ::testing::UnitTest::GetInstance()->listeners().Append(new CallNotReached(r.err_fd));
        return r;
    }();
    return value;
}
inline const bool role_read_at_start = (role(), true);

inline int& calls_in_this_test() {
    static int count = 0;
    return count;
}

class CallCountReset : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { calls_in_this_test() = 0; }
};

// This call's number within the running test: 0, 1, ... in call order.
inline int next_call() {
    static const bool listening = [] {
        ::testing::UnitTest::GetInstance()->listeners().Append(new CallCountReset);
        return true;
    }();
    (void)listening;
    return calls_in_this_test()++;
}

inline std::string current_test() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return info == nullptr ? std::string() : std::string(info->test_suite_name()) + "." + info->name();
}

} // namespace fresh_child_detail

// Like run_in_child, but `body` runs in a newly started copy of the test
// program, not a fork of this process: switches read once into statics,
// counters and other state this process built start over. The copy runs the
// current test alone from its start, its output discarded, up to the same
// call of this function; there it runs `body` with its output captured and
// exits (status 0 if `body` returns). Earlier calls do nothing in the copy
// (they return an empty result there). So what the test does before the call
// must come out the same in both processes (a random temporary folder made
// there would not be this process's).
inline ChildResult run_in_fresh_child(const std::function<void()>& body) {
    namespace detail = fresh_child_detail;
    const int call = detail::next_call();
    const std::string test = detail::current_test();
    const detail::Role& role = detail::role();
    if (role.child) {
        if (role.test != test || role.call != call) return {};
        std::fflush(stdout);
        std::fflush(stderr);
        ::dup2(role.out_fd, 1);
        ::dup2(role.err_fd, 2);
        ::close(role.out_fd);
        ::close(role.err_fd);
        body();
        std::fflush(stdout);
        std::fflush(stderr);
        ::_exit(0);
    }

    int out_pipe[2], err_pipe[2];
    if (::pipe2(out_pipe, O_CLOEXEC) != 0) {
        return {};
    }
    if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
        ::close(out_pipe[0]);
        ::close(out_pipe[1]);
        return {};
    }
    // Everything the child needs is built before the fork: between fork and
    // exec only async-signal-safe calls are made, as other threads of this
    // process may hold locks.
    const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const std::string filter = "--gtest_filter=" + test;
    const char* argv[] = {"/proc/self/exe", filter.c_str(), "--gtest_also_run_disabled_tests", nullptr};
    std::vector<std::string> env_strings;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (entry.rfind(std::string(detail::kVariable) + "=", 0) == 0 || entry.rfind("GTEST_OUTPUT=", 0) == 0) {
            continue;
        }
        env_strings.push_back(entry);
    }
    env_strings.push_back(std::string(detail::kVariable) + "=" + test + "/" + std::to_string(call) + "/" +
                          std::to_string(out_pipe[1]) + "/" + std::to_string(err_pipe[1]));
    std::vector<char*> envp;
    for (std::string& e : env_strings) envp.push_back(e.data());
    envp.push_back(nullptr);

    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The copy's own output is dropped until the call; the pipes' write
        // ends stay open across exec for the call to take over.
        if (null_fd >= 0) {
            ::dup2(null_fd, 1);
            ::dup2(null_fd, 2);
        }
        ::fcntl(out_pipe[1], F_SETFD, 0);
        ::fcntl(err_pipe[1], F_SETFD, 0);
        ::execve("/proc/self/exe", const_cast<char* const*>(argv), envp.data());
        ::_exit(127);
    }
    if (null_fd >= 0) ::close(null_fd);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    if (pid < 0) {
        ::close(out_pipe[0]);
        ::close(err_pipe[0]);
        return {};
    }
    return collect_child(pid, out_pipe[0], err_pipe[0]);
}

} // namespace zarnet_test
