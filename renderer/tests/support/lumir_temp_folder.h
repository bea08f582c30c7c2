// A fresh folder per test under the system's temporary folder (see
// temp_folder.hpp), removed again at the end.
#pragma once

#include <filesystem>
#include <string>

#include "temp_folder.hpp"

namespace LumirTest {

class TempFolder {
public:
    explicit TempFolder(const std::string &prefix) : folder_(prefix), path(folder_.path()) {}

private:
    zarnet_test::TempFolder folder_;

public:
    const std::filesystem::path path;
};

} // namespace LumirTest
