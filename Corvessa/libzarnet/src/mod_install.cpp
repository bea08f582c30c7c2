// The installer's folder, its commit and the start's recovery. See
// zarnet/mod_install.hpp.
#include "zarnet/mod_install.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>

#include "zarnet/files.hpp"

namespace zarnet::mods {

namespace fs = std::filesystem;
using detail::InstallStep;

namespace {

constexpr std::string_view work_prefix = ".zarnet-install-";
constexpr std::size_t work_letters = 6;
constexpr char owner_name[] = "owner";
constexpr std::string_view owner_line = "zarnet mod installer\n";
constexpr char new_folder[] = "new";
constexpr char old_folder[] = "old";
constexpr std::string_view journal_prefix = "journal-";
constexpr std::string_view done_suffix = ".done";
constexpr std::string_view journal_header = "zarnet mod install 1";

std::atomic<detail::InstallStepCall> step_call{nullptr};
std::atomic<detail::InstallLockCall> lock_call{nullptr};

// Tries the exclusive lock of an installer's folder: 0 when it is held now,
// else the cause (EWOULDBLOCK: another holds it).
int try_lock(int fd) {
    const detail::InstallLockCall call = lock_call.load();
    if ((call != nullptr ? call(fd, LOCK_EX | LOCK_NB) : ::flock(fd, LOCK_EX | LOCK_NB)) == 0) return 0;
    return errno != 0 ? errno : EIO;
}

// Runs `op` (0 or an errno) as `step` of `name`, between the seam's two calls.
template <class Op> int run_step(InstallStep step, const std::string& name, Op&& op) {
    const detail::InstallStepCall call = step_call.load();
    if (call != nullptr) {
        if (const int fault = call(step, name, false)) return fault;
    }
    const int error = op();
    if (call != nullptr) call(step, name, true);
    return error;
}

int error_of(int rc) { return rc == 0 ? 0 : errno; }

bool exists_at(int dir, const std::string& name, struct stat* st = nullptr) {
    struct stat own;
    return dir >= 0 && ::fstatat(dir, name.c_str(), st != nullptr ? st : &own, AT_SYMLINK_NOFOLLOW) == 0;
}

// A rename that never replaces what is at `to` (a file someone put there
// meanwhile is theirs).
int rename_without_replacing(int from_dir, const std::string& from, int to_dir, const std::string& to) {
    if (::renameat2(from_dir, from.c_str(), to_dir, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without the flag: checked, then renamed.
    if (exists_at(to_dir, to)) return EEXIST;
    return error_of(::renameat(from_dir, from.c_str(), to_dir, to.c_str()));
}

int rename_step(InstallStep step, const std::string& name, int from_dir, const std::string& from, int to_dir,
                const std::string& to) {
    return run_step(step, name, [&] { return rename_without_replacing(from_dir, from, to_dir, to); });
}

void flush(int fd) {
    if (fd >= 0) ::fsync(fd);
}

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

std::vector<std::string> names_in(int dir) {
    std::vector<std::string> names;
    const int fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return names;
    DIR* folder = ::fdopendir(fd);
    if (folder == nullptr) {
        ::close(fd);
        return names;
    }
    while (const dirent* entry = ::readdir(folder)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(folder);
    std::sort(names.begin(), names.end());
    return names;
}

// Removes `name` from the folder `dir`: a file, a link (never what it leads
// to) or a folder with everything in it, each file through the handle of
// the folder holding it, as steps of `label`. 0, or the errno of the step
// that failed with the path below `dir` where it failed in `where`.
int remove_tree(int dir, const std::string& name, const std::string& label, std::string& where) {
    struct stat st;
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? 0 : errno;
    where = name;
    if (!S_ISDIR(st.st_mode)) {
        return run_step(InstallStep::Remove, label, [&] {
            return ::unlinkat(dir, name.c_str(), 0) == 0 || errno == ENOENT ? 0 : errno;
        });
    }
    const int inner = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (inner < 0) return errno;
    int error = 0;
    for (const std::string& child : names_in(inner)) {
        std::string below;
        error = remove_tree(inner, child, label, below);
        if (error != 0) {
            where = name + "/" + below;
            break;
        }
    }
    ::close(inner);
    if (error != 0) return error;
    where = name;
    return run_step(InstallStep::Remove, label, [&] {
        return ::unlinkat(dir, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT ? 0 : errno;
    });
}

// --- Journals ----------------------------------------------------------------

// A file put in place, and what tells the copy the installer made from any
// other file at that name: an inode number alone may be given again to a
// file made after this one was removed.
struct Put {
    std::string leaf;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    int64_t mtime_sec = 0;
    long mtime_nsec = 0;
    bool is(const struct stat& st) const {
        return st.st_dev == dev && st.st_ino == ino && st.st_size == size && st.st_mtim.tv_sec == mtime_sec &&
               st.st_mtim.tv_nsec == mtime_nsec;
    }
};

struct Journal {
    std::vector<Put> puts;
    std::string aside;
    const std::string& mod() const { return puts.front().leaf; }
};

// File names may hold any byte but '/' and NUL, line breaks too: hexadecimal.
std::string hex_of(const std::string& text) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    for (const char c : text) {
        hex += digits[static_cast<unsigned char>(c) >> 4];
        hex += digits[static_cast<unsigned char>(c) & 15];
    }
    return hex;
}

std::optional<std::string> text_of(std::string_view hex) {
    if (hex.empty() || hex.size() % 2 != 0) return std::nullopt;
    std::string text;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        unsigned value = 0;
        const auto [end, ec] = std::from_chars(hex.data() + i, hex.data() + i + 2, value, 16);
        if (ec != std::errc() || end != hex.data() + i + 2) return std::nullopt;
        text += static_cast<char>(value);
    }
    if (text.find('/') != std::string::npos || text.find('\0') != std::string::npos || text == "." || text == "..") {
        return std::nullopt;
    }
    return text;
}

std::string encode(const Journal& journal) {
    std::string text = std::string(journal_header) + "\n";
    for (const Put& put : journal.puts) {
        text += "put " + hex_of(put.leaf) + " " + std::to_string(put.dev) + " " + std::to_string(put.ino) + " " +
                std::to_string(put.size) + " " + std::to_string(put.mtime_sec) + " " + std::to_string(put.mtime_nsec) +
                "\n";
    }
    if (!journal.aside.empty()) text += "aside " + hex_of(journal.aside) + "\n";
    return text + "end\n";
}

template <class T> bool number_of(std::string_view text, T& value) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

std::optional<Journal> decode(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos) return std::nullopt;  // cut short
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    if (lines.size() < 3 || lines.front() != journal_header || lines.back() != "end") return std::nullopt;
    Journal journal;
    for (std::size_t i = 1; i + 1 < lines.size(); i++) {
        std::vector<std::string_view> fields;
        for (std::string_view line = lines[i]; !line.empty();) {
            const std::size_t space = line.find(' ');
            fields.push_back(line.substr(0, space));
            line = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
        }
        if (fields.size() == 7 && fields[0] == "put" && journal.aside.empty()) {
            Put put;
            const std::optional<std::string> leaf = text_of(fields[1]);
            if (!leaf || !number_of(fields[2], put.dev) || !number_of(fields[3], put.ino) ||
                !number_of(fields[4], put.size) || !number_of(fields[5], put.mtime_sec) ||
                !number_of(fields[6], put.mtime_nsec)) {
                return std::nullopt;
            }
            put.leaf = *leaf;
            journal.puts.push_back(std::move(put));
        } else if (fields.size() == 2 && fields[0] == "aside" && journal.aside.empty()) {
            const std::optional<std::string> leaf = text_of(fields[1]);
            if (!leaf) return std::nullopt;
            journal.aside = *leaf;
        } else {
            return std::nullopt;
        }
    }
    if (journal.puts.empty()) return std::nullopt;
    return journal;
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The whole of a small file of the installer's folder (or, with AT_FDCWD,
// of /proc); none, with errno set, when it cannot be read.
std::optional<std::string> read_small(int dir, const std::string& name, std::size_t limit) {
    const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || text.size() + static_cast<std::size_t>(n) > limit) {
            const int error = n < 0 ? errno : EFBIG;
            ::close(fd);
            errno = error;
            return std::nullopt;
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

// --- Who made a batch -----------------------------------------------------------
//
// The owner file is the installer's line, then (from this version on) the
// line "process <pid> <start> <boot> <pid namespace> held|unheld": the
// process that made the batch, its start time in clock ticks after boot
// (field 22 of /proc/<pid>/stat, so a pid given again to a later process is
// not taken for it), the boot it ran in, the namespace its pid is counted in,
// and whether it holds the folder's lock; "-" for what could not be read.
// An owner file of the installer's line alone is an earlier version's.

constexpr std::string_view process_word = "process";

// The first line of a small file of /proc; none, with errno, when it cannot be read.
std::optional<std::string> proc_line(const std::string& path) {
    std::optional<std::string> text = read_small(AT_FDCWD, path, 4096);
    if (text) text->resize(std::min(text->find('\n'), text->size()));
    return text;
}

// A field of the record: text without spaces, or "-".
std::string field(std::optional<std::string> text) {
    if (!text || text->empty() || text->find_first_of(" \t\n") != std::string::npos) return "-";
    return *text;
}

// The start time of process `pid` (field 22 of its stat line, after the
// command name in parentheses, which may hold spaces); none, with errno set.
std::optional<std::string> start_time_of(const std::string& pid) {
    const std::optional<std::string> stat = proc_line("/proc/" + pid + "/stat");
    if (!stat) return std::nullopt;
    const std::size_t close = stat->rfind(')');
    if (close == std::string::npos) {
        errno = EINVAL;
        return std::nullopt;
    }
    std::string_view rest = std::string_view(*stat).substr(close + 1);
    for (int number = 2; !rest.empty();) {
        while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
        const std::size_t end = std::min(rest.find(' '), rest.size());
        if (++number == 22) return std::string(rest.substr(0, end));
        rest.remove_prefix(end);
    }
    errno = EINVAL;
    return std::nullopt;
}

std::optional<std::string> boot_id() { return proc_line("/proc/sys/kernel/random/boot_id"); }

std::optional<std::string> pid_namespace() {
    char link[256];
    const ssize_t n = ::readlink("/proc/self/ns/pid", link, sizeof link);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof link) return std::nullopt;
    return std::string(link, static_cast<std::size_t>(n));
}

std::string owner_text(bool held) {
    const std::string pid = std::to_string(::getpid());
    return std::string(owner_line) + std::string(process_word) + " " + pid + " " + field(start_time_of(pid)) + " " +
           field(boot_id()) + " " + field(pid_namespace()) + (held ? " held\n" : " unheld\n");
}

struct Maker {
    std::string pid, start, boot, pid_namespace;
    bool held = false;
};
struct Owner {
    bool ours = false;            // the installer's owner file, of this version or an earlier one
    std::optional<Maker> maker;   // none: an earlier version's
};

Owner read_owner(int work) {
    const std::optional<std::string> text = read_small(work, owner_name, 4096);
    if (!text || !text->starts_with(owner_line)) return {};
    const std::string_view rest = std::string_view(*text).substr(owner_line.size());
    if (rest.empty()) return {true, std::nullopt};
    std::vector<std::string_view> fields;
    if (!rest.ends_with('\n')) return {};
    for (std::string_view line = rest.substr(0, rest.size() - 1); !line.empty();) {
        const std::size_t space = line.find(' ');
        fields.push_back(line.substr(0, space));
        line = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    }
    if (fields.size() != 6 || fields[0] != process_word || (fields[5] != "held" && fields[5] != "unheld")) return {};
    return {true, Maker{std::string(fields[1]), std::string(fields[2]), std::string(fields[3]), std::string(fields[4]),
                        fields[5] == "held"}};
}

enum class MakerState { Ended, Running, Unknown };

// Whether the program that made a batch has ended, asked of the running
// processes; `why` says what could not be told.
MakerState judge_maker(const Maker& maker, std::string& why) {
    const auto unknown = [&](std::string text) {
        why = std::move(text);
        return MakerState::Unknown;
    };
    if (maker.pid == "-" || maker.start == "-" || maker.boot == "-" || maker.pid_namespace == "-") {
        return unknown("its owner file does not say which process made it");
    }
    const std::optional<std::string> boot = boot_id();
    if (!boot) return unknown(std::string("the boot id cannot be read: ") + std::strerror(errno));
    if (*boot != maker.boot) return MakerState::Ended;  // no process outlives the boot it started in
    if (pid_namespace() != maker.pid_namespace) {
        return unknown("it was made by a process counted in another pid namespace (" + maker.pid_namespace + ")");
    }
    int pid = 0;
    if (!number_of(maker.pid, pid) || pid <= 0) return unknown("its owner file names no process");
    const std::optional<std::string> start = start_time_of(maker.pid);
    if (start) return *start == maker.start ? MakerState::Running : MakerState::Ended;
    const int error = errno;
    // A process hidden from /proc (another user's, under hidepid) still answers a signal of 0.
    if (error == ENOENT && ::kill(pid, 0) != 0 && errno == ESRCH) return MakerState::Ended;
    return unknown("process " + maker.pid + " cannot be looked at: " + std::strerror(error == ENOENT ? EPERM : error));
}

// Whether a start may take over the batch of the folder `work`, whose lock
// try gave `lock` (0: held now): only once the program that made it has
// ended. `why` says why it cannot be told when that is the answer.
MakerState judge_batch(const Owner& owner, int lock, std::string& why) {
    // The lock is the proof while the batch holds it, or held it: a batch of
    // an earlier version took it without recording so.
    if (lock == 0 && (!owner.maker || owner.maker->held)) return MakerState::Ended;
    if (!owner.maker) {
        why = std::string("its lock cannot be had (") + std::strerror(lock) +
              ") and its owner file, written by an earlier version, does not say which process made it";
        return MakerState::Unknown;
    }
    std::string cause;
    const MakerState state = judge_maker(*owner.maker, cause);
    if (state == MakerState::Unknown) {
        why = lock == 0 ? "the batch did not hold its lock, and " + cause
                        : std::string("its lock cannot be had (") + std::strerror(lock) + "), and " + cause;
    }
    return state;
}

// The folders a commit works in.
struct Folders {
    int mods = -1, fresh = -1, old = -1;
};

// Takes back a commit the journal describes: each new copy still at its
// final name (known by its inode) goes back to "new/" and each previous file
// returns from "old/", the other-named copy first, as it went last. True
// when all is as before the commit; otherwise `problems` says what stays.
// A file at a final name that is not the copy by all four, while neither
// the copy (in "new/") nor a previous file (in "old/") is in the installer's
// folder, may be the copy itself, copied since (cp -a, a restore, a move to
// another disk gives it another inode) or changed: that cannot be told, so it
// is not taken for the previous version.
bool take_back(const Journal& journal, const Folders& at, const fs::path& old_path,
               std::vector<std::string>& problems) {
    bool complete = true;
    const auto restore = [&](const std::string& leaf) {
        if (!exists_at(at.old, leaf)) return;
        const int error = exists_at(at.mods, leaf) ? EEXIST
                                                  : rename_step(InstallStep::Restore, leaf, at.old, leaf, at.mods, leaf);
        if (error == 0) return;
        complete = false;
        problems.push_back("The previous " + leaf + " could not be put back (" + std::strerror(error) +
                           "); it is kept in \"" + (old_path / leaf).string() + "\".");
    };
    if (!journal.aside.empty()) restore(journal.aside);
    for (auto put = journal.puts.rbegin(); put != journal.puts.rend(); ++put) {
        struct stat st;
        if (exists_at(at.mods, put->leaf, &st) && put->is(st)) {
            if (const int error = rename_step(InstallStep::TakeBack, put->leaf, at.mods, put->leaf, at.fresh, put->leaf);
                error != 0) {
                complete = false;
                problems.push_back("The new " + put->leaf + " could not be taken back (" + std::strerror(error) + ").");
                continue;
            }
        } else if (exists_at(at.mods, put->leaf) && !exists_at(at.fresh, put->leaf) && !exists_at(at.old, put->leaf)) {
            complete = false;
            problems.push_back("The " + put->leaf + " in the mods folder cannot be told from the new one this "
                               "installation put there (its device, inode, size or time differ, as after a copy of "
                               "the folder), so it is left as it is.");
            continue;
        }
        restore(put->leaf);
    }
    flush(at.mods);
    return complete;
}

// Removes the previous files a done commit moved aside; the messages of
// those that stay.
std::vector<std::string> remove_previous(const Journal& journal, int old, const fs::path& old_path) {
    std::vector<std::string> left;
    std::vector<std::string> leaves;
    for (const Put& put : journal.puts) leaves.push_back(put.leaf);
    if (!journal.aside.empty()) leaves.push_back(journal.aside);
    for (const std::string& leaf : leaves) {
        std::string where;
        if (const int error = remove_tree(old, leaf, leaf, where); error != 0) {
            left.push_back("the previous " + leaf + " could not be removed (\"" + (old_path / where).string() +
                           "\": " + std::strerror(error) + ")");
        }
    }
    return left;
}

std::string journal_name(int number) { return std::string(journal_prefix) + std::to_string(number); }

// The number of a journal's name, done or not; none for other names.
std::optional<int> journal_number(std::string_view name, bool& done) {
    if (!name.starts_with(journal_prefix)) return std::nullopt;
    name.remove_prefix(journal_prefix.size());
    done = name.ends_with(done_suffix);
    if (done) name.remove_suffix(done_suffix.size());
    int number = 0;
    if (name.empty() || !number_of(name, number) || number < 0) return std::nullopt;
    return number;
}

struct Closer {
    int& fd;
    ~Closer() { close_fd(fd); }
};

// An installer's folder of the mods folder as a start finds it.
struct Found {
    int fd = -1;          // the folder, locked where locks can be had; -1: no folder (a link, a file)
    bool busy = false;    // another holds its lock: its batch runs
    Owner owner;
    MakerState state = MakerState::Unknown;  // of the batch's program, for one of the installer's
    std::string why;      // why that cannot be told
};

Found find_batch(int mods, const std::string& name) {
    Found found;
    found.fd = ::openat(mods, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (found.fd < 0) return found;
    const int lock = try_lock(found.fd);
    if (lock == EWOULDBLOCK) {
        found.busy = true;
        return found;
    }
    found.owner = read_owner(found.fd);
    if (found.owner.ours) found.state = judge_batch(found.owner, lock, found.why);
    return found;
}

// The journals of an installer's folder that are not done and read, by name.
std::vector<std::pair<std::string, Journal>> unfinished_journals(int work) {
    std::vector<std::pair<std::string, Journal>> journals;
    for (const std::string& entry : names_in(work)) {
        bool done = false;
        if (!journal_number(entry, done) || done) continue;
        const std::optional<std::string> text = read_small(work, entry, 1 << 20);
        if (std::optional<Journal> journal = text ? decode(*text) : std::nullopt) {
            journals.emplace_back(entry, std::move(*journal));
        }
    }
    return journals;
}

// After the commit of `journal` is done: an unfinished commit of the same
// mod that an ended program left in another installer's folder is replaced
// by it, so its journal is marked done, and the next start removes what it
// kept (the mod is no longer refused for it).
void settle_replaced(int mods, const std::string& own, const Journal& journal) {
    std::vector<std::string> leaves;
    for (const Put& put : journal.puts) leaves.push_back(put.leaf);
    if (!journal.aside.empty()) leaves.push_back(journal.aside);
    const auto names = [&](const std::string& leaf) {
        return !leaf.empty() && std::find(leaves.begin(), leaves.end(), leaf) != leaves.end();
    };
    for (const std::string& name : names_in(mods)) {
        if (name == own || !is_install_work_name(name)) continue;
        Found found = find_batch(mods, name);
        Closer close_work{found.fd};
        if (found.fd < 0 || found.busy || !found.owner.ours || found.state != MakerState::Ended) continue;
        bool marked = false;
        for (const auto& [entry, stale] : unfinished_journals(found.fd)) {
            if (!names(stale.mod()) && !names(stale.aside)) continue;
            const std::string done = entry + std::string(done_suffix);
            marked |= run_step(InstallStep::Done, entry, [&, &entry = entry] {
                return error_of(::renameat(found.fd, entry.c_str(), found.fd, done.c_str()));
            }) == 0;
        }
        if (marked) flush(found.fd);
    }
}

} // namespace

bool is_install_work_name(std::string_view file_name) {
    if (!file_name.starts_with(work_prefix) || file_name.size() != work_prefix.size() + work_letters) return false;
    for (const char c : file_name.substr(work_prefix.size())) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

// --- A batch's folder ------------------------------------------------------------

std::unique_ptr<InstallWork> InstallWork::create(int mods_dir, const fs::path& mods_folder, int& error) {
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof letters - 2);
    std::string name;
    for (int attempt = 0;; attempt++) {
        name = std::string(work_prefix);
        for (std::size_t i = 0; i < work_letters; i++) name += letters[pick(random)];
        if (::mkdirat(mods_dir, name.c_str(), 0755) == 0) break;
        error = errno;
        if (error != EEXIST || attempt == 100) return nullptr;
    }
    std::unique_ptr<InstallWork> work(new InstallWork());
    work->mods_folder_ = mods_folder;
    work->path_ = mods_folder / name;
    work->work_ = ::openat(mods_dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    error = work->work_ < 0 ? errno : 0;
    // Held until the batch ends, so another start of the program leaves it
    // alone. A file system without locks has none to give: the owner file
    // says so, and which process this is, for the start to ask.
    bool held = false;
    if (error == 0) {
        const int lock = try_lock(work->work_);
        held = lock == 0;
        if (lock == EWOULDBLOCK) error = lock;  // another start holds the folder just made, taking it for a leftover
    }
    const auto made = [&](const char* leaf) {
        return zarnet::detail::file_step_fault(work->path_ / leaf, zarnet::detail::FileStep::Create);
    };
    if (error == 0) error = made(owner_name);
    if (error == 0) {
        const int owner = ::openat(work->work_, owner_name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        error = owner < 0 ? errno : write_all(owner, owner_text(held)) && ::fsync(owner) == 0 ? 0 : errno;
        if (owner >= 0) ::close(owner);
    }
    for (const char* folder : {new_folder, old_folder}) {
        if (error == 0) error = made(folder);
        if (error == 0 && ::mkdirat(work->work_, folder, 0755) != 0) error = errno;
    }
    if (error == 0) work->new_ = ::openat(work->work_, new_folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (error == 0 && work->new_ < 0) error = errno;
    if (error == 0) work->old_ = ::openat(work->work_, old_folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (error == 0 && work->old_ < 0) error = errno;
    if (error == 0) work->mods_ = ::fcntl(mods_dir, F_DUPFD_CLOEXEC, 0);
    if (error == 0 && work->mods_ < 0) error = errno;
    if (error != 0) {
        // Nothing of it is kept: everything in it was made just now. The
        // object's end removes nothing more (its removals would meet only
        // what is gone).
        work->finished_ = true;
        std::string where;
        remove_tree(mods_dir, name, name, where);
        return nullptr;
    }
    return work;
}

InstallWork::~InstallWork() {
    finish();
    for (int* fd : {&new_, &old_, &work_, &mods_}) close_fd(*fd);
}

int InstallWork::create_prepared(const std::string& leaf) const {
    if (finished_) {
        errno = ENOENT;
        return -1;
    }
    return ::openat(new_, leaf.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
}

void InstallWork::remove_prepared(const std::string& leaf) const {
    if (!finished_) ::unlinkat(new_, leaf.c_str(), 0);
}

InstallWork::Outcome InstallWork::commit(const Unit& unit) {
    Outcome out;
    if (unit.files.empty()) return out;
    const std::string& mod = unit.files.front();
    const std::string nothing = unit.files.size() > 1 ? " Nothing of " + mod + " was installed." : "";
    if (finished_) {
        out.errors.push_back("Unable to rename " + mod + ": " + std::strerror(ENOENT) + "." + nothing);
        return out;
    }

    // 1. Every prepared copy is there, a regular file, and on the disk.
    Journal journal;
    for (const std::string& leaf : unit.files) {
        const int fd = ::openat(new_, leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat st;
        std::string problem;
        if (fd < 0 && errno == ENOENT) {
            // Taken away since it was prepared (the folder removed under the batch).
            out.errors.push_back("Unable to install " + mod + ": the prepared copy of " + leaf + " is no longer in \"" +
                                 (path_ / new_folder).string() + "\"." + nothing);
            return out;
        }
        if (fd < 0) {
            problem = errno == ELOOP ? "its prepared copy is not a regular file" : std::strerror(errno);
        } else if (::fstat(fd, &st) != 0) {
            problem = std::strerror(errno);
        } else if (!S_ISREG(st.st_mode)) {
            problem = "its prepared copy is not a regular file";
        } else if (::fsync(fd) != 0) {
            problem = std::strerror(errno);
        }
        if (fd >= 0) ::close(fd);
        if (!problem.empty()) {
            out.errors.push_back("Unable to rename " + leaf + ": " + problem + "." + nothing);
            return out;
        }
        journal.puts.push_back({leaf, st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec});
    }
    if (!unit.aside.empty() && exists_at(mods_, unit.aside)) journal.aside = unit.aside;

    const std::string name = journal_name(journals_++);
    const std::string temp = name + ".tmp";
    const std::string text = encode(journal);
    if (const int error = run_step(InstallStep::Journal, mod, [&] {
            const int fd = ::openat(work_, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
            if (fd < 0) return errno;
            int failed = write_all(fd, text) && ::fsync(fd) == 0 ? 0 : errno;
            if (::close(fd) != 0 && failed == 0) failed = errno;
            if (failed == 0 && ::renameat(work_, temp.c_str(), work_, name.c_str()) != 0) failed = errno;
            if (failed != 0) ::unlinkat(work_, temp.c_str(), 0);
            flush(work_);
            return failed;
        });
        error != 0) {
        out.errors.push_back("Unable to install " + mod + ": " + std::strerror(error) + "." + nothing);
        return out;
    }

    // 2. Each previous file aside and each prepared copy in its place, the
    // other-named copy last; 3. the journal done.
    std::string failure;
    const auto aside = [&](const std::string& leaf) {
        if (!exists_at(mods_, leaf)) return true;
        if (const int error = rename_step(InstallStep::Aside, leaf, mods_, leaf, old_, leaf); error != 0) {
            failure = "Unable to rename " + leaf + ": " + std::strerror(error) + ".";
            return false;
        }
        return true;
    };
    for (const Put& put : journal.puts) {
        if (!aside(put.leaf)) break;
        if (const int error = rename_step(InstallStep::Place, put.leaf, new_, put.leaf, mods_, put.leaf); error != 0) {
            failure = "Unable to rename " + put.leaf + ": " + std::strerror(error) + ".";
            break;
        }
    }
    if (failure.empty() && !journal.aside.empty()) aside(journal.aside);
    // Success is said only of copies still in place: another program may
    // have moved one meanwhile.
    for (auto put = journal.puts.begin(); failure.empty() && put != journal.puts.end(); ++put) {
        struct stat st;
        if (!exists_at(mods_, put->leaf, &st) || !put->is(st)) {
            failure = "Unable to install " + mod + ": " + put->leaf +
                      " was moved or replaced by another program while it was put in place.";
        }
    }
    const std::string done = name + std::string(done_suffix);
    if (failure.empty()) {
        flush(mods_);
        flush(old_);
        flush(new_);
        if (const int error = run_step(InstallStep::Done, mod, [&] {
                const int failed = error_of(::renameat(work_, name.c_str(), work_, done.c_str()));
                flush(work_);
                return failed;
            });
            error != 0) {
            failure = "Unable to install " + mod + ": " + std::strerror(error) + ".";
        }
    }
    if (!failure.empty()) {
        out.errors.push_back(failure + nothing);
        const Folders at{mods_, new_, old_};
        if (take_back(journal, at, path_ / old_folder, out.errors)) {
            run_step(InstallStep::Remove, name, [&] { return error_of(::unlinkat(work_, name.c_str(), 0)); });
        } else {
            kept_ = true;  // the next start tries again
        }
        return out;
    }
    out.installed = true;
    settle_replaced(mods_, path_.filename().string(), journal);

    // 4. The previous versions go.
    for (const std::string& left : remove_previous(journal, old_, path_ / old_folder)) {
        out.leftovers.push_back("Installed " + mod + ", but " + left +
                                "; it is not loaded, and the next start tries again.");
    }
    if (out.leftovers.empty()) {
        run_step(InstallStep::Remove, done, [&] { return error_of(::unlinkat(work_, done.c_str(), 0)); });
    } else {
        kept_ = true;
    }
    return out;
}

void InstallWork::finish() {
    if (finished_ || work_ < 0) return;
    finished_ = true;
    std::string where;
    remove_tree(work_, new_folder, new_folder, where);
    if (kept_) return;
    // The owner file goes last but the folder itself: an empty folder is all
    // a program ended meanwhile leaves.
    const std::string name = path_.filename().string();
    const int old_gone = run_step(InstallStep::Remove, old_folder, [&] {
        return error_of(::unlinkat(work_, old_folder, AT_REMOVEDIR));  // empty by now; never emptied here
    });
    if (old_gone == 0 && remove_tree(work_, owner_name, owner_name, where) == 0) {
        run_step(InstallStep::Remove, name, [&] { return error_of(::unlinkat(mods_, name.c_str(), AT_REMOVEDIR)); });
    }
}

// --- Recovery at start -------------------------------------------------------------

namespace {

// One installer's folder no running program holds.
void recover_folder(int mods, const fs::path& mods_folder, const std::string& name) {
    const fs::path path = mods_folder / name;
    Found found = find_batch(mods, name);
    Closer close_work{found.fd};
    if (found.fd < 0 || found.busy) return;  // a link or a file of that name is no installer's; a batch still running
    // Only a folder the installer made, as its owner file says, is touched;
    // one it was removing when the program ended has nothing left in it.
    if (!found.owner.ours) {
        ::unlinkat(mods, name.c_str(), AT_REMOVEDIR);  // only when empty
        return;
    }
    if (found.state == MakerState::Running) return;
    if (found.state == MakerState::Unknown) {
        std::fprintf(stderr,
                     "[mods] %s is left as it is: %s, so whether the program that made it has ended cannot be told.\n",
                     path.c_str(), found.why.c_str());
        return;
    }
    const int work = found.fd;
    int fresh = ::openat(work, new_folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    int old = ::openat(work, old_folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    Closer close_fresh{fresh}, close_old{old};
    const Folders at{mods, fresh, old};
    const fs::path old_path = path / old_folder;

    bool keep = false;
    for (const std::string& entry : names_in(work)) {
        bool done = false;
        if (!journal_number(entry, done)) continue;
        const std::optional<std::string> text = read_small(work, entry, 1 << 20);
        const std::optional<Journal> journal = text ? decode(*text) : std::nullopt;
        if (!journal) {
            std::fprintf(stderr, "[mods] %s cannot be read; %s is left as it is.\n", (path / entry).c_str(),
                         path.c_str());
            keep = true;
            continue;
        }
        const std::string& mod = journal->mod();
        std::vector<std::string> problems;
        if (done) {
            for (const std::string& left : remove_previous(*journal, old, old_path)) {
                problems.push_back("The installation of " + mod + " was cut short once it was in place, and " + left +
                                   "; it is not loaded.");
            }
        } else if (!take_back(*journal, at, old_path, problems)) {
            problems.push_back("The installation of " + mod + " was cut short and cannot be taken back yet, so " + mod +
                               " is not loaded until a start can put one whole version of it in place; the rest of it "
                               "is kept in \"" + path.string() + "\".");
        }
        for (const std::string& problem : problems) std::fprintf(stderr, "[mods] %s\n", problem.c_str());
        if (!problems.empty()) {
            keep = true;
            continue;
        }
        std::fprintf(stderr,
                     done ? "[mods] The installation of %s was cut short once it was in place; it is finished.\n"
                          : "[mods] The installation of %s was cut short; what was installed before is back.\n",
                     mod.c_str());
        run_step(InstallStep::Remove, entry, [&] { return error_of(::unlinkat(work, entry.c_str(), 0)); });
    }
    if (keep) return;
    // Everything left is the installer's own: prepared copies, the owner file.
    for (const std::string& entry : names_in(work)) {
        std::string where;
        if (const int error = remove_tree(work, entry, entry, where); error != 0) {
            std::fprintf(stderr, "[mods] %s could not be removed: %s.\n", (path / where).c_str(), std::strerror(error));
            return;
        }
    }
    run_step(InstallStep::Remove, name, [&] { return error_of(::unlinkat(mods, name.c_str(), AT_REMOVEDIR)); });
}

} // namespace

void recover_interrupted_installations(const fs::path& mods_folder) {
    if (mods_folder.empty()) return;
    const int mods = ::open(mods_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (mods < 0) return;
    for (const std::string& name : names_in(mods)) {
        if (is_install_work_name(name)) recover_folder(mods, mods_folder, name);
    }
    ::close(mods);
}

std::vector<UnfinishedInstallation> unfinished_installations(const fs::path& mods_folder) {
    std::vector<UnfinishedInstallation> found;
    if (mods_folder.empty()) return found;
    int mods = ::open(mods_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (mods < 0) return found;
    Closer close_mods{mods};
    for (const std::string& name : names_in(mods)) {
        if (!is_install_work_name(name)) continue;
        int work = ::openat(mods, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        Closer close_work{work};
        if (work < 0 || !read_owner(work).ours) continue;
        for (const auto& [entry, journal] : unfinished_journals(work)) {
            UnfinishedInstallation unfinished{journal.mod(), journal.aside, mods_folder / name, {}};
            const std::pair<const char*, std::string> copies[] = {
                {new_folder, journal.mod()}, {old_folder, journal.mod()}, {old_folder, journal.aside}};
            for (const auto& [folder, leaf] : copies) {
                if (leaf.empty() || !exists_at(work, std::string(folder) + "/" + leaf)) continue;
                unfinished.copies.push_back(unfinished.kept_in / folder / leaf);
            }
            found.push_back(std::move(unfinished));
        }
    }
    return found;
}

void detail::set_install_step_call(InstallStepCall call) { step_call.store(call); }
void detail::set_install_lock_call(InstallLockCall call) { lock_call.store(call); }

} // namespace zarnet::mods
