#include "zarnet/save_backups.hpp"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>

#include "save_image_files.hpp"
#include "zarnet/config_files.hpp"
#include "zarnet/files.hpp"
#include "zarnet/game.hpp"
#include "zarnet/paths.hpp"
#include "zarnet/saves.hpp"

namespace zarnet::save_backups {

namespace fs = std::filesystem;

namespace {

std::mutex g_backups_mutex;

constexpr std::string_view restore_file_name = "restore.txt";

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

// Backups of one file, newest first (caller holds the backups lock).
std::vector<BackupEntry> backups_of_locked(const fs::path& file, bool is_pak) {
    std::vector<std::pair<BackupEntry, std::int32_t>> found;
    std::error_code ec;
    for (fs::directory_iterator it(backups_folder(file), ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) {
            continue;
        }
        const std::string name = it->path().filename().string();
        if (auto parsed = parse_backup_name(file, name)) {
            found.push_back({{file, it->path(), parsed->timestamp, is_pak}, parsed->number});
        }
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return a.first.timestamp != b.first.timestamp ? a.first.timestamp > b.first.timestamp : a.second > b.second;
    });
    std::vector<BackupEntry> result;
    result.reserve(found.size());
    for (auto& [entry, number] : found) {
        result.push_back(std::move(entry));
    }
    return result;
}

// The file name of the backup of `file` that "restore.txt" asks for, empty
// when it asks for none (caller holds the backups lock).
std::string requested_backup_locked(const fs::path& file) {
    std::ifstream in(backups_folder(file) / restore_file_name);
    std::string target_name, backup_file_name;
    if (!std::getline(in, target_name) || target_name != file.filename().string() ||
        !std::getline(in, backup_file_name)) {
        return {};
    }
    return backup_file_name;
}

// Keeps the newest ten backups of `file` that are images; older ones are
// removed. A damaged one (another size) takes no place: it is moved aside
// under a ".damaged" name, where it is kept and no longer offered for restore.
// The backup a pending restore asks for is left as it is and takes no place
// either: the restore needs it, and says what is wrong with it if anything.
void prune_locked(const fs::path& file) {
    const std::string requested = requested_backup_locked(file);
    std::size_t kept = 0;
    for (const BackupEntry& entry : backups_of_locked(file, false)) {
        if (!requested.empty() && entry.backup.filename() == requested) {
            continue;
        }
        const std::string problem = saves::image_file_problem(entry.backup);
        std::error_code ec;
        if (problem.empty()) {
            if (++kept > max_backups) {
                fs::remove(entry.backup, ec);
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

// Backs up what a load of `file` reads: the file, or its ".bak" copy when
// the file is missing, damaged or cannot be read, so a session run from the
// copy has its backup too. A damaged file is no save to go back to (the load
// that follows says what is wrong with it and moves it aside). The copy takes
// the first free name of that second, never an existing backup's.
bool back_up_locked(const fs::path& file, const Timestamp& when, bool prune = true) {
    const fs::path source = saves::image_source(file);
    if (source.empty()) {
        return false;
    }
    const fs::path folder = backups_folder(file);
    std::error_code ec;
    fs::create_directories(folder, ec);
    bool copied = false;
    for (int n = 1; n <= 1000 && !copied; ++n) {
        copied = copy_file_without_replacing(source, folder / backup_name(file, when, n), ec);
        if (!copied && ec != std::errc::file_exists) {
            break;
        }
    }
    if (!copied) {
        std::fprintf(stderr, "[saves] backup of %s failed (%s)\n", source.c_str(), ec.message().c_str());
        return false;
    }
    if (prune) {
        prune_locked(file);
    }
    return true;
}

std::optional<BackupEntry> pending_restore_locked(const fs::path& save_file) {
    const fs::path folder = backups_folder(save_file);
    std::ifstream in(folder / restore_file_name);
    if (!in) {
        return std::nullopt;
    }
    std::string target_name, backup_file_name;
    std::getline(in, target_name);
    std::getline(in, backup_file_name);
    const fs::path pak_file = pak_file_for(save_file);
    std::optional<BackupEntry> entry;
    if (target_name == save_file.filename().string() || target_name == pak_file.filename().string()) {
        const bool is_pak = target_name == pak_file.filename().string();
        const fs::path target = is_pak ? pak_file : save_file;
        std::error_code ec;
        if (is_plain_file_name(backup_file_name) && fs::is_regular_file(folder / backup_file_name, ec)) {
            if (auto parsed = parse_backup_name(target, backup_file_name)) {
                entry = BackupEntry{target, folder / backup_file_name, parsed->timestamp, is_pak};
            }
        }
    }
    if (!entry) {
        std::fprintf(stderr, "[saves] ignoring %s: it does not name a backup of %s in %s\n",
                     std::string(restore_file_name).c_str(), save_file.filename().c_str(), folder.c_str());
    }
    return entry;
}

// What the user is told when a requested restore is not carried out at
// this start; `again` when the request stays for the next one.
std::string not_restored_notice(const BackupEntry& entry, const std::string& why, bool again) {
    return "The backup \"" + entry.backup.string() + "\" was not restored to \"" + entry.file.string() + "\": " + why +
           (again ? ". The backup is kept and the restore is tried again the next time the game starts; until then the "
                    "game uses the save as it is."
                  : ". The restore is not tried again; the game uses the save as it is.");
}

// Copies the chosen backup over its file (the files were backed up). Sets
// the outcome's `restored`, else its notice.
void restore_locked(const BackupEntry& entry, RestoreOutcome& outcome) {
    const fs::path request = backups_folder(entry.file) / restore_file_name;
    std::string bytes;
    const CandidateRead read = read_candidate_file(entry.backup, bytes, saves::image_file_size);
    std::string problem = read.problem();
    if (read.kind == CandidateRead::Kind::Read) {
        problem = saves::image_size_problem(bytes.size());
    } else if (read.kind != CandidateRead::Kind::NotRegular && read.kind != CandidateRead::Kind::TooLarge) {
        std::fprintf(stderr, "[saves] cannot read backup %s (%s); the request stays for the next start\n",
                     entry.backup.c_str(), problem.c_str());
        outcome.notice = not_restored_notice(entry, "the backup could not be read (" + problem + ")", true);
        return;
    }
    if (!problem.empty()) {
        // Restoring it would make the save itself a damaged file. It is kept
        // aside and the request, which can never be carried out, is dropped.
        std::error_code ec;
        const fs::path aside = saves::move_damaged_image_aside(entry.backup, ec);
        if (ec) {
            std::fprintf(stderr,
                         "[saves] restore of %s is not carried out: it cannot be used (%s) nor moved aside (%s)\n",
                         entry.backup.filename().c_str(), problem.c_str(), ec.message().c_str());
            outcome.notice = not_restored_notice(entry, "the backup cannot be used (" + problem + ")", false);
        } else {
            std::fprintf(stderr, "[saves] restore of %s is not carried out: it cannot be used (%s); it is kept as %s\n",
                         entry.backup.filename().c_str(), problem.c_str(), aside.c_str());
            outcome.notice = not_restored_notice(
                entry, "the backup cannot be used (" + problem + "); it is kept as \"" + aside.string() + "\"", false);
        }
        fs::remove(request, ec);
        return;
    }
    // The safe write would copy a damaged file it replaces over the good ".bak".
    if (const std::string damaged = saves::image_file_problem(entry.file); !damaged.empty()) {
        std::error_code ec;
        const fs::path aside = saves::move_damaged_image_aside(entry.file, ec);
        if (ec) {
            std::fprintf(stderr,
                         "[saves] %s cannot be used (%s) nor moved aside (%s); the restore of %s stays for the next "
                         "start\n",
                         entry.file.c_str(), damaged.c_str(), ec.message().c_str(), entry.backup.filename().c_str());
            outcome.notice = not_restored_notice(
                entry, "the save there cannot be used (" + damaged + ") nor moved aside (" + ec.message() + ")", true);
            return;
        }
        std::fprintf(stderr, "[saves] %s cannot be used (%s); it is kept as %s and the restore takes its place\n",
                     entry.file.c_str(), damaged.c_str(), aside.c_str());
    }
    std::error_code ec;
    if (!write_file_with_backup(entry.file, bytes, ec)) {
        std::fprintf(stderr, "[saves] restore of %s failed (%s); the request stays for the next start\n",
                     entry.backup.filename().c_str(), ec.message().c_str());
        outcome.notice = not_restored_notice(entry, "it could not be written (" + ec.message() + ")", true);
        return;
    }
    fs::remove(request, ec);
    std::fprintf(stderr, "[saves] restored %s from %s\n", entry.file.filename().c_str(),
                 entry.backup.filename().c_str());
    outcome.restored = true;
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

fs::path main_save_file() {
    fs::path current = velmoor::get_save_file_path();
    if (!current.empty()) {
        return current;
    }
    const std::vector<GameEntry> games = get_registered_games();
    const fs::path folder = get_config_path();
    if (games.empty() || folder.empty()) {
        return {};
    }
    return folder / "save" / fs::path(games.front().game_id + u8".bin");
}

fs::path pak_file_for(const fs::path& save_file) {
    fs::path pak = save_file;
    pak.replace_extension(".pak.bin");
    return pak;
}

std::vector<BackupEntry> list_backups(const fs::path& save_file) {
    if (save_file.empty()) {
        return {};
    }
    std::lock_guard lock(g_backups_mutex);
    std::vector<BackupEntry> result = backups_of_locked(save_file, false);
    std::vector<BackupEntry> paks = backups_of_locked(pak_file_for(save_file), true);
    result.insert(result.end(), paks.begin(), paks.end());
    // A damaged one (the pruning has not seen it yet) would only be set aside
    // at the start it was chosen for.
    std::erase_if(result, [](const BackupEntry& entry) { return !saves::image_file_problem(entry.backup).empty(); });
    std::stable_sort(result.begin(), result.end(),
                     [](const BackupEntry& a, const BackupEntry& b) { return a.timestamp > b.timestamp; });
    return result;
}

Timestamp now() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

std::int64_t seconds_between(const Timestamp& earlier, const Timestamp& later) {
    return to_seconds(later) - to_seconds(earlier);
}

std::optional<BackupEntry> pending_restore(const fs::path& save_file) {
    if (save_file.empty()) {
        return std::nullopt;
    }
    std::lock_guard lock(g_backups_mutex);
    return pending_restore_locked(save_file);
}

bool request_restore(const BackupEntry& backup, RestoreRequestFailure& failure) {
    std::lock_guard lock(g_backups_mutex);
    failure = {};
    const fs::path folder = backups_folder(backup.file);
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
    const fs::path path = folder / restore_file_name;
    if (!write_file_with_backup(path, backup.file.filename().string() + "\n" + backup.backup.filename().string() + "\n",
                                failure.write_error)) {
        std::fprintf(stderr, "[saves] restore of %s cannot be scheduled: %s cannot be written (%s)\n",
                     backup.backup.filename().c_str(), path.c_str(), failure.write_error.message().c_str());
        return false;
    }
    std::fprintf(stderr, "[saves] restore of %s scheduled for the next start\n", backup.backup.filename().c_str());
    return true;
}

bool request_restore(const BackupEntry& backup) {
    RestoreRequestFailure failure;
    return request_restore(backup, failure);
}

bool back_up(const fs::path& file, const Timestamp& when) {
    std::lock_guard lock(g_backups_mutex);
    return back_up_locked(file, when);
}

bool back_up_if_due(const fs::path& file, const Timestamp& when) {
    std::lock_guard lock(g_backups_mutex);
    std::vector<BackupEntry> existing = backups_of_locked(file, false);
    if (!existing.empty() && seconds_between(existing.front().timestamp, when) < periodic_backup_seconds) {
        return false;
    }
    return back_up_locked(file, when);
}

RestoreOutcome apply_pending_restore(const fs::path& save_file, const Timestamp& when) {
    std::lock_guard lock(g_backups_mutex);
    RestoreOutcome outcome;
    const std::optional<BackupEntry> entry = pending_restore_locked(save_file);
    if (!entry) {
        return outcome;
    }
    outcome.requested = true;
    // Nothing is pruned until the restore is done: the chosen backup may be
    // the oldest, and it is kept for as long as it is asked for.
    const fs::path pak_file = pak_file_for(save_file);
    back_up_locked(save_file, when, false);
    back_up_locked(pak_file, when, false);
    restore_locked(*entry, outcome);
    prune_locked(save_file);
    prune_locked(pak_file);
    return outcome;
}

} // namespace zarnet::save_backups
