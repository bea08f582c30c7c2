// The termination signals: each of SIGTERM, SIGINT and SIGHUP asks for the
// quit, which the frame pump then makes with one line; a second one of any of
// the three kinds in the first second after it does nothing, nor does a
// SIGHUP later, while a SIGINT or SIGTERM a second or more after the first
// ends the process at once: their default action is back by then, and one
// that came in the first second and still waits for a thread to take it is
// absorbed; a signal ignored as the program starts stays ignored. The thread
// that gives the defaults back goes with the release, and a fork's child
// starts one of its own.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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

// What each of the three does now: "SIGTERM caught SIGINT default SIGHUP
// ignored".
std::string actions() {
    std::string line;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction action {};
        sigaction(signal, nullptr, &action);
        line += std::string(line.empty() ? "" : " ") + name_of(signal) + " " +
                (action.sa_handler == SIG_DFL ? "default" : action.sa_handler == SIG_IGN ? "ignored" : "caught");
    }
    return line;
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

// The defaults come back a second after the first signal, whichever it
// was, not right after it; SIGHUP stays caught.
TEST(TerminationSignals, ASecondAfterTheFirstSigintAndSigtermHaveTheirDefaultBackAndSighupStaysCaught) {
    for (const int first : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(name_of(first));
        const auto result = zarnet_test::run_in_child([&] {
            velmoor::reset_game_status();
            qrv::catch_termination_signals();
            std::printf("%s\n", actions().c_str());
            raise(first);
            qrv::quit_on_requests();
            std::printf("%s\n", actions().c_str());
            qrv::advance_termination_signal_clock(1'000'000'000);
            std::printf("%s\n", actions().c_str());
            raise(SIGHUP);
            std::printf("outlived a SIGHUP\n");
        });
        EXPECT_TRUE(result.exited) << "signal " << result.signal << "\n" << result.out << result.err;
        EXPECT_EQ(result.out,
                  "SIGTERM caught SIGINT caught SIGHUP caught\n"
                  "SIGTERM caught SIGINT caught SIGHUP caught\n"
                  "SIGTERM default SIGINT default SIGHUP caught\n"
                  "outlived a SIGHUP\n");
    }
}

// On the real clock: the defaults come back by themselves, not before a
// second has passed since the first signal (waited for as it happens; the
// bound only guards against a thread that never acts).
TEST(TerminationSignals, TheDefaultsComeBackOnTheirOwnOnceASecondHasPassed) {
    const auto result = zarnet_test::run_in_child([] {
        velmoor::reset_game_status();
        qrv::catch_termination_signals();
        const auto before = std::chrono::steady_clock::now();
        raise(SIGTERM);
        const bool given_back = qrv::wait_for_termination_defaults(60'000);
        const auto waited = std::chrono::steady_clock::now() - before;
        std::printf("given back %d: %s, a second or more on %d\n", int(given_back), actions().c_str(),
                    int(waited >= std::chrono::seconds(1)));
    });
    EXPECT_TRUE(result.exited) << "signal " << result.signal << "\n" << result.out << result.err;
    EXPECT_EQ(result.out, "given back 1: SIGTERM default SIGINT default SIGHUP caught, a second or more on 1\n");
}

// A signal of the first second that no thread could take yet (this one has
// it blocked, as a thread waiting in the kernel cannot take it) is not taken
// for a user insisting once the defaults are back: it goes. The next one
// ends the process.
TEST(TerminationSignals, ASignalOfTheFirstSecondStillWaitingForAThreadIsAbsorbedWhenTheDefaultsComeBack) {
    for (const int waiting : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(name_of(waiting));
        const auto result = zarnet_test::run_in_child([&] {
            velmoor::reset_game_status();
            qrv::catch_termination_signals();
            raise(SIGTERM);
            qrv::quit_on_requests();
            sigset_t blocked;
            sigemptyset(&blocked);
            sigaddset(&blocked, waiting);
            pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
            kill(getpid(), waiting);
            sigset_t pending;
            sigpending(&pending);
            std::printf("waiting %d\n", sigismember(&pending, waiting));
            qrv::advance_termination_signal_clock(1'000'000'000);
            pthread_sigmask(SIG_UNBLOCK, &blocked, nullptr);
            std::printf("outlived the one that waited\n");
            std::fflush(stdout);
            raise(waiting);
            std::printf("outlived the last\n");
        });
        EXPECT_FALSE(result.exited) << result.out << result.err;
        EXPECT_EQ(result.signal, waiting) << result.out << result.err;
        EXPECT_EQ(result.out, "waiting 1\noutlived the one that waited\n");
    }
}

// Ignored as the program starts (SIGHUP under nohup, SIGINT for a job in
// the background of a shell without job control): it asks for nothing,
// gets no default action a second on, and is still ignored after the
// release; the other two are still taken.
TEST(TerminationSignals, ASignalIgnoredAtTheStartStaysIgnored) {
    for (const int ignored : {SIGHUP, SIGINT, SIGTERM}) {
        SCOPED_TRACE(name_of(ignored));
        const int other = ignored == SIGTERM ? SIGINT : SIGTERM;
        const auto result = zarnet_test::run_in_child([&] {
            velmoor::reset_game_status();
            signal(ignored, SIG_IGN);
            qrv::catch_termination_signals();
            raise(ignored);
            qrv::quit_on_requests();
            std::printf("quitting %d\n", int(velmoor::is_quitting()));
            raise(other);
            qrv::quit_on_requests();
            std::printf("quitting %d\n", int(velmoor::is_quitting()));
            qrv::advance_termination_signal_clock(1'000'000'000);
            raise(ignored);
            struct sigaction action {};
            sigaction(ignored, nullptr, &action);
            std::printf("ignored a second on %d\n", int(action.sa_handler == SIG_IGN));
            qrv::release_termination_signals();
            sigaction(ignored, nullptr, &action);
            std::printf("ignored after the release %d\n", int(action.sa_handler == SIG_IGN));
        });
        EXPECT_TRUE(result.exited) << "signal " << result.signal << "\n" << result.out << result.err;
        EXPECT_EQ(result.out, "quitting 0\nquitting 1\nignored a second on 1\nignored after the release 1\n");
    }
}

// Each catch starts its own thread and each release joins it, none left; a
// catch after a release starts afresh: the first signal asks for the quit
// again, the defaults come back a second after it.
TEST(TerminationSignals, EachReleaseJoinsItsThreadAndACatchAfterItStartsAfresh) {
    const auto result = zarnet_test::run_in_child([] {
        for (int round = 1; round <= 3; ++round) {
            velmoor::reset_game_status();
            qrv::catch_termination_signals();
            std::printf("round %d: %d thread, %s\n", round, qrv::termination_signal_threads(), actions().c_str());
            raise(SIGINT);
            qrv::quit_on_requests();
            qrv::advance_termination_signal_clock(1'000'000'000);
            std::printf("round %d: quitting %d, %s\n", round, int(velmoor::is_quitting()), actions().c_str());
            qrv::release_termination_signals();
            std::printf("round %d: released, %d threads, %s\n", round, qrv::termination_signal_threads(), actions().c_str());
        }
    });
    EXPECT_TRUE(result.exited) << "signal " << result.signal << "\n" << result.out << result.err;
    std::string expected;
    for (const char* round : {"1", "2", "3"}) {
        expected += std::string("round ") + round + ": 1 thread, SIGTERM caught SIGINT caught SIGHUP caught\n";
        expected += std::string("round ") + round + ": quitting 1, SIGTERM default SIGINT default SIGHUP caught\n";
        expected += std::string("round ") + round + ": released, 0 threads, SIGTERM default SIGINT default " +
                    "SIGHUP default\n";
    }
    EXPECT_EQ(result.out, expected);
}

// A fork's child has the handlers but not its parent's thread: its release
// and its catch leave that thread alone (there is none to join), its own
// catch starts one of its own; the parent's goes on.
TEST(TerminationSignals, AForksChildStartsAThreadOfItsOwnAndLeavesItsParentsAlone) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the thread sanitizer ends a fork's child that starts a thread when its parent had threads";
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
    GTEST_SKIP() << "the thread sanitizer ends a fork's child that starts a thread when its parent had threads";
#endif
#endif
    const auto result = zarnet_test::run_in_child([] {
        velmoor::reset_game_status();
        qrv::catch_termination_signals();
        // The thread past its start (it has looked at the clock): a fork
        // while it starts could leave the child the lock of a run-time
        // library's thread list (a sanitizer's) held for good.
        qrv::advance_termination_signal_clock(0);
        std::fflush(stdout);
        const pid_t child = fork();
        if (child == 0) {
            qrv::release_termination_signals();
            qrv::catch_termination_signals();
            raise(SIGTERM);
            qrv::advance_termination_signal_clock(1'000'000'000);
            std::printf("child: %s\n", actions().c_str());
            std::fflush(stdout);
            qrv::release_termination_signals();
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        std::printf("child ended %d, status %d\n", int(WIFEXITED(status)), WEXITSTATUS(status));
        std::printf("parent: %s\n", actions().c_str());
        raise(SIGTERM);
        qrv::advance_termination_signal_clock(1'000'000'000);
        std::printf("parent: %s\n", actions().c_str());
        qrv::release_termination_signals();
    });
    EXPECT_TRUE(result.exited) << "signal " << result.signal << "\n" << result.out << result.err;
    EXPECT_EQ(result.out,
              "child: SIGTERM default SIGINT default SIGHUP caught\n"
              "child ended 1, status 0\n"
              "parent: SIGTERM caught SIGINT caught SIGHUP caught\n"
              "parent: SIGTERM default SIGINT default SIGHUP caught\n");
}

}  // namespace
