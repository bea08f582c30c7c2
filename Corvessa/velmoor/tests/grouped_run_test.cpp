// The test programs' main in grouped runs: a case that forks, changes the
// environment or makes death assertions fails there, and nowhere else. The
// disabled cases are what a grouped copy of this program runs; the copy is
// started with posix_spawn, which is no fork, so this case needs no process
// of its own.
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.hpp"

extern char** environ;

namespace {

TEST(DISABLED_GroupedCase, Forks) {
    EXPECT_TRUE(zarnet_test::run_in_child([] {}).exited);
}

// The copy starts with ZARNET_GROUPED_RUN_TEST_SET=before.
TEST(DISABLED_GroupedCase, SetsAVariableBackByItsEnd) {
    ::setenv("ZARNET_GROUPED_RUN_TEST_SET", "changed", 1);
    ::setenv("ZARNET_GROUPED_RUN_TEST_SET", "before", 1);
}

TEST(DISABLED_GroupedCase, SetsAndRemovesAVariable) {
    ::setenv("ZARNET_GROUPED_RUN_TEST", "1", 1);
    ::unsetenv("ZARNET_GROUPED_RUN_TEST");
}

TEST(DISABLED_GroupedCase, MakesADeathAssertion) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(4), testing::ExitedWithCode(4), "");
}

TEST(DISABLED_GroupedCase, DoesNoneOfThat) {
    EXPECT_EQ(std::getenv("ZARNET_GROUPED_RUN_TEST"), nullptr);
}

// This program run on the disabled cases, with `extra` arguments.
zarnet_test::ChildResult run_disabled_cases(const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"/proc/self/exe", "--gtest_filter=DISABLED_GroupedCase.*",
                                     "--gtest_also_run_disabled_tests"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return {};
    if (::pipe2(err, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    std::vector<std::string> env = {"ZARNET_GROUPED_RUN_TEST_SET=before"};
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    const int error = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    if (error != 0) {
        ::close(out[0]);
        ::close(err[0]);
        ADD_FAILURE() << "posix_spawn: " << error;
        return {};
    }
    return zarnet_test::collect_child(pid, out[0], err[0]);
}

TEST(GroupedRun, FailsEachCaseThatForksChangesTheEnvironmentOrMakesDeathAssertions) {
    const zarnet_test::ChildResult grouped = run_disabled_cases({"--zarnet_grouped"});
    const std::string& out = grouped.out;
    EXPECT_TRUE(grouped.exited && grouped.exit_status == 1) << out << grouped.err;
    const std::string list = ". List it in cmake/ZarnetOwnProcessTests.cmake with its reason";
    const struct {
        const char* name;
        const char* told;
    } failing[] = {
        {"Forks", "forked once"},
        {"SetsAVariableBackByItsEnd", "changed the environment: ZARNET_GROUPED_RUN_TEST_SET (set back by the end)"},
        {"SetsAndRemovesAVariable", "changed the environment: a variable set and then removed"},
        {"MakesADeathAssertion", "made 1 death assertion"},
    };
    for (const auto& c : failing) {
        const std::string name = std::string("DISABLED_GroupedCase.") + c.name;
        EXPECT_NE(out.find(name + " runs grouped with other cases in one process but " + c.told + list),
                  std::string::npos)
            << name << "\n"
            << out;
        EXPECT_NE(out.find("[  FAILED  ] " + name + " ("), std::string::npos) << out;
    }
    // Its children pass: the forked one, and the copy the death assertion starts.
    EXPECT_EQ(out.find("Death test:"), std::string::npos) << out;
    EXPECT_NE(out.find("[       OK ] DISABLED_GroupedCase.DoesNoneOfThat ("), std::string::npos) << out;
    EXPECT_NE(out.find("[  FAILED  ] 4 tests, listed below:"), std::string::npos) << out;

    // A run of its own, or by hand, is not checked.
    const zarnet_test::ChildResult alone = run_disabled_cases({});
    EXPECT_TRUE(alone.exited && alone.exit_status == 0) << alone.out << alone.err;
    EXPECT_NE(alone.out.find("[  PASSED  ] 5 tests."), std::string::npos) << alone.out;
}

} // namespace
