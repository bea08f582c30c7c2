// The child helpers of the test support: what a forked child inherits, what a
// fresh copy of the program starts over, and which call the copy runs.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "child_process.hpp"

namespace {

// A switch read once per process, as the program's diagnostic switches are,
// here at start-up: before any test sets it.
const char* switch_read_once() {
    static const char* const value = std::getenv("ZARNET_CHILD_TEST_SWITCH");
    return value != nullptr ? value : "unset";
}
const char* const switch_at_start = switch_read_once();

TEST(ChildProcess, AFreshCopyRereadsWhatAForkInherits) {
    ::setenv("ZARNET_CHILD_TEST_SWITCH", "on", 1);
    const auto print_switch = [] {
        std::printf("%s", switch_read_once());
        std::fprintf(stderr, "err");
    };
    const auto forked = zarnet_test::run_in_child(print_switch);
    const auto fresh = zarnet_test::run_in_fresh_child(print_switch);
    ::unsetenv("ZARNET_CHILD_TEST_SWITCH");
    EXPECT_STREQ(switch_at_start, "unset");
    EXPECT_EQ(forked.out, "unset");
    EXPECT_TRUE(fresh.exited);
    EXPECT_EQ(fresh.exit_status, 0);
    EXPECT_EQ(fresh.out, "on");
    EXPECT_EQ(fresh.err, "err");
}

// Each call runs its own body in its copy; how the body ended is reported.
TEST(ChildProcess, EachCallRunsItsOwnBody) {
    struct Row {
        void (*body)();
        bool exited;
        int status;
        int signal;
        const char* out;
    } rows[] = {
        {[] { std::printf("first"); }, true, 0, 0, "first"},
        {[] {
             std::printf("second");
             std::fflush(stdout);
             std::_Exit(3);
         },
         true, 3, 0, "second"},
        {[] { std::abort(); }, false, -1, SIGABRT, ""},
    };
    for (const Row& row : rows) {
        const auto child = zarnet_test::run_in_fresh_child(row.body);
        EXPECT_EQ(child.exited, row.exited) << row.out;
        EXPECT_EQ(child.exit_status, row.status) << row.out;
        EXPECT_EQ(child.signal, row.signal) << row.out;
        EXPECT_EQ(child.out, row.out);
    }
}

// A fork taken while another thread runs could inherit a lock that thread
// holds: the call is refused and the body never runs.
TEST(ChildProcess, AForkWhileAnotherThreadRunsIsRefused) {
    std::promise<void> release;
    std::promise<void> started;
    std::thread other([&] {
        started.set_value();
        release.get_future().wait();
    });
    started.get_future().wait();
    zarnet_test::ChildResult forked;
    EXPECT_NONFATAL_FAILURE(forked = zarnet_test::run_in_child([] { std::printf("ran"); }),
                            "threads running");
    release.set_value();
    other.join();
    EXPECT_FALSE(forked.exited);
    EXPECT_EQ(forked.out, "");
    // With the thread gone, the fork is allowed again.
    EXPECT_EQ(zarnet_test::run_in_child([] { std::printf("ran"); }).out, "ran");
}

} // namespace
