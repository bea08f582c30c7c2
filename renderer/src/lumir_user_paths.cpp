/*
 * Picks a per-user data directory and derives the program's file locations from it. HOME takes
 * precedence over the password database, and an empty path stands for no home found.
 */
#include "lumir/lumir_user_paths.h"

#include <cstdlib>
#include <system_error>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace Lumir {

namespace {
// The account's home directory from the password database.
std::filesystem::path accountHomeDirectory() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    passwd entry{};
    passwd *result = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) != 0 || result == nullptr ||
        result->pw_dir == nullptr) {
        return {};
    }
    // The returned path copies the string, which matters because pw_dir points into the local
    // buffer.
    return result->pw_dir;
}
} // namespace

std::filesystem::path UserPaths::dataPathForHome(const std::filesystem::path &home, const std::string &applicationId) {
    if (home.empty()) {
        return {};
    }
    const std::string name = "." + applicationId;
    std::error_code error;
    const std::filesystem::path config = home / ".config";
    // symlink_status does not follow links, so a dangling .config link still counts as present.
    // Errors go to the error code instead of being thrown.
    if (std::filesystem::exists(std::filesystem::symlink_status(config, error))) {
        return config / name;
    }
    return home / name;
}

std::filesystem::path UserPaths::detectDataPath(const std::string &applicationId) {
    const char *home = std::getenv("HOME");
    return dataPathForHome(home != nullptr ? std::filesystem::path(home) : accountHomeDirectory(), applicationId);
}

void UserPaths::setupPaths(const std::filesystem::path &path) {
    dataPath = path;
    // An empty path clears dataPath but leaves the derived paths as they were.
    if (path.empty()) {
        return;
    }
    gamesPath = path / GamesDirectory;
    configurationPath = path / ConfigurationFile;
    imguiPath = path / ImGuiFile;
    logPath = path / LogFile;
}

} // namespace Lumir
