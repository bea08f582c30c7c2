// A fake "zenity" or "kdialog" for PATH: a small script in a folder of its
// own that records its arguments, prints a set answer and exits with a set
// status, or holds until it is killed.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace filedialog_testing {

class FakeDialogProgram {
public:
    // `name` is "zenity" or "kdialog"; put folder() first on PATH.
    FakeDialogProgram(const std::string& name, const std::string& output, int status);
    // A program that records its arguments, then waits until it is killed.
    static FakeDialogProgram holding(const std::string& name);
    ~FakeDialogProgram();
    FakeDialogProgram(FakeDialogProgram&& other) noexcept;
    FakeDialogProgram(const FakeDialogProgram&) = delete;
    FakeDialogProgram& operator=(const FakeDialogProgram&) = delete;

    const std::filesystem::path& folder() const { return folder_; }
    // The arguments of the last run, the program name excluded.
    std::vector<std::string> arguments() const;
    // A holding program: blocks until it has started.
    void wait_until_started() const;

private:
    FakeDialogProgram() = default;
    void write_script(const std::string& name, const std::string& body);
    std::filesystem::path folder_;
};

}  // namespace filedialog_testing
