#include "zarnet/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

// Makes a rename in `path`'s folder durable; a failure here leaves a correct
// file, so it is not reported.
void fsync_folder_of(const fs::path& path) {
    fs::path dir = path.parent_path();
    fsync_path(dir.empty() ? fs::path(".") : dir, O_RDONLY | O_DIRECTORY);
}

bool write_all(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Writes what `fill` produces into `<path>.temp`, flushes it to disk and
// renames it over `path`. The temporary file is removed when a step fails.
template <class Fill>
bool replace_atomically(const fs::path& path, mode_t mode, Fill&& fill) {
    const fs::path temp = path_with_suffix(path, ".temp");
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) {
        return false;
    }
    bool ok = fill(fd) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    std::error_code ec;
    if (ok) {
        fs::rename(temp, path, ec);
        ok = !ec;
    }
    if (!ok) {
        fs::remove(temp, ec);
        return false;
    }
    fsync_folder_of(path);
    return true;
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

bool write_file_atomically(const fs::path& path, std::string_view bytes) {
    return replace_atomically(path, 0644, [&](int fd) { return write_all(fd, bytes.data(), bytes.size()); });
}

bool copy_file_atomically(const fs::path& from, const fs::path& to) {
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        return false;
    }
    struct stat info {};
    if (::fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(in);
        return false;
    }
    bool ok = replace_atomically(to, info.st_mode & 0777, [&](int out) {
        char buffer[64 * 1024];
        for (;;) {
            ssize_t n = ::read(in, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return n == 0;
            }
            if (!write_all(out, buffer, static_cast<size_t>(n))) {
                return false;
            }
        }
    });
    ::close(in);
    return ok;
}

bool finalize_output_file_with_backup(const fs::path& path) {
    const fs::path temp = path_with_suffix(path, ".temp");
    std::error_code ec;
    if (!fs::exists(temp, ec)) {
        return false;
    }
    // The backup is replaced the same way as the file, so a crash during the
    // copy leaves the previous backup whole.
    if (fs::exists(path, ec) && !copy_file_atomically(path, path_with_suffix(path, ".bak"))) {
        return false;
    }
    if (!fsync_path(temp, O_RDONLY)) {
        return false;
    }
    fs::rename(temp, path, ec);
    if (ec) {
        return false;
    }
    fsync_folder_of(path);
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
