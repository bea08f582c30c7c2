// Archives as users make them, with the archivers themselves: Info-ZIP's
// `zip -r` run on a folder from outside it (entries "Pack/", "Pack/a.nzm"),
// and bsdtar run on "." inside a folder (entries "./", "./mod.json"). Both
// come from scripts/setup.sh (zip, libarchive-tools); a missing tool fails
// the test that needs it, with what to run, and is never skipped.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "child_process.hpp"

namespace zarnet_test {

// Writes each file (a "/"-separated path below `folder`, and its bytes).
inline void write_tree(const std::filesystem::path& folder,
                       const std::vector<std::pair<std::string, std::string>>& files) {
    for (const auto& [name, bytes] : files) {
        const std::filesystem::path path = folder / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
}

// Runs `argv` in `folder`; false, with a failure naming the command and what
// it printed, when it cannot run or does not succeed.
inline bool run_archiver(const std::filesystem::path& folder, const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    int out[2], err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0) {
        ADD_FAILURE() << "no pipes for " << argv[0];
        return false;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        if (::chdir(folder.c_str()) != 0) ::_exit(126);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    const ChildResult result = collect_child(pid, out[0], err[0]);
    if (result.exited && result.exit_status == 127) {
        ADD_FAILURE() << argv[0] << " is not installed: run scripts/setup.sh";
        return false;
    }
    if (!result.exited || result.exit_status != 0) {
        std::string command;
        for (const std::string& arg : argv) command += " " + arg;
        ADD_FAILURE() << "in " << folder << ":" << command << " failed (status " << result.exit_status << ", signal "
                      << result.signal << "): " << result.out << result.err;
        return false;
    }
    return true;
}

// `zip -r <archive> <name>/` in the folder's parent: every entry named below
// "<name>/", folders included. An archive already at `archive` is replaced.
inline bool zip_folder_from_outside(const std::filesystem::path& folder, const std::filesystem::path& archive) {
    std::filesystem::remove(archive);
    std::filesystem::create_directories(archive.parent_path());
    return run_archiver(folder.parent_path(),
                        {"zip", "-q", "-r", std::filesystem::absolute(archive).string(),
                         folder.filename().string() + "/"});
}

// `bsdtar --format zip -cf <archive> .` in the folder: "./" and every entry
// below it named "./...". `archive` must lie outside the folder.
inline bool bsdtar_zip_of_dot(const std::filesystem::path& folder, const std::filesystem::path& archive) {
    std::filesystem::remove(archive);
    std::filesystem::create_directories(archive.parent_path());
    return run_archiver(folder, {"bsdtar", "--format", "zip", "-cf", std::filesystem::absolute(archive).string(), "."});
}

} // namespace zarnet_test
