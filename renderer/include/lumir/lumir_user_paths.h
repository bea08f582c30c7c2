// Where the renderer keeps its per-user files, and their names.
#pragma once

#include <filesystem>
#include <string>

namespace Lumir {

inline const std::filesystem::path GamesDirectory = "games";
inline const std::filesystem::path ConfigurationFile = "lumir.json";
inline const std::filesystem::path ImGuiFile = "lumir-imgui.ini";
inline const std::filesystem::path LogFile = "lumir.log";

struct UserPaths {
    std::filesystem::path dataPath;
    std::filesystem::path gamesPath;
    std::filesystem::path configurationPath;
    std::filesystem::path imguiPath;
    std::filesystem::path logPath;

    // home/.config/.<id> when home/.config exists (any kind of entry), else
    // home/.<id>. Home is $HOME, else the account's home directory; empty
    // when neither is known.
    static std::filesystem::path detectDataPath(const std::string &applicationId);
    // The same rule for a given home directory (empty home gives empty).
    static std::filesystem::path dataPathForHome(const std::filesystem::path &home, const std::string &applicationId);

    // Fills every member from `dataPath`; an empty path leaves the file paths
    // untouched.
    void setupPaths(const std::filesystem::path &dataPath);
    bool isEmpty() const { return dataPath.empty(); }
};

} // namespace Lumir
