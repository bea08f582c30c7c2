// The termination signals: each of SIGTERM, SIGINT and SIGHUP asks for the
// quit, which the frame pump then makes with one line, and a second one of
// any of the three kinds, the same or another, ends the process at once; a
// SIGHUP ignored as the program starts (nohup) stays ignored.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <string>

#include "child_process.hpp"
#include "qrv/quit_requests.hpp"
#include "velmoor/game_status.hpp"

namespace {

const char* name_of(int signal) {
    switch (signal) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    default: return "SIGHUP";
    }
}

TEST(TerminationSignals, EachAsksForTheQuitAndASecondOfAnyKindEndsTheProcess) {
    for (const int first : {SIGTERM, SIGINT, SIGHUP}) {
        for (const int second : {SIGTERM, SIGINT, SIGHUP}) {
            SCOPED_TRACE(std::string(name_of(first)) + " then " + name_of(second));
            const auto result = zarnet_test::run_in_child([&] {
                velmoor::reset_game_status();
                qrv::catch_termination_signals();
                raise(first);
                qrv::quit_on_requests();
                std::printf("quitting %d\n", int(velmoor::is_quitting()));
                std::fflush(stdout);
                raise(second);
                std::printf("outlived the second\n");
            });
            EXPECT_FALSE(result.exited) << result.out << result.err;
            EXPECT_EQ(result.signal, second) << result.out << result.err;
            EXPECT_EQ(result.out, "quitting 1\n");
            EXPECT_EQ(result.err, std::string("[gorm64vx] ") + name_of(first) + " received, quitting.\n");
        }
    }
}

TEST(TerminationSignals, ASighupIgnoredAtTheStartStaysIgnored) {
    const auto result = zarnet_test::run_in_child([] {
        velmoor::reset_game_status();
        signal(SIGHUP, SIG_IGN);
        qrv::catch_termination_signals();
        raise(SIGHUP);
        qrv::quit_on_requests();
        std::printf("quitting %d\n", int(velmoor::is_quitting()));
        // The other two are still taken.
        raise(SIGTERM);
        qrv::quit_on_requests();
        std::printf("quitting %d\n", int(velmoor::is_quitting()));
        qrv::release_termination_signals();
        struct sigaction hangup {};
        sigaction(SIGHUP, nullptr, &hangup);
        std::printf("SIGHUP ignored after the release %d\n", int(hangup.sa_handler == SIG_IGN));
    });
    EXPECT_TRUE(result.exited) << "signal " << result.signal << "\n" << result.out << result.err;
    EXPECT_EQ(result.out, "quitting 0\nquitting 1\nSIGHUP ignored after the release 1\n");
}

}  // namespace
