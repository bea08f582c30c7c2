/*
 * Produces the texts of the save backup dialog: the list rows, the confirmation question, the
 * outcome message and the text for an empty list. Nothing here reads the clock or the disk; the
 * current time, the entries and any failure are passed in. The wording for when a restore happens
 * comes from one table, restore_time_texts, so that the row status, the question and the outcome
 * agree.
 */
#include "zarnetui/ui_save_backup_menu.hpp"

#include <array>
#include <cstdio>
#include <string>

namespace zarnetui::config::save_backup_menu {

std::string month_name(int month) {
    static constexpr std::array<const char*, 12> names = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Months count from 1. The check keeps a damaged timestamp from indexing outside the array.
    if (month < 1 || month > 12) return "???";
    return names[static_cast<size_t>(month - 1)];
}

std::string display_time(const zarnet::save_backups::Timestamp& when, const zarnet::save_backups::Timestamp& now,
                         bool with_seconds) {
    // Each half is cut to 31 characters, whatever the numbers hold.
    char date[32];
    const std::string month = month_name(when.month);
    // The year appears only if it differs from the current one, as in "Mar 5" against "Mar 5,
    // 2019".
    if (when.year == now.year) {
        std::snprintf(date, sizeof(date), "%s %d", month.c_str(), when.day);
    } else {
        std::snprintf(date, sizeof(date), "%s %d, %d", month.c_str(), when.day, when.year);
    }
    // Converts to the 12-hour clock: hour 0 becomes 12 AM, 12 stays 12 PM and 13 becomes 1 PM.
    int hour = when.hour % 12;
    if (hour == 0) hour = 12;
    const char* suffix = when.hour < 12 ? "AM" : "PM";
    char time[32];
    if (with_seconds) {
        std::snprintf(time, sizeof(time), "%d:%02d:%02d %s", hour, when.minute, when.second, suffix);
    } else {
        std::snprintf(time, sizeof(time), "%d:%02d %s", hour, when.minute, suffix);
    }
    return std::string(date) + ", " + time;
}

// Returns one row per entry in the same order, so a caller can use a row's index to find its
// backup.
std::vector<Row> rows(const std::vector<Entry>& entries, const zarnet::save_backups::Timestamp& now,
                      RestoreTime when) {
    bool any_pak = false;
    bool any_save = false;
    std::vector<std::string> minute_texts;
    minute_texts.reserve(entries.size());
    for (const Entry& entry : entries) {
        (entry.controller_pak ? any_pak : any_save) = true;
        minute_texts.push_back(display_time(entry.timestamp, now, false));
    }
    // The kind is written on the rows only if the list holds both kinds. It then tells a pak and a
    // save of the same minute apart, which is why shares ignores clashes between kinds in a mixed
    // list.
    const bool mixed = any_pak && any_save;

    // Another entry of i's kind (of any kind in a list of one kind) showing the same text.
    const auto shares = [&](size_t i, const std::vector<std::string>& texts) {
        for (size_t k = 0; k < entries.size(); k++) {
            if (k != i && texts[k] == texts[i] && (!mixed || entries[k].controller_pak == entries[i].controller_pak)) {
                return true;
            }
        }
        return false;
    };
    std::vector<std::string> second_texts;
    second_texts.reserve(entries.size());
    for (const Entry& entry : entries) second_texts.push_back(display_time(entry.timestamp, now, true));

    std::vector<Row> result;
    result.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); i++) {
        Row row;
        // Each row gets the shortest time that is unique. Two game saves at 3:04:10 PM and 3:04:50
        // PM clash by the minute, so both show seconds; if they also share the second, the
        // backup's number follows, as in "(7)". The comparison is between texts, not timestamps,
        // so it catches what a player would see as equal.
        row.time_text = !shares(i, minute_texts)   ? minute_texts[i]
                        : !shares(i, second_texts) ? second_texts[i]
                                                   : second_texts[i] + " (" + std::to_string(entries[i].number) + ")";
        if (mixed) row.kind_text = entries[i].controller_pak ? "Controller Pak" : "Game save";
        if (entries[i].restore_pending) row.status_text = status_text(when);
        result.push_back(std::move(row));
    }
    return result;
}

std::string file_name_in_text(bool controller_pak) { return controller_pak ? "Controller Pak" : "game save"; }

namespace {

// Each restore time as every text of the dialog says it, side by side so that
// they say the same.
struct RestoreTimeTexts {
    const char* in_sentence; // restore_time_text
    const char* status;      // status_text
    const char* done_note;   // what the "Done" outcome adds, if anything
};

// NextStart leaves the switch and takes the return below it, which also covers a value outside the
// enumerators. A note begins with a space because outcome_text appends it directly after a full
// stop.
RestoreTimeTexts restore_time_texts(RestoreTime when) {
    switch (when) {
    case RestoreTime::StartWithThisSave:
        return {"the next time the game starts with this save", "Restores at next start with this save",
                " Mods that patch the game keep saves of their own, so a start with one of them leaves the restore "
                "for later."};
    case RestoreTime::ModOpensIt:
        return {"the next time the game starts and the mod opens this save",
                "Restores when the mod opens this save after the next start",
                " It is the mod's own save, which the game opens only when the mod asks for it."};
    case RestoreTime::NextStart: break;
    }
    return {"the next time the game starts", "Restores at next start", ""};
}

}  // namespace

std::string restore_time_text(RestoreTime when) { return restore_time_texts(when).in_sentence; }

std::string status_text(RestoreTime when) { return restore_time_texts(when).status; }

std::string confirm_text(const Entry& entry, const zarnet::save_backups::Timestamp& now, RestoreTime when) {
    return "Restore the " + file_name_in_text(entry.controller_pak) + " backup from " +
           display_time(entry.timestamp, now, false) + "? It's restored " + restore_time_text(when) +
           ", and your current save is backed up first.";
}

RestoreTime restore_time(const zarnet::save_backups::RestoreTarget& target, const std::filesystem::path& listed_save) {
    // A more definite answer needs the restore target to be the listed save and the next start to
    // restore it. Otherwise the text promises only a restore when the game starts with this save,
    // and opened_by_mod is not considered.
    if (target.save_file != listed_save || !target.next_start_restores) return RestoreTime::StartWithThisSave;
    return target.opened_by_mod ? RestoreTime::ModOpensIt : RestoreTime::NextStart;
}

std::string outcome_text(bool scheduled, const zarnet::save_backups::RestoreRequestFailure& failure,
                         RestoreTime when) {
    if (scheduled) {
        const RestoreTimeTexts texts = restore_time_texts(when);
        return std::string("Done: the backup is restored ") + texts.in_sentence + "." + texts.done_note;
    }
    // The most specific reason is reported first: an unusable backup, then a name that can't be
    // recorded, then the write error. The first two are read as empty when they don't apply.
    if (!failure.unusable_backup.empty()) {
        return "Couldn't schedule the restore: this backup can no longer be used (" + failure.unusable_backup + ").";
    }
    if (!failure.unrecordable_name.empty()) {
        return "Couldn't schedule the restore: " + failure.unrecordable_name + ".";
    }
    const std::error_code& ec = failure.write_error;
    // A failure without an error code gets the same permissions hint as a denied write. Other
    // codes, such as a full disk, show the system's own message.
    if (!ec || ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted) {
        return "Couldn't schedule the restore (check the save folder's permissions).";
    }
    return "Couldn't schedule the restore (" + ec.message() + ").";
}

NoBackupsText no_backups_text(const std::string& problem) {
    if (problem.empty()) {
        return {"No backups yet", "Your saves are backed up automatically when the game starts and while you play."};
    }
    // The problem is placed inside a sentence, so it should come without a closing full stop.
    return {"Saves can't be backed up", "Your saves are not backed up: " + problem + "."};
}

}  // namespace zarnetui::config::save_backup_menu
