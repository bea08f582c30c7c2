// Timestamped backups of the save file and its controller-pak image.
//
// Backups of a file live in the folder "backups" beside it, named after the
// file with the local time of the backup:
//   GORM64Varelle.bin     -> backups/GORM64Varelle-2026-12-16-043500.bin
//   GORM64Varelle.pak.bin -> backups/GORM64Varelle.pak-2026-12-16-043500.bin
// A backup never replaces a file: a second one made in the same second is
// "…-043500-2.bin", then "-3", … Only images (32768 bytes) are backups: the
// newest ten states of each file are kept, and a damaged one takes no place
// (it is kept aside as "<backup>.damaged"). A backup of the same bytes as the
// newest one of its file is not made again, and one of the same bytes as a
// newer one is removed as its copy. The game start and a mod's switch of
// save file back the files up (what the session starts from: the file, or
// its ".bak" copy when the load runs from that); while playing, a written
// file is backed up when its newest backup is at least 600 seconds old. A
// restore chosen in the settings is recorded in "restore.txt" in the backups
// folder, one for the save and one for its pak image at most, and carried
// out the next time the game loads that save (a start, or a switch in a
// later session than the one it was chosen in), once the file it replaces
// is backed up; the backup it asks for is never pruned while it is asked
// for, and once restored it counts as the backup made last: the state the
// session starts from, in the place it already has.
//
// Which backups are the newest goes by when they were made, not by their
// names (a clock set back or forward names them out of order): "order.txt"
// in the backups folder records their names in the order they were made.
// A backup it does not name (made before it existed, by an earlier version,
// or while it could not be written) takes its place among the recorded ones
// by its name: just after the last-made recorded one named at or before it.
// Names order backups by their times, where one named later than the time of
// the backup being made was made before the clock went back (it counts as
// older than every backup named at or before that time). The backup just
// made is never the one pruned.
#pragma once

#include <chrono>
#include <compare>
#include <cstdint>
#include <ctime>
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
    std::int32_t number = 1;      // of the backups of that second: 1, then 2, 3, … as the name says
};

// The save file a restore chosen now is for: the one in use
// (velmoor::get_save_file_path) when one is set, else the one the next game
// start opens, <data folder>/save/[<ROM-patch mod id>/]<first registered
// game id>.bin (the enabled mods decide, zarnet::mods::next_start_rom_patch),
// else empty. `next_start_restores` is false only outside a game while the
// mods leave the save file to the game mode picked at the start, or refuse
// every start (two ROM patches): then the file is the one without a ROM
// patch, and the next start need not open it. `opened_by_mod` is true in a
// game whose file in use is not the one its start opened (a mod switched to
// it): the next start opens the game's own file, and the restore waits for
// the next switch to this one after that start.
struct RestoreTarget {
    std::filesystem::path save_file;
    bool next_start_restores = true;
    bool opened_by_mod = false;
};
RestoreTarget restore_target();
std::filesystem::path main_save_file(); // restore_target().save_file

// The controller-pak image of a save: its extension replaced by ".pak.bin".
std::filesystem::path pak_file_for(const std::filesystem::path& save_file);

// The backups of the save and of its pak image that are images (damaged ones
// are left out), newest first: each file's backups in the order they were
// made, the last made first (as the pruning and the periodic backups take
// them), the two files' merged by that order, with a save backup before a
// pak backup named in the same second. Empty for an empty path.
std::vector<BackupEntry> list_backups(const std::filesystem::path& save_file);

// What keeps the backups of this save from being made or listed, for the
// user: "\"<folder>\" is not a folder", "\"<folder>\" cannot be read (<why>)";
// empty when nothing is known to.
std::string backups_folder_problem(const std::filesystem::path& save_file);

// The local time, of the clock detail::set_clock_call gives.
Timestamp now();

// Seconds from `earlier` to `later` (both local times).
std::int64_t seconds_between(const Timestamp& earlier, const Timestamp& later);

// The restores recorded in "restore.txt" for this save: the save's and the
// pak image's, in the order they were chosen; empty when no valid request is
// recorded. "restore.txt" holds pairs of lines, a file's name and the name
// of the backup of it to restore (a file of one pair is the form earlier
// versions wrote). A request is valid only when it names the save or its pak
// image and an existing backup of that file inside the backups folder;
// anything else is ignored with a "[saves]" line on standard error.
std::vector<BackupEntry> pending_restores(const std::filesystem::path& save_file);

// The one of them chosen last, or nothing.
std::optional<BackupEntry> pending_restore(const std::filesystem::path& save_file);

// Records the restore in "restore.txt", replacing an earlier request for the
// same file and keeping one for the other image of the save (a save restore
// and a pak restore are both carried out), and prints "[saves] restore of
// <backup> scheduled for the next start". False when the file cannot be
// written, when `backup` is no backup of its file in the backups folder or
// no image (missing, another size), or when the file's name holds a line
// break, which a request cannot hold (a "[saves]" line says so).
bool request_restore(const BackupEntry& backup);

// Why request_restore did not record a request: the backup cannot be used,
// the request cannot hold the save's name, or the request file could not be
// written (the one that is set says why).
struct RestoreRequestFailure {
    std::string unusable_backup;
    std::error_code write_error;
    std::string unrecordable_name;
};
bool request_restore(const BackupEntry& backup, RestoreRequestFailure& failure);

// --- Used by the saving thread and the game start ---

// What back_up did. True when the state of the file is in a backup.
struct BackupResult {
    enum class Kind {
        Made,          // a new backup: `backup`
        Unchanged,     // the newest backup holds the same bytes: none is made
        NothingToKeep, // neither the file nor its ".bak" holds an image
        NotDue,        // back_up_if_due: the newest backup is not 600 s old
        Failed,        // `at_fault` could not be made or written: `error`
    };
    Kind kind = Kind::NothingToKeep;
    std::filesystem::path backup;
    std::filesystem::path at_fault;
    std::error_code error;
    // For the user: the first failure of this file's backups since one
    // succeeded or the game started (empty otherwise).
    std::string notice;
    explicit operator bool() const { return kind == Kind::Made || kind == Kind::Unchanged; }
};

// Copies what a load of `file` reads (the file, else its ".bak" copy) into
// its backups folder under the first free name for `when`, unless the newest
// backup holds the same bytes, then keeps the newest ten image backups of
// that file (the one just made among them).
BackupResult back_up(const std::filesystem::path& file, const Timestamp& when);

// back_up when `file` has no backup named at or before `when` yet, or the
// newest of those is at least 600 s older than `when`.
BackupResult back_up_if_due(const std::filesystem::path& file, const Timestamp& when);

// A game starts (start_saving): a failed backup is told again, once, and the
// restores chosen so far are due at this session's loads.
void start_session();

// What apply_pending_restore did.
struct RestoreOutcome {
    bool requested = false; // a request was due at this load: the save and its pak image were backed up
    bool restored = false;  // a restore was carried out
    // For the user: why a requested restore was not carried out, and a
    // backup of the file it does not replace that failed.
    std::vector<std::string> notices;
};

// Which load of a save file carries out its pending restores: a game start
// all of them; a mod's switch of save file only those chosen before the
// running game started (the dialog promised the others for the next start).
enum class Load { Start, Switch };

// Carries out the pending restores of this save, as a load of it (a game
// start, a switch of save file) does first: backs up the save and its pak
// image, and goes on with a restore only when the file it replaces is in a
// backup (or holds no image to keep). The requests are used up before the
// restores: "restore.txt" is removed first (or written anew with the
// requests that wait), and a request that cannot be used up is not carried
// out (it would be again at every start); one another copy of the game
// removed meanwhile is that copy's. Then a damaged file in the place is
// moved aside (the safe write would copy it over the good ".bak"), the
// chosen backup is copied over its file (safe write) and recorded as the
// backup made last, which keeps the state the session starts from without a
// copy taking a second place (the restored file is backed up only where the
// record cannot be written); the pruning of the new backups follows. A
// restore that cannot be carried out keeps its backup and its request for
// the next load; a damaged chosen backup is kept aside and a missing one
// forgotten, with their requests. The notices say each of these.
RestoreOutcome apply_pending_restore(const std::filesystem::path& save_file, const Timestamp& when,
                                     Load load = Load::Start);

namespace detail {
// Test seam: the clock now() reads (std::time by default; null restores it).
using ClockCall = std::time_t (*)();
void set_clock_call(ClockCall call);

// Test seams of the lock on a backups folder that "order.txt" is written
// under: how long a try of it is waited for before the record is written
// without it (one second by default; a negative bound restores that), and
// the call that takes it on the folder's descriptor, 0 or -1 with errno as
// flock gives (flock(fd, LOCK_EX) by default; null restores it; a try reads
// it when it starts). A try given up on goes on until its call returns:
// wait_for_folder_lock_tries returns once no try is running.
void set_folder_lock_wait(std::chrono::milliseconds bound);
using FolderLockCall = int (*)(int fd);
void set_folder_lock_call(FolderLockCall call);
void wait_for_folder_lock_tries();
} // namespace detail

} // namespace zarnet::save_backups
