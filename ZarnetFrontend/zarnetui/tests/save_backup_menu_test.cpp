// The save-backup dialog's texts: times on the 12-hour clock with the year
// only when it is not the current one, seconds only where a row would
// otherwise repeat a minute of its own kind, kinds only in mixed lists.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "zarnetui/ui_save_backup_menu.hpp"

namespace {

using zarnet::save_backups::Timestamp;
namespace menu = zarnetui::config::save_backup_menu;

// Checks the wording functions of the save-backup dialog by comparing what they return with
// literal strings. Every call that needs a current time gets this one fixed value, so the results
// don't depend on the day the tests run. Most tests walk a table and name the failing case through
// a trace. The RestoreTime value links the later tests: restore_time picks it from the scheduled
// file and the listed one, and rows, outcome_text and confirm_text each turn it into words that
// must agree with each other.
const Timestamp now{2026, 6, 1, 12, 0, 0};

TEST(SaveBackupMenu, DisplayTime) {
    struct Case {
        Timestamp when;
        bool with_seconds;
        const char* text;
    };
    const Case cases[] = {
        {{2026, 3, 4, 15, 5, 10}, false, "Mar 4, 3:05 PM"},
        {{2026, 3, 4, 15, 5, 10}, true, "Mar 4, 3:05:10 PM"},
        {{2026, 1, 9, 0, 0, 0}, false, "Jan 9, 12:00 AM"},
        {{2026, 1, 9, 12, 0, 0}, false, "Jan 9, 12:00 PM"},
        {{2026, 1, 9, 13, 7, 0}, false, "Jan 9, 1:07 PM"},
        {{2026, 1, 9, 11, 59, 59}, true, "Jan 9, 11:59:59 AM"},
        {{2025, 12, 31, 23, 59, 0}, false, "Dec 31, 2025, 11:59 PM"},
        {{2027, 2, 1, 8, 0, 0}, false, "Feb 1, 2027, 8:00 AM"},
        {{2026, 0, 1, 8, 0, 0}, false, "??? 1, 8:00 AM"},
        {{2026, 13, 1, 8, 0, 0}, false, "??? 1, 8:00 AM"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(menu::display_time(c.when, now, c.with_seconds), c.text);
    }
    // Numbers far outside their ranges still give bounded texts.
    const Timestamp wild{-2147483647 - 1, 5, -2147483647 - 1, 2147483647, -2147483647 - 1, 2147483647};
    // Only the month is in range here, so the text starts with May while the other fields are the
    // smallest and largest int values. The year differs from 2026 and is therefore printed too.
    const std::string text = menu::display_time(wild, now, true);
    // The date and the time may take up to 31 characters each, joined by a two-character
    // separator: 64 in all.
    EXPECT_LE(text.size(), 31u + 2u + 31u);
    // A search that may only match at position 0 is a test for a prefix. The time after the prefix
    // is left unpinned.
    EXPECT_EQ(text.rfind("May -2147483648, -2147483648, ", 0), 0u) << text;
}

TEST(SaveBackupMenu, RowsShowSecondsKindsAndThePendingRestore) {
    struct Case {
        const char* what;
        std::vector<menu::Entry> entries;
        std::vector<menu::Row> rows;
    };
    const Timestamp a{2026, 3, 4, 15, 5, 10};
    const Timestamp b{2026, 3, 4, 15, 5, 40};
    const Timestamp c{2026, 3, 4, 15, 6, 0};
    // An entry holds its time, whether it is a Controller Pak backup, whether its restore is
    // pending and a number within its second. The number may be left out and then counts as 1: in
    // the case with two saves of one second, the entry without a number reads (1) beside the (2).
    // Times a and b share the minute 3:05, so two saves at those times need seconds, while c at
    // 3:06 doesn't.
    const Case cases[] = {
        {"two saves in one minute show seconds, a third in the next minute does not",
         {{b, false, false}, {a, false, false}, {c, false, false}},
         {{"Mar 4, 3:05:40 PM", "", ""}, {"Mar 4, 3:05:10 PM", "", ""}, {"Mar 4, 3:06 PM", "", ""}}},
        {"a save and a pak backup of one minute are of different kinds",
         {{b, false, false}, {a, true, false}},
         {{"Mar 4, 3:05 PM", "Game save", ""}, {"Mar 4, 3:05 PM", "Controller Pak", ""}}},
        {"the pending one says so; in a mixed list after its kind",
         {{c, false, true}, {a, true, false}},
         {{"Mar 4, 3:06 PM", "Game save", "Restores at next start"}, {"Mar 4, 3:05 PM", "Controller Pak", ""}}},
        {"only saves: no kind", {{c, false, true}}, {{"Mar 4, 3:06 PM", "", "Restores at next start"}}},
        {"three of one second say which of the second each is, a save of another second only its seconds",
         {{a, false, false, 3}, {a, false, false, 2}, {a, false, false, 1}, {b, false, false}},
         {{"Mar 4, 3:05:10 PM (3)", "", ""},
          {"Mar 4, 3:05:10 PM (2)", "", ""},
          {"Mar 4, 3:05:10 PM (1)", "", ""},
          {"Mar 4, 3:05:40 PM", "", ""}}},
        {"a save and a pak backup of one second differ by their kinds",
         {{a, false, false, 2}, {a, true, false}, {a, false, false}},
         {{"Mar 4, 3:05:10 PM (2)", "Game save", ""},
          {"Mar 4, 3:05 PM", "Controller Pak", ""},
          {"Mar 4, 3:05:10 PM (1)", "Game save", ""}}},
        {"no entries", {}, {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        const std::vector<menu::Row> rows = menu::rows(test.entries, now);
        // A wrong row count has to end the test here, because the loop below indexes both lists by
        // the same i.
        ASSERT_EQ(rows.size(), test.rows.size());
        for (size_t i = 0; i < rows.size(); i++) {
            EXPECT_EQ(rows[i].time_text, test.rows[i].time_text) << i;
            EXPECT_EQ(rows[i].kind_text, test.rows[i].kind_text) << i;
            EXPECT_EQ(rows[i].status_text, test.rows[i].status_text) << i;
        }
    }
}

// Rows of one list never read alike: what tells them apart is on them.
TEST(SaveBackupMenu, NoTwoRowsOfAListReadAlike) {
    const Timestamp a{2026, 3, 4, 15, 5, 10};
    std::vector<menu::Entry> entries;
    // Gives both kinds the same six numbers in the same second: 12 becomes pak number 6, 11
    // becomes save number 6, and so on down to 2 and 1, which both become number 1. Only the kind
    // separates the two rows of such a pair.
    for (int number = 12; number >= 1; number--) entries.push_back({a, number % 2 == 0, false, (number + 1) / 2});
    // One second after the others and without a number, so its seconds alone must tell it apart.
    entries.push_back({{2026, 3, 4, 15, 5, 11}, false, false});
    // The same day and time one year earlier, which only the printed year can tell apart.
    entries.push_back({{2025, 3, 4, 15, 5, 10}, false, false});
    const std::vector<menu::Row> rows = menu::rows(entries, now);
    for (size_t i = 0; i < rows.size(); i++) {
        // Starting at i + 1 compares each pair once and no row with itself. The status is left out
        // of the comparison, so time and kind have to be enough.
        for (size_t k = i + 1; k < rows.size(); k++) {
            EXPECT_FALSE(rows[i].time_text == rows[k].time_text && rows[i].kind_text == rows[k].kind_text)
                << i << " and " << k << ": " << rows[i].time_text << " " << rows[i].kind_text;
        }
    }
}

// Without backups the dialog says why when something keeps them from being
// made, and never that saves are backed up then; a restore the next start
// may not carry out says when it happens.
TEST(SaveBackupMenu, WhatTheDialogSaysIsWhatHappens) {
    EXPECT_EQ(menu::no_backups_text("").title, "No backups yet");
    EXPECT_EQ(menu::no_backups_text("").text,
              "Your saves are backed up automatically when the game starts and while you play.");
    // The reason goes into the sentence as it is, quotes included, and the dialog adds the full
    // stop. A reason passed in should therefore not end with one.
    const menu::NoBackupsText blocked = menu::no_backups_text("\"/d/save/backups\" is not a folder");
    EXPECT_EQ(blocked.title, "Saves can't be backed up");
    EXPECT_EQ(blocked.text, "Your saves are not backed up: \"/d/save/backups\" is not a folder.");

    EXPECT_EQ(menu::outcome_text(true, {}), "Done: the backup is restored the next time the game starts.");
    // Only the start of this text is compared, so words that follow the first sentence don't break
    // the test.
    const std::string later = menu::outcome_text(true, {}, menu::RestoreTime::StartWithThisSave);
    EXPECT_EQ(later.rfind("Done: the backup is restored the next time the game starts with this save.", 0), 0u)
        << later;
    // After a failure the restore time doesn't matter: without a recorded reason the text falls
    // back to the hint about permissions.
    EXPECT_EQ(menu::outcome_text(false, {}, menu::RestoreTime::StartWithThisSave),
              "Couldn't schedule the restore (check the save folder's permissions).");
    const std::string mods = menu::outcome_text(true, {}, menu::RestoreTime::ModOpensIt);
    EXPECT_EQ(mods.rfind("Done: the backup is restored the next time the game starts and the mod opens this save.", 0),
              0u)
        << mods;
    // A recorded reason replaces the hint about permissions, and the loop shows that the text
    // stays the same for different restore times.
    zarnet::save_backups::RestoreRequestFailure unheld;
    unheld.unrecordable_name = "the save's file name holds a line break, which the restore request cannot hold";
    for (const menu::RestoreTime when : {menu::RestoreTime::NextStart, menu::RestoreTime::ModOpensIt}) {
        EXPECT_EQ(menu::outcome_text(false, unheld, when),
                  "Couldn't schedule the restore: the save's file name holds a line break, which the restore request "
                  "cannot hold.");
    }
}

// The row of a scheduled backup says when it is restored as the list's
// intro and the outcome say it.
TEST(SaveBackupMenu, TheScheduledRowSaysWhenTheRestoreHappens) {
    const Timestamp c{2026, 3, 4, 15, 6, 0};
    struct Case {
        menu::RestoreTime when;
        const char* status;
    };
    const Case cases[] = {
        {menu::RestoreTime::NextStart, "Restores at next start"},
        {menu::RestoreTime::StartWithThisSave, "Restores at next start with this save"},
        {menu::RestoreTime::ModOpensIt, "Restores when the mod opens this save after the next start"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.status);
        // Both entries have the same time, but only the first is pending. The second must keep an
        // empty status whatever restore time is passed.
        const std::vector<menu::Row> rows = menu::rows({{c, false, true}, {c, true, false}}, now, test.when);
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0].status_text, test.status);
        EXPECT_EQ(rows[1].status_text, "");
    }
}

// The outcome says when the restore happens by what the runtime says of the
// save it was scheduled for, asked once it was scheduled.
TEST(SaveBackupMenu, TheOutcomeSaysWhenTheRestoreHappens) {
    const std::filesystem::path listed = "/d/save/game.bin";
    const std::filesystem::path slot = "/d/save/my_mod/slot.bin";
    struct Case {
        const char* what;
        zarnet::save_backups::RestoreTarget target;
        std::filesystem::path listed;
        menu::RestoreTime when;
    };
    // A target holds a path and two flags. NextStart needs a path equal to the listed one and the
    // first flag set; a cleared flag or a different path gives StartWithThisSave. The last row has
    // an equal path and the first flag set and still gives ModOpensIt, so the second flag outranks
    // both.
    const Case cases[] = {
        {"the file the next start opens, or the one the game's start opened", {listed, true, false}, listed,
         menu::RestoreTime::NextStart},
        {"the game mode picked at the start decides", {listed, false, false}, listed,
         menu::RestoreTime::StartWithThisSave},
        {"a game started with another file since the list was shown", {slot, true, false}, listed,
         menu::RestoreTime::StartWithThisSave},
        {"a mod's file in use", {slot, true, true}, slot, menu::RestoreTime::ModOpensIt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(menu::restore_time(c.target, c.listed), c.when);
    }
}

TEST(SaveBackupMenu, ConfirmTextNamesTheFileAndTheMinute) {
    // The question never shows seconds: 15:05:40 reads 3:05 PM, even where the list would show the
    // seconds to separate two rows.
    EXPECT_EQ(menu::confirm_text({{2026, 3, 4, 15, 5, 40}, false, false}, now),
              "Restore the game save backup from Mar 4, 3:05 PM? It's restored the next time the game starts, and "
              "your current save is backed up first.");
    // The year is printed because 2024 isn't the current one. The entry is already pending, which
    // doesn't change the question.
    EXPECT_EQ(menu::confirm_text({{2024, 7, 1, 9, 30, 0}, true, true}, now),
              "Restore the Controller Pak backup from Jul 1, 2024, 9:30 AM? It's restored the next time the game "
              "starts, and your current save is backed up first.");
    // Where the restore waits for another start or for a mod, the question says so.
    EXPECT_EQ(menu::confirm_text({{2026, 3, 4, 15, 5, 40}, false, false}, now, menu::RestoreTime::StartWithThisSave),
              "Restore the game save backup from Mar 4, 3:05 PM? It's restored the next time the game starts with "
              "this save, and your current save is backed up first.");
    EXPECT_EQ(menu::confirm_text({{2026, 3, 4, 15, 5, 40}, false, false}, now, menu::RestoreTime::ModOpensIt),
              "Restore the game save backup from Mar 4, 3:05 PM? It's restored the next time the game starts and "
              "the mod opens this save, and your current save is backed up first.");
}

}  // namespace
