#include "zarnetui/file.hpp"

#include <system_error>

namespace zarnetui::file {

std::filesystem::path get_program_path() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::current_path(ec) : exe.parent_path();
}

std::filesystem::path get_asset_path(const char* name) { return get_program_path() / "assets" / name; }

}  // namespace zarnetui::file
