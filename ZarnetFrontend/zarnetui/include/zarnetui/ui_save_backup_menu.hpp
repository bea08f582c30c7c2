// The texts of the save-backup restore dialog: pure functions of their
// arguments, so the dialog's wording can be checked without a UI.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "zarnet/save_backups.hpp"

namespace zarnetui::config::save_backup_menu {

// One listed backup as the texts see it.
struct Entry {
    zarnet::save_backups::Timestamp timestamp;
    bool controller_pak = false;
    bool restore_pending = false;  // the backup scheduled for the next start
    int number = 1;                // of the backups of its second (its name's "-2", "-3", …)
};

struct Row {
    std::string time_text;
    std::string kind_text;    // "Game save" / "Controller Pak", only when the list holds both kinds
    std::string status_text;  // for the scheduled backup: when it is restored (status_text below)
};

// "Jan" … "Dec"; "???" outside 1-12.
std::string month_name(int month);
// "Mar 4, 3:05 PM"; the year is added when it is not `now`'s
// ("Dec 31, 2025, 11:59 PM"); seconds only when asked ("3:05:10 PM").
std::string display_time(const zarnet::save_backups::Timestamp& when, const zarnet::save_backups::Timestamp& now,
                         bool with_seconds);
// "Controller Pak" or "game save" (as the confirmation sentence says it).
std::string file_name_in_text(bool controller_pak);
// When a scheduled restore is carried out, as the dialog says it.
enum class RestoreTime {
    NextStart,         // the next start opens this save
    StartWithThisSave, // the next start may open another one (the game mode picked, two ROM patches)
    ModOpensIt,        // a mod's save: the next time the mod opens it after the game starts again
};
// "the next time the game starts", or when else the restore happens.
std::string restore_time_text(RestoreTime when);
// The row of a scheduled backup says when it is restored, as the intro and
// the outcome do: "Restores at next start", "Restores at next start with
// this save", "Restores when the mod opens this save after the next start".
std::string status_text(RestoreTime when);
// One row per entry, same order; `when` is when the list's restores happen.
// An entry shows seconds only when another entry of its kind would show the
// same minute, and its number in that second ("3:05:10 PM (2)") when another
// would show the same second.
std::vector<Row> rows(const std::vector<Entry>& entries, const zarnet::save_backups::Timestamp& now,
                      RestoreTime when = RestoreTime::NextStart);
// The confirmation question; its time never shows seconds.
std::string confirm_text(const Entry& entry, const zarnet::save_backups::Timestamp& now,
                         RestoreTime when = RestoreTime::NextStart);
// When a restore scheduled for `listed_save` (the save whose backups the
// dialog showed) is carried out, `target` being the restore target asked
// again once it was scheduled (a game may have started meanwhile).
RestoreTime restore_time(const zarnet::save_backups::RestoreTarget& target, const std::filesystem::path& listed_save);
// The outcome of a confirmed restore, saying why it was not scheduled: a
// backup that can no longer be used, a save name the request cannot hold, a
// folder the user may not write (the permissions), or the write's own cause
// (a full disk, a read-only system); once scheduled, when it happens.
std::string outcome_text(bool scheduled, const zarnet::save_backups::RestoreRequestFailure& failure,
                         RestoreTime when = RestoreTime::NextStart);
// The dialog without backups: its title and explanation; `problem`
// (zarnet::save_backups::backups_folder_problem) says why none are made.
struct NoBackupsText {
    std::string title;
    std::string text;
};
NoBackupsText no_backups_text(const std::string& problem);

}  // namespace zarnetui::config::save_backup_menu
