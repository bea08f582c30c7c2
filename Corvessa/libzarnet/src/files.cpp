#include "zarnet/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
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

constexpr std::string_view temporary_marker = ".zarnet-temp-";
constexpr std::string_view earlier_temporary_infix = ".temp-";
constexpr std::size_t temporary_letters = 6;

bool is_temporary_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The name before `infix` and six letters or digits at the end of `name`;
// empty when `name` is not of that form.
std::string_view name_before_suffix(std::string_view name, std::string_view infix) {
    if (name.size() <= infix.size() + temporary_letters) {
        return {};
    }
    const std::size_t at = name.size() - temporary_letters - infix.size();
    if (name.substr(at, infix.size()) != infix) {
        return {};
    }
    for (char c : name.substr(name.size() - temporary_letters)) {
        if (!is_temporary_letter(c)) {
            return {};
        }
    }
    return name.substr(0, at);
}

std::atomic<detail::FileFaultCall> file_fault_call{nullptr};

std::mutex withheld_mutex;
std::set<fs::path>& withheld() {
    static std::set<fs::path>* paths = new std::set<fs::path>; // used by writers until the process ends
    return *paths;
}

// A safe write to `path` that withhold_writes keeps off fails here.
bool refused_as_withheld(const fs::path& path, std::error_code& ec) {
    if (!writes_withheld(path)) {
        return false;
    }
    std::fprintf(stderr, "[files] %s is not written: it could not be read when it was loaded\n", path.c_str());
    ec = WriteRefusal::Withheld;
    return true;
}

std::error_code errno_code(int error) { return {error != 0 ? error : EIO, std::generic_category()}; }

// A step the fault seam makes fail sets errno as the failing call would.
bool step_faults(const fs::path& path, detail::FileStep step) {
    if (const int fault = detail::file_step_fault(path, step)) {
        errno = fault;
        return true;
    }
    return false;
}

// The last steps on a safe write's temporary file `fd`, for the write to
// `path`: its permission bits (when given) and the flush to disk. False with
// `ec` set to why.
bool set_bits_and_flush(const fs::path& path, int fd, std::optional<mode_t> bits, std::error_code& ec) {
    if (bits && (step_faults(path, detail::FileStep::Chmod) || ::fchmod(fd, *bits) != 0)) {
        ec = errno_code(errno);
        return false;
    }
    if (step_faults(path, detail::FileStep::Flush) || ::fsync(fd) != 0) {
        ec = errno_code(errno);
        return false;
    }
    return true;
}

// Renames the temporary file `temp` of the write to `path` over `real`.
bool rename_into_place(const fs::path& path, const fs::path& temp, const fs::path& real, std::error_code& ec) {
    if (step_faults(path, detail::FileStep::Rename)) {
        ec = errno_code(errno);
        return false;
    }
    fs::rename(temp, real, ec);
    return !ec;
}

// The permission bits of the file at `real`, when it is a regular file.
std::optional<mode_t> replaced_bits(const fs::path& real) {
    struct stat info {};
    if (::stat(real.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    return info.st_mode & 0777;
}

// Resource limits of this process, not trouble with the file: a write that
// meets them fails and is tried again later.
bool is_resource_error(int error) { return error == EMFILE || error == ENFILE || error == ENOMEM; }

// Copies what is left of `in` to `out`; false with errno set when a step
// fails, `read_failed` (when given) telling whether it was a read. Reads of
// `from` (when given) go through the load's fault seam.
bool copy_content(int in, const fs::path* from, int out, bool* read_failed) {
    char buffer[64 * 1024];
    if (read_failed != nullptr) {
        *read_failed = false;
    }
    for (;;) {
        const ssize_t n = from != nullptr ? detail::read_file_step(*from, in, buffer, sizeof buffer)
                                          : ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            if (read_failed != nullptr) {
                *read_failed = true;
            }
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

bool rename_without_replacing(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    // A file system without the flag: a second name never replaces a file.
    if (::link(from.c_str(), to.c_str()) != 0) {
        return false;
    }
    ::unlink(from.c_str());
    return true;
}

// What the backup step did with the file a write replaces.
struct BackUp {
    bool ok = false;
    std::error_code error;   // why, when not ok
    fs::path kept;           // where a file that could not be read went
    mode_t kept_bits = 0;    // its permission bits
    bool bak_failed = false; // the failure was the write of "<path>.bak", not a step on the file
};

// Renames `real`, which could not be read (`problem`), to a free
// ".unreadable" name beside it, so the new content can take its place and
// nothing is lost. One line names it.
BackUp keep_unreadable(const fs::path& path, const fs::path& real, const std::string& problem) {
    BackUp result;
    const std::optional<mode_t> bits = replaced_bits(real);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path kept = free_unreadable_path(real);
        if (rename_without_replacing(real, kept)) {
            std::fprintf(stderr,
                         "[files] %s cannot be read (%s); it is kept as %s and the new content takes its place\n",
                         path.c_str(), problem.c_str(), kept.c_str());
            result.ok = true;
            result.kept = kept;
            result.kept_bits = bits.value_or(0600);
            return result;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    result.error = errno_code(errno);
    std::fprintf(stderr, "[files] %s cannot be read (%s) nor kept under another name (%s); it is not replaced\n",
                 path.c_str(), problem.c_str(), result.error.message().c_str());
    return result;
}

// Puts a file keep_unreadable moved back, when the write it made way for failed.
void put_back(const BackUp& backed, const fs::path& real) {
    if (!backed.kept.empty() && rename_without_replacing(backed.kept, real)) {
        std::fprintf(stderr, "[files] %s is back in its place: the write failed\n", backed.kept.c_str());
    }
}

// How a finished temporary file takes its place: over the file there (links
// followed), or only under a name nothing holds yet (a link there counts).
enum class Placement { Replace, NewName };

bool replace_atomically(const fs::path& path, std::optional<mode_t> bits, const std::function<bool(int)>& fill,
                        const std::function<BackUp(const fs::path& real)>& before_rename, std::error_code& ec,
                        Placement placement = Placement::Replace);

// Keeps the file's current content as "<path>.bak" (a missing file needs
// none). The backup is replaced the same way as the file, so a crash during
// the copy leaves the previous backup whole. A file that cannot be read is
// kept under another name instead (keep_unreadable).
BackUp back_up(const fs::path& path, const fs::path& real) {
    BackUp result;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        result.ok = errno == ENOENT; // nothing there (a dangling link too): no backup
        if (!result.ok) {
            result.error = errno_code(errno);
        }
        return result;
    }
    if (!S_ISREG(info.st_mode)) {
        result.error = S_ISDIR(info.st_mode) ? errno_code(EISDIR) : make_error_code(WriteRefusal::NotAFile);
        return result;
    }
    const int in = detail::open_file_step(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (in < 0) {
        const int error = errno;
        if (error == ENOENT) {
            result.ok = true; // gone since: nothing to keep
            return result;
        }
        if (is_resource_error(error)) {
            result.error = errno_code(error);
            return result;
        }
        return keep_unreadable(path, real, std::string("it cannot be opened: ") + std::strerror(error));
    }
    if (::fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
        result.error = make_error_code(WriteRefusal::NotAFile);
        ::close(in); // something else put there since
        return result;
    }
    bool read_failed = false;
    int read_error = 0;
    result.ok = replace_atomically(
        path_with_suffix(path, ".bak"), info.st_mode & 0777,
        [&](int out) {
            const bool ok = copy_content(in, &path, out, &read_failed);
            read_error = errno;
            return ok;
        },
        {}, result.error);
    ::close(in);
    if (!result.ok && read_failed && !is_resource_error(read_error)) {
        return keep_unreadable(path, real, std::string("it cannot be read: ") + std::strerror(read_error));
    }
    result.bak_failed = !result.ok;
    return result;
}

// Writes what `fill` produces (false with errno set when it fails) into a
// new temporary file beside the file `path` names (links followed), runs
// `before_rename` (when given), gives the temporary file its permission
// bits, flushes it to disk and renames it over that file. The temporary file
// is removed when a step fails, and `ec` says why. The new
// file gets `bits` when given, else the permission bits of the file it
// replaces (of a file before_rename kept aside, with the owner's read and
// write added); they are set once the content is written, so a read-only
// file is replaced like any other. With Placement::NewName the rename
// never replaces anything: a name taken meanwhile fails it with EEXIST.
bool replace_atomically(const fs::path& path, std::optional<mode_t> bits, const std::function<bool(int)>& fill,
                        const std::function<BackUp(const fs::path& real)>& before_rename, std::error_code& ec,
                        Placement placement) {
    ec.clear();
    if (refused_as_withheld(path, ec)) {
        return false;
    }
    const fs::path real = placement == Placement::NewName ? path : written_file(path, ec);
    if (ec) {
        return false;
    }
    const bool own_bits = !bits;
    if (own_bits) {
        bits = replaced_bits(real);
    }
    fs::path temp;
    // Private while it is written; a new file takes the usual mode.
    const int fd = step_faults(path, detail::FileStep::Create) ? -1
                                                                : create_unique_temporary(real, bits ? 0600 : 0644, temp);
    if (fd < 0) {
        ec = errno_code(errno);
        return false;
    }
    bool ok = !step_faults(path, detail::FileStep::Write) && fill(fd);
    if (!ok) {
        ec = errno_code(errno);
    }
    BackUp backed;
    if (ok && before_rename) {
        backed = before_rename(real);
        ok = backed.ok;
        if (!ok) {
            ec = backed.error ? backed.error : errno_code(EIO);
        }
        if (!backed.kept.empty() && own_bits) {
            bits = backed.kept_bits | 0600; // its own bits may be why it could not be read
        }
    }
    // Exactly the bits asked for: the umask narrows only new files.
    ok = ok && set_bits_and_flush(path, fd, bits, ec);
    if (::close(fd) != 0 && ok) {
        ok = false;
        ec = errno_code(errno);
    }
    if (ok && placement == Placement::NewName) {
        if (step_faults(path, detail::FileStep::Rename) || !rename_without_replacing(temp, real)) {
            ok = false;
            ec = errno_code(errno);
        }
    } else {
        ok = ok && rename_into_place(path, temp, real, ec);
    }
    if (!ok) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        put_back(backed, real);
        return false;
    }
    fsync_folder_of(real);
    return true;
}

} // namespace

const std::error_category& write_refusal_category() {
    struct Category : std::error_category {
        const char* name() const noexcept override { return "zarnet write refusal"; }
        std::string message(int value) const override {
            switch (static_cast<WriteRefusal>(value)) {
            case WriteRefusal::Withheld:
                return "The file could not be read when it was loaded";
            case WriteRefusal::NotAFile:
                return "Not a regular file";
            }
            return "Unknown refusal";
        }
    };
    static const Category category;
    return category;
}

std::error_code make_error_code(WriteRefusal refusal) { return {static_cast<int>(refusal), write_refusal_category()}; }

bool copy_descriptor(int in, int out) { return copy_content(in, nullptr, out, nullptr); }

int create_unique_temporary(const fs::path& real, mode_t mode, fs::path& temp) {
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::uniform_int_distribution<size_t> pick(0, sizeof letters - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = real.filename().string() + std::string(temporary_marker);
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

bool is_unique_temporary_name(std::string_view name) { return !name_before_suffix(name, temporary_marker).empty(); }

std::string_view earlier_temporary_target(std::string_view name) {
    return name_before_suffix(name, earlier_temporary_infix);
}

std::size_t remove_orphaned_temporary_files(const fs::path& folder, int depth, fs::file_time_type now,
                                            std::chrono::seconds min_age, const EarlierTemporaryTest& earlier) {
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
        const std::string name = it->path().filename().native();
        if (!fs::is_regular_file(status)) {
            continue;
        }
        if (!is_unique_temporary_name(name)) {
            const std::string_view target = earlier_temporary_target(name);
            if (target.empty() || !earlier || !earlier(folder, target)) {
                continue;
            }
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
            removed += remove_orphaned_temporary_files(sub, depth - 1, now, min_age, earlier);
        }
    }
    return removed;
}

std::size_t remove_orphaned_temporary_files_of_data_folder(const fs::path& data,
                                                           const std::vector<std::string>& own_files) {
    if (data.empty()) {
        return 0;
    }
    const fs::file_time_type now = fs::file_time_type::clock::now();
    const auto min_age = std::chrono::hours(1);
    // Earlier versions named temporary files "<name>.temp-XXXXXX", a form a
    // user may give a file too: only the names the program writes in each
    // folder are taken for its own.
    const auto named = [&](const fs::path&, std::string_view target) {
        for (const std::string& own : own_files) {
            if (target == own) {
                return true;
            }
        }
        return false;
    };
    const auto mod_configuration = [](const fs::path&, std::string_view target) {
        return target.size() > 5 && target.ends_with(".json");
    };
    // Private copies of a mod's library were made beside it.
    const auto library_copy = [](const fs::path& folder, std::string_view target) {
        std::error_code ec;
        return target.size() > 3 && target.ends_with(".so") &&
               fs::is_regular_file(fs::symlink_status(folder / fs::path(std::string(target)), ec));
    };
    const auto save_file = [](const fs::path&, std::string_view target) {
        return (target.size() > 4 && target.ends_with(".bin")) || target == "restore.txt";
    };
    // The data folder's own files only: "mods" may hold loose mods with
    // thousands of files, and only its top level is written.
    std::size_t removed = remove_orphaned_temporary_files(data, 0, now, min_age, named);
    removed += remove_orphaned_temporary_files(data / "mod_config", 0, now, min_age, mod_configuration);
    removed += remove_orphaned_temporary_files(data / "mods", 0, now, min_age, library_copy);
    // save/<sub-folder>/backups
    removed += remove_orphaned_temporary_files(data / "save", 2, now, min_age, save_file);
    return removed;
}

fs::path free_suffixed_path(const fs::path& path, std::string_view suffix) {
    const auto taken = [](const fs::path& p) {
        std::error_code ec;
        return fs::exists(fs::symlink_status(p, ec));
    };
    fs::path name = path;
    name += suffix;
    for (int n = 2; taken(name); ++n) {
        name = path;
        name += std::string(suffix) + "-" + std::to_string(n);
    }
    return name;
}

fs::path free_unreadable_path(const fs::path& path) { return free_suffixed_path(path, ".unreadable"); }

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
    std::error_code ec;
    return open_output_file_with_backup(path, mode, ec);
}

std::ofstream open_output_file_with_backup(const fs::path& path, std::ios_base::openmode mode, std::error_code& ec) {
    ec.clear();
    std::ofstream out;
    if (refused_as_withheld(path, ec)) {
        out.setstate(std::ios_base::failbit);
        return out;
    }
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
    if (::lstat(temp.c_str(), &info) == 0 && !S_ISDIR(info.st_mode) && ::unlink(temp.c_str()) != 0 &&
        errno != ENOENT) {
        ec = errno_code(errno); // the exclusive open below would only find it there
        out.setstate(std::ios_base::failbit);
        return out;
    }
    // Private while it is written (finalize gives it the bits of the file it
    // replaces); a new file takes the usual mode. Never the replaced file's
    // bits here: a read-only one would refuse the stream's open below.
    const int fd = step_faults(path, detail::FileStep::Create)
                       ? -1
                       : ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                replaced_bits(real) ? 0600 : 0644);
    if (fd < 0) {
        ec = errno == EEXIST ? make_error_code(WriteRefusal::NotAFile) : errno_code(errno); // a folder there
        out.setstate(std::ios_base::failbit);
        return out;
    }
    // The stream opens the very file created above through its descriptor's
    // entry, whatever has happened to the name since.
    errno = 0;
    out.open("/proc/self/fd/" + std::to_string(fd), mode | std::ios_base::out | std::ios_base::trunc);
    const int open_error = errno;
    ::close(fd);
    if (!out.is_open()) {
        ec = errno_code(open_error);
        ::unlink(temp.c_str());
    }
    return out;
}

bool write_file_atomically(const fs::path& path, std::string_view bytes, std::error_code& ec) {
    return replace_atomically(
        path, std::nullopt, [&](int fd) { return write_all(fd, bytes.data(), bytes.size()); }, {}, ec);
}

bool write_file_atomically(const fs::path& path, std::string_view bytes) {
    std::error_code ec;
    return write_file_atomically(path, bytes, ec);
}

namespace {

// Copies the regular file `from` with its permission bits to `to`, placed as asked.
bool copy_file(const fs::path& from, const fs::path& to, Placement placement, std::error_code& ec) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        ec = errno_code(errno);
        return false;
    }
    struct stat info {};
    if (::fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
        ec = make_error_code(WriteRefusal::NotAFile);
        ::close(in);
        return false;
    }
    const bool ok = replace_atomically(
        to, info.st_mode & 0777, [&](int out) { return copy_descriptor(in, out); }, {}, ec, placement);
    ::close(in);
    return ok;
}

} // namespace

bool copy_file_atomically(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    return copy_file(from, to, Placement::Replace, ec);
}

bool copy_file_without_replacing(const fs::path& from, const fs::path& to, std::error_code& ec) {
    return copy_file(from, to, Placement::NewName, ec);
}

namespace {

// Removes the stream writer's temporary file `temp` after a failed step; a
// folder of that name is not the writer's and stays.
void remove_stream_temporary(const fs::path& temp) {
    struct stat info {};
    if (::lstat(temp.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) {
        ::unlink(temp.c_str());
    }
}

} // namespace

bool finalize_output_file_with_backup(const fs::path& path) {
    std::error_code ec;
    return finalize_output_file_with_backup(path, ec);
}

bool finalize_output_file_with_backup(const fs::path& path, std::error_code& ec) {
    ec.clear();
    if (refused_as_withheld(path, ec)) {
        return false;
    }
    const fs::path real = written_file(path, ec);
    if (ec) {
        return false;
    }
    const fs::path temp = path_with_suffix(real, ".temp");
    const fs::file_status temp_status = fs::symlink_status(temp, ec);
    if (!fs::is_regular_file(temp_status)) {
        ec = fs::exists(temp_status) ? make_error_code(WriteRefusal::NotAFile) : errno_code(ENOENT);
        return false;
    }
    ec.clear();
    std::optional<mode_t> bits = replaced_bits(real);
    const BackUp backed = back_up(path, real);
    if (!backed.ok) {
        ec = backed.error ? backed.error : errno_code(EIO);
        remove_stream_temporary(temp);
        return false;
    }
    if (!backed.kept.empty()) {
        bits = backed.kept_bits | 0600; // its own bits may be why it could not be read
    }
    // The bits go on now that the content is in: the stream wrote through a
    // descriptor of its own, which a read-only mode would have refused.
    const int fd = ::open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    bool ok = fd >= 0;
    if (!ok) {
        ec = errno_code(errno);
    }
    ok = ok && set_bits_and_flush(path, fd, bits, ec);
    if (fd >= 0) {
        ::close(fd);
    }
    ok = ok && rename_into_place(path, temp, real, ec);
    if (!ok) {
        remove_stream_temporary(temp);
        put_back(backed, real);
        return false;
    }
    fsync_folder_of(real);
    return true;
}

bool finalize_output_file_with_backup(const fs::path& path, std::ofstream& out, std::error_code& ec) {
    ec.clear();
    const bool opened = out.is_open();
    int error = step_faults(path, detail::FileStep::Write) ? errno : 0;
    if (error == 0 && opened) {
        // The stream's last buffered write happens in close; errno then is
        // that write's, or that of an earlier one that set the stream's
        // failure (nothing is written after it).
        errno = out.fail() ? errno : 0;
        out.close();
        if (out.fail()) {
            error = errno != 0 ? errno : EIO;
        }
    } else if (opened) {
        out.close();
    }
    if (!opened) {
        // It created no file of its own (or removed it); one of an earlier
        // run may be there and is left to its next open.
        ec = errno_code(EBADF);
        return false;
    }
    if (error == 0 && finalize_output_file_with_backup(path, ec)) {
        return true;
    }
    if (error != 0) {
        ec = errno_code(error);
    }
    // Whatever step failed (refusals before the finalise's own clean-up too),
    // the stream's file goes.
    std::error_code link_ec;
    const fs::path real = written_file(path, link_ec);
    remove_stream_temporary(path_with_suffix(link_ec ? path : real, ".temp"));
    return false;
}

bool write_file_with_backup(const fs::path& path, std::string_view bytes) {
    std::error_code ec;
    return write_file_with_backup(path, bytes, ec);
}

bool write_file_with_backup(const fs::path& path, std::string_view bytes, std::error_code& ec) {
    fs::path failed;
    return write_file_with_backup(path, bytes, ec, failed);
}

bool write_file_with_backup(const fs::path& path, std::string_view bytes, std::error_code& ec, fs::path& failed) {
    failed.clear();
    if (path.has_parent_path()) {
        fs::create_directories(path.parent_path(), ec);
        if (ec) {
            failed = path.parent_path();
            return false; // its cause, not the missing folder's that the next step would meet
        }
    }
    bool bak_failed = false;
    const bool ok = replace_atomically(
        path, std::nullopt, [&](int fd) { return write_all(fd, bytes.data(), bytes.size()); },
        [&](const fs::path& real) {
            BackUp backed = back_up(path, real);
            bak_failed = backed.bak_failed;
            return backed;
        },
        ec);
    if (!ok) {
        failed = bak_failed ? path_with_suffix(path, ".bak") : path;
    }
    return ok;
}

std::ifstream open_input_backup_file(const fs::path& path, std::ios_base::openmode mode) {
    return std::ifstream(path_with_suffix(path, ".bak"), mode | std::ios_base::in);
}

void detail::set_file_fault_call(FileFaultCall call) { file_fault_call.store(call); }

int detail::file_step_fault(const fs::path& path, FileStep step) {
    const detail::FileFaultCall call = file_fault_call.load();
    return call != nullptr ? call(path, step) : 0;
}

int detail::open_file_step(const fs::path& path, int flags) {
    if (step_faults(path, FileStep::Open)) {
        return -1;
    }
    return ::open(path.c_str(), flags);
}

ssize_t detail::read_file_step(const fs::path& path, int fd, void* buffer, std::size_t size) {
    if (step_faults(path, FileStep::Read)) {
        return -1;
    }
    return ::read(fd, buffer, size);
}

} // namespace zarnet
