// The fallback where no portal answers: zenity or kdialog from PATH, started
// without a shell with its arguments as a list, its choice read from its output.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "internal.hpp"

extern char** environ;

namespace filedialog::detail {

namespace {

// A program's answer larger than this is not a list of paths.
constexpr size_t max_output = 1 << 20;

// An executable regular file named `name` in a folder of PATH; empty PATH
// entries (the working folder) are not searched.
std::string find_in_path(std::string_view name) {
    // Read anew for each search. When PATH is unset, a short list of usual folders stands in; when
    // it is set but empty, there is a single empty entry and nothing is found.
    const char* path = std::getenv("PATH");
    std::string_view rest = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    for (;;) {
        const auto colon = rest.find(':');
        const std::string_view folder = rest.substr(0, colon);
        if (!folder.empty() && folder.front() == '/') {
            std::string candidate = std::string(folder) + "/" + std::string(name);
            struct stat info {};
            // stat follows symbolic links, so a link to a program counts. A folder of the right
            // name usually has its execute bit set, and S_ISREG is what keeps it out.
            if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0) {
                return candidate;
            }
        }
        if (colon == std::string_view::npos) return {};
        rest.remove_prefix(colon + 1);
    }
}

// Both programs want the globs of one filter separated by spaces: "dds,png" becomes "*.dds *.png".
// A filter without usable extensions gives an empty string.
std::string join_patterns(const Filter& filter) {
    std::string joined;
    for (const std::string& pattern : filter_patterns(filter)) {
        if (!joined.empty()) joined += ' ';
        joined += pattern;
    }
    return joined;
}

// The caller owns both members: it has to close `output` and wait for `pid`, or a descriptor and a
// zombie process stay behind. A pid of -1 means nothing was started and nothing needs releasing.
struct Spawned {
    pid_t pid = -1;
    int output = -1;  // read end of the child's standard output
};

Spawned spawn(const std::string& program, const std::vector<std::string>& arguments) {
    int pipe_fds[2];
    // Both pipe ends close on exec, so a child started by another thread at the same time keeps no
    // copy of the write end. Such a copy would hold back the end of file that run_dialog_program
    // reads for.
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    // The pointers lead into `arguments`, which therefore has to stay unchanged until posix_spawn
    // returns.
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // This process has to drop its write end, else read would not see the end of the output after
    // the child exits.
    close(pipe_fds[1]);
    if (error != 0) {
        close(pipe_fds[0]);
        return {};
    }
    return {pid, pipe_fds[0]};
}

int wait_for(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return status;
}

}  // namespace

std::vector<std::string> dialog_program_arguments(std::string_view program, const Request& request) {
    std::vector<std::string> args{std::string(program)};
    const std::string title = title_of(request);
    if (program == "zenity") {
        args.push_back("--file-selection");
        args.push_back("--title=" + title);
        if (request.kind == Kind::OpenFiles) {
            args.push_back("--multiple");
            // A newline replaces zenity's default separator, so paths_from_program_output can
            // split the answers of both programs in the same way.
            args.push_back("--separator=\n");
        }
        if (request.kind == Kind::PickFolder) args.push_back("--directory");
        if (request.kind == Kind::SaveFile) {
            args.push_back("--save");
            args.push_back("--confirm-overwrite");
        }
        for (const Filter& filter : request.filters) {
            args.push_back("--file-filter=" + filter.name + " | " + join_patterns(filter));
        }
        return args;
    }
    args.push_back("--title");
    args.push_back(title);
    switch (request.kind) {
    case Kind::OpenFile: args.push_back("--getopenfilename"); break;
    case Kind::OpenFiles:
        args.push_back("--multiple");
        args.push_back("--separate-output");
        args.push_back("--getopenfilename");
        break;
    case Kind::PickFolder: args.push_back("--getexistingdirectory"); break;
    case Kind::SaveFile: args.push_back("--getsavefilename"); break;
    }
    // kdialog takes the start folder and the filters by position after the dialog option, so the
    // empty folder has to come before the filters. Each filter is one line of that last argument,
    // such as "*.dds *.png|Textures".
    if (request.kind != Kind::PickFolder && !request.filters.empty()) {
        std::string filters;
        for (const Filter& filter : request.filters) {
            if (!filters.empty()) filters += '\n';
            filters += join_patterns(filter) + "|" + filter.name;
        }
        args.push_back("");  // no start folder
        args.push_back(filters);
    }
    return args;
}

// Lines that do not start with "/" are skipped. With `several` false the first absolute line wins:
// the lines "note", "/a" and "/b" give only "/a".
std::vector<std::filesystem::path> paths_from_program_output(std::string_view output, bool several) {
    std::vector<std::filesystem::path> paths;
    for (;;) {
        const auto newline = output.find('\n');
        const std::string_view line = output.substr(0, newline);
        if (!line.empty() && line.front() == '/') {
            paths.emplace_back(std::string(line));
            if (!several) break;
        }
        if (newline == std::string_view::npos) break;
        output.remove_prefix(newline + 1);
    }
    return paths;
}

std::optional<Result> run_dialog_program(const Request& request, int cancel_fd) {
    std::string name = "zenity";
    std::string program = find_in_path(name);
    if (program.empty()) {
        name = "kdialog";
        program = find_in_path(name);
    }
    // Only a missing program gives nullopt. Every later problem is a Result, so run can tell "not
    // installed" from "went wrong".
    if (program.empty()) return std::nullopt;

    const Spawned child = spawn(program, dialog_program_arguments(name, request));
    if (child.pid < 0) return Result{Outcome::Failed, {}, program + " could not be started"};

    std::string output;
    char buffer[4096];
    bool cancelled = false;
    for (;;) {
        // There is no timeout, because the user may take any time; a write to the cancel
        // descriptor is what ends the wait early.
        pollfd fds[2] = {{child.output, POLLIN, 0}, {cancel_fd, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // Looked at before the output, so a cancel wins when both are ready.
        if (fds[1].revents != 0) {
            cancelled = true;
            break;
        }
        const ssize_t n = read(child.output, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        output.append(buffer, static_cast<size_t>(n));
        if (output.size() > max_output) break;
    }
    // Closed before the wait, so a program that is still writing gets an error instead of blocking
    // on a full pipe, which would keep wait_for from returning.
    close(child.output);
    if (cancelled || output.size() > max_output) kill(child.pid, SIGTERM);
    const int status = wait_for(child.pid);
    if (cancelled) return Result{Outcome::Cancelled, {}, "the dialog was closed by the program"};
    if (output.size() > max_output) return Result{Outcome::Failed, {}, name + " answered with too much text"};
    if (status < 0 || !WIFEXITED(status)) return Result{Outcome::Failed, {}, name + " ended abnormally"};
    const int code = WEXITSTATUS(status);
    // Both programs exit with 1 when the user cancels, so this is no failure and needs no detail.
    if (code == 1) return Result{Outcome::Cancelled, {}, {}};
    if (code != 0) return Result{Outcome::Failed, {}, name + " ended with status " + std::to_string(code)};
    Result result{Outcome::Chosen, paths_from_program_output(output, request.kind == Kind::OpenFiles), {}};
    if (result.paths.empty()) {
        result.outcome = Outcome::Failed;
        result.detail = name + " answered without an absolute path";
    }
    return result;
}

}  // namespace filedialog::detail
