// The termination signals: each of SIGTERM, SIGINT and SIGHUP asks for the
// quit, which the frame pump then makes with one line; a second one of any of
// the three kinds in the first second after it does nothing, nor does a
// SIGHUP later, while a SIGINT or SIGTERM a second or more after the first
// ends the process at once; a SIGHUP ignored as the program starts (nohup)
// stays ignored.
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

TEST(TerminationSignals, EachAsksForTheQuitAndASecondOfAnyKindRightAfterDoesNothing) {
    for (const int first : {SIGTERM, SIGINT, SIGHUP}) {
        for (const int second : {SIGTERM, SIGINT, SIGHUP}) {
            SCOPED_TRACE(std::string(name_of(first)) + " then " + name_of(second));
            const auto result = zarnet_test::run_in_child([&] {
                velmoor::reset_game_status();
                qrv::catch_termination_signals();
                raise(first);
                qrv::quit_on_requests();
                std::printf("quitting %d\n", int(velmoor::is_quitting()));
                raise(second);
                qrv::quit_on_requests();
                std::printf("outlived the second\n");
            });
            EXPECT_TRUE(result.exited) << "signal " << result.signal << "\n" << result.out << result.err;
            EXPECT_EQ(result.out, "quitting 1\noutlived the second\n");
            EXPECT_EQ(result.err, std::string("[gorm64vx] ") + name_of(first) + " received, quitting.\n");
        }
    }
}

// A second apart (the user insisting on a quit that hangs): a SIGHUP still
// does nothing, a SIGINT or SIGTERM ends the process; each kind first.
TEST(TerminationSignals, ASigintOrSigtermASecondAfterTheFirstEndsTheProcessASighupNever) {
    const struct {
        int first, last;
    } orders[] = {{SIGTERM, SIGINT}, {SIGINT, SIGTERM}, {SIGHUP, SIGINT}};
    for (const auto& order : orders) {
        SCOPED_TRACE(std::string(name_of(order.first)) + ", a second later SIGHUP then " + name_of(order.last));
        const auto result = zarnet_test::run_in_child([&] {
            velmoor::reset_game_status();
            qrv::catch_termination_signals();
            raise(order.first);
            qrv::quit_on_requests();
            qrv::advance_termination_signal_clock(1'000'000'000);
            raise(SIGHUP);
            std::printf("outlived the SIGHUP\n");
            std::fflush(stdout);
            raise(order.last);
            std::printf("outlived the last\n");
        });
        EXPECT_FALSE(result.exited) << result.out << result.err;
        EXPECT_EQ(result.signal, order.last) << result.out << result.err;
        EXPECT_EQ(result.out, "outlived the SIGHUP\n");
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
