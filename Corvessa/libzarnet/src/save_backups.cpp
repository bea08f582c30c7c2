#include "zarnet/save_backups.hpp"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>

#include "save_image_files.hpp"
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

// Backups of one file, newest name first (caller holds the backups lock).
std::vector<BackupEntry> backups_of_locked(const fs::path& file, bool is_pak) {
    std::vector<BackupEntry> found;
    std::error_code ec;
    for (fs::directory_iterator it(backups_folder(file), ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) {
            continue;
        }
        const std::string name = it->path().filename().string();
        if (auto parsed = parse_backup_name(file, name)) {
            found.push_back({file, it->path(), parsed->timestamp, is_pak, parsed->number});
        }
    }
    std::sort(found.begin(), found.end(), [](const BackupEntry& a, const BackupEntry& b) {
        return a.timestamp != b.timestamp ? a.timestamp > b.timestamp : a.number > b.number;
    });
    return found;
}

// Backups of one file, the last made first, for a backup named `when`: one
// named later was made before the clock went back, so every backup named at
// or before `when` is newer than it (caller holds the backups lock).
std::vector<BackupEntry> backups_by_making_locked(const fs::path& file, const Timestamp& when) {
    std::vector<BackupEntry> list = backups_of_locked(file, false);
    std::stable_partition(list.begin(), list.end(), [&](const BackupEntry& entry) { return entry.timestamp <= when; });
    return list;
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

// Keeps the newest ten backups of `file` that are images, `made` (the backup
// just made, when given) always among them; older ones are removed. A
// damaged one (another size) takes no place: it is moved aside under a
// ".damaged" name, where it is kept and no longer offered for restore. The
// backup a pending restore asks for is left as it is and takes no place
// either: the restore needs it, and says what is wrong with it if anything.
void prune_locked(const fs::path& file, const Timestamp& when, const fs::path& made = {}) {
    const std::string requested = requested_backup_locked(file);
    std::vector<BackupEntry> list = backups_by_making_locked(file, when);
    // The one just made first, whatever its name says.
    std::stable_partition(list.begin(), list.end(), [&](const BackupEntry& entry) { return entry.backup == made; });
    std::size_t kept = 0;
    for (const BackupEntry& entry : list) {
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

// The bytes of the image file `path`, or nothing when it holds no image.
std::optional<std::string> image_bytes(const fs::path& path) {
    std::string bytes;
    const CandidateRead read = read_candidate_file(path, bytes, saves::image_file_size);
    if (read.kind != CandidateRead::Kind::Read || bytes.size() != saves::image_file_size) {
        return std::nullopt;
    }
    return bytes;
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
    if (prune && result.kind == BackupResult::Kind::Made) {
        prune_locked(file, when, result.backup);
    }
    return result;
}

// What a restore request for this save says (caller holds the backups lock).
struct Request {
    enum class Kind { None, Invalid, Named } kind = Kind::None;
    BackupEntry entry; // Named: the backup it asks for, which need not exist
};

Request read_request_locked(const fs::path& save_file) {
    Request request;
    const fs::path folder = backups_folder(save_file);
    std::ifstream in(folder / restore_file_name);
    if (!in) {
        return request;
    }
    std::string target_name, backup_file_name;
    std::getline(in, target_name);
    std::getline(in, backup_file_name);
    const fs::path pak_file = pak_file_for(save_file);
    request.kind = Request::Kind::Invalid;
    if (target_name == save_file.filename().string() || target_name == pak_file.filename().string()) {
        const bool is_pak = target_name == pak_file.filename().string();
        const fs::path target = is_pak ? pak_file : save_file;
        if (is_plain_file_name(backup_file_name)) {
            if (auto parsed = parse_backup_name(target, backup_file_name)) {
                request.kind = Request::Kind::Named;
                request.entry = {target, folder / backup_file_name, parsed->timestamp, is_pak, parsed->number};
            }
        }
    }
    if (request.kind == Request::Kind::Invalid) {
        std::fprintf(stderr, "[saves] ignoring %s: it does not name a backup of %s in %s\n",
                     std::string(restore_file_name).c_str(), save_file.filename().c_str(), folder.c_str());
    }
    return request;
}

std::optional<BackupEntry> pending_restore_locked(const fs::path& save_file) {
    Request request = read_request_locked(save_file);
    if (request.kind != Request::Kind::Named) {
        return std::nullopt;
    }
    std::error_code ec;
    if (!fs::is_regular_file(request.entry.backup, ec)) {
        std::fprintf(stderr, "[saves] ignoring %s: the backup it names, %s, is not there\n",
                     std::string(restore_file_name).c_str(), request.entry.backup.c_str());
        return std::nullopt;
    }
    return request.entry;
}

// Records the request for `entry` (caller holds the backups lock).
bool write_request_locked(const BackupEntry& entry, std::error_code& ec) {
    return write_file_with_backup(backups_folder(entry.file) / restore_file_name,
                                  entry.file.filename().string() + "\n" + entry.backup.filename().string() + "\n", ec);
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

// The restore was not carried out after its request was used up: the
// request is recorded again for the next load, and the notice says whether
// that worked.
void keep_request_locked(const BackupEntry& entry, const std::string& why, RestoreOutcome& outcome) {
    std::error_code ec;
    if (write_request_locked(entry, ec)) {
        std::fprintf(stderr, "[saves] restore of %s not carried out (%s); the request stays for the next start\n",
                     entry.backup.filename().c_str(), why.c_str());
        outcome.notices.push_back(not_restored_notice(entry, why, true));
        return;
    }
    const fs::path request = backups_folder(entry.file) / restore_file_name;
    std::fprintf(stderr, "[saves] restore of %s not carried out (%s), and %s cannot be written again (%s)\n",
                 entry.backup.filename().c_str(), why.c_str(), request.c_str(), ec.message().c_str());
    outcome.notices.push_back(not_restored_notice(
        entry, why + ", and its request \"" + request.string() + "\" could not be kept (" + ec.message() + ")", false));
}

// Copies the chosen backup over its file (the file is backed up and the
// request used up). Sets the outcome's `restored`, else its notice.
void restore_locked(const BackupEntry& entry, RestoreOutcome& outcome) {
    std::string bytes;
    const CandidateRead read = read_candidate_file(entry.backup, bytes, saves::image_file_size);
    std::string problem = read.problem();
    if (read.kind == CandidateRead::Kind::Missing) {
        std::fprintf(stderr, "[saves] restore of %s is not carried out: it no longer exists\n",
                     entry.backup.filename().c_str());
        outcome.notices.push_back(not_restored_notice(entry, "the backup no longer exists", false));
        return;
    }
    if (read.kind == CandidateRead::Kind::Read) {
        problem = saves::image_size_problem(bytes.size());
    } else if (read.kind != CandidateRead::Kind::NotRegular && read.kind != CandidateRead::Kind::TooLarge) {
        keep_request_locked(entry, "the backup could not be read (" + problem + ")", outcome);
        return;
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
        return;
    }
    // The safe write would copy a damaged file it replaces over the good ".bak".
    if (const std::string damaged = saves::image_file_problem(entry.file); !damaged.empty()) {
        std::error_code ec;
        const fs::path aside = saves::move_damaged_image_aside(entry.file, ec);
        if (ec) {
            keep_request_locked(entry,
                                "the save there cannot be used (" + damaged + ") nor moved aside (" + ec.message() +
                                    ")",
                                outcome);
            return;
        }
        std::fprintf(stderr, "[saves] %s cannot be used (%s); it is kept as %s and the restore takes its place\n",
                     entry.file.c_str(), damaged.c_str(), aside.c_str());
    }
    std::error_code ec;
    fs::path failed;
    if (!write_file_with_backup(entry.file, bytes, ec, failed)) {
        keep_request_locked(entry, "\"" + failed.string() + "\" could not be written (" + ec.message() + ")", outcome);
        return;
    }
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

RestoreTarget restore_target() {
    fs::path current = velmoor::get_save_file_path();
    if (!current.empty()) {
        return {current, true};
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
    if (!write_request_locked(backup, failure.write_error)) {
        std::fprintf(stderr, "[saves] restore of %s cannot be scheduled: %s cannot be written (%s)\n",
                     backup.backup.filename().c_str(), (folder / restore_file_name).c_str(),
                     failure.write_error.message().c_str());
        return false;
    }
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
    // One named later than now says nothing of how old the newest state is.
    for (const BackupEntry& entry : backups_by_making_locked(file, when)) {
        if (entry.timestamp <= when && seconds_between(entry.timestamp, when) < periodic_backup_seconds) {
            BackupResult result;
            result.kind = BackupResult::Kind::NotDue;
            return result;
        }
        break;
    }
    return back_up_locked(file, when);
}

void forget_told_failures() {
    std::lock_guard lock(g_backups_mutex);
    g_told.clear();
}

RestoreOutcome apply_pending_restore(const fs::path& save_file, const Timestamp& when) {
    std::lock_guard lock(g_backups_mutex);
    RestoreOutcome outcome;
    const Request request = read_request_locked(save_file);
    if (request.kind != Request::Kind::Named) {
        return outcome;
    }
    outcome.requested = true;
    const BackupEntry& entry = request.entry;
    const fs::path other = entry.is_pak ? save_file : pak_file_for(save_file);
    // Nothing is pruned until the restore is done: the chosen backup may be
    // the oldest, and it is kept for as long as it is asked for.
    const BackupResult kept = back_up_locked(entry.file, when, false);
    BackupResult other_kept = back_up_locked(other, when, false);
    if (!other_kept.notice.empty()) {
        outcome.notices.push_back(std::move(other_kept.notice));
    }
    const fs::path request_path = backups_folder(save_file) / restore_file_name;
    std::error_code ec;
    if (kept.kind == BackupResult::Kind::Failed) {
        // Restored now, the file it replaces would be in no file after the game's next write.
        const std::string problem = folder_problem(backups_folder(entry.file));
        outcome.notices.push_back(not_restored_notice(
            entry,
            "the save there could not be backed up first (" +
                (!problem.empty() ? problem
                                  : "\"" + kept.at_fault.string() + "\" could not be written: " + kept.error.message()) +
                ")",
            true));
        std::fprintf(stderr, "[saves] restore of %s is not carried out: %s is not backed up\n",
                     entry.backup.filename().c_str(), entry.file.c_str());
    } else if (!fs::remove(request_path, ec)) {
        if (!ec) {
            // Another copy of the game used the request between its reading and now.
            std::fprintf(stderr, "[saves] restore of %s is left to the copy of the game that took its request\n",
                         entry.backup.filename().c_str());
        } else {
            // Left there, it would carry the restore out again at every start.
            std::fprintf(stderr, "[saves] restore of %s is not carried out: %s cannot be removed (%s)\n",
                         entry.backup.filename().c_str(), request_path.c_str(), ec.message().c_str());
            outcome.notices.push_back(not_restored_notice(entry,
                                                          "its request \"" + request_path.string() +
                                                              "\" could not be removed (" + ec.message() +
                                                              "), so it would be carried out again at every start",
                                                          true));
        }
    } else {
        restore_locked(entry, outcome);
    }
    prune_locked(entry.file, when, kept.backup);
    prune_locked(other, when, other_kept.backup);
    return outcome;
}

} // namespace zarnet::save_backups
