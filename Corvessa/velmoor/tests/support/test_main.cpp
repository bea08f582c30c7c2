// The main function of every test program (zarnet_add_test_suite links it in
// place of GoogleTest's). CTest runs most cases grouped, many to a process,
// and marks those runs with --zarnet_grouped (cmake/ZarnetTestGroups.cmake).
// There a case that forks, changes the environment or makes death assertions
// fails, whatever else it checks: its result would depend on what ran before
// it in the process, so it must keep a process of its own
// (cmake/ZarnetOwnProcessTests.cmake). Other runs are not checked.
//
// However it is started (by CTest, by scripts/test.sh or by hand), a test
// program runs in a home folder of its own: see enter_own_home.
#include <dlfcn.h>
#include <execinfo.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr char kGroupedFlag[] = "--zarnet_grouped";

// GoogleTest counts a case's death assertions, of either style (the
// "threadsafe" one starts its child without fork), but keeps the count
// private; an explicit instantiation may name a private member.
int death_assertions(const testing::TestResult& result);
template <int (testing::TestResult::*Count)() const>
struct DeathAssertionCount {
    friend int death_assertions(const testing::TestResult& result) { return (result.*Count)(); }
};
template struct DeathAssertionCount<&testing::TestResult::death_test_count>;

// Counted in the parent of every fork(), whichever thread forked. posix_spawn
// (and so system and popen) runs no fork handlers: it execs at once, and a
// child that does cannot inherit a held lock or another case's state.
std::atomic<unsigned> forks{0};

// Not counted: libdbus forking to launch a session bus for a process that has
// none. SDL's start-up asks for one, so the first case that opens a window in
// a process would count as forking, whoever it is.
bool forked_by_libdbus() {
    void* frames[16];
    const int count = ::backtrace(frames, 16);
    for (int i = 0; i < count; ++i) {
        Dl_info info;
        if (::dladdr(frames[i], &info) != 0 && info.dli_fname != nullptr &&
            std::strstr(info.dli_fname, "/libdbus-1.so") != nullptr) {
            return true;
        }
    }
    return false;
}
thread_local bool uncounted_fork = false;
void before_fork() { uncounted_fork = forked_by_libdbus(); }
void count_fork() {
    if (!uncounted_fork) forks.fetch_add(1, std::memory_order_relaxed);
}

// The environment as copies nothing else points to, installed as `environ`.
// setenv, unsetenv and putenv replace an entry or the whole array and never
// give back one of these, so a change shows even when it was undone: a
// thread of an earlier case may have read the changed value meanwhile.
class EnvironmentSeat {
public:
    bool taken() const { return !seats->empty(); }

    void take() {
        Seat seat;
        for (char** e = environ; e != nullptr && *e != nullptr; ++e) seat.entries.push_back(::strdup(*e));
        seat.entries.push_back(nullptr);
        seat.array = new char*[seat.entries.size()];
        std::copy(seat.entries.begin(), seat.entries.end(), seat.array);
        seats->push_back(std::move(seat));
        environ = seats->back().array;
    }

    bool intact() const {
        const Seat& seat = seats->back();
        return environ == seat.array && std::equal(seat.entries.begin(), seat.entries.end(), seat.array);
    }

    // The variables changed since the seat was taken, for a message.
    std::string changes() const {
        const auto name_of = [](const char* entry) {
            const char* equals = std::strchr(entry, '=');
            return equals != nullptr ? std::string(entry, equals) : std::string(entry);
        };
        std::map<std::string, std::string> before;
        std::set<const char*> seated;
        for (const char* entry : seats->back().entries) {
            if (entry == nullptr) break;
            before[name_of(entry)] = entry;
            seated.insert(entry);
        }
        std::string text;
        const auto add = [&](const std::string& part) { text += (text.empty() ? "" : ", ") + part; };
        std::set<std::string> present;
        for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
            const std::string name = name_of(*e);
            present.insert(name);
            if (seated.count(*e) != 0) continue;
            const auto old = before.find(name);
            add(old != before.end() && old->second == *e ? name + " (set back by the end)" : name);
        }
        for (const auto& [name, entry] : before) {
            if (present.count(name) == 0) add(name + " (removed)");
        }
        // Nothing named: what changed is gone (a variable set, then removed).
        return text.empty() ? "a variable set and then removed" : text;
    }

private:
    struct Seat {
        std::vector<char*> entries; // as taken
        char** array = nullptr;     // what setenv and unsetenv write into
    };
    // Never freed, nor lost to the leak checker: getenv's results and other
    // threads may still point into a seat after the next one is taken.
    static inline std::vector<Seat>* const seats = new std::vector<Seat>;
};

class GroupedRunChecks : public testing::EmptyTestEventListener {
    void OnTestIterationStart(const testing::UnitTest&, int) override { (void)changes_since_last_look(); }

    void OnTestStart(const testing::TestInfo&) override {
        before_start_ = changes_since_last_look();
    }

    // Runs before GoogleTest prints the case's result: end events reach the
    // listeners appended last first.
    void OnTestEnd(const testing::TestInfo& info) override {
        std::string what = changes_since_last_look();
        if (const int deaths = death_assertions(*info.result()); deaths > 0) {
            what += (what.empty() ? "" : "; ") + std::string("made ") + std::to_string(deaths) + " death assertion" +
                    (deaths == 1 ? "" : "s");
        }
        if (!before_start_.empty()) {
            what += (what.empty() ? "" : "; ") + std::string("before it started (its suite's set-up, or a thread still "
                                                             "running) the process ") +
                    before_start_;
        }
        before_start_.clear();
        if (what.empty()) return;
        ADD_FAILURE_AT(info.file(), info.line())
            << info.test_suite_name() << "." << info.name() << " runs grouped with other cases in one process but "
            << what << ". List it in cmake/ZarnetOwnProcessTests.cmake with its reason, so that it runs in a "
            << "process of its own.";
    }

    // After the suite's tear-down.
    void OnTestSuiteEnd(const testing::TestSuite& suite) override {
        const std::string what = changes_since_last_look();
        if (what.empty()) return;
        const testing::TestInfo* first = suite.GetTestInfo(0);
        ADD_FAILURE_AT(first != nullptr ? first->file() : __FILE__, first != nullptr ? first->line() : __LINE__)
            << "After the last case of " << suite.name() << " (its tear-down, or a thread still running), the "
            << "process running cases grouped " << what << ". List the suite's cases in "
            << "cmake/ZarnetOwnProcessTests.cmake with the reason.";
    }

    std::string changes_since_last_look() {
        std::string what;
        const unsigned now = forks.load(std::memory_order_relaxed);
        if (const unsigned n = now - forks_seen_; n > 0) {
            what = "forked " + (n == 1 ? std::string("once") : std::to_string(n) + " times");
        }
        forks_seen_ = now;
        if (!seat_.taken()) {
            seat_.take();
        } else if (!seat_.intact()) {
            what += (what.empty() ? "" : "; ") + std::string("changed the environment: ") + seat_.changes();
            seat_.take();
        }
        return what;
    }

    EnvironmentSeat seat_;
    unsigned forks_seen_ = 0;
    std::string before_start_;
};

// The code under test keeps per-user files in the home: the renderer's folder
// ($HOME/.config/.lumir with its "lumir-imgui.ini"), the data folder under
// the XDG data home, caches. Run there, tests would rewrite a user's own
// files and leave theirs behind, so each test program makes a home folder of
// its own under the temporary folder, points HOME at it with the XDG config,
// data and state folders (and the data folder's override) left to follow it,
// and removes it at exit. The XDG cache folder is the build folder's
// "test-cache", kept from run to run: the Vulkan driver and its validation
// layer keep their shader caches there (without XDG_CACHE_HOME they take the
// account's home from the password database, not HOME), and a cold cache
// costs some GPU tests minutes. The program's children (death tests' and
// fresh copies, the programs a test starts) inherit all this through
// ZARNET_TEST_HOME and keep the environment they were given, whatever a test
// set there.
constexpr char kHomeVariable[] = "ZARNET_TEST_HOME";
std::string own_home;
pid_t own_home_maker = 0;

void remove_own_home() {
    if (::getpid() != own_home_maker) return;  // a fork leaving through exit()
    std::error_code error;
    std::filesystem::remove_all(own_home, error);
    if (error) std::fprintf(stderr, "[test] the test home %s was not removed: %s\n", own_home.c_str(),
                            error.message().c_str());
}

bool enter_own_home() {
    if (std::getenv(kHomeVariable) != nullptr) return true;
    std::error_code error;
    std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
    if (error) {
        std::fprintf(stderr, "[test] no temporary folder for the test home: %s\n", error.message().c_str());
        return false;
    }
    std::string pattern = (temporary / "zarnet-test-home-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::fprintf(stderr, "[test] cannot make the test home %s: %s\n", pattern.c_str(), std::strerror(errno));
        return false;
    }
    own_home = pattern;
    own_home_maker = ::getpid();
    std::atexit(remove_own_home);
    ::setenv("HOME", own_home.c_str(), 1);
    ::setenv(kHomeVariable, own_home.c_str(), 1);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "APP_FOLDER_PATH"}) {
        ::unsetenv(name);
    }
    // A build folder this user may not write (another user's) leaves the
    // drivers without a cache: slower, nothing else.
    std::filesystem::create_directories(ZARNET_TEST_CACHE, error);
    ::setenv("XDG_CACHE_HOME", ZARNET_TEST_CACHE, 1);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // Before anything reads the environment or starts a thread.
    if (!enter_own_home()) return 1;

    // Taken out before GoogleTest sees the arguments: the copies it starts
    // for death tests rerun them and are not checked.
    bool grouped = false;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], kGroupedFlag) == 0) {
            grouped = true;
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    argv[argc] = nullptr;
    testing::InitGoogleTest(&argc, argv);
    if (grouped) {
        void* warm_up[1];
        ::backtrace(warm_up, 1); // loads the unwinder now, not inside a fork
        ::pthread_atfork(before_fork, count_fork, nullptr);
        testing::UnitTest::GetInstance()->listeners().Append(new GroupedRunChecks);
    }
    return RUN_ALL_TESTS();
}
