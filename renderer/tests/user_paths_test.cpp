/*
 * Checks how the data folder is derived from a home directory and how the file paths are derived
 * from that folder. dataPathForHome takes the home as an argument and looks at what exists there,
 * detectDataPath finds the home itself, and setupPaths fills in the file names.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "child_process.hpp"
#include "lumir/lumir_user_paths.h"
#include "temp_folder.hpp"

using namespace Lumir;
namespace fs = std::filesystem;

namespace {
// path refers into folder, so folder has to be declared first: members are initialised in
// declaration order.
struct TempHome {
    zarnet_test::TempFolder folder{"lumir-home"};
    const fs::path &path = folder.path();
};
} // namespace

TEST(UserPaths, ConfigDirectoryDecidesTheDataPath) {
    TempHome home;
    EXPECT_EQ(UserPaths::dataPathForHome(home.path, "lumir"), home.path / ".lumir");

    // Any kind of entry named .config selects the .config form.
    { std::ofstream(home.path / ".config") << "not a directory"; }
    EXPECT_EQ(UserPaths::dataPathForHome(home.path, "lumir"), home.path / ".config" / ".lumir");
    fs::remove(home.path / ".config");
    fs::create_directory(home.path / ".config");
    EXPECT_EQ(UserPaths::dataPathForHome(home.path, "lumir"), home.path / ".config" / ".lumir");

    // An unknown home gives an empty path, not a relative ".lumir" that would land in the working
    // directory.
    EXPECT_TRUE(UserPaths::dataPathForHome({}, "lumir").empty());
}

TEST(UserPaths, DetectReadsHomeFromTheEnvironment) {
    TempHome home;
    // HOME is changed in a child process so that the change does not reach other tests. Exit
    // status 1 means the HOME lookup failed, 2 the fallback without it.
    const auto child = zarnet_test::run_in_child([&] {
        setenv("HOME", home.path.c_str(), 1);
        if (UserPaths::detectDataPath("lumir") != home.path / ".lumir") _exit(1);
        unsetenv("HOME");
        // Without HOME the account's home directory is used.
        if (UserPaths::detectDataPath("lumir").empty()) _exit(2);
    });
    EXPECT_TRUE(child.exited);
    EXPECT_EQ(child.exit_status, 0);
}

TEST(UserPaths, SetupNamesTheFilesAndIgnoresAnEmptyPath) {
    UserPaths paths;
    paths.setupPaths({});
    EXPECT_TRUE(paths.isEmpty());
    EXPECT_TRUE(paths.configurationPath.empty());

    paths.setupPaths("/home/a/.config/.lumir");
    EXPECT_FALSE(paths.isEmpty());
    EXPECT_EQ(paths.gamesPath, fs::path("/home/a/.config/.lumir/games"));
    EXPECT_EQ(paths.configurationPath, fs::path("/home/a/.config/.lumir/lumir.json"));
    EXPECT_EQ(paths.imguiPath, fs::path("/home/a/.config/.lumir/lumir-imgui.ini"));
    EXPECT_EQ(paths.logPath, fs::path("/home/a/.config/.lumir/lumir.log"));

    // An empty path afterwards clears only the data path.
    paths.setupPaths({});
    EXPECT_TRUE(paths.isEmpty());
    EXPECT_EQ(paths.logPath, fs::path("/home/a/.config/.lumir/lumir.log"));
}
