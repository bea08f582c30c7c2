#include "zarnet/saves.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "save_image_files.hpp"
#include "saves_state.hpp"
#include "velmoor/error_handling.hpp"
#include "velmoor/host_thread.hpp"
#include "zarnet/config_files.hpp"
#include "zarnet/files.hpp"
#include "zarnet/paths.hpp"
#include "zarnet/save_backups.hpp"

namespace zarnet::saves {

namespace {

std::size_t copy_in(std::span<std::uint8_t> image, std::uint32_t offset, std::span<const std::uint8_t> bytes) {
    if (offset >= image.size()) {
        return 0;
    }
    std::size_t n = std::min(bytes.size(), image.size() - offset);
    std::memcpy(image.data() + offset, bytes.data(), n);
    return n;
}

std::size_t copy_out(std::span<const std::uint8_t> image, std::uint32_t offset, std::span<std::uint8_t> out) {
    std::size_t n = offset >= image.size() ? 0 : std::min(out.size(), image.size() - offset);
    if (n != 0) {
        std::memcpy(out.data(), image.data() + offset, n);
    }
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(n), out.end(), std::uint8_t{0});
    return n;
}

std::size_t write_image(SaveImage& image, std::uint32_t offset, std::span<const std::uint8_t> bytes) {
    SaveState& s = state();
    std::size_t n;
    {
        std::lock_guard lock(s.mutex);
        n = copy_in(image.bytes, offset, bytes);
        if (n != 0) {
            ++image.changes;
        }
    }
    if (n != 0) {
        s.wake.notify_all();
    }
    return n;
}

std::size_t read_image(const SaveImage& image, std::uint32_t offset, std::span<std::uint8_t> out) {
    SaveState& s = state();
    std::lock_guard lock(s.mutex);
    return copy_out(image.bytes, offset, out);
}

namespace fs = std::filesystem;

// Game writes arrive in bursts (one DMA per block); gather them before writing.
constexpr auto coalesce_delay = std::chrono::milliseconds(100);
constexpr auto retry_delay = std::chrono::seconds(1);
constexpr auto pre_exit_lock_limit = std::chrono::seconds(2);

std::string_view as_chars(const std::u8string& text) {
    return {reinterpret_cast<const char*>(text.data()), text.size()};
}

std::optional<fs::path> save_path_for(const std::u8string& subfolder, const std::u8string& name) {
    if (!is_plain_file_name(as_chars(name)) || (!subfolder.empty() && !is_plain_file_name(as_chars(subfolder)))) {
        std::fprintf(stderr, "[saves] refusing save file name '%.*s' in '%.*s'\n", static_cast<int>(name.size()),
                     reinterpret_cast<const char*>(name.data()), static_cast<int>(subfolder.size()),
                     reinterpret_cast<const char*>(subfolder.data()));
        return std::nullopt;
    }
    fs::path folder = get_config_path();
    if (folder.empty()) {
        return std::nullopt;
    }
    folder /= "save";
    if (!subfolder.empty()) {
        folder /= fs::path(subfolder);
    }
    return folder / fs::path(name + u8".bin");
}

bool write_image_file(const fs::path& path, std::span<const std::uint8_t> bytes) {
    return write_file_with_backup(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// detail::set_rename_call's seam; null: std::filesystem::rename.
std::atomic<detail::RenameCall> rename_call{nullptr};

struct ImageCandidates {
    std::optional<std::vector<std::uint8_t>> bytes;
    bool from_backup = false; // the bytes are the ".bak" copy's
    std::vector<std::pair<fs::path, std::string>> damaged; // with what is wrong
    std::vector<std::pair<fs::path, std::string>> unreadable;
};

// Reads the file, else its ".bak" copy; changes nothing on disk.
ImageCandidates read_candidates(const fs::path& path, std::size_t size) {
    ImageCandidates found;
    for (const fs::path& candidate : {path, path_with_suffix(path, ".bak")}) {
        std::string bytes;
        const CandidateRead read = read_candidate_file(candidate, bytes, size);
        switch (read.kind) {
        case CandidateRead::Kind::Missing: continue;
        case CandidateRead::Kind::Unopenable:
        case CandidateRead::Kind::Unreadable: found.unreadable.emplace_back(candidate, read.problem()); continue;
        case CandidateRead::Kind::NotRegular:
        case CandidateRead::Kind::TooLarge: found.damaged.emplace_back(candidate, read.problem()); continue;
        case CandidateRead::Kind::Read: break;
        }
        if (bytes.size() != size) {
            found.damaged.emplace_back(candidate, image_size_problem(bytes.size(), size));
            continue;
        }
        found.from_backup = candidate != path;
        found.bytes.emplace(bytes.begin(), bytes.end());
        return found;
    }
    return found;
}

// The game runs from the ".bak" copy of `path`. A damaged file there would be
// copied over that good copy by the game's first write (and become a
// timestamped backup): it is moved aside first, as when nothing loads. One
// that cannot be read stays until the first write keeps it under another
// name (zarnet/files.hpp). False when a damaged one could not be moved: then
// nothing may be written over it.
bool set_aside_beside_backup(const fs::path& path, const ImageCandidates& found) {
    bool all_moved = true;
    for (const auto& [candidate, problem] : found.unreadable) {
        std::fprintf(stderr,
                     "[saves] %s cannot be read (%s); it is left as it is until the game saves, which keeps it under "
                     "another name, and the game runs from its backup copy\n",
                     candidate.c_str(), problem.c_str());
    }
    for (const auto& [candidate, problem] : found.damaged) {
        std::error_code ec;
        const fs::path aside = move_damaged_image_aside(candidate, ec);
        if (ec) {
            std::fprintf(stderr,
                         "[saves] %s cannot be used (%s) nor moved aside (%s); the game runs from its backup copy "
                         "and will not write over it\n",
                         candidate.c_str(), problem.c_str(), ec.message().c_str());
            all_moved = false;
        } else {
            std::fprintf(stderr, "[saves] %s cannot be used (%s); it is kept as %s and the game runs from its backup "
                                 "copy\n",
                         candidate.c_str(), problem.c_str(), aside.c_str());
        }
    }
    if (found.unreadable.empty() && found.damaged.empty()) {
        std::fprintf(stderr, "[saves] %s is missing and the game runs from its backup copy\n", path.c_str());
    }
    return all_moved;
}

// Neither the file nor its ".bak" copy can be used but one exists: each
// damaged one (wrong size, not a file) is moved aside before the game formats
// its empty image over it. One that cannot be opened or read is left where it
// is and blocks the image instead (nothing known is wrong with it). False
// when something could not be moved or was left, in which case nothing may
// be written over it.
bool set_aside_unusable(const ImageCandidates& found) {
    bool all_moved = true;
    for (const auto& [candidate, problem] : found.unreadable) {
        std::fprintf(stderr, "[saves] %s cannot be used (%s); it is left as it is and will not be written over\n",
                     candidate.c_str(), problem.c_str());
        all_moved = false;
    }
    for (const auto& [candidate, problem] : found.damaged) {
        std::error_code ec;
        const fs::path aside = move_damaged_image_aside(candidate, ec);
        if (ec) {
            std::fprintf(stderr, "[saves] %s cannot be used (%s) nor moved aside (%s); it will not be written over\n",
                         candidate.c_str(), problem.c_str(), ec.message().c_str());
            all_moved = false;
        } else {
            std::fprintf(stderr,
                         "[saves] %s cannot be used (%s); it is kept as %s and the game starts from an empty save\n",
                         candidate.c_str(), problem.c_str(), aside.c_str());
        }
    }
    return all_moved;
}

// Loads both images of `path` (zeros where no file fits) and marks them clean.
void load_images_locked(SaveState& s, const fs::path& path) {
    for (auto [image, file] : {std::pair{&s.sram, path}, std::pair{&s.pak, save_backups::pak_file_for(path)}}) {
        image->bytes.fill(0);
        image->blocked = false;
        image->told = false;
        ImageCandidates found = read_candidates(file, image->bytes.size());
        if (found.bytes) {
            std::copy(found.bytes->begin(), found.bytes->end(), image->bytes.begin());
            image->blocked = found.from_backup && !set_aside_beside_backup(file, found);
        } else {
            image->blocked = !set_aside_unusable(found);
        }
        image->written = image->attempted = image->changes;
    }
}

// What the user is told when an image cannot reach its file, once until a
// write of it succeeds again.
std::string write_failure_notice(const fs::path& file, bool blocked) {
    if (blocked) {
        return "The save file \"" + file.string() +
               "\" could not be used and is kept as it is, so the game's progress is not saved over it in this "
               "session. It is read again at the next start.";
    }
    return "The game's progress could not be saved to \"" + file.string() +
           "\". The game keeps trying; progress since the last successful save is lost if the game ends first.";
}

// Shows the notices write_pending_images gathered, with no lock held: the
// message box waits for the user.
void tell_user(const std::vector<std::string>& notices) {
    for (const std::string& text : notices) {
        velmoor::error_handling::message_box(text.c_str());
    }
}

// What a load of the save file `path` (a start, a switch) does before it
// reads the images: carries out the pending restores due at that load, else
// backs up the save and its pak image. What went wrong is added to
// `notices`, for one box.
void prepare_load(const fs::path& path, std::vector<std::string>& notices, save_backups::Load load,
                  bool restores_allowed = true) {
    const save_backups::Timestamp when = save_backups::now();
    save_backups::RestoreOutcome restore;
    if (restores_allowed) {
        restore = save_backups::apply_pending_restore(path, when, load);
    }
    for (std::string& notice : restore.notices) {
        notices.push_back(std::move(notice));
    }
    if (!restore.requested) {
        for (const fs::path& file : {path, save_backups::pak_file_for(path)}) {
            save_backups::BackupResult backed = save_backups::back_up(file, when);
            if (!backed.notice.empty()) {
                notices.push_back(std::move(backed.notice));
            }
        }
    }
}

// The notices of one load in one box: the user meets them together.
void tell_user_at_once(const std::vector<std::string>& notices) {
    std::string text;
    for (const std::string& notice : notices) {
        text += (text.empty() ? "" : "\n\n") + notice;
    }
    if (!text.empty()) {
        velmoor::error_handling::message_box(text.c_str());
    }
}

// Writes every dirty image to its file, and every image a switch of save
// file left unwritten. The caller holds file_mutex. The first failure of an
// image since its last good write adds a notice for the user to `notices`
// (when given).
bool write_pending_images(SaveState& s, std::vector<std::string>* notices = nullptr) {
    struct Job {
        SaveImage* image;          // null: s.unwritten[unwritten]
        std::size_t unwritten;
        fs::path file;
        std::uint64_t generation;
        std::array<std::uint8_t, sram_size> bytes;
        bool needed;
        bool blocked;
    };
    std::vector<Job> jobs;
    std::uint64_t pass;
    {
        std::lock_guard lock(s.mutex);
        pass = ++s.passes_started;
        if (!s.save_path.empty()) {
            for (auto [image, file] : {std::pair{&s.sram, s.save_path},
                                       std::pair{&s.pak, save_backups::pak_file_for(s.save_path)}}) {
                jobs.push_back({image, 0, file, image->changes, image->bytes, image->dirty(), image->blocked});
            }
        }
        for (std::size_t i = 0; i < s.unwritten.size(); ++i) {
            const UnwrittenImage& left = s.unwritten[i];
            jobs.push_back({nullptr, i, left.file, 0, left.bytes, true, left.blocked});
        }
    }
    bool all_ok = true;
    std::vector<bool> results;
    for (Job& job : jobs) {
        if (job.needed && job.blocked) {
            results.push_back(false); // reported once, when the file was loaded
            all_ok = false;
            continue;
        }
        bool ok = !job.needed || write_image_file(job.file, job.bytes);
        if (!ok) {
            std::fprintf(stderr, "[saves] failed to write %s\n", job.file.c_str());
        } else if (job.needed) {
            save_backups::BackupResult backed = save_backups::back_up_if_due(job.file, save_backups::now());
            if (!backed.notice.empty() && notices != nullptr) {
                notices->push_back(std::move(backed.notice));
            }
        }
        results.push_back(ok);
        all_ok = all_ok && ok;
    }
    {
        std::lock_guard lock(s.mutex);
        std::vector<std::size_t> written_left;
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            if (jobs[i].image == nullptr) {
                UnwrittenImage& left = s.unwritten[jobs[i].unwritten];
                if (results[i]) {
                    written_left.push_back(jobs[i].unwritten);
                } else if (!left.told) {
                    left.told = true;
                    if (notices != nullptr) {
                        notices->push_back(write_failure_notice(left.file, left.blocked));
                    }
                }
                continue;
            }
            SaveImage& image = *jobs[i].image;
            image.attempted = std::max(image.attempted, jobs[i].generation);
            if (results[i]) {
                image.written = std::max(image.written, jobs[i].generation);
                if (jobs[i].needed) {
                    image.told = false;
                }
            } else if (!image.told) {
                image.told = true;
                if (notices != nullptr) {
                    notices->push_back(write_failure_notice(jobs[i].file, jobs[i].blocked));
                }
            }
        }
        for (auto it = written_left.rbegin(); it != written_left.rend(); ++it) {
            s.unwritten.erase(s.unwritten.begin() + static_cast<std::ptrdiff_t>(*it));
        }
        s.passes_finished = pass;
    }
    s.done.notify_all();
    return all_ok;
}

// A switch of save file away from `from`: its images not in their files
// yet are kept for the saving thread, an earlier one of the same file
// replaced. Returns the files whose progress the game keeps trying to save
// (a blocked image is never written over its file). Caller holds both locks.
std::vector<fs::path> keep_unwritten_locked(SaveState& s) {
    std::vector<fs::path> kept;
    if (s.save_path.empty()) {
        return kept;
    }
    for (const auto& [image, file] : {std::pair{&s.sram, s.save_path},
                                      std::pair{&s.pak, save_backups::pak_file_for(s.save_path)}}) {
        if (!image->dirty()) {
            continue;
        }
        std::erase_if(s.unwritten, [&file = file](const UnwrittenImage& left) { return left.file == file; });
        s.unwritten.push_back({file, image->bytes, image->blocked, image->told});
        if (!image->blocked) {
            kept.push_back(file);
        }
    }
    return kept;
}

// The images just loaded for `path` go on from what a switch away from
// these files left unwritten: that is newer than the files. Caller holds
// both locks.
void take_unwritten_locked(SaveState& s, const fs::path& path) {
    for (const auto& [image, file] : {std::pair{&s.sram, path}, std::pair{&s.pak, save_backups::pak_file_for(path)}}) {
        const auto left = std::find_if(s.unwritten.begin(), s.unwritten.end(),
                                       [&file = file](const UnwrittenImage& entry) { return entry.file == file; });
        if (left == s.unwritten.end()) {
            continue;
        }
        image->bytes = left->bytes;
        ++image->changes;
        image->told = left->told;
        // A file the session could not load stays unwritten though it reads now.
        image->blocked = image->blocked || left->blocked;
        s.unwritten.erase(left);
    }
}

bool has_unwritten_locked(const SaveState& s, const fs::path& path) {
    const fs::path pak = save_backups::pak_file_for(path);
    return std::any_of(s.unwritten.begin(), s.unwritten.end(),
                       [&](const UnwrittenImage& left) { return left.file == path || left.file == pak; });
}

// What the user is told when a switch of save file leaves progress that
// could not be written to `file`.
std::string switch_notice(const fs::path& file, const fs::path& next) {
    return "The game now uses the save file \"" + next.string() + "\". The progress that could not be saved to \"" +
           file.string() + "\" is kept, and the game keeps trying to save it there; it is lost if the game ends first.";
}

void saving_thread_main() {
    SaveState& s = state();
    std::unique_lock lock(s.mutex);
    for (;;) {
        s.wake.wait(lock, [&] {
            return s.stopping || s.flush_requested || s.sram.dirty() || s.pak.dirty() || !s.unwritten.empty();
        });
        if (!s.stopping && !s.flush_requested) {
            s.wake.wait_for(lock, coalesce_delay, [&] { return s.stopping || s.flush_requested; });
        }
        s.flush_requested = false;
        const bool stop = s.stopping;
        lock.unlock();
        bool ok;
        std::vector<std::string> notices;
        {
            std::lock_guard file_lock(s.file_mutex);
            ok = write_pending_images(s, &notices);
        }
        tell_user(notices);
        lock.lock();
        if (stop) {
            return;
        }
        if (!ok) {
            s.wake.wait_for(lock, retry_delay, [&] { return s.stopping || s.flush_requested; });
        }
    }
}

// Runs on the thread that ends the process: write what is pending, waiting a
// bounded time for a write already in progress.
void flush_before_exit() {
    SaveState& s = state();
    // Polled, not a timed lock: a plain mutex is what every other user of the
    // lock and the thread checker understand, and the wait is short.
    const auto give_up = std::chrono::steady_clock::now() + pre_exit_lock_limit;
    std::unique_lock file_lock(s.file_mutex, std::try_to_lock);
    while (!file_lock.owns_lock() && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        file_lock.try_lock();
    }
    if (file_lock.owns_lock()) {
        write_pending_images(s);
    }
}

} // namespace

SaveState& state() {
    // Never destroyed: a fatal exit may flush from any thread at any time.
    static SaveState* s = new SaveState;
    return *s;
}

std::size_t sram_written(std::uint32_t offset, std::span<const std::uint8_t> bytes) {
    return write_image(state().sram, offset, bytes);
}

std::size_t read_sram(std::uint32_t offset, std::span<std::uint8_t> out) {
    return read_image(state().sram, offset, out);
}

std::size_t pak_written(std::uint32_t offset, std::span<const std::uint8_t> bytes) {
    return write_image(state().pak, offset, bytes);
}

std::size_t read_pak(std::uint32_t offset, std::span<std::uint8_t> out) {
    return read_image(state().pak, offset, out);
}

void detail::set_rename_call(RenameCall call) { rename_call.store(call); }

std::string image_size_problem(std::uintmax_t bytes, std::size_t size) {
    if (bytes > size) {
        return "it is too large (" + std::to_string(bytes) + " bytes)";
    }
    if (bytes < size) {
        return "it holds " + std::to_string(bytes) + " bytes, not " + std::to_string(size);
    }
    return {};
}

std::string image_file_problem(const fs::path& file) {
    std::error_code ec;
    const fs::file_status status = fs::status(file, ec);
    if (ec || !fs::exists(status)) {
        return {};
    }
    if (!fs::is_regular_file(status)) {
        return "it is not a regular file";
    }
    const std::uintmax_t bytes = fs::file_size(file, ec);
    return ec ? std::string() : image_size_problem(bytes);
}

fs::path move_damaged_image_aside(const fs::path& file, std::error_code& ec) {
    const fs::path moved = damaged_file_behind(file);
    const fs::path aside = free_damaged_path(moved);
    ec.clear();
    if (detail::RenameCall call = rename_call.load()) {
        call(moved, aside, ec);
    } else {
        fs::rename(moved, aside, ec);
    }
    return ec ? fs::path() : aside;
}

std::optional<std::vector<std::uint8_t>> read_image_file(const fs::path& path, std::size_t size) {
    return read_candidates(path, size).bytes;
}

fs::path image_source(const fs::path& path) {
    const ImageCandidates found = read_candidates(path, image_file_size);
    if (!found.bytes) {
        return {};
    }
    return found.from_backup ? path_with_suffix(path, ".bak") : path;
}

bool start_saving(const std::u8string& subfolder, const std::u8string& name) {
    const std::optional<fs::path> path = save_path_for(subfolder, name);
    if (!path) {
        return false;
    }
    stop_saving();
    save_backups::start_session();
    std::vector<std::string> notices;
    prepare_load(*path, notices, save_backups::Load::Start);
    SaveState& s = state();
    {
        std::lock_guard file_lock(s.file_mutex);
        std::lock_guard lock(s.mutex);
        s.save_path = *path;
        s.start_path = *path;
        s.unwritten.clear(); // an earlier game's
        load_images_locked(s, *path);
        s.stopping = false;
        s.flush_requested = false;
        s.thread = velmoor::start_host_thread(saving_thread_main);
    }
    velmoor::error_handling::set_pre_exit_hook(flush_before_exit);
    // Told as a save that cannot be written is: the settings said the
    // restore would happen at this start, and that saves are backed up.
    tell_user_at_once(notices);
    return true;
}

void stop_saving() {
    SaveState& s = state();
    std::thread thread;
    {
        std::lock_guard lock(s.mutex);
        if (!s.thread.joinable()) {
            return;
        }
        s.stopping = true;
        thread = std::move(s.thread);
    }
    s.wake.notify_all();
    thread.join();
    std::lock_guard lock(s.mutex);
    s.stopping = false;
}

bool flush_saves() {
    SaveState& s = state();
    std::unique_lock lock(s.mutex);
    if (!s.thread.joinable()) {
        lock.unlock();
        std::vector<std::string> notices;
        bool ok;
        {
            std::lock_guard file_lock(s.file_mutex);
            ok = write_pending_images(s, &notices);
        }
        tell_user(notices);
        return ok;
    }
    const std::uint64_t sram_target = s.sram.changes;
    const std::uint64_t pak_target = s.pak.changes;
    const std::uint64_t pass_target = s.passes_started + 1; // the first pass to start after this call
    s.flush_requested = true;
    s.wake.notify_all();
    s.done.wait(lock, [&] {
        return (s.sram.attempted >= sram_target && s.pak.attempted >= pak_target &&
                (s.unwritten.empty() || s.passes_finished >= pass_target)) ||
               !s.thread.joinable();
    });
    return s.sram.written >= sram_target && s.pak.written >= pak_target && s.unwritten.empty();
}

std::filesystem::path start_save_file() {
    SaveState& s = state();
    std::lock_guard lock(s.mutex);
    return s.start_path;
}

} // namespace zarnet::saves

namespace velmoor {

std::filesystem::path get_save_file_path() {
    zarnet::saves::SaveState& s = zarnet::saves::state();
    std::lock_guard lock(s.mutex);
    return s.save_path;
}

bool change_save_file(const std::u8string& subfolder, const std::u8string& name) {
    using namespace zarnet::saves;
    const std::optional<std::filesystem::path> path = save_path_for(subfolder, name);
    if (!path) {
        return false;
    }
    SaveState& s = state();
    // Holding the file lock, pending writes go to the old file and no write
    // can start until the new file is loaded. What the switch loads is
    // restored and kept as the game start does: a restore chosen for the
    // mod's file before this game started is carried out here, and the
    // game's next writes would otherwise leave what it loads only in the
    // ".bak", then nowhere. What could not be written stays for the saving
    // thread, as the failure's box promised.
    std::vector<std::string> notices;
    {
        std::lock_guard file_lock(s.file_mutex);
        write_pending_images(s, &notices);
        bool restores_allowed;
        {
            std::lock_guard lock(s.mutex);
            for (const fs::path& file : keep_unwritten_locked(s)) {
                if (file != *path && file != zarnet::save_backups::pak_file_for(*path)) {
                    notices.push_back(switch_notice(file, *path));
                }
            }
            // A restore would be written over by the progress kept for that file.
            restores_allowed = !has_unwritten_locked(s, *path);
        }
        prepare_load(*path, notices, zarnet::save_backups::Load::Switch, restores_allowed);
        std::lock_guard lock(s.mutex);
        s.save_path = *path;
        load_images_locked(s, *path);
        take_unwritten_locked(s, *path);
    }
    s.wake.notify_all();
    tell_user_at_once(notices);
    return true;
}

} // namespace velmoor
