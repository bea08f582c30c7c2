#include "zarnet/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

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
            if (n == 0) {
                errno = EIO; // nothing written, and no error said
            }
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

constexpr std::string_view temporary_infix = ".temp-";
constexpr std::size_t temporary_letters = 6;

bool is_temporary_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

std::mutex withheld_mutex;
std::set<fs::path>& withheld() {
    static std::set<fs::path>* paths = new std::set<fs::path>; // used by writers until the process ends
    return *paths;
}

// A safe write to `path` that withhold_writes keeps off fails here.
bool refused_as_withheld(const fs::path& path) {
    if (!writes_withheld(path)) {
        return false;
    }
    std::fprintf(stderr, "[files] %s is not written: it could not be read when it was loaded\n", path.c_str());
    return true;
}

// The permission bits the new file replacing `real` takes: those of the file
// there, else none (the creation mode and umask stand).
std::optional<mode_t> replaced_bits(const fs::path& real) {
    struct stat info {};
    if (::stat(real.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    return info.st_mode & 0777;
}

// Writes what `fill` produces into a new temporary file beside the file
// `path` names (links followed), flushes it to disk, runs `before_rename`
// and renames the temporary file over that file. The temporary file is
// removed when a step fails. The new file gets `bits` when given, else the
// permission bits of the file it replaces.
template <class Fill, class BeforeRename>
bool replace_atomically(const fs::path& path, std::optional<mode_t> bits, Fill&& fill, BeforeRename&& before_rename) {
    if (refused_as_withheld(path)) {
        return false;
    }
    std::error_code ec;
    const fs::path real = written_file(path, ec);
    if (ec) {
        return false;
    }
    if (!bits) {
        bits = replaced_bits(real);
    }
    fs::path temp;
    int fd = create_unique_temporary(real, bits.value_or(0644), temp);
    if (fd < 0) {
        return false;
    }
    // Exactly the bits asked for: the umask narrows only new files.
    bool ok = (!bits || ::fchmod(fd, *bits) == 0) && fill(fd) && ::fsync(fd) == 0;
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
bool replace_atomically(const fs::path& path, std::optional<mode_t> bits, Fill&& fill) {
    return replace_atomically(path, bits, std::forward<Fill>(fill), [] { return true; });
}

} // namespace

bool copy_descriptor(int in, int out) {
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            return true;
        }
        if (!write_all(out, buffer, static_cast<size_t>(n))) {
            return false;
        }
    }
}

int create_unique_temporary(const fs::path& real, mode_t mode, fs::path& temp) {
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::uniform_int_distribution<size_t> pick(0, sizeof letters - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = real.filename().string() + std::string(temporary_infix);
        for (std::size_t i = 0; i < temporary_letters; ++i) {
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

bool is_unique_temporary_name(std::string_view name) {
    if (name.size() <= temporary_infix.size() + temporary_letters) {
        return false;
    }
    const std::size_t infix = name.size() - temporary_letters - temporary_infix.size();
    if (name.substr(infix, temporary_infix.size()) != temporary_infix) {
        return false;
    }
    for (char c : name.substr(name.size() - temporary_letters)) {
        if (!is_temporary_letter(c)) {
            return false;
        }
    }
    return true;
}

std::size_t remove_orphaned_temporary_files(const fs::path& folder, int depth, fs::file_time_type now,
                                            std::chrono::seconds min_age) {
    std::size_t removed = 0;
    std::error_code ec;
    std::vector<fs::path> folders;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code entry_ec;
        const fs::file_status status = it->symlink_status(entry_ec);
        if (entry_ec) {
            continue;
        }
        if (fs::is_directory(status)) {
            folders.push_back(it->path());
            continue;
        }
        if (!fs::is_regular_file(status) || !is_unique_temporary_name(it->path().filename().native())) {
            continue;
        }
        const fs::file_time_type changed = it->last_write_time(entry_ec);
        if (entry_ec || now - changed < min_age) {
            continue;
        }
        if (::unlink(it->path().c_str()) == 0) {
            ++removed;
            std::fprintf(stderr, "[files] removed %s, left by a write that never finished\n", it->path().c_str());
        }
    }
    if (depth > 0) {
        for (const fs::path& sub : folders) {
            removed += remove_orphaned_temporary_files(sub, depth - 1, now, min_age);
        }
    }
    return removed;
}

std::size_t remove_orphaned_temporary_files_of_data_folder(const fs::path& data) {
    if (data.empty()) {
        return 0;
    }
    const fs::file_time_type now = fs::file_time_type::clock::now();
    // The data folder's own files only: "mods" may hold loose mods with
    // thousands of files, and only its top level is written.
    std::size_t removed = remove_orphaned_temporary_files(data, 0, now);
    removed += remove_orphaned_temporary_files(data / "mod_config", 0, now);
    removed += remove_orphaned_temporary_files(data / "mods", 0, now);
    // save/<sub-folder>/backups
    removed += remove_orphaned_temporary_files(data / "save", 2, now);
    return removed;
}

void withhold_writes(const fs::path& path) {
    std::lock_guard lock(withheld_mutex);
    withheld().insert(path.lexically_normal());
}

void allow_writes(const fs::path& path) {
    std::lock_guard lock(withheld_mutex);
    withheld().erase(path.lexically_normal());
}

bool writes_withheld(const fs::path& path) {
    std::lock_guard lock(withheld_mutex);
    return !withheld().empty() && withheld().contains(path.lexically_normal());
}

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
    if (refused_as_withheld(path)) {
        out.setstate(std::ios_base::failbit);
        return out;
    }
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
    if (const std::optional<mode_t> bits = replaced_bits(real); bits && ::fchmod(fd, *bits) != 0) {
        ::close(fd);
        ::unlink(temp.c_str());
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
    return replace_atomically(path, std::nullopt, [&](int fd) { return write_all(fd, bytes.data(), bytes.size()); });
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
    bool ok = replace_atomically(to, info.st_mode & 0777, [&](int out) { return copy_descriptor(in, out); });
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
    if (refused_as_withheld(path)) {
        return false;
    }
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
        path, std::nullopt, [&](int fd) { return write_all(fd, bytes.data(), bytes.size()); },
        [&] { return back_up(path); });
}

std::ifstream open_input_backup_file(const fs::path& path, std::ios_base::openmode mode) {
    return std::ifstream(path_with_suffix(path, ".bak"), mode | std::ios_base::in);
}

} // namespace zarnet
