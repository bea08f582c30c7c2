// Timestamped backups of the save file and its controller-pak image.
//
// Backups of a file live in the folder "backups" beside it, named after the
// file with the local time of the backup:
//   GORM64Varelle.bin     -> backups/GORM64Varelle-2026-12-16-043500.bin
//   GORM64Varelle.pak.bin -> backups/GORM64Varelle.pak-2026-12-16-043500.bin
// A backup never replaces a file: a second one made in the same second is
// "…-043500-2.bin", then "-3", … Only images (32768 bytes) are backups: the
// newest ten of each file are kept, and a damaged one takes no place (it is
// kept aside as "<backup>.damaged"). The game start backs the files up (what
// the session starts from: the file, or its ".bak" copy when the load runs
// from that); while playing, a written file is backed up when its newest
// backup is at least 600 seconds old. A restore chosen in the settings is
// recorded in "restore.txt" in the backups folder and carried out at the
// next game start, after the current save has been backed up; the backup it
// asks for is never pruned while it is asked for.
#pragma once

#include <compare>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace zarnet::save_backups {

inline constexpr std::size_t max_backups = 10;
inline constexpr std::int64_t periodic_backup_seconds = 600;

// Local time.
struct Timestamp {
    std::int32_t year = 0;
    std::int32_t month = 0; // 1-12
    std::int32_t day = 0;
    std::int32_t hour = 0; // 0-23
    std::int32_t minute = 0;
    std::int32_t second = 0;
    friend auto operator<=>(const Timestamp&, const Timestamp&) = default;
};

struct BackupEntry {
    std::filesystem::path file;   // the backed-up file: the save, or its controller-pak image
    std::filesystem::path backup; // the backup file in that file's "backups" folder
    Timestamp timestamp;          // from the backup file's name
    bool is_pak = false;
};

// The save file in use (velmoor::get_save_file_path) when one is set, else
// <data folder>/save/<first registered game id>.bin, else empty.
std::filesystem::path main_save_file();

// The controller-pak image of a save: its extension replaced by ".pak.bin".
std::filesystem::path pak_file_for(const std::filesystem::path& save_file);

// The backups of the save, then of its pak image, that are images (damaged
// ones are left out), stably sorted newest first (a save backup before a pak
// backup of the same second, a later one of a second before an earlier one).
// Empty for an empty path.
std::vector<BackupEntry> list_backups(const std::filesystem::path& save_file);

Timestamp now();

// Seconds from `earlier` to `later` (both local times).
std::int64_t seconds_between(const Timestamp& earlier, const Timestamp& later);

// The restore recorded in "restore.txt" for this save, or nothing when no
// valid request is recorded. A request is valid only when it names the save
// or its pak image and an existing backup of that file inside the backups
// folder; anything else is ignored with a "[saves]" line on standard error.
std::optional<BackupEntry> pending_restore(const std::filesystem::path& save_file);

// Records the restore in "restore.txt" (replacing an earlier request) and
// prints "[saves] restore of <backup> scheduled for the next start". False
// when the file cannot be written, or when `backup` is no backup of its file
// in the backups folder or no image (missing, another size: a "[saves]"
// line says so).
bool request_restore(const BackupEntry& backup);

// Why request_restore did not record a request: the backup cannot be used
// (set), or the request file could not be written (set).
struct RestoreRequestFailure {
    std::string unusable_backup;
    std::error_code write_error;
};
bool request_restore(const BackupEntry& backup, RestoreRequestFailure& failure);

// --- Used by the saving thread and the game start ---

// Copies what a load of `file` reads (the file, else its ".bak" copy) into
// its backups folder under the first free name for `when`, then keeps the
// newest ten image backups of that file. False when there is nothing to copy
// (neither holds an image: missing, another size, not a regular file) or the
// copy fails.
bool back_up(const std::filesystem::path& file, const Timestamp& when);

// back_up when `file` has no backup yet or its newest is at least 600 s older than `when`.
bool back_up_if_due(const std::filesystem::path& file, const Timestamp& when);

// What apply_pending_restore did.
struct RestoreOutcome {
    bool requested = false; // a valid request was found: the save and its pak image were backed up
    bool restored = false;
    std::string notice;     // for the user when a requested restore was not carried out
};

// Carries out a pending restore of this save: backs up the save and its pak
// image, moves the file it replaces aside when that is damaged (the safe
// write would copy it over the good ".bak"), then copies the chosen backup
// over its file (safe write) and removes "restore.txt"; the pruning of the
// new backups follows. A restore that cannot be carried out keeps its backup
// and its request for the next start; a damaged chosen backup is kept aside
// and its request removed. Either way the outcome's notice says so.
RestoreOutcome apply_pending_restore(const std::filesystem::path& save_file, const Timestamp& when);

} // namespace zarnet::save_backups
