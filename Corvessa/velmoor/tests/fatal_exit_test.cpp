/*
 * Checks what the program prints, and with which status it ends, when it stops on a fatal error.
 * Each call runs in a forked child, because most of them never return; the test then compares the
 * child's captured output and exit status. Hooks, callbacks and exit handlers are set inside the
 * child, so none of them carries over to the next case.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "child_process.hpp"
#include "velmoor/error_handling.hpp"
#include "zarnet.h"

namespace {

using zarnet_test::run_in_child;

TEST(FatalExit, HooksPrintTheirTextAndExitWithStatusOne) {
    auto sw = run_in_child([] { switch_error("func_80001234", 0x80001250, 0x80045670); });
    EXPECT_TRUE(sw.exited);
    EXPECT_EQ(sw.exit_status, 1);
    EXPECT_EQ(sw.out, "Switch-case out of bounds in func_80001234 at 0x80001250 for jump table at 0x80045670\n");

    auto brk = run_in_child([] { do_break(0x8002ABC0); });
    EXPECT_TRUE(brk.exited);
    EXPECT_EQ(brk.exit_status, 1);
    EXPECT_EQ(brk.err, "Encountered break at original vram 0x8002ABC0\n");
}

TEST(FatalExit, QuickExitPrintsAndSkipsDestructorsAndHandlers) {
    auto r = run_in_child([] {
        std::atexit([] { std::printf("atexit ran\n"); });
        velmoor::error_handling::quick_exit("runtime.cpp", 42, "load_game", 3);
    });
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exit_status, 3);
    EXPECT_EQ(r.err, "Exiting with exit status '3'. Function load_game, at file runtime.cpp:42\n");
    // The handler registered above would have printed here, so empty output shows that it did not
    // run.
    EXPECT_EQ(r.out, "");
}

TEST(FatalExit, UnhandledStatusBitsEndTheProgram) {
    auto r = run_in_child([] {
        zarnet_context ctx;
        zarnet_init_context(&ctx);
        // FR is a bit the write handles, so the message must name only the other one, 0x00000001.
        cop0_status_write(&ctx, ZARNET_STATUS_FR | 0x1);
    });
    EXPECT_TRUE(r.exited);
    EXPECT_NE(r.exit_status, 0);
    // rfind from position 0 matches only at the start, so more text may follow the message.
    EXPECT_EQ(r.err.rfind("Unhandled status register bits changed: 0x00000001\n", 0), 0u) << r.err;
}

TEST(FatalExit, PreExitHookRunsOnceBeforeEveryFatalPath) {
    for (int path = 0; path < 3; ++path) {
        auto r = run_in_child([path] {
            velmoor::error_handling::set_pre_exit_hook([] { std::printf("flushed saves\n"); });
            // Paths 0 and 1 end the child on their own line; only path 2 gets as far as
            // quick_exit.
            if (path == 0) do_break(0x80000000);
            if (path == 1) switch_error("f", 0, 0);
            velmoor::error_handling::quick_exit("f.cpp", 1, "f", 2);
        });
        EXPECT_NE(r.out.find("flushed saves\n"), std::string::npos) << "path " << path;
        // First and last match at the same place means one occurrence. The check above is needed
        // too, since two npos results would also be equal.
        EXPECT_EQ(r.out.find("flushed saves\n"), r.out.rfind("flushed saves\n"));
    }
}

TEST(FatalExit, MessageBoxReachesStderrAndTheCallback) {
    auto r = run_in_child([] {
        velmoor::error_handling::set_callbacks({[](const char* t) { std::printf("box: %s\n", t); }});
        velmoor::error_handling::message_box("Could not open the cartridge image.");
    });
    // message_box returns, so the child ends normally.
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err, "Could not open the cartridge image.\n");
    EXPECT_EQ(r.out, "box: Could not open the cartridge image.\n");
}

} // namespace
