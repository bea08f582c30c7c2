#include "zarnet/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>
#include <system_error>
#include <utility>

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

// Opens a new file of a name nobody used in `real`'s folder: "<name>.temp-"
// and six random characters, created exclusively and never through a link,
// so nothing placed there beforehand can redirect the write.
int create_unique_temporary(const fs::path& real, mode_t mode, fs::path& temp) {
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::uniform_int_distribution<size_t> pick(0, sizeof letters - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = real.filename().string() + ".temp-";
        for (int i = 0; i < 6; ++i) {
            name += letters[pick(random)];
        }
        temp = real.parent_path() / name;
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

// Writes what `fill` produces into a new temporary file beside the file
// `path` names (links followed), flushes it to disk, runs `before_rename`
// and renames the temporary file over that file. The temporary file is
// removed when a step fails.
template <class Fill, class BeforeRename>
bool replace_atomically(const fs::path& path, mode_t mode, Fill&& fill, BeforeRename&& before_rename) {
    std::error_code ec;
    const fs::path real = written_file(path, ec);
    if (ec) {
        return false;
    }
    fs::path temp;
    int fd = create_unique_temporary(real, mode, temp);
    if (fd < 0) {
        return false;
    }
    bool ok = fill(fd) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && before_rename();
    if (ok) {
        fs::rename(temp, real, ec);
        ok = !ec;
    }
    if (!ok) {
        fs::remove(temp, ec);
        return false;
    }
    fsync_folder_of(real);
    return true;
}

template <class Fill>
bool replace_atomically(const fs::path& path, mode_t mode, Fill&& fill) {
    return replace_atomically(path, mode, std::forward<Fill>(fill), [] { return true; });
}

} // namespace

fs::path path_with_suffix(const fs::path& path, const char* suffix) {
    fs::path result = path;
    result += suffix;
    return result;
}

fs::path written_file(const fs::path& path, std::error_code& ec) {
    ec.clear();
    fs::path current = path;
    // The kernel's own limit on links followed in one lookup.
    for (int hops = 0; hops < 40; ++hops) {
        const fs::file_status status = fs::symlink_status(current, ec);
        if (ec && status.type() != fs::file_type::not_found) {
            return {};
        }
        ec.clear();
        if (status.type() != fs::file_type::symlink) {
            return current;
        }
        const fs::path target = fs::read_symlink(current, ec);
        if (ec) {
            return {};
        }
        current = target.is_absolute() ? target : current.parent_path() / target;
    }
    ec = std::make_error_code(std::errc::too_many_symbolic_link_levels);
    return {};
}

fs::path output_temporary_path(const fs::path& path) {
    std::error_code ec;
    const fs::path real = written_file(path, ec);
    return path_with_suffix(ec ? path : real, ".temp");
}

std::ofstream open_output_file_with_backup(const fs::path& path, std::ios_base::openmode mode) {
    std::ofstream out;
    std::error_code ec;
    const fs::path real = written_file(path, ec);
    if (ec) {
        out.setstate(std::ios_base::failbit);
        return out;
    }
    const fs::path temp = path_with_suffix(real, ".temp");
    // A temporary file left by an earlier run is removed; anything else in
    // its place (a folder) makes the open fail. Removing a link removes the
    // link, and the new file is created exclusively, so the write cannot be
    // sent elsewhere.
    struct stat info {};
    if (::lstat(temp.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) {
        ::unlink(temp.c_str());
    }
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        out.setstate(std::ios_base::failbit);
        return out;
    }
    // The stream opens the very file created above through its descriptor's
    // entry, whatever has happened to the name since.
    out.open("/proc/self/fd/" + std::to_string(fd), mode | std::ios_base::out | std::ios_base::trunc);
    ::close(fd);
    if (!out.is_open()) {
        ::unlink(temp.c_str());
    }
    return out;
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

namespace {

// Keeps the file's current content as "<path>.bak" (a missing file needs
// none). The backup is replaced the same way as the file, so a crash during
// the copy leaves the previous backup whole.
bool back_up(const fs::path& path) {
    std::error_code ec;
    return !fs::exists(path, ec) || copy_file_atomically(path, path_with_suffix(path, ".bak"));
}

} // namespace

bool finalize_output_file_with_backup(const fs::path& path) {
    std::error_code ec;
    const fs::path real = written_file(path, ec);
    if (ec) {
        return false;
    }
    const fs::path temp = path_with_suffix(real, ".temp");
    if (!fs::is_regular_file(fs::symlink_status(temp, ec))) {
        return false;
    }
    if (!back_up(path)) {
        return false;
    }
    if (!fsync_path(temp, O_RDONLY | O_NOFOLLOW)) {
        return false;
    }
    fs::rename(temp, real, ec);
    if (ec) {
        return false;
    }
    fsync_folder_of(real);
    return true;
}

bool write_file_with_backup(const fs::path& path, std::string_view bytes) {
    std::error_code ec;
    if (path.has_parent_path()) {
        fs::create_directories(path.parent_path(), ec);
    }
    return replace_atomically(
        path, 0644, [&](int fd) { return write_all(fd, bytes.data(), bytes.size()); },
        [&] { return back_up(path); });
}

std::ifstream open_input_backup_file(const fs::path& path, std::ios_base::openmode mode) {
    return std::ifstream(path_with_suffix(path, ".bak"), mode | std::ios_base::in);
}

} // namespace zarnet
