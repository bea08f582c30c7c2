#include "zarnet/files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <system_error>

namespace zarnet {

namespace fs = std::filesystem;

namespace {

bool fsync_path(const fs::path& path, int flags) {
    int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

} // namespace

fs::path path_with_suffix(const fs::path& path, const char* suffix) {
    fs::path result = path;
    result += suffix;
    return result;
}

std::ofstream open_output_file_with_backup(const fs::path& path, std::ios_base::openmode mode) {
    return std::ofstream(path_with_suffix(path, ".temp"), mode | std::ios_base::out | std::ios_base::trunc);
}

bool finalize_output_file_with_backup(const fs::path& path) {
    const fs::path temp = path_with_suffix(path, ".temp");
    std::error_code ec;
    if (!fs::exists(temp, ec)) {
        return false;
    }
    if (fs::exists(path, ec)) {
        fs::copy_file(path, path_with_suffix(path, ".bak"), fs::copy_options::overwrite_existing, ec);
        if (ec) {
            return false;
        }
    }
    if (!fsync_path(temp, O_RDONLY)) {
        return false;
    }
    fs::rename(temp, path, ec);
    if (ec) {
        return false;
    }
    // Make the rename itself durable; a failure here leaves a correct file.
    fs::path dir = path.parent_path();
    fsync_path(dir.empty() ? fs::path(".") : dir, O_RDONLY | O_DIRECTORY);
    return true;
}

bool write_file_with_backup(const fs::path& path, std::string_view bytes) {
    std::error_code ec;
    if (path.has_parent_path()) {
        fs::create_directories(path.parent_path(), ec);
    }
    std::ofstream out = open_output_file_with_backup(path, std::ios_base::binary);
    if (!out) {
        return false;
    }
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return !out.fail() && finalize_output_file_with_backup(path);
}

std::ifstream open_input_backup_file(const fs::path& path, std::ios_base::openmode mode) {
    return std::ifstream(path_with_suffix(path, ".bak"), mode | std::ios_base::in);
}

} // namespace zarnet
