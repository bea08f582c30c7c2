// Folders for the files a test writes. Each is new, under the system's
// temporary folder ($TMPDIR, else /tmp), with a name mkdtemp chose: never one
// an earlier run left (perhaps another user's), nor one a run going on at the
// same time uses. A folder that cannot be made throws, so the test fails there
// instead of writing somewhere else.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace zarnet_test {

// Makes "<prefix>-XXXXXX" under the temporary folder. Its bits are those a
// plain mkdir gives (0755), not mkdtemp's 0700: tests hand files inside to an
// ordinary user. The caller removes it; TempFolder does that for you.
inline std::filesystem::path make_temp_folder(std::string_view prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "cannot make a temporary folder " + pattern);
    }
    if (::chmod(pattern.c_str(), 0755) != 0) {
        const int error = errno;
        ::rmdir(pattern.c_str());
        throw std::system_error(error, std::generic_category(), "cannot open up the temporary folder " + pattern);
    }
    return pattern;
}

// make_temp_folder's folder, removed with everything in it when the object
// goes (only by the process that made it: a forked child leaves it).
class TempFolder {
public:
    explicit TempFolder(std::string_view prefix) : path_(make_temp_folder(prefix)), owner_(::getpid()) {}
    ~TempFolder() {
        if (::getpid() != owner_) return;
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
    pid_t owner_;
};

}  // namespace zarnet_test
