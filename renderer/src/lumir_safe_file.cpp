/*
 * Replaces and keeps files so that a name never shows half-written content: new bytes go to a
 * randomly named temporary in the same folder, which a rename then puts in place. Links are
 * followed first to find the real file, since a rename onto a link would replace the link itself.
 * Failures come back through an error code or errno, and a process-wide step callback runs around
 * the link and rename stages.
 */
#include "lumir_safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <random>

namespace fs = std::filesystem;

namespace Lumir::SafeFile {

fs::path writtenFile(const fs::path &path, std::error_code &ec) {
    ec.clear();
    fs::path current = path;
    // The kernel's own limit on links followed in one lookup.
    for (int hops = 0; hops < 40; hops++) {
        const fs::file_status status = fs::symlink_status(current, ec);
        // A missing path is not an error: it is returned as the place where a new file can be
        // created.
        if (ec && status.type() != fs::file_type::not_found) return {};
        ec.clear();
        if (status.type() != fs::file_type::symlink) return current;
        const fs::path target = fs::read_symlink(current, ec);
        if (ec) return {};
        // A relative target counts from the link's own folder: /a/b pointing to c gives /a/c.
        current = target.is_absolute() ? target : current.parent_path() / target;
    }
    ec = std::make_error_code(std::errc::too_many_symbolic_link_levels);
    return {};
}

namespace {

std::atomic<detail::StepCall> stepCall{nullptr};

// "<real's name><suffix>-" and six random characters, beside `real`.
fs::path temporaryName(const fs::path &real, const char *suffix) {
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937_64 random{std::random_device{}()};
    // sizeof counts the closing NUL, so 62 letters give 63 and the last valid index is 61.
    std::uniform_int_distribution<size_t> pick(0, sizeof(letters) - 2);
    std::string name = real.filename().string() + suffix + "-";
    for (int i = 0; i < 6; i++) name += letters[pick(random)];
    return real.parent_path() / name;
}

} // namespace

// On success the caller owns the returned descriptor and the file named by temp; on failure
// neither is left behind.
int createTemporary(const fs::path &real, const char *suffix, mode_t mode, fs::path &temp, std::error_code &ec) {
    // The file being replaced decides who may read its successor.
    struct stat replaced {};
    const bool replacing = ::stat(real.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode);
    for (int attempt = 0; attempt < 100; attempt++) {
        temp = temporaryName(real, suffix);
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        // The umask trims the mode given to open, so the replaced file's permission bits are set
        // explicitly; a new file keeps the trimmed mode.
        if (fd >= 0 && replacing && ::fchmod(fd, replaced.st_mode & 0777) != 0) {
            // Saved first because close and unlink may overwrite errno.
            const int error = errno;
            ::close(fd);
            ::unlink(temp.c_str());
            ec = std::error_code(error, std::generic_category());
            return -1;
        }
        if (fd >= 0) {
            ec.clear();
            return fd;
        }
        // Only a name collision is worth another random name.
        if (errno != EEXIST) break;
    }
    ec = std::error_code(errno, std::generic_category());
    return -1;
}

bool writeAll(int fd, const std::string &bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Callers read errno after a false return, so a write of zero bytes must set one.
            if (n == 0) errno = EIO;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

// Gives the file's content a second name and leaves the first in place; an existing kept file is
// replaced only by the final rename.
bool keepAs(const fs::path &file, const fs::path &kept, std::error_code &ec) {
    fs::path temp;
    int error = 0;
    detail::step("link", false);
    for (int attempt = 0; attempt < 100; attempt++) {
        temp = temporaryName(kept, "");
        error = ::link(file.c_str(), temp.c_str()) == 0 ? 0 : errno;
        if (error != EEXIST) break;
    }
    detail::step("link", true);
    if (error == EPERM || error == EOPNOTSUPP || error == EMLINK || error == ENOSYS) {
        // No hard links here: a copy, flushed before it takes the name.
        const int in = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (in < 0 || ::fstat(in, &st) != 0) {
            ec = std::error_code(errno, std::generic_category());
            if (in >= 0) ::close(in);
            return false;
        }
        const int out = createTemporary(kept, "", 0644, temp, ec);
        // createTemporary copied the permissions of the old kept file, if any; the source's must
        // win.
        error = out < 0 ? ec.value() : ::fchmod(out, st.st_mode & 0777) == 0 ? 0 : errno;
        char buffer[1 << 16];
        while (error == 0) {
            const ssize_t n = ::read(in, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                error = n < 0 ? errno : 0;
                break;
            }
            if (!writeAll(out, std::string(buffer, size_t(n)))) error = errno;
        }
        if (error == 0 && ::fsync(out) != 0) error = errno;
        // The descriptor is closed on every path, but a close error counts only if nothing failed
        // earlier.
        if (out >= 0 && ::close(out) != 0 && error == 0) error = errno;
        ::close(in);
        if (error != 0 && out >= 0) ::unlink(temp.c_str());
    }
    if (error != 0) {
        ec = std::error_code(error, std::generic_category());
        return false;
    }
    detail::step("old", false);
    error = ::rename(temp.c_str(), kept.c_str()) == 0 ? 0 : errno;
    detail::step("old", true);
    if (error != 0) {
        ::unlink(temp.c_str());
        ec = std::error_code(error, std::generic_category());
        return false;
    }
    ec.clear();
    return true;
}

void detail::setStepCall(StepCall call) { stepCall.store(call); }

void detail::step(const char *name, bool after) {
    // Loaded once, so a concurrent reset to null cannot fall between the test and the call.
    if (const StepCall call = stepCall.load()) call(name, after);
}

// Flushes the directory entry, which syncing the file alone need not do; errors are ignored.
void syncFolderOf(const fs::path &path) {
    const fs::path dir = path.parent_path();
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace Lumir::SafeFile
