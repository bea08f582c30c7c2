#include "zarnet/paths.hpp"

#include <mutex>

namespace zarnet {

namespace {
std::mutex g_path_mutex;
std::filesystem::path g_config_path;
} // namespace

std::filesystem::path get_config_path() {
    std::lock_guard lock(g_path_mutex);
    return g_config_path;
}

void register_config_path(const std::filesystem::path& path) {
    std::lock_guard lock(g_path_mutex);
    g_config_path = path;
}

bool is_plain_file_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

} // namespace zarnet
