#include "input_method_terminal.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "held_file_system.hpp"

namespace input_method_test {

namespace fs = std::filesystem;

namespace {

constexpr char terminal_job_variable[] = "QRV_TEST_TERMINAL_JOB";

}  // namespace

std::string page_stored(const fs::path& folder) {
    std::ifstream file(folder / "mod_config" / "textmod.json");
    const nlohmann::json values = nlohmann::json::parse(file, nullptr, false);
    const nlohmann::json storage =
        values.is_object() ? values.value("storage", nlohmann::json::object()) : nlohmann::json::object();
    return fields(storage.value("label", ""), storage.value("other", ""));
}

// In the copy of this test program that a terminal's shell runs: where the
// case's program plays. Taken out of the environment, so that the programs
// it starts do not see it.
std::optional<Stage> terminal_job() {
    const char* value = std::getenv(terminal_job_variable);
    if (value == nullptr) return std::nullopt;
    std::istringstream lines(value);
    Stage stage;
    std::string server, root;
    std::getline(lines, stage.display);
    std::getline(lines, server);
    std::getline(lines, root);
    stage.server = pid_t(std::atoi(server.c_str()));
    stage.root = root;
    ::unsetenv(terminal_job_variable);
    return stage;
}

// Plays the case's program c.terminal_rounds times, each as the foreground
// command of an interactive bash (no start files) on a pseudo-terminal of its
// own: the shell runs a copy of this test program, which plays the case on
// `stage`. Each round starts on a page with nothing stored and says a line:
// how the program ended and what the page's file holds. A case that hangs
// the terminal up has its master side closed once the watcher says so, as a
// terminal window closed does; the program, orphaned as the shell goes, is
// this process's to reap (it is the children's subreaper). Otherwise the
// program ends on its own, saying its status on the terminal, or by a signal,
// which the shell then says before its next prompt; the terminal is then
// closed. Control+C is typed on the terminal each time the watcher asks for
// it. Run in a child of the test: it takes over the children's reaping.
void play_on_terminals(const InputMethodCase& c, const Stage& stage) {
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    const bool hangs_up = ends_with(c.steps, {Do::hang_up});
    std::error_code error;
    const std::string exe = fs::read_symlink("/proc/self/exe", error).string();
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string command = "'" + exe + "' '--gtest_filter=" + info->test_suite_name() + "." + info->name() + "'\n";
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (entry.rfind("GTEST_OUTPUT=", 0) != 0) environment.push_back(entry);
    }
    environment.push_back(std::string(terminal_job_variable) + "=" + stage.display + "\n" +
                          std::to_string(stage.server) + "\n" + stage.root.string());
    environment.push_back(std::string("PROMPT_COMMAND=echo \"") + shell_line + "$?\"");
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    const char* argv[] = {"bash", "--norc", "--noprofile", "-i", nullptr};
    const fs::path folder = stage.root / "data";

    for (int round = 1; round <= c.terminal_rounds; ++round) {
        fs::remove(folder / "mod_config" / "textmod.json", error);
        int master = -1;
        const pid_t shell = ::forkpty(&master, nullptr, nullptr, nullptr);
        if (shell < 0) {
            std::printf("round %d: no pseudo-terminal\n", round);
            return;
        }
        if (shell == 0) {
            ::execvpe(argv[0], const_cast<char* const*>(argv), envp.data());
            ::_exit(127);
        }
        // Typed ahead: the terminal holds it until the shell reads.
        (void)!::write(master, command.data(), command.size());
        // What the terminal shows, read as it comes (a terminal no one reads
        // would hold the program's writes), until the watcher says to hang
        // up, or the program or, after it, the shell says how it ended.
        std::string shown_there;
        pid_t program = -1;
        std::optional<int> said_status, shell_said;
        size_t controls_typed = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (program < 0 && !said_status && !shell_said && std::chrono::steady_clock::now() < deadline) {
            pollfd fd{master, POLLIN, 0};
            if (::poll(&fd, 1, 100) <= 0) continue;
            char buffer[4096];
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0) break;
            for (ssize_t i = 0; i < n; ++i) {
                if (buffer[i] != '\r') shown_there += buffer[i];
            }
            // The numbers after each whole line that starts so, in order.
            const auto numbers_after = [&](const char* line) {
                std::vector<int> numbers;
                for (size_t at = shown_there.find(line); at != std::string::npos; at = shown_there.find(line, at + 1)) {
                    const size_t from = at + std::strlen(line);
                    if (shown_there.find('\n', from) == std::string::npos) break;
                    numbers.push_back(std::atoi(shown_there.c_str() + from));
                }
                return numbers;
            };
            const auto number_after = [&](const char* line) -> std::optional<int> {
                const std::vector<int> numbers = numbers_after(line);
                return numbers.empty() ? std::nullopt : std::optional<int>(numbers.front());
            };
            if (const std::optional<int> pid = number_after(hang_up_line)) program = pid_t(*pid);
            said_status = number_after(ended_line);
            for (const size_t asked = numbers_after(control_c_line).size(); controls_typed < asked; ++controls_typed) {
                (void)!::write(master, "\x03", 1);
            }
            // The first is said before the first prompt, before the program runs.
            if (const std::vector<int> said = numbers_after(shell_line); said.size() >= 2) shell_said = said[1];
        }
        // The terminal closed: its master side.
        ::close(master);
        std::optional<int> status;  // the program's wait status, when reaped here
        bool shell_reaped = false;
        const auto reap_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < reap_deadline) {
            int wait_status = 0;
            const pid_t reaped = ::waitpid(-1, &wait_status, WNOHANG);
            if (reaped < 0) break;  // no child left
            if (reaped == 0) {
                ::poll(nullptr, 0, 10);
                continue;
            }
            if (reaped == shell) shell_reaped = true;
            if (reaped == program) status = wait_status;
            if (shell_reaped && (program < 0 || status)) break;
        }
        std::fprintf(stderr, "---- round %d, the terminal showed:\n%s\n", round, shown_there.c_str());
        // A file system the program's end left mounted, before the page is read under it.
        if (c.file_system) qrv_display_test::unmount_left(folder / "mod_config");
        std::string ended;
        if (hangs_up && program < 0) {
            ended = "the watcher did not get to the hang-up";
        } else if (hangs_up && !status) {
            ended = "the program did not end within a minute of the hang-up";
            ::kill(program, SIGKILL);
        } else if (hangs_up) {
            ended = WIFEXITED(*status) ? "status " + std::to_string(WEXITSTATUS(*status))
                                       : "signal " + std::to_string(WTERMSIG(*status));
        } else if (said_status) {
            ended = "status " + std::to_string(*said_status);
        } else if (shell_said) {
            ended = *shell_said > 128 ? "signal " + std::to_string(*shell_said - 128)
                                      : "status " + std::to_string(*shell_said);
        } else {
            ended = "the program did not say it ended";
        }
        std::printf("round %d: %s, %s\n", round, ended.c_str(), page_stored(folder).c_str());
        std::fflush(stdout);
    }
}

}  // namespace input_method_test
