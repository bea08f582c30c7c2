/*
 * Writes a shell script that stands in for a dialog program and reads back what it was run with.
 * The constructor and holding() each make a fresh folder and put the script there; the script
 * leaves its arguments in a file that arguments() parses. A holding script also meets
 * wait_until_started() at a FIFO. The folder belongs to one object and is removed with it.
 */
#include "filedialog_testing/fake_dialog_program.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

namespace filedialog_testing {

namespace {

std::filesystem::path make_folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zarnet-fake-dialog-XXXXXX").string();
    // A program written beside nothing would land in the working folder.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "cannot make the folder " + pattern);
    }
    return pattern;
}

std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

}  // namespace

// The arguments are recorded before the body runs, each ended by a NUL, so one that holds a
// newline stays whole. Every run truncates the file.
void FakeDialogProgram::write_script(const std::string& name, const std::string& body) {
    const std::filesystem::path script = folder_ / name;
    // Only shell built-ins and absolute paths: the test may set PATH to this folder alone.
    std::ofstream(script) << "#!/bin/sh\n"
                          << "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > " << quoted(folder_ / "arguments")
                          << "\n"
                          << body;
    chmod(script.c_str(), 0755);
}

FakeDialogProgram::FakeDialogProgram(const std::string& name, const std::string& output, int status)
    : folder_(make_folder()) {
    // Printed from a file, so the output needs no shell quoting.
    std::ofstream(folder_ / "output", std::ios::binary) << output;
    write_script(name, "/bin/cat " + quoted(folder_ / "output") + "\nexit " + std::to_string(status) + "\n");
}

FakeDialogProgram FakeDialogProgram::holding(const std::string& name) {
    FakeDialogProgram program;
    program.folder_ = make_folder();
    mkfifo((program.folder_ / "started").c_str(), 0600);
    // Opening the FIFO waits for wait_until_started(); sleep then runs as this
    // process, so the dialog's kill ends it.
    program.write_script(name, ": > " + quoted(program.folder_ / "started") + "\nexec /bin/sleep 100000\n");
    return program;
}

FakeDialogProgram::FakeDialogProgram(FakeDialogProgram&& other) noexcept : folder_(std::move(other.folder_)) {
    // A moved-from path has no specified value; cleared, it keeps the other destructor from
    // removing the folder.
    other.folder_.clear();
}

FakeDialogProgram::~FakeDialogProgram() {
    std::error_code ec;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
}

std::vector<std::string> FakeDialogProgram::arguments() const {
    std::ifstream in(folder_ / "arguments", std::ios::binary);
    std::vector<std::string> args;
    // A file never written gives an empty list, while an empty argument is kept as an empty
    // string.
    for (std::string arg; std::getline(in, arg, '\0');) args.push_back(arg);
    return args;
}

void FakeDialogProgram::wait_until_started() const {
    const int fd = open((folder_ / "started").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    char c;
    // Reads up to the end of file, which comes when the script closes its end and goes on to
    // sleep.
    while (read(fd, &c, 1) > 0) {
    }
    close(fd);
}

}  // namespace filedialog_testing
