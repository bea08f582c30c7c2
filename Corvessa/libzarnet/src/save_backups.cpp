#include "zarnet/save_backups.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "save_image_files.hpp"
#include "velmoor/host_thread.hpp"
#include "zarnet/config_files.hpp"
#include "zarnet/files.hpp"
#include "zarnet/game.hpp"
#include "zarnet/mod_facade.hpp"
#include "zarnet/paths.hpp"
#include "zarnet/saves.hpp"

namespace zarnet::save_backups {

namespace fs = std::filesystem;

namespace {

std::mutex g_backups_mutex;

constexpr std::string_view restore_file_name = "restore.txt";
constexpr std::string_view order_file_name = "order.txt";
// Far above what the restore dialog writes.
constexpr std::uint64_t restore_file_limit = 64 * 1024;
// Far above what the backups of a folder append between two compactions.
constexpr std::uint64_t order_file_limit = 1024 * 1024;
// The record is written anew with the backups it still names once it holds
// at least this many lines and twice as many as those backups.
constexpr std::size_t order_compaction_lines = 64;

// detail::set_clock_call's seam; null: std::time.
std::atomic<detail::ClockCall> clock_call{nullptr};

// How long the lock on a backups folder is tried for: far longer than a copy
// of the game holds it to record a backup, short enough that a start, a save
// or the exit it holds up goes on soon (detail::set_folder_lock_wait; < 0:
// this).
constexpr std::chrono::milliseconds default_folder_lock_wait{1000};
std::atomic<std::int64_t> folder_lock_wait_ms{-1};
// detail::set_folder_lock_call's seam; null: flock(fd, LOCK_EX).
std::atomic<detail::FolderLockCall> folder_lock_call{nullptr};

fs::path backups_folder(const fs::path& file) { return file.parent_path() / "backups"; }

// "GORM64Varelle.bin" -> ("GORM64Varelle", ".bin"); names without ".bin" keep no extension.
std::pair<std::string, std::string> split_name(const fs::path& file) {
    std::string name = file.filename().string();
    constexpr std::string_view ext = ".bin";
    if (name.size() > ext.size() && name.ends_with(ext)) {
        return {name.substr(0, name.size() - ext.size()), std::string(ext)};
    }
    return {name, ""};
}

// The name of the `n`th backup of `file` made in the second `t`: the first
// has no number, later ones "-2", "-3", … before the extension.
std::string backup_name(const fs::path& file, const Timestamp& t, int n) {
    auto [stem, ext] = split_name(file);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "-%04d-%02d-%02d-%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    std::string name = stem + stamp;
    if (n > 1) {
        name += "-" + std::to_string(n);
    }
    return name + ext;
}

bool read_digits(std::string_view text, std::size_t pos, std::size_t count, std::int32_t& out) {
    out = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
        out = out * 10 + (text[i] - '0');
    }
    return true;
}

struct BackupName {
    Timestamp timestamp;
    std::int32_t number = 1; // of the backups made in that second (backup_name)
};

// What a backup name of `file` says, or nothing when the name is not one.
std::optional<BackupName> parse_backup_name(const fs::path& file, std::string_view name) {
    auto [stem, ext] = split_name(file);
    constexpr std::size_t stamp_size = 18; // "-YYYY-MM-DD-hhmmss"
    if (name.size() < stem.size() + stamp_size + ext.size() || !name.starts_with(stem) || !name.ends_with(ext)) {
        return std::nullopt;
    }
    const std::string_view s = name.substr(stem.size(), stamp_size);
    BackupName parsed;
    Timestamp& t = parsed.timestamp;
    if (s[0] != '-' || s[5] != '-' || s[8] != '-' || s[11] != '-' || !read_digits(s, 1, 4, t.year) ||
        !read_digits(s, 6, 2, t.month) || !read_digits(s, 9, 2, t.day) || !read_digits(s, 12, 2, t.hour) ||
        !read_digits(s, 14, 2, t.minute) || !read_digits(s, 16, 2, t.second)) {
        return std::nullopt;
    }
    if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 || t.hour > 23 || t.minute > 59 || t.second > 60) {
        return std::nullopt;
    }
    // "-2" up to nine digits, as backup_name writes them.
    const std::size_t number_at = stem.size() + stamp_size;
    const std::string_view number = name.substr(number_at, name.size() - number_at - ext.size());
    if (!number.empty()) {
        if (number.size() < 2 || number.size() > 10 || number[0] != '-' || number[1] == '0' ||
            !read_digits(number, 1, number.size() - 1, parsed.number) || parsed.number < 2) {
            return std::nullopt;
        }
    }
    return parsed;
}

// The order in which the backups of a folder were made, as "order.txt"
// records it: one backup file name a line, the last made last. A name's
// place is its last line: a name taken again after its backup was pruned was
// made then. Empty when the record is missing or was not read whole.
struct MakingOrder {
    std::unordered_map<std::string, std::size_t> place;
    std::size_t lines = 0;
    std::optional<std::size_t> place_of(const fs::path& backup) const {
        const auto it = place.find(backup.filename().string());
        return it == place.end() ? std::nullopt : std::optional(it->second);
    }
};

MakingOrder parse_order(std::string_view text) {
    MakingOrder order;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        if (end > at) {
            order.place[std::string(text.substr(at, end - at))] = order.lines;
        }
        ++order.lines;
        at = end + 1;
    }
    return order;
}

// Caller holds the backups lock.
MakingOrder read_order_locked(const fs::path& folder) {
    std::string text;
    if (read_candidate_file(folder / order_file_name, text, order_file_limit).kind != CandidateRead::Kind::Read) {
        return {};
    }
    return parse_order(text);
}

// Whether the name of `a` says it was made before `b`: by time, then by its
// number in that second; but one named later than `when`, the time of the
// backup being made, was made before the clock went back, so before every
// one named at or before `when`.
bool named_before(const BackupEntry& a, const BackupEntry& b, const Timestamp& when) {
    const bool a_named_before_when = a.timestamp <= when;
    const bool b_named_before_when = b.timestamp <= when;
    if (a_named_before_when != b_named_before_when) {
        return !a_named_before_when;
    }
    return a.timestamp != b.timestamp ? a.timestamp < b.timestamp : a.number < b.number;
}

// A backup with its place in the order of making. A recorded one is at its
// line of the record. One the record does not name (made before the record
// existed, by an earlier version, or while the record could not be written)
// follows the last-made recorded backup of its file named at or before it,
// before those of that place the record names later; such ones of one place
// go by their names.
struct Made {
    BackupEntry entry;
    std::ptrdiff_t line = -1; // its own line, or that of the one it follows; -1: before every recorded one
    bool recorded = false;
};

bool made_before(const Made& a, const Made& b, const Timestamp& when) {
    if (a.line != b.line) {
        return a.line < b.line;
    }
    if (a.recorded != b.recorded) {
        return a.recorded;
    }
    return named_before(a.entry, b.entry, when);
}

// The backups of one file, the last made first: the one order that decides
// what is newest for the pruning, the periodic backups and the listing
// (caller holds the backups lock).
std::vector<Made> backups_by_making_locked(const fs::path& file, bool is_pak, const Timestamp& when,
                                           const MakingOrder& order) {
    std::vector<Made> found;
    std::error_code ec;
    for (fs::directory_iterator it(backups_folder(file), ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) {
            continue;
        }
        const std::string name = it->path().filename().string();
        if (auto parsed = parse_backup_name(file, name)) {
            Made made{{file, it->path(), parsed->timestamp, is_pak, parsed->number}};
            if (const std::optional<std::size_t> line = order.place_of(made.entry.backup)) {
                made.line = static_cast<std::ptrdiff_t>(*line);
                made.recorded = true;
            }
            found.push_back(std::move(made));
        }
    }
    for (Made& unrecorded : found) {
        if (unrecorded.recorded) {
            continue;
        }
        for (const Made& recorded : found) {
            if (recorded.recorded && recorded.line > unrecorded.line &&
                !named_before(unrecorded.entry, recorded.entry, when)) {
                unrecorded.line = recorded.line;
            }
        }
    }
    std::sort(found.begin(), found.end(), [&](const Made& a, const Made& b) { return made_before(b, a, when); });
    return found;
}

std::vector<BackupEntry> backups_by_making_locked(const fs::path& file, const Timestamp& when) {
    std::vector<BackupEntry> list;
    for (Made& made : backups_by_making_locked(file, false, when, read_order_locked(backups_folder(file)))) {
        list.push_back(std::move(made.entry));
    }
    return list;
}

// The lock on a backups folder that its record is read and written under, so
// that a rewrite by one copy of the game never drops a line another copy
// appended after it was read. Any process that can open the folder can take
// it (another user's, a copy of the game stopped while it records), and a
// file system's lock service can hang: the lock is tried on a thread of its
// own, since a lock call cannot be given up otherwise, for a bounded time.
// After that, or where the file system takes no lock, the record is only
// appended to. A try given up on stays blocked until it gets the lock and
// then lets go of it at once (held, it would keep every other copy from
// recording under it). While it waits, each record of that folder goes on
// without the lock at once and starts no other try, so however long the
// lock is held elsewhere a folder costs one thread and one descriptor.
struct LockTry {
    enum class State { Trying, Held, Failed, GivenUp, Ended };
    std::mutex mutex;
    std::condition_variable settled;
    State state = State::Trying;
};

// The tries given up on, by folder (under the backups lock). Never
// destroyed, as the threads they count may end while the process exits.
std::map<fs::path, std::shared_ptr<LockTry>>& given_up_tries() {
    static auto* tries = new std::map<fs::path, std::shared_ptr<LockTry>>;
    return *tries;
}

// The tries whose threads run, for detail::wait_for_folder_lock_tries.
struct RunningTries {
    std::mutex mutex;
    std::condition_variable ended;
    int count = 0;
};
RunningTries& running_tries() {
    static auto* running = new RunningTries;
    return *running;
}

void lock_try_ended() {
    RunningTries& running = running_tries();
    std::lock_guard lock(running.mutex);
    --running.count;
    running.ended.notify_all();
}

// On the try's own thread.
void try_folder_lock(LockTry& attempt, int fd, detail::FolderLockCall call) {
    int result;
    do {
        result = call != nullptr ? call(fd) : ::flock(fd, LOCK_EX);
    } while (result != 0 && errno == EINTR);
    {
        std::lock_guard lock(attempt.mutex);
        if (attempt.state == LockTry::State::GivenUp) {
            ::close(fd); // lets go of the lock
            attempt.state = LockTry::State::Ended;
        } else {
            attempt.state = result == 0 ? LockTry::State::Held : LockTry::State::Failed;
            attempt.settled.notify_all();
        }
    }
    lock_try_ended();
}

bool still_trying(LockTry& attempt) {
    std::lock_guard lock(attempt.mutex);
    return attempt.state == LockTry::State::GivenUp;
}

class FolderLock {
public:
    // Caller holds the backups lock.
    explicit FolderLock(const fs::path& folder) {
        auto& tries = given_up_tries();
        if (const auto it = tries.find(folder); it != tries.end()) {
            if (still_trying(*it->second)) {
                given_up_ = true; // still held elsewhere, for all that is known
                return;
            }
            tries.erase(it); // it got the lock and let go of it since
        }
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            return;
        }
        const auto attempt = std::make_shared<LockTry>();
        const detail::FolderLockCall call = folder_lock_call.load();
        {
            std::lock_guard lock(running_tries().mutex);
            ++running_tries().count;
        }
        try {
            velmoor::start_host_thread([attempt, fd, call] { try_folder_lock(*attempt, fd, call); }).detach();
        } catch (const std::system_error&) {
            lock_try_ended();
            ::close(fd); // no thread to try it on: unlocked
            return;
        }
        std::unique_lock lock(attempt->mutex);
        attempt->settled.wait_for(lock, folder_lock_wait(), [&] { return attempt->state != LockTry::State::Trying; });
        switch (attempt->state) {
        case LockTry::State::Held: fd_ = fd; break;
        case LockTry::State::Failed: ::close(fd); break;
        case LockTry::State::Trying:
            attempt->state = LockTry::State::GivenUp; // the thread closes the folder
            lock.unlock();
            given_up_ = true;
            tries[folder] = attempt;
            break;
        case LockTry::State::GivenUp:
        case LockTry::State::Ended: break;
        }
    }
    ~FolderLock() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool held() const { return fd_ >= 0; }
    // The lock was not got in time: something else holds it.
    bool given_up() const { return given_up_; }

private:
    static std::chrono::milliseconds folder_lock_wait() {
        const std::int64_t wait = folder_lock_wait_ms.load();
        return wait >= 0 ? std::chrono::milliseconds(wait) : default_folder_lock_wait;
    }
    int fd_ = -1;
    bool given_up_ = false;
};

std::error_code errno_error(int error) { return {error != 0 ? error : EIO, std::generic_category()}; }

// Appends `lines`, whole lines, to the record `path` (made when missing) in
// one write and flushes it: the lines of two copies appending at once never
// run into each other, and a write cut short (the disk is full) fails rather
// than go on after a line another copy appended meanwhile. A line an
// interrupted append left unended is ended first. Without the lock on its
// folder, a copy that holds it may write the record anew meanwhile from a
// read made before these lines were in it: they then go into the new record
// too. The fault seam's Create, Write and Flush steps apply.
bool append_to_record(const fs::path& path, const std::string& lines, bool locked, std::error_code& ec) {
    using zarnet::detail::FileStep;
    using zarnet::detail::file_step_fault;
    // Some copy would have to write the record anew at each of these appends.
    constexpr int rewrites_followed = 8;
    for (int i = 0; i < rewrites_followed; ++i) {
        int error = file_step_fault(path, FileStep::Create);
        int fd = -1;
        if (error == 0) {
            fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
            error = fd < 0 ? errno : 0;
            if (fd < 0 && error == EACCES) {
                fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC); // a record that cannot be read
            }
        }
        if (fd < 0) {
            ec = errno_error(error);
            return false;
        }
        struct stat appended {};
        std::string bytes = lines;
        char last = '\n';
        if (::fstat(fd, &appended) == 0 && appended.st_size > 0 && ::pread(fd, &last, 1, appended.st_size - 1) == 1 &&
            last != '\n') {
            bytes.insert(0, "\n");
        }
        error = file_step_fault(path, FileStep::Write);
        if (error == 0) {
            ssize_t n;
            do {
                n = ::write(fd, bytes.data(), bytes.size());
            } while (n < 0 && errno == EINTR);
            // A regular file takes part of a write only when it has no room for the rest.
            error = n < 0 ? errno : static_cast<std::size_t>(n) != bytes.size() ? ENOSPC : 0;
        }
        if (error == 0) {
            error = file_step_fault(path, FileStep::Flush);
            if (error == 0 && ::fsync(fd) != 0) {
                error = errno;
            }
        }
        ::close(fd);
        if (error != 0) {
            ec = errno_error(error);
            return false;
        }
        struct stat now {};
        if (locked ||
            (::stat(path.c_str(), &now) == 0 && now.st_dev == appended.st_dev && now.st_ino == appended.st_ino)) {
            return true;
        }
    }
    ec = std::make_error_code(std::errc::resource_unavailable_try_again);
    return false;
}

// Writes the record `path` anew with `content` (caller holds the lock on its
// folder). Copies that gave up on the lock may append to it meanwhile: the
// whole lines they appended after the first `read` bytes of it were read go
// after `content`, and one appending once the new record is in place finds
// it replaced and appends again (append_to_record). A line read unended may
// have been an append still being written: it is taken again from there.
bool rewrite_record_locked(const fs::path& path, const std::string& read, const std::string& content,
                           std::error_code& ec) {
    const int old = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (!write_file_atomically(path, content, ec)) {
        if (old >= 0) {
            ::close(old);
        }
        return false;
    }
    if (old < 0) {
        return true;
    }
    std::string tail;
    const std::size_t last_line_end = read.rfind('\n');
    off_t at = last_line_end == std::string::npos ? 0 : static_cast<off_t>(last_line_end + 1);
    char buffer[4096];
    while (tail.size() < order_file_limit) {
        const ssize_t n = ::pread(old, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        tail.append(buffer, static_cast<std::size_t>(n));
        at += n;
    }
    ::close(old);
    tail.resize(tail.rfind('\n') + 1); // none: npos + 1 is 0
    std::error_code tail_error;
    if (!tail.empty() && !append_to_record(path, tail, true, tail_error)) {
        std::fprintf(stderr, "[saves] the lines appended to %s while it was written anew could not be kept (%s)\n",
                     path.c_str(), tail_error.message().c_str());
    }
    return true;
}

// Records `made`, just made in `folder`, as the backup of the folder made
// last; false when it is not recorded (it then takes its place among the
// recorded ones by its name). Without the lock on the folder the record is
// only appended to: another copy of the game may be appending too. Under
// it, a record that was not read whole is written anew with `made` alone,
// and one grown long with pruned backups is written anew with those it
// still names (caller holds the backups lock).
bool record_made_locked(const fs::path& folder, const fs::path& made) {
    const std::string name = made.filename().string();
    if (name.find_first_of("\r\n") != std::string::npos) {
        return false; // not a line: the name orders it
    }
    const FolderLock lock(folder);
    if (lock.given_up()) {
        std::fprintf(stderr, "[saves] %s is locked by another process; %s is written without the lock\n",
                     folder.c_str(), std::string(order_file_name).c_str());
    }
    const fs::path path = folder / order_file_name;
    std::error_code ec;
    bool written;
    std::string text;
    if (!lock.held()) {
        written = append_to_record(path, name + "\n", false, ec);
    } else if (const CandidateRead read = read_candidate_file(path, text, order_file_limit);
               read.kind != CandidateRead::Kind::Read && read.kind != CandidateRead::Kind::Missing) {
        written = write_file_atomically(path, name + "\n", ec);
    } else {
        const MakingOrder order = parse_order(text);
        std::vector<std::pair<std::size_t, std::string>> live;
        if (order.lines >= order_compaction_lines) {
            for (const auto& [recorded, place] : order.place) {
                std::error_code gone;
                if (recorded != name && is_plain_file_name(recorded) && fs::is_regular_file(folder / recorded, gone)) {
                    live.emplace_back(place, recorded);
                }
            }
        }
        if (order.lines >= order_compaction_lines && order.lines >= 2 * live.size()) {
            std::sort(live.begin(), live.end());
            std::string compacted;
            for (const auto& entry : live) {
                compacted += entry.second + "\n";
            }
            written = rewrite_record_locked(path, text, compacted + name + "\n", ec);
        } else {
            written = append_to_record(path, name + "\n", true, ec);
        }
    }
    if (!written) {
        std::fprintf(stderr, "[saves] %s could not be written (%s); %s takes its place among the backups by its name\n",
                     path.c_str(), ec.message().c_str(), name.c_str());
    }
    return written;
}

// A restore request of "restore.txt": a file's name, then the name of the
// backup of it to restore.
struct RequestLines {
    std::string target;
    std::string backup;
};

// What "restore.txt" holds (caller holds the backups lock).
struct RequestFile {
    bool present = false;               // there is one, whatever it holds
    bool usable = true;                 // false: not a file, or far too large for one
    std::vector<RequestLines> requests; // in the order of the file
};

RequestFile read_request_file_locked(const fs::path& folder) {
    RequestFile file;
    std::string text;
    const CandidateRead read = read_candidate_file(folder / restore_file_name, text, restore_file_limit);
    switch (read.kind) {
    case CandidateRead::Kind::Missing:
    case CandidateRead::Kind::Unopenable:
    case CandidateRead::Kind::Unreadable: return file;
    case CandidateRead::Kind::NotRegular:
    case CandidateRead::Kind::TooLarge: file.present = true; file.usable = false; return file;
    case CandidateRead::Kind::Read: break;
    }
    file.present = true;
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        lines.emplace_back(text.substr(at, end - at));
        at = end + 1;
    }
    for (std::size_t i = 0; i < lines.size(); i += 2) {
        file.requests.push_back({lines[i], i + 1 < lines.size() ? lines[i + 1] : std::string()});
    }
    return file;
}

// The file names of the backups of `file` that "restore.txt" asks for
// (caller holds the backups lock).
std::set<std::string> requested_backups_locked(const fs::path& file) {
    std::set<std::string> names;
    for (const RequestLines& request : read_request_file_locked(backups_folder(file)).requests) {
        if (request.target == file.filename().string() && !request.backup.empty()) {
            names.insert(request.backup);
        }
    }
    return names;
}

// The bytes of the image file `path`, or nothing when it holds no image.
std::optional<std::string> image_bytes(const fs::path& path) {
    std::string bytes;
    const CandidateRead read = read_candidate_file(path, bytes, saves::image_file_size);
    if (read.kind != CandidateRead::Kind::Read || bytes.size() != saves::image_file_size) {
        return std::nullopt;
    }
    return bytes;
}

// Keeps the newest ten states of `file` its backups hold, those in `made`
// (the backups just made, or made the newest) always among them; older
// backups are removed. A backup of the same bytes as a newer one kept is a
// copy of a state already kept: it takes no place and is removed, so copies
// of one state push no other state out. A damaged one (another size) takes
// no place either: it is moved aside under a ".damaged" name, where it is
// kept and no longer offered for restore. A backup a pending restore asks for
// is left as it is and takes no place: the restore needs it, and says what
// is wrong with it if anything.
void prune_locked(const fs::path& file, const Timestamp& when, const std::vector<fs::path>& made = {}) {
    const std::set<std::string> requested = requested_backups_locked(file);
    std::vector<BackupEntry> list = backups_by_making_locked(file, when);
    // The ones just made first, whatever the order says.
    std::stable_partition(list.begin(), list.end(), [&](const BackupEntry& entry) {
        return std::find(made.begin(), made.end(), entry.backup) != made.end();
    });
    std::set<std::string> kept_states;
    std::size_t kept = 0;
    for (const BackupEntry& entry : list) {
        if (requested.contains(entry.backup.filename().string())) {
            continue;
        }
        const std::string problem = saves::image_file_problem(entry.backup);
        std::error_code ec;
        if (problem.empty()) {
            // One that cannot be read is a state of its own, for all that is known.
            const std::optional<std::string> bytes = kept < max_backups ? image_bytes(entry.backup) : std::nullopt;
            if (kept >= max_backups || (bytes && kept_states.contains(*bytes))) {
                fs::remove(entry.backup, ec);
                continue;
            }
            ++kept;
            if (bytes) {
                kept_states.insert(*bytes);
            }
            continue;
        }
        const fs::path aside = saves::move_damaged_image_aside(entry.backup, ec);
        if (ec) {
            std::fprintf(stderr, "[saves] %s cannot be used (%s) nor moved aside (%s)\n", entry.backup.c_str(),
                         problem.c_str(), ec.message().c_str());
        } else {
            std::fprintf(stderr, "[saves] %s cannot be used (%s); it is kept as %s and is no longer one of the "
                                 "backups\n",
                         entry.backup.c_str(), problem.c_str(), aside.c_str());
        }
    }
}

// What is wrong with the backups folder of `file` for the user, empty when
// nothing is known to be.
std::string folder_problem(const fs::path& folder) {
    std::error_code ec;
    const fs::file_status status = fs::status(folder, ec);
    if (!fs::exists(status)) {
        return {};
    }
    if (!fs::is_directory(status)) {
        return "\"" + folder.string() + "\" is not a folder";
    }
    fs::directory_iterator it(folder, ec);
    return ec ? "\"" + folder.string() + "\" cannot be read (" + ec.message() + ")" : std::string();
}

// Files whose failed backup the user was told of, none succeeding since.
std::set<fs::path> g_told;

// Backs up what a load of `file` reads: the file, or its ".bak" copy when
// the file is missing, damaged or cannot be read, so a session run from the
// copy has its backup too. A damaged file is no save to go back to (the load
// that follows says what is wrong with it and moves it aside). The copy takes
// the first free name of that second, never an existing backup's; none is
// made when the newest backup holds the same bytes. Without `prune` the
// caller prunes (with the result's backup as the one just made).
BackupResult back_up_locked(const fs::path& file, const Timestamp& when, bool prune = true) {
    BackupResult result;
    const fs::path source = saves::image_source(file);
    const std::optional<std::string> bytes = source.empty() ? std::nullopt : image_bytes(source);
    if (!bytes) {
        return result; // nothing to keep
    }
    for (const BackupEntry& newest : backups_by_making_locked(file, when)) {
        if (!saves::image_file_problem(newest.backup).empty()) {
            continue; // a damaged one is no state
        }
        if (image_bytes(newest.backup) == bytes) {
            result.kind = BackupResult::Kind::Unchanged;
        }
        break;
    }
    const fs::path folder = backups_folder(file);
    if (result.kind != BackupResult::Kind::Unchanged) {
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (ec) {
            result.at_fault = folder;
        }
        for (int n = 1; n <= 1000 && !ec; ++n) {
            const fs::path name = folder / backup_name(file, when, n);
            if (copy_file_without_replacing(source, name, ec)) {
                result.kind = BackupResult::Kind::Made;
                result.backup = name;
            } else if (ec == std::errc::file_exists) {
                ec.clear();
                continue;
            } else {
                result.at_fault = name;
            }
            break;
        }
        if (result.kind != BackupResult::Kind::Made) {
            result.kind = BackupResult::Kind::Failed;
            result.error = ec ? ec : std::make_error_code(std::errc::file_exists);
            if (result.at_fault.empty()) {
                result.at_fault = folder; // a thousand names of that second taken
            }
        }
    }
    if (result.kind == BackupResult::Kind::Failed) {
        const std::string problem = folder_problem(folder);
        const std::string what =
            !problem.empty() ? problem : "\"" + result.at_fault.string() + "\" could not be written (" +
                                             result.error.message() + ")";
        std::fprintf(stderr, "[saves] backup of %s failed: %s\n", source.c_str(), what.c_str());
        if (g_told.insert(file).second) {
            result.notice = "The save file \"" + file.string() + "\" could not be backed up: " + what +
                            ". The game's progress is still saved; the backup is tried again as the game saves.";
        }
        return result;
    }
    g_told.erase(file);
    if (result.kind == BackupResult::Kind::Made) {
        record_made_locked(folder, result.backup);
        if (prune) {
            prune_locked(file, when, {result.backup});
        }
    }
    return result;
}

// Restores chosen in the running game (since start_session): a switch of
// save file leaves them for the next start, which the dialog promised.
std::set<std::pair<fs::path, fs::path>> g_chosen_in_session; // the file, the backup

// The backup each file was last restored from, recorded as made then: while
// it is the newest, the periodic backups count its age from the restore,
// not from its name.
std::map<fs::path, std::pair<fs::path, Timestamp>> g_restored;

// The restore requests "restore.txt" holds for a save (caller holds the
// backups lock).
struct Requests {
    // The save's and its pak image's, one each, the one chosen last last; the
    // backups they name need not exist.
    std::vector<BackupEntry> named;
    // Those of another save of the folder, kept as they are when the file is
    // written anew.
    std::vector<RequestLines> others;
};

Requests read_requests_locked(const fs::path& save_file, bool tell_ignored = true) {
    Requests requests;
    const fs::path folder = backups_folder(save_file);
    const RequestFile file = read_request_file_locked(folder);
    if (!file.present) {
        return requests;
    }
    const fs::path pak_file = pak_file_for(save_file);
    bool ignored = !file.usable || file.requests.empty();
    for (const RequestLines& request : file.requests) {
        const bool is_save = request.target == save_file.filename().string();
        const bool is_pak = request.target == pak_file.filename().string();
        const fs::path target = is_save  ? save_file
                                : is_pak ? pak_file
                                         : folder.parent_path() / request.target;
        const bool plain = is_plain_file_name(request.target) && is_plain_file_name(request.backup);
        const std::optional<BackupName> parsed = plain ? parse_backup_name(target, request.backup) : std::nullopt;
        if (!parsed || (!is_save && !is_pak)) {
            ignored = true;
            if (parsed) {
                requests.others.push_back(request);
            }
            continue;
        }
        std::erase_if(requests.named, [&](const BackupEntry& entry) { return entry.file == target; });
        requests.named.push_back({target, folder / request.backup, parsed->timestamp, is_pak, parsed->number});
    }
    if (ignored && tell_ignored) {
        std::fprintf(stderr, "[saves] ignoring %s: it does not name a backup of %s in %s\n",
                     std::string(restore_file_name).c_str(), save_file.filename().c_str(), folder.c_str());
    }
    return requests;
}

std::vector<BackupEntry> pending_restores_locked(const fs::path& save_file) {
    std::vector<BackupEntry> pending;
    for (const BackupEntry& entry : read_requests_locked(save_file).named) {
        std::error_code ec;
        if (!fs::is_regular_file(entry.backup, ec)) {
            std::fprintf(stderr, "[saves] ignoring %s: the backup it names, %s, is not there\n",
                         std::string(restore_file_name).c_str(), entry.backup.c_str());
            continue;
        }
        pending.push_back(entry);
    }
    return pending;
}

RequestLines lines_of(const BackupEntry& entry) {
    return {entry.file.filename().string(), entry.backup.filename().string()};
}

// Writes "restore.txt" of `folder` with `requests` (caller holds the backups lock).
bool write_requests_locked(const fs::path& folder, const std::vector<RequestLines>& requests, std::error_code& ec) {
    std::string text;
    for (const RequestLines& request : requests) {
        text += request.target + "\n" + request.backup + "\n";
    }
    return write_file_with_backup(folder / restore_file_name, text, ec);
}

// What the game goes on from once a restore is not carried out: what the
// load of `file` reads.
std::string what_the_game_uses(const fs::path& file) {
    const fs::path source = saves::image_source(file);
    if (source.empty()) {
        return "the game starts from an empty save";
    }
    if (source != file) {
        return "the game runs from its backup copy \"" + source.string() + "\"";
    }
    return "the game uses the save as it is";
}

// What the user is told when a requested restore is not carried out at
// this load; `again` when the request stays for the next one.
std::string not_restored_notice(const BackupEntry& entry, const std::string& why, bool again) {
    return "The backup \"" + entry.backup.string() + "\" was not restored to \"" + entry.file.string() + "\": " + why +
           (again ? ". The backup is kept and the restore is tried again the next time the game starts; until then "
                  : ". The restore is not tried again; ") +
           what_the_game_uses(entry.file) + ".";
}

// A restore not carried out after its request was used up, and why.
using KeptRequest = std::pair<BackupEntry, std::string>;

// Records the requests of `kept` again for the next load, beside those that
// wait, and tells whether that worked (caller holds the backups lock).
void keep_requests_locked(const fs::path& save_file, const std::vector<KeptRequest>& kept,
                          const std::vector<BackupEntry>& waiting, const std::vector<RequestLines>& others,
                          RestoreOutcome& outcome) {
    std::vector<RequestLines> lines = others;
    for (const BackupEntry& entry : waiting) {
        lines.push_back(lines_of(entry));
    }
    for (const auto& [entry, why] : kept) {
        lines.push_back(lines_of(entry));
    }
    const fs::path request = backups_folder(save_file) / restore_file_name;
    std::error_code ec;
    const bool recorded = write_requests_locked(backups_folder(save_file), lines, ec);
    for (const auto& [entry, why] : kept) {
        if (recorded) {
            std::fprintf(stderr, "[saves] restore of %s not carried out (%s); the request stays for the next start\n",
                         entry.backup.filename().c_str(), why.c_str());
            outcome.notices.push_back(not_restored_notice(entry, why, true));
            continue;
        }
        std::fprintf(stderr, "[saves] restore of %s not carried out (%s), and %s cannot be written again (%s)\n",
                     entry.backup.filename().c_str(), why.c_str(), request.c_str(), ec.message().c_str());
        outcome.notices.push_back(not_restored_notice(
            entry, why + ", and its request \"" + request.string() + "\" could not be kept (" + ec.message() + ")",
            false));
    }
}

// Copies the chosen backup over its file (the file is backed up and the
// request used up). True when it did; otherwise the notice is in the outcome,
// or the request is in `kept` when it is to stay.
bool restore_locked(const BackupEntry& entry, RestoreOutcome& outcome, std::vector<KeptRequest>& kept) {
    std::string bytes;
    const CandidateRead read = read_candidate_file(entry.backup, bytes, saves::image_file_size);
    std::string problem = read.problem();
    if (read.kind == CandidateRead::Kind::Missing) {
        std::fprintf(stderr, "[saves] restore of %s is not carried out: it no longer exists\n",
                     entry.backup.filename().c_str());
        outcome.notices.push_back(not_restored_notice(entry, "the backup no longer exists", false));
        return false;
    }
    if (read.kind == CandidateRead::Kind::Read) {
        problem = saves::image_size_problem(bytes.size());
    } else if (read.kind != CandidateRead::Kind::NotRegular && read.kind != CandidateRead::Kind::TooLarge) {
        kept.emplace_back(entry, "the backup could not be read (" + problem + ")");
        return false;
    }
    if (!problem.empty()) {
        // Restoring it would make the save itself a damaged file. It is kept
        // aside; its request, which can never be carried out, is not kept.
        std::error_code ec;
        const fs::path aside = saves::move_damaged_image_aside(entry.backup, ec);
        if (ec) {
            std::fprintf(stderr,
                         "[saves] restore of %s is not carried out: it cannot be used (%s) nor moved aside (%s)\n",
                         entry.backup.filename().c_str(), problem.c_str(), ec.message().c_str());
            outcome.notices.push_back(not_restored_notice(entry, "the backup cannot be used (" + problem + ")", false));
        } else {
            std::fprintf(stderr, "[saves] restore of %s is not carried out: it cannot be used (%s); it is kept as %s\n",
                         entry.backup.filename().c_str(), problem.c_str(), aside.c_str());
            outcome.notices.push_back(not_restored_notice(
                entry, "the backup cannot be used (" + problem + "); it is kept as \"" + aside.string() + "\"", false));
        }
        return false;
    }
    // The safe write would copy a damaged file it replaces over the good ".bak".
    if (const std::string damaged = saves::image_file_problem(entry.file); !damaged.empty()) {
        std::error_code ec;
        const fs::path aside = saves::move_damaged_image_aside(entry.file, ec);
        if (ec) {
            kept.emplace_back(entry,
                              "the save there cannot be used (" + damaged + ") nor moved aside (" + ec.message() + ")");
            return false;
        }
        std::fprintf(stderr, "[saves] %s cannot be used (%s); it is kept as %s and the restore takes its place\n",
                     entry.file.c_str(), damaged.c_str(), aside.c_str());
    }
    std::error_code ec;
    fs::path failed;
    if (!write_file_with_backup(entry.file, bytes, ec, failed)) {
        kept.emplace_back(entry, "\"" + failed.string() + "\" could not be written (" + ec.message() + ")");
        return false;
    }
    std::fprintf(stderr, "[saves] restored %s from %s\n", entry.file.filename().c_str(),
                 entry.backup.filename().c_str());
    outcome.restored = true;
    return true;
}

std::int64_t days_from_civil(std::int64_t y, std::int64_t m, std::int64_t d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

std::int64_t to_seconds(const Timestamp& t) {
    return days_from_civil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

} // namespace

RestoreTarget restore_target() {
    fs::path current = velmoor::get_save_file_path();
    if (!current.empty()) {
        const bool opened_by_mod = current != saves::start_save_file();
        return {current, true, opened_by_mod};
    }
    const std::vector<GameEntry> games = get_registered_games();
    const fs::path folder = get_config_path();
    if (games.empty() || folder.empty()) {
        return {};
    }
    // The sub-folder is the one the game start takes (zarnet::mods::get_rom_patch_save_subfolder).
    const std::optional<std::string> patch = mods::next_start_rom_patch(games.front().mod_game_id);
    fs::path save = folder / "save";
    if (patch && !patch->empty()) {
        save /= fs::path(std::u8string(patch->begin(), patch->end()));
    }
    return {save / fs::path(games.front().game_id + u8".bin"), patch.has_value()};
}

fs::path main_save_file() { return restore_target().save_file; }

fs::path pak_file_for(const fs::path& save_file) {
    fs::path pak = save_file;
    pak.replace_extension(".pak.bin");
    return pak;
}

std::string backups_folder_problem(const fs::path& save_file) {
    return save_file.empty() ? std::string() : folder_problem(backups_folder(save_file));
}

std::vector<BackupEntry> list_backups(const fs::path& save_file) {
    if (save_file.empty()) {
        return {};
    }
    const Timestamp when = now();
    std::lock_guard lock(g_backups_mutex);
    const MakingOrder order = read_order_locked(backups_folder(save_file));
    const std::vector<Made> saves = backups_by_making_locked(save_file, false, when, order);
    const std::vector<Made> paks = backups_by_making_locked(pak_file_for(save_file), true, when, order);
    // Each file's in its order; a load backs the save up first, then its pak
    // image, and its rows show the save first.
    std::vector<BackupEntry> result;
    auto save = saves.begin();
    auto pak = paks.begin();
    while (save != saves.end() || pak != paks.end()) {
        const bool save_first =
            pak == paks.end() || (save != saves.end() && (save->entry.timestamp == pak->entry.timestamp ||
                                                          made_before(*pak, *save, when)));
        result.push_back(save_first ? (save++)->entry : (pak++)->entry);
    }
    // A damaged one (the pruning has not seen it yet) would only be set aside
    // at the start it was chosen for.
    std::erase_if(result, [](const BackupEntry& entry) { return !saves::image_file_problem(entry.backup).empty(); });
    return result;
}

void detail::set_clock_call(ClockCall call) { clock_call.store(call); }

void detail::set_folder_lock_wait(std::chrono::milliseconds bound) { folder_lock_wait_ms.store(bound.count()); }

void detail::set_folder_lock_call(FolderLockCall call) { folder_lock_call.store(call); }

void detail::wait_for_folder_lock_tries() {
    RunningTries& running = running_tries();
    std::unique_lock lock(running.mutex);
    running.ended.wait(lock, [&] { return running.count == 0; });
}

Timestamp now() {
    const detail::ClockCall call = clock_call.load();
    const std::time_t t = call != nullptr ? call() : std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

std::int64_t seconds_between(const Timestamp& earlier, const Timestamp& later) {
    return to_seconds(later) - to_seconds(earlier);
}

std::vector<BackupEntry> pending_restores(const fs::path& save_file) {
    if (save_file.empty()) {
        return {};
    }
    std::lock_guard lock(g_backups_mutex);
    return pending_restores_locked(save_file);
}

std::optional<BackupEntry> pending_restore(const fs::path& save_file) {
    std::vector<BackupEntry> pending = pending_restores(save_file);
    if (pending.empty()) {
        return std::nullopt;
    }
    return pending.back();
}

bool request_restore(const BackupEntry& backup, RestoreRequestFailure& failure) {
    std::lock_guard lock(g_backups_mutex);
    failure = {};
    const fs::path folder = backups_folder(backup.file);
    // The request is a pair of lines: the next load would ignore one of a
    // name holding a line break, however it is written.
    if (backup.file.filename().string().find('\n') != std::string::npos ||
        backup.backup.filename().string().find('\n') != std::string::npos) {
        failure.unrecordable_name = "the save's file name holds a line break, which the restore request cannot hold";
        std::fprintf(stderr, "[saves] %s cannot be restored (%s)\n", backup.backup.c_str(),
                     failure.unrecordable_name.c_str());
        return false;
    }
    std::string problem;
    std::error_code ec;
    if (backup.backup.parent_path() != folder || !parse_backup_name(backup.file, backup.backup.filename().string())) {
        problem = "it is not a backup of " + backup.file.string();
    } else if (!fs::exists(fs::status(backup.backup, ec))) {
        problem = "it no longer exists";
    } else {
        problem = saves::image_file_problem(backup.backup);
    }
    if (!problem.empty()) {
        std::fprintf(stderr, "[saves] %s cannot be restored (%s)\n", backup.backup.c_str(), problem.c_str());
        failure.unusable_backup = std::move(problem);
        return false;
    }
    // Every other request of the folder stays (the other image of the save,
    // another save's): each is carried out. Read as `backup.file`'s, the
    // requests of other files are the kept ones.
    const Requests read = read_requests_locked(backup.file, false);
    std::vector<RequestLines> requests = read.others;
    for (const BackupEntry& entry : read.named) {
        if (entry.file != backup.file) {
            requests.push_back(lines_of(entry));
        }
    }
    requests.push_back(lines_of(backup));
    if (!write_requests_locked(folder, requests, failure.write_error)) {
        std::fprintf(stderr, "[saves] restore of %s cannot be scheduled: %s cannot be written (%s)\n",
                     backup.backup.filename().c_str(), (folder / restore_file_name).c_str(),
                     failure.write_error.message().c_str());
        return false;
    }
    g_chosen_in_session.insert({backup.file, backup.backup});
    std::fprintf(stderr, "[saves] restore of %s scheduled for the next start\n", backup.backup.filename().c_str());
    return true;
}

bool request_restore(const BackupEntry& backup) {
    RestoreRequestFailure failure;
    return request_restore(backup, failure);
}

BackupResult back_up(const fs::path& file, const Timestamp& when) {
    std::lock_guard lock(g_backups_mutex);
    return back_up_locked(file, when);
}

BackupResult back_up_if_due(const fs::path& file, const Timestamp& when) {
    std::lock_guard lock(g_backups_mutex);
    // The one made last decides; one named later than now says nothing of
    // how old the newest state is, and one restored counts as made then.
    const auto restored = g_restored.find(file);
    for (const BackupEntry& entry : backups_by_making_locked(file, when)) {
        const Timestamp made =
            restored != g_restored.end() && restored->second.first == entry.backup ? restored->second.second
                                                                                    : entry.timestamp;
        if (made <= when && seconds_between(made, when) < periodic_backup_seconds) {
            BackupResult result;
            result.kind = BackupResult::Kind::NotDue;
            return result;
        }
        break;
    }
    return back_up_locked(file, when);
}

void start_session() {
    std::lock_guard lock(g_backups_mutex);
    g_told.clear();
    g_chosen_in_session.clear();
}

namespace {

// Uses up the requests `carried` before they are carried out: "restore.txt"
// is removed, or written anew with the requests that are not carried out
// now. False when it could not be (told for each), or when another copy of
// the game removed it meanwhile (nothing told: the restores are that
// copy's). Caller holds the backups lock.
bool use_up_requests_locked(const fs::path& save_file, const std::vector<BackupEntry>& carried,
                            const std::vector<BackupEntry>& waiting, const std::vector<RequestLines>& others,
                            RestoreOutcome& outcome) {
    const fs::path folder = backups_folder(save_file);
    const fs::path request_path = folder / restore_file_name;
    std::error_code ec;
    std::string failure;
    if (waiting.empty() && others.empty()) {
        if (fs::remove(request_path, ec)) {
            return true;
        }
        if (!ec) {
            // Another copy of the game used the requests between their reading and now.
            std::fprintf(stderr, "[saves] restore of %s is left to the copy of the game that took its request\n",
                         carried.front().backup.filename().c_str());
            return false;
        }
        failure = "could not be removed (" + ec.message() + ")";
    } else {
        std::vector<RequestLines> lines = others;
        for (const BackupEntry& entry : waiting) {
            lines.push_back(lines_of(entry));
        }
        if (write_requests_locked(folder, lines, ec)) {
            return true;
        }
        failure = "could not be written without it (" + ec.message() + ")";
    }
    for (const BackupEntry& entry : carried) {
        // Left there, it would carry the restore out again at every start.
        std::fprintf(stderr, "[saves] restore of %s is not carried out: %s %s\n", entry.backup.filename().c_str(),
                     request_path.c_str(), failure.c_str());
        outcome.notices.push_back(not_restored_notice(entry,
                                                      "its request \"" + request_path.string() + "\" " + failure +
                                                          ", so it would be carried out again at every start",
                                                      true));
    }
    return false;
}

} // namespace

RestoreOutcome apply_pending_restore(const fs::path& save_file, const Timestamp& when, Load load) {
    std::lock_guard lock(g_backups_mutex);
    RestoreOutcome outcome;
    const Requests requests = read_requests_locked(save_file);
    std::vector<BackupEntry> due, waiting;
    for (const BackupEntry& entry : requests.named) {
        const bool for_next_start = load == Load::Switch && g_chosen_in_session.contains({entry.file, entry.backup});
        (for_next_start ? waiting : due).push_back(entry);
    }
    if (due.empty()) {
        return outcome;
    }
    outcome.requested = true;
    const fs::path files[2] = {save_file, pak_file_for(save_file)};
    const auto index_of = [&](const BackupEntry& entry) { return entry.file == files[1] ? 1 : 0; };
    // Nothing is pruned until the restores are done: a chosen backup may be
    // the oldest, and it is kept for as long as it is asked for.
    BackupResult kept[2] = {back_up_locked(files[0], when, false), back_up_locked(files[1], when, false)};
    std::vector<fs::path> made[2];
    for (int i = 0; i < 2; ++i) {
        if (kept[i].kind == BackupResult::Kind::Made) {
            made[i].push_back(kept[i].backup);
        }
        const bool replaced =
            std::any_of(due.begin(), due.end(), [&](const BackupEntry& entry) { return index_of(entry) == i; });
        if (!replaced && !kept[i].notice.empty()) {
            outcome.notices.push_back(std::move(kept[i].notice));
        }
    }
    std::vector<BackupEntry> carried;
    for (const BackupEntry& entry : due) {
        const BackupResult& backed = kept[index_of(entry)];
        if (backed.kind != BackupResult::Kind::Failed) {
            carried.push_back(entry);
            continue;
        }
        // Restored now, the file it replaces would be in no file after the game's next write.
        const std::string problem = folder_problem(backups_folder(entry.file));
        const std::string why =
            !problem.empty() ? problem
                             : "\"" + backed.at_fault.string() + "\" could not be written: " + backed.error.message();
        outcome.notices.push_back(
            not_restored_notice(entry, "the save there could not be backed up first (" + why + ")", true));
        std::fprintf(stderr, "[saves] restore of %s is not carried out: %s is not backed up\n",
                     entry.backup.filename().c_str(), entry.file.c_str());
        waiting.push_back(entry);
    }
    if (!carried.empty() && !use_up_requests_locked(save_file, carried, waiting, requests.others, outcome)) {
        carried.clear();
    }
    std::vector<KeptRequest> not_carried_out;
    for (const BackupEntry& entry : carried) {
        if (!restore_locked(entry, outcome, not_carried_out)) {
            continue;
        }
        // The session starts from the restored state, which the chosen
        // backup holds: it counts as the backup made last, as a start's
        // backup of what it loads would, so that no prune takes it before the
        // states made after it (it is no longer asked for). A copy would take
        // a second place for one state. Only where the record cannot say so
        // is the restored file backed up anew, a copy named now being the
        // newest by its name (the pruning then drops the chosen one as the
        // older copy).
        made[index_of(entry)].push_back(entry.backup);
        if (record_made_locked(backups_folder(entry.file), entry.backup)) {
            g_restored[entry.file] = {entry.backup, when};
        } else {
            BackupResult restored = back_up_locked(entry.file, when, false);
            if (restored.kind == BackupResult::Kind::Made) {
                made[index_of(entry)].push_back(restored.backup);
            } else if (!restored.notice.empty()) {
                outcome.notices.push_back(std::move(restored.notice));
            }
        }
    }
    if (!not_carried_out.empty()) {
        keep_requests_locked(save_file, not_carried_out, waiting, requests.others, outcome);
    }
    prune_locked(files[0], when, made[0]);
    prune_locked(files[1], when, made[1]);
    return outcome;
}

} // namespace zarnet::save_backups
